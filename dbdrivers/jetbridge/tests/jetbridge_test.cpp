// jetbridge loaded as the host loads it: exports and driver information, tables of a native
// database read field by field and in pieces, moves, the open's kinds and failures, ODBC
// description files, and the recorded error text.
#include "classlib/dao.h"
#include "commands.h"
#include "dbdriver.h"
#include "tests/anycall.h"

#include "win32/kernel.h"
#include "win32/profile.h"
#include "win32/resources.h"
#include "suite_test.h"
#include "win32/standin.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* kPeople =
    "CREATE TABLE People(Name TEXT(40), Age SHORT, Born DATETIME, Paid CURRENCY, Member BIT, Note MEMO,"
    " Photo LONGBINARY, Score DOUBLE, Ratio SINGLE, Flags BYTE, Id INTEGER);"
    "INSERT INTO People VALUES('Ann', 31, '1994-03-07', 12.5, 1, 'long note', x'00010203', 2.5, 0.25, 200, "
    "7);"
    "INSERT INTO People VALUES('Bob', NULL, '2001-12-31 10:00', -3, 0, NULL, NULL, NULL, NULL, NULL, 8);"
    "INSERT INTO People VALUES('Cy', 5, NULL, 0, NULL, 'x', NULL, NULL, NULL, NULL, 9);"
    "CREATE TABLE Empty(a TEXT);";

class Jetbridge : public ::testing::Test, protected DbDriverFunctions {
  protected:
    void SetUp() override {
        module = LoadLibraryA("jetbridge");
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(DbBindDriver(module, *this));
        ASSERT_NE(GetErrorMessage, nullptr);
        ASSERT_TRUE(DaoMakeDatabase("C:\\db\\people.mdb", kPeople));
        ASSERT_EQ(Init(&block, &connection), kDbOk);
    }
    void TearDown() override {
        standin::ResetFailures();
        EXPECT_EQ(Exit(connection), kDbOk);
        FreeLibrary(module);
    }

    struct Open {
        DbStatus status;
        DbTable table = nullptr;
        std::string name, connect;
    };
    Open OpenTable(const std::string& path, const std::string& name, const std::string& connect,
                   uint32_t flags = 0) {
        char nameBuf[kDbTableNameSize] = {};
        char connectBuf[64] = {};
        std::strncpy(nameBuf, name.c_str(), sizeof nameBuf - 1);
        std::strncpy(connectBuf, connect.c_str(), sizeof connectBuf - 1);
        Open o;
        o.status = TblOpen(connection, path.c_str(), nameBuf, connectBuf, nullptr, flags, &o.table);
        o.name = nameBuf;
        o.connect = connectBuf;
        return o;
    }
    std::string Error() {
        char text[512];
        EXPECT_EQ(GetErrorMessage(text), kDbOk);
        return text;
    }
    // A field's value as bytes.
    std::string Value(DbTable table, DbRecBuf buffer, uint32_t index, uint16_t* type = nullptr) {
        DbFieldRequest r{table, buffer, index, 0, 0, nullptr};
        EXPECT_EQ(FldGet(&r), kDbOk);
        if (type) *type = r.type;
        return std::string(static_cast<const char*>(r.value), r.length);
    }

    HMODULE module = nullptr;
    DbDriverBlock block{0, 0, 0, 0, 77};
    DbConnection connection = nullptr;
};

TEST_F(Jetbridge, ExportsInfoAndStrings) {
    for (WORD ord = 1; ord <= 48; ++ord) {
        SCOPED_TRACE(kDbExportNames[ord]);
        FARPROC byOrdinal = GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(ord)));
        ASSERT_NE(byOrdinal, nullptr);
        EXPECT_EQ(GetProcAddress(module, kDbExportNames[ord]), byOrdinal);
    }
    char name[kDbInfoNameSize];
    int16_t kind = 0, version = 0, reserved = 1;
    EXPECT_EQ(GetInfo(module, name, &kind, &version, &reserved), kDbOk);
    EXPECT_STREQ(name, "DAO Database|*.dbf;*.db;*.mdb");
    EXPECT_EQ(kind, 15);
    EXPECT_EQ(version, 0x0301);
    EXPECT_EQ(reserved, 0);
    char text[256];
    ASSERT_GT(LoadStringA(module, 3850, text, sizeof text), 0);
    EXPECT_NE(std::strstr(text, "\"CollatingSequence\""), nullptr);
    ASSERT_GT(LoadStringA(module, 3842, text, sizeof text), 0);
    EXPECT_STREQ(text, "DAO Error Getting Field Value");
    // Not supported, whatever the arguments.
    for (WORD ord : {6, 12, 13, 14, 15, 30, 32, 33, 35, 36, 44, 45, 46, 47}) {
        FARPROC fn = GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(ord)));
        ASSERT_NE(fn, nullptr) << ord;
        EXPECT_EQ(dbtest::CallExport(fn, ord, false), kDbNotSupported) << ord;
        EXPECT_EQ(dbtest::CallExport(fn, ord, true), kDbNotSupported) << ord;
    }
    DbLockToken token = nullptr;
    ASSERT_EQ(NetRecLock(0, &token), kDbOk);
    EXPECT_EQ(*static_cast<int32_t*>(token), 1);
    EXPECT_EQ(
        reinterpret_cast<decltype(&DB_NetRecUnlock)>(GetProcAddress(module, "DB_NetRecUnlock"))(0, token),
        kDbOk);
    int16_t locked = 0;
    EXPECT_EQ(NetRecLocked(0, &locked), kDbOk);
    EXPECT_EQ(locked, 1);
}

