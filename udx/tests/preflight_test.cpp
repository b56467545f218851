// The preflight filter of the PostScript device: fountains that will band, long paths and clips
// on separations, and the warning's buttons (skip, print, cancel, not again).
#include "ps_test.h"
#include "udx_test.h"

#include "win32/standin_user.h"

#include <optional>

namespace {

constexpr int32_t kInch = 254000;

struct Path {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
};

// Five nodes, the last repeating the first, with the close flag on both the first and the last.
// Rect(3, 0.5) is 762000 by 127000 world units, its corner at the origin.
Path Rect(double width, double height) {
    const LONG w = static_cast<LONG>(width * kInch), h = static_cast<LONG>(height * kInch);
    return {{{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}},
            {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose}};
}

UdxFill TwoStopFountain() {
    UdxFill fill = FountainFill(kFountainLinear, 10, 0, RGB(0, 0, 0), RGB(255, 255, 255));
    ClrMake(&fill.fountain.stops[0].colour, kModelCmyk100, 0, 0, 0, 100);
    ClrMake(&fill.fountain.stops[1].colour, kModelCmyk100, 0, 0, 0, 0);
    return fill;
}

int Draw(UdxFront* front, const Path& path, const UdxFill* fill) {
    UdxStyle style{fill, nullptr, nullptr, nullptr, nullptr};
    WorldRect bounds;
    GeoBoundingBox(path.points.data(), static_cast<int>(path.points.size()), &bounds);
    WorldRect extent{};
    return UdxPolyCurve(front, &style, static_cast<int>(path.points.size()), path.points.data(),
                        path.types.data(), &bounds, &extent);
}

// Walks the chain of device layers from the front and knows the filter by its type. Null means
// that it was not put in or has been removed.
UdxPreflightFilter* FilterOf(UdxFront* front) {
    for (UdxDevice* layer = front; layer; layer = layer->next)
        if (auto* filter = dynamic_cast<UdxPreflightFilter*>(layer)) return filter;
    return nullptr;
}

// Answers each warning by ticking the boxes and pressing the button given, and keeps the texts.
struct Warnings {
    int shown = 0;
    // Read each time a warning appears, so a test may change it between draws: 5901 skips the
    // object and 5902 cancels the job.
    int button = 5903;
    bool quiet = false;
    std::string firstLine;
    bool skipEnabled = false;
    Warnings() {
        // The responder keeps a pointer to this object and reads its members when a dialog opens,
        // so the object must stay in place until the destructor clears the responder. Dialogs of
        // another template are cancelled and not counted.
        standin::SetDialogResponder([this](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (d.templateName != "#12301") return IDCANCEL;
            ++shown;
            char text[256] = {};
            GetDlgItemTextA(d.dialog, 5906, text, sizeof text);
            firstLine = text;
            skipEnabled = IsWindowEnabled(GetDlgItem(d.dialog, 5901)) != 0;
            if (quiet) standin::PressDialogButton(d.dialog, 5916);
            standin::PressDialogButton(d.dialog, button);
            return std::nullopt;
        });
    }
    ~Warnings() { standin::SetDialogResponder(nullptr); }
};

class PsPreflightTest : public PsEngineTest {
  protected:
    // A printer job (the filter is never used for files) whose output goes nowhere.
    void Start(uint32_t options2) {
        // Clears the file destination that CapturedJob sets. These fields have to be filled in
        // before UdxCreateDevice, which is handed the job.
        job_.job.outputFlags = 0;
        job_.job.options2 = options2;
        // 600 dots over 150 lines an inch give a halftone cell of 4 x 4 dots, 16 levels, few
        // enough for a long fountain to band.
        job_.job.resolution = 600;
        job_.job.screenFrequency = 150;
        front_ = UdxCreateDevice(kUdxPostScript, &job_.job);
        ASSERT_NE(front_, nullptr);
        ASSERT_EQ(UdxBeginPage(front_), kUdxOk);
    }
    void TearDown() override {
        if (front_) UdxDestroyDevice(front_);
        PsEngineTest::TearDown();
    }
    CapturedJob job_;
    UdxFront* front_ = nullptr;
};

} // namespace

