// PostScript images and pattern fills: the two encodings of pixel data, the row arrays of wrap
// mode, the parameters of 1-bit images, the plates an image prints on, bitmap patterns, and
// Ghostscript's rendering of images and patterns against the DIB device's.
#include "ps_test.h"
#include "udx_test.h"

#include "rconvert.h"
#include "udxdib.h"
#include "walctl.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

namespace {

// A tenth of a micrometre per unit, so the tile sizes below come out as plain fractions of an
// inch.
constexpr int32_t kInch = 254000;

// Adobe's base-85 decoded plainly (line ends skipped, "~>" the end).
std::vector<uint8_t> DecodeAscii85(const std::string& text) {
    std::vector<uint8_t> out;
    uint32_t value = 0;
    int n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') continue;
        if (c == '~') break;
        // Digits run from "!" for 0 to "u" for 84, the most significant first; five of them hold
        // one 32-bit value, which is then split into four bytes, high byte first.
        value = value * 85 + uint32_t(c - 33);
        if (++n == 5) {
            for (int k = 3; k >= 0; --k)
                out.push_back(uint8_t(value >> (8 * k)));
            value = 0;
            n = 0;
        }
    }
    // A tail of n digits holds n - 1 bytes, and the missing digits count as 84. For "rr", both
    // digits are 81: 81 * 85 + 81 = 6966, and three more steps give 4278608874, whose top byte is
    // 0xFF. Padding with 0 instead would give 4277994750 and the byte 0xFE.
    if (n > 0) {
        for (int k = n; k < 5; ++k)
            value = value * 85 + 84;
        for (int k = 0; k < n - 1; ++k)
            out.push_back(uint8_t(value >> (8 * (3 - k))));
    }
    return out;
}

// An image whose pixels `paint(x, y, pixel)` sets (row 0 the bottom) before it is named.
struct Image {
    // Owns both the raster and the name made from it. The name is released first and the raster
    // freed after it. Without a paint function the pixels stay as RasterImageCreate left them.
    RasterImage* pixels = nullptr;
    NamedImage* named = nullptr;
    Image(int type, int w, int h, const std::function<void(int, int, uint8_t*)>& paint = nullptr) {
        pixels = RasterImageCreate(type, w, h, 0, 0);
        if (paint)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    paint(x, y, RasterImagePixelAddress(pixels, x, y));
        named = NamedImageFromRasterImage(pixels);
    }
    ~Image() {
        NamedImageRelease(named);
        RasterImageFree(pixels);
    }
};

// World y grows upwards, so an image hanging from the origin has its top at 0 and its bottom at
// -h.
WorldRect Box(int w, int h) {
    return WorldRect{0, 0, w, -h};
}

TransfoMatrix Identity() {
    TransfoMatrix m;
    TransfoIdentity(&m);
    return m;
}

} // namespace

TEST(PsImageData, Ascii85GroupsTailsAndCarry) {
    struct {
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {{0, 0, 0, 0}, "!!!!!~>"}, // a zero group is not shortened
        {{0, 0, 0, 0, 0xAB, 0xCD}, "!!!!!X3C~>"},
        {{'M', 'a', 'n', ' '}, "9jqo^~>"},
        {{0xFF}, "rr~>"},
        {{}, "~>"},
    };
    for (const auto& c : cases) {
        CapturedJob job;
        // The last two arguments mark the first and the last piece of an image; both are set here,
        // so each case is a complete stream with its end mark.
        PsWriteAscii85(&job.job, c.bytes.data(), static_cast<int>(c.bytes.size()), 1, 1);
        EXPECT_EQ(job.Text(), c.text);
    }

    // Rows of odd lengths: the groups run on across rows; the data decodes to every byte.
    std::mt19937 random(7);
    std::vector<uint8_t> all;
    CapturedJob job;
    PsWriteAscii85(&job.job, nullptr, 0, 1, 0);
    // The lengths leave groups unfinished at row ends and include an empty row, so the leftover
    // bytes must be carried from call to call. Together they are 360 bytes, exactly 90 groups.
    const int lengths[] = {3, 1, 250, 7, 0, 97, 2};
    for (size_t r = 0; r < std::size(lengths); ++r) {
        std::vector<uint8_t> row(lengths[r]);
        for (auto& b : row)
            b = static_cast<uint8_t>(random());
        all.insert(all.end(), row.begin(), row.end());
        PsWriteAscii85(&job.job, row.data(), lengths[r], r == 0, r + 1 == std::size(lengths));
        // The line end between rows is the caller's. It may fall between any two groups, since the
        // decoder skips it.
        PsPrintf(&job.job, "\r\n");
    }
    const std::string text = job.Take();
    EXPECT_EQ(DecodeAscii85(text), all);
    ASSERT_EQ(text.substr(text.size() - 4), "~>\r\n");
    // Lines of at most 120 characters; the long row's first lines are full.
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 120u);
    // The first row of 3 bytes completes no group, so only its line end is written, at 0. The
    // second row's byte completes one: five characters and a line end bring the text to 9. The
    // long row starts there, and its first line of 120 characters ends at 129.
    EXPECT_EQ(text.find("\r\n", 9), 129u);

    // A new image forgets what the last one left over.
    PsWriteAscii85(&job.job, all.data(), 3, 1, 0);
    PsWriteAscii85(&job.job, all.data(), 4, 1, 1);
    EXPECT_EQ(DecodeAscii85(job.Take()), std::vector<uint8_t>(all.begin(), all.begin() + 4));
}

