// Code pages: letter case and classes of page 1252, the OEM page 850 table and the OEM <-> ANSI
// conversions, and MultiByteToWideChar / WideCharToMultiByte for pages 1252, 850 and UTF-8.
//
// OEM <-> ANSI: a character on both pages maps exactly. Otherwise a look-alike stands in: the
// line-drawing characters of page 850 become '+', '-', '|' and '=', its shades and blocks '#';
// the typographic characters of page 1252 become their plain ASCII forms. What has no
// look-alike becomes '?'. WideCharToMultiByte uses the default character, never a look-alike.
#include "detail/raise.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "charset.h"
#include "detail/text.h"

#include <cstring>
#include <string>
#include <vector>

namespace standin::charset {

unsigned char Upper(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    switch (c) {
    case 0x9A:
        return 0x8A; // š
    case 0x9C:
        return 0x8C; // œ
    case 0x9E:
        return 0x8E; // ž
    case 0xFF:
        return 0x9F; // ÿ
    default:
        return c;
    }
}

unsigned char Lower(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    switch (c) {
    case 0x8A:
        return 0x9A;
    case 0x8C:
        return 0x9C;
    case 0x8E:
        return 0x9E;
    case 0x9F:
        return 0xFF;
    default:
        return c;
    }
}

bool IsUpper(unsigned char c) {
    return Lower(c) != c;
}
// ƒ, µ and ß are lower-case letters without an upper case on the page.
bool IsLower(unsigned char c) {
    return Upper(c) != c || c == 0x83 || c == 0xB5 || c == 0xDF;
}
bool IsAlpha(unsigned char c) {
    return IsUpper(c) || IsLower(c) || c == 0xAA || c == 0xBA;
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

namespace {
// Page 850, 0x80-0xFF, from the published code chart.
constexpr char16_t kOem850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0, // F8
};
} // namespace

char16_t Oem850ToUnicode(unsigned char c) {
    return c < 0x80 ? c : kOem850High[c - 0x80];
}

unsigned char UnicodeToOem850(char32_t c) {
    if (c < 0x80) return static_cast<unsigned char>(c);
    for (int k = 0; k < 128; ++k)
        if (kOem850High[k] == c) return static_cast<unsigned char>(0x80 + k);
    return 0;
}

} // namespace standin::charset

using namespace standin;
using namespace standin::charset;

namespace {

// Look-alikes for what one page lacks of the other.
char OemLookAlike(char16_t u) {
    switch (u) {
    case 0x2500:
        return '-';
    case 0x2550:
        return '=';
    case 0x2502:
    case 0x2551:
        return '|';
    case 0x2591:
    case 0x2592:
    case 0x2593:
    case 0x2588:
    case 0x2584:
    case 0x2580:
    case 0x25A0:
        return '#';
    case 0x0131:
        return 'i';
    case 0x2017:
        return '_';
    default:
        return (u >= 0x2500 && u <= 0x257F) ? '+' : '?'; // corners, tees and crossings
    }
}

char AnsiLookAlike(unsigned char c) {
    switch (c) {
    case 0x82:
        return ',';
    case 0x84:
        return '"';
    case 0x85:
        return '.';
    case 0x86:
    case 0x87:
        return '+';
    case 0x88:
        return '^';
    case 0x89:
        return '%';
    case 0x8A:
        return 'S';
    case 0x8B:
        return '<';
    case 0x8C:
        return 'O';
    case 0x8E:
        return 'Z';
    case 0x91:
    case 0x92:
        return '\'';
    case 0x93:
    case 0x94:
        return '"';
    case 0x95:
        return static_cast<char>(0xFA); // middle dot
    case 0x96:
    case 0x97:
        return '-';
    case 0x98:
        return '~';
    case 0x99:
        return 'T';
    case 0x9A:
        return 's';
    case 0x9B:
        return '>';
    case 0x9C:
        return 'o';
    case 0x9E:
        return 'z';
    case 0x9F:
        return 'Y';
    default:
        return '?';
    }
}

unsigned char OemToAnsi(unsigned char c) {
    char16_t u = Oem850ToUnicode(c);
    if (unsigned char a = UnicodeToCp1252(u); a || u == 0) return a;
    return static_cast<unsigned char>(OemLookAlike(u));
}

unsigned char AnsiToOem(unsigned char c) {
    char32_t u = Cp1252ToUnicode(c);
    if (unsigned char o = UnicodeToOem850(u); o || u == 0) return o;
    return static_cast<unsigned char>(AnsiLookAlike(c));
}

template <class Map> BOOL Convert(LPCSTR src, LPSTR dst, size_t count, Map map) {
    if (!src || !dst) return Fail(ERROR_INVALID_PARAMETER);
    for (size_t i = 0; i < count; ++i)
        dst[i] = static_cast<char>(map(static_cast<unsigned char>(src[i])));
    return TRUE;
}

} // namespace

UINT GetACP() {
    return 1252;
}
UINT GetOEMCP() {
    return 850;
}
BOOL IsDBCSLeadByte(BYTE) {
    return FALSE;
}
BOOL IsDBCSLeadByteEx(UINT, BYTE) {
    return FALSE;
}

