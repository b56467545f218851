// Drawing images into windows: what reaches GDI (the calls in the GDI journal, the bits of each
// band seen through a 32-bit memory bitmap), the background strips, the device context left as
// it was, and the pictures on the virtual screen at every display depth.
#include "display_test.h"

#include "clrcms.h"
#include "rasterop.h"

#include "win32/gdi_journal.h"
#include "win32/win32.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A memory DC over a top-down 32-bit DIB section: every bit handed to GDI is seen exactly.
class Canvas {
  public:
    // The negative height makes the section top-down, so bits_[0] is the top-left pixel, and 32
    // bits per pixel leave no padding between rows; At and Fill rely on both. The constructor ends
    // with 0x123456 everywhere, the colour the tests look for where nothing should have been
    // drawn.
    Canvas(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<uint32_t*>(bits);
        old_ = SelectObject(dc_, bitmap_);
        Fill(0x123456);
    }
    // A bitmap should not be deleted while it is selected into a DC, so the old one goes back
    // first, then the section is deleted and the DC goes last.
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    // 0xRRGGBB
    uint32_t At(int x, int y) const { return bits_[y * width_ + x] & 0xFFFFFF; }
    void Fill(uint32_t colour) {
        for (int i = 0; i < width_ * height_; ++i)
            bits_[i] = colour;
    }

  private:
    int width_, height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    uint32_t* bits_;
};

// Red is in the high byte, matching Canvas::At; a COLORREF has red in the low byte and cannot be
// compared with it.
uint32_t Rgb32(int red, int green, int blue) {
    return static_cast<uint32_t>(red << 16 | green << 8 | blue);
}

// Edges are inclusive: R(10, 20, 109, 44) is 100 x 25 pixels. Window rectangles count rows
// downwards, so top is the smaller number; image rectangles count upwards, so top is the larger
// one, as in R(0, 9, 19, 0).
RasterRect R(int left, int top, int right, int bottom) {
    return RasterRect{left, top, right, bottom};
}

// The journal's calls of one name, as text.
std::vector<std::string> Calls(const std::vector<standin::GdiCall>& journal, const std::string& name) {
    std::vector<std::string> out;
    for (const standin::GdiCall& call : journal)
        if (call.name == name) out.push_back(call.args);
    return out;
}

// Red rises with x and green with y over the full range, while blue repeats, so swapped axes, a
// flipped picture or a shifted band changes colours. The max(1, ...) keeps images of one row or
// column from dividing by zero.
ImagePtr RgbRamp(int width, int height) {
    ImagePtr image = MakeImage(RIMG_RGB24, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = RasterImagePixelAddress(image.get(), x, y);
            p[0] = static_cast<uint8_t>((x * 7 + y * 13) % 256);
            p[1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
        }
    return image;
}

// The colour an image pixel shows: RGB, grey, or its palette entry.
uint32_t ImageColour(const RasterImage* image, int x, int y) {
    // A grey image that carries a palette is read as an indexed one, so it leaves the switch for
    // the lookup below. There the left pixel is the high nibble or the highest bit, and palette
    // entries are stored blue, green, red.
    const uint8_t* p = RasterImagePixelAddress(image, x, y);
    switch (image->type) {
    case RIMG_RGB24:
        return Rgb32(p[2], p[1], p[0]);
    case RIMG_GREY8:
        if (image->palette) break;
        return Rgb32(p[0], p[0], p[0]);
    default:
        break;
    }
    int index = p[0];
    if (image->bitsPerPixel == 4) index = x % 2 ? p[0] & 15 : p[0] >> 4;
    if (image->bitsPerPixel == 1) index = p[0] >> (7 - x % 8) & 1;
    const uint8_t* e = image->palette->entries + 3 * index;
    return Rgb32(e[2], e[1], e[0]);
}

// Row 0 of an image is its bottom row, so the top canvas row shows image row height - 1: row 24
// for an image of 25 rows. With scale 2 each image pixel must cover a 2 x 2 block. After three
// wrong pixels the loop goes on without further messages.
void ExpectCanvasShows(const Canvas& canvas, int left, int top, const RasterImage* image, int scale = 1) {
    int wrong = 0;
    for (int y = 0; y < image->height * scale; ++y)
        for (int x = 0; x < image->width * scale; ++x) {
            const uint32_t want = ImageColour(image, x / scale, image->height - 1 - y / scale);
            if (canvas.At(left + x, top + y) != want && wrong++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << canvas.At(left + x, top + y)
                              << " want " << want;
        }
}

// The class is registered on the first call, because a second registration of the same name would
// fail. A WS_POPUP window without border styles has no frame, so its client area starts at x, y
// and PicturesOnEveryDisplayDepth can find its pixels on the screen by adding the position.
HWND MakeWindow(int x, int y, int width, int height) {
    static const ATOM atom = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "RasterDisplayTest";
        return RegisterClassA(&wc);
    }();
    if (!atom) return nullptr;
    return CreateWindowExA(0, "RasterDisplayTest", "", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr,
                           nullptr, nullptr, nullptr);
}

} // namespace

