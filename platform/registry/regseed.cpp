// The registry's controls for tests and tools: seeding a hive from text, emptying it,
// forgetting what this process holds, and naming the store file.
#include "registry-private.h"

#include "detail/storefile.h"

#include <cerrno>
#include <cstdlib>

namespace standin {

namespace {

using reg::Key;
using reg::Value;

// One parsed line of seed text. A "[path]" line gives an entry without a value, which still makes
// the key; a value line carries a copy of the last path read, which is empty when no "[path]" line
// came before it, so the value lands in the root itself.
struct SeedEntry {
    std::vector<std::string> key; // below the root handed to RegistrySeed
    bool hasValue = false;
    Value value;
};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// An empty path stands for the root itself and gives no parts. An empty level is refused, so a
// leading, trailing or doubled backslash fails. On failure `parts` may already hold the levels
// before the bad one.
bool ParseKeyPath(std::string_view s, std::vector<std::string>& parts) {
    parts.clear();
    if (s.empty()) return true;
    size_t start = 0;
    for (;;) {
        size_t end = s.find('\\', start);
        std::string_view part =
            s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part.size() > reg::kMaxKeyName) return false;
        parts.emplace_back(part);
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes up to two digits for each byte, with commas and blanks as optional separators: "01,ff, 0"
// gives 01 FF 00, and "1ff" gives 1F 0F. Empty input gives no bytes and succeeds.
bool ParseHexBytes(std::string_view s, std::string& out) {
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ',' || s[i] == ' ' || s[i] == '\t') {
            ++i;
            continue;
        }
        int hi = HexDigit(s[i]);
        if (hi < 0) return false;
        int value = hi;
        if (i + 1 < s.size() && HexDigit(s[i + 1]) >= 0) {
            value = hi * 16 + HexDigit(s[i + 1]);
            ++i;
        }
        out += static_cast<char>(value);
        ++i;
    }
    return true;
}

bool ParseNumber(std::string_view s, uint32_t& out) {
    std::string text(Trim(s));
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose: "0x10" is 16, "010" is octal 8, "10" is ten.
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // strtoull accepts a minus sign and wraps the result, so the sign has to be refused separately
    // from the range.
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull || text[0] == '-') return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// `"name"=type:data` or `@=type:data`.
bool ParseValue(std::string_view line, Value& v) {
    // Index just past the name, where only blanks may stand before the '='.
    size_t eq;
    if (line.front() == '@') {
        v.name.clear();
        eq = 1;
    } else if (line.front() == '"') {
        size_t close = line.find('"', 1);
        if (close == std::string_view::npos) return false;
        // There are no escapes: the name ends at the first quote after the opening one.
        v.name.assign(line.substr(1, close - 1));
        eq = close + 1;
    } else {
        return false;
    }
    std::string_view rest = line.substr(eq);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    if (rest.empty() || rest.front() != '=') return false;
    rest.remove_prefix(1);
    // Only the first colon separates type from data, so "sz:C:\X" keeps its drive colon.
    size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view type = Trim(rest.substr(0, colon));
    std::string_view data = rest.substr(colon + 1);
    if (type == "sz" || type == "expand") {
        v.type = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
        // The text is taken as it stands, backslashes included. The NUL is added here because the
        // store refuses string data without one.
        v.data.assign(data);
        v.data += '\0';
    } else if (type == "multi") {
        v.type = REG_MULTI_SZ;
        v.data.clear();
        // Each item gets its own NUL and the list one more: "a|b" becomes a, NUL, b, NUL, NUL.
        // Empty data skips the loop and leaves a single NUL.
        size_t start = 0;
        while (!data.empty()) {
            size_t bar = data.find('|', start);
            v.data.append(
                data.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
            v.data += '\0';
            if (bar == std::string_view::npos) break;
            start = bar + 1;
        }
        v.data += '\0';
    } else if (type == "dword") {
        uint32_t n;
        if (!ParseNumber(data, n)) return false;
        v.type = REG_DWORD;
        v.data.clear();
        // Lowest byte first, whatever the host's order: 0x10 is stored as 10 00 00 00.
        for (int i = 0; i < 4; ++i)
            v.data += static_cast<char>((n >> (8 * i)) & 0xFF);
    } else if (type == "hex") {
        v.type = REG_BINARY;
        if (!ParseHexBytes(data, v.data)) return false;
    } else if (type.size() > 5 && type.substr(0, 4) == "hex(" && type.back() == ')') {
        // For "hex(7)" the size is 6, so this takes one character from index 4, the "7" between
        // the brackets.
        if (!ParseNumber(type.substr(4, type.size() - 5), v.type)) return false;
        if (!ParseHexBytes(data, v.data)) return false;
    } else {
        return false;
    }
    return v.name.size() <= reg::kMaxValueName;
}

// Parses the whole text before the caller touches a tree. It stops at the first bad line and
// reports its number, counted from 1 with blank and comment lines included; `entries` then holds
// the lines before it.
bool ParseSeed(std::string_view text, std::vector<SeedEntry>& entries, std::string* error) {
    std::vector<std::string> current;
    size_t lineNo = 0;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++lineNo;
        std::string_view line = Trim(raw);
        if (line.empty() || line.front() == ';') continue;
        SeedEntry e;
        bool ok;
        if (line.front() == '[') {
            ok = line.back() == ']' && ParseKeyPath(line.substr(1, line.size() - 2), current);
            e.key = current;
        } else {
            e.key = current;
            e.hasValue = true;
            ok = ParseValue(line, e.value);
        }
        if (!ok) {
            if (error) *error = "line " + std::to_string(lineNo) + ": " + std::string(line);
            return false;
        }
        entries.push_back(std::move(e));
    }
    return true;
}

// Walks down from `key`, making the levels that are missing. The result belongs to the tree and is
// good only until that tree is dropped or loaded again; growing a subkey list does not move the
// keys, since the list holds pointers to them.
Key* MakePath(Key* key, const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
        Key* sub = key->FindSubkey(part);
        if (!sub) {
            auto made = std::make_unique<Key>();
            made->name = part;
            made->Touch();
            sub = made.get();
            key->subkeys.push_back(std::move(made));
        }
        key = sub;
    }
    return key;
}

