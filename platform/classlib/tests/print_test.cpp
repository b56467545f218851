// A view's print run: the order of the overridables, the page range, and a run stopped by
// OnPrepareDC or cut short because the length is unknown.
#include "classlib/commondlg.h"
#include "classlib/docview.h"
#include "classlib/gdiobj.h"

#include "classlib/printstatus.h"
#include "win32/gdi_standin.h"
#include "win32/standin_user.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs the print command on views that log each overridable they receive, and compares the log
// with the expected order. The command prepares the job, begins it, then prepares the device
// context and prints page by page until the range ends or the continue flag is cleared, and
// finally ends it. PrintingView sets the length and the page to stop at; CancellingView adds a
// look at the progress dialog from inside a page and can press its Cancel button. Views delete
// themselves with their windows, so results are read before the parent is destroyed. A separate
// test checks that the application object keeps the printer chosen in set-up.
class PrintingView : public CView {
  public:
    std::vector<std::string> calls;
    UINT maxPage = 3;
    UINT stopAt = 0; // 0: never
    // The device context tells a printed page from a repaint of the screen, so the two leave
    // different entries.
    void OnDraw(CDC* pDC) override { calls.push_back(pDC->IsPrinting() ? "draw printing" : "draw"); }
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override {
        calls.push_back("prepare printing");
        if (maxPage) pInfo->SetMaxPage(maxPage);
        pInfo->m_bDirect = TRUE; // the default printer, no dialog
        return DoPreparePrinting(pInfo);
    }
    void OnBeginPrinting(CDC*, CPrintInfo* pInfo) override {
        // The range as the run understood it: a maxPage of 2 gives "begin 1-2", and an unset one
        // gives "begin 1-65535".
        calls.push_back("begin " + std::to_string(pInfo->GetFromPage()) + "-" +
                        std::to_string(pInfo->GetToPage()));
    }
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) override {
        // The base goes first so that stopAt has the last word on the continue flag. With an
        // unknown length it is the base that ends the run at page 2.
        CView::OnPrepareDC(pDC, pInfo);
        // There is no print info when the context is prepared for the screen; such calls are not
        // logged.
        if (!pInfo) return;
        if (stopAt && pInfo->m_nCurPage == stopAt) pInfo->m_bContinuePrinting = FALSE;
        // Logged even when the page is refused, so a run stopped at page 2 shows "prepare dc 2"
        // without a "print 2".
        calls.push_back("prepare dc " + std::to_string(pInfo->m_nCurPage));
    }
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override {
        calls.push_back("print " + std::to_string(pInfo->m_nCurPage));
        // The base calls OnDraw, which adds "draw printing" right after the "print" entry.
        CView::OnPrint(pDC, pInfo);
    }
    void OnEndPrinting(CDC*, CPrintInfo*) override { calls.push_back("end"); }
};

TEST(ClasslibPrinting, ThePrintLoopAndItsStops) {
    // In the second case the view has three pages but clears the flag at page 2: page 1 is printed
    // whole, page 2 is only prepared, and "end" still comes.
    struct {
        UINT maxPage, stopAt;
        std::vector<std::string> calls;
    } cases[] = {
        {2,
         0,
         {"prepare printing", "begin 1-2", "prepare dc 1", "print 1", "draw printing", "prepare dc 2",
          "print 2", "draw printing", "end"}},
        {3,
         2,
         {"prepare printing", "begin 1-3", "prepare dc 1", "print 1", "draw printing", "prepare dc 2",
          "end"}},
        // Unknown length: one page unless the view goes on.
        {0,
         0,
         {"prepare printing", "begin 1-65535", "prepare dc 1", "print 1", "draw printing", "prepare dc 2",
          "end"}},
    };
    for (auto& c : cases) {
        CWnd parent;
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
        auto* view = new PrintingView; // deletes itself with its window
        view->maxPage = c.maxPage;
        view->stopAt = c.stopAt;
        ASSERT_TRUE(
            view->Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 50, 50), &parent, AFX_IDW_PANE_FIRST));
        view->SendMessage(WM_COMMAND, ID_FILE_PRINT);
        // Must come before the parent is destroyed, which takes the view and its log along.
        EXPECT_EQ(view->calls, c.calls) << c.maxPage << "/" << c.stopAt;
        parent.DestroyWindow();
    }
}

