// wsprintf, the lstr* copies and lengths, and the character functions of code page 1252.
// Comparison is in collate.cpp, code-page conversion in codepage.cpp.
#include "detail/raise.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "charset.h"

#include <cstring>
#include <string>

using namespace standin;

namespace {

// Counts the terminator, so at most 1023 characters are returned. No buffer size is passed in, so
// a caller whose text may be long must provide all 1024 bytes.
constexpr size_t kWsprintfLimit = 1024; // bytes of output with the terminator

// One parsed % specification. wvsprintfA starts a fresh one for each '%', so flags never carry
// over to the next field.
struct Conversion {
    bool left = false, alternate = false, zero = false;
    int width = 0;
    int precision = -1; // -1: none given
    char size = 0;      // 'h', 'l' or 'I' (I64)
};

void Pad(std::string& out, size_t count, char fill) {
    out.append(count, fill);
}

// Places `body` (with `prefix`: sign or 0x) in the field as the flags ask.
void Field(std::string& out, const Conversion& conversion, const std::string& prefix, const std::string& body,
           bool numeric) {
    // Padding is worked out on prefix and body together: "%5d" with -42 has length 3 and pad 2.
    // Comparing before subtracting keeps the unsigned result from wrapping when the text is wider
    // than the field, which is then written in full.
    size_t length = prefix.size() + body.size();
    size_t pad = conversion.width > 0 && static_cast<size_t>(conversion.width) > length
                     ? conversion.width - length
                     : 0;
    if (conversion.left) {
        out += prefix;
        out += body;
        Pad(out, pad, ' ');
    } else if (conversion.zero && (!numeric || conversion.precision < 0)) {
        // The prefix goes before the zeros, so "%06d" with -42 gives "-00042". A number with a
        // precision takes the space branch instead: "%06.3d" with 42 gives "   042".
        out += prefix;
        Pad(out, pad, '0');
        out += body;
    } else {
        Pad(out, pad, ' ');
        out += prefix;
        out += body;
    }
}

// Takes digits from the low end and inserts each at the front. The loop body runs before the test,
// so 0 still yields "0". With precision 4, 42 becomes "0042".
std::string Digits(uint64_t value, unsigned base, bool upper, int precision) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[value % base]);
        value /= base;
    } while (value);
    // The precision is a minimum digit count; 0 or none counts as 1.
    if (precision > 1 && text.size() < static_cast<size_t>(precision))
        text.insert(0, precision - text.size(), '0');
    return text;
}

std::string WideToAnsi(const WCHAR* s, int limit) {
    std::string out;
    for (int i = 0; s[i] && (limit < 0 || i < limit); ++i) {
        // The loop has already stopped on a zero character, so a zero byte here never stands for
        // real input. Writing '?' keeps a NUL out of the middle of the output.
        unsigned char b = UnicodeToCp1252(s[i]);
        out += static_cast<char>(b ? b : '?');
    }
    return out;
}

} // namespace

