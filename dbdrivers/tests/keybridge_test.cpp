// keybridge: prefix finds forward and backward, keys and record numbers as fields, entries
// added and removed, damaged files.
#include "dbtest.h"

#include "ctpwin3.h"

#include "win32/standin.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <vector>
#include <random>
#include <string>

namespace {

using dbtest::Field;
using dbtest::FieldNumber;
using dbtest::Session;

// Exercises the keybridge driver on key tables, whose entries are a zero-padded key as field 0 and
// a record number as field 1. Tests place the table with FldFind, RecSearch or a walk, then copy
// the current entry into a buffer with RecGet and read the fields there. A find that fails may
// still move the position, which the first test follows step by step. The add and delete test
// keeps a sorted set beside the table and compares the two at the end.
class Keybridge : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(api.Load("keybridge")); }
    void TearDown() override { FreeLibrary(api.module); }

    // EXPECT_EQ is used because the ASSERT macros of googletest cannot stand in a function that
    // returns a value.
    DbTable Open(Session& s, const std::string& path) {
        DbTable table = nullptr;
        EXPECT_EQ(s.Open(path, table), kDbOk);
        return table;
    }
    // Fills the buffer from the current entry, so the record number may be read from the same
    // buffer afterwards. The key is cut at its first zero byte; a key that fills the field has
    // none, find gives npos and the whole key is returned.
    std::string KeyOf(DbTable table, DbRecBuf buffer) {
        EXPECT_EQ(api.RecGet(table, buffer), kDbOk);
        std::string key = Field(api, table, buffer, 0);
        return key.substr(0, key.find('\0'));
    }
    dbtest::DriverApi api;
};

