/*
 * Checks the instruction, colour and resource record formats by encoding structures to bytes,
 * decoding them and comparing the results. Sample builders supply filled-in styles, paragraphs and
 * one list of records, which both the round-trip test and the truncation test walk. The Encode and
 * Decode helpers carry their own expectations, so a failed call is reported even when the test
 * looks only at the returned value. Other tests write raw items by hand, to pin exact byte
 * positions and to give the reader input that the encoder would refuse to produce. The byte order
 * is passed to the writer and the reader separately, so the two must agree in each test.
 */
#include "kvxrecords.h"
#include "kvxtest.h"

#include "clrmain.h"
#include "udxfill.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TransfoMatrix Identity() {
    TransfoMatrix m;
    TransfoIdentity(&m);
    return m;
}

// The fractions are sums of powers of two, so a double holds them exactly and the tests can
// compare with plain equality after a round trip. It must differ from the identity, which is
// stored in a shorter form.
TransfoMatrix Matrix() {
    return {1.5, -0.25, 1000.0, 0.5, 2.0, -3000.0};
}

// The coded fields use values that come back unchanged. Type 0, blend 7 or a midFlag of 9 would be
// altered on the way through, as the code table test shows, and every round trip that uses this
// style would then fail.
KvxStyleLayout FountainStyle() {
    KvxStyleLayout s{};
    s.flags = kKvxStyleFill | kKvxStyleOutline;
    s.fill.kind = kFillFountain;
    s.fill.type = kFountainRadial;
    s.fill.screen = 2;
    s.fill.edgePad = 10;
    s.fill.angle = 45000000;
    s.fill.centreX = -20;
    s.fill.centreY = 30;
    s.fill.steps = 64;
    s.fill.blend = 3;
    s.fill.midFlag = 1;
    s.fill.midPoint = 40;
    s.fill.stops = {{1, 0}, {3, 100}};
    s.outline = 4;
    return s;
}

KvxStyleLayout EveryPartStyle() {
    KvxStyleLayout s{};
    // The flags state which parts of the style are present. The marker flag is left out because
    // the encoder refuses a style that has it.
    s.flags = kKvxStyleFill | kKvxStyleOutline | kKvxStyleLens | kKvxStyleContainer;
    s.fill.kind = kFillTexture;
    s.fill.id = 3;
    s.fill.tile = {1000, 2000, 10, 20, 50, 0x5};
    s.fill.area = {0, 100, 100, 0};
    s.fill.texture.value = 1;
    s.fill.texture.first = 0xFFFF;
    s.fill.texture.second = -7;
    s.fill.texture.names[0] = "Bumps";
    // Name 1 stays empty between two filled names, so a reader that closed the gap would put
    // "Rough" in the wrong slot.
    s.fill.texture.names[2] = "Rough";
    s.fill.texture.params = {{1, 2, 3, 4}, {-1, -2, -3, -4}};
    s.outline = 9;
    s.lens.kind = 4;
    // Kind 4 can be stored. Kinds 0 and 5 to 8 make the encoder return an error.
    s.lens.mode = 2;
    s.lens.colour = 5;
    s.lens.mode2 = 1;
    s.lens.colour2 = 6;
    s.lens.procedure = 7;
    s.lens.valueA = -1;
    s.lens.valueB = 77;
    s.lens.originX = 123456;
    s.lens.originY = -654321;
    s.container = 8;
    s.containerFlag = 1;
    return s;
}

// Neighbouring fields mostly get different values, so that two fields swapped in the writer or the
// reader show up as an inequality. The refusal test takes this valid paragraph and adds a single
// bad tab stop to it.
KvxParagraphLayout Paragraph() {
    KvxParagraphLayout p{};
    p.style = FountainStyle();
    p.font = {3, 120000, 0};
    p.fontPair = true;
    p.font2 = 4;
    p.font3 = 5;
    p.item3[0] = 10;
    p.item3[2] = 90000000;
    p.mode = 5;
    for (int i = 0; i < 9; ++i)
        p.spacing[i] = i * 1000;
    p.spacingUnit = 2;
    // The first member alternates between 0 and 1 and the other two have opposite signs: entry 3
    // is {1, -300, 600}. A shift by one entry or a lost sign is therefore visible.
    for (int i = 0; i < 12; ++i)
        p.entries[i] = {static_cast<uint8_t>(i % 2), -i * 100, i * 200};
    // Tab kinds 0 and 3 can be stored, while kind 4 is refused.
    p.tabs = {{1000, 0}, {2000, 3}};
    p.bullet = 1;
    p.bulletFlag = 1;
    p.bulletFont = {6, 50000, 0};
    p.bulletChar = 0x2022;
    p.bulletPlace[1] = -500;
    p.bulletStyle.flags = kKvxStyleFill;
    p.bulletStyle.fill.kind = kFillUniform;
    p.bulletStyle.fill.colour = 1;
    p.bulletStyle.fill.screen = 1;
    p.item8[3] = 44;
    p.item9Flags[0] = 1;
    p.item9Plain[1] = 3;
    p.item9Coord = 2540;
    p.item10 = 1;
    p.item10Font = {7, 1, 0};
    p.item10Value = -9;
    return p;
}

