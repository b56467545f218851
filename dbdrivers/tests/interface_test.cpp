// What the drivers answer alike through their exports. Every driver (jetbridge, isambridge,
// keybridge): information, export names and ordinals, status texts, empty tables, field
// descriptions and indexes, unsupported operations. The indexed-file drivers besides: the table
// limits, failed opens, record numbers, creating index files and the driver block's use count.
#include "anycall.h"
#include "dbtest.h"

#include "classlib/dao.h"

#include "win32/module_exports.h"
#include "win32/resources.h"

#include <gtest/gtest.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using dbtest::DriverApi;
using dbtest::Session;

// Picks the kind of fixture file a driver needs and the expectations that differ by family, such
// as the spelling of the unlock exports.
enum class Family { Dao, Dictionary, KeyTable };

// The answers expected of one driver. The constants below fill it by position, so a new member
// must be added at the same place in each of them; the members with defaults come last, which lets
// jetbridge leave them out.
struct DriverCase {
    const char* module;
    Family family;
    int16_t kind;
    const char* infoName;
    WORD exportCount;
    const char* fieldNames[2];
    std::map<int, std::string> texts;
    // On an empty table.
    DbStatus emptyNext, emptyPrev, emptyGoto, emptyNum;
    // An out-of-range index: DB_FldPut, DB_FldGetByte (each is 255 where not supported).
    DbStatus putOutOfRange, pieceOutOfRange;
    // Ordinals that are exported but must answer 255 whatever their arguments are.
    std::vector<WORD> unsupported;
    int16_t recordLocked; // DB_NetRecLocked
    // Indexed-file drivers only.
    int maxTables = 0;
    // Expected statuses when a connection has no room for another table, when a table's file
    // cannot be opened, and when an index file cannot be created.
    DbStatus noSlot = 0, indexOpen = 0, indexCreate = 0;
    const char* tableFile = nullptr; // name of a table's file in its folder
};

// Must stay above the two indexed drivers' constants: they copy it during start-up, and objects in
// one source file are initialised in the order they are defined.
const std::vector<WORD> kIndexedUnsupported = {kOrdRecUpdate,        kOrdFldGetByte,  kOrdFldPutByte,
                                               kOrdFldGetBlobLength, kOrdIndexCreate, kOrdIndexDelete,
                                               kOrdTblCopy,          kOrdTblAdd};

// After the texts come the empty-table answers for next, previous, goto and record number: 133,
// 133, 136 and success. DB_FldPut is in the unsupported list, hence 255 for an out-of-range put,
// while DB_FldGetByte is not, hence 137.
const DriverCase kJetbridge{"jetbridge",
                            Family::Dao,
                            15,
                            "DAO Database|*.dbf;*.db;*.mdb",
                            48,
                            {"Key", "Note"},
                            {{3842, "DAO Error Getting Field Value"},
                             {3848, "The record set created cannot be scrolled"},
                             {3851, "DAO Error"}},
                            133,
                            133,
                            136,
                            kDbOk,
                            255,
                            137,
                            {kOrdTblCreate, kOrdRecUpdate, kOrdRecAppend, kOrdRecInsert, kOrdRecDelete,
                             kOrdFldPut, kOrdFldPutByte, kOrdFldFind, kOrdRecSearch, kOrdFldGetBlobLength,
                             kOrdIndexCreate, kOrdIndexDelete, kOrdTblCopy, kOrdTblAdd},
                            1};

