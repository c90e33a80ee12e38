// The asynchronous runtime's pool, for the few parts of the core that schedule work on it
// themselves (the maintenance task's timer).
#pragma once

#include <asio/thread_pool.hpp>

namespace ferovanta::commands {

asio::thread_pool& runtime_pool();

}  // namespace ferovanta::commands