// One record of every kind that has a body, and the empty ones.
std::vector<KvxInstructionRecord> EveryRecord() {
    std::vector<KvxInstructionRecord> all;
    // The explicit length of 5 takes in the terminating zero of "note", so the text must be stored
    // by count. Code that stopped at the first zero would return four characters and fail the
    // comparison.
    all.push_back({kKvxComment, KvxCommentLayout{std::string("note", 5)}});
    KvxBeginPageLayout page{1, 0x10, {0, 100, 200, 0}, 4000,
                            3, 17,   Matrix(),         {true, {1, 2, 3, 4}, {5, 6, 7, 8}}};
    all.push_back({kKvxBeginPage, page});
    // The last member starts with false here and with true in the page record above, so the round
    // trip covers both settings.
    all.push_back({kKvxBeginLayer, KvxBeginLayerLayout{1, 2, 7, -8, "Guides", Identity(), {false, {}, {}}}});
    all.push_back({kKvxBeginGroup, KvxBeginGroupLayout{{-5, 5, 5, -5}, 2, 9, 1234}});
    all.push_back({kKvxBeginProcedure, KvxBeginProcedureLayout{3, {0, 1, 1, 0}, 888, 1, 4}});
    all.push_back({kKvxBeginTextStream, KvxBeginTextStreamLayout{1, {1, 2, 3, 4}, 0, 0, 0}});
    all.push_back({kKvxBeginEmbedded, KvxBeginEmbeddedLayout{0x12345678, -2}});
    all.push_back({kKvxDrawChars, KvxCharsLayout{{65, 66}, {{0, 0}, {100, -100}}}});
    all.push_back(
        {kKvxEllipse,
         KvxEllipseLayout{FountainStyle(), {10, 20}, 300, -400, 0, 90000000, 45000000, 1, {1, 2, 3, 4}}});
    KvxPolyCurveLayout curve{EveryPartStyle(), {{{0, 0}, {10, 10}, {20, 0}}, {0, 3, 1}}, {0, 10, 20, 0}};
    all.push_back({kKvxPolyCurve, curve});
    // An empty style has no flags set and so no parts, which is the smallest style a drawing
    // record can carry.
    all.push_back({kKvxRectangle, KvxRectangleLayout{{}, {5, 5}, 100, 50, 10, -30000000, {0, 50, 100, 0}}});
    KvxDrawImageLayout image{FountainStyle(), {0, 10, 10, 0}, {1, 9, 9, 1}, Matrix(), 3, 2, 0};
    all.push_back({kKvxDrawImage, image});
    all.push_back({kKvxBeginTextObject, KvxBeginTextObjectLayout{-3}});
    all.push_back({kKvxBeginTextGroup, KvxBeginTextGroupLayout{EveryPartStyle(), Matrix(), {1, 1, 1, 1}}});
    all.push_back({kKvxSetTextStyle, KvxCharStyleLayout{FountainStyle(), {2, 240000, 15000000}}});
    all.push_back({kKvxSetCharStyle, KvxCharStyleLayout{{}, {1, 1, 0}}});
    all.push_back({kKvxSimpleWideText,
                   KvxSimpleWideTextLayout{
                       FountainStyle(), {2, 1000, -1}, Matrix(), {{0x263A}, {{7, 8}}}, {0, 1, 2, 3}}});
    // Three records share one code and differ in the kind of clip area. For each kind only the
    // matching area members are filled; the others keep their zero values, which is also what the
    // comparison expects after decoding.
    KvxAddClipLayout band{};
    band.area.kind = kClipAreaBandX;
    band.area.low = -10;
    band.area.high = 10;
    band.options[1] = 1;
    all.push_back({kKvxAddClippingRegion, band});
    KvxAddClipLayout polygon{};
    polygon.area.kind = kClipAreaPolygon;
    polygon.area.polygon = {{{0, 0}, {5, 5}}, {0, 1}};
    all.push_back({kKvxAddClippingRegion, polygon});
    KvxAddClipLayout rect{};
    rect.area.kind = kClipAreaRect;
    rect.area.rect = {1, 2, 3, 4};
    all.push_back({kKvxAddClippingRegion, rect});
    all.push_back({kKvxPushMappingMode, KvxPushMappingLayout{{0, 10, 10, 0}, {0, 20, 20, 0}}});
    all.push_back({kKvxSetGlobalTransfo, KvxGlobalTransformLayout{Matrix()}});
    all.push_back({kKvxAddGlobalTransfo, KvxGlobalTransformLayout{Identity()}});
    all.push_back({kKvxTextFrame, KvxTextFrameLayout{{{0, 0}, {1, 1}, {2, 0}}, {3, 3}, Matrix()}});
    all.push_back({kKvxBeginParagraph, Paragraph()});
    KvxCharInfoLayout info{0xFF, 4, 1000, 2000, FountainStyle(), -5, 5};
    all.push_back({kKvxCharInfo, info});
    // Apart from the leading 0x04, only the value 1000 is set. The record above has 0xFF and fills
    // nearly all its fields, so the pair covers a sparse and a full form of the same instruction.
    all.push_back({kKvxCharInfo, KvxCharInfoLayout{0x04, 0, 1000, 0, {}, 0, 0}});
    // The values -1 and 32767 test the sign and the upper limit of a 16-bit number.
    all.push_back({kKvxCharacters, KvxCharactersLayout{{72, 105}, {-1, 32767}}});
    KvxPushTintLayout tint{7, {1, -2, 3, -4, 5, -6, 7, -8, 32767}, 0x7FFF0000};
    all.push_back({kKvxPushTint, tint});
    // 65536 does not fit in 16 bits and its low half is zero, so a target cut to two bytes would
    // come back as 0.
    all.push_back({kKvxJumpAbsolute, KvxJumpLayout{65536}});
    // These instructions consist of the header alone. The empty braces leave the body at its
    // default alternative, and the round-trip test expects exactly four bytes for them.
    for (int16_t code :
         {kKvxEndPage, kKvxEndLayer, kKvxEndGroup, kKvxEndSection, kKvxEndTextStream, kKvxEndEmbedded,
          kKvxEndTextObject, kKvxEndTextGroup, kKvxRemoveLastClippingRegion, kKvxClearClipping,
          kKvxPopMappingMode, kKvxRestoreLastGlobalTransfo, kKvxEndParagraph, kKvxPopTint})
        all.push_back({code, {}});
    return all;
}

