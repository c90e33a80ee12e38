/*
 * Gathers the two values that identify this installation from the data folder and merges them with
 * an endpoint's own fields into one JSON request body.
 */
#include "account/credentials.hpp"

#include "backup/secrets.hpp"

namespace ferovanta::account {

Result<Credentials> credentials(const std::filesystem::path& data_dir) {
    FV_ASSIGN(std::string id, secrets::computer_id(data_dir));
    FV_ASSIGN(std::string key, secrets::installation_key(data_dir));
    return Credentials{std::move(id), std::move(key)};
}

nlohmann::json request_body(const Credentials& credentials, const nlohmann::ordered_json& fields) {
    nlohmann::json body = nlohmann::json::object();
    // Anything but an object, null included, adds nothing, and the body then holds just the two
    // credentials.
    if (fields.is_object()) {
        for (auto it = fields.begin(); it != fields.end(); ++it) body[it.key()] = it.value();
    }
    // Written last, so that they stand whatever the caller's fields were called.
    body[std::string(kInstallationIdField)] = credentials.installation_id;
    body[std::string(kInstallationKeyField)] = credentials.installation_key;
    return body;
}

}  // namespace ferovanta::account
