// Finding and loading compiled resources of a module, string tables and accelerator tables.
// HRSRC and the HGLOBAL of a loaded resource are one table object per resource, made on first
// use and kept while the module lives, so repeated finds give the same handle.
#include "support/bytes.h"
#include "detail/raise.h"
#include "win32/resources.h"
#include "detail/modules.h"
#include "detail/resources.h"
#include "win32/standin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace standin {
namespace {

// A found resource; HRSRC and the loaded HGLOBAL both name it.
struct ResourceInfo : Object {
    uint32_t module = 0;
    // Points into the module's own tables and is not owned, so it may be followed only after
    // ModuleLive has confirmed the module.
    const SuiteResource* resource = nullptr;
};

// Remembers the owning module, so AcceleratorsFromHandle can refuse the table once that module has
// gone.
struct LoadedAccelerators : AcceleratorTable {
    uint32_t module = 0;
};

// Both maps go from a module value and resource address to a handle value. The one lock guards the
// maps and the sweep counts, and is held from search to insertion so that two threads cannot make
// two handles for one resource.
struct Cache {
    std::mutex lock;
    uint32_t infosSwept = 0, acceleratorsSwept = 0; // unload counts at the last sweeps
    std::map<std::pair<uint32_t, const SuiteResource*>, uint32_t> infos;
    std::map<std::pair<uint32_t, const SuiteResource*>, uint32_t> accelerators;
};

// Made on first use and never deleted, so it can still be used while static objects are being
// destroyed at exit.
Cache& C() {
    static Cache* cache = new Cache;
    return *cache;
}

bool ModuleLive(uint32_t module) {
    ResourceTables tables;
    return ModuleResourceTables(HandleFrom<HMODULE>(module), &tables);
}

// Drops the handles of resources whose module has gone (only after an unload).
void Sweep(std::map<std::pair<uint32_t, const SuiteResource*>, uint32_t>& map, uint32_t& sweptAt) {
    uint32_t unloads = ModuleUnloadCount();
    // Without an unload since the last sweep nothing can be stale, so the walk is skipped. Each
    // map needs its own count: with a shared one, sweeping the first map would make the second
    // skip its turn.
    if (unloads == sweptAt) return;
    sweptAt = unloads;
    for (auto it = map.begin(); it != map.end();) {
        if (ModuleLive(it->first.first)) {
            ++it;
        } else {
            HandleDestroy(it->second);
            it = map.erase(it);
        }
    }
}

// A type or name argument: a number, or upper-cased text.
struct Key {
    bool numeric = false;
    WORD id = 0;
    std::string text;
};

// Changes ASCII letters only; other bytes pass through as they are.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// Takes three forms: a small integer in place of a pointer, "#" with decimal digits, or text.
// "#123" gives the number 123, and values are cut to 16 bits, so "#65537" gives 1. The integer
// test must come first, because reading value[0] would otherwise follow a number as an address.
// Callers reject null beforehand, as it would count as number 0.
Key MakeKey(LPCSTR value) {
    Key k;
    if (IS_INTRESOURCE(value)) {
        k.numeric = true;
        k.id = LOWORD(reinterpret_cast<ULONG_PTR>(value));
    } else if (value[0] == '#') {
        k.numeric = true;
        k.id = static_cast<WORD>(std::strtoul(value + 1, nullptr, 10));
    } else {
        k.text = Upper(value);
    }
    return k;
}

// A null text marks a numbered entry, so numbers and names never match each other. Only the
// argument was upper-cased, so a table name matches only if it is stored in upper case.
bool Matches(const Key& k, const char* text, WORD id) {
    if (k.numeric) return text == nullptr && id == k.id;
    return text != nullptr && k.text == text;
}

// The first match in table order wins, which decides the result when anyLanguage is set and
// several languages exist. The returned pointer refers to the table entry itself, not to a copy.
const SuiteResource* Lookup(const ResourceTables& tables, LPCSTR type, LPCSTR name, WORD language,
                            bool anyLanguage) {
    Key t = MakeKey(type), n = MakeKey(name);
    for (const SuiteResourceTable* table : tables) {
        for (DWORD i = 0; i < table->count; ++i) {
            const SuiteResource& r = table->entries[i];
            if (Matches(t, r.typeName, r.typeId) && Matches(n, r.name, r.nameId) &&
                (anyLanguage || r.language == language))
                return &r;
        }
    }
    return nullptr;
}

bool TypePresent(const ResourceTables& tables, LPCSTR type) {
    Key t = MakeKey(type);
    for (const SuiteResourceTable* table : tables)
        for (DWORD i = 0; i < table->count; ++i)
            if (Matches(t, table->entries[i].typeName, table->entries[i].typeId)) return true;
    return false;
}

// Null stands for the program module. Resolving it here lets null and the program's own handle
// share one cache entry.
uint32_t ModuleValue(HMODULE module) {
    return HandleValue(module ? module : ProgramModule());
}

// The resource, or null with the last error set.
const SuiteResource* Find(HMODULE module, LPCSTR type, LPCSTR name, WORD language, bool anyLanguage) {
    ResourceTables tables;
    if (!type || !name) return Fail(ERROR_INVALID_PARAMETER);
    if (!ModuleResourceTables(module, &tables)) return Fail(ERROR_RESOURCE_DATA_NOT_FOUND);
    if (const SuiteResource* r = Lookup(tables, type, name, language, anyLanguage)) return r;
    // A resource that exists only in another language also ends here, and is reported as a missing
    // name because its type is present.
    return Fail(TypePresent(tables, type) ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
}

HRSRC InfoHandle(HMODULE module, const SuiteResource* r) {
    Cache& c = C();
    std::lock_guard guard(c.lock);
    // Sweeping before the search keeps the handle of an unloaded module from being returned.
    Sweep(c.infos, c.infosSwept);
    auto key = std::make_pair(ModuleValue(module), r);
    if (auto it = c.infos.find(key); it != c.infos.end()) return HandleFrom<HRSRC>(it->second);
    auto info = std::make_unique<ResourceInfo>();
    info->module = key.first;
    info->resource = r;
    uint32_t h = HandleInsert(std::move(info));
    c.infos[key] = h;
    return HandleFrom<HRSRC>(h);
}

// The resource behind an HRSRC or loaded HGLOBAL whose module still lives.
const SuiteResource* FromHandle(const void* handle) {
    auto* info = HandleGet<ResourceInfo>(handle);
    // Handles are swept only on a later find, so one can outlast its module. This check keeps its
    // stale resource pointer from being handed out.
    if (!info || !ModuleLive(info->module)) return nullptr;
    return info->resource;
}

} // namespace

// Takes the first match in whatever language and makes no handle. On failure the outputs are left
// untouched.
bool ResourceBytes(HMODULE module, LPCSTR type, LPCSTR name, const BYTE** data, DWORD* size) {
    const SuiteResource* r = Find(module, type, name, 0, true);
    if (!r) return false;
    *data = r->data;
    *size = r->size;
    return true;
}

AcceleratorTable* AcceleratorsFromHandle(HACCEL accel) {
    auto* table = HandleGet<AcceleratorTable>(accel);
    // Tables that are not LoadedAccelerators have no module to check and are returned as they are;
    // a null table stays null through the cast.
    if (auto* loaded = dynamic_cast<LoadedAccelerators*>(table); loaded && !ModuleLive(loaded->module))
        return nullptr;
    return table;
}

// An accelerator resource entry: flags, key, command and a padding word; the flag 0x80 marks
// the last.
constexpr size_t kAcceleratorEntry = 8;
constexpr WORD kLastAccelerator = 0x80;

// Stops after the entry marked last, or when fewer than eight bytes remain. Twenty bytes with no
// mark give two entries, and the odd four are ignored.
std::vector<ACCEL> DecodeAccelerators(const BYTE* data, DWORD size) {
    std::vector<ACCEL> out;
    support::ByteReader in(data, size);
    while (in.remaining() >= kAcceleratorEntry) {
        WORD flags = in.U16(), key = in.U16(), cmd = in.U16();
        in.Skip(2);
        // The mask removes the end marker, so flags of 0x93 are stored as 0x13.
        out.push_back({static_cast<BYTE>(flags & 0x7F), key, cmd});
        if (flags & kLastAccelerator) break;
    }
    return out;
}

} // namespace standin