// Keys of 12 bytes, as DB_TblCreate makes them for an 8-byte field.
TEST_F(Keybridge, PrefixWalksForwardAndBackward) {
    std::string path = dbtest::Folder("prefix") + "KEYS.IDX";
    // Given out of order; the driver's order is AA, ABC, ABD, B, and the steps below are to be
    // read against it.
    dbtest::MakeKeyTable(path, 12, {{"B", 4}, {"ABD", 3}, {"AA", 1}, {"ABC", 2}});
    Session s(api);
    DbTable table = Open(s, path);
    DbRecBuf buffer = nullptr;
    ASSERT_EQ(api.RecBufOpen(table, &buffer), kDbOk);
    // A failed find leaves the key it reached as the current key (the position stays).
    struct Step {
        // Mode 1 goes to the first key at or after the value, 2 to the next key and 3 to the
        // previous one; the find succeeds only if the key there begins with the value. Modes 0 and
        // 4 give 778 here and leave the position alone.
        int16_t mode;
        const char* value;
        DbStatus status;
        const char* current; // current key afterwards
    };
    // Each step starts where the one before ended. From ABD, mode 3 with "A" reaches ABC, then AA,
    // and then has nowhere to go. "AC" lands on B, the first key after it, and fails because B
    // does not begin with AC.
    const Step steps[] = {
        {1, "AB", kDbOk, "ABC"},  {2, "AB", kDbOk, "ABD"}, {2, "AB", 778, "B"}, // B does not begin with AB
        {1, "AB", kDbOk, "ABC"},  {3, "AB", 778, "AA"},                         // nor does AA
        {1, "ABD", kDbOk, "ABD"}, {3, "A", kDbOk, "ABC"},  {3, "A", kDbOk, "AA"},
        {3, "A", 778, "AA"}, // nothing before the first key
        {1, "AC", 778, "B"},      {1, "C", 778, "B"},      {4, "A", 778, "B"},
        {0, "A", 778, "B"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(testing::Message() << "mode " << st.mode << " " << st.value);
        EXPECT_EQ(api.FldFind(table, st.value, static_cast<uint16_t>(std::strlen(st.value)), st.mode),
                  st.status);
        EXPECT_EQ(KeyOf(table, buffer), st.current);
    }
    // The search takes the buffer's key without its last four bytes, and finds from mode 1.
    ASSERT_EQ(api.FldPut(buffer, 0, 12, std::string("ABD\0\0\0\0\0WXYZ", 12).data()), kDbOk);
    EXPECT_EQ(api.RecSearch(table, buffer, 0, 3), kDbOk);
    EXPECT_EQ(KeyOf(table, buffer), "ABD");
    EXPECT_EQ(FieldNumber(api, table, buffer, 1), 3);
    EXPECT_EQ(api.RecBufClose(buffer), kDbOk);
    EXPECT_EQ(api.TblClose(table), kDbOk);
}

TEST_F(Keybridge, RecordNumberPutThenInserted) {
    std::string path = dbtest::Folder("recno") + "KEYS.IDX";
    dbtest::MakeKeyTable(path, 8, {{"AAA", 1}});
    Session s(api);
    DbTable table = Open(s, path);
    DbRecBuf buffer = nullptr;
    ASSERT_EQ(api.RecBufOpen(table, &buffer), kDbOk);
    int16_t blank = -1;
    EXPECT_EQ(api.FldBlank(buffer, 0, &blank), kDbOk);
    EXPECT_EQ(blank, 1);
    EXPECT_EQ(api.FldBlank(buffer, 1, &blank), kDbOk);
    EXPECT_EQ(blank, 1);

    int32_t number = 77;
    ASSERT_EQ(api.FldPut(buffer, 0, 3, "XYZ"), kDbOk);
    // The number is passed by address with its size of 4 bytes, not as text.
    ASSERT_EQ(api.FldPut(buffer, 1, 4, &number), kDbOk);
    EXPECT_EQ(api.FldBlank(buffer, 1, &blank), kDbOk);
    EXPECT_EQ(blank, 0);
    EXPECT_EQ(FieldNumber(api, table, buffer, 1), 77);
    ASSERT_EQ(api.RecInsert(table, buffer), kDbOk);
    // Key and number together make an entry: XYZ with 77 is there already. The same key with
    // another number is accepted, as the next test relies on.
    ASSERT_EQ(api.RecAppend(table, buffer), CTP_DUPLICATE_KEY); // the same entry again

    // A second buffer, so that what is read back comes from the table and not from the values put
    // above.
    DbRecBuf found = nullptr;
    ASSERT_EQ(api.RecBufOpen(table, &found), kDbOk);
    ASSERT_EQ(api.FldFind(table, "XYZ", 3, 1), kDbOk);
    ASSERT_EQ(api.RecGet(table, found), kDbOk);
    // The key comes back at its full 8 bytes, three letters and five zeros; without the length the
    // expected string would end at the first zero.
    EXPECT_EQ(Field(api, table, found, 0), std::string("XYZ\0\0\0\0\0", 8));
    EXPECT_EQ(FieldNumber(api, table, found, 1), 77);
    int16_t type = 0;
    EXPECT_EQ(api.FldGetType(table, 1, &type), kDbOk);
    EXPECT_EQ(type, 0x0642);

    EXPECT_EQ(api.FldPutBlank(found, 1), kDbOk);
    // A blank number reads as 0.
    EXPECT_EQ(FieldNumber(api, table, found, 1), 0);
    EXPECT_EQ(api.FldPutBlank(found, 0), kDbOk);
    EXPECT_EQ(api.FldBlank(found, 0, &blank), kDbOk);
    EXPECT_EQ(blank, 1);
    EXPECT_EQ(api.RecBufClose(found), kDbOk);
    EXPECT_EQ(api.RecBufClose(buffer), kDbOk);
    EXPECT_EQ(api.TblClose(table), kDbOk);
}

// Entries added and removed through the driver, several sharing a key: every remaining entry
// is found by its key prefix with its record number, and the table walks in key order.
TEST_F(Keybridge, AddThenDeleteKeepsEveryKeyFindable) {
    std::string path = dbtest::Folder("adddel") + "KEYS.IDX";
    dbtest::MakeKeyTable(path, 8, {});
    Session s(api);
    DbTable table = Open(s, path);
    DbRecBuf buffer = nullptr;
    ASSERT_EQ(api.RecBufOpen(table, &buffer), kDbOk);
    // Pairs sort by key and then by number, which is also the order the walk at the end must give.
    std::set<std::pair<std::string, int32_t>> model;
    std::mt19937 rng(5);
    for (int round = 0; round < 1500; ++round) {
        // Only 200 different keys for 1500 rounds, so many entries share one.
        std::string key = "k" + std::to_string(rng() % 200);
        // About two rounds in three add an entry. An empty model forces an add too, so the delete
        // branch has something to pick.
        if (rng() % 3 != 0 || model.empty()) {
            // Numbers come from the round and never repeat, so no insert meets a duplicate entry.
            auto number = static_cast<int32_t>(round + 1);
            ASSERT_EQ(api.FldPut(buffer, 0, static_cast<uint16_t>(key.size()), key.data()), kDbOk);
            ASSERT_EQ(api.FldPut(buffer, 1, 4, &number), kDbOk);
            ASSERT_EQ(api.RecInsert(table, buffer), kDbOk);
            model.emplace(key, number);
        } else {
            auto it = std::next(model.begin(), static_cast<long>(rng() % model.size()));
            // Finds go by prefix, so the key is padded to its full 8 bytes. A bare "k1" would also
            // match k10 or k150.
            std::string full = it->first + std::string(8 - it->first.size(), '\0');
            ASSERT_EQ(api.FldFind(table, full.data(), 8, 1), kDbOk);
            // Step to the entry with this number among those sharing the key.
            while (true) {
                ASSERT_EQ(api.RecGet(table, buffer), kDbOk);
                if (FieldNumber(api, table, buffer, 1) == it->second) break;
                // Mode 2 fails once the next entry has another key, so a lost entry ends the test
                // here and not in an endless loop.
                ASSERT_EQ(api.FldFind(table, full.data(), 8, 2), kDbOk);
            }
            // Deletes the current entry, the one whose number was just compared; the key alone
            // would not tell it from its neighbours.
            ASSERT_EQ(api.RecDelete(table), kDbOk);
            model.erase(it);
        }
    }
    int32_t count = 0;
    EXPECT_EQ(api.TblNRecs(table, &count), kDbOk);
    EXPECT_EQ(count, static_cast<int32_t>(model.size()));
    std::vector<std::pair<std::string, int32_t>> walked;
    for (DbStatus st = api.RecFirst(table); st == kDbOk; st = api.RecNext(table)) {
        // KeyOf has to run before FieldNumber, since it is the call that loads the entry into the
        // buffer.
        std::string key = KeyOf(table, buffer);
        walked.emplace_back(key, FieldNumber(api, table, buffer, 1));
    }
    std::vector<std::pair<std::string, int32_t>> expected(model.begin(), model.end());
    // Comparing the lists checks content and order at once: a lost, doubled or misplaced entry
    // makes them differ.
    EXPECT_EQ(walked, expected);
    std::map<std::string, size_t> perKey;
    for (const auto& entry : model)
        ++perKey[entry.first];
    for (const auto& [key, entries] : perKey) {
        std::string full = key + std::string(8 - key.size(), '\0');
        size_t found = 0;
        // Mode 1 takes the first entry of the key and mode 2 the following ones, until the first
        // find that fails; the number of successes must be the model's.
        for (DbStatus st = api.FldFind(table, full.data(), 8, 1); st == kDbOk;
             st = api.FldFind(table, full.data(), 8, 2))
            ++found;
        EXPECT_EQ(found, entries) << key;
    }
    EXPECT_EQ(api.RecBufClose(buffer), kDbOk);
    EXPECT_EQ(api.TblClose(table), kDbOk);
}

TEST_F(Keybridge, DamagedOrForeignFilesAreRefused) {
    std::string folder = dbtest::Folder("kdamage");
    dbtest::MakeKeyTable(folder + "GOOD.IDX", 8, {{"A", 1}, {"B", 2}});
    dbtest::MakeDictionary(folder + "TERMS.DAT", 8, 30, {{"x", "y"}});
    // The cut is made on a copy, because GOOD.IDX has to open at the end.
    std::filesystem::copy_file(standin::HostPath(folder + "GOOD.IDX"), standin::HostPath(folder + "CUT.IDX"));
    std::filesystem::resize_file(standin::HostPath(folder + "CUT.IDX"), 5000);
    Session s(api);
    DbTable table = nullptr;
    // The empty name makes the path the folder itself, which must be refused like the others.
    for (const char* name : {"CUT.IDX", "TERMS.DAT", "MISSING.IDX", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(s.Open(folder + name, table), 771);
    }
    EXPECT_EQ(s.Open("", table), 771);
    // Same session as the refusals, so this also shows that they left it usable.
    ASSERT_EQ(s.Open(folder + "GOOD.IDX", table), kDbOk);
    EXPECT_EQ(api.TblClose(table), kDbOk);
}

} // namespace
