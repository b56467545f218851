// Out of memory in the indexed-file drivers: every allocation that fails gives 128 and leaves
// nothing taken (use count, file numbers, open files).
#include "dbtest.h"

#include "win32/standin.h"

#include <gtest/gtest.h>

namespace {

class DriverMemory : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(api.Load("isambridge")); }
    void TearDown() override {
        standin::ResetFailures();
        FreeLibrary(api.module);
    }
    dbtest::DriverApi api;
};

TEST_F(DriverMemory, EachFailedAllocationGives128AndTakesNothing) {
    std::string path = dbtest::Folder("memory") + "TERMS.DAT";
    dbtest::MakeDictionary(path, 8, 30, {{"one", "un"}, {"two", "deux"}});
    DbDriverBlock block{};
    DbConnection connection = nullptr;
    char name[kDbTableNameSize] = {}, connect[8] = {};

    standin::FailAllocation(1);
    EXPECT_EQ(api.Init(&block, &connection), kDbOutOfMemory);
    standin::ResetFailures();
    EXPECT_EQ(block.useCount, 0);
    EXPECT_EQ(connection, nullptr);
    ASSERT_EQ(api.Init(&block, &connection), kDbOk);

    DbTable table = nullptr;
    unsigned failing = 1;
    for (;; ++failing) {
        standin::FailAllocation(failing);
        DbStatus status = api.TblOpen(connection, path.c_str(), name, connect, nullptr, 0, &table);
        standin::ResetFailures();
        if (status == kDbOk) break;
        ASSERT_EQ(status, kDbOutOfMemory) << "allocation " << failing;
        EXPECT_EQ(table, nullptr);
    }
    EXPECT_EQ(failing, 3u); // the table and its field descriptors
    DbRecBuf buffer = nullptr;
    standin::FailAllocation(1);
    EXPECT_EQ(api.RecBufOpen(table, &buffer), kDbOutOfMemory);
    standin::ResetFailures();
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(api.TblClose(table), kDbOk);

    // Every file number came back: a full connection's worth of tables opens.
    std::vector<DbTable> tables(16);
    for (DbTable& t : tables)
        ASSERT_EQ(api.TblOpen(connection, path.c_str(), name, connect, nullptr, 0, &t), kDbOk);
    for (DbTable t : tables)
        EXPECT_EQ(api.TblClose(t), kDbOk);
    EXPECT_EQ(api.Exit(connection), kDbOk);
    EXPECT_EQ(block.useCount, 0);
}

} // namespace
