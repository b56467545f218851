// Damage that a picture can hold and still play: each kind is reported as damage by the replay
// and by a copy (whose status then says it is incomplete), the rest of the picture is kept, and
// the copy itself is whole: it reads and replays with nothing reported and walks as plain RIFF.
#include "kvxdamage.h"
#include "kvxcopy.h"
#include "kvxplayer.h"
#include "kvxtest.h"

#include "fontmgr.h"
#include "udx2cb.h"
#include "udx_test.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// What a replay of a picture on a callback device draws and misses; the device plays the
// containers of the curves it is handed, as a drawing device does.
struct DamagedReplay {
    bool opened = false;
    int status = -1;
    KvxPlayReport report{-1, -1};
    int shapes = 0; // rectangles and curves drawn
    UdxCallbackSet procedures{};
    UdxFront* device = nullptr;
};

DamagedReplay Play(const std::vector<uint8_t>& file) {
    DamagedReplay replay;
    KvxPlayerPtr player{KvxPlayerCreateFromBytes(file.data(), file.size(), nullptr)};
    if (!player) return replay;
    replay.opened = true;
    UdxClientCallbacks table{};
    table.user = &replay;
    table.rectangle = [](void* u, const UdxStyle*, int, int, int, int, int, int, const WorldRect*,
                         WorldRect*) { return ++static_cast<DamagedReplay*>(u)->shapes, 0; };
    table.polyCurve = [](void* u, const UdxStyle* style, int, const WorldPoint*, const PathNodeType*,
                         const WorldRect*, WorldRect*) {
        auto* r = static_cast<DamagedReplay*>(u);
        ++r->shapes;
        if (style && style->container && r->procedures.container)
            r->procedures.container(r->device, style->container[0], r->procedures.userData);
        return 0;
    };
    table.exchangeCallbacks = [](void* u, const UdxCallbackSet* set, UdxCallbackSet* old) {
        auto* r = static_cast<DamagedReplay*>(u);
        if (old) *old = r->procedures;
        if (set) r->procedures = *set;
        return 0;
    };
    replay.device = UdxCreateDevice(kUdxCallback, &table);
    replay.status = KvxPlayerPlay(player.get(), replay.device);
    KvxPlayerGetReport(player.get(), &replay.report);
    UdxDestroyDevice(replay.device);
    replay.device = nullptr;
    return replay;
}

struct DamageCase {
    const char* what;
    std::function<std::vector<uint8_t>()> make;
    int shapes; // what the damaged picture still draws
};

void ExpectReportedAndCopiedWhole(const DamageCase& c) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> file = c.make();
    ASSERT_FALSE(file.empty());
    const DamagedReplay damaged = Play(file);
    ASSERT_TRUE(damaged.opened);
    EXPECT_EQ(damaged.status, 0);
    EXPECT_GE(damaged.report.damaged, 1);
    EXPECT_EQ(damaged.report.refused, 0);
    EXPECT_EQ(damaged.shapes, c.shapes);

    int status = -1;
    KvxCopyReport report{};
    const std::vector<uint8_t> copy = CopyPicture(file, &status, nullptr, &report);
    EXPECT_EQ(status, kKvxCopyIncomplete);
    EXPECT_GE(report.damaged, 1);
    EXPECT_EQ(report.refused, 0);
    EXPECT_EQ(RiffWalkError(copy), "");
    const DamagedReplay again = Play(copy);
    ASSERT_TRUE(again.opened) << "the copy opens";
    EXPECT_EQ(again.report.damaged, 0) << "the copy holds no damage";
    EXPECT_EQ(again.shapes, c.shapes) << "the copy draws what the picture drew";
}

TEST(KvxDamage, DamageThatStillPlaysIsReportedAndTheCopyIsWhole) {
    for (KvxDamage damage : kKvxDamages) {
        // Two squares stand. The containers add the page's curve and the curves of the
        // containers but the one that would play a container being played again; a square whose
        // item count is wrong is still drawn.
        int shapes = 2;
        if (damage == KvxDamage::kSelfContainer || damage == KvxDamage::kItemCount) shapes = 3;
        if (damage == KvxDamage::kMutualContainers) shapes = 4;
        ExpectReportedAndCopiedWhole(
            {KvxDamageName(damage), [damage] { return KvxDamagedPicture(damage); }, shapes});
    }
}