TEST_F(DisplayTest, OneToOneBandsOnADeepScreen) {
    ScreenInfo* screen = UseScreen(24);
    ASSERT_NE(screen, nullptr);
    ImagePtr image = RgbRamp(100, 25);
    Canvas canvas(120, 50);
    standin::JournalDC(canvas.dc(), true);
    const RasterRect window = R(10, 20, 109, 44);
    EXPECT_EQ(RasterDrawToWindow(screen, canvas.dc(), image.get(), &window, nullptr), 1);
    const std::vector<standin::GdiCall> journal = standin::TakeGdiJournal();
    standin::JournalDC(canvas.dc(), false);
    // The fields are window x, y, width, height, then band x, y, width, height, colour usage and
    // raster operation; 0xCC0020 is SRCCOPY. The 25 rows go out in bands of 10, 10 and 5, at
    // window rows 20, 30 and 40.
    const std::vector<std::string> want = {"10, 20, 100, 10, 0, 0, 100, 10, 0, 0xCC0020",
                                           "10, 30, 100, 10, 0, 0, 100, 10, 0, 0xCC0020",
                                           "10, 40, 100, 5, 0, 0, 100, 5, 0, 0xCC0020"};
    EXPECT_EQ(Calls(journal, "StretchDIBits"), want);
    // The image fills the window rectangle, so no background is painted. The two pixels tested
    // below, just left and right of the rectangle, must keep the canvas colour.
    EXPECT_TRUE(Calls(journal, "PatBlt").empty());
    ExpectCanvasShows(canvas, 10, 20, image.get());
    EXPECT_EQ(canvas.At(9, 20), 0x123456u);
    EXPECT_EQ(canvas.At(110, 44), 0x123456u);

    // A source rectangle: its top-left pixel lands at the window's top-left.
    canvas.Fill(0);
    const RasterRect source = R(30, 14, 49, 5), small = R(0, 0, 19, 9);
    EXPECT_EQ(RasterDrawToWindow(screen, canvas.dc(), image.get(), &small, &source), 1);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(canvas.At(x, y), ImageColour(image.get(), 30 + x, 14 - y)) << x << "," << y;
}

TEST_F(DisplayTest, ScalingByTheProgramOrByGdi) {
    ScreenInfo* screen = UseScreen(24);
    ASSERT_NE(screen, nullptr);
    ImagePtr image = RgbRamp(30, 20);
    Canvas canvas(70, 50);
    const RasterRect enlarged = R(0, 0, 59, 39);
    struct Case {
        int stretch;
        const char* firstCall;
    };
    // 2:1 makes blocks of 80 window pixels: one band. The program scales it and transfers 1:1,
    // or StretchDIBits scales the image-sized band.
    const Case cases[] = {{1, "0, 0, 60, 40, 0, 0, 60, 40, 0, 0xCC0020"},
                          {0, "0, 0, 60, 40, 0, 0, 30, 20, 0, 0xCC0020"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stretch);
        // Both settings have to show the same doubled picture; they differ in the size of the band
        // handed over, 60 x 40 when already scaled and 30 x 20 when GDI scales.
        ScreenInfoSetCpuStretch(screen, c.stretch);
        canvas.Fill(0);
        standin::JournalDC(canvas.dc(), true);
        EXPECT_EQ(RasterDrawToWindow(screen, canvas.dc(), image.get(), &enlarged, nullptr), 1);
        const std::vector<std::string> calls = Calls(standin::TakeGdiJournal(), "StretchDIBits");
        standin::JournalDC(canvas.dc(), false);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), c.firstCall);
        ExpectCanvasShows(canvas, 0, 0, image.get(), 2);
    }

    // 1:2 with the program reducing: the band is copied at window size and transferred 1:1.
    const RasterRect reduced = R(0, 0, 14, 9);
    standin::JournalDC(canvas.dc(), true);
    EXPECT_EQ(RasterDrawToWindow(screen, canvas.dc(), image.get(), &reduced, nullptr), 1);
    const std::vector<std::string> calls = Calls(standin::TakeGdiJournal(), "StretchDIBits");
    standin::JournalDC(canvas.dc(), false);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.front(), "0, 0, 15, 10, 0, 0, 15, 10, 0, 0xCC0020");
}

