/*
 * Answers the update check's status as JSON, with a missing `force` argument counting as false.
 */
#include "commands/update.hpp"

#include "update/check.hpp"

namespace ferovanta::commands {

Result<nlohmann::ordered_json> update_status(const Call& call) {
    const bool force = call.args.opt_flag("force").value_or(false);
    return update::check_status(call.args.db(), force).to_json();
}

}  // namespace ferovanta::commands
