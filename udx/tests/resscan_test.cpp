// The resource scan of a PostScript job: one ink entry per spot ink, the process inks a colour
// uses, fonts with the characters drawn, the extent outside clips, and the inks of placed files.
#include "ps_test.h"
#include "udx_test.h"

#include "suite_test.h"

#include <filesystem>
#include <fstream>

namespace {

constexpr int32_t kInch = 254000;

struct Lists {
    PsInkList inks{};
    PsFontList fonts{};
    PsFileList files{};
    // Frees what the scan stored in the lists, so a device writing to them must be destroyed
    // first.
    ~Lists() {
        PsInkListFree(&inks);
        PsFontListFree(&fonts);
        PsFileListFree(&files);
    }
};

class PsResourceScanTest : public PsEngineTest {
  protected:
    void SetUp() override {
        PsEngineTest::SetUp();
        // The lists are hooked into the job state before the device is created, so the scan has
        // them from its first call.
        job_.state.inkList = &lists_.inks;
        job_.state.fontList = &lists_.fonts;
        job_.state.fileList = &lists_.files;
        front_ = UdxCreateDevice(kUdxResourceScan, &job_.job);
        ASSERT_NE(front_, nullptr);
    }
    void TearDown() override {
        // Finish sets front_ to null, so a test that ended its device early does not destroy it
        // twice.
        if (front_) UdxDestroyDevice(front_);
        PsEngineTest::TearDown();
    }
    void Square(int32_t left, int32_t bottom, int32_t side, const UdxFill* fill) {
        // The fifth point repeats the first to close the outline. With only the fill set in the
        // style, no line width can widen the extent.
        const POINT points[5] = {{left, bottom},
                                 {left + side, bottom},
                                 {left + side, bottom + side},
                                 {left, bottom + side},
                                 {left, bottom}};
        const PathNodeType types[5] = {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine,
                                       kNodeLine | kNodeClose};
        const WorldRect bounds{left, bottom + side, left + side, bottom};
        UdxStyle style{fill, nullptr, nullptr, nullptr, nullptr};
        // A failing ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_EQ(UdxPolyCurve(front_, &style, 5, points, types, &bounds, nullptr), kUdxOk);
    }
    // The extent is read after the device is gone, which works because the job belongs to the
    // fixture. Nothing can be drawn afterwards.
    WorldRect Finish() {
        UdxDestroyDevice(front_);
        front_ = nullptr;
        return job_.job.drawnExtent;
    }
    // Bit 0 of the flags marks an ink as used. Entries 0 to 3 are cyan, magenta, yellow and black;
    // spot inks follow from entry 4.
    bool Used(int channel) const { return (lists_.inks.entries[channel].flags & 1) != 0; }

    // Declared before job_, whose state points into it, so it is destroyed after job_.
    Lists lists_;
    CapturedJob job_;
    UdxFront* front_ = nullptr;
};

} // namespace

TEST_F(PsResourceScanTest, OneEntryPerSpotInkAndTheProcessInksUsed) {
    UdxFill spot = UniformFill(0, 0, 0);
    ClrMakeSpot(&spot.uniform.colour, 2, 20);
    Square(0, 0, 1000, &spot);
    ClrMakeSpot(&spot.uniform.colour, 2, 80);
    Square(0, 0, 1000, &spot);
    UdxFill cyan = UniformFill(0, 0, 0);
    ClrMake(&cyan.uniform.colour, kModelCmyk100, 60, 0, 0, 0);
    Square(0, 0, 1000, &cyan);
    // Four process inks plus one spot: the 20 and 80 percent tints of ink 2 share an entry, and
    // that entry holds the ink at 100 percent, not either tint.
    ASSERT_EQ(lists_.inks.count, 5);
    EXPECT_EQ(lists_.inks.entries[4].colour.model, kModelSpot);
    EXPECT_EQ(ClrGetS16(&lists_.inks.entries[4].colour, 0), 2);
    EXPECT_EQ(ClrGetS16(&lists_.inks.entries[4].colour, 2), 100);
    EXPECT_EQ(lists_.inks.entries[4].angle, 45.0);
    EXPECT_TRUE(Used(0));
    EXPECT_FALSE(Used(1));
    EXPECT_FALSE(Used(3));
    // The registration colour is never an ink.
    UdxFill mark = UniformFill(0, 0, 0);
    ClrMake(&mark.uniform.colour, kModelRegistration, 100, 100, 100, 100);
    Square(0, 0, 1000, &mark);
    // Registration has 100 in all four channels, so treating it as a process colour would have
    // marked black here.
    EXPECT_FALSE(Used(3));
    EXPECT_EQ(lists_.inks.count, 5);
    lists_.inks.entries[4].frequency = 132.5;
    // The highest frequency comes back as a whole number, 132.5 as 133 rather than cut to 132.
    EXPECT_EQ(PsInkListMaxFrequency(&job_.job), 133);
}