using namespace standin;

// The name comes before the type here, while FindResourceExA and Find take the type first.
HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
    const SuiteResource* r = Find(hModule, lpType, lpName, 0, true);
    return r ? InfoHandle(hModule, r) : nullptr;
}

HRSRC FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage) {
    // The neutral language means that an entry in whatever language will do.
    bool any = wLanguage == MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
    const SuiteResource* r = Find(hModule, lpType, lpName, wLanguage, any);
    return r ? InfoHandle(hModule, r) : nullptr;
}

// The handle already records its module, so the module argument is ignored and the same handle
// value is returned as the HGLOBAL.
HGLOBAL LoadResource(HMODULE, HRSRC hResInfo) {
    if (!FromHandle(hResInfo)) return Fail(ERROR_INVALID_HANDLE);
    return reinterpret_cast<HGLOBAL>(hResInfo);
}

// Gives the address of the bytes in the module's table, with no copy made, so it is good only
// while the module lives.
LPVOID LockResource(HGLOBAL hResData) {
    const SuiteResource* r = FromHandle(hResData);
    return r ? const_cast<BYTE*>(r->data) : nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC hResInfo) {
    const SuiteResource* r = FromHandle(hResInfo);
    if (!r) return Fail(ERROR_INVALID_HANDLE);
    return r->size;
}

