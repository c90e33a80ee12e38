/*
 * Stores the rates that products are charged at, and answers for them as records and JSON. Input
 * is parsed by read_tax_rate_input; create and update store what they are given, so validate has
 * to run first. Whole rows are read through kSelect and tax_rate_row, and a row with deleted_at
 * set counts as gone. Each write makes its checks and runs its statement inside one db.write
 * callback, and create and update then read the row back for the answer. The name search works in
 * memory on lower_case rather than in SQL.
 */
#include "services/masters/tax_rates.hpp"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

#include "database/db.hpp"
#include "database/uuid.hpp"
#include "services/limits.hpp"
#include "services/masters/json_fields.hpp"
#include "services/validation.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace ferovanta::services::masters {

using json = nlohmann::ordered_json;
using database::Conn;
using database::Db;
using database::Row;
using database::Tx;

namespace {

// tax_rate_row reads these columns by position, so adding or moving one means changing the indexes
// there as well.
constexpr std::string_view kSelect =
    "SELECT id, uuid, name, rate, cess_rate, is_active, created_at, updated_at FROM tax_rates";

// Aggregate initialisation: the values must stand in the order in which TaxRate declares its
// fields.
TaxRate tax_rate_row(const Row& r) {
    return TaxRate{r.get<std::int64_t>(0), r.get<std::string>(1), r.get<std::string>(2), r.get<std::int64_t>(3),
                   r.get<std::int64_t>(4), r.get<bool>(5),        r.get<std::int64_t>(6), r.get<std::int64_t>(7)};
}

// glibc's built-in C.UTF-8 locale carries Unicode's simple case mappings; it does not depend on
// the user's locale settings.
locale_t utf8_locale() {
    // Created on the first call and kept for the life of the process. It is null if newlocale
    // fails, which lower_case tests for.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

// Puts six bits in each continuation byte and the rest in the lead byte. U+00E9 takes two bytes:
// 0xC0 | 3 gives C3, 0x80 | 0x29 gives A9.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::string lower_case(std::string_view s) {
    const locale_t loc = utf8_locale();
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the sequence; 0 marks a byte that cannot start one,
        // such as a stray continuation byte.
        const std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
        // The bounds test comes before the loop reads s[i + k], so a sequence cut off at the end
        // of the text is never read past it.
        bool well_formed = len != 0 && i + len <= s.size();
        char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        // For the bytes C3 89, cp starts at 3 and becomes (3 << 6) | 9 = 0xC9, whose lower case is
        // U+00E9.
        for (std::size_t k = 1; well_formed && k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            well_formed = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Only one byte is skipped, so decoding picks up again at the next byte and a valid
        // character after a broken one is still folded.
        if (!well_formed) {
            out.push_back(s[i]);  // kept as it is; it cannot match a letter anyway
            ++i;
            continue;
        }
        // ASCII is folded by hand, so it works even without the locale; other characters are then
        // copied unchanged.
        if (cp < 0x80) {
            out.push_back(cp >= 'A' && cp <= 'Z' ? static_cast<char>(cp - 'A' + 'a') : static_cast<char>(cp));
        } else if (loc != static_cast<locale_t>(nullptr)) {
            append_utf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc)));
        } else {
            out.append(s.substr(i, len));
        }
        i += len;
    }
    return out;
}

// Returns a trimmed copy and leaves the original alone. The name is trimmed before the checks, so
// one made of blanks fails as empty and outer blanks don't count towards its length.
Result<TaxRateInput> TaxRateInput::validate() const {
    TaxRateInput out{util::trim_ws(name), rate};
    FV_CHECK(error::ensure(!out.name.empty(), "Name is required"));
    FV_CHECK(error::ensure(out.rate >= 0 && out.rate <= limits::kMaxPercentBasis, "Rate must be between 0 and 100%"));
    FV_CHECK(validation::ensure_fits("Name", out.name, limits::text::kTaxRateName));
    return out;
}

json to_json(const TaxRate& t) {
    json j = json::object();
    j["id"] = t.id;
    j["uuid"] = t.uuid;
    j["name"] = t.name;
    j["rate"] = t.rate;
    j["cess_rate"] = t.cess_rate;
    j["is_active"] = t.is_active;
    j["created_at"] = t.created_at;
    j["updated_at"] = t.updated_at;
    return j;
}

// Gives the input wrapped in std::any, or the error text as a string. The value inside is a
// TaxRateInput, the exact type an any_cast must name. Trimming and the range check are left to
// validate.
std::variant<std::any, std::string> read_tax_rate_input(const json& value) {
    TaxRateInput in;
    if (auto e = json_fields::read_struct(value, "TaxRateInput",
                                          {json_fields::required("name", &in.name),
                                           json_fields::required("rate", &in.rate)}))
        return *e;
    return std::any(std::move(in));
}

