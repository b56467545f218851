// Common-control tests: the shared fixture, image lists and tab controls.
#include "comctl_test.h"

#include <algorithm>

namespace comctltest {
namespace {
// Builds the fixture behind the control tests and uses it for image lists and tabs. SetUp starts a
// manual clock and creates a parent window; ParentProc records that window's notifications,
// commands and scroll messages in heard and lets a test answer notifications through onNotify. A
// window procedure has no access to the fixture object, so this pointer links the two between
// SetUp and TearDown. Tests create controls with Make and check heard directly or through Codes.
ComCtlTest* g_current = nullptr;

LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Messages that arrive while CreateWindowExA is still running come before parent is assigned,
    // so creation traffic is not recorded.
    if (g_current && h == g_current->parent) {
        if (m == WM_NOTIFY) {
            auto* nm = reinterpret_cast<NMHDR*>(l);
            // Recorded before the handler runs, so a notification is listed whether or not the
            // test answers it.
            g_current->heard.push_back({m, w, nm->code, 0});
            LRESULT r = 0;
            // The handler's result counts only when it returns true; otherwise the message goes on
            // to DefWindowProcA.
            if (g_current->onNotify && g_current->onNotify(nm, r)) return r;
        }
        if (m == WM_COMMAND) g_current->heard.push_back({m, w, HIWORD(w), LOWORD(w)});
        if (m == WM_VSCROLL || m == WM_HSCROLL)
            g_current->heard.push_back({m, w, LOWORD(w), static_cast<short>(HIWORD(w))});
    }
    return DefWindowProcA(h, m, w, l);
}

BOOL CALLBACK Collect(HWND h, LPARAM l) {
    reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
    return TRUE;
}
} // namespace

void ComCtlTest::SetUp() {
    standin::SetManualClock(true, 100000);
    InitCommonControls();
    // The window class outlives a single test, so it is registered once per process. After a
    // failure the flag stays false and the next test tries again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        // A system colour index plus one is the Windows convention for naming a colour in place of
        // a brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = "ComCtlParent";
        registered = RegisterClassA(&wc) != 0;
    }
    g_current = this;
    parent = CreateWindowExA(0, "ComCtlParent", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 500, 400,
                             nullptr, nullptr, nullptr, nullptr);
}

void ComCtlTest::TearDown() {
    // The handles are collected first, so that no window is destroyed during the enumeration.
    // Destroying one can take its owned windows with it, in which case the later call for those
    // just fails.
    std::vector<HWND> tops;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&tops));
    for (HWND h : tops)
        DestroyWindow(h);
    standin::PumpMessages();
    standin::SetDialogResponder(nullptr);
    standin::SetTrackingResponder(nullptr);
    // Cleared only after the windows are gone and the queue is pumped, so ParentProc has a valid
    // fixture throughout.
    g_current = nullptr;
    standin::SetManualClock(false);
}

// Keeps the order of arrival, so tests can compare whole sequences.
std::vector<UINT> ComCtlTest::Codes(UINT msg) const {
    std::vector<UINT> out;
    for (const Heard& h : heard)
        if (h.msg == msg) out.push_back(h.code);
    return out;
}

// r holds edges, not a size: {10, 10, 310, 210} makes a control of 300 by 200 at (10, 10).
HWND ComCtlTest::Make(const char* cls, DWORD style, RECT r, int id, const char* text) {
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                           nullptr, nullptr);
}

namespace {

class ImageLists : public ComCtlTest {};

// Draws a row of images into one bitmap, filled with back. The dots differ in place, so a test can
// tell which image was drawn: with 8-pixel images, image 2 has its dot at x = 18, y = 2. The
// caller must delete the bitmap.
HBITMAP Strip(int images, int cx, int cy, COLORREF back, COLORREF dot) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, images * cx, cy);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, images * cx, cy};
    HBRUSH b = CreateSolidBrush(back);
    FillRect(mem, &all, b);
    DeleteObject(b);
    for (int i = 0; i < images; ++i)
        SetPixelV(mem, i * cx + i, i, dot); // image i has its dot at (i, i)
    // A bitmap still selected into a DC could not be used freely elsewhere, so it is taken out
    // before the DC goes.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return bmp;
}

