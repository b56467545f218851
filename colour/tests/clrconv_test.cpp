// Colour management: conversion contexts and their slot rules, banks and overrides, the row
// conversions through direct tables, grids and fallbacks, and the context-aware conversions.
#include "clrcms.h"
#include "clrinks.h"
#include "clut_writer.h"
#include "colour_test.h"
#include "palmain.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Checks the colour conversions against tables small enough to work out by hand. The helpers build
// table files and profile headers as bytes, and the fixture puts them into an emptied calibration
// folder and keeps track of the conversion contexts. A test installs its configuration first, then
// writes the profile or table files it needs, and only then creates a context. Slot tables are
// shared between contexts, so the fixture also clears that state after each test. Expected pixels
// are in blue, green, red order, with RGB rows padded to four bytes.
const char kConfig[] = "[ColorCalibration]\r\nFolder=C:\\calib\r\nProfile=printer.zcp\r\n";

// A 3-in, 3-out table of curves only: every channel v becomes 255 - v.
std::vector<uint8_t> Inverting() {
    TableDesc desc;
    desc.grid = 0;
    desc.points = {0, 0, 0};
    // The curves are stored one whole channel after another, 3 x 256 bytes, not interleaved by
    // value.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            desc.data.push_back(static_cast<uint8_t>(255 - i));
    return ClutFileBytes(desc);
}

// A grid table of two points an axis that gives every input the same output.
std::vector<uint8_t> Constant(int inputs, int outputs, uint8_t value) {
    TableDesc desc;
    desc.inputs = inputs;
    // The space codes follow the channel counts: 4 for four channels, otherwise 1.
    desc.inputSpace = inputs == 4 ? 4 : 1;
    desc.outputs = outputs;
    desc.outputSpace = outputs == 4 ? 4 : 1;
    // With nodes only at 0 and 255, three inputs make 8 grid nodes and four make 16. All hold the
    // same value, so interpolation between them cannot change it.
    desc.points.assign(static_cast<size_t>(inputs), 2);
    desc.nodes.assign(static_cast<size_t>(inputs), {0, 255});
    desc.data = GridData(desc.nodes, outputs, [value](const std::vector<int>&, int) { return value; });
    return ClutFileBytes(desc);
}

// A 3-in, 1-out table: a pixel's gamut value is its red.
std::vector<uint8_t> GamutOfRed() {
    TableDesc desc;
    desc.outputs = 1;
    desc.outputSpace = 5;
    desc.points = {2, 2, 2};
    desc.nodes = {{0, 255}, {0, 255}, {0, 255}};
    // The table takes red as its first input, although pixel rows store blue first. The nodes hold
    // 0 and 255, so interpolation carries red through: 200 stays about 200.
    desc.data =
        GridData(desc.nodes, 1, [](const std::vector<int>& in, int) { return static_cast<uint8_t>(in[0]); });
    return ClutFileBytes(desc);
}

// Builds a 120-byte head chunk, zero but for the arguments. The direct value goes to bytes 84 to
// 87, lowest byte first, so 0x0102 puts 2 at 84 and 1 at 85. The tests here pass zeros throughout.
std::vector<uint8_t> Header(uint32_t direct, uint8_t display, uint8_t printer) {
    std::vector<uint8_t> header(120, 0);
    for (int i = 0; i < 4; ++i)
        header[static_cast<size_t>(84 + i)] = static_cast<uint8_t>(direct >> (8 * i));
    header[89] = display;
    header[90] = printer;
    return header;
}

