// The DAO classes over SQLite: opening by connect kind and the error codes, table definitions,
// field types and values, moves and counts, long fields in pieces.
#include "classlib/dao.h"
#include "classlib/ole.h"

#include "suite_test.h"
#include "win32/standin.h"

#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <gtest/gtest.h>

namespace {

// A database file at a system path, made by running `sql`.
void MakeDb(const std::string& path, const char* sql) {
    // The classes under test use system paths, while SQLite and the standard library need the path
    // of the file on the host.
    std::string host = standin::HostPath(path);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    // A file left by an earlier test would make the CREATE TABLE statements fail.
    std::filesystem::remove(host);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(host.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // The message is null on success, hence the check before it is printed.
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_close(db);
}

// The error code of what `fn` throws, 0 when nothing; -1 for a bare status.
template <class Fn> long CodeOf(Fn fn) {
    try {
        fn();
    } catch (CDaoException* e) {
        // An exception without error details comes from a bare status. The code is read before
        // Delete, which may free the object.
        long code = e->m_pErrorInfo ? e->m_pErrorInfo->m_lErrorCode : -1;
        e->Delete();
        return code;
    }
    return 0;
}

// The first record has a value in every column, the second mostly nulls, the zero day of DAO dates
// and the smallest negative currency step. Columns and tables are addressed by index in the tests,
// so their order matters.
const char* kPeople =
    "CREATE TABLE People(Name TEXT(40), Age SHORT, Born DATETIME, Paid CURRENCY, Member BIT,"
    " Note MEMO, Photo LONGBINARY, Score DOUBLE, Ratio SINGLE, Flags BYTE, Id INTEGER);"
    "INSERT INTO People VALUES('Ann', 31, '1994-03-07', 12.5, 1, 'long note', x'00010203', 2.5,"
    " 0.25, 200, 7);"
    "INSERT INTO People VALUES('Bob', NULL, '1899-12-30', -0.0001, 0, NULL, NULL, NULL, NULL,"
    " NULL, 8);"
    "CREATE TABLE MSysObjects(x);CREATE TABLE Empty(a TEXT);";

TEST(Dao, OpenErrorsByKind) {
    MakeDb("C:\\db\\people.mdb", kPeople);
    std::filesystem::create_directories(standin::HostPath("C:\\db\\notdb"));
    // Written through the host path, so the file exists but has no database header.
    FILE* f = std::fopen(standin::HostPath("C:\\db\\junk.mdb").c_str(), "wb");
    std::fputs("this is not a database file at all, not at all", f);
    std::fclose(f);
    // An empty connect text opens a native database, and the case of the path does not matter. An
    // ODBC text may name the file itself in DATABASE= or leave it to the name argument; with
    // neither the open fails. For the other kinds the error depends on both the connect text and
    // the path.
    struct Case {
        const char* name;
        const char* connect;
        long code;
    } cases[] = {
        {"C:\\db\\people.mdb", "", 0},
        {"C:\\db\\PEOPLE.MDB", "", 0},
        {"C:\\db\\missing.mdb", "", kDaoFileNotFound},
        {"C:\\db\\junk.mdb", "", kDaoUnrecognisedFormat},
        {"C:\\db\\people.mdb", "dBASE 5.0;", kDaoExternalFormat},
        {"C:\\db", "FoxPro 2.6;", kDaoExternalFormat},
        {"C:\\nowhere", "Velmora 5.X;", kDaoPathNotValid},
        {"C:\\db", "Paradise 1.0;", kDaoNoInstallableIsam},
        {"", "ODBC;DSN=x;DATABASE=C:\\db\\people.mdb", 0},
        {"C:\\db\\people.mdb", "ODBC;", 0},
        {"", "ODBC;", kDaoODBCFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.connect);
        CDaoDatabase db;
        EXPECT_EQ(CodeOf([&] { db.Open(c.name, FALSE, TRUE, c.connect); }), c.code);
        // A failed open must leave the object closed.
        EXPECT_EQ(db.IsOpen(), c.code == 0);
    }
}

TEST(Dao, InjectedFailuresAndTableDefs) {
    MakeDb("C:\\db\\people.mdb", kPeople);
    CDaoDatabase db;
    // The injected failure is used up by the next open; the same call succeeds further down with
    // nothing else changed.
    daostandin::FailNextOpen(3220, "collating");
    EXPECT_EQ(CodeOf([&] { db.Open("C:\\db\\people.mdb", FALSE, TRUE, ""); }), 3220);
    daostandin::FailNextOpenStatus(static_cast<SCODE>(0x80040E21));
    // This failure carries only a status and no error details, which CodeOf reports as -1.
    EXPECT_EQ(CodeOf([&] { db.Open("C:\\db\\people.mdb", FALSE, TRUE, ""); }), -1);
    db.Open("C:\\db\\people.mdb", FALSE, TRUE, "");
    // The count includes the system table; index 1 is the second table created.
    ASSERT_EQ(db.GetTableDefCount(), 3);
    std::string name;
    long attributes = 0;
    db.GetTableDefInfo(1, name, attributes);
    EXPECT_EQ(name, "MSysObjects");
    EXPECT_NE(attributes & dbSystemObject, 0);
    CDaoTableDef def(&db);
    EXPECT_EQ(CodeOf([&] { def.Open("nothing"); }), kDaoItemNotFound);
    def.Open("people");
    // The lookup ignores case, but the name comes back as it was declared.
    EXPECT_EQ(def.GetName(), "People");
}

TEST(Dao, FieldTypesAndValues) {
    MakeDb("C:\\db\\people.mdb", kPeople);
    CDaoDatabase db;
    db.Open("C:\\db\\people.mdb", FALSE, TRUE, "");
    CDaoRecordset rs(&db);
    rs.Open(dbOpenTable, "People");
    ASSERT_EQ(rs.GetFieldCount(), 11);
    // One entry for each column of the first record, in order. A date is the number of days since
    // 30 December 1899, a currency amount is scaled by 10000, so 12.5 is 125000, and a true
    // Boolean is -1.
    struct Case {
        short type;
        VARTYPE vt;
        double number; // for numbers
        const char* bytes;
    } cases[] = {
        {dbText, VT_BSTR, 0, "Ann"},
        {dbInteger, VT_I2, 31, ""},
        {dbDate, VT_DATE, 34400, ""},
        {dbCurrency, VT_CY, 125000, ""},
        {dbBoolean, VT_BOOL, -1, ""},
        {dbMemo, VT_BSTR, 0, "long note"},
        {dbLongBinary, VT_ARRAY | VT_UI1, 0, ""},
        {dbDouble, VT_R8, 2.5, ""},
        {dbSingle, VT_R4, 0.25, ""},
        {dbByte, VT_UI1, 200, ""},
        {dbLong, VT_I4, 7, ""},
    };
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        CDaoFieldInfo info;
        rs.GetFieldInfo(i, info);
        EXPECT_EQ(info.m_nType, cases[i].type);
        CDaoVariant v;
        rs.GetFieldValue(i, v);
        EXPECT_EQ(v.vt, cases[i].vt);
        // The type tag decides which member holds the value. Text and binary values yield 0,
        // matching the zeros in their table entries.
        double got = v.vt == VT_I2                      ? v.iVal
                     : v.vt == VT_I4                    ? v.lVal
                     : v.vt == VT_R4                    ? v.fltVal
                     : v.vt == VT_R8 || v.vt == VT_DATE ? v.dblVal
                     : v.vt == VT_CY                    ? double(v.cyVal)
                     : v.vt == VT_BOOL                  ? v.boolVal
                     : v.vt == VT_UI1                   ? v.bVal
                                                        : 0;
        EXPECT_EQ(got, cases[i].number);
        if (v.vt == VT_BSTR) {
            EXPECT_EQ(v.bytes, cases[i].bytes);
        }
    }
    CDaoFieldInfo name;
    rs.GetFieldInfo(0, name);
    EXPECT_EQ(name.m_lSize, 40);
    int y, m, d;
    ASSERT_TRUE(DaoDateParts(34400, y, m, d));
    EXPECT_EQ(y * 10000 + m * 100 + d, 19940307);
    // Before the zero day the whole part counts days backwards while the fraction is still a time
    // of day: -1.5 is noon on 29 December, not on the 28th.
    ASSERT_TRUE(DaoDateParts(-1.5, y, m, d));
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
    rs.MoveNext();
    CDaoVariant v;
    rs.GetFieldValue(1, v);
    // A null is reported by the type tag, whatever the field's own type.
    EXPECT_EQ(v.vt, VT_NULL);
    rs.GetFieldValue(3, v);
    // The stored integer is -1, so the sign and the leading zeros must be put in although the
    // whole part is 0.
    EXPECT_EQ(DaoFormatCurrency(v.cyVal), "-0.0001");
    EXPECT_EQ(DaoFormatCurrency(125000), "12.5");
    EXPECT_EQ(DaoFormatCurrency(-70000), "-7");
    // The class library's own formatting is the reference, at the limits and over seeded values.
    std::mt19937_64 random(1994);
    // INT64_MIN has no positive counterpart in 64 bits, so it catches formatting that simply
    // negates the value.
    std::vector<int64_t> values = {0, 1, -1, 10, 9999, -10000, INT64_MAX, INT64_MIN};
    // Shifting by 0 to 63 bits spreads the values over all magnitudes; unshifted ones would nearly
    // all be huge. The fixed seed makes a failure repeatable.
    for (int i = 0; i < 2000; ++i)
        values.push_back(static_cast<int64_t>(random()) >> (random() % 64));
    for (int64_t v : values) {
        CURRENCY cy;
        cy.int64 = v;
        EXPECT_EQ(DaoFormatCurrency(v), std::string(static_cast<LPCSTR>(COleCurrency(cy).Format()))) << v;
    }
}

TEST(Dao, MovesCountsAndChunks) {
    MakeDb("C:\\db\\people.mdb", kPeople);
    CDaoDatabase db;
    db.Open("C:\\db\\people.mdb", FALSE, TRUE, "");
    CDaoQueryDef q(&db);
    // With neither name nor text this is a temporary query, whose SQL must be set before a
    // recordset is opened on it.
    q.Create(nullptr, nullptr);
    q.SetSQL("SELECT Name, Photo FROM People ORDER BY Id");
    CDaoRecordset rs(&db);
    rs.Open(&q, dbOpenSnapshot);
    EXPECT_EQ(rs.GetRecordCount(), 1); // a snapshot counts what it has reached
    // Going to the last record reaches all of them, so the count is now complete.
    rs.MoveLast();
    EXPECT_EQ(rs.GetRecordCount(), 2);
    rs.MoveFirst();
    auto field = rs.GetFieldObject(1);
    // The recordset stands on Ann, whose photo has four bytes.
    EXPECT_EQ(field->FieldSize(), 4);
    CDaoVariant chunk;
    // The arguments are an offset and a length; only three bytes follow offset 1, so the chunk is
    // shorter than the 10 asked for.
    field->GetChunk(1, 10, chunk);
    EXPECT_EQ(chunk.bytes, std::string("\1\2\3", 3));
    // Moving past the last record is no error in itself and ends at EOF; moving on or reading a
    // value from there is.
    EXPECT_EQ(CodeOf([&] { rs.Move(5); }), 0);
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(CodeOf([&] { rs.MoveNext(); }), kDaoNoCurrentRecord);
    CDaoVariant v;
    EXPECT_EQ(CodeOf([&] { rs.GetFieldValue(0, v); }), kDaoNoCurrentRecord);

    CDaoRecordset empty(&db);
    empty.Open(dbOpenTable, "Empty");
    EXPECT_EQ(empty.GetRecordCount(), 0);
    // An empty table opens without an error, but there is no record to move to.
    EXPECT_EQ(CodeOf([&] { empty.MoveFirst(); }), kDaoNoCurrentRecord);
    CDaoRecordset bad(&db);
    EXPECT_EQ(CodeOf([&] { bad.Open(dbOpenTable, "Nope"); }), 3078);
    EXPECT_EQ(CodeOf([&] { bad.Open(dbOpenSnapshot, "SELEC oops"); }), kDaoSqlError);
}

TEST(Dao, ExclusiveOpens) {
    MakeDb("C:\\db\\people.mdb", kPeople);
    // The databases are passed in by the caller, so each one stays open, and keeps its hold on the
    // file, after the lambda returns.
    auto open = [](CDaoDatabase& db, BOOL exclusive) {
        return CodeOf([&] { db.Open("C:\\db\\people.mdb", exclusive, TRUE, ""); });
    };
    CDaoDatabase a, b, c;
    EXPECT_EQ(open(a, TRUE), 0);
    EXPECT_EQ(open(b, FALSE), kDaoFileInUse);
    a.Close();
    EXPECT_EQ(open(b, FALSE), 0);
    EXPECT_EQ(open(c, FALSE), 0);
    // Shared opens do not hinder one another, but while either is left an exclusive one is
    // refused; it succeeds once both are closed.
    EXPECT_EQ(open(a, TRUE), kDaoFileInUse);
    b.Close();
    c.Close();
    EXPECT_EQ(open(a, TRUE), 0);
}

// An exclusive open holds against the opens of other processes too, and theirs against it.
TEST(Dao, ExclusiveOpensHoldAcrossProcesses) {
    MakeDb("C:\\db\\shared.mdb", kPeople);
    // Opens the file in a child process, whose exit code is 1 when it was in use and 0 for any
    // other outcome. The child's database is closed with the process, so one call does not affect
    // the next.
    auto openIn = [](BOOL exclusive) {
        return suite_test::WaitForChild(suite_test::RunInChild([exclusive] {
            CDaoDatabase db;
            return CodeOf([&] { db.Open("C:\\db\\shared.mdb", exclusive, TRUE, ""); }) == kDaoFileInUse ? 1
                                                                                                        : 0;
        }));
    };
    CDaoDatabase held;
    held.Open("C:\\db\\shared.mdb", TRUE, TRUE, "");
    EXPECT_EQ(openIn(FALSE), 1);
    EXPECT_EQ(openIn(TRUE), 1);
    held.Close();
    EXPECT_EQ(openIn(FALSE), 0);
    // A shared open here must refuse an exclusive one in the child and allow another shared one.
    held.Open("C:\\db\\shared.mdb", FALSE, TRUE, "");
    EXPECT_EQ(openIn(TRUE), 1);
    EXPECT_EQ(openIn(FALSE), 0);
}

// A stored value that does not fit its field is the engine's overflow error, and an impossible
// date a type mismatch; nothing comes back cut or wrapped. The limits themselves read back.
TEST(Dao, ValuesAtTheirLimits) {
    // The rows are read in this order: the lower limits, the upper limits, a valid leap day with a
    // large amount, then values beyond the upper and the lower limits. The last two dates have the
    // right form but do not exist.
    MakeDb(
        "C:\\db\\limits.mdb",
        "CREATE TABLE T(What TEXT, B BYTE, S SHORT, L LONG, C CURRENCY, F SINGLE, D DATE);"
        "INSERT INTO T VALUES('low', 0, -32768, -2147483648, -922337203685477.5808, -3.4e38, '0100-01-01');"
        "INSERT INTO T VALUES('high', 255, 32767, 2147483647, 922337203685477.5807, 3.4e38, '9999-12-31');"
        "INSERT INTO T VALUES('leap', NULL, NULL, NULL, 1e14, NULL, '2000-02-29');"
        "INSERT INTO T VALUES('over', 256, 70000, 1099511627776, 1e20, 1e39, '2000-02-30');"
        "INSERT INTO T VALUES('under', -1, -32769, -2147483649, -1e20, -1e39, '1999-02-29');");
    CDaoDatabase db;
    db.Open("C:\\db\\limits.mdb", FALSE, TRUE, "");
    CDaoRecordset rs(&db);
    rs.Open(dbOpenTable, "T");
    CDaoVariant v;
    // A table recordset opens on its first record, so the "low" row is read without a move.
    rs.GetFieldValue(1, v);
    EXPECT_EQ(v.bVal, 0);
    rs.GetFieldValue(2, v);
    EXPECT_EQ(v.iVal, -32768);
    rs.GetFieldValue(3, v);
    EXPECT_EQ(v.lVal, INT32_MIN);
    rs.GetFieldValue(4, v);
    // Scaled by 10000 this is -2^63, the lowest 64-bit integer; every one of its 19 digits has to
    // come back.
    EXPECT_EQ(DaoFormatCurrency(v.cyVal), "-922337203685477.5808");
    rs.MoveNext();
    rs.GetFieldValue(1, v);
    EXPECT_EQ(v.bVal, 255);
    rs.GetFieldValue(2, v);
    EXPECT_EQ(v.iVal, 32767);
    rs.GetFieldValue(3, v);
    EXPECT_EQ(v.lVal, INT32_MAX);
    rs.GetFieldValue(4, v);
    EXPECT_EQ(DaoFormatCurrency(v.cyVal), "922337203685477.5807");
    rs.GetFieldValue(6, v);
    int y = 0, m = 0, d = 0;
    ASSERT_TRUE(DaoDateParts(v.dblVal, y, m, d));
    EXPECT_EQ(y * 10000 + m * 100 + d, 99991231);
    rs.MoveNext();
    rs.GetFieldValue(4, v);
    // Scaled, 1e14 becomes 1e18, which still fits; a whole amount is written without a decimal
    // point.
    EXPECT_EQ(DaoFormatCurrency(v.cyVal), "100000000000000");
    rs.GetFieldValue(6, v);
    ASSERT_TRUE(DaoDateParts(v.dblVal, y, m, d));
    EXPECT_EQ(y * 10000 + m * 100 + d, 20000229);
    for (int row = 0; row < 2; ++row) {
        rs.MoveNext();
        // Fields 1 to 5 are the numeric ones. A byte has no sign, so -1 overflows it just as 256
        // does. A failed read leaves the record where it is, so the next field can be tried.
        for (int field = 1; field <= 5; ++field)
            EXPECT_EQ(CodeOf([&] { rs.GetFieldValue(field, v); }), kDaoNumericOverflow)
                << row << " " << field;
        EXPECT_EQ(CodeOf([&] { rs.GetFieldValue(6, v); }), kDaoTypeMismatch) << row;
    }
}

TEST(Dao, BadDateIsATypeMismatch) {
    MakeDb("C:\\db\\dates.mdb", "CREATE TABLE T(D DATE); INSERT INTO T VALUES('not a date');");
    CDaoDatabase db;
    db.Open("C:\\db\\dates.mdb", FALSE, TRUE, "");
    CDaoRecordset rs(&db);
    rs.Open(dbOpenTable, "T");
    CDaoVariant v;
    // The open and the move to the record succeed; the text is converted, and fails, only when the
    // field is read.
    EXPECT_EQ(CodeOf([&] { rs.GetFieldValue(0, v); }), 3464);
}

// Text and binary fields hold 255 bytes at most: a column that holds longer values (or is
// declared longer) is a memo or long binary field, read in pieces.
TEST(Dao, LongValuesAreLongFields) {
    // 600 hex digits make 300 bytes. One text column is too long by its content, another by its
    // declaration, and the binary one exceeds its declared 10 bytes.
    std::string sql = "CREATE TABLE T(Short TEXT(20), Long TEXT(20), Wide TEXT(300), Bytes BINARY(10));"
                      "INSERT INTO T VALUES('short', '" +
                      std::string(70000, 'x') + "', 'w', x'" + std::string(600, 'a') + "');";
    MakeDb("C:\\db\\long.mdb", sql.c_str());
    CDaoDatabase db;
    db.Open("C:\\db\\long.mdb", FALSE, TRUE, "");
    CDaoRecordset rs(&db);
    rs.Open(dbOpenTable, "T");
    // Only the first column stays within 255 both in what it declares and in what it holds.
    const short types[] = {dbText, dbMemo, dbMemo, dbLongBinary};
    for (int i = 0; i < 4; ++i) {
        CDaoFieldInfo info;
        rs.GetFieldInfo(i, info);
        EXPECT_EQ(info.m_nType, types[i]) << i;
    }
    // The size is more than 16 bits can express, so it shows that no length is cut.
    EXPECT_EQ(rs.GetFieldObject(1)->FieldSize(), 70000);
}

// Table names match by the case rules of code page 1252, not of ASCII alone.
TEST(Dao, TableNamesIgnoreCaseBeyondAscii) {
    // The file holds the name as UTF-8, whereas the classes take and return names in code page
    // 1252: the euro sign is \x80 there and the accented letter \xE9.
    MakeDb("C:\\db\\prix.mdb", "CREATE TABLE \"Prix\u20ac \u00e9t\u00e9\"(a TEXT);");
    CDaoDatabase db;
    db.Open("C:\\db\\prix.mdb", FALSE, TRUE, "");
    CDaoTableDef def(&db);
    def.Open("PRIX\x80 \xC9T\xC9");
    EXPECT_EQ(def.GetName(), "Prix\x80 \xE9t\xE9");
    // Ignoring case does not mean ignoring accents: a plain E is another letter.
    EXPECT_EQ(CodeOf([&] { def.Open("PRIX\x80 ETE"); }), kDaoItemNotFound);
}

} // namespace

