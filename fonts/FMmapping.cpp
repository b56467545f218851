// The font-mapping database's mapping flow and the font manager's glue to it: the database
// context with its settings, mapping and alias lists and matching context; the classification
// of a name (built-in list, then the font's own table, then the global default); the installed
// and missing work lists; and the choice of substitutes. The mapping table is kept in memory.
#include "fontmap-private.h"
#include "config.h"
#include "fontmgr-private.h"

#include "loadstr.h"
#include "support/bytes.h"

#include "win32/win32.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// Entries of the table's mapping list are reached by casting to this struct, so its layout must
// match the records stored there. The substitute name is read only for kind 2; the other kinds
// look up the current default.
struct MappingRecord {
    char missing[64];
    char substitute[64];
    uint8_t kind; // 0 the table's default substitute, 1 the global default font, 2 the named one
};

// FMMapDbMap looks for the first name and puts the second in its place. As with the mappings, the
// layout must match the stored records.
struct AliasRecord {
    char first[64];
    char second[64];
};

} // namespace

struct FontMapDb {
    uint32_t magic = 0x4D415044; // a live database
    FontMapTable* table = nullptr;
    std::string path;
    FontMatchContext match{};
    // Optional: it stays null when the data folder or file name is empty, and Classify then skips
    // this source.
    FontIndexFile* index = nullptr;
    // Points into the module's resource data, which is not owned here and so is not released when
    // the database is destroyed.
    const uint8_t* builtin = nullptr;
    DWORD builtinSize = 0;
    char globalName[64] = {};
    uint8_t globalClassification[10] = {};
};