TEST(PsImageData, HexLinesAndRowConversions) {
    CapturedJob job;
    std::vector<uint8_t> bytes(61);
    for (int i = 0; i < 61; ++i)
        bytes[i] = static_cast<uint8_t>(i * 5);
    // Sixty bytes fill a line of 120 digits, then come a line end and the last byte: 120 + 2 + 2 =
    // 124, with nothing after it. That byte is 60 * 5 = 300, which wraps to 44, or 2c.
    PsWriteHex(&job.job, bytes.data(), 61);
    const std::string text = job.Take();
    ASSERT_EQ(text.size(), 124u);
    EXPECT_EQ(text.substr(0, 6), "00050a");
    EXPECT_EQ(text.substr(120, 4), "\r\n2c");
    PsWriteRowData(&job.job, bytes.data(), 2, 0, 1, 1);
    EXPECT_EQ(job.Take(), "0005");

    uint8_t bgr[] = {10, 20, 200, 255, 255, 255};
    PsRowsToGrey(bgr, 2);
    // The bytes are in blue, green, red order: (6000 + 1180 + 110) / 100 = 72, rounded down. The
    // greys are packed in place at the front, so the second pixel's value lands in byte 1.
    EXPECT_EQ(bgr[0], (200 * 30 + 20 * 59 + 10 * 11) / 100);
    EXPECT_EQ(bgr[1], 255);
    uint8_t swap[] = {1, 2, 3, 4, 5, 6};
    PsRowsSwapRB(swap, 2);
    EXPECT_EQ(std::vector<uint8_t>(swap, swap + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));

    POINT frame[5];
    PathNodeType types[5];
    // Left 1, top 9, right 5, bottom 2: the frame starts at the bottom left and has the opposite
    // corner at index 2.
    const WorldRect box{1, 9, 5, 2};
    PsImageFrame(frame, types, &box);
    EXPECT_EQ(frame[0].x, 1);
    EXPECT_EQ(frame[0].y, 2);
    EXPECT_EQ(frame[2].x, 5);
    EXPECT_EQ(frame[2].y, 9);
    EXPECT_EQ(types[0], kNodeStart | kNodeClose);
    EXPECT_EQ(types[4], kNodeLine);
}

class PsImageTest : public PsEngineTest {};

TEST_F(PsImageTest, WrappedRowsComeInArraysOfThirty) {
    Image image(RIMG_GREY8, 3, 31);
    CapturedJob job;
    job.state.wrap = 1;
    const WorldRect box = Box(3000, 31000);
    const TransfoMatrix m = Identity();
    ASSERT_EQ(PsWriteBitmap(&job.job, image.named, 3001, -31001, &box, &m, nullptr, nullptr), 1);
    const std::string text = job.Take();
    std::string log;
    EXPECT_TRUE(PassesGhostscript(text, &log)) << log;
    const size_t open = text.find("{@sv\r\n}[");
    const size_t end = text.find("]\r\n{", open);
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // One row, thirty rows, and an empty array.
    std::vector<int> arrays;
    // The slice starts at the first "[" and stops before the last "]". The final array therefore
    // has no closing bracket, the loop ends there, and its rows are counted separately below.
    const std::string rows = text.substr(open + 7, end - open - 7);
    for (size_t at = 0; at < rows.size();) {
        const size_t close = rows.find(']', at);
        if (close == std::string::npos) break;
        arrays.push_back(CountOf(rows.substr(at, close - at), "<"));
        at = close + 1;
    }
    arrays.push_back(CountOf(rows.substr(rows.rfind('[')), "<"));
    // The remainder comes first, 31 - 30 = 1, then the full array, then an empty one that ends the
    // list.
    EXPECT_EQ(arrays, (std::vector<int>{1, 30, 0}));
    EXPECT_NE(text.find("3 -31 8 1 0 0 3001 -31001 0 0 0 -31000 3000 0 "), std::string::npos)
        << text.substr(end);
    EXPECT_NE(text.find("/@daq load @BMP\r\n @rs\r\n} ] @eax\r\n"), std::string::npos);
}

