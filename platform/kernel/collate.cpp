// String comparison (CompareString, lstrcmp, lstrcmpi) by a fixed collation of code page 1252,
// modelled on Windows' word sort:
//  1. letters and digits by their base character (accents and case set aside): symbols sort
//     before digits, digits before letters; æ, œ and ß count as "ae", "oe" and "ss";
//  2. then the accents (plain before accented: acute, grave, circumflex, diaeresis, tilde, ring,
//     cedilla, stroke, caron, ordinal and superscript, ligature, hook);
//  3. then case, lower before upper;
//  4. last, the hyphen and the apostrophe (which word sort sets aside, so "coop" and "co-op"
//     sort together) and control characters, by position: fewer of them sorts first.
// SORT_STRINGSORT makes the hyphen and apostrophe ordinary symbols; NORM_IGNORECASE skips level
// 3, NORM_IGNORENONSPACE level 2, NORM_IGNORESYMBOLS drops the symbols.
#include "detail/raise.h"
#include "win32/kernel.h"
#include "charset.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

using standin::Fail;

namespace {

enum class Kind : uint8_t { Control, WordSpecial, Symbol, Digit, Letter };

struct Weight {
    uint16_t primary = 0;
    uint8_t accent = 0;
    uint8_t upper = 0;
};

struct Element {
    Kind kind = Kind::Control;
    uint8_t count = 0; // weights used: 2 for ligatures
    Weight w[2];
};

enum Accent : uint8_t {
    kPlain,
    kAcute,
    kGrave,
    kCircumflex,
    kDiaeresis,
    kTilde,
    kRing,
    kCedilla,
    kStroke,
    kCaron,
    kOrdinal,
    kLigature,
    kHook
};

constexpr uint16_t kSymbolBase = 0x0100;
constexpr uint16_t kDigitBase = 0x0800;
constexpr uint16_t kLetterBase = 0x1000;

uint16_t LetterWeight(char base) {
    if (base == 'T') return kLetterBase + 26 * 16; // thorn, after z
    if (base == 'M') return kLetterBase + 27 * 16; // micro sign (mu)
    return static_cast<uint16_t>(kLetterBase + (base - 'a') * 16);
}

// Symbols in their sorting order (whitespace, hyphen and apostrophe, ASCII punctuation, other
// punctuation, currency, mathematics, the rest).
constexpr std::string_view kSymbolOrder =
    "\x09\x0A\x0B\x0C\x0D\x20\xA0"
    "'-"
    "!\"#$%&()*,./:;?@[\\]^_`{|}~"
    "\xA1\xA6\xA8\xAF\xB4\xB8\xBF\x88\x98\x91\x92\x82\x93\x94\x84\x8B\x9B\x96\x97\x86\x87\x95\x85\x89"
    "\xA2\xA3\xA4\xA5\x80"
    "+\xB1<=>\xAB\xBB\xD7\xF7\xAC"
    "\xA7\xA9\xAE\xB0\xB6\xB7\x99\xBC\xBD\xBE";

// Letters outside ASCII: byte, base letter ('T' thorn, 'M' mu), accent, second letter of a
// ligature or 0.
struct Letter {
    unsigned char byte;
    char base;
    uint8_t accent;
    char second;
};
constexpr Letter kLetters[] = {
    {0x83, 'f', kHook, 0},       {0x8A, 's', kCaron, 0},      {0x8C, 'o', kLigature, 'e'},
    {0x8E, 'z', kCaron, 0},      {0x9A, 's', kCaron, 0},      {0x9C, 'o', kLigature, 'e'},
    {0x9E, 'z', kCaron, 0},      {0x9F, 'y', kDiaeresis, 0},  {0xAA, 'a', kOrdinal, 0},
    {0xB5, 'M', kPlain, 0},      {0xBA, 'o', kOrdinal, 0},    {0xC0, 'a', kGrave, 0},
    {0xC1, 'a', kAcute, 0},      {0xC2, 'a', kCircumflex, 0}, {0xC3, 'a', kTilde, 0},
    {0xC4, 'a', kDiaeresis, 0},  {0xC5, 'a', kRing, 0},       {0xC6, 'a', kLigature, 'e'},
    {0xC7, 'c', kCedilla, 0},    {0xC8, 'e', kGrave, 0},      {0xC9, 'e', kAcute, 0},
    {0xCA, 'e', kCircumflex, 0}, {0xCB, 'e', kDiaeresis, 0},  {0xCC, 'i', kGrave, 0},
    {0xCD, 'i', kAcute, 0},      {0xCE, 'i', kCircumflex, 0}, {0xCF, 'i', kDiaeresis, 0},
    {0xD0, 'd', kStroke, 0},     {0xD1, 'n', kTilde, 0},      {0xD2, 'o', kGrave, 0},
    {0xD3, 'o', kAcute, 0},      {0xD4, 'o', kCircumflex, 0}, {0xD5, 'o', kTilde, 0},
    {0xD6, 'o', kDiaeresis, 0},  {0xD8, 'o', kStroke, 0},     {0xD9, 'u', kGrave, 0},
    {0xDA, 'u', kAcute, 0},      {0xDB, 'u', kCircumflex, 0}, {0xDC, 'u', kDiaeresis, 0},
    {0xDD, 'y', kAcute, 0},      {0xDE, 'T', kPlain, 0},      {0xDF, 's', kLigature, 's'},
};

std::array<Element, 256> BuildTable() {
    std::array<Element, 256> table{}; // everything not assigned below is a control character
    for (size_t k = 0; k < kSymbolOrder.size(); ++k) {
        auto byte = static_cast<unsigned char>(kSymbolOrder[k]);
        Element& e = table[byte];
        e.kind = byte == '\'' || byte == '-' ? Kind::WordSpecial : Kind::Symbol;
        e.count = 1;
        e.w[0].primary = static_cast<uint16_t>(kSymbolBase + k);
    }
    for (int d = 0; d <= 9; ++d)
        table['0' + d] = {Kind::Digit, 1, {{static_cast<uint16_t>(kDigitBase + d), 0, 0}}};
    const unsigned char superscripts[3] = {0xB9, 0xB2, 0xB3};
    for (int d = 1; d <= 3; ++d)
        table[superscripts[d - 1]] = {Kind::Digit, 1, {{static_cast<uint16_t>(kDigitBase + d), kOrdinal, 0}}};
    for (char c = 'a'; c <= 'z'; ++c) {
        table[static_cast<unsigned char>(c)] = {Kind::Letter, 1, {{LetterWeight(c), kPlain, 0}}};
        table[static_cast<unsigned char>(c - 32)] = {Kind::Letter, 1, {{LetterWeight(c), kPlain, 1}}};
    }
    for (const Letter& l : kLetters) {
        for (unsigned char byte : {l.byte, standin::charset::Lower(l.byte)}) {
            Element& e = table[byte];
            uint8_t upper = standin::charset::IsUpper(byte) ? 1 : 0;
            e.kind = Kind::Letter;
            e.count = l.second ? 2 : 1;
            e.w[0] = {LetterWeight(l.base), l.accent, upper};
            if (l.second) e.w[1] = {LetterWeight(l.second), l.accent, upper};
        }
    }
    return table;
}

const std::array<Element, 256>& Table() {
    static const std::array<Element, 256> table = BuildTable();
    return table;
}

struct SortKey {
    std::vector<uint16_t> primary;
    std::vector<uint8_t> accents;
    std::vector<uint8_t> cases;
    std::vector<uint32_t> specials; // position << 16 | weight
};

SortKey MakeKey(std::string_view text, DWORD flags) {
    SortKey key;
    const auto& table = Table();
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        const Element& e = table[byte];
        Kind kind = e.kind == Kind::WordSpecial && (flags & SORT_STRINGSORT) ? Kind::Symbol : e.kind;
        if (kind == Kind::Control || kind == Kind::WordSpecial) {
            uint32_t weight = kind == Kind::Control ? byte : 0x100u + e.w[0].primary;
            key.specials.push_back(static_cast<uint32_t>(i) << 16 | weight);
            continue;
        }
        if (kind == Kind::Symbol && (flags & NORM_IGNORESYMBOLS)) continue;
        for (int k = 0; k < e.count; ++k) {
            key.primary.push_back(e.w[k].primary);
            key.accents.push_back(e.w[k].accent);
            key.cases.push_back(e.w[k].upper);
        }
    }
    return key;
}

