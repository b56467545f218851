/*
 * Checks the in-memory reference tables of a picture and the index chunks that store their
 * offsets. The first tests fill tables and check the ids, the matching of equal records and the
 * growth of storage. Later ones write page, layer, procedure, font and master indexes into a small
 * form through WriteForm, read them back with KvxInputStream and compare them with what went in.
 * Damaged or mismatched input has to come back as a status code. The outline tests share a
 * fixture, since an outline's key is made of ids from several smaller tables.
 */
#include "kvxrefs.h"
#include "kvxtest.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>

namespace {

struct Word {
    int32_t value;
};

// The reserved word gets a nonzero value, so a table that stored it as given would show up: the
// colour test expects 0 there afterwards.
ColorRecord Colour(uint16_t model, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    ColorRecord colour{};
    colour.model = model;
    colour.paletteKind = 1;
    colour.reserved = 0xDEAD;
    colour.value[0] = a;
    colour.value[1] = b;
    colour.value[2] = c;
    colour.value[3] = d;
    return colour;
}

// The form's bytes after a chunk's header at `at`, as 16-bit little-endian words.
int Word16(const std::vector<uint8_t>& f, size_t at) {
    // The shift binds tighter than the or, so the second byte becomes the high half. The cast
    // brings the sign back, FF FF giving -1. The caller must keep at + 1 inside the form, as
    // nothing here checks it.
    return static_cast<int16_t>(f[at] | f[at + 1] << 8);
}

} // namespace

TEST(KvxRefArray, GrowsFromEightToSixteenAndReservesZeroedElements) {
    KvxRefArray<Word> table;
    // Append answers the element's id, which counts from 1, while Get further down takes an index
    // from 0. Eight elements fill the first allocation exactly, so the ninth has to grow it.
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(table.Append({i}), i);
    EXPECT_EQ(table.Capacity(), 8);
    EXPECT_EQ(table.Append({9}), 9);
    EXPECT_EQ(table.Capacity(), 16);
    EXPECT_EQ(table.ById(9)->value, 9);
    EXPECT_EQ(table.FindOrAdd({4}), 4);
    EXPECT_EQ(table.Count(), 9);

    KvxRefArray<Word> reserved;
    int index = -1;
    // Index 20 in an empty array needs 21 elements, and here the capacity becomes exactly 21
    // instead of doubling from 8. Index 21 is then the first past the end and gives null.
    Word* w = reserved.Reserve(20, &index);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(index, 20);
    EXPECT_EQ(reserved.Count(), 21);
    EXPECT_EQ(reserved.Capacity(), 21);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(reserved.Get(i)->value, 0);
    EXPECT_EQ(reserved.Get(21), nullptr);
    EXPECT_EQ(reserved.Reserve(kKvxMaxElements), nullptr); // ids are 16-bit
}

