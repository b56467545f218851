// What a replay or a copy of a picture misses is said: damage the reader meets, operations the
// device refuses, coordinates a 16-bit copy would move; and fills that the writer used to refuse
// and the reader to reject travel whole.
#include "kvxbuild.h"
#include "kvxcopy.h"
#include "kvxplayer.h"
#include "kvxtest.h"

#include "psfill.h"
#include "udx2cb.h"
#include "udx_test.h"

#include "win32/standin.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

// The fills a device is handed, and whether it accepts the shapes.
struct FillLog {
    // One entry is added per rectangle call, before the answer is given, so a shape the device
    // refuses is logged too and the size of this list counts attempts, not acceptances.
    std::vector<UdxFill> fills;
    std::vector<std::vector<uint8_t>> bitmaps; // the DIB of each monochrome bitmap fill
    // Returned from the rectangle callback: 0 accepts the shape, and another value such as
    // kUdxFailed makes the replay count it as refused.
    int answer = 0;
    UdxClientCallbacks table{};

    FillLog() {
        // The table holds the address of this very object, so a log must stay where it was
        // constructed while a device uses it; a copy would go on writing to the first one.
        table.user = this;
        // Answering 0 declines the pre-pass, so replays into this log do not exercise reference
        // lists; the KvxPrepass tests use a DIB device for that.
        table.wantsPagePrepass = [](void*) { return 0; };
        table.rectangle = [](void* u, const UdxStyle* style, int, int, int, int, int, int, const WorldRect*,
                             WorldRect*) {
            auto* log = static_cast<FillLog*>(u);
            UdxFill fill{};
            // A style without a fill still leaves a zeroed entry, which keeps the count of fills
            // equal to the count of rectangles.
            if (style && style->fill) fill = *style->fill;
            log->fills.push_back(fill);
            // The bytes are copied out under the lock, so the log does not depend on the handle
            // once the callback returns. MemSize gives the size of the block, which may exceed the
            // DIB, so a comparison should take a prefix and not ask for equal sizes.
            if (fill.kind == kFillMonoBitmap1 || fill.kind == kFillMonoBitmap2) {
                const auto* bytes = static_cast<const uint8_t*>(MemLock(fill.mono.bitmap, 0));
                log->bitmaps.emplace_back(bytes, bytes + MemSize(fill.mono.bitmap));
                MemUnlock(fill.mono.bitmap);
            }
            return log->answer;
        };
    }
};

KvxPlayReport PlayInto(const std::vector<uint8_t>& file, FillLog* log) {
    // Counts of -1 match no expected value, so a player that could not be made also fails the
    // caller's comparison.
    KvxPlayReport report{-1, -1};
    KvxPlayerHandle* player = KvxPlayerCreateFromBytes(file.data(), file.size(), nullptr);
    EXPECT_NE(player, nullptr);
    if (!player) return report;
    UdxFront* device = UdxCreateDevice(kUdxCallback, &log->table);
    // The result of the play is not looked at here; callers judge by the report and by what
    // reached the log.
    KvxPlayerPlay(player, device);
    EXPECT_EQ(KvxPlayerGetReport(player, &report), 0);
    UdxDestroyDevice(device);
    KvxPlayerDestroy(player);
    return report;
}

// Draws a rectangle centred at 500, 500 and 1000 wide and high, which gives bounds of left 0, top
// 1000, right 1000, bottom 0, with y growing upwards. Returns the device's own status so that
// callers can expect a refusal.
int Square(UdxFront* d, const UdxFill& fill) {
    const UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    const WorldRect b = {0, 1000, 1000, 0};
    return UdxRectangle(d, &style, 500, 500, 1000, 1000, 0, 0, &b, nullptr);
}

// Given to the writer as the first of its callbacks. It answers 1 when drawn and 0 on failure, the
// reverse of the status convention of Square; a target that is no UdxFront makes the cast null and
// counts as failure.
int DrawPattern(UdxDevice* target, int, void*) {
    auto* front = dynamic_cast<UdxFront*>(target);
    UdxFill green = UniformFill(0, 120, 0);
    return front && Square(front, green) == 0 ? 1 : 0;
}

