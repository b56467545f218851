// What a parent is told about a control reaches the control first: owner-drawn buttons, lists and
// combo boxes draw and measure their own items, the ON_..._REFLECT entries take notifications and
// colours, and a parent's own handler still comes first for the messages it maps. Help goes to the
// application's help file for the window's top-level window.
#include "classlib/app.h"
#include "classlib/controls.h"
#include "classlib/gdiobj.h"
#include "classlib_test.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_seen;

class SwatchButton : public CButton {
  public:
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        g_seen.push_back("button draws " + std::to_string(dis->CtlID));
        ::FillRect(dis->hDC, &dis->rcItem, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    }
};

class RowList : public CListBox {
  public:
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
        mis->itemHeight = 23;
        g_seen.push_back("list measures");
    }
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        g_seen.push_back("list draws " + std::to_string(dis->itemID));
    }
};

class RowCombo : public CComboBox {
  public:
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
        mis->itemHeight = 19;
        g_seen.push_back("combo measures");
    }
};

// A button that takes its own clicks and colours; one click kind it leaves to the parent too.
class SelfishButton : public CButton {
  public:
    void OnClicked() { g_seen.push_back("button clicked"); }
    BOOL OnDoubleClicked() {
        g_seen.push_back("button double");
        return FALSE;
    }
    HBRUSH CtlColor(CDC*, UINT kind) {
        g_seen.push_back("button colour " + std::to_string(kind));
        return static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SelfishButton, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, &SelfishButton::OnClicked)
ON_CONTROL_REFLECT_EX(BN_DOUBLECLICKED, &SelfishButton::OnDoubleClicked)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class Parent : public CWnd {
  public:
    void OnClicked() { g_seen.push_back("parent clicked"); }
    void OnDoubleClicked() { g_seen.push_back("parent double"); }
    void OnDrawItem(int id, LPDRAWITEMSTRUCT dis) {
        g_seen.push_back("parent draws " + std::to_string(id));
        if (id != 31) CWnd::OnDrawItem(id, dis); // the rest is the control's
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Parent, CWnd)
ON_BN_CLICKED(40, &Parent::OnClicked)
ON_BN_DOUBLECLICKED(40, &Parent::OnDoubleClicked)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

class ClasslibReflection : public ::testing::Test {
  protected:
    void SetUp() override {
        g_seen.clear();
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr));
        ASSERT_TRUE(
            plain.CreateEx(0, nullptr, "plain", WS_POPUP | WS_VISIBLE, 300, 0, 300, 300, nullptr, nullptr));
    }
    void Paint(CWnd& w) {
        w.Invalidate();
        w.UpdateWindow();
    }
    Parent parent;
    CWnd plain; // no handlers of its own
};

TEST_F(ClasslibReflection, OwnerDrawnControlsDrawAndMeasureThemselves) {
    SwatchButton swatch;
    ASSERT_TRUE(swatch.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 40, 40), &plain, 30));
    RowList list;
    // Measuring happens while the list is made: the object is attached by then.
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                            CRect(50, 0, 150, 200), &plain, 32));
    RowCombo combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                             CRect(160, 0, 260, 200), &plain, 33));
    EXPECT_EQ(list.SendMessage(LB_GETITEMHEIGHT), 23);
    EXPECT_EQ(combo.SendMessage(CB_GETITEMHEIGHT, 0), 19);
    list.AddString("one");
    list.AddString("two");
    g_seen.clear();
    Paint(swatch);
    Paint(list);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"button draws 30", "list draws 0", "list draws 1"}));
    // What the button drew is on its window.
    CClientDC dc(&swatch);
    EXPECT_EQ(dc.GetPixel(20, 20), RGB(0, 0, 0));

    // The parent's own handler comes first; what it passes on reaches the control.
    SwatchButton mine, theirs;
    ASSERT_TRUE(mine.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 40, 40), &parent, 31));
    ASSERT_TRUE(theirs.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(50, 0, 90, 40), &parent, 30));
    g_seen.clear();
    Paint(mine);
    Paint(theirs);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"parent draws 31", "parent draws 30", "button draws 30"}));
}

TEST_F(ClasslibReflection, ReflectedEntriesTakeNotificationsAndColours) {
    SelfishButton button;
    ASSERT_TRUE(button.Create("Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 60, 20), &parent, 40));
    struct Case {
        WORD code;
        std::vector<std::string> seen;
    } cases[] = {
        {BN_CLICKED, {"button clicked"}},                       // taken: the parent never hears of it
        {BN_DOUBLECLICKED, {"button double", "parent double"}}, // the _EX entry passes it on
    };
    for (const Case& c : cases) {
        g_seen.clear();
        parent.SendMessage(WM_COMMAND, MAKEWPARAM(40, c.code), reinterpret_cast<LPARAM>(button.m_hWnd));
        EXPECT_EQ(g_seen, c.seen) << c.code;
    }
    // A click with the mouse goes the same way.
    g_seen.clear();
    standin::ClickWindow(button.m_hWnd, 10, 10);
    standin::PumpMessages();
    EXPECT_EQ(std::count(g_seen.begin(), g_seen.end(), "button clicked"), 1);
    EXPECT_EQ(std::count(g_seen.begin(), g_seen.end(), "parent clicked"), 0);

    // The button's colours come from itself, with the kind of the message.
    g_seen.clear();
    CClientDC dc(&button);
    LRESULT brush = parent.SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc.m_hDC),
                                       reinterpret_cast<LPARAM>(button.m_hWnd));
    EXPECT_EQ(brush, reinterpret_cast<LRESULT>(::GetStockObject(GRAY_BRUSH)));
    EXPECT_EQ(g_seen, (std::vector<std::string>{"button colour 3"}));
}

TEST_F(ClasslibReflection, HelpGoesToTheApplicationsFileForTheTopLevelWindow) {
    CWinApp app("Helpful");
    app.m_pszHelpFilePath = "C:\\HELP\\HELPFUL.HLP";
    app.m_pMainWnd = &parent;
    CButton child;
    ASSERT_TRUE(child.Create("?", WS_CHILD | WS_VISIBLE, CRect(0, 0, 20, 20), &parent, 50));
    child.SetCapture();
    standin::ClearUserRecords();
    child.WinHelp(0x20000 + 50, HELP_CONTEXTPOPUP);
    app.WinHelp(7);
    const auto& asked = standin::HelpRequests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].window, parent.m_hWnd);
    EXPECT_EQ(asked[0].file, "C:\\HELP\\HELPFUL.HLP");
    EXPECT_EQ(asked[0].command, static_cast<UINT>(HELP_CONTEXTPOPUP));
    EXPECT_EQ(asked[0].data, 0x20032u);
    EXPECT_EQ(asked[1].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(asked[1].data, 7u);
    EXPECT_EQ(::GetCapture(), nullptr) << "the capture was cancelled";
    app.m_pMainWnd = nullptr;
}

} // namespace
