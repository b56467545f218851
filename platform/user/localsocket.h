// Local sockets between the programs of one data root: abstract names (no file to go stale, no
// path length to mind) made from the data root, and whole writes and reads.
#pragma once

#include "win32/standin.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace standin::user {

// "<prefix>-<hash of the data root>-<number>".
inline std::string RootSocketName(const char* prefix, uint32_t number) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : DataRoot())
        h = (h ^ c) * 1099511628211ull;
    char name[96];
    std::snprintf(name, sizeof name, "%s-%016llx-%u", prefix, static_cast<unsigned long long>(h), number);
    return name;
}

inline sockaddr_un AbstractAddress(const std::string& name, socklen_t& len) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    size_t n = std::min(name.size(), sizeof a.sun_path - 1);
    std::memcpy(a.sun_path + 1, name.data(), n);
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return a;
}

inline bool SendAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::send(fd, p + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

inline bool ReceiveAll(int fd, void* out, size_t size) {
    char* p = static_cast<char*>(out);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::recv(fd, p + done, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace standin::user
