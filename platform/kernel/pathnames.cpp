// Path names as the system sees them: full path names (lexical, as Windows forms them), the
// current folder, and the small helpers the file modules share (case folding of names, handing
// strings back by Windows' buffer rule). The mapping to host paths is the path mapper's.
#include "detail/raise.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "detail/files.h"
#include "files_internal.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace standin;

namespace {

// Forms full path names by text alone and serves the current-folder calls from the host's own
// working directory. FullSystemPath picks a prefix by the shape of the name (drive, UNC, root or
// relative) and Normalise joins the rest to it; GetFullPathNameA then hands the result back
// through CopyOut. No copy of the current folder is kept: it is read from the host at each use, so
// SetCurrentDirectoryA changes how later relative names come out.
bool IsSep(char c) {
    return c == '\\' || c == '/';
}

std::string HostCurrentFolder() {
    // The buffer doubles while getcwd reports ERANGE, so a deep folder still fits; another
    // failure, such as a folder that has been removed, gives "/".
    std::vector<char> buf(4096);
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return "/";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

// Resolves "." and ".." in `rest` lexically and joins it to `prefix` (which ends with its
// separator); the first `floor` components (a UNC server and share) are never climbed above.
std::string Normalise(const std::string& prefix, std::string_view rest, char sep, size_t floor,
                      bool trailing) {
    std::vector<std::string> stack;
    std::string part;
    auto flush = [&] {
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            // With floor 2, "server\share\..\x" keeps its first two parts and gives
            // "server\share\x". With floor 0 a ".." at the root is simply dropped.
            if (stack.size() > floor) stack.pop_back();
        } else {
            stack.push_back(part);
        }
        part.clear();
    };
    for (char c : rest) {
        if (IsSep(c))
            flush();
        else
            part += c;
    }
    flush();
    std::string out = prefix;
    for (size_t i = 0; i < stack.size(); ++i) {
        if (i) out += sep;
        out += stack[i];
    }
    // The prefix already ends with a separator, so nothing is added when no component is left:
    // "C:\a\..\" gives "C:\".
    if (trailing && !stack.empty()) out += sep;
    return out;
}

} // namespace

namespace standin {

unsigned char UpperCp1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    // The accented small letters lie 32 above their capitals (0xE9 folds to 0xC9); 0xF7 is the
    // division sign and has no case.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0x9A || c == 0x9C || c == 0x9E) return c - 16;
    if (c == 0xFF) return 0x9F;
    return c;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperCp1252(static_cast<unsigned char>(a[i])) != UpperCp1252(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

DWORD CopyOut(const std::string& text, char* buffer, DWORD size) {
    // The buffer must also hold the closing null. For "C:\" a size of 3 copies nothing and returns
    // 4, the size needed; a size of 4 copies and returns 3, the length without the null.
    if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

std::string CurrentSystemFolder() {
    return SystemPath(HostCurrentFolder());
}

char CurrentDriveLetter() {
    std::string cwd = HostCurrentFolder();
    std::string drives = DataRoot() + "/drives/";
    // The component after "drives/" must be a single character: "drives/d/games" gives 'D', while
    // "drives/data" falls through to 'C'.
    if (cwd.size() > drives.size() && cwd.compare(0, drives.size(), drives) == 0 &&
        (cwd.size() == drives.size() + 1 || cwd[drives.size() + 1] == '/'))
        return static_cast<char>(std::toupper(static_cast<unsigned char>(cwd[drives.size()])));
    return 'C';
}

std::string FullSystemPath(std::string_view name) {
    std::string text(name);
    bool trailing = !text.empty() && IsSep(text.back());
    bool letter = text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';

    if (letter && text.size() >= 3 && IsSep(text[2])) // "X:\dir"
        return Normalise(text.substr(0, 2) + "\\", std::string_view(text).substr(3), '\\', 0, trailing);
    if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') // "\\server\share\dir"
        return Normalise("\\\\", std::string_view(text).substr(2), '\\', 2, trailing);
    if (!text.empty() && text[0] == '\\') // "\dir" on the current drive
        return Normalise(std::string(1, CurrentDriveLetter()) + ":\\", std::string_view(text).substr(1), '\\',
                         0, trailing);
    if (!text.empty() && text[0] == '/') // POSIX passes through
        return Normalise("/", std::string_view(text).substr(1), '/', 0, trailing);

    std::string base = CurrentSystemFolder();
    std::string relative = text;
    if (letter) {
        // "X:name" is relative to X's current folder when X is the current drive, else to its root.
        relative = text.substr(2);
        // In C:\temp, "C:a.txt" keeps the base and becomes "C:\temp\a.txt", while "D:a.txt"
        // becomes "D:\a.txt". The test of the base matters when the current folder is a POSIX or
        // UNC one: CurrentDriveLetter still answers 'C' there, but the base has no drive to build
        // on.
        if (std::toupper(static_cast<unsigned char>(text[0])) != CurrentDriveLetter() || base.size() < 3 ||
            base[1] != ':')
            base = text.substr(0, 2) + "\\";
    }
    // At a drive's root the base adds an empty component here, which Normalise drops.
    if (base.size() >= 3 && base[1] == ':')
        return Normalise(base.substr(0, 3), base.substr(3) + "\\" + relative, '\\', 0, trailing);
    if (base.size() >= 2 && base[0] == '\\' && base[1] == '\\')
        return Normalise("\\\\", base.substr(2) + "\\" + relative, '\\', 2, trailing);
    std::string posix = relative;
    for (char& c : posix)
        if (c == '\\') c = '/';
    return Normalise("/", base.substr(1) + "/" + posix, '/', 0, trailing);
}

} // namespace standin

DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart) {
    if (lpFilePart) *lpFilePart = nullptr;
    if (!lpFileName || !*lpFileName) return Fail(ERROR_INVALID_NAME);
    std::string full = FullSystemPath(lpFileName);
    DWORD n = CopyOut(full, lpBuffer, nBufferLength);
    // CopyOut returns exactly the length only when it has copied, so the file part never points
    // into an unfilled buffer. A path ending in a separator names no file and leaves it null.
    if (n == full.size() && lpFilePart && !IsSep(full.back())) {
        size_t last = full.find_last_of("\\/");
        *lpFilePart = lpBuffer + (last == std::string::npos ? 0 : last + 1);
    }
    SetLastError(NO_ERROR);
    return n;
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    return CopyOut(CurrentSystemFolder(), lpBuffer, nBufferLength);
}

BOOL SetCurrentDirectoryA(LPCSTR lpPathName) {
    if (!lpPathName || !*lpPathName) return Fail(ERROR_INVALID_NAME);
    if (InjectedFileFailure()) return FALSE;
    std::string host = HostPath(lpPathName);
    struct stat st;
    // Checking with stat first lets a missing folder and a name that is not a folder give
    // different errors before chdir is tried.
    if (::stat(host.c_str(), &st) != 0) return Fail(MissingError(host));
    if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
    if (::chdir(host.c_str()) != 0) return FailErrno(errno);
    return TRUE;
}
