/*
 * Turns typed cells into CSV lines appended to a string the caller owns. Number cells go straight
 * to quoting, while text cells and header names pass the formula guard first.
 */
#include "services/exports/csv.hpp"

#include <optional>

#include "services/format.hpp"

namespace ferovanta::csv {

Cell amount(std::int64_t paise) { return {format::paise(paise), true}; }
Cell rate(std::int64_t basis_points) { return {format::percent_bp(basis_points), true}; }
Cell quantity(std::int64_t milli) { return {format::quantity_milli(milli), true}; }
Cell text(const std::optional<std::string>& value) { return value ? Cell(*value) : Cell(std::string()); }

namespace {

void append_quoted(std::string& out, std::string_view cell) {
    if (cell.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += cell;
        return;
    }
    out += '"';
    for (char c : cell) {
        // Doubling an inner quote keeps it from ending the cell: 5" pipe is written as "5"" pipe".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// Looks at the first character alone; the empty test must come first, as front() needs a
// character.
bool starts_formula(std::string_view cell) {
    return !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
}

// The apostrophe goes on before quoting, so it lands inside the quotes: =A1,B1 becomes "'=A1,B1".
void append_text(std::string& out, std::string_view cell) {
    if (!starts_formula(cell)) return append_quoted(out, cell);
    std::string guarded = "'";
    guarded += cell;
    append_quoted(out, guarded);
}

}  // namespace

std::string quote_field(std::string_view cell) {
    std::string out;
    append_quoted(out, cell);
    return out;
}

std::string text_field(std::string_view cell) {
    std::string out;
    append_text(out, cell);
    return out;
}

// Writes the header at once. The writer keeps a reference, so `out` must outlive it.
TableWriter::TableWriter(std::string& out, const std::vector<std::string_view>& header) : out_(out) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (i > 0) out_ += ',';
        append_text(out_, header[i]);
    }
    out_ += "\r\n";
}

void TableWriter::row(const std::vector<Cell>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out_ += ',';
        // The number flag lets a leading minus through without an apostrophe.
        if (cells[i].number)
            append_quoted(out_, cells[i].text);
        else
            append_text(out_, cells[i].text);
    }
    out_ += "\r\n";
}

std::string render_table(const std::vector<std::string_view>& header, const std::vector<std::vector<Cell>>& rows) {
    std::string out;
    TableWriter w(out, header);
    for (const auto& r : rows) w.row(r);
    return out;
}

}  // namespace ferovanta::csv