TEST(KvxDamage, NoWriterStoresAMatrixThatIsNotFinite) {
    for (double odd : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
        for (int coords32 : {1, 0}) {
            SCOPED_TRACE(std::to_string(odd) + (coords32 ? " 32-bit" : " 16-bit"));
            TransfoMatrix m;
            TransfoIdentity(&m);
            m.b = odd;
            UdxOutline pen = SolidPen(254, 0, 0, 0);
            pen.matrix = m;
            const UdxFill red = UniformFill(200, 0, 0);
            const UdxStyle plain{&red, nullptr, nullptr, nullptr, nullptr};
            const UdxStyle outlined{&red, &pen, nullptr, nullptr, nullptr};
            const WorldRect b = {0, 500, 500, 0};
            const WorldPoint corners[3] = {{0, 0}, {500, 0}, {0, 500}};
            const PathNodeType types[3] = {kNodeStart, kNodeLine,
                                           static_cast<PathNodeType>(kNodeLine | kNodeClose)};
            UdxKvxWriterDesc desc{};
            desc.coords32 = coords32;
            int finish = -1;
            const std::vector<uint8_t> file = WritePicture(
                desc,
                [&](UdxFront* d) {
                    EXPECT_EQ(UdxAddGlobalTransfo(d, &m), kUdxWriteError);
                    EXPECT_EQ(UdxRectangle(d, &outlined, 250, 250, 500, 500, 0, 0, &b, nullptr),
                              kUdxWriteError);
                    EXPECT_EQ(UdxPolyCurve(d, &outlined, 3, corners, types, &b, nullptr), kUdxWriteError);
                    EXPECT_EQ(UdxBeginTextGroup(d, &plain, &m, &b), kUdxWriteError);
                    EXPECT_EQ(UdxRectangle(d, &plain, 250, 250, 500, 500, 0, 0, &b, nullptr), 0);
                },
                &finish);
            EXPECT_EQ(finish, 0);
            const DamagedReplay replay = Play(file);
            EXPECT_EQ(replay.report.damaged, 0);
            EXPECT_EQ(replay.shapes, 1);
        }
    }
}

TEST(KvxDamage, AFontNameWithoutItsTerminatingZeroIsReported) {
    if (FMOpen() != 1) GTEST_SKIP() << "no font service";
    UdxKvxWriterDesc desc{};
    desc.coords32 = 1;
    int finish = -1;
    std::vector<uint8_t> file = WritePicture(
        desc,
        [](UdxFront* d) {
            const UdxFill black = UniformFill(0, 0, 0);
            const UdxStyle style{&black, nullptr, nullptr, nullptr, nullptr};
            const uint16_t text[2] = {'H', 'i'};
            const WorldPoint at[2] = {{0, 0}, {2540, 0}};
            const WorldRect box = {0, 25400, 25400, 0};
            EXPECT_EQ(UdxSimpleWideText(d, &style, 0, 0, 25400, 0, nullptr, at, text, 2, &box), 0);
            const UdxFill red = UniformFill(200, 0, 0);
            const UdxStyle square{&red, nullptr, nullptr, nullptr, nullptr};
            const WorldRect b = {0, 500, 500, 0};
            EXPECT_EQ(UdxRectangle(d, &square, 250, 250, 500, 500, 0, 0, &b, nullptr), 0);
        },
        &finish);
    ASSERT_EQ(finish, 0);
    const std::vector<int32_t> fonts = FindAll(file, "rfnt");
    ASSERT_EQ(fonts.size(), 1u);
    // Tag, item count, the name's count, the name: its last byte, the zero, becomes a letter.
    const size_t name = static_cast<size_t>(fonts[0]) + 8 + 3;
    const size_t length = file[name] | file[name + 1] << 8;
    ASSERT_GT(length, 1u);
    ASSERT_EQ(file[name + 2 + length - 1], 0);
    file[name + 2 + length - 1] = 'X';
    ExpectReportedAndCopiedWhole({"a font name without its terminating zero", [&] { return file; }, 1});
    FMClose();
}