// Uses EXPECT because the fatal ASSERT macros work only in functions that return void. After a
// failure the caller still gets whatever bytes were produced, so a test that indexes into them
// should check the size first.
std::vector<uint8_t> Encode(const KvxInstructionRecord& record, bool big) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(KvxEncodeInstruction(record, big, &bytes), 0) << record.code;
    return bytes;
}

// The notes pointer is optional. Pass one when the test must also know whether items were skipped
// or read out of order; the return code alone does not tell, since such records still decode with
// 0.
KvxInstructionRecord Decode(const std::vector<uint8_t>& bytes, bool big, KvxReadNotes* notes = nullptr) {
    KvxInstructionRecord back{};
    EXPECT_EQ(KvxDecodeInstruction(bytes.data(), bytes.size(), big, &back, notes), 0);
    return back;
}

TEST(KvxRecords, EveryRecordKindRoundTripsInBothByteOrders) {
    for (bool big : {false, true}) {
        for (const KvxInstructionRecord& record : EveryRecord()) {
            SCOPED_TRACE(std::string(KvxInstructionName(record.code)) + (big ? " RIFX" : " RIFF"));
            std::vector<uint8_t> bytes = Encode(record, big);
            // Fatal on purpose: the header reads below need four bytes.
            ASSERT_GE(bytes.size(), 4u);
            EXPECT_EQ(bytes.size() % 2, 0u);
            support::ByteReader r(bytes, big ? support::Endian::Big : support::Endian::Little);
            // The reader moves forward with each call, so the size must be read before the code.
            // None of the sample records is long enough to need the long header, where this field
            // would be -1.
            EXPECT_EQ(static_cast<size_t>(r.I16()), bytes.size());
            EXPECT_EQ(r.I16(), record.code);
            if (KvxInstructionIsEmpty(record.code)) EXPECT_EQ(bytes.size(), 4u);
            KvxReadNotes notes;
            // Compares the whole record, code and body together. The call also fills the notes, so
            // the two checks below must come after it.
            EXPECT_EQ(Decode(bytes, big, &notes), record);
            EXPECT_EQ(notes.skippedItems, 0);
            EXPECT_FALSE(notes.outOfOrder);
        }
    }
}

TEST(KvxRecords, GoldenBytesInBothByteOrdersAndThePadOfAnOddRecord) {
    KvxInstructionRecord group{kKvxBeginGroup, KvxBeginGroupLayout{{1, 2, 3, 4}, 5, 6, 7}};
    // The size is 4 header bytes, 29 item bytes and the closing 255, which makes 34 and needs no
    // pad. The item is 1 tag byte, a 2-byte count, 16 bytes of rectangle and 2 + 4 + 4 bytes for
    // the other values. The count of 29 includes the tag and the count itself.
    const std::vector<uint8_t> riff = {34, 0, 13, 0, 1, 29, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0,
                                       0,  0, 4,  0, 0, 0,  5, 0, 6, 0, 0, 0, 7, 0, 0, 0, 255};
    EXPECT_EQ(Encode(group, false), riff);
    // Only the multi-byte numbers are turned round. The tag 1 and the closing 255 are single bytes
    // and keep their places.
    const std::vector<uint8_t> rifx = {0, 34, 0, 13, 1, 0, 29, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0,
                                       0, 3,  0, 0,  0, 4, 0,  5, 0, 0, 0, 6, 0, 0, 0, 7, 255};
    EXPECT_EQ(Encode(group, true), rifx);
    // 4 header + 8 item + 1 closing byte: one zero pad byte, counted in the size.
    const std::vector<uint8_t> comment = {14, 0, 2, 0, 1, 8, 0, 3, 0, 'a', 'b', 'c', 255, 0};
    EXPECT_EQ(Encode({kKvxComment, KvxCommentLayout{"abc"}}, false), comment);
}

// A patch is the run of fields written again over a finished record. Its bytes must equal those
// the encoder put at the given offset, or patching would overwrite neighbouring fields. Each patch
// writer is given the byte order used for its record.
TEST(KvxRecords, PatchFieldsLieWhereTheEndInstructionsWriteThem) {
    KvxBeginPageLayout page{1, 0x10, {0, 100, 200, 0}, 4000, 3, 17, Identity(), {}};
    std::vector<uint8_t> record = Encode({kKvxBeginPage, page}, false);
    KvxLayoutWriter patch(false);
    KvxWritePagePatch(&patch, page);
    // The page offset counts the 8 bytes of the page chunk's header.
    EXPECT_TRUE(
        std::equal(patch.bytes().begin(), patch.bytes().end(), record.begin() + kKvxPagePatchOffset - 8));

    KvxBeginGroupLayout group{{1, 2, 3, 4}, 5, 6, 7};
    record = Encode({kKvxBeginGroup, group}, true);
    KvxLayoutWriter groupPatch(true);
    KvxWriteGroupPatch(&groupPatch, group);
    // The group and layer offsets count from the start of the record itself, so nothing is
    // subtracted here.
    EXPECT_TRUE(std::equal(groupPatch.bytes().begin(), groupPatch.bytes().end(),
                           record.begin() + kKvxGroupPatchOffset));

    KvxBeginLayerLayout layer{1, 2, 7, -8, "L", Identity(), {}};
    record = Encode({kKvxBeginLayer, layer}, false);
    KvxLayoutWriter layerPatch(false);
    KvxWriteLayerPatch(&layerPatch, layer);
    EXPECT_TRUE(std::equal(layerPatch.bytes().begin(), layerPatch.bytes().end(),
                           record.begin() + kKvxLayerPatchOffset));

    KvxBeginProcedureLayout procedure{3, {0, 1, 1, 0}, 888, 1, 4};
    record = Encode({kKvxBeginProcedure, procedure}, false);
    KvxLayoutWriter procPatch(false);
    KvxWriteProcedurePatch(&procPatch, procedure);
    // This offset counts from eight bytes before the record, as the page offset does, unlike the
    // group and layer offsets.
    EXPECT_TRUE(std::equal(procPatch.bytes().begin(), procPatch.bytes().end(),
                           record.begin() + kKvxProcedurePatchOffset - 8));
}

