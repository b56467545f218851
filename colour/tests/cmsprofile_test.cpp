#include "clrcms.h"
#include "clut-private.h"
#include "clut_writer.h"
#include "colour_test.h"
#include "suite_test.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kFolder[] = "C:\\calib";
const char kProfile[] = "C:\\calib\\printer.zcp";

std::string InFolder(const char* name) {
    return std::string(kFolder) + "\\" + name;
}
bool Exists(const std::string& systemPath) {
    return fs::exists(standin::HostPath(systemPath));
}

std::vector<uint8_t> Header(uint32_t direct, uint8_t display, uint8_t printer) {
    std::vector<uint8_t> header(120, 0x11);
    for (int i = 0; i < 4; ++i)
        header[static_cast<size_t>(84 + i)] = static_cast<uint8_t>(direct >> (8 * i));
    header[88] = 3; // not used
    header[89] = display;
    header[90] = printer;
    return header;
}

std::vector<uint8_t> Table() {
    TableDesc desc;
    desc.grid = 0;
    desc.points = {0, 0, 0};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            desc.data.push_back(static_cast<uint8_t>(255 - i));
    return ClutFileBytes(desc);
}

std::vector<uint8_t> Bytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + i / 256);
    return bytes;
}

std::vector<uint8_t> ReadAll(const std::string& systemPath) {
    std::string bytes = suite_test::ReadSystemFile(systemPath);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// An unbuffered mmio file over bytes in memory that records the size of each read.
struct Recorded {
    std::vector<uint8_t> data;
    std::vector<LONG> reads;
} g_source;

LRESULT CALLBACK RecordingProc(LPSTR text, UINT message, LPARAM a, LPARAM b) {
    auto* info = reinterpret_cast<MMIOINFO*>(text);
    LONG& at = info->lDiskOffset;
    switch (message) {
    case MMIOM_OPEN:
        at = 0;
        return 0;
    case MMIOM_READ: {
        g_source.reads.push_back(static_cast<LONG>(b));
        LONG n =
            std::max<LONG>(0, std::min(static_cast<LONG>(b), static_cast<LONG>(g_source.data.size()) - at));
        std::memcpy(reinterpret_cast<char*>(a), g_source.data.data() + at, static_cast<size_t>(n));
        at += n;
        return n;
    }
    case MMIOM_SEEK: {
        LONG base = b == SEEK_SET ? 0 : b == SEEK_CUR ? at : static_cast<LONG>(g_source.data.size());
        at = base + static_cast<LONG>(a);
        return at;
    }
    default:
        return 0;
    }
}

HMMIO OpenRecorded(std::vector<uint8_t> bytes) {
    g_source = Recorded{std::move(bytes), {}};
    MMIOINFO info{};
    info.pIOProc = RecordingProc;
    return mmioOpenA(nullptr, &info, MMIO_READ);
}

// The reads of the copy loop: the chunk headers are read 8 and 12 bytes at a time.
std::vector<LONG> CopyReads() {
    std::vector<LONG> reads;
    for (LONG n : g_source.reads)
        if (n > 12) reads.push_back(n);
    return reads;
}

} // namespace

class Profiles : public ColourTest {
  protected:
    void SetUp() override {
        ColourTest::SetUp();
        InstallConfig("[ColorCalibration]\r\nFolder=C:\\calib\r\nProfile=printer.zcp\r\n");
        fs::remove_all(standin::HostPath(kFolder));
        fs::create_directories(standin::HostPath(kFolder));
        CmsResetProfileFacts();
    }
    void TearDown() override {
        CmsFreeSlotTables();
        EXPECT_EQ(ColorLookupTableLiveBlocks(), 0);
        ColourTest::TearDown();
    }
    void WriteProfile(const std::vector<RiffChunk>& chunks, const char* form = "ZCAL") {
        WriteBytes(kProfile, RiffFile(form, chunks));
    }
};

TEST_F(Profiles, WithoutAFolderNothingIsLoadedAndDevicesCountAsAvailable) {
    InstallConfig("[Config]\r\n");
    char path[MAX_PATH] = "x";
    EXPECT_EQ(CmsGetProfilePath(path), 0);
    EXPECT_EQ(CmsLoadSlotTable(3), 0);
    EXPECT_STREQ(CmsCalibrationFilePath("LABRGB.CLT"), "LABRGB.CLT"); // slots 23 and 24: bare names
    EXPECT_EQ(CmsProfileHasDirectTables(), 0);
    EXPECT_EQ(CmsDisplayTablesAvailable(), 1);
    EXPECT_EQ(CmsPrinterTablesAvailable(), 1);
}

