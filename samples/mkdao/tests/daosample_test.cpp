// The sample DAO database opens through the DAO classes with its tables and records.
#include "daosample.h"

#include "classlib/dao.h"

#include "suite_test.h"

#include <gtest/gtest.h>

TEST(DaoSample, OpensWithItsTables) {
    std::string path = suite_test::MakeTempFolder("daosample") + "/PUBS.MDB";
    ASSERT_EQ(daosample::WriteSampleDatabase(path), "");
    CDaoDatabase db;
    db.Open(path.c_str(), FALSE, TRUE, "");
    ASSERT_EQ(db.GetTableDefCount(), 4);
    struct Case {
        const char* table;
        long records;
        short fields;
    } cases[] = {{"Titles", 3, 11}, {"Authors", 3, 4}, {"Reviews", 0, 2}};
    for (const Case& c : cases) {
        CDaoRecordset rs(&db);
        rs.Open(dbOpenTable, c.table);
        EXPECT_EQ(rs.GetRecordCount(), c.records) << c.table;
        EXPECT_EQ(rs.GetFieldCount(), c.fields) << c.table;
    }
}
