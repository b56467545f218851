// Print preview: the preview takes the view's place in its frame and draws the pages through the
// view's printing overridables; its bar pages, shows one or two pages, zooms, prints and closes.
#include "classlib/preview.h"

#include "win32/gdi_standin.h"
#include "win32/standin_user.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Odd pages print black all over, even pages stay white.
class PagedView : public CView {
  public:
    explicit PagedView(std::vector<std::string>& log) : calls(log) {}
    // Reading the log stays valid after the view has deleted itself, as in the test that closes
    // the frame.
    std::vector<std::string>& calls; // kept by the test: the view goes with its frame
    UINT maxPage = 3;
    void OnDraw(CDC*) override {}
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override {
        calls.push_back(pInfo->m_bPreview ? "prepare preview" : "prepare printing");
        // With maxPage 0 the range is left as it came, which is how a test gets a document of
        // unknown length.
        if (maxPage) pInfo->SetMaxPage(maxPage);
        // A real run goes straight to the printer, so no print dialog waits for an answer in the
        // middle of a test.
        if (!pInfo->m_bPreview) pInfo->m_bDirect = TRUE;
        return DoPreparePrinting(pInfo);
    }
    void OnBeginPrinting(CDC*, CPrintInfo*) override { calls.push_back("begin"); }
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override {
        calls.push_back("print " + std::to_string(pInfo->m_nCurPage));
        // The colour tells the pages apart by one pixel: 1 % 2 is 1, so page 1 is black, page 2
        // stays white and page 3 is black again.
        if (pInfo->m_nCurPage % 2) pDC->FillSolidRect(&pInfo->m_rectDraw, RGB(0, 0, 0));
    }
    void OnEndPrinting(CDC*, CPrintInfo*) override { calls.push_back("end"); }
};

// A frame of 600 x 500 with the view and a toolbar; printers at 60 dots an inch keep pages small.
struct PreviewFixture {
    // Must stay declared ahead of view: members are initialised in this order, and the view takes
    // a reference to the log. It also outlives the view, which goes in the destructor's body.
    std::vector<std::string> calls;
    CFrameWnd* frame = new CFrameWnd;       // deletes itself with its window
    PagedView* view = new PagedView(calls); // likewise
    CToolBar tools;
    CStatusBar status;
    // Taken before the constructor's body changes the profile, so the destructor can put the old
    // one back.
    standin::PrinterProfile saved = standin::GetPrinterProfile();
    PreviewFixture() {
        InitCommonControls();
        standin::PrinterProfile small = saved;
        // At 60 dots an inch a sheet of 8.5 x 11 inches is only 510 x 660 dots.
        small.dpi = 60;
        standin::SetPrinterProfile(small);
        EXPECT_TRUE(
            frame->Create(nullptr, "preview", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 600, 500)));
        // Kept apart from the frame object, which may already have deleted itself when the
        // destructor needs to know whether the window is still there.
        frameHandle = frame->m_hWnd;
        // The size given here is provisional; RecalcLayout below fits the view between the bars
        // once they exist.
        EXPECT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), frame,
                                 AFX_IDW_PANE_FIRST));
        frame->SetActiveView(view, FALSE);
        EXPECT_TRUE(tools.Create(frame));
        const UINT buttons[] = {500};
        tools.SetButtons(buttons, 1);
        EXPECT_TRUE(status.Create(frame));
        const UINT panes[] = {ID_SEPARATOR};
        status.SetIndicators(panes, 1);
        frame->RecalcLayout();
    }
    ~PreviewFixture() {
        // A test may have closed the frame itself. The pointer then dangles, so the window handle
        // is asked first.
        if (::IsWindow(frameHandle)) frame->DestroyWindow();
        standin::SetPrinterProfile(saved);
    }
    HWND frameHandle = nullptr;
    // Null whenever the active view is not a preview, so tests assert on it before using the
    // result.
    CPreviewView* Preview() const { return DYNAMIC_DOWNCAST(CPreviewView, frame->GetActiveView()); }
    HWND Bar() const { return ::GetDlgItem(frame->m_hWnd, AFX_IDW_PREVIEW_BAR); }
    void Press(int id) const { standin::PressDialogButton(Bar(), id); }
    // Buttons are enabled and disabled by the idle update, so a test calls this after a change and
    // before Enabled; otherwise it would read the state of the last update.
    void Idle() const { frame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE); }
    bool Enabled(int id) const { return ::IsWindowEnabled(::GetDlgItem(Bar(), id)) != FALSE; }
    // The colour in the middle of shown page i.
    COLORREF Middle(int i) const {
        // UpdateWindow carries out a pending paint at once, so the pixel belongs to the current
        // page. That paint may run the view's OnPrint and add to the log.
        CPreviewView* p = Preview();
        p->UpdateWindow();
        CRect r = p->GetPageRect(i);
        CClientDC dc(p);
        return dc.GetPixel(r.CenterPoint().x, r.CenterPoint().y);
    }
};