// Here the out-of-range answers are the reverse of jetbridge's: DB_FldPut checks its index and
// gives 137, and DB_FldGetByte is unsupported and gives 255. The limit of 16 tables is followed by
// statuses 1026 to 1028, whose texts stand in the map above them.
const DriverCase kIsambridge{"isambridge",
                             Family::Dictionary,
                             4,
                             "",
                             47,
                             {"Left Term", "Right Term"},
                             {{1025, "Failed to initialize (CTPWIN.DLL)"},
                              {1026, "Insufficient virtual file handles"},
                              {1027, "Failed to open dictionary index"},
                              {1028, "Failed to create dictionary"},
                              {1029, "Failed to find 1st key"},
                              {1030, "Failed to find next key"},
                              {1031, "Failed to find previous key"},
                              {1032, "Failed to find last key"},
                              {1033, "Failed to find key"},
                              {1034, "Dictionary entry not found"},
                              {1035, "Failed to open dictionary table"}},
                             134,
                             135,
                             133,
                             133,
                             137,
                             255,
                             kIndexedUnsupported,
                             0,
                             16,
                             1026,
                             1027,
                             1028,
                             "TERMS.DAT"};

// Differs from isambridge in its codes, texts and field names and in the limit of 64 tables; the
// empty-table and out-of-range answers are the same.
const DriverCase kKeybridge{"keybridge",
                            Family::KeyTable,
                            3,
                            "",
                            47,
                            {"Key Value", "Record Number"},
                            {{769, "Failed to initialize (CTPWIN.DLL)"},
                             {770, "Insufficient virtual file handles"},
                             {771, "Failed to open index table"},
                             {772, "Failed to create index table"},
                             {773, "Failed to find 1st key"},
                             {774, "Failed to find next key"},
                             {775, "Failed to find previous key"},
                             {776, "Failed to find last key"},
                             {777, "Failed to find >= key"},
                             {778, "Index not found"}},
                            134,
                            135,
                            133,
                            133,
                            137,
                            255,
                            kIndexedUnsupported,
                            0,
                            64,
                            770,
                            771,
                            772,
                            "KEYS.IDX"};

// Loads the driver named by the parameter afresh for each test and builds tables that hold the
// same keys in whatever format that driver reads, so one test body can serve all the families.
class EveryDriver : public ::testing::TestWithParam<const DriverCase*> {
  protected:
    void SetUp() override {
        c = GetParam();
        // A fatal failure here skips the test body, so no test calls through unbound function
        // pointers.
        ASSERT_TRUE(api.Load(c->module));
    }
    void TearDown() override { FreeLibrary(api.module); }

    bool IsDictionary() const { return c->family == Family::Dictionary; }
    bool IsDao() const { return c->family == Family::Dao; }

    // A table of the given keys (positions 1..) in a fresh folder; its path (and, for a
    // database, its table name).
    std::string MakeTable(const std::string& folderName, const std::vector<std::string>& keys) {
        std::string folder = dbtest::Folder(folderName);
        if (IsDao()) {
            // The keys are pasted into the SQL unescaped, so a key with an apostrophe would end
            // the literal early. Keys must also fit the eight characters of the Key column.
            std::string sql = "CREATE TABLE T(Key TEXT(8), Note TEXT(24));";
            for (const std::string& k : keys)
                sql += "INSERT INTO T VALUES('" + k + "', 'note of " + k + "');";
            EXPECT_TRUE(DaoMakeDatabase((folder + "T.MDB").c_str(), sql.c_str()));
            return folder + "T.MDB";
        }
        std::string path = folder + c->tableFile;
        if (IsDictionary()) {
            std::vector<std::pair<std::string, std::string>> terms;
            for (const std::string& k : keys)
                terms.emplace_back(k, "right of " + k);
            // Duplicates are allowed because one test stores "B" three times. The 24-byte record
            // leaves 16 bytes for the right term, enough for "right of THREE" with its 14.
            dbtest::MakeDictionary(path, 8, 24, terms, true);
        } else {
            std::vector<std::pair<std::string, int32_t>> entries;
            // Positions follow the order given and not the key order: for E, B, D the entries are
            // E at 1, B at 2 and D at 3.
            for (size_t i = 0; i < keys.size(); ++i)
                entries.emplace_back(keys[i], static_cast<int32_t>(i + 1));
            dbtest::MakeKeyTable(path, 8, entries);
        }
        return path;
    }
    // The name "T" has to match the one in the CREATE TABLE statement of MakeTable; the indexed
    // drivers find their table by path alone and get an empty name.
    DbStatus Open(Session& s, const std::string& path, DbTable& table) {
        return s.Open(path, table, nullptr, IsDao() ? "T" : "");
    }

