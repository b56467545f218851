// The mapping table file of the font-mapping database: a 20-byte header, a 180-byte settings
// block, the mapping list and the alias list, each list as its 92-byte header followed by the
// allocated records of each of its blocks. Little-endian, field by field.
#include "fontmap-private.h"

#include "loadstr.h"
#include "support/bytes.h"

#include "win32/kernel_save.h"
#include "win32/win32.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kMagic = 0x1204, kVersion = 0x1002;
constexpr int kHeaderSize = 20, kSettingsSize = 180, kListHeaderSize = 92;
constexpr int kMappingSize = 129, kAliasSize = 128, kBlockCapacity = 256;
constexpr UINT kSettingsResource = 0x6D00, kMappingResource = 0x6D01, kAliasResource = 0x6D02;

void SetName(char* field, const char* text) {
    std::memset(field, 0, 64);
    std::strncpy(field, text, 63);
}

std::string Trim(const char* text) {
    std::string s = text ? text : "";
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Zero-terminated string pairs until an empty string.
std::vector<std::pair<std::string, std::string>> ResourcePairs(UINT id) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!LibResourceModule) return pairs;
    HRSRC found = FindResourceA(LibResourceModule, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(10));
    HGLOBAL loaded = found ? LoadResource(LibResourceModule, found) : nullptr;
    auto* p = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    size_t size = found ? SizeofResource(LibResourceModule, found) : 0;
    size_t at = 0;
    auto next = [&](std::string* out) {
        if (at >= size) return false;
        size_t n = strnlen(p + at, size - at);
        out->assign(p + at, n);
        at += n + 1;
        return !out->empty();
    };
    std::string a, b;
    while (p && next(&a) && next(&b))
        pairs.emplace_back(a, b);
    return pairs;
}

} // namespace

FontMapTable* FMMapTableCreate() {
    auto* t = new (std::nothrow) FontMapTable;
    if (!t) return nullptr;
    t->mappings = FMRecordListCreate(0, kMappingSize, kBlockCapacity);
    t->aliases = FMRecordListCreate(1, kAliasSize, kBlockCapacity);
    if (!t->mappings || !t->aliases) {
        FMMapTableFree(t);
        return nullptr;
    }
    return t;
}

void FMMapTableFree(FontMapTable* table) {
    if (!table) return;
    FMRecordListFree(table->mappings);
    FMRecordListFree(table->aliases);
    delete table;
}

int FMMapTableMappingCount(const FontMapTable* t) {
    return t ? FMRecordListCount(t->mappings) : 0;
}
int FMMapTableAliasCount(const FontMapTable* t) {
    return t ? FMRecordListCount(t->aliases) : 0;
}
int FMMapTableModified(const FontMapTable* t) {
    return t && (t->modified || FMRecordListModified(t->mappings) || FMRecordListModified(t->aliases));
}

int FMMapTableAddMapping(FontMapTable* t, const char* missing, const char* substitute, int kind) {
    if (!t) return kListNoMemory;
    std::string m = Trim(missing), s = Trim(substitute);
    if (m.empty() || (kind == 2 && s.empty())) return kListEmptyName;
    for (int i = 0; i < FMRecordListCount(t->mappings); i++)
        if (std::strncmp(static_cast<char*>(FMRecordListAt(t->mappings, i)), m.c_str(), 64) == 0)
            return kListAlreadyMapped;
    uint8_t record[kMappingSize] = {};
    SetName(reinterpret_cast<char*>(record), m.c_str());
    SetName(reinterpret_cast<char*>(record + 64), s.c_str());
    record[128] = uint8_t(kind);
    return FMRecordListAppend(t->mappings, record, nullptr);
}

int FMMapTableAddAlias(FontMapTable* t, const char* first, const char* second) {
    if (!t) return kListNoMemory;
    std::string a = Trim(first), b = Trim(second);
    if (a.empty() || b.empty()) return kListEmptyName;
    // An alias may not rename a name that is already renamed, nor form a cycle of two.
    for (int i = 0; i < FMRecordListCount(t->aliases); i++) {
        auto* r = static_cast<char*>(FMRecordListAt(t->aliases, i));
        if (std::strncmp(r, a.c_str(), 64) == 0) return 5;
        if (std::strncmp(r, b.c_str(), 64) == 0 && std::strncmp(r + 64, a.c_str(), 64) == 0) return 7;
    }
    uint8_t record[kAliasSize] = {};
    SetName(reinterpret_cast<char*>(record), a.c_str());
    SetName(reinterpret_cast<char*>(record + 64), b.c_str());
    return FMRecordListAppend(t->aliases, record, nullptr);
}

