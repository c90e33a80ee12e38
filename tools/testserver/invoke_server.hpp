// The test server's command route: POST /invoke/NAME with the header X-Ferovanta-Token and the
// JSON arguments answers {"ok": value} or {"err": value}. The program around it (main.cpp) and the
// tests and benchmarks that need the route in-process share this one.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>

#include "commands/dispatch.hpp"

namespace ferovanta::testserver {

// Synchronous commands run one at a time, in arrival order, on this one thread, as they do on
// the window's main thread.
class SerialQueue {
public:
    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;
    void post(std::function<void()> job);

private:
    void loop();
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::thread worker_;
};

// Serves the command route of `host` on `server`, guarded by `token`.
class InvokeServer {
public:
    InvokeServer(httplib::Server& server, commands::Host& host, std::string token);

private:
    void invoke(const httplib::Request& req, httplib::Response& res);
    commands::Host& host_;
    std::string token_;
    SerialQueue serial_;
};

}  // namespace ferovanta::testserver
