// The ink table. The table is one memory-manager block: 1000 offsets by file position, 1000
// offsets by ink number (0 = undefined), then the packed entries from offset 8000:
//   s16 number, u16 flags, 12-byte colour record, then a tag byte: 0 no name,
//   0xFF u16 catalogue number and a 0 byte, else the NUL-terminated name (tag = first char).
// The flags word is 0 except for a name whose first character is 0xFF: it keeps such a name
// apart from the catalogue tag without changing any entry's size.
#include "clrinks.h"
#include "clrlines.h"

#include "config.h"
#include "loadstr.h"
#include "msgbox.h"
#include "walctl.h"

#include "support/bytes.h"
#include "win32/win32.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kBlockSize = 56000;
constexpr int kEntriesStart = 8000;
constexpr int kNumbersStart = 4000; // the offsets by ink number
constexpr uint8_t kNoName = 0;
constexpr uint8_t kCatalogueTag = 0xFF;
constexpr size_t kTagAt = 16;
// Entry flag: the text at the tag is a name, even when its first character is the catalogue tag.
constexpr uint16_t kNameAtTag = 0x0001;
constexpr const char* kModule = "clrinks.cpp";

enum InkString : UINT {
    kStrUndefinedInk = 14339,
    kStrInkZero = 14341,
    kStrInkFile = 14343,
    kStrDefaultInk = 14490,
    kStrWarnFirst = 14406,
    kStrWarnCaption = 14409,
    kStrWarnFormat = 14410,
};

struct InkTable {
    MemHandle handle = 0;
    uint8_t* base = nullptr;
    int used = 0; // bytes of the block in use
    int count = 0;
    int users = 0;
};
InkTable g;

char warnTexts[5][100];

// The offset kept at `tableOffset` in the position table or the number table.
int32_t OffsetAt(size_t tableOffset) {
    support::ByteReader in(g.base, static_cast<size_t>(g.used));
    in.Seek(tableOffset);
    return in.I32();
}
void PutOffset(size_t tableOffset, int32_t offset) {
    support::ByteWriter out;
    out.I32(offset);
    std::memcpy(g.base + tableOffset, out.bytes().data(), out.size());
}

// A reader over the entry at `offset` up to the end of the used block: no read leaves it.
support::ByteReader EntryAt(int32_t offset) {
    if (offset < kEntriesStart || offset >= g.used) return {};
    return support::ByteReader(g.base + offset, static_cast<size_t>(g.used - offset));
}

void PutRecord(support::ByteWriter& out, const ColorRecord& r) {
    out.U16(r.model);
    out.U16(r.paletteKind);
    out.U32(r.reserved);
    out.Bytes(r.value, 4);
}
void GetRecord(support::ByteReader& in, ColorRecord* r) {
    r->model = in.U16();
    r->paletteKind = in.U16();
    r->reserved = in.U32();
    in.Bytes(r->value, 4);
}

// One parsed line of the ink file.
struct InkLine {
    int number = 0;
    ColorRecord colour{};
    bool hasName = false;
    std::string name;
};

// Reads the next unsigned decimal number, skipping non-digits but never a double quote (the
// name that follows is not a value). False when the line has no further number.
bool NextNumber(const char*& p, long& value) {
    while (*p && *p != '"' && !std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    value = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (value < 100000) value = value * 10 + (*p - '0');
        ++p;
    }
    return true;
}

bool ParseInkLine(const char* line, InkLine* ink) {
    const char* p = line;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == ';') return false;
    while (*p && *p != 'P' && !std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    const bool cmyk = *p == 'P';
    long v[5];
    const int needed = cmyk ? 5 : 4;
    for (int i = 0; i < needed; ++i)
        if (!NextNumber(p, v[i])) return false;
    if (v[0] < 0 || v[0] > 999) return false;
    ink->number = static_cast<int>(v[0]);
    if (cmyk) {
        ClrMake(&ink->colour, kModelCmyk100, std::min(v[1], 100L), std::min(v[2], 100L), std::min(v[3], 100L),
                std::min(v[4], 100L));
    } else {
        ClrMakeRgb(&ink->colour, std::min(v[1], 255L), std::min(v[2], 255L), std::min(v[3], 255L));
    }
    const char* quote = std::strchr(p, '"');
    if (quote) {
        const char* end = std::strchr(quote + 1, '"');
        size_t length = end ? static_cast<size_t>(end - quote - 1) : std::strlen(quote + 1);
        ink->hasName = true;
        ink->name.assign(quote + 1, std::min<size_t>(length, kInkNameMax));
    }
    return true;
}

