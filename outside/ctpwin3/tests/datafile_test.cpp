// Data files: appends and reads by position across a reopen, interrupted appends, damage.
#include "ctpwin3.h"
#include "datafile.h"
#include "keyfile.h"

#include "suite_test.h"
#include "win32/standin.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using ctp::DataFile;

std::string NewPath(const char* name) {
    static int serial = 0;
    return suite_test::DataRootFolder() + "/" + name + std::to_string(++serial) + ".dat";
}

int16_t OpenData(const std::string& path, std::unique_ptr<DataFile>& out, bool writable = true) {
    ctp::HostFile file;
    if (file.Open(path, writable) != ctp::IoResult::Ok) return -1;
    return DataFile::Open(std::move(file), out);
}

const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

std::string Record(int n) {
    std::string r = "record " + std::to_string(n);
    r.resize(12, ' ');
    return r;
}

// Writes `count` 12-byte records.
std::string MakeFile(int count) {
    std::string path = NewPath("data");
    std::unique_ptr<DataFile> data;
    EXPECT_EQ(DataFile::Create(path, 12, data), CTP_OK);
    for (int n = 1; n <= count; ++n) {
        uint32_t position = 0;
        EXPECT_EQ(data->Append(Bytes(Record(n)), position), CTP_OK);
        EXPECT_EQ(position, static_cast<uint32_t>(n));
    }
    return path;
}

class DataFiles : public ::testing::Test {
  protected:
    void TearDown() override { standin::ResetFailures(); }
};

TEST_F(DataFiles, RecordsReadBackByPositionAfterReopen) {
    std::string path = MakeFile(500);
    std::unique_ptr<DataFile> data;
    ASSERT_EQ(OpenData(path, data, false), CTP_OK);
    EXPECT_EQ(data->RecordLength(), 12);
    EXPECT_EQ(data->Count(), 500u);
    std::string area(12, '#');
    for (uint32_t p : {1u, 250u, 500u}) {
        ASSERT_EQ(data->Read(p, reinterpret_cast<uint8_t*>(area.data())), CTP_OK);
        EXPECT_EQ(area, Record(static_cast<int>(p)));
    }
    for (uint32_t p : {0u, 501u}) {
        area.assign(12, '#');
        EXPECT_EQ(data->Read(p, reinterpret_cast<uint8_t*>(area.data())), CTP_BAD_POSITION);
        EXPECT_EQ(area, std::string(12, '#'));
    }
    uint32_t position = 0;
    EXPECT_EQ(data->Append(Bytes(Record(501)), position), CTP_ACCESS_DENIED);
    for (uint16_t bad : {0, 32768})
        EXPECT_EQ(DataFile::Create(NewPath("bad"), bad, data), CTP_BAD_RECORD_LENGTH);
}

// A sync lets go of the mapping; appends and reads after it map the file again.
TEST_F(DataFiles, AppendsAndReadsGoOnAfterASync) {
    std::string path = NewPath("sync");
    std::unique_ptr<DataFile> data;
    ASSERT_EQ(DataFile::Create(path, 12, data), CTP_OK);
    std::string area(12, '#');
    for (int n = 1; n <= 600; ++n) {
        uint32_t position = 0;
        ASSERT_EQ(data->Append(Bytes(Record(n)), position), CTP_OK);
        if (n % 200 == 0) {
            ASSERT_EQ(data->Sync(), CTP_OK);
            for (int p : {1, n / 2, n}) {
                ASSERT_EQ(data->Read(static_cast<uint32_t>(p), reinterpret_cast<uint8_t*>(area.data())),
                          CTP_OK);
                EXPECT_EQ(area, Record(p));
            }
        }
    }
    data.reset();
    ASSERT_EQ(OpenData(path, data, false), CTP_OK);
    EXPECT_EQ(data->Count(), 600u);
}

TEST_F(DataFiles, InterruptedAppendKeepsTheOldCount) {
    for (unsigned stop : {1u, 2u, 3u}) { // the header read, the record, the header
        SCOPED_TRACE(stop);
        std::string path = MakeFile(3);
        std::unique_ptr<DataFile> data;
        ASSERT_EQ(OpenData(path, data), CTP_OK);
        uint32_t position = 0;
        standin::FailFileOperation(stop);
        EXPECT_EQ(data->Append(Bytes(Record(4)), position), stop == 1 ? CTP_READ_ERROR : CTP_WRITE_ERROR);
        standin::ResetFailures();
        EXPECT_EQ(data->Count(), 3u);
        data.reset();
        ASSERT_EQ(OpenData(path, data), CTP_OK);
        EXPECT_EQ(data->Count(), 3u);
        // The next append takes the place the interrupted one left.
        ASSERT_EQ(data->Append(Bytes(Record(4)), position), CTP_OK);
        EXPECT_EQ(position, 4u);
        std::string area(12, ' ');
        ASSERT_EQ(data->Read(4, reinterpret_cast<uint8_t*>(area.data())), CTP_OK);
        EXPECT_EQ(area, Record(4));
    }
}

