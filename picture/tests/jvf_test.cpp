// The metafile generator and the text metafile: the writer's lines, colours, strings and image
// rows; the generator's weld mode, limits, fountain bands, text modes and image depths; and a
// picture whose primitives, redrawn through the GDI device, cover the pixels of the picture drawn
// directly.
#include "jvf.h"
#include "udx_test.h"

#include "cliparea.h"
#include "mapimage.h"
#include "namedimg.h"
#include "udxgdi.h"
#include "udxpath.h"
#include "walctl.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An mmio file in a fresh folder, read back whole after it is closed.
class MetaFile {
  public:
    // Process id and serial number together keep test programs running side by side, and several
    // files within one test, apart. A file left over under the same name is removed before the new
    // one is created.
    MetaFile() {
        static int serial = 0;
        path_ = fs::path(testing::TempDir()) /
                ("jvf_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        fs::remove(path_);
        handle = mmioOpenA(const_cast<LPSTR>(path_.c_str()), nullptr, MMIO_CREATE | MMIO_READWRITE);
    }
    // Closed before it is removed, so the handle does not outlive its file.
    ~MetaFile() {
        Close();
        fs::remove(path_);
    }
    // Closes the file first, so what is read is complete. Nothing can be written after this call,
    // but the text may be read again.
    std::string Text() {
        Close();
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Clearing the handle makes a second call harmless; Text, the destructor and a test may each
    // close the file.
    void Close() {
        if (handle) mmioClose(handle, 0);
        handle = nullptr;
    }
    HMMIO handle = nullptr;

  private:
    fs::path path_;
};

// Splits at CR LF only, so a lone line feed stays inside its line. A last line without an ending
// is kept, and an ending after the last line adds no empty one: both "a\r\nb" and "a\r\nb\r\n"
// give two lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    if (at < text.size()) lines.push_back(text.substr(at));
    return lines;
}

// Lines that are the key or begin with it and a blank.
int Count(const std::vector<std::string>& lines, const std::string& key) {
    // The blank matters because some operations begin with the letters of others: "@u" must not
    // count "@uF 0 0 0 255", nor "@m" the "@mbF" lines.
    int n = 0;
    for (const std::string& line : lines)
        n += line == key || line.rfind(key + " ", 0) == 0 ? 1 : 0;
    return n;
}

// Words not listed stay 0, so a test names just the options it turns on.
JvfOptions Options(std::initializer_list<std::pair<int, int32_t>> words) {
    JvfOptions options{};
    for (const auto& [word, value] : words)
        options.words[word] = value;
    return options;
}

constexpr int32_t kThou = 254; // world units of a thousandth of an inch

struct NodePath {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
    int Count() const { return static_cast<int>(points.size()); }
};

// A closed polygon through the points (world units).
NodePath Polygon(const std::vector<POINT>& points) {
    // The first node has only the close flag, which leaves it the start of a subpath; the last is
    // a line that closes it. The list must not be empty, because front() and back() are written
    // to.
    NodePath p{points, std::vector<PathNodeType>(points.size(), kNodeLine)};
    p.types.front() = kNodeClose;
    p.types.back() = kNodeLine | kNodeClose;
    return p;
}

// A closed polygon of n nodes round a circle.
NodePath Circle(int n, int32_t cx, int32_t cy, int32_t r) {
    // The first point is not repeated at the end, so n nodes are really n, which the tests of node
    // limits rely on. The last edge exists only through the close flag. Coordinates are cut toward
    // zero.
    std::vector<POINT> points;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        points.push_back({static_cast<LONG>(cx + r * std::cos(a)), static_cast<LONG>(cy + r * std::sin(a))});
    }
    return Polygon(points);
}

// The components are percentages. Members of the fill that are not set here are zero.
UdxFill CmykFill(int c, int m, int y, int k) {
    UdxFill fill{};
    fill.kind = kFillUniform;
    ClrMake(&fill.uniform.colour, kModelCmyk100, c, m, y, k);
    return fill;
}

class JvfTest : public ScreenTest {
  protected:
    // The device type has to be registered before UdxCreateDevice can make one. Clearing the
    // client keeps a table set by another test from taking the place of the text writer.
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_EQ(UdxInit(), 1);
        JvfRegisterDevice();
        JvfSetClient(nullptr, nullptr);
    }
    // A client table may live on the stack of the test that has just ended, so it must not stay
    // set.
    void TearDown() override {
        JvfSetClient(nullptr, nullptr);
        ScreenTest::TearDown();
    }

    // Draws on a type-10 device writing a text metafile; the text written.
    std::string Draw(JvfOptions options, const std::function<void(UdxFront*)>& body,
                     const int32_t* bounds = nullptr) {
        // The descriptor points at this function's own copy of the options, so the device has to
        // be destroyed before returning. It is also destroyed before the file is read, so that its
        // last lines are in the text.
        MetaFile file;
        UdxJvfDesc desc{};
        desc.options = &options;
        desc.bounds = bounds;
        desc.output = file.handle;
        desc.status = &status;
        UdxFront* device = UdxCreateDevice(kUdxMetafile, &desc);
        // EXPECT and not ASSERT, because the fatal form can only be used in functions that return
        // void. Without a device the text is simply empty.
        EXPECT_NE(device, nullptr);
        if (device) {
            body(device);
            UdxDestroyDevice(device);
        }
        return file.Text();
    }

    uint16_t status = 0xFFFF;
};

int DrawPath(UdxFront* device, const NodePath& p, const UdxFill* fill, const UdxOutline* outline) {
    const UdxStyle style{fill, outline, nullptr, nullptr, nullptr};
    return UdxPolyCurve(device, &style, p.Count(), p.points.data(), p.types.data(), nullptr, nullptr);
}

} // namespace

// --- the text writer ----------------------------------------------------------------------------

TEST_F(JvfTest, PathLinesCloseTheTriangleAndAOneNodePathWritesNothing) {
    MetaFile file;
    JvfOptions options{};
    JvfContext* c = JvfCreate(file.handle, &options);
    ASSERT_NE(c, nullptr);
    const POINT one[1] = {{0, 0}};
    const PathNodeType oneType[1] = {kNodeStart};
    // A path of one node is accepted with 1, as a drawn one is, but leaves no trace in the text
    // below.
    EXPECT_EQ(c->ops->path(c, 1, one, oneType, nullptr, nullptr), 1);
    const POINT triangle[3] = {{0, 0}, {1000 * kThou, 0}, {1000 * kThou, 500 * kThou}};
    const PathNodeType types[3] = {kNodeStart, kNodeLine, kNodeLine | kNodeClose};
    EXPECT_EQ(c->ops->path(c, 3, triangle, types, nullptr, nullptr), 1);
    JvfDestroy(c);
    // World units come out as thousandths: 254000 / 254 = 1000. Two line nodes give three "@L"
    // lines, since the close flag on the last one adds the way back to 0 0.
    EXPECT_EQ(file.Text(), "@xO\r\n@xF\r\n@m 0 0\r\n@L 1000 0\r\n@L 1000 500\r\n@L 0 0\r\n@cl\r\n@p\r\n");
}

