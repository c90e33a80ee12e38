// The fakes program for end-to-end tests, scripts and benchmarks. Never installed.
//
//   ferovanta-fakes [--port N]
//
// Prints "READY http://127.0.0.1:PORT" once it serves; ends on SIGTERM or SIGINT. Point the
// program or the test server at it with FEROVANTA_TEST_ORIGIN=http://127.0.0.1:PORT.
#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "fake_server.hpp"

int main(int argc, char** argv) {
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else {
            std::cerr << "usage: ferovanta-fakes [--port N]\n";
            return 2;
        }
    }
    // The signals are taken by sigwait below, not by whichever server thread they land on.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    ferovanta::fakes::FakeServer fake(port);
    if (!fake.serving()) {
        std::cerr << "ferovanta-fakes: cannot bind 127.0.0.1\n";
        return 1;
    }
    std::cout << "READY " << fake.origin() << std::endl;
    int received = 0;
    sigwait(&stop_signals, &received);
    fake.stop();
    return 0;
}