TEST(KvxColorTable, KeysIgnoreUnusedBytesAndFullChunksAreSearchedSorted) {
    KvxColorTable colours;
    // An RGB colour ignores its fourth byte; model 4 keeps three bytes, 9 one, others none.
    EXPECT_EQ(colours.FindOrAdd(Colour(5, 10, 20, 30, 1)), 1);
    EXPECT_EQ(colours.FindOrAdd(Colour(5, 10, 20, 30, 2)), 1);
    EXPECT_EQ(colours.FindOrAdd(Colour(2, 10, 20, 30, 1)), 2);
    EXPECT_EQ(colours.FindOrAdd(Colour(2, 10, 20, 30, 2)), 3); // CMYK keeps all four
    EXPECT_EQ(colours.FindOrAdd(Colour(9, 7, 1, 1, 1)), 4);
    EXPECT_EQ(colours.FindOrAdd(Colour(9, 7, 2, 2, 2)), 4);
    EXPECT_EQ(colours.FindOrAdd(Colour(40, 1, 2, 3, 4)), 5);
    EXPECT_EQ(colours.FindOrAdd(Colour(40, 9, 9, 9, 9)), 5);
    // The colour came in with 0xDEAD as reserved and 1 as its fourth byte. Both read 0, so the
    // table holds the reduced key and not the record as given.
    EXPECT_EQ(colours.ById(1)->reserved, 0u);
    EXPECT_EQ(colours.ById(1)->value[3], 0);

    // Fill the first chunk in an order that is not sorted, then open a second one.
    for (int i = colours.Count(); i < 32; ++i)
        EXPECT_EQ(colours.FindOrAdd(Colour(2, static_cast<uint8_t>(200 - i), 0, static_cast<uint8_t>(i), 0)),
                  i + 1);
    // The loop ran i from 5 to 31, so the first bytes fell from 195 to 169 while the ids rose.
    // With 32 elements the first chunk is exactly full, and the next new colour opens the second
    // with id 33.
    EXPECT_EQ(colours.ChunkCount(), 1);
    EXPECT_EQ(colours.FindOrAdd(Colour(2, 1, 1, 1, 1)), 33);
    EXPECT_EQ(colours.ChunkCount(), 2);
    // Every colour of the full chunk keeps its first id.
    EXPECT_EQ(colours.FindOrAdd(Colour(5, 10, 20, 30, 9)), 1);
    EXPECT_EQ(colours.FindOrAdd(Colour(9, 7, 0, 0, 0)), 4);
    // The same 27 colours again. A sorted search must still answer the id given at insertion, such
    // as 6 for i = 5, and not the place in sorted order.
    for (int i = 5; i < 32; ++i)
        EXPECT_EQ(colours.FindOrAdd(Colour(2, static_cast<uint8_t>(200 - i), 0, static_cast<uint8_t>(i), 0)),
                  i + 1);
    EXPECT_EQ(colours.FindOrAdd(Colour(2, 1, 1, 1, 1)), 33);
    EXPECT_EQ(colours.Count(), 33);

    // Records read back arrive in any order.
    KvxColorTable read;
    // Storing id 40 first makes the table 40 long at once, so the lower ids that follow fill gaps
    // and leave the count alone. The result 0 means stored; id 0 is refused with 201, as ids start
    // at 1.
    EXPECT_EQ(read.SetById(40, Colour(5, 1, 2, 3, 0)), 0);
    EXPECT_EQ(read.ById(40)->value[2], 3);
    EXPECT_EQ(read.ById(1), nullptr); // not arrived yet
    for (int id = 1; id < 40; ++id)
        EXPECT_EQ(read.SetById(id, Colour(2, 0, 0, 0, static_cast<uint8_t>(id))), 0);
    EXPECT_EQ(read.Count(), 40);
    EXPECT_EQ(read.ById(33)->value[3], 33);
    EXPECT_EQ(read.SetById(0, Colour(5, 1, 2, 3, 0)), 201);
}

// Keys added one by one are found by hash; the answers are those of the chunk search, which
// takes over once records are stored by id (a file's, possibly twice, or with zero records in a gap).
TEST(KvxRefMap, FindOrAddAnswersAsTheChunkSearch) {
    using Key = std::array<uint8_t, 12>;
    // A fixed seed gives the same keys on each run, so a failure printed with its i can be
    // repeated.
    std::mt19937 rng(7);
    // At most three of the twelve bytes are set, to values below 16, so keys repeat and many
    // differ in few bytes. Two picks may hit the same byte, and a picked value may be 0.
    auto randomKey = [&] {
        Key key{};
        for (int i = 0; i < 3; ++i)
            key[static_cast<size_t>(rng() % 12)] = static_cast<uint8_t>(rng() % 16);
        return key;
    };
    KvxRefMap<Key> added;
    std::map<Key, int> model;
    for (int i = 0; i < 20000 && added.Count() < 3000; ++i) {
        const Key key = randomKey();
        // The id offered is the map's size before the insert plus one, so the first key gets 1.
        // For a known key emplace changes nothing and hands back the old entry, whose id the table
        // must repeat.
        auto known = model.emplace(key, static_cast<int>(model.size()) + 1).first;
        ASSERT_EQ(added.FindOrAdd(key), known->second) << i;
        ASSERT_EQ(added.Search(key), known->second) << i;
    }
    EXPECT_GT(added.ChunkCount(), 50);

    KvxRefMap<Key> read;
    Key twice{};
    twice[0] = 9;
    ASSERT_EQ(read.SetById(40, twice), 0); // the ids before it wait as zero records
    ASSERT_EQ(read.SetById(3, twice), 0);
    // The same bytes now sit under ids 3 and 40. FindOrAdd must agree with Search, and the answer
    // is 40, so the lowest id does not win here.
    EXPECT_EQ(read.FindOrAdd(twice), read.Search(twice));
    EXPECT_EQ(read.FindOrAdd(twice), 40);
    // A zero key equals the records waiting in the gap, so one of their ids comes back and nothing
    // is added. The fresh key matches no record and goes to the end as 41.
    EXPECT_LT(read.FindOrAdd(Key{}), 40);
    Key fresh{};
    fresh[11] = 1;
    EXPECT_EQ(read.FindOrAdd(fresh), 41);
    EXPECT_EQ(read.FindOrAdd(fresh), 41);
}

