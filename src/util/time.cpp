/*
 * Reads the system clock as whole milliseconds or seconds since the epoch, and turns a millisecond
 * count into a date with std::chrono's calendar types, which need no time zone lookup.
 */
#include "util/time.hpp"

#include <chrono>

#include <fmt/format.h>

namespace ferovanta {

std::int64_t unix_now_millis() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // duration_cast truncates toward zero; a clock before 1970 is clamped rather than negative.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return ms > 0 ? static_cast<std::int64_t>(ms) : 0;
}

std::int64_t unix_now_secs() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    return s > 0 ? static_cast<std::int64_t>(s) : 0;
}

std::string utc_date_of_millis(std::int64_t millis) {
    using namespace std::chrono;
    // Floor matters before 1970: -1 ms lies in day -1 and gives 1969-12-31, where truncating would
    // give 1970-01-01.
    const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(millis)));
    const year_month_day ymd{day};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()));
}

}  // namespace ferovanta
