/*
 * Checks the printf family that follows Windows' rules for sizes and conversions. In the table
 * tests Format runs each format while the table is being built, and Check then compares the
 * finished strings. The last test calls the functions directly, for what Format cannot show: cut
 * buffers, null arguments and output to a text stream.
 */
#include "win32/kernel.h"
#include "win32/standin.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Also requires the returned count to match the text's length. Output too long for the buffer
// fails that check, because WinSnprintf returns the uncut length.
template <typename... Args> std::string Format(const char* format, Args... args) {
    char buffer[512];
    int n = WinSnprintf(buffer, sizeof buffer, format, args...);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buffer))) << format;
    return buffer;
}

struct Case {
    // Serves as the label in a failure message; in some rows it is only part of the format that
    // ran.
    const char* format;
    std::string got;
    const char* expected;
};

void Check(const Case* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].format);
        EXPECT_EQ(cases[i].got, cases[i].expected);
    }
}

TEST(CrtFormat, SizesAreThoseOfWindows) {
    // Given unit by unit because an L"" literal has the compiler's wchar_t, which need not be
    // WCHAR.
    const WCHAR wide[] = {'S', 't', 'r', 'a', 0xDF, 'e', 0}; // "Straße"
    // The narrow sizes keep the low bits: 70000 - 65536 is 4464 for %hd, and 300 - 256 is 44 for
    // %hhu.
    const Case cases[] = {
        // l is 32 bits: a LONG prints with its sign, an unsigned long above 2^31 without one.
        {"%ld", Format("%ld", static_cast<LONG>(-1)), "-1"},
        {"%lu", Format("%lu", static_cast<ULONG>(4000000000u)), "4000000000"},
        {"RCX_%lu", Format("RCX_%lu", static_cast<ULONG>(7)), "RCX_7"},
        {"%lx", Format("%lx", static_cast<LONG>(-2)), "fffffffe"},
        {"%.05ld", Format("%.05ld", static_cast<LONG>(42)), "00042"},
        {"%I64d", Format("%I64d", -5000000000LL), "-5000000000"},
        {"%lld", Format("%lld", 5000000000LL), "5000000000"},
        {"%I32u", Format("%I32u", 4000000000u), "4000000000"},
        {"%hd", Format("%hd", 70000), "4464"}, // 16 bits
        {"%hhu", Format("%hhu", 300), "44"},   // 8 bits
        // F and N are the old far and near sizes.
        {"%Fs", Format("%Fs", "name"), "name"},
        {"/%Fs %.5lf z\\r\\n", Format("/%Fs %.5lf z\r\n", "Helv", 12.5), "/Helv 12.50000 z\r\n"},
        {"%Nd|%Fd", Format("%Nd|%Fd", 3, 4), "3|4"},
        {"%.1F", Format("%.1F", 2.26), "2.3"}, // alone, F is the floating conversion
        // Wide strings and characters come out in code page 1252.
        {"%S", Format("%S", wide),
         "Stra\xDF"
         "e"},
        {"%ls", Format("%ls", wide),
         "Stra\xDF"
         "e"},
        {"%hs", Format("%hs", "narrow"), "narrow"},
        {"%C", Format("%C", static_cast<WCHAR>(0x20AC)), "\x80"}, // the euro sign
        {"%lc|%c", Format("%lc|%c", static_cast<WCHAR>(0xE9), 'x'), "\xE9|x"},
    };
    Check(cases, std::size(cases));
}

