// Palette files and the entries of the palettes: the binary reader, the text imports of the
// custom palette, the ink palette and the edits of the custom palette.
#include "palfile.h"

#include "clrinks.h"
#include "clrlines.h"
#include "config.h"
#include "loadstr.h"
#include "msgbox.h"

#include "support/bytes.h"
#include "win32/win32.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

// Loads, reads and edits the palette entries held in the holders of a PaletteContext.
// PalLoadPalette picks a reader by palette kind and, for the custom palette, by file extension.
// The getters go through EntriesHolder, which loads a fixed palette when it is first asked for;
// all fixed kinds and the colours from PalAddColors share one holder, so loading one drops the
// other. The single-entry edits work on the custom palette: they make room before locking, since
// growing may move the block, and report the change through Edited.
constexpr const char* kModule = "palfile.cpp";
// Must equal sizeof(PaletteEntry): blocks are sized and moved with this number but indexed through
// PaletteEntry pointers. It is also the smallest size of an entry in the fixed file form, 12 bytes
// of which are the colour record.
constexpr int kEntrySize = 44;
// A counted entry at its smallest: the colour record and the name's length byte.
constexpr size_t kCountedEntryMin = 13;

enum PalString : UINT {
    kStrCaption = 14336,
    kStrQuotedExt = 14427,
    kStrInkLineExt = 14428,
    kStrDuplicateName = 14489,
};

// File name and display-name prefix of the stock palettes.
struct StockKind {
    int kind;
    UINT file;
    UINT prefix;
};
constexpr StockKind kStock[] = {
    {1, 14345, 14476}, {2, 14346, 14475},  {7, 14347, 14478},  {8, 14349, 14477},
    {9, 14350, 14479}, {10, 14351, 14480}, {11, 14352, 14481},
};

const StockKind* StockOf(int kind) {
    for (const StockKind& s : kStock)
        if (s.kind == kind) return &s;
    return nullptr;
}

// A successful read of 0 bytes marks the end of the file, so the result is false when opening or
// any single read fails. The text may then hold the part read so far.
bool ReadWholeFile(const char* path, std::string* text) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[4096];
    DWORD got = 0;
    bool ok;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0)
        text->append(buffer, got);
    CloseHandle(file);
    return ok;
}

// A colour record as the palette file holds it: model, kind, reserved word, four value bytes.
ColorRecord ReadRecord(support::ByteReader& in) {
    ColorRecord r;
    r.model = in.U16();
    r.paletteKind = in.U16();
    r.reserved = in.U32();
    in.Bytes(r.value, sizeof r.value);
    return r;
}

// Drops everything up to and including the first occurrence of the prefix, wherever it stands, and
// the spaces after it: with prefix "AB", "AB  12" becomes "12". Source and target overlap, hence
// memmove, and the extra byte moves the terminator.
void CutPrefix(char* name, const char* prefix) {
    if (!prefix || !*prefix) return;
    const char* found = std::strstr(name, prefix);
    if (!found) return;
    const char* rest = found + std::strlen(prefix);
    while (*rest == ' ')
        ++rest;
    std::memmove(name, rest, std::strlen(rest) + 1);
}

// Makes the holder's block hold at least n entries (new bytes zeroed): false when it cannot.
bool Room(PaletteHolder* h, int n) {
    // A block is not shrunk, so asking for less than it holds costs nothing. Growing can move the
    // entries, and pointers from an earlier lock must not be used afterwards.
    const int32_t size = n * kEntrySize;
    if (!h->entries) {
        h->entries = MemAlloc(1, 0, size);
        return h->entries != 0;
    }
    const int32_t old = MemSize(h->entries);
    if (old >= size) return true;
    if (!MemReAlloc(h->entries, size, 0)) return false;
    auto* base = static_cast<uint8_t*>(MemLock(h->entries, 0));
    if (base) std::memset(base + old, 0, static_cast<size_t>(size - old));
    return true;
}

// Leaves kind as it is. The checks for an already loaded palette therefore test entries as well as
// kind.
void FreeEntries(PaletteHolder* h) {
    if (h->entries) MemFreeHandle(&h->entries);
    h->entries = 0;
    h->count = 0;
}

// An empty palette with room for 100 entries, marked unsaved.
void ResetHolder(PaletteHolder* h, int kind) {
    FreeEntries(h);
    Room(h, 100);
    h->kind = kind;
    h->changed = 0;
    h->unsaved = 1;
}

