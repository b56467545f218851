/*
 * Builds reference tables by hand, writes them as chunks of an in-memory form and reads them back
 * into fresh tables to compare. The writing side goes through Fill and WriteTables, which hand on
 * the offset of the index; the reading side starts from that offset. Further tests call the tables
 * directly for the answers they give by kind and for the way images are shared, or feed damaged
 * chunks, warnings and an empty arrowhead. Arrowhead blocks are made before the tables that refer
 * to them and freed once those are gone.
 */
#include "kvxtables.h"
#include "kvxtest.h"

#include "clrmain.h"
#include "udxfill.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// A triangle with its tip at the origin: size 100 gives (0,0), (-100,50), (-100,-50) and a last
// field of 1000.
KvxArrowheadLayout Arrow(int size) {
    return {{{{0, 0}, {-size, size / 2}, {-size, -size / 2}}, {0, 1, 1}}, size * 10};
}

// Only the width, the arrows and the last colour byte vary, so the two outlines of a picture have
// the same dashes, line style and screen. Width 2540 gives the byte 236.
UdxOutline Outline(int width, MemHandle start, MemHandle end) {
    UdxOutline o{};
    o.flags = kOutlineSolid | kOutlineDashed;
    o.cap = 1;
    o.join = 2;
    o.width = width;
    o.aspect = 100;
    o.nibAngle = 30000000;
    o.matrix = {1.0, 0.5, 0.0, 0.0, 1.0, 0.0};
    ClrMakeRgb(&o.colour, 10, 20, width % 256);
    o.screen = {2, 1, 45000000, 60, 0};
    o.dashCount = 3;
    o.dashes[0] = 4;
    o.dashes[1] = 2;
    o.dashes[2] = 1;
    o.startArrow = start;
    o.endArrow = end;
    return o;
}

// Fills a writer's tables the way a picture of two pages would.
void Fill(KvxRefTables* t, MemHandle arrow1, MemHandle arrow2) {
    // Forty different colours must get the ids 1 to 40 in order. The number matters later, where
    // the colours have to span two chunks.
    for (int i = 0; i < 40; ++i) {
        ColorRecord c;
        ClrMakeRgb(&c, i, 255 - i, 7);
        ASSERT_EQ(t->colours.FindOrAdd(c), i + 1);
    }
    ASSERT_EQ(t->outlines.FindOrAdd(Outline(2540, arrow1, 0)), 1);
    ASSERT_EQ(t->outlines.FindOrAdd(Outline(100, arrow1, arrow2)), 2);
    t->pages.AddPageAt(-1, 500);
    t->pages.AddPageAt(-1, 900);
    t->pages.AddLayer(2, "Guides", 950);
    t->procedures.FindOrAdd(kKvxRefContainer, 7, 0, 1);
    // Ids start at 1, so the first entry of a fresh table can be addressed without keeping what
    // FindOrAdd returned.
    t->procedures.SetOffset(1, 1200);
    t->fonts.FindOrAdd(3, 0x80000001u);
    t->fonts.SetOffset(1, 1300);
    t->bitmaps.Place(1, 1400);
}

// The index goes last because it refers to the chunks before it. A failing ASSERT leaves only the
// lambda, which is why the caller sets the master offset to 0 beforehand.
std::vector<uint8_t> WriteTables(int techCode, KvxRefTables* tables, int32_t* master) {
    return WriteForm(techCode, [&](KvxOutputStream& out) {
        ASSERT_EQ(KvxWriteArrowChunk(&out, tables), 0);
        ASSERT_EQ(KvxWriteResourceChunks(&out, tables), 0);
        *master = KvxWriteTablesIndex(&out, tables, 0, 0);
        ASSERT_GT(*master, 0);
    });
}

