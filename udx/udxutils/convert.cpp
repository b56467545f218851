// The PostScript fill catalogue: procedures read from a text file, named by global atoms.
#include "psfill.h"

#include "support/bytes.h"
#include "config.h"
#include "loadstr.h"
#include "win32/win32.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kProcedureFileString = 13138;
// Blocks for procedure bodies are rounded up to a multiple of this.
constexpr int32_t kBodyStep = 10000;

// Entries are valid only below count. The built flag records that a read was tried, not that it
// succeeded.
struct Catalogue {
    bool built = false;
    int count = 0;
    PsFillEntry entries[kPsFillMaxEntries];
};
Catalogue g_catalogue;

// Lines as a C library reads them into a buffer of 150: at most 149 characters, the line end
// kept.
class LineReader {
  public:
    LineReader(const uint8_t* data, size_t size) : bytes_(data, size) {}
    // A longer line comes out in pieces: 200 characters give one of 149 and then one of 51. A last
    // line without a line end is still returned, and false means that no bytes were left.
    bool Next(std::string* line) {
        line->clear();
        if (bytes_.atEnd()) return false;
        while (!bytes_.atEnd() && line->size() < kPsFillMaxLine - 1) {
            const char c = static_cast<char>(bytes_.U8());
            line->push_back(c);
            if (c == '\n') break;
        }
        return true;
    }
    // Position just after the last line returned; PsFillLoadBodyFrom subtracts the line's length
    // from it to find where that line began.
    size_t Offset() const { return bytes_.offset(); }

  private:
    support::ByteReader bytes_;
};

bool IsHeader(const std::string& line) {
    return line.size() >= 2 && line[0] == '%' && line[1] == '@';
}

bool IsDelimiter(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '{' || c == '[' || c == '(' || c == '%' ||
           c == '<' || c == '\0';
}

// The name at the start of a line and the length it takes.
std::string FirstToken(const std::string& line) {
    size_t n = 0;
    while (n < line.size() && !IsDelimiter(line[n]))
        ++n;
    return line.substr(0, n);
}

// The letter is put before the procedure name to form the atom name, so the same name under both
// kinds gets two different atoms. A header with no third character counts as F.
char KindLetter(const std::string& header) {
    return header.size() > 2 && (header[2] == 'S' || header[2] == 's') ? 'S' : 'F';
}

// The room includes the terminator and must be at least 1, or the subtraction would wrap round.
void CopyCut(char* out, const std::string& text, size_t room) {
    const size_t n = std::min(text.size(), room - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

bool ReadFileBytes(std::vector<uint8_t>* bytes) {
    char path[MAX_PATH] = {};
    ConfigGetCustomDir(path, MAX_PATH);
    const std::string name = LoadStr(kProcedureFileString);
    if (name.empty()) return false;
    // No separator is added, so the directory has to bring its own. The bound leaves space for the
    // terminator.
    std::strncat(path, name.c_str(), MAX_PATH - std::strlen(path) - 1);
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    uint8_t buffer[4096];
    DWORD got = 0;
    bool ok = true;
    // A successful read of zero bytes marks the end of the file, while a failed read leaves ok
    // false. The bytes gathered before a failure stay in the vector, so callers must go by the
    // result.
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0)
        bytes->insert(bytes->end(), buffer, buffer + got);
    CloseHandle(file);
    return ok;
}

const PsFillEntry* Find(uint16_t atom) {
    PsFillInitTable();
    // Zero is what a failed atom lookup yields, so it must never match an entry.
    if (!atom) return nullptr;
    for (int i = 0; i < g_catalogue.count; ++i)
        if (g_catalogue.entries[i].atom == atom) return &g_catalogue.entries[i];
    return nullptr;
}

} // namespace

// Works in place, which is possible because the write position never overtakes the read position.
void PsFillStripBlanks(char* text) {
    char* out = text;
    for (const char* in = text; *in; ++in)
        if (*in != ' ' && *in != '\t' && *in != '\r' && *in != '\n') *out++ = *in;
    *out = '\0';
}

void PsFillUpper(char* text) {
    CharUpperA(text);
}

