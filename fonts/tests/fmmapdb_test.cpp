/*
 * Exercises font substitution from the bottom up: name keys and hashes, style codes,
 * classification penalties, nearest-match search, record lists, and finally request lists and the
 * map database. A classification is ten digits; the penalty between two of them decides which
 * installed font stands in for a missing one. Names are also tried against remembered mappings,
 * aliases and a built-in list. Lists and databases are created, filled, read and then freed by
 * each test, and a request list must be resolved before its results are read.
 */
#include "fontmap.h"
#include "fonts_test.h"
#include "suite_test.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Digits = std::array<uint8_t, 10>;

// Takes the digits by value, so the shared base array stays as it was. Each pair is an index from
// 0 to 9 and its new value: {3, 7} turns the fourth digit of latin from 5 into 7.
Digits With(Digits d, std::initializer_list<std::pair<int, int>> changes) {
    for (auto [i, v] : changes)
        d[i] = uint8_t(v);
    return d;
}

} // namespace

TEST(FMmapdb, NamesDifferingInBlanksHyphensAndCaseShareKeyAndSlot) {
    char a[64], b[64];
    FMNormalizeName("Times New-Roman", a, sizeof a);
    FMNormalizeName("timesnew roman", b, sizeof b);
    EXPECT_STREQ(a, "TIMESNEWROMAN");
    EXPECT_STREQ(a, b);
    EXPECT_EQ(FMNameHash(a) % 97, FMNameHash(b) % 97);
    EXPECT_EQ(FMNameHash(""), 0);
    // h = (h >> 3) + (h << 5) + c in 16 bits, characters signed.
    EXPECT_EQ(FMNameHash("AB"), uint16_t((65 << 5) + 8 + 66));
    // Read as signed, 0xE9 is -23, which wraps to 65513 in 16 bits; read as unsigned it would hash
    // to 233.
    EXPECT_EQ(FMNameHash("\xE9"), uint16_t(-23));
}

TEST(FMmapdb, StyleCodesRoundTrip) {
    // The low part of a code is weight / 100 + 1, so 400 gives 5 and 900 gives 10; 0x20 marks
    // italic and 0x40 technology 1. No style bit, or bits 4 and 6 together, gives the code for
    // 400.
    struct Case {
        uint32_t style;
        int technology;
        uint16_t code;
        uint32_t back;
    } cases[] = {
        {1u << 0, 1, 2 | 0x40, 1u << 0},          {1u << 6, 0, 5, 1u << 6},
        {1u << 13, 1, 8 | 0x20 | 0x40, 1u << 13}, {1u << 16, 0, 10, 1u << 16},
        {(1u << 4) | (1u << 6), 0, 5, 1u << 6},   {0, 0, 5, 1u << 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FMStyleCode(c.style, c.technology), c.code) << std::hex << c.style;
        // The second argument supplies the top byte, which must survive, while its weight bits are
        // replaced by those of the code.
        EXPECT_EQ(FMStyleFromCode(c.code, 0xFF000000u | c.style), 0xFF000000u | c.back)
            << std::hex << c.style;
    }
    EXPECT_EQ(FMStyleFromCode(1, 0), 1u << 6); // unknown classes read as 400
}

TEST_F(FontsTest, StyleSuffixesAreCutOff) {
    struct Case {
        const char* name;
        const char* face;
        int weightClass, italic, found;
    } cases[] = {{"Futura Bold Italic", "Futura", 8, 1, 1},
                 {"Futura Bold", "Futura", 8, 0, 1},
                 {"Futura Black Italic", "Futura", 10, 1, 1},
                 {"Futura", "Futura", -1, -1, 0}};
    for (const Case& c : cases) {
        // The suffix is cut off in place, so the literal is copied into a writable buffer first.
        char name[64];
        std::strcpy(name, c.name);
        // Both stay at -1 when no suffix is found; a plain "Bold" sets italic to 0.
        int wc = -1, it = -1;
        EXPECT_EQ(FMParseStyleSuffix(name, &wc, &it), c.found) << c.name;
        EXPECT_STREQ(name, c.face);
        EXPECT_EQ(wc, c.weightClass) << c.name;
        EXPECT_EQ(it, c.italic) << c.name;
    }
    // Classes 11 and 0 lie outside the 2 to 10 used by the style codes above, yet still give a
    // text number.
    EXPECT_EQ(FMStyleTextOfClass(11, 1), 27945u);
    EXPECT_EQ(FMStyleTextOfClass(0, 0), 27928u);
}