// Point i is (i, -i) and its type is i modulo 4, so node 5 is (5, -5) with type 1. Each node has
// its own position, and a path that is cut short or shifted cannot compare equal.
KvxPolyCurveLayout CurveOf(int nodes) {
    KvxPolyCurveLayout c{};
    for (int i = 0; i < nodes; ++i) {
        c.path.points.push_back({i, -i});
        c.path.types.push_back(static_cast<uint8_t>(i % 4));
    }
    return c;
}

TEST(KvxRecords, LongPathsTakeTheLongHeaderAndReadBackPastAnOverflowedItemCount) {
    for (bool big : {false, true}) {
        // One node below the limit still takes the short header with its 16-bit size.
        std::vector<uint8_t> bytes = Encode({kKvxPolyCurve, CurveOf(kKvxLongPathNodes - 1)}, big);
        support::ByteReader r(bytes, big ? support::Endian::Big : support::Endian::Little);
        // The cast matters for sizes above 32767, which read back as negative numbers. The size -1
        // stays free to mark the long header, because it would stand for 65535 and record sizes
        // are even.
        EXPECT_EQ(r.I16(), static_cast<int16_t>(bytes.size()));

        // With this many nodes the path item is larger than its two-byte count can express. The
        // reader must therefore find the end of the item from the path itself, since the stored
        // count is no longer usable.
        KvxInstructionRecord longOne{kKvxPolyCurve, CurveOf(8000)};
        bytes = Encode(longOne, big);
        support::ByteReader l(bytes, big ? support::Endian::Big : support::Endian::Little);
        // The long header is the marker -1 in 16 bits, the true size in 32 bits and then the code
        // in 16 bits, 8 bytes instead of 4. The size covers the header too.
        EXPECT_EQ(l.I16(), -1);
        EXPECT_EQ(l.I32(), static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(l.I16(), kKvxPolyCurve);
        EXPECT_EQ(Decode(bytes, big), longOne);
    }
    // The limit itself already belongs to the long form: the first two bytes are the marker -1,
    // which looks the same in both byte orders.
    std::vector<uint8_t> bytes = Encode({kKvxPolyCurve, CurveOf(kKvxLongPathNodes)}, false);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFF);
}

TEST(KvxRecords, TransformsTakeTwoBytesForTheIdentityAndFiftyOtherwise) {
    KvxLayoutWriter w(false);
    w.Transform(Identity());
    EXPECT_EQ(w.size(), 2u);
    // Without this the second size would include the two bytes of the identity.
    w.Clear();
    w.Transform(Matrix());
    // A 2-byte kind and six 8-byte doubles: 2 + 6 * 8 = 50.
    EXPECT_EQ(w.size(), 50u);

    std::vector<uint8_t> bad = {3, 0};
    KvxLayoutReader r(bad.data(), bad.size(), false);
    r.Transform();
    EXPECT_FALSE(r.ok());
}

TEST(KvxRecords, UnknownItemsArePassedOverAndCounted) {
    KvxLayoutWriter w(false);
    w.BeginInstruction(kKvxJumpAbsolute);
    w.BeginItem(9);
    // These four bytes are all 255, the same value as the closing byte. The reader gets past them
    // only by trusting the item's count of 9 (tag 1, count 2, values 4 + 2); a search for the
    // closing byte would end too early. The unknown item also comes first, so the target is found
    // only if the skip lands exactly on the next tag.
    w.I32(-1);
    w.I16(5);
    w.EndItem();
    w.BeginItem(1);
    w.I32(4242);
    w.EndItem();
    w.EndSequence();
    ASSERT_EQ(w.EndInstruction(), 0);
    KvxReadNotes notes;
    KvxInstructionRecord back = Decode(w.bytes(), false, &notes);
    EXPECT_EQ(std::get<KvxJumpLayout>(back.body).target, 4242);
    EXPECT_EQ(notes.skippedItems, 1);
}

TEST(KvxRecords, ItemsOutOfTheWritersOrderReadWithAWarning) {
    KvxLayoutWriter w(false);
    w.BeginInstruction(kKvxPolyCurve);
    // Item 3 comes before item 1 and item 2 is absent. The record must still decode, with only the
    // order reported in the notes.
    w.BeginItem(3);
    w.Rect({1, 2, 3, 4});
    w.EndItem();
    w.BeginItem(1);
    // A style whose flag byte is 0 has no parts, so this one byte is the whole item body.
    w.U8(0);
    w.EndItem();
    w.EndSequence();
    ASSERT_EQ(w.EndInstruction(), 0);
    KvxReadNotes notes;
    KvxInstructionRecord back = Decode(w.bytes(), false, &notes);
    EXPECT_EQ(std::get<KvxPolyCurveLayout>(back.body).bounds.right, 3);
    EXPECT_TRUE(notes.outOfOrder);
}

