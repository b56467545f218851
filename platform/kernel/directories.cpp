// Files and folders by name: move, copy, create and remove folders, attributes.
//
// Attributes live in the host's file modes: READONLY is a file without its owner's write bit
// (folders never carry it), HIDDEN a name starting with a dot, DIRECTORY a folder; every other
// file reports ARCHIVE, as files freshly written on Windows do. SYSTEM, TEMPORARY and the archive
// bit cannot be stored and are ignored when set.
#include "detail/raise.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "detail/aside.h"
#include "detail/files.h"
#include "files_internal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace standin;

namespace {

constexpr uint32_t kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string LastComponent(std::string_view path) {
    size_t cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string ParentOf(const std::string& host) {
    size_t cut = host.find_last_of('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : host.substr(0, cut);
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the bytes, the last access and write times and the read-only bit of `from` (whose stat
// is `st`) to `to`. A copy that may replace a file is written aside and put in place whole, so a
// failed copy leaves the old file as it was; an exclusive one makes the new file itself and
// removes it again when the copy fails.
BOOL CopyContents(const std::string& from, const struct stat& st, const SaveTarget& to, bool failIfExists) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return FailErrno(errno);
    HeldTemp aside;
    int out = -1, err = 0;
    if (failIfExists) {
        out = ::open(to.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out < 0) err = errno;
    } else {
        if (aside.Create(HostFolderOf(to.path), TempKind{TempKind::kSave, "cpy"}, err)) out = aside.fd();
    }
    if (out < 0) {
        ::close(in);
        if (err == ENOENT) return Fail(ERROR_PATH_NOT_FOUND);
        return FailErrno(err);
    }
    char buf[65536];
    while (true) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (n > 0 && !WriteAll(out, buf, static_cast<size_t>(n)))) {
            err = errno;
            break;
        }
        if (n == 0) break;
    }
    ::close(in);
    if (err == 0) {
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    if (failIfExists) {
        if (err == 0 && ReadOnlyFile(st)) ::fchmod(out, st.st_mode & 0555);
        if (::close(out) != 0 && err == 0) err = errno;
        if (err != 0) ::unlink(to.path.c_str());
    } else if (err == 0 && aside.Replace(to, true, err) && ReadOnlyFile(st)) {
        ::chmod(to.path.c_str(), st.st_mode & 0555);
    }
    if (err != 0) return FailErrno(err);
    return TRUE;
}

} // namespace

namespace standin {

DWORD AttributesFromStat(std::string_view name, const struct stat& st) {
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    if (ReadOnlyFile(st)) attributes |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes;
}

} // namespace standin

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    if (!lpExistingFileName || !lpNewFileName || !*lpExistingFileName || !*lpNewFileName)
        return Fail(ERROR_INVALID_PARAMETER);
    if (InjectedFileFailure()) return FALSE;
    std::string from = HostPath(lpExistingFileName);
    std::string to = HostPath(lpNewFileName);
    struct stat src, dst;
    if (::lstat(from.c_str(), &src) != 0) return Fail(MissingError(from));
    if (!ShareAllows(from, kDeleteAccess, kShareAll)) return Fail(ERROR_SHARING_VIOLATION);

    bool targetThere = ::lstat(to.c_str(), &dst) == 0;
    if (targetThere && SameFile(src, dst)) {
        // The same file under another case: the rename only changes the case of its name.
        std::string name = LastComponent(lpNewFileName);
        to = ParentOf(to) + "/" + (OnWindowsSide(to) ? Cp1252ToUtf8(name) : name);
        targetThere = false;
        if (to == from) return TRUE;
    }
    SaveTarget target{to, false};
    if (targetThere) {
        if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
        if (S_ISDIR(src.st_mode)) return Fail(ERROR_ACCESS_DENIED);
        // A file takes the place of the one there as a save does: through a link the file it
        // names is replaced, and that file's permission bits stay.
        int err = 0;
        if (!ResolveSaveTarget(to, target, err))
            return Fail(err == EISDIR || err == EACCES ? ERROR_ACCESS_DENIED : ErrorFromErrno(err));
        if (!ShareAllows(target.path, kDeleteAccess, kShareAll)) return Fail(ERROR_SHARING_VIOLATION);
    }
    struct stat kept;
    bool keepMode = target.exists && S_ISREG(src.st_mode) && ::stat(target.path.c_str(), &kept) == 0 &&
                    (kept.st_mode & 07777) != (src.st_mode & 07777);
    if (keepMode) ::chmod(from.c_str(), kept.st_mode & 07777);
    if (::rename(from.c_str(), target.path.c_str()) == 0) {
        LetGoHeldTemp(from);
        return TRUE;
    }
    int err = errno;
    if (keepMode) ::chmod(from.c_str(), src.st_mode & 07777);
    if (err == ENOENT) return Fail(MissingError(target.path));
    if (err != EXDEV) return FailErrno(err);
    // Another device: a file may be copied and the original deleted; a folder never.
    if (!(dwFlags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(src.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE);
    if (!CopyContents(from, src, target, false)) return FALSE;
    if (::unlink(from.c_str()) != 0) return FailErrno(errno);
    LetGoHeldTemp(from);
    return TRUE;
}

// MoveFile moves files across devices by copying; folders only within one.
BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
    return MoveFileExA(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
    if (!lpExistingFileName || !lpNewFileName || !*lpExistingFileName || !*lpNewFileName)
        return Fail(ERROR_INVALID_PARAMETER);
    if (InjectedFileFailure()) return FALSE;
    std::string from = HostPath(lpExistingFileName);
    std::string to = HostPath(lpNewFileName);
    struct stat src, dst;
    if (::stat(from.c_str(), &src) != 0) return Fail(MissingError(from));
    if (S_ISDIR(src.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (!ShareAllows(from, GENERIC_READ, kShareAll)) return Fail(ERROR_SHARING_VIOLATION);
    if (::stat(to.c_str(), &dst) == 0) {
        // Copying a file onto itself would truncate it before reading it.
        if (SameFile(src, dst)) return Fail(ERROR_SHARING_VIOLATION);
        if (bFailIfExists) return Fail(ERROR_FILE_EXISTS);
        if (S_ISDIR(dst.st_mode) || ReadOnlyFile(dst)) return Fail(ERROR_ACCESS_DENIED);
        if (!ShareAllows(to, GENERIC_WRITE, 0)) return Fail(ERROR_SHARING_VIOLATION);
    }
    SaveTarget target{to, false};
    int err = 0;
    if (!bFailIfExists && !ResolveSaveTarget(to, target, err))
        return Fail(err == EISDIR || err == EACCES ? ERROR_ACCESS_DENIED : ErrorFromErrno(err));
    return CopyContents(from, src, target, bFailIfExists);
}

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    if (!lpPathName || !*lpPathName) return Fail(ERROR_PATH_NOT_FOUND);
    if (InjectedFileFailure()) return FALSE;
    std::string host = HostPath(lpPathName);
    if (::mkdir(host.c_str(), 0777) == 0) return TRUE;
    int err = errno;
    if (err == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    if (err == ENOENT) return Fail(ERROR_PATH_NOT_FOUND);
    return FailErrno(err);
}

BOOL RemoveDirectoryA(LPCSTR lpPathName) {
    if (!lpPathName || !*lpPathName) return Fail(ERROR_PATH_NOT_FOUND);
    if (InjectedFileFailure()) return FALSE;
    std::string host = HostPath(lpPathName);
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0) return Fail(MissingError(host));
    if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
    std::string system = SystemPath(host);
    if (system.size() == 3 && system[1] == ':') return Fail(ERROR_ACCESS_DENIED); // a drive's root
    if (::rmdir(host.c_str()) == 0) return TRUE;
    int err = errno;
    if (err == ENOTEMPTY || err == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
    return FailErrno(err);
}

DWORD GetFileAttributesA(LPCSTR lpFileName) {
    if (!lpFileName || !*lpFileName) return Fail(ERROR_INVALID_NAME, INVALID_FILE_ATTRIBUTES);
    if (InjectedFileFailure()) return INVALID_FILE_ATTRIBUTES;
    std::string host = HostPath(lpFileName);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return Fail(MissingError(host), INVALID_FILE_ATTRIBUTES);
    return AttributesFromStat(Utf8ToCp1252(LastComponent(host)), st);
}

BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
    if (!lpFileName || !*lpFileName) return Fail(ERROR_INVALID_NAME);
    if (InjectedFileFailure()) return FALSE;
    std::string host = HostPath(lpFileName);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return Fail(MissingError(host));
    if (S_ISDIR(st.st_mode)) return TRUE; // a folder's read-only bit means nothing to Windows either
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | S_IWUSR);
    if (wanted != mode && ::chmod(host.c_str(), wanted) != 0) return FailErrno(errno);
    return TRUE;
}