PaletteEntry* Lock(PaletteHolder* h) {
    auto* entries = h->entries ? static_cast<PaletteEntry*>(MemLock(h->entries, 0)) : nullptr;
    if (!entries) ErrReport(kErrLock, kModule, __LINE__, ClrErrorText(), 0);
    return entries;
}

// Cuts the name to kPalNameSize - 1 characters and ends it with a zero; null gives an empty name.
void SetName(PaletteEntry* e, const char* name) {
    lstrcpynA(e->name, name ? name : "", kPalNameSize);
}

void Edited(PaletteContext* context, bool notify) {
    context->custom.changed = 1;
    context->custom.unsaved = 1;
    if (notify) PalNotifyChanged(context);
}

// Returns 0 and leaves an empty palette of the requested kind when the file cannot be read or ends
// early. For a fixed kind this means that later queries find kind and block in place and do not
// try the file again.
int LoadBinary(PaletteContext* context, PaletteHolder* h, int kind, const char* path) {
    const StockKind* stock = StockOf(kind);
    std::string prefix = stock ? LoadStr(stock->prefix) : "";
    std::vector<PaletteEntry> entries;
    PalFileStatus status = PalReadPaletteFile(path, prefix.c_str(), &entries);
    // The path may be the holder's own buffer, which must not be copied onto itself. It is stored
    // before the status is looked at, so the holder also names a file that failed.
    if (h->path != path) lstrcpynA(h->path, path, MAX_PATH);
    if (status == kPalFileCannotOpen || status == kPalFileTruncated) {
        if (status == kPalFileCannotOpen) ClrWarn(1, path);
        ResetHolder(h, kind);
        return 0;
    }
    // The limit applies to the custom palette alone; fixed palettes keep every entry of their
    // file.
    if (kind == kPaletteCustom && entries.size() > kPalCustomMax) entries.resize(kPalCustomMax);
    FreeEntries(h);
    const int count = static_cast<int>(entries.size());
    // One entry beyond the count is allocated, as the append and insert functions also do when
    // they finish.
    if (!Room(h, count + 1)) {
        ErrReport(kErrNoMemory, kModule, __LINE__, ClrErrorText(), 0);
        ResetHolder(h, kind);
        return 0;
    }
    WaitCursorBegin();
    PaletteEntry* to = static_cast<PaletteEntry*>(MemLock(h->entries, 0));
    for (int i = 0; i < count; ++i) {
        to[i] = entries[static_cast<size_t>(i)];
        WaitCursorStep();
    }
    h->count = count;
    if (kind == kPaletteCustom) ConfigSetUserPalette(path, context->iniFile);
    WaitCursorEnd();
    h->kind = kind;
    h->changed = 0;
    return 1;
}

// Skips everything that is not a digit, so signs are lost and "12.5" reads as 12 and then 5.
// Digits after the value has reached 1000000 are passed over without being added, which keeps it
// within seven digits: 12345678 gives 1234567.
bool NextNumber(const char*& p, long& value) {
    while (*p && !std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    if (!*p) return false;
    value = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (value < 1000000) value = value * 10 + (*p - '0');
        ++p;
    }
    return true;
}

// Reads text for an import; on failure warns and marks the custom palette unsaved.
bool ReadImport(PaletteContext* context, const char* path, std::string* text) {
    if (ReadWholeFile(path, text)) return true;
    ClrWarn(1, path);
    context->custom.unsaved = 1;
    context->custom.importResult = 0;
    return false;
}

