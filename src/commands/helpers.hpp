// Small routines that nearly every command uses. They live in util/ so that the services below
// the commands can share them; the commands know them by these names.
#pragma once

#include "util/data_dir.hpp"
#include "util/text.hpp"

namespace ferovanta::commands {

using util::app_data_dir;
using util::is_white_space;
using util::trim_optional;
using util::trim_ws;

}  // namespace ferovanta::commands
