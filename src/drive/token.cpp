/*
 * Keeps the refresh token on disk as a sealed file and reads it back. save_token turns the token
 * into JSON, seals it and replaces the file; load_token goes the other way, and a failure at any
 * of its steps yields no token instead of an error. check_token_store tries the sealing alone, so
 * that a sign-in can learn beforehand whether it works.
 */
#include "drive/token.hpp"

#include <span>

#include "backup/secrets.hpp"
#include "net/json_text.hpp"
#include "net/origin.hpp"
#include "platform/protected_store.hpp"
#include "services/masters/json_fields.hpp"
#include "util/files.hpp"

namespace ferovanta::drive {

namespace fs = std::filesystem;
namespace fields = services::masters::json_fields;
using json = nlohmann::ordered_json;

namespace {
// A sealed token is a few hundred bytes; anything this long is not one.
constexpr std::size_t kMaxSealedBytes = 64 * 1024;
}  // namespace

bool configured() { return net::google_client().has_value(); }

AppError not_available() { return AppError::message(std::string(kNotAvailable)); }

std::string write_stored_token(const StoredToken& token) {
    json out = json::object();
    out["refresh_token"] = token.refresh_token;
    out["email"] = nullptr;
    return out.dump(2);
}

std::optional<StoredToken> read_stored_token(std::string_view text) {
    auto read = net::read_json_text(text);
    const auto* doc = std::get_if<net::JsonDocument>(&read);
    if (doc == nullptr || doc->repeated_field("", {"refresh_token", "email"})) return std::nullopt;
    StoredToken token;
    // read_struct's result is true when a field does not fit, so this branch is the refusal.
    if (fields::read_struct(doc->value, "StoredToken",
                            {fields::required("refresh_token", &token.refresh_token),
                             fields::optional("email", &token.email)}))
        return std::nullopt;
    return token;
}

fs::path token_file(const fs::path& data_dir) { return secrets::secrets_dir(data_dir) / "google_token.sealed"; }
fs::path legacy_token_file(const fs::path& data_dir) { return data_dir / "google_token.json"; }

Status check_token_store(const fs::path& data_dir) {
    // Sealing nothing makes the folder's key when there is none yet, which is what the real
    // sealing after the sign-in would need; an unreachable keyring answers in its own words.
    FV_CHECK(platform::protect("", data_dir));
    return {};
}

Status save_token(const fs::path& data_dir, const StoredToken& token) {
    // Sealing comes before any change on disk, so a failure here leaves the stored link as it was.
    FV_ASSIGN(std::string blob, platform::protect(write_stored_token(token), data_dir));
    FV_CHECK(secrets::make_secrets_dir(data_dir));
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size());
    FV_CHECK(util::replace_file(secrets::secrets_dir(data_dir), ".google_token.", "google_token.sealed", bytes, 0600));
    std::error_code ec;
    // Removed only once the sealed file is in place. The error is dropped because the new token is
    // already stored.
    fs::remove(legacy_token_file(data_dir), ec);
    return {};
}

std::optional<StoredToken> load_token(const fs::path& data_dir) {
    std::error_code ec;
    const auto size = fs::file_size(token_file(data_dir), ec);
    // Checked before reading, so that an oversized file is not loaded; 65536 bytes still pass. A
    // missing file sets `ec` and ends here too.
    if (ec || size > kMaxSealedBytes) return std::nullopt;
    auto blob = util::read_whole_file(token_file(data_dir));
    if (!blob.ok()) return std::nullopt;
    const std::string_view sealed(reinterpret_cast<const char*>(blob->data()), blob->size());
    auto text = platform::unprotect(sealed, data_dir);
    if (!text) return std::nullopt;
    return read_stored_token(*text);
}

// Tries both files even if the first removal fails.
void delete_token(const fs::path& data_dir) {
    std::error_code ec;
    fs::remove(token_file(data_dir), ec);
    fs::remove(legacy_token_file(data_dir), ec);
}

}  // namespace ferovanta::drive
