// isambridge: dictionaries named by their data file, read-only files, terms as text fields,
// exact finds, index entries added and removed, long paths and damaged files.
#include "dbtest.h"

#include "ctpwin3.h"

#include "win32/standin.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>

namespace {

using dbtest::Field;
using dbtest::Session;

// Exercises the isambridge driver through its function table, on dictionaries that MakeDictionary
// writes to a folder of their own. A test opens a session and a table, makes a record buffer, sets
// the current entry by a find or a walk, and calls RecGet to bring that entry's record into the
// buffer before fields are read. Finds and deletes work on the table's current entry, so the order
// of calls decides what the later lines see. The last two tests look only at opening: which status
// a refused file gives and whether refusals use anything up.
class Isambridge : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(api.Load("isambridge")); }
    void TearDown() override { FreeLibrary(api.module); }
    dbtest::DriverApi api;
};

// The keys are not in sorted order, and EIGHTCHR fills the 8-byte key used below with no room for
// padding, so both a padded and a full key get read.
const std::vector<std::pair<std::string, std::string>> kTerms = {
    {"apple", "pomme"}, {"cherry", "cerise"}, {"banana", "banane"}, {"EIGHTCHR", "exactly eight"}};

// TERMS.DAT is read with its index TERMS.DAX; a read-only attribute on either file opens both
// read-only, so adding an index entry is refused by the library.
TEST_F(Isambridge, DataFileNamesItsIndexAndReadOnlyFiles) {
    // All three cases share this one pair of files, so each must leave the index as it found it:
    // the writable case deletes the entry it added.
    std::string folder = dbtest::Folder("dict");
    dbtest::MakeDictionary(folder + "TERMS.DAT", 8, 30, kTerms);
    ASSERT_TRUE(std::filesystem::exists(standin::HostPath(folder + "TERMS.DAX")));
    struct Case {
        const char* readOnly; // file given the read-only attribute, or none
        bool insertRefused;
    };
    // Either file alone being read-only is enough for a refusal, which is why the attribute is
    // tried on the data file and on the index separately.
    for (const Case& k : {Case{nullptr, false}, Case{"TERMS.DAT", true}, Case{"TERMS.DAX", true}}) {
        SCOPED_TRACE(k.readOnly ? k.readOnly : "writable");
        for (const char* f : {"TERMS.DAT", "TERMS.DAX"}) {
            // Clears the attribute the case before may have set; otherwise the third case would
            // run with both files read-only and prove nothing about the index alone.
            ASSERT_TRUE(SetFileAttributesA((folder + f).c_str(), FILE_ATTRIBUTE_NORMAL));
        }
        if (k.readOnly) {
            ASSERT_TRUE(SetFileAttributesA((folder + k.readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
        }
        Session s(api);
        DbTable table = nullptr;
        ASSERT_EQ(s.Open(folder + "terms.dat", table), kDbOk); // names are found whatever their case
        DbRecBuf buffer = nullptr;
        ASSERT_EQ(api.RecBufOpen(table, &buffer), kDbOk);
        ASSERT_EQ(api.FldFind(table, "apple", 5, 0), kDbOk);
        ASSERT_EQ(api.RecGet(table, buffer), kDbOk);
        // Only the key part of the buffer changes. RecGet has just filled it from apple's record,
        // so the insert gives that record a second key, pome.
        ASSERT_EQ(api.FldPut(buffer, 0, 4, "pome"), kDbOk);
        DbStatus inserted = api.RecInsert(table, buffer);
        if (k.insertRefused) {
            // The library's own code reaches the caller here, not one of the driver's numbers such
            // as 1034.
            EXPECT_EQ(inserted, CTP_ACCESS_DENIED);
        } else {
            EXPECT_EQ(inserted, kDbOk);
            // RecDelete takes no key and removes the current entry, so this find must come first
            // to make pome the current one.
            EXPECT_EQ(api.FldFind(table, "pome", 4, 0), kDbOk);
            EXPECT_EQ(api.RecDelete(table), kDbOk);
        }
        EXPECT_EQ(api.RecBufClose(buffer), kDbOk);
        EXPECT_EQ(api.TblClose(table), kDbOk);
    }
}

TEST_F(Isambridge, TermsAreTextFields) {
    std::string folder = dbtest::Folder("terms");
    dbtest::MakeDictionary(folder + "TERMS.DAT", 8, 30, kTerms);
    Session s(api);
    DbTable table = nullptr;
    ASSERT_EQ(s.Open(folder + "TERMS.DAT", table), kDbOk);
    int16_t length = 0, type = 0;
    EXPECT_EQ(api.FldGetLength(table, 1, &length), kDbOk);
    // The records are 30 bytes and the key takes the first 8, which leaves 30 - 8 = 22 for the
    // right term.
    EXPECT_EQ(length, 22);
    EXPECT_EQ(api.FldGetType(table, 1, &type), kDbOk);
    EXPECT_EQ(type, 0x0811);
    DbRecBuf buffer = nullptr;
    ASSERT_EQ(api.RecBufOpen(table, &buffer), kDbOk);

    // A term shorter than its field gives its own length; one that fills it the field's.
    struct Find {
        std::string value;
        // The status is that of the find alone. The record is read after every row, so left and
        // right describe the current record even where the find fails.
        DbStatus status;
        std::string left, right;
    };
    // The rows depend on their order. The second row makes EIGHTCHR current; the third and fourth
    // miss, so the same record must come back. Reordering them changes the expected terms.
    const Find finds[] = {
        {"banana", kDbOk, "banana", "banane"},
        {"EIGHTCHR and more", kDbOk, "EIGHTCHR", "exactly eight"}, // cut to the key length
        {"banan", 1034, "EIGHTCHR", "exactly eight"},              // exact keys only; nothing moves
        {"", 1034, "EIGHTCHR", "exactly eight"},
    };
    for (const Find& f : finds) {
        SCOPED_TRACE(f.value);
        // The length goes along with the bytes, so no terminating zero is relied on. For the
        // second row 17 bytes are offered and the first 8 decide the match.
        EXPECT_EQ(api.FldFind(table, f.value.data(), static_cast<uint16_t>(f.value.size()), 0), f.status);
        ASSERT_EQ(api.RecGet(table, buffer), kDbOk);
        EXPECT_EQ(Field(api, table, buffer, 0), f.left);
        EXPECT_EQ(Field(api, table, buffer, 1), f.right);
    }
    // The buffer's own key finds its entry.
    ASSERT_EQ(api.FldPut(buffer, 0, 6, "cherry"), kDbOk);
    // The right term in the buffer is still "exactly eight" from the last row above, so reading
    // "cerise" after RecGet shows that the search really moved the table to cherry.
    EXPECT_EQ(api.RecSearch(table, buffer, 0, 0), kDbOk);
    ASSERT_EQ(api.RecGet(table, buffer), kDbOk);
    EXPECT_EQ(Field(api, table, buffer, 1), "cerise");

    // Blanks are spaces; a value put is cut to the field and padded with zero bytes.
    int16_t blank = -1;
    // The flag starts at -1, a value the checks never expect, so a call that returned success
    // without setting it would show.
    EXPECT_EQ(api.RecBufEmpty(buffer), kDbOk);
    EXPECT_EQ(api.FldBlank(buffer, 0, &blank), kDbOk);
    EXPECT_EQ(blank, 1);
    EXPECT_EQ(Field(api, table, buffer, 0), std::string(8, ' '));
    // Twelve bytes are offered to an 8-byte field: "longer than " is cut to "longer t".
    EXPECT_EQ(api.FldPut(buffer, 0, 12, "longer than eight"), kDbOk);
    EXPECT_EQ(Field(api, table, buffer, 0), "longer t");
    EXPECT_EQ(api.FldPut(buffer, 1, 2, "ab"), kDbOk);
    // Two bytes go into the 22-byte field and 20 zero bytes follow; the field still reads as two
    // characters, and the next check shows that it does not count as blank.
    EXPECT_EQ(Field(api, table, buffer, 1), "ab");
    EXPECT_EQ(api.FldBlank(buffer, 1, &blank), kDbOk);
    EXPECT_EQ(blank, 0);
    EXPECT_EQ(api.FldPutBlank(buffer, 1), kDbOk);
    EXPECT_EQ(api.FldBlank(buffer, 1, &blank), kDbOk);
    EXPECT_EQ(blank, 1);
    DbRecBuf copy = nullptr;
    ASSERT_EQ(api.RecBufOpen(table, &copy), kDbOk);
    // The source comes first, the target second. Field 0 still holds "longer t", because
    // FldPutBlank touched field 1 only, and a swapped copy would give blanks instead.
    EXPECT_EQ(api.RecBufCopy(buffer, copy), kDbOk);
    EXPECT_EQ(Field(api, table, copy, 0), "longer t");
    EXPECT_EQ(api.RecBufClose(copy), kDbOk);
    EXPECT_EQ(api.RecBufClose(buffer), kDbOk);
    EXPECT_EQ(api.TblClose(table), kDbOk);
}

// With no current record there is nothing to read: the failure is reported and the buffer
// keeps what it held.
TEST_F(Isambridge, RecordReadWithoutCurrentRecordIsReported) {
    std::string folder = dbtest::Folder("noread");
    dbtest::MakeDictionary(folder + "TERMS.DAT", 8, 30, kTerms);
    Session s(api);
    DbTable table = nullptr;
    ASSERT_EQ(s.Open(folder + "TERMS.DAT", table), kDbOk);
    DbRecBuf buffer = nullptr;
    ASSERT_EQ(api.RecBufOpen(table, &buffer), kDbOk);
    // A marker no record holds: if RecGet wrote to the buffer before failing, the last check would
    // no longer find it.
    ASSERT_EQ(api.FldPut(buffer, 0, 4, "kept"), kDbOk);
    // Opening a table sets no current record; a find or RecFirst has to do that, and neither has
    // run here.
    EXPECT_EQ(api.RecGet(table, buffer), CTP_BAD_POSITION);
    EXPECT_EQ(Field(api, table, buffer, 0), "kept");
    EXPECT_EQ(api.RecBufClose(buffer), kDbOk);
    EXPECT_EQ(api.TblClose(table), kDbOk);
}

// Entries added (new keys for existing records) and removed through the driver leave every
// remaining key findable, with its record, in key order. A record keeps its own left term
// whatever key reached it.
TEST_F(Isambridge, AddThenDeleteKeepsEveryKeyFindable) {
    std::string folder = dbtest::Folder("adddel");
    std::vector<std::pair<std::string, std::string>> terms;
    // 7 and 300 have no common factor, so i * 7 % 300 gives each number from 0 to 299 once, out of
    // order. For i = 43 it is 301 % 300 = 1, so the key t1 goes with r43.
    for (int i = 0; i < 300; ++i)
        terms.emplace_back("t" + std::to_string(i * 7 % 300), "r" + std::to_string(i));
    dbtest::MakeDictionary(folder + "TERMS.DAT", 8, 20, terms);
    std::map<std::string, std::pair<std::string, std::string>> model; // key -> record's terms
    for (const auto& t : terms)
        model[t.first] = t;

    Session s(api);
    DbTable table = nullptr;
    ASSERT_EQ(s.Open(folder + "TERMS.DAT", table), kDbOk);
    DbRecBuf buffer = nullptr;
    ASSERT_EQ(api.RecBufOpen(table, &buffer), kDbOk);
    // The seed is fixed and the generator's sequence is set by the C++ standard, so each run makes
    // the same changes in the same order.
    std::mt19937 rng(12);
    for (int round = 0; round < 400; ++round) {
        // The remainder needs a model that is not empty. The size check before a delete keeps the
        // last entry, so there is one to pick in each round.
        auto it = std::next(model.begin(), static_cast<long>(rng() % model.size()));
        // A copy, not a reference: erase(it) below destroys the map's string, and the check after
        // the delete still needs the key.
        std::string key = it->first;
        // Both branches act on the current entry: one reads its record to add a key to it, the
        // other deletes it.
        ASSERT_EQ(api.FldFind(table, key.data(), static_cast<uint16_t>(key.size()), 0), kDbOk) << key;
        if (rng() % 2) {
            ASSERT_EQ(api.RecGet(table, buffer), kDbOk);
            // The round number makes each alias new, and the letter keeps it apart from the t
            // keys. The longest, a399, has 4 of the 8 bytes.
            std::string alias = "a" + std::to_string(round);
            ASSERT_EQ(api.FldPut(buffer, 0, static_cast<uint16_t>(alias.size()), alias.data()), kDbOk);
            ASSERT_EQ(api.RecInsert(table, buffer), kDbOk);
            // The alias maps to the record's own terms, not to itself. If a3 was added for t5 and
            // a9 later for a3, both stand for the record whose left term is t5.
            model[alias] = it->second;
        } else if (model.size() > 1) {
            ASSERT_EQ(api.RecDelete(table), kDbOk);
            model.erase(it);
            // The deleted key must now miss. Its record may still be reached through another key,
            // which the walk below checks.
            EXPECT_EQ(api.FldFind(table, key.data(), static_cast<uint16_t>(key.size()), 0), 1034);
        }
    }
    int32_t count = 0;
    EXPECT_EQ(api.TblNRecs(table, &count), kDbOk);
    // The count is of index entries, so a record with three keys counts three times, as it does in
    // the model.
    EXPECT_EQ(count, static_cast<int32_t>(model.size()));
    auto expected = model.begin();
    // The model is a sorted map, so its iterator moves in step with the driver's walk. An entry
    // too many stops at the ASSERT_NE before end() is read; one too few leaves expected short of
    // end() after the loop.
    for (DbStatus st = api.RecFirst(table); st == kDbOk; st = api.RecNext(table), ++expected) {
        ASSERT_NE(expected, model.end());
        ASSERT_EQ(api.RecGet(table, buffer), kDbOk);
        // The record's left term is compared, not the key. For an alias the two differ, which is
        // why the key is only printed.
        EXPECT_EQ(Field(api, table, buffer, 0), expected->second.first) << expected->first;
        EXPECT_EQ(Field(api, table, buffer, 1), expected->second.second) << expected->first;
    }
    EXPECT_EQ(expected, model.end());
    // The walk follows the order of the entries; these lookups also go down to each key by value,
    // so an entry that can be walked to but not found would show.
    for (const auto& [key, record] : model) {
        ASSERT_EQ(api.FldFind(table, key.data(), static_cast<uint16_t>(key.size()), 0), kDbOk) << key;
        ASSERT_EQ(api.RecGet(table, buffer), kDbOk);
        EXPECT_EQ(Field(api, table, buffer, 1), record.second);
    }
    EXPECT_EQ(api.RecBufClose(buffer), kDbOk);
    EXPECT_EQ(api.TblClose(table), kDbOk);
}

// A path of up to 163 characters opens (its index name is made in the driver's own buffer); a
// longer one is refused, and refused opens keep no file numbers.
TEST_F(Isambridge, OverlongPathIsRefused) {
    std::string folder = dbtest::Folder("long");
    // With a folder of 20 characters, 163 - 20 - 4 = 139 letters are added, and 20 + 139 + 4 =
    // 163. The second name gets one letter more.
    std::string fits = folder + std::string(163 - folder.size() - 4, 'b') + ".DAT";
    std::string tooLong = folder + std::string(164 - folder.size() - 4, 'c') + ".DAT";
    ASSERT_EQ(fits.size(), 163u);
    dbtest::MakeDictionary(fits, 8, 30, kTerms);
    // The file with the long name does exist, so the refusal below comes from the length of its
    // path and not from a failed lookup.
    dbtest::MakeDictionary(tooLong, 8, 30, kTerms);
    Session s(api);
    DbTable table = nullptr;
    // Forty refusals are more than the 16 tables opened next on the same session. If each refusal
    // kept a file number, those opens would run out.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(s.Open(tooLong, table), 1027);
    std::vector<DbTable> tables(16);
    for (DbTable& t : tables)
        ASSERT_EQ(s.Open(fits, t), kDbOk);
    for (DbTable t : tables)
        EXPECT_EQ(api.TblClose(t), kDbOk);
}

// Replaces bytes in place. Opening for both input and output neither truncates nor creates the
// file, so its length and the rest of its content stay as they were.
void Overwrite(const std::string& systemPath, long offset, const std::string& bytes) {
    std::fstream f(standin::HostPath(systemPath), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The size must be below the file's present length, because resize_file would otherwise extend the
// file instead of cutting it.
void Cut(const std::string& systemPath, uintmax_t size) {
    std::filesystem::resize_file(standin::HostPath(systemPath), size);
}

TEST_F(Isambridge, DamagedFilesAreRefused) {
    struct Case {
        const char* what;
        DbStatus expected;
        std::function<void(const std::string& folder)> damage;
    };
    // The status tells which file was refused: 1027 where the index is damaged, 1035 where the
    // data file is. Each case harms one file only, so the two cannot be confused.
    const Case cases[] = {
        {"index cut short", 1027, [](const std::string& f) { Cut(f + "TERMS.DAX", 3000); }},
        {"index header changed", 1027, [](const std::string& f) { Overwrite(f + "TERMS.DAX", 0, "JUNK"); }},
        {"index missing", 1027, [](const std::string& f) { DeleteFileA((f + "TERMS.DAX").c_str()); }},
        {"data cut short", 1035, [](const std::string& f) { Cut(f + "TERMS.DAT", 530); }},
        {"data header changed", 1035, [](const std::string& f) { Overwrite(f + "TERMS.DAT", 2, "XY"); }},
        {"records shorter than the key", 1035,
         [](const std::string& f) {
             DeleteFileA((f + "TERMS.DAT").c_str());
             // The other dictionary is made in a folder of its own, so that its index does not
             // replace the one under test. What results is 6-byte records beside an index of
             // 8-byte keys.
             std::string other = dbtest::Folder("short-records");
             dbtest::MakeDictionary(other + "TERMS.DAT", 4, 6, kTerms);
             CopyFileA((other + "TERMS.DAT").c_str(), (f + "TERMS.DAT").c_str(), FALSE);
         }},
        {"an index where the data should be", 1035,
         [](const std::string& f) {
             // The index itself stays whole, so it is the data file that must be turned down.
             CopyFileA((f + "TERMS.DAX").c_str(), (f + "TERMS.DAT").c_str(), FALSE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = dbtest::Folder("damaged");
        // Writes both files again for each case, so the damage done by one does not carry over to
        // the next.
        dbtest::MakeDictionary(folder + "TERMS.DAT", 8, 30, kTerms);
        c.damage(folder);
        Session s(api);
        DbTable table = nullptr;
        EXPECT_EQ(s.Open(folder + "TERMS.DAT", table), c.expected);
    }
}

} // namespace