TEST_F(ImageLists, MaskedImagesDrawOnlyTheirOpaquePixels) {
    // Room for four images at first; the two strips of three below make the list grow.
    HIMAGELIST il = ImageList_Create(8, 8, ILC_MASK | ILC_COLOR24, 4, 4);
    ASSERT_NE(il, nullptr);
    HBITMAP strip = Strip(3, 8, 8, RGB(255, 0, 255), RGB(0, 0, 255));
    EXPECT_EQ(ImageList_AddMasked(il, strip, RGB(255, 0, 255)), 0);
    // Adding returns the index of the first new image, which is 3 after the first strip filled 0
    // to 2.
    EXPECT_EQ(ImageList_AddMasked(il, strip, RGB(255, 0, 255)), 3);
    EXPECT_EQ(ImageList_GetImageCount(il), 6);
    int cx = 0, cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(il, &cx, &cy));
    EXPECT_EQ(cx, 8);
    HDC dc = GetDC(parent);
    RECT r{0, 0, 40, 40};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_TRUE(ImageList_Draw(il, 2, dc, 10, 10, ILD_TRANSPARENT));
    // Image 2 has its dot at (2, 2) and is drawn at (10, 10), so the dot lands on (12, 12).
    EXPECT_EQ(GetPixel(dc, 12, 12), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 11, 11), RGB(255, 255, 255)) << "the mask colour is transparent";
    ImageList_SetBkColor(il, RGB(0, 255, 0));
    ImageList_Draw(il, 0, dc, 20, 20, ILD_NORMAL);
    // With a background colour set, ILD_NORMAL fills the masked pixels. Image 0 has its dot at
    // (20, 20) here, so (21, 21) shows the background.
    EXPECT_EQ(GetPixel(dc, 21, 21), RGB(0, 255, 0));
    // Six images have the indexes 0 to 5, so 6 is the first invalid one.
    EXPECT_FALSE(ImageList_Draw(il, 6, dc, 0, 0, ILD_NORMAL));
    EXPECT_TRUE(ImageList_Remove(il, 0));
    EXPECT_EQ(ImageList_GetImageCount(il), 5);
    ReleaseDC(parent, dc);
    DeleteObject(strip);
    EXPECT_TRUE(ImageList_Destroy(il));
    EXPECT_FALSE(ImageList_Destroy(il));
    EXPECT_EQ(ImageList_GetImageCount(il), 0);
}

class Tabs : public ComCtlTest {};

TEST_F(Tabs, TabsWithImagesSitSideBySideAndChangesRepaintOnlyTheTabs) {
    HWND tab = Make(WC_TABCONTROLA, 0, {10, 10, 310, 210});
    HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR24, 2, 2);
    // 32 by 16 pixels make two images of 16. The content does not matter, as only the widths are
    // checked.
    HBITMAP strip = CreateBitmap(32, 16, 1, 32, nullptr);
    ImageList_Add(il, strip, nullptr);
    SendMessageA(tab, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(il));
    for (const char* t : {"General", "Text", "Colour"}) {
        TCITEMA item{};
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.pszText = const_cast<char*>(t);
        item.iImage = t[0] == 'T' ? 1 : 0;
        SendMessageA(tab, TCM_INSERTITEMA, 99, reinterpret_cast<LPARAM>(&item));
    }
    RECT a, b, c;
    SendMessageA(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&a));
    SendMessageA(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&b));
    SendMessageA(tab, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&c));
    EXPECT_EQ(b.left, a.right) << "the image's width counts in the place of the next tab";
    EXPECT_EQ(c.left, b.right);
    // Focus and selection changes leave the body (and the controls lying on it) alone.
    standin::PumpMessages();
    RECT dirty;
    SetFocus(tab);
    EXPECT_TRUE(GetUpdateRect(tab, &dirty, FALSE));
    // A changed tab is invalidated 2 pixels larger on each side and 2 more below, so the dirty
    // area may reach 4 pixels under the tab but no further.
    EXPECT_LE(dirty.bottom, a.bottom + 4);
    standin::PumpMessages();
    // This dirties both the old tab and the new one; the update rectangle spans the two, yet its
    // bottom stays the same.
    SendMessageA(tab, TCM_SETCURSEL, 2, 0);
    EXPECT_TRUE(GetUpdateRect(tab, &dirty, FALSE));
    EXPECT_LE(dirty.bottom, a.bottom + 4);
    standin::PumpMessages();
    // Detached first, so the control does not hold a destroyed list.
    SendMessageA(tab, TCM_SETIMAGELIST, 0, 0);
    ImageList_Destroy(il);
    DeleteObject(strip);
}

