// SIGTERM and SIGINT ask the program to end the normal way: the window closes as the user would
// close it, and the test server stops serving; both then run the backup on exit. The handler only
// notes the request and wakes a descriptor. Whoever runs the program's loop watches that
// descriptor, so a request that comes before the loop runs, or while it is busy, waits there
// instead of being lost.
#pragma once

namespace ferovanta::platform {

// Installs the handlers. Call first thing in main, before any thread starts: a thread started
// earlier could take the signal with its default action. Later calls do nothing.
void catch_quit_signals();

// Whether SIGTERM or SIGINT has come since catch_quit_signals.
bool quit_requested();

// Reads as ready (POLLIN) from the first such signal on, and stays so: every loop that polls it
// sees the request, however many look. -1 before catch_quit_signals.
int quit_descriptor();

}  // namespace ferovanta::platform
