// The GDI print drivers: colours mapped onto separation plates, fountains and images on plates,
// the printer's snapping and culling, and the GDI device without culling.
#include "ps_test.h"
#include "udx_test.h"

#include "clrinks.h"
#include "clrcms.h"
#include "namedimg.h"
#include "raster.h"

namespace {

// Components are percentages, 0 to 100, as the plate cases below use them: Cmyk(0, 100, 0, 0) is
// full magenta.
ColorRecord Cmyk(int c, int m, int y, int k) {
    ColorRecord r;
    ClrMake(&r, kModelCmyk100, c, m, y, k);
    return r;
}

// Colour in the spot model: an ink number plus a tint in percent, so Spot(7, 40) is ink 7 at 40 %.
ColorRecord Spot(int ink, int tint) {
    ColorRecord r;
    ClrMakeSpot(&r, ink, tint);
    return r;
}

ColorRecord Registration() {
    ColorRecord r;
    ClrMake(&r, kModelRegistration, 100, 100, 100, 100);
    return r;
}

// The model is compared as well as the values, so a CMYK colour of 0, 0, 0, 0 does not pass. The
// mapping tests rely on this to tell "nothing on this plate" from an empty CMYK result.
bool IsWhite(const ColorRecord& c) {
    return c.model == kModelRgb && c.value[0] == 255 && c.value[1] == 255 && c.value[2] == 255;
}

// Holds the ink table for the whole of each test, since the tests look inks up by number and
// convert spot colours. The table is taken after the base fixture is up and given back before it
// goes down.
class SepTest : public PsEngineTest {
  protected:
    void SetUp() override {
        PsEngineTest::SetUp();
        // A fatal failure here keeps the test body from running, so no test works without the ink
        // table.
        ASSERT_EQ(InkTableLock(), 1);
    }
    void TearDown() override {
        InkTableRelease();
        PsEngineTest::TearDown();
    }
};

// A printer job drawing on a test surface, separating onto `plate`.
struct PrinterOnSurface {
    // The tests place 4000 world units on 40 pixels, so one pixel covers 100 units. World y grows
    // upwards while pixel rows count downwards: world y 4000 is the top of row 0.
    TestSurface surface{40, 40, 100};
    PsJobState state{};
    PrintJob job{};
    UdxPrinterHead head{};
    UdxFront* front = nullptr;

    // The device must come last, once the job, state and head are filled in. A constructor cannot
    // use ASSERT, so each test checks `front` for null itself. The object holds pointers to its
    // own members and must not be copied or moved.
    explicit PrinterOnSurface(const ColorRecord& plate, uint32_t outputFlags = kPsSeparations) {
        job.gdi = &surface.desc;
        job.state = &state;
        job.outputFlags = outputFlags;
        job.scaling[0] = job.scaling[1] = job.scaling[2] = 1;
        state.currentPlate = plate;
        surface.desc.visibleRect = {0, 4000, 4000, 0};
        head = {&job, &surface.desc};
        front = UdxCreateDevice(kUdxPrinter, &head);
    }
    ~PrinterOnSurface() {
        // The destructor body runs before the members are destroyed, so the device goes while the
        // surface, job and head it was created from still exist.
        if (front) UdxDestroyDevice(front);
    }
};

} // namespace

