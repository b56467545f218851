// The GDI print drivers: colours mapped onto separation plates, fountains and images on plates,
// the printer's snapping and culling, and the GDI device without culling.
#include "ps_test.h"
#include "udx_test.h"

#include "clrinks.h"
#include "clrcms.h"
#include "namedimg.h"
#include "raster.h"

namespace {

ColorRecord Cmyk(int c, int m, int y, int k) {
    ColorRecord r;
    ClrMake(&r, kModelCmyk100, c, m, y, k);
    return r;
}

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

bool IsWhite(const ColorRecord& c) {
    return c.model == kModelRgb && c.value[0] == 255 && c.value[1] == 255 && c.value[2] == 255;
}

class SepTest : public PsEngineTest {
  protected:
    void SetUp() override {
        PsEngineTest::SetUp();
        ASSERT_EQ(InkTableLock(), 1);
    }
    void TearDown() override {
        InkTableRelease();
        PsEngineTest::TearDown();
    }
};

// A printer job drawing on a test surface, separating onto `plate`.
struct PrinterOnSurface {
    TestSurface surface{40, 40, 100};
    PsJobState state{};
    PrintJob job{};
    UdxPrinterHead head{};
    UdxFront* front = nullptr;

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
        if (front) UdxDestroyDevice(front);
    }
};

} // namespace