namespace {

// The state behind the FMMapDb calls that take no database argument. The missing and answer lists
// last for one mapping round, while the installed list and the database stay until FMMapDbClose.
struct Glue {
    FontMapDb* db = nullptr;
    // Records the attempt, not its success: after a failed open, db stays null and the open is not
    // tried again until FMMapDbClose resets this.
    bool opened = false;
    FontRecordList* installed = nullptr;
    FontRecordList* missing = nullptr;
    FontRecordList* answers = nullptr;
    // Read position of FMMapDbNextAnswer; FMMapDbMap sets it back to 0 with each new answer list.
    int nextAnswer = 0;
};
Glue glue;

constexpr UINT kBuiltinListId = 0x6D0C, kBuiltinListType = 0x6D0D;

// Binary search of the built-in list by name key (bytes compared unsigned).
bool BuiltinClassification(const FontMapDb& db, const char* name, uint8_t out[10]) {
    // The entries start at byte 24, so a shorter block cannot hold the header.
    if (!db.builtin || db.builtinSize < 24) return false;
    support::ByteReader list(db.builtin, db.builtinSize);
    // The header gives the entry count at byte 6, the size of the name area at 20 and its offset
    // at 22.
    support::ByteReader counts = list.At(6, 2), names = list.At(20, 4);
    int count = counts.U16();
    int namesSize = names.U16(), namesAt = names.U16();
    support::ByteReader area = list.At(namesAt, namesSize);
    // The count and the offset come from the data, so both the entry table and the name area must
    // lie inside the block before the search uses them.
    if (!list.Seek(24) || !list.CountFits(count, 16) || !area.ok()) return false;
    char wanted[64];
    // Entry names go through the same normalizing as the wanted one, so the list must be sorted by
    // normalized name for the halving to work.
    FMNormalizeName(name, wanted, sizeof wanted);
    int lo = 0, hi = count - 1;
    // With 5 entries the search starts at index 2; a smaller key sets hi to 1 and index 0 is tried
    // next. An empty list starts with hi at -1 and falls straight through.
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        support::ByteReader e = list.At(24 + 16 * size_t(mid), 16);
        int nameAt = e.U16();
        e.Skip(4); // weight class and style
        std::string entryName;
        // A name offset beyond the area gives an empty name, and strnlen stops at the area's end
        // if the terminator is absent.
        if (nameAt < namesSize) {
            const char* s = reinterpret_cast<const char*>(area.data() + nameAt);
            entryName.assign(s, strnlen(s, namesSize - nameAt));
        }
        char key[64];
        FMNormalizeName(entryName.c_str(), key, sizeof key);
        int c = std::strcmp(wanted, key); // strcmp compares as unsigned char
        // The reader stands past the 2-byte name offset and the 4 skipped bytes, so the 10 bytes
        // left of the 16-byte entry are the classification.
        if (c == 0) return e.Bytes(out, 10);
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return false;
}

// The classification of a name: the index file, the built-in list, the font's own table; else
// the global default (false).
bool Classify(const FontMapDb& db, const char* name, int weightClass, int style, uint8_t out[10]) {
    if (db.index && FMIndexFileLookup(db.index, name, weightClass, style, out)) return true;
    // The built-in list is searched by name alone, so it is consulted only when the caller asks
    // for no particular weight or style.
    if (weightClass == 0 && (style == 0 || style == -1) && BuiltinClassification(db, name, out)) return true;
    char face[64] = {};
    std::strncpy(face, name, 63);
    // Style -1 means that weight and slant are to be read from the name. Otherwise bit 0 is the
    // italic flag, so style 3 gives italic 1.
    int italic = style == -1 ? 0 : style & 1;
    // The parser gets the local copy because it takes a writable buffer; the caller's name stays
    // as it was.
    if (weightClass == 0 && style == -1) FMParseStyleSuffix(face, &weightClass, &italic);
    if (FMReadFontClassification(face, weightClass, italic, out)) return true;
    // The output is filled even when false is returned, so callers that ignore the result still
    // have digits to match with.
    std::memcpy(out, db.globalClassification, 10);
    return false;
}

// A folder and a file name, with one separator between them.
std::string JoinPath(const char* folder, const char* file) {
    // Folders "D:\Fonts" and "D:\Fonts\" give the same path, and an empty folder gives the file
    // name alone.
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path + file;
}

bool LiveDb(const FontMapDb* db) {
    return db && db->magic == 0x4D415044;
}

// The table's path when none is given: the Windows folder and the table's file name.
std::string DefaultTablePath() {
    char folder[MAX_PATH] = {};
    UINT n = GetWindowsDirectoryA(folder, sizeof folder);
    const char* file = LoadStr(27907);
    // GetWindowsDirectoryA returns the needed length when the buffer is too small, so a count of
    // at least the buffer size is a failure too. The empty result makes FMMapDbCreate work without
    // a file.
    if (n == 0 || n >= sizeof folder || !file[0]) return {};
    return JoinPath(folder, file);
}

constexpr UINT kMapTableKeptText = 25123; // formats the name the table was kept under

// The table that did not read was kept under `kept`: the user hears of it once, as the new
// table replaces it.
void TellTableKept(const std::string& kept) {
    std::string format = LoadStr(kMapTableKeptText), caption = LoadStr(27925);
    if (format.empty()) return;
    // One %s in the format leaves room to spare: a format of 20 characters and a name of 30 need
    // 18 + 30 + 1 = 49 bytes, and 51 are allocated. A longer result would be cut by snprintf.
    std::vector<char> text(format.size() + kept.size() + 1);
    std::snprintf(text.data(), text.size(), format.c_str(), kept.c_str());
    MessageBoxA(nullptr, text.data(), caption.c_str(), MB_TASKMODAL | MB_ICONEXCLAMATION);
}

} // namespace

