// Seals small secrets for the current user. The key never touches the data folder: it is a
// random 256-bit key held by the desktop's Secret Service (the system keyring), one per data
// folder. Without a reachable keyring nothing is sealed, and nothing is ever written in clear.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace ferovanta::platform {

// Where the sealing key lives. The real one is the Secret Service; tests substitute their own.
class KeyStore {
public:
    virtual ~KeyStore() = default;
    // The key for `data_dir`, or none when the keyring has none. Unreachable keyring: Unsupported.
    virtual Result<std::optional<std::string>> find_key(const std::filesystem::path& data_dir) = 0;
    virtual Status save_key(const std::filesystem::path& data_dir, const std::string& key) = 0;
};

// The Secret Service (libsecret).
std::shared_ptr<KeyStore> system_key_store();
// The store the program uses; tests may replace it.
std::shared_ptr<KeyStore> current_key_store();
void set_key_store(std::shared_ptr<KeyStore> store);

// AES-256-GCM with the folder's key (made on first use): nonce, then ciphertext and tag.
Result<std::string> protect(std::string_view plaintext, const std::filesystem::path& data_dir);
// The sealed text, or none for any problem (no key, another user's keyring, a damaged blob).
std::optional<std::string> unprotect(std::string_view blob, const std::filesystem::path& data_dir);

}  // namespace ferovanta::platform
