// The partner's invoice payload, read from its text. Every fault the text holds is found with the
// number of bytes read when the reader would meet it (the end of a value that does not fit, the
// end of an object that lacks a field, a key seen twice); the first one in the text is reported,
// as a reader going through the text once would stop there.
#include "trade/invoice.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "net/json_text.hpp"
#include "services/masters/json_fields.hpp"

namespace ferovanta::trade {

using json = nlohmann::ordered_json;
namespace f = services::masters::json_fields;

namespace {

// A fault and the number of bytes read when it is met. The position decides which fault is
// reported and later gives the message its line and column.
struct Fault {
    std::size_t at;
    std::string reason;
};

// Checks the parsed tree against the expected fields and keeps the earliest fault. Reading goes on
// after a fault, because fields are visited in the order of the key lists and a later visit may
// find one that stands earlier in the text. The text and the document are held by reference, so
// both must outlive the reader.
class Reader {
public:
    Reader(std::string_view text, const net::JsonDocument& doc) : text_(text), doc_(doc) {}

    std::optional<Fault> first;

    // `pointer` is the JSON pointer of the faulty value, "" for the whole document; one without a
    // recorded end counts as the end of the text.
    void fault(const std::string& pointer, std::string reason) {
        auto it = doc_.ends.find(pointer);
        const std::size_t at = it == doc_.ends.end() ? text_.size() : it->second;
        // In {"v":300} both v and the missing items are faults; 300 ends before the object closes,
        // so the v fault is kept. At equal positions the one found first stays.
        if (!first || at < first->at) first = Fault{at, std::move(reason)};
    }

    // "map" and "sequence", as the invoice's reader names an object and an array.
    static std::string found(const json& v) {
        if (v.is_object()) return "map";
        if (v.is_array()) return "sequence";
        return f::describe(v);
    }
    void wrong_type(const std::string& pointer, const json& v, std::string_view expected) {
        fault(pointer, "invalid type: " + found(v) + ", expected " + std::string(expected));
    }

    void text(const std::string& p, const json& v, std::string& out) {
        if (v.is_string()) out = v.get<std::string>();
        else wrong_type(p, v, "a string");
    }
    // Null means absent here, while text() refuses it as a wrong type.
    void opt_text(const std::string& p, const json& v, std::optional<std::string>& out) {
        if (v.is_null()) out.reset();
        else if (v.is_string()) out = v.get<std::string>();
        else wrong_type(p, v, "a string");
    }
    // A number parsed as floating point, such as 2.5, is a wrong type; an integer that read_i64
    // refuses is reported with the reason it gives.
    void integer(const std::string& p, const json& v, std::int64_t& out) {
        if (v.is_number_integer() || v.is_number_unsigned()) {
            if (auto e = f::read_i64(v, out)) fault(p, *e);
        } else {
            wrong_type(p, v, "i64");
        }
    }
    void version(const std::string& p, const json& v, std::uint8_t& out) {
        if (v.is_number_unsigned() || v.is_number_integer()) {
            // 256 and -1 are of the right type but out of range, so they get "invalid value"
            // instead of "invalid type".
            const bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= 255
                                                     : v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 255;
            if (fits) out = static_cast<std::uint8_t>(v.get<std::int64_t>());
            else fault(p, "invalid value: integer `" + v.dump() + "`, expected u8");
        } else {
            wrong_type(p, v, "u8");
        }
    }

