// Whether the machine paints with a GPU. A shop's counter PC often has none the graphics stack can
// use, and then Mesa emulates OpenGL on the processor: the window's composited painting compiles
// every shader it meets with LLVM, which made the first picture of the dashboard cost twice what
// painting the same page straight into the window does.
#pragma once

#include <filesystem>

namespace ferovanta::platform {

// True when OpenGL could only be emulated: no render node ("renderD…") in `dri_dir` (a missing
// folder counts as none), or Mesa told to render in software (`always_software`, the value of
// LIBGL_ALWAYS_SOFTWARE, read as Mesa reads it: "1", "y", "yes" or "true" in any case).
bool software_gl_only(const std::filesystem::path& dri_dir, const char* always_software);

// The same for this machine: /dev/dri and the environment.
bool software_gl_only();

}  // namespace ferovanta::platform