class KvxFillsTest : public ::testing::Test {
  protected:
    // A catalogue of PostScript fill procedures in the custom folder.
    void SetUp() override {
        SeedEngineConfig("CustomDir=d:\\custom\r\n");
        std::filesystem::create_directories(standin::HostPath("D:\\custom"));
        // Binary mode keeps the line ends as written. The stream is a temporary, closed at the end
        // of this statement, so the catalogue is complete on disk before the table is reset.
        // Bricks declares three parameters, and its body pops three.
        std::ofstream(standin::HostPath("D:\\custom\\PSFILLS.TXT"), std::ios::binary)
            << "%@F\n/Bricks %Bricks,3,Width=300,Height=120,Mortar=20\n{ pop pop pop } bind def\n";
        PsFillResetTable();
    }
    // Keeps entries of this catalogue from reaching a test that runs later in the same process.
    void TearDown() override { PsFillResetTable(); }
};

// Draws one square per fill through the writer, in both coordinate forms, then replays the picture
// into a log and compares by position: entries 0 to 2 are the bare kinds, 3 is the PostScript fill
// and the last is the texture. A fill added to `given` must keep that order.
TEST_F(KvxFillsTest, KindsWithoutDataPostScriptAndTextureFillsAreWrittenAndReadBack) {
    const uint16_t bricks = PsFillFindAtom("F/Bricks");
    ASSERT_NE(bricks, 0);
    std::vector<UdxFill> given;
    // Nothing but the kind is set, so the kind is all that is compared for these after the replay.
    for (int16_t kind : {3, 4, 5}) {
        UdxFill f{};
        f.kind = kind;
        given.push_back(f);
    }
    UdxFill ps{};
    ps.kind = kFillPostScript;
    // String atoms start at 0xC000, so they turn negative in this signed field: 0xC001 is stored
    // as -16383. Casting back to uint16_t restores the number, which is why the check below casts
    // before comparing.
    ps.postScript = {static_cast<int16_t>(bricks), 3, {300, 120, 20, 0, 0}};
    given.push_back(ps);
    UdxFill texture{};
    texture.kind = kFillTexture;
    texture.texture.pattern.pattern = 1;
    texture.texture.pattern.tile = {2540, 2540, 10, 20, 30, 0x1};
    texture.texture.pattern.area = {0, 1000, 1000, 0};
    texture.texture.value = 1;
    texture.texture.values[0] = 7;
    texture.texture.values[1] = -8;
    // Names 0 and 2 are set and name 1 is left empty, so a reader that closed up the gap would put
    // "wood" in the wrong slot.
    std::strcpy(texture.texture.names[0], "grain");
    std::strcpy(texture.texture.names[2], "wood");
    texture.texture.paramCount = 2;
    texture.texture.params[0] = {{1, 2, 3, 4}};
    texture.texture.params[1] = {{-5, 6, -7, 8}};
    given.push_back(texture);
    for (bool coords32 : {true, false}) {
        SCOPED_TRACE(coords32 ? "32-bit" : "16-bit");
        UdxKvxWriterDesc desc{};
        desc.coords32 = coords32 ? 1 : 0;
        desc.callbacks = {DrawPattern, nullptr, nullptr, nullptr, nullptr};
        // Starts at a value that is not success, so a writer that never reports its end fails the
        // check.
        int finish = -1;
        const std::vector<uint8_t> file = WritePicture(
            desc,
            [&](UdxFront* d) {
                for (const UdxFill& f : given)
                    EXPECT_EQ(Square(d, f), 0) << f.kind;
            },
            &finish);
        ASSERT_EQ(finish, 0);
        // A reading process has atoms of its own: the procedure is found again by its name.
        PsFillResetTable();
        FillLog log;
        const KvxPlayReport report = PlayInto(file, &log);
        EXPECT_EQ(report.damaged, 0);
        ASSERT_EQ(log.fills.size(), given.size());
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(log.fills[i].kind, given[i].kind);
        const FillPostScript& back = log.fills[3].postScript;
        EXPECT_EQ(log.fills[3].kind, kFillPostScript);
        // Compared with a fresh lookup and not with `bricks`, because the atom may have another
        // number after the reset.
        EXPECT_EQ(static_cast<uint16_t>(back.atom), PsFillFindAtom("F/Bricks"));
        EXPECT_EQ(back.paramCount, 3);
        EXPECT_EQ(back.params[1], 120);
        const UdxFill& t = log.fills.back();
        ASSERT_EQ(t.kind, kFillTexture);
        EXPECT_EQ(t.texture.values[0], 7);
        EXPECT_EQ(t.texture.values[1], -8);
        EXPECT_STREQ(t.texture.names[0], "grain");
        EXPECT_STREQ(t.texture.names[2], "wood");
        ASSERT_EQ(t.texture.paramCount, 2);
        EXPECT_EQ(t.texture.params[1].values[2], -7);
        EXPECT_EQ(t.texture.pattern.tile.stagger, 30);
    }
}

