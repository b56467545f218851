// Opening and closing palette contexts for the colour controls: the classes, the shared
// resources of each context, the paint-area images and the companion check box.
#include "colour_test.h"
#include "colourgrid.h"
#include "commonlib.h"
#include "palfile.h"

#include <cstring>

namespace {

using ColourUiTest = ColourCtlTest;

// Window classes are looked up by name and module together, so the query has to use the module the
// controls are created with.
bool Registered(const char* name) {
    WNDCLASSA wc = {};
    return GetClassInfoA(LibResourceModule, name, &wc) != 0;
}

// The classes that must exist as long as one context is open.
const char* const kClassNames[] = {kPalListClass, kColorCtrlClass, kPaintAreaClass, kOnscreenPalClass,
                                   kFixPaletteClass};

TEST_F(ColourUiTest, OpensCountAndTheLastCloseRemovesTheClasses) {
    // The open count is shared by the whole process. A context left open by an earlier test would
    // upset every count below, so the test stops here if it is not 0.
    ASSERT_EQ(ColorUiOpenCount(), 0);
    PaletteContext* a = Open();
    ASSERT_NE(a, nullptr);
    PaletteContext* b = Open();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ColorUiOpenCount(), 2);
    EXPECT_EQ(CommonLibUseCount(), 1) << "the common library is started once";
    EXPECT_NE(ColorUiDragCursor(), nullptr);
    Close(a);
    EXPECT_EQ(ColorUiOpenCount(), 1);
    // One context is still open, so the first close must leave all the classes in place.
    for (const char* name : kClassNames)
        EXPECT_TRUE(Registered(name)) << name;
    Close(b);
    EXPECT_EQ(ColorUiOpenCount(), 0);
    EXPECT_EQ(CommonLibUseCount(), 0);
    EXPECT_EQ(ColorUiDragCursor(), nullptr);
    for (const char* name : kClassNames)
        EXPECT_FALSE(Registered(name)) << name;
    // Closing nothing is ignored.
    ColorUiClosePalette(nullptr);
}

TEST_F(ColourUiTest, EachContextCarriesAScreenADrawingContextAndTwoWhitePaintAreas) {
    // The caller's screen description is the context's and is freed by the close (the leak
    // checker of the sanitiser build sees a miss).
    ScreenInfo* screen = ScreenInfoCreate();
    ASSERT_NE(screen, nullptr);
    PaletteContext* context = Open(screen);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->screen, screen);
    // Opening also connects the caller's screen description to the context's own colour
    // conversion.
    EXPECT_EQ(screen->correction, context->conversion);
    ColorUiShared* shared = ColorUiSharedOf(context);
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(shared->draw, nullptr);
    // Dialog units: a quarter of the base width across and an eighth of the base height down. With
    // base units of 8 x 16, the main area is 8 * 90 / 4 = 180 by 16 * 61 / 8 = 122 pixels and the
    // rollup area 148 by 144.
    const LONG units = GetDialogBaseUnits();
    ASSERT_NE(shared->paintArea, nullptr);
    ASSERT_NE(shared->rollupPaintArea, nullptr);
    EXPECT_EQ(shared->paintArea->width, LOWORD(units) * 90 / 4);
    EXPECT_EQ(shared->paintArea->height, HIWORD(units) * 61 / 8);
    EXPECT_EQ(shared->rollupPaintArea->width, LOWORD(units) * 74 / 4);
    EXPECT_EQ(shared->rollupPaintArea->height, HIWORD(units) * 72 / 8);
    // No bitmap file: both images white.
    for (RasterImage* image : {shared->paintArea, shared->rollupPaintArea})
        for (uint32_t i = 0; i < image->pixelBytes; i += 997)
            ASSERT_EQ(image->pixels[i], 255);
    EXPECT_EQ(shared->extra[0], nullptr);
    Close(context);
}