TEST_F(Jetbridge, ReadsEveryFieldKind) {
    Open o = OpenTable("C:\\db\\people.mdb", "people", "");
    ASSERT_EQ(o.status, kDbOk);
    EXPECT_EQ(o.name, "people");
    EXPECT_EQ(o.connect, "");
    int32_t count = 0, position = 0;
    int16_t fields = 0;
    EXPECT_EQ(TblNRecs(o.table, &count), kDbOk);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(RecNum(o.table, &position), kDbOk);
    EXPECT_EQ(position, 1);
    ASSERT_EQ(RecNFlds(o.table, &fields), kDbOk);
    ASSERT_EQ(fields, 11);
    DbRecBuf buffer = nullptr;
    ASSERT_EQ(RecBufOpen(o.table, &buffer), kDbOk);
    ASSERT_EQ(RecGet(o.table, buffer), kDbOk);
    auto bytes = [](const auto& v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); };
    struct Case {
        const char* name;
        uint16_t type;
        std::string value;
    } cases[] = {
        {"Name", 0x1E11, "Ann"},
        {"Age", 0x1E52, bytes(int16_t(31))},
        {"Born", 0x1E13, "19940307"},
        {"Paid", 0x1E12, "12.5"},
        {"Member", 0x1E14, "T"},
        {"Note", 0x1E17, ""}, // read in pieces
        {"Photo", 0x1E18, ""},
        {"Score", 0x1E72, bytes(2.5)},
        {"Ratio", 0x1E62, bytes(0.25f)},
        {"Flags", 0x1E31, "\xC8"},
        {"Id", 0x1E42, bytes(int32_t(7))},
    };
    for (uint32_t i = 0; i < 11; ++i) {
        SCOPED_TRACE(cases[i].name);
        char* name = nullptr;
        ASSERT_EQ(FldGetName(o.table, i, &name), kDbOk);
        EXPECT_STREQ(name, cases[i].name);
        int16_t type = 0;
        EXPECT_EQ(FldGetType(o.table, i, &type), kDbOk);
        EXPECT_EQ(static_cast<uint16_t>(type), cases[i].type);
        uint16_t got = 0;
        EXPECT_EQ(Value(o.table, buffer, i, &got), cases[i].value);
        EXPECT_EQ(got, cases[i].type);
    }
    char* name = nullptr;
    EXPECT_EQ(FldGetName(o.table, 11, &name), kDbFieldIndexOutOfRange);
    DbFieldRequest r{o.table, buffer, 11, 0, 0, nullptr};
    EXPECT_EQ(FldGet(&r), kDbFieldIndexOutOfRange);
    int32_t index = -1;
    EXPECT_EQ(FldGetHandle(o.table, "Born", &index), kDbOk);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(FldGetHandle(o.table, "born", &index), kDbFieldNameNotFound);

    // The memo in pieces of 4, then the long binary in one.
    char piece[8];
    int16_t got = -1;
    std::string memo;
    ASSERT_EQ(FldGetByte(buffer, 5, 1, piece, 4, &got), kDbOk);
    while (got > 0) {
        memo.append(piece, got);
        ASSERT_EQ(FldGetByte(buffer, 5, 0, piece, 4, &got), kDbOk);
    }
    EXPECT_EQ(memo, "long note");
    EXPECT_EQ(FldGetByte(buffer, 5, 2, piece, 4, &got), kDbOk);
    EXPECT_EQ(FldGetByte(buffer, 6, 0, piece, 8, &got), 3842); // no start: nothing to read
    ASSERT_EQ(FldGetByte(buffer, 6, 1, piece, 8, &got), kDbOk);
    EXPECT_EQ(std::string(piece, got), std::string("\0\1\2\3", 4));

    // Blank values and the second record's values.
    ASSERT_EQ(RecNext(o.table), kDbOk);
    ASSERT_EQ(RecGet(o.table, buffer), kDbOk);
    int16_t blank = 0;
    EXPECT_EQ(FldBlank(buffer, 1, &blank), kDbOk);
    EXPECT_EQ(blank, 1);
    EXPECT_EQ(Value(o.table, buffer, 1), "");
    EXPECT_EQ(Value(o.table, buffer, 2), "20011231");
    EXPECT_EQ(Value(o.table, buffer, 3), "-3");
    EXPECT_EQ(Value(o.table, buffer, 4), "F");
    DbRecBuf copy = nullptr;
    ASSERT_EQ(RecBufOpen(o.table, &copy), kDbOk);
    EXPECT_EQ(RecBufCopy(buffer, copy), kDbOk);
    EXPECT_EQ(Value(o.table, copy, 0), "Bob");
    EXPECT_EQ(RecBufClose(copy), kDbOk);
    EXPECT_EQ(RecBufClose(buffer), kDbOk);
    EXPECT_EQ(TblClose(o.table), kDbOk);
}