TEST_F(JvfTest, StringsSplitAfter78CharactersAndEscapeQuotesAndBackslashes) {
    MetaFile file;
    const JvfClientTable* writer = JvfTextWriterInit(file.handle);
    const int32_t words[4] = {1, 0, 100, 100};
    // 200 characters make three pieces, 78 + 78 + 44. A backslash at the end of a line marks that
    // the string goes on, and the quote closes it after the last piece.
    const std::string long200(200, 'x');
    EXPECT_EQ(writer->text(nullptr, 1, 2, 3, 4, words, long200.c_str()), 0);
    EXPECT_EQ(writer->text(nullptr, 0, 0, 9, 0, words, "say \"hi\" \\ bye"), 0);
    const std::vector<std::string> lines = Lines(file.Text());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "@t 1 2 3 4 1 0 100 100 \"" + std::string(78, 'x') + "\\");
    EXPECT_EQ(lines[1], std::string(78, 'x') + "\\");
    EXPECT_EQ(lines[2], std::string(44, 'x') + "\"");
    EXPECT_EQ(lines[3], "@t 0 0 9 0 1 0 100 100 \"say \\\"hi\\\" \\\\ bye\"");
}

TEST_F(JvfTest, LinesLongerThanTheFormattingBufferGoOutWhole) {
    MetaFile file;
    const JvfClientTable* writer = JvfTextWriterInit(file.handle);
    // Escape pairs are never split: 150 quotes make one output line of 300 characters.
    const std::string quotes(150, '"');
    const int32_t words[4] = {1, 0, 100, 100};
    EXPECT_EQ(writer->text(nullptr, 0, 0, 0, 0, words, quotes.c_str()), 0);
    // A fountain of 101 stops: one line of more than a thousand characters.
    JvfClientStop stops[kFountainMaxStops] = {};
    // Each stop gives five numbers, its four colour parts and its position, so the line holds 8 +
    // 5 * 101 = 513 numbers and ends with position 100.
    for (int i = 0; i < kFountainMaxStops; ++i)
        stops[i] = {{255, 255, 255, 255, "", 0}, i};
    const int32_t eight[8] = {0, 0, 0, 0, 0, 101, 0, kFountainMaxStops};
    EXPECT_EQ(writer->fountainFill(nullptr, eight, stops), 0);
    const std::vector<std::string> lines = Lines(file.Text());
    ASSERT_EQ(lines.size(), 2u);
    std::string escaped;
    for (int i = 0; i < 150; ++i)
        escaped += "\\\"";
    EXPECT_EQ(lines[0], "@t 0 0 0 0 1 0 100 100 \"" + escaped + "\"");
    // Skips the operation's name and its blank, then reads until no number is left; the count and
    // the last value together show that the line was not cut short.
    std::istringstream numbers(lines[1].substr(3));
    int n = 0, last = -1;
    for (int v; numbers >> v; ++n)
        last = v;
    EXPECT_EQ(n, 8 + 5 * kFountainMaxStops);
    EXPECT_EQ(last, 100);
}

// The smallest of the three inks is taken out of them and added to black, and the result is scaled
// from 100 to 255. For 10 20 30 5 that leaves 0 10 20 15, hence 0, 25.5 rounded to 26, 51 and 38.
// In the last case black would be 180 and is held at 100, which is 255.
TEST_F(JvfTest, ColoursBecomeCmykBytesWithTheGreyMovedToBlack) {
    struct Case {
        int c, m, y, k;
        JvfClientColor want;
    } cases[] = {
        {10, 20, 30, 5, {0, 26, 51, 38, "", 0}},
        {0, 0, 0, 50, {0, 0, 0, 128, "", 0}},
        {90, 100, 100, 0, {0, 26, 26, 230, "", 0}},
        {100, 100, 100, 80, {0, 0, 0, 255, "", 0}},
    };
    for (const Case& t : cases) {
        ColorRecord record;
        ClrMake(&record, kModelCmyk100, t.c, t.m, t.y, t.k);
        JvfClientColor got;
        JvfClientColorOf(&record, &got);
        EXPECT_EQ(std::vector<int32_t>({got.c, got.m, got.y, got.k}),
                  std::vector<int32_t>({t.want.c, t.want.m, t.want.y, t.want.k}))
            << t.c << " " << t.m << " " << t.y << " " << t.k;
        EXPECT_STREQ(got.ink, "");
    }
}

TEST_F(JvfTest, ImageRowsArePackedInUnitsAndPaddedToFourBytes) {
    MetaFile file;
    const JvfClientTable* writer = JvfTextWriterInit(file.handle);
    const int32_t place[4] = {};
    // 8 bits: a repeat of three, a literal of two, a one-byte lack filled by a zero run.
    ASSERT_EQ(writer->imageHeader(nullptr, 1, place, 8, 1, 1, nullptr), 0);
    ASSERT_EQ(writer->beginImageData(nullptr, kJvfDataPackedHex), 0);
    const uint8_t row1[5] = {0xAA, 0xAA, 0xAA, 0xBB, 0xCC};
    // In the packed form a first byte n above 128 repeats the next unit 257 - n times, and a
    // smaller one announces n + 1 units as they are. So fe aa is three times aa and 01 bb cc two
    // literals. Five bytes are then filled up to eight by fe 00, three zeros.
    EXPECT_EQ(writer->imageRow(nullptr, kJvfDataPackedHex, row1, 5), 0);
    // 132 equal bytes: a run of 128 and a run of 4; a multiple of four needs no zero run.
    const std::vector<uint8_t> row2(132, 0x11);
    // The longest run is 128: 81 11 stands for 257 - 129 = 128 bytes and fd 11 for the remaining
    // 4. This row follows the one before it on the same output line.
    EXPECT_EQ(writer->imageRow(nullptr, kJvfDataPackedHex, row2.data(), 132), 0);
    ASSERT_EQ(writer->endImageData(nullptr, kJvfDataPackedHex), 0);
    // 24 bits in 3-byte units: two equal pixels and a different one; 9 bytes lack 3.
    ASSERT_EQ(writer->imageHeader(nullptr, 24, place, 3, 1, 1, nullptr), 0);
    ASSERT_EQ(writer->beginImageData(nullptr, kJvfDataPackedHex), 0);
    const uint8_t row3[9] = {1, 2, 3, 1, 2, 3, 4, 5, 6};
    // Runs count whole pixels here: ff 010203 is two equal pixels and 00 040506 a single one. The
    // filling is again counted in bytes, fe 00 for the three that 9 lacks to 12.
    EXPECT_EQ(writer->imageRow(nullptr, kJvfDataPackedHex, row3, 9), 0);
    ASSERT_EQ(writer->endImageData(nullptr, kJvfDataPackedHex), 0);
    // Plain hex rows are padded with zero pairs, binary rows with filler bytes.
    ASSERT_EQ(writer->beginImageData(nullptr, kJvfDataHex), 0);
    EXPECT_EQ(writer->imageRow(nullptr, kJvfDataHex, row1, 5), 0);
    ASSERT_EQ(writer->endImageData(nullptr, kJvfDataHex), 0);
    ASSERT_EQ(writer->beginImageData(nullptr, kJvfDataBinary), 0);
    EXPECT_EQ(writer->imageRow(nullptr, kJvfDataBinary, row1, 5), 0);
    ASSERT_EQ(writer->endImageData(nullptr, kJvfDataBinary), 0);
    // A refused depth writes nothing, which the count of six lines below confirms.
    EXPECT_EQ(writer->imageHeader(nullptr, 4, place, 1, 1, 0, nullptr), kJvfBadDepth);
    const std::vector<std::string> lines = Lines(file.Text());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "@b1 0 0 0 0 8 1 1");
    EXPECT_EQ(lines[1], " <feaa01bbccfe008111fd11 >");
    EXPECT_EQ(lines[2], "@b24 0 0 0 0 3 1 1");
    EXPECT_EQ(lines[3], " <ff01020300040506fe00 >");
    EXPECT_EQ(lines[4], " <aaaaaabbcc000000 >");
    // The length 7 covers the blank, the bracket and the five data bytes. The three filler bytes
    // are zeros and are added separately, because a string literal without a length would end at
    // the first of them.
    EXPECT_EQ(lines[5], std::string(" [\xAA\xAA\xAA\xBB\xCC", 7) + std::string(3, '\0') + " ]");
}

