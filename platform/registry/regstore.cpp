// The registry's store file: a hive's tree written and read field by field. The reader
// trusts nothing: every count and length is checked against the bytes left, names against
// the registry's limits, and duplicates, excess depth or trailing bytes make the file damaged.
#include "registry-private.h"

#include "detail/storefile.h"

#include <chrono>
#include <unordered_set>

namespace standin::reg {

namespace {

constexpr std::string_view kMagic = "ZRGSTORE";
constexpr std::string_view kTrailer = "END.";
constexpr uint32_t kVersion = 1;
// Smallest possible records, to bound counts before anything is allocated.
constexpr size_t kMinValueRecord = 4 + 4 + 4;
constexpr size_t kMinKeyRecord = 2 + 2 + 8 + 4 + 4;

void PutU16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

size_t CountKeys(const Key& key) {
    size_t n = 1;
    for (const auto& sub : key.subkeys)
        n += CountKeys(*sub);
    return n;
}

void PutKey(std::string& out, const Key& key) {
    PutU16(out, static_cast<uint16_t>(key.name.size()));
    out += key.name;
    PutU16(out, static_cast<uint16_t>(key.className.size()));
    out += key.className;
    PutU64(out, key.lastWrite);
    PutU32(out, static_cast<uint32_t>(key.values.size()));
    for (const Value& v : key.values) {
        PutU32(out, static_cast<uint32_t>(v.name.size()));
        out += v.name;
        PutU32(out, v.type);
        PutU32(out, static_cast<uint32_t>(v.data.size()));
        out += v.data;
    }
    PutU32(out, static_cast<uint32_t>(key.subkeys.size()));
    for (const auto& sub : key.subkeys)
        PutKey(out, *sub);
}

// Bounds-checked little-endian reader over the file's bytes.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    size_t Left() const { return bytes_.size() - pos_; }
    bool U16(uint16_t& v) {
        if (Left() < 2) return false;
        v = static_cast<uint16_t>(Byte(0) | Byte(1) << 8);
        pos_ += 2;
        return true;
    }
    bool U32(uint32_t& v) {
        if (Left() < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(Byte(i)) << (8 * i);
        pos_ += 4;
        return true;
    }
    bool U64(uint64_t& v) {
        if (Left() < 8) return false;
        v = 0;
        for (int i = 0; i < 8; ++i)
            v |= static_cast<uint64_t>(Byte(i)) << (8 * i);
        pos_ += 8;
        return true;
    }
    bool Bytes(size_t n, std::string& out) {
        if (Left() < n) return false;
        out.assign(bytes_.substr(pos_, n));
        pos_ += n;
        return true;
    }

  private:
    unsigned Byte(size_t i) const { return static_cast<unsigned char>(bytes_[pos_ + i]); }
    std::string_view bytes_;
    size_t pos_ = 0;
};

struct Decoder {
    Reader in;
    std::string why;
    size_t keys = 0;

    bool Fail(const char* reason) {
        if (why.empty()) why = reason;
        return false;
    }

    bool ReadValue(Value& v) {
        uint32_t nameLen, dataLen;
        if (!in.U32(nameLen)) return Fail("value record cut short");
        if (nameLen > kMaxValueName) return Fail("value name too long");
        if (!in.Bytes(nameLen, v.name)) return Fail("value name cut short");
        if (!in.U32(v.type) || !in.U32(dataLen)) return Fail("value record cut short");
        if (!in.Bytes(dataLen, v.data)) return Fail("value data cut short");
        return true;
    }

    bool ReadKey(Key& key, size_t depth) {
        if (depth > kMaxDepth) return Fail("keys nested too deep");
        ++keys;
        uint16_t nameLen, classLen;
        if (!in.U16(nameLen)) return Fail("key record cut short");
        if (!in.Bytes(nameLen, key.name)) return Fail("key name cut short");
        if (depth == 0 ? !key.name.empty() : (key.name.empty() || key.name.size() > kMaxKeyName))
            return Fail("bad key name length");
        if (key.name.find('\\') != std::string::npos) return Fail("key name holds a backslash");
        if (!in.U16(classLen) || classLen > kMaxClassName) return Fail("bad class length");
        if (!in.Bytes(classLen, key.className)) return Fail("class name cut short");
        uint32_t count;
        if (!in.U64(key.lastWrite) || !in.U32(count)) return Fail("key record cut short");
        if (count > in.Left() / kMinValueRecord) return Fail("value count exceeds the file");
        std::unordered_set<std::string> seen;
        key.values.resize(count);
        for (Value& v : key.values) {
            if (!ReadValue(v)) return false;
            if (!seen.insert(FoldedName(v.name)).second) return Fail("duplicate value name");
        }
        if (!in.U32(count)) return Fail("key record cut short");
        if (count > in.Left() / kMinKeyRecord) return Fail("subkey count exceeds the file");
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

Value* Key::FindValue(std::string_view n) {
    for (Value& v : values)
        if (SameNameNoCase(v.name, n)) return &v;
    return nullptr;
}

void Key::Touch() {
    lastWrite = FileTimeNow();
}

uint64_t FileTimeNow() {
    constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
    return kUnixEpochAsFileTime + static_cast<uint64_t>(ticks);
}

std::string EncodeStore(const Key& root) {
    std::string out(kMagic);
    PutU32(out, kVersion);
    PutU32(out, static_cast<uint32_t>(CountKeys(root)));
    PutKey(out, root);
    out += kTrailer;
    return out;
}

std::unique_ptr<Key> DecodeStore(std::string_view bytes, std::string& why) {
    if (bytes.size() < kMagic.size() || bytes.substr(0, kMagic.size()) != kMagic) {
        why = "not a registry store";
        return nullptr;
    }
    Decoder d{Reader(bytes.substr(kMagic.size())), {}, 0};
    uint32_t version, keyCount;
    if (!d.in.U32(version) || !d.in.U32(keyCount)) {
        why = "header cut short";
        return nullptr;
    }
    if (version != kVersion) {
        why = "unknown store version " + std::to_string(version);
        return nullptr;
    }
    auto root = std::make_unique<Key>();
    if (!d.ReadKey(*root, 0)) {
        why = d.why;
        return nullptr;
    }
    std::string trailer;
    if (!d.in.Bytes(kTrailer.size(), trailer) || trailer != kTrailer || d.in.Left() != 0) {
        why = "bad end of store";
        return nullptr;
    }
    if (d.keys != keyCount) {
        why = "key count does not match";
        return nullptr;
    }
    return root;
}

} // namespace standin::reg
