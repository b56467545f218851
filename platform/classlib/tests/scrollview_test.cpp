// A scroll view: bars over the total size, the scroll codes moving by line and page within the
// range, and drawing shifted by the position.
#include "classlib/docview.h"
#include "classlib/gdiobj.h"

#include <gtest/gtest.h>

namespace {

class Canvas : public CScrollView {
  public:
    CPoint originSeen;
    void OnDraw(CDC* pDC) override { originSeen = pDC->GetViewportOrg(); }
};

TEST(ClasslibScrollView, BarsCodesAndDrawingOrigin) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr));
    auto* view = new Canvas; // deletes itself with its window
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, CRect(0, 0, 100, 100),
                             &parent, 1));
    view->SetScrollSizes(MM_TEXT, CSize(400, 300), CSize(50, 40), CSize(5, 4));
    CRect client;
    view->GetClientRect(&client);
    int low = 0, high = 0;
    view->GetScrollRange(SB_VERT, &low, &high);
    EXPECT_EQ(high, 299);

    struct {
        UINT code;
        UINT pos;
        LONG want;
    } cases[] = {
        {SB_LINEDOWN, 0, 4}, {SB_PAGEDOWN, 0, 44}, {SB_LINEUP, 0, 40}, {SB_THUMBPOSITION, 123, 123},
        {SB_BOTTOM, 0, -1},  {SB_PAGEDOWN, 0, -1}, {SB_TOP, 0, 0},     {SB_LINEUP, 0, 0},
    };
    for (auto& c : cases) {
        view->SendMessage(WM_VSCROLL, MAKEWPARAM(c.code, c.pos));
        LONG want = c.want < 0 ? 300 - client.Height() : c.want; // -1: the last position
        EXPECT_EQ(view->GetScrollPosition().y, want) << c.code;
    }
    view->ScrollToPosition(CPoint(30, 20));
    EXPECT_EQ(view->GetDeviceScrollPosition(), CPoint(30, 20));
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    EXPECT_EQ(dc.GetViewportOrg(), CPoint(-30, -20));

    // A total that fits the window hides the bars and goes home.
    view->SetScrollSizes(MM_TEXT, CSize(20, 20));
    EXPECT_EQ(view->GetDeviceScrollPosition(), CPoint(0, 0));
    EXPECT_FALSE(view->GetStyle() & WS_VSCROLL);
    parent.DestroyWindow();
}

} // namespace
