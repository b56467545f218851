// Out of memory in the indexed-file drivers' shared code: every allocation that fails gives
// 128 and leaves nothing taken (use count, file numbers, open files).
#include "dbtest.h"
#include "indexed.h"

#include "win32/standin.h"

#include <gtest/gtest.h>

namespace {

class DriverMemory : public ::testing::Test {
  protected:
    void TearDown() override { standin::ResetFailures(); }
};

TEST_F(DriverMemory, EachFailedAllocationGives128AndTakesNothing) {
    std::string path = dbtest::Folder("memory") + "TERMS.DAT";
    dbtest::MakeDictionary(path, 8, 30, {{"one", "un"}, {"two", "deux"}});
    const dbix::Profile& profile = dbix::kDictionaryProfile;
    DbDriverBlock block{};
    DbConnection connection = nullptr;

    standin::FailAllocation(1);
    EXPECT_EQ(dbix::Init(profile, &block, &connection), kDbOutOfMemory);
    standin::ResetFailures();
    EXPECT_EQ(block.useCount, 0);
    EXPECT_EQ(connection, nullptr);
    ASSERT_EQ(dbix::Init(profile, &block, &connection), kDbOk);

    DbTable table = nullptr;
    unsigned failing = 1;
    for (;; ++failing) {
        standin::FailAllocation(failing);
        DbStatus status = dbix::TblOpen(connection, path.c_str(), nullptr, &table);
        standin::ResetFailures();
        if (status == kDbOk) break;
        ASSERT_EQ(status, kDbOutOfMemory) << "allocation " << failing;
        EXPECT_EQ(table, nullptr);
    }
    EXPECT_EQ(failing, 3u); // the table and its field descriptors
    DbRecBuf buffer = nullptr;
    standin::FailAllocation(1);
    EXPECT_EQ(dbix::RecBufOpen(table, &buffer), kDbOutOfMemory);
    standin::ResetFailures();
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(dbix::TblClose(table), kDbOk);

    // Every file number came back: a full connection's worth of tables opens.
    std::vector<DbTable> tables(16);
    for (DbTable& t : tables)
        ASSERT_EQ(dbix::TblOpen(connection, path.c_str(), nullptr, &t), kDbOk);
    for (DbTable t : tables)
        EXPECT_EQ(dbix::TblClose(t), kDbOk);
    EXPECT_EQ(dbix::Exit(connection), kDbOk);
    EXPECT_EQ(block.useCount, 0);
}

} // namespace
