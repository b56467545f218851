// Replacing whole files through a held temporary beside them (see detail/aside.h): the stores'
// WriteFileAtomically and the programs' SaveAside over it.
#include "detail/aside.h"
#include "detail/raise.h"
#include "detail/storefile.h"
#include "files_internal.h"
#include "win32/kernel.h"
#include "win32/kernel_save.h"
#include "win32/standin.h"

#include <algorithm>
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
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

constexpr int kMostLinks = 40;      // as the host's own path walk allows
constexpr mode_t kSaveMark = 01600; // a save's temporary while it is written

std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder == ".") return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool HexDigits(std::string_view s) {
    for (char c : s)
        if (!IsHex(c)) return false;
    return true;
}

// Whether `name` is a save temporary's: ".~<stem><8 hex digits>.tmp", the stem at most three
// characters of UTF-8 (so at most 12 bytes).
bool IsSaveTempName(std::string_view name) {
    constexpr std::string_view kHead = ".~", kTail = ".tmp";
    constexpr size_t kDigits = 8, kLongestStem = 12;
    if (name.size() < kHead.size() + kDigits + kTail.size() ||
        name.size() > kHead.size() + kLongestStem + kDigits + kTail.size())
        return false;
    if (name.substr(0, kHead.size()) != kHead || name.substr(name.size() - kTail.size()) != kTail)
        return false;
    return HexDigits(name.substr(name.size() - kTail.size() - kDigits, kDigits));
}

std::string NameOf(const TempKind& kind, unsigned unique) {
    char hex[16];
    if (kind.style == TempKind::kNumbered) {
        std::snprintf(hex, sizeof hex, "%X", unique & 0xFFFFu);
        return kind.stem + hex + ".TMP";
    }
    std::snprintf(hex, sizeof hex, "%08X", unique);
    return ".~" + kind.stem + hex + ".tmp";
}

std::atomic<unsigned> g_nextNumber{0};
std::atomic<unsigned> g_nextSave{0};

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

bool LockWaiting(int fd) {
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

bool WriteAllTo(int fd, std::string_view data, int& err) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Copies `size` bytes from the start of `from` to the start of `to`.
bool CopyFromStart(int from, int to, off_t size, int& err) {
    char buffer[65536];
    for (off_t at = 0; at < size;) {
        ssize_t n = ::pread(from, buffer, static_cast<size_t>(std::min<off_t>(size - at, sizeof buffer)), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            return false;
        }
        for (ssize_t put = 0; put < n;) {
            ssize_t m = ::pwrite(to, buffer + put, static_cast<size_t>(n - put), at + put);
            if (m < 0 && errno == EINTR) continue;
            if (m <= 0) {
                err = m < 0 ? errno : ENOSPC;
                return false;
            }
            put += m;
        }
        at += n;
    }
    return true;
}

// Gives the temporary the owner and group of the file it replaces; false where the saver may
// not (another user's file, a group the saver is not in).
bool TakeOwner(int fd, const struct stat& target) {
    struct stat own;
    if (::fstat(fd, &own) != 0) return false;
    if (own.st_uid == target.st_uid && own.st_gid == target.st_gid) return true;
    return ::fchown(fd, target.st_uid, target.st_gid) == 0;
}

class HeldFd {
  public:
    explicit HeldFd(int fd) : fd_(fd) {}
    ~HeldFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldFd(const HeldFd&) = delete;
    HeldFd& operator=(const HeldFd&) = delete;
    int get() const { return fd_; }
    // Closes it now: false with `err` when the close reports a failed write.
    bool Close(int& err) {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) == 0) return true;
        err = errno;
        return false;
    }

  private:
    int fd_;
};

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
        // Read-only for Windows, or not the saver's to write (another user's file in a folder
        // the saver may write): a save would take it from its owner.
        if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR) ||
            ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
            err = EACCES;
            return false;
        }
        target = SaveTarget{path, true};
        return true;
    }
}

void SweepStaleTemps(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const uid_t self = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsSaveTempName(entry->d_name)) continue;
        std::string path = InFolder(folder, entry->d_name);
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat own, named;
        // Ours and marked, nobody holds it, and the name still leads to the file locked here.
        if (::fstat(fd, &own) == 0 && S_ISREG(own.st_mode) && own.st_uid == self &&
            (own.st_mode & 07777) == kSaveMark && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && SameFile(own, named))
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