TEST_F(Jetbridge, Moves) {
    Open o = OpenTable("C:\\db\\people.mdb", "People", "MS Access;");
    ASSERT_EQ(o.status, kDbOk);
    EXPECT_EQ(o.connect, "MS Access;"); // given, so left alone
    DbRecBuf buffer = nullptr;
    ASSERT_EQ(RecBufOpen(o.table, &buffer), kDbOk);
    enum Op { First, Next, Prev, Last, Goto };
    struct Step {
        Op op;
        uint32_t n;
        DbStatus status;
        int32_t position;
        const char* name;
    } steps[] = {
        {Prev, 0, 135, 1, "Ann"}, {Next, 0, 0, 2, "Bob"}, {Next, 0, 0, 3, "Cy"},    {Next, 0, 134, 3, "Cy"},
        {Goto, 1, 0, 1, "Ann"},   {Goto, 1, 0, 1, "Ann"}, {Goto, 0, 136, 1, "Ann"}, {Goto, 4, 136, 1, "Ann"},
        {Goto, 3, 0, 3, "Cy"},    {Prev, 0, 0, 2, "Bob"}, {First, 0, 0, 1, "Ann"},  {Last, 0, 0, 3, "Cy"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.op << " " << s.n);
        DbStatus st = s.op == First  ? RecFirst(o.table)
                      : s.op == Next ? RecNext(o.table)
                      : s.op == Prev ? RecPrev(o.table)
                      : s.op == Last ? RecLast(o.table)
                                     : RecGoto(o.table, s.n);
        EXPECT_EQ(st, s.status);
        int32_t position = 0;
        EXPECT_EQ(RecNum(o.table, &position), kDbOk);
        EXPECT_EQ(position, s.position);
        ASSERT_EQ(RecGet(o.table, buffer), kDbOk);
        EXPECT_EQ(Value(o.table, buffer, 0), s.name);
    }
    EXPECT_EQ(RecBufClose(buffer), kDbOk);
    EXPECT_EQ(TblClose(o.table), kDbOk);

    Open e = OpenTable("C:\\db\\people.mdb", "Empty", "");
    ASSERT_EQ(e.status, kDbOk);
    int32_t count = -1, position = -1;
    EXPECT_EQ(TblNRecs(e.table, &count), kDbOk);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(RecNum(e.table, &position), kDbOk);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(RecFirst(e.table), 133);
    EXPECT_EQ(RecNext(e.table), 133);
    EXPECT_EQ(RecPrev(e.table), 133);
    EXPECT_EQ(RecLast(e.table), 133);
    EXPECT_EQ(RecGoto(e.table, 1), 136);
    ASSERT_EQ(RecBufOpen(e.table, &buffer), kDbOk);
    EXPECT_EQ(RecGet(e.table, buffer), 3842); // no current record
    EXPECT_NE(Error().find("(3021)"), std::string::npos);
    EXPECT_EQ(RecBufClose(buffer), kDbOk);
    EXPECT_EQ(TblClose(e.table), kDbOk);
}

