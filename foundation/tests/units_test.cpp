#include "units.h"
#include "foundation_test.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

class Units : public FoundationTest {};

TEST_F(Units, ConversionTable) {
    struct Case {
        UnitCode code;
        double resolution, value, internal;
    } cases[] = {
        {1, 0, 1, 254000},
        {2, 0, 10, 100000},
        {4, 0, 1, 3527.777777777778},
        {5, 0, 1, 100000},
        {3, 0, 1, 42333.333333333336},
        {12, 0, 1, 45118.7},
        {9, 0, 1, 10000000},
        {0, 0, 7, 7},
        {11, 0, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_DOUBLE_EQ(UnitsToInternal(c.code, c.resolution, c.value), c.internal);
        EXPECT_NEAR(UnitsFromInternal(c.code, c.resolution, c.internal), c.value, 1e-9);
    }
    EXPECT_NEAR(UnitsToInternal(6, 0, 300), 253999.99, 0.01); // default 11811024 per 1e10
    EXPECT_NEAR(UnitsToInternal(6, 1e-7, 300), 253999.99, 0.01);
    EXPECT_DOUBLE_EQ(UnitsConvert(2, 11, 0, 5.0), 5.0);
    EXPECT_NEAR(UnitsConvert(2, 1, 0, 1.0), 25.4, 1e-9);
    EXPECT_EQ(UnitsConvertPerUnit(1, 10, 0.5), 0.0);
    EXPECT_NEAR(UnitsConvertPerUnit(1, 9, 100.0), 2.54, 1e-9); // 100 per metre = 2.54 per inch
    EXPECT_EQ(UnitsFromInternal(23, 0, 5), 0.0);
}

TEST_F(Units, FormattingTable) {
    struct Case {
        double internal;
        UnitCode code;
        int decimals;
        const char* text;
    } cases[] = {
        {127000, 1, 0, "0.50000"},
        {-1, 2, 2, "0.00"}, // rounds to zero: no sign
        {-25400, 1, 2, "-0.10"},
        {42333.333333333336 * 3.5, 3, 0, "3,6"},
        {42333.333333333336 * (3 + 11.6 / 12), 3, 0, "4,0"},
        {-42333.333333333336 * 3.5, 3, 0, "-3,6"},
        {254000 * 2.5, 1, 10000, "2"}, // 10000 = no decimals, no rounding
        {UnitsToInternal(6, 0, 12.5), 6, 0, "13"},
        {UnitsToInternal(6, 0, -0.4), 6, 0, "0"},
        {123456789, 2, 3, "12345.679"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* text = UnitsFormat(c.internal, c.code, 0, c.decimals);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(Units, OutOfRangeValuesAndCodesAreContained) {
    // Too large for the format buffer: an empty text instead of an overrun.
    EXPECT_STREQ(UnitsFormat(1e300, 2, 0, 3), "");
    EXPECT_STREQ(UnitsFormat(1, 2, 0, 500), "0.000100000000000"); // decimals capped at 15
    UnitsFormat(100, 23, 0, 0);
    ASSERT_EQ(standin::ShownBoxes().size(), 1u);
    EXPECT_EQ(standin::ShownBoxes()[0].caption, " (error 5002, UNITS line 635)");
}

TEST_F(Units, ParsingTable) {
    struct Case {
        const char* text;
        UnitCode code;
        int valid;
        double value;
    } cases[] = {
        {"3,6", 3, 1, 3.5},    {"-3,6", 3, 1, -3.5}, {"3,-6", 3, 1, 2.5}, {"0.5", 2, 1, 0.5},
        {".5", 2, 1, 0.5},     {"012", 2, 0, 0},     {"12 ", 2, 1, 12},   {"12  ", 2, 0, 12},
        {"-1.5x", 2, 0, -1.5}, {"1.5x", 2, 0, 1.5},  {"", 2, 1, 0},       {"- 2.25", 2, 1, -2.25},
        {"+4", 4, 1, 4},       {"5-", 2, 0, 5},    // a sign after the number is refused, not silently dropped
        {"5 -", 2, 0, 5},      {"300", 6, 1, 300}, // no decimals in pixels
        {"3.5", 6, 0, 3},      {"0", 6, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = -99;
        EXPECT_EQ(UnitsParse(c.text, c.code, &value), c.valid);
        if (c.valid) {
            EXPECT_NEAR(value, c.value, 1e-12);
        }
        EXPECT_EQ(UnitsParse(c.text, c.code, nullptr), c.valid);
    }
    std::string longText(150, '1');
    EXPECT_EQ(UnitsParse((longText + "x").c_str(), 2, nullptr), 0);
}

TEST_F(Units, NamesListsAndSteps) {
    EXPECT_STREQ(UnitsGetName(1, 1), "inches");
    EXPECT_STREQ(UnitsGetName(1, 2), "inch");
    EXPECT_STREQ(UnitsGetName(1, 4), "in");
    EXPECT_STREQ(UnitsGetName(1, 8), "");
    EXPECT_STREQ(UnitsGetName(16, 1), "");
    UnitsLoadNameTables();
    EXPECT_STREQ(UnitsGetName(2, 6), "millimetre"); // bit 2 before bit 4
    char name[16];
    EXPECT_EQ(UnitsCopyName(4, name), 7);
    EXPECT_STREQ(name, "points");

    const UnitCode* list = UnitsGetList(8 | 4);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], 21);
    EXPECT_EQ(list[1], -1);
    EXPECT_EQ(UnitsGetList(16), nullptr);

    EXPECT_DOUBLE_EQ(UnitsGetStep(1, 1, 1), static_cast<double>(0.05f));
    EXPECT_DOUBLE_EQ(UnitsGetStep(12, 0, 0), -0.08333);
    EXPECT_DOUBLE_EQ(UnitsGetStep(0, 2, 0), -1.0);
    EXPECT_DOUBLE_EQ(UnitsGetStep(6, 2, 1), 5.0);
    double v = 254000; // one inch
    UnitsStepValue(1, &v, 2, 3, 1, 0, 1.0);
    EXPECT_NEAR(v, 254000 * 1.3, 1e-6);
}

TEST_F(Units, TextMatching) {
    const char* p = "--5";
    EXPECT_EQ(UnitsMatchText(&p, "-+"), 0);
    EXPECT_STREQ(p, "--5");
    EXPECT_EQ(UnitsSkipText(&p, "-+"), 0);
    EXPECT_STREQ(p, "-5"); // skipped as far as it matched
    EXPECT_EQ(UnitsMatchText(&p, "-"), 1);
    EXPECT_STREQ(p, "5");
}

// The locale is read once per process, so this test changes it in a fresh process of its own.
TEST_F(Units, LocaleWithoutLeadingZeroAndOtherSeparators) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            standin::SetLocaleItem(LOCALE_ILZERO, "0");
            standin::SetLocaleItem(LOCALE_SDECIMAL, ",");
            standin::SetLocaleItem(LOCALE_SLIST, ";");
            bool ok = std::string(UnitsFormat(127000, 1, 0, 0)) == ",50000" &&
                      std::string(UnitsFormat(42333.333333333336 * 3.5, 3, 0, 0)) == "3;6";
            double v = 0;
            ok = ok && UnitsParse("1,25", 2, &v) == 1 && v == 1.25 && UnitsParse("3;6", 3, &v) == 1 &&
                 v == 3.5;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Unit lists in dialog controls: filled with the names of a form, read back as codes, and a
// unit selected by the controls' own prefix search, which starts after the first entry.
TEST_F(Units, ListsInDialogControls) {
    HWND dlg =
        CreateWindowExA(0, "Static", "units", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    auto make = [&](const char* cls, DWORD style, int id) {
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 120, 120, dlg,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    };
    HWND combo = make("ComboBox", CBS_DROPDOWNLIST, 10);
    HWND list = make("ListBox", 0, 11);
    HWND label = make("Static", 0, 12);
    const UnitCode* units = UnitsGetList(1); // 1, 2, 3, 4, 12, 13
    UnitsFillControl(dlg, 10, units, 8 | 4);
    UnitsFillControl(dlg, 11, units, 16 | 1);
    UnitsFillControl(dlg, 12, units, 32 | 2);
    char buf[64] = {};
    ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 6);
    SendMessageA(combo, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, "pt");
    SendMessageA(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, "picas, points");
    GetWindowTextA(label, buf, sizeof buf);
    EXPECT_STREQ(buf, "inch");
    // Filling again empties the control first.
    UnitsFillControl(dlg, 10, units, 8 | 4);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 6);

    struct Case {
        int id, flags;
        UnitCode code;
        int index;
    } cases[] = {
        {10, 8 | 4, 4, 3},  // "pt": only the fourth entry starts so
        {10, 8 | 4, 3, 2},  // "p" finds "p" before "pt"
        {10, 8 | 4, 1, 0},  // "in": the search wraps round to the first entry
        {11, 16 | 1, 4, 3}, // "points" is not found in "picas, points"
        {11, 16 | 1, 12, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        UnitsSelect(dlg, c.id, c.flags, c.code);
        EXPECT_EQ(SendDlgItemMessageA(dlg, c.id, c.id == 10 ? CB_GETCURSEL : LB_GETCURSEL, 0, 0), c.index);
        EXPECT_EQ(UnitsGetSelected(dlg, c.id, units, c.flags), c.code);
    }
    // A static text, a missing list, no selection.
    EXPECT_EQ(UnitsGetSelected(dlg, 12, units, 32), 1);
    EXPECT_EQ(UnitsGetSelected(dlg, 10, nullptr, 8), 0);
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(UnitsGetSelected(dlg, 11, units, 16), 1);
    DestroyWindow(dlg);
}