TEST_F(PsResourceScanTest, CharactersOncePerFontAndSize) {
    int notFound = -1;
    FontInfo info{};
    ASSERT_EQ(FMFindFont("Arial", &info, &notFound), 1);
    UdxFill black = UniformFill(0, 0, 0);
    UdxStyle style{&black, nullptr, nullptr, nullptr, nullptr};
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    const WorldRect box{0, kInch / 2, kInch, 0};
    // Three different characters: the second A adds nothing, but the blank counts. Each of the two
    // sizes gets its own entry with its own three.
    const uint16_t codes[] = {'A', 'b', 'A', ' '};
    const WorldPoint at[4] = {};
    for (int32_t size : {kInch / 10, kInch / 5}) {
        ASSERT_EQ(UdxBeginTextGroup(front_, &style, &identity, &box), kUdxOk);
        ASSERT_EQ(UdxSetTextStyle(front_, &style, info.index, kFontStyleNormal, size, 0), kUdxOk);
        ASSERT_EQ(UdxDrawChars(front_, 4, codes, at), kUdxOk);
        UdxEndTextGroup(front_);
    }
    ASSERT_EQ(lists_.fonts.count, 2);
    for (int i = 0; i < 2; ++i) {
        const PsFontEntry& e = lists_.fonts.entries[i];
        EXPECT_EQ(e.charCount, 3);
        EXPECT_EQ(e.flags, kPsFontUsed | kPsFontAboveBlank);
        EXPECT_EQ(e.needsOutline, 0);
    }
    EXPECT_LT(lists_.fonts.entries[0].size, lists_.fonts.entries[1].size);
    // The lookup takes the size in world units, as it was given to UdxSetTextStyle.
    EXPECT_NE(PsFontListFind(&lists_.fonts, info.index, kInch / 5, kFontStyleNormal), nullptr);
    // The text's fill is RGB black, which counts as use of the black ink.
    EXPECT_TRUE(Used(3));
}

TEST_F(PsResourceScanTest, TheExtentDoesNotGrowUnderAClip) {
    UdxFill black = UniformFill(0, 0, 0);
    Square(1000, 1000, 1000, &black);
    ClipArea clip{};
    clip.kind = kClipAreaRect;
    clip.rect.top = 5000, clip.rect.left = 0, clip.rect.bottom = 500, clip.rect.right = 2500;
    ASSERT_EQ(front_->SetClippingRegion(&clip), kUdxOk);
    Square(-90000, -90000, 200000, &black);
    ASSERT_EQ(front_->ClearClipping(), kUdxOk);
    Square(3000, 3000, 100, &black);
    // The first square covers 1000 to 2000. Setting the clip brings in its rectangle, giving left
    // 0, bottom 500, right 2500, top 5000. The huge square drawn under it adds nothing, and the
    // last square, drawn unclipped, moves only the right edge, to 3100.
    const WorldRect extent = Finish();
    EXPECT_EQ(extent.left, 0);
    EXPECT_EQ(extent.bottom, 500);
    EXPECT_EQ(extent.right, 3100);
    EXPECT_EQ(extent.top, 5000);
}

TEST_F(PsResourceScanTest, PlacedFilesGiveTheInksTheirCommentsName) {
    ASSERT_EQ(TempInit(), 1);
    const std::string folder = suite_test::MakeTempFolder("scan");
    // The spot names come from the engine's own ink table, so the comments written below match
    // inks it knows.
    char rose[64] = {}, sun[64] = {}, teal[64] = {};
    InkGetName(2, rose, sizeof rose);
    InkGetName(8, sun, sizeof sun);
    InkGetName(7, teal, sizeof teal);
    struct {
        // Without any ink comment all four process inks count as used. Once comments name inks,
        // only those count, including names on a %%+ line and names put off to the trailer.
        std::string file;
        bool c, m, y, k;
        int spots;
    } cases[] = {
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n", true, true, true, true, 0},
        {"%!PS\n%%DocumentProcessColors: Cyan Black\n", true, false, false, true, 0},
        {std::string("%!PS\n%%DocumentCustomColors: (") + rose + ")\n%%+ (" + sun +
             ")\n%%DocumentProcessColors: Yellow\n",
         false, false, true, false, 2},
        {std::string("%!PS\n%%DocumentCustomColors: (atend)\n%%Trailer\n%%DocumentCustomColors: (") + teal +
             ")\n",
         false, false, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Fresh lists and a fresh job for each case, so inks of one file cannot be counted for the
        // next. The lists come first and so outlive the job pointing at them.
        Lists lists;
        CapturedJob job;
        job.state.inkList = &lists.inks;
        UdxFront* front = UdxCreateDevice(kUdxResourceScan2, &job.job);
        ASSERT_NE(front, nullptr);
        const std::string path = folder + "/placed.eps";
        std::ofstream(path, std::ios::binary) << c.file;
        const TempStreamId stream = TempStreamFromPath(path.c_str());
        RasterImage* pixels = RasterImageCreate(RIMG_RGB24, 2, 2, 0, 0);
        NamedImage* image = NamedImageFromRasterImage(pixels);
        NamedImageSetReference(image, stream, path.c_str(), static_cast<int>(path.size()));
        const WorldRect rect{0, kInch, kInch, 0};
        EXPECT_EQ(UdxDrawImage(front, nullptr, image, 1, &rect, nullptr, &rect, 0, 0), kUdxOk);
        UdxDestroyDevice(front);
        // Guards the four entries read below and the subtraction that leaves the number of spot
        // inks.
        ASSERT_GE(lists.inks.count, 4);
        EXPECT_EQ((lists.inks.entries[0].flags & 1) != 0, c.c);
        EXPECT_EQ((lists.inks.entries[1].flags & 1) != 0, c.m);
        EXPECT_EQ((lists.inks.entries[2].flags & 1) != 0, c.y);
        EXPECT_EQ((lists.inks.entries[3].flags & 1) != 0, c.k);
        EXPECT_EQ(lists.inks.count - 4, c.spots);
        EXPECT_EQ(job.job.objectCount, 1);
        NamedImageRelease(image);
        RasterImageFree(pixels);
        // The next case writes the same path again, so the stream on it is let go first.
        TempStreamRelease(stream);
    }
    std::filesystem::remove_all(folder);
    TempTerm();
}
