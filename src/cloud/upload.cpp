#include "cloud/upload.hpp"

#include "commands/dispatch.hpp"

namespace ferovanta::cloud {

// The online service has no client in this build yet: an automatic upload fails with the same
// answer as the cloud commands, and the pass logs it and goes on.
Status upload_backup(const std::filesystem::path&, const std::string&, const backup::Bytes&) {
    return AppError::unsupported(std::string(commands::kNotAvailable));
}

}  // namespace ferovanta::cloud
