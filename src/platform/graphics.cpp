#include "platform/graphics.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace ferovanta::platform {

bool software_gl_only(const std::filesystem::path& dri_dir, const char* always_software) {
    if (always_software != nullptr && *always_software != '\0' && std::string_view(always_software) != "0")
        return true;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with("renderD")) return false;
    }
    return true;
}

bool software_gl_only() { return software_gl_only("/dev/dri", std::getenv("LIBGL_ALWAYS_SOFTWARE")); }

}  // namespace ferovanta::platform
