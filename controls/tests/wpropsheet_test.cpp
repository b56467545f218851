#include "controls_test.h"
#include "wpropsheet.h"

#include "classlib/app.h"

#include "suite_test.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace {

// A page that answers WM_COMMAND with its own value and can refuse to be left.
class AnsweringPage : public WPropertyPage {
  public:
    AnsweringPage(UINT templateId, LRESULT answer) : WPropertyPage(templateId), answer(answer) {}
    BOOL OnKillActive() override { return letGo; }
    LRESULT answer;
    BOOL letGo = TRUE;
    int commands = 0;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == kSheetApplyNowId)) {
            ++commands;
            return answer;
        }
        return WPropertyPage::WindowProc(message, wParam, lParam);
    }
};

class PropSheetTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        ASSERT_EQ(CommonLibInit(), 1);
        AfxSetResourceHandle(LibResourceModule);
    }
    // Runs the sheet modally; the check runs once the sheet is idle, then the sheet is cancelled
    // unless the check ended it.
    INT_PTR RunModal(WPropertySheet& sheet, const std::function<void(HWND)>& check) {
        int calls = 0;
        bool checked = false;
        standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (++calls == 1) return std::nullopt; // let what the sheet posted arrive
            if (calls == 2) {
                check(d.dialog);
                checked = true;
                return std::nullopt;
            }
            return IDCANCEL;
        });
        INT_PTR result = sheet.DoModal();
        EXPECT_TRUE(checked);
        return result;
    }
    static bool Shown(HWND sheet, int id) {
        HWND button = GetDlgItem(sheet, id);
        return button && IsWindowVisible(button);
    }
};

TEST_F(PropSheetTest, TheButtonMaskShowsAndHidesTheRow) {
    AnsweringPage page(730, 1);
    WPropertySheet sheet("Mask");
    sheet.AddPage(&page);
    sheet.m_nButtons = kSheetButtonOk | kSheetButtonHelp; // 5
    RunModal(sheet, [&](HWND dlg) {
        EXPECT_TRUE(Shown(dlg, IDOK));
        EXPECT_FALSE(Shown(dlg, IDCANCEL));
        EXPECT_TRUE(Shown(dlg, kSheetHelpId));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, kSheetHelpId))) << "the page answers Help";
        EXPECT_FALSE(Shown(dlg, kSheetApplyNowId));
    });
}

// The shown buttons stand in one row below the pages, inside the sheet, right-aligned and apart,
// whatever the mask; a sheet built from a template has its title bar and its page above the row.
TEST_F(PropSheetTest, TheButtonRowLiesBelowThePagesInsideTheSheet) {
    struct Case {
        UINT templateId;
        int mask;
        std::vector<int> shown; // left to right
    };
    const Case cases[] = {
        {0,
         kSheetButtonOk | kSheetButtonCancel | kSheetButtonHelp | kSheetButtonApplyNow,
         {IDOK, IDCANCEL, kSheetApplyNowId, kSheetHelpId}},
        {0, kSheetButtonOk | kSheetButtonHelp, {IDOK, kSheetHelpId}},
        {0, kSheetButtonOk | kSheetButtonCancel, {IDOK, IDCANCEL}},
        {742, kSheetButtonOk | kSheetButtonCancel | kSheetButtonHelp, {IDOK, IDCANCEL, kSheetHelpId}},
    };
    auto rectIn = [](HWND window, HWND sheet) {
        RECT r;
        GetWindowRect(window, &r);
        MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "template " << c.templateId << ", mask " << c.mask);
        AnsweringPage page(730, 1);
        WProdSheet sheet(c.templateId);
        sheet.AddPage(&page);
        sheet.m_nButtons = c.mask;
        RunModal(sheet, [&](HWND dlg) {
            EXPECT_TRUE(GetWindowLongA(dlg, GWL_STYLE) & WS_CAPTION) << "a title bar";
            RECT client;
            GetClientRect(dlg, &client);
            HWND tab = reinterpret_cast<HWND>(SendMessageA(dlg, PSM_GETTABCONTROL, 0, 0));
            RECT row = rectIn(tab, dlg), shownPage = rectIn(page.m_hWnd, dlg);
            std::vector<std::pair<LONG, int>> buttons;
            for (int id :
                 {IDOK, IDCANCEL, static_cast<int>(kSheetApplyNowId), static_cast<int>(kSheetHelpId)}) {
                if (!Shown(dlg, id)) continue;
                RECT b = rectIn(GetDlgItem(dlg, id), dlg);
                EXPECT_GE(b.top, std::max(row.bottom, shownPage.bottom))
                    << id << " below the tabs and the page";
                EXPECT_GE(b.left, client.left) << id;
                EXPECT_LE(b.right, client.right) << id;
                EXPECT_LE(b.bottom, client.bottom) << id;
                buttons.emplace_back(b.left, id);
            }
            std::sort(buttons.begin(), buttons.end());
            std::vector<int> order;
            for (size_t i = 0; i < buttons.size(); ++i) {
                order.push_back(buttons[i].second);
                if (i > 0) {
                    RECT before = rectIn(GetDlgItem(dlg, buttons[i - 1].second), dlg);
                    EXPECT_GT(buttons[i].first, before.right) << "apart";
                }
            }
            EXPECT_EQ(order, c.shown);
        });
    }
}