template <class T> int Order(const std::vector<T>& a, const std::vector<T>& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

int Collate(std::string_view a, std::string_view b, DWORD flags) {
    SortKey x = MakeKey(a, flags), y = MakeKey(b, flags);
    if (int r = Order(x.primary, y.primary)) return r;
    if (!(flags & NORM_IGNORENONSPACE))
        if (int r = Order(x.accents, y.accents)) return r;
    if (!(flags & NORM_IGNORECASE))
        if (int r = Order(x.cases, y.cases)) return r;
    return Order(x.specials, y.specials);
}

constexpr DWORD kKnownFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS |
                              NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH | SORT_STRINGSORT;

// A null string sorts before every other, as Windows' lstrcmp has it.
int CompareNullable(LPCSTR a, LPCSTR b, DWORD flags) {
    if (!a || !b) return a == b ? 0 : a ? 1 : -1;
    return Collate(a, b, flags);
}

} // namespace

int CompareStringA(LCID, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2, int cchCount2) {
    if (!lpString1 || !lpString2 || cchCount1 < -1 || cchCount2 < -1) return Fail(ERROR_INVALID_PARAMETER);
    if (dwCmpFlags & ~kKnownFlags) return Fail(ERROR_INVALID_FLAGS);
    std::string_view a(lpString1, cchCount1 < 0 ? std::strlen(lpString1) : static_cast<size_t>(cchCount1));
    std::string_view b(lpString2, cchCount2 < 0 ? std::strlen(lpString2) : static_cast<size_t>(cchCount2));
    return CSTR_EQUAL + Collate(a, b, dwCmpFlags);
}

int lstrcmpA(LPCSTR lpString1, LPCSTR lpString2) {
    return CompareNullable(lpString1, lpString2, 0);
}
int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
    return CompareNullable(lpString1, lpString2, NORM_IGNORECASE);
}
