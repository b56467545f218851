// Several processes on one index and data file at once: writers through the library's file
// numbers while a reader opens, counts and walks the index again and again. Every add a
// writer is told succeeded is there at the end; the reader never meets a damaged file. A
// writer that dies holding a file's lock stops no one, and the locks go with their last user.
#include "ctpapi.h"
#include "ctpwin3.h"
#include "datafile.h"
#include "keyfile.h"

#include "suite_test.h"
#include "win32/standin.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>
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
    kShrank = 5,
    kNoLock = 6
};

std::unique_ptr<ctp::KeyFile> OpenIndex(const std::string& path, bool writable = true) {
    ctp::HostFile file;
    std::unique_ptr<ctp::KeyFile> index;
    if (file.Open(path, writable) != ctp::IoResult::Ok ||
        ctp::KeyFile::Open(std::move(file), index) != CTP_OK)
        return nullptr;
    return index;
}

bool Has(ctp::KeyFile& index, const std::string& key) {
    ctp::Found found;
    return index.AtLeast(reinterpret_cast<const uint8_t*>(key.data()), 0, found) &&
           std::memcmp(found.key, key.data(), key.size()) == 0;
}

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

// Writers of the same keys, each in its own order, with records: each key is taken once and
// no writer leaves a record that no key points to (the check, the append and the add are one
// step under both files' locks).
TEST(SeveralProcesses, WritersOfTheSameKeysLeaveNoRecordWithoutAKey) {
    std::string indexPath = NewIndex("same-keys");
    std::string dataPath = suite_test::DataRootFolder() + "/same-keys.dat";
    {
        std::unique_ptr<ctp::DataFile> data;
        ASSERT_EQ(ctp::DataFile::Create(dataPath, kKeyLength + 20, data), CTP_OK);
    }
    std::vector<int> children;
    for (int w = 0; w < kWriters; ++w) {
        children.push_back(suite_test::RunInChild([&, w] {
            ctp::HostFile dataFile;
            std::unique_ptr<ctp::DataFile> records;
            auto keys = OpenIndex(indexPath);
            if (!keys || dataFile.Open(dataPath, true) != ctp::IoResult::Ok ||
                ctp::DataFile::Open(std::move(dataFile), records) != CTP_OK)
                return static_cast<int>(kOpenFailed);
            std::vector<int> order(kAddsEach);
            for (int n = 0; n < kAddsEach; ++n)
                order[n] = n;
            std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(w)));
            for (int n : order) {
                std::string record = KeyOf(0, n) + std::string(20, static_cast<char>('a' + w));
                uint32_t at = 0;
                int16_t status =
                    ctp::AddKeyedRecord(*records, *keys, reinterpret_cast<const uint8_t*>(record.data()), at);
                if (status != CTP_OK && status != CTP_DUPLICATE_KEY) return static_cast<int>(kAddFailed);
            }
            return static_cast<int>(kDone);
        }));
    }
    for (int pid : children)
        EXPECT_EQ(suite_test::WaitForChild(pid), kDone) << "child " << pid;
    ctp::HostFile dataFile;
    ASSERT_EQ(dataFile.Open(dataPath, false), ctp::IoResult::Ok);
    std::unique_ptr<ctp::DataFile> data;
    ASSERT_EQ(ctp::DataFile::Open(std::move(dataFile), data), CTP_OK);
    auto index = OpenIndex(indexPath, false);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->Count(), static_cast<uint32_t>(kAddsEach));
    EXPECT_EQ(data->Count(), static_cast<uint32_t>(kAddsEach));
    std::string record(kKeyLength + 20, '\0');
    for (int n = 0; n < kAddsEach; ++n) {
        std::string key = KeyOf(0, n);
        ctp::Found found;
        ASSERT_TRUE(index->AtLeast(reinterpret_cast<const uint8_t*>(key.data()), 0, found));
        ASSERT_EQ(data->Read(found.position, reinterpret_cast<uint8_t*>(record.data())), CTP_OK);
        EXPECT_EQ(record.substr(0, kKeyLength), key);
    }
}