// The key of a predefined root inside its hive, made when missing.
Key* RootKey(HKEY root, reg::HiveId& hive) {
    std::vector<std::string> base;
    if (!reg::PredefinedRoot(root, hive, base)) return nullptr;
    LONG status;
    // This may replace the hive's tree with a fresh one from the file, so a Key pointer obtained
    // earlier must not be used after it.
    Key* key = reg::HiveRoot(hive, status);
    return key ? MakePath(key, base) : nullptr;
}

} // namespace

// Adds to what the hive holds: keys and values that the text does not name stay. Parsing comes
// before the locks and the tree, so a malformed line changes nothing.
bool RegistrySeed(HKEY root, std::string_view text, std::string* error) {
    std::vector<SeedEntry> entries;
    if (!ParseSeed(text, entries, error)) return false;
    std::lock_guard<std::recursive_mutex> g(reg::RegistryLock());
    reg::HiveId hive;
    std::vector<std::string> base;
    if (!reg::PredefinedRoot(root, hive, base)) {
        if (error) *error = "not a predefined key";
        return false;
    }
    // Taken before RootKey reads the hive and held past the commit, so the tree that is changed is
    // the one on disk.
    reg::HiveChangeLock fileLock(hive);
    Key* top = RootKey(root, hive);
    if (!top) {
        if (error) *error = "the hive cannot be read";
        return false;
    }
    for (SeedEntry& e : entries) {
        Key* key = MakePath(top, e.key);
        if (!e.hasValue) continue;
        // A value of the same name is replaced where it stands, so it keeps its place in the
        // enumeration but takes the seed's spelling. Appending a second one would make the store
        // unreadable, as DecodeStore refuses duplicates.
        Value* v = key->FindValue(e.value.name);
        if (v)
            *v = std::move(e.value);
        else
            key->values.push_back(std::move(e.value));
        key->Touch();
    }
    if (reg::HiveCommit(hive) != ERROR_SUCCESS) {
        if (error) *error = "the hive cannot be written";
        return false;
    }
    return true;
}

// Clears the root's own key, not the whole file: for HKEY_CLASSES_ROOT only SOFTWARE\Classes is
// emptied and the rest of the machine hive stays. The emptied key itself remains.
void RegistryErase(HKEY root) {
    std::lock_guard<std::recursive_mutex> g(reg::RegistryLock());
    reg::HiveId hive;
    std::vector<std::string> base;
    if (!reg::PredefinedRoot(root, hive, base)) return;
    reg::HiveChangeLock fileLock(hive);
    Key* key = RootKey(root, hive);
    if (!key) return;
    key->values.clear();
    key->subkeys.clear();
    key->Touch();
    reg::HiveCommit(hive);
}

// Drops the trees in memory without writing them; the next use of a hive loads its store file.
void RegistryForget() {
    std::lock_guard<std::recursive_mutex> g(reg::RegistryLock());
    reg::HiveForgetAll();
}

void RegistrySetOrdinaryUser(bool ordinary) {
    std::lock_guard<std::recursive_mutex> g(reg::RegistryLock());
    reg::OrdinaryUser() = ordinary;
}

// Empty for a key that is not predefined. HKEY_CLASSES_ROOT and HKEY_LOCAL_MACHINE give the same
// path, as they share a hive.
std::string RegistryStorePath(HKEY root) {
    reg::HiveId hive;
    std::vector<std::string> base;
    if (!reg::PredefinedRoot(root, hive, base)) return {};
    return reg::HiveStorePath(hive);
}

} // namespace standin
