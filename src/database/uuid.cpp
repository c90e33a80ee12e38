#include "database/uuid.hpp"

#include <pthread.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <openssl/rand.h>

namespace ferovanta::database {

namespace {

// Random bytes are drawn from OpenSSL for 64 UUIDs at a time: each draw pays for the generator's
// locking and its fork check, which cost more than the bytes of one UUID (a tenth of a 10-line
// voucher's time when drawn one by one).
struct Pool {
    std::array<std::uint8_t, 16 * 64> bytes{};
    std::size_t used = bytes.size();
};
thread_local Pool pool;

// A child of fork must not hand out the bytes its parent has still to give.
void forget_in_child() { pool.used = pool.bytes.size(); }

bool take16(std::uint8_t* out) {
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, forget_in_child); });
    if (pool.used == pool.bytes.size()) {
        if (RAND_bytes(pool.bytes.data(), static_cast<int>(pool.bytes.size())) != 1) return false;
        pool.used = 0;
    }
    std::memcpy(out, pool.bytes.data() + pool.used, 16);
    pool.used += 16;
    return true;
}

}  // namespace

Result<std::string> new_uuid_v4() {
    std::array<std::uint8_t, 16> b{};
    if (!take16(b.data())) {
        return AppError::message("The system's random number generator is not available");
    }
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kHex[b[i] >> 4]);
        out.push_back(kHex[b[i] & 0x0F]);
    }
    return out;
}

}  // namespace ferovanta::database