// Calls SepMapColour directly with a job and a plate; no device or surface takes part.
TEST_F(SepTest, ColoursAreMappedOntoThePlate) {
    PsJobState state{};
    PrintJob job{};
    job.state = &state;
    const ColorRecord cyan = Cmyk(100, 0, 0, 0), magenta = Cmyk(0, 100, 0, 0), spot7 = Spot(7, 100);
    struct Case {
        const char* what;
        ColorRecord plate;
        ColorRecord in;
        // 1 keeps the result in the plate's own channel, 0 moves it to K. Cyan 30 on the cyan
        // plate gives 30, 0, 0, 0 with 1 and 0, 0, 0, 30 with 0.
        int inColour;
        uint32_t options;
        int c, m, y, k; // -1: white RGB
    } cases[] = {
        {"registration on a process plate", magenta, Registration(), 1, 0, 0, 100, 0, 0},
        {"registration on a process plate in black", magenta, Registration(), 0, 0, 0, 0, 0, 100},
        {"registration on a spot plate in black", spot7, Registration(), 0, 0, 0, 0, 0, 100},
        {"the plate's own ink in black takes the tint", spot7, Spot(7, 40), 0, 0, 0, 0, 0, 40},
        {"a foreign ink on a spot plate", spot7, Spot(8, 100), 1, 0, -1, 0, 0, 0},
        {"a spot ink on a process plate", cyan, Spot(8, 100), 1, 0, -1, 0, 0, 0},
        {"a process colour keeps only the plate's channel", cyan, Cmyk(30, 60, 0, 10), 1, 0, 30, 0, 0, 0},
        {"in black the channel becomes K", cyan, Cmyk(30, 60, 0, 10), 0, 0, 0, 0, 0, 30},
        {"nothing of the plate is white", magenta, Cmyk(30, 0, 50, 0), 1, 0, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // SepMapColour writes its result over the colour it is given, so it works on a copy and
        // the table row stays intact.
        ColorRecord colour = c.in;
        job.options = c.options;
        SepMapColour(&job, &c.plate, c.inColour, &colour);
        // White comes back as an RGB colour, so the CMYK comparisons below would not fit it. The
        // fourth value must be cleared too, leaving no K from the input behind.
        if (c.c < 0) {
            EXPECT_TRUE(IsWhite(colour)) << c.what;
            EXPECT_EQ(colour.value[3], 0) << c.what;
            continue;
        }
        EXPECT_EQ(colour.model, kModelCmyk100) << c.what;
        EXPECT_EQ(colour.value[0], c.c) << c.what;
        EXPECT_EQ(colour.value[1], c.m) << c.what;
        EXPECT_EQ(colour.value[2], c.y) << c.what;
        EXPECT_EQ(colour.value[3], c.k) << c.what;
    }
    // With spot inks printed as process, a spot colour gives its process share.
    ColorRecord share;
    // The expected shares come from the same conversion of the full tint, not from fixed numbers,
    // so the test holds whatever the ink's process colour is.
    const ColorRecord ink = Spot(7, 100);
    ClrConvert(nullptr, &share, kModelCalibratedCmyk, &ink);
    // One plate per channel: the loop sets a single component to 100 and so goes through C, M, Y
    // and K in turn.
    for (int channel = 0; channel < 4; ++channel) {
        ColorRecord plate = Cmyk(0, 0, 0, 0);
        plate.value[channel] = 100;
        ColorRecord colour = ink;
        job.options = kPsOptSpotAsProcess;
        SepMapColour(&job, &plate, 1, &colour);
        // A share of zero must give RGB white, not a CMYK colour with an empty channel.
        if (share.value[channel] == 0) {
            EXPECT_TRUE(IsWhite(colour)) << channel;
        } else {
            EXPECT_EQ(colour.value[channel], share.value[channel]) << channel;
        }
    }
}

TEST_F(SepTest, ATwoStopFountainFromASpotInkIsSeparatedAsProcess) {
    // The spot stop is taken as its process colour: on the plate of a channel that the ink
    // holds, the spot end prints; the process end (magenta) leaves the cyan plate empty.
    int ink = -1;
    // Takes the first existing ink whose full tint holds at least 50 % cyan, so that its end of
    // the fountain clearly shows on the cyan plate. `ink` stays -1 if there is none, and the
    // assertion below stops the test.
    for (int i = 1; i < 999 && ink < 0; ++i) {
        if (!InkExists(i)) continue;
        ColorRecord cmyk;
        const ColorRecord spot = Spot(i, 100);
        ClrConvert(nullptr, &cmyk, kModelCalibratedCmyk, &spot);
        if (cmyk.value[0] >= 50) ink = i;
    }
    ASSERT_GT(ink, 0);
    PrinterOnSurface p(Cmyk(100, 0, 0, 0));
    ASSERT_NE(p.front, nullptr);
    // The two black end colours are only placeholders; both stops are replaced below with colours
    // that RGB cannot express.
    UdxFill fill = FountainFill(kFountainLinear, 10, 0, RGB(0, 0, 0), RGB(0, 0, 0));
    fill.fountain.stops[0].colour = Spot(ink, 100);
    fill.fountain.stops[1].colour = Cmyk(0, 100, 0, 0);
    // Five points for four corners: the outline repeats its first point, and the node types carry
    // the close flag on both the first and the last node.
    const std::vector<POINT> box = {{0, 0}, {4000, 0}, {4000, 4000}, {0, 4000}, {0, 0}};
    const std::vector<PathNodeType> types = {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine,
                                             kNodeLine | kNodeClose};
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    const WorldRect bounds{0, 4000, 4000, 0};
    EXPECT_EQ(UdxPolyCurve(p.front, &style, 5, box.data(), types.data(), &bounds, nullptr), kUdxOk);
    // Column 2 lies near the first stop, column 37 near the last. The shade at the spot end
    // depends on the ink found, so it is only required not to be white.
    EXPECT_NE(p.surface.At(2, 20), RGB(255, 255, 255));
    EXPECT_EQ(p.surface.At(37, 20), RGB(255, 255, 255));
}

TEST_F(SepTest, ImagesOnPlates) {
    // A grey image prints only on the black plate: on cyan it answers 0 and draws nothing.
    RasterImage* grey = RasterImageCreate(RIMG_GREY8, 8, 8, 72, 72);
    ASSERT_NE(grey, nullptr);
    RasterImageFill(grey, 0);
    NamedImage* image = NamedImageFromRasterImage(grey);
    // The raster is freed before the named image is used, so the image has to stand without it in
    // all the draws below.
    RasterImageFree(grey);
    ASSERT_NE(image, nullptr);
    const WorldRect rect{0, 4000, 4000, 0};
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    {
        PrinterOnSurface p(Cmyk(100, 0, 0, 0));
        ASSERT_NE(p.front, nullptr);
        EXPECT_EQ(UdxDrawImage(p.front, nullptr, image, 5, &rect, &identity, &rect, 0, 0), kUdxOk);
        // Counts every pixel of the surface, so a stray mark anywhere fails the test, not just one
        // at a sampled point. The draw call itself still has to answer kUdxOk.
        int dark = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                dark += p.surface.At(x, y) != RGB(255, 255, 255);
        EXPECT_EQ(dark, 0);
    }
    {
        // The same image on the black plate is the counterpart: it shows that the blank result on
        // cyan came from the plate and not from a broken image.
        PrinterOnSurface p(Cmyk(0, 0, 0, 100));
        ASSERT_NE(p.front, nullptr);
        EXPECT_EQ(UdxDrawImage(p.front, nullptr, image, 5, &rect, &identity, &rect, 0, 0), kUdxOk);
        EXPECT_EQ(p.surface.At(20, 20), RGB(0, 0, 0));
    }
    // The GDI device without culling leaves a rotated image out.
    TestSurface surface(40, 40, 100);
    UdxFront* front = UdxCreateDevice(kUdxGdiNoCull, &surface.desc);
    ASSERT_NE(front, nullptr);
    // Far beyond the 4000 units the surface covers, yet this device must call it visible.
    const WorldRect away{900000, 1000000, 1000000, 900000};
    EXPECT_EQ(front->FindBottom()->IsRectVisible(&away), 1);
    TransfoMatrix turned;
    TransfoIdentity(&turned);
    TransfoRotate(&turned, 30000000);
    // Leaving the image out is not an error: the call answers kUdxOk and only the pixels show that
    // nothing was drawn.
    EXPECT_EQ(UdxDrawImage(front, nullptr, image, 5, &rect, &turned, &rect, 0, 0), kUdxOk);
    EXPECT_EQ(surface.At(20, 20), RGB(255, 255, 255));
    // The same image, rectangle and device without the rotation must print, so the white pixel
    // before was due to the matrix alone.
    EXPECT_EQ(UdxDrawImage(front, nullptr, image, 5, &rect, &identity, &rect, 0, 0), kUdxOk);
    EXPECT_EQ(surface.At(20, 20), RGB(0, 0, 0));
    UdxDestroyDevice(front);
    NamedImageRelease(image);
}

TEST_F(SepTest, PrinterSnapsVectorsCullsAndAnswersCapabilities) {
    // Output flags of 0 mean the job starts without separating; the capability checks below switch
    // it on later.
    PrinterOnSurface p(Cmyk(0, 0, 0, 0), 0);
    ASSERT_NE(p.front, nullptr);
    UdxDevice* device = p.front->FindBottom();
    // Culling against the visible rectangle, touching edges meeting.
    p.surface.desc.visibleRect = {0, 2000, 2000, 0};
    // `touching` shares only the corner point 2000, 2000 with the visible rectangle; `outside`
    // begins one unit further and must be culled.
    const WorldRect touching{2000, 3000, 3000, 2000}, outside{2001, 3000, 3000, 2001};
    EXPECT_EQ(device->IsRectVisible(&outside), 0);
    EXPECT_NE(device->IsRectVisible(&touching), 0);
    // One world unit a tenth of a device pixel.
    CgiContext* context = p.surface.context;
    // Ten world units now make one pixel, replacing the surface's own mapping, so the snapped
    // lengths below are multiples of 10.
    CgiSetWindowExt(context, 10, 10, nullptr);
    CgiSetViewportExt(context, 1, 1, nullptr);
    CgiSetViewportOrg(context, 0, 0, nullptr);
    CgiSetWindowOrg(context, 0, 0, nullptr);
    struct {
        int in, out;
    } snaps[] = {{3, 10}, {0, 10}, {7, 0}, {18, 10}, {-3, -10}};
    for (const auto& s : snaps) {
        // The origin lies on whole pixels (2 and 4), and both axes get the same length, so each
        // must snap alike. The expected lengths: 3 and even 0 grow to one pixel, -3 grows to one
        // pixel the other way, 7 shrinks to 0 and 18 to one pixel.
        POINT origin{20, 40}, end{20 + s.in, 40 + s.in};
        EXPECT_EQ(device->SnapVectorToDevice(&origin, &end), 1);
        EXPECT_EQ(end.x - origin.x, s.out) << s.in;
        EXPECT_EQ(end.y - origin.y, s.out) << s.in;
    }
    UdxFill wheel = FountainFill(kFountainLinear, 10, 0, RGB(0, 0, 0), RGB(255, 0, 0));
    wheel.fountain.blend = 1;
    EXPECT_EQ(device->QueryCapability(kCapFill, &wheel), 1);
    // The job is changed under the living device and the same question now gets another answer, so
    // the device must read the flags at each query and not keep them from its creation.
    p.job.outputFlags = kPsSeparations;
    EXPECT_EQ(device->QueryCapability(kCapFill, &wheel), 0);
    EXPECT_EQ(device->QueryCapability(kCapClipStack, nullptr), 0);
    EXPECT_EQ(device->QueryCapability(kCapTextComplexFill, nullptr), 0);
    p.job.options2 = kPsOpt2PrinterCapability9;
    EXPECT_EQ(device->QueryCapability(kCapTextComplexFill, nullptr), 1);
    // A job of unusual scaling prints everything.
    PrinterOnSurface scaled(Cmyk(0, 0, 0, 0), 0);
    scaled.job.scaling[0] = 2;
    // The old device is destroyed before its pointer is overwritten; the new one then belongs to
    // `scaled`, whose destructor destroys it.
    UdxDestroyDevice(scaled.front);
    scaled.front = UdxCreateDevice(kUdxPrinter, &scaled.head);
    ASSERT_NE(scaled.front, nullptr);
    EXPECT_EQ(scaled.front->FindBottom()->IsRectVisible(&outside), 1);
}

namespace {

// An 8 x 8 monochrome pattern block whose left half is set.
MemHandle LeftHalfSet() {
    MemHandle handle = 0;
    void* address = nullptr;
    // 48 bytes precede the bits: the 40-byte header and 8 bytes this function leaves alone. Then
    // come 8 rows of 2 bytes. A failed allocation gives 0, which the caller has to check.
    if (!MemAllocLock(&handle, &address, 48 + 8 * 2)) return 0;
    auto* header = static_cast<BITMAPINFOHEADER*>(address);
    *header = {sizeof(BITMAPINFOHEADER), 8, 8, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
    auto* rows = static_cast<uint8_t*>(address) + 48;
    // 0xF0 is 11110000 in binary, so the four leftmost of the eight pixels are set; the second
    // byte only pads the row to a 16-bit boundary.
    for (int r = 0; r < 8; ++r)
        rows[2 * r] = 0xF0, rows[2 * r + 1] = 0;
    // The block is handed over unlocked, and the caller must free it with MemFree.
    MemUnlock(handle);
    return handle;
}

// On the test surface this square covers pixels 4 to 35 both ways, leaving a white border where
// the tests look for paint outside the shape.
const std::vector<POINT> kSquare = {{400, 400}, {3600, 400}, {3600, 3600}, {400, 3600}, {400, 400}};
const std::vector<PathNodeType> kSquareTypes = {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine,
                                                kNodeLine | kNodeClose};
// The order is left, top, right, bottom with y growing upwards, so the top is the larger number.
const WorldRect kSquareBounds{400, 3600, 3600, 400};

// Pattern callback: paints the left-bottom quarter of a 1000-unit tile and leaves the rest alone.
// It ignores the pattern number and the user pointer.
int DrawGreenBox(UdxDevice* target, int, void*) {
    UdxFill green = UniformFill(0, 160, 0);
    UdxStyle style{&green, nullptr, nullptr, nullptr, nullptr};
    const std::vector<POINT> box = {{0, 0}, {500, 0}, {500, 500}, {0, 500}, {0, 0}};
    const WorldRect bounds{0, 500, 500, 0};
    // The callback receives the base type, but drawing needs a UdxFront, so the cast is valid only
    // when the target really is one.
    UdxPolyCurve(static_cast<UdxFront*>(target), &style, 5, box.data(), kSquareTypes.data(), &bounds,
                 nullptr);
    return 1;
}

} // namespace

// The print devices draw bitmap fills as tiles of one-bit images: the first colour where the
// pattern's bits are clear, the second where they are set, both on the plate, inside the shape.
TEST_F(SepTest, MonochromeBitmapFillsAreTilesOfImagesOnThePlate) {
    MemHandle bitmap = LeftHalfSet();
    ASSERT_NE(bitmap, 0u);
    struct Case {
        const char* what;
        uint32_t outputFlags;
        ColorRecord plate;
        COLORREF clear, set; // what the pattern's clear and set bits show
    } cases[] = {
        {"not separating", 0, Cmyk(0, 0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255)},
        {"on the magenta plate, in black", kPsSeparations, Cmyk(0, 100, 0, 0), RGB(0, 0, 0),
         RGB(255, 255, 255)},
    };
    for (const Case& c : cases) {
        PrinterOnSurface p(c.plate, c.outputFlags);
        ASSERT_NE(p.front, nullptr);
        UdxFill fill{};
        fill.kind = kFillMonoBitmap1;
        fill.mono.bitmap = bitmap;
        // 800 units are 8 pixels, so each pattern bit covers exactly one surface pixel.
        fill.mono.tile = {800, 800, 0, 0, 0, 0};
        if (c.outputFlags) {
            // Clear bits are full magenta, which the magenta plate prints as black; set bits are
            // pure cyan, which holds nothing for this plate and stays white.
            fill.mono.first = Cmyk(0, 100, 0, 0);
            fill.mono.second = Cmyk(100, 0, 0, 0);
        } else {
            ClrMakeRgb(&fill.mono.first, 255, 0, 0);
            ClrMakeRgb(&fill.mono.second, 0, 0, 255);
        }
        UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
        EXPECT_EQ(
            UdxPolyCurve(p.front, &style, 5, kSquare.data(), kSquareTypes.data(), &kSquareBounds, nullptr),
            kUdxOk);
        // The cells start at the shape's left-top corner (pixel 4, 4), 8 pixels each.
        for (int cell = 0; cell < 3; ++cell) {
            // Cell 0 spans columns 4 to 11: its set half is 4 to 7, sampled at 6, and its clear
            // half is 8 to 11, sampled at 10. The next cells lie 8 columns further right.
            EXPECT_EQ(p.surface.At(4 + 8 * cell + 2, 20), c.set) << c.what << " cell " << cell;
            EXPECT_EQ(p.surface.At(4 + 8 * cell + 6, 20), c.clear) << c.what << " cell " << cell;
        }
        EXPECT_EQ(p.surface.At(2, 20), RGB(255, 255, 255)) << c.what;
        EXPECT_EQ(p.surface.At(20, 38), RGB(255, 255, 255)) << c.what;
    }
    // Both cases use the same block, so it is freed only after the loop, when their devices are
    // gone.
    MemFree(bitmap);
}

// The tile operations of the print devices themselves: DrawTile repeats a tile image over the
// shape's cells, FillRectWithImage puts an image into one rectangle.
TEST_F(SepTest, ThePrintDevicesDrawTilesAndImagesIntoRectangles) {
    PrinterOnSurface p(Cmyk(0, 0, 0, 0), 0);
    ASSERT_NE(p.front, nullptr);
    UdxDevice* device = p.front->FindBottom();
    // A 2 x 2 tile, dark grey, drawn into 16-pixel cells over the square.
    RasterImage* tile = RasterImageCreate(RIMG_RGB24, 2, 2, 0, 0);
    ASSERT_NE(tile, nullptr);
    RasterImageFill(tile, 60);
    // Cells of 1600 units, or 16 pixels, split the 32-pixel square into two by two.
    const FillTile cells{1600, 1600, 0, 0, 0, 0};
    // The description only points at the cell sizes, outline and bounds, so these must live until
    // DrawTile returns.
    const UdxTileDraw draw{&cells, 5, kSquare.data(), kSquareTypes.data(), &kSquareBounds, 0};
    EXPECT_EQ(
        device->DrawTile(reinterpret_cast<UdxWord>(tile), reinterpret_cast<UdxWord>(&draw), 0, 0, 0, 0, 0),
        kUdxOk);
    // Column and row 10 lie in the first cell (4 to 19), 30 in the second (20 to 35), so both the
    // first tile and its diagonal repeat are checked.
    EXPECT_EQ(p.surface.At(10, 10), RGB(60, 60, 60));
    EXPECT_EQ(p.surface.At(30, 30), RGB(60, 60, 60));
    EXPECT_EQ(p.surface.At(2, 2), RGB(255, 255, 255)); // outside the shape
    // One image into a rectangle, no clip.
    RasterImageFill(tile, 200);
    // The raster now holds 200 instead of 60, so this image can be told from the tiles already on
    // the surface.
    NamedImage* image = NamedImageFromRasterImage(tile);
    ASSERT_NE(image, nullptr);
    const WorldRect rect{0, 1000, 1000, 0};
    EXPECT_EQ(device->FillRectWithImage(image, 0, 0, 0, nullptr, nullptr, &rect), kUdxOk);
    // World y 0 to 1000 is rows 30 to 39. This pixel also lies in the square tiled before, so the
    // image must have replaced the grey of 60.
    EXPECT_EQ(p.surface.At(5, 35), RGB(200, 200, 200));
    NamedImageRelease(image);
    RasterImageFree(tile);
}

// A vector pattern on a print device is rendered into a tile image and repeated inside the
// shape; on a spot plate it is left out.
TEST_F(SepTest, VectorPatternsAreRenderedIntoTilesAndLeftOffSpotPlates) {
    for (const bool spot : {false, true}) {
        // Each pass gets a fresh surface, so green from the first pass cannot show up in the spot
        // plate's check.
        TestSurface surface(40, 40, 100);
        surface.desc.callbacks.pattern = DrawGreenBox;
        PsJobState state{};
        PrintJob job{};
        job.gdi = &surface.desc;
        job.state = &state;
        job.outputFlags = spot ? kPsSeparations : 0;
        job.scaling[0] = job.scaling[1] = job.scaling[2] = 1;
        state.currentPlate = spot ? Spot(7, 100) : Cmyk(0, 0, 0, 0);
        surface.desc.visibleRect = {0, 4000, 4000, 0};
        // The device is created from this local head, which stays in scope until after the device
        // is destroyed.
        UdxPrinterHead head{&job, &surface.desc};
        UdxFront* front = UdxCreateDevice(kUdxPrinter, &head);
        ASSERT_NE(front, nullptr);
        UdxFill fill{};
        fill.kind = kFillVector;
        fill.pattern.pattern = 5;
        fill.pattern.tile = {1000, 1000, 0, 0, 0, 0};
        // The pattern's area is as large as one tile, 1000 units or 10 pixels, so the 500-unit box
        // fills half the cell's width and height.
        fill.pattern.area = {0, 1000, 1000, 0};
        UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
        // The call must answer kUdxOk on the spot plate too, where the pattern is left out.
        EXPECT_EQ(
            UdxPolyCurve(front, &style, 5, kSquare.data(), kSquareTypes.data(), &kSquareBounds, nullptr),
            kUdxOk);
        UdxDestroyDevice(front);
        // Each 10-pixel cell from the shape's corner: green in its left-bottom half-square.
        const COLORREF shown = spot ? RGB(255, 255, 255) : RGB(0, 160, 0);
        // The first cell spans pixels 4 to 13, with green in columns 4 to 8 and rows 9 to 13, so
        // 6, 12 is inside it. The point 16, 22 is the same spot one cell right and down.
        EXPECT_EQ(surface.At(6, 12), shown) << spot;
        EXPECT_EQ(surface.At(16, 22), shown) << spot;
        // Right-top part of the first cell, which the callback leaves unpainted: it must stay
        // white on both passes.
        EXPECT_EQ(surface.At(11, 6), RGB(255, 255, 255)) << spot;
        // Column 2 lies left of the square, so a tile that spilled over the outline would show
        // here.
        EXPECT_EQ(surface.At(2, 12), RGB(255, 255, 255)) << spot;
    }
}