// These values change in a round trip. Encoding succeeds, but the result holds the nearest code
// the format knows, so callers cannot count on getting such input back.
TEST(KvxRecords, CodeTablesMapAsTheWriterAndReaderAgree) {
    // Clip bands keep their axis; options 0, 1 and other values.
    KvxAddClipLayout clip{};
    clip.area.kind = kClipAreaBandX;
    clip.options[0] = 0;
    clip.options[1] = 5;
    std::vector<uint8_t> bytes = Encode({kKvxAddClippingRegion, clip}, false);
    // Byte 7 is the first byte of the item body: 4 header bytes, 1 tag byte and a 2-byte count
    // come before it.
    EXPECT_EQ(bytes[7], 2); // x band stored as code 2
    KvxAddClipLayout back = std::get<KvxAddClipLayout>(Decode(bytes, false).body);
    EXPECT_EQ(back.area.kind, kClipAreaBandX);
    EXPECT_EQ(back.options[0], 0);
    // Option 5 reads back as 0, whereas the value 1 survives in the round-trip test.
    EXPECT_EQ(back.options[1], 0);

    // A fountain of type 0 is stored as file type 0 and reads as linear; blend 7 as 3.
    KvxStyleLayout style = FountainStyle();
    style.fill.type = 0;
    style.fill.blend = 7;
    style.fill.midFlag = 9;
    KvxStyleLayout read =
        std::get<KvxEllipseLayout>(
            Decode(Encode({kKvxEllipse, KvxEllipseLayout{.style = style}}, true), true).body)
            .style;
    EXPECT_EQ(read.fill.type, kFountainLinear);
    EXPECT_EQ(read.fill.blend, 3);
    EXPECT_EQ(read.fill.midFlag, 1);

    // A PushTint of kind 9 reads as kind 0.
    KvxPushTintLayout tint{9, {}, 1};
    EXPECT_EQ(std::get<KvxPushTintLayout>(Decode(Encode({kKvxPushTint, tint}, false), false).body).kind, 0);

    // A lens of kind 1 with operation 9 keeps its own second colour; 3 takes the first.
    KvxStyleLayout lens{};
    lens.flags = kKvxStyleLens;
    lens.lens = {1, 9, 4, 2, 6, 0, 0, 11, 0, 0, 0, 0};
    KvxLensLayout l =
        std::get<KvxRectangleLayout>(
            Decode(Encode({kKvxRectangle, KvxRectangleLayout{.style = lens}}, false), false).body)
            .style.lens;
    // Operation 9 falls back to 0 and the second colour stays 6. With operation 3 below, the
    // second colour comes back as 2, the first colour, and the original 6 is lost.
    EXPECT_EQ(l.operation, 0);
    EXPECT_EQ(l.colour2, 6);
    lens.lens.operation = 3;
    l = std::get<KvxRectangleLayout>(
            Decode(Encode({kKvxRectangle, KvxRectangleLayout{.style = lens}}, false), false).body)
            .style.lens;
    EXPECT_EQ(l.operation, 3);
    EXPECT_EQ(l.colour2, 2);

    // Font style words: the fields in reverse order.
    EXPECT_EQ(KvxFontStyleToFile(0x80000000u), 1u);
    EXPECT_EQ(KvxFontStyleToFile(1u), 1u << 14);
    EXPECT_EQ(KvxFontStyleToFile(1u << 18), 1u << 11);
    // The last two values together cover all 32 bits without overlap, so a bit dropped in either
    // half makes the round trip fail.
    for (uint32_t v : {0u, 1u, 0x80000000u, 0xDEADBEEFu, 0x0003FFFFu, 0xFFFC0000u})
        EXPECT_EQ(KvxFontStyleFromFile(KvxFontStyleToFile(v)), v);
}

TEST(KvxRecords, WritersRefuseWhatTheirReadersWouldReject) {
    std::vector<uint8_t> bytes;
    // Lens kinds that cannot be stored, in memory 0 and 5-8.
    for (uint8_t kind : {0, 5, 6, 7, 8}) {
        KvxStyleLayout s{};
        s.flags = kKvxStyleLens;
        s.lens.kind = kind;
        EXPECT_EQ(KvxEncodeInstruction({kKvxRectangle, KvxRectangleLayout{.style = s}}, false, &bytes),
                  kUdxWriteError);
    }
    // A marker part, a tab stop of kind 4, a body that is not the code's.
    KvxStyleLayout marker{};
    marker.flags = kKvxStyleMarker;
    EXPECT_EQ(KvxEncodeInstruction({kKvxRectangle, KvxRectangleLayout{.style = marker}}, false, &bytes),
              kUdxWriteError);
    // Starts from a paragraph that encodes without error, so the added tab stop is the only cause
    // of the refusal.
    KvxParagraphLayout p = Paragraph();
    p.tabs.push_back({0, 4});
    EXPECT_EQ(KvxEncodeInstruction({kKvxBeginParagraph, p}, false, &bytes), kUdxWriteError);
    EXPECT_EQ(KvxEncodeInstruction({kKvxEllipse, KvxJumpLayout{}}, false, &bytes), kUdxWriteError);
    // The empty body is right only for the codes that consist of a header. An ellipse needs its
    // own layout.
    EXPECT_EQ(KvxEncodeInstruction({kKvxEllipse, {}}, false, &bytes), kUdxWriteError);
    // Code 40 cannot be written, although the reader accepts it and notes it as unknown.
    EXPECT_EQ(KvxEncodeInstruction({40, {}}, false, &bytes), kUdxWriteError);
}