TEST_F(JvfTest, ImagesOfOtherDepthsAreRefusedWithTheWritersCode) {
    MetaFile file;
    JvfOptions options{};
    JvfContext* c = JvfCreate(file.handle, &options);
    ASSERT_NE(c, nullptr);
    NamedImage* image = NamedImageFromRasterImage(RasterImageCreate(RIMG_CMYK32, 4, 4, 0, 0));
    ASSERT_NE(image, nullptr);
    const WorldRect place{0, 254, 254, 0};
    // Asked for depth 0, the image operation fails with -1 and leaves the reason in JvfLastError;
    // the successful call after it sets that back to 0.
    EXPECT_EQ(c->ops->image(c, image, &place, 0), -1);
    EXPECT_EQ(JvfLastError(), kJvfBadDepth);
    EXPECT_EQ(c->ops->image(c, image, &place, 24), 1);
    EXPECT_EQ(JvfLastError(), 0);
    NamedImageRelease(image);
    JvfDestroy(c);
    // The first line is already the accepted image, so the refused one wrote no header. The place
    // of 254 world units comes out as 1, and the image keeps its 4 by 4 pixels.
    EXPECT_EQ(Lines(file.Text())[0], "@b24 0 1 1 0 4 4 0");
}

// --- the generator ----------------------------------------------------------------------------------

TEST_F(JvfTest, WeldModeClearsTheCallersWordsAndDrawsFillsAsOutlines) {
    // Every word starts at 1, so a word that the generator clears can be told from one it leaves
    // alone. Three are set to 0 by hand, because hatching, hidden parts and a path limit would
    // change what is drawn.
    JvfOptions options{};
    for (int32_t& w : options.words)
        w = 1;
    options.words[kJvfHatch] = 0;
    options.words[kJvfRemoveHidden] = 0;
    options.words[kJvfPathLimit] = 0;
    // Draw works on copies, so the clearing has to be observed through the direct JvfCreate below,
    // which changes the words of `options` itself.
    JvfOptions caller = options;
    const std::string text = Draw(caller, [&](UdxFront* device) {
        UdxFill fountain = FountainFill(kFountainLinear, 10, 0, RGB(255, 0, 0), RGB(0, 0, 255));
        const UdxStyle style{&fountain, nullptr, nullptr, nullptr, nullptr};
        EXPECT_EQ(UdxRectangle(device, &style, 500 * kThou, 500 * kThou, 400 * kThou, 200 * kThou, 0, 0,
                               nullptr, nullptr),
                  0);
    });
    JvfContext* c = JvfCreate(nullptr, &options);
    ASSERT_NE(c, nullptr);
    JvfDestroy(c);
    for (int w = 0; w < kJvfOptionCount; ++w) {
        // Words 1 to 9 and 11 to 24 are cleared. Word 0, word 10 and those above 24 keep their 1,
        // except for the three set to 0 above.
        const bool cleared = (w >= 1 && w <= 9) || (w >= 11 && w <= 24);
        EXPECT_EQ(options.words[w],
                  cleared ? 0 : (w == kJvfHatch || w == kJvfRemoveHidden || w == kJvfPathLimit ? 0 : 1))
            << w;
    }
    const std::vector<std::string> lines = Lines(text);
    // The rectangle arrives as one closed path and not as a shape. Its fountain is gone: one black
    // outline of width 0 is set, and the fill is switched off.
    EXPECT_EQ(Count(lines, "@r"), 0);
    EXPECT_EQ(Count(lines, "@uO 0 0 0 255"), 1);
    EXPECT_EQ(Count(lines, "@wd 0"), 1);
    EXPECT_EQ(Count(lines, "@xF"), 1);
    EXPECT_EQ(Count(lines, "@fF"), 0);
    EXPECT_EQ(Count(lines, "@m"), 1);
    EXPECT_EQ(Count(lines, "@cl"), 1);
}

TEST_F(JvfTest, AWeldOfMoreNodesThanItsLimitFailsWith700) {
    const JvfOptions options = Options({{kJvfWeldMode, 1}, {kJvfWeldOverlaps, 1}});
    const UdxFill black = CmykFill(0, 0, 0, 100);
    const std::string text = Draw(options, [&](UdxFront* device) {
        // The second path shows that the device can still be used after the failure, and the
        // single "@p" that the failed path painted nothing.
        EXPECT_EQ(DrawPath(device, Circle(7000, 0, 0, 1000000), &black, nullptr), kUdxGeneratorFailed);
        EXPECT_EQ(DrawPath(device, Circle(600, 0, 0, 1000000), &black, nullptr), 0);
    });
    EXPECT_EQ(Count(Lines(text), "@p"), 1);
}

TEST_F(JvfTest, TheHiddenPartOutlineStopsGrowingAtItsLimit) {
    const JvfOptions options = Options({{kJvfWeldMode, 1}, {kJvfRemoveHidden, 1}, {kJvfCompoundPaths, 1}});
    const UdxFill black = CmykFill(0, 0, 0, 100);
    std::vector<int32_t> counts;
    Draw(options, [&](UdxFront* device) {
        // Apart from one another, so each is added whole while it fits.
        for (int i = 0; i < 5; ++i) {
            // The radius is 1000000 and the centres lie 3000000 apart, which leaves gaps of
            // 1000000, so no two circles merge and each would add its nodes in full.
            EXPECT_EQ(DrawPath(device, Circle(3000, i * 3000000, 0, 1000000), &black, nullptr), 0) << i;
            counts.push_back(JvfHiddenOutline(nullptr, nullptr));
        }
    });
    ASSERT_EQ(counts.size(), 5u);
    // By the fourth circle the outline has stopped growing: the fifth is still drawn with success
    // but adds nothing.
    EXPECT_EQ(counts[3], counts[4]);
    for (int32_t n : counts)
        EXPECT_LE(n, kJvfHiddenNodes);
    EXPECT_GT(counts[0], 0);
    EXPECT_EQ(JvfHiddenOutline(nullptr, nullptr), 0); // freed with the generator
}

TEST_F(JvfTest, AnEmulatedFountainReachesTheClientAsUniformBandsInOneGroup) {
    MetaFile file;
    // The client offers no fountain fills of its own, so the generator has to break the fountain
    // into the ten steps asked for.
    JvfOptions options = Options({{kJvfFountainSteps, 10}, {kJvfCompoundPaths, 1}});
    JvfContext* c = JvfCreate(file.handle, &options);
    ASSERT_NE(c, nullptr);
    UdxFill fountain = FountainFill(kFountainLinear, 0, 0, RGB(255, 0, 0), RGB(0, 0, 255));
    UdxOutline pen = SolidPen(kThou, 0, 0, 0);
    const NodePath box = Polygon({{0, 0}, {400 * kThou, 0}, {400 * kThou, 200 * kThou}, {0, 200 * kThou}});
    EXPECT_EQ(JvfDrawPath(c, box.Count(), box.points.data(), box.types.data(), &fountain, &pen), 1);
    JvfDestroy(c);
    const std::vector<std::string> lines = Lines(file.Text());
    // Cut to three characters so that colours do not matter and only the order of the operations
    // is compared. Thirteen marks are expected: the group's two ends, ten bands and one outline.
    std::vector<std::string> marks;
    for (const std::string& line : lines)
        if (line == "@u" || line == "@U" || line.rfind("@uF", 0) == 0 || line.rfind("@uO", 0) == 0)
            marks.push_back(line.substr(0, 3));
    // The bands, then the outline over them, all in one group.
    std::vector<std::string> want = {"@u"};
    want.insert(want.end(), 10, "@uF");
    want.insert(want.end(), {"@uO", "@U"});
    EXPECT_EQ(marks, want);
    EXPECT_EQ(Count(lines, "@uF 0 255 255 0"), 1); // the red end
    EXPECT_EQ(Count(lines, "@fF"), 0);
}