    const DriverCase* c = nullptr;
    DriverApi api;
};

// The indexed-file drivers' own part of the interface.
class IndexedDriver : public EveryDriver {};

TEST_P(EveryDriver, GetInfoNeedsNoConnection) {
    char name[kDbInfoNameSize];
    // Filling the buffer first shows that the driver really writes the name: for the drivers with
    // an empty name, a terminator must replace the first 'x'.
    std::memset(name, 'x', sizeof name);
    int16_t kind = -1, version = -1, reserved = -1;
    EXPECT_EQ(api.GetInfo(api.module, name, &kind, &version, &reserved), kDbOk);
    EXPECT_STREQ(name, c->infoName);
    EXPECT_EQ(kind, c->kind);
    EXPECT_EQ(version, 0x0301);
    EXPECT_EQ(reserved, 0);
}

TEST_P(EveryDriver, ExportsEveryEntryPointByNameAndOrdinal) {
    const SuiteExport* exports = nullptr;
    size_t count = 0;
    ASSERT_TRUE(standin::ModuleExports(api.module, &exports, &count));
    ASSERT_EQ(count, c->exportCount);
    DbSpelling spelling = c->family == Family::KeyTable ? DbSpelling::UnLock : DbSpelling::Standard;
    for (size_t i = 0; i < count; ++i) {
        WORD ordinal = exports[i].ordinal;
        // Guards the lookup in kDbExportNames two lines down, which uses the ordinal as its index.
        // Ordinals start at 1.
        ASSERT_TRUE(ordinal >= 1 && ordinal <= c->exportCount);
        std::string expected = kDbExportNames[ordinal];
        // Only these two names change with the spelling; every other export keeps its name from
        // the table.
        if (spelling == DbSpelling::UnLock && ordinal == kOrdNetTblUnlock) expected = "DB_NetTblUnLock";
        if (spelling == DbSpelling::UnLock && ordinal == kOrdNetRecUnlock) expected = "DB_NetRecUnLock";
        EXPECT_EQ(exports[i].name, expected) << "ordinal " << ordinal;
        EXPECT_EQ(DbExportName(ordinal, spelling), expected);
        // Together with the next check this ties three routes to one address: the module's own
        // export list, lookup by name and lookup by ordinal.
        EXPECT_EQ(reinterpret_cast<FARPROC>(exports[i].entry), GetProcAddress(api.module, expected.c_str()));
        EXPECT_EQ(GetProcAddress(api.module, expected.c_str()), api.At(ordinal));
    }
    // This export is what makes jetbridge's count 48 against 47 for the others. Where it is
    // absent, binding still succeeds and leaves the function pointer null, so a host has to test
    // the pointer before calling.
    EXPECT_EQ(GetProcAddress(api.module, "DB_GetErrorMessage") != nullptr, IsDao());
    EXPECT_EQ(api.At(kOrdGetErrorMessage) != nullptr, IsDao());
    EXPECT_EQ(api.GetErrorMessage != nullptr, IsDao());
    // Export names are matched with case, so the spelling a driver does not use must not be found.
    const char* otherSpelling = spelling == DbSpelling::UnLock ? "DB_NetTblUnlock" : "DB_NetTblUnLock";
    EXPECT_EQ(GetProcAddress(api.module, otherSpelling), nullptr);
}