int FMMapDbCreate(FontMapDb** out, const char* tablePath, int openMode) {
    (void)openMode; // the table is read and written whole
    if (!out) return kMapFailure;
    *out = nullptr;
    auto* db = new (std::nothrow) FontMapDb;
    if (!db) return kMapOutOfMemory;
    HRSRC found = LibResourceModule ? FindResourceA(LibResourceModule, MAKEINTRESOURCEA(kBuiltinListId),
                                                    MAKEINTRESOURCEA(kBuiltinListType))
                                    : nullptr;
    HGLOBAL loaded = found ? LoadResource(LibResourceModule, found) : nullptr;
    db->builtin = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    db->builtinSize = found ? SizeofResource(LibResourceModule, found) : 0;
    db->table = FMMapTableCreate();
    // The built-in list, the table and the matching context are all required, so a lack of one
    // ends the creation; the index file opened further down is not.
    if (!db->builtin || !db->table || !FMMatchContextInit(&db->match)) {
        FMMapTableFree(db->table);
        delete db;
        return kMapFailure;
    }
    char data[261] = {};
    ConfigGetDataDir(data, sizeof data);
    const char* indexName = LoadStr(27926);
    if (data[0] && indexName[0]) db->index = FMIndexFileOpen(JoinPath(data, indexName).c_str());
    db->path = tablePath && tablePath[0] ? std::string(tablePath) : DefaultTablePath();
    // A table that cannot be read is replaced by the defaults. The old file is set aside first,
    // because the save below writes to the same path.
    if (db->path.empty() || !FMMapTableRead(db->table, db->path.c_str())) {
        if (!db->path.empty()) {
            std::string kept = FMMapTableSetAside(db->path.c_str());
            if (!kept.empty()) TellTableKept(kept);
        }
        FMMapTableFromResources(db->table);
        // The default's digits are worked out from its name, which needs the built-in list and the
        // index file to be in place already.
        Classify(*db, db->table->defaultName, 0, -1, db->table->defaultClassification);
        // Failing to write the new table fails the whole creation, but an empty path does not: the
        // database then lives in memory only.
        if (!db->path.empty() && !FMMapTableSave(db->table, db->path.c_str())) {
            FMMapTableFree(db->table);
            FMIndexFileClose(db->index);
            delete db;
            return kMapFailure;
        }
        // What was just written is the starting point, so a later close with kMapSaveChanged
        // writes only if something changed after this.
        db->table->modified = false;
        FMRecordListClearModified(db->table->mappings);
        FMRecordListClearModified(db->table->aliases);
    }
    // The global default: the stock variable-width font.
    HDC dc = GetDC(nullptr);
    // Stock objects belong to the system, so the font is selected and put back but not deleted.
    HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
    GetTextFaceA(dc, sizeof db->globalName, db->globalName);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    Classify(*db, db->globalName, 0, -1, db->globalClassification);
    *out = db;
    return 0;
}

int FMMapDbDestroy(FontMapDb* db, int closeCode) {
    if (!LiveDb(db)) return kMapFailure;
    int result = 0;
    // kMapSaveAlways writes in either case, kMapSaveChanged only when the table reports a change;
    // other codes drop the changes.
    bool save =
        closeCode == kMapSaveAlways || (closeCode == kMapSaveChanged && FMMapTableModified(db->table));
    // A failed save is reported but does not stop the release: the database is gone after this
    // call even when kMapNotSaved comes back.
    if (save && !db->path.empty() && !FMMapTableSave(db->table, db->path.c_str())) result = kMapNotSaved;
    db->magic = 0;
    FMMapTableFree(db->table);
    FMIndexFileClose(db->index);
    delete db;
    return result;
}

namespace {

std::string NameWithStyle(const char* face, uint32_t style) {
    // The low five bits of the code are the style class and bit 5 goes along as a separate flag:
    // 0x23 becomes class 3 with flag 1. Installed and missing names get their style text here
    // alike, so that exact comparison can match them.
    uint16_t code = FMStyleCode(style, 0);
    return std::string(face) + LoadStr(FMStyleTextOfClass(code & 0x1F, (code & 0x20) ? 1 : 0));
}

FontWorkRecord* Work(FontRecordList* list, int i) {
    return static_cast<FontWorkRecord*>(FMRecordListAt(list, i));
}

int FindInstalled(const char* name) {
    for (int i = 0; i < FMRecordListCount(glue.installed); i++)
        if (std::strcmp(Work(glue.installed, i)->name, name) == 0) return i;
    return -1;
}

} // namespace

