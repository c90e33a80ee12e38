// The installation's credentials towards the maker's online services (the trade relay and the
// online backup): who it is and the secret that proves it. Both values are made once in the
// data folder's "secrets". They go into request bodies and nowhere else: never a log line, an
// answer or a message.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error.hpp"

namespace ferovanta::account {

inline constexpr std::string_view kInstallationIdField = "installation_id";
inline constexpr std::string_view kInstallationKeyField = "installation_key";

struct Credentials {
    std::string installation_id;   // the Computer ID
    std::string installation_key;  // 64 lower-case hex digits from the secure random source
};

// Reads (or, the first time, makes) both values; an unreadable or damaged secrets file is the error.
Result<Credentials> credentials(const std::filesystem::path& data_dir);

// A request body: the endpoint's own fields and the two credentials. A field of the caller's that
// bears a credential's name never replaces the credential. `nlohmann::json` keeps its members in
// a sorted map, so the body is written with its keys in ascending byte order.
nlohmann::json request_body(const Credentials& credentials, const nlohmann::ordered_json& fields);

}  // namespace ferovanta::account
