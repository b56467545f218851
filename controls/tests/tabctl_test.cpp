/*
 * Checks a tab control that shows one page of sibling windows at a time and hides the others. A
 * page is given either as a range of control ids or as a list of window handles, and the page
 * windows are children of the host, not of the tab control. Tabs and pages are added first; the
 * first paint then works out the tab sizes and selects the first tab, so the tests call
 * UpdateWindow before sending keys or clicks. Results are read from the control's record, from the
 * state of the page windows and from the notes the host collected.
 */
#include "controls_test.h"
#include "host_window.h"
#include "tabctl.h"

#include <string>

namespace {

constexpr int kTabId = 300;

std::string TextOf(HWND w) {
    char text[128] = "";
    // Longer texts are cut to 127 characters plus the closing zero.
    GetWindowTextA(w, text, sizeof text);
    return text;
}

class TabCtlTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        ASSERT_EQ(CommonLibInit(), 1);
        host = CreateHostWindow();
    }
    void TearDown() override {
        DestroyWindow(host);
        ControlsTest::TearDown();
    }
    // Returns null when creation fails and asserts nothing itself, because the allocation test
    // expects exactly that.
    HWND CreateTab() {
        return CreateWindowExA(0, "JRX60_TabCtl", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, host,
                               reinterpret_cast<HMENU>(kTabId), LibInstanceModule, nullptr);
    }
    // Three tabs; page i holds items 10i+1 (a static with a mnemonic) and 10i+2 (a button).
    void MakeItemPages() {
        tab = CreateTab();
        ASSERT_NE(tab, nullptr);
        const char* labels[] = {"One", "Two", "Three"};
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(TabCtlAddTab(tab, labels[i], 0), i);
            // Pages are named by id before their controls exist, so the control has to look the
            // windows up later. For i = 1 the range is 21 to 22.
            ASSERT_TRUE(TabCtlSetItemPage(tab, i, 10 * i + 11, 10 * i + 12));
            // Only the first page starts visible, matching the tab that the first paint will
            // select.
            DWORD shown = i == 0 ? WS_VISIBLE : 0;
            CreateWindowExA(0, "STATIC", "&Name", WS_CHILD | shown, 10, 40, 80, 20, host,
                            reinterpret_cast<HMENU>(INT_PTR(10 * i + 11)), nullptr, nullptr);
            CreateWindowExA(0, "BUTTON", "&Go", WS_CHILD | shown, 10, 70, 80, 20, host,
                            reinterpret_cast<HMENU>(INT_PTR(10 * i + 12)), nullptr, nullptr);
        }
        UpdateWindow(tab); // the first paint selects the first tab
        HostNotes().clear();
    }
    // Reads the record afresh on every call; -1 means that no tab has been selected yet.
    int Current() { return TabCtlGetRecord(tab)->current; }
    HWND Item(int id) { return GetDlgItem(host, id); }

    HWND host = nullptr;
    HWND tab = nullptr;
};

TEST_F(TabCtlTest, CreationDefaultsAndAllocationFailures) {
    tab = CreateTab();
    ASSERT_NE(tab, nullptr);
    const TabCtlRecord* r = TabCtlGetRecord(tab);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->window, tab);
    EXPECT_EQ(r->parent, host);
    EXPECT_EQ(r->module, LibInstanceModule);
    EXPECT_EQ(r->count, 0);
    // No tab is current and the tab width is 0 until there are tabs and a paint has measured them.
    EXPECT_EQ(r->current, -1);
    EXPECT_EQ(r->capacity, 1);
    EXPECT_EQ(r->tabWidth, 0);
    EXPECT_EQ(SendMessageA(tab, WM_GETDLGCODE, 0, 0), LRESULT(DLGC_BUTTON | DLGC_WANTARROWS));

    struct Case {
        unsigned failAt;
        const char* caption;
    };
    // failAt picks which allocation of the creation fails, and the line in the caption tells the
    // two failures apart.
    const Case cases[] = {
        {1, "Internal error (error 1000, TABCTL line 263)"},
        {2, "Internal error (error 1000, TABCTL line 289)"},
    };
    for (const Case& c : cases) {
        // Empties the list of shown boxes so that the count of one below belongs to this case
        // alone.
        standin::ClearUserRecords();
        standin::FailAllocation(c.failAt);
        EXPECT_EQ(CreateTab(), nullptr) << c.failAt;
        // Lifted straight after the attempt, so that the checks and the next case can allocate
        // again.
        standin::ResetFailures();
        ASSERT_EQ(standin::ShownBoxes().size(), 1u) << c.failAt;
        EXPECT_EQ(standin::ShownBoxes()[0].caption, c.caption);
    }
}