TEST_F(PsImageTest, OneBitImagesWriteNoFillFlagOutsideWrapMode) {
    Image image(RIMG_BITS1, 10, 2);
    UdxFill under = UniformFill(255, 255, 0);
    UdxOutline pen = SolidPen(100, 0, 0, 255);
    const WorldRect box = Box(1000, 200);
    const TransfoMatrix m = Identity();
    for (int wrap : {0, 1}) {
        CapturedJob job;
        job.state.wrap = wrap;
        ASSERT_EQ(PsWriteMonoImage(&job.job, image.named, 1001, -201, &box, &m, &under, &pen), 1);
        const std::string text = job.Take();
        std::string log;
        EXPECT_TRUE(PassesGhostscript(text, &log)) << log;
        // The two forms differ in the number before the last 1: it is 1 in wrap mode and 0 outside
        // it.
        EXPECT_NE(text.find(wrap ? "1 1 0 0 1001 -201 1 1 " : "10 2 1 1 0 0 1001 -201 0 1 "),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(" 0 J 0 j [] 0 d 0 R "), std::string::npos);
        EXPECT_NE(text.find("sf \r\n"), std::string::npos);
        // The background is the frame painted with the fill first.
        EXPECT_LT(text.find("F\r\n"), text.find("@BMP"));
    }
    // Other depths write nothing more.
    Image colour(RIMG_RGB24, 2, 2);
    CapturedJob job;
    // The call still returns 1 for a depth it does not handle; only the empty page shows that it
    // did nothing.
    EXPECT_EQ(PsWriteMonoImage(&job.job, colour.named, 1, -1, &box, &m, &under, &pen), 1);
    EXPECT_EQ(job.Text(), "");
}

TEST_F(PsImageTest, ImagesPrintOnlyOnTheirPlates) {
    Image grey(RIMG_GREY8, 2, 2), colour(RIMG_RGB24, 2, 2);
    const WorldRect box = Box(2000, 2000);
    const TransfoMatrix m = Identity();
    struct {
        Image* image;
        int c, m, y, k; // the plate; all 0: composite
        bool spot;
        bool printed;
    } cases[] = {
        {&grey, 100, 0, 0, 0, false, false}, {&grey, 0, 0, 0, 100, false, true},
        {&grey, 0, 0, 0, 0, false, true},    {&colour, 0, 100, 0, 0, false, true},
        {&colour, 0, 0, 0, 0, true, false},
    };
    for (const auto& c : cases) {
        CapturedJob job;
        // Separations are on when a process ink or the spot is chosen. With all of them zero the
        // job stays composite and the images print as they are.
        if (c.c || c.m || c.y || c.k || c.spot) job.job.outputFlags |= kPsSeparations;
        if (c.spot)
            ClrMakeSpot(&job.state.currentPlate, 1, 100);
        else
            ClrMake(&job.state.currentPlate, kModelCmyk100, c.c, c.m, c.y, c.k);
        // An image that does not belong on the plate is still a success, so the page text has to
        // show whether it was printed.
        ASSERT_EQ(PsWriteBitmap(&job.job, c.image->named, 2001, -2001, &box, &m, nullptr, nullptr), 1);
        const std::string text = job.Take();
        std::string log;
        EXPECT_TRUE(PassesGhostscript(text, &log)) << log;
        EXPECT_EQ(text.find("@BMP") != std::string::npos, c.printed) << text;
        if (!c.printed) {
            // Only a white frame.
            EXPECT_NE(text.find("0.00 0.00 0.00 0.00 k\r\n"), std::string::npos) << text;
            EXPECT_EQ(CountOf(text, "m\r\n"), 1);
        }
    }
    // On a process plate colour rows are that plate's ink, one byte each, inverted.
    Image cyan(RIMG_RGB24, 2, 2, [](int, int, uint8_t* p) { p[0] = 255, p[1] = 255, p[2] = 0; });
    CapturedJob job;
    job.job.outputFlags |= kPsSeparations;
    ClrMake(&job.state.currentPlate, kModelCmyk100, 100, 0, 0, 0);
    ASSERT_EQ(PsWriteBitmap(&job.job, cyan.named, 2001, -2001, &box, &m, nullptr, nullptr), 1);
    const std::string text = job.Take();
    EXPECT_NE(text.find("2 2 8 1 "), std::string::npos);
    EXPECT_NE(text.find("/@cc load @BMP\r\n0000\r\n0000\r\n"), std::string::npos) << text;
}