TEST_F(PsPreflightTest, FountainsOfWholeInchesWarnAndSkippedObjectsAreNotDrawn) {
    Start(kPsOpt2PreflightFountains);
    ASSERT_NE(FilterOf(front_), nullptr);
    Warnings warnings;
    warnings.button = 5901;
    UdxFill fountain = TwoStopFountain();
    // 0.9 inch counts as no inch: never a warning.
    EXPECT_EQ(Draw(front_, Rect(0.9, 0.5), &fountain), kUdxOk);
    EXPECT_EQ(warnings.shown, 0);
    // Three inches need 100 steps; a 4 x 4 cell gives 16.
    EXPECT_EQ(Draw(front_, Rect(3, 0.5), &fountain), kUdxOk);
    // A skipped object still returns kUdxOk, so the count is what shows that the warning came.
    EXPECT_EQ(warnings.shown, 1);
    EXPECT_TRUE(warnings.skipEnabled);
    EXPECT_FALSE(warnings.firstLine.empty());
    // Upright fountains measure the height.
    fountain.fountain.angle = 90000000;
    // The rectangle is half an inch high, which is no whole inch, so the count stays at 1.
    EXPECT_EQ(Draw(front_, Rect(3, 0.5), &fountain), kUdxOk);
    EXPECT_EQ(warnings.shown, 1);
    // Cancelling aborts the job.
    warnings.button = 5902;
    fountain.fountain.angle = 45000000;
    Draw(front_, Rect(3, 0.5), &fountain);
    EXPECT_EQ(warnings.shown, 2);
    EXPECT_EQ(job_.job.aborted, 1);
}

TEST_F(PsPreflightTest, NotWarningAgainRemovesTheFilterAfterTheObject) {
    Start(kPsOpt2PreflightFountains);
    Warnings warnings;
    warnings.quiet = true;
    UdxFill fountain = TwoStopFountain();
    EXPECT_EQ(Draw(front_, Rect(3, 1), &fountain), kUdxOk);
    EXPECT_EQ(warnings.shown, 1);
    // Ticking the box takes the filter out of the device chain and records that in the job's
    // options, so the same rectangle drawn again brings no second warning.
    EXPECT_EQ(FilterOf(front_), nullptr);
    EXPECT_NE(job_.job.options2 & kPsOpt2RemovePreflight, 0u);
    EXPECT_EQ(Draw(front_, Rect(3, 1), &fountain), kUdxOk);
    EXPECT_EQ(warnings.shown, 1);
}

TEST_F(PsPreflightTest, SeparationChecksOfPathsClipsAndImages) {
    Start(kPsOpt2PreflightSeparations);
    Warnings warnings;
    // A long plain path.
    Path wiggle;
    // A zigzag of 1600 nodes, more than the 1500 that CapturedJob sets as maxPathLength but fewer
    // than the 2000 set below, and the warning is still expected.
    for (int i = 0; i < 1600; ++i) {
        wiggle.points.push_back({i * 100, (i % 2) * 1000});
        wiggle.types.push_back(i == 0 ? PathNodeType(kNodeStart) : PathNodeType(kNodeLine));
    }
    job_.job.maxPathLength = 2000;
    UdxFill plain = UniformFill(0, 0, 0);
    Draw(front_, wiggle, &plain);
    EXPECT_EQ(warnings.shown, 1);
    // A long clip warns without a skip button.
    ClipArea clip{};
    clip.kind = kClipAreaPolygon;
    // The clip points straight into the vectors of the path, so these must stay alive and
    // unchanged while it is in use.
    clip.polygon.count = static_cast<int>(wiggle.points.size());
    clip.polygon.points = wiggle.points.data();
    clip.polygon.types = wiggle.types.data();
    front_->SetClippingRegion(&clip);
    EXPECT_EQ(warnings.shown, 2);
    EXPECT_FALSE(warnings.skipEnabled);
    // An image under a clip of two closed subpaths.
    Path two = Rect(1, 1);
    const Path second = Rect(0.5, 0.5);
    // Ten nodes now, two closed rectangles in one path. Setting this clip brings no warning, so
    // the count stays at 2 until the image is drawn under it; without a clip the same image brings
    // none.
    two.points.insert(two.points.end(), second.points.begin(), second.points.end());
    two.types.insert(two.types.end(), second.types.begin(), second.types.end());
    clip.polygon.count = static_cast<int>(two.points.size());
    clip.polygon.points = two.points.data();
    clip.polygon.types = two.types.data();
    front_->SetClippingRegion(&clip);
    EXPECT_EQ(warnings.shown, 2);
    RasterImage* pixels = RasterImageCreate(RIMG_GREY8, 2, 2, 0, 0);
    NamedImage* image = NamedImageFromRasterImage(pixels);
    const WorldRect rect{0, kInch, kInch, 0};
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    UdxDrawImage(front_, nullptr, image, 3, &rect, &identity, &rect, 0, 0);
    EXPECT_EQ(warnings.shown, 3);
    front_->ClearClipping();
    UdxDrawImage(front_, nullptr, image, 3, &rect, &identity, &rect, 0, 0);
    EXPECT_EQ(warnings.shown, 3);
    NamedImageRelease(image);
    RasterImageFree(pixels);
}
