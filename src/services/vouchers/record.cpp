/*
 * Builds the SQL texts, and the step arrays and line fields, that both voucher kinds share. The
 * list and count queries carry the same deleted_at and doc_type conditions, so the count can size
 * the buffer of an unsearched list. Table, alias and search SQL are pasted in as they stand, while
 * ids, types and patterns are bound.
 */
#include "services/vouchers/record.hpp"

namespace ferovanta::services::vouchers {

using json = nlohmann::ordered_json;

std::optional<std::string> like_pattern(const std::optional<std::string>& search) {
    // A null ?1 turns the search off in list_sql; an empty search gives "%%", which matches any
    // text but NULL.
    if (!search) return std::nullopt;
    return "%" + *search + "%";
}

std::string by_id_sql(std::string_view select_sql, std::string_view alias) {
    std::string sql(select_sql);
    // WHERE is joined straight on, so select_sql must end in white space.
    sql.append("WHERE ").append(alias).append(".id = ?1 AND ").append(alias).append(".deleted_at IS NULL");
    return sql;
}

std::string list_sql(std::string_view select_sql, std::string_view alias, std::string_view search_sql) {
    std::string sql(select_sql);
    sql.append("WHERE ").append(alias).append(".deleted_at IS NULL AND ").append(alias).append(".doc_type = ?2 ");
    // The brackets keep an OR inside search_sql from getting round the deleted_at and doc_type
    // conditions.
    sql.append("AND (?1 IS NULL OR ").append(search_sql).append(") ");
    sql.append("ORDER BY ").append(alias).append(".doc_date DESC, ").append(alias).append(".id DESC");
    return sql;
}

std::string count_sql(std::string_view table) {
    std::string sql("SELECT COUNT(*) FROM ");
    // The type is ?1 here but ?2 in list_sql.
    sql.append(table).append(" WHERE deleted_at IS NULL AND doc_type = ?1");
    return sql;
}

const json& no_steps() {
    // Built on the first call, then shared by each header without steps.
    static const json kNoSteps = json::array();
    return kNoSteps;
}

json steps_json(const std::vector<DiscountStep>& steps) {
    json list = json::array();
    for (const auto& step : steps) list.push_back(step.serialize());
    return list;
}

Status read_line_columns(const database::Row& r, int unit_column, int discount_column, LineFields& line) {
    line.id = r.get<std::int64_t>(0);
    line.product_id = r.get<std::int64_t>(2);
    line.product_name = r.get<std::optional<std::string>>(3);
    // With unit_column 4, unit_id is read at 4 and rate at 8.
    const int u = unit_column;
    line.unit_id = r.get<std::int64_t>(u);
    line.unit_symbol = r.get<std::optional<std::string>>(u + 1);
    line.quantity = r.get<std::int64_t>(u + 2);
    line.base_quantity = r.get<std::int64_t>(u + 3);
    line.rate = r.get<std::int64_t>(u + 4);
    const int d = discount_column;
    FV_ASSIGN(line.discount_kind, DiscountKind::from_sql(r, d));
    line.discount_percent = r.get<std::int64_t>(d + 1);
    line.discount_amount = r.get<std::int64_t>(d + 2);
    line.bill_discount_amount = r.get<std::int64_t>(d + 3);
    line.taxable_value = r.get<std::int64_t>(d + 4);
    line.tax_rate = r.get<std::int64_t>(d + 5);
    line.cgst_amount = r.get<std::int64_t>(d + 6);
    line.sgst_amount = r.get<std::int64_t>(d + 7);
    line.igst_amount = r.get<std::int64_t>(d + 8);
    line.line_total = r.get<std::int64_t>(d + 9);
    return {};
}

}  // namespace ferovanta::services::vouchers
