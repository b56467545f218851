// The private profile calls and their WIN.INI forms over the line model of inifile.
#include "detail/raise.h"
#include "win32/profile.h"
#include "win32/kernel.h"

#include "detail/aside.h"
#include "detail/files.h"
#include "detail/storefile.h"
#include "inifile.h"

#include <cstring>
#include <sys/stat.h>

using namespace standin;
using namespace standin::profile;

namespace {

// A single string into the caller's buffer, cut to nSize - 1 characters.
DWORD FillString(std::string_view s, LPSTR buffer, DWORD nSize) {
    if (!buffer || nSize == 0) return 0;
    size_t n = std::min<size_t>(s.size(), nSize - 1);
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// Strings each NUL-terminated, then one more NUL. The result counts every character but the
// last NUL; a list that does not fit is cut to nSize - 2 characters and two NULs.
DWORD FillList(const std::vector<std::string>& items, LPSTR buffer, DWORD nSize) {
    if (!buffer || nSize == 0) return 0;
    std::string packed;
    for (const std::string& item : items) {
        packed += item;
        packed += '\0';
    }
    if (packed.size() + 1 <= nSize) {
        std::memcpy(buffer, packed.data(), packed.size());
        buffer[packed.size()] = '\0';
        if (packed.empty() && nSize >= 2) buffer[1] = '\0';
        return static_cast<DWORD>(packed.size());
    }
    if (nSize < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, packed.data(), nSize - 2);
    buffer[nSize - 2] = '\0';
    buffer[nSize - 1] = '\0';
    return nSize - 2;
}

void AddUnique(std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (SameNameNoCase(n, name)) return;
    names.push_back(name);
}

std::vector<std::string> SectionNames(const std::vector<IniLine>& lines) {
    std::vector<std::string> names;
    for (const IniLine& line : lines)
        if (line.kind == IniLine::kSection) AddUnique(names, line.name);
    return names;
}

std::vector<std::string> KeyNames(const std::vector<IniLine>& lines, std::string_view section) {
    std::vector<std::string> names;
    Span span;
    if (!FindSection(lines, section, span)) return names;
    for (size_t i = span.header + 1; i < span.end; ++i)
        if (lines[i].kind == IniLine::kEntry) AddUnique(names, lines[i].name);
    return names;
}

std::vector<std::string> SectionEntries(const std::vector<IniLine>& lines, std::string_view section) {
    std::vector<std::string> entries;
    Span span;
    if (!FindSection(lines, section, span)) return entries;
    for (size_t i = span.header + 1; i < span.end; ++i) {
        const IniLine& line = lines[i];
        if (line.kind != IniLine::kEntry) continue;
        entries.push_back(line.hasEquals ? line.name + "=" + line.value : line.name);
    }
    return entries;
}

// The value of an entry as a read gives it; false when the section or key is missing.
bool Lookup(const std::vector<IniLine>& lines, std::string_view section, std::string_view key,
            std::string& out) {
    Span span;
    if (!FindSection(lines, section, span)) return false;
    size_t i = FindEntry(lines, span, key);
    if (i == std::string::npos) return false;
    out = Unquote(lines[i].value);
    return true;
}

// Loads the file for a change, as it is on the disk now (call under its ChangeLock); false (last
// error set) when it exists but cannot be read.
bool LoadForChange(const std::string& path, std::vector<IniLine>& lines) {
    bool readable = true;
    lines = LoadFile(path, &readable, true);
    if (!readable) return Fail(ERROR_ACCESS_DENIED);
    return true;
}

// A change is read, made and written under the file's change lock, so that processes changing
// one file at once keep each other's changes, as the registry's hives do; a writer that cannot
// take the lock fails and says why, it never writes unlocked. `edit` makes the change on the
// lines and answers whether anything changed.
template <class Edit> BOOL ChangeFile(const std::string& path, Edit edit) {
    constexpr int kMostRounds = 64; // a file removed and made again under every change
    if (path.empty()) return Fail(ERROR_INVALID_PARAMETER);
    for (int round = 0; round < kMostRounds; ++round) {
        ChangeLock lock(path);
        if (lock.error()) return lock.error() == EISDIR ? Fail(ERROR_ACCESS_DENIED) : FailErrno(lock.error());
        std::vector<IniLine> lines;
        if (!LoadForChange(path, lines)) return FALSE;
        if (!edit(lines)) return TRUE;
        int err = 0;
        if (SaveFile(path, lock, lines, err)) return TRUE;
        if (err != EEXIST) return FailErrno(err == ENOENT ? ENOTDIR : err); // a missing folder is a bad path
    }
    return Fail(ERROR_SHARING_VIOLATION);
}

void EraseLines(std::vector<IniLine>& lines, size_t from, size_t to) {
    lines.erase(lines.begin() + static_cast<ptrdiff_t>(from), lines.begin() + static_cast<ptrdiff_t>(to));
}

// Where a new entry of the section goes: after its last entry, else right after its header,
// so the blank lines and comments that lead into the next section stay with it.
size_t InsertionPoint(const std::vector<IniLine>& lines, const Span& span) {
    size_t at = span.header + 1;
    for (size_t i = span.header + 1; i < span.end; ++i)
        if (lines[i].kind == IniLine::kEntry) at = i + 1;
    return at;
}

BOOL WriteEntry(const std::string& path, std::string_view section, LPCSTR key, LPCSTR value) {
    return ChangeFile(path, [&](std::vector<IniLine>& lines) {
        Span span;
        bool haveSection = FindSection(lines, section, span);
        if (!key) { // delete the section
            if (!haveSection) return false;
            EraseLines(lines, span.header, span.end);
            return true;
        }
        std::string_view keyName = TrimBlanks(key);
        size_t entry = haveSection ? FindEntry(lines, span, keyName) : std::string::npos;
        if (!value) { // delete the key
            if (entry == std::string::npos) return false;
            EraseLines(lines, entry, entry + 1);
            return true;
        }
        if (entry != std::string::npos) {
            std::string text = lines[entry].name + "=" + value;
            if (lines[entry].text == text) return false;
            lines[entry] = ParseLine(text);
        } else if (haveSection) {
            lines.insert(lines.begin() + static_cast<ptrdiff_t>(InsertionPoint(lines, span)),
                         ParseLine(std::string(keyName) + "=" + value));
        } else {
            lines.push_back(ParseLine("[" + std::string(TrimBlanks(section)) + "]"));
            lines.push_back(ParseLine(std::string(keyName) + "=" + value));
        }
        return true;
    });
}

BOOL WriteSection(const std::string& path, std::string_view section, LPCSTR strings) {
    std::vector<IniLine> entries;
    for (const char* p = strings; p && *p; p += std::strlen(p) + 1)
        entries.push_back(ParseLine(p));
    return ChangeFile(path, [&](std::vector<IniLine>& lines) {
        Span span;
        bool haveSection = FindSection(lines, section, span);
        if (!strings) {
            if (!haveSection) return false;
            EraseLines(lines, span.header, span.end);
            return true;
        }
        if (!haveSection) {
            lines.push_back(ParseLine("[" + std::string(TrimBlanks(section)) + "]"));
            lines.insert(lines.end(), entries.begin(), entries.end());
            return true;
        }
        // The old entries and what lies between them go; what follows the last one stays.
        size_t from = span.header + 1;
        EraseLines(lines, from, InsertionPoint(lines, span));
        lines.insert(lines.begin() + static_cast<ptrdiff_t>(from), entries.begin(), entries.end());
        return true;
    });
}

// Leading decimal digits with an optional sign; 0 without digits.
UINT ParseInt(std::string_view s) {
    s = TrimBlanks(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    uint32_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    return negative ? 0u - n : n;
}

// A key that would not read back as itself: one that reads as a section header or a comment,
// one with '=' (the rest would read as its value) or one that breaks its line.
bool KeyReadsBack(std::string_view key) {
    std::string_view name = TrimBlanks(key);
    if (!name.empty() && (name.front() == '[' || name.front() == ';')) return false;
    return name.find_first_of("=\r\n") == std::string_view::npos;
}

// Windows answers a read of a missing file, section or key with the default and this code.
void NoteMissing() {
    SetLastError(ERROR_FILE_NOT_FOUND);
}

bool FileThere(const std::string& hostPath) {
    struct stat st;
    return !hostPath.empty() && ::stat(hostPath.c_str(), &st) == 0;
}

} // namespace

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName) {
    if (!lpReturnedString || nSize == 0) return 0;
    std::string path = ProfileHostPath(lpFileName);
    std::vector<IniLine> lines = LoadFile(path);
    if (!FileThere(path)) NoteMissing();
    if (!lpAppName) return FillList(SectionNames(lines), lpReturnedString, nSize);
    if (!lpKeyName) return FillList(KeyNames(lines, lpAppName), lpReturnedString, nSize);
    std::string value;
    if (Lookup(lines, lpAppName, lpKeyName, value)) return FillString(value, lpReturnedString, nSize);
    NoteMissing();
    // The default loses its trailing blanks.
    std::string_view fallback = lpDefault ? lpDefault : "";
    while (!fallback.empty() && fallback.back() == ' ')
        fallback.remove_suffix(1);
    return FillString(fallback, lpReturnedString, nSize);
}

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
    if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
    std::string value;
    if (!Lookup(LoadFile(ProfileHostPath(lpFileName)), lpAppName, lpKeyName, value)) {
        NoteMissing();
        return static_cast<UINT>(nDefault);
    }
    if (value.empty()) return static_cast<UINT>(nDefault);
    return ParseInt(value);
}