TEST_F(JvfTest, TextWithACharacterAbove255IsDrawnAsGlyphOutlines) {
    int font = 0;
    uint32_t style = 0;
    ASSERT_EQ(FMGetDefaultFont(&font, &style), 1);
    const JvfOptions options = Options({{kJvfTextRuns, 1}, {kJvfCompoundPaths, 1}, {kJvfCurves, 1}});
    const UdxFill black = CmykFill(0, 0, 0, 100);
    const UdxStyle textStyle{&black, nullptr, nullptr, nullptr, nullptr};
    // Both runs use the same options, font and placing, so any difference in the output comes from
    // the characters alone.
    auto run = [&](std::vector<uint16_t> text) {
        return Draw(options, [&](UdxFront* device) {
            std::vector<POINT> positions;
            for (size_t i = 0; i < text.size(); ++i)
                positions.push_back({static_cast<LONG>(i) * 100 * kThou, 0});
            const WorldRect box{0, 300 * kThou, 1000 * kThou, -100 * kThou};
            EXPECT_EQ(UdxSimpleWideText(device, &textStyle, font, style, 200 * kThou, 0, nullptr,
                                        positions.data(), text.data(), static_cast<int>(text.size()), &box),
                      0);
        });
    };
    const std::vector<std::string> plain = Lines(run({'A', 'B'}));
    EXPECT_EQ(Count(plain, "@t"), 1);
    EXPECT_EQ(Count(plain, "@f"), 1);
    // One character above 255 takes the whole run out of the text operation, the 'A' included. At
    // least two moves must appear, as there are two glyphs to outline.
    const std::vector<std::string> wide = Lines(run({'A', 0x20AC}));
    EXPECT_EQ(Count(wide, "@t"), 0);
    EXPECT_GE(Count(wide, "@m"), 2);
}

// Single characters take the rotation of the text matrix; runs add the font's own angle to it.
TEST_F(JvfTest, CharactersTakeTheRotationAndRunsAddTheFontAngle) {
    int font = 0;
    uint32_t style = 0;
    ASSERT_EQ(FMGetDefaultFont(&font, &style), 1);
    const UdxFill black = CmykFill(0, 0, 0, 100);
    const UdxStyle textStyle{&black, nullptr, nullptr, nullptr, nullptr};
    TransfoMatrix turned;
    TransfoIdentity(&turned);
    // Angles are given in millionths of a degree, so this is 30 degrees. The font's own angle,
    // passed to the text call below, is 10 degrees.
    TransfoRotate(&turned, 30000000);
    // The angle operand (tenths of a degree) of every line of the operation.
    auto angles = [&](int word, const std::string& key) {
        // Only the text option changes between the two uses; rotated runs are allowed in both, so
        // the run is not refused for its angle.
        const JvfOptions options = Options({{word, 1}, {kJvfRotatedRuns, 1}, {kJvfCurves, 1}});
        const std::string text = Draw(options, [&](UdxFront* device) {
            const uint16_t ab[2] = {'A', 'B'};
            const POINT positions[2] = {{0, 0}, {100 * kThou, 0}};
            const WorldRect box{0, 300 * kThou, 1000 * kThou, -100 * kThou};
            EXPECT_EQ(UdxSimpleWideText(device, &textStyle, font, style, 200 * kThou, 10000000, &turned,
                                        positions, ab, 2, &box),
                      0);
        });
        std::vector<int> found;
        for (const std::string& line : Lines(text)) {
            if (line.rfind(key + " ", 0) != 0) continue;
            std::istringstream numbers(line.substr(key.size()));
            int x = 0, y = 0, size = 0, angle = 0;
            // The angle is the fourth operand, after the position and the size.
            numbers >> x >> y >> size >> angle;
            found.push_back(angle);
        }
        return found;
    };
    // Each of the two characters gets the 30 degrees of the matrix, written as 300. The run is a
    // single line with 30 + 10 degrees, written as 400.
    EXPECT_EQ(angles(kJvfTextChars, "@ch"), (std::vector<int>{300, 300}));
    EXPECT_EQ(angles(kJvfTextRuns, "@t"), (std::vector<int>{400}));
}

TEST_F(JvfTest, TheFourthDriverPrivateOperationAnswers8) {
    Draw(Options({}), [&](UdxFront* device) {
        // The operation belongs to the driver, so the call goes to the lowest device in the chain
        // and not to the front that drawing calls use.
        EXPECT_EQ(static_cast<UdxDriver*>(device->FindBottom())->DriverPrivate4(0), 8);
    });
}

TEST_F(JvfTest, ImageDepthsFollowTheClientsOptions) {
    RasterImage* raster = RasterImageCreate(RIMG_CMYK32, 2, 2, 0, 0);
    NamedImage* image = NamedImageFromRasterImage(raster);
    ASSERT_NE(image, nullptr);
    UdxOutline pen = SolidPen(kThou, 0, 0, 0);
    // A pen and no fill: the one-bit image takes its colour from the pen, which is the "@uO 0 0 0
    // 255" line looked for below.
    const UdxStyle style{nullptr, &pen, nullptr, nullptr, nullptr};
    const WorldRect rect{0, 2 * kThou, 2 * kThou, 0};
    auto draw = [&](JvfOptions options) {
        return Lines(Draw(options, [&](UdxFront* device) {
            EXPECT_EQ(UdxDrawImage(device, &style, image, 3, &rect, nullptr, nullptr, 0, 0), 0);
        }));
    };
    const std::vector<std::string> one = draw(Options({{kJvfImages1, 1}}));
    ASSERT_EQ(Count(one, "@b1"), 1);
    EXPECT_EQ(Count(one, "@uO 0 0 0 255"), 1);
    // Where several depths are allowed the deepest is used: 8 wins over 1, and 24 over 8.
    EXPECT_EQ(Count(draw(Options({{kJvfImages1, 1}, {kJvfImages8, 1}})), "@b8"), 1);
    EXPECT_EQ(Count(draw(Options({{kJvfImages8, 1}, {kJvfImages24, 1}})), "@b24"), 1);
    // With no depth allowed the image is left out, and the drawing call still answers 0, as the
    // lambda checks.
    const std::vector<std::string> none = draw(Options({}));
    EXPECT_EQ(Count(none, "@b1") + Count(none, "@b8") + Count(none, "@b24"), 0);
    // Released only now, because every call of the lambda draws the same image.
    NamedImageRelease(image);
}

