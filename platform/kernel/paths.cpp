// The data root and the path mapper between the system's paths and the host's.
#include "detail/aside.h"
#include "detail/storefile.h"
#include "win32/standin.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <vector>
#include <dirent.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace standin {
namespace {

std::mutex g_rootLock;
std::string g_root;
bool g_rootReady = false;

std::string DefaultRoot() {
    if (const char* env = std::getenv("SUITE_DATA_ROOT"); env && *env) return env;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/zelta-suite";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/zelta-suite";
    return "/tmp/zelta-suite";
}

bool IsSep(char c) {
    return c == '\\' || c == '/';
}

bool SameFolded(const std::string& a, const std::string& b) {
    std::string x = Utf8ToCp1252(a), y = Utf8ToCp1252(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (FoldCp1252(static_cast<unsigned char>(x[i])) != FoldCp1252(static_cast<unsigned char>(y[i])))
            return false;
    return true;
}

bool Exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// Finds `name` in `dir`, exactly or else ignoring case; empty when absent.
std::string FindEntry(const std::string& dir, const std::string& name) {
    std::string exact = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
    if (Exists(exact)) return name;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = ::readdir(d)) {
        std::string entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        if (SameFolded(entry, name)) {
            found = entry;
            break;
        }
    }
    ::closedir(d);
    return found;
}

std::string Join(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    if (base.back() == '/') return base + name;
    return base + "/" + name;
}

// The international settings a (US English) Windows installation writes to WIN.INI; programs
// read their date and time formats from them.
constexpr const char kIntlDefaults[] = "[intl]\r\n"
                                       "iCountry=1\r\n"
                                       "sCountry=United States\r\n"
                                       "sLanguage=enu\r\n"
                                       "sList=,\r\n"
                                       "iMeasure=1\r\n"
                                       "sDecimal=.\r\n"
                                       "sThousand=,\r\n"
                                       "iDigits=2\r\n"
                                       "iLZero=1\r\n"
                                       "iNegNumber=1\r\n"
                                       "sCurrency=$\r\n"
                                       "iCurrency=0\r\n"
                                       "iCurrDigits=2\r\n"
                                       "iNegCurr=0\r\n"
                                       "iDate=0\r\n"
                                       "sDate=/\r\n"
                                       "sShortDate=M/d/yy\r\n"
                                       "sLongDate=dddd, MMMM dd, yyyy\r\n"
                                       "iTime=0\r\n"
                                       "iTLZero=0\r\n"
                                       "sTime=:\r\n"
                                       "s1159=AM\r\n"
                                       "s2359=PM\r\n";

bool HasIntlSection(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] != '[') continue;
        std::string name = line.substr(first + 1, 4);
        bool intl = name.size() == 4;
        for (size_t i = 0; intl && i < 4; ++i)
            intl = std::tolower(static_cast<unsigned char>(name[i])) == "intl"[i];
        if (intl && line.size() > first + 5 && line[first + 5] == ']') return true;
    }
    return false;
}

// WIN.INI gets the [intl] section when it has none: changed under its change lock and saved as
// every profile file is, so that a link stays a link, the file keeps its mode and owner, and a
// full disk leaves it as it was.
void InstallIntl(const std::string& windows) {
    std::string entry = FindEntry(windows, "win.ini");
    std::string path = Join(windows, entry.empty() ? "win.ini" : entry);
    for (int round = 0; round < 8; ++round) {
        ChangeLock lock(path);
        if (lock.error()) return;
        std::string text;
        char buffer[4096];
        ssize_t n;
        while (lock.fd() >= 0 && (n = ::read(lock.fd(), buffer, sizeof buffer)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return;
            text.append(buffer, static_cast<size_t>(n));
        }
        if (HasIntlSection(text)) return;
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        text += kIntlDefaults;
        int err = 0;
        if (WriteChangedFile(lock, text, "ini", err) || err != EEXIST) return;
    }
}

// The folders every installation has: drive C with its Windows, system and temporary folders,
// and WIN.INI's international settings. A folder already there under another case is kept (names
// are found without regard to case).
void LayOut(const std::string& root) {
    std::string windows;
    for (const char* sub : {"drives/c/windows/system", "drives/c/temp", "registry", "unc"}) {
        std::string dir = root;
        std::error_code ec;
        fs::create_directories(dir, ec);
        for (const auto& part : fs::path(sub)) {
            std::string entry = FindEntry(dir, part.string());
            dir = Join(dir, entry.empty() ? part.string() : entry);
            if (entry.empty()) ::mkdir(dir.c_str(), 0777);
            if (part == "windows") windows = dir;
        }
    }
    if (!windows.empty()) InstallIntl(windows);
}

// Appends components to base. `floor` is the prefix that ".." never climbs above (a drive root);
// empty for POSIX paths.
//
// Under the data root's drives names are Windows names: converted from cp1252 (done by the
// caller) and found without regard to case while the components exist. Elsewhere a name is the
// file the user typed: exact case, UTF-8 as is. Only a name that is no UTF-8 at all and names no
// file as it stands is taken for one the program made in its own code page (typed in a dialog)
// and converted.
std::vector<std::string> Split(std::string_view text);

bool ValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80             ? 1
                   : (c & 0xE0) == 0xC0 ? 2
                   : (c & 0xF0) == 0xE0 ? 3
                   : (c & 0xF8) == 0xF0 ? 4
                                        : 0;
        if (n == 0 || i + n > s.size() || (n == 2 && c < 0xC2)) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

std::string Resolve(std::string base, const std::vector<std::string>& relative, const std::string& floor,
                    bool windowsNames) {
    std::vector<std::string> parts;
    if (!floor.empty() && base.size() > floor.size() && base.compare(0, floor.size(), floor) == 0) {
        parts = Split(std::string_view(base).substr(floor.size())); // ".." may climb the base too
        base = floor;
    }
    parts.insert(parts.end(), relative.begin(), relative.end());
    std::vector<std::string> stack;
    for (const std::string& part : parts) {
        if (part.empty() || part == ".") continue;
        if (part == ".." && !floor.empty()) {
            if (!stack.empty()) stack.pop_back();
            continue;
        }
        stack.push_back(part);
    }
    bool resolving = true;
    for (const std::string& part : stack) {
        if (!windowsNames) {
            bool asTyped = ValidUtf8(part) || Exists(Join(base, part));
            base = Join(base, asTyped ? part : Cp1252ToUtf8(part));
            continue;
        }
        if (resolving && part != "..") {
            std::string entry = FindEntry(base, part);
            if (!entry.empty()) {
                base = Join(base, entry);
                continue;
            }
            resolving = false;
        }
        base = Join(base, part);
    }
    return base;
}

std::vector<std::string> Split(std::string_view text) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : text) {
        if (IsSep(c)) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

std::string DriveRoot(char letter) {
    return DataRoot() + "/drives/" + static_cast<char>(FoldCp1252(static_cast<unsigned char>(letter)));
}

// The drive of the current directory when it lies on one, else 'c'.
char CurrentDrive(std::string* cwdOut) {
    char buf[4096];
    std::string cwd = ::getcwd(buf, sizeof buf) ? buf : "/";
    if (cwdOut) *cwdOut = cwd;
    std::string prefix = DataRoot() + "/drives/";
    if (cwd.compare(0, prefix.size(), prefix) == 0 && cwd.size() > prefix.size()) return cwd[prefix.size()];
    return 'c';
}

} // namespace

