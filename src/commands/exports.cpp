/*
 * Runs the export services as commands and answers with the path of the file they wrote, or with
 * null once the exports folder has been opened.
 */
#include "commands/exports.hpp"

#include <filesystem>
#include <system_error>

#include "commands/app.hpp"
#include "database/db.hpp"
#include "services/exports/exports.hpp"

namespace ferovanta::commands {

namespace exports = services::exports;
using json = nlohmann::ordered_json;

Result<json> export_report(const Call& call) {
    FV_ASSIGN(const std::string path,
              exports::export_report_to_file(call.args.db(), call.args.text("kind"), call.args.opt_text("from"),
                                             call.args.opt_text("to")));
    return json(path);
}

Result<json> export_payment_history(const Call& call) {
    const auto& filter = call.args.record<services::payments::PaymentHistoryFilter>("filter");
    FV_ASSIGN(const std::string path, exports::export_payment_history(call.args.db(), filter));
    return json(path);
}

// The folder is created before it is opened, as it need not exist yet. Given an error code,
// `create_directories` reports a failure there, and a folder that already exists is not one.
Result<json> export_open_folder(const Call& call) {
    const std::filesystem::path folder = services::exports::exports_dir(call.args.db());
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return AppError::io(ec.value());
    FV_CHECK(open_in_explorer(folder));
    return json(nullptr);
}

}  // namespace ferovanta::commands
