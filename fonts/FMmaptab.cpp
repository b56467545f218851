// The mapping table file of the font-mapping database: a 20-byte header, a 180-byte settings
// block, the mapping list and the alias list, each list as its 92-byte header followed by the
// allocated records of each of its blocks. Little-endian, field by field.
#include "fontmap-private.h"

#include "loadstr.h"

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

struct Reader {
    const std::vector<uint8_t>& bytes;
    size_t at;
    bool ok = true;
    bool Has(size_t n) { return ok = ok && at <= bytes.size() && n <= bytes.size() - at; }
    uint32_t Get(int n) {
        if (!Has(n)) return 0;
        uint32_t v = 0;
        for (int k = 0; k < n; k++)
            v |= uint32_t(bytes[at + k]) << (8 * k);
        at += n;
        return v;
    }
    void Copy(void* out, size_t n) {
        if (!Has(n)) return;
        std::memcpy(out, bytes.data() + at, n);
        at += n;
    }
};

struct Writer {
    std::vector<uint8_t> bytes;
    void Put(uint32_t v, int n) {
        for (int k = 0; k < n; k++)
            bytes.push_back(uint8_t(v >> (8 * k)));
    }
    void Copy(const void* p, size_t n) {
        auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
};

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
    std::vector<uint8_t> head(p, p + 36);
    Reader r{head, 0};
    t->enabled = int32_t(r.Get(4));
    t->ask = int32_t(r.Get(4));
    t->limit = uint16_t(r.Get(2));
    std::memset(t->defaultName, 0, 64);
    r.Copy(t->defaultName, 26);
    t->defaultName[25] = 0;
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

bool ReadList(Reader& r, FontRecordList* list, int recordSize) {
    if (!r.Has(kListHeaderSize)) return false;
    size_t start = r.at;
    r.Get(4); // type
    r.Get(4); // modified
    int size = int(r.Get(2));
    int capacity = int(r.Get(2));
    int used[4], allocated[4];
    for (int& u : used)
        u = int(r.Get(2));
    for (int& a : allocated)
        a = int(r.Get(2));
    r.at = start + kListHeaderSize;
    if (size != recordSize || capacity != kBlockCapacity) return false;
    int total = 0;
    for (int b = 0; b < 4; b++) {
        if (used[b] > allocated[b] || allocated[b] > capacity) return false;
        total += used[b];
    }
    if (total > kListMaxRecords) return false;
    std::vector<uint8_t> record(recordSize);
    for (int b = 0; b < 4; b++)
        for (int i = 0; i < allocated[b]; i++) {
            r.Copy(record.data(), recordSize);
            if (!r.ok) return false;
            record[63] = 0; // names stay terminated
            if (recordSize >= 128) record[127] = 0;
            if (i < used[b] && FMRecordListAppend(list, record.data(), nullptr) != 0) return false;
        }
    FMRecordListClearModified(list);
    return true;
}

void WriteList(Writer& w, FontRecordList* list, int type, int recordSize) {
    int used[4], allocated[4];
    for (int b = 0; b < 4; b++)
        FMRecordListBlock(list, b, &used[b], &allocated[b]);
    w.Put(uint32_t(type), 4);
    w.Put(0, 4);
    w.Put(uint32_t(recordSize), 2);
    w.Put(kBlockCapacity, 2);
    for (int u : used)
        w.Put(uint32_t(u), 2);
    for (int a : allocated)
        w.Put(uint32_t(a), 2);
    for (int k = 0; k < 64; k++)
        w.Put(0, 1); // handles, addresses and further fields
    int index = 0;
    for (int b = 0; b < 4; b++) {
        for (int i = 0; i < allocated[b]; i++) {
            void* at = i < used[b] ? FMRecordListAt(list, b * kBlockCapacity + i) : nullptr;
            if (at)
                w.Copy(at, recordSize);
            else
                for (int k = 0; k < recordSize; k++)
                    w.Put(0, 1);
        }
        index += used[b];
    }
    (void)index;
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
    Reader r{bytes, 0};
    if (r.Get(2) != kMagic || r.Get(2) != kVersion) return 0;
    r.Get(2);
    r.Get(2);
    uint32_t settingsAt = r.Get(4), mappingAt = r.Get(4), aliasAt = r.Get(4);
    if (!r.ok) return 0;
    FontMapTable fresh;
    fresh.mappings = FMRecordListCreate(0, kMappingSize, kBlockCapacity);
    fresh.aliases = FMRecordListCreate(1, kAliasSize, kBlockCapacity);
    r.at = settingsAt;
    fresh.enabled = int32_t(r.Get(4));
    fresh.ask = int32_t(r.Get(4));
    fresh.limit = uint16_t(r.Get(2));
    r.Copy(fresh.defaultName, 64);
    r.Copy(fresh.defaultDisplay, 64);
    uint8_t unused[32];
    r.Copy(unused, sizeof unused);
    r.Copy(fresh.defaultClassification, 10);
    fresh.defaultName[63] = fresh.defaultDisplay[63] = 0;
    bool good = r.ok && fresh.mappings && fresh.aliases;
    if (good) {
        r.at = mappingAt;
        good = ReadList(r, fresh.mappings, kMappingSize);
    }
    if (good) {
        r.at = aliasAt;
        good = ReadList(r, fresh.aliases, kAliasSize);
    }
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

int FMMapTableWrite(const FontMapTable* t, const char* path) {
    if (!t || !path) return 0;
    Writer w;
    w.Put(kMagic, 2);
    w.Put(kVersion, 2);
    w.Put(0, 2);
    w.Put(0, 2);
    w.Put(kHeaderSize, 4);
    w.Put(kHeaderSize + kSettingsSize, 4);
    w.Put(0, 4); // alias offset, filled below
    w.Put(uint32_t(t->enabled), 4);
    w.Put(uint32_t(t->ask), 4);
    w.Put(t->limit, 2);
    w.Copy(t->defaultName, 64);
    w.Copy(t->defaultDisplay, 64);
    for (int k = 0; k < 32; k++)
        w.Put(0, 1);
    w.Copy(t->defaultClassification, 10);
    WriteList(w, t->mappings, 0, kMappingSize);
    uint32_t aliasAt = uint32_t(w.bytes.size());
    for (int k = 0; k < 4; k++)
        w.bytes[16 + k] = uint8_t(aliasAt >> (8 * k));
    WriteList(w, t->aliases, 1, kAliasSize);

    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    bool ok = WriteFile(file, w.bytes.data(), DWORD(w.bytes.size()), &written, nullptr) &&
              written == w.bytes.size();
    ok = CloseHandle(file) && ok;
    if (!ok) DeleteFileA(path);
    return ok ? 1 : 0;
}
