// Handle-based files over POSIX descriptors: open with Windows dispositions, read, write, seek,
// truncate, size, flush, close and delete.
//
// A FILE_FLAG_DELETE_ON_CLOSE file keeps its name until the last handle on it closes (other
// opens need FILE_SHARE_DELETE, as on Windows); it is gone after that close and also after the
// process is killed (see doomed.cpp).
//
// Share modes are honoured between the handles of this process: a table of open files (by
// device and inode) refuses an open, a delete or a rename that another handle denies, with
// ERROR_SHARING_VIOLATION. Other processes do not see this table; across processes share modes
// are advisory and not enforced. The read-only attribute (no owner write bit) is enforced here
// too, since the host may not enforce it (a superuser writes anything).
#include "detail/raise.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "detail/aside.h"
#include "detail/files.h"
#include "detail/storefile.h"
#include "files_internal.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace standin;

namespace {

struct OpenEntry {
    dev_t device;
    ino_t inode;
    uint32_t access;
    uint32_t share;
};

std::mutex g_openLock;
// Keyed by the order the files were opened in, not by address: the table then takes the same
// shape whatever the heap gives out (a fuzz run must take the same paths every time).
std::map<uint64_t, OpenEntry>& OpenFiles() {
    static auto* table = new std::map<uint64_t, OpenEntry>; // handles may close late
    return *table;
}
uint64_t g_lastOpenSerial = 0;

// Delete-on-close files open now, by device and inode; `pending` once the handle that asked
// for it has closed while others stay open. A list in the order they were opened: a table
// ordered by inode would take other paths whenever the file system hands out other inodes.
struct Doomed {
    dev_t device;
    ino_t inode;
    std::string hostPath;
    bool pending = false;
};
std::vector<Doomed>& DoomedFiles() {
    static auto* list = new std::vector<Doomed>;
    return *list;
}

std::vector<Doomed>::iterator FindDoomed(dev_t device, ino_t inode) {
    auto& list = DoomedFiles();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->device == device && it->inode == inode) return it;
    return list.end();
}

bool Reads(uint32_t access) {
    return access & (GENERIC_READ | GENERIC_EXECUTE | GENERIC_ALL);
}
bool Writes(uint32_t access) {
    return access & (GENERIC_WRITE | GENERIC_ALL);
}
bool Deletes(uint32_t access) {
    return access & (kDeleteAccess | GENERIC_ALL);
}

// Windows' rule both ways: the new access must be shared by the old handle, and the old
// handle's access must be shared by the new one. A handle without read, write or delete access
// (a query) neither denies nor is denied.
bool Compatible(const OpenEntry& old, uint32_t access, uint32_t share) {
    auto data = [](uint32_t a) { return Reads(a) || Writes(a) || Deletes(a); };
    if (!data(access) || !data(old.access)) return true;
    if (Reads(access) && !(old.share & FILE_SHARE_READ)) return false;
    if (Writes(access) && !(old.share & FILE_SHARE_WRITE)) return false;
    if (Deletes(access) && !(old.share & FILE_SHARE_DELETE)) return false;
    if (Reads(old.access) && !(share & FILE_SHARE_READ)) return false;
    if (Writes(old.access) && !(share & FILE_SHARE_WRITE)) return false;
    if (Deletes(old.access) && !(share & FILE_SHARE_DELETE)) return false;
    return true;
}

void Register(FileObject* file) {
    struct stat st;
    if (::fstat(file->fd, &st) != 0) return;
    std::lock_guard<std::mutex> g(g_openLock);
    uint32_t access = file->access | (file->deleteOnClose ? kDeleteAccess : 0);
    file->openSerial = ++g_lastOpenSerial;
    OpenFiles()[file->openSerial] = OpenEntry{st.st_dev, st.st_ino, access, file->share};
    if (file->deleteOnClose && FindDoomed(st.st_dev, st.st_ino) == DoomedFiles().end()) {
        DoomedFiles().push_back(Doomed{st.st_dev, st.st_ino, file->hostPath});
        GuardDoomedFile(file->hostPath, st.st_dev, st.st_ino);
    }
}

// Forgets a closing handle; a delete-on-close file goes with its last handle.
void Unregister(const FileObject* file) {
    std::lock_guard<std::mutex> g(g_openLock);
    auto it = file->openSerial ? OpenFiles().find(file->openSerial) : OpenFiles().end();
    if (it == OpenFiles().end()) return;
    auto key = std::pair(it->second.device, it->second.inode);
    OpenFiles().erase(it);
    auto doomed = FindDoomed(key.first, key.second);
    if (doomed == DoomedFiles().end()) return;
    for (const auto& [other, entry] : OpenFiles()) {
        if (entry.device == key.first && entry.inode == key.second) {
            if (file->deleteOnClose) doomed->pending = true;
            return;
        }
    }
    RemoveDoomedFile(doomed->hostPath, key.first, key.second);
    DoomedFiles().erase(doomed);
}

} // namespace

