// Stack-overflow reporting. A thread that runs out of stack faults on the guard page below it;
// with no stack left the fault could not even be reported, so each prepared thread keeps a small
// alternate signal stack and the process-wide SIGSEGV handler runs on it, names the thread and
// ends the process. Any other fault keeps its default effect.
#pragma once

#include <cstddef>
#include <string_view>

namespace ferovanta::shell {

// Bytes kept aside on each prepared thread for reporting an overflow.
inline constexpr std::size_t kOverflowReserve = 20480;

// Names the calling thread "main", gives it its alternate stack and installs the handler.
// Call first thing in main().
void prepare_main_thread();

// Names the calling thread (at most 15 bytes are kept) and gives it an alternate stack. Threads
// not prepared this way end with the default SIGSEGV effect when they overflow.
void prepare_thread(std::string_view name);

}  // namespace ferovanta::shell
