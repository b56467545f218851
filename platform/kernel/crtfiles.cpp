// The C run-time's file helpers with Windows paths: _splitpath/_makepath, _access, the current
// drive, _stat, _fsopen and fopen through the path mapper.
//
// Binary streams are host stdio streams; a text-mode stream (a mode with 't' or without 'b', as
// Windows' default mode is text) translates line ends as Windows does (crtstream.cpp). _fsopen
// refuses a file that a handle of this process denies, but the stream itself does not hold a
// share mode against later opens.
#include "win32/kernel.h"
#include "win32/standin.h"
#include "detail/aside.h"
#include "detail/files.h"
#include "files_internal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace standin;

namespace {

void CopyPart(std::string_view part, char* out, size_t capacity) {
    if (!out) return;
    size_t n = std::min(part.size(), capacity - 1);
    if (n) std::memcpy(out, part.data(), n);
    out[n] = '\0';
}

bool IsSep(char c) {
    return c == '\\' || c == '/';
}

bool Executable(std::string_view path) {
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string_view ext = path.substr(dot);
    for (const char* known : {".exe", ".com", ".bat", ".cmd"})
        if (SameNameIgnoringCase(ext, known)) return true;
    return false;
}

long long UnixSeconds(const FILETIME& ft) {
    return (static_cast<long long>(Ticks(ft)) - kUnixEpochTicks) / kTicksPerSecond;
}

} // namespace

// "C:\dir\sub\name.ext" -> "C:", "\dir\sub\", "name", ".ext". The extension starts at the last
// dot of the last component; a part too long for its buffer is cut short.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
    std::string_view rest = path ? path : "";
    std::string_view drivePart;
    if (rest.size() >= 2 && rest[1] == ':') {
        drivePart = rest.substr(0, 2);
        rest.remove_prefix(2);
    }
    size_t sep = rest.find_last_of("\\/");
    std::string_view dirPart = sep == std::string_view::npos ? std::string_view() : rest.substr(0, sep + 1);
    std::string_view name = sep == std::string_view::npos ? rest : rest.substr(sep + 1);
    size_t dot = name.rfind('.');
    std::string_view extPart = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    std::string_view fnamePart = dot == std::string_view::npos ? name : name.substr(0, dot);
    CopyPart(drivePart, drive, _MAX_DRIVE);
    CopyPart(dirPart, dir, _MAX_DIR);
    CopyPart(fnamePart, fname, _MAX_FNAME);
    CopyPart(extPart, ext, _MAX_EXT);
}

// The reverse: the drive's letter gets its colon, the folder its closing backslash and the
// extension its dot when they lack them; null or empty parts are left out.
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext) {
    if (!path) return;
    std::string out;
    if (drive && *drive) {
        out += drive[0];
        out += ':';
    }
    if (dir && *dir) {
        out += dir;
        if (!IsSep(out.back())) out += '\\';
    }
    if (fname) out += fname;
    if (ext && *ext) {
        if (ext[0] != '.') out += '.';
        out += ext;
    }
    CopyPart(out, path, _MAX_PATH);
}

