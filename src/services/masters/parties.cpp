/*
 * Keeps customers and suppliers in two tables of the same shape, with the kind choosing the table
 * name, the messages and the delete guard. JSON is read into a `PartyInput`, and insert and update
 * validate it themselves before they open a transaction, then write the row and return it as read
 * back. The column list, the row mapper and the write statements all depend on position, so a new
 * column has to be added to each of them together. Lists and lookups see only rows without
 * `deleted_at`.
 */
#include "services/masters/parties.hpp"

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

// What differs between the two kinds. The SQL around it is shared, so both tables must keep the
// same column names.
struct KindInfo {
    // Put into the SQL text itself, since a table name can't be bound as a parameter. It comes
    // only from the two constants below.
    std::string_view table;
    std::string_view not_found;
    // A query with the party's id as ?1 that gives one boolean; true blocks the delete and
    // `refusal` is the answer.
    std::string_view guard;
    std::string_view refusal;
};

// The entries are static, so the returned reference stays valid after the call and callers may
// hold on to it.
const KindInfo& info(PartyKind kind) {
    // Any of three things blocks a delete: an opening balance other than zero, of either sign, a
    // live sale or a live payment. Sales and payments that are themselves deleted do not count.
    static const KindInfo customer{
        "customers",
        "Customer not found",
        "SELECT EXISTS(SELECT 1 FROM customers WHERE id = ?1 AND opening_balance <> 0) "
        "OR EXISTS(SELECT 1 FROM sales WHERE customer_id = ?1 AND deleted_at IS NULL) "
        "OR EXISTS(SELECT 1 FROM payments WHERE customer_id = ?1 AND deleted_at IS NULL)",
        "This customer has an opening balance, bills or payments, so it can't be deleted. Untick Active to hide it "
        "from new bills.",
    };
    // The same guard as for customers, with purchases in place of sales and payments matched by
    // `supplier_id`.
    static const KindInfo supplier{
        "suppliers",
        "Supplier not found",
        "SELECT EXISTS(SELECT 1 FROM suppliers WHERE id = ?1 AND opening_balance <> 0) "
        "OR EXISTS(SELECT 1 FROM purchases WHERE supplier_id = ?1 AND deleted_at IS NULL) "
        "OR EXISTS(SELECT 1 FROM payments WHERE supplier_id = ?1 AND deleted_at IS NULL)",
        "This supplier has an opening balance, bills or payments, so it can't be deleted. Untick Active to hide it "
        "from new bills.",
    };
    return kind == PartyKind::Customer ? customer : supplier;
}

json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// The match is exact: "Regular" or " regular" is refused, as `validate` neither trims this field
// nor changes its case.
bool is_registration(std::string_view r) { return r == "regular" || r == "composition" || r == "unregistered"; }

// After every other check, so that each refusal above keeps its place in the order.
Status ensure_texts_fit(const PartyInput& in) {
    namespace cap = limits::text;
    using validation::ensure_fits;
    // The first text that is too long decides the message. The GSTIN, state code and PIN code are
    // left to their own checks in `validate`, and the registration needs no cap because it is one
    // of three fixed words.
    FV_CHECK(ensure_fits("Name", in.name, cap::kPartyName));
    FV_CHECK(ensure_fits("Company name", in.company_name, cap::kCompanyName));
    FV_CHECK(ensure_fits("Phone", in.phone, cap::kPhone));
    FV_CHECK(ensure_fits("Email", in.email, cap::kEmail));
    FV_CHECK(ensure_fits("Address line 1", in.address_line1, cap::kAddressLine));
    FV_CHECK(ensure_fits("Address line 2", in.address_line2, cap::kAddressLine));
    FV_CHECK(ensure_fits("City", in.city, cap::kCity));
    FV_CHECK(ensure_fits("State", in.state, cap::kState));
    FV_CHECK(ensure_fits("Opening balance date", in.opening_balance_date, cap::kDate));
    return ensure_fits("Notes", in.notes, cap::kPartyNotes);
}

}  // namespace

