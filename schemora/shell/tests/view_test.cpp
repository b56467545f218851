// The views' drawing state: nested brackets, setters that call GDI only on a change, the printer's
// margins cut back to leave three inches, and the client size.
#include "shell_fixture.h"

#include "win32/gdi_journal.h"
#include "win32/gdi_standin.h"

#include <algorithm>
#include <cstring>

namespace shell_test {
namespace {

// The tests drive the fixture's tree view by direct calls and sent messages, then read its public
// drawing fields and, where the number of GDI calls matters, the journal. Taking the journal also
// empties it, so a test throws away the calls of its setup and then counts those of a single step.
// Drawing calls come in BeginDraw and EndDraw pairs, and several tests end by checking that the
// depth is back at 0. Preferences are read from a global structure that the margin and metrics
// tests fill in before they call the view.
class ViewTest : public ModelWindowTest {
  protected:
    void TearDown() override {
        // Recording stops first and the leftover calls are dropped, so that neither the base
        // teardown nor the next test adds to or finds old entries.
        standin::JournalAllDCs(false);
        standin::TakeGdiJournal();
        ShellTest::TearDown();
    }
    // The journal's calls on one context.
    static std::vector<std::string> CallsOn(HDC dc) {
        std::vector<std::string> calls;
        // The journal keeps a context as a 32-bit number, so the handle is cut to its low 32 bits
        // to compare. Calls on other contexts are taken out of the journal too and are lost to a
        // later count.
        for (const standin::GdiCall& call : standin::TakeGdiJournal())
            if (call.dc == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dc))) calls.push_back(call.name);
        return calls;
    }
    static int Count(const std::vector<std::string>& calls, const char* name) {
        int n = 0;
        for (const std::string& c : calls)
            n += c == name;
        return n;
    }
};

TEST_F(ViewTest, NestedBracketsTakeOneContextAndSettersCallGdiOnlyOnAChange) {
    standin::JournalAllDCs(true);
    view->BeginDraw(nullptr, false);
    CDC* dc = view->DrawContext();
    ASSERT_NE(dc, nullptr);
    HDC hdc = dc->GetSafeHdc();
    // The outermost bracket has just made its own selections; without this they would be counted
    // against the nested one.
    standin::TakeGdiJournal();
    view->BeginDraw(nullptr, false); // only counts
    EXPECT_EQ(view->DrawContext(), dc);
    EXPECT_EQ(view->DrawDepth(), 2);
    EXPECT_TRUE(CallsOn(hdc).empty());

    view->SetPenBrush(RGB(0, 0, 0), 1, RGB(0, 0, 0)); // what the bracket selected
    view->SetPenStyle(PS_SOLID);
    view->SetTextColor(view->textColour);
    EXPECT_TRUE(CallsOn(hdc).empty());

    view->SetPenBrush(RGB(255, 0, 0), 1, RGB(0, 0, 0));
    // Only the pen differs from the current state, so the brush is not selected again.
    EXPECT_EQ(Count(CallsOn(hdc), "SelectObject"), 1);
    // Now the pen stays and only the brush changes. RGB() leaves the top byte zero, so a value
    // with all bits set cannot be mistaken for a colour, and the view stores it unchanged.
    view->SetPenBrush(RGB(255, 0, 0), 1, static_cast<COLORREF>(-1));
    EXPECT_EQ(Count(CallsOn(hdc), "SelectObject"), 1);
    EXPECT_EQ(view->brushColour, static_cast<COLORREF>(-1));

    int size = view->pointSize;
    // A size of -1 keeps the current point size while the weight changes. The weight is compared
    // with "at least", so a heavier font also passes.
    view->SetFontSize(-1, FW_BOLD);
    EXPECT_EQ(view->pointSize, size);
    EXPECT_GE(view->fontWeight, FW_BOLD);
    standin::TakeGdiJournal();

    // Only the outermost end puts the context's own font, pen and brush back and lets it go.
    EXPECT_EQ(view->EndDraw(false), 1);
    EXPECT_TRUE(CallsOn(hdc).empty());
    EXPECT_EQ(view->DrawContext(), dc);
    EXPECT_EQ(view->EndDraw(false), 0);
    EXPECT_EQ(Count(CallsOn(hdc), "SelectObject"), 3);
    EXPECT_EQ(view->DrawContext(), nullptr);
    EXPECT_EQ(view->EndDraw(false), 0); // an unbalanced end stays at 0
}

TEST_F(ViewTest, PointsAndPixelsRoundByTheScreenResolution) {
    view->BeginDraw(nullptr, false);
    double dpi = view->screenDpiY;
    view->EndDraw(false);
    ASSERT_GT(dpi, 0);
    int pixels = 12;
    // Both conversions change their argument in place. At 96 dots an inch, 12 points give 96 * 12
    // / 72 + 0.5 = 16.5, cut to 16 pixels, and the way back must give 12 again.
    view->PointsToPixels(pixels);
    EXPECT_EQ(pixels, static_cast<int>(dpi * 12 / 72 + 0.5));
    int points = pixels;
    view->PixelsToPoints(points);
    EXPECT_EQ(points, 12);
}