// Builds the whole text in a string and copies it to lpOut only at the end, so the arguments are
// all read before the output buffer changes. Returns the length without the terminator.
int wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist) {
    if (!lpOut || !lpFmt) return Fail(ERROR_INVALID_PARAMETER);
    va_list ap;
    va_copy(ap, arglist);
    std::string out;
    // The limit is tested only between items, so one long %s can overshoot it; the final resize
    // cuts the excess.
    for (const char* p = lpFmt; *p && out.size() < kWsprintfLimit;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        ++p;
        Conversion conversion;
        // Flags may come in any order and repeat. A '0' met here is a flag, while the one in
        // "%10d" belongs to the width, because the '1' ends this loop.
        for (;; ++p) {
            if (*p == '-')
                conversion.left = true;
            else if (*p == '#')
                conversion.alternate = true;
            else if (*p == '0')
                conversion.zero = true;
            else
                break;
        }
        while (*p >= '0' && *p <= '9')
            conversion.width = conversion.width * 10 + (*p++ - '0');
        if (*p == '.') {
            // A dot without digits means precision 0, which differs from none: "%.s" writes an
            // empty text, "%s" the whole string.
            conversion.precision = 0;
            ++p;
            while (*p >= '0' && *p <= '9')
                conversion.precision = conversion.precision * 10 + (*p++ - '0');
        }
        if (*p == 'h' || *p == 'l') {
            conversion.size = *p++;
        } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            conversion.size = 'I';
            p += 3;
        }
        char type = *p;
        // The format ended inside a specification. What was parsed of it is dropped: "abc%5" gives
        // "abc".
        if (!type) break;
        ++p;
        switch (type) {
        case 'd':
        case 'i': {
            // va_arg must name the type that was really passed. A short arrives promoted to int,
            // so it is read as int and then narrowed: 65535 under %hd prints -1.
            int64_t v = conversion.size == 'I'   ? va_arg(ap, int64_t)
                        : conversion.size == 'h' ? static_cast<short>(va_arg(ap, int))
                                                 : va_arg(ap, int);
            // Negating in unsigned arithmetic also covers the lowest 64-bit value, whose magnitude
            // does not fit in int64_t.
            uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            Field(out, conversion, v < 0 ? "-" : "", Digits(magnitude, 10, false, conversion.precision),
                  true);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            uint64_t v = conversion.size == 'I'   ? va_arg(ap, uint64_t)
                         : conversion.size == 'h' ? static_cast<unsigned short>(va_arg(ap, unsigned))
                                                  : va_arg(ap, unsigned);
            unsigned base = type == 'u' ? 10 : 16;
            std::string prefix =
                conversion.alternate && base == 16 && v != 0 ? (type == 'X' ? "0X" : "0x") : "";
            Field(out, conversion, prefix, Digits(v, base, type == 'X', conversion.precision), true);
            break;
        }
        case 'p': {
            auto v = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
            // Pads to the full pointer width, 16 digits where pointers have 8 bytes. A precision
            // in the format does not change that.
            Field(out, conversion, "", Digits(v, 16, true, 2 * sizeof(void*)), true);
            break;
        }
        case 'c':
        case 'C': {
            int v = va_arg(ap, int);
            bool wide = type == 'C' ? conversion.size != 'h' : conversion.size == 'l';
            char c = static_cast<char>(v);
            if (wide) {
                unsigned char b = UnicodeToCp1252(static_cast<WCHAR>(v));
                // A real zero stays zero so that the next test can drop it; any other character
                // that maps to 0 becomes '?'.
                c = static_cast<char>(b || v == 0 ? b : '?');
            }
            // Leaving before Field drops the width as well: "%5c" with 0 adds no spaces.
            if (c == 0) break; // a NUL character writes nothing
            Field(out, conversion, "", std::string(1, c), false);
            break;
        }
        case 's':
        case 'S': {
            // %s, %hs, %hS and %ls are narrow; %S and %lS wide.
            bool wide = type == 'S' && conversion.size != 'h';
            const void* arg = va_arg(ap, const void*);
            std::string text;
            if (!arg) {
                text = "(null)";
            } else if (wide) {
                text = WideToAnsi(static_cast<const WCHAR*>(arg), conversion.precision);
            } else {
                const char* s = static_cast<const char*>(arg);
                // With a precision, strnlen reads no further than that many bytes, so the argument
                // needs no terminator within them.
                text = conversion.precision >= 0 ? std::string(s, strnlen(s, conversion.precision))
                                                 : std::string(s);
            }
            // This shortens the "(null)" text too: "%.3s" with a null pointer gives "(nu".
            if (conversion.precision >= 0 && text.size() > static_cast<size_t>(conversion.precision))
                text.resize(conversion.precision);
            Field(out, conversion, "", text, false);
            break;
        }
        default:
            out += type;
            break; // "%%" and any other character stand for themselves
        }
    }
    va_end(ap);
    if (out.size() > kWsprintfLimit - 1) out.resize(kWsprintfLimit - 1);
    std::memcpy(lpOut, out.c_str(), out.size() + 1);
    return static_cast<int>(out.size());
}

int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
    va_list ap;
    va_start(ap, lpFmt);
    int n = wvsprintfA(lpOut, lpFmt, ap);
    va_end(ap);
    return n;
}

// --- lstr* -----------------------------------------------------------------------------------

int lstrlenA(LPCSTR lpString) {
    return lpString ? static_cast<int>(std::strlen(lpString)) : 0;
}