TEST_F(PropSheetTest, BroadcastsAndTheirAnswers) {
    AnsweringPage one(730, 1), two(731, 0), three(732, 1);
    WPropertySheet sheet("Broadcast");
    sheet.AddPage(&one);
    sheet.AddPage(&two);
    sheet.AddPage(&three);
    RunModal(sheet, [&](HWND) {
        // Only the pages with windows hear it: the first alone so far.
        EXPECT_EQ(sheet.BroadcastToPages(WM_COMMAND, IDOK, 0), 1);
        sheet.SetActivePage(1);
        sheet.SetActivePage(2);
        EXPECT_EQ(sheet.BroadcastToPages(WM_COMMAND, IDOK, 0), 0);
        EXPECT_EQ(sheet.BroadcastToPages(0x5123, 0, 0), 0);  // a private message: ANDed too
        EXPECT_EQ(sheet.BroadcastToPages(WM_NULL, 0, 0), 0); // answers ignored
        two.answer = 1;
        EXPECT_EQ(sheet.BroadcastToPages(WM_COMMAND, IDOK, 0), 1);
        EXPECT_EQ(one.commands, 3);
    });
    WPropertySheet empty("Empty");
    EXPECT_EQ(empty.BroadcastToPages(WM_COMMAND, IDOK, 0), 1);
}

TEST_F(PropSheetTest, OkAsksTheActivePageFirstThenBroadcastsAndEnds) {
    AnsweringPage page(730, 1);
    page.letGo = FALSE;
    WPropertySheet sheet("Ok");
    sheet.AddPage(&page);
    INT_PTR result = RunModal(sheet, [&](HWND dlg) {
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(kSheetApplyNowId, BN_CLICKED), 0);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_EQ(page.commands, 0); // refused: nothing sent, the sheet stays
        page.letGo = TRUE;
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(kSheetApplyNowId, BN_CLICKED), 0);
        EXPECT_EQ(page.commands, 1);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_EQ(page.commands, 2);
    });
    EXPECT_EQ(result, IDOK);
}

TEST_F(PropSheetTest, ATemplateGivesTheFrameAndPlacesThePagesAtItsPlaceholder) {
    struct Case {
        UINT templateId;
        bool placed;
    };
    for (const Case c : {Case{740, true}, Case{741, false}}) {
        AnsweringPage page(730, 1);
        WProdSheet sheet(c.templateId);
        sheet.AddPage(&page);
        RunModal(sheet, [&](HWND dlg) {
            char caption[64] = "";
            GetWindowTextA(dlg, caption, sizeof caption);
            EXPECT_STREQ(caption, c.templateId == 740 ? "Templated sheet" : "Lower-case placeholder");
            EXPECT_EQ(sheet.m_nHelpId, c.templateId);
            EXPECT_TRUE(GetWindowLongA(dlg, GWL_EXSTYLE) & WS_EX_CONTEXTHELP);
            RECT placeholder = {10, 20, 210, 140};
            MapDialogRect(dlg, &placeholder); // the same font as the template
            HWND tab = reinterpret_cast<HWND>(SendMessageA(dlg, PSM_GETTABCONTROL, 0, 0));
            RECT row;
            GetWindowRect(tab, &row);
            MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&row), 2);
            HWND copy = GetDlgItem(dlg, 200);
            if (c.placed) {
                EXPECT_EQ(copy, nullptr); // the placeholder is not copied
                EXPECT_TRUE(GetDlgItem(dlg, 201));
                EXPECT_EQ(row.left, placeholder.left);
                EXPECT_EQ(row.top, placeholder.top);
                EXPECT_EQ(row.right, placeholder.right);
                EXPECT_EQ(row.bottom, placeholder.bottom);
                // The page lies below the row of tabs, inside the placeholder.
                RECT tabs = {};
                SendMessageA(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tabs));
                RECT p;
                GetWindowRect(page.m_hWnd, &p);
                MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&p), 2);
                EXPECT_GE(p.top, row.top + tabs.bottom);
                EXPECT_LE(p.bottom, placeholder.bottom);
                EXPECT_GE(p.left, placeholder.left);
                EXPECT_LE(p.right, placeholder.right);
            } else {
                ASSERT_NE(copy, nullptr); // an ordinary control
                char text[32] = "";
                GetWindowTextA(copy, text, sizeof text);
                EXPECT_STREQ(text, "zeltapage");
                EXPECT_NE(row.top, placeholder.top);
            }
        });
    }
}