// A growing file may hold disk space past its end for later growth; a sync or a close gives
// it back, and never a byte another handle of the file added past the end this one knew.
TEST_F(DataFiles, SpaceHeldForGrowthIsGivenBack) {
    auto diskBytes = [](const std::string& path) {
        struct stat st;
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return static_cast<uint64_t>(st.st_blocks) * 512;
    };
    auto size = [](const std::string& path) { return std::filesystem::file_size(path); };
    for (bool closeOnly : {false, true}) {
        SCOPED_TRACE(closeOnly ? "close" : "sync");
        std::string path = NewPath("grown");
        ctp::HostFile grower, other;
        ASSERT_EQ(grower.Create(path), ctp::IoResult::Ok);
        ASSERT_EQ(other.Open(path, true), ctp::IoResult::Ok);
        for (uint64_t end : {5000u, 9000u, 30000u})
            ASSERT_TRUE(grower.Extend(end));
        ASSERT_TRUE(other.Extend(70000));
        const std::string tail = "added by the other handle";
        ASSERT_TRUE(other.WriteAt(70000 - tail.size(), tail.data(), tail.size()));
        ASSERT_TRUE(grower.Extend(40000)); // shorter than the file: nothing changes
        if (closeOnly)
            grower.Close();
        else
            ASSERT_TRUE(grower.Sync());
        EXPECT_EQ(size(path), 70000u);
        EXPECT_LE(diskBytes(path), 73728u); // 18 pages
        std::string read(tail.size(), ' ');
        ASSERT_TRUE(other.ReadAt(70000 - tail.size(), read.data(), read.size()));
        EXPECT_EQ(read, tail);
        std::vector<char> zeros(1000, 1);
        ASSERT_TRUE(other.ReadAt(29000, zeros.data(), zeros.size()));
        EXPECT_EQ(std::count(zeros.begin(), zeros.end(), 0), 1000);
        other.Close();
        EXPECT_LE(diskBytes(path), 73728u);
    }
}

// A writer that dies holding space past the end cannot give it back; the next writer does.
TEST_F(DataFiles, SpaceLeftHeldByADeadWriterIsGivenBack) {
    std::string path = NewPath("left");
    {
        ctp::HostFile file;
        ASSERT_EQ(file.Create(path), ctp::IoResult::Ok);
        ASSERT_TRUE(file.Extend(5000));
    }
    // What a writer that died mid-growth leaves: space held past the end, the size unchanged.
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const bool held = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) == 0;
    ::close(fd);
    if (!held) GTEST_SKIP() << "the file system holds no space past the end";
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ASSERT_GE(static_cast<uint64_t>(st.st_blocks) * 512, 1u << 20);

    ctp::HostFile reader;
    ASSERT_EQ(reader.Open(path, false), ctp::IoResult::Ok);
    reader.Close(); // a reader leaves the file alone
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_GE(static_cast<uint64_t>(st.st_blocks) * 512, 1u << 20);

    ctp::HostFile writer;
    ASSERT_EQ(writer.Open(path, true), ctp::IoResult::Ok);
    writer.Close();
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 5000);
    EXPECT_LE(static_cast<uint64_t>(st.st_blocks) * 512, 8192u);
}