// Takes lines with a name in quotes followed by four numbers and skips the rest. Numbers above 100
// are held at 100: "Sky" 80 20 0 120 becomes 80, 20, 0, 100.
int ImportQuotedNames(PaletteContext* context, const char* path) {
    std::string text;
    if (!ReadImport(context, path, &text)) return 0;
    PaletteHolder* h = &context->custom;
    ResetHolder(h, kPaletteCustom);
    // Room for the full palette is made at once, because the callback below keeps one pointer into
    // the block for the whole import and the block must not move meanwhile.
    if (!Room(h, h->count + kPalCustomMax + 1)) {
        h->importResult = 0;
        return 0;
    }
    PaletteEntry* entries = static_cast<PaletteEntry*>(MemLock(h->entries, 0));
    WaitCursorBegin();
    int lines = 0;
    ClrForEachLine(text, 79, [&](const std::string& line) {
        if (++lines % 25 == 0) WaitCursorStep();
        const char* open = std::strchr(line.c_str(), '"');
        const char* close = open ? std::strchr(open + 1, '"') : nullptr;
        if (!close) return true;
        std::string name(open + 1, close);
        // A name of nothing but blanks or control characters does not count, and its line is
        // skipped.
        if (std::none_of(name.begin(), name.end(),
                         [](char c) { return static_cast<unsigned char>(c) > ' '; }))
            return true;
        const char* p = close + 1;
        long v[4];
        for (long& n : v)
            if (!NextNumber(p, n)) return true;
        PaletteEntry& e = entries[h->count++];
        ClrMake(&e.colour, kModelCmyk100, std::min(v[0], 100L), std::min(v[1], 100L), std::min(v[2], 100L),
                std::min(v[3], 100L));
        SetName(&e, name.c_str());
        // Ends the import when the palette is full; the next entry would lie beyond the limit.
        return h->count < kPalCustomMax;
    });
    WaitCursorEnd();
    ConfigSetUserPalette(path, context->iniFile);
    h->unsaved = 1;
    h->changed = 0;
    h->importResult = 1;
    return 1;
}

// Entries are added through PalAppendEntry, which may move the block, so no pointer into it is
// kept here. Each added entry also sends a change notification.
int ImportInkLines(PaletteContext* context, const char* path) {
    std::string text;
    if (!ReadImport(context, path, &text)) return 0;
    PaletteHolder* h = &context->custom;
    ResetHolder(h, kPaletteCustom);
    WaitCursorBegin();
    int lines = 0;
    ClrForEachLine(text, 79, [&](const std::string& line) {
        if (++lines % 25 == 0) WaitCursorStep();
        const char* p = line.c_str();
        while (*p == ' ' || *p == '\t')
            ++p;
        ColorRecord r;
        char name[kPalNameSize + 64] = "";
        if (*p == 'P') {
            long ink, tint;
            if (!NextNumber(++p, ink) || !NextNumber(p, tint)) return true;
            // Ink 0 is not looked up as a spot colour: its tint becomes the fourth CMYK component,
            // so 0 and 60 give 0, 0, 0, 60.
            if (ink == 0)
                ClrMake(&r, kModelCmyk100, 0, 0, 0, static_cast<int>(tint));
            else
                ClrMakeSpot(&r, static_cast<int>(ink), static_cast<int>(tint));
            ClrNormalize(&r);
            InkGetName(ClrGetS16(&r, 0), name, kPalNameSize);
        } else if (*p == 'U') {
            long v[5];
            ++p;
            for (long& n : v)
                if (!NextNumber(p, n)) return true;
            // The fifth number is a percentage applied to the other four, with fractions dropped:
            // 33 at 50 percent gives 16. These entries get an empty name.
            ClrMake(&r, kModelCmyk100, static_cast<int>(v[0] * v[4] / 100),
                    static_cast<int>(v[1] * v[4] / 100), static_cast<int>(v[2] * v[4] / 100),
                    static_cast<int>(v[3] * v[4] / 100));
        } else {
            return true;
        }
        PalAppendEntry(context, &r, name);
        // Must stop at the limit, since PalAppendEntry on a full palette would replace the last
        // entry with each further line.
        return h->count <= kPalCustomMax - 1;
    });
    WaitCursorEnd();
    ConfigSetUserPalette(path, context->iniFile);
    // The appends marked the palette as changed; a fresh import does not count as an edit. The
    // unsaved mark stays set.
    h->changed = 0;
    h->importResult = 1;
    return 1;
}

// Builds the palette from the ink table instead of a file. The kind is set after the entries are
// filled, and a failed allocation leaves no block, so a failure is not taken for a loaded palette.
int LoadInkPalette(PaletteContext* context) {
    if (!InkTableLock()) return 0;
    PaletteHolder* h = &context->fixed;
    if (h->kind == kPaletteSpot && h->entries) return 1;
    FreeEntries(h);
    const int count = InkCount();
    if (!Room(h, count + 1)) {
        ErrReport(kErrNoMemory, kModule, __LINE__, ClrErrorText(), 0);
        return 0;
    }
    PaletteEntry* entries = static_cast<PaletteEntry*>(MemLock(h->entries, 0));
    for (int i = 0; i < count; ++i) {
        InkGetSpotByPosition(i, &entries[i].colour);
        char name[kInkDisplayNameSize];
        InkGetNameByPosition(i, name);
        SetName(&entries[i], name);
    }
    h->kind = kPaletteSpot;
    h->count = count;
    h->changed = 0;
    return 1;
}