// There is nothing to release, since the cache keeps the handle. FALSE is this function's success
// result.
BOOL FreeResource(HGLOBAL) {
    return FALSE;
}

BOOL EnumResourceNamesA(HMODULE hModule, LPCSTR lpType, ENUMRESNAMEPROCA lpEnumFunc, LONG_PTR lParam) {
    ResourceTables tables;
    if (!lpType || !lpEnumFunc) return Fail(ERROR_INVALID_PARAMETER);
    if (!ModuleResourceTables(hModule, &tables)) return Fail(ERROR_RESOURCE_DATA_NOT_FOUND);
    Key t = MakeKey(lpType);
    // Collecting into sets first reports a name once even if it occurs in several languages or
    // tables. Text names come first in sorted order, then numbers in ascending order.
    std::set<std::string> names;
    std::set<WORD> ids;
    for (const SuiteResourceTable* table : tables) {
        for (DWORD i = 0; i < table->count; ++i) {
            const SuiteResource& r = table->entries[i];
            if (!Matches(t, r.typeName, r.typeId)) continue;
            if (r.name)
                names.insert(r.name);
            else
                ids.insert(r.nameId);
        }
    }
    if (names.empty() && ids.empty()) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
    for (const std::string& name : names) {
        // The callback takes a writable pointer, while the set's strings are const. The copy lasts
        // only for this call.
        std::string copy = name;
        if (!lpEnumFunc(hModule, lpType, copy.data(), lParam)) return TRUE;
    }
    for (WORD id : ids)
        if (!lpEnumFunc(hModule, lpType, MAKEINTRESOURCE(id), lParam)) return TRUE;
    return TRUE;
}

int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int nBufferMax) {
    if (!lpBuffer || nBufferMax <= 0) return Fail(ERROR_INVALID_PARAMETER);
    lpBuffer[0] = '\0';
    if (uID > 0xFFFF) return Fail(ERROR_RESOURCE_NAME_NOT_FOUND);
    // Strings are stored in blocks of sixteen, numbered from 1. For uID 100 the block is (100 >>
    // 4) + 1 = 7 and the slot is 100 & 15 = 4, so four strings are skipped.
    const SuiteResource* block = Find(hInstance, RT_STRING, MAKEINTRESOURCE((uID >> 4) + 1), 0, true);
    if (!block) return 0;
    // Sixteen counted UTF-16 strings; skip to ours.
    support::ByteReader in(block->data, block->size);
    for (UINT i = 0; i < (uID & 15); ++i)
        in.Skip(2 * size_t(in.U16()));
    size_t len = in.U16();
    if (!in.Need(2 * len)) return 0;
    // A block has a slot for each of its sixteen ids, so an empty slot is treated as a string that
    // does not exist.
    if (len == 0) return Fail(ERROR_RESOURCE_NAME_NOT_FOUND);
    // Keeps one byte for the terminator: ten characters into a buffer of 4 give 3. The check at
    // the top ensures that the subtraction cannot go below zero.
    size_t n = std::min(len, static_cast<size_t>(nBufferMax - 1));
    for (size_t i = 0; i < n; ++i) {
        char32_t u = in.U16();
        unsigned char c = UnicodeToCp1252(u);
        // A zero from the conversion means no equivalent and becomes '?', unless the source
        // character was itself zero.
        lpBuffer[i] = static_cast<char>(c ? c : (u == 0 ? 0 : '?'));
    }
    lpBuffer[n] = '\0';
    return static_cast<int>(n);
}

HACCEL LoadAcceleratorsA(HINSTANCE hInstance, LPCSTR lpTableName) {
    const SuiteResource* r = Find(hInstance, RT_ACCELERATOR, lpTableName, 0, true);
    if (!r) return nullptr;
    Cache& c = C();
    std::lock_guard guard(c.lock);
    // Like InfoHandle, this sweeps, searches and inserts under one lock, so a table is decoded
    // once and later loads get the same handle.
    Sweep(c.accelerators, c.acceleratorsSwept);
    auto key = std::make_pair(ModuleValue(hInstance), r);
    if (auto it = c.accelerators.find(key); it != c.accelerators.end()) return HandleFrom<HACCEL>(it->second);
    auto table = std::make_unique<LoadedAccelerators>();
    table->module = key.first;
    table->entries = DecodeAccelerators(r->data, r->size);
    uint32_t h = HandleInsert(std::move(table));
    c.accelerators[key] = h;
    return HandleFrom<HACCEL>(h);
}