// Modes 0 (exists), 2 (writable), 4 (readable) and 6; a folder is always readable and writable.
int _access(const char* path, int mode) {
    if (!path || (mode & ~6) != 0) {
        errno = EINVAL;
        return -1;
    }
    if (!FileOperationAllowed()) {
        errno = EIO;
        return -1;
    }
    struct stat st;
    if (::stat(HostPath(path).c_str(), &st) != 0) {
        errno = ENOENT;
        return -1;
    }
    if ((mode & 2) && ReadOnlyFile(st)) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

// 1 = A ... 26 = Z. Another drive becomes current at its root; the current drive stays where it is.
int _chdrive(int drive) {
    if (drive < 1 || drive > 26) {
        errno = EACCES;
        return -1;
    }
    if (!FileOperationAllowed()) {
        errno = EIO;
        return -1;
    }
    char letter = static_cast<char>('A' + drive - 1);
    if (letter == CurrentDriveLetter()) return 0;
    std::string root = DataRoot() + "/drives/" + static_cast<char>(std::tolower(letter));
    if (::chdir(root.c_str()) != 0) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

int _getdrive() {
    return CurrentDriveLetter() - 'A' + 1;
}

// As Windows fills it: the drive number (0 = A) as device, no inode, the owner's permission bits
// copied to group and others, and the creation time as st_ctime.
int _stat(const char* path, struct _stat32* buffer) {
    if (!path || !buffer) {
        errno = EINVAL;
        return -1;
    }
    if (std::strpbrk(path, "*?")) {
        errno = ENOENT;
        return -1;
    }
    if (!FileOperationAllowed()) {
        errno = EIO;
        return -1;
    }
    std::string host = HostPath(path);
    struct stat st;
    FileTimes times;
    if (::stat(host.c_str(), &st) != 0 || !ReadFileTimes(host, -1, times)) {
        errno = ENOENT;
        return -1;
    }
    char letter = std::strlen(path) >= 2 && path[1] == ':'
                      ? static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])))
                      : CurrentDriveLetter();
    unsigned mode = _S_IREAD;
    if (S_ISDIR(st.st_mode)) {
        mode |= _S_IFDIR | _S_IWRITE | _S_IEXEC;
    } else {
        mode |= _S_IFREG;
        if (!ReadOnlyFile(st)) mode |= _S_IWRITE;
        if (Executable(path)) mode |= _S_IEXEC;
    }
    mode |= (mode & 0700) >> 3 | (mode & 0700) >> 6;

    std::memset(buffer, 0, sizeof *buffer);
    buffer->st_dev = buffer->st_rdev =
        letter >= 'A' && letter <= 'Z' ? static_cast<unsigned>(letter - 'A') : 0;
    buffer->st_mode = static_cast<unsigned short>(mode);
    buffer->st_nlink = 1;
    buffer->st_size = S_ISDIR(st.st_mode) ? 0 : static_cast<long>(st.st_size);
    buffer->st_atime_ = UnixSeconds(times.access);
    buffer->st_mtime_ = UnixSeconds(times.write);
    buffer->st_ctime_ = UnixSeconds(times.creation);
    return 0;
}

FILE* _fsopen(const char* filename, const char* mode, int shflag) {
    if (!filename || !mode || !*mode) {
        errno = EINVAL;
        return nullptr;
    }
    DWORD share;
    switch (shflag) {
    case _SH_DENYRW:
        share = 0;
        break;
    case _SH_DENYWR:
        share = FILE_SHARE_READ;
        break;
    case _SH_DENYRD:
        share = FILE_SHARE_WRITE;
        break;
    case _SH_DENYNO:
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    // The host's mode: r, w or a, '+' and 'b'; Windows' 't', 'c', 'n', 'S', 'R', 'T', 'D' and
    // ",ccs=..." mean nothing here.
    std::string hostMode;
    bool text = true;
    for (const char* c = mode; *c && *c != ','; ++c) {
        if (std::strchr("rwa+b", *c)) hostMode += *c;
        if (*c == 'b') text = false;
        if (*c == 't') text = true;
    }
    if (hostMode.empty() || !std::strchr("rwa", hostMode[0])) {
        errno = EINVAL;
        return nullptr;
    }
    if (!FileOperationAllowed()) {
        errno = EIO;
        return nullptr;
    }
    bool update = hostMode.find('+') != std::string::npos;
    DWORD access = hostMode[0] == 'r' ? GENERIC_READ : GENERIC_WRITE;
    if (update) access = GENERIC_READ | GENERIC_WRITE;
    std::string host = HostPath(filename);
    struct stat st;
    bool existed = ::stat(host.c_str(), &st) == 0;
    if (existed && (access & GENERIC_WRITE) && ReadOnlyFile(st)) {
        errno = EACCES;
        return nullptr;
    }
    if (!ShareAllows(host, access, share)) {
        errno = EACCES;
        return nullptr;
    }
    FILE* stream = std::fopen(host.c_str(), hostMode.c_str());
    if (stream && existed) SweepFolderOnce(host); // as CreateFile does
    return text && stream ? OpenTextStream(stream, hostMode.c_str()) : stream;
}

FILE* WinFopen(const char* filename, const char* mode) {
    return _fsopen(filename, mode, _SH_DENYNO);
}