// An inactive rate is still found here, unlike in list_tax_rates.
Result<std::optional<TaxRate>> get_tax_rate(Conn& conn, std::int64_t id) {
    static const std::string q = std::string(kSelect) + " WHERE id = ?1 AND deleted_at IS NULL";
    return conn.query_optional(q, {id}, tax_rate_row);
}

// `except` is the row being updated. When it is empty, ?2 is NULL and the IS NULL test lets all
// live rows count; id <> NULL alone would match none. Inactive rates count as taken too.
Result<bool> rate_taken(Conn& conn, std::int64_t rate, std::optional<std::int64_t> except) {
    return conn.query_value<bool>(
        "SELECT EXISTS(SELECT 1 FROM tax_rates WHERE deleted_at IS NULL AND rate = ?1 AND (?2 IS NULL OR id <> ?2))",
        {rate, except});
}

Result<std::vector<TaxRate>> list_tax_rates(Db& db, const std::optional<std::string>& search) {
    static const std::string q = std::string(kSelect) + " WHERE deleted_at IS NULL AND is_active = 1 ORDER BY rate";
    FV_ASSIGN(std::vector<TaxRate> rates, db.read([&](Conn& c) { return c.query_all(q, {}, tax_rate_row); }));
    // The filter runs after the lock is released.
    if (!search) return rates;
    const std::string needle = lower_case(util::trim_ws(*search));
    if (needle.empty()) return rates;
    std::vector<TaxRate> kept;
    for (auto& r : rates) {
        // Moving out of `rates` is fine because it is not read again; the matches stay in order of
        // rate.
        if (lower_case(r.name).find(needle) != std::string::npos) kept.push_back(std::move(r));
    }
    return kept;
}

Result<TaxRate> create_tax_rate(Db& db, const TaxRateInput& in) {
    return db.write([&](Tx& tx) -> Result<TaxRate> {
        FV_ASSIGN(const bool taken, rate_taken(tx, in.rate, std::nullopt));
        FV_CHECK(error::ensure(!taken, "That rate already exists"));
        FV_ASSIGN(const std::string uuid, database::new_uuid_v4());
        // ?4 is bound to both time columns, so a new row has equal created_at and updated_at.
        FV_CHECK(tx.execute("INSERT INTO tax_rates (uuid, name, rate, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)",
                            {uuid, in.name, in.rate, unix_now_millis()}));
        // Read back because the statement does not set cess_rate and is_active; their stored
        // values come from the table.
        FV_ASSIGN(std::optional<TaxRate> saved, get_tax_rate(tx, tx.last_insert_rowid()));
        if (!saved) return AppError::message("Failed to load the rate");
        return std::move(*saved);
    });
}

Result<TaxRate> update_tax_rate(Db& db, std::int64_t id, const TaxRateInput& in) {
    return db.write([&](Tx& tx) -> Result<TaxRate> {
        FV_ASSIGN(const std::optional<TaxRate> current, get_tax_rate(tx, id));
        if (!current) return AppError::message("Tax rate not found");
        // Passing the id lets a rate be renamed while keeping its value; without it the row would
        // clash with itself.
        FV_ASSIGN(const bool taken, rate_taken(tx, in.rate, id));
        FV_CHECK(error::ensure(!taken, "That rate already exists"));
        FV_CHECK(tx.execute("UPDATE tax_rates SET name = ?2, rate = ?3, updated_at = ?4 WHERE id = ?1",
                            {id, in.name, in.rate, unix_now_millis()}));
        FV_ASSIGN(std::optional<TaxRate> saved, get_tax_rate(tx, id));
        if (!saved) return AppError::message("Failed to load the rate");
        return std::move(*saved);
    });
}

Status delete_tax_rate(Db& db, std::int64_t id) {
    return db.write([&](Tx& tx) -> Status {
        FV_ASSIGN(const bool used, tx.query_value<bool>(
                                       "SELECT EXISTS(SELECT 1 FROM products WHERE deleted_at IS NULL AND tax_rate_id = ?1)",
                                       {id}));
        FV_CHECK(error::ensure(!used, "Items are charged at this rate, so it can't be deleted. Move them to another rate "
                                      "first."));
        // The row stays in the table with a deletion time, so rate_taken stops counting it and its
        // value can be entered again.
        FV_CHECK(tx.execute("UPDATE tax_rates SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1", {id, unix_now_millis()}));
        return {};
    });
}

}  // namespace ferovanta::services::masters
