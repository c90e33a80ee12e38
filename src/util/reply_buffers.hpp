// One spare buffer for long replies. A year of invoices answers in well over a hundred megabytes;
// a fresh buffer of that size costs the kernel a zero-filled page for every 4 KiB of it on each
// call, which was a quarter of the list's time. The buffer of the last long reply, once the page
// has all of it, is kept and the next long reply is written into it.
#pragma once

#include <cstddef>
#include <string>

namespace ferovanta::util {

// Buffers smaller than this are not worth keeping: the allocator serves them from memory it
// already has.
inline constexpr std::size_t kKeptReplyBufferMin = std::size_t{1} << 20;

// The kept buffer, emptied (its capacity stays), or an empty string when none is kept. Taken: it
// is kept no more until it is given back.
std::string take_reply_buffer();

// Keeps `text`'s buffer for the next long reply when it is at least kKeptReplyBufferMin and larger
// than the one already kept; otherwise lets it go. Safe from any thread.
void give_reply_buffer(std::string&& text);

// Lets the kept buffer go (tests, and whoever wants the memory back).
void drop_reply_buffer();

}  // namespace ferovanta::util