TEST(KvxPageTable, LayersAndTheirIndexRoundTrip) {
    KvxPageTable pages;
    // Index -1 appends, and the result is the new page's id. The second argument is the offset
    // that GetPageOffset gives back later.
    EXPECT_EQ(pages.AddPageAt(-1, 100), 1);
    EXPECT_EQ(pages.AddPageAt(-1, 200), 2);
    EXPECT_EQ(pages.AddLayer(2, "Drawing", 210), 1);
    EXPECT_EQ(pages.AddLayer(2, "", 220), 2);
    EXPECT_EQ(pages.AddLayer(2, "Drawing", 230), -1); // names are unique within a page
    EXPECT_EQ(pages.AddLayer(1, "Drawing", 110), 1);
    EXPECT_EQ(pages.AddLayer(3, "x", 0), -1);
    pages.Layer(2, 1)->listOffset = 0x55;
    // 1 tells that the offset was taken. The second call gives 0 and leaves 500 in place.
    EXPECT_EQ(pages.SetLayerIndexOffsetOnce(2, 500), 1);
    EXPECT_EQ(pages.SetLayerIndexOffsetOnce(2, 600), 0);
    EXPECT_EQ(pages.GetLayerIndexOffset(2), 500);
    pages.Page(1)->fourthWord = 77;
    pages.Page(1)->listOffset = 88;

    for (int code : {2, 4}) {
        SCOPED_TRACE(code);
        int32_t layers = -1, index = -1;
        std::vector<uint8_t> form = WriteForm(code, [&](KvxOutputStream& out) {
            layers = KvxWriteLayerIndex(&out, pages, 2);
            index = KvxWritePageIndex(&out, pages);
        });
        // The first chunk starts at 12, behind the form's header, and its data at 20, after 8
        // bytes of chunk header. Hence the fixed positions below: count at 20, page id at 22,
        // first record at 24.
        ASSERT_EQ(layers, 12);
        ASSERT_GT(index, layers);
        if (code == 2) {
            // A 7-character name: size 15, then 17 bytes before the next record.
            EXPECT_EQ(Word16(form, 20), 2); // layer count
            EXPECT_EQ(Word16(form, 22), 2); // page id
            EXPECT_EQ(Word16(form, 24), 15);
            EXPECT_EQ(Word16(form, 24 + 2 + 17), 10); // the nameless layer
        }
        KvxPageTable back;
        KvxInputStream in(form);
        // The page index is read first, so that page 2 exists when its layers are read into the
        // same table.
        ASSERT_EQ(KvxReadPageIndex(&in, index, &back), 0);
        ASSERT_EQ(back.Count(), 2);
        EXPECT_EQ(back.GetPageOffset(1), 100);
        EXPECT_EQ(back.Page(1)->fourthWord, 77);
        EXPECT_EQ(back.Page(1)->listOffset, 88);
        EXPECT_EQ(back.GetLayerIndexOffset(2), 500);
        ASSERT_EQ(KvxReadLayerIndex(&in, layers, &back, 2), 0);
        std::string name;
        EXPECT_EQ(back.LayerCount(2), 2);
        EXPECT_EQ(back.GetLayer(2, 1, &name), 210);
        EXPECT_EQ(name, "Drawing");
        EXPECT_EQ(back.Layer(2, 1)->listOffset, 0x55);
        // The same string is passed again, so an empty name has to overwrite the "Drawing" left by
        // the call before.
        EXPECT_EQ(back.GetLayer(2, 2, &name), 220);
        EXPECT_EQ(name, "");
        EXPECT_EQ(KvxReadLayerIndex(&in, layers, &back, 1), 350); // the index names page 2
        // Depth 0 means that the refused read, too, left the chunk it had entered.
        EXPECT_EQ(in.depth(), 0u);
    }
}

