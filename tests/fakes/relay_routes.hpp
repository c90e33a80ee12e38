// The fake trade relay's HTTP routes: POST /api/trade/{endpoint} as the relay, and its control
// endpoints under /_fake/relay/ (add an installation, act as one, script a reply, read the state,
// reset).
#pragma once

#include <httplib.h>

#include "fakes/relay_state.hpp"

namespace ferovanta::fakes {

void add_relay_routes(httplib::Server& server, RelayState& relay);

}  // namespace ferovanta::fakes
