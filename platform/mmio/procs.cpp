// The built-in I/O procedures: "DOS " files through the kernel's file handles, and "MEM ",
// whose data work the mmio core does itself (the buffer is the file), so that the procedure
// only has to accept the open and the close.
//
// The DOS procedure keeps the file HANDLE (a 32-bit table value) in adwInfo[0], as the
// system's own procedures keep handles in the extra words.
#include "mmio-private.h"

#include "win32/kernel.h"
#include "win32/standin.h"
#include "detail/files.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace standin::mmio {
namespace {

UINT OpenError(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return MMIOERR_FILENOTFOUND;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME: return MMIOERR_PATHNOTFOUND;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return MMIOERR_ACCESSDENIED;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return MMIOERR_SHARINGVIOLATION;
    case ERROR_TOO_MANY_OPEN_FILES: return MMIOERR_TOOMANYOPENFILES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return MMIOERR_OUTOFMEMORY;
    default: return MMIOERR_CANNOTOPEN;
    }
}

UINT ErrnoError(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR: return MMIOERR_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS: return MMIOERR_ACCESSDENIED;
    case EMFILE:
    case ENFILE: return MMIOERR_TOOMANYOPENFILES;
    default: return MMIOERR_CANNOTWRITE;
    }
}

HANDLE FileOf(const MMIOINFO* info) { return UlongToHandle(info->adwInfo[0]); }

DWORD ShareMode(DWORD flags) {
    switch (flags & MMIO_SHAREMODE) {
    case MMIO_EXCLUSIVE: return 0;
    case MMIO_DENYWRITE: return FILE_SHARE_READ;
    case MMIO_DENYREAD: return FILE_SHARE_WRITE;
    default: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    }
}

// MMIO_PARSE: the fully qualified name goes back into the caller's buffer, which Windows
// sizes for 128 characters; a longer name is refused rather than overrunning it.
LRESULT ParseName(LPSTR name) {
    std::string full = SystemPath(HostPath(name));
    if (full.size() >= 128) return MMIOERR_INVALIDFILE;
    std::memcpy(name, full.c_str(), full.size() + 1);
    return 0;
}

LRESULT FileExists(LPCSTR name) {
    HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return OpenError(GetLastError());
    CloseHandle(h);
    return 0;
}

