// The guard of delete-on-close files. Such a file keeps its name while it is open, so when the
// process dies without closing it, someone else must remove it: a small guard process, started
// with the first such file, holds one end of a socket pair. The process tells it of each file
// opened and of each one it removed itself; when every holder of the other end is gone (the
// process ended or was killed, and any child that inherited the socket too), the guard removes
// the files still listed, when their names still lead to the same files, and ends.
#include "files_internal.h"

#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace standin {

namespace {

struct Notice {
    uint64_t device;
    uint64_t inode;
    char op; // '+' opened, '-' removed
    char path[4096];
};

constexpr size_t kGuardSlots = 4096;

std::mutex g_guardLock;
int g_guardSocket = -1;
pid_t g_guardOwner = 0;

void CloseAllBut(int keep) {
    long most = ::sysconf(_SC_OPEN_MAX);
    if (most < 0 || most > 65536) most = 65536;
#ifdef SYS_close_range
    if (keep > 0 && ::syscall(SYS_close_range, 0u, static_cast<unsigned>(keep - 1), 0u) == 0 &&
        ::syscall(SYS_close_range, static_cast<unsigned>(keep + 1), ~0u, 0u) == 0)
        return;
#endif
    for (int fd = 0; fd < most; ++fd)
        if (fd != keep) ::close(fd);
}

// Runs in the forked guard: only system calls from here on.
[[noreturn]] void GuardMain(int socket) {
    ::setsid(); // out of the terminal's process group: an interrupt of the program spares it
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    CloseAllBut(socket);
    void* memory = ::mmap(nullptr, kGuardSlots * sizeof(Notice), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) ::_exit(1);
    auto* slots = static_cast<Notice*>(memory); // op 0: free
    Notice notice;
    for (;;) {
        ssize_t n = ::recv(socket, &notice, sizeof notice, 0);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (static_cast<size_t>(n) != sizeof notice) continue;
        notice.path[sizeof notice.path - 1] = '\0';
        for (size_t i = 0; i < kGuardSlots; ++i) {
            Notice& slot = slots[i];
            if (notice.op == '+' && slot.op == 0) {
                std::memcpy(&slot, &notice, sizeof notice);
                break;
            }
            if (notice.op == '-' && slot.op == '+' && slot.device == notice.device &&
                slot.inode == notice.inode) {
                slot.op = 0;
                break;
            }
        }
    }
    for (size_t i = 0; i < kGuardSlots; ++i) {
        struct stat st;
        const Notice& slot = slots[i];
        if (slot.op == '+' && ::stat(slot.path, &st) == 0 &&
            static_cast<uint64_t>(st.st_dev) == slot.device && static_cast<uint64_t>(st.st_ino) == slot.inode)
            ::unlink(slot.path);
    }
    ::_exit(0);
}

// The guard of this process (a forked child gets its own); -1 when none could be started.
int GuardSocket() {
    if (g_guardSocket >= 0 && g_guardOwner == ::getpid()) return g_guardSocket;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    pid_t middle = ::fork();
    if (middle == 0) {
        // The guard is a grandchild, so nobody waits for it and it outlives us.
        if (::fork() == 0) GuardMain(ends[1]);
        ::_exit(0);
    }
    ::close(ends[1]);
    if (middle < 0) {
        ::close(ends[0]);
        return -1;
    }
    int status;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    g_guardSocket = ends[0];
    g_guardOwner = ::getpid();
    return g_guardSocket;
}

void Tell(char op, const std::string& hostPath, dev_t device, ino_t inode) {
    Notice notice{};
    if (hostPath.size() >= sizeof notice.path) return; // no guard for such a name
    notice.device = device;
    notice.inode = inode;
    notice.op = op;
    std::memcpy(notice.path, hostPath.data(), hostPath.size());
    std::lock_guard<std::mutex> g(g_guardLock);
    int socket = GuardSocket();
    if (socket >= 0) ::send(socket, &notice, sizeof notice, MSG_NOSIGNAL);
}

} // namespace

void GuardDoomedFile(const std::string& hostPath, dev_t device, ino_t inode) {
    Tell('+', hostPath, device, inode);
}

void RemoveDoomedFile(const std::string& hostPath, dev_t device, ino_t inode) {
    struct stat st;
    if (::stat(hostPath.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
        ::unlink(hostPath.c_str());
    Tell('-', hostPath, device, inode);
}

} // namespace standin
