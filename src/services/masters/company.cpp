/*
 * Carries the one company row between JSON, checked input and the database. An incoming object is
 * filled into a CompanyInput by read_company_input, cleaned and checked by validate, and written
 * by update_company_profile, which stores what it is given and so relies on receiving the
 * validated copy. Rows come back through get_company_profile and company_row, and leave as JSON
 * through to_json. The logo and signature paths are read and shown here but are absent from the
 * input and from the UPDATE, so saving the profile leaves them as they were.
 */
#include "services/masters/company.hpp"

#include "database/db.hpp"
#include "services/dates.hpp"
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

// An absent value becomes an explicit JSON null, so the key is still present in the output.
json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// Reads by position, so the statements must follow COMPANY_COLUMNS exactly. Two swapped text
// columns would still read without a type error and land in each other's fields.
CompanyProfile company_row(const Row& r) {
    CompanyProfile p;
    int i = 0;
    // Captures i by reference: each call consumes one column, and the direct r.get calls advance
    // the same counter.
    auto text = [&] { return r.get<std::optional<std::string>>(i++); };
    p.id = r.get<std::int64_t>(i++);
    p.uuid = r.get<std::string>(i++);
    p.name = r.get<std::string>(i++);
    p.legal_name = text();
    p.gstin = text();
    p.state_code = text();
    p.address_line1 = text();
    p.address_line2 = text();
    p.city = text();
    p.state = text();
    p.pincode = text();
    p.phone = text();
    p.email = text();
    p.logo_path = text();
    p.invoice_terms = text();
    p.bank_name = text();
    p.bank_account = text();
    p.bank_ifsc = text();
    p.upi_id = text();
    p.signature_path = text();
    p.financial_year_start_month = r.get<std::int64_t>(i++);
    p.gst_registration = r.get<std::string>(i++);
    p.books_locked_until = text();
    p.created_at = r.get<std::int64_t>(i++);
    p.updated_at = r.get<std::int64_t>(i++);
    return p;
}

// After every other check, so that each refusal above keeps its place in the order.
Status ensure_texts_fit(const CompanyInput& in) {
    namespace cap = limits::text;
    using validation::ensure_fits;
    // GSTIN, state code and pincode have no cap here; validate has already passed them to checks
    // of their own.
    FV_CHECK(ensure_fits("Company name", in.name, cap::kCompanyName));
    FV_CHECK(ensure_fits("Legal name", in.legal_name, cap::kLegalName));
    FV_CHECK(ensure_fits("Address line 1", in.address_line1, cap::kAddressLine));
    FV_CHECK(ensure_fits("Address line 2", in.address_line2, cap::kAddressLine));
    FV_CHECK(ensure_fits("City", in.city, cap::kCity));
    FV_CHECK(ensure_fits("State", in.state, cap::kState));
    FV_CHECK(ensure_fits("Phone", in.phone, cap::kPhone));
    FV_CHECK(ensure_fits("Email", in.email, cap::kEmail));
    FV_CHECK(ensure_fits("Invoice terms", in.invoice_terms, cap::kInvoiceTerms));
    FV_CHECK(ensure_fits("Bank name", in.bank_name, cap::kBankName));
    FV_CHECK(ensure_fits("Account number", in.bank_account, cap::kBankAccount));
    FV_CHECK(ensure_fits("IFSC", in.bank_ifsc, cap::kIfsc));
    return ensure_fits("UPI ID", in.upi_id, cap::kUpiId);
}

}  // namespace