TEST(FMmapdb, PenaltiesFollowTheFamilyPairEntries) {
    int size = 0;
    const uint8_t* db = FMPenaltyDatabase(&size);
    ASSERT_EQ(size, 2374);
    EXPECT_EQ(db[4], 6);
    // Each pair is scored twice. The limited context gives -1 once the total passes 30; the open
    // one returns the total itself, and -1 only where the pair cannot be compared at all.
    FontMatchContext limited, open;
    ASSERT_EQ(FMMatchContextInit(&limited), 1);
    ASSERT_EQ(FMMatchContextInit(&open), 1);
    open.noLimit = 1;
    EXPECT_EQ(limited.limit, 30);

    const Digits latin = {2, 2, 5, 5, 3, 2, 2, 3, 2, 2};
    const Digits script = {6, 3, 5, 5, 4, 2, 2, 3, 2, 2};
    const Digits latinForScript = {2, 3, 5, 5, 4, 2, 2, 3, 2, 2};
    // Family is the first digit of the candidate, not of the wanted font, as the mapped pairs
    // show. Penalties add up: weight 18 and serif 21 make 39, over the limit although each passes
    // alone. A candidate digit of 0 costs nothing here. Where a family pair has no entry,
    // identical digits score 0, unless one of them is 1, and differing digits do not match.
    struct Case {
        const char* what;
        Digits wanted, candidate;
        int family, limited, open;
    } cases[] = {
        {"equal", latin, latin, 2, 0, 0},
        {"weight triangle", latin, With(latin, {{3, 7}}), 2, 18, 18},
        {"serif triangle", latin, With(latin, {{1, 5}}), 2, 21, 21},
        {"sum over limit", latin, With(latin, {{1, 5}, {3, 7}}), 2, -1, 39},
        {"contrast difference", latin, With(latin, {{4, 8}}), 2, 25, 25},
        {"any", latin, With(latin, {{2, 0}}), 2, 0, 0},
        {"no fit", latin, With(latin, {{2, 1}}), 2, -1, 80},
        {"beyond the highest value", latin, With(latin, {{9, 8}}), 2, -1, -1},
        {"family differs from the given one", latin, latin, 3, -1, -1},
        {"family out of range", With(latin, {{0, 1}}), With(latin, {{0, 1}}), 1, -1, -1},
        {"mapped digits", script, latinForScript, 2, 22, 22},
        {"mapped digits, reversed pair", latinForScript, script, 6, 22, 22},
        {"no entry, equal", With(latin, {{0, 7}}), With(latin, {{0, 7}}), 7, 0, 0},
        {"no entry, a no-fit digit", With(latin, {{0, 7}, {5, 1}}), With(latin, {{0, 7}, {5, 1}}), 7, -1, -1},
        {"no entry, differing", With(latin, {{0, 7}}), With(latin, {{0, 7}, {5, 3}}), 7, -1, -1},
        {"stepped", With(latin, {{0, 3}}), With(latin, {{0, 3}, {1, 5}}), 3, -1, 40},
        {"stepped, two apart", With(latin, {{0, 3}}), With(latin, {{0, 3}, {2, 3}}), 3, 20, 20},
        {"no-fit table", With(latin, {{0, 4}}), With(latin, {{0, 4}, {1, 1}}), 4, -1, 50},
        {"no-fit table triangle", With(latin, {{0, 4}}), With(latin, {{0, 4}, {1, 4}}), 4, 10, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FMClassificationPenalty(&limited, c.wanted.data(), c.candidate.data(), c.family), c.limited)
            << c.what;
        EXPECT_EQ(FMClassificationPenalty(&open, c.wanted.data(), c.candidate.data(), c.family), c.open)
            << c.what;
    }
}