TEST(ClasslibPrinting, TheSetUpChoiceStaysWithTheApplication) {
    CWinApp app("Printing");
    PRINTDLGA pd{};
    ASSERT_TRUE(app.GetPrinterDeviceDefaults(&pd)) << "the default printer before any set-up";
    EXPECT_NE(pd.hDevNames, nullptr);
    // The responder acts while the set-up dialog is up. Pressing OK ends the dialog, and the empty
    // return leaves the result to that button.
    standin::SetDialogResponder([](const standin::ModalDialog& m) -> std::optional<INT_PTR> {
        standin::PressDialogButton(m.dialog, IDOK);
        return std::nullopt;
    });
    app.OnFilePrintSetup();
    // The responder is shared by the whole program, so it is taken out before anything else can
    // open a dialog.
    standin::SetDialogResponder(nullptr);
    ASSERT_NE(app.m_hDevNames, nullptr);
    PRINTDLGA again{};
    ASSERT_TRUE(app.GetPrinterDeviceDefaults(&again));
    // The very same handle comes back, so the defaults now follow the set-up choice rather than a
    // fresh query.
    EXPECT_EQ(again.hDevNames, app.m_hDevNames);
}

// The "Printing" dialog while a run lasts: what it shows, its owner kept from input, and Cancel
// ending the run with the job dropped.
class CancellingView : public PrintingView {
  public:
    UINT cancelAt = 0; // 0: never
    std::string shownPage, shownDocument;
    BOOL ownerEnabled = TRUE;
    HWND owner = nullptr;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override {
        // The page is logged and drawn first, so a cancelled page still leaves its full set of
        // entries.
        PrintingView::OnPrint(pDC, pInfo);
        HWND dialog = ::FindWindowA(nullptr, "Printing");
        if (!dialog) return;
        char text[64] = {};
        ::GetDlgItemTextA(dialog, AFX_IDC_PRINT_PAGENUM, text, sizeof text);
        // Overwritten on each page, so after the run it names the last page printed: "Page 2" for
        // the full run, "Page 1" when cancelled there.
        shownPage = text;
        ::GetDlgItemTextA(dialog, AFX_IDC_PRINT_DOCNAME, text, sizeof text);
        shownDocument = text;
        // Has to be sampled here, inside the run, because the owner is enabled again once the run
        // is over.
        ownerEnabled = ::IsWindowEnabled(owner);
        // Pages count from 1, so a cancelAt of 0 matches none. The press takes effect after this
        // page: "end" follows with no "prepare dc 2".
        if (pInfo->m_nCurPage == cancelAt) standin::PressDialogButton(dialog, IDCANCEL);
    }
};

TEST(ClasslibPrinting, ThePrintingDialogAndItsCancel) {
    struct {
        UINT cancelAt;
        std::vector<std::string> calls;
        // Pages in the finished job. The cancelled case expects 0 although page 1 was drawn,
        // because the whole job is dropped.
        size_t pages;
        bool aborted;
    } cases[] = {
        {0,
         {"prepare printing", "begin 1-2", "prepare dc 1", "print 1", "draw printing", "prepare dc 2",
          "print 2", "draw printing", "end"},
         2,
         false},
        {1, {"prepare printing", "begin 1-2", "prepare dc 1", "print 1", "draw printing", "end"}, 0, true},
    };
    for (auto& c : cases) {
        CWnd parent;
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr));
        auto* view = new CancellingView; // deletes itself with its window
        view->maxPage = 2;
        view->cancelAt = c.cancelAt;
        // Set before the print command, since OnPrint asks about this window during the run.
        view->owner = parent.m_hWnd;
        ASSERT_TRUE(
            view->Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 50, 50), &parent, AFX_IDW_PANE_FIRST));
        view->SendMessage(WM_COMMAND, ID_FILE_PRINT);
        // The view may repaint while the run lets the program's messages through.
        std::erase(view->calls, "draw");
        EXPECT_EQ(view->calls, c.calls) << c.cancelAt;
        EXPECT_EQ(view->shownPage, c.cancelAt ? "Page 1" : "Page 2");
        EXPECT_EQ(view->shownDocument, "Untitled");
        EXPECT_FALSE(view->ownerEnabled) << "the owner takes no input during the run";
        EXPECT_TRUE(parent.IsWindowEnabled()) << "and takes it again after";
        EXPECT_EQ(::FindWindowA(nullptr, "Printing"), nullptr) << "the dialog is gone";
        EXPECT_EQ(standin::LastPrintJob().aborted, c.aborted);
        EXPECT_EQ(standin::LastPrintJob().pages.size(), c.pages);
        parent.DestroyWindow();
    }
}

} // namespace
