// The 3-D look: pixel-exact edges, the button bitmap cache and its recolouring, images in
// rectangles; the shared dialog font, brushes and the forwarding to CTL3D32.
#include "foundation_test.h"
#include "look3d.h"
#include "rdlutils.h"

#include "win32/win32.h"

#include <string>
#include <vector>

namespace {

constexpr UINT kButtonBitmap = 300;
constexpr COLORREF kUntouched = RGB(255, 0, 255);

// A memory context on a 32-bit bitmap filled with a colour no drawing uses.
class Canvas {
  public:
    Canvas(int w, int h) : dc(CreateCompatibleDC(nullptr)) {
        HDC screen = GetDC(nullptr);
        bitmap_ = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(dc, bitmap_);
        HBRUSH brush = CreateSolidBrush(kUntouched);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }
    ~Canvas() {
        SelectObject(dc, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    HDC dc;

  private:
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

// One letter per pixel of a row: F face, S shadow, H highlight, K frame, T text, . untouched.
std::string Row(const Canvas& c, int y, int from, int to) {
    std::string out;
    for (int x = from; x < to; x++) {
        COLORREF p = c.At(x, y);
        char ch = '?';
        if (p == kUntouched)
            ch = '.';
        else if (p == GetSysColor(COLOR_BTNFACE))
            ch = 'F';
        else if (p == GetSysColor(COLOR_BTNSHADOW))
            ch = 'S';
        else if (p == GetSysColor(COLOR_BTNHIGHLIGHT))
            ch = 'H';
        else if (p == GetSysColor(COLOR_WINDOWFRAME))
            ch = 'K';
        else if (p == GetSysColor(COLOR_BTNTEXT))
            ch = 'T';
        out += ch;
    }
    return out;
}

std::vector<std::string> Rows(const Canvas& c, int w, int h) {
    std::vector<std::string> rows;
    for (int y = 0; y < h; y++)
        rows.push_back(Row(c, y, 0, w));
    return rows;
}

} // namespace

class Look3dTest : public FoundationTest {
  protected:
    void SetUp() override {
        FoundationTest::SetUp();
        for (int i = 0; i < kColors; i++)
            saved_[i] = GetSysColor(kIds[i]);
        // Distinct colours so each letter of a row names one.
        SetColors(RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 64));
        cache = Look3dInit(LibResourceModule);
        ASSERT_NE(cache, 0u);
    }
    void TearDown() override {
        Look3dTerm(cache);
        SetSysColors(kColors, kIds, saved_);
        FoundationTest::TearDown();
    }
    static void SetColors(COLORREF face, COLORREF shadow, COLORREF highlight, COLORREF text, COLORREF frame) {
        const COLORREF values[kColors] = {face, shadow, highlight, text, frame};
        SetSysColors(kColors, kIds, values);
    }
    static constexpr int kColors = 5;
    static constexpr int kIds[kColors] = {COLOR_BTNFACE, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, COLOR_BTNTEXT,
                                          COLOR_WINDOWFRAME};
    COLORREF saved_[kColors] = {};
    Look3dCache cache = 0;
};

TEST_F(Look3dTest, EdgesAreDrawnPixelExact) {
    struct Case {
        UINT flags;
        std::vector<std::string> rows;
        RECT inner;
    };
    const Case cases[] = {
        {0, {"HHHHHK", "HFFFSK", "HFFFSK", "HFFFSK", "HSSSSK", "KKKKKK"}, {2, 2, 4, 4}},
        // Latched: sunken with a normal face, the inner area moved by one pixel.
        {kLook3dLatched, {"KKKKKH", "KSSSFH", "KSFFFH", "KSFFFH", "KFFFFH", "HHHHHH"}, {3, 3, 5, 5}},
        // Pressed: the face and the inner light edge in the shadow colour, the dark edge in the frame colour.
        {kLook3dPressed, {"KKKKKH", "KKKKSH", "KKSSSH", "KKSSSH", "KSSSSH", "HHHHHH"}, {3, 3, 5, 5}},
        // Pressed without the shadow fill looks latched.
        {kLook3dPressed | kLook3dNoShadowFill,
         {"KKKKKH", "KSSSFH", "KSFFFH", "KSFFFH", "KFFFFH", "HHHHHH"},
         {3, 3, 5, 5}},
        // The outer frame leaves its corners in the fill colour unless asked to keep them.
        {kLook3dOuterFrame,
         {"FKKKKKKF", "KHHHHHKK", "KHFFFSKK", "KHFFFSKK", "KHFFFSKK", "KHSSSSKK", "KKKKKKKK", "FKKKKKKF"},
         {3, 3, 5, 5}},
        {kLook3dOuterFrame | kLook3dFrameCorners,
         {"KKKKKKKK", "KHHHHHKK", "KHFFFSKK", "KHFFFSKK", "KHFFFSKK", "KHSSSSKK", "KKKKKKKK", "KKKKKKKK"},
         {3, 3, 5, 5}},
    };
    for (const Case& c : cases) {
        const int size = static_cast<int>(c.rows.size());
        Canvas canvas(size + 2, size + 2);
        RECT rect{0, 0, size, size}, inner{};
        Look3dDrawEdges(canvas.dc, &rect, &inner, c.flags);
        EXPECT_EQ(Rows(canvas, size, size), c.rows) << "flags " << c.flags;
        EXPECT_EQ(Row(canvas, size, 0, size + 1), std::string(size + 1, '.'));
        EXPECT_TRUE(EqualRect(&inner, &c.inner)) << inner.left << "," << inner.top << " flags " << c.flags;
    }
}

TEST_F(Look3dTest, ArrowsAreCentredTrianglesAndDisabledOnesEmbossed) {
    Canvas canvas(12, 12);
    RECT area{0, 0, 9, 5};
    Look3dDrawArrow(canvas.dc, &area, kLook3dArrowDown);
    // Four lines (half the width), the base of seven pixels at the top.
    const std::vector<std::string> down = {".TTTTTTT.", "..TTTTT..", "...TTT...", "....T....", "........."};
    EXPECT_EQ(Rows(canvas, 9, 5), down);

    Canvas disabled(8, 8);
    RECT up{0, 0, 5, 3};
    Look3dDrawArrow(disabled.dc, &up, kLook3dArrowUp | kLook3dDisabled);
    // Shadow over a highlight copy one pixel down and right.
    const std::vector<std::string> embossed = {"..S...", ".SSS..", "..HHH.", "......"};
    EXPECT_EQ(Rows(disabled, 6, 4), embossed);
}

TEST_F(Look3dTest, SmallBitmapsAreDrawnTwiceAsLargeAndCentred) {
    Canvas canvas(40, 40);
    RECT rect{0, 0, 40, 40};
    Look3dDrawBitmapInRect(cache, canvas.dc, &rect, kButtonBitmap, 0, 0, 0, 0, 0);
    // The 16 x 16 image covers (4, 4)-(36, 36): its face border, black frame, grey inside, one
    // white pixel doubled; the red pixel is no grey and keeps its colour.
    EXPECT_EQ(canvas.At(3, 20), kUntouched);
    EXPECT_EQ(canvas.At(36, 20), kUntouched);
    EXPECT_EQ(Row(canvas, 4, 4, 36), std::string(32, 'F'));
    EXPECT_EQ(Row(canvas, 8, 4, 14), "FFFFTTTTTT");
    EXPECT_EQ(Row(canvas, 12, 4, 18), "FFFFTTSSHHSSSS");
    EXPECT_EQ(Row(canvas, 13, 4, 18), "FFFFTTSSHHSSSS");
    EXPECT_EQ(canvas.At(14, 14), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(15, 15), RGB(255, 0, 0));

    // A 16 x 16 image in a 30 x 30 rectangle stays at its size.
    Canvas big(30, 30);
    RECT fits{0, 0, 30, 30};
    Look3dDrawBitmapInRect(cache, big.dc, &fits, kButtonBitmap, 0, 0, 0, 0, 0);
    EXPECT_EQ(Row(big, 9, 6, 12), ".FFTTT");
    EXPECT_EQ(big.At(12, 12), RGB(255, 0, 0));
}

TEST_F(Look3dTest, ColourChangesReloadCachedBitmaps) {
    Canvas canvas(16, 16);
    RECT rect{0, 0, 16, 16};
    ASSERT_TRUE(Look3dLoadBitmap(cache, kButtonBitmap));
    Look3dDrawBitmapInRect(cache, canvas.dc, &rect, kButtonBitmap, 0, 0, 0, 0, 0);
    EXPECT_EQ(canvas.At(0, 0), RGB(192, 192, 192));
    EXPECT_EQ(canvas.At(6, 6), RGB(128, 128, 128));

    SetColors(RGB(10, 200, 30), RGB(60, 70, 80), RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 64));
    Look3dDrawBitmapInRect(cache, canvas.dc, &rect, kButtonBitmap, 0, 0, 0, 0, 0);
    EXPECT_EQ(canvas.At(0, 0), RGB(10, 200, 30));
    EXPECT_EQ(canvas.At(6, 6), RGB(60, 70, 80));