TEST(KvxIndexChunks, MasterTableAndUseListsRoundTripAndDamageIsRefused) {
    // Three of the 24 entries are nonzero. The master index stores those three and leaves the
    // zeros out, so the reader has to put them back.
    int32_t entries[24] = {};
    entries[1] = 300;
    entries[2] = 400;
    entries[22] = 32;
    std::vector<int32_t> fonts = {10, -1, 30};
    std::vector<KvxUseRecord> uses = {{1, 0, 0x12345678}, {2, 12, 7}, {3, 0, -1}};
    int32_t master = -1, table = -1, list = -1;
    std::vector<uint8_t> form = WriteForm(4, [&](KvxOutputStream& out) {
        master = KvxWriteMasterIndex(&out, entries);
        table = KvxWriteTableIndex(&out, kKvxRefFonts, fonts);
        list = KvxWriteUseList(&out, uses);
    });
    // ixmr: header 1, 24, n = 3; three 6-byte records.
    ASSERT_EQ(master, 12);
    // Byte 19 is the low byte of the big-endian chunk size: 6 header bytes and three records of 6
    // make 24. Byte 25 is the low byte of the header's third word, the count.
    EXPECT_EQ(form[16 + 3], 6 + 3 * 6);
    EXPECT_EQ(form[20 + 5], 3);

    KvxInputStream in(form);
    // Left uninitialised, so the comparison also shows that the reader sets all 24 entries, zeros
    // included.
    int32_t back[24];
    ASSERT_EQ(KvxReadMasterIndex(&in, master, back), 0);
    EXPECT_EQ(std::vector<int32_t>(back, back + 24), std::vector<int32_t>(entries, entries + 24));
    std::vector<int32_t> fontsBack;
    ASSERT_EQ(KvxReadTableIndex(&in, table, kKvxRefFonts, &fontsBack), 0);
    EXPECT_EQ(fontsBack, fonts);
    EXPECT_EQ(KvxReadTableIndex(&in, table, kKvxRefBitmaps, &fontsBack), 350); // another kind
    std::vector<KvxUseRecord> usesBack;
    ASSERT_EQ(KvxReadUseList(&in, list, &usesBack), 0);
    ASSERT_EQ(usesBack.size(), 3u);
    EXPECT_EQ(usesBack[0].value, 0x12345678);
    EXPECT_EQ(usesBack[1].second, 12);
    EXPECT_EQ(usesBack[1].value, 7);
    EXPECT_EQ(usesBack[2].value, -1);
    // Offsets to the wrong kind of chunk are refused.
    EXPECT_EQ(KvxReadUseList(&in, master, &usesBack), 350);
    EXPECT_EQ(KvxReadMasterIndex(&in, list, back), 350);

    // Counts past their chunk and record sizes smaller than their fields are refused.
    std::vector<uint8_t> bigCount = form;
    bigCount[table + 8 + 1] = 4; // 4 offsets stored, 3 there (big-endian count)
    KvxInputStream a(bigCount);
    EXPECT_EQ(KvxReadTableIndex(&a, table, kKvxRefFonts, &fontsBack), 350);
    EXPECT_EQ(a.depth(), 0u);
    std::vector<uint8_t> smallSize = form;
    // The low byte of the record size, the second word of the chunk's data. Two bytes cannot hold
    // an int32_t offset. The damage goes into a fresh copy, so the wrong count above plays no
    // part.
    smallSize[table + 8 + 3] = 2;
    KvxInputStream b(smallSize);
    EXPECT_EQ(KvxReadTableIndex(&b, table, kKvxRefFonts, &fontsBack), 350);

    KvxPageTable pages;
    pages.AddPageAt(-1, 1);
    pages.AddLayer(1, "Seven77", 5);
    std::vector<uint8_t> layers =
        WriteForm(2, [&](KvxOutputStream& out) { KvxWriteLayerIndex(&out, pages, 1); });
    // The right size for this 7-character name is 15, so 14 is one short. A size of 0 would leave
    // a reader on the same record, and -1 is stored as the bytes FF FF.
    for (int size : {14, 0, -1}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> f = layers;
        f[24] = static_cast<uint8_t>(size);
        f[25] = static_cast<uint8_t>(size >> 8);
        KvxPageTable p;
        // Page 1 has to exist and match the index, so that the 350 comes from the size and not
        // from the page.
        p.AddPageAt(-1, 1);
        KvxInputStream c(f);
        EXPECT_EQ(KvxReadLayerIndex(&c, 12, &p, 1), 350);
    }
}