TEST_F(JvfTest, AFailedWriteAnswers700WithTheWritersCode) {
    MetaFile file;
    JvfOptions options{};
    UdxJvfDesc desc{};
    desc.options = &options;
    desc.output = file.handle;
    desc.status = &status;
    UdxFront* device = UdxCreateDevice(kUdxMetafile, &desc);
    ASSERT_NE(device, nullptr);
    // The status starts at 0xFFFF in the fixture, so a 0 here was written by the creation of the
    // device.
    EXPECT_EQ(status, 0);
    // The file is gone from under the writer: the next line cannot be written.
    file.Close();
    const UdxFill black = CmykFill(0, 0, 0, 100);
    // The drawing call gives the general failure code, and the writer's own code arrives through
    // the status pointer of the descriptor.
    EXPECT_EQ(DrawPath(device, Circle(8, 0, 0, 100000), &black, nullptr), kUdxGeneratorFailed);
    EXPECT_EQ(status, kJvfShortWrite);
    UdxDestroyDevice(device);
}

// --- the whole picture -----------------------------------------------------------------------------

namespace {

constexpr int kPixel = 2540; // world units a pixel: a thousandth of an inch is a tenth of a pixel
constexpr int kW = 200, kH = 150;

// Pixels count downwards and world units upwards, so y is turned over: pixel (20, 20) becomes x
// 50800 and y (150 - 20) * 2540 = 330200.
POINT Px(double x, double y) {
    return {static_cast<LONG>(x * kPixel), static_cast<LONG>((kH - y) * kPixel)};
}

// The first corner is repeated at the end, so four corners make five nodes. At least one corner is
// needed.
NodePath PxPolygon(std::initializer_list<std::pair<double, double>> corners) {
    std::vector<POINT> points;
    for (const auto& [x, y] : corners)
        points.push_back(Px(x, y));
    points.push_back(points.front());
    return Polygon(points);
}

// Putting the lists end to end is enough: the first node of `b` is a start, so it opens a new
// subpath.
NodePath Joined(const NodePath& a, const NodePath& b) {
    NodePath p = a;
    p.points.insert(p.points.end(), b.points.begin(), b.points.end());
    p.types.insert(p.types.end(), b.types.begin(), b.types.end());
    return p;
}

// The shapes of the coverage picture: overlapping shapes, a clipped one and a welded pair.
struct CoverageShapes {
    NodePath square = PxPolygon({{20, 20}, {90, 20}, {90, 80}, {20, 80}});
    NodePath wedge = PxPolygon({{60, 50}, {140, 30}, {110, 110}});
    NodePath star = PxPolygon({{150, 10}, {190, 60}, {160, 140}, {170, 70}, {130, 60}});
    // This rectangle and the next overlap between x 60 and 80 and y 100 and 130; that is the area
    // a weld has to merge.
    NodePath left = PxPolygon({{20, 100}, {80, 100}, {80, 140}, {20, 140}});
    NodePath right = PxPolygon({{60, 90}, {110, 90}, {110, 130}, {60, 130}});
    ClipArea clip{};
    CoverageShapes() {
        clip.kind = kClipAreaRect;
        // The values go in as top, left, bottom, right. The window covers x 140 to 200 and y 25 to
        // 120, so it cuts the star at its left, top and bottom points.
        clip.rect = {Px(0, 25).y, Px(140, 0).x, Px(0, 120).y, Px(200, 0).x};
    }
};

// Draws the coverage picture; `welded` draws the last two rectangles as one path of two
// subpaths (for a generator that welds), else as two paths.
void DrawCoverage(UdxFront* device, const CoverageShapes& s, bool welded) {
    const UdxFill black = CmykFill(0, 0, 0, 100);
    EXPECT_EQ(DrawPath(device, s.square, &black, nullptr), 0);
    EXPECT_EQ(DrawPath(device, s.wedge, &black, nullptr), 0);
    // The region is in force for the star alone. It is removed before the last two shapes, which
    // lie wholly outside it.
    EXPECT_EQ(UdxAddClippingRegion(device, &s.clip, 1), 0);
    EXPECT_EQ(DrawPath(device, s.star, &black, nullptr), 0);
    EXPECT_EQ(UdxRemoveLastClippingRegion(device), 0);
    if (welded) {
        EXPECT_EQ(DrawPath(device, Joined(s.left, s.right), &black, nullptr), 0);
    } else {
        EXPECT_EQ(DrawPath(device, s.left, &black, nullptr), 0);
        EXPECT_EQ(DrawPath(device, s.right, &black, nullptr), 0);
    }
}

// A client that keeps every path it is given whole, in world units again.
struct PathCollector {
    std::vector<NodePath> paths;
    JvfClientTable table{};
    // Only wholePath is set; the other entries of the table stay empty.
    PathCollector() {
        // A lambda without captures can serve as a C function pointer, so the collector comes back
        // through `user`. Points arrive in thousandths and are scaled by 254, and the 0 returned
        // reports success.
        table.wholePath = [](void* user, int32_t count, const POINT* points,
                             const PathNodeType* types) -> uint16_t {
            NodePath p;
            for (int32_t i = 0; i < count; ++i) {
                p.points.push_back({points[i].x * kThou, points[i].y * kThou});
                p.types.push_back(types[i]);
            }
            static_cast<PathCollector*>(user)->paths.push_back(std::move(p));
            return 0;
        };
    }
};

// Anything that is not pure white counts as covered. Pixels are stored row by row, so x 3 in row 2
// is at 2 * 200 + 3 = 403.
std::vector<bool> Coverage(const TestSurface& surface) {
    std::vector<bool> dark(static_cast<size_t>(kW * kH));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            dark[static_cast<size_t>(y * kW + x)] = surface.At(x, y) != RGB(255, 255, 255);
    return dark;
}

// Pixels whose coverage differs with no pixel of the same coverage within one pixel in the other.
int FarDifferences(const std::vector<bool>& a, const std::vector<bool>& b) {
    // Allows an edge to lie one pixel off, which rounding to thousandths can cause. The test is
    // one-sided: a lone dot present only in `b` goes unnoticed, since `b` has blank pixels around
    // it, so callers compare in both directions.
    int distant = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool v = a[static_cast<size_t>(y * kW + x)];
            if (v == b[static_cast<size_t>(y * kW + x)]) continue;
            bool close = false;
            for (int dy = -1; dy <= 1 && !close; ++dy)
                for (int dx = -1; dx <= 1 && !close; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    // The bounds are tested before the index is formed, so pixels on the border
                    // look only at neighbours that exist.
                    close =
                        nx >= 0 && ny >= 0 && nx < kW && ny < kH && b[static_cast<size_t>(ny * kW + nx)] == v;
                }
            distant += close ? 0 : 1;
        }
    return distant;
}

} // namespace

