/*
 * Seals text with AES-256-GCM under a per-folder key that a KeyStore holds as hex. protect and
 * unprotect both get the raw key from key_for, which asks the current store; only protect lets it
 * make and save a new one. The store sits in a mutex-guarded slot, filled with the Secret Service
 * one on first use unless another was set.
 */
#include "platform/protected_store.hpp"

#include <libsecret/secret.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <mutex>

namespace ferovanta::platform {

namespace fs = std::filesystem;

namespace {

// These sizes fix the blob's layout as well as the cipher's input. Twelve bytes is OpenSSL's
// default nonce length for GCM, so neither direction sets a length; another value would need that
// call and would shift the offsets in blobs already stored.
constexpr std::size_t kKeyLen = 32;
constexpr std::size_t kNonceLen = 12;
constexpr std::size_t kTagLen = 16;
// Bound into every blob as associated data, so a blob sealed for another purpose never opens
// as a passphrase. It must not change between builds that share a data folder.
constexpr std::string_view kPurpose = "ferovanta-passphrase";

// Lookups match on the schema name and the `data_dir` attribute, so changing either would hide the
// keys already saved. The null name ends the attribute list.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "in.ferovanta.desktop.ProtectedStore",
        SECRET_SCHEMA_NONE,
        {{"data_dir", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// The keyring functions used here take a null-terminated text, and a raw key may contain zero
// bytes, hence hex: byte 0xA7 becomes "a7".
std::string to_hex(const unsigned char* p, std::size_t n) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += hex[p[i] >> 4];
        out += hex[p[i] & 15];
    }
    return out;
}

// Accepts just what to_hex writes: an odd length, a capital letter or any other character gives
// none. An empty text decodes to an empty string, which key_for then turns down by its length.
std::optional<std::string> from_hex(std::string_view s) {
    if (s.size() % 2 != 0) return std::nullopt;
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < s.size(); i += 2) {
        int h = val(s[i]), l = val(s[i + 1]);
        if (h < 0 || l < 0) return std::nullopt;
        out += static_cast<char>(h * 16 + l);
    }
    return out;
}

class SecretServiceStore final : public KeyStore {
public:
    Result<std::optional<std::string>> find_key(const fs::path& data_dir) override {
        GError* err = nullptr;
        // Blocks until the keyring answers, which may include the user unlocking it. The attribute
        // pairs must end with a null.
        gchar* value = secret_password_lookup_sync(schema(), nullptr, &err, "data_dir", data_dir.c_str(), nullptr);
        if (err != nullptr) {
            std::string msg = err->message;
            g_error_free(err);
            return AppError::unsupported("No system keyring is available to protect the stored secret (" + msg + ").");
        }
        // No error and no value means the keyring answered but holds no key for this folder, which
        // key_for treats differently from a failure.
        if (value == nullptr) return std::optional<std::string>();
        std::string key = value;
        secret_password_free(value);
        return std::optional<std::string>(std::move(key));
    }

    Status save_key(const fs::path& data_dir, const std::string& key) override {
        GError* err = nullptr;
        // An item with the same attributes is updated rather than added, so a folder keeps one key
        // in the collection.
        const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT,
                                                       "Ferovanta protected store key", key.c_str(), nullptr, &err,
                                                       "data_dir", data_dir.c_str(), nullptr);
        if (err != nullptr) {
            std::string msg = err->message;
            g_error_free(err);
            return AppError::unsupported("No system keyring is available to protect the stored secret (" + msg + ").");
        }
        if (!ok) return AppError::message("The system keyring could not protect the stored secret");
        return {};
    }
};

std::mutex& store_mutex() {
    static std::mutex m;
    return m;
}
// Hold store_mutex while using the returned reference; the slot itself has no lock.
std::shared_ptr<KeyStore>& store_slot() {
    static std::shared_ptr<KeyStore> s;
    return s;
}

