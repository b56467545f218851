// Palettes: binary palette files (both magics, prefixes, damaged files), the text imports of
// the custom palette, the ink palette, the custom palette's edits and look-ups by colour.
#include "clrinks.h"
#include "colour_test.h"
#include "palfile.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds palette file bytes field by field.
struct PalBytes {
    std::string bytes;
    void U8(int v) { bytes.push_back(static_cast<char>(v)); }
    void U16(int v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void Record(const ColorRecord& r) {
        U16(r.model);
        U16(r.paletteKind);
        U16(0);
        U16(0);
        for (uint8_t b : r.value)
            U8(b);
    }
    void Fixed(const ColorRecord& r, const std::string& name) {
        Record(r);
        std::string field = name;
        field.resize(32, '\0');
        bytes += field;
    }
    void Counted(const ColorRecord& r, const std::string& name) {
        Record(r);
        U8(static_cast<int>(name.size()));
        bytes += name;
    }
};

ColorRecord Rgb(int red, int green, int blue) {
    ColorRecord r;
    ClrMakeRgb(&r, red, green, blue);
    return r;
}

class PaletteTest : public ColourTest {
  protected:
    void SetUp() override {
        ColourTest::SetUp();
        ClrLoadWarningTexts();
        InstallConfig("[Config]\r\nDataDir=d:\\pal\r\n");
        std::filesystem::create_directories(standin::HostPath("D:\\pal"));
        standin::SetBoxResponder([this](const standin::ShownBox& box) {
            boxes.push_back(box);
            return IDOK;
        });
        context = PalContextAlloc("d:\\prod\\config\\user.ini", 1);
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        PalContextFree(context);
        InkTableRelease();
        ColourTest::TearDown();
    }
    void Write(const char* path, const std::string& bytes) {
        std::ofstream(standin::HostPath(path), std::ios::binary) << bytes;
    }
    std::string NameOf(int kind, int index) {
        ColorRecord r;
        char name[kPalNameSize + 64] = "";
        EXPECT_EQ(PalGetEntry(context, kind, index, &r, name), 1);
        return name;
    }
    void FillCustom(int n) {
        for (int i = 0; i < n; ++i)
            PalAppendEntry(context, &(colours[i % 3]), std::to_string(i).c_str());
    }
    PaletteContext* context = nullptr;
    std::vector<standin::ShownBox> boxes;
    ColorRecord colours[3] = {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255)};
};

