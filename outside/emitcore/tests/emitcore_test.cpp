// EMITCORE loaded and bound by ordinal as pageemit binds it: the units list, and lengths shown and
// read in the selected unit.
#include "emitcore.h"

#include "win32/user.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The windows are made afresh for each test and without WS_VISIBLE, so nothing appears on screen.
// The list and the edit box are children of one parent, and destroying that parent destroys them
// too.
class EmitCore : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = LoadLibraryA(kEmitCoreModule);
        ASSERT_NE(module_, nullptr);
        ASSERT_TRUE(EmitCoreBind(module_, ec_));
        parent_ =
            CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
        list_ = CreateWindowExA(0, "ComboBox", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, parent_,
                                nullptr, nullptr, nullptr);
        edit_ = CreateWindowExA(0, "Edit", "", WS_CHILD, 0, 0, 100, 20, parent_, nullptr, nullptr, nullptr);
    }
    // Runs even after SetUp stopped at a failed assertion, hence the null checks. The windows go
    // before the library is unloaded.
    void TearDown() override {
        if (parent_) DestroyWindow(parent_);
        if (module_) FreeLibrary(module_);
    }
    std::string Shown() {
        // Zeroed first, so an empty box gives an empty string; text beyond 63 characters would be
        // cut.
        char text[64] = {};
        GetWindowTextA(edit_, text, sizeof text);
        return text;
    }
    HMODULE module_ = nullptr;
    EmitCoreLibrary ec_{};
    HWND parent_ = nullptr, list_ = nullptr, edit_ = nullptr;
};

TEST_F(EmitCore, TheListOffersTheUnitsAndSelectsTheGivenOne) {
    ec_.fillUnits(list_, 3);
    EXPECT_EQ(SendMessageA(list_, CB_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(SendMessageA(list_, CB_GETCURSEL, 0, 0), 3);
    ec_.fillUnits(list_, 1); // filled again, not added to
    EXPECT_EQ(SendMessageA(list_, CB_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(SendMessageA(list_, CB_GETCURSEL, 0, 0), 1);
    ec_.fillUnits(list_, 99); // unknown: the first
    EXPECT_EQ(SendMessageA(list_, CB_GETCURSEL, 0, 0), 0);
}

TEST_F(EmitCore, LengthsAreShownAndReadInTheSelectedUnit) {
    struct Case {
        int unit;
        int32_t value;
        const char* shown;
    };
    // The numbers fix the size of each unit but the last: 25400 micrometres for unit 0, 1000 for
    // unit 1, 10000 for unit 2 and 25400 / 72 for unit 3.
    const Case cases[] = {
        {0, 25400, "1"},     {0, 12700, "0.5"}, {1, 1500, "1.5"},
        {2, 254000, "25.4"}, {3, 25400, "72"},  {4, 0, "0"},
    };
    for (const Case& c : cases) {
        ec_.fillUnits(list_, c.unit);
        ec_.showValue(c.value, list_, edit_);
        EXPECT_EQ(Shown(), c.shown) << c.unit;
        // Reads back the text that showValue has just put in the box, so the pair must round-trip
        // without loss.
        EXPECT_EQ(ec_.readValue(list_, edit_), c.value) << c.unit;
    }
    ec_.fillUnits(list_, 1);
    struct Entry {
        const char* text;
        int32_t value;
    };
    // Blanks around a number are allowed; signs, letters, nothing and overflow are invalid.
    const Entry entries[] = {{" 2.25 ", 2250}, {"-1", -1},  {"+1", -1},  {"2mm", -1},
                             {"", -1},         {"1e9", -1}, {"nan", -1}, {"3", 3000}};
    // A negative expectation stands for any negative result. Unit 1 stays selected throughout, so
    // " 2.25 " must give 2.25 * 1000 = 2250.
    for (const Entry& e : entries) {
        SetWindowTextA(edit_, e.text);
        if (e.value < 0)
            EXPECT_LT(ec_.readValue(list_, edit_), 0) << e.text;
        else
            EXPECT_EQ(ec_.readValue(list_, edit_), e.value) << e.text;
    }
}

} // namespace