TEST_F(DataFiles, DamagedFilesAreRefused) {
    auto patch = [](const std::string& path, long offset, const std::string& bytes) {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(offset);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
    };
    const Case cases[] = {
        {"shorter than the header", [](const std::string& p) { std::filesystem::resize_file(p, 100); }},
        {"shorter than its records",
         [](const std::string& p) { std::filesystem::resize_file(p, 512 + 12 * 9); }},
        {"wrong magic", [&](const std::string& p) { patch(p, 0, "DATA"); }},
        {"record length changed", [&](const std::string& p) { patch(p, 10, std::string("\x20\x00", 2)); }},
        {"record count changed", [&](const std::string& p) { patch(p, 16, std::string("\x09", 1)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = MakeFile(10);
        c.damage(path);
        std::unique_ptr<DataFile> data;
        EXPECT_EQ(OpenData(path, data), CTP_DAMAGED_FILE);
    }
}

// Keyed records: 24 bytes whose first 16 are the key.
struct Keyed {
    std::unique_ptr<DataFile> data;
    std::unique_ptr<ctp::KeyFile> index;
    std::string dataPath, indexPath;

    explicit Keyed(bool duplicates) : dataPath(NewPath("keyed")), indexPath(dataPath + ".idx") {
        ctp::IndexOptions options;
        options.keyLength = 16;
        options.duplicates = duplicates;
        EXPECT_EQ(DataFile::Create(dataPath, 24, data), CTP_OK);
        EXPECT_EQ(ctp::KeyFile::Create(indexPath, options, index), CTP_OK);
    }
    static std::string Record(const std::string& key, char fill) {
        std::string r = key;
        r.resize(16, ' ');
        return r + std::string(8, fill);
    }
    int16_t Add(const std::string& key, char fill, uint32_t& position) {
        return ctp::AddKeyedRecord(*data, *index, Bytes(Record(key, fill)), position);
    }
    void Reopen() {
        data.reset();
        index.reset();
        ASSERT_EQ(OpenData(dataPath, data), CTP_OK);
        ctp::HostFile file;
        ASSERT_EQ(file.Open(indexPath, true), ctp::IoResult::Ok);
        ASSERT_EQ(ctp::KeyFile::Open(std::move(file), index), CTP_OK);
    }
};

// A key the index refuses leaves no record behind; one it takes points to its record.
TEST_F(DataFiles, KeyedRecordsAreAddedOnlyWithTheirKey) {
    struct Case {
        bool duplicates;
        int16_t second; // adding the first key again
        uint32_t records, entries;
    };
    for (const Case& c : {Case{false, CTP_DUPLICATE_KEY, 2, 2}, Case{true, CTP_OK, 3, 3}}) {
        SCOPED_TRACE(c.duplicates);
        Keyed keyed(c.duplicates);
        uint32_t first = 0, second = 0, again = 0;
        ASSERT_EQ(keyed.Add("melon", 'a', first), CTP_OK);
        ASSERT_EQ(keyed.Add("apple", 'b', second), CTP_OK);
        EXPECT_EQ(keyed.Add("melon", 'c', again), c.second);
        keyed.Reopen();
        EXPECT_EQ(keyed.data->Count(), c.records);
        EXPECT_EQ(keyed.index->Count(), c.entries);
        ctp::Found found;
        ASSERT_TRUE(keyed.index->First(found));
        EXPECT_EQ(found.position, second);
        ASSERT_TRUE(keyed.index->After(found.key, found.position, found));
        EXPECT_EQ(found.position, first);
        std::string area(24, '#');
        ASSERT_EQ(keyed.data->Read(first, reinterpret_cast<uint8_t*>(area.data())), CTP_OK);
        EXPECT_EQ(area, Keyed::Record("melon", 'a'));
    }
}

// The search for a key that lands past the end of its leaf reads the next leaf, which the add
// itself does not: damage there refuses the add all the same.
TEST_F(DataFiles, KeyedRecordOverADamagedNeighbourLeafIsRefused) {
    Keyed keyed(false);
    auto key = [](int n) {
        char k[8];
        std::snprintf(k, sizeof k, "k%04d", n);
        return std::string(k);
    };
    uint32_t position = 0;
    for (int n = 0; n < 500; n += 2) // in order: the first leaves are full
        ASSERT_EQ(keyed.Add(key(n), 'x', position), CTP_OK);
    keyed.data.reset();
    keyed.index.reset();
    // Every leaf page (old copies too) whose first key is the second leaf's gets a changed key.
    std::string leaf2 = Keyed::Record(key(2 * 204), 'x').substr(0, 16);
    std::fstream f(keyed.indexPath, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> page(ctp::kPageSize);
    int damaged = 0;
    for (long at = ctp::kPageSize; f.seekg(at), f.read(page.data(), ctp::kPageSize); at += ctp::kPageSize) {
        if (page[0] != 1 || std::string(page.data() + 16, 16) != leaf2) continue;
        f.seekp(at + 16 + 20 * 3 + 1);
        f.put('!');
        ++damaged;
    }
    f.close();
    ASSERT_GT(damaged, 0);
    keyed.Reopen();
    // Past the first leaf's last key, before the second leaf's first.
    EXPECT_EQ(keyed.Add(key(2 * 203 + 1), 'y', position), CTP_DAMAGED_FILE);
    keyed.Reopen();
    EXPECT_EQ(keyed.index->Count(), 250u);
}

} // namespace
