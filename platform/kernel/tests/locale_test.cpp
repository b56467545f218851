/*
 * Checks GetLocaleInfoA's answers as text and as numbers, the sizes it returns and its errors,
 * then the hooks that let a test change an answer. Changed items are seen by later calls, so the
 * last test has to reset them before the US English answers hold again.
 */
#include "win32/kernel.h"
#include "win32/standin.h"

#include <gtest/gtest.h>
#include <string>

namespace {
// A successful call returns the length with the closing null, so "." must give 2. A failed call
// returns 0, which this check lets through; the caller's comparison of the text has to catch it.
std::string Item(LCTYPE type, LCID lcid = LOCALE_USER_DEFAULT) {
    char buf[100] = "";
    int n = GetLocaleInfoA(lcid, type, buf, sizeof buf);
    EXPECT_EQ(n, n > 0 ? static_cast<int>(std::string(buf).size()) + 1 : 0);
    return buf;
}
} // namespace

// Month and day names are reached by adding to the first one: + 11 gives December, and + 6 gives
// Sunday because the days start at Monday.
TEST(Locale, AnswersAsUsEnglishForTheDefaultLocales) {
    struct Case {
        LCTYPE type;
        const char* value;
    } cases[] = {
        {LOCALE_SLIST, ","},
        {LOCALE_SDECIMAL, "."},
        {LOCALE_STHOUSAND, ","},
        {LOCALE_ILZERO, "1"},
        {LOCALE_SNEGATIVESIGN, "-"},
        {LOCALE_SDATE, "/"},
        {LOCALE_STIME, ":"},
        {LOCALE_SSHORTDATE, "M/d/yy"},
        {LOCALE_SLONGDATE, "dddd, MMMM dd, yyyy"},
        {LOCALE_STIMEFORMAT, "h:mm:ss tt"},
        {LOCALE_S1159, "AM"},
        {LOCALE_S2359, "PM"},
        {LOCALE_ITIME, "0"},
        {LOCALE_ITLZERO, "0"},
        {LOCALE_IDATE, "0"},
        {LOCALE_SCURRENCY, "$"},
        {LOCALE_IDEFAULTANSICODEPAGE, "1252"},
        {LOCALE_SMONTHNAME1 + 11, "December"},
        {LOCALE_SABBREVDAYNAME1 + 6, "Sun"},
        {LOCALE_SLIST | LOCALE_NOUSEROVERRIDE, ","},
    };
    for (LCID lcid : {LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT, 0x0409})
        for (const Case& c : cases)
            EXPECT_EQ(Item(c.type, lcid), c.value) << std::hex << c.type;
    EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
    EXPECT_EQ(GetSystemDefaultLCID(), 0x0409u);
}

TEST(Locale, BufferSizesAndUnknownItems) {
    char buf[8];
    // "h:mm:ss tt" has 10 characters, so with the null it needs 11 bytes. A size of 0 only asks
    // for that number, while the 8-byte buffer is refused.
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, nullptr, 0), 11);
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, buf, sizeof buf), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, 2), 2);
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, 0x7777, buf, sizeof buf), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    // With LOCALE_RETURN_NUMBER the buffer receives a DWORD instead of text and the result is its
    // size, 4. The decimal point is no number, so that request fails.
    DWORD number = 0;
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ILZERO | LOCALE_RETURN_NUMBER,
                             reinterpret_cast<LPSTR>(&number), sizeof number),
              4);
    EXPECT_EQ(number, 1u);
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL | LOCALE_RETURN_NUMBER,
                             reinterpret_cast<LPSTR>(&number), sizeof number),
              0);
}

TEST(Locale, TestsCanSetItemsAndPutThemBack) {
    standin::SetLocaleItem(LOCALE_SDECIMAL, ",");
    standin::SetLocaleItem(LOCALE_SLIST, ";");
    standin::SetLocaleItem(LOCALE_ILZERO, "0");
    EXPECT_EQ(Item(LOCALE_SDECIMAL), ",");
    EXPECT_EQ(Item(LOCALE_SLIST), ";");
    EXPECT_EQ(Item(LOCALE_ILZERO | LOCALE_NOUSEROVERRIDE), "0");
    EXPECT_EQ(Item(LOCALE_SNEGATIVESIGN), "-"); // untouched items keep their answer
    standin::ResetLocaleItems();
    EXPECT_EQ(Item(LOCALE_SDECIMAL), ".");
    EXPECT_EQ(Item(LOCALE_SLIST), ",");
    EXPECT_EQ(Item(LOCALE_ILZERO), "1");
}
