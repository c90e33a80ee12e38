/*
 * Holds at most one spare string buffer for reuse: taking and giving swap it under a mutex, so no
 * two callers get the same one.
 */
#include "util/reply_buffers.hpp"

#include <mutex>
#include <utility>

namespace ferovanta::util {

namespace {

std::mutex kept_mutex;
std::string kept;

}  // namespace

std::string take_reply_buffer() {
    std::string out;
    {
        std::lock_guard lock(kept_mutex);
        out.swap(kept);
    }
    out.clear();
    return out;
}

void give_reply_buffer(std::string&& text) {
    if (text.capacity() < kKeptReplyBufferMin) return;
    std::string old;
    {
        std::lock_guard lock(kept_mutex);
        if (text.capacity() <= kept.capacity()) return;
        old.swap(kept);
        kept.swap(text);
    }
    // `old` is freed here, outside the lock.
}

void drop_reply_buffer() {
    // Declared before the lock, so destroyed after it: the memory is freed with the mutex
    // released.
    std::string old;
    std::lock_guard lock(kept_mutex);
    old.swap(kept);
}

}  // namespace ferovanta::util