// The page of two red squares with `record` (when it has a code) between them.
std::vector<uint8_t> SquaresWith(KvxInstructionRecord record) {
    return kvx_damage::Squares({}, std::move(record));
}

// A picture refused, wholly or in part, names the check that refused it: the first raise of the
// open and replay stands in the file and function of that check and says what it found (a field
// reader's reason, the reference that is missing).
TEST(KvxDamage, ARefusalNamesItsCheckAndItsReason) {
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> make;
        const char* file;
        const char* check;  // part of the function name
        const char* reason; // what it says after its place
    };
    auto rawRecord = [](std::vector<uint8_t> bytes) { return kvx_damage::Squares(bytes); };
    auto squareBytes = [] {
        KvxPictureBuilder b;
        std::vector<uint8_t> bytes;
        EXPECT_EQ(KvxEncodeInstruction(Box(FillStyle(b.Colour(200, 0, 0)), {0, 100, 100, 0}), false, &bytes),
                  0);
        return bytes;
    };
    const Case cases[] = {
        {"a square cut inside its style",
         [&] {
             std::vector<uint8_t> bytes = squareBytes();
             bytes.resize(10);
             bytes[0] = 10, bytes[1] = 0; // the size: header and six bytes
             return rawRecord(bytes);
         },
         "picture/kvxrecords.cpp:", "KvxDecodeInstructionBody", "field past the end"},
        {"an instruction of an odd size",
         [&] {
             std::vector<uint8_t> bytes = squareBytes();
             bytes[0] = static_cast<uint8_t>(bytes[0] | 1);
             return rawRecord(bytes);
         },
         "picture/kvxrecords.cpp:", "KvxReadInstructionHeader", "instruction of an odd size"},
        {"a square whose colour is not in the table",
         [] {
             return SquaresWith(Box(FillStyle(99), {0, 9, 9, 0}));
         },
         "picture/kvxreader.cpp:", "ResolveColour", "colour not in the colour table"},
        {"a colour table entry of an unknown model",
         [] {
             std::vector<uint8_t> file = SquaresWith({});
             const std::vector<int32_t> chunks = FindAll(file, "rclr");
             if (chunks.size() != 1) return std::vector<uint8_t>{};
             // The chunk's header, its count, then the first colour's model byte.
             file[static_cast<size_t>(chunks[0]) + 8 + 2] = 12;
             return file;
         },
         "picture/kvxtables.cpp:", "KvxReadResourceChunks", "colour values of an unknown model"},
        {"an image whose file is cut",
         [] {
             KvxPictureBuilder b;
             KvxStoredImage cut = TestNamedImage();
             cut.hasMask = false;
             cut.data.resize(cut.data.size() - 5);
             cut.info.size = static_cast<int32_t>(cut.data.size());
             b.images = {cut};
             KvxBuildSection page;
             page.records = {PageRecord(1, {0, 1000, 1000, 0}), DrawImageRecord(1, 0, {0, 5, 5, 0}),
                             Rec(kKvxEndPage)};
             b.pages.push_back(page);
             return b.Build();
         },
         "picture/kvximage.cpp:", "KvxDecodeRasterImage", "pixel data past the file"},
    };
    UdxTakeRaises();
    // The pictures as they stand raise nothing: what a damaged one raises first is its damage.
    Play(SquaresWith({}));
    EXPECT_TRUE(UdxTakeRaises().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = c.make();
        ASSERT_FALSE(file.empty());
        Play(file);
        const std::vector<support::Raise> raises = UdxTakeRaises();
        ASSERT_FALSE(raises.empty());
        const support::Raise& first = raises.front();
        const std::string text = first.Text();
        EXPECT_EQ(first.code, kUdxReadError) << text;
        EXPECT_NE(text.find(c.file), std::string::npos) << text;
        EXPECT_NE(std::string(first.where.function_name()).find(c.check), std::string::npos) << text;
        EXPECT_NE(text.find(std::string(": ") + c.reason), std::string::npos) << text;
        // Every check the refusal passed back through says where it stands.
        for (const support::Raise& r : raises)
            EXPECT_NE(r.Text().find("picture/"), std::string::npos) << r.Text();
    }
}

} // namespace
