// A wholesaler's invoice as the relay carries it, read from its JSON text; and the review of one
// inbound document line by line against the shop's products.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/db.hpp"
#include "error.hpp"

namespace ferovanta::trade {

struct InvoiceLine {
    std::optional<std::string> code;
    std::string name;
    std::int64_t qty_milli = 0;
    std::optional<std::string> unit;
    std::int64_t rate_paise = 0;
    std::int64_t discount_percent = 0;
};

struct InvoicePayload {
    std::uint8_t v = 0;
    std::optional<std::string> invoice_no;
    std::optional<std::string> date;
    std::vector<InvoiceLine> items;
};

// Reads the payload text: exactly one JSON value, a repeated key refused, the first fault as
// "{reason} at line {} column {}".
std::variant<InvoicePayload, std::string> read_invoice_payload(std::string_view text);

struct PreviewLine {
    std::optional<std::string> code;  // as the payload gives it, white space included
    std::string name;
    std::int64_t qty_milli = 0;
    std::int64_t rate_paise = 0;
    std::int64_t discount_percent = 0;
    std::optional<std::int64_t> product_id;
    std::optional<std::string> product_name;
    std::optional<std::string> unit;  // the wholesaler's unit; posting needs it, the page does not see it
};

struct InvoicePreview {
    std::int64_t document_id = 0;
    std::int64_t partner_id = 0;
    std::string partner_name;
    std::optional<std::string> invoice_no;
    std::optional<std::string> date;
    std::vector<PreviewLine> lines;
    bool ready = true;

    nlohmann::ordered_json to_json() const;
};

// The document read as an invoice, each line matched: the partner's code map first, then a live
// product whose SKU (before another product's barcode) equals the trimmed code in any ASCII case,
// the lowest id among equals. Reads only.
Result<InvoicePreview> invoice_preview(database::Db& db, std::int64_t document_id);

// ASCII letters folded to lower case, every other byte as it is (SQLite's NOCASE).
std::string fold_ascii(std::string_view text);

}  // namespace ferovanta::trade