BOOL OemToCharA(LPCSTR pSrc, LPSTR pDst) {
    return Convert(pSrc, pDst, pSrc ? std::strlen(pSrc) + 1 : 0, OemToAnsi);
}
BOOL CharToOemA(LPCSTR pSrc, LPSTR pDst) {
    return Convert(pSrc, pDst, pSrc ? std::strlen(pSrc) + 1 : 0, AnsiToOem);
}
BOOL OemToCharBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength) {
    return Convert(lpszSrc, lpszDst, cchDstLength, OemToAnsi);
}
BOOL CharToOemBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength) {
    return Convert(lpszSrc, lpszDst, cchDstLength, AnsiToOem);
}

// --- to and from UTF-16 ------------------------------------------------------------------------

namespace {

enum class Page { Ansi, Oem, Utf8, None };

Page PageOf(UINT codePage) {
    switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
    case 1252:
        return Page::Ansi;
    case CP_OEMCP:
    case 850:
        return Page::Oem;
    case CP_UTF8:
        return Page::Utf8;
    default:
        return Page::None;
    }
}

// Decodes one UTF-8 sequence; false for an invalid one (then one byte is consumed).
bool DecodeUtf8(const unsigned char* s, size_t n, size_t& i, char32_t& out) {
    unsigned char b = s[i];
    if (b < 0x80) {
        out = b;
        ++i;
        return true;
    }
    int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= n) { // not a lead byte, or cut short
        ++i;
        return false;
    }
    char32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char t = s[i + k];
        if ((t & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        c = (c << 6) | (t & 0x3F);
    }
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += extra + 1;
    out = c;
    return true;
}

// Where a conversion's units go: counted only (no buffer), or written while they fit.
template <class Unit> struct Output {
    Unit* buffer;
    size_t room;
    size_t count = 0;
    void Put(Unit u) {
        if (buffer && count < room) buffer[count] = u;
        ++count;
    }
    bool Overflowed() const { return buffer && count > room; }
};

void AppendUtf16(Output<WCHAR>& out, char32_t c) {
    if (c < 0x10000) {
        out.Put(static_cast<WCHAR>(c));
        return;
    }
    c -= 0x10000;
    out.Put(static_cast<WCHAR>(0xD800 + (c >> 10)));
    out.Put(static_cast<WCHAR>(0xDC00 + (c & 0x3FF)));
}

size_t WideLength(LPCWSTR s) {
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

} // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
    Page page = PageOf(CodePage);
    if (page == Page::None || !lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if ((page == Page::Utf8 && (dwFlags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS))) ||
        ((dwFlags & MB_PRECOMPOSED) && (dwFlags & MB_COMPOSITE))) {
        return Fail(ERROR_INVALID_FLAGS);
    }
    size_t n = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    const auto* s = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    Output<WCHAR> out{cchWideChar > 0 ? lpWideCharStr : nullptr, static_cast<size_t>(cchWideChar)};
    for (size_t i = 0; i < n;) {
        if (s[i] < 0x80) { // the same in every page
            out.Put(s[i++]);
        } else if (page == Page::Ansi) {
            out.Put(static_cast<WCHAR>(Cp1252ToUnicode(s[i++])));
        } else if (page == Page::Oem) {
            out.Put(static_cast<WCHAR>(Oem850ToUnicode(s[i++])));
        } else {
            char32_t c;
            if (!DecodeUtf8(s, n, i, c)) {
                if (dwFlags & MB_ERR_INVALID_CHARS) return Fail(ERROR_NO_UNICODE_TRANSLATION);
                c = 0xFFFD;
            }
            AppendUtf16(out, c);
        }
    }
    if (out.Overflowed()) return Fail(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<int>(out.count);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar) {
    Page page = PageOf(CodePage);
    if (page == Page::None || !lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr) ||
        (page == Page::Utf8 && (lpDefaultChar || lpUsedDefaultChar))) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (page == Page::Utf8 && (dwFlags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS))) {
        return Fail(ERROR_INVALID_FLAGS);
    }
    size_t n = cchWideChar < 0 ? WideLength(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    char fallback = lpDefaultChar ? *lpDefaultChar : '?';
    bool usedDefault = false;
    Output<char> out{cbMultiByte > 0 ? lpMultiByteStr : nullptr, static_cast<size_t>(cbMultiByte)};
    std::string encoded;
    for (size_t i = 0; i < n; ++i) {
        char32_t c = lpWideCharStr[i];
        if (c < 0x80) { // the same in every page
            out.Put(static_cast<char>(c));
            continue;
        }
        bool paired = c >= 0xD800 && c <= 0xDBFF && i + 1 < n && lpWideCharStr[i + 1] >= 0xDC00 &&
                      lpWideCharStr[i + 1] <= 0xDFFF;
        if (paired) c = 0x10000 + ((c - 0xD800) << 10) + (lpWideCharStr[++i] - 0xDC00);
        bool lone = !paired && c >= 0xD800 && c <= 0xDFFF;
        if (page == Page::Utf8) {
            if (lone) {
                if (dwFlags & WC_ERR_INVALID_CHARS) return Fail(ERROR_NO_UNICODE_TRANSLATION);
                c = 0xFFFD;
            }
            encoded.clear();
            AppendUtf8(encoded, c);
            for (char b : encoded)
                out.Put(b);
            continue;
        }
        unsigned char b = page == Page::Ansi ? UnicodeToCp1252(c) : UnicodeToOem850(c);
        if (b == 0 && c != 0) {
            b = static_cast<unsigned char>(fallback);
            usedDefault = true;
        }
        out.Put(static_cast<char>(b));
    }
    if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    if (out.Overflowed()) return Fail(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<int>(out.count);
}