int FMMapDbOpen() {
    if (!glue.opened) {
        // Set before the attempt so that a failing open, with the message it may show, is not
        // repeated by each later call.
        glue.opened = true;
        // The table lives in the custom folder; without one, in the Windows folder.
        char folder[261] = {};
        ConfigGetCustomDir(folder, sizeof folder);
        const char* file = LoadStr(25122);
        std::string path = folder[0] && file[0] ? JoinPath(folder, file) : std::string();
        if (FMMapDbCreate(&glue.db, path.empty() ? nullptr : path.c_str(), 0) != 0) glue.db = nullptr;
    }
    if (!glue.db) return 0;
    int index;
    uint32_t style;
    // Runs on each call, not just the first, so the global default follows the font manager's
    // current default font and replaces the stock font chosen at creation.
    FMGetDefaultFont(&index, &style);
    FontInfo info;
    if (FMGetFontInfo(index, &info)) {
        std::string name = NameWithStyle(info.faceName, style);
        std::strncpy(glue.db->globalName, name.c_str(), 63);
        uint8_t digits[10];
        // Classify fills its output even when it finds nothing, so a local buffer is used and the
        // earlier digits stay unless the name was really found.
        if (Classify(*glue.db, name.c_str(), 0, -1, digits))
            std::memcpy(glue.db->globalClassification, digits, 10);
    }
    return 1;
}

int FMMapDbUsable() {
    return FMMapDbOpen() && glue.db->table->enabled ? 1 : 0;
}

int FMMapDbPrepare() {
    if (!FMMapDbOpen()) return 0;
    // The scan runs once and its list is kept until FMMapDbClose, so fonts that appear in between
    // are not offered before then.
    if (glue.installed) return 1;
    glue.installed = FMRecordListCreate(3, sizeof(FontWorkRecord), 256);
    if (!glue.installed) return 0;
    for (int i = 0; i < FMGetFontCount(); i++) {
        FontInfo info;
        if (!FMGetFontInfo(i, &info) || !(info.flags & kFontInfoText) || !(info.flags & kFontInfoAvailable))
            continue;
        // A font gets one entry for each style it has: a mask of 0x5 yields entries for bits 0 and
        // 2.
        for (int bit = 0; bit < 18; bit++) {
            if (!(info.styles & (1u << bit))) continue;
            FontWorkRecord r{};
            std::string name = NameWithStyle(info.faceName, 1u << bit);
            std::strncpy(r.name, name.c_str(), 63);
            uint16_t code = FMStyleCode(1u << bit, info.technology);
            Classify(*glue.db, r.name, 0, -1, r.classification);
            // The font index goes in the low 16 bits and the style code in the high 16: font 12
            // with code 0x21 is 0x0021000C. FMMapDbNextAnswer takes the two apart again, which
            // needs indexes below 65536.
            r.value = i | int32_t(code) << 16;
            r.substitute = r.value;
            if (FMRecordListAppend(glue.installed, &r, nullptr) != 0) return 1;
        }
    }
    return 1;
}

int FMMapDbAddMissing(const char* name, const uint32_t* style, const uint8_t* classification, int position) {
    if (!FMMapDbPrepare()) return 0;
    if (!glue.missing) glue.missing = FMRecordListCreate(3, sizeof(FontWorkRecord), 256);
    if (!glue.missing) return 0;
    FontWorkRecord r{};
    // A null style means that the name is used as it stands, with no style text added.
    std::string full = style ? NameWithStyle(name, *style) : std::string(name);
    std::strncpy(r.name, full.c_str(), 63);
    if (classification)
        std::memcpy(r.classification, classification, 10);
    else
        Classify(*glue.db, r.name, 0, -1, r.classification);
    // The caller's position travels through the mapping unchanged, and FMMapDbNextAnswer hands it
    // back so that the caller knows which font an answer is for.
    r.value = position;
    r.flags = 1;
    r.substitute = -1;
    return FMRecordListAppend(glue.missing, &r, nullptr) == 0 ? 1 : 0;
}