bool IsFixedKind(int kind) {
    return kind == 3 || StockOf(kind) != nullptr;
}

// The holder that answers for a kind's entries: kind 4 without a block borrows the custom one.
PaletteHolder* EntriesHolder(PaletteContext* context, int kind) {
    // Null for a kind outside 1 to 11, and for a kind the shared fixed holder does not hold even
    // after the attempt to load it.
    if (kind < 1 || kind > 11) return nullptr;
    // Even a plain query can therefore read a file and replace the fixed palette held before,
    // which ends pointers into that one.
    if (IsFixedKind(kind) && !(context->fixed.kind == kind && context->fixed.entries))
        PalLoadPalette(context, kind, nullptr);
    if (kind == kPaletteApart) return context->apart.entries ? &context->apart : &context->custom;
    PaletteHolder* h = PalHolderOf(context, kind);
    if (h == &context->fixed && h->kind != kind) return nullptr;
    return h;
}

} // namespace

// Reads a 16-bit magic number, a 16-bit count and the entries. In the fixed form each name fills
// kPalNameSize bytes and loses the prefix; in the counted form a length byte precedes it. Entries
// come back complete or not at all, and bytes after the last one are ignored.
PalFileStatus PalReadPaletteFile(const char* path, const char* prefix, std::vector<PaletteEntry>* entries) {
    entries->clear();
    std::string data;
    if (!ReadWholeFile(path, &data)) return kPalFileCannotOpen;
    support::ByteReader in(data.data(), data.size());
    const uint16_t magic = in.U16();
    if (!in.ok()) return kPalFileTruncated;
    if (magic != kPalMagicFixed && magic != kPalMagicCounted) return kPalFileUnknownMagic;
    const int count = in.U16();
    const size_t smallest = magic == kPalMagicFixed ? kEntrySize : kCountedEntryMin;
    // Turns down a count the remaining data cannot hold before any entry is built: 100 entries of
    // the fixed form need at least 4400 bytes.
    if (!in.CountFits(static_cast<uint64_t>(count), smallest)) return kPalFileTruncated;
    for (int i = 0; i < count; ++i) {
        PaletteEntry e{};
        e.colour = ReadRecord(in);
        if (magic == kPalMagicFixed) {
            in.Bytes(e.name, kPalNameSize);
            e.name[kPalNameSize - 1] = '\0';
            CutPrefix(e.name, prefix);
        } else {
            const size_t length = in.U8();
            const uint8_t* name = in.Take(length);
            // The whole stated length is consumed even when the name is cut, so the next entry
            // starts at the right byte. The entry began zeroed, which supplies the terminator.
            if (name) std::memcpy(e.name, name, std::min<size_t>(length, kPalNameSize - 1));
        }
        if (!in.ok()) return entries->clear(), kPalFileTruncated;
        entries->push_back(e);
    }
    return kPalFileOk;
}

// The custom palette needs a path, and an extension that matches neither import format means the
// binary form. For other kinds the path is ignored, and one already in the fixed holder returns 1
// without reading.
int PalLoadPalette(PaletteContext* context, int kind, const char* path) {
    if (kind == kPaletteCustom) {
        if (!path) return 0;
        const char* dot = std::strrchr(path, '.');
        const char* ext = dot ? dot + 1 : "";
        if (lstrcmpiA(ext, LoadStr(kStrQuotedExt)) == 0) return ImportQuotedNames(context, path);
        if (lstrcmpiA(ext, LoadStr(kStrInkLineExt)) == 0) return ImportInkLines(context, path);
        return LoadBinary(context, &context->custom, kind, path);
    }
    if (kind == kPaletteSpot) return LoadInkPalette(context);
    const StockKind* stock = StockOf(kind);
    if (!stock) return 0;
    PaletteHolder* h = &context->fixed;
    if (h->kind == kind && h->entries) return 1;
    char file[MAX_PATH];
    if (ConfigGetDataDir(file, MAX_PATH) <= 0) file[0] = '\0';
    const char* name = LoadStr(stock->file);
    // Folder and name are joined without a separator, so the configured folder must end in one.
    // The comparison leaves a byte for the terminator.
    if (std::strlen(file) + std::strlen(name) >= MAX_PATH) return 0;
    std::strcat(file, name);
    return LoadBinary(context, h, kind, file);
}