TEST_F(Jetbridge, OpenFailures) {
    FILE* f = std::fopen(standin::HostPath("C:\\db\\junk.mdb").c_str(), "wb");
    std::fputs("not a database, not at all, no tables in here either", f);
    std::fclose(f);
    f = std::fopen(standin::HostPath("C:\\db\\old.dbf").c_str(), "wb");
    std::fclose(f);
    f = std::fopen(standin::HostPath("C:\\db\\old.db").c_str(), "wb");
    std::fclose(f);
    struct Case {
        const char* path;
        const char* name;
        const char* connect;
        DbStatus status;
        const char* nameAfter;
        const char* connectAfter;
        const char* error; // part of the recorded text; "" for none
    } cases[] = {
        {"C:\\db\\missing.mdb", "People", "", 141, "People", "", ""},
        {"C:\\db\\people.mdb", "Nobody", "", 141, "Nobody", "", ""}, // a missing table, retried once
        {"C:\\db\\people.mdb", "", "", 140, "", "", ""},     // the selection dialog, unanswered: cancelled
        {"C:\\db\\old.dbf", "old", "", 3841, "old", "", ""}, // every dBASE/FoxPro kind refused
        {"C:\\db\\old.db", "old", "Velmora 5.X;", 3852, "old", "Velmora 5.X;", ""},
        {"C:\\db\\old.dbf", "old", "dBASE IV;", 3841, "old", "dBASE IV;", "(3274)\n\n"},
        {"C:\\db\\old.dbf", "old", "Nothing 1.0;", 3841, "old", "Nothing 1.0;", "(3170)"},
        {"C:\\db\\junk.mdb", "People", "", 3841, "People", "", "Unrecognized database format"},
        {"C:\\db\\old.xls", "Range", "", 141, "Range", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.connect);
        Open o = OpenTable(c.path, c.name, c.connect);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.table, nullptr);
        EXPECT_EQ(o.name, c.nameAfter);
        EXPECT_EQ(o.connect, c.connectAfter);
        std::string error = Error();
        if (*c.error)
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        else
            EXPECT_EQ(error, "");
        EXPECT_EQ(Error(), ""); // read once, then empty
    }
    // Failures of the engine itself.
    daostandin::FailNextOpen(3220, "collating");
    EXPECT_EQ(OpenTable("C:\\db\\people.mdb", "People", "").status, 3850);
    daostandin::FailNextOpenStatus(static_cast<SCODE>(0x800A0BB9));
    EXPECT_EQ(OpenTable("C:\\db\\people.mdb", "People", "").status, kDbNotSupported);
    EXPECT_EQ(Error(), "ERROR:CDaoException\n\nSCODE_CODE\t\t=3001\nSCODE_FACILITY\t=10\nSCODE_SEVERITY\t=1\n"
                       "ResultFromScode\t=-2146825287\n");
    daostandin::FailNextOpenStatus(0); // neither record nor status: the pass is repeated
    Open o = OpenTable("C:\\db\\people.mdb", "People", "");
    EXPECT_EQ(o.status, kDbOk);
    EXPECT_EQ(TblClose(o.table), kDbOk);
    // A table held exclusively is in use for every other open until it is closed.
    Open held = OpenTable("C:\\db\\people.mdb", "People", "", 0x10);
    ASSERT_EQ(held.status, kDbOk);
    EXPECT_EQ(OpenTable("C:\\db\\people.mdb", "Empty", "").status, 3841);
    EXPECT_NE(Error().find("already in use.   (3045)"), std::string::npos);
    EXPECT_EQ(TblClose(held.table), kDbOk);
    o = OpenTable("C:\\db\\people.mdb", "Empty", "");
    EXPECT_EQ(o.status, kDbOk);
    EXPECT_EQ(TblClose(o.table), kDbOk);
    // A path too long for the driver's copy is not cut into another file's name.
    EXPECT_EQ(OpenTable("C:\\db\\" + std::string(300, 'p') + ".mdb", "People", "").status, kDbFileNotFound);
    standin::FailAllocation(1);
    EXPECT_EQ(OpenTable("C:\\db\\people.mdb", "People", "").status, kDbOutOfMemory);
}

