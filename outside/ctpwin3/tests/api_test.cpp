// The file-number layer: opening by number and kind, search positions per number, files
// shared between numbers, read-only opens and files, create and remove.
#include "ctpapi.h"
#include "ctpwin3.h"
#include "datafile.h"

#include "suite_test.h"
#include "win32/kernel.h"
#include "win32/module_exports.h"
#include "win32/standin.h"

#include <filesystem>
#include <iterator>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <vector>

namespace {

std::string NewPath(const char* name) {
    static int serial = 0;
    return suite_test::DataRootFolder() + "/" + name + std::to_string(++serial);
}

class FileNumbers : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(ctp::Start(260), CTP_OK); }
    void TearDown() override {
        for (int16_t n = 0; n < 260; ++n)
            ctp::CloseFile(n);
    }
    // A unique-key (or duplicates) index under `number` with 4-byte keys.
    std::string MakeIndex(int16_t number, bool duplicates) {
        std::string path = NewPath("index");
        ctp::IndexOptions options;
        options.keyLength = 4;
        options.duplicates = duplicates;
        EXPECT_EQ(ctp::CreateIndex(number, path.c_str(), options), CTP_OK);
        return path;
    }
};

TEST_F(FileNumbers, NumbersKindsAndOpenFailures) {
    std::string index = MakeIndex(1, false);
    std::string dataPath = NewPath("data");
    {
        std::unique_ptr<ctp::DataFile> data;
        ASSERT_EQ(ctp::DataFile::Create(dataPath, 20, data), CTP_OK);
    }
    std::string junk = NewPath("junk");
    std::filesystem::create_directories(std::filesystem::path(junk).parent_path());
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("not an indexed file at all", f);
    std::fclose(f);

    struct Case {
        int16_t number;
        std::string name;
        int16_t expected;
    };
    const Case cases[] = {
        {-1, index, CTP_BAD_FILE_NUMBER},
        {260, index, CTP_BAD_FILE_NUMBER},
        {1, index, CTP_FILE_NUMBER_BUSY},
        {2, NewPath("missing"), CTP_FILE_NOT_FOUND},
        {2, "", CTP_FILE_NOT_FOUND},
        {2, junk, CTP_DAMAGED_FILE},
        {3, dataPath, CTP_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " as " + std::to_string(c.number));
        EXPECT_EQ(ctp::OpenFile(c.number, c.name.c_str(), 0), c.expected);
    }
    EXPECT_EQ(ctp::FileLength(1, CTP_LENGTH_KEY), 4);
    EXPECT_EQ(ctp::FileLength(1, CTP_LENGTH_RECORD), 0);
    EXPECT_EQ(ctp::FileLength(3, CTP_LENGTH_RECORD), 20);
    EXPECT_EQ(ctp::FileLength(3, CTP_LENGTH_KEY), 0);
    EXPECT_EQ(ctp::FileLength(9, CTP_LENGTH_KEY), 0);
    // Index calls on a data file and the reverse.
    char area[20] = {};
    EXPECT_EQ(ctp::AddKey(3, "abcd", 1), CTP_WRONG_FILE_KIND);
    EXPECT_EQ(ctp::FirstKey(3, area), 0);
    EXPECT_EQ(ctp::ReadRecord(1, 1, area), CTP_WRONG_FILE_KIND);
    EXPECT_EQ(ctp::ReadRecord(9, 1, area), CTP_FILE_NOT_OPEN);
    EXPECT_EQ(ctp::AddKey(1, "abcd", 0), CTP_BAD_POSITION);
    EXPECT_EQ(ctp::CloseFile(9), CTP_FILE_NOT_OPEN);
}

// Entries sharing a key are walked one by one; an area the caller changed steps from its own key.
TEST_F(FileNumbers, StepsWalkDuplicatesFromTheLastFoundEntry) {
    MakeIndex(5, true);
    struct Add {
        const char* key;
        int32_t position;
    };
    for (Add a : {Add{"AAAA", 3}, Add{"AAAA", 1}, Add{"AAAA", 2}, Add{"BBBB", 7}, Add{"CCCC", 4}})
        ASSERT_EQ(ctp::AddKey(5, a.key, a.position), CTP_OK);
    EXPECT_EQ(ctp::AddKey(5, "AAAA", 2), CTP_DUPLICATE_KEY);
    char area[5] = {};
    std::vector<std::pair<std::string, int32_t>> walk;
    for (int32_t p = ctp::FirstKey(5, area); p; p = ctp::NextKey(5, area))
        walk.emplace_back(std::string(area, 4), p);
    EXPECT_EQ(walk, (std::vector<std::pair<std::string, int32_t>>{
                        {"AAAA", 1}, {"AAAA", 2}, {"AAAA", 3}, {"BBBB", 7}, {"CCCC", 4}}));
    EXPECT_EQ(std::string(area, 4), "CCCC"); // the end leaves the area alone
    EXPECT_EQ(ctp::PreviousKey(5, area), 7);
    EXPECT_EQ(ctp::PreviousKey(5, area), 3);
    std::memcpy(area, "BBBA", 4); // not the last found key: steps from the area's key
    EXPECT_EQ(ctp::NextKey(5, area), 7);
    std::memcpy(area, "BBBC", 4);
    EXPECT_EQ(ctp::PreviousKey(5, area), 7);
    EXPECT_EQ(ctp::LastKey(5, area), 4);
    EXPECT_EQ(ctp::EqualKey(5, "AAAA"), 1);
    EXPECT_EQ(ctp::EqualKey(5, "AAAB"), 0);
    EXPECT_EQ(ctp::KeyAtLeast(5, "AAAB", area), 7);
    EXPECT_EQ(std::string(area, 4), "BBBB");
    EXPECT_EQ(ctp::KeyAtLeast(5, "CCCD", area), 0);
    // Deleting the entry last found keeps the walk going from where it was.
    EXPECT_EQ(ctp::EqualKey(5, "AAAA"), 1);
    std::memcpy(area, "AAAA", 4);
    EXPECT_EQ(ctp::DeleteKey(5, "AAAA", 1), CTP_OK);
    EXPECT_EQ(ctp::DeleteKey(5, "AAAA", 1), CTP_KEY_NOT_FOUND);
    EXPECT_EQ(ctp::NextKey(5, area), 2);
    EXPECT_EQ(ctp::KeyCount(5), 4);
}