TEST_F(JvfTest, PrimitivesRedrawnThroughTheGdiDeviceCoverThePicturesPixels) {
    const CoverageShapes shapes;
    TestSurface direct(kW, kH, kPixel);
    UdxFront* gdi = UdxCreateDevice(kUdxGdi, &direct.desc);
    ASSERT_NE(gdi, nullptr);
    // The reference draws the last two rectangles separately. Filled black, they cover the same
    // area as their weld, so one reference serves the three cases.
    DrawCoverage(gdi, shapes, false);
    UdxDestroyDevice(gdi);
    const std::vector<bool> want = Coverage(direct);

    struct Case {
        const char* name;
        JvfOptions options;
        bool welded;
    } cases[] = {
        {"plain", Options({{kJvfCompoundPaths, 1}}), false},
        {"pieces of 16 nodes", Options({{kJvfPathLimit, 16}}), false},
        {"welded", Options({{kJvfWeldMode, 1}, {kJvfWeldOverlaps, 1}, {kJvfCompoundPaths, 1}}), true},
    };
    for (Case& t : cases) {
        SCOPED_TRACE(t.name);
        // A new collector for each case, so the paths of one case are not drawn again in the next.
        PathCollector collector;
        JvfSetClient(&collector, &collector.table);
        UdxJvfDesc desc{};
        desc.options = &t.options;
        desc.client = &collector.table;
        desc.clientContext = &collector;
        desc.status = &status;
        UdxFront* device = UdxCreateDevice(kUdxMetafile, &desc);
        ASSERT_NE(device, nullptr);
        DrawCoverage(device, shapes, t.welded);
        UdxDestroyDevice(device);
        ASSERT_FALSE(collector.paths.empty());

        TestSurface redrawn(kW, kH, kPixel);
        UdxFront* again = UdxCreateDevice(kUdxGdi, &redrawn.desc);
        ASSERT_NE(again, nullptr);
        const UdxFill black = CmykFill(0, 0, 0, 100);
        // Fills are drawn black whatever the client was told, because only the area is compared.
        for (NodePath& p : collector.paths) {
            // A welded outline is filled again to compare areas.
            for (PathNodeType& type : p.types)
                if (!NodeIsStart(type) && t.welded) type |= kNodeClose;
            DrawPath(again, p, &black, nullptr);
        }
        UdxDestroyDevice(again);
        EXPECT_EQ(FarDifferences(want, Coverage(redrawn)), 0);
        // The reverse direction finds what the first cannot, such as stray marks that exist only
        // in the redrawn picture.
        EXPECT_EQ(FarDifferences(Coverage(redrawn), want), 0);
    }
}

