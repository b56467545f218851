// System utilities: INI values holding paths, free disk space, drive kinds, a shrinking global
// allocation and the shell version question.
#include "utils.h"

#include "win32/win32.h"

#include <cstring>
#include <string>

namespace {
constexpr DWORD kShrinkLimit = 0xFF0000;

std::string IniFolder(const char* iniFile) {
    char folder[260];
    UtilSplitPath(iniFile, folder, nullptr);
    return folder;
}
} // namespace

int UtilGetProfilePath(const char* section, const char* key, const char* defaultValue, char* output,
                       int outputSize, const char* iniFile) {
    char value[260];
    GetPrivateProfileStringA(section, key, defaultValue ? defaultValue : "", value, sizeof value, iniFile);
    char absolute[260];
    FilePathMakeAbsolute(IniFolder(iniFile).c_str(), value, absolute);
    int length = static_cast<int>(std::strlen(absolute));
    if (length >= outputSize) return 0;
    std::memcpy(output, absolute, static_cast<size_t>(length) + 1);
    return length;
}

int UtilWriteProfilePath(const char* section, const char* key, const char* path, const char* iniFile) {
    char relative[260];
    FilePathMakeRelative(IniFolder(iniFile).c_str(), path, relative, 1);
    return WritePrivateProfileStringA(section, key, relative, iniFile);
}

namespace {

// The drive a path lies on: its own letter, or the current drive's for a path without one
// (a POSIX or relative path, or none). The platform puts a current folder outside the drives on
// the data root's drive.
char DriveOf(const char* path) {
    if (path && *path && path[1] == ':') return path[0];
    char current[MAX_PATH] = "";
    if (GetFullPathNameA("\\", sizeof current, current, nullptr) && current[1] == ':') return current[0];
    return 'C';
}

} // namespace

DWORD UtilGetDiskFree(const char* path, char* driveLetter) {
    char letter = DriveOf(path);
    if (driveLetter) *driveLetter = letter;
    char root[4];
    UtilDriveRoot(static_cast<unsigned char>(letter), root);
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
    if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
        return 0;
    // Computed in 64 bits: the 32-bit product of large disks wraps to nonsense.
    uint64_t bytes = uint64_t(freeClusters) * sectorsPerCluster * bytesPerSector;
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(bytes);
}

uint64_t UtilGetDiskFreeBytes(const char* path, char* driveLetter) {
    char letter = DriveOf(path);
    if (driveLetter) *driveLetter = letter;
    char root[4];
    UtilDriveRoot(static_cast<unsigned char>(letter), root);
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExA(root, &available, nullptr, nullptr)) return 0;
    return available.QuadPart;
}

int UtilGetDriveType(int driveNumber) {
    char root[4];
    UtilDriveRoot('A' + driveNumber, root);
    switch (GetDriveTypeA(root)) {
    case DRIVE_REMOVABLE:
        return 1;
    case DRIVE_FIXED:
        return 2;
    case DRIVE_REMOTE:
        return 3;
    case DRIVE_CDROM:
        return 4;
    case DRIVE_RAMDISK:
        return 6;
    default:
        return 0;
    }
}

HGLOBAL UtilGlobalAllocShrink(UINT flags, DWORD* size) {
    if (*size == 0) return nullptr;
    if (*size > kShrinkLimit) *size = kShrinkLimit;
    for (;;) {
        HGLOBAL block = GlobalAlloc(flags | GMEM_MOVEABLE, *size);
        if (block) return block;
        DWORD next = *size * 3 / 4; // at most 0xFF0000 * 3: no overflow
        if (next < 2) return nullptr;
        *size = next;
    }
}

int UtilIsNewShell() {
    static int answer = -1;
    if (answer >= 0) return answer;
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) {
        answer = 1;
    } else if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        answer = 1;
    } else {
        answer = info.dwMajorVersion > 3 || (info.dwMajorVersion == 3 && info.dwMinorVersion > 51) ? 1 : 0;
    }
    return answer;
}