TEST_F(FileNumbers, OneFileUnderTwoNumbersAndReadOnlyOpens) {
    std::string path = MakeIndex(10, false);
    ASSERT_EQ(ctp::OpenFile(11, path.c_str(), CTP_MODE_READONLY), CTP_OK);
    ASSERT_EQ(ctp::AddKey(10, "KEY1", 1), CTP_OK);
    EXPECT_EQ(ctp::KeyCount(11), 1); // one file: the add is seen under both numbers
    EXPECT_EQ(ctp::AddKey(11, "KEY2", 2), CTP_ACCESS_DENIED);
    EXPECT_EQ(ctp::DeleteKey(11, "KEY1", 1), CTP_ACCESS_DENIED);
    char area[4];
    EXPECT_EQ(ctp::FirstKey(11, area), 1);
    EXPECT_EQ(ctp::CloseFile(10), CTP_OK);
    EXPECT_EQ(ctp::CloseFile(11), CTP_OK);

    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    if (::geteuid() != 0) { // root writes whatever the mode says
        EXPECT_EQ(ctp::OpenFile(12, path.c_str(), 0), CTP_ACCESS_DENIED);
    }
    ASSERT_EQ(ctp::OpenFile(12, path.c_str(), CTP_MODE_READONLY), CTP_OK);
    EXPECT_EQ(ctp::KeyCount(12), 1);
}

TEST_F(FileNumbers, CreateOverAnExistingFileAndRemove) {
    std::string path = MakeIndex(20, false);
    ASSERT_EQ(ctp::AddKey(20, "KEY1", 1), CTP_OK);
    ctp::IndexOptions options;
    options.keyLength = 4;
    EXPECT_EQ(ctp::CreateIndex(21, path.c_str(), options), CTP_FILE_EXISTS);
    EXPECT_EQ(ctp::RemoveFile(20), CTP_OK);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(ctp::RemoveFile(20), CTP_FILE_NOT_OPEN);
    ASSERT_EQ(ctp::CreateIndex(20, path.c_str(), options), CTP_OK);
    EXPECT_EQ(ctp::KeyCount(20), 0);
}

} // namespace

namespace {

// The library as the drivers load it: its 16 exports, each by name and by ordinal.
TEST(LibraryModule, ExportsByNameAndOrdinal) {
    HMODULE module = LoadLibraryA("CTPWIN3.DLL");
    ASSERT_NE(module, nullptr);
    struct Export {
        WORD ordinal;
        const char* name;
    };
    const Export expected[] = {
        {2, "CtpAddKey"},      {16, "CtpCloseFile"}, {19, "CtpCreateIndex"},  {36, "CtpDeleteKey"},
        {37, "CtpRemoveFile"}, {45, "CtpEqualKey"},  {52, "CtpFirstKey"},     {63, "CtpFileLength"},
        {68, "CtpKeyAtLeast"}, {73, "CtpKeyCount"},  {77, "CtpStart"},        {83, "CtpLastKey"},
        {95, "CtpNextKey"},    {98, "CtpOpenFile"},  {109, "CtpPreviousKey"}, {119, "CtpReadRecord"},
    };
    const SuiteExport* exports = nullptr;
    size_t count = 0;
    ASSERT_TRUE(standin::ModuleExports(module, &exports, &count));
    EXPECT_EQ(count, std::size(expected));
    for (const Export& e : expected) {
        FARPROC byOrdinal =
            GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(e.ordinal)));
        EXPECT_NE(byOrdinal, nullptr) << e.name;
        EXPECT_EQ(byOrdinal, GetProcAddress(module, e.name)) << e.name;
    }
    auto start = reinterpret_cast<CtpStartFn>(
        GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(CTP_ORD_START))));
    EXPECT_EQ(start(6, 260, 8), CTP_OK);
    auto length = reinterpret_cast<CtpFileLengthFn>(
        GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(CTP_ORD_FILE_LENGTH))));
    EXPECT_EQ(length(259, CTP_LENGTH_KEY), 0);
    FreeLibrary(module);
}

} // namespace