namespace {

// Starts the memory manager before each test and ends it afterwards, as the arrowhead blocks are
// its handles. Google Test builds a new fixture for each test, so the three tables begin empty.
class KvxOutlines : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(MemInit()); }
    void TearDown() override { MemTerm(); }

    // Copies the text without its ending zero, so "one" makes a block of 3 bytes. The caller owns
    // the handle and frees it.
    MemHandle Block(const char* text) {
        MemHandle h = MemAlloc(1, 0, static_cast<int32_t>(std::strlen(text)));
        std::memcpy(MemLock(h, 0), text, std::strlen(text));
        MemUnlock(h);
        return h;
    }

    // The base outline: the tests change a few fields of a copy, so a new id can be traced to
    // those fields.
    static UdxOutline Solid() {
        UdxOutline o{};
        o.flags = kOutlineSolid;
        o.cap = 1;
        o.join = 2;
        o.width = 2540;
        o.aspect = 100;
        o.matrix = {1, 0, 0, 0, 1, 0};
        o.colour = Colour(5, 0, 0, 255, 0);
        o.screen.spotFunction = 3;
        o.screen.frequency = 60;
        return o;
    }

    // Outline tables get pointers to these three and add to them, so they must outlive such a
    // table. Their counts show what an outline added.
    KvxRefArray<KvxScreenKey> screens;
    KvxColorTable colours;
    KvxBlobTable arrows;
};

} // namespace