// A 24-bit bitmap: the left half red, the right half blue, written field by field.
void WriteBmp(const std::string& path, int width, int height) {
    // Bitmap rows are padded to a multiple of four bytes: 61 pixels take 183 bytes and a stride of
    // 184, while the 60 used below take 180 and need no padding.
    const int stride = (width * 3 + 3) / 4 * 4;
    std::string bytes = "BM";
    // Writes the lowest byte first, as the bitmap format wants: 7254, the file size for 60 x 40,
    // becomes 56 1C 00 00 in hexadecimal.
    auto put32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes.push_back(char((v >> (8 * k)) & 0xFF));
    };
    auto put16 = [&](uint16_t v) {
        bytes.push_back(char(v & 0xFF));
        bytes.push_back(char(v >> 8));
    };
    // The pixels start at byte 54, after a file header of 14 bytes and an information header of
    // 40.
    put32(54 + stride * height);
    put32(0);
    put32(54);
    put32(40);
    put32(width);
    // A positive height means that rows are stored from the bottom up. All rows here are equal, so
    // the order cannot affect the picture.
    put32(height);
    put16(1);
    put16(24);
    for (int k = 0; k < 6; ++k)
        put32(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            // Pixels are stored blue, green, red. The explicit length of 3 is needed because a
            // zero byte would otherwise end the string early and the red pixel would come out
            // empty.
            bytes += left ? std::string("\x00\x00\xFF", 3) : std::string("\xFF\x00\x00", 3);
        }
        bytes.append(size_t(stride - width * 3), '\0');
    }
    // Binary mode keeps the stream from translating bytes that happen to look like line ends.
    std::ofstream(standin::HostPath(path), std::ios::binary) << bytes;
}

TEST_F(ColourUiTest, TheConfiguredPaintAreaBitmapFillsTheImageScaledToFit) {
    WriteBmp("C:\\colour\\mine.bmp", 60, 40);
    // The setting has to be in place before Open, which loads the paint-area images.
    WriteIni("PaintArea=C:\\colour\\mine.bmp\n");
    PaletteContext* context = Open();
    ASSERT_NE(context, nullptr);
    RasterImage* image = ColorUiSharedOf(context)->paintArea;
    ASSERT_NE(image, nullptr);
    // The left edge shows the bitmap's red half, the right edge what lies right of it.
    const uint8_t* row = image->pixels + size_t(image->height / 2) * image->stride;
    EXPECT_EQ(row[2], 255);
    EXPECT_EQ(row[0], 0);
    // The last pixel of the row, not its last bytes, which could be padding.
    const uint8_t* last = row + size_t(image->width - 1) * 3;
    EXPECT_EQ(last[0], 255) << "blue at the right";
    EXPECT_EQ(last[2], 0);
    // The rollup image still has no file: white.
    EXPECT_EQ(ColorUiSharedOf(context)->rollupPaintArea->pixels[0], 255);
    Close(context);
}

TEST_F(ColourUiTest, AskingForAPaintAreaFileShowsTheDialogAndReportsAFileThatCannotBeRead) {
    PaletteContext* context = Open();
    ASSERT_NE(context, nullptr);
    std::ofstream(standin::HostPath("C:\\colour\\bad.bmp")) << "not a bitmap";
    int dialogs = 0;
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        ++dialogs;
        // Plays the user: enters the file name in the dialog's field and presses OK.
        SetDlgItemTextA(d.dialog, 0x480, "C:\\colour\\bad.bmp");
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    });
    // Opening the context may already have shown boxes, so only those after this count are
    // examined.
    const size_t boxes = standin::ShownBoxes().size();
    RasterImage* image = ColorUiSharedOf(context)->paintArea;
    // The image is white, so a 7 in its first byte marks it: a failed load that cleared or
    // refilled the pixels would wipe the mark out.
    image->pixels[0] = 7;
    // No file name and a last argument of 1 make the function ask for the file. The result 0
    // reports that nothing was loaded.
    EXPECT_EQ(ColorUiLoadPaintArea(context, nullptr, 1), 0);
    EXPECT_EQ(dialogs, 1);
    int told = 0;
    // Adds one for each box with exactly this text. Other boxes do not matter, but the message
    // must appear once and not twice.
    for (size_t i = boxes; i < standin::ShownBoxes().size(); ++i)
        told +=
            standin::ShownBoxes()[i].text == "The file C:\\colour\\bad.bmp is not a bitmap that can be read.";
    EXPECT_EQ(told, 1);
    EXPECT_EQ(image->pixels[0], 7) << "the image stays as it was";
    Close(context);
}

