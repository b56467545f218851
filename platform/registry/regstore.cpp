// The registry's store file: a hive's tree written and read field by field. The reader
// trusts nothing: every count and length is checked against the bytes left, names against
// the registry's limits, and duplicates, excess depth or trailing bytes make the file damaged.
#include "registry-private.h"

#include "detail/storefile.h"
#include "support/bytes.h"

#include <unordered_set>

namespace standin::reg {

namespace {

constexpr std::string_view kMagic = "ZRGSTORE";
constexpr std::string_view kTrailer = "END.";
constexpr uint32_t kVersion = 1;
// Smallest possible records, to bound counts before anything is allocated.
constexpr size_t kMinValueRecord = 4 + 4 + 4;
// The fixed fields of a key with empty names, no values and no subkeys: 20 bytes.
constexpr size_t kMinKeyRecord = 2 + 2 + 8 + 4 + 4;

// Counts the key itself too, so a hive with nothing in it gives 1, the same way Decoder::keys
// counts.
size_t CountKeys(const Key& key) {
    size_t n = 1;
    for (const auto& sub : key.subkeys)
        n += CountKeys(*sub);
    return n;
}

// The length field has 16 bits; names within kMaxKeyName and kMaxClassName fit it without loss.
void PutName16(support::ByteWriter& out, const std::string& name) {
    out.U16(static_cast<uint32_t>(name.size()));
    out.Text(name);
}

// The order and width of the fields must stay in step with Decoder::ReadKey and ReadValue. A
// change to either side alters the format and calls for a new kVersion.
void PutKey(support::ByteWriter& out, const Key& key) {
    PutName16(out, key.name);
    PutName16(out, key.className);
    out.U64(key.lastWrite);
    out.U32(static_cast<uint32_t>(key.values.size()));
    for (const Value& v : key.values) {
        out.U32(static_cast<uint32_t>(v.name.size()));
        out.Text(v.name);
        out.U32(v.type);
        out.U32(static_cast<uint32_t>(v.data.size()));
        out.Text(v.data);
    }
    out.U32(static_cast<uint32_t>(key.subkeys.size()));
    for (const auto& sub : key.subkeys)
        PutKey(out, *sub);
}

// Reads the records that follow the file header. A failed step returns false up through the
// recursion, and DecodeStore takes the reason from `in`. `keys` counts the key records begun, for
// comparison with the header.
struct Decoder {
    support::ByteReader in;
    size_t keys = 0;

    bool Fail(const char* reason) { return in.Fail(reason); }

    bool ReadValue(Value& v) {
        uint32_t nameLen = in.U32();
        if (!in.ok()) return Fail("value record cut short");
        // The limit is tested before the bytes are asked for, so an absurd length is reported as
        // such and not as a short file.
        if (nameLen > kMaxValueName) return Fail("value name too long");
        if (!in.Need(nameLen, "value name cut short")) return false;
        v.name = in.Text(nameLen);
        v.type = in.U32();
        uint32_t dataLen = in.U32();
        if (!in.ok()) return Fail("value record cut short");
        if (!in.Need(dataLen, "value data cut short")) return false;
        v.data = in.Text(dataLen);
        // Holds the reader to the same rule as the rest of the registry, so code that uses a
        // loaded tree may count on 4 bytes in a DWORD and a NUL at the end of a string.
        if (!ValueFitsItsType(v.type, v.data)) return Fail("value data does not fit its type");
        return true;
    }