TEST_F(Tabs, ClicksAskBeforeChangingAndMessagesChangeSilently) {
    HWND tab = Make(WC_TABCONTROLA, 0, {10, 10, 310, 210});
    for (const char* t : {"General", "Text", "Colour"}) {
        TCITEMA item{};
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.pszText = const_cast<char*>(t);
        item.lParam = t[0];
        SendMessageA(tab, TCM_INSERTITEMA, 99, reinterpret_cast<LPARAM>(&item));
    }
    EXPECT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 0);
    // The previous selection is 0 because the first inserted tab selected itself.
    EXPECT_EQ(SendMessageA(tab, TCM_SETCURSEL, 2, 0), 0);
    // Neither the inserts nor the selection by message told the parent anything.
    EXPECT_TRUE(heard.empty());
    RECT r;
    SendMessageA(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    // The first click is refused, the second goes through.
    bool refuse = true;
    onNotify = [&](NMHDR* nm, LRESULT& result) {
        if (nm->code != TCN_SELCHANGING) return false;
        // True becomes a nonzero reply, which refuses the change. The lambda refers to refuse
        // itself, so setting it to false later lets the next click through.
        result = refuse;
        return true;
    };
    standin::ClickWindow(tab, r.left + 5, r.top + 5);
    standin::PumpMessages();
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 2);
    refuse = false;
    heard.clear();
    standin::AdvanceAndPump(1000);
    standin::ClickWindow(tab, r.left + 5, r.top + 5);
    standin::PumpMessages();
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 1);
    std::vector<UINT> codes = Codes(WM_NOTIFY);
    std::vector<UINT> want{TCN_SELCHANGING, TCN_SELCHANGE, NM_CLICK};
    // Only the last three codes are compared, so other notifications may come before them.
    // NM_CLICK is last because it follows the selection change.
    EXPECT_EQ(std::vector<UINT>(codes.begin() + (codes.size() - 3), codes.end()), want);
    TCITEMA item{};
    char buf[32] = {};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = buf;
    item.cchTextMax = sizeof buf;
    ASSERT_TRUE(SendMessageA(tab, TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item)));
    EXPECT_STREQ(buf, "Text");
    EXPECT_EQ(item.lParam, 'T');
    TCHITTESTINFO hit{{r.left + 2, r.top + 2}, 0};
    EXPECT_EQ(SendMessageA(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
    // The display area and the window rectangle convert both ways.
    RECT area{0, 0, 300, 200};
    SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    // The display area starts below the row of tabs.
    EXPECT_GT(area.top, r.bottom - 1);
    SendMessageA(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&area));
    // Converting back restores the original rectangle, here checked at its top and right.
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.right, 300);
    SendMessageA(tab, TCM_DELETEITEM, 1, 0);
    // The second click had made tab 1 current, and deleting the current tab leaves none selected.
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), -1);
    standin::PumpMessages();
}

} // namespace
} // namespace comctltest