// Fields are separated by commas: display name, parameter count, then name=default pairs.
// "Brick,2,Size=10,Gray" gives two parameters, Size with default 10 and Gray with 0.
void PsFillParseHeader(const char* description, PsFillEntry* entry) {
    std::memset(entry->defaults, 0, sizeof entry->defaults);
    std::memset(entry->paramNames, 0, sizeof entry->paramNames);
    std::vector<std::string> fields;
    std::string field;
    for (const char* p = description;; ++p) {
        if (*p == ',' || *p == '\0') {
            // The last field is stored before the loop ends, so even an empty description yields
            // one field and fields[0] exists.
            fields.push_back(field);
            field.clear();
            if (!*p) break;
        } else {
            field.push_back(*p);
        }
    }
    CopyCut(entry->displayName, fields[0], sizeof entry->displayName);
    const int count = fields.size() > 1 ? std::clamp(std::atoi(fields[1].c_str()), 0, kPsFillMaxParams) : 0;
    entry->paramCount = static_cast<int16_t>(count);
    // The declared count stands even when fewer pairs follow; the parameters left over keep the
    // empty names and zero defaults set above.
    for (int i = 0; i < count && static_cast<size_t>(i) + 2 < fields.size(); ++i) {
        const std::string& p = fields[i + 2];
        const size_t eq = p.find('=');
        CopyCut(entry->paramNames[i], p.substr(0, eq), sizeof entry->paramNames[i]);
        entry->defaults[i] =
            eq == std::string::npos ? 0 : static_cast<int16_t>(std::atoi(p.c_str() + eq + 1));
    }
}

// Each entry comes from a header line and the line after it, which holds the name and, past a '%',
// the description. Returns the number of entries, or -1 if the data contains a zero byte.
int PsFillParseCatalogue(const uint8_t* data, size_t size, PsFillEntry* entries, int capacity,
                         const char** reason) {
    // An empty file has no bytes to search (and may come without an address).
    if (size > 0 && std::memchr(data, 0, size)) {
        if (reason) *reason = kPsFillNotText;
        return -1;
    }
    LineReader lines(data, size);
    std::string header, line;
    int count = 0, headers = 0;
    while (lines.Next(&header)) {
        if (!IsHeader(header)) continue;
        // Headers are counted even when they yield no entry, so count stays below capacity
        // wherever entries[count] is written.
        if (++headers > capacity || !lines.Next(&line)) break;
        // The name is taken before the blanks are stripped, because a blank may be what ends it.
        // "Bricks { % Brick wall,1,Size=8" gives the name Bricks and the display name Brickwall.
        const std::string name = FirstToken(line);
        std::vector<char> stripped(line.begin(), line.end());
        stripped.push_back('\0');
        PsFillStripBlanks(stripped.data());
        const char* percent = std::strchr(stripped.data(), '%');
        PsFillEntry& e = entries[count];
        std::memset(&e, 0, sizeof e);
        PsFillParseHeader(percent ? percent + 1 : "", &e);
        const std::string atomName = std::string(1, KindLetter(header)) + name;
        e.atom = name.empty() ? 0 : GlobalAddAtomA(atomName.c_str());
        // Without an atom the count does not advance, and the next header reuses this slot. An
        // entry that is kept holds one reference to its atom, which PsFillResetTable gives back.
        if (!e.atom) continue;
        ++count;
    }
    // Sorted by upper-cased display name; equal names keep the file's order.
    std::stable_sort(entries, entries + count, [](const PsFillEntry& a, const PsFillEntry& b) {
        // Compared through copies, because PsFillUpper works in place and the display names must
        // keep their case.
        char ka[kPsFillNameLength + 1], kb[kPsFillNameLength + 1];
        std::memcpy(ka, a.displayName, sizeof ka);
        std::memcpy(kb, b.displayName, sizeof kb);
        PsFillUpper(ka);
        PsFillUpper(kb);
        return lstrcmpA(ka, kb) < 0;
    });
    if (reason) *reason = nullptr;
    return count;
}

int PsFillReadTable() {
    g_catalogue.count = 0;
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(&bytes)) return 0;
    const int n =
        PsFillParseCatalogue(bytes.data(), bytes.size(), g_catalogue.entries, kPsFillMaxEntries, nullptr);
    // The parser's -1 for data that is not text becomes an empty table.
    g_catalogue.count = std::max(n, 0);
    return g_catalogue.count;
}

void PsFillInitTable() {
    if (g_catalogue.built) return;
    // Set before the read, so a missing file is tried once and not again at every lookup until
    // PsFillResetTable.
    g_catalogue.built = true;
    PsFillReadTable();
}

// Deletes one atom reference per entry, matching the additions made while parsing, and lets the
// next lookup read the file again.
void PsFillResetTable() {
    for (int i = 0; i < g_catalogue.count; ++i)
        GlobalDeleteAtom(g_catalogue.entries[i].atom);
    g_catalogue.count = 0;
    g_catalogue.built = false;
}