LPSTR lstrcpyA(LPSTR lpString1, LPCSTR lpString2) {
    if (!lpString1 || !lpString2) return nullptr;
    // Copies the terminator too, and memmove allows the two strings to overlap.
    std::memmove(lpString1, lpString2, std::strlen(lpString2) + 1);
    return lpString1;
}

LPSTR lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) {
    if (!lpString1 || !lpString2) return nullptr;
    // Without room for even a terminator, the destination is left untouched.
    if (iMaxLength <= 0) return lpString1;
    // iMaxLength includes the terminator: 4 with "abcdef" copies "abc" and ends it.
    size_t n = strnlen(lpString2, static_cast<size_t>(iMaxLength - 1));
    std::memmove(lpString1, lpString2, n);
    lpString1[n] = '\0';
    return lpString1;
}

LPSTR lstrcatA(LPSTR lpString1, LPCSTR lpString2) {
    if (!lpString1 || !lpString2) return nullptr;
    std::memmove(lpString1 + std::strlen(lpString1), lpString2, std::strlen(lpString2) + 1);
    return lpString1;
}

// --- characters ------------------------------------------------------------------------------

namespace {
// Callers may pass a character in place of a pointer, as a value below 65536. Null passes this
// test too, so MapString never dereferences it.
bool IsSingleCharacter(LPCSTR p) {
    return (reinterpret_cast<uintptr_t>(p) >> 16) == 0;
}

// A single character is mapped from its low byte and returned in pointer form; a string is changed
// in place up to its terminator.
template <class Map> LPSTR MapString(LPSTR lpsz, Map map) {
    if (IsSingleCharacter(lpsz)) {
        auto c = static_cast<unsigned char>(reinterpret_cast<uintptr_t>(lpsz) & 0xFF);
        return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(map(c)));
    }
    for (char* p = lpsz; *p; ++p)
        *p = static_cast<char>(map(static_cast<unsigned char>(*p)));
    return lpsz;
}

// Goes by the count alone: a NUL inside the range does not stop it, and no terminator is added.
template <class Map> DWORD MapBuffer(LPSTR lpsz, DWORD cchLength, Map map) {
    if (!lpsz) return 0;
    for (DWORD i = 0; i < cchLength; ++i)
        lpsz[i] = static_cast<char>(map(static_cast<unsigned char>(lpsz[i])));
    return cchLength;
}
} // namespace

LPSTR CharUpperA(LPSTR lpsz) {
    return MapString(lpsz, charset::Upper);
}
LPSTR CharLowerA(LPSTR lpsz) {
    return MapString(lpsz, charset::Lower);
}
DWORD CharUpperBuffA(LPSTR lpsz, DWORD cchLength) {
    return MapBuffer(lpsz, cchLength, charset::Upper);
}
DWORD CharLowerBuffA(LPSTR lpsz, DWORD cchLength) {
    return MapBuffer(lpsz, cchLength, charset::Lower);
}

LPSTR CharNextA(LPCSTR lpsz) {
    if (!lpsz) return nullptr;
    // Stays put on the terminator, so a loop that steps with this cannot run past the end.
    return const_cast<LPSTR>(*lpsz ? lpsz + 1 : lpsz);
}

LPSTR CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent) {
    // At or before the start, or with a null current position, the answer is the start itself.
    if (!lpszStart || !lpszCurrent || lpszCurrent <= lpszStart) return const_cast<LPSTR>(lpszStart);
    return const_cast<LPSTR>(lpszCurrent - 1);
}

BOOL IsCharAlphaA(CHAR ch) {
    // The cast keeps bytes above 127 positive where char is signed: 0xE9 arrives as 233, not -23.
    return charset::IsAlpha(static_cast<unsigned char>(ch));
}
BOOL IsCharAlphaNumericA(CHAR ch) {
    auto c = static_cast<unsigned char>(ch);
    return charset::IsAlpha(c) || charset::IsDigit(c);
}
BOOL IsCharUpperA(CHAR ch) {
    return charset::IsUpper(static_cast<unsigned char>(ch));
}
BOOL IsCharLowerA(CHAR ch) {
    return charset::IsLower(static_cast<unsigned char>(ch));
}
