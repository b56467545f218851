/*
 * Tests the conversions between code page 1252, code page 850, UTF-8 and UTF-16. The OEM tests go
 * byte by byte, first round trips and then fixed pairs, including characters that only have a
 * look-alike on the other page. The wide-character tests check returned counts as well as content,
 * and cover size queries, short buffers, malformed input and default characters.
 */
#include "win32/kernel.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(OemCodePage, PrintableAnsiCharactersSurviveTheRoundTrip) {
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetOEMCP(), 850u);
    for (int c = 0x20; c <= 0xFF; ++c) {
        if (c >= 0x7F && c < 0xA0) continue; // DEL and cp1252's own 0x80-0x9F are not on page 850
        char ansi = static_cast<char>(c), oem, back;
        // The Buff forms take a count, so single characters can be converted without a terminator.
        CharToOemBuffA(&ansi, &oem, 1);
        OemToCharBuffA(&oem, &back, 1);
        EXPECT_EQ(static_cast<unsigned char>(back), c) << std::hex << c;
        // Characters of the upper half must stay there and not turn into ASCII.
        if (c >= 0x80) {
            EXPECT_GE(static_cast<unsigned char>(oem), 0x80) << std::hex << c;
        }
    }
}

TEST(OemCodePage, FixedMappingsAndLookAlikes) {
    struct Case {
        unsigned char oem, ansi;
    } oemToAnsi[] = {
        {0x82, 0xE9}, // é
        {0x9C, 0xA3}, // £
        {0x9F, 0x83}, // ƒ
        {0xE1, 0xDF}, // ß
        {0xFF, 0xA0}, // no-break space
        {0xC4, '-'},  // ─
        {0xCD, '='},  // ═
        {0xB3, '|'},  // │
        {0xDA, '+'},  // ┌
        {0xB2, '#'},  // ▓
        {0xD5, 'i'},  // dotless i
        {'A', 'A'},
    };
    for (const Case& c : oemToAnsi) {
        char in = static_cast<char>(c.oem), out;
        OemToCharBuffA(&in, &out, 1);
        EXPECT_EQ(static_cast<unsigned char>(out), c.ansi) << std::hex << int(c.oem);
    }
    // The way back for characters page 850 lacks: a curly quote or dash becomes its plain form and
    // Š loses its accent, while the euro sign and the unassigned 0x81 have no look-alike and give
    // "?".
    struct Back {
        unsigned char ansi, oem;
    } ansiToOem[] = {
        {0xE9, 0x82}, {0x83, 0x9F}, {0x93, '"'}, {0x96, '-'}, {0x8A, 'S'}, {0x80, '?'}, {0x81, '?'},
    };
    for (const Back& c : ansiToOem) {
        char in = static_cast<char>(c.ansi), out;
        CharToOemBuffA(&in, &out, 1);
        EXPECT_EQ(static_cast<unsigned char>(out), c.oem) << std::hex << int(c.ansi);
    }
    // Converting in place works because each byte becomes exactly one byte. The line characters
    // turn into "-" and stay so on the way back, so that step cannot be undone, while é returns to
    // 0x82.
    char text[] = "Caf\x82 \xC4\xC4"; // converted in place
    EXPECT_TRUE(OemToCharA(text, text));
    EXPECT_STREQ(text, "Caf\xE9 --");
    EXPECT_TRUE(CharToOemA(text, text));
    EXPECT_STREQ(text, "Caf\x82 --");
}

TEST(WideCharacters, MultiByteToWideByCodePage) {
    WCHAR out[16];
    // A length of -1 means the text is terminated, and the terminator is converted and counted:
    // three characters and a zero make 4.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a\x80\xE9", -1, out, 16), 4);
    EXPECT_EQ(std::vector<WCHAR>(out, out + 4), (std::vector<WCHAR>{'a', 0x20AC, 0xE9, 0}));
    // With an explicit length no terminator is added or counted.
    EXPECT_EQ(MultiByteToWideChar(CP_OEMCP, 0, "\x82", 1, out, 16), 1);
    EXPECT_EQ(out[0], 0xE9);
    // é, €, and a character outside the basic plane (a surrogate pair).
    const char utf8[] = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    // A zero output size only asks for the count: one unit each for é and €, two for the surrogate
    // pair and one for the terminator, 5 in all.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0), 5);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out, 16), 5);
    EXPECT_EQ(std::vector<WCHAR>(out, out + 5), (std::vector<WCHAR>{0xE9, 0x20AC, 0xD83D, 0xDE00, 0}));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    struct Bad {
        const char* text;
    } bad[] = {
        {"\xC3"}, {"\xC0\xAF"}, {"\xED\xA0\x80"}, {"\xFF"}, {"\x80"}}; // cut, overlong, surrogate, junk
    for (const Bad& b : bad) {
        // Only the first byte is passed here, so each case is a single bad byte that becomes one
        // U+FFFD. The strict call below gets the whole sequence and must refuse it.
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, b.text, 1, out, 16), 1);
        EXPECT_EQ(out[0], 0xFFFD);
        int n = static_cast<int>(std::string(b.text).size());
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, b.text, n, out, 16), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
    // A code page that is not supported fails, even for plain ASCII text.
    EXPECT_EQ(MultiByteToWideChar(932, 0, "a", 1, out, 16), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(WideCharacters, WideToMultiByteWithDefaultCharacter) {
    const WCHAR text[] = {'a', 0x20AC, 0x4E00, 0xE9, 0};
    char out[16];
    BOOL usedDefault = FALSE;
    // The euro sign is 0x80 on page 1252, but 0x4E00 has no place there and becomes the default
    // "?", which sets usedDefault.
    EXPECT_EQ(WideCharToMultiByte(1252, 0, text, -1, out, sizeof out, nullptr, &usedDefault), 5);
    EXPECT_STREQ(out, "a\x80?\xE9");
    EXPECT_TRUE(usedDefault);
    // Only "a" and the euro sign are converted, so the flag left TRUE by the previous call must be
    // reset to FALSE.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 2, out, sizeof out, "*", &usedDefault), 2);
    EXPECT_FALSE(usedDefault);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text + 2, 1, out, sizeof out, "*", nullptr), 1);
    EXPECT_EQ(out[0], '*');

    // In UTF-8 the four characters take 1, 3, 3 and 2 bytes, and the terminator makes 10.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr), 10);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr), 10);
    EXPECT_STREQ(out, "a\xE2\x82\xAC\xE4\xB8\x80\xC3\xA9");
    const WCHAR pair[] = {0xD83D, 0xDE00, 0xD800, 'x'}; // a pair, then a lone half
    // Four bytes for the pair, three for the U+FFFD that replaces the lone half and one for "x"
    // make 8; no terminator is written, hence the explicit length in the comparison below.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, pair, 4, out, sizeof out, nullptr, nullptr), 8);
    EXPECT_EQ(std::string(out, 8), "\xF0\x9F\x98\x80\xEF\xBF\xBDx");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, pair, 4, out, sizeof out, nullptr, nullptr),
              0);
    // UTF-8 can express every character, so passing a default character is an invalid parameter.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, "?", nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, out, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}