TEST_F(PaletteTest, ReadsBothMagics) {
    PalBytes counted;
    counted.U16(kPalMagicCounted);
    counted.U16(3);
    counted.Counted(Rgb(1, 2, 3), "");
    counted.Counted(Rgb(4, 5, 6), "Sky");
    counted.Counted(Rgb(7, 8, 9), std::string(40, 'L')); // longer than a name holds
    Write("d:\\pal\\mine.cpl", counted.bytes);
    ASSERT_EQ(PalLoadPalette(context, kPaletteCustom, "d:\\pal\\mine.cpl"), 1);
    EXPECT_EQ(PalGetCount(context, kPaletteCustom), 3);
    EXPECT_EQ(NameOf(kPaletteCustom, 0), "");
    EXPECT_EQ(NameOf(kPaletteCustom, 1), "Sky");
    EXPECT_EQ(NameOf(kPaletteCustom, 2), std::string(31, 'L'));
    EXPECT_EQ(context->custom.changed, 0);

    char stored[MAX_PATH];
    ConfigGetUserPalette(stored, MAX_PATH, context->iniFile);
    EXPECT_STREQ(stored, "D:\\PAL\\MINE.CPL");

    PalBytes fixed;
    fixed.U16(kPalMagicFixed);
    fixed.U16(2);
    fixed.Fixed(Rgb(10, 20, 30), "Process  123");
    fixed.Fixed(Rgb(40, 50, 60), "Plain");
    Write("d:\\pal\\PROCESS.PAL", fixed.bytes);
    EXPECT_EQ(PalGetCount(context, 1), 2); // loads the stock palette
    PaletteEntry* entries = PalLockEntries(context, 1);
    ASSERT_NE(entries, nullptr);
    EXPECT_STREQ(entries[0].name, "123");
    PalUnlockEntries(context, 1);
    ColorRecord r;
    char name[kPalNameSize + 64];
    ASSERT_EQ(PalGetEntry(context, 1, 0, &r, name), 1);
    EXPECT_STREQ(name, "Process 123");
    EXPECT_EQ(r.paletteKind, 1);
    EXPECT_EQ(r.value[2], 10);
    EXPECT_EQ(NameOf(1, 1), "Process Plain");
    EXPECT_EQ(PalGetEntry(context, 1, 2, &r, name), 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PaletteTest, DamagedAndMissingFilesGiveEmptyPalettes) {
    PalBytes shortCount;
    shortCount.U16(kPalMagicFixed);
    shortCount.U16(3);
    shortCount.Fixed(Rgb(1, 2, 3), "one");
    shortCount.Fixed(Rgb(1, 2, 3), "two");
    PalBytes shortName;
    shortName.U16(kPalMagicCounted);
    shortName.U16(1);
    shortName.Counted(Rgb(1, 2, 3), "abcdef");
    shortName.bytes.resize(shortName.bytes.size() - 2);
    PalBytes noCount;
    noCount.U16(kPalMagicCounted);
    noCount.U8(1);
    struct Case {
        std::string bytes;
        PalFileStatus status;
        int result;
    } cases[] = {
        {shortCount.bytes, kPalFileTruncated, 0},
        {shortName.bytes, kPalFileTruncated, 0},
        {noCount.bytes, kPalFileTruncated, 0},
        {std::string("\x01", 1), kPalFileTruncated, 0},
        {std::string("\x12\x34\x05\x00 anything", 13), kPalFileUnknownMagic, 1},
    };
    for (const Case& c : cases) {
        Write("d:\\pal\\bad.cpl", c.bytes);
        std::vector<PaletteEntry> entries(1);
        EXPECT_EQ(PalReadPaletteFile("d:\\pal\\bad.cpl", nullptr, &entries), c.status);
        EXPECT_TRUE(entries.empty());
        FillCustom(2);
        context->custom.unsaved = 0;
        EXPECT_EQ(PalLoadPalette(context, kPaletteCustom, "d:\\pal\\bad.cpl"), c.result);
        EXPECT_EQ(PalGetCount(context, kPaletteCustom), 0);
        EXPECT_EQ(context->custom.unsaved, c.result ? 0 : 1);
    }
    EXPECT_TRUE(boxes.empty());

    EXPECT_EQ(PalLoadPalette(context, 2, nullptr), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("D:\\PAL\\TINTS.PAL"), std::string::npos);
    EXPECT_EQ(context->fixed.kind, 2);
    EXPECT_EQ(context->fixed.count, 0);
    EXPECT_NE(context->fixed.entries, 0u);
}

TEST_F(PaletteTest, QuotedNameImport) {
    Write("d:\\pal\\list.txt", "\"Warm\" 10 20 30 40\r\n"
                               "\"  \" 1 2 3 4\r\n"
                               "\"Short\" 1 2 3\r\n"
                               "no quotes 1 2 3 4\r\n"
                               "\"Loud\" c=250, m=0 y 7 k 100\n"
                               "\"" +
                                   std::string(40, 'N') + "\" 1 1 1 1\n");
    ASSERT_EQ(PalLoadPalette(context, kPaletteCustom, "d:\\pal\\list.txt"), 1);
    EXPECT_EQ(context->custom.importResult, 1);
    EXPECT_EQ(context->custom.unsaved, 1);
    EXPECT_EQ(context->custom.changed, 0);
    ASSERT_EQ(PalGetCount(context, kPaletteCustom), 3);
    ColorRecord r;
    char name[kPalNameSize + 64];
    PalGetEntry(context, kPaletteCustom, 1, &r, name);
    EXPECT_STREQ(name, "Loud");
    EXPECT_EQ(r.model, kModelCmyk100);
    EXPECT_EQ(std::memcmp(r.value, "\x64\x00\x07\x64", 4), 0);
    EXPECT_EQ(NameOf(kPaletteCustom, 2), std::string(31, 'N'));
}

TEST_F(PaletteTest, InkLineImport) {
    std::filesystem::create_directories(standin::HostPath("D:\\pal"));
    Write("d:\\pal\\INKS.TXT", "12 255 0 0 \"Red\"\n");
    Write("d:\\pal\\list.ink", "U 100 50 0 0 50\n  P 12 40\nP 0 30\nP 7\nX 1 2\n");
    ASSERT_EQ(PalLoadPalette(context, kPaletteCustom, "d:\\pal\\list.ink"), 1);
    ASSERT_EQ(PalGetCount(context, kPaletteCustom), 3);
    ColorRecord r;
    char name[kPalNameSize + 64];
    PalGetEntry(context, kPaletteCustom, 0, &r, name);
    EXPECT_EQ(r.model, kModelCmyk100);
    EXPECT_EQ(std::memcmp(r.value, "\x32\x19\x00\x00", 4), 0);
    EXPECT_STREQ(name, "");
    PalGetEntry(context, kPaletteCustom, 1, &r, name);
    EXPECT_EQ(r.model, kModelSpot);
    EXPECT_EQ(r.paletteKind, kPaletteSpot);
    EXPECT_EQ(ClrGetS16(&r, 0), 12);
    EXPECT_EQ(ClrGetS16(&r, 2), 40);
    EXPECT_STREQ(name, "PANTONE Red CV");
    PalGetEntry(context, kPaletteCustom, 2, &r, name);
    EXPECT_EQ(std::memcmp(r.value, "\x00\x00\x00\x1e", 4), 0);
    EXPECT_STREQ(name, "No ink");
    EXPECT_EQ(context->custom.changed, 0);
}

TEST_F(PaletteTest, FailedImportLeavesThePalette) {
    FillCustom(2);
    context->custom.unsaved = 0;
    EXPECT_EQ(PalLoadPalette(context, kPaletteCustom, "d:\\pal\\gone.txt"), 0);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(PalGetCount(context, kPaletteCustom), 2);
    EXPECT_EQ(context->custom.unsaved, 1);
    EXPECT_EQ(context->custom.importResult, 0);
}

TEST_F(PaletteTest, InkPalette) {
    Write("d:\\pal\\INKS.TXT", "30 1 2 3\n20 4 5 6 \"Blue\"\n");
    EXPECT_EQ(PalGetCount(context, kPaletteSpot), 2);
    ColorRecord r;
    char name[kPalNameSize + 64];
    ASSERT_EQ(PalGetEntry(context, kPaletteSpot, 1, &r, name), 1);
    EXPECT_EQ(r.model, kModelSpot);
    EXPECT_EQ(ClrGetS16(&r, 0), 20);
    EXPECT_STREQ(name, "PANTONE Blue CV");
    EXPECT_STREQ(PalGetColorName(context, kPaletteSpot, &r), "PANTONE Blue CV");

    // Loading another fixed kind replaces the inks in the one fixed holder.
    ColorRecord added[2] = {Rgb(1, 1, 1), Rgb(2, 2, 2)};
    EXPECT_EQ(PalAddColors(context, added, 2), 2);
    EXPECT_EQ(PalAddColors(context, added, 1), 3);
    EXPECT_EQ(NameOf(kPaletteCaller, 2), "\\");
    EXPECT_EQ(PalFindColor(context, kPaletteCaller, &added[1], nullptr), 1);
    EXPECT_EQ(PalLoadFixedPalette(context, kPaletteSpot), 1);
    EXPECT_EQ(context->fixedKind, kPaletteSpot);
    EXPECT_EQ(PalGetCount(context, kPaletteCaller), 0);
    PalResetFixedPalettes(context);
    EXPECT_EQ(context->fixed.count, 0);
}

TEST_F(PaletteTest, CustomPaletteLimit) {
    FillCustom(kPalCustomMax);
    ASSERT_EQ(PalGetCount(context, kPaletteCustom), kPalCustomMax);
    ColorRecord grey;
    ClrMake(&grey, kModelGrey, 77);
    EXPECT_EQ(PalAppendEntry(context, &grey, "last"), kPalCustomMax - 1);
    EXPECT_EQ(PalGetCount(context, kPaletteCustom), kPalCustomMax);
    EXPECT_EQ(NameOf(kPaletteCustom, kPalCustomMax - 1), "last");
    EXPECT_EQ(PalInsertEntry(context, &grey, "first", 0), 1);
    EXPECT_EQ(PalGetCount(context, kPaletteCustom), kPalCustomMax);
    EXPECT_EQ(NameOf(kPaletteCustom, 0), "first");
    EXPECT_EQ(NameOf(kPaletteCustom, kPalCustomMax - 1), std::to_string(kPalCustomMax - 2));
}

TEST_F(PaletteTest, DeleteMoveAndInsert) {
    FillCustom(5);
    struct Case {
        int index, result;
        const char* left;
    } cases[] = {
        {10, 3, "0123"},
        {1, 1, "023"},
        {0, 0, "23"},
        {-1, -1, "23"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PalDeleteEntry(context, c.index), c.result) << c.index;
        std::string names;
        for (int i = 0; i < PalGetCount(context, kPaletteCustom); ++i)
            names += NameOf(kPaletteCustom, i);
        EXPECT_EQ(names, c.left) << c.index;
    }
    PalDeleteEntry(context, 0);
    PalDeleteEntry(context, 0);
    EXPECT_EQ(PalDeleteEntry(context, 0), -1); // empty: nothing to delete

    FillCustom(4);
    EXPECT_EQ(PalMoveEntry(context, 0, 3), 1);
    EXPECT_EQ(PalMoveEntry(context, 3, 1), 1);
    EXPECT_EQ(PalMoveEntry(context, 4, 1), 0);
    std::string names;
    for (int i = 0; i < 4; ++i)
        names += NameOf(kPaletteCustom, i);
    EXPECT_EQ(names, "1023");
    EXPECT_EQ(PalInsertEntry(context, &colours[0], "x", 4), 0);
    EXPECT_EQ(PalInsertEntry(context, &colours[0], "x", 2), 1);
    EXPECT_EQ(NameOf(kPaletteCustom, 2), "x");
    EXPECT_EQ(PalGetCount(context, kPaletteCustom), 5);
}

TEST_F(PaletteTest, SetEntryNames) {
    PalAppendEntry(context, &colours[0], "Red");
    PalAppendEntry(context, &colours[0], "Scarlet");
    PalAppendEntry(context, &colours[1], "Green");
    context->custom.changed = 0;

    // Same colour, a name another entry of the same colour has: refused with a message.
    EXPECT_EQ(PalSetEntry(context, 1, &colours[0], "Red"), 1);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(NameOf(kPaletteCustom, 1), "Scarlet");
    EXPECT_EQ(context->custom.changed, 0);
    // Same colour, the name of an entry of another colour: accepted.
    EXPECT_EQ(PalSetEntry(context, 1, &colours[0], "Green"), 1);
    EXPECT_EQ(NameOf(kPaletteCustom, 1), "Green");
    EXPECT_EQ(context->custom.changed, 1);
    // A different colour replaces colour and name even when the name is used.
    EXPECT_EQ(PalSetEntry(context, 0, &colours[2], "Green"), 0);
    EXPECT_EQ(NameOf(kPaletteCustom, 0), "Green");
    // Past the end appends; without a name it takes the colour's name in the palette.
    EXPECT_EQ(PalSetEntry(context, 9, &colours[1], nullptr), 3);
    EXPECT_EQ(NameOf(kPaletteCustom, 3), "Green");
    EXPECT_EQ(PalSetEntry(context, -1, &colours[1], "x"), -1);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(PaletteTest, LookUpsAndKindFour) {
    PalAppendEntry(context, &colours[1], "Leaf");
    PalAppendEntry(context, &colours[0], "Red");
    PalAppendEntry(context, &colours[0], "Brick");
    EXPECT_EQ(PalLockEntries(context, kPaletteApart), PalLockEntries(context, kPaletteCustom));
    EXPECT_EQ(PalGetCount(context, kPaletteApart), 3);

    char name[kPalNameSize + 64];
    EXPECT_EQ(PalFindColor(context, kPaletteCustom, &colours[0], name), 1);
    EXPECT_STREQ(name, "Red");
    EXPECT_EQ(PalFindColorAndName(context, kPaletteCustom, &colours[0], "brick"), 2);
    EXPECT_EQ(PalFindColorAndName(context, kPaletteCustom, &colours[0], "Leaf"), -1);
    EXPECT_EQ(PalFindColor(context, kPaletteCustom, &colours[2], nullptr), -1);
    EXPECT_STREQ(PalGetColorName(context, kPaletteCustom, &colours[1]), "Leaf");
    EXPECT_STREQ(PalGetColorName(context, kPaletteCustom, &colours[2]), "Unnamed colour");
    EXPECT_EQ(PalGetCount(context, 12), 0);
    EXPECT_EQ(PalGetCount(context, 0), 0);
}

} // namespace
