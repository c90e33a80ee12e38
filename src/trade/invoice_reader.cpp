// Interim reader (tree based, no positions) until the strict text reader is in.
#include "trade/invoice.hpp"

#include <fmt/format.h>

#include "services/masters/json_fields.hpp"

namespace ferovanta::trade {

using json = nlohmann::ordered_json;
namespace f = services::masters::json_fields;

std::variant<InvoicePayload, std::string> read_invoice_payload(std::string_view text) {
    const json v = json::parse(text.begin(), text.end(), nullptr, false);
    if (v.is_discarded()) return std::string("expected value");
    InvoicePayload out;
    json items;
    std::int64_t version = 0;
    if (auto e = f::read_struct(v, "InvoicePayload",
                                {f::optional("v", &version), f::optional("invoice_no", &out.invoice_no),
                                 f::optional("date", &out.date)}))
        return *e;
    if (!v.contains("items")) return std::string("missing field `items`");
    if (!v["items"].is_array()) return f::invalid_type(v["items"], "a sequence");
    for (const json& e : v["items"]) {
        InvoiceLine l;
        if (auto err = f::read_struct(e, "InvoiceLine",
                                      {f::optional("code", &l.code), f::required("name", &l.name),
                                       f::required("qty_milli", &l.qty_milli), f::optional("unit", &l.unit),
                                       f::required("rate_paise", &l.rate_paise),
                                       f::optional("discount_percent", &l.discount_percent)}))
            return *err;
        out.items.push_back(std::move(l));
    }
    if (version < 0 || version > 255) return fmt::format("invalid value: integer `{}`, expected u8", version);
    out.v = static_cast<std::uint8_t>(version);
    return out;
}

}  // namespace ferovanta::trade