TEST_F(DisplayTest, BackgroundOnlyWhereTheImageIsNot) {
    ScreenInfo* screen = UseScreen(32);
    ASSERT_NE(screen, nullptr);
    const ColorRecord background = Rgb(200, 10, 20);
    ScreenInfoSetBackground(screen, &background);
    ImagePtr image = RgbRamp(20, 10);
    ContextPtr context(DrawContextCreate());
    // The terms 20 to 20 and 10 to -10 mean 1:1 with the rows reversed, as image rows count
    // upwards. The origin (5, 5) takes image pixel (0, 9), the top-left one, so the image covers
    // window columns 5 to 24 and rows 5 to 14.
    DrawContextSetScale(context.get(), 20, 10, 20, -10);
    const RasterPoint origin{5, 5}, offset{0, 9};
    DrawContextSetOrigin(nullptr, context.get(), &origin);
    DrawContextSetOffset(nullptr, context.get(), &offset);
    const RasterRect source = R(0, 9, 19, 0);
    DisplayMapping mapping;
    DisplayMappingInit(context.get(), &mapping, &source);

    struct Case {
        int x, y, w, h;
        std::vector<std::string> strips;
    };
    // 0xF00021 is PATCOPY. In the first case the strips cover 200 + 50 + 150 + 200 = 600 pixels,
    // which is 40 x 20 less the image's 20 x 10: nothing is left bare and nothing under the image
    // is painted first.
    const Case cases[] = {
        // Larger on every side: four strips around the image at (5, 5)-(24, 14).
        {0,
         0,
         40,
         20,
         {"0, 0, 40, 5, 0xF00021", "0, 5, 5, 10, 0xF00021", "25, 5, 15, 10, 0xF00021",
          "0, 15, 40, 5, 0xF00021"}},
        // The left and top edges meet the image: only the right and bottom strips.
        {5, 5, 30, 15, {"25, 5, 10, 10, 0xF00021", "5, 15, 30, 5, 0xF00021"}},
        // Nothing of the image: one strip over the whole rectangle.
        {60, 0, 10, 10, {"60, 0, 10, 10, 0xF00021"}},
    };
    Canvas canvas(80, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        canvas.Fill(0);
        standin::JournalDC(canvas.dc(), true);
        EXPECT_EQ(DisplayDrawMapped(screen, context.get(), canvas.dc(), c.x, c.y, c.w, c.h, image.get(),
                                    &mapping, nullptr),
                  1);
        const std::vector<standin::GdiCall> journal = standin::TakeGdiJournal();
        standin::JournalDC(canvas.dc(), false);
        EXPECT_EQ(Calls(journal, "PatBlt"), c.strips);
        // The lower left corner of each of the three rectangles lies outside the image, so it
        // shows the background 200, 10, 20. The third rectangle starts at x = 60, right of the
        // image, and so leaves out the picture check.
        EXPECT_EQ(canvas.At(c.x, c.y + c.h - 1), 0xC80A14u);
        if (c.x < 25) ExpectCanvasShows(canvas, 5, 5, image.get());
    }
}

TEST_F(DisplayTest, RasterOperationsOfDrawingOperations) {
    ContextPtr context(DrawContextCreate());
    // Small numbers choose an operation, and 0 and 17 end up as a plain copy; a value that is
    // already a full raster operation code, such as 0x00B8074A, comes back unchanged.
    const std::pair<int, DWORD> cases[] = {
        {1, SRCCOPY},  {2, SRCAND},  {3, SRCPAINT},           {4, SRCINVERT},
        {17, SRCCOPY}, {0, SRCCOPY}, {0x00B8074A, 0x00B8074A}};
    for (const auto& [op, rop] : cases) {
        context->drawOp = op;
        EXPECT_EQ(ScreenRopForDrawOp(context.get()), rop) << op;
    }

    // XOR drawing twice leaves the window as it was.
    ScreenInfo* screen = UseScreen(24);
    ASSERT_NE(screen, nullptr);
    ImagePtr image = RgbRamp(16, 12);
    Canvas canvas(16, 12);
    // Operation 4 is XOR, which is SRCINVERT or 0x660046 in the journal. The check between the two
    // drawings is needed because a drawing that changed nothing would pass the last one too.
    context->drawOp = 4;
    const RasterRect window = R(0, 0, 15, 11);
    standin::JournalDC(canvas.dc(), true);
    EXPECT_EQ(RasterDrawToWindowCtx(screen, canvas.dc(), image.get(), &window, nullptr, context.get()), 1);
    const std::vector<std::string> calls = Calls(standin::TakeGdiJournal(), "StretchDIBits");
    standin::JournalDC(canvas.dc(), false);
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(calls.front().find("0x660046"), std::string::npos) << calls.front();
    EXPECT_NE(canvas.At(3, 3), 0x123456u);
    EXPECT_EQ(RasterDrawToWindowCtx(screen, canvas.dc(), image.get(), &window, nullptr, context.get()), 1);
    EXPECT_EQ(canvas.At(3, 3), 0x123456u);
}

TEST_F(DisplayTest, PaletteAndStretchModeComeBackOnEveryExit) {
    ScreenInfo* screen = UseScreen(8);
    ASSERT_NE(screen, nullptr);
    LOGPALETTE one{0x300, 1, {{1, 2, 3, 0}}};
    // Two palettes with the same single entry but different handles: mine is what the caller has
    // selected, screens is what the screen record offers to the drawing. Comparing handles
    // afterwards tells them apart.
    HPALETTE mine = CreatePalette(&one);
    HPALETTE screens = CreatePalette(&one);
    screen->gdiPalette = screens;
    ImagePtr image = RgbRamp(40, 30);
    Canvas canvas(100, 80);
    // This is the caller's state that has to come back. HALFTONE is not the default mode of a new
    // DC, so a reset to the default would be noticed.
    SelectPalette(canvas.dc(), mine, FALSE);
    SetStretchBltMode(canvas.dc(), HALFTONE);
    ContextPtr context(DrawContextCreate());
    const RasterRect windows[] = {R(0, 0, 39, 29), R(0, 0, 99, 79)};
    int failures = 0;
    // Every allocation of the drawing failed in turn, then none.
    for (const RasterRect& window : windows)
        for (unsigned nth = 1; nth <= 12; ++nth) {
            // A drawing that makes fewer than nth allocations meets no failure and can succeed.
            // The injection is switched off before the checks, and the count must end above 0 to
            // prove that a failure really reached the drawing.
            standin::FailAllocation(nth);
            const int result =
                RasterDrawToWindowCtx(screen, canvas.dc(), image.get(), &window, nullptr, context.get());
            standin::ResetFailures();
            failures += result == 0;
            EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PAL), mine) << nth;
            EXPECT_EQ(GetStretchBltMode(canvas.dc()), HALFTONE) << nth;
        }
    EXPECT_GT(failures, 0);
    // An image whose type cannot be shown fails after the background, restoring both too.
    ImagePtr packed = RgbRamp(8, 8);
    packed->type = 2;
    EXPECT_EQ(RasterDrawToWindowCtx(screen, canvas.dc(), packed.get(), &windows[0], nullptr, context.get()),
              0);
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PAL), mine);
    EXPECT_EQ(GetStretchBltMode(canvas.dc()), HALFTONE);
    packed->type = RIMG_RGB24;
    // A palette should not be deleted while it is selected into a DC, so the stock palette takes
    // its place first.
    SelectPalette(canvas.dc(), static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteObject(mine);
    DeleteObject(screens);
}