Result<PartyInput> PartyInput::validate() const {
    using util::trim_optional;
    // Working on a copy lets the fields that are not texts to trim, such as the amounts and
    // `is_active`, pass through as given.
    PartyInput out = *this;
    out.name = util::trim_ws(name);
    FV_CHECK(error::ensure(!out.name.empty(), "Name is required"));
    out.company_name = trim_optional(company_name);
    // All three are trimmed before the check below, because it takes them together.
    out.gstin = trim_optional(gstin);
    out.state_code = trim_optional(state_code);
    out.state = trim_optional(state);
    FV_CHECK(validation::validate_gst_identity(out.gstin, out.state_code, out.state));
    // From here on each text is trimmed just before its own check, so the checks and the stored
    // row see the same value. The order of the checks decides which refusal a user sees when
    // several fields are wrong.
    out.phone = trim_optional(phone);
    out.email = trim_optional(email);
    FV_CHECK(validation::validate_email(out.email));
    out.address_line1 = trim_optional(address_line1);
    out.address_line2 = trim_optional(address_line2);
    out.city = trim_optional(city);
    out.pincode = trim_optional(pincode);
    FV_CHECK(validation::validate_pincode(out.pincode));
    out.opening_balance_date = trim_optional(opening_balance_date);
    out.notes = trim_optional(notes);
    FV_CHECK(error::ensure(is_registration(out.gst_registration),
                           "GST registration must be regular, composition or unregistered"));
    // Balances feed every receivable and payable sum; the cap keeps those sums far inside 64 bits.
    FV_CHECK(error::ensure(limits::money_in_range(out.opening_balance),
                           "Opening balance must be between -₹999,999,999.00 and ₹999,999,999.00"));
    FV_CHECK(error::ensure(limits::money_in_range(out.credit_limit),
                           "Credit limit must be between -₹999,999,999.00 and ₹999,999,999.00"));
    FV_CHECK(ensure_texts_fit(out));
    return out;
}

json to_json(const Party& p) {
    // The keys come out in the order assigned here, which is also the order of `PARTY_COLUMNS`.
    // Absent texts are written as null, so every key is present.
    json j = json::object();
    j["id"] = p.id;
    j["uuid"] = p.uuid;
    j["name"] = p.name;
    j["company_name"] = opt(p.company_name);
    j["gstin"] = opt(p.gstin);
    j["state_code"] = opt(p.state_code);
    j["phone"] = opt(p.phone);
    j["email"] = opt(p.email);
    j["address_line1"] = opt(p.address_line1);
    j["address_line2"] = opt(p.address_line2);
    j["city"] = opt(p.city);
    j["state"] = opt(p.state);
    j["pincode"] = opt(p.pincode);
    j["opening_balance"] = p.opening_balance;
    j["opening_balance_date"] = opt(p.opening_balance_date);
    j["credit_limit"] = p.credit_limit;
    j["is_active"] = p.is_active;
    j["notes"] = opt(p.notes);
    j["gst_registration"] = p.gst_registration;
    j["created_at"] = p.created_at;
    j["updated_at"] = p.updated_at;
    return j;
}

std::variant<std::any, std::string> read_party_input(const json& value) {
    namespace f = json_fields;
    // Starts from the defaults of `PartyInput`: zero amounts, active, and registration "regular".
    PartyInput in;
    // Only the name is declared required. The entries point into `in`, so it must outlive the
    // call; a message from the reader becomes the string side of the result.
    if (auto e = f::read_struct(value, "PartyInput",
                                {
                                    f::required("name", &in.name),
                                    f::optional("company_name", &in.company_name),
                                    f::optional("gstin", &in.gstin),
                                    f::optional("state_code", &in.state_code),
                                    f::optional("phone", &in.phone),
                                    f::optional("email", &in.email),
                                    f::optional("address_line1", &in.address_line1),
                                    f::optional("address_line2", &in.address_line2),
                                    f::optional("city", &in.city),
                                    f::optional("state", &in.state),
                                    f::optional("pincode", &in.pincode),
                                    f::optional("opening_balance", &in.opening_balance),
                                    f::optional("opening_balance_date", &in.opening_balance_date),
                                    f::optional("credit_limit", &in.credit_limit),
                                    f::optional("is_active", &in.is_active),
                                    f::optional("notes", &in.notes),
                                    f::optional("gst_registration", &in.gst_registration),
                                }))
        return *e;
    // The `any` holds exactly a `PartyInput`, so a cast on the receiving side must name that type.
    return std::any(std::move(in));
}

