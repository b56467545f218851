// Little-endian fields appended to a byte vector: how GDI writes its files and records
// (metafiles, BMP files, glyph outlines) field by field.
#pragma once

#include <cstdint>
#include <vector>

namespace standin::gdi {

// The low 16 bits of v.
inline void PutWord(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutDword(std::vector<uint8_t>& out, uint32_t v) {
    PutWord(out, v & 0xFFFF);
    PutWord(out, v >> 16);
}

} // namespace standin::gdi
