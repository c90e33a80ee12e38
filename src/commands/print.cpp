/*
 * Lists the printers, sends print jobs to the window and opens saved PDFs. Printing on paper and
 * saving as PDF share `run_print`, which queues the job with the host and blocks until an outcome
 * arrives; the PDF path, when given, is what sets the two apart. The path a save answers with is
 * the kind `print_open_pdf` takes.
 */
#include "commands/print.hpp"

#include <filesystem>
#include <system_error>

#include "database/db.hpp"
#include "platform/opener.hpp"
#include "platform/printers.hpp"
#include "services/exports/exports.hpp"

namespace ferovanta::commands {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Refuses every job without looking at it. `run_print` sees the error and returns before it starts
// to wait.
Result<void> Host::print_page(std::string_view, const printing::PrintPlan&, std::optional<std::string>,
                              std::shared_ptr<printing::OutcomeSender>) {
    return AppError::message(std::string(kNoWindowForPrinting));
}

namespace {

// Hands the job to the window and waits for its one outcome; `abandoned` when none ever comes.
Result<void> run_print(const Call& call, const printing::PrintJob& job, std::optional<std::string> pdf_path,
                       std::string_view abandoned) {
    auto shot = printing::OneShot::make();
    // The sender is moved, not shared: a copy kept here would stay alive during the wait, and a
    // job dropped by the window would then never end it.
    auto queued = call.host.print_page(call.window, printing::plan_print(job), std::move(pdf_path),
                                       std::move(shot.sender));
    if (!queued.ok()) return queued.take_error();
    // Only the window's work holds the sender now, so the wait ends when it sends or lets go.
    const auto outcome = printing::OneShot::wait(shot.receiver);
    // There are two layers: an empty outer value means the sender went away without a word, a
    // filled inner one carries the window's error, and an empty inner one means success.
    if (!outcome) return AppError::message(std::string(abandoned));
    if (*outcome) return printing::print_error(**outcome);
    return {};
}

}  // namespace

Result<json> print_printers(const Call&) {
    FV_ASSIGN(const auto printers, platform::list_printers());
    json out = json::array();
    for (const auto& p : printers) {
        json row = json::object();
        row["name"] = p.name;
        row["is_default"] = p.is_default;
        out.push_back(std::move(row));
    }
    return out;
}

Result<json> print_document(const Call& call) {
    const auto& job = call.args.record<printing::PrintJob>("job");
    FV_CHECK(run_print(call, job, std::nullopt, printing::kPrintAbandoned));
    return json(nullptr);
}

Result<json> print_save_pdf(const Call& call) {
    const fs::path folder = services::exports::exports_dir(call.args.db());
    std::error_code ec;
    // The folder has to exist before the window writes the PDF into it.
    fs::create_directories(folder, ec);
    if (ec) return AppError::io(ec.value());
    const fs::path path = printing::free_pdf_path(folder, printing::pdf_base_name(call.args.text("name")));
    const auto& job = call.args.record<printing::PrintJob>("job");
    FV_CHECK(run_print(call, job, path.string(), printing::kPdfAbandoned));
    return json(path.string());
}

Result<json> print_open_pdf(const Call& call) {
    const fs::path folder = services::exports::exports_dir(call.args.db());
    const fs::path path(call.args.text("path"));
    // Compared part by part, as written: no "..", no other spelling of the folder.
    const bool in_exports = path.has_parent_path() && path.parent_path() == folder;
    // Only ASCII letters are lowered, whatever the locale, so `bill.PDF` passes as `.pdf`. A file
    // named just `.pdf` has no extension and is refused.
    std::string ext = path.extension().string();
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    std::error_code ec;
    // With an error code a failed lookup counts as "not there" and does not throw.
    const bool exists = fs::exists(path, ec);
    if (!in_exports || ext != ".pdf" || !exists)
        return AppError::message("That file can't be opened from here");
    auto opened = platform::open_with_desktop(path.string());
    if (!opened.ok()) return AppError::message("Could not open the PDF: " + opened.error().payload());
    return json(nullptr);
}

}  // namespace ferovanta::commands
