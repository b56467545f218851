// FindFirstFile / FindNextFile / FindClose: the entries of one folder whose names match a
// pattern with Windows' wildcard rules, with their attributes, sizes and times.
//
// Windows does not match `*` and `?` literally: before matching it rewrites the pattern into
// DOS wildcards, and we do the same:
//   `?`                      DOS_QM: one character, but none at a dot or at the end of the name
//                            (so "????" matches names of one to four characters without a dot);
//   `*` before a `.`         DOS_STAR: any characters short of the name's last dot;
//   `.` before `?`, `*` or at the end of the pattern
//                            DOS_DOT: a dot, or nothing at the end of the name
//                            (so "*.*" matches every name and "*." names without a dot).
// Letters compare without regard to case (cp1252). There are no short 8.3 names, so nothing
// matches through one. A folder's listing starts with "." and ".." except at a drive's root.
// The listing is read when the search starts; FindNextFile hands out that snapshot in order.
#include "detail/raise.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "detail/files.h"
#include "files_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

using namespace standin;

namespace {

enum : int { kStar = -1, kDosStar = -2, kDosQm = -3, kDosDot = -4 };

std::vector<int> DosPattern(std::string_view pattern) {
    std::vector<int> tokens;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (c == '?')
            tokens.push_back(kDosQm);
        else if (c == '*')
            tokens.push_back(next == '.' ? kDosStar : kStar);
        else if (c == '.' && (next == '?' || next == '*' || next == '\0'))
            tokens.push_back(kDosDot);
        else
            tokens.push_back(static_cast<unsigned char>(c));
    }
    return tokens;
}

class Matcher {
  public:
    Matcher(const std::vector<int>& tokens, std::string_view name)
        : tokens_(tokens), name_(name), lastDot_(name.rfind('.')),
          memo_((tokens.size() + 1) * (name.size() + 1), -1) {}

    bool Match() { return At(0, 0); }

  private:
    bool At(size_t p, size_t n) {
        signed char& known = memo_[p * (name_.size() + 1) + n];
        if (known < 0) known = Compute(p, n) ? 1 : 0;
        return known == 1;
    }

    bool Compute(size_t p, size_t n) {
        size_t end = name_.size();
        if (p == tokens_.size()) return n == end;
        int token = tokens_[p];
        switch (token) {
        case kStar:
            return At(p + 1, n) || (n < end && At(p, n + 1));
        case kDosStar:
            return At(p + 1, n) || (n < end && n != lastDot_ && At(p, n + 1));
        case kDosQm: {
            if (n < end && name_[n] != '.') return At(p + 1, n + 1);
            size_t q = p;
            while (q < tokens_.size() && tokens_[q] == kDosQm)
                ++q;
            return At(q, n);
        }
        case kDosDot:
            if (n < end && name_[n] == '.') return At(p + 1, n + 1);
            return n == end && At(p + 1, n);
        default:
            return n < end &&
                   UpperCp1252(static_cast<unsigned char>(name_[n])) ==
                       UpperCp1252(static_cast<unsigned char>(token)) &&
                   At(p + 1, n + 1);
        }
    }

    const std::vector<int>& tokens_;
    std::string_view name_;
    size_t lastDot_;
    std::vector<signed char> memo_;
};

struct FindObject : Object {
    std::vector<WIN32_FIND_DATAA> entries;
    size_t next = 0;
};

bool FillEntry(const std::string& hostPath, const std::string& name, WIN32_FIND_DATAA& out) {
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0 && ::lstat(hostPath.c_str(), &st) != 0) return false;
    std::memset(&out, 0, sizeof out);
    out.dwFileAttributes = AttributesFromStat(name, st);
    FileTimes times;
    if (ReadFileTimes(hostPath, -1, times)) {
        out.ftCreationTime = times.creation;
        out.ftLastAccessTime = times.access;
        out.ftLastWriteTime = times.write;
    }
    if (!S_ISDIR(st.st_mode)) {
        uint64_t size = static_cast<uint64_t>(st.st_size);
        out.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        out.nFileSizeLow = static_cast<DWORD>(size);
    }
    std::strncpy(out.cFileName, name.c_str(), MAX_PATH - 1);
    return true;
}