TEST_F(TabCtlTest, TheFirstPaintSelectsTheFirstTabAndDefusesTheHiddenPages) {
    MakeItemPages();
    EXPECT_EQ(Current(), 0);
    // The selection made by the first paint is silent: the host gets no command for it.
    EXPECT_TRUE(CommandCodes(kTabId).empty());
    const TabCtlRecord* r = TabCtlGetRecord(tab);
    EXPECT_GT(r->tabWidth, 0);
    // The strip covers three tabs of equal width plus one closing pixel.
    EXPECT_EQ(r->stripRect.right, 3 * r->tabWidth + 1);
    EXPECT_EQ(r->stripRect.bottom, r->tabHeight + 1);
    EXPECT_EQ(GetFocus(), tab);
    EXPECT_EQ(TextOf(Item(11)), "&Name");
    EXPECT_TRUE(IsWindowEnabled(Item(11)));
    for (int id : {21, 22, 31, 32}) {
        EXPECT_FALSE(IsWindowEnabled(Item(id))) << id;
        // rfind from position 0 is a test for a prefix: a hidden control's text gets "&^  " put in
        // front of its own text and mnemonic, so "&Name" reads "&^  &Name".
        EXPECT_EQ(TextOf(Item(id)).rfind("&^  ", 0), 0u) << id;
    }
}