void SweepFolderOnce(const std::string& hostPath) {
    static std::mutex lock;
    static pid_t sweeper = 0;                       // a forked child is a process of its own
    static auto* swept = new std::set<std::string>; // held to the very end
    std::string folder = HostFolderOf(hostPath);
    std::lock_guard<std::mutex> g(lock);
    if (sweeper != ::getpid()) {
        sweeper = ::getpid();
        swept->clear();
    }
    if (!swept->insert(folder).second) return;
    SweepStaleTemps(folder);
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

bool HeldTemp::Create(const std::string& folder, const TempKind& kind, int& err, unsigned start) {
    Discard();
    const bool numbered = kind.style == TempKind::kNumbered;
    std::atomic<unsigned>& next = numbered ? g_nextNumber : g_nextSave;
    if (start == 0) start = next.load();
    if (start == 0) start = static_cast<unsigned>(::time(nullptr) ^ (::getpid() << 12));
    const unsigned tries = numbered ? 0x10000u : 1000u;
    for (unsigned i = 0; i < tries; ++i) {
        unsigned unique = numbered ? (start + i) & 0xFFFFu : start + i;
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
        if (!numbered) ::fchmod(fd, kSaveMark);
        fd_ = fd;
        path_ = path;
        number_ = unique;
        next = unique + 1;
        return true;
    }
    err = EEXIST;
    return false;
}

bool HeldTemp::Replace(const SaveTarget& target, bool durable, int& err, bool targetLocked) {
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
        if (S_ISREG(st.st_mode) && !TakeOwner(fd_, st))
            return WriteInPlace(target.path, durable, targetLocked, err);
    }
    // After the owner: a change of owner clears the set-id bits.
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

bool HeldTemp::PlaceNew(const SaveTarget& target, bool durable, int& err) {
    if (fd_ < 0) {
        err = EBADF;
        return false;
    }
    if (::fchmod(fd_, newMode_) != 0 || (durable && ::fsync(fd_) != 0)) {
        err = errno;
        return false;
    }
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.path.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) {
            err = errno;
            return false;
        }
        // A file system without it: a second name made only where none is, then the first goes.
        if (::link(path_.c_str(), target.path.c_str()) != 0) {
            err = errno;
            return false;
        }
        ::unlink(path_.c_str());
    }
    if (durable) FlushFolder(HostFolderOf(target.path));
    Release();
    err = 0;
    return true;
}

