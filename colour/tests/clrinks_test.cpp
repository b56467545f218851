// The ink table: parsing the ink file, display names, lookups, the warning for a missing file,
// and spot colours with their tints and the nearest ink.
#include "clrinks.h"
#include "clrmain.h"
#include "colour_test.h"
#include "suite_test.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Writes small ink files into a test data folder and checks what the table makes of them, through
// look-ups by number, name, position and colour. The responder set here answers message boxes with
// OK and stores them, so tests can count warnings as well as results. Configuration has to be
// installed first, since the load finds INKS.TXT through its DataDir. The table stays loaded
// between calls and counts its users, so the fixture releases it after a test. A second fixture
// does without this setup, to catch the first warning before the texts have been loaded.
class InkTest : public ColourTest {
  protected:
    void SetUp() override {
        ColourTest::SetUp();
        ClrLoadWarningTexts();
        standin::SetBoxResponder([this](const standin::ShownBox& box) {
            boxes.push_back(box);
            return IDOK;
        });
    }
    void TearDown() override {
        InkTableRelease();
        ColourTest::TearDown();
    }
    // Binary mode keeps the line ends as given, so a test can mix CR LF with plain LF.
    void InstallInks(const std::string& text) {
        InstallConfig("[Config]\r\nDataDir=d:\\data\r\n");
        std::filesystem::create_directories(standin::HostPath("D:\\data"));
        std::ofstream(standin::HostPath("D:\\data\\INKS.TXT"), std::ios::binary) << text;
    }
    std::vector<standin::ShownBox> boxes;
};

// Six of these nine lines define an ink. The comment line, the one for 15 with a component missing
// and the one for 1000, a number out of range, do not. Commas and blanks both separate, P marks
// CMYK, and components that are too large are cut: 300 to 100, 999 to 255.
const char* const kInks = "  ; 20 1 2 3\r\n"
                          "12, 255, 0, 0 \"Red\"\r\n"
                          "P 13, 0, 100, 100, 0\r\n"
                          "14, 10, 20, 30 \"185\"\r\n"
                          "15, 10, 20\r\n"
                          "1000, 1, 2, 3\r\n"
                          "16 0 128 255 \"Warm Red\"\n"
                          "P17 300 50 2 1\n"
                          "18 999 0 0 \"0 not a catalogue\"\n";