// A writer killed in the middle of a change while it holds the lock: the next writer takes the
// lock and goes on from the last finished change.
TEST(SeveralProcesses, AWriterThatDiesHoldingTheLockStopsNoOne) {
    std::string path = NewIndex("dies");
    constexpr int kBefore = 600; // two levels of 12-byte keys, so the change writes several pages
    int child = suite_test::RunInChild([&] {
        auto keys = OpenIndex(path);
        if (!keys) return static_cast<int>(kOpenFailed);
        for (int n = 0; n < kBefore; ++n)
            if (keys->Add(reinterpret_cast<const uint8_t*>(KeyOf(0, n).data()), n + 1) != CTP_OK)
                return static_cast<int>(kAddFailed);
        ctp::FileLock lock(keys->File());
        if (!lock.Held()) return static_cast<int>(kNoLock);
        standin::FailFileOperation(2); // the change stops at its second write
        if (keys->Add(reinterpret_cast<const uint8_t*>(KeyOf(0, kBefore).data()), kBefore + 1) == CTP_OK)
            return static_cast<int>(kAddFailed);
        ::_exit(kDone); // the lock still held
    });
    ASSERT_EQ(suite_test::WaitForChild(child), kDone);
    auto index = OpenIndex(path);
    ASSERT_TRUE(index);
    ASSERT_EQ(index->Add(reinterpret_cast<const uint8_t*>(KeyOf(1, 0).data()), 99999), CTP_OK);
    EXPECT_EQ(index->Count(), static_cast<uint32_t>(kBefore + 1));
    EXPECT_FALSE(Has(*index, KeyOf(0, kBefore)));
    for (int n = 0; n < kBefore; ++n)
        ASSERT_TRUE(Has(*index, KeyOf(0, n))) << n;
}

// A file's lock lives while a handle of it is open in any process, and goes with the last; one
// left by a killed process goes when a lock is next made.
TEST(SeveralProcesses, LocksGoWithTheirLastUser) {
    std::string path = NewIndex("lock-files");
    auto first = OpenIndex(path);
    auto second = OpenIndex(path);
    ASSERT_TRUE(first && second);
    const std::string lockPath = first->File().LockPath();
    ASSERT_EQ(first->Add(reinterpret_cast<const uint8_t*>(KeyOf(0, 1).data()), 1), CTP_OK);
    ASSERT_EQ(second->Add(reinterpret_cast<const uint8_t*>(KeyOf(0, 2).data()), 2), CTP_OK);
    EXPECT_TRUE(std::filesystem::exists(lockPath));
    {
        // Two handles of one file nested in one thread: the inner one fails instead of waiting.
        ctp::FileLock held(first->File());
        ASSERT_TRUE(held.Held());
        EXPECT_EQ(second->Add(reinterpret_cast<const uint8_t*>(KeyOf(0, 3).data()), 3), CTP_WRITE_ERROR);
    }
    first.reset();
    EXPECT_TRUE(std::filesystem::exists(lockPath));
    second.reset();
    EXPECT_FALSE(std::filesystem::exists(lockPath));

    int child = suite_test::RunInChild([&] {
        auto keys = OpenIndex(path);
        if (!keys || keys->Add(reinterpret_cast<const uint8_t*>(KeyOf(0, 3).data()), 3) != CTP_OK)
            return static_cast<int>(kAddFailed);
        if (!std::filesystem::exists(lockPath)) return static_cast<int>(kNoLock);
        ::_exit(kDone); // killed, as it were: nothing closed
    });
    ASSERT_EQ(suite_test::WaitForChild(child), kDone);
    std::string other = NewIndex("lock-files-other");
    auto made = OpenIndex(other);
    ASSERT_TRUE(made);
    ASSERT_EQ(made->Add(reinterpret_cast<const uint8_t*>(KeyOf(0, 1).data()), 1), CTP_OK);
    EXPECT_FALSE(std::filesystem::exists(lockPath));
}

} // namespace