TEST(ClasslibPreview, ThePreviewTakesTheViewsPlaceAndGivesItBack) {
    PreviewFixture f;
    CRect viewBefore;
    f.view->GetWindowRect(&viewBefore);
    // SendMessage returns only after the command is handled, so the preview can be looked up right
    // away.
    f.view->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
    CPreviewView* preview = f.Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(f.view->IsWindowVisible());
    EXPECT_FALSE(f.tools.IsWindowVisible()) << "the frame's bars step aside";
    EXPECT_TRUE(f.status.IsWindowVisible()) << "but the status bar";
    EXPECT_STREQ(f.status.GetPaneText(0), "Page 1");
    ASSERT_NE(f.Bar(), nullptr);
    // The preview holds the first pane's id while it is up; the same lookup after closing must
    // find the view again.
    EXPECT_EQ(::GetDlgItem(f.frame->m_hWnd, AFX_IDW_PANE_FIRST), preview->m_hWnd);
    CRect bar, shown;
    ::GetWindowRect(f.Bar(), &bar);
    preview->GetWindowRect(&shown);
    EXPECT_EQ(shown.top, bar.bottom) << "the preview fills the frame below its bar";

    EXPECT_EQ(f.Middle(0), RGB(0, 0, 0)) << "page 1 as the view prints it";
    // The single "print 1" is there because Middle painted the page just above.
    std::vector<std::string> expected = {"prepare preview", "begin", "print 1"};
    EXPECT_EQ(f.view->calls, expected);
    CRect page = preview->GetPageRect(0);
    // 8.5 / 11 is about 0.773; the tolerance takes up the rounding to whole pixels.
    EXPECT_NEAR(static_cast<double>(page.Width()) / page.Height(), 8.5 / 11, 0.01) << "the paper's shape";

    f.Press(AFX_ID_PREVIEW_CLOSE);
    EXPECT_EQ(f.frame->GetActiveView(), f.view);
    EXPECT_TRUE(f.view->IsWindowVisible());
    EXPECT_TRUE(f.tools.IsWindowVisible());
    EXPECT_EQ(f.Bar(), nullptr);
    EXPECT_STREQ(f.status.GetPaneText(0), "Ready");
    EXPECT_EQ(::GetDlgItem(f.frame->m_hWnd, AFX_IDW_PANE_FIRST), f.view->m_hWnd);
    CRect viewAfter;
    f.view->GetWindowRect(&viewAfter);
    EXPECT_EQ(viewAfter, viewBefore);
    // Only the last entry is checked, so the number of repaints before closing does not matter.
    EXPECT_EQ(f.view->calls.back(), "end") << "the run ends with the preview";
}