TEST_F(InkTest, ParsesTheInkFile) {
    InstallInks(kInks);
    ASSERT_EQ(InkTableLoad(), 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(InkCount(), 6);

    // RGB records store blue first, so 255, 0, 0 in the file is expected as 0, 0, 255. An ink
    // without a name shows its number instead, as 13 does.
    struct Case {
        int ink;
        int model;
        uint8_t value[4];
        const char* name;
    } cases[] = {
        {12, kModelRgb, {0, 0, 255, 0}, "PANTONE Red CV"},
        {13, kModelCmyk100, {0, 100, 100, 0}, "PANTONE 13 CV"},
        {14, kModelRgb, {30, 20, 10, 0}, "PANTONE 185 CV"},
        {16, kModelRgb, {255, 128, 0, 0}, "PANTONE Warm Red CV"},
        {17, kModelCmyk100, {100, 50, 2, 1}, "PANTONE 17 CV"},
        {18, kModelRgb, {0, 0, 255, 0}, "PANTONE 0 not a catalogue CV"},
    };
    for (const Case& c : cases) {
        ColorRecord r;
        InkGetColor(c.ink, &r);
        EXPECT_EQ(r.model, c.model) << c.ink;
        EXPECT_EQ(r.paletteKind, kPaletteCustom);
        int used = c.model == kModelRgb ? 3 : 4;
        EXPECT_EQ(std::memcmp(r.value, c.value, used), 0) << c.ink;
        char name[kInkDisplayNameSize];
        EXPECT_EQ(InkGetName(c.ink, name, sizeof name), 1);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(InkExists(c.ink), 1);
    }
    for (int ink : {-1, 15, 20, 1000, 1})
        EXPECT_EQ(InkExists(ink), 0) << ink;
    EXPECT_EQ(InkExists(0), 1);

    // Positions follow the file; the spot record of a position has tint 100.
    char name[kInkDisplayNameSize];
    // Positions count from 0, so 2 is the third accepted ink, 14, and 6 is already past the end.
    // This call takes no size, so the buffer has to hold kInkDisplayNameSize bytes.
    EXPECT_EQ(InkGetNameByPosition(2, name), 1);
    EXPECT_STREQ(name, "PANTONE 185 CV");
    EXPECT_EQ(InkGetNameByPosition(6, name), 0);
    ColorRecord spot;
    ASSERT_EQ(InkGetSpotByPosition(3, &spot), 1);
    EXPECT_EQ(spot.model, kModelSpot);
    EXPECT_EQ(spot.paletteKind, kPaletteSpot);
    EXPECT_EQ(ClrGetS16(&spot, 0), 16);
    EXPECT_EQ(ClrGetS16(&spot, 2), 100);
}

TEST_F(InkTest, NamesOfInkZeroAndUndefinedInksAndSearch) {
    InstallInks(kInks);
    char name[64];
    EXPECT_EQ(InkGetName(0, name, sizeof name), 1);
    EXPECT_STREQ(name, "No ink");
    EXPECT_EQ(InkGetName(77, name, sizeof name), 1);
    EXPECT_STREQ(name, "Undefined ink 77");

    // The search turns the caller's text into capitals in place, so it needs a writable array, not
    // a string literal. With 1 a part of the name is enough, and "red" finds ink 12 before Warm
    // Red; with 0 the whole display name must match, apart from case.
    char red[] = "red";
    EXPECT_EQ(InkFindByName(red, 1), 12);
    EXPECT_STREQ(red, "RED");
    char warm[] = "warm";
    EXPECT_EQ(InkFindByName(warm, 1), 16);
    char exact[] = "pantone warm red cv";
    EXPECT_EQ(InkFindByName(exact, 0), 16);
    char partial[] = "warm red";
    EXPECT_EQ(InkFindByName(partial, 0), -1);
}

TEST_F(InkTest, ANameStartingWithTheCatalogueTagStaysAName) {
    // 0xFF is also the tag of a catalogue number; the last entry ends the block.
    InstallInks("30 1 2 3 \"\xFF longer name\"\r\n"
                "31 1 2 3 \"185\"\r\n"
                "32 1 2 3 \"\xFF\"\r\n");
    ASSERT_EQ(InkTableLoad(), 1);
    struct Case {
        int ink;
        const char* name;
    } cases[] = {{30, "PANTONE \xFF longer name CV"}, {31, "PANTONE 185 CV"}, {32, "PANTONE \xFF CV"}};
    for (const Case& c : cases) {
        char name[kInkDisplayNameSize];
        EXPECT_EQ(InkGetName(c.ink, name, sizeof name), 1);
        EXPECT_STREQ(name, c.name) << c.ink;
    }
    char name[kInkDisplayNameSize];
    EXPECT_EQ(InkGetNameByPosition(2, name), 1);
    EXPECT_STREQ(name, "PANTONE \xFF CV");
    ColorRecord r;
    InkGetColor(32, &r);
    EXPECT_EQ(r.model, kModelRgb);
}

// A spot colour converted before the colour system has ever started, with no ink file, warns
// with the colour system's caption and text. The texts are process state that other tests
// load, so this runs in a fresh process of its own.
class InkWarningFirst : public ColourTest {
  protected:
    // 0 when the warning came with its caption and text.
    int ConvertASpotColourFirst() {
        InstallConfig("[Config]\r\nDataDir=d:\\none\r\n");
        std::vector<standin::ShownBox> boxes;
        standin::SetBoxResponder([&](const standin::ShownBox& box) {
            boxes.push_back(box);
            return IDOK;
        });
        ColorRecord spot, rgb;
        ClrMakeSpot(&spot, 12, 100);
        ClrConvertModel(&rgb, kModelRgb, &spot);
        const bool shown = boxes.size() == 1 && boxes[0].caption == "Colour System" &&
                           boxes[0].text.find("D:\\NONE\\INKS.TXT") != std::string::npos;
        // The process exits straight after this, without TearDown, so the data folder has to be
        // removed here.
        std::filesystem::remove_all(suite_test::DataRootFolder());
        return shown ? 0 : 1;
    }
};

TEST_F(InkWarningFirst, HasItsTextsBeforeTheColourSystemStarts) {
    // The threadsafe style starts the test program anew for the child, so no earlier test has
    // loaded the texts there. The result travels back as the exit code.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(ConvertASpotColourFirst()), ::testing::ExitedWithCode(0), "");
}

TEST_F(InkTest, MissingFileWarnsAndLoadsTheDefaultInk) {
    InstallConfig("[Config]\r\nDataDir=d:\\empty\r\n");
    // A missing file is not a failure: the load warns once and returns 1 with a single built-in
    // ink.
    ASSERT_EQ(InkTableLoad(), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Colour System");
    EXPECT_NE(boxes[0].text.find("D:\\EMPTY\\INKS.TXT"), std::string::npos);
    EXPECT_NE(boxes[0].style & MB_ICONEXCLAMATION, 0u);
    EXPECT_EQ(InkCount(), 1);
    char name[64];
    InkGetName(1, name, sizeof name);
    EXPECT_STREQ(name, "PANTONE Black CV");
}

TEST_F(InkTest, NoDataFolderFails) {
    // No configuration folder registered: no data folder either.
    EXPECT_EQ(InkTableLoad(), 0);
    EXPECT_FALSE(boxes.empty());
}

TEST_F(InkTest, MemoryFailuresAreReported) {
    InstallInks(kInks);
    standin::SetAllocationLimit(50000); // the table's block is 56000 bytes
    EXPECT_EQ(InkTableLoad(), 0);
    EXPECT_EQ(boxes.size(), 1u); // the error box (no memory)
    boxes.clear();
    // The failed load is not remembered, so the look-up tries to load again and fails again.
    EXPECT_EQ(InkExists(12), 0); // a look-up that cannot load the table
    EXPECT_EQ(boxes.size(), 2u); // no memory, then the look-up's own report
    ColorRecord r;
    // Ink 12 is red in the file, so a red byte of 0 shows the black that is given when the table
    // cannot be loaded.
    InkGetColor(12, &r);
    EXPECT_EQ(r.model, kModelRgb);
    EXPECT_EQ(r.value[2], 0);
    standin::SetAllocationLimit(0);
    EXPECT_EQ(InkTableLoad(), 1);
    EXPECT_EQ(InkExists(12), 1);
}

TEST_F(InkTest, UsersAreCounted) {
    InstallInks(kInks);
    ASSERT_EQ(InkTableLoad(), 1);
    ASSERT_EQ(InkTableLoad(), 1);
    // Two loads need two releases. InkCount does not load by itself, so the 0 below means the
    // table is gone.
    InkTableRelease();
    EXPECT_EQ(InkCount(), 6);
    InkTableRelease();
    EXPECT_EQ(InkCount(), 0);
}

TEST_F(InkTest, LongLinesContinueAndAThousandInksFillTheTable) {
    std::string text;
    // After 999 the numbers start again at 0, but the table is full by then and the five extra
    // lines are dropped. The 40 letters are cut to kInkNameMax.
    for (int i = 0; i < 1005; ++i)
        text += std::to_string(i % 1000) + " 1 2 3 \"" + std::string(40, 'N') + "\"\n";
    InstallInks(text);
    ASSERT_EQ(InkTableLoad(), 1);
    EXPECT_EQ(InkCount(), 1000);
    char name[kInkDisplayNameSize];
    InkGetName(5, name, sizeof name);
    EXPECT_EQ(std::string(name), "PANTONE " + std::string(kInkNameMax, 'N') + " CV");
}

TEST_F(InkTest, SpotColoursTakeTheTintedInk) {
    InstallInks("5 255 128 0\nP6 40 80 100 10\n");
    // A tint mixes an RGB ink with white: green 128 at 50 gives 255 - 127 * 50 / 100 = 191.5,
    // rounded to 192. CMYK inks are scaled directly, so 40 at 50 gives 20.
    struct Case {
        int ink, tint, target;
        int model;
        uint8_t value[4];
    } cases[] = {
        {5, 50, kModelRgb, kModelRgb, {128, 192, 255, 0}},
        {5, 0, kModelRgb, kModelRgb, {255, 255, 255, 0}},
        {5, 100, kModelRgb, kModelRgb, {0, 128, 255, 0}},
        {6, 50, kModelCmyk100, kModelCmyk100, {20, 40, 50, 5}},
        {6, 100, kModelCmyk100, kModelCmyk100, {40, 80, 100, 10}},
        {7, 100, kModelRgb, kModelRgb, {0, 0, 0, 0}}, // undefined: black
    };
    for (const Case& c : cases) {
        ColorRecord spot, out;
        ClrMakeSpot(&spot, c.ink, c.tint);
        ClrConvertModel(&out, c.target, &spot);
        EXPECT_EQ(out.model, c.model);
        int used = c.model == kModelRgb ? 3 : 4;
        EXPECT_EQ(std::memcmp(out.value, c.value, used), 0) << c.ink << " at " << c.tint;
    }
    ColorRecord spot, out;
    ClrMakeSpot(&spot, 5, 50);
    ClrConvertModel(&out, kModelSpot, &spot);
    EXPECT_EQ(std::memcmp(&out, &spot, sizeof spot), 0);

    // Normalising cuts a tint above 100 and returns 1, but for an undefined ink it returns 0.
    ClrMakeSpot(&spot, 5, 250);
    EXPECT_EQ(ClrNormalize(&spot), 1);
    EXPECT_EQ(ClrGetS16(&spot, 2), 100);
    ClrMakeSpot(&spot, 7, 10);
    EXPECT_EQ(ClrNormalize(&spot), 0);
}

TEST_F(InkTest, NearestInkPrefersTheLowestNumber) {
    InstallInks("1 255 255 255\n2 250 0 0\n3 0 0 0\n4 255 0 0\n");
    // Undefined numbers count as black too, so at equal distance the lowest number has to win:
    // black goes to 3, not to 5.
    struct Case {
        int red, green, blue;
        int ink;
    } cases[] = {
        {0, 0, 0, 3}, // ink 3 is black and comes before the undefined ones
        {255, 0, 0, 4},
        {252, 0, 0, 2}, // distance 2 against 3
        {255, 250, 250, 1},
    };
    for (const Case& c : cases) {
        ColorRecord rgb, out;
        ClrMakeRgb(&rgb, c.red, c.green, c.blue);
        ClrNearestInk(&out, &rgb);
        EXPECT_EQ(out.model, kModelSpot);
        EXPECT_EQ(out.paletteKind, kPaletteSpot);
        EXPECT_EQ(ClrGetS16(&out, 0), c.ink) << c.red;
        EXPECT_EQ(ClrGetS16(&out, 2), 100);
    }
    // Without this release the loaded table would stay in use and the new file would not be read.
    InkTableRelease();
    InstallInks("1 255 255 255\n");
    ColorRecord black, out;
    ClrInitRgbBlack(&black);
    ClrNearestInk(&out, &black);
    EXPECT_EQ(ClrGetS16(&out, 0), 2); // the first undefined number counts as black
}

} // namespace
