// Replacing whole files through a held temporary beside them (see detail/aside.h): the stores'
// WriteFileAtomically and the programs' SaveAside over it.
#include "detail/aside.h"
#include "detail/raise.h"
#include "detail/storefile.h"
#include "files_internal.h"
#include "win32/kernel.h"
#include "win32/kernel_save.h"
#include "win32/standin.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

constexpr int kMostLinks = 40; // as the host's own path walk allows

std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder == ".") return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Whether `name` is a temporary of `kind`.
bool OfKind(std::string_view name, const TempKind& kind) {
    if (name.substr(0, kind.stem.size()) != kind.stem) return false;
    std::string_view rest = name.substr(kind.stem.size());
    if (kind.style == TempKind::kNumbered) {
        size_t digits = 0;
        while (digits < rest.size() && IsHex(rest[digits]))
            ++digits;
        return digits >= 1 && digits <= 4 && rest.substr(digits) == ".TMP";
    }
    constexpr std::string_view kTag = ".tmp-";
    if (rest.substr(0, kTag.size()) != kTag) return false;
    rest.remove_prefix(kTag.size());
    size_t dash = rest.find('-');
    return dash != std::string_view::npos && AllDigits(rest.substr(0, dash)) &&
           AllDigits(rest.substr(dash + 1));
}

std::string NameOf(const TempKind& kind, unsigned unique) {
    if (kind.style == TempKind::kNumbered) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", unique & 0xFFFFu);
        return kind.stem + hex + ".TMP";
    }
    return kind.stem + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(unique);
}

std::atomic<unsigned> g_nextNumber{0};
std::atomic<unsigned> g_nextSerial{0}; // unique among this process's threads too

// The umask, read without changing it: a new file's permission bits tell it.
mode_t NewFileMode(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return 0644;
    return st.st_mode & 07777;
}

void FlushFolder(const std::string& folder) {
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::fsync(dfd); // makes the rename itself durable
    ::close(dfd);
}

} // namespace

std::string HostFolderOf(const std::string& hostPath) {
    size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : hostPath.substr(0, slash);
}

bool ResolveSaveTarget(const std::string& hostPath, SaveTarget& target, int& err) {
    std::string path = hostPath;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                err = errno;
                return false;
            }
            target = SaveTarget{path, false}; // a missing folder on the way shows when the save begins
            return true;
        }
        if (S_ISLNK(st.st_mode)) {
            if (hops >= kMostLinks) {
                err = ELOOP;
                return false;
            }
            std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
            ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
            if (n <= 0) {
                err = n < 0 ? errno : ENOENT;
                return false;
            }
            link.resize(static_cast<size_t>(n));
            path = link[0] == '/' ? link : InFolder(HostFolderOf(path), link);
            if (path.size() >= PATH_MAX) {
                err = ENAMETOOLONG;
                return false;
            }
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            err = EISDIR;
            return false;
        }
        if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR)) {
            err = EACCES;
            return false;
        }
        target = SaveTarget{path, true};
        return true;
    }
}

void SweepStaleTemps(const std::string& folder, const TempKind& kind) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const uid_t self = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        if (!OfKind(entry->d_name, kind)) continue;
        std::string path = InFolder(folder, entry->d_name);
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat own, named;
        // Nobody holds it, and the name still leads to the file locked here.
        if (::fstat(fd, &own) == 0 && S_ISREG(own.st_mode) && own.st_uid == self &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(own, named))
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

HeldTemp::~HeldTemp() {
    Discard();
}

HeldTemp::HeldTemp(HeldTemp&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), newMode_(other.newMode_), number_(other.number_) {
    other.fd_ = -1;
    other.path_.clear();
}

HeldTemp& HeldTemp::operator=(HeldTemp&& other) noexcept {
    if (this != &other) {
        Discard();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        newMode_ = other.newMode_;
        number_ = other.number_;
        other.fd_ = -1;
        other.path_.clear();
    }
    return *this;
}

bool HeldTemp::Create(const std::string& folder, const TempKind& kind, bool privateWhileWritten, int& err,
                      unsigned start) {
    Discard();
    const bool numbered = kind.style == TempKind::kNumbered;
    if (numbered && start == 0) start = g_nextNumber.load();
    if (numbered && start == 0) start = static_cast<unsigned>(::time(nullptr) ^ ::getpid());
    const unsigned tries = numbered ? 0x10000u : 1000u;
    for (unsigned i = 0; i < tries; ++i) {
        unsigned unique = numbered ? (start + i) & 0xFFFFu : ++g_nextSerial;
        if (numbered && unique == 0) continue;
        std::string path = InFolder(folder, NameOf(kind, unique));
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            err = errno;
            return false;
        }
        // A sweeper that took the new file for a stale one holds it and removes it: not ours.
        struct stat own, named;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &own) != 0 ||
            ::lstat(path.c_str(), &named) != 0 || !SameFile(own, named)) {
            ::close(fd);
            continue;
        }
        newMode_ = NewFileMode(fd);
        if (privateWhileWritten) ::fchmod(fd, 0600);
        fd_ = fd;
        path_ = path;
        number_ = unique;
        if (numbered) g_nextNumber = unique + 1;
        return true;
    }
    err = EEXIST;
    return false;
}

