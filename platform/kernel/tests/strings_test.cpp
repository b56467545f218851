/*
 * Checks the wsprintfA formatter, the lstr functions, CompareStringA and the character functions,
 * mostly with tables of inputs and exact results. Text is single bytes in code page 1252, so
 * characters above 0x7F are written as hex escapes. The formatting tables go through Format, which
 * also checks the returned length. The ordering tests check single pairs first and then that the
 * order holds over the whole byte range.
 */
#include "win32/kernel.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
// The '#' fill means that the zero strlen finds was written by the call and not left over in the
// buffer. The return value must equal the length without the terminator. Arguments go on to a
// variadic function, so their types must match the format.
template <class... Args> std::string Format(const char* fmt, Args... args) {
    char buf[1100];
    std::memset(buf, '#', sizeof buf);
    int n = wsprintfA(buf, fmt, args...);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf))) << fmt;
    return buf;
}
} // namespace

TEST(Wsprintf, NumbersFollowTheFlagsWidthAndPrecision) {
    // The value is a 32-bit int, and the l prefix does not widen it: 4000000000 is stored as a
    // negative int and %lu prints it back. The h prefix keeps the low 16 bits, so 65535 gives -1
    // with %hd and 65537 gives 1 with %hu. Unlike C's printf, "%.0d" of 0 prints "0".
    struct Case {
        const char* fmt;
        int value;
        const char* out;
    } cases[] = {
        {"%d", -42, "-42"},
        {"%i", 12, "12"},
        {"%5d", 42, "   42"},
        {"%-5d|", 42, "42   |"},
        {"%05d", -42, "-0042"},
        {"%-05d|", 7, "7    |"},
        {"%.3d", 7, "007"},
        {"%.0d", 0, "0"},
        {"%u", -1, "4294967295"},
        {"%x", 255, "ff"},
        {"%X", 255, "FF"},
        {"%#x", 255, "0xff"},
        {"%#X", 255, "0XFF"},
        {"%#x", 0, "0"},
        {"%04x", 0xAB, "00ab"},
        {"%.2x", 5, "05"},
        {"%ld", -5, "-5"},
        {"%lu", static_cast<int>(4000000000u), "4000000000"},
        {"%lx", static_cast<int>(0xDEADBEEF), "deadbeef"},
        {"%hd", 65535, "-1"},
        {"%hu", 65537, "1"},
        {"%c", 'A', "A"},
        {"%3c", 'z', "  z"},
        {"%hc", 'q', "q"},
        {"%d%%", 50, "50%"},
        {"RCX_%lu", 5, "RCX_5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.fmt, c.value), c.out) << c.fmt;
}

TEST(Wsprintf, StringsCharactersAndNoFloatingPoint) {
    // Unlike in C, %ls takes a narrow string here, just as %hs and %hS do, and the 0 flag pads
    // strings with zeros. A null pointer prints "(null)".
    struct Case {
        const char* fmt;
        const char* value;
        const char* out;
    } cases[] = {
        {"%s", "abc", "abc"},      {"%5s", "abc", "  abc"}, {"%-5s|", "abc", "abc  |"}, {"%.2s", "abc", "ab"},
        {"%05s", "abc", "00abc"},  {"%hs", "abc", "abc"},   {"%ls", "abc", "abc"},      {"%hS", "abc", "abc"},
        {"%s", nullptr, "(null)"}, {"[%s]", "", "[]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.fmt, c.value), c.out) << c.fmt;

    // 0x20AC is the euro sign, byte 0x80 in code page 1252. 0x4E00 has no place there and becomes
    // '?'.
    const WCHAR wide[] = {'w', 0x20AC, 0x4E00, 0};
    EXPECT_EQ(Format("%S", wide), "w\x80?");
    EXPECT_EQ(Format("%lS", wide), "w\x80?");
    EXPECT_EQ(Format("%lc", static_cast<int>(0x20AC)), "\x80");
    EXPECT_EQ(Format("%C", static_cast<int>(0xE9)), "\xE9");
    EXPECT_EQ(Format("%d.%d.%d.%d", 1, 2, 3, 4), "1.2.3.4");
    // %f also consumes no argument, so the 7 is still there for %d.
    EXPECT_EQ(Format("%f %d", 7), "f 7"); // no floating point: %f is just "f"
    // The value does not fit in 32 bits, so a formatter that read only an int would print
    // something else.
    EXPECT_EQ(Format("%I64d", static_cast<int64_t>(-5000000000LL)), "-5000000000");
}

TEST(Wsprintf, OutputStopsAt1024BytesWithTheTerminator) {
    std::string big(2000, 'a');
    char buf[1100];
    std::memset(buf, '#', sizeof buf);
    // The limit of 1024 includes the terminator: 'x' and 1022 of the 'a's make 1023 characters,
    // the zero goes to buf[1023], and the 'y' is never reached.
    EXPECT_EQ(wsprintfA(buf, "x%sy", big.c_str()), 1023);
    EXPECT_EQ(buf[1023], '\0');
    EXPECT_EQ(buf[1024], '#');
}

TEST(Lstr, CopiesLengthsAndConcatenation) {
    // The maximum counts the terminator, so 3 copies "he" and 1 leaves just an empty string. With
    // 0 or less the buffer is not touched, which the "XXXX" put there for each case makes visible.
    struct Case {
        int max;
        const char* out;
    } cases[] = {{0, "XXXX"}, {-1, "XXXX"}, {1, ""}, {3, "he"}, {5, "hell"}, {6, "hello"}, {50, "hello"}};
    for (const Case& c : cases) {
        char buf[16] = "XXXX";
        EXPECT_EQ(lstrcpynA(buf, "hello", c.max), buf);
        EXPECT_STREQ(buf, c.out) << c.max;
    }
    EXPECT_EQ(lstrlenA(nullptr), 0);
    EXPECT_EQ(lstrlenA("abc"), 3);
    char buf[16];
    EXPECT_EQ(lstrcpyA(buf, "ab"), buf);
    EXPECT_EQ(lstrcatA(buf, "cd"), buf);
    EXPECT_STREQ(buf, "abcd");
    // A null source makes the copy fail with a null result instead of returning the buffer.
    EXPECT_EQ(lstrcpyA(buf, nullptr), nullptr);
}

TEST(Lstr, CompareByWordSortAndWithoutCase) {
    // Letters decide first, then accents, then case, and the hyphen last. So "co-op" against "cop"
    // is compared as "coop", where 'o' comes before 'p' and the result is -1. The literals are
    // split after an escape because \x takes in every hex digit that follows, and letters such as
    // 'c' or 'e' are hex digits.
    struct Case {
        const char* a;
        const char* b;
        int cmp, cmpi;
    } cases[] = {
        {"abc", "abd", -1, -1},
        {"abc", "abc", 0, 0},
        {"a", "A", -1, 0},  // lower case first, the same without case
        {"a", "B", -1, -1}, // letters by the alphabet, not by byte
        {"B", "a", 1, 1},
        {"ab", "abc", -1, -1},
        {"", "a", -1, -1},
        {"10", "9", -1, -1}, // character by character
        {"!", "0", -1, -1},  // symbols, then digits, then letters
        {"9", "a", -1, -1},
        {"coop", "co-op", -1, -1}, // the hyphen counts only last
        {"co-op", "cop", -1, -1},
        {"\xE9"
         "clair",
         "eclair", 1, 1}, // accents after the letters
        {"\xE9"
         "clair",
         "ezz", -1, -1},
        {"\xC9"
         "CLAIR",
         "\xE9"
         "clair",
         1, 0},
        {"strasse",
         "stra\xDF"
         "e",
         -1, -1}, // ß is "ss" with a mark
        {"Zebra",
         "\xC6"
         "ble",
         1, 1}, // Æ sorts as "AE"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lstrcmpA(c.a, c.b), c.cmp) << c.a << " / " << c.b;
        // Swapping the arguments must flip the sign, or sorting by this function would be
        // unreliable.
        EXPECT_EQ(lstrcmpA(c.b, c.a), -c.cmp) << c.b << " / " << c.a;
        EXPECT_EQ(lstrcmpiA(c.a, c.b), c.cmpi) << c.a << " / " << c.b;
    }
    // Null is not treated as the empty string: it sorts before it.
    EXPECT_LT(lstrcmpA(nullptr, ""), 0);
    EXPECT_EQ(lstrcmpiA(nullptr, nullptr), 0);
}

TEST(Lstr, EverySingleCharacterHasItsOwnPlace) {
    std::vector<std::string> all;
    // Starts at 1 because a zero byte would make an empty string.
    for (int c = 1; c < 256; ++c)
        all.emplace_back(1, static_cast<char>(c));
    std::sort(all.begin(), all.end(),
              [](const std::string& x, const std::string& y) { return lstrcmpA(x.c_str(), y.c_str()) < 0; });
    // Two characters that compare equal would end up as neighbours after sorting, so a strict
    // "less" between neighbours shows that all 255 differ.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LT(lstrcmpA(all[i - 1].c_str(), all[i].c_str()), 0)
            << std::hex << int(static_cast<unsigned char>(all[i - 1][0])) << " "
            << int(static_cast<unsigned char>(all[i][0]));
}

TEST(CompareString, FlagsAndCounts) {
    // Without flags the hyphen is only a tie-breaker, so "co-op" follows "coop". With
    // SORT_STRINGSORT it is compared in place as a symbol, and symbols come before the letter 'o',
    // which reverses the result.
    struct Case {
        DWORD flags;
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {0, "Apple", "apple", CSTR_GREATER_THAN},
        {NORM_IGNORECASE, "Apple", "apple", CSTR_EQUAL},
        {NORM_IGNORENONSPACE,
         "\xE9"
         "clair",
         "eclair", CSTR_EQUAL},
        {NORM_IGNORESYMBOLS, "a.b c", "abc", CSTR_EQUAL},
        {0, "co-op", "coop", CSTR_GREATER_THAN},
        {SORT_STRINGSORT, "co-op", "coop", CSTR_LESS_THAN}, // now the hyphen is a symbol
        {SORT_STRINGSORT, "co-op", "co!op", CSTR_LESS_THAN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, c.flags, c.a, -1, c.b, -1), c.result)
            << c.a << " / " << c.b;
    // The counts cut both strings to "abc". A count of -1, as used above, means up to the
    // terminator.
    EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, "abcdef", 3, "abcxyz", 3), CSTR_EQUAL);
    // 0 is none of the CSTR_ results, so it marks failure and GetLastError tells why.
    EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0x40000000, "a", -1, "a", -1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, nullptr, -1, "a", -1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Characters, CaseAndClassesFollowCodePage1252) {
    // The last three bytes, 0xDF, 0xF7 and 0xB5, have no capital in the code page and must stay as
    // they are. The others change in place and come back when lowered, such as 0xFF to 0x9F and
    // back.
    char text[] = "abc\xFF\x9A\x9C\x9E\xE0\xE9\xDF\xF7\xB5";
    CharUpperA(text);
    EXPECT_STREQ(text, "ABC\x9F\x8A\x8C\x8E\xC0\xC9\xDF\xF7\xB5");
    CharLowerA(text);
    EXPECT_STREQ(text, "abc\xFF\x9A\x9C\x9E\xE0\xE9\xDF\xF7\xB5");
    EXPECT_EQ(CharUpperA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(0xE9))),
              reinterpret_cast<LPSTR>(static_cast<uintptr_t>(0xC9))); // one character in the low word
    EXPECT_EQ(CharLowerA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>('Q'))),
              reinterpret_cast<LPSTR>(static_cast<uintptr_t>('q')));
    char buf[] = {'a', 'b', '\0', 'c'};
    EXPECT_EQ(CharUpperBuffA(buf, 4), 4u); // the count, past the terminator
    // The explicit length is needed because a string built from the plain literal would stop at
    // the embedded zero.
    EXPECT_EQ(std::string(buf, 4), std::string("AB\0C", 4));

    // 0xD7 and 0xF7 are the multiplication and division signs, which sit among the accented
    // letters, so a plain range test would get them wrong. 0xAA is a letter with no case, and 0xDF
    // is lower case although it has no capital.
    struct Case {
        unsigned char c;
        bool alpha, alnum, upper, lower;
    } cases[] = {
        {'A', 1, 1, 1, 0},  {'z', 1, 1, 0, 1},  {'5', 0, 1, 0, 0},  {'!', 0, 0, 0, 0},  {0xC9, 1, 1, 1, 0},
        {0xDF, 1, 1, 0, 1}, {0xD7, 0, 0, 0, 0}, {0xF7, 0, 0, 0, 0}, {0xAA, 1, 1, 0, 0}, {0x9F, 1, 1, 1, 0},
        {0x83, 1, 1, 0, 1}, {0xB2, 0, 0, 0, 0}, {0x80, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        CHAR ch = static_cast<CHAR>(k.c);
        EXPECT_EQ(IsCharAlphaA(ch) != 0, k.alpha) << std::hex << int(k.c);
        EXPECT_EQ(IsCharAlphaNumericA(ch) != 0, k.alnum) << std::hex << int(k.c);
        EXPECT_EQ(IsCharUpperA(ch) != 0, k.upper) << std::hex << int(k.c);
        EXPECT_EQ(IsCharLowerA(ch) != 0, k.lower) << std::hex << int(k.c);
        // Code page 1252 has no two-byte characters, which is why CharNextA and CharPrevA below
        // move by one byte.
        EXPECT_FALSE(IsDBCSLeadByte(k.c));
    }

    const char* s = "ab";
    EXPECT_EQ(CharNextA(s), s + 1);
    EXPECT_EQ(CharNextA(s + 2), s + 2); // stays on the terminator
    EXPECT_EQ(CharPrevA(s, s + 2), s + 1);
    // At the start of the string there is nothing before it, so the pointer stays.
    EXPECT_EQ(CharPrevA(s, s), s);
}
