// Printing commands: the printer list, printing and saving the shown page, and opening a saved PDF.
#pragma once

#include "commands/dispatch.hpp"
#include "printing/printing.hpp"

namespace ferovanta::commands {

using printing::read_print_job;

Result<nlohmann::ordered_json> print_printers(const Call& call);
Result<nlohmann::ordered_json> print_document(const Call& call);
Result<nlohmann::ordered_json> print_save_pdf(const Call& call);
Result<nlohmann::ordered_json> print_open_pdf(const Call& call);

inline constexpr std::string_view kNoWindowForPrinting = "Printing needs the application window, and there is none here.";

}  // namespace ferovanta::commands
