#include "platform/graphics.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <system_error>

#include "util/text.hpp"

namespace ferovanta::platform {

namespace {

// Mesa's reading of a yes/no variable: "1", "y", "yes" or "true" in any case; anything else is no.
bool mesa_says_yes(const char* value) {
    if (value == nullptr) return false;
    return std::ranges::any_of(std::array{"1", "y", "yes", "true"},
                               [value](const char* yes) { return util::iequals(value, yes); });
}

}  // namespace

bool software_gl_only(const std::filesystem::path& dri_dir, const char* always_software) {
    if (mesa_says_yes(always_software)) return true;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with("renderD")) return false;
    }
    return true;
}

bool software_gl_only() { return software_gl_only("/dev/dri", std::getenv("LIBGL_ALWAYS_SOFTWARE")); }

}  // namespace ferovanta::platform
