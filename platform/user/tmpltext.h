// Strings of dialog and menu templates: UTF-16 in the template, cp1252 in our windows.
#pragma once

#include "win32/standin.h"
#include "support/bytes.h"

#include <string>

namespace standin::user {

// A NUL-terminated UTF-16 string; characters without a cp1252 form become '?'. A string that
// runs past the end fails the reader.
inline std::string ReadTemplateText(support::ByteReader& in) {
    std::string out;
    for (;;) {
        uint16_t c = in.U16();
        if (!in.ok() || !c) return out;
        unsigned char b = UnicodeToCp1252(c);
        out += static_cast<char>(b ? b : '?');
    }
}

// A string or an ordinal (0xFFFF and a number, given as "#n"); `ordinal` receives the number.
inline std::string ReadTemplateNameOrOrdinal(support::ByteReader& in, uint16_t* ordinal = nullptr) {
    support::ByteReader peek = in;
    if (peek.U16() != 0xFFFF) return ReadTemplateText(in);
    in.Skip(2);
    uint16_t n = in.U16();
    if (ordinal) *ordinal = n;
    return "#" + std::to_string(n);
}

// Steps to the next DWORD boundary of the template.
inline void AlignTemplate(support::ByteReader& in) {
    in.Seek((in.offset() + 3) & ~size_t(3));
}

} // namespace standin::user