// Builds one instruction of raw items for the reader's refusals.
std::vector<uint8_t> RawInstruction(int code, const std::vector<uint8_t>& body) {
    // Builds the short little-endian header only. The code and the total size must each stay below
    // 256, because just the low byte of each is filled in.
    std::vector<uint8_t> bytes = {0, 0, static_cast<uint8_t>(code), 0};
    bytes.insert(bytes.end(), body.begin(), body.end());
    // The pad has to be added before the size is stored, since the size counts it.
    if (bytes.size() % 2) bytes.push_back(0);
    bytes[0] = static_cast<uint8_t>(bytes.size());
    return bytes;
}

TEST(KvxRecords, DamagedRecordsAreRefused) {
    KvxInstructionRecord out;
    // Each case has a consistent record size, so the refusal comes from the body. The item count
    // of 200, for example, stands in a record of 8 bytes, and the 100 points in one of 10. In the
    // last case the item ends at byte 11, and the pad zero lies where the closing 255 belongs.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"style with a marker", RawInstruction(kKvxRectangle, {1, 4, 0, kKvxStyleMarker, 255})},
        {"lens of file kind 0",
         RawInstruction(kKvxRectangle, {1, 12, 0, kKvxStyleLens, 1, 4, 0, 0, 255, 255})},
        {"lens of file kind 3",
         RawInstruction(kKvxRectangle, {1, 12, 0, kKvxStyleLens, 1, 4, 0, 3, 255, 255})},
        {"fountain type 4", RawInstruction(kKvxRectangle, {1,   40, 0,  kKvxStyleFill,
                                                           1,   30, 0,  2,
                                                           0,   1,  24, 0,
                                                           4,   0,  0,  0,
                                                           0,   0,  0,  0,
                                                           0,   0,  0,  0,
                                                           0,   0,  0,  0,
                                                           0,   0,  0,  0,
                                                           0,   0,  0,  255,
                                                           255, 255})},
        {"clip kind 5", RawInstruction(kKvxAddClippingRegion, {1, 5, 0, 5, 0, 255})},
        {"transform kind 3", RawInstruction(kKvxAddGlobalTransfo, {1, 5, 0, 3, 0, 255})},
        {"item count past the record", RawInstruction(kKvxJumpAbsolute, {9, 200, 0, 255})},
        {"point count past the record", RawInstruction(kKvxDrawChars, {1, 5, 0, 100, 0, 255})},
        {"missing closing byte", RawInstruction(kKvxJumpAbsolute, {1, 7, 0, 1, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KvxDecodeInstruction(c.bytes.data(), c.bytes.size(), false, &out), kUdxReadError);
    }
    // Every cut of every record is refused without reading past it.
    for (const KvxInstructionRecord& record : EveryRecord()) {
        std::vector<uint8_t> bytes = Encode(record, false);
        for (size_t n = 0; n < bytes.size(); ++n) {
            // Each cut is copied to its own vector, so the rest of the record does not lie behind
            // it and a read past n goes outside the vector. The first cut is empty. From four
            // bytes on the header is whole, but its size is larger than the data given.
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
            EXPECT_EQ(KvxDecodeInstruction(cut.data(), cut.size(), false, &out), kUdxReadError)
                << KvxInstructionName(record.code) << " cut at " << n;
        }
    }
    // Sizes that are odd or smaller than the header.
    std::vector<uint8_t> odd = {5, 0, 10, 0, 0, 0};
    EXPECT_EQ(KvxDecodeInstruction(odd.data(), odd.size(), false, &out), kUdxReadError);
    std::vector<uint8_t> small = {2, 0, 10, 0};
    EXPECT_EQ(KvxDecodeInstruction(small.data(), small.size(), false, &out), kUdxReadError);
}

TEST(KvxRecords, UnknownCodesAndNegatedCodesReadAsHeaders) {
    // The body bytes 1 and 2 form no valid item. Decoding still succeeds, because the contents of
    // an unknown code are not examined.
    std::vector<uint8_t> unknown = {6, 0, 40, 0, 1, 2};
    KvxInstructionRecord out;
    KvxReadNotes notes;
    EXPECT_EQ(KvxDecodeInstruction(unknown.data(), unknown.size(), false, &out, &notes), 0);
    EXPECT_EQ(out.code, 40);
    EXPECT_TRUE(notes.unknownCode);
    support::ByteReader r(unknown);
    KvxInstructionHeader h;
    // The bytes F6 FF are -10 in little-endian order. The header reader returns the positive code
    // and keeps the sign in a separate flag.
    std::vector<uint8_t> negated = {4, 0, 0xF6, 0xFF};
    support::ByteReader n(negated);
    ASSERT_EQ(KvxReadInstructionHeader(&n, &h), 0);
    EXPECT_EQ(h.code, kKvxEndPage);
    EXPECT_TRUE(h.negative);
}

// Returns the bytes even when the encoder fails, so check rc before using them.
std::vector<uint8_t> ColourBytes(const ColorRecord& c, bool big, int* rc) {
    KvxLayoutWriter w(big);
    *rc = KvxEncodeColor(&w, c);
    return w.bytes();
}

// Failure is reported only through ok, taken from the reader after the read; the returned colour
// has no meaning when ok is false.
ColorRecord ReadColour(const std::vector<uint8_t>& bytes, bool big, bool* ok) {
    KvxLayoutReader r(bytes.data(), bytes.size(), big);
    ColorRecord c;
    KvxReadColor(&r, &c);
    *ok = r.ok();
    return c;
}

TEST(KvxRecords, ColoursRoundTripByModel) {
    ColorRecord samples[] = {
        {kModelSpot, 1, 0, {0x34, 0x12, 50, 0}}, {kModelCmyk100, 2, 0, {1, 2, 3, 4}},
        {kModelCmyk255, 3, 0, {250, 2, 3, 4}},   {kModelCmy, 4, 0, {9, 8, 7, 0}},
        {kModelRgb, 5, 0, {10, 20, 30, 0}},      {kModelHsb, 6, 0, {0x68, 0x01, 7, 8}},
        {kModelHls, 0, 0, {1, 0, 2, 3}},         {kModelBlackWhite, 0, 0, {1, 0, 0, 0}},
        {kModelGrey, 0, 0, {128, 0, 0, 0}},
    };
    for (bool big : {false, true}) {
        for (const ColorRecord& c : samples) {
            int rc;
            bool ok;
            std::vector<uint8_t> bytes = ColourBytes(c, big, &rc);
            ASSERT_EQ(rc, 0);
            ColorRecord back = ReadColour(bytes, big, &ok);
            EXPECT_TRUE(ok);
            EXPECT_EQ(back.model, c.model);
            EXPECT_EQ(back.paletteKind, c.paletteKind);
            // The comparison uses the colour's key form rather than the sample's raw bytes, so
            // what counts is the value as KvxColorKey gives it for that model.
            EXPECT_EQ(0, std::memcmp(back.value, KvxColorKey(c).value, 4)) << c.model;
        }
    }
    // RGB bytes r0, r1, r2 are stored as r2, r1, r0 after tag 1 (tag, count, model, palette).
    int rc;
    std::vector<uint8_t> rgb = ColourBytes({kModelRgb, 0, 0, {10, 20, 30, 0}}, false, &rc);
    // The values start at byte 8: five bytes for the first item (tag, 2-byte count, model,
    // palette) and three for the tag and count of the second.
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin() + 8, rgb.begin() + 11), (std::vector<uint8_t>{30, 20, 10}));
}