TEST_F(DisplayTest, RefusedArguments) {
    ScreenInfo* screen = UseScreen(24);
    ASSERT_NE(screen, nullptr);
    ImagePtr image = RgbRamp(10, 10);
    Canvas canvas(20, 20);
    ContextPtr context(DrawContextCreate());
    const RasterRect good = R(0, 0, 9, 9);
    EXPECT_EQ(RasterDrawToWindow(nullptr, canvas.dc(), image.get(), &good, nullptr), 0);
    EXPECT_EQ(RasterDrawToWindow(screen, canvas.dc(), nullptr, &good, nullptr), 0);
    EXPECT_EQ(RasterDrawToWindow(screen, canvas.dc(), image.get(), nullptr, nullptr), 0);
    EXPECT_EQ(RasterDrawToWindowCtx(screen, canvas.dc(), image.get(), &good, nullptr, nullptr), 0);

    // Empty window or source rectangles (a zero scale term) and sources outside the image are
    // refused before anything is drawn.
    const std::pair<RasterRect, RasterRect> cases[] = {
        {R(0, 0, -1, 9), R(0, 9, 9, 0)}, {R(0, 0, 9, -1), R(0, 9, 9, 0)}, {R(0, 0, 9, 9), R(5, 9, 4, 0)},
        {R(0, 0, 9, 9), R(0, 4, 9, 5)},  {R(0, 0, 9, 9), R(0, 10, 9, 0)}, {R(0, 0, 9, 9), R(-1, 9, 9, 0)},
    };
    for (const auto& [window, source] : cases) {
        standin::JournalDC(canvas.dc(), true);
        EXPECT_EQ(RasterDrawToWindowCtx(screen, canvas.dc(), image.get(), &window, &source, context.get()),
                  0);
        EXPECT_TRUE(standin::TakeGdiJournal().empty());
        standin::JournalDC(canvas.dc(), false);
    }
    EXPECT_EQ(canvas.At(0, 0), 0x123456u);
}

