// Code page 1252: the bytes of DTD files and of the standard representation.
#pragma once

#include <cstdint>
#include <string>

inline uint16_t Cp1252Unit(unsigned char b) {
    static const uint16_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                       0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b;
}

// The byte of a unit, or -1 when code page 1252 has none.
inline int Cp1252Byte(uint16_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    for (int b = 0x80; b < 0xA0; ++b)
        if (Cp1252Unit(static_cast<unsigned char>(b)) == u) return b;
    return -1;
}

std::u16string BytesToUnits(const std::string& bytes);
std::string UnitsToBytes(const std::u16string& units);
