// String and path utilities: trimming, joining and splitting Windows paths, 8.3 checks, and
// making paths relative to a folder and back.
#include "utils.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Everything here works on the text of a path and never asks the file system whether it exists.
// Most results are built in a std::string and leave through CopyOut, which cuts them to a 260-byte
// buffer. To go from relative to absolute, FilePathMakeAbsolute joins folder and path,
// FilePathResolve sets the drive aside, and FilePathNormalize folds the dot components it gets
// from FilePathNextComponent. FilePathMakeRelative goes the other way by comparing lower-cased
// components. No state is kept between calls.
constexpr size_t kPath = 260;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsSep(char c) {
    return c == '\\' || c == '/';
}
bool HasDrive(const char* p) {
    return std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

// Longer text is cut to 259 bytes and still terminated. The source is a std::string, so a caller
// may pass the buffer its path came from as the output.
void CopyOut(char* output, const std::string& text) {
    size_t n = text.size() < kPath - 1 ? text.size() : kPath - 1;
    std::memcpy(output, text.data(), n);
    output[n] = '\0';
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trimmed(const char* text) {
    std::string s = text ? text : "";
    size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a]))
        ++a;
    while (b > a && IsBlank(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// The components after "X:\" (empty components kept, so "a\\b" is not valid 8.3).
std::vector<std::string> Components(const std::string& rest) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : rest) {
        if (IsSep(c)) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // A trailing separator adds no component: "app\bin\" and "app\bin" both give app, bin.
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// Splits at the first dot, so "a.b.c" fails because its extension "b.c" holds another dot, and "."
// and ".." fail on their empty base.
bool Valid83Name(const std::string& name) {
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (ext.size() > 3 || ext.find('.') != std::string::npos) return false;
    return true;
}

} // namespace

char* UtilTrimLeft(char* text) {
    char* p = text;
    while (IsBlank(*p))
        ++p;
    // The ranges overlap, so this must be memmove; the extra byte carries the terminator.
    std::memmove(text, p, std::strlen(p) + 1);
    return text;
}

char* UtilTrimRight(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && IsBlank(text[n - 1]))
        text[--n] = '\0';
    return text;
}

char* UtilFindLastChar(const char* text, int character) {
    return const_cast<char*>(std::strrchr(text, character)); // cp1252 is one byte per character
}

// An empty path becomes "\". A path of 259 characters is left as it is, because the backslash and
// terminator would not fit in 260 bytes.
char* UtilAddBackslash(char* path) {
    size_t n = std::strlen(path);
    if (n == 0 || path[n - 1] != '\\') {
        if (n + 1 < kPath) {
            path[n] = '\\';
            path[n + 1] = '\0';
        }
    }
    return path;
}

// The caller supplies the current length and room for length + 2 bytes; the return value is the
// new length.
int UtilAddBackslashAt(char* path, int length) {
    if (length > 0 && path[length - 1] == '\\') return length;
    path[length] = '\\';
    path[length + 1] = '\0';
    return length + 1;
}

int UtilIsFullPath(const char* path) {
    if (!path || !HasDrive(path)) return 0;
    const char* last = path + 2;
    for (const char* p = path + 2; *p; ++p)
        if (IsSep(*p)) last = p + 1;
    return last > path + 2 ? 1 : 0; // a folder part: at least one separator after the drive
}

void UtilSplitPath(const char* path, char* folderOut, char* nameOut) {
    std::string s = path ? path : "";
    size_t cut = s.find_last_of("\\/");
    // Without a separator the cut falls after the colon, so "C:a.txt" splits into "C:" and
    // "a.txt"; with no drive either, the whole text is the name.
    if (cut == std::string::npos) cut = HasDrive(s.c_str()) ? 1 : std::string::npos;
    std::string folder = cut == std::string::npos ? "" : s.substr(0, cut + 1);
    std::string name = cut == std::string::npos ? s : s.substr(cut + 1);
    if (folderOut) CopyOut(folderOut, folder);
    if (nameOut) CopyOut(nameOut, name);
}

// Only the last component of filePath is used: "C:\a" and "D:\x\b.txt" give "C:\a\b.txt".
void UtilMakePath(char* output, const char* folderPath, const char* filePath) {
    char folder[kPath], name[kPath];
    CopyOut(folder, folderPath ? folderPath : "");
    UtilAddBackslash(folder);
    UtilSplitPath(filePath, nullptr, name);
    CopyOut(output, std::string(folder) + name);
}

char* UtilDriveRoot(int character, char* output) {
    if (std::isalpha(character)) {
        output[0] = static_cast<char>(character);
        std::strcpy(output + 1, ":/");
    } else {
        output[0] = '\0';
    }
    return output;
}

// Returns the characters consumed, backslash included, so a caller advances by the result: "a\b"
// gives "a\" and 2. It returns 0 only at the end of the text. A forward slash does not end a
// component here.
int FilePathNextComponent(const char* path, char* output) {
    int n = 0;
    while (path[n] && path[n] != '\\')
        ++n;
    if (path[n] == '\\') ++n;
    if (output) {
        std::memcpy(output, path, static_cast<size_t>(n));
        output[n] = '\0';
    }
    return n;
}

