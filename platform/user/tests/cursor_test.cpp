// Cursors, the caret, system colours and metrics.
#include "user_test.h"

using namespace usertest;

namespace {

// Exercises cursors, the system combo bitmap, the caret and the system colours through the Win32
// calls, and compares the results with what the standin helpers report or with pixels read back
// from the screen. Windows whose pixels are read are borderless popups at (100, 100), so client
// point (x, y) is screen point (100 + x, 100 + y). Messages are pumped after a window is created,
// so it is painted before a pixel is read. Caret blinking follows a clock that the test advances
// itself, not real time.
class Cursors : public UserTest {};

TEST_F(Cursors, StandardCursorsAreSharedAndSetCursorReturnsThePrevious) {
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
    EXPECT_EQ(standin::StandardCursorId(wait), 32514u);
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(wait), arrow);
    EXPECT_EQ(GetCursor(), wait);
    EXPECT_TRUE(DestroyCursor(wait)); // shared: stays usable
    EXPECT_EQ(standin::StandardCursorId(wait), 32514u);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
    // ShowCursor keeps a count and the cursor shows while it is 0 or more: hiding takes 0 to -1,
    // showing brings it back to 0. The two calls must balance, or the cursor stays hidden.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_FALSE(standin::CursorShown());
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_TRUE(standin::CursorShown());
}

TEST_F(Cursors, TheSystemComboArrowPictureIsTheDropButton) {
    HBITMAP combo = LoadBitmapA(nullptr, MAKEINTRESOURCEA(OBM_COMBO));
    ASSERT_NE(combo, nullptr);
    BITMAP bm{};
    ASSERT_TRUE(GetObjectA(combo, sizeof bm, &bm));
    EXPECT_EQ(bm.bmWidth, GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(bm.bmHeight, GetSystemMetrics(SM_CYVSCROLL));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, combo);
    // Counts the pixels in the button text colour, which are the arrow itself, without fixing its
    // exact shape.
    int dark = 0;
    for (int y = 0; y < bm.bmHeight; ++y)
        for (int x = 0; x < bm.bmWidth; ++x)
            dark += GetPixel(dc, x, y) == GetSysColor(COLOR_BTNTEXT);
    EXPECT_GT(dark, 4) << "the arrow shows";
    // Four pixels above the middle is plain button face, so the arrow has to be small and centred,
    // not a filled block.
    EXPECT_EQ(GetPixel(dc, bm.bmWidth / 2, bm.bmHeight / 2 - 4), GetSysColor(COLOR_BTNFACE));
    // The bitmap must leave the DC before it is deleted; GDI does not delete a bitmap that is
    // still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(combo);
    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
}

