// The window's side of one window per data folder (lib/window_name.hpp): what a start that does
// not go on shows the user, and the answer of the running window to later starts.
#pragma once

#include <glib.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "lib/window_name.hpp"

namespace ferovanta::shell {

class Shell;

class SingleWindow {
public:
    SingleWindow();
    ~SingleWindow();
    SingleWindow(const SingleWindow&) = delete;
    SingleWindow& operator=(const SingleWindow&) = delete;

    // Claims `data_dir` for this process's window, or hands the start over to the window that
    // holds it: none when this start goes on, else the exit status this start ends with. A copy
    // that is still closing on the folder is waited for, and after a moment the user is told.
    std::optional<int> claim_or_hand_over(const std::filesystem::path& data_dir, int* argc, char*** argv);

    // Brings the shell's window to the front whenever a later start asks (after a claim).
    void serve(Shell& shell);

    // The window is going: later starts no longer ask it, they wait for this copy to end.
    void give_up();

    struct Listening;

private:
    void stop_answering();

    lib::WindowName name_;
    guint watch_ = 0;
    std::unique_ptr<Listening> listening_;
};

}  // namespace ferovanta::shell
