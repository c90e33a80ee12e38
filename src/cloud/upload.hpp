// Sending a finished backup to the maker's online backup service.
#pragma once

#include <filesystem>
#include <string>

#include "backup/format.hpp"
#include "error.hpp"

namespace ferovanta::cloud {

// Uploads the file `name` (its bytes as written) for the data folder's account.
Status upload_backup(const std::filesystem::path& data_dir, const std::string& name, const backup::Bytes& bytes);

}  // namespace ferovanta::cloud
