// Several processes on one index and data file at once: writers through the library's file
// numbers while a reader opens, counts and walks the index again and again. Every add a
// writer is told succeeded is there at the end; the reader never meets a damaged file.
#include "ctpapi.h"
#include "ctpwin3.h"
#include "datafile.h"
#include "keyfile.h"

#include "suite_test.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr int kWriters = 3;
constexpr int kAddsEach = 400;
constexpr uint16_t kKeyLength = 12;

std::string KeyOf(int writer, int n) {
    char key[kKeyLength + 1] = {};
    std::snprintf(key, sizeof key, "w%d-%06d", writer, n);
    return std::string(key, kKeyLength);
}

// Exit codes of the children.
enum ChildResult {
    kDone = 0,
    kStartFailed = 1,
    kOpenFailed = 2,
    kAddFailed = 3,
    kOutOfOrder = 4,
    kShrank = 5
};

// Adds the writer's keys one by one through its own file number; with a data file, each key
// comes with a record holding it.
int Writer(const std::string& index, const std::string& data, int writer) {
    if (ctp::Start(8) != CTP_OK) return kStartFailed;
    if (ctp::OpenFile(1, index.c_str(), 0) != CTP_OK) return kOpenFailed;
    // Records go through the library's own data and index objects, data first.
    std::unique_ptr<ctp::DataFile> records;
    std::unique_ptr<ctp::KeyFile> keys;
    if (!data.empty()) {
        ctp::HostFile dataFile, indexFile;
        if (dataFile.Open(data, true) != ctp::IoResult::Ok ||
            ctp::DataFile::Open(std::move(dataFile), records) != CTP_OK ||
            indexFile.Open(index, true) != ctp::IoResult::Ok ||
            ctp::KeyFile::Open(std::move(indexFile), keys) != CTP_OK)
            return kOpenFailed;
    }
    for (int n = 0; n < kAddsEach; ++n) {
        std::string key = KeyOf(writer, n);
        if (records) {
            std::string record = key + std::string(20, static_cast<char>('a' + writer));
            uint32_t at = 0;
            if (ctp::AddKeyedRecord(*records, *keys, reinterpret_cast<const uint8_t*>(record.data()), at) !=
                CTP_OK)
                return kAddFailed;
        } else if (ctp::AddKey(1, key.data(), writer * kAddsEach + n + 1) != CTP_OK) {
            return kAddFailed;
        }
    }
    return kDone;
}

// Opens the index under a new number each round, checks the walk is in order and the count
// never falls, until it has seen every add.
int Reader(const std::string& index) {
    if (ctp::Start(8) != CTP_OK) return kStartFailed;
    int32_t seen = 0;
    for (int round = 0; round < 100000 && seen < kWriters * kAddsEach; ++round) {
        if (ctp::OpenFile(3, index.c_str(), CTP_MODE_READONLY) != CTP_OK) return kOpenFailed;
        int32_t count = ctp::KeyCount(3);
        if (count < seen) return kShrank;
        seen = count;
        char key[kKeyLength] = {}, previous[kKeyLength] = {};
        int walked = 0;
        for (int32_t p = ctp::FirstKey(3, key); p != 0; p = ctp::NextKey(3, key), ++walked) {
            if (walked > 0 && std::memcmp(previous, key, kKeyLength) >= 0) return kOutOfOrder;
            std::memcpy(previous, key, kKeyLength);
        }
        if (walked < count) return kShrank; // adds only: a walk after the count sees at least as many
        ctp::CloseFile(3);
    }
    return kDone;
}

std::string NewIndex(const char* name) {
    std::string path = suite_test::DataRootFolder() + "/" + name + ".idx";
    std::unique_ptr<ctp::KeyFile> index;
    ctp::IndexOptions options;
    options.keyLength = kKeyLength;
    EXPECT_EQ(ctp::KeyFile::Create(path, options, index), CTP_OK);
    return path;
}

// The writers and the reader at once; every child must end well.
void RunAll(const std::string& index, const std::string& data) {
    std::vector<int> children;
    for (int w = 0; w < kWriters; ++w)
        children.push_back(suite_test::RunInChild([&, w] { return Writer(index, data, w); }));
    children.push_back(suite_test::RunInChild([&] { return Reader(index); }));
    for (int pid : children)
        EXPECT_EQ(suite_test::WaitForChild(pid), kDone) << "child " << pid;
}

TEST(SeveralProcesses, NoAddIsLostAndReadersSeeWholeStates) {
    std::string path = NewIndex("shared");
    RunAll(path, "");
    ctp::HostFile file;
    ASSERT_EQ(file.Open(path, false), ctp::IoResult::Ok);
    std::unique_ptr<ctp::KeyFile> index;
    ASSERT_EQ(ctp::KeyFile::Open(std::move(file), index), CTP_OK);
    EXPECT_EQ(index->Count(), static_cast<uint32_t>(kWriters * kAddsEach));
    for (int w = 0; w < kWriters; ++w) {
        for (int n = 0; n < kAddsEach; ++n) {
            ctp::Found found;
            std::string key = KeyOf(w, n);
            ASSERT_TRUE(index->AtLeast(reinterpret_cast<const uint8_t*>(key.data()), 0, found));
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(found.key), kKeyLength), key);
            EXPECT_EQ(found.position, static_cast<uint32_t>(w * kAddsEach + n + 1));
        }
    }
}

TEST(SeveralProcesses, EveryRecordOfEveryWriterIsThereUnderItsKey) {
    std::string indexPath = NewIndex("records");
    std::string dataPath = suite_test::DataRootFolder() + "/records.dat";
    {
        std::unique_ptr<ctp::DataFile> data;
        ASSERT_EQ(ctp::DataFile::Create(dataPath, kKeyLength + 20, data), CTP_OK);
    }
    RunAll(indexPath, dataPath);
    ctp::HostFile dataFile, indexFile;
    ASSERT_EQ(dataFile.Open(dataPath, false), ctp::IoResult::Ok);
    ASSERT_EQ(indexFile.Open(indexPath, false), ctp::IoResult::Ok);
    std::unique_ptr<ctp::DataFile> data;
    std::unique_ptr<ctp::KeyFile> index;
    ASSERT_EQ(ctp::DataFile::Open(std::move(dataFile), data), CTP_OK);
    ASSERT_EQ(ctp::KeyFile::Open(std::move(indexFile), index), CTP_OK);
    EXPECT_EQ(data->Count(), static_cast<uint32_t>(kWriters * kAddsEach));
    EXPECT_EQ(index->Count(), static_cast<uint32_t>(kWriters * kAddsEach));
    std::string record(kKeyLength + 20, '\0');
    for (int w = 0; w < kWriters; ++w) {
        for (int n = 0; n < kAddsEach; ++n) {
            std::string key = KeyOf(w, n);
            ctp::Found found;
            ASSERT_TRUE(index->AtLeast(reinterpret_cast<const uint8_t*>(key.data()), 0, found));
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(found.key), kKeyLength), key);
            ASSERT_EQ(data->Read(found.position, reinterpret_cast<uint8_t*>(record.data())), CTP_OK);
            EXPECT_EQ(record, key + std::string(20, static_cast<char>('a' + w)));
        }
    }
}

} // namespace