TEST_F(PsImageTest, ImageReferencesStandInForPixelsWhenAsked) {
    Image image(RIMG_RGB24, 4, 2);
    // The length of 17 counts the terminating zero: 16 characters, with the carriage return and
    // line feed among them.
    ASSERT_TRUE(NamedImageSetFileName(image.named, "C:\\pics\\a\r\nb.bmp", 17));
    // The whole image is 4000 by 2000 units for 4 by 2 pixels, so a pixel is 1000 units. The box
    // from 1000 to 3000 across and 1000 to 2000 down becomes the crop 1 1 3 2.
    const WorldRect box{1000, -1000, 3000, -2000};
    const TransfoMatrix m = Identity();
    CapturedJob job;
    job.job.options2 |= kPsOpt2ImageReferences;
    ASSERT_EQ(PsWriteBitmap(&job.job, image.named, 4000, -2000, &box, &m, nullptr, nullptr), 1);
    const std::string text = job.Take();
    EXPECT_EQ(text.find("@BMP"), std::string::npos);
    EXPECT_EQ(text.substr(0, 5), "@sv\r\n");
    // A line end in the name cannot end the comment line.
    EXPECT_NE(text.find("%%ImageFileName: C:\\pics\\a??b.bmp\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("%%ImageDimensions: 4 2\r\n"), std::string::npos);
    EXPECT_NE(text.find("%%ImageCropRect: 1 1 3 2\r\n"), std::string::npos);
    EXPECT_NE(text.find("%%ImageCropExact: 1.00 1.00 3.00 2.00\r\n"), std::string::npos);
    EXPECT_NE(text.find("%%ImageSamples: 3 8\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 5), "@rs\r\n");
}

TEST_F(PsImageTest, BitmapPatternsWriteTheirRowsInArraysOfThirty) {
    MemHandle bitmap = MonoBlock(16, 60, [](int x, int y) { return (x + y) % 3 == 0; });
    UdxFill fill{};
    fill.kind = kFillMonoBitmap1;
    fill.mono.bitmap = bitmap;
    // The offsets are written in points: 50 percent of 72 is 36 and 25 percent is 18. The tile of
    // a quarter by half an inch gives the scales 0.25 and 0.5.
    fill.mono.tile = {kInch / 4, kInch / 2, 50, 0, 25, 0};
    ClrMake(&fill.mono.first, kModelCmyk100, 100, 0, 0, 0);
    ClrMake(&fill.mono.second, kModelCmyk100, 0, 0, 0, 0);
    CapturedJob job;
    ASSERT_EQ(PsWriteFill(&job.job, &fill), 1);
    const std::string text = job.Take();
    EXPECT_EQ(text.substr(0, 44), "@sax[{(BmpPat) 0 0 72 72 [(no description)] ");
    const size_t rows = text.find("/varr [\r\n[");
    ASSERT_NE(rows, std::string::npos);
    const size_t second = text.find("]\r\n[", rows);
    const size_t third = text.find("]\r\n[", second + 1);
    const size_t end = text.find("]\r\n{", third + 1);
    EXPECT_EQ(CountOf(text.substr(rows, second - rows), "<"), 30);
    EXPECT_EQ(CountOf(text.substr(second, third - second), "<"), 30);
    // Sixty rows fill two arrays exactly, and an empty third one follows. Its opening bracket is
    // the last of the four characters found at third, so the closing one comes right after them.
    EXPECT_EQ(end, third + 4);
    EXPECT_NE(text.find("{16 -60 1 1 0 0 72 72 0 1 0 0 72 72 [1.00000000 0.00000000 0.00000000 1.00000000"),
              std::string::npos);
    // Offsets are percentages of an inch: half an inch across, a quarter down the columns.
    EXPECT_NE(
        text.find("/pinfo { (BmpPat) 36.00000 0.00000 18.00000 0.00000 [0.25000 0 0 0.50000 0 0] 0 } bd"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("pinfo @p\r\n"), std::string::npos);
    MemFree(bitmap);
    // A missing or damaged bitmap writes nothing.
    fill.mono.bitmap = 0;
    // The handle was cleared after the bitmap was freed, so this call sees a missing bitmap and
    // not a stale one. Take emptied the job earlier, so any text found now would come from this
    // call.
    EXPECT_EQ(PsWriteBitmapPattern(&job.job, &fill), 0);
    EXPECT_EQ(job.Take(), "");
}
