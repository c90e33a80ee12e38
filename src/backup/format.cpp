/*
 * Seals a byte stream under a passphrase and opens it again chunk by chunk; the whole-buffer forms
 * run the same two stream functions over memory. The header goes out first, because opening needs
 * its salt to derive the key and its nonce to start the cipher before any ciphertext arrives.
 * Opening hands plaintext to the sink before the tag is checked, so decrypt_backup wipes its
 * buffer on failure and open_file_any empties its file before each attempt. Several passphrases
 * are tried only while is_tag_failure recognises the refusal.
 */
#include "backup/format.hpp"

#include <argon2.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace ferovanta::backup {

namespace {

// The header does not record these costs. Changing one derives a different key from the same
// passphrase and salt, and files sealed before the change no longer open.
constexpr std::uint32_t kMemoryKiB = 19456;
constexpr std::uint32_t kPasses = 2;
constexpr std::uint32_t kLanes = 1;
// GCM's own limit on one message under one nonce: 2^36 - 32 bytes.
constexpr std::uint64_t kMaxImage = (std::uint64_t{1} << 36) - 32;

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Fills `into` from `source` as far as it goes; answers how many bytes came (fewer only at the end).
Result<std::size_t> fill(const util::ByteSource& source, std::span<std::uint8_t> into) {
    // A short read is not taken for the end; only a read of 0 bytes is. The callers rely on this:
    // a count below the size they asked for means the stream is finished.
    std::size_t got = 0;
    while (got < into.size()) {
        FV_ASSIGN(const std::size_t n, source(into.subspan(got)));
        if (n == 0) break;
        got += n;
    }
    return got;
}

// The cipher for one file: AES-256-GCM, the 96-bit nonce as the initial counter block's IV.
Result<Ctx> start_cipher(bool encrypt, const Key& key, const std::uint8_t* nonce) {
    Ctx ctx(EVP_CIPHER_CTX_new());
    const auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    // The order matters: the nonce length is set on a context that already has its cipher, and the
    // key and nonce follow once that length is known.
    const bool ready = ctx && init(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                       EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceLen), nullptr) == 1 &&
                       init(ctx.get(), nullptr, nullptr, key.data(), nonce) == 1;
    if (!ready) return AppError::message(encrypt ? "Encryption failed" : std::string(kWrongPassphrase));
    return ctx;
}

// Memory at both ends, for the whole-buffer forms.
util::ByteSource memory_source(const Bytes& data) {
    // The buffer is held by reference and must outlive the source. The read position lives in the
    // lambda, so each call continues where the last one stopped, and answers 0 once the data is
    // used up.
    return [&data, at = std::size_t{0}](std::span<std::uint8_t> into) mutable -> Result<std::size_t> {
        const std::size_t n = std::min(into.size(), data.size() - at);
        if (n > 0) std::memcpy(into.data(), data.data() + at, n);
        at += n;
        return n;
    };
}

util::ByteSink memory_sink(Bytes& out) {
    return [&out](std::span<const std::uint8_t> bytes) -> Status {
        out.insert(out.end(), bytes.begin(), bytes.end());
        return {};
    };
}

}  // namespace

Result<Key> derive_key(std::string_view passphrase, const std::uint8_t* salt) {
    Key key{};
    // Argon2 counts the passphrase in 32 bits, so a longer one is refused before the call.
    if (passphrase.size() > std::numeric_limits<std::uint32_t>::max())
        return AppError::message(std::string("Key derivation failed: ") + argon2_error_message(ARGON2_PWD_TOO_LONG));
    // argon2id_hash_raw is version 0x13; the secret and associated data stay empty.
    const int rc = argon2id_hash_raw(kPasses, kMemoryKiB, kLanes, passphrase.data(), passphrase.size(), salt,
                                     kSaltLen, key.data(), key.size());
    if (rc != ARGON2_OK) return AppError::message(std::string("Key derivation failed: ") + argon2_error_message(rc));
    return key;
}

Status seal_stream(const util::ByteSource& image, std::string_view passphrase, const util::ByteSink& out) {
    std::uint8_t header[kHeaderLen];
    std::memcpy(header, kMagic.data(), 4);
    std::uint8_t* salt = header + 4;
    std::uint8_t* nonce = header + 4 + kSaltLen;
    if (RAND_bytes(salt, kSaltLen) != 1 || RAND_bytes(nonce, kNonceLen) != 1)
        return AppError::message("No secure random source is available.");
    FV_ASSIGN(Key key, derive_key(passphrase, salt));
    auto started = start_cipher(true, key, nonce);
    // The key is wiped before the result is looked at, so it is cleared whether or not the cipher
    // started; the context has its own key schedule by then.
    OPENSSL_cleanse(key.data(), key.size());
    FV_ASSIGN(Ctx ctx, std::move(started));
    FV_CHECK(out({header, kHeaderLen}));

    std::vector<std::uint8_t> plain(util::kStreamChunk);
    std::vector<std::uint8_t> sealed(util::kStreamChunk);
    std::uint64_t total = 0;
    for (;;) {
        FV_ASSIGN(const std::size_t n, fill(image, plain));
        // Reached when the image is empty or its size is an exact multiple of the chunk. An empty
        // image still gives a valid file of 48 bytes: 32 of header and 16 of tag.
        if (n == 0) break;
        total += n;
        // Checked before the chunk is encrypted, so no ciphertext beyond the limit reaches the
        // sink.
        if (total > kMaxImage) return AppError::message("Encryption failed");
        int written = 0;
        if (EVP_EncryptUpdate(ctx.get(), sealed.data(), &written, plain.data(), static_cast<int>(n)) != 1 ||
            static_cast<std::size_t>(written) != n)
            return AppError::message("Encryption failed");
        FV_CHECK(out({sealed.data(), n}));
        if (n < plain.size()) break;
    }
    OPENSSL_cleanse(plain.data(), plain.size());
    int tail = 0;
    std::uint8_t tag[kTagLen];
    // GCM works as a stream cipher and holds no partial block back, so the final step must add no
    // bytes; the tag can be read only after it.
    if (EVP_EncryptFinal_ex(ctx.get(), sealed.data(), &tail) != 1 || tail != 0 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagLen), tag) != 1)
        return AppError::message("Encryption failed");
    return out({tag, kTagLen});
}