    bool ReadKey(Key& key, size_t depth) {
        // The root is at depth 0, so 512 levels below it are accepted. The check also bounds the
        // recursion, which the file's content drives.
        if (depth > kMaxDepth) return Fail("keys nested too deep");
        ++keys;
        uint16_t nameLen = in.U16();
        if (!in.ok()) return Fail("key record cut short");
        if (!in.Need(nameLen, "key name cut short")) return false;
        key.name = in.Text(nameLen);
        // Only the root may be nameless, and it must be; every other key needs 1 to 255 bytes.
        if (depth == 0 ? !key.name.empty() : (key.name.empty() || key.name.size() > kMaxKeyName))
            return Fail("bad key name length");
        // The backslash separates levels in a path, so a key with one in its name could not be
        // reached.
        if (key.name.find('\\') != std::string::npos) return Fail("key name holds a backslash");
        uint16_t classLen = in.U16();
        if (!in.ok() || classLen > kMaxClassName) return Fail("bad class length");
        if (!in.Need(classLen, "class name cut short")) return false;
        key.className = in.Text(classLen);
        key.lastWrite = in.U64();
        uint32_t count = in.U32();
        if (!in.ok()) return Fail("key record cut short");
        // Must come before the resize: a count of 1000 needs at least 12000 more bytes, so a small
        // file cannot ask for a huge allocation.
        if (!in.CountFits(count, kMinValueRecord, "value count exceeds the file")) return false;
        std::unordered_set<std::string> seen;
        key.values.resize(count);
        for (Value& v : key.values) {
            if (!ReadValue(v)) return false;
            // Compares folded names rather than the exact bytes, because lookups ignore case and
            // would reach only the first of two such values.
            if (!seen.insert(FoldedName(v.name)).second) return Fail("duplicate value name");
        }
        count = in.U32();
        if (!in.ok()) return Fail("key record cut short");
        if (!in.CountFits(count, kMinKeyRecord, "subkey count exceeds the file")) return false;
        // The set is used again for the subkeys; a value and a subkey may share a name.
        seen.clear();
        key.subkeys.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            auto sub = std::make_unique<Key>();
            if (!ReadKey(*sub, depth + 1)) return false;
            if (!seen.insert(FoldedName(sub->name)).second) return Fail("duplicate key name");
            key.subkeys.push_back(std::move(sub));
        }
        return true;
    }
};

} // namespace

// Linear search in creation order; null when absent. The tree keeps ownership of the key returned.
Key* Key::FindSubkey(std::string_view n) const {
    for (const auto& sub : subkeys)
        if (SameNameNoCase(sub->name, n)) return sub.get();
    return nullptr;
}

size_t Key::SubkeyIndex(std::string_view n) const {
    for (size_t i = 0; i < subkeys.size(); ++i)
        if (SameNameNoCase(subkeys[i]->name, n)) return i;
    return std::string::npos;
}

// The pointer leads into the `values` vector, so adding or removing a value may invalidate it.
Value* Key::FindValue(std::string_view n) {
    for (Value& v : values)
        if (SameNameNoCase(v.name, n)) return &v;
    return nullptr;
}

void Key::Touch() {
    lastWrite = FileTimeNow();
}

uint64_t FileTimeNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now); // the system's clock: the manual one in tests
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32.
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// String types need at least the NUL, so empty data fails for them. For REG_MULTI_SZ only the last
// byte is looked at, not the double NUL that ends a list.
bool ValueFitsItsType(DWORD type, std::string_view data) {
    switch (type) {
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
        return data.size() == 4;
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ:
        return !data.empty() && data.back() == '\0';
    default:
        return true;
    }
}

std::string EncodeStore(const Key& root) {
    support::ByteWriter out;
    out.Text(std::string(kMagic));
    out.U32(kVersion);
    out.U32(static_cast<uint32_t>(CountKeys(root)));
    PutKey(out, root);
    out.Text(std::string(kTrailer));
    const std::vector<uint8_t>& bytes = out.bytes();
    return std::string(bytes.begin(), bytes.end());
}

// Checks from the outside in: magic, version, the key tree, then the trailer and the count. The
// tree is handed over only when all of them hold, so a caller never gets part of a hive.
std::unique_ptr<Key> DecodeStore(std::string_view bytes, std::string& why) {
    if (bytes.size() < kMagic.size() || bytes.substr(0, kMagic.size()) != kMagic) {
        why = "not a registry store";
        return nullptr;
    }
    Decoder d{support::ByteReader(bytes.data() + kMagic.size(), bytes.size() - kMagic.size())};
    // The two declarators are evaluated from left to right, which matches the order of the fields
    // in the file.
    uint32_t version = d.in.U32(), keyCount = d.in.U32();
    if (!d.in.ok()) {
        why = "header cut short";
        return nullptr;
    }
    if (version != kVersion) {
        why = "unknown store version " + std::to_string(version);
        return nullptr;
    }
    auto root = std::make_unique<Key>();
    if (!d.ReadKey(*root, 0)) {
        why = d.in.error();
        return nullptr;
    }
    // Both halves are needed: the trailer shows that the file was not cut, and atEnd that nothing
    // follows it.
    if (d.in.Text(kTrailer.size()) != kTrailer || !d.in.atEnd()) {
        why = "bad end of store";
        return nullptr;
    }
    // The header's count is compared with the records actually read, which catches a tree that
    // parses but has lost or gained keys.
    if (d.keys != keyCount) {
        why = "key count does not match";
        return nullptr;
    }
    return root;
}

} // namespace standin::reg