Party party_row(const Row& r) {
    // The indexes 0 to 20 follow `PARTY_COLUMNS`. A column inserted in the middle shifts every
    // index after it, and the row would then be read into the wrong fields.
    Party p;
    p.id = r.get<std::int64_t>(0);
    p.uuid = r.get<std::string>(1);
    p.name = r.get<std::string>(2);
    p.company_name = r.get<std::optional<std::string>>(3);
    p.gstin = r.get<std::optional<std::string>>(4);
    p.state_code = r.get<std::optional<std::string>>(5);
    p.phone = r.get<std::optional<std::string>>(6);
    p.email = r.get<std::optional<std::string>>(7);
    p.address_line1 = r.get<std::optional<std::string>>(8);
    p.address_line2 = r.get<std::optional<std::string>>(9);
    p.city = r.get<std::optional<std::string>>(10);
    p.state = r.get<std::optional<std::string>>(11);
    p.pincode = r.get<std::optional<std::string>>(12);
    // The amounts, the active flag, the registration and the times are read as plain values, while
    // the nullable texts are read as optionals.
    p.opening_balance = r.get<std::int64_t>(13);
    p.opening_balance_date = r.get<std::optional<std::string>>(14);
    p.credit_limit = r.get<std::int64_t>(15);
    p.is_active = r.get<bool>(16);
    p.notes = r.get<std::optional<std::string>>(17);
    p.gst_registration = r.get<std::string>(18);
    p.created_at = r.get<std::int64_t>(19);
    p.updated_at = r.get<std::int64_t>(20);
    return p;
}

Result<std::vector<Party>> list_parties(Db& db, PartyKind kind, const std::optional<std::string>& search) {
    std::optional<std::string> pattern;
    // "ram" becomes "%ram%". The text is neither trimmed nor escaped, so "%" and "_" typed by the
    // user act as wildcards, and no search at all binds NULL.
    if (search) pattern = "%" + *search + "%";
    // One bound pattern serves the name, the company name and the phone. A NULL company name or
    // phone simply fails to match and does not hide a row whose name matches. Inactive parties are
    // listed too, since only deleted rows are left out.
    const std::string q = "SELECT " + std::string(PARTY_COLUMNS) + " FROM " + std::string(info(kind).table) +
                          " WHERE deleted_at IS NULL AND (?1 IS NULL OR name LIKE ?1 OR company_name LIKE ?1 OR "
                          "phone LIKE ?1) ORDER BY name COLLATE NOCASE";
    return db.read([&](Conn& c) { return c.query_all(q, {pattern}, party_row); });
}

Result<std::optional<Party>> get_party(Conn& conn, PartyKind kind, std::int64_t id) {
    // An unknown or deleted id gives an empty optional, not an error. Insert and update rely on
    // this for their read-back and turn the empty case into their own message.
    const std::string q = "SELECT " + std::string(PARTY_COLUMNS) + " FROM " + std::string(info(kind).table) +
                          " WHERE id = ?1 AND deleted_at IS NULL";
    return conn.query_optional(q, {id}, party_row);
}