// Returns the whole main INI file as it stands on the host, so a test can see what was written
// back. A file that cannot be opened gives an empty string, and a search in it then fails.
std::string MainIni() {
    std::ifstream in(standin::HostPath("D:\\prod\\config\\DIZIZARE.INI"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Owns every context made through Create and frees it in TearDown. A test that frees its contexts
// itself must also clear the list, or they would be freed twice.
class ConvTest : public ColourTest {
  protected:
    void SetUp() override {
        ColourTest::SetUp();
        // A profile or table file left by an earlier test would otherwise be picked up by the next
        // one.
        fs::remove_all(standin::HostPath("C:\\calib"));
        fs::create_directories(standin::HostPath("C:\\calib"));
    }
    void TearDown() override {
        // Contexts go before the base fixture is torn down, because freeing the last one still
        // deletes table files and can write the gamut colour to the INI file.
        for (ColorConversionContext* c : contexts)
            CmsContextFree(c);
        CmsFreeSlotTables();
        CmsResetProfileFacts();
        InkTableRelease();
        ColourTest::TearDown();
    }
    // The check is an EXPECT because the fatal ASSERT macros cannot be used in a function that
    // returns a value.
    ColorConversionContext* Create() {
        ColorConversionContext* c = CmsContextCreate();
        EXPECT_NE(c, nullptr);
        contexts.push_back(c);
        return c;
    }
    // The folder and file name must match those in kConfig, or the profile is not found.
    void WriteProfile(const std::vector<RiffChunk>& chunks) {
        WriteBytes("C:\\calib\\printer.zcp", RiffFile("ZCAL", chunks));
    }
    std::vector<ColorConversionContext*> contexts;
};

TEST_F(ConvTest, SlotRules) {
    InstallConfig("");
    ColorConversionContext* c = Create();
    // In a new context slot 23 is the only one that starts switched on.
    for (int slot = 0; slot < kCmsSlotCount; ++slot)
        EXPECT_EQ(c->slotState[slot], slot == 23 ? 1 : 0) << slot;
    EXPECT_EQ(c->displayKind, 0);
    EXPECT_EQ(c->bank, 0);
    struct Case {
        int slot, request, stored;
    } cases[] = {
        {23, 0, 1}, {23, 2, 1}, {3, 2, 1}, {24, 2, 1}, {16, 2, 2},
        {21, 2, 2}, {1, 2, 2},  {1, 0, 0}, {5, 1, 1},  {5, 7, 1},
    };
    // The requests run in order on one context, so a row can depend on the one before. Slot 23
    // stays at 1 even when asked for 0, slots 3 and 24 turn a request for 2 into 1, and slots 1,
    // 16 and 21 accept 2. Slot 5 still holds 1 after a request for 7.
    for (const Case& k : cases) {
        CmsSetSlotState(c, k.slot, k.request);
        EXPECT_EQ(c->slotState[k.slot], k.stored) << k.slot << " <- " << k.request;
    }
    // The setter returns the previous setting, so the second call gives back the 1 stored by the
    // first.
    EXPECT_EQ(CmsSetGamutWarning(c, 1), 0);
    EXPECT_EQ(CmsSetGamutWarning(c, 0), 1);
}

TEST_F(ConvTest, BanksAndOverrides) {
    InstallConfig("");
    ColorConversionContext* c = Create();
    // Without a context the bank is 1, while a new context starts at 0.
    EXPECT_EQ(CmsGetBank(nullptr), 1);
    EXPECT_EQ(CmsGetBank(c), 0);
    EXPECT_EQ(CmsSetBank(c, 1), 0);
    EXPECT_EQ(CmsGetBank(c), 1);
    // Override values are one more than the bank they force: 1 forces bank 0, and 2, used further
    // down, forces bank 1.
    CmsSetBankOverride(1);
    EXPECT_EQ(CmsGetBank(c), 0);
    EXPECT_EQ(CmsGetBank(nullptr), 0);
    // The result is the bank stored earlier, 1, not the 0 that CmsGetBank reports under the
    // override.
    EXPECT_EQ(CmsSetBank(c, 1), 1);
    EXPECT_EQ(c->bank, 0); // the override chose
    EXPECT_EQ(CmsResetBankOverride(), 1);
    EXPECT_EQ(CmsGetBank(nullptr), 1);

    // A configured override wins over every request.
    for (ColorConversionContext* x : contexts)
        CmsContextFree(x);
    // The contexts are already freed, so TearDown must not find them in the list.
    contexts.clear();
    InstallConfig("[ColorCalibration]\r\nBankOverride=2\r\n");
    ColorConversionContext* d = Create();
    CmsSetBankOverride(1);
    EXPECT_EQ(CmsGetBank(d), 1);
    EXPECT_EQ(CmsResetBankOverride(), 2);
}

TEST_F(ConvTest, DirectTablesAndGrids) {
    InstallConfig(kConfig);
    WriteProfile({{"head", Header(0, 0, 0)}, {"t001", Inverting()}});
    ColorConversionContext* c = Create();
    // Three pixels and the row padding: blue, green, red.
    const uint8_t row[12] = {12, 100, 250, 0, 255, 8, 7, 9, 0, 0, 0, 0};
    struct Case {
        int state;
        uint8_t out[9];
    } cases[] = {
        {0, {12, 100, 250, 0, 255, 8, 7, 9, 0}},        // off: copied
        {1, {243, 155, 5, 255, 0, 247, 248, 246, 255}}, // the table itself
        {2, {243, 155, 7, 255, 7, 247, 248, 246, 255}}, // the grid: 250 and 255 take no neighbour
    };
    // In state 2 the values run through steps of 8. The value 12 lies halfway between nodes 8 and
    // 16, whose outputs are 247 and 239, which gives 243 as in the direct table. The values 250
    // and 255 both lie in the last step, which starts at 248, so both give 255 - 248 = 7.
    for (const Case& k : cases) {
        CmsSetSlotState(c, 1, k.state);
        EXPECT_EQ(c->slotState[1], k.state);
        uint8_t out[12] = {};
        EXPECT_EQ(CmsRowsRgbToDisplay(c, out, row, 3, 1), 1);
        // Nine bytes are three pixels; the padding is not part of the result.
        EXPECT_EQ(std::memcmp(out, k.out, 9), 0) << "state " << k.state;
    }
    // In place gives the same.
    uint8_t inPlace[12];
    // The slot is still in state 2 from the last case, where 12 also becomes 243.
    std::memcpy(inPlace, row, sizeof row);
    CmsRowsRgbToDisplay(c, inPlace, inPlace, 3, 1);
    EXPECT_EQ(inPlace[0], 243);

    // Without a table the slot falls back to copying, and the failure is remembered.
    CmsSetSlotState(c, 21, 1);
    uint8_t out[12] = {};
    CmsRowsPrinterToDisplay(c, out, row, 3, 1);
    EXPECT_EQ(std::memcmp(out, row, 9), 0);
}

// The conversions to display that mark the gamut do so for a context that asks for it: a pixel
// whose gamut value (slot 16) is above 104 becomes the gamut colour (green by default).
// Printer RGB to display without a context goes through slot 21 itself, not its partner.
TEST_F(ConvTest, GamutMarkingAndPrinterToDisplay) {
    InstallConfig(kConfig);
    WriteProfile(
        {{"head", Header(0, 0, 0)}, {"t004", Inverting()}, {"t016", GamutOfRed()}, {"t021", Inverting()}});
    ColorConversionContext* c = Create();
    CmsSetSlotState(c, 4, 1);
    CmsSetSlotState(c, 21, 1);
    // Blue, green, red: red 200 is outside the gamut, red 50 inside.
    const uint8_t row[8] = {10, 20, 200, 30, 40, 50, 0, 0};
    const uint8_t inverted[6] = {245, 235, 55, 225, 215, 205};
    // The gamut is judged on the source pixel, not the result. The first pixel's red of 200 is
    // above 104 although it inverts to 55, and the second pixel's 50 is below although it inverts
    // to 205.
    const uint8_t marked[6] = {0, 255, 0, 225, 215, 205};
    using Rows = int (*)(const ColorConversionContext*, uint8_t*, const uint8_t*, int, int);
    for (int warning : {0, 8}) {
        CmsSetGamutWarning(c, warning);
        for (Rows rows : {&CmsRowsRgbToDisplayViaPrinter, &CmsRowsPrinterToDisplay}) {
            uint8_t out[8] = {};
            EXPECT_EQ(rows(c, out, row, 2, 1), 1);
            EXPECT_EQ(std::memcmp(out, warning ? marked : inverted, 6), 0) << warning;
            // In place, the gamut values must be worked out before the pixels are overwritten, or
            // the wrong pixel would be marked.
            uint8_t inPlace[8];
            std::memcpy(inPlace, row, sizeof row);
            rows(c, inPlace, inPlace, 2, 1);
            EXPECT_EQ(std::memcmp(inPlace, warning ? marked : inverted, 6), 0) << warning;
        }
    }
    uint8_t out[8] = {};
    // The context's gamut warning is still on from the last round, yet a call without a context
    // marks nothing.
    EXPECT_EQ(CmsRowsPrinterToDisplay(nullptr, out, row, 2, 1), 1);
    EXPECT_EQ(std::memcmp(out, inverted, 6), 0);
}

// Where no palette context is given, the colour conversions that the ink table and the filters
// make go through the plain context, whatever the calibration profile's tables say (here its
// second bank would make every CMYK colour RGB 7, 7, 7 and every RGB colour CMYK 9, 9, 9, 9).
TEST_F(ConvTest, ConversionsWithoutAPaletteContextUseThePlainContext) {
    InstallConfig(std::string(kConfig) + "[Config]\r\nDataDir=d:\\data\r\n");
    fs::create_directories(standin::HostPath("D:\\data"));
    // Ink 5 is CMYK white and ink 6 is RGB 250, 250, 250. The stream is a temporary, so the file
    // is closed and complete by the end of the statement.
    std::ofstream(standin::HostPath("D:\\data\\INKS.TXT"), std::ios::binary) << "P5 0 0 0 0\n6 250 250 250\n";
    WriteProfile({{"head", Header(0, 0, 0)}, {"t014", Constant(4, 3, 7)}, {"t010", Constant(3, 4, 9)}});
    // The context itself is not used below, but it has to be open for the profile's tables to be
    // in force.
    Create();
    ColorRecord white, rgb;
    ClrMake(&white, kModelCmyk100, 0, 0, 0, 0);
    // This call shows that the profile is active; without it the checks on the plain context would
    // prove little.
    ClrConvertModel(&rgb, kModelRgb, &white); // the profile's tables
    EXPECT_EQ(std::memcmp(rgb.value, "\x07\x07\x07", 3), 0);
    ASSERT_EQ(ClrConvert(nullptr, &rgb, kModelRgb, &white), 1); // the plain context
    EXPECT_EQ(std::memcmp(rgb.value, "\xff\xff\xff", 3), 0);

    // Ink 5 is CMYK white, and white through the plain context.
    ColorRecord spot;
    // The look-up colour is RGB 255, 255, 255, so ink 5 matches exactly. Converted by the profile,
    // ink 5 would be 7, 7, 7 and ink 6 would be nearer.
    ClrNearestInk(&spot, &rgb);
    EXPECT_EQ(ClrGetS16(&spot, 0), 5);

    // Black inverted is white, which comes back as CMYK through the plain context.
    ColorFilterList* list = ClrFilterListCreate();
    ClrFilterListPush(list, ClrFilterCreate(nullptr, 0, 3, nullptr));
    ColorRecord black, filtered;
    ClrInitCmykBlack(&black);
    ASSERT_EQ(ClrFilterListApplyToColor(list, &black, &filtered), 1);
    EXPECT_EQ(filtered.model, kModelCmyk100);
    EXPECT_EQ(std::memcmp(filtered.value, "\0\0\0\0", 4), 0);
    ClrFilterListFree(list);

    // HSB and in-model fountain ramps: CMYK white stays white through the plain context.
    uint32_t table[2] = {};
    // Both ends are white and the ramp has two entries, so both must be white; the profile's table
    // would give 7, 7, 7.
    ASSERT_EQ(ClrFountainRampHsb(0, &white, &white, 2, 0, 50, 0, table), 1);
    EXPECT_EQ(table[0], 0xFFFFFFu);
    EXPECT_EQ(table[1], 0xFFFFFFu);
}

TEST_F(ConvTest, FreeingTheLastContextReleasesTablesAndWritesTheGamutColour) {
    // kConfig ends inside the ColorCalibration section, so the added line belongs to that section.
    InstallConfig(std::string(kConfig) + "GamutColor=0x9,77\r\n");
    WriteProfile({{"head", Header(0, 0, 0)}, {"t001", Inverting()}});
    ColorConversionContext* a = Create();
    ColorConversionContext* b = Create();
    CmsSetSlotState(a, 1, 1);
    uint8_t px[4] = {1, 2, 3, 0};
    // The conversion makes the shared table of slot 1 available and leaves its file CMS01.CLT in
    // the calibration folder.
    CmsRowsRgbToDisplay(a, px, px, 1, 1);
    EXPECT_NE(CmsSlotTable(1), nullptr);
    EXPECT_TRUE(fs::exists(standin::HostPath("C:\\calib\\CMS01.CLT")));
    // Context b still holds the shared tables, so the table outlives a and goes only with b.
    CmsContextFree(a);
    EXPECT_NE(CmsSlotTable(1), nullptr);
    CmsContextFree(b);
    contexts.clear();
    EXPECT_EQ(CmsSlotTable(1), nullptr);
    EXPECT_FALSE(fs::exists(standin::HostPath("C:\\calib\\CMS01.CLT")));
    // The setting given as 0x9,77 is written back in its long form, with 77 in each of the three
    // channels.
    EXPECT_NE(MainIni().find("GamutColor=RGB,77,77,77,Custom"), std::string::npos) << MainIni();
}

TEST_F(ConvTest, PlainFormulasWithoutAProfile) {
    InstallConfig("");
    ColorConversionContext* c = Create();
    uint8_t cmyk[4] = {0, 0, 0, 255}, rgb[4] = {9, 9, 9, 9};
    CmsRowsCmykToRgb(c, rgb, cmyk, 1, 1);
    EXPECT_EQ(std::memcmp(rgb, "\0\0\0", 3), 0);
    uint8_t orange[4] = {0, 128, 255, 0};
    CmsRowsRgbToCmyk(c, cmyk, orange, 1, 1);
    // Each ink is 255 minus its channel: red 255 gives cyan 0, green 128 gives magenta 127 and
    // blue 0 gives yellow 255. The smallest of the three is 0, so black stays 0.
    EXPECT_EQ(std::memcmp(cmyk, "\x00\x7f\xff\x00", 4), 0);
    // Conversions that cannot be done report 0. There is no plain formula for Lab, so it fails
    // without a profile, and ProfLibRcsColor answers -1.
    EXPECT_EQ(CmsRowsNone(c, cmyk, orange, 1, 1), 0);
    EXPECT_EQ(CmsRowsRgbToLab(c, cmyk, orange, 1, 1), 0);
    float in[3] = {1, 0, 0}, out[3];
    EXPECT_EQ(ProfLibRcsColor(0, in, out), -1);
    EXPECT_EQ(ProfLibRcsColor(50, in, out), -1);
}

TEST_F(ConvTest, LabGoesThroughTheProfileTables) {
    InstallConfig(kConfig);
    // The Lab tables are files of their own in the calibration folder, and no printer.zcp is
    // written for this test.
    WriteBytes("C:\\calib\\RGBLAB.CLT", Inverting());
    WriteBytes("C:\\calib\\LABRGB.CLT", Inverting());
    Create();
    float in[3] = {1, 0, 0}, out[3];
    ASSERT_EQ(ProfLibRcsColor(0, in, out), 0); // (255, 0, 0) inverted: L byte 0, a and b 255 = -1
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], -1.0f);
    EXPECT_FLOAT_EQ(out[2], -1.0f);
    ColorRecord rgb, lab;
    ClrMakeRgb(&rgb, 255, 0, 0);
    ClrConvertModel(&lab, kModelLab, &rgb);
    EXPECT_EQ(lab.model, kModelLab);
    EXPECT_EQ(std::memcmp(lab.value, "\x00\xff\xff", 3), 0);
    float back[3] = {100, 0, 0};
    // Code 100 goes from Lab to RGB and code 0 the other way. Lightness 100 becomes byte 255 and a
    // and b of 0 stay 0, so inverting gives 0, 255, 255, or 0, 1, 1 as fractions.
    ASSERT_EQ(ProfLibRcsColor(100, back, out), 0); // Lab (255, 0, 0) inverted
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[1], 1.0f, 1e-6);
}