// The raw key for the folder; made and saved when `create` and the keyring has none.
Result<std::optional<std::string>> key_for(const fs::path& data_dir, bool create) {
    auto store = current_key_store();
    FV_ASSIGN(auto hex, store->find_key(data_dir));
    if (hex) {
        auto raw = from_hex(*hex);
        // A usable entry is 64 hex digits, giving 32 bytes. Anything else counts as no key:
        // opening gets none, while sealing goes on to replace the entry.
        if (raw && raw->size() == kKeyLen) return raw;
        if (!create) return std::optional<std::string>();
    }
    if (!create) return std::optional<std::string>();
    unsigned char key[kKeyLen];
    if (RAND_bytes(key, sizeof key) != 1) return AppError::message("The system keyring could not protect the stored secret");
    // Saved before it is handed out, so that no text is sealed with a key the keyring did not
    // keep.
    FV_CHECK(store->save_key(data_dir, to_hex(key, sizeof key)));
    return std::optional<std::string>(std::string(reinterpret_cast<char*>(key), sizeof key));
}

}  // namespace

std::shared_ptr<KeyStore> system_key_store() { return std::make_shared<SecretServiceStore>(); }

// Returns a shared copy, so a caller in the middle of a lookup keeps its store alive even if
// set_key_store replaces it meanwhile.
std::shared_ptr<KeyStore> current_key_store() {
    std::lock_guard lock(store_mutex());
    if (!store_slot()) store_slot() = system_key_store();
    return store_slot();
}

// Passing null empties the slot, and the next current_key_store call puts the system store back.
void set_key_store(std::shared_ptr<KeyStore> store) {
    std::lock_guard lock(store_mutex());
    store_slot() = std::move(store);
}

Result<std::string> protect(std::string_view plaintext, const fs::path& data_dir) {
    FV_ASSIGN(auto key, key_for(data_dir, true));
    // Drawn afresh for each call, because GCM must not use a nonce twice with the same key. It
    // need not be secret and travels at the front of the blob.
    unsigned char nonce[kNonceLen];
    if (RAND_bytes(nonce, sizeof nonce) != 1) return AppError::message("The system keyring could not protect the stored secret");

    // GCM ciphertext is as long as its text: 20 bytes of text give a 48-byte blob, with the nonce
    // at 0 to 11, the ciphertext at 12 to 31 and the tag at 32 to 47.
    std::string out(kNonceLen + plaintext.size() + kTagLen, '\0');
    std::copy(nonce, nonce + kNonceLen, out.begin());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    // The order matters: the purpose goes in first, with a null output because it is authenticated
    // but not encrypted, then the text, and the tag can be read only after the final step. The
    // second update overwrites `len` with the ciphertext's length, which places the final call's
    // output pointer. The first failing step skips the rest.
    bool ok = ctx != nullptr &&
              EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key->data()), nonce) == 1 &&
              EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kPurpose.data()),
                                static_cast<int>(kPurpose.size())) == 1 &&
              EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data() + kNonceLen), &len,
                                reinterpret_cast<const unsigned char*>(plaintext.data()),
                                static_cast<int>(plaintext.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data() + kNonceLen + len), &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagLen,
                                  out.data() + kNonceLen + plaintext.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return AppError::message("The system keyring could not protect the stored secret");
    return out;
}

std::optional<std::string> unprotect(std::string_view blob, const fs::path& data_dir) {
    // Fewer than 28 bytes cannot hold a nonce and a tag, and the subtraction below would wrap
    // around.
    if (blob.size() < kNonceLen + kTagLen) return std::nullopt;
    // Never creates a key here: a new one could not open an existing blob.
    auto key = key_for(data_dir, false);
    if (!key.ok() || !key.value()) return std::nullopt;
    const std::size_t n = blob.size() - kNonceLen - kTagLen;
    std::string out(n, '\0');
    // Copied because the control call takes a pointer to writable memory, which the blob's view
    // does not give.
    std::string tag(blob.substr(kNonceLen + n));
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    // Mirrors protect, with the same purpose fed in first and the nonce read from the blob's first
    // 12 bytes. The expected tag must be set before the final step, which is where it is compared.
    bool ok = ctx != nullptr &&
              EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.value()->data()),
                                 reinterpret_cast<const unsigned char*>(blob.data())) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kPurpose.data()),
                                static_cast<int>(kPurpose.size())) == 1 &&
              EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                                reinterpret_cast<const unsigned char*>(blob.data() + kNonceLen),
                                static_cast<int>(n)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagLen, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // By now `out` may hold decrypted bytes whose tag did not match, so it is returned only when
    // the final step succeeded.
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace ferovanta::platform