TEST_F(KvxOutlines, KeysShareSubTablesAndEmptyOutlinesAddNothing) {
    KvxOutlineTable outlines(&screens, &colours, &arrows);
    // The none flag wins over the dashed flag and over the width and colour still set. The key is
    // the same all-zero one that an empty outline gives.
    UdxOutline none = Solid();
    none.flags = kOutlineNone | kOutlineDashed;
    EXPECT_EQ(outlines.FindOrAdd(none), 1);
    EXPECT_EQ(outlines.FindOrAdd(UdxOutline{}), 1);
    EXPECT_EQ(KvxOutlineKeyIds(*outlines.ById(1)), (std::array<int16_t, 6>{}));
    EXPECT_EQ(screens.Count() + colours.Count() + arrows.Count() + outlines.pens().Count(), 0);

    UdxOutline solid = Solid();
    EXPECT_EQ(outlines.FindOrAdd(solid), 2);
    EXPECT_EQ(KvxOutlineKeyIds(*outlines.ById(2)), (std::array<int16_t, 6>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(outlines.lineStyles().ById(1)->at(1), 0x21); // join << 4 | cap

    // A dashed copy with an arrowhead differs in line style, arrowhead pair and dashes only.
    UdxOutline dashed = solid;
    dashed.flags |= kOutlineDashed;
    dashed.dashCount = 2;
    dashed.dashes[0] = 5;
    dashed.dashes[1] = 3;
    MemHandle arrow = Block("arrow path");
    dashed.endArrow = arrow;
    EXPECT_EQ(outlines.FindOrAdd(dashed), 3);
    // An id of 2 marks a record that had to be added, and 1 a record shared with the solid
    // outline.
    EXPECT_EQ(KvxOutlineKeyIds(*outlines.ById(3)), (std::array<int16_t, 6>{2, 1, 1, 2, 1, 2}));
    EXPECT_EQ(outlines.FindOrAdd(dashed), 3);
    EXPECT_EQ(arrows.Count(), 1);
    // The dashed outline was looked up twice, and each search counted a use, though one copy is
    // stored.
    EXPECT_EQ(arrows.Uses(1), 2);
    // The table keeps its own copy of the arrowhead.
    MemHandle copy = arrows.GetHandle(1);
    EXPECT_NE(copy, arrow);
    EXPECT_EQ(std::memcmp(MemLock(copy, 0), "arrow path", 10), 0);
    MemUnlock(copy);
    // The pen follows the nib transform: identity and not are two pens.
    UdxOutline turned = solid;
    turned.matrix.b = 0.5;
    EXPECT_EQ(outlines.FindOrAdd(turned), 4);
    EXPECT_EQ(outlines.pens().Count(), 2);
    MemFree(arrow);
}

// Outlines met before answer as the search of every table does, over a long run of repeats and
// near repeats; a twin whose tables were held mutably from the start searches every time.
TEST_F(KvxOutlines, RepeatedOutlinesAnswerAsTheSearches) {
    struct Tables {
        KvxRefArray<KvxScreenKey> screens;
        KvxColorTable colours;
        KvxBlobTable arrows;
        // Declared last, so it is built after the tables it points to and destroyed before them.
        KvxOutlineTable outlines{&screens, &colours, &arrows};
    };
    Tables fast, searched;
    // The returned reference is dropped. Asking for it on a non-const object is what makes this
    // twin search each time from here on.
    searched.outlines.pens();
    MemHandle arrow = Block("arrow path");
    std::mt19937 random(11);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int i = 0; i < 4000; ++i) {
        UdxOutline o = Solid();
        if (pick(10) == 0) o.flags = kOutlineNone;
        if (pick(3) == 0) {
            o.flags |= kOutlineDashed;
            // The count is 0, 1 or 2, so some outlines are flagged as dashed without a dash, and
            // some carry a length beyond their count.
            o.dashCount = static_cast<int16_t>(pick(3));
            o.dashes[0] = static_cast<int16_t>(pick(3));
            o.dashes[1] = 2;
        }
        o.cap = static_cast<uint16_t>(pick(3));
        o.join = static_cast<uint16_t>(pick(3));
        o.width = 100 + pick(3);
        o.aspect = static_cast<int16_t>(pick(2) ? 100 : 50);
        o.nibAngle = pick(2) * 45000000;
        if (pick(4) == 0) o.matrix.b = 0.5;
        o.colour = Colour(5, static_cast<uint8_t>(pick(3)), 0, 0, 0);
        o.screen.frequency = static_cast<int16_t>(60 + pick(2));
        if (pick(8) == 0) o.startArrow = arrow;
        ASSERT_EQ(fast.outlines.FindOrAdd(o), searched.outlines.FindOrAdd(o)) << i;
    }
    // Const references, so that the reads below use the const accessors and do not hand the tables
    // out mutably.
    const KvxOutlineTable &a = fast.outlines, &b = searched.outlines;
    ASSERT_EQ(a.Count(), b.Count());
    for (int id = 1; id <= a.Count(); ++id)
        EXPECT_EQ(*a.ById(id), *b.ById(id)) << id;
    EXPECT_EQ(a.lineStyles().Count(), b.lineStyles().Count());
    EXPECT_EQ(a.arrowPairs().Count(), b.arrowPairs().Count());
    EXPECT_EQ(a.pens().Count(), b.pens().Count());
    EXPECT_EQ(a.dashes().Count(), b.dashes().Count());
    EXPECT_EQ(fast.screens.Count(), searched.screens.Count());
    EXPECT_EQ(fast.colours.Count(), searched.colours.Count());
    // About one outline in eight carries the arrowhead, some 500 of the 4000, so 100 leaves wide
    // room. A shortcut that skipped the counting would still fail.
    EXPECT_GT(fast.arrows.Uses(1), 100) << "every search of an arrowhead counts a use";
    EXPECT_EQ(fast.arrows.Uses(1), searched.arrows.Uses(1));
    MemFree(arrow);
}

// A table held mutably may change what the searches answer at any time: an outline met before
// is searched again, here finding the newer of two equal line styles.
TEST_F(KvxOutlines, ATableHeldMutablyIsSearchedAgain) {
    KvxOutlineTable outlines(&screens, &colours, &arrows);
    KvxRefArray<KvxLineStyleKey>& styles = outlines.lineStyles();
    const UdxOutline solid = Solid();
    EXPECT_EQ(outlines.FindOrAdd(solid), 1);
    EXPECT_EQ(outlines.FindOrAdd(solid), 1);
    *styles.Reserve(-1) = *styles.ById(1);
    // The line before appended a copy of style 1 as style 2. The search answers the newer one, so
    // the key differs from the stored outline in its first id and becomes outline 2.
    ASSERT_EQ(outlines.FindOrAdd(solid), 2);
    EXPECT_EQ(KvxOutlineKeyIds(*outlines.ById(2))[0], 2);
}

TEST_F(KvxOutlines, BlobTableCopiesOnceAndVisitsUnwrittenBlocks) {
    MemHandle a = Block("one"), b = Block("two");
    EXPECT_EQ(arrows.FindOrAdd(a, 7), 1);
    EXPECT_EQ(arrows.FindOrAdd(b, 7), 2);
    EXPECT_EQ(arrows.FindOrAdd(a, 8), 3); // another key is another element
    EXPECT_EQ(arrows.FindOrAdd(a, 7), 1);
    EXPECT_EQ(arrows.FindOrAdd(0, 7), -1);
    int id = 0;
    MemHandle h = 0;
    for (int expected : {1, 2, 3}) {
        // Setting the offset in each turn marks the block as written. After three turns none is
        // left, and the call gives 0.
        ASSERT_EQ(arrows.NextUnwritten(&id, &h), 1);
        EXPECT_EQ(id, expected);
        EXPECT_EQ(h, arrows.GetHandle(expected));
        EXPECT_EQ(arrows.SetOffset(id, 100 * expected), 0);
    }
    EXPECT_EQ(arrows.NextUnwritten(&id, &h), 0);
    EXPECT_EQ(arrows.GetOffset(2), 200);
    EXPECT_EQ(arrows.SetOffset(4, 1), 257);
    EXPECT_EQ(arrows.GetOffset(4), -1);
    MemFree(a);
    MemFree(b);
}

TEST(KvxProcedureTable, ProceduresShareOneIdSpaceAndTheirIndexRoundTrips) {
    KvxProcedureTable procedures;
    EXPECT_EQ(procedures.FindOrAdd(kKvxRefContainer, 0x100, 0, 1), 1);
    EXPECT_EQ(procedures.FindOrAdd(kKvxRefVectorPattern, 0x100, 0, 1), 2); // another kind
    // The third argument is the identity, with 0 standing for the data value itself. So 0x200 with
    // identity 0x100 matches the first procedure, which keeps its data 0x100 and counts a second
    // use.
    EXPECT_EQ(procedures.FindOrAdd(kKvxRefContainer, 0x200, 0x100, 1), 1); // same identity
    EXPECT_EQ(procedures.FindOrAdd(kKvxRefContainer, 0x100, 0, 2), 3);     // another key
    EXPECT_EQ(procedures.ById(1)->uses, 2);
    EXPECT_EQ(procedures.ById(1)->data, 0x100u);

    int id = 0;
    uint32_t data = 0;
    ASSERT_EQ(procedures.NextUnwritten(kKvxRefVectorPattern, &id, &data), 1);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(procedures.SetOffset(2, 640), 0);
    // The walk goes by kind: procedures 1 and 3 still have no offset, but they are containers and
    // do not show up here.
    EXPECT_EQ(procedures.NextUnwritten(kKvxRefVectorPattern, &id, &data), 0);
    EXPECT_EQ(procedures.SetOffset(9, 1), 257);
    EXPECT_EQ(procedures.SetListOffset(3, 720), 0);

    // Without uses the answer is null and not an empty list, both before the first AddUse and
    // after ClearUses, so a caller must check the pointer.
    EXPECT_EQ(procedures.GetUses(1), nullptr);
    EXPECT_EQ(procedures.AddUse(1, {2, kKvxRefVectorPattern, 2}), 0);
    EXPECT_EQ(procedures.AddUse(1, {2, kKvxRefVectorPattern, 2}), 0); // kept once
    EXPECT_EQ(procedures.AddUse(1, {1, 0, 96}), 0);
    ASSERT_NE(procedures.GetUses(1), nullptr);
    EXPECT_EQ(procedures.GetUses(1)->size(), 2u);
    EXPECT_EQ(procedures.AddUse(4, {1, 0, 96}), 353);
    EXPECT_EQ(procedures.ClearUses(1), 0);
    EXPECT_EQ(procedures.GetUses(1), nullptr);

    std::vector<KvxImageIndexEntry> images = {{900, 9}, {-1, 17}};
    for (int code : {2, 4}) {
        SCOPED_TRACE(code);
        int32_t ixpc = -1, ixef = -1;
        std::vector<uint8_t> form = WriteForm(code, [&](KvxOutputStream& out) {
            ixpc = KvxWriteProcedureIndex(&out, procedures);
            ixef = KvxWriteImageIndex(&out, images);
        });
        // The image index begins right behind the procedure index: 8 bytes of chunk header, 2 of
        // count and three 10-byte records, 40 in all.
        EXPECT_EQ(ixef - ixpc, 8 + 2 + 3 * 10);
        KvxInputStream in(form);
        std::vector<int32_t> offsets, lists;
        ASSERT_EQ(KvxReadProcedureIndex(&in, ixpc, &offsets, &lists), 0);
        // -1 stands for an offset that was not set: here for procedures 1 and 3, and in the lists
        // for 1 and 2.
        EXPECT_EQ(offsets, (std::vector<int32_t>{-1, 640, -1}));
        EXPECT_EQ(lists, (std::vector<int32_t>{-1, -1, 720}));
        std::vector<KvxImageIndexEntry> back;
        ASSERT_EQ(KvxReadImageIndex(&in, ixef, &back), 0);
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[0].offset, 900);
        EXPECT_EQ(back[1].kind, 17);
        EXPECT_EQ(KvxReadImageIndex(&in, ixpc, &back), 350);
    }
}

