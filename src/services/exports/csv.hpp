// The CSV text of every export: comma-separated, CR LF after every line, quotes only where a cell
// needs them. Cells are typed: a number made by the formatters is written as it is, while any
// other text that a spreadsheet would run as a formula gets an apostrophe in front.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ferovanta::csv {

struct Cell {
    std::string text;
    bool number = false;

    Cell(std::string t) : text(std::move(t)) {}                 // NOLINT(implicit)
    Cell(std::string_view t) : text(t) {}                       // NOLINT(implicit)
    Cell(const char* t) : text(t) {}                            // NOLINT(implicit)
    Cell(std::string t, bool is_number) : text(std::move(t)), number(is_number) {}
};

// Amounts, rates and quantities through format::paise, format::percent_bp, format::quantity_milli.
Cell amount(std::int64_t paise);
Cell rate(std::int64_t basis_points);
Cell quantity(std::int64_t milli);
// An optional text: none is the empty cell.
Cell text(const std::optional<std::string>& value);

// The cell as written between the commas: within double quotes (inner quotes doubled) when it holds
// a comma, a double quote, CR or LF, else exactly as it is.
std::string quote_field(std::string_view cell);

// A text cell that a spreadsheet would read as a formula (it begins with =, +, -, @, a tab or CR)
// gets a leading apostrophe, then is quoted as any other.
std::string text_field(std::string_view cell);

// Appends a table line by line, so that a long report is never held twice.
class TableWriter {
public:
    TableWriter(std::string& out, const std::vector<std::string_view>& header);
    void row(const std::vector<Cell>& cells);

private:
    std::string& out_;
};

// The header line and one line per row; with no rows, the header line alone.
std::string render_table(const std::vector<std::string_view>& header, const std::vector<std::vector<Cell>>& rows);

}  // namespace ferovanta::csv