TEST_F(DisplayTest, ConverterByDepthTypeAndMode) {
    // Tells how the expected picture is read from the converter's output: bits, nibbles or bytes
    // of the 16 colours, bytes of the standard palette, or pixels in the source's own format for
    // kFiveBit. kUnchanged stands for pixels that must appear just as the source has them.
    enum Output { kUnchanged, kBits, kNibbles16, kBytes16, kStd236, kFiveBit };
    enum Source { kRgb, kGrey, kIndexed, kGreyWithPalette, kIndexed4 };
    struct Case {
        int depth, mode;
        Source source;
        const RowConverter* converter;
        Output output;
    };
    // A grey image with a palette uses the grey converter on a 1-bit screen but the index
    // converter on an 8-bit one. Mode 6 on 8 bits gives the 16 standard colours as bytes, not the
    // 236. A null converter covers mode 1 on 1 and 16 bits, indexed images on 16 bits and the
    // 24-bit rows.
    const Case cases[] = {
        {1, 2, kRgb, &DiffuseRgbToBits1, kBits},
        {1, 3, kGrey, &DitherGreyToBits1, kBits},
        {1, 6, kIndexed, &DitherIndex8ToBits1, kBits},
        {1, 3, kGreyWithPalette, &DitherGreyToBits1, kBits},
        {1, 1, kRgb, nullptr, kUnchanged},
        {4, 1, kRgb, &DispRgbToStd16Threshold, kNibbles16},
        {4, 2, kGrey, &DiffuseGreyToStd16, kNibbles16},
        {4, 3, kIndexed, &DitherIndex8ToStd16, kNibbles16},
        {8, 3, kRgb, &DitherRgbToStd236, kStd236},
        {8, 1, kGrey, &DispGreyToStd236Nearest, kStd236},
        {8, 2, kIndexed, &DiffuseIndex8ToStd236, kStd236},
        {8, 3, kGreyWithPalette, &DitherIndex8ToStd236, kStd236},
        {4, 3, kIndexed4, &DitherIndex8ToStd16, kNibbles16},
        {8, 2, kIndexed4, &DiffuseIndex8ToStd236, kStd236},
        {24, 3, kIndexed4, nullptr, kUnchanged},
        {8, 6, kRgb, &DitherRgbToStd16Bytes, kBytes16},
        {16, 2, kRgb, &DiffuseRgbTo5Bit, kFiveBit},
        {15, 3, kGrey, &DitherGreyTo5Bit, kFiveBit},
        {16, 3, kIndexed, nullptr, kUnchanged},
        {16, 1, kRgb, nullptr, kUnchanged},
        {24, 3, kRgb, nullptr, kUnchanged},
    };
    constexpr int kWidth = 24, kHeight = 8; // one band
    ImagePtr rgb = RgbRamp(kWidth, kHeight);
    ImagePtr grey = MakeImage(RIMG_GREY8, kWidth, kHeight);
    std::vector<std::array<uint8_t, 3>> colours;
    for (int i = 0; i < 40; ++i)
        colours.push_back({static_cast<uint8_t>(i * 6), static_cast<uint8_t>(255 - i * 5),
                           static_cast<uint8_t>((i * 37) % 256)});
    PalettePtr palette = MakePalette(colours);
    ImagePtr indexed(RasterImageCreateIndexed(palette.get(), kWidth, kHeight, 8, 1, 0, 0));
    // The type stays RIMG_GREY8 and just the palette pointer is set, which is what makes this
    // source differ from indexed. The flag marks the record as foreign: the PalettePtr above keeps
    // it, and as it is declared before the image it outlives it.
    ImagePtr greyWithPalette = MakeImage(RIMG_GREY8, kWidth, kHeight);
    greyWithPalette->palette = palette.get();
    greyWithPalette->flags |= kImageForeignPalette;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            *RasterImagePixelAddress(grey.get(), x, y) = static_cast<uint8_t>(x * 11 + y * 3);
            *RasterImagePixelAddress(indexed.get(), x, y) = static_cast<uint8_t>((x + 3 * y) % 40);
            *RasterImagePixelAddress(greyWithPalette.get(), x, y) = static_cast<uint8_t>((2 * x + y) % 40);
        }
    // A 4-bit image reaches the converters unpacked into bytes.
    PalettePtr sixteen = MakePalette({{0, 0, 0},
                                      {200, 0, 0},
                                      {0, 200, 0},
                                      {0, 0, 200},
                                      {90, 90, 90},
                                      {255, 255, 0},
                                      {0, 255, 255},
                                      {255, 0, 255},
                                      {30, 60, 90},
                                      {90, 60, 30},
                                      {10, 250, 130},
                                      {250, 10, 130},
                                      {130, 10, 250},
                                      {255, 255, 255},
                                      {128, 128, 0},
                                      {0, 128, 128}});
    ImagePtr indexed4(RasterImageCreateIndexed(sixteen.get(), kWidth, kHeight, 4, 1, 0, 0));
    ImagePtr unpacked4(RasterImageCreateIndexed(sixteen.get(), kWidth, kHeight, 8, 1, 0, 0));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = RasterImagePixelAddress(indexed4.get(), x, y);
            const int v = (x * 5 + y * 3) % 16;
            *p = static_cast<uint8_t>(x % 2 ? (*p & 0xF0) | v : (*p & 0x0F) | v << 4);
            *RasterImagePixelAddress(unpacked4.get(), x, y) = static_cast<uint8_t>(v);
        }
    // Both arrays are indexed by Source, so their order must follow that enum. They differ in the
    // last place: the 4-bit image is drawn, while its unpacked copy goes to the converter.
    RasterImage* sources[] = {rgb.get(), grey.get(), indexed.get(), greyWithPalette.get(), indexed4.get()};
    RasterImage* converted[] = {rgb.get(), grey.get(), indexed.get(), greyWithPalette.get(), unpacked4.get()};
    RGBQUAD std16[16];
    DisplayStd16ColorTable(std16);

    Canvas canvas(kWidth, kHeight);
    const RasterRect window = R(0, 0, kWidth - 1, kHeight - 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " bits, mode " << c.mode << ", source " << c.source);
        ScreenInfo* screen = UseScreen(c.depth, c.mode);
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(ScreenInfoGetDither(screen), c.mode);
        RasterImage* source = sources[c.source];
        canvas.Fill(0);
        ASSERT_EQ(RasterDrawToWindow(screen, canvas.dc(), source, &window, nullptr), 1);

        // The named converter on the whole image, its first row the bottom row at window row 7.
        ImagePtr out;
        // The type of out fixes the row layout that the converter writes and the loops below read.
        // For kUnchanged it stays null, and the comparison uses the source itself.
        if (c.output == kBits) out.reset(RasterImageCreate(RIMG_BITS1, kWidth, kHeight, 0, 0));
        if (c.output == kNibbles16) out.reset(RasterImageCreate(RIMG_STD16, kWidth, kHeight, 0, 0));
        if (c.output == kBytes16 || c.output == kStd236)
            out.reset(RasterImageCreate(RIMG_STD236, kWidth, kHeight, 0, 0));
        if (c.output == kFiveBit) out.reset(RasterImageCreate(source->type, kWidth, kHeight, 0, 0));
        if (c.converter) {
            ASSERT_NE(out, nullptr);
            int16_t* errors = ErrorLineCreate(kWidth);
            const RasterImage* in = converted[c.source];
            ASSERT_EQ((*c.converter)(nullptr, screen->dither, errors, kWidth, kHeight, out->pixels,
                                     out->stride, out->palette, 0, in->pixels, in->stride, in->palette, 0,
                                     kHeight - 1),
                      1);
            RasterFree(errors);
        }
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint32_t want;
                const uint8_t* p = out ? RasterImagePixelAddress(out.get(), x, y) : nullptr;
                switch (c.output) {
                case kBits:
                    want = (p[0] >> (7 - x % 8) & 1) ? 0xFFFFFF : 0;
                    break;
                case kNibbles16:
                case kBytes16: {
                    const int i = c.output == kBytes16 ? p[0] : x % 2 ? p[0] & 15 : p[0] >> 4;
                    want = Rgb32(std16[i].rgbRed, std16[i].rgbGreen, std16[i].rgbBlue);
                    break;
                }
                case kStd236: {
                    const uint8_t* e = screen->standardPalette->entries + 3 * p[0];
                    want = Rgb32(e[2], e[1], e[0]);
                    break;
                }
                case kFiveBit:
                    want = source->type == RIMG_GREY8 ? Rgb32(p[0], p[0], p[0]) : Rgb32(p[2], p[1], p[0]);
                    break;
                default:
                    want = ImageColour(source, x, y);
                    break;
                }
                if (canvas.At(x, kHeight - 1 - y) != want && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex
                                  << canvas.At(x, kHeight - 1 - y) << " want " << want;
            }
    }
}

