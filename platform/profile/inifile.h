// A profile file as its lines: each line keeps its text for writing back and carries what it
// means (section header, entry, comment, blank). Files are held per host path and read again
// when the file on disk changed.
#pragma once

#include "detail/aside.h"

#include <string>
#include <string_view>
#include <vector>

namespace standin::profile {

struct IniLine {
    enum Kind { kBlank, kComment, kSection, kEntry, kOther };
    std::string text; // as in the file, without its line end
    Kind kind = kBlank;
    std::string name;  // section or key name, blanks trimmed
    std::string value; // an entry's value, blanks trimmed, quotes kept
    bool hasEquals = false;
};

IniLine ParseLine(std::string_view text);
std::vector<IniLine> ParseText(std::string_view text);
// The lines with CRLF ends.
std::string JoinLines(const std::vector<IniLine>& lines);

// A section: its header's index and the index just past its last line.
struct Span {
    size_t header = 0;
    size_t end = 0;
};

bool FindSection(const std::vector<IniLine>& lines, std::string_view name, Span& span);
// Index of the entry for `key` inside the section, or npos.
size_t FindEntry(const std::vector<IniLine>& lines, const Span& span, std::string_view key);
// The value as a read gives it: one pair of matching quotes removed.
std::string Unquote(const std::string& value);

std::string_view TrimBlanks(std::string_view s);

// The file behind a system path: its lines, or empty when it does not exist or cannot be
// read. `readable` is false when it exists but could not be read. `fresh` reads the file even
// when it looks unchanged since the last read (a file replaced within the stamp's precision).
std::vector<IniLine> LoadFile(const std::string& hostPath, bool* readable = nullptr, bool fresh = false);
// Replaces the file with `lines` under its change lock; false with errno-style `err` (EEXIST:
// the file was missing and appeared meanwhile, the change is to be made again).
bool SaveFile(const std::string& hostPath, const ChangeLock& lock, const std::vector<IniLine>& lines,
              int& err);
void ForgetFiles();

// The host path of a profile file name: a bare name lies in the Windows folder, a null name is
// WIN.INI; empty for an empty name.
std::string ProfileHostPath(const char* fileName);

} // namespace standin::profile
