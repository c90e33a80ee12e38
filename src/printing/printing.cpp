/*
 * Turns a print request that arrives as JSON into settings the window can apply, picks file names
 * for saved PDFs and carries a print's outcome back to its waiting caller. A job is first checked
 * field by field, where the first problem ends the reading with a text, and then mapped to a plan
 * with the copies held in range. For a PDF, the title is reduced to a plain ASCII base name before
 * a free path is searched for in the folder. The outcome travels through a promise behind a mutex,
 * so several holders may try to send but one outcome gets through.
 */
#include "printing/printing.hpp"

#include <limits>
#include <system_error>

#include "services/masters/json_fields.hpp"
#include "util/text.hpp"

namespace ferovanta::printing {

using json = nlohmann::ordered_json;
namespace f = services::masters::json_fields;
using Problem = std::optional<std::string>;

namespace {

// Takes integers as well as floating-point numbers and checks no range, so zero and negative
// lengths pass through to the plan.
Problem read_length(const json& v, double& out) {
    if (!v.is_number()) return f::invalid_type(v, "f64");
    out = v.get<double>();
    return std::nullopt;
}

// A JSON integer within the signed 32-bit range; 2.0 is a floating-point number, not an integer.
Problem read_i32(const json& v, std::int32_t& out) {
    // Unsigned comes first because is_number_integer() is also true for unsigned values, and one
    // above the signed 64-bit range would wrap in the branch below.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return "invalid value: integer `" + v.dump() + "`, expected i32";
        out = static_cast<std::int32_t>(u);
        return std::nullopt;
    }
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
            return "invalid value: integer `" + v.dump() + "`, expected i32";
        out = static_cast<std::int32_t>(n);
        return std::nullopt;
    }
    return f::invalid_type(v, "i32");
}

const f::Slot<PrintJob> kJobSlots[] = {
    {"printer",
     [](const json& v, PrintJob& j) -> Problem {
         // Null means no printer was chosen. The other fields reject null, since it is neither a
         // number nor a boolean.
         if (v.is_null()) {
             j.printer.reset();
             return std::nullopt;
         }
         if (!v.is_string()) return f::invalid_type(v, "a string");
         j.printer = v.get<std::string>();
         return std::nullopt;
     },
     false},
    {"page_width_mm", [](const json& v, PrintJob& j) { return read_length(v, j.page_width_mm); }, true},
    {"page_height_mm", [](const json& v, PrintJob& j) { return read_length(v, j.page_height_mm); }, true},
    {"margin_mm", [](const json& v, PrintJob& j) { return read_length(v, j.margin_mm); }, true},
    {"copies", [](const json& v, PrintJob& j) { return read_i32(v, j.copies); }, true},
    {"grayscale",
     [](const json& v, PrintJob& j) -> Problem {
         if (!v.is_boolean()) return f::invalid_type(v, "a boolean");
         j.grayscale = v.get<bool>();
         return std::nullopt;
     },
     true},
};

bool blank(std::string_view text) { return util::trim_ws(text).empty(); }

// The next code point of valid UTF-8 text (the JSON reader only hands on valid text); an
// unexpected byte counts as one character of its own.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length. For "é", bytes C3 A9, C3 >> 5 is 6, so the
    // length is 2 and the code point is (3 << 6) | 0x29 = 0xE9.
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text is read as a single byte, which keeps the loop
    // below inside the view.
    if (i + len > s.size()) len = 1;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    return cp;
}

}  // namespace

// On success the any holds exactly a PrintJob, the type an any_cast must name; otherwise the
// string alternative holds the problem.
std::variant<std::any, std::string> read_print_job(const json& value) {
    PrintJob job;
    if (auto e = f::read_record(value, "PrintJob", kJobSlots, std::size(kJobSlots), job)) return *e;
    return std::any(std::move(job));
}

int clamp_copies(std::int32_t copies) {
    if (copies < 1) return 1;
    if (copies > 99) return 99;
    return copies;
}