// Band by band, the program's scaling and the ordered dither's phases must give what one copy of
// the whole source into the whole window (and one dither of it) gives.
TEST_F(DisplayTest, RandomDrawingsMatchOneWholeCopy) {
    // The fixed seed makes each run draw the same sequence, so a failure can be repeated. pick
    // includes both ends: pick(4, 70) is 4 plus a remainder of 0 to 66.
    std::mt19937 rng(27);
    auto pick = [&](int low, int high) {
        return low + static_cast<int>(rng() % static_cast<unsigned>(high - low + 1));
    };
    constexpr int kCanvas = 170;
    Canvas canvas(kCanvas, kCanvas);
    for (int bits : {24, 8}) {
        // Mode 3 on 8 bits is an ordered dither, whose result depends on the pixel and its
        // position and not on rows done before, so the bands can be compared with one pass over
        // the whole.
        ScreenInfo* screen = UseScreen(bits, bits == 8 ? 3 : 0);
        ASSERT_NE(screen, nullptr);
        for (int round = 0; round < 60; ++round) {
            ImagePtr image = RgbRamp(pick(4, 70), pick(4, 70));
            // Any width; heights 1:1 or whole multiples (the nearest row counts of other vertical
            // ratios depend on where a copy starts, so blocks and one whole copy differ there).
            // Half the rounds with small reduced ratios, so that the window holds many blocks.
            int sw = pick(1, image->width), w;
            const int sh = pick(1, image->height), h = sh * pick(1, 4);
            if (round % 2) {
                const int p = pick(1, 5), q = pick(1, 5);
                // sw is a multiple of q, so w = sw * p / q divides evenly: with q = 3, p = 5 and
                // sw = 48 the window is 80 wide. An image narrower than q still gets one group of
                // q columns, which the next line discards.
                sw = q * pick(1, std::max(1, image->width / q));
                if (sw > image->width) continue;
                w = sw * p / q;
            } else {
                w = pick(1, 160);
            }
            if (w < 1 || h < 1 || w > 160 || h > 160) continue;
            const int sx = pick(0, image->width - sw), sy = pick(0, image->height - sh);
            const int x = pick(0, kCanvas - w), y = pick(0, kCanvas - h);
            SCOPED_TRACE(testing::Message() << bits << " bits: " << sw << "x" << sh << " at " << sx << ","
                                            << sy << " into " << w << "x" << h << " at " << x << "," << y);
            const RasterRect window = R(x, y, x + w - 1, y + h - 1);
            const RasterRect source = R(sx, sy + sh - 1, sx + sw - 1, sy);
            canvas.Fill(0x123456);
            ASSERT_EQ(RasterDrawToWindow(screen, canvas.dc(), image.get(), &window, &source), 1);

            ImagePtr whole = MakeImage(RIMG_RGB24, w, h);
            const RasterRect all = R(0, h - 1, w - 1, 0);
            ASSERT_EQ(RasterOpCopy(nullptr, whole.get(), &all, image.get(), &source, 0), 1);
            ImagePtr shown;
            if (bits == 8) {
                shown.reset(RasterImageCreate(RIMG_STD236, w, h, 0, 0));
                // The last argument is the window row of the first row in memory, h - 1 because
                // images start at the bottom. It aligns the matrix with the window's own corner
                // and not with the canvas, so x and y do not appear here. An ordered dither has no
                // use for an error line, so that is null.
                ASSERT_EQ(DitherRgbToStd236(nullptr, screen->dither, nullptr, w, h, shown->pixels,
                                            shown->stride, shown->palette, 0, whole->pixels, whole->stride,
                                            nullptr, 0, h - 1),
                          1);
            }
            const RasterImage* want = shown ? shown.get() : whole.get();
            int wrong = 0;
            for (int j = 0; j < h && wrong < 3; ++j)
                for (int i = 0; i < w && wrong < 3; ++i)
                    if (canvas.At(x + i, y + j) != ImageColour(want, i, h - 1 - j))
                        ADD_FAILURE()
                            << "window pixel " << i << "," << j << ": " << std::hex << canvas.At(x + i, y + j)
                            << " want " << ImageColour(want, i, h - 1 - j) << std::dec << " (" << ++wrong
                            << ")";
            // Nothing beside the window is touched.
            EXPECT_TRUE(x + w >= kCanvas || canvas.At(x + w, y) == 0x123456u);
            // One pixel right of the window's top row and one below its left column are tested.
            // The first half of each condition skips the test, and with it a read beyond the
            // canvas, where the window touches the edge.
            EXPECT_TRUE(y + h >= kCanvas || canvas.At(x, y + h) == 0x123456u);
        }
    }
}