TEST(ClasslibPreview, PagingOneOrTwoPagesAndZooming) {
    PreviewFixture f;
    f.view->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
    CPreviewView* preview = f.Preview();
    ASSERT_NE(preview, nullptr);
    f.Idle();
    EXPECT_FALSE(f.Enabled(AFX_ID_PREVIEW_PREV));
    EXPECT_TRUE(f.Enabled(AFX_ID_PREVIEW_NEXT));
    EXPECT_FALSE(f.Enabled(AFX_ID_PREVIEW_ZOOMOUT));
    char text[32] = {};
    ::GetDlgItemTextA(f.Bar(), AFX_ID_PREVIEW_NUMPAGE, text, sizeof text);
    // The label names what a press would switch to, not what is shown now: "Two Page" while one
    // page is up, "One Page" after the switch.
    EXPECT_STREQ(text, "&Two Page");

    f.Press(AFX_ID_PREVIEW_NEXT);
    EXPECT_EQ(preview->GetCurrentPage(), 2u);
    EXPECT_EQ(f.Middle(0), RGB(255, 255, 255)) << "page 2";
    // The current page stays the first one shown, so switching on page 2 gives pages 2 and 3.
    f.Press(AFX_ID_PREVIEW_NUMPAGE);
    EXPECT_EQ(preview->GetPagesShown(), 2u);
    EXPECT_LT(preview->GetPageRect(0).right, preview->GetPageRect(1).left) << "side by side";
    EXPECT_EQ(f.Middle(1), RGB(0, 0, 0)) << "page 3 beside it";
    EXPECT_STREQ(f.status.GetPaneText(0), "Pages 2-3");
    f.Idle();
    EXPECT_FALSE(f.Enabled(AFX_ID_PREVIEW_NEXT)) << "page 3 is the last";
    EXPECT_TRUE(f.Enabled(AFX_ID_PREVIEW_PREV));
    ::GetDlgItemTextA(f.Bar(), AFX_ID_PREVIEW_NUMPAGE, text, sizeof text);
    EXPECT_STREQ(text, "&One Page");

    // The two-page layout before zooming, kept to compare with once both zoom steps are undone.
    CRect out = preview->GetPageRect(0);
    f.Press(AFX_ID_PREVIEW_ZOOMIN);
    CRect middle = preview->GetPageRect(0);
    f.Press(AFX_ID_PREVIEW_ZOOMIN);
    CRect in = preview->GetPageRect(0);
    EXPECT_GT(middle.Width(), out.Width());
    EXPECT_GT(in.Width(), middle.Width());
    // 8.5 x 96 = 816, so the second zoom step shows the paper at its real size whatever the
    // printer's resolution.
    EXPECT_EQ(in.Width(), 816) << "8.5 inches at the screen's 96 dots";
    EXPECT_TRUE(preview->GetPageRect(1).IsRectEmpty()) << "one page when zoomed";
    f.Idle();
    EXPECT_FALSE(f.Enabled(AFX_ID_PREVIEW_ZOOMIN));
    EXPECT_FALSE(f.Enabled(AFX_ID_PREVIEW_NUMPAGE));
    f.Press(AFX_ID_PREVIEW_ZOOMOUT);
    f.Press(AFX_ID_PREVIEW_ZOOMOUT);
    // Equal to the rectangle saved with two pages up, so zooming out restores the position as well
    // as the size.
    EXPECT_EQ(preview->GetPageRect(0), out);
    f.Press(AFX_ID_PREVIEW_PREV);
    EXPECT_EQ(preview->GetCurrentPage(), 1u);

    // Escape closes it as the Close button does.
    preview->SendMessage(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(f.frame->GetActiveView(), f.view);
}

TEST(ClasslibPreview, ADocumentOfUnknownLengthShowsItsFirstPage) {
    PreviewFixture f;
    // Set before the command, because OnPreparePrinting reads it while the preview opens.
    f.view->maxPage = 0;
    f.view->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
    ASSERT_NE(f.Preview(), nullptr);
    EXPECT_EQ(f.Middle(0), RGB(0, 0, 0));
    f.Idle();
    // With no known last page the preview offers neither a next page nor a second one beside the
    // first.
    EXPECT_FALSE(f.Enabled(AFX_ID_PREVIEW_NEXT));
    EXPECT_FALSE(f.Enabled(AFX_ID_PREVIEW_NUMPAGE));
}

TEST(ClasslibPreview, PrintingFromThePreviewClosesItAndPrints) {
    PreviewFixture f;
    f.view->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
    ASSERT_NE(f.Preview(), nullptr);
    // Drops the entries from opening the preview, so the list below starts with what the Print
    // button causes.
    f.view->calls.clear();
    f.Press(AFX_ID_PREVIEW_PRINT);
    EXPECT_EQ(f.frame->GetActiveView(), f.view);
    // The first "end" closes the preview's run before the printing run prepares; the two never
    // overlap. The printing run then covers pages 1 to 3, as maxPage says.
    std::vector<std::string> expected = {"end",     "prepare printing", "begin", "print 1",
                                         "print 2", "print 3",          "end"};
    EXPECT_EQ(f.view->calls, expected);
    EXPECT_EQ(standin::LastPrintJob().pages.size(), 3u);
    EXPECT_FALSE(standin::LastPrintJob().aborted);
}

TEST(ClasslibPreview, ClosingTheFrameDuringThePreviewEndsTheRun) {
    PreviewFixture f;
    f.view->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
    ASSERT_NE(f.Preview(), nullptr);
    // Paints now, so that "print 1" is in the log before the frame goes.
    f.Preview()->UpdateWindow();
    ASSERT_TRUE(::IsWindow(f.frameHandle));
    f.frame->SendMessage(WM_CLOSE);
    EXPECT_FALSE(::IsWindow(f.frameHandle));
    std::vector<std::string> expected = {"prepare preview", "begin", "print 1", "end"};
    // Read through the fixture's own log, since the view was deleted along with the frame.
    EXPECT_EQ(f.calls, expected);
}

} // namespace
