/*
 * Checks the length and hyphens first, then the digits, then the calendar, each stage relying on
 * the one before.
 */
#include "services/dates.hpp"

namespace ferovanta::services::validation {

bool is_valid_date(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    auto digits = [&](std::size_t from, std::size_t n, int& out) {
        out = 0;
        for (std::size_t i = from; i < from + n; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            out = out * 10 + (s[i] - '0');
        }
        return true;
    };
    int y = 0, m = 0, d = 0;
    if (!digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d)) return false;
    // The month is bounded here, before it indexes the table below. 2024-02-29 passes because last
    // becomes 29; 2023-02-29 fails against 28.
    if (y < 2000 || m < 1 || m > 12 || d < 1) return false;
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int last = m == 2 && leap ? 29 : days[m - 1];
    return d <= last;
}

}  // namespace ferovanta::services::validation
