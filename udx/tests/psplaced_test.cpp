// Placed EPS and DCS files in PostScript page content: the bounding box comments, the bytes
// copied, the scale onto the placement, plate files of DCS files (only beside the placed file),
// and Ghostscript rendering a page that holds an EPS file Ghostscript itself made.
#include "ps_test.h"
#include "udx_test.h"

#include "suite_test.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// World units to the inch. The y axis points up: a WorldRect is given as left, top, right, bottom,
// with top the larger number.
constexpr int32_t kInch = 254000;

// Hands the parser the first and the last kEpsScanBytes bytes of the file as two spans. Both are
// cut to the file's size, so in a short file the two spans overlap or are the very same bytes.
EpsBox ParseBox(const std::string& file, int* answer) {
    const size_t head = std::min<size_t>(file.size(), kEpsScanBytes);
    const size_t tail = std::min<size_t>(file.size(), kEpsScanBytes);
    // Starts as zeros, so fields that a failed parse never reaches still match the zeros in the
    // expected boxes.
    EpsBox box{};
    *answer =
        EpsParseBoundingBox(reinterpret_cast<const uint8_t*>(file.data()), head,
                            reinterpret_cast<const uint8_t*>(file.data()) + file.size() - tail, tail, &box);
    return box;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a caller opens the path. Binary mode keeps control bytes and line ends as given.
    std::ofstream(path, std::ios::binary) << bytes;
}

// An image standing for the placed file at `path`.
struct Placed {
    TempStreamId stream = 0;
    RasterImage* pixels = nullptr;
    NamedImage* image = nullptr;
    // The object owns the stream, the pixels and the image made here, so pass it by reference, as
    // Place does; a copy would release them a second time. The 2 by 2 pixels are what a page shows
    // when the file itself is not placed.
    explicit Placed(const std::string& path) {
        stream = TempStreamFromPath(path.c_str());
        pixels = RasterImageCreate(RIMG_RGB24, 2, 2, 0, 0);
        image = NamedImageFromRasterImage(pixels);
        NamedImageSetReference(image, stream, path.c_str(), static_cast<int>(path.size()));
    }
    // Releases in the reverse order of creation, the image before the pixels and stream it was
    // built on. A Placed local to a test is gone before TearDown calls TempTerm.
    ~Placed() {
        NamedImageRelease(image);
        RasterImageFree(pixels);
        TempStreamRelease(stream);
    }
};

class PsPlacedTest : public PsEngineTest {
  protected:
    void SetUp() override {
        PsEngineTest::SetUp();
        ASSERT_EQ(TempInit(), 1);
        folder_ = suite_test::MakeTempFolder("placed");
    }
    void TearDown() override {
        std::filesystem::remove_all(folder_);
        TempTerm();
        PsEngineTest::TearDown();
    }

    // The page content of the placed file drawn at (1, 1)-(2, 2) inches, plate `plate` (0-3
    // process, 4 a spot ink, -1 composite).
    std::string Place(const Placed& placed, int plate = -1) {
        CapturedJob c;
        // A plate of 0 or more turns separations on and makes that ink the current plate: 2 gives
        // CMYK 0, 0, 100, 0, which is yellow. With -1 the job keeps its own flags and plate.
        if (plate >= 0) {
            c.job.outputFlags |= kPsSeparations;
            if (plate == 4)
                ClrMakeSpot(&c.state.currentPlate, 1, 100);
            else
                ClrMake(&c.state.currentPlate, kModelCmyk100, plate == 0 ? 100 : 0, plate == 1 ? 100 : 0,
                        plate == 2 ? 100 : 0, plate == 3 ? 100 : 0);
        }
        UdxFront* front = UdxCreateDevice(kUdxPostScript, &c.job);
        // ASSERT macros need a function returning void, so the checks in here are EXPECTs.
        EXPECT_NE(front, nullptr);
        // One inch on a side. The size counts both edges, 508000 - 254000 + 1 = 254001 units,
        // which is where the odd digits of the expected scale come from.
        const WorldRect rect{kInch, 2 * kInch, 2 * kInch, kInch};
        TransfoMatrix identity;
        TransfoIdentity(&identity);
        EXPECT_EQ(UdxDrawImage(front, nullptr, placed.image, 1, &rect, &identity, &rect, 0, 0), kUdxOk);
        // The device is destroyed before the content is taken, so the text includes whatever
        // closing the device writes.
        UdxDestroyDevice(front);
        const std::string page = c.Take();
        std::string log;
        // Each page built by a test goes through Ghostscript here, whatever text the test looks
        // for afterwards.
        EXPECT_TRUE(PassesGhostscript(page, &log)) << log;
        return page;
    }