    // Freed and unknown bitmaps draw nothing and stay out of the cache.
    Look3dFreeBitmap(cache, kButtonBitmap);
    EXPECT_FALSE(Look3dLoadBitmap(cache, 999));
    Canvas empty(16, 16);
    Look3dDrawBitmapInRect(cache, empty.dc, &rect, 999, 0, 0, 0, 0, 0);
    EXPECT_EQ(empty.At(0, 0), kUntouched);
    EXPECT_EQ(Look3dGetModule(cache), LibResourceModule);
}

TEST_F(Look3dTest, PressedAndDisabledIsSunkenWithNormalFaceAndEmbossedImage) {
    Canvas canvas(24, 24);
    RECT rect{0, 0, 24, 24};
    Look3dDrawBitmapButton(cache, canvas.dc, &rect, kButtonBitmap, 0, 0, 0, 0,
                           kLook3dPressed | kLook3dDisabled);
    // Sunken edges, normal face.
    EXPECT_EQ(Row(canvas, 0, 0, 4), "KKKK");
    EXPECT_EQ(Row(canvas, 1, 0, 4), "KSSS");
    EXPECT_EQ(Row(canvas, 23, 0, 4), "HHHH");
    // The inner area (3, 3)-(23, 23) holds the 16 x 16 image at (5, 5): the black frame at
    // image (2, 2) becomes shadow with a highlight one pixel down and right; face, highlight
    // and white pixels of the image stay face.
    EXPECT_EQ(Row(canvas, 7, 5, 21), "FFSSSSSSSSSSSSFF");
    EXPECT_EQ(Row(canvas, 8, 5, 21), "FFSSSSSSSSSSSSHF");
    // The white pixel gets no shadow, only its grey neighbour's highlight; the red one is shadow.
    EXPECT_EQ(canvas.At(9, 9), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(canvas.At(10, 10), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(canvas.At(4, 4), GetSysColor(COLOR_BTNFACE));

    // Pressed alone: sunken with the shadow face, the image's face pixels in the shadow colour.
    Canvas pressed(24, 24);
    Look3dDrawBitmapButton(cache, pressed.dc, &rect, kButtonBitmap, 0, 0, 0, 0, kLook3dPressed);
    EXPECT_EQ(pressed.At(5, 5), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(pressed.At(7, 7), GetSysColor(COLOR_BTNTEXT));
}

TEST_F(Look3dTest, PatternBrushIsACheckerboardOfFaceAndHighlight) {
    HBRUSH brush = Look3dMakePatternBrush();
    ASSERT_NE(brush, nullptr);
    Canvas canvas(4, 2);
    RECT all{0, 0, 4, 2};
    FillRect(canvas.dc, &all, brush);
    EXPECT_EQ(Row(canvas, 0, 0, 4), "FHFH");
    EXPECT_EQ(Row(canvas, 1, 0, 4), "HFHF");
}

// --- shared dialog resources -----------------------------------------------------------------

class DialogResources : public FoundationTest {
  protected:
    void TearDown() override {
        DlgResTerm();
        standin::SetCtl3dPresent(true);
        FoundationTest::TearDown();
    }
};

TEST_F(DialogResources, FontIsTheTemplatesAtNormalWeightWithItsCharacterSize) {
    int w = -1, h = -1;
    EXPECT_EQ(DlgGetCharSize(&w, &h), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(DlgResInit(), 1);
    LOGFONTA font{};
    ASSERT_EQ(GetObjectA(DlgGetFont(), sizeof font, &font), static_cast<int>(sizeof font));
    EXPECT_EQ(font.lfWeight, 400);
    EXPECT_STREQ(font.lfFaceName, "Arial");
    EXPECT_EQ(DlgGetCharSize(&w, &h), 1);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, w);
    EXPECT_EQ(DlgGetCharHeight(), h);
    LOGBRUSH face{};
    ASSERT_TRUE(GetObjectA(DlgGetFaceBrush(), sizeof face, &face));
    EXPECT_EQ(face.lbColor, GetSysColor(COLOR_BTNFACE));
    EXPECT_NE(DlgGetPatternBrush(), nullptr);
    EXPECT_NE(DlgGetShadowBrush(), nullptr);
    EXPECT_NE(DlgGetHighlightBrush(), nullptr);
    DlgResTerm();
    EXPECT_EQ(DlgGetCharSize(&w, &h), 0);
    EXPECT_EQ(DlgGetFont(), nullptr);
}

TEST_F(DialogResources, ApplyFontReachesEveryWindowAndColoursGoThroughCtl3d) {
    DlgResInit();
    HWND dialog =
        CreateWindowExA(0, "STATIC", "d", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND child = CreateWindowExA(0, "BUTTON", "b", WS_CHILD, 0, 0, 10, 10, dialog, nullptr, nullptr, nullptr);
    HWND grandchild =
        CreateWindowExA(0, "STATIC", "g", WS_CHILD, 0, 0, 5, 5, child, nullptr, nullptr, nullptr);
    DlgApplyFont(dialog, 0, FALSE);
    for (HWND w : {child, grandchild})
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0)), DlgGetFont());

    HDC dc = GetDC(dialog);
    const WPARAM wp = reinterpret_cast<WPARAM>(dc);
    // Not loaded yet: nothing is forwarded.
    EXPECT_EQ(DlgCtlColor3d(WM_CTLCOLORDLG, wp, 0, TRUE), nullptr);
    EXPECT_FALSE(DlgSubclassCtl3d(child));
    HMODULE ctl3d = LoadLibraryA("CTL3D32.DLL");
    ASSERT_NE(ctl3d, nullptr);
    EXPECT_EQ(DlgCtlColor3d(WM_CTLCOLORDLG, wp, 0, FALSE), nullptr);
    EXPECT_EQ(DlgCtlColor3d(WM_CTLCOLORDLG, wp, 0, TRUE), GetSysColorBrush(COLOR_3DFACE));
    EXPECT_TRUE(DlgSubclassCtl3d(child));
    DlgApplyFont(dialog, 0, TRUE);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0)), DlgGetFont());
    ReleaseDC(dialog, dc);
    FreeLibrary(ctl3d);
    DestroyWindow(dialog);
}

TEST_F(Look3dTest, TextButtonsWriteLeftInTheFaceAndPutTheGlyphAtTheRight) {
    DlgResInit();
    Canvas canvas(60, 20);
    RECT rect{0, 0, 60, 20};
    Look3dDrawTextButton(canvas.dc, &rect, kLook3dArrowDown, "Ab");
    DlgResTerm();
    // Inner area (2, 2)-(58, 18): text from x = 6 up to 12 pixels short of the right, the 8 x 8
    // glyph box at (46, 6)-(54, 14).
    auto inkIn = [&](int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; y++)
            for (int x = left; x < right; x++)
                n += canvas.At(x, y) == GetSysColor(COLOR_BTNTEXT);
        return n;
    };
    EXPECT_GT(inkIn(6, 2, 46, 18), 0);
    EXPECT_EQ(inkIn(2, 2, 6, 18), 0);
    EXPECT_EQ(inkIn(46, 6, 54, 14), 16); // four lines: 7 + 5 + 3 + 1
    EXPECT_EQ(inkIn(54, 2, 58, 18), 0);
    EXPECT_EQ(Row(canvas, 0, 0, 60), std::string(59, 'H') + "K");
}
