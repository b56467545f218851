// Xvfb for tests. The server writes its display number and then a newline to the -displayfd
// pipe in two writes, and dies if the second finds the pipe closed: so the whole line is read
// before the pipe is closed. A server that loses the race for a display number to another one
// starting at the same moment exits; it is started again.
#include "xserver.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace suite_test {

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr int kAttempts = 5;

// Reads up to the newline (or the end, when the server dies first); false without a number.
bool ReadDisplayLine(int fd, std::string& number) {
    number.clear();
    char c;
    for (;;) {
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (c == '\n') return !number.empty();
        if (c < '0' || c > '9' || number.size() > 8) return false;
        number += c;
    }
}

} // namespace

XServer::XServer() {
    if (::access(kXvfb, X_OK) != 0) return;
    for (int attempt = 0; attempt < kAttempts && display_.empty(); ++attempt)
        if (!Start()) Stop();
}

XServer::~XServer() {
    Stop();
}

bool XServer::Start() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    std::string fd = std::to_string(fds[1]); // made before fork: the child only execs
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM); // the server goes with the test, however it ends
        ::fcntl(fds[1], F_SETFD, 0);        // this end alone passes to the server
        ::execl(kXvfb, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    bool ok = ReadDisplayLine(fds[0], number);
    ::close(fds[0]);
    if (!ok) return false;
    display_ = ":" + number;
    return true;
}

void XServer::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

} // namespace suite_test
