// What a save keeps: a copy of a picture, as the editors open and save one, holds every layer of
// its pages (names, layer records, layer index and reference lists, counted by a walk of the
// bytes alone), and a lens drawn after clips, transforms or tints leaves the page after it as it
// was, in the picture and in its copy, whichever offset names the lens's page.
#include "kvxbuild.h"
#include "kvxcopy.h"
#include "kvxplayer.h"
#include "kvxtest.h"
#include "layerwalk.h"

#include "fontmgr.h"
#include "udx2cb.h"
#include "udx_test.h"
#include "udxdib.h"
#include "udxfilt.h"
#include "udxlensrec.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// `pages` pages of `layers` layers each, drawn straight into the writer; each layer holds a
// square under a transform of its own, so that its reference list names that transform.
std::vector<uint8_t> Layered(int pages, int layers) {
    return WriteWholePicture([&](UdxFront* d) {
        const UdxFill red = UniformFill(200, 0, 0);
        const UdxStyle style{&red, nullptr, nullptr, nullptr, nullptr};
        TransfoMatrix move;
        TransfoIdentity(&move);
        TransfoTranslate(&move, 10, 10);
        const WorldRect b = {0, 100, 100, 0};
        for (int p = 1; p <= pages; ++p) {
            ASSERT_EQ(UdxBeginPage(d), 0);
            for (int l = 1; l <= layers; ++l) {
                std::string name = "page " + std::to_string(p) + " layer " + std::to_string(l);
                ASSERT_EQ(UdxBeginLayer(d, name.data()), 0);
                ASSERT_EQ(UdxAddGlobalTransfo(d, &move), 0);
                ASSERT_EQ(UdxRectangle(d, &style, 50, 50, 100, 100, 0, 0, &b, nullptr), 0);
                ASSERT_EQ(UdxRestoreLastGlobalTransfo(d), 0);
                ASSERT_EQ(UdxEndLayer(d), 0);
            }
            ASSERT_EQ(UdxEndPage(d), 0);
        }
    });
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(KvxSaveLayers, ACopyKeepsEveryLayerWithItsNameIndexAndList) {
    struct Case {
        int pages, layers;
    } cases[] = {{1, 2}, {2, 2}, {1, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages of " + std::to_string(c.layers) + " layers");
        const std::vector<uint8_t> source = Layered(c.pages, c.layers);
        const LayerWalk held = WalkLayers(source);
        ASSERT_TRUE(held.whole);
        ASSERT_EQ(held.begun.size(), static_cast<size_t>(c.pages * c.layers));
        ASSERT_EQ(Sorted(held.indexed), Sorted(held.begun));
        ASSERT_EQ(held.lists, c.pages * c.layers);
        // Saved twice, as an open and an Update save it, and once more under a flip, as an
        // Update after a flip does.
        int status = -1;
        const std::vector<uint8_t> once = CopyPicture(source, &status);
        EXPECT_EQ(status, 0);
        const std::vector<uint8_t> twice = CopyPicture(once, &status);
        EXPECT_EQ(status, 0);
        TransfoMatrix flip;
        TransfoIdentity(&flip);
        flip.a = -1;
        const std::vector<uint8_t> flipped = CopyPicture(twice, &status, &flip);
        EXPECT_EQ(status, 0);
        for (const std::vector<uint8_t>* copy : {&once, &twice, &flipped}) {
            const LayerWalk kept = WalkLayers(*copy);
            EXPECT_TRUE(kept.whole);
            EXPECT_EQ(kept.pages, c.pages);
            EXPECT_EQ(kept.begun, held.begun);
            EXPECT_EQ(Sorted(kept.indexed), Sorted(held.indexed));
            EXPECT_EQ(kept.lists, held.lists);
        }
    }
}

TEST(KvxSaveLayers, APicturePlayedInsideAnEmbeddingOfTheCallerKeepsNoLayers) {
    const std::vector<uint8_t> source = Layered(1, 2);
    KvxPlayerPtr player{KvxPlayerCreateFromBytes(source.data(), source.size(), nullptr)};
    ASSERT_NE(player, nullptr);
    UdxKvxWriterDesc desc{};
    desc.coords32 = 1;
    int finish = -1;
    const std::vector<uint8_t> file = WritePicture(
        desc,
        [&](UdxFront* d) {
            int index = 0;
            ASSERT_EQ(UdxBeginEmbedded(d, 7, &index), 0);
            EXPECT_EQ(KvxPlayerPlay(player.get(), d), 0);
            ASSERT_EQ(UdxEndEmbedded(d, index), 0);
        },
        &finish);
    ASSERT_EQ(finish, 0);
    const LayerWalk walk = WalkLayers(file);
    EXPECT_TRUE(walk.whole);
    EXPECT_EQ(walk.pages, 1);
    EXPECT_TRUE(walk.begun.empty());
    EXPECT_TRUE(walk.indexed.empty());
}

// ---- what the picture holds beside its pages

// What a picture draws on a callback device: its shapes, and the style word of each text.
struct Drawing {
    int shapes = 0;
    std::vector<uint32_t> textStyles;
};

UdxClientCallbacks DrawingTable(Drawing* drawing) {
    UdxClientCallbacks table{};
    table.user = drawing;
    table.rectangle = [](void* u, const UdxStyle*, int, int, int, int, int, int, const WorldRect*,
                         WorldRect*) { return ++static_cast<Drawing*>(u)->shapes, 0; };
    table.simpleWideText = [](void* u, const UdxStyle*, int, uint32_t fontStyle, int, int,
                              const TransfoMatrix*, const WorldPoint*, const uint16_t*, int,
                              const WorldRect*) {
        return static_cast<Drawing*>(u)->textStyles.push_back(fontStyle), 0;
    };
    return table;
}

TEST(KvxSaveProcedures, AProcedureNoObjectUsesIsKept) {
    KvxPictureBuilder b;
    const KvxStyleLayout red = FillStyle(b.Colour(200, 0, 0));
    KvxStyleLayout contained = red;
    contained.flags |= kKvxStyleContainer;
    contained.container = 1;
    for (int squares : {1, 2}) {
        KvxBuildSection procedure;
        procedure.kind = kKvxRefContainer;
        procedure.records = {Rec(kKvxBeginProcedure, KvxBeginProcedureLayout{0, {0, 100, 100, 0}, 0, 0, 1})};
        for (int i = 0; i < squares; ++i)
            procedure.records.push_back(Box(red, {0, 100, 100, 0}));
        procedure.records.push_back(Rec(kKvxEndSection));
        b.procedures.push_back(procedure);
    }
    KvxBuildSection page;
    page.records = {PageRecord(1, {0, 1000, 1000, 0}), Curve(contained, {{1, 1}, {9, 9}, {1, 9}}),
                    Rec(kKvxEndPage)};
    page.uses = {{2, kKvxRefContainer, 1}};
    b.pages.push_back(page);
    std::vector<uint8_t> file = b.Build();
    ASSERT_EQ(FindAll(file, "proc").size(), 2u);
    // Each procedure's squares, played on their own.
    auto played = [](const std::vector<uint8_t>& picture) {
        std::vector<int> squares;
        KvxPlayerPtr player{KvxPlayerCreateFromBytes(picture.data(), picture.size(), nullptr)};
        EXPECT_NE(player, nullptr);
        if (!player) return squares;
        for (int id : player->player->ProcedureChunks()) {
            Drawing drawing;
            UdxClientCallbacks table = DrawingTable(&drawing);
            UdxFront* device = UdxCreateDevice(kUdxCallback, &table);
            EXPECT_EQ(player->player->PlayProcedure(id, kKvxRefContainer, device), 0);
            UdxDestroyDevice(device);
            squares.push_back(drawing.shapes);
        }
        return squares;
    };
    ASSERT_EQ(played(file), (std::vector<int>{1, 2}));
    // Saved twice: the unused one is kept once.
    for (int save = 1; save <= 2; ++save) {
        SCOPED_TRACE(save);
        int status = -1;
        file = CopyPicture(file, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(FindAll(file, "proc").size(), 2u);
        EXPECT_EQ(played(file), (std::vector<int>{1, 2}));
    }
}

TEST(KvxSaveFonts, FontsThatDifferOnlyInTheUnusedStyleBitStayTwo) {
    if (FMOpen() != 1) GTEST_SKIP() << "no font service";
    constexpr uint32_t kRegular = 1u << 6, kUnusedBit = 0x80000000u;
    const std::vector<uint8_t> source = WriteWholePicture([&](UdxFront* d) {
        const UdxFill black = UniformFill(0, 0, 0);
        const UdxStyle style{&black, nullptr, nullptr, nullptr, nullptr};
        const uint16_t text[1] = {'A'};
        const WorldPoint at[1] = {{0, 0}};
        const WorldRect box = {0, 25400, 25400, 0};
        for (uint32_t word : {kRegular, kRegular | kUnusedBit})
            EXPECT_EQ(UdxSimpleWideText(d, &style, 0, word, 25400, 0, nullptr, at, text, 1, &box), 0);
    });
    // The same picture naming a face that is not installed, which resolves to the default font.
    FontInfo info{};
    ASSERT_EQ(FMGetFontInfo(0, &info), 1);
    const std::string face(info.faceName, strnlen(info.faceName, sizeof info.faceName));
    ASSERT_FALSE(face.empty());
    const std::vector<uint8_t> missing = [&] {
        std::vector<uint8_t> file = source;
        const int32_t fonts = FindAll(file, "rfnt").at(0);
        for (auto it = file.begin() + fonts;
             (it = std::search(it, file.end(), face.begin(), face.end())) != file.end();)
            it = std::fill_n(it, face.size(), 'Q');
        return file;
    }();
    int status = -1;
    const std::vector<uint8_t> copy = CopyPicture(source, &status);
    EXPECT_EQ(status, 0);
    const std::vector<uint8_t> copyOfMissing = CopyPicture(missing, &status);
    EXPECT_EQ(status, 0);
    for (const std::vector<uint8_t>* file : {&source, &copy, &missing, &copyOfMissing}) {
        Drawing drawing;
        UdxClientCallbacks table = DrawingTable(&drawing);
        KvxPlayerPtr player{KvxPlayerCreateFromBytes(file->data(), file->size(), nullptr)};
        ASSERT_NE(player, nullptr);
        UdxFront* device = UdxCreateDevice(kUdxCallback, &table);
        EXPECT_EQ(KvxPlayerPlay(player.get(), device), 0);
        UdxDestroyDevice(device);
        ASSERT_EQ(drawing.textStyles.size(), 2u);
        EXPECT_EQ(drawing.textStyles[0] & kUnusedBit, 0u);
        EXPECT_EQ(drawing.textStyles[1] & kUnusedBit, kUnusedBit);
    }
    FMClose();
}

// ---- a lens after what the page opens and closes

class KvxSaveLens : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_EQ(UdxInit(), 1);
    }

    // The picture drawn into a 100 x 100 DIB of the world 0-999 (a device that asks for the page
    // pre-pass, so the lens is drawn); what the replay missed goes to `report`.
    std::vector<COLORREF> Drawn(const std::vector<uint8_t>& file, KvxPlayReport* report = nullptr) {
        KvxPlayerPtr player{KvxPlayerCreateFromBytes(file.data(), file.size(), nullptr)};
        EXPECT_NE(player, nullptr);
        if (!player) return {};
        UdxDibDesc desc = NewDibDesc(kDibFormatRgb, 100, 100, 10);
        UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
        EXPECT_EQ(KvxPlayerPlay(player.get(), device), 0);
        if (report) KvxPlayerGetReport(player.get(), report);
        UdxDestroyDevice(device);
        std::vector<COLORREF> pixels = ImageRowsTopFirst(desc.image);
        RasterImageFree(desc.image);
        return pixels;
    }
};

// What the page does before its lens.
enum class Before { kClipsOpenedAndCleared, kTransformInForce };

// A red square, then as `before` says, a magnifying lens over the square, and a blue square after
// the lens, away from it; `lens` false leaves the lens out.
std::vector<uint8_t> LensPage(Before before, bool lens) {
    return WriteWholePicture([&](UdxFront* d) {
        const UdxFill red = UniformFill(200, 0, 0), blue = UniformFill(0, 0, 200);
        const UdxStyle redStyle{&red, nullptr, nullptr, nullptr, nullptr};
        const UdxStyle blueStyle{&blue, nullptr, nullptr, nullptr, nullptr};
        ASSERT_EQ(UdxBeginPage(d), 0);
        const WorldRect square = {100, 300, 300, 100};
        ASSERT_EQ(UdxRectangle(d, &redStyle, 200, 200, 200, 200, 0, 0, &square, nullptr), 0);
        TransfoMatrix shift;
        TransfoIdentity(&shift);
        TransfoTranslate(&shift, 30, 0);
        if (before == Before::kClipsOpenedAndCleared) {
            ClipArea page{};
            page.kind = kClipAreaRect;
            page.rect = {999, 0, 0, 999};
            ASSERT_EQ(UdxAddClippingRegion(d, &page, 0), 0);
            ASSERT_EQ(UdxRemoveLastClippingRegion(d), 0);
            // A small triangle in the corner: what it clipped would hide the blue square.
            const WorldPoint corner[4] = {{0, 0}, {300, 0}, {0, 300}, {0, 0}};
            const PathNodeType types[4] = {kNodeStart, kNodeLine, kNodeLine,
                                           static_cast<PathNodeType>(kNodeLine | kNodeClose)};
            const ClipArea triangle = UdxPathClipArea(4, corner, types);
            ASSERT_EQ(UdxAddClippingRegion(d, &triangle, 0), 0);
            ASSERT_EQ(UdxClearClipping(d), 0);
        } else {
            ASSERT_EQ(UdxAddGlobalTransfo(d, &shift), 0);
        }
        if (lens) {
            UdxLensRecord magnify{};
            magnify.kind = kLensMagnify;
            magnify.key = 1;
            magnify.lens.value = 20;
            const UdxStyle lensStyle{nullptr, nullptr, &magnify, nullptr, nullptr};
            const WorldPoint over[5] = {{50, 50}, {350, 50}, {350, 350}, {50, 350}, {50, 50}};
            const PathNodeType types[5] = {kNodeStart, kNodeLine, kNodeLine, kNodeLine,
                                           static_cast<PathNodeType>(kNodeLine | kNodeClose)};
            const WorldRect bounds = {50, 350, 350, 50};
            ASSERT_EQ(UdxPolyCurve(d, &lensStyle, 5, over, types, &bounds, nullptr), 0);
        }
        const WorldRect away = {600, 900, 900, 600};
        ASSERT_EQ(UdxRectangle(d, &blueStyle, 750, 750, 300, 300, 0, 0, &away, nullptr), 0);
        if (before == Before::kTransformInForce) {
            ASSERT_EQ(UdxRestoreLastGlobalTransfo(d), 0);
        }
        ASSERT_EQ(UdxEndPage(d), 0);
    });
}

// Rows top first; pixel (x, y) of the world (10 x, 10 y) with y upwards.
COLORREF At(const std::vector<COLORREF>& pixels, int x, int y) {
    return pixels[static_cast<size_t>((99 - y) * 100 + x)];
}

// The page's pixels away from the lens (world 0-450 each way, lens and margin).
std::vector<COLORREF> AwayFromLens(const std::vector<COLORREF>& pixels) {
    std::vector<COLORREF> away;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (x >= 45 || y >= 45) away.push_back(At(pixels, x, y));
    return away;
}

// The file with the lens record's source start moved to the first instruction after BeginPage,
// as files were written before the start named the page's chunk.
std::vector<uint8_t> StartAfterBeginPage(std::vector<uint8_t> file) {
    const std::vector<int32_t> pages = FindAll(file, "page"), lenses = FindAll(file, "plns");
    if (pages.size() != 1 || lenses.size() != 1) return {};
    const auto u16 = [&](size_t at) { return static_cast<int32_t>(file[at] | file[at + 1] << 8); };
    const int32_t page = pages[0], lens = lenses[0] + 8;
    if (u16(lens) != kKvxRefPages) return {};
    const int32_t first = page + 8 + u16(static_cast<size_t>(page) + 8);
    for (int i = 0; i < 4; ++i)
        file[static_cast<size_t>(lens + 6 + i)] = static_cast<uint8_t>(first >> (8 * i));
    return file;
}

TEST_F(KvxSaveLens, ALensLeavesThePageAfterItAsItWasInThePictureAndItsCopy) {
    for (Before before : {Before::kClipsOpenedAndCleared, Before::kTransformInForce}) {
        SCOPED_TRACE(before == Before::kTransformInForce ? "a transform in force"
                                                         : "clips opened and cleared");
        const std::vector<uint8_t> withLens = LensPage(before, true);
        const std::vector<COLORREF> plain = Drawn(LensPage(before, false));
        ASSERT_EQ(plain.size(), 10000u);
        // The blue square is there, where the page puts it.
        const int shift = before == Before::kTransformInForce ? 3 : 0;
        EXPECT_EQ(At(plain, 75 + shift, 75), RGB(0, 0, 200));
        ASSERT_EQ(At(plain, 62 + shift, 62), RGB(0, 0, 200));

        int status = -1;
        const std::vector<uint8_t> copy = CopyPicture(withLens, &status);
        EXPECT_EQ(status, 0);
        const std::vector<uint8_t> older = StartAfterBeginPage(withLens);
        ASSERT_FALSE(older.empty());
        struct Form {
            const char* what;
            const std::vector<uint8_t>* file;
        } forms[] = {{"the picture", &withLens}, {"its copy", &copy}, {"the start after BeginPage", &older}};
        std::vector<COLORREF> first;
        for (const Form& f : forms) {
            SCOPED_TRACE(f.what);
            KvxPlayReport report{-1, -1};
            const std::vector<COLORREF> drawn = Drawn(*f.file, &report);
            EXPECT_EQ(report.damaged, 0);
            EXPECT_EQ(report.refused, 0);
            EXPECT_TRUE(AwayFromLens(drawn) == AwayFromLens(plain)) << "the page after the lens differs";
            // The lens shows the red square magnified.
            EXPECT_NE(At(drawn, 20, 20), RGB(255, 255, 255));
            if (first.empty()) first = drawn;
            EXPECT_TRUE(drawn == first) << "drawn otherwise than the picture";
        }
    }
}

} // namespace