TEST(KvxRecords, YiqAndLabColoursAreStoredAsRgbAndOtherModelsRefused) {
    for (uint16_t model : {kModelYiq, kModelLab}) {
        ColorRecord c{model, 0, 0, {100, 120, 90, 0}};
        int rc;
        bool ok;
        std::vector<uint8_t> bytes = ColourBytes(c, false, &rc);
        ASSERT_EQ(rc, 0);
        ColorRecord back = ReadColour(bytes, false, &ok);
        EXPECT_TRUE(ok);
        ColorRecord rgb;
        // Runs the same conversion separately to get the expected value. Only the three RGB bytes
        // are compared below, since the fourth is not part of that model.
        ClrConvertModel(&rgb, kModelRgb, &c);
        EXPECT_EQ(back.model, kModelRgb);
        EXPECT_EQ(0, std::memcmp(back.value, rgb.value, 3));
    }
    int rc;
    ColourBytes({kModelPaletteIndex, 0, 0, {}}, false, &rc);
    EXPECT_EQ(rc, kUdxWriteError);
    // A model byte of 255 is refused; 10 without values reads as model 0, with values fails.
    bool ok;
    ReadColour({1, 5, 0, 255, 0, 255}, false, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadColour({1, 5, 0, 10, 0, 255}, false, &ok).model, 0);
    EXPECT_TRUE(ok);
    // Here a second item follows with one value byte, its count of 4 being 1 tag, 2 count and 1
    // value. Model 10 is tolerated only while no such item is present.
    ReadColour({1, 5, 0, 10, 0, 2, 4, 0, 1, 255}, false, &ok);
    EXPECT_FALSE(ok);
}

// Takes the writer and reader functions as arguments, so one body serves all the resource types.
// It sets ok only if the reader met no error and used up every byte, which catches a reader that
// stops early yet returns equal fields. Each call overwrites ok.
template <typename T, typename W, typename R>
T RoundTrip(const T& value, bool big, W write, R read, bool* ok) {
    KvxLayoutWriter w(big);
    write(&w, value);
    // The error text may be null, so an empty string takes its place before it is streamed.
    EXPECT_TRUE(w.ok()) << (w.error() ? w.error() : "");
    KvxLayoutReader r(w.bytes().data(), w.bytes().size(), big);
    T back{};
    read(&r, &back);
    *ok = r.ok() && r.remaining() == 0;
    return back;
}

