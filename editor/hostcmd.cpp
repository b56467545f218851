// The host command line, read within its bounds: the three numbers by the scan, the two quoted
// strings by searching for the double quotes.
#include "hostcmd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The next quoted string from `p`: its text and the position after its closing quote.
bool NextQuoted(const char*& p, std::string* text) {
    const char* open = std::strchr(p, '"');
    if (!open) return false;
    const char* close = std::strchr(open + 1, '"');
    if (!close) return false;
    size_t length = static_cast<size_t>(close - open - 1);
    if (length >= kHostPathLimit) return false;
    text->assign(open + 1, length);
    p = close + 1;
    return true;
}

bool ScanNumber(const char*& p, long long* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE) return false;
    p = end;
    return true;
}

} // namespace

BOOL ParseHostCommandLine(const char* line, HostCommandLine* out) {
    if (!line || !out) return FALSE;
    HostCommandLine parsed;
    const char* p = line;
    long long window = 0, update = 0, third = 0;
    if (!ScanNumber(p, &window) || !ScanNumber(p, &update) || !ScanNumber(p, &third)) return FALSE;
    if (!NextQuoted(p, &parsed.filePath) || !NextQuoted(p, &parsed.title)) return FALSE;
    // %u reads a full unsigned number; the host's window is its low word.
    parsed.hostWindow =
        reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<unsigned long long>(window) & 0xFFFF));
    parsed.updateAllowed = static_cast<int>(update);
    parsed.thirdNumber = static_cast<int>(third);
    *out = std::move(parsed);
    return TRUE;
}

std::string ProfilePathFor(const std::string& albumFolder) {
    std::string path = albumFolder;
    if (path.size() > 3 && path.back() != '\\') path += '\\';
    return path + "ZELTAVW.INI";
}
