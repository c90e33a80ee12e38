// The company profile and logo commands.
#pragma once

#include "commands/dispatch.hpp"
#include "services/masters/company.hpp"

namespace ferovanta::commands {

using services::masters::read_company_input;

// A missing profile is an error for company_get but null for company_logo. company_update answers
// the saved profile, company_set_logo the stored name and company_clear_logo null.
Result<nlohmann::ordered_json> company_get(const Call& call);
Result<nlohmann::ordered_json> company_update(const Call& call);
Result<nlohmann::ordered_json> company_logo(const Call& call);
Result<nlohmann::ordered_json> company_set_logo(const Call& call);
Result<nlohmann::ordered_json> company_clear_logo(const Call& call);

}  // namespace ferovanta::commands