TEST_F(Jetbridge, OdbcDescriptionFiles) {
    struct Case {
        const char* connect; // [ODBC] Connect
        const char* database;
        const char* sql;
        const char* tableName;
        int16_t fields;
        int32_t count;
        const char* nameAfter;
    } cases[] = {
        {"ODBC;DSN=People;", "C:\\db\\people.mdb", "SELECT Name, Id FROM People WHERE Id > 7", "", 2, 2, ""},
        {"ODBC;DSN=People;", "C:\\db\\people.mdb", "", "People", 11, 3, "People"},
        {"ODBC;DATABASE=C:\\db\\people.mdb", "", "SELECT Name FROM People", "", 1, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const char* file = "C:\\db\\people.sql";
        std::remove(standin::HostPath(file).c_str());
        if (*c.connect) WritePrivateProfileStringA("ODBC", "Connect", c.connect, file);
        if (*c.database) WritePrivateProfileStringA("ODBC", "Database", c.database, file);
        if (*c.sql) WritePrivateProfileStringA("ODBC", "SQL", c.sql, file);
        Open o = OpenTable(file, c.tableName, "SQL;");
        ASSERT_EQ(o.status, kDbOk) << Error();
        EXPECT_EQ(o.name, c.nameAfter);
        EXPECT_EQ(o.connect, "SQL;");
        int16_t fields = 0;
        int32_t count = 0;
        EXPECT_EQ(RecNFlds(o.table, &fields), kDbOk);
        EXPECT_EQ(fields, c.fields);
        EXPECT_EQ(TblNRecs(o.table, &count), kDbOk);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(TblClose(o.table), kDbOk);
    }
}

TEST_F(Jetbridge, OdbcWithoutADatabase) {
    const char* file = "C:\\db\\nothing.sql";
    WritePrivateProfileStringA("ODBC", "SQL", "SELECT 1", file);
    Open o = OpenTable(file, "", "SQL;");
    EXPECT_EQ(o.status, 3841);
    EXPECT_NE(Error().find("(3151)"), std::string::npos);
}

// The host's table name reaches an ODBC query only as a table of the data source, quoted as an
// identifier: SQL in the name is a name that is not there.
TEST_F(Jetbridge, OdbcTableNameIsATableOfTheSource) {
    ASSERT_TRUE(DaoMakeDatabase("C:\\db\\odbc.mdb",
                                "CREATE TABLE Empty(a TEXT); CREATE TABLE \"Two Words\"(b TEXT);"
                                "CREATE TABLE Secret(pw TEXT); INSERT INTO Secret VALUES('hunter2');"
                                "INSERT INTO \"Two Words\" VALUES('kept');"));
    const char* file = "C:\\db\\odbc.sql";
    WritePrivateProfileStringA("ODBC", "Database", "C:\\db\\odbc.mdb", file);
    struct Case {
        const char* name;
        DbStatus status;
        int32_t count;
    } cases[] = {
        {"Empty", kDbOk, 0},
        {"two words", kDbOk, 1},
        {"Empty UNION SELECT pw FROM Secret", kDbFileNotFound, 0},
        {"Empty; DROP TABLE Secret", kDbFileNotFound, 0},
        {"sqlite_master", kDbFileNotFound, 0},
        {"[Secret]", kDbFileNotFound, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Open o = OpenTable(file, k.name, "ODBC;");
        EXPECT_EQ(o.status, k.status) << Error();
        if (o.status != kDbOk) continue;
        int32_t count = -1;
        EXPECT_EQ(TblNRecs(o.table, &count), kDbOk);
        EXPECT_EQ(count, k.count);
        EXPECT_EQ(TblClose(o.table), kDbOk);
    }
}

// Table names match by the case rules of code page 1252, in native databases and through ODBC.
TEST_F(Jetbridge, TableNamesIgnoreCaseBeyondAscii) {
    ASSERT_TRUE(DaoMakeDatabase("C:\\db\\prix.mdb", "CREATE TABLE \"Prix\x80 \xE9t\xE9\"(a TEXT);"
                                                    "INSERT INTO \"Prix\x80 \xE9t\xE9\" VALUES('x');"));
    Open o = OpenTable("C:\\db\\prix.mdb", "PRIX\x80 \xC9T\xC9", "");
    ASSERT_EQ(o.status, kDbOk);
    EXPECT_EQ(TblClose(o.table), kDbOk);
    WritePrivateProfileStringA("ODBC", "Database", "C:\\db\\prix.mdb", "C:\\db\\prix.sql");
    o = OpenTable("C:\\db\\prix.sql", "PRIX\x80 \xC9T\xC9", "ODBC;");
    ASSERT_EQ(o.status, kDbOk) << Error();
    EXPECT_EQ(TblClose(o.table), kDbOk);
}

// A table opened exclusively (flag 0x10) is in use for a host in another process, and a table
// open in another process cannot be opened exclusively.
TEST_F(Jetbridge, ExclusiveOpenHoldsAcrossProcesses) {
    auto openInChild = [this](uint32_t flags) {
        return suite_test::WaitForChild(suite_test::RunInChild([this, flags] {
            DbConnection other = nullptr;
            if (Init(&block, &other) != kDbOk) return 99;
            Open o = OpenTable("C:\\db\\people.mdb", "People", "", flags);
            if (o.status == kDbOk) TblClose(o.table);
            return o.status == kDbOk ? 0 : o.status == 3841 ? 1 : 2;
        }));
    };
    Open held = OpenTable("C:\\db\\people.mdb", "People", "", 0x10);
    ASSERT_EQ(held.status, kDbOk);
    EXPECT_EQ(openInChild(0), 1);
    EXPECT_EQ(openInChild(0x10), 1);
    EXPECT_EQ(TblClose(held.table), kDbOk);
    EXPECT_EQ(openInChild(0x10), 0);
    Open shared = OpenTable("C:\\db\\people.mdb", "People", "");
    ASSERT_EQ(shared.status, kDbOk);
    EXPECT_EQ(openInChild(0x10), 1);
    EXPECT_EQ(openInChild(0), 0);
    EXPECT_EQ(TblClose(shared.table), kDbOk);
}

// A stored value that does not fit its field is a failed read (3842 with the engine's text),
// never a value cut to the field; a text too long for a text field is read in pieces.
TEST_F(Jetbridge, ValuesAtTheirLimits) {
    std::string sql = "CREATE TABLE T(S SHORT, Words TEXT(20));"
                      "INSERT INTO T VALUES(70000, 'short');"
                      "INSERT INTO T VALUES(7, '" +
                      std::string(70000, 'w') + "');";
    ASSERT_TRUE(DaoMakeDatabase("C:\\db\\limits.mdb", sql.c_str()));
    Open o = OpenTable("C:\\db\\limits.mdb", "T", "");
    ASSERT_EQ(o.status, kDbOk);
    DbRecBuf buffer = nullptr;
    ASSERT_EQ(RecBufOpen(o.table, &buffer), kDbOk);
    EXPECT_EQ(RecGet(o.table, buffer), 3842);
    EXPECT_NE(Error().find("Numeric field overflow.   (3349)"), std::string::npos);
    ASSERT_EQ(RecNext(o.table), kDbOk);
    ASSERT_EQ(RecGet(o.table, buffer), kDbOk);
    int16_t type = 0;
    EXPECT_EQ(FldGetType(o.table, 1, &type), kDbOk);
    EXPECT_EQ(type, 0x1E17); // a memo
    std::string text;
    std::vector<char> piece(40000);
    int16_t got = 0;
    for (int16_t mode = 1; FldGetByte(buffer, 1, mode, piece.data(), 40000, &got) == kDbOk && got > 0;
         mode = 0) {
        EXPECT_LE(got, INT16_MAX);
        text.append(piece.data(), static_cast<size_t>(got));
    }
    EXPECT_EQ(text, std::string(70000, 'w'));
    EXPECT_EQ(FldGetByte(buffer, 1, 2, piece.data(), 0, &got), kDbOk);
    EXPECT_EQ(RecBufClose(buffer), kDbOk);
    EXPECT_EQ(TblClose(o.table), kDbOk);
}

TEST_F(Jetbridge, EachAllocationFailureGives128) {
    Open o = OpenTable("C:\\db\\people.mdb", "People", "");
    ASSERT_EQ(o.status, kDbOk);
    DbRecBuf buffer = nullptr;
    DbLockToken token = nullptr;
    DbConnection second = nullptr;
    standin::FailAllocation(1);
    EXPECT_EQ(RecBufOpen(o.table, &buffer), kDbOutOfMemory);
    EXPECT_EQ(buffer, nullptr);
    standin::FailAllocation(1);
    EXPECT_EQ(NetRecLock(0, &token), kDbOutOfMemory);
    EXPECT_EQ(token, nullptr);
    standin::FailAllocation(1);
    EXPECT_EQ(Init(&block, &second), kDbOutOfMemory);
    EXPECT_EQ(second, nullptr);
    standin::ResetFailures();
    EXPECT_EQ(TblClose(o.table), kDbOk);
}

TEST_F(Jetbridge, ExitEndsTheEngine) {
    DbConnection second = nullptr;
    ASSERT_EQ(Init(&block, &second), kDbOk);
    int before = daostandin::TermCount();
    EXPECT_EQ(Exit(second), kDbOk);
    EXPECT_EQ(daostandin::TermCount(), before + 1);
}

} // namespace

namespace {

// Every table of a database is listed, whatever its name: longer than a host passes (listed by
// the 63 characters a host passes, which find it), with characters code page 1252 lacks (as the
// code page shows them), or holding the "|" of "database|table"; each dumps by the name listed.
// Two names that read the same in the code page cannot both be reached by name: the listing says
// so, and what to do.
TEST(JetbridgeHost, TablesListsEveryTableAndHowToReachIt) {
    const std::string longName(70, 'L'), cut(63, 'L');
    ASSERT_TRUE(
        DaoMakeDatabase("C:\\names\\odd.mdb",
                        ("CREATE TABLE Plain(a TEXT(9)); INSERT INTO Plain VALUES('plain');"
                         "CREATE TABLE \"" +
                         longName + "\"(a TEXT(9)); INSERT INTO \"" + longName +
                         "\" VALUES('long');"
                         "CREATE TABLE \"\x80 a|b\"(a TEXT(9)); INSERT INTO \"\x80 a|b\" VALUES('bar');")
                            .c_str()));
    // Names beyond the code page, stored as SQLite keeps them (UTF-8).
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(standin::HostPath("C:\\names\\odd.mdb").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(
            db,
            "CREATE TABLE \"\xE4\xB8\xAD\xE6\x96\x87\"(a TEXT(9)); INSERT INTO \"\xE4\xB8\xAD\xE6\x96\x87\" "
            "VALUES('zh');"
            "CREATE TABLE \"\xE6\x97\xA5\xE6\x9C\xAC\"(a TEXT(9));",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    std::ostringstream out, err;
    EXPECT_EQ(dbhost::Run({"jetbridge", "tables", "C:\\names"}, out, err), 0) << err.str();
    EXPECT_EQ(out.str(),
              "odd.mdb|Plain\t1 records\ta (text 9)\n"
              "odd.mdb|" +
                  longName.substr(0, 60) +
                  "LLL\t1 records\ta (text 9)\t(its name has 70 characters; "
                  "a host passes the first 63, which name it)\n"
                  "odd.mdb|\x80 a|b\t1 records\ta (text 9)\n"
                  "odd.mdb|??\t1 records\ta (text 9)\t(a ? in its name may stand for a character that code "
                  "page 1252 lacks)\n"
                  "odd.mdb|??\tcannot be opened by name: its name reads the same as another table's before "
                  "it here; rename one of them in the database\n");
    struct Dump {
        std::string table, value;
    };
    const Dump dumps[] = {{"Plain", "plain"}, {"\x80 a|b", "bar"}, {"??", "zh"}, {cut, "long"}};
    for (const Dump& d : dumps) {
        std::ostringstream o, e;
        EXPECT_EQ(dbhost::Run({"jetbridge", "dump", "C:\\names\\odd.mdb|" + d.table, "--no-header"}, o, e), 0)
            << e.str();
        EXPECT_EQ(o.str(), d.value + "\n") << d.table;
    }
    // A table of just the 63 characters is the one they name; the longer one then has no name a
    // host can pass.
    ASSERT_TRUE(DaoMakeDatabase(
        "C:\\clash\\two.mdb",
        ("CREATE TABLE \"" + longName + "\"(a TEXT(9));CREATE TABLE \"" + cut + "\"(a TEXT(9));").c_str()));
    std::ostringstream clash, clashErr;
    EXPECT_EQ(dbhost::Run({"jetbridge", "tables", "C:\\clash"}, clash, clashErr), 0) << clashErr.str();
    EXPECT_EQ(clash.str(),
              "two.mdb|" + cut +
                  "\tcannot be opened by name: its name has 70 characters and a host "
                  "passes the first 63, with which another table's name begins too; rename one of them in "
                  "the database\n"
                  "two.mdb|" +
                  cut + "\t0 records\ta (text 9)\n");
    // The whole long name is more than a host passes; without a name the host lists where to look.
    std::ostringstream o, e;
    EXPECT_EQ(dbhost::Run({"jetbridge", "dump", "C:\\names\\odd.mdb|" + longName}, o, e), 1);
    EXPECT_NE(e.str().find("give its first 63"), std::string::npos) << e.str();
    std::ostringstream o2, e2;
    EXPECT_EQ(dbhost::Run({"jetbridge", "dump", "C:\\names\\odd.mdb"}, o2, e2), 1);
    EXPECT_EQ(e2.str(),
              "dbhost: DB_TblOpen failed with 140: C:\\names\\odd.mdb holds several tables: name one, as in "
              "\"C:\\names\\odd.mdb|Plain\" (dbhost tables shows them all)\n");
}

// A database that another program is writing is waited for, a bounded time, then refused in
// words: what the engine said and what to do, not the driver's own text about a setting of a
// host this one is not. Once the writer is done, it opens.
TEST(JetbridgeHost, ADatabaseBeingWrittenIsExplained) {
    ASSERT_TRUE(DaoMakeDatabase("C:\\db\\busy.mdb", "CREATE TABLE T(a TEXT(9)); INSERT INTO T VALUES('x');"));
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(standin::HostPath("C:\\db\\busy.mdb").c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE; INSERT INTO T VALUES('y');", nullptr, nullptr, nullptr),
              SQLITE_OK);
    daostandin::SetBusyTimeout(50);
    std::ostringstream out, err;
    EXPECT_EQ(dbhost::Run({"jetbridge", "dump", "C:\\db\\busy.mdb|T"}, out, err), 1);
    EXPECT_EQ(err.str(),
              "dbhost: DB_TblOpen failed with 3841: the data source cannot be opened: Couldn't use "
              "'C:\\db\\busy.mdb'; file already in use.   (3045)\n"
              "dbhost: another program is writing to the database or holds it on its own; the host waited "
              "for it in vain: try again when that program is done\n");
    sqlite3_exec(writer, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    daostandin::SetBusyTimeout(5000);
    std::ostringstream out2, err2;
    EXPECT_EQ(dbhost::Run({"jetbridge", "dump", "C:\\db\\busy.mdb|T", "--no-header"}, out2, err2), 0)
        << err2.str();
    EXPECT_EQ(out2.str(), "x\ny\n");
}

// Through the host's command line: the driver's information and its status texts.
TEST(JetbridgeHost, InfoAndStatusTexts) {
    std::ostringstream out, err;
    EXPECT_EQ(dbhost::Run({"jetbridge", "info"}, out, err), 0);
    EXPECT_EQ(out.str(), "name: DAO Database|*.dbf;*.db;*.mdb\nkind: 15\nversion: 3.01\n");
    std::filesystem::create_directories(standin::HostPath("C:\\db"));
    FILE* f = std::fopen(standin::HostPath("C:\\db\\OLD.DBF").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    std::ostringstream out2, err2;
    EXPECT_EQ(dbhost::Run({"jetbridge", "dump", "C:\\db\\OLD.DBF"}, out2, err2), 1);
    // The driver's own text sends the user to a setting of another host; this one says what it knows.
    EXPECT_EQ(err2.str(),
              "dbhost: DB_TblOpen failed with 3841: the data source cannot be opened in any format its "
              "driver knows for the file's extension\n");
}

// A database holds several tables: listing a folder answers the driver's "Select Table" on the
// command line with every table it offers, and asks no one.
TEST(JetbridgeHost, TablesListsEveryTableOfEachDatabase) {
    ASSERT_TRUE(
        DaoMakeDatabase("C:\\listed\\two.mdb",
                        "CREATE TABLE Titles(Title TEXT(40));INSERT INTO Titles VALUES('Emma');"
                        "CREATE TABLE Authors(Name TEXT(20), Born SHORT);"
                        "INSERT INTO Authors VALUES('Ann', 1950);INSERT INTO Authors VALUES('Bob', 1961);"));
    ASSERT_TRUE(DaoMakeDatabase("C:\\listed\\empty.mdb", "CREATE TABLE Notes(Line TEXT(5));"));
    std::ofstream(standin::HostPath("C:\\listed\\notes.txt")) << "not a table";
    std::ostringstream out, err;
    EXPECT_EQ(dbhost::Run({"jetbridge", "tables", "C:\\listed"}, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), "empty.mdb|Notes\t0 records\tLine (text 5)\n"
                         "two.mdb|Titles\t1 records\tTitle (text 40)\n"
                         "two.mdb|Authors\t2 records\tName (text 20), Born (integer 2)\n");
    EXPECT_EQ(err.str(), "");
}

TEST(JetbridgeHost, DumpsOneTableOfADatabase) {
    ASSERT_TRUE(
        DaoMakeDatabase("C:\\db\\host.mdb",
                        "CREATE TABLE Authors(Name TEXT(20), Born SHORT);"
                        "INSERT INTO Authors VALUES('Ann', 1950);INSERT INTO Authors VALUES('Bob', 1961);"));
    std::ostringstream out, err;
    EXPECT_EQ(dbhost::Run({"jetbridge", "dump", "C:\\db\\host.mdb|Authors"}, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), "Name\tBorn\nAnn\t1950\nBob\t1961\n");
}

// The engine's text reaches the host in code page 1252; a character the code page lacks comes as
// its default character '?', one for each character (a pair of UTF-16 units included), in short
// values and in memo pieces alike. Never as markup: the host takes values as plain text.
TEST(JetbridgeHost, TextBeyondTheCodePageBecomesTheDefaultCharacter) {
    const std::string values =
        "'caf'||char(233)||' '||char(8364)||' '||char(20013)||char(128512)||' '||char(321)||'odz'";
    ASSERT_TRUE(DaoMakeDatabase("C:\\db\\unicode.mdb",
                                ("CREATE TABLE T(Short TEXT(40), Long MEMO);"
                                 "INSERT INTO T VALUES(" +
                                 values + ", replace(hex(zeroblob(150)), '00', char(20013)||'x'));")
                                    .c_str()));
    std::ostringstream out, err;
    EXPECT_EQ(dbhost::Run({"jetbridge", "dump", "C:\\db\\unicode.mdb|T", "--no-header"}, out, err), 0)
        << err.str();
    std::string memo;
    for (int i = 0; i < 150; ++i)
        memo += "?x";
    EXPECT_EQ(out.str(), "caf\xE9 \x80 ?? ?odz\t" + memo + "\n");
}

// Values that look like markup, control bytes included, go through the host and the HTML filter
// as text: the page keeps its own structure and declares its code page.
TEST(JetbridgeHost, HostileValuesStayText) {
    ASSERT_TRUE(DaoMakeDatabase(
        "C:\\db\\hostile.mdb",
        "CREATE TABLE T(Name TEXT(80), Address TEXT(80));"
        "INSERT INTO T VALUES(char(17)||'script'||char(19)||'alert(8)'||char(17)||'/script'||char(19), "
        "char(4)||'x.htm'||char(20)||' onclick='||char(20)||'a');"
        "INSERT INTO T VALUES(char(1)||'<b>'||char(18)||char(5)||char(20013), 'y.htm\" onclick=\"b');"
        "INSERT INTO T VALUES('last', 'z.htm');"));
    std::string folder = suite_test::MakeTempFolder("hostile");
    std::string layout = folder + "/t.lay", output = folder + "/t.htm";
    std::ofstream(layout, std::ios::binary)
        << "\\x01<HTML><HEAD><TITLE>t</TITLE></HEAD><BODY>\\x04\n"
           "{TABLESTART:2,0}\\\n@record\n"
           "{ROWSTART:0}[Name]{CELLSEPARATOR}{TAG NOSUFFIX:A HREF}[Address]{FXEND}[Name]{FXEND}{ROWEND}\n"
           "@end\n{TABLEEND}\\\n\\x01</BODY></HTML>\\x04\n";
    std::ostringstream out, err;
    EXPECT_EQ(dbhost::Run({"jetbridge", "filter", "C:\\db\\hostile.mdb|T", "webemit.flt", layout, output},
                          out, err),
              0)
        << err.str();
    EXPECT_EQ(err.str(), "");
    std::ifstream in(output, std::ios::binary);
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(page.find("<script"), std::string::npos) << page;
    EXPECT_EQ(page.find("\" onclick"), std::string::npos) << page;
    // A character beyond the code page reaches the filter as the code page's '?', never as a
    // reference the page would show as text.
    EXPECT_NE(page.find("<TD>&lt;b&gt;?</TD><TD>\r\n<A HREF=\"y.htm&quot; onclick=&quot;b\">"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<TD>last</TD><TD>\r\n<A HREF=\"z.htm\">last</A></TD></TR>"), std::string::npos)
        << page;
    EXPECT_EQ(page.substr(page.size() - 16), "</BODY></HTML>\r\n");
}

// Without a layout of its own a table gets a page of all its fields; the field names are data
// too, whatever brackets they hold.
TEST(JetbridgeHost, TablesWithoutALayoutGetAPageOfTheirFields) {
    ASSERT_TRUE(DaoMakeDatabase("C:\\db\\names.mdb", "CREATE TABLE T(\"<i>x]{y}\\z\" TEXT(9), Plain TEXT(9));"
                                                     "INSERT INTO T VALUES('a&b', 'c');"));
    std::string output = suite_test::MakeTempFolder("names") + "/t.htm";
    std::ostringstream out, err;
    EXPECT_EQ(dbhost::Run({"jetbridge", "filter", "C:\\db\\names.mdb|T", "webemit.flt", output}, out, err), 0)
        << err.str();
    std::ifstream in(output, std::ios::binary);
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(page.find("<HTML><HEAD>\r\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                        "charset=windows-1252\">\r\n<TITLE>T</TITLE>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<TR><TH>&lt;i&gt;x]{y}\\z</TH><TH>Plain</TH></TR>"), std::string::npos) << page;
    EXPECT_NE(page.find("<TR><TD>a&amp;b</TD><TD>c</TD></TR>"), std::string::npos) << page;
    EXPECT_EQ(page.substr(page.size() - 16), "</BODY></HTML>\r\n");
}

} // namespace