TEST_F(KvxFillsTest, APostScriptFillTheCatalogueDoesNotKnowIsRefusedNotDropped) {
    UdxFill ps{};
    ps.kind = kFillPostScript;
    // The atom is a valid one with a name, so what the writer refuses is the absence of that name
    // from the catalogue, not a bad atom.
    ps.postScript.atom = static_cast<int16_t>(GlobalAddAtomA("F/Nowhere"));
    UdxKvxWriterDesc desc{};
    desc.coords32 = 1;
    int finish = -1;
    WritePicture(
        desc, [&](UdxFront* d) { EXPECT_EQ(Square(d, ps), kUdxWriteError); }, &finish);
    // The refusal concerns the one shape: the picture itself still finishes without error.
    EXPECT_EQ(finish, 0);
    // Global atoms are counted and outlive the test, so the one added above is given back.
    GlobalDeleteAtom(static_cast<ATOM>(ps.postScript.atom));
}

// A packed 8 x 2 one-bit DIB: black and white, rows 0x55 and 0xAA.
std::vector<uint8_t> TwoRowDib() {
    // A 40-byte header, two palette entries of 4 bytes, and two rows: 8 pixels of one bit make 1
    // byte, padded to 4, hence 8 bytes of rows. The header values are little-endian and below 256,
    // so setting their low bytes is enough.
    std::vector<uint8_t> dib(40 + 8 + 8, 0);
    dib[0] = 40;
    dib[4] = 8;
    dib[8] = 2;
    dib[12] = 1;
    dib[14] = 1;
    dib[20] = 8;
    // Palette entry 1, at 40 + 4, becomes white; entry 0 at 40 stays zero, which is black.
    dib[44] = dib[45] = dib[46] = 0xFF;
    dib[48] = 0x55;
    dib[52] = 0xAA;
    return dib;
}

TEST(KvxBitmaps, MonochromeFillsStoredAsPmFilesReadBackAsTheirDib) {
    const std::vector<uint8_t> dib = TwoRowDib();
    // The bitmap writer converting kinds stores the DIB as a 'PM' file.
    std::vector<uint8_t> pm;
    {
        ByteStream s;
        int unused = 0;
        ASSERT_EQ(StreamOpen(&unused, kStreamMmio | kStreamMemory, 0, &s), 1);
        KvxOutputStream out(&s, kKvxTechNative);
        int32_t written = 0;
        ASSERT_EQ(KvxWriteBitmapObject(&out, dib.data(), static_cast<uint32_t>(dib.size()), false, &written),
                  0);
        // The first `written` bytes are the file; the block may be larger. They are copied out
        // before the stream is closed, and the block is then freed here, after the close.
        const auto* bytes = static_cast<const uint8_t*>(GlobalLock(s.memory));
        pm.assign(bytes, bytes + written);
        GlobalUnlock(s.memory);
        StreamClose(&s);
        GlobalFree(s.memory);
    }
    ASSERT_GE(pm.size(), 2u);
    // Makes sure the conversion took place; otherwise the rest of the test would store some other
    // kind under the 'PM' label.
    ASSERT_EQ(std::string(pm.begin(), pm.begin() + 2), "PM");
    for (int tech : {kKvxTechNative, kKvxTechBigEndian}) {
        KvxPictureBuilder b(tech);
        const int blue = b.Colour(0, 0, 200), white = b.Colour(255, 255, 255);
        b.bitmaps = {TestStoredFile(kBitmapFilePm, pm)};
        KvxStyleLayout style{};
        style.flags = kKvxStyleFill;
        style.fill.kind = kFillMonoBitmap1;
        // Bitmap ids count from 1 in the order of `bitmaps`, so this names the file stored just
        // above.
        style.fill.id = 1;
        style.fill.tile = {2540, 2540, 0, 0, 0, 0};
        style.fill.colour = static_cast<int16_t>(blue);
        style.fill.colour2 = static_cast<int16_t>(white);
        KvxBuildSection page;
        page.records = {PageRecord(1, {0, 1000, 1000, 0}), Box(style, {0, 1000, 1000, 0}), Rec(kKvxEndPage)};
        b.pages.push_back(page);
        const std::vector<uint8_t> file = b.Build();
        ASSERT_FALSE(file.empty());
        FillLog log;
        const KvxPlayReport report = PlayInto(file, &log);
        EXPECT_EQ(report.damaged, 0) << tech;
        ASSERT_EQ(log.bitmaps.size(), 1u) << tech;
        ASSERT_GE(log.bitmaps[0].size(), dib.size());
        // The comparison starts after the 40-byte header and covers the 16 bytes of palette and
        // rows, so header fields the reader fills in differently do not matter.
        EXPECT_TRUE(std::equal(dib.begin() + 40, dib.end(), log.bitmaps[0].begin() + 40))
            << "palette and rows";
    }
}