TEST(FMmapdb, NearestClassificationPrefersLaterEqualsAndStopsAtZero) {
    FontMatchContext context;
    FMMatchContextInit(&context);
    const Digits latin = {2, 2, 5, 5, 3, 2, 2, 3, 2, 2};
    // The search takes rows of ten bytes in one block, so the arrays are copied in.
    uint8_t candidates[5][10];
    const Digits list[5] = {With(latin, {{3, 7}}), With(latin, {{1, 5}}), With(latin, {{3, 3}}), latin,
                            latin};
    for (int i = 0; i < 5; i++)
        std::memcpy(candidates[i], list[i].data(), 10);
    int penalty = -2;
    // Candidates 0 and 2 both cost 18 and candidate 1 costs 21; on a tie the later one wins.
    EXPECT_EQ(FMFindNearestClassification(&context, latin.data(), candidates, 3, &penalty), 2);
    EXPECT_EQ(penalty, 18);
    // Candidates 3 and 4 are both exact, but the search ends at the first penalty of 0, so here
    // the earlier one is returned.
    EXPECT_EQ(FMFindNearestClassification(&context, latin.data(), candidates, 5, &penalty), 3);
    EXPECT_EQ(penalty, 0);
    EXPECT_EQ(context.limit, 30); // restored
    const Digits distant = With(latin, {{1, 5}, {3, 7}});
    std::memcpy(candidates[0], distant.data(), 10);
    // The only candidate costs 18 + 21 = 39, above the limit of 30, so there is no match.
    EXPECT_EQ(FMFindNearestClassification(&context, latin.data(), candidates, 1, &penalty), -1);
}

TEST(FMmapdb, RecordListsHoldAtMost1024Records) {
    // Memory is set up before the list is created and shut down only after it is freed.
    ASSERT_EQ(MemInit(), 1);
    FontRecordList* list = FMRecordListCreate(1, 128, 256);
    ASSERT_NE(list, nullptr);
    // As large as the record size given to the list, 128 bytes.
    char record[128] = {};
    for (int i = 0; i < kListMaxRecords; i++) {
        std::snprintf(record, sizeof record, "name %d", i);
        int index = -1;
        ASSERT_EQ(FMRecordListAppend(list, record, &index), 0) << i;
        ASSERT_EQ(index, i);
    }
    // The index pointer may be null. A full list refuses the record and its count stays at 1024.
    EXPECT_EQ(FMRecordListAppend(list, record, nullptr), kListFull);
    EXPECT_EQ(FMRecordListCount(list), 1024);
    EXPECT_STREQ(static_cast<char*>(FMRecordListAt(list, 700)), "name 700");
    EXPECT_EQ(FMRecordListAt(list, 1024), nullptr);
    EXPECT_EQ(FMRecordListModified(list), 1);
    FMRecordListFree(list);
    MemTerm();
}

TEST(FMmapdb, ClassificationComesFromTablesOfVersionZeroOrOne) {
    uint8_t digits[10] = {};
    // DejaVu's table is version 1: read. The Liberation faces carry version 3: not read.
    EXPECT_EQ(FMReadFontClassification("DejaVu Sans", 5, 0, digits), 1);
    EXPECT_EQ(digits[0], 2); // a Latin text face
    EXPECT_EQ(FMReadFontClassification("Arial", 5, 0, digits), 0);
    EXPECT_EQ(FMReadFontClassification("No Such Face", 5, 0, digits), 0);
}