namespace {

// The answer takes the installed entry: its name, classification and value.
void TakeInstalled(FontWorkRecord& answer, int installed) {
    // The answer's own value is left alone, since it holds the caller's position; the entry's
    // value goes into substitute instead. From here on the answer's name is that of the
    // substitute, not of the missing font.
    const FontWorkRecord& entry = *Work(glue.installed, installed);
    std::memcpy(answer.name, entry.name, sizeof answer.name);
    std::memcpy(answer.classification, entry.classification, sizeof answer.classification);
    answer.substitute = entry.value;
}

// The mapping dialog over the answers: 0 for OK, kMapCancelled or kMapFailure.
int AskUser(FontMapDb& db, HWND parent) {
    FontMapDialogStart start{};
    // The lists are passed by pointer, so what the user changes is already in the answers when the
    // call returns.
    start.answers = glue.answers;
    start.installed = glue.installed;
    start.missing = glue.missing;
    start.table = db.table;
    lstrcpynA(start.globalName, db.globalName, sizeof start.globalName);
    const std::string display = std::string(db.globalName) + LoadStr(27921);
    lstrcpynA(start.globalDisplay, display.c_str(), sizeof start.globalDisplay);
    std::memcpy(start.globalClassification, db.globalClassification, kClassificationSize);
    return FMShowMappingDialog(parent, &start);
}

} // namespace

// Builds one answer for each missing font, in the same order, trying the exact name, then a
// mapping, then the nearest classification, then the defaults. It returns 0 when the answers are
// ready, -2 when the user cancels and -1 otherwise, also when nothing is missing.
int FMMapDbMap(int silent, HWND parent) {
    if (!glue.db || !glue.missing || FMRecordListCount(glue.missing) == 0) return -1;
    FontMapDb& db = *glue.db;
    FMRecordListFree(glue.answers);
    glue.answers = FMRecordListCreate(3, sizeof(FontWorkRecord), 256);
    if (!glue.answers) return -1;
    glue.nextAnswer = 0;
    // 0xFFFF means that the table sets no limit, and the matching context keeps its own.
    if (db.table->limit != 0xFFFF) db.match.limit = int16_t(db.table->limit);
    int installedCount = FMRecordListCount(glue.installed);
    for (int m = 0; m < FMRecordListCount(glue.missing); m++) {
        FontWorkRecord answer = *Work(glue.missing, m);
        // Aliases rename a missing name.
        for (int a = 0; a < FMRecordListCount(db.table->aliases); a++) {
            auto* alias = static_cast<AliasRecord*>(FMRecordListAt(db.table->aliases, a));
            if (std::strcmp(alias->first, answer.name) == 0)
                lstrcpynA(answer.name, alias->second, sizeof answer.name);
        }
        int found = FindInstalled(answer.name);
        if (found >= 0) {
            TakeInstalled(answer, found);
            answer.matchKind = 1;
        } else {
            bool mapped = false;
            for (int k = 0; k < FMRecordListCount(db.table->mappings) && !mapped; k++) {
                auto* rec = static_cast<MappingRecord*>(FMRecordListAt(db.table->mappings, k));
                if (std::strcmp(rec->missing, answer.name) != 0) continue;
                const char* target = rec->kind == 0   ? db.table->defaultName
                                     : rec->kind == 1 ? db.globalName
                                                      : rec->substitute;
                // A mapping whose target is not installed is passed over, and the search goes on
                // to later records for the same name.
                int at = FindInstalled(target);
                if (at >= 0) {
                    TakeInstalled(answer, at);
                    answer.matchKind = 1;
                    answer.flags |= rec->kind == 0 ? 2u : rec->kind == 1 ? 4u : 0u;
                    mapped = true;
                }
            }
            if (!mapped) {
                // The matcher wants the digits as one block of 10-byte rows, so row i starts at
                // byte 10 * i. At least one row is allocated so that the pointer is valid even
                // with no installed fonts; the count passed is still 0.
                std::vector<uint8_t> digits(10 * std::max(installedCount, 1));
                for (int i = 0; i < installedCount; i++)
                    std::memcpy(&digits[10 * i], Work(glue.installed, i)->classification, 10);
                int best = FMFindNearestClassification(&db.match, answer.classification,
                                                       reinterpret_cast<const uint8_t(*)[10]>(digits.data()),
                                                       installedCount, nullptr);
                int fallback = FindInstalled(db.table->defaultName);
                // A negative index means no match was accepted. The table's default is then taken
                // if it is installed, and failing that the global default, by name only and with
                // substitute -1.
                if (best >= 0) {
                    TakeInstalled(answer, best);
                    answer.matchKind = 2;
                } else if (db.table->defaultName[0] && fallback >= 0) {
                    TakeInstalled(answer, fallback);
                    answer.matchKind = 4;
                    answer.flags |= kWorkTableDefault;
                } else {
                    lstrcpynA(answer.name, db.globalName, sizeof answer.name);
                    std::memcpy(answer.classification, db.globalClassification, kClassificationSize);
                    answer.substitute = -1;
                    answer.matchKind = 1;
                    answer.flags |= kWorkGlobalDefault;
                }
            }
        }
        if (FMRecordListAppend(glue.answers, &answer, nullptr) != 0) return -1;
    }
    // The dialog appears only if the caller allows it and the table asks for it; otherwise the
    // automatic choices stand.
    if (silent || !db.table->ask) return 0;
    const int shown = AskUser(db, parent);
    if (shown == 0) return 0;
    // Dropping the list makes FMMapDbNextAnswer return 0, so rejected answers are not handed out.
    FMRecordListFree(glue.answers);
    glue.answers = nullptr;
    return shown == kMapCancelled ? -2 : -1;
}

