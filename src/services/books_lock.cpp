#include "services/books_lock.hpp"

#include <array>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "database/db.hpp"
#include "services/dates.hpp"

namespace ferovanta::services {

namespace {

// Splits UTF-8 text into its characters; a byte that starts no valid sequence counts as one
// character, so nothing is lost or re-encoded.
std::vector<std::string_view> characters(std::string_view s, std::size_t at_most) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size() && out.size() < at_most) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
        if (i + len > s.size()) len = 1;
        for (std::size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                len = 1;
                break;
            }
        }
        out.push_back(s.substr(i, len));
        i += len;
    }
    return out;
}

// Two characters read as a month: an optional "+", then digits only.
std::optional<int> month_of(std::string_view a, std::string_view b) {
    const std::string text = std::string(a) + std::string(b);
    std::size_t i = text.size() == 2 && text[0] == '+' ? 1 : 0;
    if (i >= text.size()) return std::nullopt;
    int value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string display_date(std::string_view text) {
    const auto c = characters(text, 10);
    if (c.size() < 10) return std::string(text);
    const auto month = month_of(c[5], c[6]);
    if (!month || *month < 1 || *month > 12) return std::string(text);
    std::string out;
    out.append(c[8]).append(c[9]).append(" ").append(kMonths[static_cast<std::size_t>(*month - 1)]).append(" ");
    for (std::size_t i = 0; i < 4; ++i) out.append(c[i]);
    return out;
}

namespace books_lock {

Status ensure_open(database::Tx& tx, std::string_view doc_date) {
    FV_CHECK(error::ensure(validation::is_valid_date(doc_date), validation::kInvalidDateMessage));
    // Row 1 is the company profile; the masters' reader is not needed for one column.
    FV_ASSIGN(const auto lock, tx.query_optional("SELECT books_locked_until FROM company_profile WHERE id = 1", {},
                                                 [](const database::Row& r) {
                                                     return r.get<std::optional<std::string>>(0);
                                                 }));
    if (!lock || !lock->has_value()) return {};
    const std::string& until = **lock;
    // Byte order of UTF-8 text is the order of its characters; for "YYYY-MM-DD" it is date order.
    if (doc_date > std::string_view(until)) return {};
    return AppError::message(fmt::format(fmt::runtime(kLockedMessage), display_date(until)));
}

}  // namespace books_lock
}  // namespace ferovanta::services