DWORD GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
    if (!lpReturnedString || nSize == 0) return 0;
    if (!lpAppName) return FillList({}, lpReturnedString, nSize);
    return FillList(SectionEntries(LoadFile(ProfileHostPath(lpFileName)), lpAppName), lpReturnedString,
                    nSize);
}

DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName) {
    if (!lpszReturnBuffer || nSize == 0) return 0;
    return FillList(SectionNames(LoadFile(ProfileHostPath(lpFileName))), lpszReturnBuffer, nSize);
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
    if (!lpAppName) {
        if (!lpKeyName && !lpString) { // flush: every later read goes to the file again
            ForgetFiles();
            return TRUE;
        }
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (lpKeyName && lpString && !KeyReadsBack(lpKeyName)) return Fail(ERROR_INVALID_PARAMETER);
    return WriteEntry(ProfileHostPath(lpFileName), lpAppName, lpKeyName, lpString);
}

BOOL WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName) {
    if (!lpAppName) return Fail(ERROR_INVALID_PARAMETER);
    return WriteSection(ProfileHostPath(lpFileName), lpAppName, lpString);
}

DWORD GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                        DWORD nSize) {
    return GetPrivateProfileStringA(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, "WIN.INI");
}

UINT GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault) {
    return GetPrivateProfileIntA(lpAppName, lpKeyName, nDefault, "WIN.INI");
}

DWORD GetProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize) {
    return GetPrivateProfileSectionA(lpAppName, lpReturnedString, nSize, "WIN.INI");
}

BOOL WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString) {
    return WritePrivateProfileStringA(lpAppName, lpKeyName, lpString, "WIN.INI");
}

BOOL WriteProfileSectionA(LPCSTR lpAppName, LPCSTR lpString) {
    return WritePrivateProfileSectionA(lpAppName, lpString, "WIN.INI");
}