bool HeldTemp::Replace(const SaveTarget& target, bool durable, int& err) {
    if (fd_ < 0) {
        err = EBADF;
        return false;
    }
    mode_t mode = newMode_;
    struct stat st;
    if (::lstat(target.path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            err = EISDIR;
            return false;
        }
        if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
            err = EACCES;
            return false;
        }
        mode = st.st_mode & 07777;
    }
    if (::fchmod(fd_, mode) != 0 || (durable && ::fsync(fd_) != 0)) {
        err = errno;
        return false;
    }
    if (::rename(path_.c_str(), target.path.c_str()) != 0) {
        err = errno;
        return false;
    }
    if (durable) FlushFolder(HostFolderOf(target.path));
    Release();
    err = 0;
    return true;
}

void HeldTemp::Discard() {
    if (fd_ < 0) return;
    struct stat own, named;
    if (::fstat(fd_, &own) == 0 && ::lstat(path_.c_str(), &named) == 0 && SameFile(own, named))
        ::unlink(path_.c_str());
    Release();
}

void HeldTemp::Release() {
    if (fd_ >= 0) ::close(fd_); // closing lets the lock go
    fd_ = -1;
    path_.clear();
}

namespace {
std::mutex g_heldLock;
std::map<std::string, HeldTemp>& HeldTemps() {
    static auto* table = new std::map<std::string, HeldTemp>; // held to the very end
    return *table;
}
} // namespace

void KeepHeldTemp(HeldTemp temp) {
    std::lock_guard<std::mutex> g(g_heldLock);
    std::string path = temp.path();
    HeldTemps()[path] = std::move(temp);
}

void LetGoHeldTemp(const std::string& hostPath) {
    std::lock_guard<std::mutex> g(g_heldLock);
    auto it = HeldTemps().find(hostPath);
    if (it == HeldTemps().end()) return;
    it->second.Release();
    HeldTemps().erase(it);
}

bool WriteFileAtomically(const std::string& hostPath, std::string_view data, int& err, bool durable) {
    if (!FileOperationAllowed()) {
        err = EIO;
        return false;
    }
    SaveTarget target;
    if (!ResolveSaveTarget(hostPath, target, err)) return false;
    std::string name = target.path.substr(target.path.find_last_of('/') + 1);
    const std::string folder = HostFolderOf(target.path);
    const TempKind kind{TempKind::kTagged, name};
    SweepStaleTemps(folder, kind);
    HeldTemp temp;
    if (!temp.Create(folder, kind, true, err)) return false;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(temp.fd(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return temp.Replace(target, durable, err);
}

} // namespace standin

// --- SaveAside -----------------------------------------------------------------------------

using namespace standin;

namespace {

DWORD SaveError(int err) {
    switch (err) {
    case EISDIR:
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    default:
        return ErrorFromErrno(err);
    }
}

} // namespace

SaveAside::SaveAside(LPCSTR lpTargetName, LPCSTR lpPrefix) {
    if (!lpTargetName || !*lpTargetName) {
        Failed(ERROR_INVALID_PARAMETER);
        return;
    }
    if (InjectedFileFailure()) {
        error_ = ERROR_GEN_FAILURE;
        return;
    }
    SaveTarget target;
    int err = 0;
    if (!ResolveSaveTarget(HostPath(lpTargetName), target, err)) {
        Failed(SaveError(err));
        return;
    }
    std::string folder = HostFolderOf(target.path);
    std::string prefix = lpPrefix ? std::string(lpPrefix, strnlen(lpPrefix, 3)) : std::string();
    bool windowsNames = OnWindowsSide(target.path);
    // Windows' limit, as GetTempFileName keeps it, for the names under the drives.
    if (windowsNames && SystemPath(folder).size() > MAX_PATH - 14) {
        Failed(ERROR_FILENAME_EXCED_RANGE);
        return;
    }
    auto held = std::make_unique<HeldTemp>();
    TempKind kind{TempKind::kNumbered, windowsNames ? Cp1252ToUtf8(prefix) : prefix};
    SweepStaleTemps(folder, kind);
    if (!held->Create(folder, kind, true, err, ManualClock() ? TickCount() + 1 : 0)) {
        Failed(SaveError(err));
        return;
    }
    target_ = target.path;
    temp_ = held->path();
    held_ = std::move(held);
    error_ = 0;
}

SaveAside::~SaveAside() {
    Discard();
}

BOOL SaveAside::Failed(DWORD error) {
    error_ = error;
    SetLastError(error);
    return FALSE;
}

BOOL SaveAside::Commit() {
    if (!held_) return Failed(error_ ? error_ : ERROR_INVALID_HANDLE);
    if (InjectedFileFailure()) {
        error_ = ERROR_GEN_FAILURE;
        return FALSE;
    }
    int err = 0;
    if (!held_->Replace(SaveTarget{target_, true}, true, err)) return Failed(SaveError(err));
    held_.reset();
    temp_.clear();
    error_ = 0;
    return TRUE;
}

void SaveAside::Discard() {
    held_.reset(); // removes the temporary
    temp_.clear();
}