TEST(KvxTables, ResourceChunksAndTheIndexReadBackIntoTheSameTables) {
    MemHandle arrow1 = KvxArrowheadToBlock(Arrow(100));
    MemHandle arrow2 = KvxArrowheadToBlock(Arrow(300));
    // Code 4 stores numbers byte-swapped and code 2 does not, so both ways through the reader are
    // covered.
    for (int code : {2, 4}) {
        KvxRefTables written(false, false);
        Fill(&written, arrow1, arrow2);
        int32_t masterAt = 0;
        std::vector<uint8_t> file = WriteTables(code, &written, &masterAt);

        KvxInputStream in(file);
        KvxRefTables read(true, false);
        int32_t master[24];
        ASSERT_EQ(KvxReadIndex(&in, masterAt, &read, master), 0);
        // The reader must have left each chunk it entered.
        EXPECT_EQ(in.depth(), 0u);
        for (int kind : {kKvxRefPages, kKvxRefProcedures, kKvxRefBitmaps, kKvxRefArrows, kKvxRefFonts,
                         kKvxRefOutlines, kKvxRefLineStyles, kKvxRefArrowPairs, kKvxRefScreens, kKvxRefPens,
                         kKvxRefDashes, kKvxRefColours})
            EXPECT_EQ(read.CountOf(kind), written.CountOf(kind)) << kind;
        // Ids have to run on across the chunk border, which the loop over the 40 colours checks.
        EXPECT_EQ(read.colours.ChunkCount(), 2);
        for (int id = 1; id <= 40; ++id)
            EXPECT_EQ(0, std::memcmp(read.colours.ById(id), written.colours.ById(id), sizeof(ColorRecord)));
        for (int id = 1; id <= 2; ++id) {
            EXPECT_EQ(*read.outlines.ById(id), *written.outlines.ById(id));
            EXPECT_EQ(*read.outlines.pens().ById(id), *written.outlines.pens().ById(id));
            EXPECT_EQ(*read.outlines.arrowPairs().ById(id), *written.outlines.arrowPairs().ById(id));
        }
        EXPECT_EQ(*read.outlines.dashes().ById(1), *written.outlines.dashes().ById(1));
        EXPECT_EQ(*read.outlines.lineStyles().ById(1), *written.outlines.lineStyles().ById(1));
        EXPECT_EQ(*read.screens.ById(1), *written.screens.ById(1));
        EXPECT_EQ(read.GetOffset(kKvxRefPages, 2), 900);
        std::string name;
        EXPECT_EQ(read.pages.GetLayer(2, 1, &name), 950);
        EXPECT_EQ(name, "Guides");
        EXPECT_EQ(read.GetOffset(kKvxRefProcedures, 1), 1200);
        EXPECT_EQ(read.GetOffset(kKvxRefFonts, 1), 1300);
        EXPECT_EQ(read.GetOffset(kKvxRefBitmaps, 1), 1400);

        // Arrowheads come back as path blocks, once.
        MemHandle back = KvxLoadArrowhead(&in, &read, 2);
        ASSERT_NE(back, 0u);
        // The second load answers the same handle, so a caller must not free it as a copy of its
        // own.
        EXPECT_EQ(KvxLoadArrowhead(&in, &read, 2), back);
        KvxArrowheadLayout shape;
        ASSERT_EQ(KvxArrowheadFromBlock(back, &shape), 0);
        EXPECT_EQ(shape, Arrow(300));
        EXPECT_EQ(KvxLoadArrowhead(&in, &read, 3), 0u);
    }
    // Both passes of the loop put these handles into their tables, so they can go only now.
    MemFree(arrow1);
    MemFree(arrow2);
}

TEST(KvxTables, OperationsByKindAnswerForTheKindsTheyHandle) {
    KvxRefTables t(false, false);
    EXPECT_EQ(t.AddPage(-1, 100, 700), 1);
    int32_t at = 0;
    EXPECT_EQ(t.GetLayerIndexOffset(1, &at), 1);
    EXPECT_EQ(at, 700);
    EXPECT_EQ(t.pages.AddLayer(1, "A", 120), 1);
    KvxUseRecord use{1, 0, 4242};
    EXPECT_EQ(t.AddUse(kKvxRefLayer, 1, 1, use), 0);
    // Adding an equal use again succeeds but leaves the list at one entry.
    EXPECT_EQ(t.AddUse(kKvxRefLayer, 1, 1, use), 0);
    EXPECT_EQ(t.Uses(kKvxRefLayer, 1, 1)->size(), 1u);
    EXPECT_EQ(t.SetListOffset(kKvxRefLayer, 1, 1, 66), 0);
    EXPECT_EQ(t.GetListOffset(kKvxRefLayer, 1, 1), 66);
    EXPECT_EQ(t.ClearUses(kKvxRefLayer, 1, 1), 0);
    EXPECT_TRUE(t.Uses(kKvxRefLayer, 1, 1)->empty());
    // 353 answers both for a layer the page does not have and for a kind that keeps no use lists
    // here.
    EXPECT_EQ(t.AddUse(kKvxRefLayer, 1, 2, use), 353);
    EXPECT_EQ(t.AddUse(kKvxRefColours, 0, 1, use), 353);
    EXPECT_EQ(t.SetOffset(kKvxRefPageWord, 1, 77), 0);
    EXPECT_EQ(t.GetOffset(kKvxRefPageWord, 1), 77);
    // Colours are located by chunk, so the offset lands in the entry of the kind and not in a
    // record.
    EXPECT_EQ(t.SetOffset(kKvxRefColours, 0, 3000), 0);
    EXPECT_EQ(t.chunkOffsets[kKvxRefColours], 3000);
    EXPECT_EQ(t.SetOffset(kKvxRefImages, 1, 5), 257);
    EXPECT_EQ(t.GetOffset(kKvxRefLens, 1), -1);
    EXPECT_EQ(t.CountOf(kKvxRefLens), 0);
}