// The owner cannot be kept: the content goes into the file itself, as careful editors do. Room
// for all of it is taken first, so that a full disk fails the save before the file is touched;
// only a crash midway (or a failing disk) can leave it half written.
bool HeldTemp::WriteInPlace(const std::string& target, bool durable, bool targetLocked, int& err) {
    HeldFd out(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat from;
    if (out.get() < 0 || (!targetLocked && !LockWaiting(out.get())) || ::fstat(fd_, &from) != 0) {
        err = errno;
        return false;
    }
    if (from.st_size > 0 && ::fallocate(out.get(), FALLOC_FL_KEEP_SIZE, 0, from.st_size) != 0 &&
        errno != EOPNOTSUPP) {
        err = errno;
        return false;
    }
    if (!CopyFromStart(fd_, out.get(), from.st_size, err)) return false;
    if (::ftruncate(out.get(), from.st_size) != 0 || (durable && ::fsync(out.get()) != 0)) {
        err = errno;
        return false;
    }
    if (!out.Close(err)) return false;
    Discard();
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

namespace {

// A new temporary for a file of `folder`, after the folder was swept. The write counts as one
// file operation for failure injection, once the temporary is there.
bool BeginWrite(const std::string& folder, const char* stem, HeldTemp& temp, int& err) {
    SweepStaleTemps(folder);
    if (!temp.Create(folder, TempKind{TempKind::kSave, stem}, err)) return false;
    if (FileOperationAllowed()) return true;
    err = EIO;
    return false;
}

} // namespace

bool WriteFileAtomically(const std::string& hostPath, std::string_view data, int& err, bool durable) {
    SaveTarget target;
    if (!ResolveSaveTarget(hostPath, target, err)) return false;
    HeldTemp temp;
    return BeginWrite(HostFolderOf(target.path), "sto", temp, err) && WriteAllTo(temp.fd(), data, err) &&
           temp.Replace(target, durable, err);
}

ChangeLock::ChangeLock(const std::string& hostPath) {
    // Each turn that finds the file replaced is another writer's change made: the lock is taken
    // once the others pause, however long they go on (a bound here would fail a writer that
    // merely waited behind a busy one).
    for (;;) {
        if (!ResolveSaveTarget(hostPath, target_, error_) || !target_.exists) return;
        int fd = ::open(target_.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT || errno == ELOOP) continue; // removed, or a link now: again
            error_ = errno;
            return;
        }
        if (!LockWaiting(fd)) {
            error_ = errno;
            ::close(fd);
            return;
        }
        struct stat own, named;
        if (::fstat(fd, &own) == 0 && ::stat(target_.path.c_str(), &named) == 0 && SameFile(own, named)) {
            fd_ = fd;
            return;
        }
        ::close(fd); // replaced while we waited: the new file's lock is the one
    }
}

ChangeLock::~ChangeLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool WriteChangedFile(const ChangeLock& lock, std::string_view data, const char* stem, int& err) {
    const SaveTarget& target = lock.target();
    HeldTemp temp;
    if (!BeginWrite(HostFolderOf(target.path), stem, temp, err) || !WriteAllTo(temp.fd(), data, err))
        return false;
    return target.exists ? temp.Replace(target, true, err, true) : temp.PlaceNew(target, true, err);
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

// The stem of a save's temporaries: the prefix's first three characters, as UTF-8 under the
// drives (where names are in code page 1252).
std::string StemOf(LPCSTR lpPrefix, bool windowsNames) {
    std::string prefix = lpPrefix ? std::string(lpPrefix, strnlen(lpPrefix, 3)) : std::string();
    return windowsNames ? Cp1252ToUtf8(prefix) : prefix;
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
    bool windowsNames = OnWindowsSide(target.path);
    // Windows' limit, as GetTempFileName keeps it, for the names under the drives.
    if (windowsNames && SystemPath(folder).size() > MAX_PATH - 14) {
        Failed(ERROR_FILENAME_EXCED_RANGE);
        return;
    }
    auto held = std::make_unique<HeldTemp>();
    TempKind kind{TempKind::kSave, StemOf(lpPrefix, windowsNames)};
    SweepStaleTemps(folder);
    if (!held->Create(folder, kind, err, ManualClock() ? TickCount() + 1 : 0)) {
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

BOOL SaveAside::CommitBytes(LPCVOID lpData, DWORD nSize) {
    if (!held_) return Failed(error_ ? error_ : ERROR_INVALID_HANDLE);
    HANDLE file =
        CreateFileA(TempName(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    BOOL ok =
        file != INVALID_HANDLE_VALUE && WriteFile(file, lpData, nSize, &written, nullptr) && written == nSize;
    DWORD error = ok ? 0 : GetLastError();
    if (file != INVALID_HANDLE_VALUE && !CloseHandle(file) && ok) {
        ok = FALSE;
        error = GetLastError();
    }
    if (ok && Commit()) return TRUE;
    if (ok) error = error_;
    Discard();
    return Failed(error ? error : ERROR_WRITE_FAULT);
}

void SaveAside::Discard() {
    held_.reset(); // removes the temporary
    temp_.clear();
}

BOOL SaveWholeFile(LPCSTR lpTargetName, LPCSTR lpPrefix, LPCVOID lpData, DWORD nSize) {
    SaveAside save(lpTargetName, lpPrefix);
    if (!save.Ready()) return Fail(save.Error() ? save.Error() : ERROR_GEN_FAILURE);
    return save.CommitBytes(lpData, nSize);
}

// --- ChangeAside ---------------------------------------------------------------------------

ChangeAside::ChangeAside(LPCSTR lpTargetName) {
    if (!lpTargetName || !*lpTargetName) {
        error_ = ERROR_INVALID_PARAMETER;
        SetLastError(error_);
        return;
    }
    lock_ = std::make_unique<ChangeLock>(HostPath(lpTargetName));
    if (lock_->error()) {
        error_ = SaveError(lock_->error());
        SetLastError(error_);
    }
}

ChangeAside::~ChangeAside() = default;

BOOL ChangeAside::Save(LPCSTR lpPrefix, LPCVOID lpData, DWORD nSize) {
    if (error_) return Fail(error_);
    const std::string stem = StemOf(lpPrefix, OnWindowsSide(lock_->target().path));
    int err = 0;
    if (WriteChangedFile(*lock_, std::string_view(static_cast<const char*>(lpData), nSize), stem.c_str(),
                         err))
        return TRUE;
    return Fail(err == EEXIST ? ERROR_FILE_EXISTS : SaveError(err));
}