// Works on a copy and leaves this object as it was typed, so callers must go on with the returned
// value. The order of the checks decides which message is shown: a blank name together with a bad
// pincode reports the name.
Result<CompanyInput> CompanyInput::validate() const {
    using util::trim_optional;
    CompanyInput out = *this;
    out.name = util::trim_ws(name);
    // Tested after trimming, so a name made only of spaces is refused as well.
    FV_CHECK(error::ensure(!out.name.empty(), "Company name is required"));
    out.legal_name = trim_optional(legal_name);
    out.gstin = trim_optional(gstin);
    out.state_code = trim_optional(state_code);
    out.state = trim_optional(state);
    // These three are checked together, so all of them must be trimmed before this call.
    FV_CHECK(validation::validate_gst_identity(out.gstin, out.state_code, out.state));
    out.address_line1 = trim_optional(address_line1);
    out.address_line2 = trim_optional(address_line2);
    out.city = trim_optional(city);
    out.pincode = trim_optional(pincode);
    FV_CHECK(validation::validate_pincode(out.pincode));
    out.phone = trim_optional(phone);
    out.email = trim_optional(email);
    FV_CHECK(validation::validate_email(out.email));
    FV_CHECK(error::ensure(out.financial_year_start_month >= 1 && out.financial_year_start_month <= 12,
                           "Financial year start must be a month from 1 to 12"));
    // An exact, case-sensitive match on untrimmed text: "Regular" is refused.
    FV_CHECK(error::ensure(out.gst_registration == "regular" || out.gst_registration == "composition" ||
                               out.gst_registration == "unregistered",
                           "GST registration must be regular, composition or unregistered"));
    // The lock is compared as text with voucher dates, which is only date order for real dates
    // written with four-digit years; a blank lock clears it.
    out.books_locked_until = trim_optional(books_locked_until);
    if (out.books_locked_until) {
        FV_CHECK(error::ensure(validation::is_valid_date(*out.books_locked_until), validation::kInvalidDateMessage));
    }
    // Measures the copy, so spaces already trimmed from a name or an address don't count towards
    // its cap.
    FV_CHECK(ensure_texts_fit(out));
    return out;
}

// The ordered JSON type keeps insertion order, so these assignments fix the order of the keys in
// the output.
json to_json(const CompanyProfile& p) {
    json j = json::object();
    j["id"] = p.id;
    j["uuid"] = p.uuid;
    j["name"] = p.name;
    j["legal_name"] = opt(p.legal_name);
    j["gstin"] = opt(p.gstin);
    j["state_code"] = opt(p.state_code);
    j["address_line1"] = opt(p.address_line1);
    j["address_line2"] = opt(p.address_line2);
    j["city"] = opt(p.city);
    j["state"] = opt(p.state);
    j["pincode"] = opt(p.pincode);
    j["phone"] = opt(p.phone);
    j["email"] = opt(p.email);
    j["logo_path"] = opt(p.logo_path);
    j["invoice_terms"] = opt(p.invoice_terms);
    j["bank_name"] = opt(p.bank_name);
    j["bank_account"] = opt(p.bank_account);
    j["bank_ifsc"] = opt(p.bank_ifsc);
    j["upi_id"] = opt(p.upi_id);
    j["signature_path"] = opt(p.signature_path);
    j["financial_year_start_month"] = p.financial_year_start_month;
    j["gst_registration"] = p.gst_registration;
    j["books_locked_until"] = opt(p.books_locked_until);
    j["created_at"] = p.created_at;
    j["updated_at"] = p.updated_at;
    return j;
}

// Gives a std::any holding a CompanyInput, or the reason as a string; the values are not validated
// yet. An absent month stays 4 and an absent registration stays "regular", while an absent
// optional text becomes none. Since the update writes every input field, an object sent without
// "phone" clears the stored phone rather than keeping it.
std::variant<std::any, std::string> read_company_input(const json& value) {
    namespace f = json_fields;
    CompanyInput in;
    // The fields point into the local input, which may be half filled when a reason comes back and
    // is then dropped. The reason is a std::string, an exact match for the variant's second
    // alternative, so it isn't wrapped in the std::any.
    if (auto e = f::read_struct(value, "CompanyInput",
                                {
                                    f::required("name", &in.name),
                                    f::optional("legal_name", &in.legal_name),
                                    f::optional("gstin", &in.gstin),
                                    f::optional("state_code", &in.state_code),
                                    f::optional("address_line1", &in.address_line1),
                                    f::optional("address_line2", &in.address_line2),
                                    f::optional("city", &in.city),
                                    f::optional("state", &in.state),
                                    f::optional("pincode", &in.pincode),
                                    f::optional("phone", &in.phone),
                                    f::optional("email", &in.email),
                                    f::optional("invoice_terms", &in.invoice_terms),
                                    f::optional("bank_name", &in.bank_name),
                                    f::optional("bank_account", &in.bank_account),
                                    f::optional("bank_ifsc", &in.bank_ifsc),
                                    f::optional("upi_id", &in.upi_id),
                                    f::optional("financial_year_start_month", &in.financial_year_start_month),
                                    f::optional("gst_registration", &in.gst_registration),
                                    f::optional("books_locked_until", &in.books_locked_until),
                                }))
        return *e;
    return std::any(std::move(in));
}