// ---- what a replay misses

KvxStyleLayout Red(KvxPictureBuilder* b) {
    // Adds the colour to that builder's own table, and the style holds its id there. The style
    // therefore fits another builder only if the same colour has the same id in it.
    return FillStyle(b->Colour(200, 0, 0));
}

// A page of two red squares, damaged as `damage` says.
std::vector<uint8_t> TwoSquares(const std::function<void(KvxPictureBuilder*, KvxBuildSection*)>& damage) {
    KvxPictureBuilder b;
    const KvxStyleLayout red = Red(&b);
    KvxBuildSection page;
    page.records = {PageRecord(1, {0, 1000, 1000, 0}), Box(red, {0, 500, 500, 0}),
                    Box(red, {500, 1000, 1000, 500}), Rec(kKvxEndPage)};
    // Called before the page is copied into the builder, so changes to the section take effect.
    // Record 0 begins the page, 1 and 2 are the squares and 3 ends it; raw bytes at index 2 thus
    // stand just before the second square.
    damage(&b, &page);
    b.pages.push_back(page);
    return b.Build();
}

TEST(KvxPlayReport, DamageAndRefusalsAreCountedWhileTheReplayGoesOn) {
    const std::vector<uint8_t> jumpOver = {0, 0, 0, 0};
    // Eight bytes make a whole chunk, a four-character code and a zero length, whereas the four
    // bytes of `jumpOver` are too short even for a chunk header.
    const std::vector<uint8_t> emptyChunk = {'p', 'r', 'o', 'c', 0, 0, 0, 0};
    struct Case {
        const char* what;
        std::function<void(KvxPictureBuilder*, KvxBuildSection*)> damage;
        int answer; // the device's to each square
        KvxPlayReport expected;
        size_t drawn;
    } cases[] = {
        {"whole", [](KvxPictureBuilder*, KvxBuildSection*) {}, 0, {0, 0}, 2},
        {"refused by the device", [](KvxPictureBuilder*, KvxBuildSection*) {}, kUdxFailed, {0, 2}, 2},
        {"a style that cannot be read",
         [](KvxPictureBuilder*, KvxBuildSection* p) {
             // The picture has no procedures at all, so 9 leads nowhere. This is expected to cost
             // nothing: no damage is counted and both squares reach the device.
             std::get<KvxRectangleLayout>(p->records[1].body).style.flags |= kKvxStyleContainer;
             std::get<KvxRectangleLayout>(p->records[1].body).style.container = 9; // no such procedure
         },
         0,
         {0, 0},
         2},
        {"a fill naming a colour the picture does not hold",
         [](KvxPictureBuilder*, KvxBuildSection* p) {
             // The table holds just the one red, so 40 is out of range. Unlike the container
             // above, this counts as damage and loses the square, while the second one is still
             // drawn.
             std::get<KvxRectangleLayout>(p->records[1].body).style.fill.colour = 40;
         },
         0,
         {1, 0},
         1},
        {"instructions of unassigned codes, passed over as the codes without a handler are",
         [](KvxPictureBuilder*, KvxBuildSection* p) {
             p->raw = {{2, {4, 0, 50, 0, 4, 0, 4, 0, 4, 0, 1, 0, 4, 0, 110, 0}}};
         },
         0,
         {0, 0},
         2},
        {"an instruction header that cannot be read",
         [](KvxPictureBuilder*, KvxBuildSection* p) {
             // The second square is itself intact, but reading does not get past these bytes: one
             // damage, one square drawn.
             p->raw = {{2, {2, 0}}};
         },
         0,
         {1, 0},
         1},
        {"a jump over bytes that are no chunk",
         [&](KvxPictureBuilder*, KvxBuildSection* p) {
             // The jump takes index 2 and moves the second square to 3, so the raw bytes at index
             // 3 fall between the two. Its target of 0 is a placeholder until the fix-up runs.
             p->records.insert(p->records.begin() + 2, Rec(kKvxJumpAbsolute, KvxJumpLayout{0}));
             p->raw = {{3, jumpOver}};
             p->fix = [](std::vector<KvxInstructionRecord>& r, const std::vector<int32_t>& at) {
                 // Positions are taken after the raw bytes of an index are written, so at[3] is
                 // the start of the square and the jump clears the junk. The jump is followed and
                 // both squares are drawn, yet the bytes passed over count as one damage.
                 std::get<KvxJumpLayout>(r[2].body).target = at[3];
             };
         },
         0,
         {1, 0},
         2},
        {"a jump over a whole chunk",
         [&](KvxPictureBuilder*, KvxBuildSection* p) {
             p->records.insert(p->records.begin() + 2, Rec(kKvxJumpAbsolute, KvxJumpLayout{0}));
             p->raw = {{3, emptyChunk}};
             p->fix = [](std::vector<KvxInstructionRecord>& r, const std::vector<int32_t>& at) {
                 std::get<KvxJumpLayout>(r[2].body).target = at[3];
             };
         },
         0,
         {0, 0},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = TwoSquares(c.damage);
        ASSERT_FALSE(file.empty());
        FillLog log;
        log.answer = c.answer;
        const KvxPlayReport report = PlayInto(file, &log);
        EXPECT_EQ(report.damaged, c.expected.damaged);
        EXPECT_EQ(report.refused, c.expected.refused);
        EXPECT_EQ(log.fills.size(), c.drawn);
    }
}

// ---- copies

TEST(KvxCopy, A16BitCopyThatWouldMoveShapesIsRefusedBeforeAnythingIsWritten) {
    UdxKvxWriterDesc desc{};
    desc.coords32 = 1;
    int finish = -1;
    const std::vector<uint8_t> wide = WritePicture(
        desc,
        [](UdxFront* d) {
            UdxFill red = UniformFill(200, 0, 0);
            const UdxStyle style{&red, nullptr, nullptr, nullptr, nullptr};
            // The far edges lie 40000 steps of 254 units out, beyond the 32767 a signed 16-bit
            // value can hold, while the centre at 20000 steps is within it. Width, height, top and
            // right are the four values that stand at 40000, in line with the count of 4 below.
            const WorldRect b = {0, 254 * 40000, 254 * 40000, 0};
            EXPECT_EQ(UdxRectangle(d, &style, 254 * 20000, 254 * 20000, 254 * 40000, 254 * 40000, 0, 0, &b,
                                   nullptr),
                      0);
        },
        &finish);
    ASSERT_EQ(finish, 0);
    int status = -1;
    KvxCopyReport report{};
    EXPECT_TRUE(CopyPicture(wide, &status, nullptr, &report, false, 0).empty()) << "nothing written";
    EXPECT_EQ(status, kKvxDoesNotFit16);
    EXPECT_EQ(report.wrapped, 4);
    // Asked for all the same, the copy is written as the form has it.
    const std::vector<uint8_t> wrapped =
        CopyPicture(wide, &status, nullptr, &report, false, kKvxCopyAllowWrap);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(report.wrapped, 4);
    // Wrapped coordinates spoil the shape, not the file: its chunk structure must still walk
    // without error.
    EXPECT_EQ(RiffWalkError(wrapped), "");
    // With 32-bit coordinates everything fits.
    CopyPicture(wide, &status, nullptr, &report, true, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(report.wrapped, 0);
}

TEST(KvxCopy, WhatACopyMissesIsReportedAndTheRestIsCopied) {
    // A damaged picture: the header of its second square cannot be read.
    const std::vector<uint8_t> damaged = TwoSquares([](KvxPictureBuilder*, KvxBuildSection* p) {
        p->raw = {{2, {2, 0}}};
    });
    int status = -1;
    KvxCopyReport report{};
    // An incomplete copy still gives its bytes, unlike the refusal for coordinates that do not
    // fit, so this status does not mean that there is no output.
    std::vector<uint8_t> copy = CopyPicture(damaged, &status, nullptr, &report, true, 0);
    EXPECT_EQ(status, kKvxCopyIncomplete);
    EXPECT_EQ(report.damaged, 1);
    EXPECT_EQ(report.refused, 0);
    FillLog log;
    EXPECT_EQ(PlayInto(copy, &log).damaged, 0) << "the copy itself is whole";
    EXPECT_EQ(log.fills.size(), 1u);
}

// ---- the page pre-pass

class KvxPrepass : public ScreenTest {
  protected:
    void SetUp() override {
        // The base fixture is set up first, and a failed UdxInit stops the test before its body
        // runs.
        ScreenTest::SetUp();
        ASSERT_EQ(UdxInit(), 1);
    }

    // The picture played into a DIB device (which asks for the pre-pass): its inked pixels.
    int Inked(const std::vector<uint8_t>& file, KvxPlayReport* report) {
        KvxPlayerHandle* player = KvxPlayerCreateFromBytes(file.data(), file.size(), nullptr);
        EXPECT_NE(player, nullptr);
        if (!player) return -1;
        UdxDibDesc desc = NewDibDesc(kDibFormatRgb, 100, 100, 10);
        UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
        // Damaged pictures pass through here too and are expected to play with 0; the damage shows
        // in the report alone.
        EXPECT_EQ(KvxPlayerPlay(player, device), 0);
        KvxPlayerGetReport(player, report);
        UdxDestroyDevice(device);
        KvxPlayerDestroy(player);
        int inked = 0;
        // The image stays with the descriptor after the device is destroyed, so it is read here
        // and freed below. Any pixel that is not pure white counts as inked.
        for (COLORREF c : ImageRowsTopFirst(desc.image))
            inked += c != RGB(255, 255, 255);
        RasterImageFree(desc.image);
        return inked;
    }
};

TEST_F(KvxPrepass, WhatAListPushesAndNeverPopsIsTakenOffSoThePageIsDrawn) {
    TransfoMatrix shift;
    TransfoIdentity(&shift);
    TransfoTranslate(&shift, 10, 10);
    KvxPictureBuilder b;
    const KvxStyleLayout red = Red(&b);
    KvxBuildSection page;
    page.records = {PageRecord(1, {0, 1000, 1000, 0}),
                    Rec(kKvxAddGlobalTransfo, KvxGlobalTransformLayout{shift}), Box(red, {0, 500, 500, 0}),
                    Rec(kKvxRestoreLastGlobalTransfo), Rec(kKvxEndPage)};
    b.pages.push_back(page);
    // Build fills in the positions on the builder's own sections, which is what is wanted here;
    // the bytes are dropped. The positions hold for the second builder as well, since a use list
    // is written after its page's chunk and moves no instruction of it.
    b.Build(); // the positions
    // The list names the push and not its pop, as a damaged picture's may.
    KvxPictureBuilder listed;
    // The copied records refer to red by its id, so it must be the first colour added here as it
    // was in `b`.
    listed.Colour(200, 0, 0);
    listed.pages = b.pages;
    // Position 1 is that of the push; position 3, added further down, is that of the pop.
    listed.pages[0].uses = {{3, 0, b.pages[0].positions[1]}};
    KvxPlayReport report{};
    // At ten units to a pixel the square of 500 units covers about 50 x 50, or 2500 pixels, so
    // 1000 tells a drawn page from a blank one with room to spare.
    EXPECT_GT(Inked(listed.Build(), &report), 1000);
    EXPECT_EQ(report.damaged, 1);
    // Listed with its pop, the page is whole.
    listed.pages[0].uses.push_back({3, 0, b.pages[0].positions[3]});
    EXPECT_GT(Inked(listed.Build(), &report), 1000);
    EXPECT_EQ(report.damaged, 0);
}

TEST_F(KvxPrepass, AReferenceListThatCannotBeReadIsDamage) {
    KvxPictureBuilder b;
    const KvxStyleLayout red = Red(&b);
    KvxBuildSection page;
    page.records = {PageRecord(1, {0, 1000, 1000, 0}), Box(red, {0, 500, 500, 0}), Rec(kKvxEndPage)};
    page.uses = {{3, 0, 40}};
    b.pages.push_back(page);
    std::vector<uint8_t> file = b.Build();
    KvxPlayReport report{};
    Inked(file, &report);
    EXPECT_EQ(report.damaged, 1) << "the use of no instruction";
    const std::string_view tag = "rlst";
    const auto at = std::search(file.begin(), file.end(), tag.begin(), tag.end());
    ASSERT_NE(at, file.end());
    // Four bytes replace four, so the offsets and lengths in the file stay true and the chunk's
    // code is the one thing that is wrong.
    std::copy_n("rlsx", 4, at);
    // Losing the list costs one damage but not the page, which is still drawn from its
    // instructions.
    EXPECT_GT(Inked(file, &report), 1000);
    EXPECT_EQ(report.damaged, 1) << "a list that cannot be read";
}

} // namespace