namespace {

// A recordset reads as it moves: whatever the order of the moves, each record is the one its
// position names, in a table with row ids (gaps among them), one without, and a query.
TEST(Dao, MovesReachTheRecordOfEachPosition) {
    // 5000 records numbered 1..5000, row ids with gaps where every seventh record was deleted.
    MakeDb(
        "C:\\db\\many.mdb",
        "CREATE TABLE T(N INTEGER);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5833)"
        " INSERT INTO T SELECT i FROM n;"
        "DELETE FROM T WHERE rowid % 7 = 0;"
        "UPDATE T SET N = r.n FROM (SELECT rowid AS id, row_number() OVER (ORDER BY rowid) AS n FROM T) r"
        " WHERE T.rowid = r.id;"
        "CREATE TABLE W(N INTEGER PRIMARY KEY, V TEXT) WITHOUT ROWID; INSERT INTO W SELECT N, 'v' FROM T;");
    CDaoDatabase db;
    db.Open("C:\\db\\many.mdb", FALSE, TRUE, "");
    CDaoQueryDef query(&db);
    query.Create(nullptr, "SELECT N FROM T ORDER BY N DESC");
    // The first two names are tables; the third stands for the query definition and is never
    // opened as a table name.
    for (const char* source : {"T", "W", "query"}) {
        SCOPED_TRACE(source);
        CDaoRecordset rs(&db);
        bool byQuery = std::string(source) == "query";
        if (byQuery)
            rs.Open(&query, dbOpenSnapshot);
        else
            rs.Open(dbOpenTable, source);
        auto number = [&rs] {
            CDaoVariant v;
            rs.GetFieldValue(0, v);
            return v.lVal;
        };
        // The query sorts downwards, so position 0 holds 5000 and position 4999 holds 1; in the
        // tables position 0 holds 1.
        auto expected = [&](long position) { return byQuery ? 5000 - position : position + 1; };
        rs.MoveLast();
        // Of 5833 inserted rows 833 have an id divisible by seven, which leaves 5000. The move to
        // the end comes first because a snapshot counts only the records it has reached.
        EXPECT_EQ(rs.GetRecordCount(), 5000);
        EXPECT_EQ(number(), expected(4999));
        long position = 4999;
        // The steps mix short and long moves in both directions. One that would leave the table is
        // skipped and the position kept: from 1999 both +4000 and -4004 are passed over, and +1024
        // then goes to 3023.
        for (long step : {-1L, -1L, -2500L, 3L, 1500L, -2000L, -1L, 4000L, -4004L, 1024L, -1024L, 1L})
            if (position + step >= 0 && position + step < 5000) {
                rs.Move(step);
                position += step;
                EXPECT_EQ(number(), expected(position)) << "at " << position;
            }
        rs.MoveFirst();
        // 3000 single steps from position 0 must end at the same record as one long move would.
        for (int i = 0; i < 3000; ++i)
            rs.MoveNext();
        EXPECT_EQ(number(), expected(3000));
        rs.MovePrev();
        EXPECT_EQ(number(), expected(2999));
    }
}

// Text another program stored as code page 1252 bytes is read as that text, not as broken UTF-8;
// table and field names alike.
TEST(Dao, TextStoredInTheCodePageReadsAsItIs) {
    // The table and its first column are named in raw code page bytes, which are not valid UTF-8.
    // The cast stores such bytes as a value too, with a space at the end, while the second column
    // holds proper UTF-8.
    MakeDb("C:\\db\\raw.mdb",
           "CREATE TABLE \"Caf\xE9\"(\"Prix\x80\" TEXT(20), U TEXT(20));"
           "INSERT INTO \"Caf\xE9\" VALUES(CAST(x'636166E920378020' AS TEXT), 'caf\xC3\xA9');");
    CDaoDatabase db;
    db.Open("C:\\db\\raw.mdb", FALSE, TRUE, "");
    std::string name;
    long attributes = 0;
    db.GetTableDefInfo(0, name, attributes);
    EXPECT_EQ(name, "Caf\xE9");
    CDaoRecordset rs(&db);
    // The capital accented letter must also find a name that was stored as raw bytes.
    rs.Open(dbOpenTable, "CAF\xC9");
    CDaoFieldInfo info;
    rs.GetFieldInfo(0, info);
    EXPECT_EQ(info.m_strName, "Prix\x80");
    CDaoVariant v;
    rs.GetFieldValue(0, v);
    // Values come back as UTF-8 although names come back in the code page. Each accented letter
    // becomes two bytes, the euro sign three, and the space at the end is kept.
    EXPECT_EQ(v.bytes, "caf\xC3\xA9 7\xE2\x82\xAC "); // as Unicode text (UTF-8)
    rs.GetFieldValue(1, v);
    // Text that is already valid UTF-8 must not be converted a second time.
    EXPECT_EQ(v.bytes, "caf\xC3\xA9");
}

// A database that another connection is writing is waited for, then refused as in use; once the
// writer is done, it opens.
TEST(Dao, ADatabaseBeingWrittenIsWaitedForThenInUse) {
    MakeDb("C:\\db\\busy.mdb", kPeople);
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(standin::HostPath("C:\\db\\busy.mdb").c_str(), &writer), SQLITE_OK);
    // The exclusive transaction locks out other connections until its COMMIT, so the open below
    // meets a lock that lasts.
    ASSERT_EQ(
        sqlite3_exec(writer, "BEGIN EXCLUSIVE; INSERT INTO Empty VALUES('x');", nullptr, nullptr, nullptr),
        SQLITE_OK);
    // Shortens the wait so that the refusal comes quickly.
    daostandin::SetBusyTimeout(50);
    CDaoDatabase db;
    EXPECT_EQ(CodeOf([&] { db.Open("C:\\db\\busy.mdb", FALSE, TRUE, ""); }), kDaoFileInUse);
    sqlite3_exec(writer, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    EXPECT_EQ(CodeOf([&] { db.Open("C:\\db\\busy.mdb", FALSE, TRUE, ""); }), 0);
    // The timeout outlives this test, so it is set to a long wait again for whatever runs next.
    daostandin::SetBusyTimeout(5000);
}

} // namespace
