// What the kernel's file modules share among themselves and nobody else sees: the share-mode
// table of open files, FILETIME conversions, attribute bits from a host stat, the Windows rule
// for copying a string out to a caller's buffer, and the cp1252 case folding of names.
#pragma once

#include "win32/kernel.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace standin {

// DELETE access, as CreateFile asks for it on a delete-on-close file; checked against
// FILE_SHARE_DELETE of other handles.
constexpr uint32_t kDeleteAccess = 0x00010000;

// Share modes within this process: false when a new open of the file at hostPath with `access`
// (GENERIC_*, kDeleteAccess; 0 = query only) and `share` (FILE_SHARE_*) conflicts with a handle
// open on the same file now. True when the file does not exist. Other processes' handles are
// not seen: across processes share modes are advisory.
bool ShareAllows(const std::string& hostPath, uint32_t access, uint32_t share);

// A file opened with FILE_FLAG_DELETE_ON_CLOSE: guarded from its open, so that it is removed
// also when the process dies with it open; removed (when the name still leads to it) at its
// last close.
void GuardDoomedFile(const std::string& hostPath, dev_t device, ino_t inode);
void RemoveDoomedFile(const std::string& hostPath, dev_t device, ino_t inode);
// A delete-on-close file whose handle with the flag has closed while others stay open: new
// opens are refused with ERROR_ACCESS_DENIED until it is gone.
bool DeletePending(const std::string& hostPath);

// The injected failure of one file operation: true (and ERROR_GEN_FAILURE set) when this
// operation is to fail.
bool InjectedFileFailure();

// After ENOENT on hostPath: ERROR_PATH_NOT_FOUND when a folder on the way is missing, else
// ERROR_FILE_NOT_FOUND.
DWORD MissingError(const std::string& hostPath);

// Windows' rule for strings handed back: when `size` holds the text and its NUL, copies it and
// returns its length; otherwise leaves the buffer alone and returns the size needed (with NUL).
DWORD CopyOut(const std::string& text, char* buffer, DWORD size);

// FILETIME is 100-ns ticks since 1601-01-01 UTC.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kUnixEpochTicks = 116444736000000000LL; // 1970-01-01 in ticks
inline uint64_t Ticks(const FILETIME& ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME MakeFileTime(uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}
FILETIME FileTimeFromUnix(const struct timespec& ts);
struct timespec UnixFromFileTime(const FILETIME& ft);

// Creation (birth time where the host file system keeps one, else the older of change and
// modification time), last access and last write of a host file; `fd` >= 0 stats the open file.
struct FileTimes {
    FILETIME creation, access, write;
};
bool ReadFileTimes(const std::string& hostPath, int fd, FileTimes& out);

// FILE_ATTRIBUTE_* of a file named `name` (its last component, cp1252) with this stat:
// DIRECTORY for folders, ARCHIVE for files, READONLY for a file without its owner's write bit,
// HIDDEN for names starting with a dot (but not "." and "..").
DWORD AttributesFromStat(std::string_view name, const struct stat& st);
// A file (not a folder) that carries FILE_ATTRIBUTE_READONLY.
inline bool ReadOnlyFile(const struct stat& st) {
    return !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR);
}

// Whether a host path lies under the data root's drives or network shares, where names are
// Windows names (cp1252, compared without regard to case).
bool OnWindowsSide(std::string_view hostPath);

// GetDriveType's answer for a drive letter, without counting as a file operation.
UINT DriveKindOf(char letter);
// The share ("\\server\share") a drive letter is connected to; empty when it is not one.
std::string ConnectedShare(char letter);

// Case folding of cp1252 text as Windows compares file names: to upper case.
unsigned char UpperCp1252(unsigned char c);
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// GetFullPathName's rule, lexical as on Windows: the absolute system path of `name`, relative
// names taken from the current folder; "." and ".." resolved (never above the root); a
// trailing separator kept. POSIX paths stay POSIX.
std::string FullSystemPath(std::string_view name);
// The current folder in system form ("C:\WORK" or a POSIX path off the drives).
std::string CurrentSystemFolder();
// The drive letter (upper case) of the current folder; 'C' when it lies on none.
char CurrentDriveLetter();

// A text-mode stream (CR-LF line ends, Ctrl+Z ends what is read) over an open binary stream,
// which it takes over; `hostMode` is the binary stream's mode. Null when it cannot be made
// (the binary stream is then closed).
FILE* OpenTextStream(FILE* binary, const char* hostMode);

} // namespace standin