namespace standin {

FileObject::~FileObject() {
    Unregister(this);
    if (fd >= 0) ::close(fd);
}

FileObject* FileFromHandle(void* handle) {
    return HandleGet<FileObject>(handle);
}

bool ShareAllows(const std::string& hostPath, uint32_t access, uint32_t share) {
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0) return true;
    std::lock_guard<std::mutex> g(g_openLock);
    for (const auto& [file, entry] : OpenFiles())
        if (entry.device == st.st_dev && entry.inode == st.st_ino && !Compatible(entry, access, share))
            return false;
    return true;
}

bool DeletePending(const std::string& hostPath) {
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0) return false;
    std::lock_guard<std::mutex> g(g_openLock);
    auto doomed = FindDoomed(st.st_dev, st.st_ino);
    return doomed != DoomedFiles().end() && doomed->pending;
}

bool InjectedFileFailure() {
    if (FileOperationAllowed()) return false;
    return Fail(ERROR_GEN_FAILURE, true);
}

DWORD MissingError(const std::string& hostPath) {
    size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
    std::string parent = slash == 0 ? "/" : hostPath.substr(0, slash);
    struct stat st;
    bool parentThere = ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return parentThere ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

} // namespace standin

BOOL CloseHandle(HANDLE hObject) {
    KernelObject* object = HandleGet<KernelObject>(hObject);
    if (!object || !object->Close()) return Fail(ERROR_INVALID_HANDLE);
    HandleDestroy(HandleValue(hObject));
    return TRUE;
}

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
    if (!lpFileName || !*lpFileName) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    if (InjectedFileFailure()) return INVALID_HANDLE_VALUE;
    std::string host = HostPath(lpFileName);

    int flags = O_CLOEXEC;
    bool read = dwDesiredAccess & (GENERIC_READ | GENERIC_ALL);
    bool write = dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL);
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    struct stat st;
    bool existed = ::stat(host.c_str(), &st) == 0;
    if (existed && S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    bool truncates = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
    if (existed && ReadOnlyFile(st) &&
        (write || truncates || (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE))) {
        return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    }
    if (existed && DeletePending(host)) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    uint32_t shareAccess =
        dwDesiredAccess | ((dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) ? kDeleteAccess : 0);
    if (existed && !ShareAllows(host, shareAccess, dwShareMode)) {
        return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
    }
    switch (dwCreationDisposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        if (!write) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
        flags |= O_TRUNC;
        break;
    default:
        return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    if ((flags & O_TRUNC) && !write) flags = (flags & ~O_ACCMODE) | O_RDWR;
    mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    int fd = ::open(host.c_str(), flags, mode);
    if (fd < 0) {
        int err = errno;
        // A missing folder on the way is "path not found", a missing file "file not found".
        if (err == ENOENT) return Fail(MissingError(host), INVALID_HANDLE_VALUE);
        if (err == EEXIST) return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
        return FailErrno(err, INVALID_HANDLE_VALUE);
    }
    // A program that opens a file clears the folder of what a killed save left there.
    if (existed) SweepFolderOnce(host);
    auto file = std::make_unique<FileObject>();
    file->fd = fd;
    file->hostPath = host;
    file->access = dwDesiredAccess;
    file->share = dwShareMode;
    file->deleteOnClose = dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE;
    Register(file.get());
    HANDLE h = HandleNew(std::move(file));
    if (!h) return Fail(ERROR_TOO_MANY_OPEN_FILES, INVALID_HANDLE_VALUE);
    // Windows: CREATE_ALWAYS and OPEN_ALWAYS over an existing file succeed with this code.
    bool always = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
    SetLastError(always && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

namespace {

// An OVERLAPPED on a synchronous handle names where the transfer starts (all ones: the end,
// for a write) and moves the file pointer there first.
bool SeekForOverlapped(FileObject* file, LPOVERLAPPED overlapped, bool mayAppend) {
    if (!overlapped) return true;
    off_t pos;
    if (mayAppend && overlapped->Offset == 0xFFFFFFFFu && overlapped->OffsetHigh == 0xFFFFFFFFu)
        pos = ::lseek(file->fd, 0, SEEK_END);
    else
        pos = ::lseek(
            file->fd,
            static_cast<off_t>((static_cast<uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset),
            SEEK_SET);
    if (pos < 0) return FailErrno(errno);
    return true;
}

constexpr ULONG_PTR kStatusEndOfFile = 0xC0000011u;

void CompleteOverlapped(LPOVERLAPPED overlapped, ULONG_PTR status, DWORD transferred) {
    if (!overlapped) return;
    overlapped->Internal = status;
    overlapped->InternalHigh = transferred;
    if (overlapped->hEvent) SetEvent(overlapped->hEvent);
}

} // namespace

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    FileObject* file = FileFromHandle(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE);
    if (!(file->access & (GENERIC_READ | GENERIC_ALL))) return Fail(ERROR_ACCESS_DENIED);
    if (InjectedFileFailure()) return FALSE;
    if (!SeekForOverlapped(file, lpOverlapped, false)) return FALSE;
    DWORD total = 0;
    auto* out = static_cast<BYTE*>(lpBuffer);
    while (total < nNumberOfBytesToRead) {
        ssize_t n = ::read(file->fd, out + total, nNumberOfBytesToRead - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (lpNumberOfBytesRead) *lpNumberOfBytesRead = total;
            return FailErrno(errno);
        }
        if (n == 0) break; // end of file: success with fewer bytes
        total += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = total;
    // With an offset, a read that starts at or past the end is the end-of-file error.
    if (lpOverlapped && total == 0 && nNumberOfBytesToRead > 0) {
        CompleteOverlapped(lpOverlapped, kStatusEndOfFile, 0);
        return Fail(ERROR_HANDLE_EOF);
    }
    CompleteOverlapped(lpOverlapped, 0, total);
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    FileObject* file = FileFromHandle(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE);
    if (!(file->access & (GENERIC_WRITE | GENERIC_ALL))) return Fail(ERROR_ACCESS_DENIED);
    if (InjectedFileFailure()) return FALSE;
    if (!SeekForOverlapped(file, lpOverlapped, true)) return FALSE;
    DWORD total = 0;
    auto* in = static_cast<const BYTE*>(lpBuffer);
    while (total < nNumberOfBytesToWrite) {
        ssize_t n = ::write(file->fd, in + total, nNumberOfBytesToWrite - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = total;
            return FailErrno(errno);
        }
        total += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = total;
    CompleteOverlapped(lpOverlapped, 0, total);
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                      DWORD dwMoveMethod) {
    FileObject* file = FileFromHandle(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE);
    int whence = dwMoveMethod == FILE_BEGIN     ? SEEK_SET
                 : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
                 : dwMoveMethod == FILE_END     ? SEEK_END
                                                : -1;
    if (whence < 0) return Fail(ERROR_INVALID_PARAMETER);
    off_t base = whence == SEEK_SET ? 0 : ::lseek(file->fd, 0, whence);
    if (base + liDistanceToMove.QuadPart < 0) return Fail(ERROR_NEGATIVE_SEEK);
    off_t pos = ::lseek(file->fd, liDistanceToMove.QuadPart, whence);
    if (pos < 0) return FailErrno(errno);
    if (lpNewFilePointer) lpNewFilePointer->QuadPart = pos;
    return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    LARGE_INTEGER move;
    if (lpDistanceToMoveHigh)
        move.QuadPart =
            (static_cast<LONGLONG>(*lpDistanceToMoveHigh) << 32) | static_cast<DWORD>(lDistanceToMove);
    else
        move.QuadPart = lDistanceToMove;
    LARGE_INTEGER now;
    if (!SetFilePointerEx(hFile, move, &now, dwMoveMethod)) return INVALID_SET_FILE_POINTER;
    if (lpDistanceToMoveHigh) {
        *lpDistanceToMoveHigh = static_cast<LONG>(now.QuadPart >> 32);
    } else if (now.QuadPart > 0xFFFFFFFFLL) {
        return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    }
    SetLastError(NO_ERROR); // callers tell a real 0xFFFFFFFF from failure by this
    return static_cast<DWORD>(now.QuadPart);
}

BOOL SetEndOfFile(HANDLE hFile) {
    FileObject* file = FileFromHandle(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE);
    if (InjectedFileFailure()) return FALSE;
    off_t pos = ::lseek(file->fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(file->fd, pos) != 0) return FailErrno(errno);
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    FileObject* file = FileFromHandle(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE);
    struct stat st;
    if (::fstat(file->fd, &st) != 0) return FailErrno(errno);
    lpFileSize->QuadPart = st.st_size;
    return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size.QuadPart >> 32);
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(size.QuadPart);
}

BOOL FlushFileBuffers(HANDLE hFile) {
    FileObject* file = FileFromHandle(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE);
    if (::fsync(file->fd) != 0) return FailErrno(errno);
    return TRUE;
}

BOOL DeleteFileA(LPCSTR lpFileName) {
    if (!lpFileName) return Fail(ERROR_PATH_NOT_FOUND);
    if (InjectedFileFailure()) return FALSE;
    std::string host = HostPath(lpFileName);
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0) return FailErrno(errno);
    if (S_ISDIR(st.st_mode) || ReadOnlyFile(st)) return Fail(ERROR_ACCESS_DENIED);
    if (!ShareAllows(host, kDeleteAccess, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
        return Fail(ERROR_SHARING_VIOLATION);
    if (::unlink(host.c_str()) != 0) return FailErrno(errno);
    LetGoHeldTemp(host);
    return TRUE;
}

bool standin::ReplaceSystemFile(std::string_view systemPath, std::string_view bytes) {
    int err = 0;
    return standin::WriteFileAtomically(standin::HostPath(systemPath), bytes, err);
}