TEST(KvxIndexList, ChildrenInOrderAndOnlyTablesWithElements) {
    KvxPageTable pages;
    pages.AddPageAt(-1, 100);
    pages.AddPageAt(-1, 200);
    KvxProcedureTable procedures;
    KvxBlobTable bitmaps, arrows;
    std::vector<KvxImageIndexEntry> images;
    KvxFontTable fonts;
    // Holds pointers, so the layer and font added later are seen by the next KvxWriteIndexList
    // without building it again.
    KvxIndexSources src{&pages, &procedures, &bitmaps, &arrows, &images, &fonts, {}};
    src.chunks[kKvxRefProfile] = 212;

    // Pages alone: ixpg and ixmr, whose entries are 1, 2 and 22.
    int32_t master = -1;
    std::vector<uint8_t> form =
        WriteForm(2, [&](KvxOutputStream& out) { master = KvxWriteIndexList(&out, src); });
    ASSERT_GT(master, 0);
    KvxInputStream in(form);
    // The list starts at 12, behind the form's header, and has a 12-byte header of its own. That
    // puts its first child at 24, the value expected for the pages below.
    ASSERT_EQ(in.EnterList(kKvxChunkIndexList, 12), 0);
    ASSERT_EQ(in.EnterChunk(kKvxChunkPageIndex, -1), 0);
    ASSERT_EQ(in.LeaveChunk(kKvxChunkPageIndex), 0);
    // The master index follows the page index directly, so the empty tables wrote no chunk.
    EXPECT_EQ(in.Tell(), master);
    int32_t entries[24];
    ASSERT_EQ(KvxReadMasterIndex(&in, master, entries), 0);
    EXPECT_EQ(Word16(form, master + 8 + 4), 3); // n
    EXPECT_EQ(entries[kKvxRefMaster], master);
    EXPECT_EQ(entries[kKvxRefPages], 24);
    EXPECT_EQ(entries[kKvxRefProfile], 212);
    EXPECT_EQ(entries[kKvxRefLayerIndexes] | entries[kKvxRefFonts] | entries[kKvxRefProcedures], 0);

    // Layers on page 2 and a font: layer index, its table index, pages, fonts, master.
    pages.AddLayer(2, "Drawing", 250);
    EXPECT_EQ(fonts.FindOrAdd(3, 0x10), 1);
    EXPECT_EQ(fonts.FindOrAdd(3, 0x10), 1);
    EXPECT_EQ(fonts.SetOffset(1, 4000), 0);
    form = WriteForm(2, [&](KvxOutputStream& out) { master = KvxWriteIndexList(&out, src); });
    ASSERT_GT(master, 0);
    KvxInputStream walk(form);
    ASSERT_EQ(walk.EnterList(kKvxChunkIndexList, 12), 0);
    for (int number : {kKvxChunkLayerIndex, kKvxChunkTableIndex, kKvxChunkPageIndex, kKvxChunkTableIndex,
                       kKvxChunkMasterIndex}) {
        SCOPED_TRACE(number);
        ASSERT_EQ(walk.EnterChunk(number, -1), 0);
        ASSERT_EQ(walk.LeaveChunk(number), 0);
    }
    ASSERT_EQ(KvxReadMasterIndex(&walk, master, entries), 0);
    // Writing also changes the source: the layer index's offset is now in the page table, while
    // page 1, which has no layers, stays at -1. The page index comes after the layer index and so
    // can carry that offset.
    EXPECT_EQ(pages.GetLayerIndexOffset(2), 24);
    EXPECT_EQ(pages.GetLayerIndexOffset(1), -1);
    std::vector<int32_t> offsets;
    ASSERT_EQ(KvxReadTableIndex(&walk, entries[kKvxRefLayerIndexes], kKvxRefLayerIndexes, &offsets), 0);
    EXPECT_EQ(offsets, (std::vector<int32_t>{-1, 24}));
    ASSERT_EQ(KvxReadTableIndex(&walk, entries[kKvxRefFonts], kKvxRefFonts, &offsets), 0);
    EXPECT_EQ(offsets, (std::vector<int32_t>{4000}));
    KvxPageTable back;
    ASSERT_EQ(KvxReadPageIndex(&walk, entries[kKvxRefPages], &back), 0);
    EXPECT_EQ(back.GetLayerIndexOffset(2), 24);

    // A page's layer index is written once.
    form = WriteForm(2, [&](KvxOutputStream& out) { EXPECT_EQ(KvxWriteIndexList(&out, src), -1); });
}
