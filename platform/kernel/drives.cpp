// Drives and the system's folders: the Windows, system and temporary folders of drive C under
// the data root, temporary file names, drive kinds, logical drives and free disk space.
//
// GetDiskFreeSpace speaks in 32-bit cluster counts of 4 KB clusters (8 sectors of 512 bytes).
// Like the Windows 95 family it reports at most 2 GB (free and total each), so that callers
// multiplying the three figures in 32 bits, signed or not, never wrap; GetDiskFreeSpaceEx gives
// the full 64-bit figures. Both report standin::SetFreeDiskSpace's figure when one is set.
#include "detail/raise.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "detail/aside.h"
#include "detail/files.h"
#include "files_internal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace standin;

namespace {

constexpr DWORD kBytesPerSector = 512;
constexpr DWORD kSectorsPerCluster = 8;
constexpr uint64_t kClusterBytes = kBytesPerSector * kSectorsPerCluster;
constexpr uint64_t kMaxReportedClusters = 0x7FFFFFFFull / kClusterBytes;

std::array<std::atomic<unsigned>, 26> g_driveTypes{};

int DriveIndex(char letter) {
    int c = std::tolower(static_cast<unsigned char>(letter));
    return c >= 'a' && c <= 'z' ? c - 'a' : -1;
}

std::string DriveFolder(int index) {
    return DataRoot() + "/drives/" + static_cast<char>('a' + index);
}

bool IsFolder(const std::string& host) {
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

UINT DriveKind(int index) {
    unsigned marked = g_driveTypes[index].load();
    if (marked != 0) return marked;
    if (!ConnectedShare(static_cast<char>('a' + index)).empty()) return DRIVE_REMOTE;
    return IsFolder(DriveFolder(index)) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}

// The drive index of a root path "X:", "X:\" or "X:/"; -1 for anything else.
int RootDrive(const char* root) {
    size_t n = std::strlen(root);
    if (n < 2 || n > 3 || root[1] != ':') return -1;
    if (n == 3 && root[2] != '\\' && root[2] != '/') return -1;
    return DriveIndex(root[0]);
}

// A system folder of drive C in the case it has on disk (created when missing).
std::string SystemFolder(const char* system) {
    std::string host = HostPath(system);
    if (!IsFolder(host)) ::mkdir(host.c_str(), 0777);
    return SystemPath(host);
}

// The host folder whose free space a path asks about, or an error code.
DWORD DiskFolder(LPCSTR path, std::string& host) {
    std::string system = path && *path ? std::string(path) : std::string(1, CurrentDriveLetter()) + ":\\";
    if (system.size() >= 2 && system[1] == ':') {
        int index = DriveIndex(system[0]);
        if (index < 0) return ERROR_INVALID_DRIVE;
        if (!IsFolder(DriveFolder(index)))
            return g_driveTypes[index].load() > DRIVE_NO_ROOT_DIR ? ERROR_NOT_READY : ERROR_PATH_NOT_FOUND;
    }
    host = HostPath(system);
    if (!IsFolder(host)) return ERROR_PATH_NOT_FOUND;
    return NO_ERROR;
}

// The drive letter a path is on: its own, or the current drive for an empty or rooted path;
// 0 for UNC and POSIX paths.
char DiskLetter(LPCSTR path) {
    if (!path || !*path) return CurrentDriveLetter();
    if (path[0] && path[1] == ':') return path[0];
    if (path[0] == '/' || (path[0] == '\\' && path[1] == '\\')) return 0;
    return CurrentDriveLetter();
}

struct DiskFigures {
    uint64_t available, total, free;
};

DWORD ReadDiskFigures(LPCSTR path, DiskFigures& out) {
    std::string host;
    if (DWORD error = DiskFolder(path, host)) return error;
    struct statvfs vfs;
    if (::statvfs(host.c_str(), &vfs) != 0) return ERROR_PATH_NOT_FOUND;
    out.available = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    out.total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    out.free = static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
    uint64_t forced = FreeDiskSpaceOverride();
    if (char letter = DiskLetter(path)) {
        uint64_t own = DriveFreeSpaceOverride(letter);
        if (own != UINT64_MAX) forced = own;
    }
    if (forced != UINT64_MAX) {
        out.available = out.free = forced;
        if (out.total < forced) out.total = forced;
    }
    return NO_ERROR;
}

std::string TempName(const std::string& folder, const std::string& prefix, unsigned unique) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", unique & 0xFFFFu);
    return folder + prefix + hex + ".TMP";
}

} // namespace