TEST_F(ConvTest, SingleColours) {
    InstallConfig("");
    ColorConversionContext* c = Create();
    ColorRecord orange, out;
    ClrMakeRgb(&orange, 255, 128, 0);
    // A COLORREF holds red in its lowest byte: FF, then 80, then 00. With a last argument of 1 the
    // top byte is 2, which marks a palette-relative colour; with 0 it stays clear.
    EXPECT_EQ(ClrToColorRef(nullptr, &orange, 1), 0x020080FFu);
    EXPECT_EQ(ClrToColorRefDefault(&orange, 0), 0x000080FFu);

    ColorRecord cmyk100, registration, ten{};
    ClrMake(&cmyk100, kModelCmyk100, 1, 2, 3, 4);
    cmyk100.paletteKind = 7;
    ClrMake(&registration, kModelRegistration, 100, 100, 100, 100);
    ten.model = 10;
    // RGB values are stored blue first. Percentages are rounded: magenta 127 of 255 is 49.8,
    // giving 50, and 3 percent of 255 is 7.65, giving 8. Grey is 0.299 x 255 + 0.587 x 128 =
    // 151.4, giving 151. Printer and display RGB are targets only, and their results carry the
    // plain RGB model.
    struct Case {
        const ColorRecord* in;
        int target, result, model;
        uint8_t value[4];
    } cases[] = {
        {&cmyk100, kModelCalibratedCmyk, 1, kModelCmyk100, {1, 2, 3, 4}},
        {&registration, kModelCalibratedCmyk, 1, kModelRegistration, {100, 100, 100, 100}},
        {&registration, kModelRgb, 1, kModelRgb, {0, 0, 0, 0}},
        {&orange, kModelCalibratedCmyk, 1, kModelCmyk100, {0, 50, 100, 0}},
        {&orange, kModelCmyk255, 1, kModelCmyk255, {0, 127, 255, 0}},
        {&orange, kModelPrinterRgb, 1, kModelRgb, {0, 128, 255, 0}},
        {&orange, kModelDisplayRgb, 1, kModelRgb, {0, 128, 255, 0}},
        {&orange, kModelGrey, 1, kModelGrey, {151, 0, 0, 0}},
        {&cmyk100, kModelCmyk255, 1, kModelCmyk255, {3, 5, 8, 10}},
        {&orange, kModelSpot, 0, 99, {}},
        {&ten, kModelRgb, 0, 99, {}},
    };
    for (const Case& k : cases) {
        // The output starts with model 99, so the rows that expect 0 also show that a failed
        // conversion leaves it untouched.
        ClrMake(&out, 99, 0, 0, 0, 0);
        EXPECT_EQ(ClrConvertWithContext(&out, c, k.target, k.in), k.result)
            << k.in->model << " -> " << k.target;
        EXPECT_EQ(out.model, k.model) << k.in->model << " -> " << k.target;
        EXPECT_EQ(std::memcmp(out.value, k.value, k.model == kModelGrey ? 1 : 3), 0)
            << k.in->model << " -> " << k.target;
    }
}