Status open_stream(const util::ByteSource& sealed, std::string_view passphrase, const util::ByteSink& out) {
    std::uint8_t header[kHeaderLen];
    FV_ASSIGN(const std::size_t got, fill(sealed, header));
    if (got < kHeaderLen || std::memcmp(header, kMagic.data(), 4) != 0) return AppError::message(std::string(kNotABackup));
    FV_ASSIGN(Key key, derive_key(passphrase, header + 4));
    auto started = start_cipher(false, key, header + 4 + kSaltLen);
    OPENSSL_cleanse(key.data(), key.size());
    FV_ASSIGN(Ctx ctx, std::move(started));

    // The tag is the last 16 bytes, and where the file ends is known only once it has: the last
    // 16 bytes read are always held back from the cipher.
    std::vector<std::uint8_t> in(kTagLen + util::kStreamChunk);
    std::vector<std::uint8_t> plain(util::kStreamChunk);
    std::size_t held = 0;
    for (;;) {
        // New bytes land behind those held back. With 100 bytes of ciphertext the first read
        // brings 116, 100 are decrypted, and the 16 of the tag move to the front of the buffer.
        FV_ASSIGN(const std::size_t n, fill(sealed, std::span(in).subspan(held, util::kStreamChunk)));
        held += n;
        if (held > kTagLen) {
            const std::size_t m = held - kTagLen;
            int written = 0;
            if (EVP_DecryptUpdate(ctx.get(), plain.data(), &written, in.data(), static_cast<int>(m)) != 1 ||
                static_cast<std::size_t>(written) != m)
                return AppError::message(std::string(kWrongPassphrase));
            FV_CHECK(out({plain.data(), m}));
            // memmove, because the two ranges overlap when fewer than 16 bytes were decrypted.
            std::memmove(in.data(), in.data() + m, kTagLen);
            held = kTagLen;
        }
        if (n < util::kStreamChunk) break;
    }
    OPENSSL_cleanse(plain.data(), plain.size());
    // Fewer than 16 bytes after the header cannot hold a tag. Exactly 16 is a sealed empty image,
    // which goes on to the check.
    if (held < kTagLen) return AppError::message(std::string(kWrongPassphrase));
    // GCM compares the tag (in constant time) in the final step; until it says yes, nothing the
    // sink received may be used.
    int tail = 0;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagLen), in.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain.data(), &tail) != 1 || tail != 0)
        return AppError::message(std::string(kWrongPassphrase));
    return {};
}

Result<Bytes> seal_backup(const Bytes& image, std::string_view passphrase) {
    if (image.size() > kMaxImage) return AppError::message("Encryption failed");
    Bytes out;
    out.reserve(image.size() + kOverhead);
    FV_CHECK(seal_stream(memory_source(image), passphrase, memory_sink(out)));
    return out;
}

Result<Bytes> decrypt_backup(const Bytes& data, std::string_view passphrase) {
    Bytes plain;
    // Without the guard, a file shorter than 48 bytes would wrap the unsigned subtraction into a
    // huge reservation.
    if (data.size() >= kOverhead) plain.reserve(data.size() - kOverhead);
    if (auto opened = open_stream(memory_source(data), passphrase, memory_sink(plain)); !opened.ok()) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return opened.take_error();
    }
    return plain;
}

Result<Bytes> decrypt_backup_any(const Bytes& data, const std::vector<std::string>& passphrases) {
    // This is the answer when the list of passphrases is empty.
    Result<Bytes> last = AppError::message(std::string(kWrongPassphrase));
    for (const std::string& p : passphrases) {
        last = decrypt_backup(data, p);
        if (last.ok()) return last;
        // Only a failed tag is worth another passphrase; a file that is not a backup stays one.
        if (!is_tag_failure(last.error())) return last;
    }
    return last;
}

Status open_file_any(const util::FileHandle& sealed, const std::vector<std::string>& passphrases, util::TempFile& out) {
    Status last = AppError::message(std::string(kWrongPassphrase));
    for (const std::string& p : passphrases) {
        // The previous attempt read the file to its end and may have left unverified plaintext in
        // `out`, so both start afresh for each passphrase.
        FV_CHECK(sealed.rewind());
        FV_CHECK(out.truncate());
        last = open_stream(sealed.source(), p, out.sink());
        if (last.ok() || !is_tag_failure(last.error())) return last;
    }
    return last;
}

// Recognised by its text alone: an error meant to allow another passphrase must carry exactly
// kWrongPassphrase, and other errors must not.
bool is_tag_failure(const AppError& e) { return e.payload() == kWrongPassphrase; }

}  // namespace ferovanta::backup