// A sheet that takes its frame from a template leaves nothing of the frame it had before behind:
// while it is open, the screen outside it is as it was, and once it has closed, all of it is.
TEST_F(PropSheetTest, ATemplatedSheetLeavesNoFrameBehind) {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    standin::PumpMessages();
    const std::vector<uint32_t> before = suite_test::ScreenPixels(0, 0, width, height);
    AnsweringPage page(730, 1);
    WProdSheet sheet(742);
    sheet.AddPage(&page);
    sheet.m_nButtons = kSheetButtonOk | kSheetButtonCancel | kSheetButtonHelp;
    int outside = -1;
    RunModal(sheet, [&](HWND dlg) {
        standin::PumpMessages();
        RECT frame;
        GetWindowRect(dlg, &frame);
        const std::vector<uint32_t> open = suite_test::ScreenPixels(0, 0, width, height);
        outside = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(y) * width + x;
                const POINT p{x, y};
                outside += !PtInRect(&frame, p) && open[i] != before[i];
            }
    });
    standin::PumpMessages();
    EXPECT_EQ(outside, 0) << "pixels outside the open sheet that changed";
    EXPECT_EQ(suite_test::DifferingPixels(before, suite_test::ScreenPixels(0, 0, width, height)), 0)
        << "pixels the closed sheet left";
}

} // namespace

namespace {

// Every help request of a templated sheet and its pages, and what WinHelp was asked each time.
TEST_F(PropSheetTest, HelpAsksWinHelpWithTheRightTableAndWindow) {
    WProdPage first(730), second(731);
    WProdSheet sheet(740, TRUE);
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    sheet.m_nButtons = kSheetButtonOk | kSheetButtonCancel | kSheetButtonHelp;
    struct Asked {
        HWND window;
        UINT command;
        ULONG_PTR context; // HELP_CONTEXT's context; HELP_WM_HELP's first pair's context
    };
    std::vector<Asked> expected;
    std::vector<LRESULT> answers;
    RunModal(sheet, [&](HWND dlg) {
        standin::ClearUserRecords();
        auto help = [&](HWND target, HWND item) {
            HELPINFO info = {};
            info.cbSize = sizeof info;
            info.hItemHandle = item;
            answers.push_back(SendMessageA(target, WM_HELP, 0, reinterpret_cast<LPARAM>(&info)));
        };
        HWND extra = GetDlgItem(dlg, 201), helpButton = GetDlgItem(dlg, kSheetHelpId);
        // The first page has no table: its Help button, F1 and the page's own requests ask nothing.
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(kSheetHelpId, BN_CLICKED), 0);
        help(first.m_hWnd, GetDlgItem(first.m_hWnd, 101));
        // The sheet's own table answers for its extra control.
        help(dlg, extra);
        expected.push_back({extra, HELP_WM_HELP, 6201});
        // The right-click recorded control, then the dialog-help item of the system menu.
        sheet.m_hContextCtrl = extra;
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(53461, 0), 0);
        expected.push_back({extra, HELP_WM_HELP, 6201});
        SendMessageA(dlg, WM_SYSCOMMAND, 53460, 0);
        expected.push_back({extra, HELP_CONTEXT, 5740});
        // The second page: the Help button takes the active page's own context.
        sheet.SetActivePage(1);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(kSheetHelpId, BN_CLICKED), 0);
        expected.push_back({helpButton, HELP_CONTEXT, 5731});
        HWND check = GetDlgItem(second.m_hWnd, 102);
        help(second.m_hWnd, check);
        expected.push_back({check, HELP_WM_HELP, 6102});
        second.m_hContextCtrl = check;
        SendMessageA(second.m_hWnd, WM_COMMAND, MAKEWPARAM(53461, 0), 0);
        expected.push_back({check, HELP_WM_HELP, 6102});
        answers.push_back(SendMessageA(dlg, WM_COMMANDHELP, 0, 0));
        answers.push_back(SendMessageA(second.m_hWnd, WM_COMMANDHELP, 0, 0));
    });
    EXPECT_EQ(answers, (std::vector<LRESULT>{0, 1, 1, 1, 1}));
    const auto& asked = standin::HelpRequests();
    ASSERT_EQ(asked.size(), expected.size());
    for (size_t i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(asked[i].window, expected[i].window);
        EXPECT_EQ(asked[i].command, expected[i].command);
        if (asked[i].command == HELP_WM_HELP) {
            ASSERT_EQ(asked[i].pairs.size(), 2u);
            EXPECT_EQ(asked[i].pairs[1], expected[i].context);
        } else {
            EXPECT_EQ(asked[i].data, expected[i].context);
        }
    }
}

} // namespace
