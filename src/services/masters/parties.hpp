// Customers and suppliers: two tables of one shape behind one repository that takes the kind.
// A party is never removed: a delete sets `deleted_at`, and only for a party with no opening
// balance, live bills or live payments.
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.hpp"

namespace ferovanta::database {
class Conn;
class Db;
class Row;
}  // namespace ferovanta::database

namespace ferovanta::services::masters {

enum class PartyKind { Customer, Supplier };

// The columns of `Party`, in its key order, for the lookup and the list.
inline constexpr std::string_view PARTY_COLUMNS =
    "id, uuid, name, company_name, gstin, state_code, phone, email, address_line1, address_line2, city, state, "
    "pincode, opening_balance, opening_balance_date, credit_limit, is_active, notes, gst_registration, created_at, "
    "updated_at";

struct Party {
    std::int64_t id = 0;
    std::string uuid;
    std::string name;
    std::optional<std::string> company_name;
    std::optional<std::string> gstin;
    std::optional<std::string> state_code;
    std::optional<std::string> phone;
    std::optional<std::string> email;
    std::optional<std::string> address_line1;
    std::optional<std::string> address_line2;
    std::optional<std::string> city;
    std::optional<std::string> state;
    std::optional<std::string> pincode;
    std::int64_t opening_balance = 0;
    std::optional<std::string> opening_balance_date;
    std::int64_t credit_limit = 0;
    bool is_active = true;
    std::optional<std::string> notes;
    std::string gst_registration;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
};

struct PartyInput {
    std::string name;
    std::optional<std::string> company_name;
    std::optional<std::string> gstin;
    std::optional<std::string> state_code;
    std::optional<std::string> phone;
    std::optional<std::string> email;
    std::optional<std::string> address_line1;
    std::optional<std::string> address_line2;
    std::optional<std::string> city;
    std::optional<std::string> state;
    std::optional<std::string> pincode;
    std::int64_t opening_balance = 0;
    std::optional<std::string> opening_balance_date;
    std::int64_t credit_limit = 0;
    bool is_active = true;
    std::optional<std::string> notes;
    std::string gst_registration = "regular";

    // The input trimmed and normalised, or the first refusal.
    Result<PartyInput> validate() const;
};

nlohmann::ordered_json to_json(const Party& party);
std::variant<std::any, std::string> read_party_input(const nlohmann::ordered_json& value);
// Maps a row selected with PARTY_COLUMNS.
Party party_row(const database::Row& row);

Result<std::vector<Party>> list_parties(database::Db& db, PartyKind kind, const std::optional<std::string>& search);
Result<std::optional<Party>> get_party(database::Conn& conn, PartyKind kind, std::int64_t id);
// Both validate the input first, then write in one transaction.
Result<Party> insert_party(database::Db& db, PartyKind kind, const PartyInput& input);
Result<Party> update_party(database::Db& db, PartyKind kind, std::int64_t id, const PartyInput& input);
Status delete_party(database::Db& db, PartyKind kind, std::int64_t id);

}  // namespace ferovanta::services::masters