TEST_F(TabCtlTest, KeysMoveBetweenTabsAndStopAtTheEnds) {
    MakeItemPages();
    struct Step {
        UINT key;
        int current;
        size_t notes;
    };
    // The steps build on one another and the notes add up: a key that cannot move, such as left on
    // the first tab, leaves both the tab and the count as they were.
    const Step steps[] = {
        {VK_LEFT, 0, 0},                                     // not before the first
        {VK_RIGHT, 1, 1}, {VK_DOWN, 2, 2}, {VK_RIGHT, 2, 2}, // not past the last
        {VK_UP, 1, 3},
    };
    for (const Step& s : steps) {
        SendMessageA(tab, WM_KEYDOWN, s.key, 0);
        EXPECT_EQ(Current(), s.current) << s.key;
        EXPECT_EQ(CommandCodes(kTabId).size(), s.notes) << s.key;
    }
    for (WORD code : CommandCodes(kTabId))
        EXPECT_EQ(code, 1);
    // Page 1 is the only one shown, with its own texts back.
    EXPECT_TRUE(IsWindowVisible(Item(21)));
    EXPECT_TRUE(IsWindowEnabled(Item(22)));
    EXPECT_EQ(TextOf(Item(21)), "&Name");
    EXPECT_EQ(TextOf(Item(22)), "&Go");
    EXPECT_FALSE(IsWindowVisible(Item(11)));
    EXPECT_EQ(TextOf(Item(11)), "&^  &Name");
    EXPECT_FALSE(IsWindowVisible(Item(31)));

    // Return goes to the parent with the focus.
    HostNotes().clear();
    SendMessageA(tab, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(GetFocus(), host);
    ASSERT_EQ(HostNotes().size(), 1u);
    EXPECT_EQ(HostNotes()[0].message, UINT(WM_KEYDOWN));
}

TEST_F(TabCtlTest, ClicksPickTheTabUnderThePointerOrTheLast) {
    MakeItemPages();
    int w = TabCtlGetRecord(tab)->tabWidth;
    // One pixel past the first tab's width, so inside the second tab.
    SendMessageA(tab, WM_LBUTTONDOWN, 0, MAKELPARAM(w + 1, 5));
    EXPECT_EQ(Current(), 1);
    // The three tabs end at 3w, so this point lies 20 pixels beyond them and picks the last one.
    // The right button selects just as the left one does.
    SendMessageA(tab, WM_RBUTTONDOWN, 0, MAKELPARAM(3 * w + 20, 5));
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(CommandCodes(kTabId).size(), 2u);
    // A click on the current tab only takes the focus.
    SendMessageA(tab, WM_LBUTTONDOWN, 0, MAKELPARAM(2 * w + 1, 5));
    EXPECT_EQ(CommandCodes(kTabId).size(), 2u);

    // Only the tab row takes the mouse; below it the page's controls get it.
    RECT screen;
    // WM_NCHITTEST carries screen coordinates, unlike the clicks above, so the points are offset
    // from the window's place on the screen.
    GetWindowRect(tab, &screen);
    EXPECT_EQ(SendMessageA(tab, WM_NCHITTEST, 0, MAKELPARAM(screen.left + 2, screen.top + 2)),
              LRESULT(HTCLIENT));
    EXPECT_EQ(SendMessageA(tab, WM_NCHITTEST, 0, MAKELPARAM(screen.left + 2, screen.top + 150)),
              LRESULT(HTTRANSPARENT));
}

TEST_F(TabCtlTest, AWindowListPageKeepsTheStatesOfItsWindows) {
    tab = CreateTab();
    HWND a = CreateWindowExA(0, "STATIC", "&Alpha", WS_CHILD | WS_VISIBLE, 10, 40, 80, 20, host, nullptr,
                             nullptr, nullptr);
    // Disabled from the start: showing its page again must not enable it.
    HWND off = CreateWindowExA(0, "BUTTON", "&Off", WS_CHILD | WS_VISIBLE | WS_DISABLED, 10, 70, 80, 20, host,
                               nullptr, nullptr, nullptr);
    HWND hidden = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 100, 80, 20, host, nullptr,
                                  nullptr, nullptr);
    // Created without WS_VISIBLE because its page is not the first one.
    HWND b = CreateWindowExA(0, "STATIC", "&Beta", WS_CHILD, 10, 40, 80, 20, host, nullptr, nullptr, nullptr);
    char label[] = "First";
    ASSERT_EQ(TabCtlAddTab(tab, label, 0), 0);
    ASSERT_EQ(TabCtlAddTab(tab, "Second", 0), 1);
    const HWND first[] = {a, off, hidden};
    ASSERT_TRUE(TabCtlSetWindowPage(tab, 0, first, 3));
    ASSERT_TRUE(TabCtlSetWindowPage(tab, 1, &b, 1));
    label[0] = 'X'; // the control holds its own copy
    EXPECT_STREQ(TabCtlGetRecord(tab)->tabs[0].label, "First");
    UpdateWindow(tab);
    ASSERT_EQ(Current(), 0);
    EXPECT_FALSE(IsWindowEnabled(off));
    // Hidden after the page was registered and shown, so the control has to note the visibility
    // when the page is left, not when it is set up.
    ShowWindow(hidden, SW_HIDE); // while its page is shown

    SendMessageA(tab, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_FALSE(IsWindowVisible(a));
    // Pages given as window lists get the same text prefix as pages given by ids.
    EXPECT_EQ(TextOf(a), "&^  &Alpha");
    EXPECT_FALSE(IsWindowEnabled(a));
    EXPECT_TRUE(IsWindowVisible(b));
    EXPECT_EQ(TextOf(b), "&Beta");

    SendMessageA(tab, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_TRUE(IsWindowVisible(a));
    EXPECT_TRUE(IsWindowEnabled(a));
    EXPECT_EQ(TextOf(a), "&Alpha");
    // Visibility and the enabled state are restored separately: this one comes back visible but
    // still disabled.
    EXPECT_TRUE(IsWindowVisible(off));
    EXPECT_FALSE(IsWindowEnabled(off)); // disabled before it was hidden
    EXPECT_EQ(TextOf(off), "&Off");
    EXPECT_FALSE(IsWindowVisible(hidden)); // hidden before
    EXPECT_FALSE(IsWindowVisible(b));
    DestroyWindow(tab); // frees the copies (the sanitizer checks)
}

TEST_F(TabCtlTest, ATabCountRaisedPastTheArrayIsNeverReadBeyondIt) {
    tab = CreateTab();
    ASSERT_EQ(TabCtlAddTab(tab, "Only", 0), 0);
    TabCtlRecord* r = TabCtlGetRecord(tab);
    r->count = 6; // the owner's own doing; the array still holds one
    UpdateWindow(tab);
    EXPECT_EQ(r->current, 0);
    // One tab plus the closing pixel: the width follows the one real tab, not the count of 6.
    EXPECT_EQ(r->stripRect.right, r->tabWidth + 1);
    SendMessageA(tab, WM_KEYDOWN, VK_RIGHT, 0);
    // With six tabs this x would fall on the last of them; with one it lies past the end and picks
    // tab 0.
    SendMessageA(tab, WM_LBUTTONDOWN, 0, MAKELPARAM(5 * r->tabWidth, 5));
    EXPECT_EQ(r->current, 0);
    // Adding grows the array: the tabs added after are real ones.
    for (int i = 1; i < 9; ++i)
        ASSERT_EQ(TabCtlAddTab(tab, "More", 0), i);
    // The indices returned above run from 1 to 8, so adding goes by the tabs really held and the
    // raised count of 6 is replaced: 1 + 8 = 9.
    EXPECT_GE(r->capacity, 9);
    EXPECT_EQ(r->count, 9);
    UpdateWindow(tab); // the sizes are worked out again
    // With a width of 0 the click below would land at x = 0 and prove nothing about the last tab.
    ASSERT_GT(r->tabWidth, 0);
    SendMessageA(tab, WM_LBUTTONDOWN, 0, MAKELPARAM(20 * r->tabWidth, 5));
    EXPECT_EQ(r->current, 8);
}

} // namespace
