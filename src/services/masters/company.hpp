// The company profile: the shop's one row of identity (row 1), read by every voucher for its GST
// registration, state code, financial-year start and books lock.
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "error.hpp"

namespace ferovanta::database {
class Conn;
class Db;
}  // namespace ferovanta::database

namespace ferovanta::services::masters {

// The 25 columns of `CompanyProfile`, in its key order.
inline constexpr std::string_view COMPANY_COLUMNS =
    "id, uuid, name, legal_name, gstin, state_code, address_line1, address_line2, city, state, pincode, phone, "
    "email, logo_path, invoice_terms, bank_name, bank_account, bank_ifsc, upi_id, signature_path, "
    "financial_year_start_month, gst_registration, books_locked_until, created_at, updated_at";

struct CompanyProfile {
    std::int64_t id = 1;
    std::string uuid;
    std::string name;
    std::optional<std::string> legal_name;
    std::optional<std::string> gstin;
    std::optional<std::string> state_code;
    std::optional<std::string> address_line1;
    std::optional<std::string> address_line2;
    std::optional<std::string> city;
    std::optional<std::string> state;
    std::optional<std::string> pincode;
    std::optional<std::string> phone;
    std::optional<std::string> email;
    std::optional<std::string> logo_path;
    std::optional<std::string> invoice_terms;
    std::optional<std::string> bank_name;
    std::optional<std::string> bank_account;
    std::optional<std::string> bank_ifsc;
    std::optional<std::string> upi_id;
    std::optional<std::string> signature_path;
    std::int64_t financial_year_start_month = 4;
    std::string gst_registration;
    std::optional<std::string> books_locked_until;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
};

struct CompanyInput {
    std::string name;
    std::optional<std::string> legal_name;
    std::optional<std::string> gstin;
    std::optional<std::string> state_code;
    std::optional<std::string> address_line1;
    std::optional<std::string> address_line2;
    std::optional<std::string> city;
    std::optional<std::string> state;
    std::optional<std::string> pincode;
    std::optional<std::string> phone;
    std::optional<std::string> email;
    // Printed as typed: neither trimmed nor turned into none when blank.
    std::optional<std::string> invoice_terms;
    std::optional<std::string> bank_name;
    std::optional<std::string> bank_account;
    std::optional<std::string> bank_ifsc;
    std::optional<std::string> upi_id;
    std::int64_t financial_year_start_month = 4;
    std::string gst_registration = "regular";
    std::optional<std::string> books_locked_until;

    // The input trimmed and normalised, or the first refusal; touches no data.
    Result<CompanyInput> validate() const;
};

nlohmann::ordered_json to_json(const CompanyProfile& profile);
std::variant<std::any, std::string> read_company_input(const nlohmann::ordered_json& value);

// Row 1, or none when it is missing. Neither locks nor begins: callers pass their open
// connection or transaction.
Result<std::optional<CompanyProfile>> get_company_profile(database::Conn& conn);

// The write of `company_update` for an already validated input: the month guard, the update and
// the read-back in one transaction.
Result<CompanyProfile> update_company_profile(database::Db& db, const CompanyInput& input);

}  // namespace ferovanta::services::masters