TEST_F(ConvTest, PaletteContextsChooseTheContext) {
    InstallConfig("");
    PaletteContext* palette = PalContextAlloc(nullptr, 5);
    ASSERT_NE(palette, nullptr);
    // The fixture made this context and frees it in TearDown; PalContextFree below does not touch
    // it.
    palette->conversion = Create();
    palette->paletteDisplay = 1;
    palette->realised = 1;
    ColorRecord cmyk, out;
    ClrMake(&cmyk, kModelCmyk255, 0, 0, 0, 255);
    ASSERT_EQ(ClrConvert(palette, &out, kModelDisplayRgb, &cmyk), 1);
    EXPECT_EQ(out.model, kModelRgb);

    uint8_t rgbRows[8] = {0, 128, 255, 0, 0, 0, 0, 0}, cmykRows[8];
    EXPECT_EQ(ClrConvertPixelRows(palette, rgbRows, kModelRgb, cmykRows, kModelCmyk255, 2, 1), 1);
    // Two RGB pixels take 6 bytes padded to 8, while CMYK takes exactly 4 bytes each. The black
    // pixel has no ink but black, 255.
    EXPECT_EQ(std::memcmp(cmykRows, "\x00\x7f\xff\x00\x00\x00\x00\xff", 8), 0);
    uint8_t back[8] = {};
    EXPECT_EQ(ClrConvertPixelRows(palette, cmykRows, kModelCmyk255, back, kModelDisplayRgb, 2, 1), 1);
    // The round trip is exact: magenta 127 returns as 255 - 127 = 128.
    EXPECT_EQ(std::memcmp(back, "\x00\x80\xff\x00\x00\x00", 6), 0);
    // Grey as a source and HSB as a target are refused with 0 for pixel rows.
    EXPECT_EQ(ClrConvertPixelRows(palette, rgbRows, kModelGrey, back, kModelRgb, 2, 1), 0);
    EXPECT_EQ(ClrConvertPixelRows(palette, rgbRows, kModelRgb, back, kModelHsb, 2, 1), 0);
    PalContextFree(palette);
}

TEST_F(ConvTest, DefaultMonitorProfile) {
    ColorProfileRecord record;
    // The fill makes any field the call leaves alone stand out as 0xEE.
    std::memset(&record, 0xEE, sizeof record);
    EXPECT_EQ(CmsInitDefaultProfile(&record), 1);
    EXPECT_EQ(record.signature, 0x5050u);
    EXPECT_EQ(record.second, 0x400u);
    EXPECT_EQ(record.size, 0x148u);
    EXPECT_EQ(record.fourth, 0u);
    EXPECT_EQ(record.fifth, 4u);
    EXPECT_EQ(record.matrix[0], 0x34BC6A80);
    EXPECT_EQ(record.matrix[8], 0x798FC500);
    EXPECT_EQ(record.gamma[1], 0x00023333u);
    EXPECT_EQ(record.last, 1u);
    EXPECT_EQ(static_cast<uint8_t>(record.text[0]), 0xEE); // the text is left alone
}

} // namespace