TEST_P(EveryDriver, StatusTextsStandInTheStringTable) {
    for (const auto& [code, text] : c->texts) {
        char buffer[256] = {};
        // LoadStringA returns the number of characters without the terminator, which is why it is
        // compared with the plain text size.
        EXPECT_EQ(LoadStringA(api.module, static_cast<UINT>(code), buffer, sizeof buffer),
                  static_cast<int>(text.size()));
        EXPECT_EQ(std::string(buffer), text) << code;
    }
}

TEST_P(EveryDriver, EveryMoveOnAnEmptyTable) {
    std::string path = MakeTable("empty", {});
    Session s(api);
    DbTable table = nullptr;
    ASSERT_EQ(Open(s, path, table), kDbOk);
    // Starting at -1 tells an out-value that was left alone from one that was set to zero.
    int32_t count = -1, number = -1;
    EXPECT_EQ(api.TblNRecs(table, &count), kDbOk);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(api.RecFirst(table), 133);
    EXPECT_EQ(api.RecNext(table), c->emptyNext);
    EXPECT_EQ(api.RecPrev(table), c->emptyPrev);
    EXPECT_EQ(api.RecLast(table), 133);
    EXPECT_EQ(api.RecGoto(table, 1), c->emptyGoto);
    EXPECT_EQ(api.RecNum(table, &number), c->emptyNum);
    // jetbridge succeeds and reports record 0 on an empty table; the indexed drivers fail with 133
    // and must leave the -1 in place.
    EXPECT_EQ(number, c->emptyNum == kDbOk ? 0 : -1);
    EXPECT_EQ(api.TblClose(table), kDbOk);
}