// Forces a reload: without emptying the holder first, PalLoadPalette would return at once for a
// kind already there. fixedKind records the request even when loading fails.
int PalLoadFixedPalette(PaletteContext* context, int kind) {
    if (!IsFixedKind(kind)) return 0;
    FreeEntries(&context->fixed);
    context->fixed.kind = 0;
    int result = PalLoadPalette(context, kind, nullptr);
    context->fixedKind = static_cast<uint8_t>(kind);
    return result;
}

// The next query loads the fixed palette again, and kind 4 answers with the custom entries until
// the apart holder gets a block.
void PalResetFixedPalettes(PaletteContext* context) {
    FreeEntries(&context->fixed);
    context->fixed.kind = 0;
    FreeEntries(&context->apart);
    context->apart.kind = kPaletteApart;
}

int PalGetCount(PaletteContext* context, int kind) {
    PaletteHolder* h = EntriesHolder(context, kind);
    return h ? h->count : 0;
}

// The pointer ends when the palette grows or another fixed kind is loaded. Unlock with the same
// kind, because PalUnlockEntries looks the holder up again.
PaletteEntry* PalLockEntries(PaletteContext* context, int kind) {
    PaletteHolder* h = EntriesHolder(context, kind);
    return h && h->entries ? static_cast<PaletteEntry*>(MemLock(h->entries, 0)) : nullptr;
}

void PalUnlockEntries(PaletteContext* context, int kind) {
    PaletteHolder* h = EntriesHolder(context, kind);
    if (h && h->entries) MemUnlock(h->entries);
}

// Puts back the prefix that CutPrefix removed, with nothing added in between. The buffer must hold
// the prefix plus kPalNameSize characters.
void PalFormatEntryName(char* out, const char* name, int kind) {
    const StockKind* stock = StockOf(kind);
    out[0] = '\0';
    if (stock) std::strcpy(out, LoadStr(stock->prefix));
    std::strncat(out, name, kPalNameSize - 1);
}

// Returns copies, so the caller needs no lock. For a fixed kind the record is stamped with the
// kind asked for, whatever the stored record says.
int PalGetEntry(PaletteContext* context, int kind, int index, ColorRecord* record, char* name) {
    PaletteHolder* h = EntriesHolder(context, kind);
    if (!h || index < 0 || index >= h->count) return 0;
    PaletteEntry* entries = Lock(h);
    if (!entries) return 0;
    *record = entries[index].colour;
    if (IsFixedKind(kind)) record->paletteKind = static_cast<uint16_t>(kind);
    if (name) PalFormatEntryName(name, entries[index].name, kind);
    MemUnlock(h->entries);
    return 1;
}

int PalAppendEntry(PaletteContext* context, const ColorRecord* record, const char* name) {
    PaletteHolder* h = &context->custom;
    if (!Room(h, h->count + 1)) return -1;
    // On a full palette the count steps back by one, so the new entry replaces the last one and
    // the count ends at the limit again.
    if (h->count > kPalCustomMax - 1) h->count = kPalCustomMax - 1;
    PaletteEntry* entries = Lock(h);
    if (!entries) return -1;
    const int index = h->count;
    entries[index].colour = *record;
    SetName(&entries[index], name);
    h->count++;
    Edited(context, true);
    // Room for one more entry is made in advance. If that fails the result is -1, although the new
    // entry is already stored.
    return Room(h, h->count + 1) ? index : -1;
}

// Inserts before an existing entry; an index equal to the count gives 0, as that is a case for
// PalAppendEntry. On a full palette the last entry drops out. No notification is sent, so a caller
// that needs one must send it.
int PalInsertEntry(PaletteContext* context, const ColorRecord* record, const char* name, int index) {
    PaletteHolder* h = &context->custom;
    if (index < 0 || index >= h->count) return 0;
    if (h->count > kPalCustomMax - 1) h->count = kPalCustomMax - 1;
    if (!Room(h, h->count + 1)) return -1;
    PaletteEntry* entries = Lock(h);
    if (!entries) return -1;
    // With 5 entries and index 2, entries 2 to 4 move to 3 to 5. The move needs the extra room
    // made above.
    std::memmove(entries + index + 1, entries + index, static_cast<size_t>(h->count - index) * kEntrySize);
    entries[index].colour = *record;
    SetName(&entries[index], name);
    h->count++;
    Edited(context, false);
    return Room(h, h->count + 1) ? 1 : -1;
}

