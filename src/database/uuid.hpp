// Random version-4 UUIDs for the `uuid` column of new rows.
#pragma once

#include <string>

#include "error.hpp"

namespace ferovanta::database {

// 36 characters, lower case, hyphenated ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx"), from OpenSSL's
// random generator. Fails only when that generator cannot give bytes.
Result<std::string> new_uuid_v4();

}  // namespace ferovanta::database
