// Small host-file helpers shared by the stand-in's stores (registry hives, profile files):
// reading a whole file, replacing a file atomically, a stamp that tells when a file changed
// under us, and the cp1252 case folding that Windows names compare with.
// Host paths are UTF-8; every write is one file operation for failure injection.
#pragma once

#include "win32/standin.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {

// Identity and state of a file; two stamps differ when the file was replaced or rewritten.
struct FileStamp {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

inline FileStamp StampOf(const std::string& hostPath) {
    FileStamp s;
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0) return s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

// Reads the whole file; false with errno-style `err` (ENOENT when absent). Files larger than
// `limit` are refused with EFBIG rather than read.
inline bool ReadWholeFile(const std::string& hostPath, std::string& out, int& err,
                          size_t limit = 256u << 20) {
    out.clear();
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        err = errno;
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > limit) {
        err = EFBIG;
        ::close(fd);
        return false;
    }
    if (!FileOperationAllowed()) {
        err = EIO;
        ::close(fd);
        return false;
    }
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
        if (out.size() > limit) {
            err = EFBIG;
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    err = 0;
    return true;
}

// Replaces the file with `data` through a temporary beside it (detail/aside.h): a reader sees
// the old or the new file, never half of one; a symbolic link stays and its file gets the data;
// the permission bits, owner and group stay; a read-only file is refused (EACCES). False with
// errno-style `err`; the old file is then intact. Without `durable` nothing waits for the disk:
// a crash of the machine may lose the change. One file operation for failure injection.
bool WriteFileAtomically(const std::string& hostPath, std::string_view data, int& err, bool durable = true);

// Holds an exclusive flock on a lock file (made when missing) for its lifetime: the change
// lock of a store shared between processes. held() is false when the file cannot be opened.
class StoreLock {
  public:
    explicit StoreLock(const std::string& lockPath, mode_t mode = 0644)
        : StoreLock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode)) {}
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    explicit StoreLock(int fd) : fd_(fd) {
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    int fd_ = -1;
};

// Windows compares names without regard to case in code page 1252.
inline unsigned char FoldCp1252(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<unsigned char>(c + 16);
    if (c == 0x9F) return 0xFF;
    return c;
}

inline bool SameNameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCp1252(static_cast<unsigned char>(a[i])) != FoldCp1252(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

inline std::string FoldedName(std::string_view a) {
    std::string out(a);
    for (char& c : out)
        c = static_cast<char>(FoldCp1252(static_cast<unsigned char>(c)));
    return out;
}

} // namespace standin