LRESULT DosOpen(MMIOINFO* info, LPSTR name) {
    DWORD flags = info->dwFlags;
    if (!name) {
        // No name: adwInfo[0] already holds an open file handle.
        if (!FileFromHandle(FileOf(info))) return MMIOERR_INVALIDFILE;
        DWORD pos = SetFilePointer(FileOf(info), 0, nullptr, FILE_CURRENT);
        if (pos == INVALID_SET_FILE_POINTER) return MMIOERR_INVALIDFILE;
        info->lDiskOffset = static_cast<LONG>(pos);
        return 0;
    }
    if (flags & MMIO_DELETE) return DeleteFileA(name) ? 0 : OpenError(GetLastError());
    if (flags & MMIO_PARSE) {
        LRESULT r = ParseName(name);
        if (r != 0 || !(flags & MMIO_EXIST)) return r;
    }
    if (flags & MMIO_EXIST) return FileExists(name);

    DWORD access = GENERIC_READ;
    if ((flags & MMIO_RWMODE) == MMIO_WRITE) access = GENERIC_WRITE;
    if ((flags & MMIO_RWMODE) == MMIO_READWRITE) access = GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = (flags & MMIO_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING;
    HANDLE h = CreateFileA(name, access, ShareMode(flags), nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return OpenError(GetLastError());
    info->adwInfo[0] = HandleToUlong(h);
    info->lDiskOffset = 0;
    return 0;
}

// The procedure's position after a failed transfer is wherever the host left the file.
void ResyncDiskOffset(MMIOINFO* info) {
    DWORD pos = SetFilePointer(FileOf(info), 0, nullptr, FILE_CURRENT);
    if (pos != INVALID_SET_FILE_POINTER) info->lDiskOffset = static_cast<LONG>(pos);
}

LRESULT DosRead(MMIOINFO* info, void* buffer, LPARAM count) {
    if (count < 0 || !buffer) return -1;
    DWORD done = 0;
    if (!ReadFile(FileOf(info), buffer, static_cast<DWORD>(count), &done, nullptr)) {
        ResyncDiskOffset(info);
        return -1;
    }
    info->lDiskOffset += static_cast<LONG>(done);
    return static_cast<LRESULT>(done);
}

LRESULT DosWrite(MMIOINFO* info, const void* buffer, LPARAM count) {
    if (count < 0 || !buffer) return -1;
    DWORD done = 0;
    if (!WriteFile(FileOf(info), buffer, static_cast<DWORD>(count), &done, nullptr)) {
        ResyncDiskOffset(info);
        return -1;
    }
    info->lDiskOffset += static_cast<LONG>(done);
    return static_cast<LRESULT>(done);
}

LRESULT DosSeek(MMIOINFO* info, LPARAM offset, LPARAM origin) {
    if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) return -1;
    DWORD method = origin == SEEK_SET ? FILE_BEGIN : origin == SEEK_CUR ? FILE_CURRENT : FILE_END;
    DWORD pos = SetFilePointer(FileOf(info), static_cast<LONG>(offset), nullptr, method);
    if (pos == INVALID_SET_FILE_POINTER || pos > 0x7FFFFFFFu) return -1;
    info->lDiskOffset = static_cast<LONG>(pos);
    return static_cast<LRESULT>(pos);
}

// Renaming refuses to replace an existing file, like MoveFile; a change of case alone is
// a rename of the file onto itself under its new spelling.
LRESULT DosRename(LPCSTR from, LPCSTR to) {
    if (!from || !to || !*from || !*to) return MMIOERR_INVALIDFILE;
    if (!FileOperationAllowed()) return MMIOERR_CANNOTWRITE;
    std::string source = HostPath(from), target = HostPath(to);
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0) return MMIOERR_FILENOTFOUND;
    if (target == source) {
        std::string text(to);
        size_t cut = text.find_last_of("\\/");
        std::string leaf = Cp1252ToUtf8(cut == std::string::npos ? text : text.substr(cut + 1));
        size_t slash = source.find_last_of('/');
        target = (slash == std::string::npos ? std::string() : source.substr(0, slash + 1)) + leaf;
        if (target == source) return 0;
    } else if (::lstat(target.c_str(), &st) == 0) {
        return MMIOERR_ACCESSDENIED;
    }
    if (::rename(source.c_str(), target.c_str()) != 0) return ErrnoError(errno);
    return 0;
}

} // namespace

LRESULT CALLBACK DosIOProc(LPSTR lpmmioinfo, UINT uMsg, LPARAM lParam1, LPARAM lParam2) {
    auto* info = reinterpret_cast<MMIOINFO*>(lpmmioinfo);
    switch (uMsg) {
    case MMIOM_OPEN: return DosOpen(info, reinterpret_cast<LPSTR>(lParam1));
    case MMIOM_CLOSE: {
        HANDLE h = FileOf(info);
        info->adwInfo[0] = 0;
        if (lParam1 & MMIO_FHOPEN) return 0;
        return CloseHandle(h) ? 0 : MMIOERR_CANNOTCLOSE;
    }
    case MMIOM_READ: return DosRead(info, reinterpret_cast<void*>(lParam1), lParam2);
    case MMIOM_WRITE:
    case MMIOM_WRITEFLUSH: return DosWrite(info, reinterpret_cast<const void*>(lParam1), lParam2);
    case MMIOM_SEEK: return DosSeek(info, lParam1, lParam2);
    case MMIOM_RENAME: return DosRename(reinterpret_cast<LPCSTR>(lParam1), reinterpret_cast<LPCSTR>(lParam2));
    default: return 0;
    }
}

LRESULT CALLBACK MemIOProc(LPSTR lpmmioinfo, UINT uMsg, LPARAM, LPARAM) {
    auto* info = reinterpret_cast<MMIOINFO*>(lpmmioinfo);
    switch (uMsg) {
    case MMIOM_OPEN:
        // A memory file has no name to delete, test or qualify.
        return (info->dwFlags & (MMIO_DELETE | MMIO_EXIST | MMIO_PARSE)) ? MMIOERR_CANNOTOPEN : 0;
    case MMIOM_CLOSE: return 0;
    case MMIOM_READ:
    case MMIOM_WRITE:
    case MMIOM_WRITEFLUSH:
    case MMIOM_SEEK: return -1;  // data moves through the buffer, never through here
    default: return 0;
    }
}

} // namespace standin::mmio