const std::string& DataRoot() {
    std::lock_guard<std::mutex> g(g_rootLock);
    if (g_root.empty()) g_root = DefaultRoot();
    if (!g_rootReady) {
        LayOut(g_root);
        g_rootReady = true;
    }
    return g_root;
}

void SetDataRoot(const std::string& hostPath) {
    std::lock_guard<std::mutex> g(g_rootLock);
    g_root = hostPath;
    while (g_root.size() > 1 && g_root.back() == '/')
        g_root.pop_back();
    g_rootReady = false;
}

std::string HostPath(std::string_view systemPath) {
    std::string_view text = systemPath;
    if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') {
        char letter = text[0];
        std::string rest = Cp1252ToUtf8(text.substr(2));
        std::string root = DriveRoot(letter);
        std::string cwd;
        bool relative = rest.empty() || !IsSep(rest[0]);
        if (relative &&
            CurrentDrive(&cwd) == static_cast<char>(FoldCp1252(static_cast<unsigned char>(letter))))
            root = cwd; // "C:file" is relative to C:'s current folder
        return Resolve(root, Split(rest), DriveRoot(letter), true);
    }
    if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') {
        return Resolve(DataRoot() + "/unc", Split(Cp1252ToUtf8(text.substr(2))), DataRoot() + "/unc", true);
    }
    if (!text.empty() && text[0] == '\\') {
        char letter = CurrentDrive(nullptr);
        return Resolve(DriveRoot(letter), Split(Cp1252ToUtf8(text)), DriveRoot(letter), true);
    }
    if (!text.empty() && text[0] == '/') {
        return Resolve("/", Split(text), "", false);
    }
    // Relative: to the current folder, with Windows names when that lies on a drive.
    std::string cwd;
    char letter = CurrentDrive(&cwd);
    bool onDrive = cwd.compare(0, DriveRoot(letter).size(), DriveRoot(letter)) == 0;
    if (!onDrive) return Resolve(cwd, Split(text), "", false);
    return Resolve(cwd, Split(Cp1252ToUtf8(text)), DriveRoot(letter), true);
}

bool OnWindowsSide(std::string_view hostPath) {
    const std::string& root = DataRoot();
    for (const char* side : {"/drives/", "/unc/"}) {
        std::string prefix = root + side;
        if (hostPath.size() > prefix.size() && hostPath.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

std::string SystemPath(std::string_view hostPath) {
    std::string host(hostPath);
    std::string drives = DataRoot() + "/drives/";
    std::string unc = DataRoot() + "/unc/";
    std::string out;
    if (host.compare(0, drives.size(), drives) == 0 && host.size() > drives.size()) {
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(host[drives.size()])));
        std::string rest = host.substr(drives.size() + 1);
        out = std::string(1, letter) + ":" + (rest.empty() ? "/" : rest);
    } else if (host.compare(0, unc.size(), unc) == 0) {
        out = "//" + host.substr(unc.size());
    } else {
        return host; // a POSIX path names its files as they are
    }
    for (char& c : out)
        if (c == '/') c = '\\';
    return Utf8ToCp1252(out);
}

} // namespace standin