TEST_F(DisplayTest, OneBitScreensDrawInEveryDitherMode) {
    // Black and white both exist on a 1-bit screen, so there is no error to spread and no shade to
    // approximate, and each mode must give the same sharp edge at column 8.
    ImagePtr image = MakeImage(RIMG_RGB24, 16, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            std::memset(RasterImagePixelAddress(image.get(), x, y), x < 8 ? 0 : 255, 3);
    Canvas canvas(16, 4);
    const RasterRect window = R(0, 0, 15, 3);
    for (int mode : {1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(mode);
        ScreenInfo* screen = UseScreen(1, mode);
        ASSERT_NE(screen, nullptr);
        canvas.Fill(0x808080);
        EXPECT_EQ(RasterDrawToWindow(screen, canvas.dc(), image.get(), &window, nullptr), 1);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(canvas.At(x, y), x < 8 ? 0u : 0xFFFFFFu) << x << "," << y;
    }
}

TEST_F(DisplayTest, CmykReachesGdiAsRgb) {
    ImagePtr image = MakeImage(RIMG_CMYK32, 4, 2);
    // Components are cyan, magenta, yellow, black. The first four pixels form image row 0 and
    // appear in the lower canvas row, which is why the checks read y = 1 - i / 4.
    const uint8_t pixels[8][4] = {{255, 0, 0, 0}, {0, 255, 255, 0},  {0, 0, 0, 255},   {0, 0, 0, 0},
                                  {0, 128, 0, 0}, {100, 50, 20, 30}, {200, 0, 0, 100}, {0, 0, 255, 0}};
    for (int i = 0; i < 8; ++i)
        std::memcpy(RasterImagePixelAddress(image.get(), i % 4, i / 4), pixels[i], 4);
    std::vector<uint8_t> plain(static_cast<size_t>(DisplayRowBytes(RIMG_RGB24, 4)) * 2);
    CmsRowsCmykToRgb(nullptr, plain.data(), image->pixels, 4, 2);
    Canvas canvas(8, 4);
    const int stride = DisplayRowBytes(RIMG_RGB24, 4);
    for (int bits : {8, 16, 24}) {
        SCOPED_TRACE(bits);
        // Mode 1 on 16 bits has no converter for RGB, as the table in ConverterByDepthTypeAndMode
        // lists, so there and on 24 bits the plain conversion must arrive untouched.
        ScreenInfo* screen = UseScreen(bits, bits == 24 ? 0 : 1);
        ASSERT_NE(screen, nullptr);
        const RasterRect window = R(0, 0, 3, 1);
        ASSERT_EQ(RasterDrawToWindow(screen, canvas.dc(), image.get(), &window, nullptr), 1);
        // On a 256-colour screen the plain RGB is then matched to the standard colours.
        uint8_t nearest[2][4];
        DispRgbToStd236Nearest(nullptr, screen->dither, nullptr, 4, 2, &nearest[0][0], 4,
                               screen->standardPalette, 0, plain.data(), stride, nullptr, 0, 1);
        for (int i = 0; i < 8; ++i) {
            const uint8_t* p = bits == 8 ? screen->standardPalette->entries + 3 * nearest[i / 4][i % 4]
                                         : plain.data() + (i / 4) * stride + 3 * (i % 4);
            EXPECT_EQ(canvas.At(i % 4, 1 - i / 4), Rgb32(p[2], p[1], p[0])) << i;
        }
    }
    // The canvas still holds the last drawing, the one for 24 bits, so the pure colours are exact.
    EXPECT_EQ(canvas.At(0, 1), Rgb32(0, 255, 255)); // full cyan
    EXPECT_EQ(canvas.At(1, 1), Rgb32(255, 0, 0));   // magenta and yellow: red
    EXPECT_EQ(canvas.At(2, 1), 0u);                 // black
}

TEST_F(DisplayTest, IndexedImagesKeepTheirColours) {
    ScreenInfo* screen = UseScreen(24);
    ASSERT_NE(screen, nullptr);
    PalettePtr redBlue = MakePalette({{255, 0, 0}, {0, 0, 255}});
    ImagePtr bits(RasterImageCreateIndexed(redBlue.get(), 13, 5, 1, 1, 0, 0));
    // A bit is set or cleared on its own, leaving its neighbours in the byte. The width 13 is no
    // multiple of 8 and the 9 of the 4-bit image is odd, so the rows of both end in a partly used
    // byte.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x) {
            uint8_t* p = bits->pixels + y * bits->stride + x / 8;
            *p = static_cast<uint8_t>(((x + y) % 3 == 0) ? *p | 0x80 >> (x % 8) : *p & ~(0x80 >> (x % 8)));
        }
    PalettePtr sixteen(RasterPaletteCreate(kPaletteStd16, 0));
    ImagePtr nibbles(RasterImageCreateIndexed(sixteen.get(), 9, 7, 4, 1, 0, 0));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            uint8_t* p = nibbles->pixels + y * nibbles->stride + x / 2;
            const int v = (x * 3 + y) % 16;
            *p = static_cast<uint8_t>(x % 2 ? (*p & 0xF0) | v : (*p & 0x0F) | v << 4);
        }
    ImagePtr bw = MakeImage(RIMG_BITS1, 10, 3, 0x5A);
    Canvas canvas(40, 30);
    struct Case {
        RasterImage* image;
        int scale;
    };
    const Case cases[] = {
        {bits.get(), 1}, {bits.get(), 2}, {nibbles.get(), 1}, {nibbles.get(), 3}, {bw.get(), 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image->bitsPerPixel << " bits x " << c.scale);
        canvas.Fill(0);
        const RasterRect window =
            R(1, 2, 1 + c.image->width * c.scale - 1, 2 + c.image->height * c.scale - 1);
        // Type 6 images show black and white.
        if (c.image->type == RIMG_BITS1) {
            // ImageColour would look up a palette entry, so this type is checked against its bits
            // directly. x / 2 undoes the scale of 2, and one canvas row is enough, as the rows
            // have the same fill.
            ASSERT_EQ(RasterDrawToWindow(screen, canvas.dc(), c.image, &window, nullptr), 1);
            for (int x = 0; x < 20; ++x)
                EXPECT_EQ(canvas.At(1 + x, 2), (0x5A >> (7 - (x / 2) % 8) & 1) ? 0xFFFFFFu : 0u) << x;
            continue;
        }
        ASSERT_EQ(RasterDrawToWindow(screen, canvas.dc(), c.image, &window, nullptr), 1);
        ExpectCanvasShows(canvas, 1, 2, c.image, c.scale);
    }
}