TEST(KvxTables, ImagesAreKeptOnceWithTheirReference) {
    KvxImageTable table;
    NamedImage* image = NamedImageCreate(1, nullptr, 4, 4, 0, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(table.FindOrAddImage(image, kKvxImageRi, 9), 1);
    EXPECT_EQ(table.FindOrAddImage(image, kKvxImageRi, 9), 1);
    // Two references: the creator's and the table's, with nothing added by the repeated call.
    EXPECT_EQ(image->references, 2);
    // Another last argument makes a new entry even for the same image.
    EXPECT_EQ(table.FindOrAddImage(image, kKvxImageRi, 10), 2);
    int id, kind;
    TempStreamId stream;
    NamedImage* got;
    ASSERT_EQ(table.NextUnwritten(&id, &stream, &got, &kind), 1);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(got, image);
    EXPECT_EQ(kind, kKvxImageRi);
    // An entry with an offset counts as written, which is what moves the search on to id 2.
    EXPECT_EQ(table.SetOffset(1, 100), 0);
    ASSERT_EQ(table.NextUnwritten(&id, &stream, &got, &kind), 1);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(table.GetImage(3, &got, &kind), 257);
    NamedImageRelease(image);
}

// Encodes one screen chunk by hand, so a test can put in whatever screen it needs. The offset is
// taken before the chunk is created, since the index points at the chunk's header.
std::vector<uint8_t> ScreenChunkFile(const KvxScreenLayout& screen, int32_t* master) {
    return WriteForm(2, [&](KvxOutputStream& out) {
        int32_t at = out.Tell();
        out.CreateChunk(kKvxChunkScreens);
        out.WriteI16(1);
        KvxLayoutWriter w(false);
        KvxWriteScreen(&w, screen);
        out.Write(w.bytes().data(), w.size());
        out.Ascend();
        int32_t entries[24] = {};
        entries[kKvxRefScreens] = at;
        *master = KvxWriteMasterIndex(&out, entries);
    });
}

TEST(KvxTables, ResourceChunksRefuseDamageAndUnknownScreenProcedures) {
    int32_t master;
    std::vector<uint8_t> file = ScreenChunkFile({3, 60, 0, 0, 0, "Snowflakes"}, &master);
    {
        KvxInputStream in(file);
        KvxRefTables t(true, false);
        int32_t entries[24];
        EXPECT_EQ(KvxReadIndex(&in, master, &t, entries), kUdxWriteError);
        EXPECT_EQ(in.depth(), 0u);
    }
    file = ScreenChunkFile({1, 60, 0, 0, 0, ""}, &master);
    // A count past the records of its chunk.
    file[12 + 8] = 2;
    KvxInputStream in(file);
    KvxRefTables t(true, false);
    int32_t entries[24];
    EXPECT_EQ(KvxReadIndex(&in, master, &t, entries), kUdxReadError);
    EXPECT_EQ(in.depth(), 0u);
}

TEST(KvxTables, WarningsNameWhatAReaderWentOnAfter) {
    KvxHeaderInfo header{};
    header.osMismatch = true;
    header.thumbnail = 0;
    header.info = 300;
    KvxWarnings warnings;
    KvxHeaderWarnings(&header, &warnings);
    // One warning is for the mismatch and one for the thumbnail offset 0, which becomes -1; the
    // offset 300 stands.
    EXPECT_EQ(warnings.items().size(), 2u);
    EXPECT_EQ(header.thumbnail, -1);
    EXPECT_EQ(header.info, 300);
    warnings.Clear();
    KvxReadNotes notes;
    KvxRecordWarnings(kKvxEllipse, notes, &warnings);
    EXPECT_TRUE(warnings.empty());
    notes.skippedItems = 2;
    notes.unknownCode = true;
    KvxRecordWarnings(40, notes, &warnings);
    ASSERT_EQ(warnings.items().size(), 2u);
    EXPECT_EQ(warnings.items()[1], "instruction 40: 2 unknown items passed over");
}

TEST(KvxTables, ArrowheadBlocksOfNoNodesReadBack) {
    KvxArrowheadLayout empty{{}, 77};
    MemHandle block = KvxArrowheadToBlock(empty);
    // Even without nodes the block is a real handle, because the last field, 77, still has to be
    // kept.
    ASSERT_NE(block, 0u);
    KvxArrowheadLayout back;
    ASSERT_EQ(KvxArrowheadFromBlock(block, &back), 0);
    EXPECT_EQ(back, empty);
    MemFree(block);
}

} // namespace