TEST_F(FontsTest, MissingFontsMapToTheNearestInstalledClassification) {
    int dejavu = IndexOf("DejaVu Sans");
    ASSERT_GE(dejavu, 0);
    uint8_t bold[10] = {};
    const uint32_t boldStyle = 1u << 12;
    // Style bit 12 is 700 upright, the same face as weight class 8 in the direct read below, so
    // both must give the same digits.
    ASSERT_EQ(FMGetFontClassification(dejavu, boldStyle, bold), 10);
    uint8_t direct[10] = {};
    ASSERT_EQ(FMReadFontClassification("DejaVu Sans", 8, 0, direct), 1);
    EXPECT_EQ(std::memcmp(bold, direct, 10), 0);

    FontRequestList* list = FMFontRequestListCreate();
    // These are DejaVu Sans Bold's own digits, so that face is an exact match. Each add returns
    // the position of the new request, which the reads below use.
    EXPECT_EQ(FMFontRequestListAdd(list, "Missing Sans", nullptr, bold), 0);
    EXPECT_EQ(FMFontRequestListAdd(list, "Helvetica", nullptr, nullptr), 1);
    // Ten zeros say that the font has no classification, whereas a null pointer has the name
    // looked up in the built-in list.
    const uint8_t unclassified[10] = {};
    EXPECT_EQ(FMFontRequestListAdd(list, "Nothing Like It", nullptr, unclassified), 2);
    EXPECT_EQ(FMFontRequestListAdd(list, "Helv", nullptr, unclassified), 3);    // remembered mapping
    EXPECT_EQ(FMFontRequestListAdd(list, "Tms Rmn", nullptr, unclassified), 4); // alias of "Helv"
    // Results can be read only after this step. A read then returns 1 for a real match and 0 when
    // the default substitute was used.
    ASSERT_EQ(FMFontRequestListResolve(list, 1, nullptr), 0);
    int index = -1;
    uint32_t style = 0;
    EXPECT_EQ(FMFontRequestListGet(list, 0, &index, &style), 1);
    EXPECT_EQ(index, dejavu);
    EXPECT_EQ(FMFontRequestListGet(list, 1, &index, &style), 1); // classified by the built-in list
    EXPECT_GE(index, 0);
    // Nothing near within the limit of 30: the table's default substitute.
    EXPECT_EQ(FMFontRequestListGet(list, 2, &index, &style), 0);
    EXPECT_EQ(index, IndexOf("DejaVu Serif"));
    // Unstyled names GDI does not list keep their own style (none), whatever the substitute's.
    for (int i : {3, 4}) {
        EXPECT_EQ(FMFontRequestListGet(list, i, &index, &style), 1) << i;
        EXPECT_EQ(index, IndexOf("Arial")) << i;
        EXPECT_EQ(style, 0u) << i;
    }
    FMFontRequestListFree(list);
}