int FMMapTableFromResources(FontMapTable* t) {
    if (!t || !LibResourceModule) return 0;
    HRSRC found = FindResourceA(LibResourceModule, MAKEINTRESOURCEA(kSettingsResource), MAKEINTRESOURCEA(10));
    HGLOBAL loaded = found ? LoadResource(LibResourceModule, found) : nullptr;
    auto* p = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    if (!p || SizeofResource(LibResourceModule, found) < 36) return 0;
    support::ByteReader r(p, 36);
    t->enabled = r.I32();
    t->ask = r.I32();
    t->limit = r.U16();
    std::memset(t->defaultName, 0, 64);
    r.Bytes(t->defaultName, 25); // the rest of the 36 bytes; the name stays terminated
    std::string display = std::string(t->defaultName) + LoadStr(27920);
    SetName(t->defaultDisplay, display.c_str());
    for (auto& [a, b] : ResourcePairs(kMappingResource))
        FMMapTableAddMapping(t, a.c_str(), b.c_str(), 2);
    for (auto& [a, b] : ResourcePairs(kAliasResource))
        FMMapTableAddAlias(t, a.c_str(), b.c_str());
    t->modified = true;
    return 1;
}

namespace {

// A list: its 92-byte header as held in memory, then the allocated records of each block.
bool ReadList(support::ByteReader r, FontRecordList* list, int recordSize) {
    r.U32(); // type
    r.U32(); // modified
    int size = r.U16();
    int capacity = r.U16();
    int used[4], allocated[4];
    for (int& u : used)
        u = r.U16();
    for (int& a : allocated)
        a = r.U16();
    r.Skip(kListHeaderSize - 28);
    if (!r.ok() || size != recordSize || capacity != kBlockCapacity) return false;
    int total = 0, records = 0;
    for (int b = 0; b < 4; b++) {
        if (used[b] > allocated[b] || allocated[b] > capacity) return false;
        total += used[b];
        records += allocated[b];
    }
    if (total > kListMaxRecords || !r.CountFits(uint64_t(records), size_t(recordSize))) return false;
    std::vector<uint8_t> record(recordSize);
    for (int b = 0; b < 4; b++)
        for (int i = 0; i < allocated[b]; i++) {
            if (!r.Bytes(record.data(), recordSize)) return false;
            record[63] = 0; // names stay terminated
            if (recordSize >= 128) record[127] = 0;
            if (i < used[b] && FMRecordListAppend(list, record.data(), nullptr) != 0) return false;
        }
    FMRecordListClearModified(list);
    return true;
}

void WriteList(support::ByteWriter& w, FontRecordList* list, int type, int recordSize) {
    int used[4], allocated[4];
    for (int b = 0; b < 4; b++)
        FMRecordListBlock(list, b, &used[b], &allocated[b]);
    w.U32(uint32_t(type));
    w.U32(0); // modified
    w.U16(uint32_t(recordSize));
    w.U16(kBlockCapacity);
    for (int u : used)
        w.U16(uint32_t(u));
    for (int a : allocated)
        w.U16(uint32_t(a));
    w.Fill(0, kListHeaderSize - 28); // handles, addresses and further fields
    for (int b = 0; b < 4; b++)
        for (int i = 0; i < allocated[b]; i++) {
            void* at = i < used[b] ? FMRecordListAt(list, b * kBlockCapacity + i) : nullptr;
            if (at)
                w.Bytes(at, recordSize);
            else
                w.Fill(0, recordSize);
        }
}

} // namespace

int FMMapTableRead(FontMapTable* t, const char* path) {
    if (!t || !path) return 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD size = GetFileSize(file, nullptr);
    std::vector<uint8_t> bytes(size == INVALID_FILE_SIZE ? 0 : size);
    DWORD got = 0;
    bool ok = size != INVALID_FILE_SIZE && ReadFile(file, bytes.data(), size, &got, nullptr) && got == size;
    CloseHandle(file);
    if (!ok) return 0;
    support::ByteReader r(bytes);
    if (r.U16() != kMagic || r.U16() != kVersion) return 0;
    r.U16();
    r.U16();
    uint32_t settingsAt = r.U32(), mappingAt = r.U32(), aliasAt = r.U32();
    if (!r.ok()) return 0;
    FontMapTable fresh;
    fresh.mappings = FMRecordListCreate(0, kMappingSize, kBlockCapacity);
    fresh.aliases = FMRecordListCreate(1, kAliasSize, kBlockCapacity);
    support::ByteReader settings = r.At(settingsAt, kSettingsSize);
    fresh.enabled = settings.I32();
    fresh.ask = settings.I32();
    fresh.limit = settings.U16();
    settings.Bytes(fresh.defaultName, 64);
    settings.Bytes(fresh.defaultDisplay, 64);
    settings.Skip(32);
    settings.Bytes(fresh.defaultClassification, 10);
    fresh.defaultName[63] = fresh.defaultDisplay[63] = 0;
    bool good = settings.ok() && fresh.mappings && fresh.aliases;
    good = good && mappingAt <= bytes.size() && aliasAt <= bytes.size();
    good = good && ReadList(r.At(mappingAt, bytes.size() - mappingAt), fresh.mappings, kMappingSize);
    good = good && ReadList(r.At(aliasAt, bytes.size() - aliasAt), fresh.aliases, kAliasSize);
    if (!good) {
        FMRecordListFree(fresh.mappings);
        FMRecordListFree(fresh.aliases);
        return 0;
    }
    FMRecordListFree(t->mappings);
    FMRecordListFree(t->aliases);
    *t = fresh;
    t->modified = false;
    return 1;
}