// An index at or past the field count gives 137 from every function that takes one (or 255
// where the driver does not support the function at all), and leaves the out-values alone.
TEST_P(EveryDriver, FieldIndexAtTheFieldCount) {
    std::string path = MakeTable("fields", {"ONE", "TWO"});
    Session s(api);
    DbTable table = nullptr;
    ASSERT_EQ(Open(s, path, table), kDbOk);
    DbRecBuf buffer = nullptr;
    ASSERT_EQ(api.RecBufOpen(table, &buffer), kDbOk);
    // A real record is loaded first, so the index is the only thing wrong with the calls that
    // follow.
    ASSERT_EQ(api.RecFirst(table), kDbOk);
    ASSERT_EQ(api.RecGet(table, buffer), kDbOk);
    int16_t count = 0;
    EXPECT_EQ(api.RecNFlds(table, &count), kDbOk);
    ASSERT_EQ(count, 2);
    // 2 is the first index past the two fields. 0x8000 and 0xFFFFFFFF turn negative when held in a
    // signed 16-bit or 32-bit integer, so a range check made on a signed copy would let them
    // through.
    for (uint32_t index : {2u, 3u, 0x8000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        char* name = nullptr;
        int16_t value = -7;
        EXPECT_EQ(api.FldGetName(table, index, &name), 137);
        EXPECT_EQ(name, nullptr);
        EXPECT_EQ(api.FldGetLength(table, index, &value), 137);
        EXPECT_EQ(api.FldGetType(table, index, &value), 137);
        EXPECT_EQ(api.FldBlank(buffer, index, &value), 137);
        // One check covers the three calls above it, since all of them were handed the same
        // variable.
        EXPECT_EQ(value, -7);
        EXPECT_EQ(api.FldPutBlank(buffer, index), 137);
        EXPECT_EQ(api.FldPut(buffer, index, 3, "abc"), c->putOutOfRange);
        DbFieldRequest request{table, buffer, index, 0, 0, nullptr};
        EXPECT_EQ(api.FldGet(&request), 137);
        EXPECT_EQ(request.value, nullptr);
        char piece[8];
        // The answer must be the same for each mode, so the index has to be judged independently
        // of it.
        for (int16_t mode : {1, 0, 2}) {
            int16_t got = -1;
            EXPECT_EQ(api.FldGetByte(buffer, index, mode, piece, sizeof piece, &got), c->pieceOutOfRange);
        }
    }
    for (uint32_t index : {0u, 1u}) {
        char* name = nullptr;
        int16_t type = 0;
        EXPECT_EQ(api.FldGetName(table, index, &name), kDbOk);
        EXPECT_STREQ(name, c->fieldNames[index]);
        EXPECT_EQ(api.FldGetType(table, index, &type), kDbOk);
        // The high byte of a field type identifies the driver; the low byte is not checked here.
        EXPECT_EQ(type >> 8, IsDao() ? kDbDriverJet : IsDictionary() ? kDbDriverIsam : kDbDriverKey);
    }
    EXPECT_EQ(api.RecBufClose(buffer), kDbOk);
    EXPECT_EQ(api.TblClose(table), kDbOk);
}

TEST_P(EveryDriver, FieldHandleMatchesNamesExactly) {
    std::string path = MakeTable("handles", {"ONE"});
    Session s(api);
    DbTable table = nullptr;
    ASSERT_EQ(Open(s, path, table), kDbOk);
    std::string first = c->fieldNames[0], second = c->fieldNames[1];
    std::string lower = first;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, and plain char may be signed.
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    struct Case {
        std::string name;
        DbStatus status;
        int32_t index;
    };
    // For jetbridge the names tried are "Key", "Note", "key", "Key " and the empty string. The
    // last three give 138 and leave the index at -1, so neither case nor a trailing blank is
    // forgiven.
    for (const Case& k : {Case{first, kDbOk, 0}, Case{second, kDbOk, 1}, Case{lower, 138, -1},
                          Case{first + " ", 138, -1}, Case{"", 138, -1}}) {
        int32_t index = -1;
        EXPECT_EQ(api.FldGetHandle(table, k.name.c_str(), &index), k.status) << k.name;
        EXPECT_EQ(index, k.index) << k.name;
    }
    int32_t index = -1;
    // A null name is answered like an unknown one, so the driver must test the pointer before
    // comparing.
    EXPECT_EQ(api.FldGetHandle(table, nullptr, &index), 138);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(api.TblClose(table), kDbOk);
}

TEST_P(EveryDriver, UnsupportedOperationsAndLockingHooks) {
    int dummy[8] = {};
    for (WORD ordinal : c->unsupported) {
        FARPROC fn = api.At(ordinal);
        ASSERT_NE(fn, nullptr);
        // With every argument null, a driver that touched one before answering would crash; the
        // filled call then shows that usable arguments do not change the answer.
        EXPECT_EQ(dbtest::CallExport(fn, ordinal, false), 255) << ordinal;
        EXPECT_EQ(dbtest::CallExport(fn, ordinal, true), 255) << ordinal;
    }
    // These hooks are called only with filled arguments, so the test promises nothing about null
    // ones.
    for (WORD ordinal : {kOrdNetTblLock, kOrdNetTblUnlock, kOrdNetErrUser, kOrdNetUserName}) {
        FARPROC fn = api.At(ordinal);
        ASSERT_NE(fn, nullptr);
        EXPECT_EQ(dbtest::CallExport(fn, ordinal, true), kDbOk) << ordinal;
    }
    // Pointing the token at a local array first makes it visible whether the driver replaces it:
    // jetbridge hands back a pointer to the number 1, the others leave the address as it was.
    DbLockToken token = dummy;
    EXPECT_EQ(api.NetRecLock(7, &token), kDbOk);
    if (IsDao())
        EXPECT_EQ(*static_cast<int32_t*>(token), 1); // a token handed out
    else
        EXPECT_EQ(token, static_cast<DbLockToken>(dummy)); // nothing handed out
    EXPECT_EQ(api.NetRecUnlock(7, token), kDbOk);
    int16_t locked = -1;
    EXPECT_EQ(api.NetRecLocked(7, &locked), kDbOk);
    EXPECT_EQ(locked, c->recordLocked);
}

// Each connection holds 16 dictionaries (two file numbers each) or 64 key tables; a failed open
// of any kind gives back its file numbers.
TEST_P(IndexedDriver, TableLimitsAndFailedOpens) {
    std::string path = MakeTable("limits", {"ONE"});
    // Keeps the trailing backslash, so a file name can be appended directly.
    std::string folder = path.substr(0, path.rfind('\\') + 1);
    Session s(api);
    DbTable extra = nullptr;
    // Three times the limit is 48 failed opens for isambridge and 192 for keybridge. If each one
    // kept a slot, the status would change to the no-slot one as soon as the limit was reached.
    for (int round = 0; round < 3 * c->maxTables; ++round)
        ASSERT_EQ(s.Open(folder + "MISSING.DAT", extra), c->indexOpen) << round;
    std::vector<DbTable> tables(static_cast<size_t>(c->maxTables));
    DbTableDef definition{};
    for (DbTable& t : tables) {
        definition.opened = 0;
        ASSERT_EQ(s.Open(path, t, &definition), kDbOk);
        EXPECT_EQ(definition.opened, 1);
    }
    definition.opened = 0;
    // The 17th dictionary or 65th key table is refused, and the definition must not be marked as
    // opened.
    EXPECT_EQ(s.Open(path, extra, &definition), c->noSlot);
    EXPECT_EQ(definition.opened, 0);
    // Closing a single table must free enough for exactly this reopening, which shows that the
    // limit counts open tables and not opens made so far.
    EXPECT_EQ(api.TblClose(tables.back()), kDbOk);
    ASSERT_EQ(s.Open(path, tables.back()), kDbOk);
    for (DbTable t : tables)
        EXPECT_EQ(api.TblClose(t), kDbOk);
}

TEST_P(IndexedDriver, GotoAndRecordNumbers) {
    // The keys are stored out of order so that record numbers can be told from file positions:
    // number 1 is "A", although it was added fourth.
    std::string path = MakeTable("goto", {"E", "B", "D", "A", "C"});
    Session s(api);
    DbTable table = nullptr;
    ASSERT_EQ(s.Open(path, table), kDbOk);
    DbRecBuf buffer = nullptr;
    ASSERT_EQ(api.RecBufOpen(table, &buffer), kDbOk);
    struct Case {
        uint32_t number;
        DbStatus status;
        std::string key; // of the current record afterwards
        int32_t recordNumber;
    };
    // The rows build on each other and must keep their order. Going to 6 or to 0 fails with 134
    // and leaves the table on "E", number 5, where the third row put it.
    const Case cases[] = {{1, kDbOk, "A", 1}, {3, kDbOk, "C", 3}, {5, kDbOk, "E", 5},
                          {6, 134, "E", 5},   {0, 134, "E", 5},   {2, kDbOk, "B", 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.number);
        EXPECT_EQ(api.RecGoto(table, k.number), k.status);
        ASSERT_EQ(api.RecGet(table, buffer), kDbOk);
        // Only the first character is compared because the stored key is padded with zero bytes.
        EXPECT_EQ(dbtest::Field(api, table, buffer, 0).substr(0, 1), k.key);
        int32_t number = -1;
        EXPECT_EQ(api.RecNum(table, &number), kDbOk);
        EXPECT_EQ(number, k.recordNumber);
    }
    // From the last record, 5, the failed step forward must not move the position: the step back
    // then lands on 4. Had the table gone past the end, the step back would land on 5.
    EXPECT_EQ(api.RecLast(table), kDbOk);
    EXPECT_EQ(api.RecNext(table), 134);
    EXPECT_EQ(api.RecPrev(table), kDbOk);
    int32_t number = -1;
    EXPECT_EQ(api.RecNum(table, &number), kDbOk);
    EXPECT_EQ(number, 4);
    EXPECT_EQ(api.RecBufClose(buffer), kDbOk);
    EXPECT_EQ(api.TblClose(table), kDbOk);
}

// A host that asks the record number at each record of an index with duplicate keys walks it
// once, in key order: asking moves nothing. A goto that runs past the end leaves the walk where
// it was too.
TEST_P(IndexedDriver, RecordNumbersAlongAWalkWithDuplicateKeys) {
    const std::vector<std::string> keys = {"A", "B", "B", "B", "C"};
    std::string path = MakeTable("duplicates", {"B", "A", "B", "C", "B"});
    Session s(api);
    DbTable table = nullptr;
    ASSERT_EQ(s.Open(path, table), kDbOk);
    DbRecBuf buffer = nullptr;
    ASSERT_EQ(api.RecBufOpen(table, &buffer), kDbOk);
    std::vector<std::string> walked;
    DbStatus status = api.RecFirst(table);
    // The bound of 20 ends the walk if asking for the number ever jumped back to the first "B",
    // which would otherwise repeat for ever. The status would then still be success and fail the
    // check after the loop.
    for (int32_t expected = 1; status == kDbOk && expected <= 20; ++expected, status = api.RecNext(table)) {
        int32_t number = -1;
        ASSERT_EQ(api.RecNum(table, &number), kDbOk);
        EXPECT_EQ(number, expected);
        ASSERT_EQ(api.RecGet(table, buffer), kDbOk);
        walked.push_back(dbtest::Field(api, table, buffer, 0).substr(0, 1));
    }
    EXPECT_EQ(status, kDbNoNextRecord);
    EXPECT_EQ(walked, keys);

    // Record 3 is the second "B". The goto to 9 runs out of records and must restore that place,
    // so the next step reaches 4, the third "B"; from the end of the table it would fail instead.
    ASSERT_EQ(api.RecGoto(table, 3), kDbOk);
    EXPECT_EQ(api.RecGoto(table, 9), kDbNoNextRecord);
    ASSERT_EQ(api.RecNext(table), kDbOk);
    int32_t number = -1;
    EXPECT_EQ(api.RecNum(table, &number), kDbOk);
    EXPECT_EQ(number, 4);
    EXPECT_EQ(api.RecBufClose(buffer), kDbOk);
    EXPECT_EQ(api.TblClose(table), kDbOk);
}

// File names match by the case rules of code page 1252, not of ASCII alone.
TEST_P(IndexedDriver, TableNamesIgnoreCaseBeyondAscii) {
    std::string folder = dbtest::Folder("names");
    // In code page 1252 the bytes E9 and C9 are the small and capital e with acute accent, which
    // folding ASCII letters alone would keep apart. A hex escape takes in every hex digit after
    // it, so the character following each one must not be such a digit.
    std::string stored = IsDictionary() ? "Prix\x80 \xE9t\xE9.dat" : "Prix\x80 \xE9t\xE9.idx";
    std::string asked = IsDictionary() ? "PRIX\x80 \xC9T\xC9.DAT" : "PRIX\x80 \xC9T\xC9.IDX";
    if (IsDictionary())
        dbtest::MakeDictionary(folder + stored, 8, 24, {{"one", "un"}});
    else
        dbtest::MakeKeyTable(folder + stored, 8, {{"one", 1}});
    Session s(api);
    DbTable table = nullptr;
    ASSERT_EQ(s.Open(folder + asked, table), kDbOk);
    int32_t count = 0;
    EXPECT_EQ(api.TblNRecs(table, &count), kDbOk);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(api.TblClose(table), kDbOk);
}

// DB_TblCreate over an existing index file makes a new, empty one, and frees its slot.
TEST_P(IndexedDriver, CreateOverAnExistingIndexFile) {
    std::string path = MakeTable("create", {"ONE", "TWO", "THREE"});
    std::string indexPath = path;
    // DB_TblCreate is given the index file's name, so for a dictionary the path changes from
    // TERMS.DAT to TERMS.DAX; the tables are still opened by the .DAT path.
    if (IsDictionary()) indexPath.back() = 'X';
    Session s(api);
    DbFieldDesc fields[2] = {};
    fields[0].length = 6;
    DbTableDef definition{};
    std::snprintf(definition.fileName, sizeof definition.fileName, "%s", indexPath.c_str());
    EXPECT_EQ(api.TblCreate(s.connection, &definition), c->indexCreate); // no fields to size the key
    definition.fields = fields;
    ASSERT_EQ(api.TblCreate(s.connection, &definition), kDbOk);

    // Opening the full number of tables right after the create proves that it kept no slot:
    // otherwise the last open would fail.
    std::vector<DbTable> tables(static_cast<size_t>(c->maxTables));
    for (DbTable& t : tables)
        ASSERT_EQ(s.Open(path, t), kDbOk);
    int32_t count = -1;
    EXPECT_EQ(api.TblNRecs(tables[0], &count), kDbOk);
    // Zero shows that the three keys stored earlier are gone and the old index was not simply
    // reused.
    EXPECT_EQ(count, 0);
    int16_t keyLength = 0;
    EXPECT_EQ(api.FldGetLength(tables[0], 0, &keyLength), kDbOk);
    // The length asked for was 6, which isambridge reports unchanged and keybridge reports as 6 +
    // 4 = 10.
    EXPECT_EQ(keyLength, IsDictionary() ? 6 : 10); // keybridge adds four bytes
    for (DbTable t : tables)
        EXPECT_EQ(api.TblClose(t), kDbOk);

    std::snprintf(definition.fileName, sizeof definition.fileName, "%s", "Q:\\no\\such\\folder\\X.DAX");
    EXPECT_EQ(api.TblCreate(s.connection, &definition), c->indexCreate);
    // With a length of 0 isambridge has no key to build and fails, while keybridge still gets 0 +
    // 4 = 4 bytes and succeeds.
    fields[0].length = 0;
    std::snprintf(definition.fileName, sizeof definition.fileName, "%s", indexPath.c_str());
    // No key length for isambridge; keybridge's four added bytes make one.
    EXPECT_EQ(api.TblCreate(s.connection, &definition), IsDictionary() ? c->indexCreate : kDbOk);
}

// Calls Init directly because each Session owns a separate block, and the count only shows when
// two connections share one.
TEST_P(IndexedDriver, UseCountOfTheDriverBlock) {
    DbDriverBlock block{};
    block.state = 0x55;
    DbConnection first = nullptr, second = nullptr;
    ASSERT_EQ(api.Init(&block, &first), kDbOk);
    ASSERT_EQ(api.Init(&block, &second), kDbOk);
    EXPECT_EQ(block.useCount, 2);
    EXPECT_EQ(api.Exit(first), kDbOk);
    EXPECT_EQ(block.useCount, 1);
    // The marker must survive while another connection still uses the block. Only the last exit
    // may touch it: isambridge then clears it to 0, and keybridge leaves 0x55.
    EXPECT_EQ(block.state, 0x55u);
    EXPECT_EQ(api.Exit(second), kDbOk);
    EXPECT_EQ(block.useCount, 0);
    EXPECT_EQ(block.state, IsDictionary() ? 0u : 0x55u);
}

// Puts the module name in each test's name in place of a number; the test library accepts only
// letters, digits and underscores there.
auto ModuleName = [](const auto& info) { return std::string(info.param->module); };
INSTANTIATE_TEST_SUITE_P(Drivers, EveryDriver, ::testing::Values(&kJetbridge, &kIsambridge, &kKeybridge),
                         ModuleName);
// The derived fixture registers only its own tests, so those of EveryDriver do not run a second
// time. jetbridge is left out because it has no table limit, file name or index statuses to
// compare with.
INSTANTIATE_TEST_SUITE_P(Drivers, IndexedDriver, ::testing::Values(&kIsambridge, &kKeybridge), ModuleName);

} // namespace