    std::string folder_;
};

} // namespace

TEST(PsEpsBox, CommentsDeferredSwappedAndMissing) {
    const std::string filler(9000, ' ');
    struct {
        std::string file;
        // The answer and box.found are separate: a file with no box comment answers 1 with found
        // 0, while a box put off to the end that is missing or incomplete there answers 0.
        int answer;
        EpsBox box;
    } cases[] = {
        {"%!PS\n%%BoundingBox: 10 20 110 220\n", 1, {10, 20, 110, 220, 1}},
        {"%%BoundingBox:\t300 400 -5 7\r\n", 1, {-5, 7, 300, 400, 1}}, // swapped into order
        {"%!PS\nno box here\n", 1, {0, 0, 0, 0, 0}},
        // Deferred to the end of a long file, and of a short one where the end holds both.
        {"%!PS\n%%BoundingBox: (atend)\n" + filler + "\n%%BoundingBox: 1 2 3 4\n%%EOF\n", 1, {1, 2, 3, 4, 1}},
        {"%!PS\n%%BoundingBox: (atend)\nshowpage\n%%Trailer\n%%BoundingBox: 5 6 70 80\n",
         1,
         {5, 6, 70, 80, 1}},
        {"%!PS\n%%BoundingBox: (atend)\n" + filler + "\n%%EOF\n", 0, {0, 0, 0, 0, 0}},
        {"%!PS\n%%BoundingBox: (atend)\n%%Trailer\n%%BoundingBox: 5 6\n", 0, {5, 6, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.substr(0, 40));
        int answer = -1;
        // For the swapped case, 300 400 -5 7 comes back as left -5, bottom 7, right 300, top 400.
        // The incomplete trailer leaves the 5 and 6 it read in left and bottom, though found stays
        // 0.
        const EpsBox box = ParseBox(c.file, &answer);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(box.found, c.box.found);
        EXPECT_EQ(box.left, c.box.left);
        EXPECT_EQ(box.bottom, c.box.bottom);
        EXPECT_EQ(box.right, c.box.right);
        EXPECT_EQ(box.top, c.box.top);
    }
}

TEST(PsDcs, KindsAndPlateTexts) {
    // Kind 1 names a file per plate, kind 2 gives an offset and a length inside the file itself,
    // and kind 3 has PlateFile comments without such an offset, even one cut off in the middle.
    // Without plate comments the kind is 0.
    struct {
        const char* head;
        int kind;
    } kinds[] = {
        {"%!PS\n%%CyanPlate: a.c\n", 1},
        {"%!PS\n%%PlateFile: (Cyan) EPS #2000 300\n%%EndComments", 2},
        {"%!PS\n%%PlateFile: (Cyan) EPS Local c.eps\n", 3},
        {"%!PS\n%%PlateFile: (Cyan", 3},
        {"%!PS\n", 0},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(DcsKindOf(reinterpret_cast<const uint8_t*>(k.head), std::strlen(k.head)), k.kind) << k.head;
    const char head[] = "%%BlackPlate: k.eps\r\n%%CyanPlate:  c.eps \n%%EndComments";
    char text[64];
    // The length leaves out the literal's closing zero byte. The answer is the raw text between
    // the keyword and the line end, so its blanks stay and trimming is left to the caller.
    ASSERT_EQ(DcsPlateText(reinterpret_cast<const uint8_t*>(head), sizeof head - 1, "%%CyanPlate:", text,
                           sizeof text),
              1);
    EXPECT_STREQ(text, "  c.eps ");
    EXPECT_EQ(DcsPlateText(reinterpret_cast<const uint8_t*>(head), sizeof head - 1, "%%YellowPlate:", text,
                           sizeof text),
              0);
}

TEST_F(PsPlacedTest, EpsBytesAreCopiedWithoutControlBytesAndScaledOntoThePlacement) {
    const std::string path = folder_ + "/art.eps";
    // The lengths are spelled out because a string built from a plain literal would end at the
    // zero byte. The last literal is split so that the 2 does not join \0 into one octal escape.
    WriteFile(path, std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n\x04", 52) +
                        std::string("0 0 moveto\x1a\n", 12) +
                        std::string("1\0"
                                    "2\n",
                                    4));
    Placed placed(path);
    const std::string text = Place(placed);
    EXPECT_NE(text.find("@rax @BeginEPS\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("%%BeginDocument: " + path + "\r\n"), std::string::npos);
    // Both control bytes vanish without a replacement: the 0x1A after moveto is gone, and dropping
    // the zero byte between 1 and 2 leaves 12.
    EXPECT_NE(text.find("0 0 moveto\n12\n\r\n%%EndDocument\r\n@EndEPS\r\n"), std::string::npos);
    EXPECT_EQ(text.find('\x04'), std::string::npos);
    EXPECT_EQ(text.find('\x1a'), std::string::npos);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    // 254001 units across 200 points, minus 254001 down 100 points, from the box's left-top.
    EXPECT_NE(text.find("1270.00500 2540.01000 scale 0 -100 translate\r\n"), std::string::npos) << text;
}

TEST_F(PsPlacedTest, AnEpsWithoutABoxIsPlacedUnscaled) {
    const std::string path = folder_ + "/nobox.eps";
    WriteFile(path, "%!PS-Adobe-3.0 EPSF-3.0\n0 0 moveto\n");
    Placed placed(path);
    const std::string text = Place(placed);
    EXPECT_NE(text.find("@BeginEPS"), std::string::npos);
    // The page also holds the file's path in its BeginDocument comment, so neither the folder nor
    // the file may have scale, inf or nan in its name.
    EXPECT_EQ(text.find("scale"), std::string::npos) << text;
    // Scaling by a box of zero width or height would divide by zero and print as inf or nan.
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);
}

TEST_F(PsPlacedTest, DcsPlatesComeOnlyFromBesideThePlacedFile) {
    const std::string box = "%%BoundingBox: 0 0 10 10\n";
    WriteFile(folder_ + "/c.eps", "%!PS\n" + box + "(cyan plate data)\n");
    // A second folder that TearDown knows nothing of, so the test removes it itself at the end. It
    // alone holds secret.eps, while m.eps exists only beside the placed file.
    const std::string outside = suite_test::MakeTempFolder("outside");
    WriteFile(outside + "/secret.eps", "%!PS\n" + box + "(secret bytes)\n");
    WriteFile(folder_ + "/m.eps", "%!PS\n" + box + "(magenta beside)\n");
    WriteFile(folder_ + "/art.eps",
              "%!PS-Adobe-3.0 EPSF-3.0\n" + box + "%%CyanPlate: c.eps\n%%YellowPlate: " + outside +
                  "/secret.eps\n%%BlackPlate: ../" + std::filesystem::path(outside).filename().string() +
                  "/secret.eps\n%%MagentaPlate: " + outside + "/m.eps\n(composite)\n");
    Placed placed(folder_ + "/art.eps");
    // Plates 0 to 3 are cyan, magenta, yellow and black, so this call follows the CyanPlate
    // comment, a plain name in the same folder.
    EXPECT_NE(Place(placed, 0).find("(cyan plate data)"), std::string::npos);
    // Paths outside the folder are never opened, not even by their name part's match there.
    EXPECT_EQ(Place(placed, 2).find("@BeginEPS"), std::string::npos);
    EXPECT_EQ(Place(placed, 3).find("@BeginEPS"), std::string::npos);
    // Only the name part counts: it is found beside the placed file.
    const std::string magenta = Place(placed, 1);
    EXPECT_NE(magenta.find("(magenta beside)"), std::string::npos);
    EXPECT_EQ(magenta.find("secret"), std::string::npos);
    // A spot plate has no plate file: nothing is placed.
    EXPECT_EQ(Place(placed, 4), "");
    // The composite without separations is the image itself.
    const std::string composite = Place(placed);
    EXPECT_EQ(composite.find("@BeginEPS"), std::string::npos);
    EXPECT_NE(composite.find("@BMP"), std::string::npos);
    std::filesystem::remove_all(outside);
}

TEST_F(PsPlacedTest, DcsPlatesInsideTheFileAreStretchesOfIt) {
    const std::string plate = "%!PS\n%%BoundingBox: 0 0 10 10\n(black stretch)\n";
    std::string file =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%PlateFile: (Black) EPS #OFFSET " +
        std::to_string(plate.size()) + "\n%%PlateFile: (Cyan) EPS #999999 5\n%%EndComments\n";
    // The plate must start right where the comments end, but writing its offset changes their
    // length. Here the text is 133 bytes with the six letters of OFFSET, so the offset is 133 - 6
    // + 3 = 130, and the two checks below confirm it.
    const size_t offset = file.size() - 6 + 3; // the number replacing OFFSET has 3 digits
    ASSERT_EQ(std::to_string(offset).size(), 3u);
    file.replace(file.find("OFFSET"), 6, std::to_string(offset));
    ASSERT_EQ(file.size(), offset);
    file += plate;
    WriteFile(folder_ + "/inside.eps", file);
    Placed placed(folder_ + "/inside.eps");
    const std::string black = Place(placed, 3);
    EXPECT_NE(black.find("(black stretch)"), std::string::npos) << black;
    // Had the whole file been copied instead of the 46 bytes of the stretch, its PlateFile
    // comments would show up here.
    EXPECT_EQ(CountOf(black, "%%PlateFile"), 0);
    // A stretch beyond the file's end is refused.
    EXPECT_EQ(Place(placed, 0).find("@BeginEPS"), std::string::npos);
}

TEST_F(PsPlacedTest, GhostscriptRendersAPageWithAnEpsItMade) {
    // A magenta square made into EPS by Ghostscript, placed over the middle of a 3-inch page.
    const std::string source = folder_ + "/square.ps", eps = folder_ + "/square.eps";
    WriteFile(source, "%!PS\n<< /PageSize [100 100] >> setpagedevice\n0 1 0 0 setcmykcolor\n"
                      "10 10 80 80 rectfill showpage\n");
    // The shell splits this command at blanks and the paths are not quoted, so the folder's path
    // must hold none. Output goes to a log that is shown if the run fails.
    const std::string command = "gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=eps2write -sOutputFile=" + eps +
                                " " + source + " > " + folder_ + "/eps.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << suite_test::ReadHostFile(folder_ + "/eps.log");
    Placed placed(eps);
    const std::string content = Place(placed);
    ASSERT_NE(content.find("@BeginEPS"), std::string::npos);
    std::vector<RenderedPage> pages;
    std::string log;
    // 216 points are 3 inches, so at 150 dpi the page is 450 pixels wide and high.
    ASSERT_TRUE(RenderWithGhostscript(content, 216, 216, &pages, &log)) << log;
    ASSERT_EQ(pages.size(), 1u);
    // Inch 1-2 of the page holds the square (150 dpi; rows counted from the top).
    const uint8_t* middle = pages[0].At(225, 225);
    // Magenta is high in red and blue and low in green; the wide limits leave room for colour
    // conversion. Pixel 225 lies at 1.5 inches, the middle of the placement.
    EXPECT_GT(middle[0], 200);
    EXPECT_LT(middle[1], 80);
    EXPECT_GT(middle[2], 200);
    // Pixel 40 lies about 0.27 inches in, outside the placement, where high green means bare
    // paper.
    const uint8_t* corner = pages[0].At(40, 40);
    EXPECT_GT(corner[1], 240);
}