// Hands out the answers one per call until it returns 0. A substitute of 0x0021000C comes back as
// font 12 with the style for code 0x21; match kinds 4 and 5 are reported as 3, other installed
// substitutes as 1.
int FMMapDbNextAnswer(int* position, int* fontIndex, uint32_t* style, int* matchKind) {
    if (!glue.answers || glue.nextAnswer >= FMRecordListCount(glue.answers)) return 0;
    const FontWorkRecord* r = Work(glue.answers, glue.nextAnswer++);
    *position = r->value;
    // Has to be tested before unpacking, because the low half of -1 would read as font index
    // 65535.
    if (r->substitute == -1) {
        *fontIndex = -1;
        *style = 0;
        *matchKind = 2;
        return 1;
    }
    *fontIndex = r->substitute & 0xFFFF;
    *style = FMStyleFromCode(uint16_t(uint32_t(r->substitute) >> 16), 0);
    *matchKind = r->matchKind == 4 || r->matchKind == 5 ? 3 : 1;
    return 1;
}

// Ends one mapping round. The installed list stays, which spares the next round the scan of all
// fonts.
void FMMapDbFreeWork() {
    FMRecordListFree(glue.missing);
    FMRecordListFree(glue.answers);
    glue.missing = glue.answers = nullptr;
    glue.nextAnswer = 0;
}

void FMMapDbClose() {
    FMMapDbFreeWork();
    FMRecordListFree(glue.installed);
    glue.installed = nullptr;
    // Changes to the table reach the file here. If the open had failed, db is null and the call
    // just returns a failure that is ignored.
    FMMapDbDestroy(glue.db, kMapSaveChanged);
    glue.db = nullptr;
    glue.opened = false;
}

// Returns 10, the number of digits, when the classification was found, and 0 otherwise. With a
// valid buffer and an open database, the buffer still receives the global default in the 0 case.
int FMGetFontClassification(int index, uint32_t style, uint8_t* out) {
    if (!out || !FMMapDbOpen()) return 0;
    FontInfo info;
    if (FMGetFontInfo(index, &info)) {
        std::string name = NameWithStyle(info.faceName, style);
        // Entries gathered by FMMapDbPrepare already carry their digits, which saves classifying
        // the name again.
        for (int i = 0; i < FMRecordListCount(glue.installed); i++)
            if (std::strcmp(Work(glue.installed, i)->name, name.c_str()) == 0) {
                std::memcpy(out, Work(glue.installed, i)->classification, 10);
                return 10;
            }
        return Classify(*glue.db, name.c_str(), 0, -1, out) ? 10 : 0;
    }
    std::memcpy(out, glue.db->globalClassification, 10);
    return 0;
}

// --- map lists ------------------------------------------------------------------------------

namespace {

FontRecordList* NewWorkList() {
    return FMRecordListCreate(3, sizeof(FontWorkRecord), 256);
}

} // namespace

