#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/opener.hpp"
#include "test_support/temp_dir.hpp"

namespace ferovanta::test_support {

// Records what the opener was asked to open, instead of starting a file manager or a browser.
struct RecordingOpener {
    TempDir dir;
    std::filesystem::path log = dir.path() / "opened.txt";
    RecordingOpener() {
        const std::filesystem::path script = dir.path() / "opener.sh";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log.string() << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        platform::set_opener_program(script.string());
    }
    ~RecordingOpener() { platform::set_opener_program("xdg-open"); }
    std::string lines() {
        std::ifstream in(log);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The opener runs on its own and is not waited for: the shell may have made the file and not yet
    // written the line, so poll for what is expected and answer what is there in the end.
    std::string wait_for_lines(const std::string& expected) {
        for (int i = 0; i < 1000 && lines() != expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return lines();
    }
};

}  // namespace ferovanta::test_support