TEST_F(Profiles, PathsComeFromTheConfiguredFolder) {
    char path[MAX_PATH];
    EXPECT_EQ(CmsGetProfilePath(path), 1);
    EXPECT_STREQ(path, kProfile);
    EXPECT_STREQ(CmsCalibrationFilePath("CMS03.CLT"), "C:\\calib\\CMS03.CLT");
    EXPECT_STREQ(CmsCalibrationFilePath(nullptr), "C:\\calib\\");
    InstallConfig("[ColorCalibration]\r\nFolder=C:\\calib\\\r\nProfile=other.zcp\r\n");
    EXPECT_EQ(CmsGetProfilePath(path), 1);
    EXPECT_STREQ(path, "C:\\calib\\other.zcp"); // no second backslash
}

TEST_F(Profiles, OpeningChecksTheFormType) {
    HMMIO h = nullptr;
    int readOnly = 0;
    EXPECT_EQ(CmsProfileOpen(kProfile, &h, &readOnly), -13);
    EXPECT_EQ(h, nullptr);

    WriteProfile({{"head", Header(0, 0, 0)}}, "ZCAX");
    EXPECT_EQ(CmsProfileOpen(kProfile, &h, &readOnly), -17);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(CmsLoadSlotTable(3), 0);

    WriteBytes(kProfile, {'n', 'o', 't', ' ', 'r', 'i', 'f', 'f', ' ', 'a', 't', ' ', 'a', 'l', 'l'});
    EXPECT_EQ(CmsProfileOpen(kProfile, &h, &readOnly), -17);

    WriteBytes(kProfile, {}); // no chunk at all: open, and every later step fails
    EXPECT_EQ(CmsProfileOpen(kProfile, &h, &readOnly), 0);
    ASSERT_NE(h, nullptr);
    BYTE header[120];
    EXPECT_EQ(CmsProfileReadHeader(h, header), -5);
    mmioClose(h, 0);

    // Read-only: a profile that may not be written opens all the same.
    WriteProfile({{"head", Header(0, 0, 0)}});
    ASSERT_TRUE(SetFileAttributesA(kProfile, FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(CmsProfileOpen(kProfile, &h, &readOnly), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(readOnly, 1);
    EXPECT_EQ(CmsProfileReadHeader(h, header), 0);
    mmioClose(h, 0);
    SetFileAttributesA(kProfile, FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Profiles, HeaderFactsAreReadOnceFromTheirOffsets) {
    struct Case {
        std::vector<uint8_t> header;
        int direct, display, printer;
    } cases[] = {
        {Header(0, 0, 0), 1, 1, 1},
        {Header(0x100, 2, 2), 0, 1, 1},
        {Header(0x01000000, 3, 1), 0, 0, 1},
        {Header(0, 1, 3), 1, 1, 0},
        {std::vector<uint8_t>(119, 0), 0, 1, 1}, // a header chunk too short to read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direct * 100 + c.display * 10 + c.printer);
        WriteProfile({{"t000", Table()}, {"head", c.header}});
        CmsResetProfileFacts();
        EXPECT_EQ(CmsProfileHasDirectTables(), c.direct);
        EXPECT_EQ(CmsDisplayTablesAvailable(), c.display);
        EXPECT_EQ(CmsPrinterTablesAvailable(), c.printer);
    }
    WriteProfile({{"head", Header(0, 3, 3)}});
    EXPECT_EQ(CmsDisplayTablesAvailable(), 1); // kept from the last reading
    CmsResetProfileFacts();
    EXPECT_EQ(CmsDisplayTablesAvailable(), 0);
}

TEST_F(Profiles, SlotTablesAreExtractedAndLoaded) {
    std::vector<uint8_t> table = Table();
    WriteProfile({{"head", Header(0, 0, 0)}, {"t003", table}, {"t021", table}});
    WriteBytes(InFolder("LABRGB.CLT"), table);

    EXPECT_EQ(CmsLoadSlotTable(3), 1);
    ASSERT_NE(CmsSlotTable(3), nullptr);
    EXPECT_EQ(ReadAll(InFolder("CMS03.CLT")), table); // copied verbatim
    uint8_t rgb[3] = {10, 20, 30};
    uint8_t* channels[3] = {&rgb[0], &rgb[1], &rgb[2]};
    EXPECT_EQ(ColorLookupTableApply(CmsSlotTable(3), 1, channels, 3, channels, 3), 0);
    EXPECT_EQ(rgb[0], 245);
    EXPECT_EQ(CmsLoadSlotTable(21), 1);
    EXPECT_TRUE(Exists(InFolder("CMS21.CLT")));
    EXPECT_EQ(CmsLoadSlotTable(23), 1); // a plain file in the folder
    EXPECT_EQ(CmsLoadSlotTable(24), 0);
    EXPECT_EQ(CmsLoadSlotTable(25), 0);
    EXPECT_EQ(CmsLoadSlotTable(4), 0); // no chunk in the profile
    EXPECT_FALSE(Exists(InFolder("CMS04.CLT")));

    WriteBytes(InFolder("CMSGRID2.TMP"), {1});
    CmsDeleteTableFiles();
    EXPECT_FALSE(Exists(InFolder("CMS03.CLT")));
    EXPECT_FALSE(Exists(InFolder("CMS21.CLT")));
    EXPECT_FALSE(Exists(InFolder("CMSGRID2.TMP")));
    EXPECT_TRUE(Exists(InFolder("LABRGB.CLT"))); // not extracted: stays
    EXPECT_TRUE(Exists(kProfile));
}

TEST_F(Profiles, AMissingFolderFailsEveryStep) {
    InstallConfig("[ColorCalibration]\r\nFolder=C:\\nowhere\r\nProfile=printer.zcp\r\n");
    char path[MAX_PATH];
    EXPECT_EQ(CmsGetProfilePath(path), 1);
    HMMIO h = nullptr;
    int readOnly = 0;
    EXPECT_EQ(CmsProfileOpen(path, &h, &readOnly), -13);
    EXPECT_EQ(CmsLoadSlotTable(3), 0);

    WriteProfile({{"head", Header(0, 0, 0)}, {"t003", Table()}});
    ASSERT_EQ(CmsProfileOpen(kProfile, &h, &readOnly), 0);
    EXPECT_EQ(CmsProfileExtract(h, "t003", "C:\\nowhere\\CMS03.CLT"), -6);
    EXPECT_EQ(CmsProfileExtract(h, "t009", InFolder("CMS09.CLT").c_str()), -5);
    EXPECT_FALSE(Exists(InFolder("CMS09.CLT")));
    EXPECT_EQ(CmsProfileExtract(nullptr, "t003", InFolder("CMS03.CLT").c_str()), -5);
    mmioClose(h, 0);
}

TEST_F(Profiles, ChunksAreCopiedInBlocksOf32000) {
    std::vector<uint8_t> data = Bytes(70000);
    std::vector<uint8_t> file = RiffFile("ZCAL", {{"head", Header(0, 0, 0)}, {"t005", data}});
    struct Case {
        size_t limit;
        std::vector<LONG> reads;
    } cases[] = {
        {0, {32000, 32000, 6000}},
        {20000, {16000, 16000, 16000, 16000, 6000}}, // the buffer halves until it can be had
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        HMMIO h = OpenRecorded(file);
        ASSERT_NE(h, nullptr);
        standin::SetAllocationLimit(c.limit);
        EXPECT_EQ(CmsProfileExtract(h, "t005", InFolder("CMS05.CLT").c_str()), 0);
        standin::SetAllocationLimit(0);
        EXPECT_EQ(CopyReads(), c.reads);
        EXPECT_EQ(ReadAll(InFolder("CMS05.CLT")), data);
        mmioClose(h, 0);
    }
}

TEST_F(Profiles, ATruncatedChunkStopsAndLeavesNoFile) {
    std::vector<uint8_t> file = RiffFile("ZCAL", {{"head", Header(0, 0, 0)}, {"t005", Bytes(70000)}});
    file.resize(file.size() - 65000); // the chunk still claims 70000 bytes
    HMMIO h = OpenRecorded(file);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(CmsProfileExtract(h, "t005", InFolder("CMS05.CLT").c_str()), -5);
    EXPECT_FALSE(Exists(InFolder("CMS05.CLT")));
    EXPECT_EQ(CopyReads(), (std::vector<LONG>{32000})); // one short read ends it
    mmioClose(h, 0);

    WriteBytes(kProfile, file);
    EXPECT_EQ(CmsLoadSlotTable(5), 0);
    EXPECT_FALSE(Exists(InFolder("CMS05.CLT")));
}

// A table is copied aside and replaces the last one only whole: a chunk that is cut short, or
// missing, leaves the last table as it was and nothing beside it; a whole one replaces it.
TEST_F(Profiles, AFailedExtractionLeavesTheLastTableWhole) {
    std::vector<uint8_t> data = Bytes(70000);
    std::vector<uint8_t> cut = RiffFile("ZCAL", {{"head", Header(0, 0, 0)}, {"t005", data}});
    cut.resize(cut.size() - 65000); // the chunk still claims 70000 bytes
    const std::vector<uint8_t> last = {1, 2, 3};
    struct Case {
        const char* what;
        std::vector<uint8_t> profile;
        int result;
        std::vector<uint8_t> after;
    } cases[] = {
        {"cut short", cut, -5, last},
        {"missing", RiffFile("ZCAL", {{"head", Header(0, 0, 0)}}), -5, last},
        {"whole", RiffFile("ZCAL", {{"head", Header(0, 0, 0)}, {"t005", data}}), 0, data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(InFolder("CMS05.CLT"), last);
        const std::vector<std::string> before = suite_test::Listing(standin::HostPath(kFolder));
        HMMIO h = OpenRecorded(c.profile);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(CmsProfileExtract(h, "t005", InFolder("CMS05.CLT").c_str()), c.result);
        mmioClose(h, 0);
        EXPECT_EQ(ReadAll(InFolder("CMS05.CLT")), c.after);
        EXPECT_EQ(suite_test::Listing(standin::HostPath(kFolder)), before);
    }
}