int FMMapListAdd(FontMapDb* db, FontRecordList** list, ...) {
    if (!LiveDb(db) || !list) return kMapFailure;
    FontWorkRecord r{};
    r.flags = 1; // a new row is marked
    r.substitute = -1;
    bool any = false, classified = false;
    va_list args;
    va_start(args, list);
    int result = 0;
    // Arguments come as a tag followed by its value, closed by kMapTagEnd. The compiler cannot
    // check them, so a missing end tag or a value of the wrong type makes va_arg read wrongly.
    for (int tag = va_arg(args, int); tag != kMapTagEnd && result == 0; tag = va_arg(args, int)) {
        any = true;
        if (tag == kMapTagName) {
            const char* name = va_arg(args, const char*);
            lstrcpynA(r.name, name ? name : "", sizeof r.name);
        } else if (tag == kMapTagClassification) {
            const uint8_t* digits = va_arg(args, const uint8_t*);
            if (digits) std::memcpy(r.classification, digits, 10);
            // A null pointer counts as no classification given, and the digits are then derived
            // from the name.
            classified = digits != nullptr;
        } else if (tag == kMapTagValue) {
            r.value = va_arg(args, int32_t);
        } else {
            // The type of the value behind an unknown tag is not known, so reading cannot
            // continue; the row is dropped and nothing is appended.
            result = kMapUnknownTag;
        }
    }
    va_end(args);
    if (result != 0) return result;
    if (!any) return kMapEmptyArguments;
    // Done after all tags are read, so the name may come before or after the other values.
    if (!classified) Classify(*db, r.name, 0, -1, r.classification);
    // The list is created on the first successful row, so a caller starts with a null pointer and
    // later releases the list with FMMapListFree.
    if (!*list) *list = NewWorkList();
    if (!*list) return kMapOutOfMemory;
    return FMRecordListAppend(*list, &r, nullptr);
}

int FMMapListGet(FontMapDb* db, FontRecordList* list, int index, ...) {
    const FontWorkRecord* r = LiveDb(db) ? Work(list, index) : nullptr;
    if (!r) return -1;
    va_list args;
    va_start(args, index);
    bool known = true;
    for (int tag = va_arg(args, int); tag != kMapTagEnd && known; tag = va_arg(args, int)) {
        // Unlike in FMMapListAdd, the value behind each tag is a pointer to the place to fill. A
        // null one skips its tag.
        void* out = va_arg(args, void*);
        if (!out) continue;
        switch (tag) {
        case kMapTagName:
            // Copies the whole name field, not just the text, so the caller's buffer must be as
            // large as the field.
            std::memcpy(out, r->name, sizeof r->name);
            break;
        case kMapTagClassification:
            std::memcpy(out, r->classification, 10);
            break;
        case kMapTagValue:
            *static_cast<int32_t*>(out) = r->value;
            break;
        case kMapTagMark:
            *static_cast<uint8_t*>(out) = uint8_t(r->flags & 1);
            break;
        case kMapTagShort:
            *static_cast<int16_t*>(out) = r->unused;
            break;
        case kMapTagMatchKind:
            *static_cast<int16_t*>(out) = r->matchKind;
            break;
        case kMapTagSubstitute:
            *static_cast<int32_t*>(out) = r->substitute;
            break;
        default:
            known = false;
        }
    }
    va_end(args);
    // The result is the next index to ask for: with 3 rows, indexes 0 and 1 return 1 and 2, and
    // index 2 returns -1. The last row's values are filled in all the same, so -1 does not by
    // itself mean that nothing was read.
    if (!known || index + 1 >= FMRecordListCount(list)) return -1;
    return index + 1;
}

int FMMapListFree(FontMapDb* db, FontRecordList* list) {
    if (!LiveDb(db)) return kMapFailure;
    // Only the list is released; the database stays open, and the caller must forget its pointer.
    FMRecordListFree(list);
    return 0;
}

int FMMapDbGetClassification(FontMapDb* db, int kind, const char* name, uint8_t out[10]) {
    if (!LiveDb(db) || kind != 2 || !name || !out) return 0;
    // When the name is not found the result is 0, yet the buffer holds the global default's
    // digits. The earlier return, for a bad argument or a kind other than 2, leaves it untouched.
    return Classify(*db, name, 0, -1, out) ? 10 : 0;
}