Result<Party> insert_party(Db& db, PartyKind kind, const PartyInput& input) {
    // Runs before the transaction opens, so refused input never starts a write. Only the
    // normalised `in` is used from here on.
    FV_ASSIGN(const PartyInput in, input.validate());
    // The columns are not in the order of `PARTY_COLUMNS`: the registration comes last. ?18 is
    // used twice, so 19 values fill 20 columns and a new row has equal creation and update times.
    const std::string q =
        "INSERT INTO " + std::string(info(kind).table) +
        " (uuid, name, company_name, gstin, state_code, phone, email, address_line1, address_line2, city, state, "
        "pincode, opening_balance, opening_balance_date, credit_limit, is_active, notes, created_at, updated_at, "
        "gst_registration) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?18,?19)";
    return db.write([&](Tx& tx) -> Result<Party> {
        FV_ASSIGN(const std::string uuid, database::new_uuid_v4());
        const std::int64_t now = unix_now_millis();
        // The values must stand in the order of the parameter numbers. From ?2, the name, to ?19,
        // the registration, they match those of the update.
        FV_CHECK(tx.execute(q, {uuid, in.name, in.company_name, in.gstin, in.state_code, in.phone, in.email,
                                in.address_line1, in.address_line2, in.city, in.state, in.pincode, in.opening_balance,
                                in.opening_balance_date, in.credit_limit, in.is_active ? 1 : 0, in.notes, now,
                                in.gst_registration}));
        // The rowid belongs to the insert just above, so no other insert may come between the two.
        FV_ASSIGN(std::optional<Party> saved, get_party(tx, kind, tx.last_insert_rowid()));
        if (!saved) return AppError::message("Failed to load created record");
        return std::move(*saved);
    });
}

Result<Party> update_party(Db& db, PartyKind kind, std::int64_t id, const PartyInput& input) {
    FV_ASSIGN(const PartyInput in, input.validate());
    // ?1 is the id here, where the insert has the uuid. The uuid, the creation time and
    // `deleted_at` are not in the SET list and keep their stored values.
    const std::string q = "UPDATE " + std::string(info(kind).table) +
                          " SET name = ?2, company_name = ?3, gstin = ?4, state_code = ?5, phone = ?6, email = ?7, "
                          "address_line1 = ?8, address_line2 = ?9, city = ?10, state = ?11, pincode = ?12, "
                          "opening_balance = ?13, opening_balance_date = ?14, credit_limit = ?15, is_active = ?16, "
                          "notes = ?17, updated_at = ?18, gst_registration = ?19 WHERE id = ?1";
    return db.write([&](Tx& tx) -> Result<Party> {
        // Needed because the UPDATE would match a deleted row by id and would pass over an unknown
        // id without an error.
        FV_ASSIGN(const std::optional<Party> current, get_party(tx, kind, id));
        if (!current) return AppError::message(std::string(info(kind).not_found));
        const std::int64_t now = unix_now_millis();
        // Every editable column is replaced, so a text left out of the input clears the stored
        // one; this is not a partial update.
        FV_CHECK(tx.execute(q, {id, in.name, in.company_name, in.gstin, in.state_code, in.phone, in.email,
                                in.address_line1, in.address_line2, in.city, in.state, in.pincode, in.opening_balance,
                                in.opening_balance_date, in.credit_limit, in.is_active ? 1 : 0, in.notes, now,
                                in.gst_registration}));
        FV_ASSIGN(std::optional<Party> saved, get_party(tx, kind, id));
        if (!saved) return AppError::message("Failed to load updated record");
        return std::move(*saved);
    });
}

Status delete_party(Db& db, PartyKind kind, std::int64_t id) {
    const KindInfo& k = info(kind);
    const std::string q = "UPDATE " + std::string(k.table) + " SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1";
    return db.write([&](Tx& tx) -> Status {
        // The guard runs in the same transaction as the stamp, so the decision and the delete
        // belong together. For an unknown id all three tests are false, the UPDATE then changes
        // nothing and the call succeeds.
        FV_ASSIGN(const bool blocked, tx.query_value<bool>(k.guard, {id}));
        FV_CHECK(error::ensure(!blocked, k.refusal));
        FV_CHECK(tx.execute(q, {id, unix_now_millis()}));
        return {};
    });
}

}  // namespace ferovanta::services::masters
