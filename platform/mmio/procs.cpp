// The built-in I/O procedures: "DOS " files through the kernel's file handles, and "MEM ",
// whose data work the mmio core does itself (the buffer is the file), so that the procedure
// only has to accept the open and the close.
//
// The DOS procedure keeps the file HANDLE (a 32-bit table value) in adwInfo[0], as the
// system's own procedures keep handles in the extra words.
#include "mmio-private.h"

#include "win32/kernel.h"
#include "detail/files.h"

#include <cstring>

namespace standin::mmio {
namespace {

UINT OpenError(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return MMIOERR_FILENOTFOUND;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
        return MMIOERR_PATHNOTFOUND;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return MMIOERR_ACCESSDENIED;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return MMIOERR_SHARINGVIOLATION;
    case ERROR_TOO_MANY_OPEN_FILES:
        return MMIOERR_TOOMANYOPENFILES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return MMIOERR_OUTOFMEMORY;
    default:
        return MMIOERR_CANNOTOPEN;
    }
}

HANDLE FileOf(const MMIOINFO* info) {
    return UlongToHandle(info->adwInfo[0]);
}

DWORD ShareMode(DWORD flags) {
    switch (flags & MMIO_SHAREMODE) {
    case MMIO_EXCLUSIVE:
        return 0;
    case MMIO_DENYWRITE:
        return FILE_SHARE_READ;
    case MMIO_DENYREAD:
        return FILE_SHARE_WRITE;
    default:
        return FILE_SHARE_READ | FILE_SHARE_WRITE;
    }
}

// MMIO_PARSE: the fully qualified name goes back into the caller's buffer, which Windows
// sizes for 128 characters; a longer name is refused rather than overrunning it.
LRESULT ParseName(LPSTR name) {
    char full[128];
    DWORD n = GetFullPathNameA(name, sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) return MMIOERR_INVALIDFILE;
    std::memcpy(name, full, n + 1);
    return 0;
}

LRESULT FileExists(LPCSTR name) {
    DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return OpenError(GetLastError());
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? MMIOERR_FILENOTFOUND : 0;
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
    HANDLE h =
        CreateFileA(name, access, ShareMode(flags), nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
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

// Renaming never replaces an existing file (MoveFile without MOVEFILE_REPLACE_EXISTING).
LRESULT DosRename(LPCSTR from, LPCSTR to) {
    if (!from || !to || !*from || !*to) return MMIOERR_INVALIDFILE;
    if (MoveFileA(from, to)) return 0;
    switch (DWORD error = GetLastError()) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return MMIOERR_ACCESSDENIED;
    default: {
        UINT mapped = OpenError(error);
        return mapped == MMIOERR_CANNOTOPEN ? MMIOERR_CANNOTWRITE : mapped;
    }
    }
}

} // namespace

LRESULT CALLBACK DosIOProc(LPSTR lpmmioinfo, UINT uMsg, LPARAM lParam1, LPARAM lParam2) {
    auto* info = reinterpret_cast<MMIOINFO*>(lpmmioinfo);
    switch (uMsg) {
    case MMIOM_OPEN:
        return DosOpen(info, reinterpret_cast<LPSTR>(lParam1));
    case MMIOM_CLOSE: {
        HANDLE h = FileOf(info);
        info->adwInfo[0] = 0;
        if (lParam1 & MMIO_FHOPEN) return 0;
        return CloseHandle(h) ? 0 : MMIOERR_CANNOTCLOSE;
    }
    case MMIOM_READ:
        return DosRead(info, reinterpret_cast<void*>(lParam1), lParam2);
    case MMIOM_WRITE:
    case MMIOM_WRITEFLUSH:
        return DosWrite(info, reinterpret_cast<const void*>(lParam1), lParam2);
    case MMIOM_SEEK:
        return DosSeek(info, lParam1, lParam2);
    case MMIOM_RENAME:
        return DosRename(reinterpret_cast<LPCSTR>(lParam1), reinterpret_cast<LPCSTR>(lParam2));
    default:
        return 0;
    }
}

LRESULT CALLBACK MemIOProc(LPSTR lpmmioinfo, UINT uMsg, LPARAM, LPARAM) {
    auto* info = reinterpret_cast<MMIOINFO*>(lpmmioinfo);
    switch (uMsg) {
    case MMIOM_OPEN:
        // A memory file has no name to delete, test or qualify.
        return (info->dwFlags & (MMIO_DELETE | MMIO_EXIST | MMIO_PARSE)) ? MMIOERR_CANNOTOPEN : 0;
    case MMIOM_CLOSE:
        return 0;
    case MMIOM_READ:
    case MMIOM_WRITE:
    case MMIOM_WRITEFLUSH:
    case MMIOM_SEEK:
        return -1; // data moves through the buffer, never through here
    default:
        return 0;
    }
}

} // namespace standin::mmio
