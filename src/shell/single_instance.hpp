// One window per data folder, as desktop programs are: a second start on a folder whose window is
// open brings that window to the front and ends, before it touches anything in the folder (no
// migrations, no sweep, no restore). Windows on other data folders are not affected, and the test
// server, which has no window, may run beside one.
//
// The running window listens on an abstract local socket named after the data folder (the owner
// mark of backup/local.hpp); the kernel releases the name when the process ends, however it ends.
#pragma once

#include <glib.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace ferovanta::shell {

class Shell;

class SingleWindow {
public:
    SingleWindow();
    ~SingleWindow();
    SingleWindow(const SingleWindow&) = delete;
    SingleWindow& operator=(const SingleWindow&) = delete;

    // Claims `data_dir` for this process's window, or hands the start over to the window that
    // holds it: none when this start goes on, else the exit status this start ends with.
    std::optional<int> claim_or_hand_over(const std::filesystem::path& data_dir);

    // Brings the shell's window to the front whenever a later start asks (after a claim).
    void serve(Shell& shell);

    struct Listening;

private:
    int listener_ = -1;
    guint watch_ = 0;
    std::unique_ptr<Listening> listening_;
};

}  // namespace ferovanta::shell
