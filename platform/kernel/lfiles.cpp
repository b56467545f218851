// The 16-bit style file calls: OpenFile and _lopen/_lcreat/_lread/_lwrite/_llseek/_lclose.
// An HFILE is the 32-bit value of a file HANDLE, so both families work on the same files.
//
// OpenFile looks for a bare file name (no folder, no drive) in the current folder, then the
// system folder, then the Windows folder, unless it creates the file.
#include "detail/raise.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "detail/files.h"
#include "files_internal.h"

#include <cstring>
#include <sys/stat.h>

using namespace standin;

namespace {

constexpr UINT kAccessBits = 0x3;
constexpr UINT kShareBits = 0x70;

HANDLE ToHandle(HFILE file) {
    return UlongToHandle(static_cast<ULONG>(file));
}
HFILE ToHfile(HANDLE handle) {
    return static_cast<HFILE>(HandleToUlong(handle));
}

DWORD AccessOf(UINT style) {
    switch (style & kAccessBits) {
    case OF_WRITE:
        return GENERIC_WRITE;
    case OF_READWRITE:
        return GENERIC_READ | GENERIC_WRITE;
    default:
        return GENERIC_READ;
    }
}

DWORD ShareOf(UINT style) {
    switch (style & kShareBits) {
    case OF_SHARE_EXCLUSIVE:
        return 0;
    case OF_SHARE_DENY_WRITE:
        return FILE_SHARE_READ;
    case OF_SHARE_DENY_READ:
        return FILE_SHARE_WRITE;
    default:
        return FILE_SHARE_READ | FILE_SHARE_WRITE; // compatibility mode and deny-none
    }
}

bool Exists(const std::string& systemPath) {
    struct stat st;
    return ::stat(HostPath(systemPath).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The full path OpenFile works on: a bare name is searched for when it is to be found.
std::string OpenFilePath(const char* name, UINT style) {
    bool bare = std::strpbrk(name, "\\/:") == nullptr;
    if (bare && !(style & (OF_CREATE | OF_PARSE))) {
        char folder[MAX_PATH];
        std::string candidates[3];
        candidates[0] = FullSystemPath(name);
        if (GetSystemDirectoryA(folder, sizeof folder) < sizeof folder)
            candidates[1] = std::string(folder) + "\\" + name;
        if (GetWindowsDirectoryA(folder, sizeof folder) < sizeof folder)
            candidates[2] = std::string(folder) + "\\" + name;
        for (const std::string& candidate : candidates)
            if (!candidate.empty() && Exists(candidate)) return candidate;
    }
    return FullSystemPath(name);
}

// The open failed with the last error already raised: OpenFile reports it in the record too.
HFILE OpenFailed(LPOFSTRUCT of) {
    of->nErrCode = static_cast<WORD>(GetLastError());
    return HFILE_ERROR;
}

} // namespace

HFILE OpenFile(LPCSTR lpFileName, LPOFSTRUCT lpReOpenBuff, UINT uStyle) {
    if (!lpReOpenBuff) return Fail(ERROR_INVALID_PARAMETER, HFILE_ERROR);
    OFSTRUCT& of = *lpReOpenBuff;
    std::string name = (uStyle & OF_REOPEN)
                           ? std::string(of.szPathName, strnlen(of.szPathName, OFS_MAXPATHNAME))
                           : std::string(lpFileName ? lpFileName : "");
    of.cBytes = sizeof(OFSTRUCT);
    of.nErrCode = 0;
    if (name.empty()) {
        Fail(ERROR_FILE_NOT_FOUND);
        return OpenFailed(&of);
    }
    std::string full = OpenFilePath(name.c_str(), uStyle);
    std::strncpy(of.szPathName, full.c_str(), OFS_MAXPATHNAME - 1);
    of.szPathName[OFS_MAXPATHNAME - 1] = '\0';
    of.fFixedDisk = full.size() >= 2 && full[1] == ':' && DriveKindOf(full[0]) == DRIVE_FIXED;
    if (uStyle & OF_PARSE) return 0;

    if (uStyle & OF_DELETE) {
        if (!DeleteFileA(full.c_str())) return OpenFailed(&of);
        return 1;
    }
    if (uStyle & OF_EXIST) {
        // Opened and closed again: the value names no open file afterwards.
        HANDLE h = CreateFileA(full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return OpenFailed(&of);
        CloseHandle(h);
        return ToHfile(h);
    }
    DWORD disposition = (uStyle & OF_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING;
    HANDLE h = CreateFileA(full.c_str(), AccessOf(uStyle), ShareOf(uStyle), nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return OpenFailed(&of);
    SetLastError(NO_ERROR);
    return ToHfile(h);
}

HFILE _lopen(LPCSTR lpPathName, int iReadWrite) {
    if (!lpPathName) return Fail(ERROR_FILE_NOT_FOUND, HFILE_ERROR);
    UINT style = static_cast<UINT>(iReadWrite);
    HANDLE h = CreateFileA(lpPathName, AccessOf(style), ShareOf(style), nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? HFILE_ERROR : ToHfile(h);
}

// The attribute: 0 normal, 1 read-only, 2 hidden, 4 system; the file is open for reading and
// writing whatever the attribute.
HFILE _lcreat(LPCSTR lpPathName, int iAttribute) {
    if (!lpPathName) return Fail(ERROR_PATH_NOT_FOUND, HFILE_ERROR);
    DWORD attributes = (iAttribute & 1) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    HANDLE h = CreateFileA(lpPathName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, CREATE_ALWAYS, attributes, nullptr);
    return h == INVALID_HANDLE_VALUE ? HFILE_ERROR : ToHfile(h);
}

UINT _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes) {
    DWORD done = 0;
    if (!ReadFile(ToHandle(hFile), lpBuffer, uBytes, &done, nullptr)) return static_cast<UINT>(HFILE_ERROR);
    return done;
}

UINT _lwrite(HFILE hFile, LPCSTR lpBuffer, UINT uBytes) {
    DWORD done = 0;
    if (!WriteFile(ToHandle(hFile), lpBuffer, uBytes, &done, nullptr)) return static_cast<UINT>(HFILE_ERROR);
    return done;
}

LONG _llseek(HFILE hFile, LONG lOffset, int iOrigin) {
    DWORD position = SetFilePointer(ToHandle(hFile), lOffset, nullptr, static_cast<DWORD>(iOrigin));
    if (position == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return HFILE_ERROR;
    return static_cast<LONG>(position);
}

HFILE _lclose(HFILE hFile) {
    if (!FileFromHandle(ToHandle(hFile))) return Fail(ERROR_INVALID_HANDLE, HFILE_ERROR);
    return CloseHandle(ToHandle(hFile)) ? 0 : HFILE_ERROR;
}