namespace {

// The table's bytes; false when they cannot be had.
bool EncodeTable(const FontMapTable* t, support::ByteWriter& w) {
    w.U16(kMagic);
    w.U16(kVersion);
    w.U16(0);
    w.U16(0);
    w.U32(kHeaderSize);
    w.U32(kHeaderSize + kSettingsSize);
    w.U32(0); // alias offset, patched below
    w.I32(t->enabled);
    w.I32(t->ask);
    w.U16(t->limit);
    w.Bytes(t->defaultName, 64);
    w.Bytes(t->defaultDisplay, 64);
    w.Fill(0, 32);
    w.Bytes(t->defaultClassification, 10);
    WriteList(w, t->mappings, 0, kMappingSize);
    w.PatchU32(16, uint32_t(w.size()));
    WriteList(w, t->aliases, 1, kAliasSize);
    return w.ok();
}

} // namespace

int FMMapTableWrite(const FontMapTable* t, const char* path) {
    if (!t || !path) return 0;
    support::ByteWriter w;
    if (!EncodeTable(t, w)) return 0;
    // Saved whole: a crash midway leaves the table as it was.
    return SaveWholeFile(path, "fmt", w.bytes().data(), DWORD(w.size())) ? 1 : 0;
}

namespace {

bool HasName(FontRecordList* list, const char* name) {
    for (int i = 0; i < FMRecordListCount(list); i++)
        if (std::strncmp(static_cast<char*>(FMRecordListAt(list, i)), name, 64) == 0) return true;
    return false;
}

// Adds the records of `from` whose first name `to` lacks.
void AddMissingRecords(FontRecordList* to, FontRecordList* from) {
    for (int i = 0; i < FMRecordListCount(from); i++) {
        auto* record = static_cast<char*>(FMRecordListAt(from, i));
        if (!HasName(to, record)) FMRecordListAppend(to, record, nullptr);
    }
}

} // namespace

std::string FMMapTableSetAside(const char* path) {
    if (!path || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return {};
    // Under the table's lock, as saves are; a read-only table nobody can save is moved all the same.
    ChangeAside lock(path);
    if (!lock.Ready() && lock.Error() != ERROR_ACCESS_DENIED) return {};
    FontMapTable* check = FMMapTableCreate();
    bool reads = check && FMMapTableRead(check, path); // another process may have mended it
    FMMapTableFree(check);
    if (reads || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return {};
    for (int n = 1; n < 1000; n++) {
        std::string kept = std::string(path) + ".damaged" + (n > 1 ? std::to_string(n) : "");
        if (MoveFileA(path, kept.c_str())) return kept;
        DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
    }
    return {};
}

int FMMapTableSave(FontMapTable* t, const char* path) {
    if (!t || !path) return 0;
    constexpr int kMostRounds = 64; // a table made anew by another process under every round
    for (int round = 0; round < kMostRounds; round++) {
        // Locked from the read to the save, with a lock a killed process lets go of: a save
        // never waits for a dead one nor goes on without the lock.
        ChangeAside change(path);
        if (!change.Ready()) return 0;
        // What another process saved since this table was read is kept: its mappings and
        // aliases join ours (ours win for a name both have).
        if (FontMapTable* onDisk = FMMapTableCreate()) {
            if (FMMapTableRead(onDisk, path)) {
                AddMissingRecords(t->mappings, onDisk->mappings);
                AddMissingRecords(t->aliases, onDisk->aliases);
            }
            FMMapTableFree(onDisk);
        }
        support::ByteWriter w;
        if (!EncodeTable(t, w)) return 0;
        if (change.Save("fmt", w.bytes().data(), DWORD(w.size()))) return 1;
        if (GetLastError() != ERROR_FILE_EXISTS) return 0; // else made meanwhile: merge it too
    }
    return 0;
}