TEST_F(Cursors, ResourceAndMadeCursorsKeepTheirPictures) {
    HCURSOR c = LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(300));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(300)), c) << "one picture per resource";
    standin::CursorImage img;
    ASSERT_TRUE(standin::CursorPicture(c, img));
    EXPECT_EQ(img.width, 32);
    EXPECT_EQ(img.hotX, 5);
    EXPECT_EQ(img.hotY, 7);
    // Reads one pixel of a 32-pixel-wide mask: 4 bytes a row, leftmost pixel in the top bit. For
    // (5, 5) that is byte 5 * 4 + 0 = 20, shifted right by 7 - 5 = 2.
    auto bit = [&](const std::vector<uint8_t>& rows, int x, int y) {
        return (rows[y * 4 + x / 8] >> (7 - x % 8)) & 1;
    };
    // The two masks work together: AND 1 with XOR 0 keeps the background, AND 0 with XOR 0 gives
    // black, AND 0 with XOR 1 gives white.
    EXPECT_EQ(bit(img.andBits, 0, 0), 1) << "transparent outside the square";
    EXPECT_EQ(bit(img.andBits, 3, 3), 0);
    EXPECT_EQ(bit(img.xorBits, 3, 3), 0) << "black edge";
    EXPECT_EQ(bit(img.xorBits, 5, 5), 1) << "white middle";
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(c, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 5u);

    // Drawn on the screen: the square shows, the rest lets the background through.
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, {100, 100, 200, 200});
    standin::PumpMessages();
    HDC dc = GetDC(w);
    DrawIcon(dc, 0, 0, c);
    ReleaseDC(w, dc);
    // The picture's corner lands on the point given to DrawIcon; the hot spot (5, 7) is not
    // subtracted.
    EXPECT_EQ(standin::ScreenPixel(100 + 3, 100 + 3), RGB(0, 0, 0));
    EXPECT_EQ(standin::ScreenPixel(100 + 5, 100 + 5), RGB(255, 255, 255));
    EXPECT_EQ(standin::ScreenPixel(100 + 20, 100 + 20), GetSysColor(COLOR_WINDOW));

    BYTE andPlane[2 * 2] = {0x0F, 0xFF, 0x0F, 0xFF}; // rows of 16 pixels
    // In both rows AND 0x0F makes the first four pixels opaque. XOR 0xF0 turns them white in the
    // first row, and 0x00 leaves them black in the second.
    BYTE xorPlane[2 * 2] = {0xF0, 0x00, 0x00, 0x00};
    HCURSOR made = CreateCursor(nullptr, 1, 1, 16, 2, andPlane, xorPlane);
    ASSERT_TRUE(standin::CursorPicture(made, img));
    EXPECT_EQ(img.andBits, (std::vector<uint8_t>{0x0F, 0xFF, 0x0F, 0xFF}));
    EXPECT_EQ(img.xorBits, (std::vector<uint8_t>{0xF0, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(DestroyCursor(made));
    // A made cursor is gone after the first call, unlike the shared one, which survives
    // DestroyCursor.
    EXPECT_FALSE(DestroyCursor(made));
}

TEST_F(Cursors, CaretInvertsAndBlinksOnTheClock) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, {100, 100, 200, 200});
    standin::PumpMessages();
    ASSERT_TRUE(CreateCaret(w, nullptr, 2, 10));
    SetCaretPos(10, 10);
    EXPECT_EQ(standin::ScreenPixel(110, 110), GetSysColor(COLOR_WINDOW)) << "a new caret is hidden";
    ShowCaret(w);
    // The 2 by 10 caret at client (10, 10) has its top left pixel at screen (110, 110), the one
    // read throughout.
    EXPECT_EQ(standin::ScreenPixel(110, 110), RGB(0, 0, 0)) << "white inverted";
    standin::AdvanceAndPump(GetCaretBlinkTime(), 10);
    EXPECT_EQ(standin::ScreenPixel(110, 110), RGB(255, 255, 255)) << "blinked off";
    standin::AdvanceAndPump(GetCaretBlinkTime(), 10);
    EXPECT_EQ(standin::ScreenPixel(110, 110), RGB(0, 0, 0));
    // Painting takes the caret off the screen and puts it back.
    InvalidateRect(w, nullptr, TRUE);
    standin::PumpMessages();
    EXPECT_EQ(standin::ScreenPixel(110, 110), RGB(0, 0, 0));
    HideCaret(w);
    EXPECT_EQ(standin::ScreenPixel(110, 110), RGB(255, 255, 255));
    POINT p;
    GetCaretPos(&p);
    EXPECT_EQ(p.x, 10);
    EXPECT_TRUE(DestroyCaret());
    EXPECT_FALSE(DestroyCaret());
}

TEST_F(Cursors, SystemColoursChangeAndTopLevelWindowsHearOfIt) {
    HWND w = Top();
    standin::PumpMessages();
    DWORD face = GetSysColor(COLOR_BTNFACE);
    INT index = COLOR_BTNFACE;
    COLORREF red = RGB(255, 0, 0);
    // Drops what creating the window logged, so the single WM_SYSCOLORCHANGE counted below comes
    // from SetSysColors.
    Log().clear();
    SetSysColors(1, &index, &red);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), red);
    LOGBRUSH lb{};
    GetObjectA(GetSysColorBrush(COLOR_BTNFACE), sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, red);
    EXPECT_EQ(Messages({WM_SYSCOLORCHANGE}, w).size(), 1u);
    // Puts the saved face colour back, so the red does not outlast the test.
    SetSysColors(1, &index, &face);
    EXPECT_EQ(GetSystemMetrics(SM_DBCSENABLED), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19);
    RECT work;
    EXPECT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.right, 1280);
}

} // namespace