// An index past the end appends. A different colour replaces colour and name together, and a null
// name then empties the old one; with the same colour just the name can change. Returns the
// entry's index, or -1.
int PalSetEntry(PaletteContext* context, int index, const ColorRecord* record, const char* name) {
    if (index < 0) return -1;
    ColorRecord colour = *record;
    colour.paletteKind = kPaletteCustom;
    PaletteHolder* h = &context->custom;
    if (index >= h->count) {
        char fallback[kPalNameSize + 64];
        if (!name) lstrcpynA(fallback, PalGetColorName(context, kPaletteCustom, &colour), kPalNameSize);
        return PalAppendEntry(context, &colour, name ? name : fallback);
    }
    PaletteEntry* entries = Lock(h);
    if (!entries) return -1;
    PaletteEntry& e = entries[index];
    if (!ClrEqual(&e.colour, &colour)) {
        e.colour = colour;
        SetName(&e, name);
        Edited(context, true);
        return index;
    }
    if (!name || !*name) return index;
    int same = -1;
    for (int i = 0; i < h->count && same < 0; ++i)
        if (std::strncmp(entries[i].name, name, kPalNameSize - 1) == 0) same = i;
    if (same == index) return index;
    // Two entries may share a name if their colours differ. The rename is refused, with a message,
    // when the first entry of that name also has this colour.
    if (same >= 0 && ClrEqual(&entries[same].colour, &colour)) {
        MessageBoxA(context->window, LoadStr(kStrDuplicateName), LoadStr(kStrCaption), MB_OK);
        return index;
    }
    SetName(&e, name);
    Edited(context, true);
    return index;
}

// An index past the end deletes the last entry. The result is the index to select next: after
// deleting 4 of 0 to 4 it is 3, and after deleting the sole entry it is -1, the same value as for
// a failure.
int PalDeleteEntry(PaletteContext* context, int index) {
    PaletteHolder* h = &context->custom;
    if (h->count <= 0 || index < 0) return -1;
    PaletteEntry* entries = Lock(h);
    if (!entries) return -1;
    const int at = std::min(index, h->count - 1);
    std::memmove(entries + at, entries + at + 1, static_cast<size_t>(h->count - at - 1) * kEntrySize);
    h->count--;
    std::memset(entries + h->count, 0, kEntrySize);
    Edited(context, true);
    return std::min(index, h->count - 1);
}

int PalMoveEntry(PaletteContext* context, int from, int to) {
    PaletteHolder* h = &context->custom;
    if (from < 0 || from >= h->count || to < 0 || to >= h->count) return 0;
    PaletteEntry* entries = Lock(h);
    if (!entries) return 0;
    // Copied first, because the shift overwrites its place. Moving 1 to 3 shifts entries 2 and 3
    // down by one; moving 3 to 1 shifts 1 and 2 up.
    const PaletteEntry moved = entries[from];
    if (from < to)
        std::memmove(entries + from, entries + from + 1, static_cast<size_t>(to - from) * kEntrySize);
    else
        std::memmove(entries + to + 1, entries + to, static_cast<size_t>(from - to) * kEntrySize);
    entries[to] = moved;
    Edited(context, true);
    return 1;
}

// Adds to the list left by earlier calls and returns the total. The first call, even with n of 0,
// discards a fixed palette loaded before, and a later query for a fixed kind discards this list.
// When no room can be made, the count comes back unchanged.
int PalAddColors(PaletteContext* context, const ColorRecord* records, int n) {
    PaletteHolder* h = &context->fixed;
    if (h->kind != kPaletteCaller) {
        FreeEntries(h);
        h->kind = kPaletteCaller;
    }
    if (n <= 0 || !Room(h, h->count + n + 1)) return h->count;
    PaletteEntry* entries = Lock(h);
    if (!entries) return h->count;
    for (int i = 0; i < n; ++i) {
        entries[h->count].colour = records[i];
        SetName(&entries[h->count], "\\");
        h->count++;
    }
    return h->count;
}