TEST_F(SepTest, ColoursAreMappedOntoThePlate) {
    PsJobState state{};
    PrintJob job{};
    job.state = &state;
    const ColorRecord cyan = Cmyk(100, 0, 0, 0), magenta = Cmyk(0, 100, 0, 0), spot7 = Spot(7, 100);
    struct Case {
        const char* what;
        ColorRecord plate;
        ColorRecord in;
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
        ColorRecord colour = c.in;
        job.options = c.options;
        SepMapColour(&job, &c.plate, c.inColour, &colour);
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
    const ColorRecord ink = Spot(7, 100);
    ClrConvert(nullptr, &share, kModelCalibratedCmyk, &ink);
    for (int channel = 0; channel < 4; ++channel) {
        ColorRecord plate = Cmyk(0, 0, 0, 0);
        plate.value[channel] = 100;
        ColorRecord colour = ink;
        job.options = kPsOptSpotAsProcess;
        SepMapColour(&job, &plate, 1, &colour);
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
    UdxFill fill = FountainFill(kFountainLinear, 10, 0, RGB(0, 0, 0), RGB(0, 0, 0));
    fill.fountain.stops[0].colour = Spot(ink, 100);
    fill.fountain.stops[1].colour = Cmyk(0, 100, 0, 0);
    const std::vector<POINT> box = {{0, 0}, {4000, 0}, {4000, 4000}, {0, 4000}, {0, 0}};
    const std::vector<PathNodeType> types = {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine,
                                             kNodeLine | kNodeClose};
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    const WorldRect bounds{0, 4000, 4000, 0};
    EXPECT_EQ(UdxPolyCurve(p.front, &style, 5, box.data(), types.data(), &bounds, nullptr), kUdxOk);
    EXPECT_NE(p.surface.At(2, 20), RGB(255, 255, 255));
    EXPECT_EQ(p.surface.At(37, 20), RGB(255, 255, 255));
}

TEST_F(SepTest, ImagesOnPlates) {
    // A grey image prints only on the black plate: on cyan it answers 0 and draws nothing.
    RasterImage* grey = RasterImageCreate(RIMG_GREY8, 8, 8, 72, 72);
    ASSERT_NE(grey, nullptr);
    RasterImageFill(grey, 0);
    NamedImage* image = NamedImageFromRasterImage(grey);
    RasterImageFree(grey);
    ASSERT_NE(image, nullptr);
    const WorldRect rect{0, 4000, 4000, 0};
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    {
        PrinterOnSurface p(Cmyk(100, 0, 0, 0));
        ASSERT_NE(p.front, nullptr);
        EXPECT_EQ(UdxDrawImage(p.front, nullptr, image, 5, &rect, &identity, &rect, 0, 0), kUdxOk);
        int dark = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                dark += p.surface.At(x, y) != RGB(255, 255, 255);
        EXPECT_EQ(dark, 0);
    }
    {
        PrinterOnSurface p(Cmyk(0, 0, 0, 100));
        ASSERT_NE(p.front, nullptr);
        EXPECT_EQ(UdxDrawImage(p.front, nullptr, image, 5, &rect, &identity, &rect, 0, 0), kUdxOk);
        EXPECT_EQ(p.surface.At(20, 20), RGB(0, 0, 0));
    }
    // The GDI device without culling leaves a rotated image out.
    TestSurface surface(40, 40, 100);
    UdxFront* front = UdxCreateDevice(kUdxGdiNoCull, &surface.desc);
    ASSERT_NE(front, nullptr);
    const WorldRect away{900000, 1000000, 1000000, 900000};
    EXPECT_EQ(front->FindBottom()->IsRectVisible(&away), 1);
    TransfoMatrix turned;
    TransfoIdentity(&turned);
    TransfoRotate(&turned, 30000000);
    EXPECT_EQ(UdxDrawImage(front, nullptr, image, 5, &rect, &turned, &rect, 0, 0), kUdxOk);
    EXPECT_EQ(surface.At(20, 20), RGB(255, 255, 255));
    EXPECT_EQ(UdxDrawImage(front, nullptr, image, 5, &rect, &identity, &rect, 0, 0), kUdxOk);
    EXPECT_EQ(surface.At(20, 20), RGB(0, 0, 0));
    UdxDestroyDevice(front);
    NamedImageRelease(image);
}

TEST_F(SepTest, PrinterSnapsVectorsCullsAndAnswersCapabilities) {
    PrinterOnSurface p(Cmyk(0, 0, 0, 0), 0);
    ASSERT_NE(p.front, nullptr);
    UdxDevice* device = p.front->FindBottom();
    // Culling against the visible rectangle, touching edges meeting.
    p.surface.desc.visibleRect = {0, 2000, 2000, 0};
    const WorldRect touching{2000, 3000, 3000, 2000}, outside{2001, 3000, 3000, 2001};
    EXPECT_EQ(device->IsRectVisible(&outside), 0);
    EXPECT_NE(device->IsRectVisible(&touching), 0);
    // One world unit a tenth of a device pixel.
    CgiContext* context = p.surface.context;
    CgiSetWindowExt(context, 10, 10, nullptr);
    CgiSetViewportExt(context, 1, 1, nullptr);
    CgiSetViewportOrg(context, 0, 0, nullptr);
    CgiSetWindowOrg(context, 0, 0, nullptr);
    struct {
        int in, out;
    } snaps[] = {{3, 10}, {0, 10}, {7, 0}, {18, 10}, {-3, -10}};
    for (const auto& s : snaps) {
        POINT origin{20, 40}, end{20 + s.in, 40 + s.in};
        EXPECT_EQ(device->SnapVectorToDevice(&origin, &end), 1);
        EXPECT_EQ(end.x - origin.x, s.out) << s.in;
        EXPECT_EQ(end.y - origin.y, s.out) << s.in;
    }
    UdxFill wheel = FountainFill(kFountainLinear, 10, 0, RGB(0, 0, 0), RGB(255, 0, 0));
    wheel.fountain.blend = 1;
    EXPECT_EQ(device->QueryCapability(kCapFill, &wheel), 1);
    p.job.outputFlags = kPsSeparations;
    EXPECT_EQ(device->QueryCapability(kCapFill, &wheel), 0);
    EXPECT_EQ(device->QueryCapability(kCapClipStack, nullptr), 0);
    EXPECT_EQ(device->QueryCapability(kCapTextComplexFill, nullptr), 0);
    p.job.options2 = kPsOpt2PrinterCapability9;
    EXPECT_EQ(device->QueryCapability(kCapTextComplexFill, nullptr), 1);
    // A job of unusual scaling prints everything.
    PrinterOnSurface scaled(Cmyk(0, 0, 0, 0), 0);
    scaled.job.scaling[0] = 2;
    UdxDestroyDevice(scaled.front);
    scaled.front = UdxCreateDevice(kUdxPrinter, &scaled.head);
    ASSERT_NE(scaled.front, nullptr);
    EXPECT_EQ(scaled.front->FindBottom()->IsRectVisible(&outside), 1);
}
