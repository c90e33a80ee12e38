// Printing in the core: the print job as the print panel sends it, the settings the window applies
// for it, the names of saved PDFs and the one-shot hand-over of a print's outcome from the window's
// main thread back to the waiting command. Nothing here touches GTK; the window does the printing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <any>

#include <nlohmann/json.hpp>

#include "error.hpp"

namespace ferovanta::printing {

// One print as the print panel asks for it. Lengths in millimetres.
struct PrintJob {
    std::optional<std::string> printer;
    double page_width_mm = 0;
    double page_height_mm = 0;
    double margin_mm = 0;
    std::int32_t copies = 1;
    bool grayscale = false;
};

// The dispatcher's reader for a `PrintJob` argument: an object, or the six values in field order.
std::variant<std::any, std::string> read_print_job(const nlohmann::ordered_json& value);

// Copies as the printer gets them: 1..99, whatever was asked.
int clamp_copies(std::int32_t copies);

// What the window sets on its print settings and page setup for one job.
struct PrintPlan {
    bool portrait = true;
    double scale = 1.0;
    double width_mm = 0;
    double height_mm = 0;
    double margin_top_mm = 0, margin_bottom_mm = 0, margin_left_mm = 0, margin_right_mm = 0;
    bool print_backgrounds = true;
    int copies = 1;
    int pages_per_side = 1;
    bool colour = true;
    // Set only when the job names a printer that is not blank; passed exactly as received.
    std::optional<std::string> printer;
};
PrintPlan plan_print(const PrintJob& job);

// ---------------------------------------------------------------- saved PDFs

// The file's base name from a document number or title: ASCII letters, digits and "_" kept, every
// other character (code point) one "-", outer "-" trimmed, "document" when nothing is left, at
// most 80 characters.
std::string pdf_base_name(std::string_view name);
// "{base}.pdf", else "{base} (n).pdf" for the first n from 2 whose name nothing in `folder` has.
std::filesystem::path free_pdf_path(const std::filesystem::path& folder, std::string_view base);

// ---------------------------------------------------------------- outcomes

// Why a print or a PDF did not happen.
struct PrintError {
    enum class Kind { Unsupported, Failed };
    Kind kind;
    std::string text;
    static PrintError unsupported() { return {Kind::Unsupported, {}}; }
    static PrintError failed(std::string text) { return {Kind::Failed, std::move(text)}; }
};
// Done (no error) or why not.
using PrintOutcome = std::optional<PrintError>;

// The failures the window reports, by their code rather than their (translated) text.
enum class Failure { PrinterNotFound, PrintFailed, PdfFailed };
std::string failure_text(Failure failure);

inline constexpr std::string_view kUnsupportedText = "direct printing needs a newer WebKitGTK";
inline constexpr std::string_view kPrintAbandoned = "The print job was abandoned";
inline constexpr std::string_view kPdfAbandoned = "Saving the PDF was abandoned";

// The command's error for a print error.
AppError print_error(const PrintError& error);

// The sending end of one print's one-shot channel. Whoever sends first wins; later sends are
// dropped. When the last holder is released without a send, the receiver sees the channel closed.
class OutcomeSender {
public:
    // Returns false when an outcome was already sent.
    bool send(PrintOutcome outcome);

private:
    friend struct OneShot;
    std::mutex mutex_;
    std::optional<std::promise<PrintOutcome>> promise_;
};

struct OneShot {
    std::shared_ptr<OutcomeSender> sender;
    std::future<PrintOutcome> receiver;
    static OneShot make();
    // Waits for the outcome; none when every sender was released unsent.
    static std::optional<PrintOutcome> wait(std::future<PrintOutcome>& receiver);
};

}  // namespace ferovanta::printing
