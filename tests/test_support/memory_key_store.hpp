// A keyring in memory, so tests of sealed secrets need no desktop session.
#pragma once

#include <map>
#include <mutex>

#include "platform/protected_store.hpp"

namespace ferovanta::test_support {

// Keeps one key per folder in a map, looked up by the folder's path text, with both calls taking
// the same mutex. The scoped object below makes such a store the current keyring and puts the
// earlier one back when it is destroyed.
class MemoryKeyStore : public platform::KeyStore {
public:
    Result<std::optional<std::string>> find_key(const std::filesystem::path& dir) override {
        std::lock_guard lock(m_);
        if (unreachable) return AppError::unsupported("No system keyring is available to protect the stored secret.");
        auto it = keys.find(dir.string());
        // A folder with no key is a success holding an empty optional, distinct from the error
        // given while unreachable is set.
        if (it == keys.end()) return std::optional<std::string>();
        return std::optional<std::string>(it->second);
    }
    Status save_key(const std::filesystem::path& dir, const std::string& key) override {
        std::lock_guard lock(m_);
        if (unreachable) return AppError::unsupported("No system keyring is available to protect the stored secret.");
        keys[dir.string()] = key;
        return {};
    }
    bool unreachable = false;
    std::map<std::string, std::string> keys;

private:
    std::mutex m_;
};

// Installs a fresh in-memory keyring for the life of the object.
struct ScopedMemoryKeyring {
    std::shared_ptr<MemoryKeyStore> store = std::make_shared<MemoryKeyStore>();
    // Read before the constructor body swaps the store, because member initialisers run first.
    std::shared_ptr<platform::KeyStore> previous = platform::current_key_store();
    ScopedMemoryKeyring() { platform::set_key_store(store); }
    ~ScopedMemoryKeyring() { platform::set_key_store(previous); }
};

}  // namespace ferovanta::test_support