TEST(KvxRecords, ResourceRecordsRoundTripInBothByteOrders) {
    for (bool big : {false, true}) {
        bool ok;
        KvxScreenLayout screen{3, 60, 0x12345, 45000000, 1, "Round"};
        EXPECT_EQ(RoundTrip(screen, big, KvxWriteScreen, KvxReadScreen, &ok), screen);
        EXPECT_TRUE(ok);
        KvxScreenLayout plain{2, 85, 7, 0, 0, ""};
        EXPECT_EQ(RoundTrip(plain, big, KvxWriteScreen, KvxReadScreen, &ok), plain);
        KvxPenLayout pen{2540, 100, 30000000, Matrix()};
        EXPECT_EQ(RoundTrip(pen, big, KvxWritePen, KvxReadPen, &ok), pen);
        EXPECT_TRUE(ok);
        KvxLineStyleKey lineStyle{0x22, 0x12};
        EXPECT_EQ(RoundTrip(lineStyle, big, KvxWriteLineStyle, KvxReadLineStyle, &ok), lineStyle);
        std::array<int16_t, 2> pair{3, 0};
        EXPECT_EQ(RoundTrip(pair, big, KvxWriteArrowPair, KvxReadArrowPair, &ok), pair);
        std::vector<int16_t> dashes{1, 2, 3};
        EXPECT_EQ(RoundTrip(dashes, big, KvxWriteDash, KvxReadDash, &ok), dashes);
        EXPECT_TRUE(ok);
        // The 0 in fourth place must keep its position; dropping it would move the ids 5 and 6
        // forward.
        std::array<int16_t, 6> ids{1, 2, 3, 0, 5, 6};
        EXPECT_EQ(RoundTrip(ids, big, KvxWriteOutlineRecord, KvxReadOutlineRecord, &ok), ids);
        KvxArrowheadLayout arrow{{{{0, 0}, {-100, 50}, {-100, -50}}, {0, 1, 1}}, 2540};
        EXPECT_EQ(RoundTrip(arrow, big, KvxWriteArrowhead, KvxReadArrowhead, &ok), arrow);
        // The style word sets bits 31, 18 and 0, the three bits whose places in the file are
        // checked in the code table test.
        KvxFontLayout font{"Liberation Sans", 0x80040001u, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
        EXPECT_EQ(RoundTrip(font, big, KvxWriteFont, KvxReadFont, &ok), font);
        EXPECT_TRUE(ok);
        KvxLensProcedureLayout lens{9, 1, 2, 300, 480, {0, 10, 10, 0}};
        EXPECT_EQ(RoundTrip(lens, big, KvxWriteLensProcedure, KvxReadLensProcedure, &ok), lens);
        EXPECT_TRUE(ok);
        KvxImageInfoLayout info{16, 255, 1000, 400};
        EXPECT_EQ(RoundTrip(info, big, KvxWriteImageInfo, KvxReadImageInfo, &ok), info);
        EXPECT_TRUE(ok);
    }
    // Eleven dash lengths cannot be written; a count of 11 is refused.
    KvxLayoutWriter w(false);
    KvxWriteDash(&w, std::vector<int16_t>(11, 1));
    EXPECT_FALSE(w.ok());
    // The item is complete, so only the number of lengths can be at fault: 1 tag byte, 2 for the
    // item count, 2 for the number of lengths and 11 * 2 for the lengths give 27. The resize fills
    // those last 22 bytes, and the closing byte follows.
    std::vector<uint8_t> eleven = {1, 27, 0, 11, 0};
    eleven.resize(27, 1);
    eleven.push_back(255);
    KvxLayoutReader r(eleven.data(), eleven.size(), false);
    std::vector<int16_t> dashes;
    KvxReadDash(&r, &dashes);
    EXPECT_FALSE(r.ok());
}

TEST(KvxRecords, DescriptiveTextsArePaddedToThirtyTwoBytes) {
    EXPECT_EQ(KvxEncodeInfoText(""), std::vector<uint8_t>(32, 0));
    std::vector<uint8_t> text = KvxEncodeInfoText("a,b\nc");
    ASSERT_EQ(text.size(), 32u);
    // Commas and line breaks both become semicolons, so the original text cannot be restored from
    // the result.
    EXPECT_EQ(std::string(text.begin(), text.begin() + 5), "a;b;c");
    // The text needs three bytes beyond its own length: 29 + 3 fills one block of 32 exactly,
    // while 30 + 3 = 33 takes a second block.
    EXPECT_EQ(KvxEncodeInfoText(std::string(29, 'x')).size(), 32u);
    EXPECT_EQ(KvxEncodeInfoText(std::string(30, 'x')).size(), 64u);
}

TEST(KvxRecords, ThumbnailsKeepTheirBytesAndShortChunksAreRefused) {
    // The length of seven is odd, so a pad byte returned as part of the chunk's data would break
    // the comparison.
    std::vector<uint8_t> dib = {40, 0, 0, 0, 1, 2, 3};
    for (int code : {2, 4}) {
        // Starts at a value no offset can have, so the 12 checked below must come from the writer.
        int32_t at = -1;
        // An ASSERT inside the lambda ends only the lambda. The test itself goes on, and the
        // checks on the offset and the read still run.
        std::vector<uint8_t> file =
            WriteForm(code, [&](KvxOutputStream& out) { ASSERT_EQ(KvxWriteThumbnail(&out, dib, &at), 0); });
        // The chunk follows the 12 bytes of the form header: the RIFF tag, the size and the form
        // type, four bytes each.
        EXPECT_EQ(at, 12);
        std::vector<uint8_t> form = file;
        // A form that holds only the thumbnail is still a well-formed chunk stream to read from.
        KvxInputStream in(form);
        std::vector<uint8_t> back;
        ASSERT_EQ(KvxReadThumbnail(&in, at, &back), 0);
        EXPECT_EQ(back, dib);
        // Depth 0 means that the read closed each chunk it opened. The same must hold after the
        // failed read at the end of this test, or the stream would be left inside the chunk.
        EXPECT_EQ(in.depth(), 0u);
    }
    // The form is well formed: its size of 14 is 4 bytes of form type, 8 of chunk header and 2 of
    // data. The chunk itself is too short, since a DISP chunk begins with a four-byte clipboard
    // format number.
    std::vector<uint8_t> form = {'R', 'I', 'F', 'F', 14,  0, 0, 0, 'K', 'V', 'X',
                                 '1', 'D', 'I', 'S', 'P', 2, 0, 0, 0,   8,   0};
    KvxInputStream in(form);
    std::vector<uint8_t> back;
    EXPECT_EQ(KvxReadThumbnail(&in, 12, &back), kUdxReadError);
    EXPECT_EQ(in.depth(), 0u);
}

} // namespace