TEST(CrtFormat, ConversionsOfTheSystemsTexts) {
    // Stars take their values from the arguments in order, so "%0*.*f" with 8, 2 and 3.14159 pads
    // "3.14" to "00003.14". An unknown conversion such as "%y" and a lone "%" at the end are
    // printed as they stand. "%.2f" of 0.005 gives 0.01 because the nearest double lies slightly
    // above 0.005.
    const Case cases[] = {
        {"%d %ld %.5lf %.5f %.2f %.8f",
         Format("%d %ld %.5lf %.5f %.2f %.8f", -3, 70000L, 1.0 / 3, 2.5, 0.005, 1e-3),
         "-3 70000 0.33333 2.50000 0.01 0.00100000"},
        {"%.14g", Format("%.14g %.14g", 0.5522388059701493, 57.29577951308329),
         "0.55223880597015 57.295779513083"},
        {"%.2x %.3o %c", Format("%.2x %.3o %c", 5, 8, 'Q'), "05 010 Q"},
        {"%04x %i", Format("%04x %i", 0xAB, -7), "00ab -7"},
        {"%d.%d.%d.%d", Format("%d.%d.%d.%d", 7, 0, 2, 31), "7.0.2.31"},
        {"%.0f", Format("%s%.0f%s%.02ld", "-", 12.0, ".", 5L), "-12.05"},
        {"%0*.*f", Format("%0*.*f", 8, 2, 3.14159), "00003.14"},
        {"%01.*f", Format("%01.*f", 3, 2.0), "2.000"},
        {"%-6s|%6s|%.2s", Format("%-6s|%6s|%.2s", "ab", "cd", "efgh"), "ab    |    cd|ef"},
        {"%*d", Format("%*d|%-*d|", -4, 1, 3, 2), "1   |2  |"}, // a negative width left-justifies
        {"%s null", Format("%s|%.3s", static_cast<const char*>(nullptr), static_cast<const char*>(nullptr)),
         "(null)|(nu"},
        {"%% and strays", Format("100%% %y %"), "100% %y %"},
        {"%n", Format("a%nb", static_cast<int*>(nullptr)), "ab"}, // writes nothing
    };
    Check(cases, std::size(cases));
    // Sixteen upper-case digits, filled up with zeros and without a 0x prefix.
    EXPECT_EQ(Format("%p", reinterpret_cast<void*>(0xABCDEF)), "0000000000ABCDEF");
}

TEST(CrtFormat, BuffersAndStreams) {
    char small[6];
    // Filled with a visible letter so that the terminator found below must come from the call.
    std::memset(small, 'z', sizeof small);
    // "abcdef-1" has eight characters; the six bytes hold five of them and the terminator.
    EXPECT_EQ(WinSnprintf(small, sizeof small, "%s-%d", "abcdef", 1), 8); // the whole length
    EXPECT_STREQ(small, "abcde");                                         // cut, terminated
    // With no buffer the call only measures: "-12" has three characters.
    EXPECT_EQ(WinSnprintf(nullptr, 0, "%ld", static_cast<LONG>(-12)), 3);
    EXPECT_EQ(WinSnprintf(small, sizeof small, nullptr), -1);

    char whole[32];
    EXPECT_EQ(WinSprintf(whole, "%Fs=%lu", "key", static_cast<ULONG>(3000000000u)), 14);
    EXPECT_STREQ(whole, "key=3000000000");

    CreateDirectoryA("C:\\fmt", nullptr);
    FILE* f = WinFopen("C:\\fmt\\kova.log", "w");
    ASSERT_NE(f, nullptr);
    // The count is of characters as formatted, 13 with the tab and the line feed; the CR added on
    // the way to disk is not in it.
    EXPECT_EQ(WinFprintf(f, "\tFills .. %ld\n", static_cast<LONG>(-4)), 13);
    std::fclose(f);
    f = WinFopen("C:\\fmt\\kova.log", "rb");
    ASSERT_NE(f, nullptr);
    char back[32] = {};
    EXPECT_EQ(std::fread(back, 1, sizeof back, f), 14u); // a text stream ends the line in CR LF
    EXPECT_STREQ(back, "\tFills .. -4\r\n");
    std::fclose(f);
    EXPECT_EQ(WinFprintf(nullptr, "x"), -1);
}

} // namespace
