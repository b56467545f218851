// The Reg* calls. An open key is a table handle naming a hive and the key's path in it (not
// the tree node), so it stays good when the hive is read again after another process changed
// it; a key deleted meanwhile answers ERROR_KEY_DELETED. Predefined keys are fixed values.
#include "registry-private.h"

#include "detail/handles.h"
#include "detail/storefile.h"

#include <cstring>
#include <mutex>

using namespace standin;
using namespace standin::reg;

namespace standin::reg {
std::recursive_mutex& RegistryLock() {
    static std::recursive_mutex lock;
    return lock;
}
bool& OrdinaryUser() {
    static bool ordinary = false;
    return ordinary;
}
} // namespace standin::reg

namespace {

std::recursive_mutex& g_lock = RegistryLock();

struct KeyObject : Object {
    HiveId hive = kMachine;
    std::vector<std::string> path; // from the hive's root
    REGSAM access = 0;
};

// What a key handle stands for.
struct Target {
    HiveId hive = kMachine;
    std::vector<std::string> path;
    REGSAM access = 0;
    bool predefined = false;
};

REGSAM MapAccess(REGSAM sam) {
    if (sam & (MAXIMUM_ALLOWED | 0x10000000u /* GENERIC_ALL */)) return KEY_ALL_ACCESS;
    REGSAM out = sam & (KEY_ALL_ACCESS | KEY_WOW64_64KEY | KEY_WOW64_32KEY);
    if (sam & 0x80000000u) out |= KEY_READ;  // GENERIC_READ
    if (sam & 0x40000000u) out |= KEY_WRITE; // GENERIC_WRITE
    if (sam & 0x20000000u) out |= KEY_EXECUTE;
    return out;
}

LONG Locate(HKEY h, Target& t) {
    if (PredefinedRoot(h, t.hive, t.path)) {
        t.access = KEY_ALL_ACCESS;
        t.predefined = true;
        return ERROR_SUCCESS;
    }
    KeyObject* k = HandleGet<KeyObject>(h);
    if (!k) return ERROR_INVALID_HANDLE;
    t.hive = k->hive;
    t.path = k->path;
    t.access = k->access;
    t.predefined = false;
    return ERROR_SUCCESS;
}

// The key a handle names. A predefined key's own path is made in memory when missing (it
// reaches the store file with the next change); an opened key that is gone was deleted.
LONG Find(const Target& t, Key*& key) {
    LONG status;
    Key* k = HiveRoot(t.hive, status);
    if (!k) return status;
    for (const std::string& part : t.path) {
        Key* sub = k->FindSubkey(part);
        if (!sub) {
            if (!t.predefined) return ERROR_KEY_DELETED;
            auto made = std::make_unique<Key>();
            made->name = part;
            made->Touch();
            sub = made.get();
            k->subkeys.push_back(std::move(made));
        }
        k = sub;
    }
    key = k;
    return ERROR_SUCCESS;
}

// The key behind a handle that grants the `needed` access.
LONG FindFor(HKEY h, REGSAM needed, Key*& key) {
    Target t;
    if (LONG rc = Locate(h, t); rc != ERROR_SUCCESS) return rc;
    if (!(t.access & needed)) return ERROR_ACCESS_DENIED;
    return Find(t, key);
}

// Splits a subkey path at backslashes. A single trailing backslash is allowed; a leading one
// or an empty level is a bad path.
LONG SplitPath(LPCSTR subKey, std::vector<std::string>& parts) {
    parts.clear();
    if (!subKey || !*subKey) return ERROR_SUCCESS;
    std::string_view s(subKey);
    if (s.front() == '\\') return ERROR_BAD_PATHNAME;
    if (s.back() == '\\') s.remove_suffix(1);
    size_t start = 0;
    for (;;) {
        size_t end = s.find('\\', start);
        std::string_view part =
            s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty()) return ERROR_BAD_PATHNAME;
        parts.emplace_back(part);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

// Walks existing levels below `key`; null when one is missing. `names` receives the stored
// spelling of each level.
Key* Walk(Key* key, const std::vector<std::string>& parts, std::vector<std::string>* names = nullptr) {
    for (const std::string& part : parts) {
        key = key->FindSubkey(part);
        if (!key) return nullptr;
        if (names) names->push_back(key->name);
    }
    return key;
}

HKEY NewKeyHandle(HiveId hive, std::vector<std::string> path, REGSAM access) {
    auto k = std::make_unique<KeyObject>();
    k->hive = hive;
    k->path = std::move(path);
    k->access = access;
    return HandleNew<HKEY>(std::move(k));
}

// Runs a change under the hive's change lock and writes the hive when it changed.
template <class F> LONG Change(const Target& t, F&& change) {
    HiveChangeLock fileLock(t.hive);
    Key* key = nullptr;
    if (LONG rc = Find(t, key); rc != ERROR_SUCCESS) return rc;
    bool changed = false;
    if (LONG rc = change(*key, changed); rc != ERROR_SUCCESS) return rc;
    return changed ? HiveCommit(t.hive) : ERROR_SUCCESS;
}

// A string value is kept terminated whatever the caller handed over.
std::string StoredData(DWORD type, const BYTE* data, DWORD size) {
    std::string out(reinterpret_cast<const char*>(data), size);
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        if (out.empty() || out.back() != '\0') out += '\0';
    } else if (type == REG_MULTI_SZ) {
        if (out.empty())
            out += '\0';
        else if (out.size() > 1 || out[0] != '\0') {
            while (out.size() < 2 || out[out.size() - 1] != '\0' || out[out.size() - 2] != '\0')
                out += '\0';
        }
    }
    return out;
}

// Copies a name into a counted character buffer: `count` holds the buffer's size with room for
// the NUL on entry and the name's length without it on success.
LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD count) {
    if (name.size() + 1 > *count) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *count = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Copies value data into a byte buffer as RegQueryValueEx does: size only when there is no
// buffer, ERROR_MORE_DATA with the needed size when it is too small. A string without its
// terminator is terminated in the buffer when there is room for it.
LONG CopyData(DWORD type, const std::string& data, LPBYTE buffer, LPDWORD size) {
    if (!size) return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD room = *size;
    *size = static_cast<DWORD>(data.size());
    if (!buffer) return ERROR_SUCCESS;
    if (data.size() > room) return ERROR_MORE_DATA;
    if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
    bool text = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
    if (text && (data.empty() || data.back() != '\0') && data.size() < room) buffer[data.size()] = 0;
    return ERROR_SUCCESS;
}

void PutFileTime(uint64_t t, PFILETIME out) {
    if (!out) return;
    out->dwLowDateTime = static_cast<DWORD>(t);
    out->dwHighDateTime = static_cast<DWORD>(t >> 32);
}

// Opens or creates `parts` below the target's key.
LONG CreateKey(const Target& t, const std::vector<std::string>& parts, LPCSTR className, REGSAM sam,
               PHKEY result, LPDWORD disposition) {
    for (const std::string& p : parts)
        if (p.size() > kMaxKeyName) return ERROR_INVALID_PARAMETER;
    if (t.path.size() + parts.size() > kMaxDepth) return ERROR_INVALID_PARAMETER;
    std::vector<std::string> path = t.path;
    bool created = false;
    LONG rc = Change(t, [&](Key& key, bool& changed) -> LONG {
        Key* k = &key;
        for (const std::string& part : parts) {
            Key* sub = k->FindSubkey(part);
            if (!sub) {
                if (!(t.access & KEY_CREATE_SUB_KEY) && !created) return ERROR_ACCESS_DENIED;
                auto made = std::make_unique<Key>();
                made->name = part;
                made->Touch();
                sub = made.get();
                k->subkeys.push_back(std::move(made));
                k->Touch();
                created = true;
            }
            path.push_back(sub->name);
            k = sub;
        }
        if (created && className) k->className.assign(className, strnlen(className, kMaxClassName));
        changed = created;
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    *result = NewKeyHandle(t.hive, std::move(path), MapAccess(sam));
    if (!*result) return ERROR_NOT_ENOUGH_MEMORY;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG SetValue(const Target& t, std::string_view name, DWORD type, const BYTE* data, DWORD size) {
    if (name.size() > kMaxValueName) return ERROR_INVALID_PARAMETER;
    std::string stored = StoredData(type, data, size);
    // The store holds only what it can load again: a DWORD of another length is refused.
    if (!ValueFitsItsType(type, stored)) return ERROR_INVALID_PARAMETER;
    return Change(t, [&](Key& key, bool& changed) -> LONG {
        Value* v = key.FindValue(name);
        if (!v) {
            key.values.push_back(Value{std::string(name), type, {}});
            v = &key.values.back();
        }
        v->type = type;
        v->data = std::move(stored);
        key.Touch();
        changed = true;
        return ERROR_SUCCESS;
    });
}

} // namespace

// The rights an ordinary user is refused on the machine's keys.
constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    Target t;
    if (LONG rc = Locate(hKey, t); rc != ERROR_SUCCESS) return rc;
    std::vector<std::string> parts;
    if (LONG rc = SplitPath(lpSubKey, parts); rc != ERROR_SUCCESS) return rc;
    Key* key = nullptr;
    if (LONG rc = Find(t, key); rc != ERROR_SUCCESS) return rc;
    std::vector<std::string> path = t.path;
    if (!Walk(key, parts, &path)) return ERROR_FILE_NOT_FOUND;
    REGSAM access = MapAccess(samDesired);
    if (t.hive == kMachine && reg::OrdinaryUser()) {
        // An ordinary user may read the machine's keys and nothing more.
        if (samDesired & MAXIMUM_ALLOWED)
            access &= ~kWriteRights;
        else if (access & kWriteRights)
            return ERROR_ACCESS_DENIED;
    }
    *phkResult = NewKeyHandle(t.hive, std::move(path), access);
    return *phkResult ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

LSTATUS RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    if (!lpSubKey || !*lpSubKey) { // the same handle, as the 16-bit call gave
        std::lock_guard<std::recursive_mutex> g(g_lock);
        Target t;
        if (LONG rc = Locate(hKey, t); rc != ERROR_SUCCESS) return rc;
        *phkResult = hKey;
        return ERROR_SUCCESS;
    }
    return RegOpenKeyExA(hKey, lpSubKey, 0, MAXIMUM_ALLOWED, phkResult);
}

LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR lpClass, DWORD, REGSAM samDesired,
                        const LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (!phkResult || !lpSubKey) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    Target t;
    if (LONG rc = Locate(hKey, t); rc != ERROR_SUCCESS) return rc;
    std::vector<std::string> parts;
    if (LONG rc = SplitPath(lpSubKey, parts); rc != ERROR_SUCCESS) return rc;
    if (t.hive == kMachine && reg::OrdinaryUser()) {
        // An ordinary user creates nothing under the machine's keys; an existing key opens as
        // RegOpenKeyEx would open it.
        if (!(samDesired & MAXIMUM_ALLOWED) && (MapAccess(samDesired) & kWriteRights))
            return ERROR_ACCESS_DENIED;
        LSTATUS rc = RegOpenKeyExA(hKey, lpSubKey, 0, samDesired, phkResult);
        if (rc == ERROR_FILE_NOT_FOUND) return ERROR_ACCESS_DENIED;
        if (rc == ERROR_SUCCESS && lpdwDisposition) *lpdwDisposition = REG_OPENED_EXISTING_KEY;
        return rc;
    }
    return CreateKey(t, parts, lpClass, samDesired, phkResult, lpdwDisposition);
}

LSTATUS RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    return RegCreateKeyExA(hKey, lpSubKey ? lpSubKey : "", 0, nullptr, REG_OPTION_NON_VOLATILE,
                           MAXIMUM_ALLOWED, nullptr, phkResult, nullptr);
}