// A database on a new table writes it from the resources; map lists take tagged fields, give
// them back and hold at most 1024 records; names are classified by the built-in list.
TEST_F(FontsTest, MapListsAndClassificationsOfTheDatabase) {
    std::string path = suite_test::MakeTempFolder("fmmaplist") + "/map.tbl";
    FontMapDb* db = nullptr;
    ASSERT_EQ(FMMapDbCreate(&db, path.c_str(), 0), 0);
    // A second table object reads the file back, so the counts come from disk and not from the
    // database's memory.
    FontMapTable* onDisk = FMMapTableCreate();
    ASSERT_EQ(FMMapTableRead(onDisk, path.c_str()), 1);
    EXPECT_EQ(FMMapTableMappingCount(onDisk), 1);
    EXPECT_EQ(FMMapTableAliasCount(onDisk), 1);
    FMMapTableFree(onDisk);

    const uint8_t sansRegular[10] = {2, 11, 6, 4, 2, 2, 2, 2, 2, 4},
                  sansBold[10] = {2, 11, 7, 4, 2, 2, 2, 2, 2, 4};
    const uint8_t given[10] = {2, 2, 6, 3, 5, 4, 5, 2, 3, 4};
    // Starts as null; an add creates the list. The arguments are variadic, so each tag needs a
    // value of the type it expects and kMapTagEnd has to close the call.
    FontRecordList* list = nullptr;
    EXPECT_EQ(FMMapListAdd(db, &list, kMapTagEnd), kMapEmptyArguments);
    EXPECT_EQ(FMMapListAdd(db, &list, kMapTagName, "Helvetica", kMapTagValue, 7, kMapTagEnd), 0);
    EXPECT_EQ(FMMapListAdd(db, &list, kMapTagName, "Own", kMapTagClassification, given, kMapTagValue, 8,
                           kMapTagEnd),
              0);
    // A refused add leaves no record behind: "Helvetica" and "Own" stay at 0 and 1, and index 2 is
    // still out of range below.
    EXPECT_EQ(FMMapListAdd(db, &list, 99, 0, kMapTagEnd), kMapUnknownTag);
    EXPECT_EQ(FMMapListAdd(nullptr, &list, kMapTagValue, 1, kMapTagEnd), kMapFailure);

    char name[64] = {};
    uint8_t digits[10] = {};
    int32_t value = 0, substitute = 0;
    uint8_t mark = 0;
    // Reading takes a pointer after each tag. Mark and substitute were never given, so 1 and -1
    // are their starting values.
    EXPECT_EQ(FMMapListGet(db, list, 0, kMapTagName, name, kMapTagClassification, digits, kMapTagValue,
                           &value, kMapTagMark, &mark, kMapTagSubstitute, &substitute, kMapTagEnd),
              1);
    EXPECT_STREQ(name, "Helvetica");
    EXPECT_EQ(std::memcmp(digits, sansRegular, 10), 0); // from the built-in list
    EXPECT_EQ(value, 7);
    EXPECT_EQ(mark, 1);
    EXPECT_EQ(substitute, -1);
    // The return value tells whether more records follow, so the last one gives -1 with its digits
    // filled in. An unknown tag or a bad index gives -1 as well.
    EXPECT_EQ(FMMapListGet(db, list, 1, kMapTagClassification, digits, kMapTagEnd), -1); // the last one
    EXPECT_EQ(std::memcmp(digits, given, 10), 0);
    EXPECT_EQ(FMMapListGet(db, list, 0, 99, &value, kMapTagEnd), -1);
    EXPECT_EQ(FMMapListGet(db, list, 2, kMapTagValue, &value, kMapTagEnd), -1);

    // Two records are already in, so this fills positions 2 to 1023.
    for (int i = 2; i < 1024; i++)
        ASSERT_EQ(FMMapListAdd(db, &list, kMapTagName, "Many", kMapTagClassification, given, kMapTagEnd), 0)
            << i;
    EXPECT_EQ(FMMapListAdd(db, &list, kMapTagName, "One Too Many", kMapTagClassification, given, kMapTagEnd),
              kListFull);
    EXPECT_EQ(FMMapListFree(db, list), 0);

    // The result is the number of digits written, 10, or 0 when the name is not found. The same
    // name is found with 2 as the second argument but not with 1.
    EXPECT_EQ(FMMapDbGetClassification(db, 2, "Liberation Sans Bold", digits), 10);
    EXPECT_EQ(std::memcmp(digits, sansBold, 10), 0);
    // Case, blanks and hyphens drop out of the key, so this spelling reaches the same entry.
    EXPECT_EQ(FMMapDbGetClassification(db, 2, "liberation-sans bold", digits), 10); // by key
    EXPECT_EQ(FMMapDbGetClassification(db, 2, "Nothing Of The Kind", digits), 0);
    EXPECT_EQ(FMMapDbGetClassification(db, 1, "Liberation Sans Bold", digits), 0);
    EXPECT_EQ(FMMapDbDestroy(db, kMapSaveChanged), 0);
    EXPECT_EQ(FMMapDbDestroy(nullptr, kMapSaveChanged), kMapFailure);

    // Without a path the table lives in the Windows folder.
    ASSERT_EQ(FMMapDbCreate(&db, nullptr, 0), 0);
    char windows[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryA(windows, sizeof windows), 0u);
    std::string table = std::string(windows) + "\\ZELTAMAP.TBL";
    // Checked while the database is still open, so the file must come from creating it and not
    // from the save on destroy.
    EXPECT_NE(GetFileAttributesA(table.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(FMMapDbDestroy(db, kMapSaveAlways), 0);
}