TEST_F(DisplayTest, PicturesOnEveryDisplayDepth) {
    // A 64 x 64 picture: colour ramps, a grey ramp and saturated bars, drawn into a window and
    // read back from the virtual screen.
    ImagePtr image = MakeImage(RIMG_RGB24, 64, 64);
    // Row 0 is the bottom, so the grey ramp ends up lowest and the colour ramps on top. The
    // products reach at most 39 * 6 = 234 and 63 * 4 = 252, so no value wraps.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = RasterImagePixelAddress(image.get(), x, y);
            if (y < 16) {
                std::memset(p, x * 4, 3);
            } else if (y < 24) {
                const int bar = x / 8;
                p[0] = bar & 4 ? 255 : 0, p[1] = bar & 2 ? 255 : 0, p[2] = bar & 1 ? 255 : 0;
            } else {
                p[0] = static_cast<uint8_t>(255 - x * 4), p[1] = static_cast<uint8_t>((y - 24) * 6),
                p[2] = static_cast<uint8_t>(x * 4);
            }
        }
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        ScreenInfo* screen = UseScreen(bits);
        ASSERT_NE(screen, nullptr);
        HWND window = MakeWindow(8, 8, 64, 64);
        ASSERT_NE(window, nullptr);
        HDC dc = GetDC(window);
        HPALETTE palette = nullptr;
        if (bits == 8) {
            // What the colour system realises on a 256-colour screen: the standard palette.
            const RasterPalette* standard = screen->standardPalette;
            // LOGPALETTE ends in an array of one entry, so the block is sized for the rest as
            // well. The library's entries are stored blue, green, red and PALETTEENTRY wants red
            // first, hence the reversed order. PC_NOCOLLAPSE keeps Windows from merging them with
            // matching entries of the system palette.
            std::vector<uint8_t> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * standard->count);
            auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
            logical->palVersion = 0x300;
            logical->palNumEntries = static_cast<WORD>(standard->count);
            for (int i = 0; i < standard->count; ++i)
                logical->palPalEntry[i] = {standard->entries[3 * i + 2], standard->entries[3 * i + 1],
                                           standard->entries[3 * i], PC_NOCOLLAPSE};
            palette = CreatePalette(logical);
            // Realising acts on the palette selected in the DC, so selection comes first. The
            // screen record gets the same handle, so that the drawing works with the palette the
            // screen shows.
            SelectPalette(dc, palette, FALSE);
            RealizePalette(dc);
            screen->gdiPalette = palette;
        }
        const RasterRect client = R(0, 0, 63, 63);
        EXPECT_EQ(RasterDrawToWindow(screen, dc, image.get(), &client, nullptr), 1);
        ReleaseDC(window, dc);
        ImagePtr shot = MakeImage(RIMG_RGB24, 64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // The window was placed at (8, 8), so that offset leads to its pixels on the
                // screen. Screen rows run down and image rows up, hence 63 - y.
                const COLORREF c = standin::ScreenPixel(8 + x, 8 + y);
                uint8_t* p = RasterImagePixelAddress(shot.get(), x, 63 - y);
                p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
            }
        ExpectGolden(std::string(RASTER_GOLDEN_DIR) + "/display_" + std::to_string(bits) + "bit.png",
                     shot.get());
        // The window stays until its pixels have been read from the screen, and the palette is
        // deleted after the DC that used it was released.
        DestroyWindow(window);
        if (palette) DeleteObject(palette);
    }
}
