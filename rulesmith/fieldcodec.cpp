// The table-driven field codec: one row per field type gives the element's width in the file
// and in memory, whether the type takes a count, and how a 24-bit value is widened.
#include "fieldcodec.h"
#include "rulescodes.h"

#include "support/bytes.h"

#include <cstring>

namespace rulesmith {

namespace {

enum class Widen : uint8_t { None, Signed24, Unsigned24 };

struct TypeInfo {
    uint8_t fileWidth; // bytes per element in the file
    uint8_t memWidth;  // bytes per element in memory
    bool counted;      // takes an element count
    Widen widen;
};

constexpr TypeInfo kTypes[kFieldTypeCount] = {
    {0, 0, false, Widen::None},       // end
    {1, 1, false, Widen::None},       // byte
    {2, 2, false, Widen::None},       // signed word
    {2, 2, false, Widen::None},       // word
    {4, 4, false, Widen::None},       // signed double word
    {4, 4, false, Widen::None},       // double word
    {3, 4, false, Widen::Signed24},   // signed 24-bit
    {3, 4, false, Widen::Unsigned24}, // unsigned 24-bit
    {1, 1, true, Widen::None},        // raw bytes
    {2, 2, true, Widen::None},        // signed words
    {2, 2, true, Widen::None},        // words
    {4, 4, true, Widen::None},        // signed double words
    {4, 4, true, Widen::None},        // double words
    {3, 4, true, Widen::Signed24},    // signed 24-bit values
    {3, 4, true, Widen::Unsigned24},  // unsigned 24-bit values
    {4, 4, false, Widen::None},       // placeholder
};

uint32_t LoadMemory(const uint8_t* p, uint8_t width) {
    switch (width) {
    case 1:
        return *p;
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

void StoreMemory(uint8_t* p, uint8_t width, uint32_t v) {
    if (width == 1) {
        *p = static_cast<uint8_t>(v);
    } else if (width == 2) {
        uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(p, &w, 2);
    } else {
        std::memcpy(p, &v, 4);
    }
}

uint32_t Widened(uint32_t v, Widen widen) {
    if (widen == Widen::Signed24 && (v & 0x800000u)) return v | 0xFF000000u;
    return v;
}

// The element count of a descriptor: its count for the counted types, else 1.
uint32_t Elements(const FieldDesc& f) {
    return kTypes[f.type].counted ? f.count : 1;
}

} // namespace

size_t FieldFileSize(uint8_t type, uint32_t count) {
    if (type == kFieldEnd || type >= kFieldTypeCount) return 0;
    return size_t{kTypes[type].fileWidth} * (kTypes[type].counted ? count : 1);
}

int DecodeFields(const uint8_t* file, size_t fileSize, const FieldDesc* list) {
    support::ByteReader whole(file, fileSize);
    for (const FieldDesc* f = list; f->type != kFieldEnd; ++f) {
        if (f->type >= kFieldTypeCount) return kRulesFormatError;
        if (f->type == kFieldPlaceholder) continue;
        const TypeInfo& info = kTypes[f->type];
        uint32_t n = Elements(*f);
        support::ByteReader r = whole.At(f->fileOffset, size_t{info.fileWidth} * n);
        if (!r.ok()) return kRulesFormatError;
        uint8_t* out = static_cast<uint8_t*>(f->memory);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t v = info.fileWidth == 1   ? r.U8()
                         : info.fileWidth == 2 ? r.U16()
                         : info.fileWidth == 3 ? r.U24()
                                               : r.U32();
            StoreMemory(out + size_t{i} * info.memWidth, info.memWidth, Widened(v, info.widen));
        }
    }
    return kRulesOk;
}

int EncodeFields(uint8_t* file, size_t fileSize, const FieldDesc* list) {
    for (const FieldDesc* f = list; f->type != kFieldEnd; ++f) {
        if (f->type >= kFieldTypeCount) return kRulesFormatError;
        const TypeInfo& info = kTypes[f->type];
        uint32_t n = Elements(*f);
        size_t bytes = size_t{info.fileWidth} * n;
        if (f->fileOffset > fileSize || bytes > fileSize - f->fileOffset) return kRulesFormatError;
        support::ByteWriter w;
        const uint8_t* in = static_cast<const uint8_t*>(f->memory);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t v = in ? LoadMemory(in + size_t{i} * info.memWidth, info.memWidth) : 0;
            switch (info.fileWidth) {
            case 1:
                w.U8(v);
                break;
            case 2:
                w.U16(v);
                break;
            case 3:
                w.U24(v); // the low three bytes, whatever the sign
                break;
            default:
                w.U32(v);
                break;
            }
        }
        if (bytes) std::memcpy(file + f->fileOffset, w.bytes().data(), bytes);
    }
    return kRulesOk;
}

} // namespace rulesmith