    // A field list read from an object by name or from an array by position; `min_len` positions
    // must be there.
    template <std::size_t N>
    void record(const std::string& p, const json& v, const char* type, const std::string_view (&keys)[N],
                const bool (&required)[N], std::size_t min_len,
                const std::function<void(std::size_t, const std::string&, const json&)>& field) {
        if (v.is_object()) {
            // Keys outside the list are passed over, and an absent optional field keeps its
            // default.
            for (std::size_t i = 0; i < N; ++i) {
                if (v.contains(keys[i])) {
                    field(i, p + "/" + std::string(keys[i]), v[std::string(keys[i])]);
                }
            }
            // A repeat counts only in this very object and only for a key of the record. It
            // carries its own read position, so it competes for `first` directly instead of
            // through fault().
            for (const auto& r : doc_.repeats) {
                if (r.object != p) continue;
                for (std::string_view k : keys) {
                    if (r.key == k && (!first || r.read < first->at)) first = Fault{r.read, "duplicate field `" + r.key + "`"};
                }
            }
            // Only the first missing field in key order is named. Its place is the end of the
            // object, so a bad value inside the object is reported before it.
            for (std::size_t i = 0; i < N; ++i) {
                if (required[i] && !v.contains(keys[i])) {
                    fault(p, "missing field `" + std::string(keys[i]) + "`");
                    break;
                }
            }
        } else if (v.is_array()) {
            // Elements past the last field are not read. The length fault stands at the end of the
            // array, so a bad element inside comes first.
            for (std::size_t i = 0; i < v.size() && i < N; ++i) field(i, p + "/" + std::to_string(i), v[i]);
            if (v.size() < min_len || v.size() > N)
                fault(p, fmt::format("invalid length {}, expected struct {} with {} elements", v.size(), type, N));
        } else {
            wrong_type(p, v, std::string("struct ") + type);
        }
    }

private:
    std::string_view text_;
    const net::JsonDocument& doc_;
};

// The order is shared by the flags below, the array form and the switch in read_invoice_payload; a
// change to one needs the same change in the others.
constexpr std::string_view kLineKeys[] = {"code", "name", "qty_milli", "unit", "rate_paise", "discount_percent"};
constexpr bool kLineRequired[] = {false, true, true, false, true, false};
constexpr std::string_view kPayloadKeys[] = {"v", "invoice_no", "date", "items"};
constexpr bool kPayloadRequired[] = {false, false, false, true};

}  // namespace

std::variant<InvoicePayload, std::string> read_invoice_payload(std::string_view text) {
    auto read = net::read_json_text(text);
    if (auto* why = std::get_if<std::string>(&read)) return *why;
    const net::JsonDocument& doc = std::get<net::JsonDocument>(read);
    Reader r(text, doc);
    InvoicePayload out;
    // By name only items is required, but the array form needs all four values, with null allowed
    // for invoice_no and date.
    r.record("", doc.value, "InvoicePayload", kPayloadKeys, kPayloadRequired, 4,
             [&](std::size_t i, const std::string& p, const json& v) {
                 switch (i) {
                     case 0: r.version(p, v, out.v); break;
                     case 1: r.opt_text(p, v, out.invoice_no); break;
                     case 2: r.opt_text(p, v, out.date); break;
                     default:
                         if (!v.is_array()) {
                             r.wrong_type(p, v, "a sequence");
                             break;
                         }
                         for (std::size_t k = 0; k < v.size(); ++k) {
                             InvoiceLine line;
                             // "/items/0" for the first line, or "/3/0" when the payload itself is
                             // an array.
                             const std::string lp = p + "/" + std::to_string(k);
                             // Five values are enough in the array form: ["A1", "Soap", 2000,
                             // null, 4500] is a full line with a discount of 0.
                             r.record(lp, v[k], "InvoiceLine", kLineKeys, kLineRequired, 5,
                                      [&](std::size_t j, const std::string& fp, const json& fv) {
                                          switch (j) {
                                              case 0: r.opt_text(fp, fv, line.code); break;
                                              case 1: r.text(fp, fv, line.name); break;
                                              case 2: r.integer(fp, fv, line.qty_milli); break;
                                              case 3: r.opt_text(fp, fv, line.unit); break;
                                              case 4: r.integer(fp, fv, line.rate_paise); break;
                                              default: r.integer(fp, fv, line.discount_percent); break;
                                          }
                                      });
                             // A line with faults is added too, but the whole list is dropped
                             // below once any fault is recorded.
                             out.items.push_back(std::move(line));
                         }
                         break;
                 }
             });
    if (r.first) return r.first->reason + net::json_position(text, r.first->at);
    return out;
}

}  // namespace ferovanta::trade
