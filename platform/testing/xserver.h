// A private X server (Xvfb) for tests that show windows on a real display. Many test programs
// start one at the same time (ctest -j, other checkouts on the machine): each server picks its
// own free display through -displayfd.
#pragma once

#include <string>
#include <sys/types.h>

namespace suite_test {

class XServer {
  public:
    // Starts the server and waits until it takes connections; Display() is empty when Xvfb is
    // not installed or would not start.
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N" of the server, or empty.
    const std::string& Display() const { return display_; }

  private:
    bool Start();
    void Stop();

    pid_t pid_ = -1;
    std::string display_;
};

} // namespace suite_test
