// Property sheets of page objects: a page whose fields do not validate is not left, OK applies
// the pages, Cancel applies none.
#include "classlib/propsheet.h"
#include "classlib_test.h"

#include "win32/standin_user.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Drives modal property sheets from a dialog responder, which types into the page's field,
// switches pages and presses a button while DoModal is running. Each NumberPage holds one integer,
// checks it during data exchange, and logs its activation and its applying here. The tests then
// compare this log, the message boxes and the pages' values with what the sheet should have done.
// The log is shared by all pages, so the fixture empties it before each test.
std::vector<std::string> g_events;

class NumberPage : public CPropertyPage {
  public:
    NumberPage(UINT id, const char* name) : CPropertyPage(id), m_name(name) {}
    int m_value = 1;
    std::string m_name;
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, 1001, m_value);
        // Checks the value that the line above has just moved, so it must follow directly. From 0
        // to 10 passes; 99 brings up a message box and fails the exchange.
        DDV_MinMaxInt(pDX, m_value, 0, 10);
    }
    BOOL OnSetActive() override {
        g_events.push_back(m_name + " active");
        return CPropertyPage::OnSetActive();
    }
    BOOL OnApply() override {
        // The field has reached m_value by now: typing 4 logs "apply 4", not the initial 1.
        g_events.push_back(m_name + " apply " + std::to_string(m_value));
        return CPropertyPage::OnApply();
    }
};

class ClasslibPropertySheets : public ::testing::Test {
  protected:
    void SetUp() override { g_events.clear(); }
    RecordedBoxes recorded;
    // Refers into recorded, so it must stay declared after it.
    std::vector<std::string>& boxes = recorded.texts;
};

TEST_F(ClasslibPropertySheets, InvalidPagesStayAndOkAppliesEveryPage) {
    // The sheet is given the pages' addresses, so they are declared first and outlive it.
    NumberPage first(300, "first"), second(301, "second");
    CPropertySheet sheet("Numbers");
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    int stayedOn = -1;
    bool done = false;
    standin::SetDialogResponder([&](const standin::ModalDialog& m) -> std::optional<INT_PTR> {
        // The steps below run once; a further call just cancels, so the test cannot loop.
        if (done) return IDCANCEL;
        done = true;
        HWND page = reinterpret_cast<HWND>(SendMessageA(m.dialog, PSM_GETCURRENTPAGEHWND, 0, 0));
        EXPECT_EQ(CWnd::FromHandlePermanent(page), &first);
        SetDlgItemTextA(page, 1001, "99");
        // Tries to leave with 99 in the field. The exchange fails, so the active index read next
        // is still 0.
        SendMessageA(m.dialog, PSM_SETCURSEL, 1, 0);
        stayedOn = sheet.GetActiveIndex();
        SetDlgItemTextA(page, 1001, "4");
        // The same switch with 4 in the field goes through without a second message box.
        SendMessageA(m.dialog, PSM_SETCURSEL, 1, 0);
        HWND next = reinterpret_cast<HWND>(SendMessageA(m.dialog, PSM_GETCURRENTPAGEHWND, 0, 0));
        SetDlgItemTextA(next, 1001, "7");
        standin::PressDialogButton(m.dialog, IDOK);
        return std::nullopt;
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(stayedOn, 0) << "an invalid page is not left";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Please enter an integer between 0 and 10.");
    EXPECT_EQ(first.m_value, 4);
    EXPECT_EQ(second.m_value, 7);
    // Guards the indexing below and the iterator at begin() + 2.
    ASSERT_GE(g_events.size(), 4u);
    EXPECT_EQ(g_events[0], "first active");
    // Second in the log, which also shows that the refused switch never activated the other page.
    EXPECT_EQ(g_events[1], "second active");
    std::vector<std::string> applies(g_events.begin() + 2, g_events.end());
    // Sorted because the test does not fix the order in which the pages are applied.
    std::sort(applies.begin(), applies.end());
    EXPECT_EQ(applies, (std::vector<std::string>{"first apply 4", "second apply 7"}));
    EXPECT_EQ(sheet.m_hWnd, nullptr);
}

TEST_F(ClasslibPropertySheets, CancelAppliesNothing) {
    NumberPage only(300, "only");
    CPropertySheet sheet("One");
    sheet.AddPage(&only);
    standin::SetDialogResponder([&](const standin::ModalDialog& m) -> std::optional<INT_PTR> {
        standin::PressDialogButton(m.dialog, IDCANCEL);
        return std::nullopt;
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    // The page was shown, but no "apply" entry follows.
    EXPECT_EQ(g_events, (std::vector<std::string>{"only active"}));
}

TEST_F(ClasslibPropertySheets, ASheetComesUpCentredOverItsOwner) {
    // 400 x 300 at the screen's origin puts the owner's centre at (200, 150), the point expected
    // below.
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
    NumberPage only(300, "only");
    CPropertySheet sheet("One", CWnd::FromHandle(owner));
    sheet.AddPage(&only);
    RECT at{};
    standin::SetDialogResponder([&](const standin::ModalDialog& m) -> std::optional<INT_PTR> {
        ::GetWindowRect(m.dialog, &at);
        standin::PressDialogButton(m.dialog, IDCANCEL);
        return std::nullopt;
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    standin::SetDialogResponder(nullptr);
    // Halving an odd width or height loses half a pixel, hence the tolerance of 1.
    EXPECT_NEAR((at.left + at.right) / 2, 200, 1);
    EXPECT_NEAR((at.top + at.bottom) / 2, 150, 1);
    DestroyWindow(owner);
}

} // namespace
