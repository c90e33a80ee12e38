// The books lock: once a GST period is filed, nothing dated on or before the company's
// `books_locked_until` may be added, changed, cancelled or deleted.
#pragma once

#include <string>
#include <string_view>

#include "error.hpp"

namespace ferovanta::database {
class Tx;
}

namespace ferovanta::services {

// "2026-04-01" as "01 Apr 2026" for sentences shown to the user; text it cannot read comes back
// unchanged. Only the month is checked: the day and year are copied as they stand.
std::string display_date(std::string_view text);

namespace books_lock {

inline constexpr std::string_view kLockedMessage =
    "The books are locked up to {}. Change the lock in Settings to add or change anything dated on or before it.";

// Succeeds when `doc_date` lies after the lock (or there is no lock, or no company profile);
// otherwise a Message naming the lock date. Runs inside the caller's transaction and writes
// nothing. A date that is not a real date from 2000 on is refused too: the comparison is by text,
// which matches calendar order only for well-formed dates.
Status ensure_open(database::Tx& tx, std::string_view doc_date);

}  // namespace books_lock
}  // namespace ferovanta::services