// Appends an entry; false when the block has no room (the 1000-ink limit keeps it in bounds).
bool StoreInk(int& used, const InkLine& ink) {
    int catalogue = 0;
    if (ink.hasName) {
        size_t i = 0;
        while (i < ink.name.size() && std::isdigit(static_cast<unsigned char>(ink.name[i])) &&
               catalogue <= 65535)
            catalogue = catalogue * 10 + (ink.name[i++] - '0');
        if (catalogue > 65535) catalogue = 0;
    }
    int size = 17;
    if (catalogue)
        size = 20;
    else if (ink.hasName && !ink.name.empty())
        size = 17 + static_cast<int>(ink.name.size());
    if (used + size > kBlockSize) return false;
    const bool named = !catalogue && ink.hasName && !ink.name.empty();
    support::ByteWriter e(support::Endian::Little, static_cast<size_t>(size));
    e.U16(static_cast<uint32_t>(ink.number));
    e.U16(named && static_cast<uint8_t>(ink.name[0]) == kCatalogueTag ? kNameAtTag : 0);
    PutRecord(e, ink.colour);
    if (catalogue) {
        e.U8(kCatalogueTag);
        e.U16(static_cast<uint32_t>(catalogue));
        e.U8(0);
    } else if (named) {
        e.CString(ink.name);
    } else {
        e.U8(kNoName);
    }
    if (!e.ok() || e.size() != static_cast<size_t>(size)) return false;
    std::memcpy(g.base + used, e.bytes().data(), e.size());
    PutOffset(4 * static_cast<size_t>(g.count), used);
    PutOffset(kNumbersStart + 4 * static_cast<size_t>(ink.number), used);
    ++g.count;
    used += size;
    return true;
}

bool ReadWholeFile(const char* path, std::string* text) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[4096];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0)
        text->append(buffer, got);
    CloseHandle(file);
    return ok;
}

bool LoadTable() {
    MemHandle handle = 0;
    void* address = nullptr;
    if (!MemAllocLockChecked(&handle, &address, kBlockSize, kModule, __LINE__)) return false;
    g.handle = handle;
    g.base = static_cast<uint8_t*>(address);
    g.used = kBlockSize;
    g.count = 0;
    std::memset(g.base, 0, kEntriesStart);

    char path[MAX_PATH];
    if (ConfigGetDataDir(path, MAX_PATH) <= 0) {
        MemFreeHandle(&g.handle);
        g.base = nullptr;
        ClrWarn(1, LoadStr(kStrInkFile));
        return false;
    }
    std::strncat(path, LoadStr(kStrInkFile), MAX_PATH - std::strlen(path) - 1);

    std::string text;
    if (!ReadWholeFile(path, &text)) {
        ClrWarn(1, path);
        text = LoadStr(kStrDefaultInk);
        text = text.substr(0, std::min<size_t>(text.size(), 127));
    }
    int used = kEntriesStart;
    ClrForEachLine(text, 127, [&](const std::string& line) {
        InkLine ink;
        if (ParseInkLine(line.c_str(), &ink) && !StoreInk(used, ink)) return false;
        return g.count < kInkMax;
    });
    void* shrunk = g.base;
    if (!MemReAllocLock(&g.handle, &shrunk, used)) {
        MemFreeHandle(&g.handle);
        g.base = nullptr;
        g.count = 0;
        ErrReport(kErrResize, kModule, __LINE__, ClrErrorText(), 0);
        return false;
    }
    g.base = static_cast<uint8_t*>(shrunk);
    g.used = used;
    return true;
}

// The entry of an ink number; an empty reader when the number is not defined.
support::ByteReader EntryByNumber(int ink) {
    if (ink < 0 || ink > 999 || !g.base) return {};
    return EntryAt(OffsetAt(kNumbersStart + 4 * static_cast<size_t>(ink)));
}

bool Defined(int ink) {
    return EntryByNumber(ink).size() > 0;
}

