// Hands a folder, a file or a web link to the desktop (xdg-open), as a file manager or browser
// would open it. Started with an argument vector, never through a shell, and reaped.
#pragma once

#include <string>

#include "error.hpp"

namespace ferovanta::platform {

// Starts the opener with `target` as its single argument and does not wait for it. The error
// is the system's text when the process cannot be started.
Result<void> open_with_desktop(const std::string& target);

// Tests point this at a recording script instead of xdg-open.
void set_opener_program(std::string program);

}  // namespace ferovanta::platform
