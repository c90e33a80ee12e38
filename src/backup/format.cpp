#include "backup/format.hpp"

#include <argon2.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <limits>
#include <memory>

namespace ferovanta::backup {

namespace {

constexpr std::uint32_t kMemoryKiB = 19456;
constexpr std::uint32_t kPasses = 2;
constexpr std::uint32_t kLanes = 1;
// GCM's own limit on one message under one nonce: 2^36 - 32 bytes.
constexpr std::uint64_t kMaxImage = (std::uint64_t{1} << 36) - 32;

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// EVP takes lengths as int: large images go through in pieces.
constexpr std::size_t kChunk = std::size_t{1} << 30;

bool run_cipher(EVP_CIPHER_CTX* ctx, bool encrypt, const std::uint8_t* in, std::size_t len, std::uint8_t* out) {
    std::size_t done = 0;
    while (done < len) {
        const std::size_t n = std::min(kChunk, len - done);
        int written = 0;
        const int rc = encrypt ? EVP_EncryptUpdate(ctx, out + done, &written, in + done, static_cast<int>(n))
                               : EVP_DecryptUpdate(ctx, out + done, &written, in + done, static_cast<int>(n));
        if (rc != 1 || static_cast<std::size_t>(written) != n) return false;
        done += n;
    }
    return true;
}

}  // namespace

Result<Key> derive_key(std::string_view passphrase, const std::uint8_t* salt) {
    Key key{};
    if (passphrase.size() > std::numeric_limits<std::uint32_t>::max())
        return AppError::message(std::string("Key derivation failed: ") + argon2_error_message(ARGON2_PWD_TOO_LONG));
    // argon2id_hash_raw is version 0x13; the secret and associated data stay empty.
    const int rc = argon2id_hash_raw(kPasses, kMemoryKiB, kLanes, passphrase.data(), passphrase.size(), salt,
                                     kSaltLen, key.data(), key.size());
    if (rc != ARGON2_OK) return AppError::message(std::string("Key derivation failed: ") + argon2_error_message(rc));
    return key;
}

Result<Bytes> seal_backup(const Bytes& image, std::string_view passphrase) {
    std::uint8_t salt[kSaltLen];
    std::uint8_t nonce[kNonceLen];
    if (RAND_bytes(salt, sizeof salt) != 1 || RAND_bytes(nonce, sizeof nonce) != 1)
        return AppError::message("No secure random source is available.");
    FV_ASSIGN(Key key, derive_key(passphrase, salt));
    if (image.size() > kMaxImage) return AppError::message("Encryption failed");

    Bytes out;
    out.resize(image.size() + kOverhead);
    std::memcpy(out.data(), kMagic.data(), 4);
    std::memcpy(out.data() + 4, salt, kSaltLen);
    std::memcpy(out.data() + 4 + kSaltLen, nonce, kNonceLen);

    Ctx ctx(EVP_CIPHER_CTX_new());
    int tail = 0;
    const bool sealed =
        ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceLen), nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
        run_cipher(ctx.get(), true, image.data(), image.size(), out.data() + kHeaderLen) &&
        EVP_EncryptFinal_ex(ctx.get(), out.data() + kHeaderLen + image.size(), &tail) == 1 && tail == 0 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagLen),
                            out.data() + kHeaderLen + image.size()) == 1;
    OPENSSL_cleanse(key.data(), key.size());
    if (!sealed) return AppError::message("Encryption failed");
    return out;
}

Result<Bytes> decrypt_backup(const Bytes& data, std::string_view passphrase) {
    if (data.size() < kHeaderLen || std::memcmp(data.data(), kMagic.data(), 4) != 0)
        return AppError::message(std::string(kNotABackup));
    FV_ASSIGN(Key key, derive_key(passphrase, data.data() + 4));
    if (data.size() < kOverhead) return AppError::message(std::string(kWrongPassphrase));

    const std::size_t n = data.size() - kOverhead;
    const std::uint8_t* nonce = data.data() + 4 + kSaltLen;
    // GCM verifies the tag (in constant time) only in the final step; the plaintext is released
    // to the caller after that step said yes.
    std::uint8_t tag[kTagLen];
    std::memcpy(tag, data.data() + kHeaderLen + n, kTagLen);
    Bytes plain(n);
    Ctx ctx(EVP_CIPHER_CTX_new());
    int tail = 0;
    const bool opened =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceLen), nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
        run_cipher(ctx.get(), false, data.data() + kHeaderLen, n, plain.data()) &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagLen), tag) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + n, &tail) == 1 && tail == 0;
    OPENSSL_cleanse(key.data(), key.size());
    if (!opened) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return AppError::message(std::string(kWrongPassphrase));
    }
    return plain;
}

Result<Bytes> decrypt_backup_any(const Bytes& data, const std::vector<std::string>& passphrases) {
    Result<Bytes> last = AppError::message(std::string(kWrongPassphrase));
    for (const std::string& p : passphrases) {
        last = decrypt_backup(data, p);
        if (last.ok()) return last;
        // Only a failed tag is worth another passphrase; a file that is not a backup stays one.
        if (last.error().payload() != kWrongPassphrase) return last;
    }
    return last;
}

}  // namespace ferovanta::backup