Result<std::optional<CompanyProfile>> get_company_profile(Conn& conn) {
    // Built on the first call and reused. Naming the columns, rather than selecting all, is what
    // lets company_row count on their positions.
    static const std::string q = "SELECT " + std::string(COMPANY_COLUMNS) + " FROM company_profile WHERE id = 1";
    return conn.query_optional(q, {}, company_row);
}

// The guard, the update and the read-back share one transaction, so the month compared is that of
// the row being overwritten.
Result<CompanyProfile> update_company_profile(Db& db, const CompanyInput& in) {
    return db.write([&](Tx& tx) -> Result<CompanyProfile> {
        FV_ASSIGN(const std::optional<CompanyProfile> current, get_company_profile(tx));
        // Only a changed month is guarded. With 4 stored, saving 4 again passes however many bills
        // exist, while saving 1 is refused once any of the four tables holds a row. A missing
        // profile skips the guard and fails at the read-back instead.
        if (current && current->financial_year_start_month != in.financial_year_start_month) {
            // Deleted and cancelled rows count too: their numbers already belong to a year.
            FV_ASSIGN(const bool entered,
                      tx.query_value<bool>("SELECT EXISTS(SELECT 1 FROM sales) OR EXISTS(SELECT 1 FROM purchases) "
                                           "OR EXISTS(SELECT 1 FROM payments) OR EXISTS(SELECT 1 FROM expenses)"));
            FV_CHECK(error::ensure(!entered, "The financial year can't be moved once bills, payments or expenses have "
                                             "been entered"));
        }
        const std::int64_t now = unix_now_millis();
        // Values are bound by their place in the list, which differs from the order of
        // COMPANY_COLUMNS near the end: ?17 is the month, ?18 the time, ?19 the registration and
        // ?20 the lock. A new column needs its number and its value in matching places.
        FV_CHECK(tx.execute(
            "UPDATE company_profile SET name = ?1, legal_name = ?2, gstin = ?3, state_code = ?4, address_line1 = ?5, "
            "address_line2 = ?6, city = ?7, state = ?8, pincode = ?9, phone = ?10, email = ?11, invoice_terms = ?12, "
            "bank_name = ?13, bank_account = ?14, bank_ifsc = ?15, upi_id = ?16, financial_year_start_month = ?17, "
            "updated_at = ?18, gst_registration = ?19, books_locked_until = ?20 WHERE id = 1",
            {in.name, in.legal_name, in.gstin, in.state_code, in.address_line1, in.address_line2, in.city, in.state,
             in.pincode, in.phone, in.email, in.invoice_terms, in.bank_name, in.bank_account, in.bank_ifsc, in.upi_id,
             in.financial_year_start_month, now, in.gst_registration, in.books_locked_until}));
        // Read again so that the caller also gets what the input lacks, such as the uuid, the logo
        // path and the creation time.
        FV_ASSIGN(std::optional<CompanyProfile> saved, get_company_profile(tx));
        // An UPDATE that matches no row is not an SQL error, so a missing row 1 shows only here.
        if (!saved) return AppError::message("Company profile not found");
        return std::move(*saved);
    });
}

}  // namespace ferovanta::services::masters
