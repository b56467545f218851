// Reading profile lines, finding sections and entries, and the per-file cache.
#include "inifile.h"

#include "detail/storefile.h"

#include <map>
#include <mutex>

namespace standin::profile {

namespace {

// Turns the text of a profile file into line records and back, finds sections and entries by
// index, and caches parsed files by host path. LoadFile hands out a copy of the cached lines while
// the file's stamp still matches, and otherwise reads and parses the file again. SaveFile replaces
// both the file and its cached lines. The cache map is touched only under g_cacheLock. A caller
// that changes a file should load it fresh and save it under one ChangeLock, or it may overwrite
// another process's edit.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

struct CachedFile {
    FileStamp stamp;
    std::vector<IniLine> lines;
};

std::mutex g_cacheLock;
std::map<std::string, CachedFile> g_cache;

} // namespace

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A name from the file ends at a NUL: callers name sections and keys with C strings, so a name
// that went on past it could never be asked for, and would list as a different one.
std::string_view NameIn(std::string_view s) {
    // The cut comes before the trim: "Spaced \0\0" first becomes "Spaced " and then "Spaced".
    // Trimming first would stop at the NULs and leave the blank in the name.
    return TrimBlanks(s.substr(0, s.find('\0')));
}

IniLine ParseLine(std::string_view text) {
    IniLine line;
    line.text.assign(text);
    std::string_view t = TrimBlanks(text);
    if (t.empty()) {
        line.kind = IniLine::kBlank;
    } else if (t.front() == ';') {
        line.kind = IniLine::kComment;
    } else if (t.front() == '[') {
        line.kind = IniLine::kSection;
        size_t close = t.find(']');
        // For "[Config]" close is 7, so 6 characters are taken from index 1. Without a ']' the
        // rest of the line is the name.
        line.name.assign(
            NameIn(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
    } else {
        line.kind = IniLine::kEntry;
        size_t eq = t.find('=');
        line.hasEquals = eq != std::string_view::npos;
        line.name.assign(NameIn(t.substr(0, eq)));
        // The first '=' splits the line, so "a=b=c" gives the value "b=c".
        if (line.hasEquals) line.value.assign(TrimBlanks(t.substr(eq + 1)));
    }
    return line;
}

std::vector<IniLine> ParseText(std::string_view text) {
    std::vector<IniLine> lines;
    // A final line end adds no blank line: "a\nb\n" gives two lines, as does "a\nb".
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(ParseLine(line));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

std::string JoinLines(const std::vector<IniLine>& lines) {
    std::string out;
    for (const IniLine& line : lines) {
        out += line.text;
        out += "\r\n";
    }
    return out;
}

// The first section of that name wins, and later ones with the same name are not reached. With a
// header at index 1 and the next at 13, the span is 1 to 13, which includes comments and blanks
// before the next header. On false, span is left as it was.
bool FindSection(const std::vector<IniLine>& lines, std::string_view name, Span& span) {
    std::string_view want = TrimBlanks(name);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != IniLine::kSection || !SameNameNoCase(lines[i].name, want)) continue;
        span.header = i;
        span.end = i + 1;
        while (span.end < lines.size() && lines[span.end].kind != IniLine::kSection)
            ++span.end;
        return true;
    }
    return false;
}

size_t FindEntry(const std::vector<IniLine>& lines, const Span& span, std::string_view key) {
    std::string_view want = TrimBlanks(key);
    for (size_t i = span.header + 1; i < span.end; ++i)
        if (lines[i].kind == IniLine::kEntry && SameNameNoCase(lines[i].name, want)) return i;
    return std::string::npos;
}

std::string Unquote(const std::string& value) {
    // The size check keeps a value that is one lone quote, which would otherwise pair with itself.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::vector<IniLine> LoadFile(const std::string& hostPath, bool* readable, bool fresh) {
    if (readable) *readable = true;
    if (hostPath.empty()) return {};
    std::lock_guard<std::mutex> g(g_cacheLock);
    // The stamp is taken before the read. If the file is replaced in between, the cache holds the
    // older stamp and the next load reads again.
    FileStamp stamp = StampOf(hostPath);
    auto it = g_cache.find(hostPath);
    if (!fresh && it != g_cache.end() && it->second.stamp == stamp) return it->second.lines;
    if (!stamp.exists) {
        g_cache.erase(hostPath);
        return {};
    }
    std::string bytes;
    int err = 0;
    if (!ReadWholeFile(hostPath, bytes, err)) {
        g_cache.erase(hostPath);
        // ENOENT here means the file vanished after it was stamped, which counts as missing, not
        // as unreadable.
        if (readable) *readable = err == ENOENT;
        return {};
    }
    CachedFile& cached = g_cache[hostPath];
    cached.stamp = stamp;
    cached.lines = ParseText(bytes);
    return cached.lines;
}

bool SaveFile(const std::string& hostPath, const ChangeLock& lock, const std::vector<IniLine>& lines,
              int& err) {
    std::lock_guard<std::mutex> g(g_cacheLock);
    // Dropped before the write, so after a failed one the next load goes to the disk.
    g_cache.erase(hostPath);
    // The temporary's name is short whatever the file's, so the longest names take changes too.
    if (!WriteChangedFile(lock, JoinLines(lines), "ini", err)) return false;
    CachedFile& cached = g_cache[hostPath];
    cached.stamp = StampOf(hostPath);
    cached.lines = lines;
    return true;
}

void ForgetFiles() {
    std::lock_guard<std::mutex> g(g_cacheLock);
    g_cache.clear();
}

std::string ProfileHostPath(const char* fileName) {
    std::string name = fileName ? fileName : "WIN.INI";
    if (name.empty()) return {};
    if (name.find_first_of("\\/:") == std::string::npos) return HostPath("C:\\WINDOWS\\" + name);
    return HostPath(name);
}

} // namespace standin::profile