// The array belongs to the catalogue, and a later rebuild overwrites it in place.
const PsFillEntry* PsFillTable(int* count) {
    PsFillInitTable();
    if (count) *count = g_catalogue.count;
    return g_catalogue.entries;
}

// The name must include its leading kind letter. Global atoms are shared with other programs, so
// an atom that exists still counts only if the catalogue holds it.
uint16_t PsFillFindAtom(const char* name) {
    PsFillInitTable();
    const uint16_t atom = name ? GlobalFindAtomA(name) : 0;
    return Find(atom) ? atom : 0;
}

int PsFillGetName(uint16_t atom, char* output, int size) {
    if (!atom || size <= 0) return 0;
    return static_cast<int>(GlobalGetAtomNameA(atom, output, std::min(size, kPsFillMaxLine + 1)));
}

// Either output may be null. Those given are cleared first, so an unknown atom leaves zeros and
// empty names and returns 0.
int PsFillGetParams(uint16_t atom, int16_t defaults[kPsFillMaxParams],
                    char names[kPsFillMaxParams][kPsFillNameLength + 1]) {
    const PsFillEntry* e = Find(atom);
    if (defaults) std::memset(defaults, 0, sizeof(int16_t) * kPsFillMaxParams);
    if (names) std::memset(names, 0, sizeof(char) * kPsFillMaxParams * (kPsFillNameLength + 1));
    if (!e) return 0;
    for (int i = 0; i < e->paramCount; ++i) {
        if (defaults) defaults[i] = e->defaults[i];
        if (names) std::memcpy(names[i], e->paramNames[i], kPsFillNameLength + 1);
    }
    return e->paramCount;
}

// Returns an unlocked block that the caller must free, or 0. It holds a 2-byte length, low byte
// first, and then the body without a terminator.
MemHandle PsFillLoadBodyFrom(const uint8_t* data, size_t size, uint16_t atom) {
    if (!atom || size == 0 || std::memchr(data, 0, size)) return 0;
    LineReader lines(data, size);
    std::string header, line;
    while (lines.Next(&header)) {
        if (!IsHeader(header) || header.size() < 3 || !std::strchr("SsFf", header[2])) continue;
        if (!lines.Next(&line)) break;
        const std::string name = FirstToken(line);
        const std::string atomName = std::string(1, KindLetter(header)) + name;
        if (name.empty() || GlobalFindAtomA(atomName.c_str()) != atom) continue;
        // The name, then everything after the character that ended it, up to the next "%@".
        std::string body = name;
        // Goes back to the start of the line, then past the name and the one character after it.
        // If "Bricks {" and its line feed begin at 40, the offset is 49 and the rest starts at 47,
        // on the brace. The minimum covers a name that fills the whole line.
        const size_t restStart = lines.Offset() - line.size() + std::min(name.size() + 1, line.size());
        const char* text = reinterpret_cast<const char*>(data);
        for (size_t i = restStart; i < size; ++i) {
            if (text[i] == '%' && i + 1 < size && text[i + 1] == '@') break;
            // Carriage returns are dropped and each line feed becomes a pair, so both styles of
            // line end give the same body.
            if (text[i] == '\r') continue;
            if (text[i] == '\n')
                body += "\r\n";
            else
                body.push_back(text[i]);
        }
        // The body may have 65533 bytes at most, so that with its length prefix it stays within
        // 65535.
        if (body.size() > 0xFFFF - 2) return 0;
        const int32_t needed = static_cast<int32_t>(body.size()) + 2;
        // Rounds up to whole steps: a body of 9998 bytes needs 10000 and gets just that, while
        // 9999 bytes get 20000.
        const int32_t room = (needed + kBodyStep - 1) / kBodyStep * kBodyStep;
        MemHandle block = MemAlloc(1, 0, room);
        auto* out = block ? static_cast<uint8_t*>(MemLock(block, 2)) : nullptr;
        if (!out) {
            if (block) MemFree(block);
            return 0;
        }
        out[0] = static_cast<uint8_t>(body.size() & 0xFF);
        out[1] = static_cast<uint8_t>(body.size() >> 8);
        std::memcpy(out + 2, body.data(), body.size());
        MemUnlock(block);
        return block;
    }
    return 0;
}

// Reads the file afresh on each call, as the catalogue keeps no bodies.
MemHandle PsFillLoadBody(uint16_t atom) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(&bytes)) return 0;
    return PsFillLoadBodyFrom(bytes.data(), bytes.size(), atom);
}
