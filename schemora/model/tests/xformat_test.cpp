// Numbers, dates and times as text (after a seeded WIN.INI [Intl]) and message placeholders.
#include "fixture.h"
#include "text/xformat.h"
#include "win32/profile.h"

#include <climits>
#include <cstdlib>
#include <ctime>

namespace {

// Each test writes the [Intl] keys it needs and then formats a fixed moment. The time zone is set
// to UTC for the suite so that local time equals the time passed to At on whatever machine runs
// it.
class Formatting : public TextFixture {
  protected:
    static void SetUpTestSuite() {
        TextFixture::SetUpTestSuite();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    // Empties the section before each test, so that no test sees another's settings; the test of
    // missing settings depends on this.
    void SetUp() override { WriteProfileSectionA("Intl", nullptr); }
    static void Intl(const char* key, const char* value) {
        // A failed ASSERT returns from this helper only: the test is marked as failed but carries
        // on.
        ASSERT_TRUE(WriteProfileStringA("Intl", key, value));
    }
    static time_t At(int year, int month, int day, int hour, int minute, int second) {
        // The fields start at zero, and tm counts years from 1900 and months from 0: March 1996 is
        // stored as 96 and 2. timegm reads the fields as UTC.
        tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        return ::timegm(&t);
    }
};

// minDigits counts digits without the sign, so -7 with 3 gives "-007", and longer numbers are not
// cut. Zero with no minimum gives an empty text, while a minimum of 1 gives "0". INT_MIN is here
// because its magnitude does not fit an int32_t.
TEST(Numbers, SetInteger) {
    struct Case {
        int32_t value;
        uint16_t minDigits;
        const char16_t* text;
    } cases[] = {
        {-7, 3, u"-007"},
        {123456, 1, u"123456"},
        {0, 0, u""},
        {0, 1, u"0"},
        {1000, 0, u"1000"},
        {999, 0, u"999"},
        {42, 5, u"00042"},
        {-1, 0, u"-1"},
        {INT_MIN, 0, u"-2147483648"},
        {INT_MAX, 12, u"002147483647"},
    };
    for (const Case& c : cases) {
        // Starting from "old" shows that the number replaces the text and is not added to it.
        XString s = X(u"old");
        EXPECT_EQ(U(s.SetInteger(c.value, c.minDigits)), c.text) << c.value << "," << c.minDigits;
        EXPECT_EQ(s.Type(), nullptr);
    }
}

// The width is a minimum for the whole text, decimal point included, and is filled with zeros:
// 3.14159 with precision 2 and width 6 gives "003.14". 1234.56 needs six characters and ignores a
// width of 3.
TEST(Numbers, SetFixed) {
    struct Case {
        double value;
        int precision, width;
        const char16_t* text;
    } cases[] = {
        {3.14159, 2, 6, u"003.14"}, {-2.5, 1, 0, u"-2.5"}, {1234.56, 1, 3, u"1234.6"},
        {0.125, 3, 0, u"0.125"},    {7, 0, 4, u"0007"},
    };
    for (const Case& c : cases) {
        XString s;
        EXPECT_EQ(U(s.SetFixed(c.value, c.precision, c.width)), c.text) << c.value;
    }
    XString huge;
    // One digit, the point and 70000 decimals make 70002 characters, so the result is empty and
    // not a shortened number.
    EXPECT_EQ(huge.SetFixed(1.0, 70000, 0).Length(), 0) << "longer than a string may be";
}

TEST_F(Formatting, Dates) {
    time_t tuesday = At(1996, 3, 5, 13, 5, 9);
    // The count of a letter chooses the form: d gives 5, dd gives 05, ddd gives Tue and dddd gives
    // Tuesday. Five y's still give the four-digit year.
    struct Case {
        const char* shortPicture;
        const char* longPicture;
        bool longDate;
        const char16_t* text;
    } cases[] = {
        {"M/d/yy", "", false, u"3/5/96"},
        {"", "dddd, MMMM dd, yyyy", true, u"Tuesday, March 05, 1996"},
        {"'Week' d", "", false, u"week 5"}, // quoted text is lower-cased with the picture
        {"ddd dd MMM yyyyy", "", false, u"Tue 05 Mar 1996"},
        {"dd.MM.yy", "", false, u"05.03.96"},
        {"\"Y\"y-m", "", false, u"y96-3"},
        {"d 'open", "", false, u"5 open"}, // an unclosed quote runs to the end
        {"", "", false, u""},
    };
    for (const Case& c : cases) {
        // Both pictures are written for each row, so the one not under test cannot keep a value
        // from the row before.
        Intl("sShortDate", c.shortPicture);
        Intl("sLongDate", c.longPicture);
        XString s;
        // The last two arguments ask for the date and for the time; here only the date.
        EXPECT_EQ(U(s.SetDateTime(tuesday, c.longDate, true, false)), c.text)
            << c.shortPicture << c.longPicture;
    }
}

TEST_F(Formatting, Times) {
    // iTime "1" gives the 24-hour clock, where no AM or PM follows, and iTLZero "1" pads the hour.
    // Minutes and seconds have two digits in either case. On the 12-hour clock 13 becomes 1, but
    // 12 stays 12 and takes PM.
    struct Case {
        const char* iTime;
        const char* iTLZero;
        const char* sTime;
        int hour, minute, second;
        const char16_t* text;
    } cases[] = {
        {"0", "0", ":", 13, 5, 9, u"1:05:09 PM"},
        {"0", "0", ":", 0, 0, 0, u"0:00:00 AM"}, // midnight keeps the hour 0
        {"0", "0", ":", 12, 30, 0, u"12:30:00 PM"},
        {"0", "1", ":", 9, 5, 9, u"09:05:09 AM"},
        {"1", "0", ":", 13, 5, 9, u"13:05:09"},
        {"1", "1", ".", 7, 8, 9, u"07.08.09"},
    };
    for (const Case& c : cases) {
        Intl("iTime", c.iTime);
        Intl("iTLZero", c.iTLZero);
        Intl("sTime", c.sTime);
        Intl("s1159", "AM");
        Intl("s2359", "PM");
        XString s;
        EXPECT_EQ(U(s.SetDateTime(At(1996, 3, 5, c.hour, c.minute, c.second), false, false, true)), c.text);
    }
}

TEST_F(Formatting, DateAndTimeAndMissingSettings) {
    time_t moment = At(1996, 3, 5, 13, 5, 9);
    XString s;
    // Without settings the date is empty but the space after it stays, the clock is the 12-hour
    // one with ":" between the parts, and the space before the empty PM text ends the string.
    EXPECT_EQ(U(s.SetDateTime(moment, false, true, true)), u" 1:05:09 ") << "nothing in WIN.INI";
    Intl("sShortDate", "M/d/yy");
    Intl("iTime", "1");
    // sTime is still unset, so the ":" is again the default. The 24-hour clock takes away the
    // trailing space too.
    EXPECT_EQ(U(s.SetDateTime(moment, false, true, true)), u"3/5/96 13:05:09");
}

TEST_F(Formatting, PlaceholdersAreReplacedOnce) {
    TextSubstitution substitution;
    struct Case {
        const char* message;
        const char* placeholder;
        const char16_t* replacement;
        const char16_t* result;
    } cases[] = {
        {"Symbol '%s1' not found in DLL '%s2'.", "%s1", u"kvqOpen",
         u"Symbol 'kvqOpen' not found in DLL '%s2'."},
        {"%s1 and %s1", "%s1", u"one", u"one and %s1"},                                   // only the first
        {"Can't load DLL: '%S'.", "%s", u"ENTMGR.DLL", u"Can't load DLL: 'ENTMGR.DLL'."}, // caseless
        {"no placeholder", "%s1", u"x", u"no placeholder"},
        {"%s2 only", "%s1", u"x", u"%s2 only"},
        {"", "%s", u"x", u""},
        {"cut %s", "%s", u"", u"cut "},
    };
    for (const Case& c : cases) {
        AppString message(c.message);
        // The result is true even where the placeholder is absent and the message stays as it was,
        // so it cannot be used to learn whether a replacement took place.
        EXPECT_TRUE(message.Substitute(substitution.Bind(c.placeholder, X(c.replacement))));
        EXPECT_EQ(U(message), c.result) << c.message;
    }

    AppString message("Symbol '%s1' not found in DLL '%s2'.");
    // A message with two placeholders takes two passes; the same substitution object is bound anew
    // for each.
    message.Substitute(substitution.Bind("%s1", X(u"kvqOpen")));
    message.Substitute(substitution.Bind("%s2", X(u"PARSECORE.DLL")));
    EXPECT_EQ(U(message), u"Symbol 'kvqOpen' not found in DLL 'PARSECORE.DLL'.");
}

TEST_F(Formatting, ARewriteThatWouldNotFitLeavesTheText) {
    TextSubstitution substitution;
    const XSMut* rewrite = substitution.Bind("%s", X(u"longer text"));
    XString s = X(u"a %s b");
    uint32_t bytes = 0;
    // Six units less the two of "%s" plus the eleven of "longer text" make 15. The byte count adds
    // the terminator: 16 units, 32 bytes.
    EXPECT_EQ(rewrite->measure(rewrite, s.Data(), s.Length(), &bytes), 15);
    EXPECT_EQ(bytes, 32u);
    // The buffer must really hold the 30 bytes named in the next call, or the test itself could
    // allow a write past its end.
    ASSERT_GE(s.Capacity(), 30u);
    // 30 bytes is one unit short of the 32 needed, so the rewrite gives back the old length, 6,
    // and changes nothing.
    EXPECT_EQ(rewrite->rewrite(rewrite, s.Data(), s.Length(), 30), 6);
    EXPECT_EQ(U(s), u"a %s b");
}

} // namespace