LSTATUS RegCloseKey(HKEY hKey) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    HiveId hive;
    std::vector<std::string> base;
    if (PredefinedRoot(hKey, hive, base)) return ERROR_SUCCESS;
    if (!HandleGet<KeyObject>(hKey)) return ERROR_INVALID_HANDLE;
    HandleDestroy(HandleValue(hKey));
    return ERROR_SUCCESS;
}

// Every change is written when it is made, so there is nothing left to write here.
LSTATUS RegFlushKey(HKEY hKey) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Target t;
    if (LONG rc = Locate(hKey, t); rc != ERROR_SUCCESS) return rc;
    Key* key = nullptr;
    return Find(t, key);
}

LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    Key* key = nullptr;
    if (LONG rc = FindFor(hKey, KEY_QUERY_VALUE, key); rc != ERROR_SUCCESS) return rc;
    const Value* v = key->FindValue(lpValueName ? lpValueName : "");
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (lpType) *lpType = v->type;
    return CopyData(v->type, v->data, lpData, lpcbData);
}

// The default value of a subkey, as a string. A key without a default value reads as the
// empty string, as every key had one in the 16-bit registry.
LSTATUS RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    Target t;
    if (LONG rc = Locate(hKey, t); rc != ERROR_SUCCESS) return rc;
    std::vector<std::string> parts;
    if (LONG rc = SplitPath(lpSubKey, parts); rc != ERROR_SUCCESS) return rc;
    if (parts.empty() && !(t.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    Key* key = nullptr;
    if (LONG rc = Find(t, key); rc != ERROR_SUCCESS) return rc;
    key = Walk(key, parts);
    if (!key) return ERROR_FILE_NOT_FOUND;
    const Value* v = key->FindValue("");
    std::string data = v ? v->data : std::string(1, '\0');
    if (v && v->type != REG_SZ && v->type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    if (!lpcbData) return ERROR_SUCCESS;
    DWORD size = static_cast<DWORD>(*lpcbData < 0 ? 0 : *lpcbData);
    LONG rc = CopyData(REG_SZ, data, reinterpret_cast<LPBYTE>(lpData), &size);
    *lpcbData = static_cast<LONG>(size);
    return rc;
}

LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (!lpData && cbData != 0) return ERROR_INVALID_PARAMETER;
    Target t;
    if (LONG rc = Locate(hKey, t); rc != ERROR_SUCCESS) return rc;
    if (!(t.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    return SetValue(t, lpValueName ? lpValueName : "", dwType, lpData, cbData);
}

// Sets the default value of a subkey (made when missing) to a string; cbData is not used, the
// string's own length is.
LSTATUS RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (dwType != REG_SZ || !lpData) return ERROR_INVALID_PARAMETER;
    Target t;
    if (LONG rc = Locate(hKey, t); rc != ERROR_SUCCESS) return rc;
    std::vector<std::string> parts;
    if (LONG rc = SplitPath(lpSubKey, parts); rc != ERROR_SUCCESS) return rc;
    auto bytes = reinterpret_cast<const BYTE*>(lpData);
    DWORD size = static_cast<DWORD>(std::strlen(lpData) + 1);
    if (parts.empty()) {
        if (!(t.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
        return SetValue(t, "", REG_SZ, bytes, size);
    }
    HKEY sub = nullptr;
    if (LONG rc = CreateKey(t, parts, nullptr, KEY_ALL_ACCESS, &sub, nullptr); rc != ERROR_SUCCESS) return rc;
    Target st;
    Locate(sub, st);
    LONG rc = SetValue(st, "", REG_SZ, bytes, size);
    RegCloseKey(sub);
    return rc;
}

LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Target t;
    if (LONG rc = Locate(hKey, t); rc != ERROR_SUCCESS) return rc;
    if (!(t.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    std::string_view name = lpValueName ? lpValueName : "";
    return Change(t, [&](Key& key, bool& changed) -> LONG {
        for (size_t i = 0; i < key.values.size(); ++i) {
            if (!SameNameNoCase(key.values[i].name, name)) continue;
            key.values.erase(key.values.begin() + static_cast<ptrdiff_t>(i));
            key.Touch();
            changed = true;
            return ERROR_SUCCESS;
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

// Deletes one key without subkeys. Windows 95 deleted whole subtrees; we keep the Windows NT
// rule, which refuses a key that still has subkeys, so a slip cannot wipe a tree. An empty
// subkey name deletes the key of hKey itself.
LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    Target t;
    if (LONG rc = Locate(hKey, t); rc != ERROR_SUCCESS) return rc;
    std::vector<std::string> parts;
    if (LONG rc = SplitPath(lpSubKey, parts); rc != ERROR_SUCCESS) return rc;
    if (parts.empty()) {
        if (t.predefined || t.path.empty()) return ERROR_ACCESS_DENIED;
        parts.assign(1, t.path.back());
        t.path.pop_back();
    }
    return Change(t, [&](Key& key, bool& changed) -> LONG {
        std::vector<std::string> up(parts.begin(), parts.end() - 1);
        Key* parent = Walk(&key, up);
        if (!parent) return ERROR_FILE_NOT_FOUND;
        size_t i = parent->SubkeyIndex(parts.back());
        if (i == std::string::npos) return ERROR_FILE_NOT_FOUND;
        if (!parent->subkeys[i]->subkeys.empty()) return ERROR_ACCESS_DENIED;
        parent->subkeys.erase(parent->subkeys.begin() + static_cast<ptrdiff_t>(i));
        parent->Touch();
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (!lpName || !lpcchName || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    Key* key = nullptr;
    if (LONG rc = FindFor(hKey, KEY_ENUMERATE_SUB_KEYS, key); rc != ERROR_SUCCESS) return rc;
    if (dwIndex >= key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    const Key& sub = *key->subkeys[dwIndex];
    if (sub.name.size() + 1 > *lpcchName) return ERROR_MORE_DATA;
    if (lpClass && sub.className.size() + 1 > *lpcchClass) return ERROR_MORE_DATA;
    CopyName(sub.name, lpName, lpcchName);
    if (lpClass) CopyName(sub.className, lpClass, lpcchClass);
    PutFileTime(sub.lastWrite, lpftLastWriteTime);
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
    return RegEnumKeyExA(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    Key* key = nullptr;
    if (LONG rc = FindFor(hKey, KEY_QUERY_VALUE, key); rc != ERROR_SUCCESS) return rc;
    if (dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = key->values[dwIndex];
    if (LONG rc = CopyName(v.name, lpValueName, lpcchValueName); rc != ERROR_SUCCESS) return rc;
    if (lpType) *lpType = v.type;
    return CopyData(v.type, v.data, lpData, lpcbData);
}

LSTATUS RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (lpClass && !lpcchClass) return ERROR_INVALID_PARAMETER;
    Key* key = nullptr;
    if (LONG rc = FindFor(hKey, KEY_QUERY_VALUE, key); rc != ERROR_SUCCESS) return rc;
    if (lpClass) {
        if (key->className.size() + 1 > *lpcchClass) {
            *lpcchClass = static_cast<DWORD>(key->className.size());
            return ERROR_MORE_DATA;
        }
        CopyName(key->className, lpClass, lpcchClass);
    } else if (lpcchClass) {
        *lpcchClass = static_cast<DWORD>(key->className.size());
    }
    size_t maxSub = 0, maxClass = 0, maxName = 0, maxData = 0;
    for (const auto& sub : key->subkeys) {
        maxSub = std::max(maxSub, sub->name.size());
        maxClass = std::max(maxClass, sub->className.size());
    }
    for (const Value& v : key->values) {
        maxName = std::max(maxName, v.name.size());
        maxData = std::max(maxData, v.data.size());
    }
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(key->subkeys.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(maxSub);
    if (lpcbMaxClassLen) *lpcbMaxClassLen = static_cast<DWORD>(maxClass);
    if (lpcValues) *lpcValues = static_cast<DWORD>(key->values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(maxName);
    if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(maxData);
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    PutFileTime(key->lastWrite, lpftLastWriteTime);
    return ERROR_SUCCESS;
}