// Roots of drives, of UNC shares and of the host have no "." and ".." entries.
bool IsRootFolder(const std::string& host) {
    if (host == "/") return true;
    std::string system = SystemPath(host);
    if (system.size() == 3 && system[1] == ':') return true;
    if (system.size() > 2 && system[0] == '\\' && system[1] == '\\') {
        std::string_view rest = std::string_view(system).substr(2);
        if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
        return std::count(rest.begin(), rest.end(), '\\') <= 1;
    }
    return false;
}

bool ListOrder(const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
    auto rank = [](const char* name) {
        return std::strcmp(name, ".") == 0 ? 0 : std::strcmp(name, "..") == 0 ? 1 : 2;
    };
    int ra = rank(a.cFileName), rb = rank(b.cFileName);
    if (ra != rb) return ra < rb;
    for (size_t i = 0;; ++i) {
        unsigned char x = UpperCp1252(static_cast<unsigned char>(a.cFileName[i]));
        unsigned char y = UpperCp1252(static_cast<unsigned char>(b.cFileName[i]));
        if (x != y) return x < y;
        if (x == 0) return std::strcmp(a.cFileName, b.cFileName) < 0;
    }
}

} // namespace

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    if (!lpFileName || !lpFindFileData) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    if (InjectedFileFailure()) return INVALID_HANDLE_VALUE;
    std::string text = lpFileName;
    std::string folder, pattern;
    size_t cut = text.find_last_of("\\/");
    if (cut != std::string::npos) {
        folder = text.substr(0, cut + 1);
        pattern = text.substr(cut + 1);
    } else if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') {
        folder = text.substr(0, 2);
        pattern = text.substr(2);
    } else {
        pattern = text;
    }
    if (pattern.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    std::string host = HostPath(folder);
    if (host.empty()) host.push_back('.');
    DIR* dir = ::opendir(host.c_str());
    if (!dir) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    auto find = std::make_unique<FindObject>();
    std::vector<int> tokens = DosPattern(pattern);
    std::vector<std::string> names;
    if (!IsRootFolder(host)) names = {".", ".."};
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    // Names under the drives are Windows names; elsewhere they are handed out as they are, so
    // that each one opens its own file again.
    const bool windowsNames = OnWindowsSide(host + "/");
    for (const std::string& hostName : names) {
        std::string name = windowsNames ? Utf8ToCp1252(hostName) : hostName;
        if (!Matcher(tokens, name).Match()) continue;
        WIN32_FIND_DATAA data;
        if (FillEntry(host + "/" + hostName, name, data)) find->entries.push_back(data);
    }
    if (find->entries.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    std::sort(find->entries.begin(), find->entries.end(), ListOrder);
    *lpFindFileData = find->entries[0];
    find->next = 1;
    HANDLE h = HandleNew(std::move(find));
    if (!h) return Fail(ERROR_NOT_ENOUGH_MEMORY, INVALID_HANDLE_VALUE);
    SetLastError(NO_ERROR);
    return h;
}

BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
    FindObject* find = HandleGet<FindObject>(hFindFile);
    if (!find || !lpFindFileData) return Fail(ERROR_INVALID_HANDLE);
    if (InjectedFileFailure()) return FALSE;
    if (find->next >= find->entries.size()) return Fail(ERROR_NO_MORE_FILES);
    *lpFindFileData = find->entries[find->next++];
    return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
    if (!HandleGet<FindObject>(hFindFile)) return Fail(ERROR_INVALID_HANDLE);
    HandleDestroy(HandleValue(hFindFile));
    return TRUE;
}
