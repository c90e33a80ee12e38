// The commands of the master lists: units, categories, brands, tax rates, customers and
// suppliers. Each validates its input before it locks the books, and each write runs in one
// transaction.
#pragma once

#include "commands/dispatch.hpp"
#include "services/masters/named.hpp"
#include "services/masters/parties.hpp"
#include "services/masters/tax_rates.hpp"
#include "services/masters/units.hpp"

namespace ferovanta::commands {

// Record readers of the `input` arguments.
using services::masters::read_brand_input;
using services::masters::read_category_input;
using services::masters::read_party_input;
using services::masters::read_tax_rate_input;
using services::masters::read_unit_input;

Result<nlohmann::ordered_json> units_list(const Call& call);
Result<nlohmann::ordered_json> units_get(const Call& call);
Result<nlohmann::ordered_json> units_create(const Call& call);
Result<nlohmann::ordered_json> units_update(const Call& call);
Result<nlohmann::ordered_json> units_delete(const Call& call);

Result<nlohmann::ordered_json> categories_list(const Call& call);
Result<nlohmann::ordered_json> categories_get(const Call& call);
Result<nlohmann::ordered_json> categories_create(const Call& call);
Result<nlohmann::ordered_json> categories_update(const Call& call);
Result<nlohmann::ordered_json> categories_delete(const Call& call);

Result<nlohmann::ordered_json> brands_list(const Call& call);
Result<nlohmann::ordered_json> brands_get(const Call& call);
Result<nlohmann::ordered_json> brands_create(const Call& call);
Result<nlohmann::ordered_json> brands_update(const Call& call);
Result<nlohmann::ordered_json> brands_delete(const Call& call);

Result<nlohmann::ordered_json> tax_rates_list(const Call& call);
Result<nlohmann::ordered_json> tax_rates_create(const Call& call);
Result<nlohmann::ordered_json> tax_rates_update(const Call& call);
Result<nlohmann::ordered_json> tax_rates_delete(const Call& call);

Result<nlohmann::ordered_json> customers_list(const Call& call);
Result<nlohmann::ordered_json> customers_get(const Call& call);
Result<nlohmann::ordered_json> customers_create(const Call& call);
Result<nlohmann::ordered_json> customers_update(const Call& call);
Result<nlohmann::ordered_json> customers_delete(const Call& call);

Result<nlohmann::ordered_json> suppliers_list(const Call& call);
Result<nlohmann::ordered_json> suppliers_get(const Call& call);
Result<nlohmann::ordered_json> suppliers_create(const Call& call);
Result<nlohmann::ordered_json> suppliers_update(const Call& call);
Result<nlohmann::ordered_json> suppliers_delete(const Call& call);

// A saved named record as a command's answer, or its error.
Result<nlohmann::ordered_json> resolve_named_record(Result<services::masters::NamedRecord> record);

}  // namespace ferovanta::commands
