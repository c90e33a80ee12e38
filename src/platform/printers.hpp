// The printers the print spooler (CUPS) knows, for the print panel's list.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "error.hpp"

namespace ferovanta::platform {

struct PrinterInfo {
    std::string name;
    bool is_default = false;
};

// Marks the default (exact comparison of names) and orders the list: the default first, then by
// the fully lower-cased name compared byte by byte; equal lower-cased names keep `names`' order.
// A name that is not UTF-8 is left out.
std::vector<PrinterInfo> arrange_printers(const std::vector<std::string>& names,
                                          const std::optional<std::string>& default_name);

// The scheduler's queues (CUPS_SERVER, else the system's), arranged as above. No queues is an
// empty list; a scheduler that cannot be reached is an AppError::Message with CUPS's text.
Result<std::vector<PrinterInfo>> list_printers();

}  // namespace ferovanta::platform