void DisplayName(support::ByteReader e, char* out) {
    const int number = e.I16();
    const uint16_t flags = e.U16();
    e.Skip(12);
    const uint8_t tag = e.U8();
    if (tag == kCatalogueTag && !(flags & kNameAtTag)) {
        wsprintfA(out, "PANTONE %d CV", e.U16());
    } else if (tag == kNoName) {
        wsprintfA(out, "PANTONE %d CV", number);
    } else {
        e.Seek(kTagAt);
        std::string name = e.CString(kInkNameMax);
        std::snprintf(out, kInkDisplayNameSize, "PANTONE %s CV", name.c_str());
    }
}

} // namespace

int InkTableLock() {
    if (g.base) return 1;
    if (LoadTable()) return 1;
    ErrReport(kErrLock, kModule, __LINE__, ClrErrorText(), 0);
    return 0;
}

int InkTableLoad() {
    if (!g.base && !LoadTable()) return 0;
    ++g.users;
    return 1;
}

int InkTableRelease() {
    if (g.users > 0) --g.users;
    if (g.users == 0 && g.base) {
        MemFreeHandle(&g.handle);
        g.base = nullptr;
        g.used = 0;
        g.count = 0;
    }
    return 1;
}

int InkCount() {
    return g.base ? g.count : 0;
}

int InkGetNameByPosition(int position, char* out) {
    if (!InkTableLock() || position < 0 || position >= g.count) return 0;
    DisplayName(EntryAt(OffsetAt(4 * static_cast<size_t>(position))), out);
    return 1;
}

int InkGetSpotByPosition(int position, ColorRecord* out) {
    if (!InkTableLock() || position < 0 || position >= g.count) return 0;
    ClrMakeSpot(out, EntryAt(OffsetAt(4 * static_cast<size_t>(position))).I16(), 100);
    return 1;
}

int InkExists(int ink) {
    if (ink == 0) return 1;
    if (ink < 0 || ink > 999 || !InkTableLock()) return 0;
    return Defined(ink) ? 1 : 0;
}

int InkGetName(int ink, char* out, int capacity) {
    if (!InkTableLock()) return 0;
    char name[kInkDisplayNameSize + 64];
    if (ink == 0)
        std::snprintf(name, sizeof name, "%s", LoadStr(kStrInkZero));
    else if (!Defined(ink))
        wsprintfA(name, LoadStr(kStrUndefinedInk), ink);
    else
        DisplayName(EntryByNumber(ink), name);
    if (capacity > 0) std::snprintf(out, static_cast<size_t>(capacity), "%s", name);
    return 1;
}

int InkFindByName(char* text, int flag) {
    if (!InkTableLock()) return -1;
    if (flag) CharUpperA(text);
    for (int ink = 0; ink <= 999; ++ink) {
        if (ink != 0 && !Defined(ink)) continue;
        char name[kInkDisplayNameSize + 64];
        InkGetName(ink, name, sizeof name);
        if (flag) {
            CharUpperA(name);
            if (std::strstr(name, text)) return ink;
        } else if (lstrcmpiA(name, text) == 0) {
            return ink;
        }
    }
    return -1;
}

void InkGetColor(int ink, ColorRecord* out) {
    support::ByteReader e = InkTableLock() ? EntryByNumber(ink) : support::ByteReader();
    if (e.size() == 0) {
        ClrInitRgbBlack(out);
        return;
    }
    e.Skip(4);
    GetRecord(e, out);
}

void ClrLoadWarningTexts() {
    for (int i = 0; i < 5; ++i)
        lstrcpynA(warnTexts[i], LoadStr(kStrWarnFirst + i), sizeof warnTexts[i]);
}

namespace {

// The texts load with the colour system's first start; a warning or an error report that comes
// before it (a spot colour converted first, say) loads them itself.
void NeedWarningTexts() {
    if (!warnTexts[kStrWarnCaption - kStrWarnFirst][0]) ClrLoadWarningTexts();
}

} // namespace

const char* ClrErrorText() {
    NeedWarningTexts();
    return warnTexts[kStrWarnCaption - kStrWarnFirst];
}

void ClrWarn(int type, const char* path) {
    if (type != 1) return;
    NeedWarningTexts();
    char text[400];
    std::snprintf(text, sizeof text, warnTexts[kStrWarnFormat - kStrWarnFirst], warnTexts[0],
                  path ? path : "");
    MessageBoxA(nullptr, text, warnTexts[kStrWarnCaption - kStrWarnFirst],
                MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
}