TEST_F(JvfTest, TheTestPictureMatchesTheGoldenTextMetafile) {
    int font = 0;
    uint32_t fontStyle = 0;
    ASSERT_EQ(FMGetDefaultFont(&font, &fontStyle), 1);
    const JvfOptions options = Options({{kJvfCurves, 1},
                                        {kJvfCompoundPaths, 1},
                                        {kJvfShapes, 1},
                                        {kJvfTextRuns, 1},
                                        {kJvfImages24, 1},
                                        {kJvfFountainFills, 1}});
    const int32_t bounds[4] = {0, 2000, 3000, 0};
    RasterImage* raster = QuadrantImage(2);
    NamedImage* image = NamedImageFromRasterImage(raster);
    ASSERT_NE(image, nullptr);
    // The picture touches one kind of output after another: a rounded rectangle with pen and fill,
    // a fountain ellipse, a group with a line path and a curve, a text run and an image.
    const std::string text = Draw(
        options,
        [&](UdxFront* device) {
            const UdxFill red = CmykFill(0, 100, 100, 0);
            UdxOutline pen = SolidPen(2 * kThou, 0, 0, 0);
            const UdxStyle boxStyle{&red, &pen, nullptr, nullptr, nullptr};
            EXPECT_EQ(UdxRectangle(device, &boxStyle, 500 * kThou, 500 * kThou, 800 * kThou, 400 * kThou,
                                   50 * kThou, 0, nullptr, nullptr),
                      0);
            UdxFill fountain = FountainFill(kFountainLinear, 12, 45000000, RGB(255, 255, 0), RGB(0, 0, 255));
            const UdxStyle ellipseStyle{&fountain, nullptr, nullptr, nullptr, nullptr};
            EXPECT_EQ(UdxEllipse(device, &ellipseStyle, 1500 * kThou, 500 * kThou, 600 * kThou, 300 * kThou,
                                 0, 0, 0, 30000000, nullptr, nullptr),
                      0);
            EXPECT_EQ(UdxBeginGroup(device), 0);
            const UdxOutline blue = SolidPen(3 * kThou, 0, 0, 255);
            const NodePath triangle = Polygon(
                {{2000 * kThou, 100 * kThou}, {2800 * kThou, 100 * kThou}, {2400 * kThou, 900 * kThou}});
            EXPECT_EQ(DrawPath(device, triangle, nullptr, &blue), 0);
            NodePath curve;
            curve.points = {{100 * kThou, 1200 * kThou},
                            {300 * kThou, 1700 * kThou},
                            {700 * kThou, 1700 * kThou},
                            {900 * kThou, 1200 * kThou}};
            // One closed curve segment: a start, two control points and the end point, which
            // carries the close flag.
            curve.types = {kNodeClose, kNodeControl, kNodeControl, kNodeCurve | kNodeClose};
            const UdxFill green = CmykFill(80, 0, 100, 10);
            EXPECT_EQ(DrawPath(device, curve, &green, nullptr), 0);
            EXPECT_EQ(UdxEndGroup(device), 0);
            const UdxFill black = CmykFill(0, 0, 0, 100);
            const UdxStyle textStyle{&black, nullptr, nullptr, nullptr, nullptr};
            // The quotes are there on purpose, so that the golden file also covers the escaping of
            // strings.
            const std::vector<uint16_t> hello = {'S', 'a', 'y', ' ', '"', 'h', 'i', '"'};
            std::vector<POINT> positions;
            for (size_t i = 0; i < hello.size(); ++i)
                positions.push_back({static_cast<LONG>((1200 + 60 * i) * kThou), 1500 * kThou});
            const WorldRect textBox{1200 * kThou, 1700 * kThou, 1800 * kThou, 1450 * kThou};
            EXPECT_EQ(UdxSimpleWideText(device, &textStyle, font, fontStyle, 120 * kThou, 0, nullptr,
                                        positions.data(), hello.data(), static_cast<int>(hello.size()),
                                        &textBox),
                      0);
            const WorldRect place{2000 * kThou, 1800 * kThou, 2400 * kThou, 1400 * kThou};
            EXPECT_EQ(UdxDrawImage(device, nullptr, image, 3, &place, nullptr, nullptr, 0, 0), 0);
        },
        bounds);
    NamedImageRelease(image);
    const fs::path golden = fs::path(PICTURE_TEST_SOURCE_DIR) / "golden" / "jvf_picture.txt";
    // With this variable set the test writes the golden file and returns without comparing, so
    // such a run proves nothing about the output.
    if (std::getenv("SUITE_UPDATE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << text;
        return;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden;
    std::stringstream want;
    want << in.rdbuf();
    // Compared line by line, so a failure shows which lines differ.
    EXPECT_EQ(Lines(text), Lines(want.str()));
}

// --- the generator's reductions, one path at a time ------------------------------------------------

namespace {

// Runs one generator over a text metafile; the lines written.
std::vector<std::string> Generate(JvfOptions options, const std::function<void(JvfContext*)>& body) {
    // Works on the generator directly, with no device in between. The generator is destroyed
    // before the text is read, and pointers obtained from it in `body` must not be used after it
    // returns.
    MetaFile file;
    JvfContext* c = JvfCreate(file.handle, &options);
    EXPECT_NE(c, nullptr);
    if (c) {
        body(c);
        JvfDestroy(c);
    }
    return Lines(file.Text());
}

NodePath ThouRect(int32_t left, int32_t bottom, int32_t right, int32_t top) {
    // The first corner is repeated, so a rectangle has five nodes. The test of the path limits
    // depends on that number.
    return Polygon({{left * kThou, bottom * kThou},
                    {right * kThou, bottom * kThou},
                    {right * kThou, top * kThou},
                    {left * kThou, top * kThou},
                    {left * kThou, bottom * kThou}});
}

int DrawOn(JvfContext* c, const NodePath& p, const UdxFill* fill, const UdxOutline* outline) {
    // Answers 1 for a path that went through and -1 for one that failed, unlike the device calls,
    // where 0 is success.
    return JvfDrawPath(c, p.Count(), p.points.data(), p.types.data(), fill, outline);
}

std::vector<std::string> Matching(const std::vector<std::string>& lines,
                                  std::initializer_list<const char*> keys) {
    // Keeps the lines in the order they were written, so tests can check sequence and nesting
    // where Count gives only a number.
    std::vector<std::string> out;
    for (const std::string& line : lines)
        for (const char* key : keys)
            if (line == key || line.rfind(std::string(key) + " ", 0) == 0) out.push_back(line);
    return out;
}

} // namespace

TEST_F(JvfTest, HatchingDrawsAlternatingLinesInOneGroup) {
    const UdxFill grey = CmykFill(0, 0, 0, 60);
    // The hatch word holds 3 in its low half and 100 in its high half; the lines below do lie 100
    // apart.
    const std::vector<std::string> lines =
        Generate(Options({{kJvfWeldMode, 1}, {kJvfCompoundPaths, 1}, {kJvfHatch, 3 | (100 << 16)}}),
                 [&](JvfContext* c) { EXPECT_EQ(DrawOn(c, ThouRect(0, 0, 1000, 500), &grey, nullptr), 1); });
    // The rectangle is 500 high, so lines fall at 400, 300, 200 and 100, and every other one runs
    // from right to left. The group ends before the rectangle's own outline is drawn.
    EXPECT_EQ(Matching(lines, {"@u", "@U", "@m", "@L"}),
              (std::vector<std::string>{"@u", "@m 0 400", "@L 1000 400", "@m 1000 300", "@L 0 300",
                                        "@m 0 200", "@L 1000 200", "@m 1000 100", "@L 0 100", "@U", "@m 0 0",
                                        "@L 1000 0", "@L 1000 500", "@L 0 500", "@L 0 0"}));
    // Four hatch lines and one outline make five. Black of 60 per cent is 60 * 255 / 100 = 153.
    EXPECT_EQ(Count(lines, "@uO 0 0 0 153"), 5); // the hatch and the outline in the fill's colour
}

TEST_F(JvfTest, AStretchedPenBecomesAreasOfItsColourAroundThePath) {
    UdxOutline nib = SolidPen(40 * kThou, 0, 0, 0);
    // An aspect of 40 with a turned nib is what the client cannot draw as a plain pen here; both
    // values come back in the "@ps 40 300" line further down, the angle in tenths of a degree.
    nib.aspect = 40;
    nib.nibAngle = 30000000;
    const UdxFill red = CmykFill(0, 100, 100, 0);
    const std::vector<std::string> lines = Generate(Options({{kJvfCompoundPaths, 1}}), [&](JvfContext* c) {
        EXPECT_EQ(DrawOn(c, ThouRect(0, 0, 1000, 500), &red, &nib), 1);
    });
    const std::vector<std::string> marks = Matching(lines, {"@u", "@U", "@uF", "@uO", "@ps"});
    ASSERT_GE(marks.size(), 4u);
    EXPECT_EQ(marks.front(), "@u");
    EXPECT_EQ(marks[1], "@uF 0 255 255 0"); // the path with its fill only, then the pen's areas
    EXPECT_EQ(marks.back(), "@U");
    EXPECT_GE(Count(lines, "@uF 0 0 0 255"), 1);
    // The pen's work is done entirely by filled areas in its black, so no outline colour may be
    // set.
    EXPECT_EQ(Count(lines, "@uO"), 0);
    // A client with nib pens gets the pen as it is.
    const std::vector<std::string> nibbed =
        Generate(Options({{kJvfNibPens, 1}, {kJvfCompoundPaths, 1}}),
                 [&](JvfContext* c) { EXPECT_EQ(DrawOn(c, ThouRect(0, 0, 1000, 500), &red, &nib), 1); });
    EXPECT_EQ(Count(nibbed, "@ps 40 300"), 1);
}

TEST_F(JvfTest, OverlappingSubpathsReachAClientWithoutCompoundPathsInStripsOfOneSubpath) {
    const UdxFill black = CmykFill(0, 0, 0, 100);
    // The two rectangles share the area from 300 to 600 across and 200 to 400 up, so the path
    // cannot simply be sent as its two subpaths.
    const NodePath pair = Joined(ThouRect(0, 0, 600, 400), ThouRect(300, 200, 900, 700));
    const std::vector<std::string> lines =
        Generate(Options({}), [&](JvfContext* c) { EXPECT_EQ(DrawOn(c, pair, &black, nullptr), 1); });
    // Every path holds one subpath: a move for each paint.
    EXPECT_EQ(Count(lines, "@m"), Count(lines, "@p"));
    EXPECT_GE(Count(lines, "@p"), 2);
    // Two groups, one inside the other, around all the pieces.
    EXPECT_EQ(Matching(lines, {"@u", "@U"}), (std::vector<std::string>{"@u", "@u", "@U", "@U"}));
}

TEST_F(JvfTest, PathsTheFlattenedBuffersCannotHoldAreRefused) {
    std::vector<POINT> many;
    for (int i = 0; i < 9000; ++i)
        many.push_back({i * kThou, (i % 2) * kThou});
    // A node for each of 9000 points, every one with a different x, so the refusal comes from
    // their number. It is reported as -1, before any move is written.
    const NodePath zigzag = Polygon(many);
    // A curve that ends where it starts leaves no node of its own.
    NodePath loop;
    loop.points = {{0, 0}, {500 * kThou, 500 * kThou}, {-500 * kThou, 500 * kThou}, {0, 0}};
    loop.types = {kNodeStart, kNodeControl, kNodeControl, kNodeCurve};
    const UdxFill black = CmykFill(0, 0, 0, 100);
    const std::vector<std::string> lines = Generate(Options({{kJvfCompoundPaths, 1}}), [&](JvfContext* c) {
        EXPECT_EQ(DrawOn(c, zigzag, &black, nullptr), -1);
        // This one is not an error: it answers 1 with nothing to draw, so the count of moves stays
        // 0.
        EXPECT_EQ(DrawOn(c, loop, nullptr, nullptr), 1);
    });
    EXPECT_EQ(Count(lines, "@m"), 0);
}

TEST_F(JvfTest, TheHiddenOutlineIsTheUnionOfWhatWasFilled) {
    const UdxFill black = CmykFill(0, 0, 0, 100);
    double area = 0;
    Generate(Options({{kJvfWeldMode, 1}, {kJvfRemoveHidden, 1}, {kJvfCompoundPaths, 1}}), [&](JvfContext* c) {
        EXPECT_EQ(DrawOn(c, ThouRect(0, 0, 100, 100), &black, nullptr), 1);
        EXPECT_EQ(DrawOn(c, ThouRect(200, 0, 300, 100), &black, nullptr), 1);
        EXPECT_EQ(DrawOn(c, ThouRect(50, 50, 150, 150), &black, nullptr), 1);
        const POINT* points = nullptr;
        const PathNodeType* types = nullptr;
        // The arrays belong to the generator and are freed with it, so they are read here inside
        // the callback.
        const int32_t n = JvfHiddenOutline(&points, &types);
        // Walks one subpath at a time, from a start node to the one before the next start.
        for (int32_t start = 0; start < n;) {
            int32_t end = start + 1;
            while (end < n && !NodeIsStart(types[end]))
                ++end;
            double twice = 0;
            for (int32_t i = start; i < end; ++i) {
                // The last node is paired with the first of its subpath, so the sum covers the
                // closing edge whether or not the outline repeats its first point.
                const POINT a = points[i], b = points[i + 1 < end ? i + 1 : start];
                twice +=
                    double(a.x) / kThou * (double(b.y) / kThou) - double(b.x) / kThou * (double(a.y) / kThou);
            }
            // Taken without sign for each subpath, so the direction does not matter. A hole would
            // be added and not subtracted, but these three squares enclose none.
            area += std::fabs(twice) / 2;
            start = end;
        }
    });
    // The third square covers a quarter of the first, 50 by 50, so it adds only 10000 - 2500 =
    // 7500. The second stands apart from both.
    EXPECT_DOUBLE_EQ(area, 10000 + 10000 + 7500);
}

TEST_F(JvfTest, AMonochromeBitmapFillIsWrittenWithItsRows) {
    // A header of 40 bytes and room for two colour entries of 4 bytes make 48. Then come two rows
    // of 2 bytes, since 9 pixels of one bit need two bytes.
    MemHandle block = MemAlloc(0, 0, 48 + 2 * 2);
    ASSERT_NE(block, 0u);
    auto* bytes = static_cast<uint8_t*>(MemLock(block, 0));
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 9, 2, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(bytes, &header, sizeof header);
    const uint8_t rows[4] = {0xA5, 0x80, 0x0F, 0x00};
    // The rows go behind the header and the colour entries, at offset 48.
    std::memcpy(bytes + 48, rows, 4);
    MemUnlock(block);
    UdxFill fill{};
    fill.kind = kFillMonoBitmap1;
    fill.mono.bitmap = block;
    fill.mono.tile = {5080, 2540, 10, 20, 0, 1};
    ClrMake(&fill.mono.first, kModelCmyk100, 0, 0, 0, 100);
    ClrMake(&fill.mono.second, kModelCmyk100, 0, 0, 0, 0);
    const std::vector<std::string> lines =
        Generate(Options({{kJvfBitmapFills, 1}, {kJvfCompoundPaths, 1}}),
                 [&](JvfContext* c) { EXPECT_EQ(DrawOn(c, ThouRect(0, 0, 100, 100), &fill, nullptr), 1); });
    MemFree(block);
    const std::vector<std::string> mb = Matching(lines, {"@mbF"});
    ASSERT_EQ(mb.size(), 1u);
    // Each row is filled up to four bytes, a5 80 to a5800000, and the rows keep their order. The
    // tile's sizes stay in world units, while the path's coordinates come out in thousandths.
    EXPECT_EQ(mb[0], "@mbF 5080 2540 10 20 1 0 0 0 0 255 0 0 0 0 9 2 < a5800000 0f000000 >");
    // Without bitmap fills the fill is replaced by the default grey.
    const std::vector<std::string> replaced = Generate(Options({{kJvfCompoundPaths, 1}}), [&](JvfContext* c) {
        EXPECT_EQ(DrawOn(c, ThouRect(0, 0, 100, 100), &fill, nullptr), 1);
    });
    EXPECT_EQ(Count(replaced, "@uF 0 0 0 128"), 1);
}

TEST_F(JvfTest, AVectorFillsPatternIsPlayedIntoANestedDeviceBetweenItsBrackets) {
    JvfOptions options = Options({{kJvfPatternFills, 1}, {kJvfCompoundPaths, 1}});
    MetaFile file;
    UdxJvfDesc desc{};
    desc.options = &options;
    desc.output = file.handle;
    desc.status = &status;
    // Static, because the callback is a plain function without captures and can reach no local
    // variable. It is set to 0 again so that a repeated run of the test starts afresh.
    static int played = 0;
    played = 0;
    // The callback answers nonzero for success, the opposite of PolyCurve's 0, hence the
    // comparison. Index 7 is the pattern number given to the fill below.
    desc.callbacks.pattern = [](UdxDevice* target, int index, void*) -> int {
        ++played;
        const UdxFill blue = CmykFill(100, 100, 0, 0);
        const NodePath tile = Polygon({{0, 0}, {10 * kThou, 0}, {10 * kThou, 10 * kThou}, {0, 0}});
        const UdxStyle style{&blue, nullptr, nullptr, nullptr, nullptr};
        return index == 7 && target->PolyCurve(&style, tile.Count(), tile.points.data(), tile.types.data(),
                                               nullptr, nullptr) == kUdxOk;
    };
    UdxFront* device = UdxCreateDevice(kUdxMetafile, &desc);
    ASSERT_NE(device, nullptr);
    UdxFill vector{};
    vector.kind = kFillVector;
    vector.pattern.pattern = 7;
    vector.pattern.tile = {2540, 5080, 0, 0, 0, 0};
    vector.pattern.area = {0, 100, 100, 0};
    const NodePath box = Polygon({{0, 0}, {100 * kThou, 0}, {100 * kThou, 100 * kThou}, {0, 0}});
    EXPECT_EQ(DrawPath(device, box, &vector, nullptr), 0);
    UdxDestroyDevice(device);
    EXPECT_EQ(played, 1);
    const std::vector<std::string> lines = Lines(file.Text());
    std::vector<std::string> marks;
    for (const std::string& line : lines)
        if (line.rfind("@vF", 0) == 0 || line == "{" || line == "}" || line == "@p" ||
            line.rfind("@uF", 0) == 0)
            marks.push_back(line);
    // The inner brackets hold what the callback drew, with its own colour and paint. The "@p"
    // after them belongs to the box, and the outer brackets enclose the whole fill.
    EXPECT_EQ(marks, (std::vector<std::string>{"{", "@vF 2540 5080 0 0 0 0 0 100 100 0", "{",
                                               "@uF 255 255 0 0", "@p", "}", "@p", "}"}));
}
TEST_F(JvfTest, APathLimitBelowFiveIsRaisedToFiveAndGroupsCloseWhenAPieceFails) {
    const UdxFill black = CmykFill(0, 0, 0, 100);
    const UdxOutline pen = SolidPen(2 * kThou, 0, 0, 0);
    auto draw = [&](int32_t limit, const NodePath& path, int expected) {
        return Generate(Options({{kJvfPathLimit, limit}}),
                        [&](JvfContext* c) { EXPECT_EQ(DrawOn(c, path, &black, &pen), expected) << limit; });
    };
    // A square of 5 nodes goes out whole under any limit below 5.
    const NodePath square = ThouRect(0, 0, 600, 400);
    // The output under a limit of exactly 5 is the measure; the smaller limits below must give the
    // same lines, not merely succeed.
    const std::vector<std::string> five = draw(5, square, 1);
    EXPECT_EQ(Count(five, "@p"), 1);
    for (int32_t limit : {1, 2, 3, 4})
        EXPECT_EQ(draw(limit, square, 1), five) << limit;
    // Two overlapping squares cannot be cut into pieces of 5 nodes: the path fails, and the
    // groups it opened are closed.
    const NodePath pair = Joined(ThouRect(0, 0, 600, 400), ThouRect(300, 200, 900, 700));
    const std::vector<std::string> failed = draw(1, pair, -1);
    // At least one group must have been opened, or the equal counts on the next line would prove
    // nothing.
    EXPECT_GT(Count(failed, "@u"), 0);
    EXPECT_EQ(Count(failed, "@u"), Count(failed, "@U"));
}
