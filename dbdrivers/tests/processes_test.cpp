// Several hosts on one key table at once, each a process of its own with keybridge loaded:
// writers add entries through DB_RecInsert while a reader opens the table, counts it and walks
// it again and again. Every entry a writer was told was added is there at the end, under its
// key with its record number, and the reader's opens and walks never fail.
#include "dbtest.h"

#include "suite_test.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Starts three writers and one reader as child processes that work on one key table at the same
// time, and checks the table when they have ended. The table is created before the children start,
// and each child makes its own connection, so they meet only in the file. A child reports through
// its return value, which the parent receives as an exit code. After the last child has ended, the
// parent looks up each expected key and compares its record number.
constexpr int kWriters = 3;
constexpr int kAddsEach = 300;

// Writer 1 and n = 42 give "w1-00042". The fixed width makes each key 8 characters, so none is a
// prefix of another, and the writer's digit keeps the writers' keys apart.
std::string KeyOf(int writer, int n) {
    char key[16];
    std::snprintf(key, sizeof key, "w%d-%05d", writer, n);
    return key;
}

// Exit codes of the children.
enum ChildResult {
    kDone = 0,
    kInitFailed = 1,
    kOpenFailed = 2,
    kAddFailed = 3,
    kWalkFailed = 4,
    kShrank = 5
};

class SeveralHosts : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(api.Load("keybridge"));
        path = dbtest::Folder("hosts") + "SHARED.IDX";
        dbtest::MakeKeyTable(path, 12, {});
    }
    void TearDown() override { FreeLibrary(api.module); }

    int Writer(int writer) {
        DbDriverBlock block{};
        DbConnection connection = nullptr;
        if (api.Init(&block, &connection) != kDbOk) return kInitFailed;
        char name[kDbTableNameSize] = {}, connect[8] = {};
        DbTable table = nullptr;
        DbRecBuf buffer = nullptr;
        if (api.TblOpen(connection, path.c_str(), name, connect, nullptr, 0, &table) != kDbOk ||
            api.RecBufOpen(table, &buffer) != kDbOk)
            return kOpenFailed;
        for (int n = 0; n < kAddsEach; ++n) {
            std::string key = KeyOf(writer, n);
            // Gives each writer its own range: 1 to 300, 301 to 600 and 601 to 900. Writer 1 with
            // n = 42 gets 300 + 42 + 1 = 343. The check at the end uses the same formula.
            int32_t number = writer * kAddsEach + n + 1;
            if (api.FldPut(buffer, 0, static_cast<uint16_t>(key.size()), key.data()) != kDbOk ||
                api.FldPut(buffer, 1, 4, &number) != kDbOk || api.RecInsert(table, buffer) != kDbOk)
                return kAddFailed;
        }
        api.RecBufClose(buffer);
        api.TblClose(table);
        api.Exit(connection);
        return kDone;
    }

    int Reader() {
        DbDriverBlock block{};
        DbConnection connection = nullptr;
        if (api.Init(&block, &connection) != kDbOk) return kInitFailed;
        int32_t seen = 0;
        // Ends once all 900 entries have been counted. The limit on rounds stops the reader if a
        // writer fails and that number is never reached.
        for (int round = 0; round < 100000 && seen < kWriters * kAddsEach; ++round) {
            char name[kDbTableNameSize] = {}, connect[8] = {};
            DbTable table = nullptr;
            if (api.TblOpen(connection, path.c_str(), name, connect, nullptr, 0, &table) != kDbOk)
                return kOpenFailed;
            int32_t count = 0;
            api.TblNRecs(table, &count);
            // The writers only add, so a later count below an earlier one means entries were lost
            // from view.
            if (count < seen) return kShrank;
            seen = count;
            int32_t walked = 0;
            DbStatus status = api.RecFirst(table);
            for (; status == kDbOk; status = api.RecNext(table))
                ++walked;
            // The walk must end for the right reason: no next record, or no first one if the table
            // was empty. It may pass more entries than were counted, as writers go on meanwhile:
            // 12 after a count of 10 is fine, 9 is a failure.
            if (status != (walked ? kDbNoNextRecord : kDbNoFirstRecord) || walked < count) return kWalkFailed;
            api.TblClose(table);
        }
        api.Exit(connection);
        return kDone;
    }

    dbtest::DriverApi api;
    std::string path;
};

TEST_F(SeveralHosts, EveryEntryAddedIsThereAndReadersNeverFail) {
    std::vector<int> children;
    for (int w = 0; w < kWriters; ++w)
        children.push_back(suite_test::RunInChild([this, w] { return Writer(w); }));
    // The first wait comes after the last start, so that the children overlap; waiting inside the
    // loop would run them one by one.
    children.push_back(suite_test::RunInChild([this] { return Reader(); }));
    for (int pid : children)
        EXPECT_EQ(suite_test::WaitForChild(pid), kDone) << "child " << pid;

    dbtest::Session s(api);
    DbTable table = nullptr;
    ASSERT_EQ(s.Open(path, table), kDbOk);
    int32_t count = 0;
    EXPECT_EQ(api.TblNRecs(table, &count), kDbOk);
    EXPECT_EQ(count, kWriters * kAddsEach);
    DbRecBuf buffer = nullptr;
    ASSERT_EQ(api.RecBufOpen(table, &buffer), kDbOk);
    for (int w = 0; w < kWriters; ++w) {
        for (int n = 0; n < kAddsEach; ++n) {
            std::string key = KeyOf(w, n);
            ASSERT_EQ(api.FldFind(table, key.data(), static_cast<uint16_t>(key.size()), 1), kDbOk) << key;
            ASSERT_EQ(api.RecGet(table, buffer), kDbOk);
            EXPECT_EQ(dbtest::FieldNumber(api, table, buffer, 1), w * kAddsEach + n + 1) << key;
        }
    }
    EXPECT_EQ(api.RecBufClose(buffer), kDbOk);
    EXPECT_EQ(api.TblClose(table), kDbOk);
}

} // namespace