// Orientation, scale, backgrounds and pages per side are not part of a job, so they keep the
// defaults of PrintPlan.
PrintPlan plan_print(const PrintJob& job) {
    PrintPlan p;
    p.width_mm = job.page_width_mm;
    p.height_mm = job.page_height_mm;
    p.margin_top_mm = p.margin_bottom_mm = p.margin_left_mm = p.margin_right_mm = job.margin_mm;
    p.copies = clamp_copies(job.copies);
    p.colour = !job.grayscale;
    if (job.printer && !blank(*job.printer)) p.printer = job.printer;
    return p;
}

// Inner runs of "-" are not collapsed: "A / B" becomes "A---B", while "INV/24-é" becomes
// "INV-24--" and then "INV-24".
std::string pdf_base_name(std::string_view name) {
    const std::string trimmed = util::trim_ws(name);
    std::string out;
    std::size_t i = 0;
    while (i < trimmed.size()) {
        const char32_t cp = next_code_point(trimmed, i);
        const bool keep = (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9') || cp == '_';
        out += keep ? static_cast<char>(cp) : '-';
    }
    const auto first = out.find_first_not_of('-');
    // Also the way out for an empty or all-blank name, where the loop added nothing.
    if (first == std::string::npos) return "document";
    const auto last = out.find_last_not_of('-');
    out = out.substr(first, last - first + 1);
    // Only ASCII is left, so 80 characters are 80 bytes.
    if (out.size() > 80) out.resize(80);
    return out;
}

std::filesystem::path free_pdf_path(const std::filesystem::path& folder, std::string_view base) {
    auto taken = [](const std::filesystem::path& p) {
        // With an error code exists() reports a failed lookup as false instead of throwing, so
        // such a name counts as free and the search ends.
        std::error_code ec;
        return std::filesystem::exists(p, ec);
    };
    std::filesystem::path candidate = folder / (std::string(base) + ".pdf");
    for (std::uint64_t n = 2; taken(candidate); ++n)
        candidate = folder / (std::string(base) + " (" + std::to_string(n) + ").pdf");
    return candidate;
}

std::string failure_text(Failure failure) {
    switch (failure) {
        case Failure::PrinterNotFound: return "That printer isn't available. Check it is switched on and connected.";
        case Failure::PrintFailed: return "The printer reported an error.";
        case Failure::PdfFailed: return "The PDF could not be written";
    }
    // Reached only for a value that is none of the enumerators.
    return "The printer reported an error.";
}

AppError print_error(const PrintError& error) {
    if (error.kind == PrintError::Kind::Unsupported) return AppError::unsupported(std::string(kUnsupportedText));
    return AppError::message(error.text);
}

bool OutcomeSender::send(PrintOutcome outcome) {
    std::optional<std::promise<PrintOutcome>> taken;
    {
        std::lock_guard lock(mutex_);
        if (!promise_) return false;
        // The swap leaves promise_ empty, which is the mark that an outcome was sent. Moving out
        // of the optional would leave it engaged, and a second send would not be turned away.
        taken.swap(promise_);
    }
    // Done after the lock is released, so the woken receiver never has to wait for this mutex.
    taken->set_value(std::move(outcome));
    return true;
}

OneShot OneShot::make() {
    auto sender = std::make_shared<OutcomeSender>();
    std::promise<PrintOutcome> promise;
    // The future must be taken before the promise moves into the sender, as a moved-from promise
    // has no shared state left.
    auto receiver = promise.get_future();
    sender->promise_.emplace(std::move(promise));
    return {std::move(sender), std::move(receiver)};
}

std::optional<PrintOutcome> OneShot::wait(std::future<PrintOutcome>& receiver) {
    try {
        // Blocks until a send or a broken promise, and uses up the future, so a receiver serves
        // one wait. In the result an empty outer optional means abandoned, while an engaged one
        // holding an empty outcome means the print succeeded.
        return receiver.get();
    } catch (const std::future_error&) {
        // Every sender went away without a word: the promise was broken.
        return std::nullopt;
    }
}

}  // namespace ferovanta::printing