namespace standin {

void SetDriveType(char letter, unsigned type) {
    int index = DriveIndex(letter);
    if (index >= 0) g_driveTypes[index] = type;
}

UINT DriveKindOf(char letter) {
    int index = DriveIndex(letter);
    return index < 0 ? DRIVE_NO_ROOT_DIR : DriveKind(index);
}

} // namespace standin

UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
    return CopyOut(SystemFolder("C:\\WINDOWS"), lpBuffer, uSize);
}

UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
    return CopyOut(SystemFolder("C:\\WINDOWS\\SYSTEM"), lpBuffer, uSize);
}

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
    return CopyOut(SystemFolder("C:\\TEMP") + "\\", lpBuffer, nBufferLength);
}

UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
    if (!lpPathName || !lpTempFileName) return Fail(ERROR_INVALID_PARAMETER);
    if (std::strlen(lpPathName) > MAX_PATH - 14) return Fail(ERROR_BUFFER_OVERFLOW);
    std::string folder = lpPathName;
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    std::string prefix =
        lpPrefixString ? std::string(lpPrefixString, strnlen(lpPrefixString, 3)) : std::string();

    if (uUnique != 0) { // only the name: the caller makes the file
        std::string name = TempName(folder, prefix, uUnique);
        std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
        return uUnique;
    }
    if (InjectedFileFailure()) return 0;
    // The file is made with O_EXCL, which makes the name ours even against another process, and
    // stays held until it is renamed or deleted, so that no save's sweep of stale temporaries
    // takes it for a killed writer's. On the manual clock every call starts from it, so that a
    // run on it gets the same names every time.
    std::string hostFolder = HostPath(folder);
    TempKind kind{TempKind::kNumbered, OnWindowsSide(hostFolder + "/") ? Cp1252ToUtf8(prefix) : prefix};
    HeldTemp temp;
    int err = 0;
    if (!temp.Create(hostFolder, kind, err, standin::ManualClock() ? standin::TickCount() + 1 : 0)) {
        if (err == ENOENT || err == ENOTDIR) return Fail(ERROR_DIRECTORY);
        if (err == EEXIST) return Fail(ERROR_FILE_EXISTS);
        return FailErrno(err);
    }
    unsigned unique = temp.number();
    std::string name = TempName(folder, prefix, unique);
    KeepHeldTemp(std::move(temp));
    std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
    return unique;
}

UINT GetDriveTypeA(LPCSTR lpRootPathName) {
    if (InjectedFileFailure()) return DRIVE_UNKNOWN;
    if (!lpRootPathName) return DriveKind(DriveIndex(CurrentDriveLetter()));
    int index = RootDrive(lpRootPathName);
    if (index >= 0) return DriveKind(index);
    std::string text = lpRootPathName;
    if (text.size() > 2 && text[0] == '\\' && text[1] == '\\') {
        // "\\server\share\": a network drive when the share is there.
        size_t server = text.find_first_of("\\/", 2);
        size_t share = server == std::string::npos ? server : text.find_first_of("\\/", server + 1);
        bool root = server != std::string::npos && server > 2 && share != server + 1 &&
                    (share == std::string::npos || share + 1 == text.size());
        if (root && IsFolder(HostPath(text))) return DRIVE_REMOTE;
    }
    return DRIVE_NO_ROOT_DIR;
}

DWORD GetLogicalDrives() {
    if (InjectedFileFailure()) return 0;
    DWORD mask = 0;
    for (int index = 0; index < 26; ++index)
        if (DriveKind(index) > DRIVE_NO_ROOT_DIR) mask |= 1u << index;
    return mask;
}

BOOL GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                       LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters) {
    if (InjectedFileFailure()) return FALSE;
    DiskFigures figures;
    if (DWORD error = ReadDiskFigures(lpRootPathName, figures)) return Fail(error);
    uint64_t freeClusters = std::min(figures.available / kClusterBytes, kMaxReportedClusters);
    uint64_t totalClusters = std::min(figures.total / kClusterBytes, kMaxReportedClusters);
    if (lpSectorsPerCluster) *lpSectorsPerCluster = kSectorsPerCluster;
    if (lpBytesPerSector) *lpBytesPerSector = kBytesPerSector;
    if (lpNumberOfFreeClusters) *lpNumberOfFreeClusters = static_cast<DWORD>(freeClusters);
    if (lpTotalNumberOfClusters)
        *lpTotalNumberOfClusters = static_cast<DWORD>(std::max(totalClusters, freeClusters));
    return TRUE;
}

BOOL GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                         PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
    if (InjectedFileFailure()) return FALSE;
    DiskFigures figures;
    if (DWORD error = ReadDiskFigures(lpDirectoryName, figures)) return Fail(error);
    if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = figures.available;
    if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = figures.total;
    if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = figures.free;
    return TRUE;
}