TEST_F(ColourUiTest, BigPaletteDoublesTheStripButtonsLessTheirBorders) {
    PaletteContext* context = Open();
    EXPECT_EQ(ColorUiStripButtonSize().cx, GetSystemMetrics(SM_CXHSCROLL));
    EXPECT_EQ(ColorUiStripButtonSize().cy, GetSystemMetrics(SM_CYHSCROLL));
    Close(context);
    // The button size is worked out when a context is opened, so the first one is closed before
    // the setting changes. A scroll bar of 17 pixels with a border of 1 gives 2 * (17 - 1) = 32.
    InstallMainIni("[Config]\nBigPalette=1\n");
    context = Open();
    EXPECT_EQ(ColorUiStripButtonSize().cx,
              2 * (GetSystemMetrics(SM_CXHSCROLL) - GetSystemMetrics(SM_CXBORDER)));
    EXPECT_EQ(ColorUiStripButtonSize().cy,
              2 * (GetSystemMetrics(SM_CYHSCROLL) - GetSystemMetrics(SM_CYBORDER)));
    Close(context);
}

// A global, because a window procedure is a plain function and cannot reach the test's own
// variables.
int g_checkNotices = 0;

// Counts the check box's notices and passes every message on, so the control still reacts as
// usual.
LRESULT CALLBACK CountingControlProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kColorCtrlCheckChanged) ++g_checkNotices;
    return ColorCtrlWndProc(h, m, wp, lp);
}

TEST_F(ColourUiTest, TheNamesCheckBoxChecksLikeAnyOtherAndTellsItsControlOnEachRelease) {
    PaletteContext* context = Open();
    ASSERT_NE(context, nullptr);
    AddCustom(context, 20);
    HWND control = MakeControl(context, 300, 200, 160);
    ASSERT_NE(control, nullptr);
    ColorGridConfig config = {};
    config.context = context;
    config.paletteKind = 5;
    config.selected = -1;
    config.firstVisible = -1;
    config.namesCheckBox = 1;
    ASSERT_EQ(ColorCtrlSetKind(host, 300, 4, &config), 1);
    ColorCtrlState* s = ColorCtrlStateOf(control);
    ASSERT_NE(s->checkBox, nullptr);
    // The box is a sibling of the control, not its child; the window property is what leads from
    // the box back to the control it serves.
    EXPECT_EQ(GetParent(s->checkBox), host);
    EXPECT_EQ(GetPropA(s->checkBox, "CTRLPROP"), control);
    char text[32] = {};
    GetWindowTextA(s->checkBox, text, sizeof text);
    EXPECT_STREQ(text, "Names");
    EXPECT_EQ(s->grid.listMode, 0);
    UpdateWindow(host);

    RECT r;
    GetClientRect(s->checkBox, &r);
    // The counting procedure is put in only after the control is set up, so the count covers the
    // clicks alone.
    SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingControlProc));
    g_checkNotices = 0;
    // The first click checks the box and turns the list mode on, the second undoes both. Two
    // rounds also show that a notice comes for unchecking as well.
    for (int round = 1; round <= 2; ++round) {
        standin::ClickWindow(s->checkBox, 5, r.bottom / 2);
        standin::PumpMessages();
        EXPECT_EQ(g_checkNotices, round) << "one notice per release";
        EXPECT_EQ(SendMessageA(s->checkBox, BM_GETCHECK, 0, 0), round == 1 ? BST_CHECKED : BST_UNCHECKED);
        EXPECT_EQ(s->grid.listMode, round == 1 ? 1 : 0) << "the control re-read the check state";
    }
    // Another kind drops the check box.
    HWND box = s->checkBox;
    ASSERT_EQ(ColorCtrlSetKind(host, 300, 1, nullptr), 1);
    EXPECT_FALSE(IsWindow(box));
    // The controls go before the context they are attached to. Clearing host keeps later code from
    // using a destroyed window.
    DestroyWindow(host);
    host = nullptr;
    Close(context);
}

} // namespace