int FilePathRemoveLast(char* path) {
    size_t n = std::strlen(path);
    if (n == 0) return 0;
    if (path[n - 1] == '\\') --n; // the last component's own backslash
    while (n > 0 && path[n - 1] != '\\')
        --n;
    path[n] = '\0';
    return 1;
}

int FilePathIsValid83(const char* path) {
    if (!path || !HasDrive(path)) return 0;
    std::string rest = path + 2;
    if (!rest.empty() && IsSep(rest[0])) rest.erase(0, 1);
    if (rest.empty()) return 1;
    if (IsSep(rest.back())) rest.pop_back();
    std::string cur;
    // The loop runs one past the end so that the last component is checked too. Doubled separators
    // yield an empty component, which fails.
    for (size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || IsSep(rest[i])) {
            if (!Valid83Name(cur)) return 0;
            cur.clear();
        } else {
            cur += rest[i];
        }
    }
    return 1;
}

// Keeps the components as a stack: for "a\b\..\c" the ".." pops "b\", leaving "a\c" and a result
// of 1. The result is 0 when nothing was folded, and output then holds the path as given.
int FilePathNormalize(char* output, const char* path) {
    std::vector<std::string> kept; // each with its trailing backslash when it had one
    bool removed = false;
    char part[kPath];
    for (const char* p = path; *p;) {
        int n = FilePathNextComponent(p, part);
        p += n;
        std::string name = part;
        std::string bare = name.back() == '\\' ? name.substr(0, name.size() - 1) : name;
        if (bare == ".") {
            removed = true;
        } else if (bare == ".." && !kept.empty()) {
            kept.pop_back();
            // A ".." with nothing left to pop falls through to the next branch, as does a name
            // such as ".x"; both abandon the folding and return the path whole.
            removed = true;
        } else if (!bare.empty() && bare[0] == '.') {
            CopyOut(output, path);
            return 0;
        } else {
            kept.push_back(name);
        }
    }
    std::string result;
    for (const std::string& k : kept)
        result += k;
    CopyOut(output, removed ? result : std::string(path));
    return removed ? 1 : 0;
}

int FilePathResolve(char* output, const char* path) {
    if (!path || !HasDrive(path)) {
        CopyOut(output, path ? path : "");
        return 0;
    }
    const char* rest = path + 2;
    // The root separator is skipped so that it never lands on the normalizer's stack, where a ".."
    // could pop it.
    if (IsSep(*rest)) ++rest;
    char normal[kPath];
    int changed = FilePathNormalize(normal, rest);
    CopyOut(output, std::string(path, 2) + "\\" + normal);
    return changed;
}

// Returns 1 only when a dot component was folded: "C:\App" and "..\data\x.txt" give
// "c:\data\x.txt". Otherwise output receives path itself, in its own letter case, even for a plain
// "x.txt".
int FilePathMakeAbsolute(const char* folder, const char* path, char* output) {
    if (HasDrive(path)) {
        CopyOut(output, path);
        return 0;
    }
    std::string joined = folder;
    if (joined.empty() || joined.back() != '\\') joined += '\\';
    joined = Lower(joined + path);
    // Checked before resolving, since a cut path could name something else.
    if (joined.size() >= kPath) {
        CopyOut(output, path);
        return 0;
    }
    char resolved[kPath];
    if (!FilePathResolve(resolved, joined.c_str())) {
        CopyOut(output, path);
        return 0;
    }
    CopyOut(output, resolved);
    return 1;
}

int FilePathMakeRelative(const char* folder, const char* path, char* output, int minimumCommon) {
    std::string f = Lower(Trimmed(folder)), p = Lower(Trimmed(path));
    // Every refusal hands back the caller's path, neither trimmed nor lower-cased.
    auto unchanged = [&] {
        CopyOut(output, path);
        return 0;
    };
    if (!FilePathIsValid83(f.c_str()) || !FilePathIsValid83(p.c_str())) return unchanged();
    // The first three characters must agree, so paths on different drives stay absolute.
    if (f.size() < 3 || p.size() < 3 || f.compare(0, 3, p, 0, 3) != 0) return unchanged();
    std::vector<std::string> fc = Components(f.substr(3)), pc = Components(p.substr(3));
    size_t common = 0;
    // The path's last component is never matched, so a name always remains in the result. For
    // "c:\app\bin\" and "c:\app\data\x.txt" common is 1 and the result is "..\data\x.txt".
    while (common < fc.size() && common + 1 < pc.size() && fc[common] == pc[common])
        ++common;
    // With a minimum of 1, paths that share nothing but the drive are left absolute.
    if (static_cast<int>(common) < minimumCommon) return unchanged();
    // A path below the folder gets ".\", so each result starts with a dot component, which
    // FilePathMakeAbsolute needs to recognise it.
    std::string result(common == fc.size() ? ".\\" : "");
    for (size_t i = common; i < fc.size(); ++i)
        result += "..\\";
    for (size_t i = common; i < pc.size(); ++i)
        result += pc[i] + (i + 1 < pc.size() ? "\\" : "");
    if (p.back() == '\\') result += '\\';
    CopyOut(output, result);
    return 1;
}