TEST_F(ViewTest, MarginsThatLeaveLessThanThreeInchesAreCutBackAndStored) {
    // A letter page of 8.5 by 11 inches, all of it printable.
    ASSERT_TRUE(standin::SetPrinterProfile({300, DMPAPER_LETTER, false, 0}));
    // Three inches must remain on each axis, so the left margin may be at most 8.5 - 3 = 5.5 and
    // the top margin 11 - 3 = 8. In the last case the margins are metric: 25.4 times 0.3937 is
    // about 10 inches, which is cut to 5.5 and stored back as 5.5 / 0.3937, about 13.97. The
    // warning gives inches even then.
    struct Case {
        int inches;
        double top, left;
        double storedTop, storedLeft;
        const char* warning; // empty: none
    } cases[] = {
        {1, 1.0, 10.0, 1.0, 5.5, "left margin set to 5.500000, top margin 1.000000"},
        {1, 9.0, 0.5, 8.0, 0.5, "left margin set to 0.500000, top margin 8.000000"},
        {1, 1.0, 1.0, 1.0, 1.0, ""},
        {0, 2.54, 25.4, 2.54, 5.5 / 0.3937, "left margin set to 5.500000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        g_prefs.measureInInches = c.inches;
        g_prefs.margins[0] = c.top;
        g_prefs.margins[1] = c.left;
        // Kept so that the case without a warning can show that no new message was added.
        std::string before = LastMessage();
        CDC printer;
        ASSERT_TRUE(printer.Attach(CreateDCA(nullptr, "File Printer", nullptr, nullptr)));
        // The qualified name calls the base class's version, whatever a derived view adds to it.
        view->QvxCView::OnBeginPrinting(&printer, nullptr);
        EXPECT_TRUE(view->IsPrinting());
        EXPECT_EQ(view->DrawContext(), &printer);
        // 8.5 inches at 300 dots an inch make 2550, and 11 inches make 3300.
        EXPECT_EQ(view->printArea.right, 2550);
        EXPECT_EQ(view->printArea.bottom, 3300);
        // The font is made afresh for the printer's resolution: its size in points stays.
        EXPECT_NEAR(view->pointSize, g_prefs.textSizeMax, 2);
        EXPECT_NEAR(g_prefs.margins[0], c.storedTop, 1e-9);
        EXPECT_NEAR(g_prefs.margins[1], c.storedLeft, 1e-9);
        if (*c.warning)
            EXPECT_NE(LastMessage().find(c.warning), std::string::npos) << LastMessage();
        else
            EXPECT_EQ(LastMessage(), before);
        view->QvxCView::OnEndPrinting(&printer, nullptr);
        EXPECT_FALSE(view->IsPrinting());
        EXPECT_EQ(view->DrawDepth(), 0);
        EXPECT_NE(printer.GetSafeHdc(), nullptr); // the job's context is kept
    }
    standin::SetPrinterProfile({});
}

TEST_F(ViewTest, ResizingToNothingKeepsOnePixelAndCtrlIsTracked) {
    // The messages are sent straight to the view, so the sizes tested do not depend on the real
    // window.
    view->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(0, 0));
    EXPECT_EQ(view->ClientWidth(), 1);
    EXPECT_EQ(view->ClientHeight(), 1);
    view->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
    EXPECT_EQ(view->ClientWidth(), 300);
    EXPECT_EQ(view->ClientHeight(), 200);
    view->SendMessage(WM_KEYDOWN, VK_CONTROL, 0);
    EXPECT_EQ(view->ctrlHeld, 1);
    view->SendMessage(WM_KEYUP, VK_CONTROL, 0);
    EXPECT_EQ(view->ctrlHeld, 0);
    // A message without a handler falls through to the default answer of 0.
    EXPECT_EQ(view->SendMessage(WM_USER, 0, 0), 0);
}

TEST_F(ViewTest, TreeMetricsFollowTheSpacingPercentagesOfTheFont) {
    const int32_t spacing[4] = {150, 50, 20, 40};
    // The four percentages are box height, connector size, horizontal and vertical spacing. The
    // first is taken of the whole line with its leading, the others of the text height alone.
    std::copy(spacing, spacing + 4, g_prefs.treeSpacing);
    view->MeasureLabels(false);
    view->BeginDraw(nullptr, false);
    int height = view->textHeight, line = view->textHeight + view->externalLeading;
    view->EndDraw(false);
    // With a height of 6 or more, even the 20 percent spacing comes to at least one unit.
    ASSERT_GT(height, 5);
    // Results are cut, not rounded: a text height of 16 without leading gives a box of 24, a
    // connector of 8 and spacings of 3 and 6.
    EXPECT_EQ(view->metrics.boxHeight, line * 3 / 2);
    EXPECT_EQ(view->metrics.connectorSize, height / 2);
    EXPECT_EQ(view->metrics.horizontalSpacing, static_cast<int>(0.2 * height));
    EXPECT_EQ(view->metrics.verticalSpacing, static_cast<int>(0.4 * height));
    // " . . . " is wider than "A"; every label has at least the half height of room.
    EXPECT_GT(view->metrics.labelWidths[8], view->metrics.labelWidths[1]);
    EXPECT_GT(view->metrics.labelWidths[1], height / 2);
    EXPECT_EQ(view->DrawDepth(), 0);
}

} // namespace
} // namespace shell_test
