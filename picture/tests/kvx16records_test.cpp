/*
 * Tests the 16-bit form at two levels. Single records and resources are encoded, decoded and
 * compared, and some bytes are also read at fixed offsets, so that an error shared by both
 * directions still shows. Whole pictures go through the writer device into memory, then through
 * the player to a callback device that logs its calls as strings; logs of the 16-bit and 32-bit
 * files of one drawing must be equal. Exact comparison works because round-trip values lie on the
 * file's steps. A writer's Finish has to run before its device is destroyed.
 */
#include "kvx16records.h"

#include "kvx16.h"
#include "kvxplayer.h"
#include "kvxtest.h"
#include "kvxwdev.h"
#include "fontmgr.h"
#include "udx2cb.h"
#include "clrmain.h"
#include "udxfill.h"

#include "win32/win32.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One file unit: values that are whole multiples of it come back exactly.
constexpr int32_t U = 254;

// Arguments follow the struct's order, so the third and sixth are the x and y offsets; they need
// to be multiples of U where an exact round trip is expected.
TransfoMatrix Matrix(double a, double b, double c, double d, double e, double f) {
    return {a, b, c, d, e, f};
}

TransfoMatrix Identity() {
    TransfoMatrix m;
    TransfoIdentity(&m);
    return m;
}

// The colour, screen and outline numbers are stored as given. Encoding and decoding a record does
// not look them up, so no such resources need to exist.
KvxStyleLayout FillStyle(int16_t colour) {
    KvxStyleLayout s{};
    s.flags = kKvxStyleFill | kKvxStyleOutline;
    s.fill.kind = kFillUniform;
    s.fill.colour = colour;
    s.fill.screen = 1;
    s.outline = 2;
    return s;
}

// EXPECT is used because gtest's ASSERT macros need a function that returns void; after a failed
// encode the test goes on with whatever bytes there are. The code is printed to tell which record
// of a loop failed.
std::vector<uint8_t> Encode(const KvxInstructionRecord& record, bool big = false) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(Kvx16EncodeInstruction(record, big, &bytes), 0) << record.code;
    return bytes;
}

// With kKvx16Scale the decoder returns internal units, so the result compares directly with the
// record that was encoded.
KvxInstructionRecord Decode(const std::vector<uint8_t>& bytes, bool big = false) {
    KvxInstructionRecord record{};
    EXPECT_EQ(Kvx16DecodeInstruction(bytes.data(), bytes.size(), big, kKvx16Scale, &record), 0);
    return record;
}

// Every played record, with values the variant holds exactly.
std::vector<KvxInstructionRecord> EveryRecord() {
    // The values in this list avoid whatever the form would narrow: coordinates are multiples of
    // 254 and angles multiples of 100000, and the offsets here become exactly 10.0 and -3.0 in the
    // file.
    const TransfoMatrix m = Matrix(2.0, 0.5, 10 * U, -0.5, 1.5, -3 * U);
    KvxStyleLayout lensed = FillStyle(1);
    lensed.flags |= kKvxStyleLens | kKvxStyleContainer;
    // The second value is the operation. 5 is kept, while one above 7 would come back as 0 and
    // break the comparison.
    lensed.lens = {1, 5, 7, 2, 0, 0, 0, 3, 0, 0, 0, 0};
    lensed.container = 4;
    lensed.containerFlag = 1;
    KvxStyleLayout fountain{};
    fountain.flags = kKvxStyleFill;
    fountain.fill.kind = kFillFountain;
    fountain.fill.type = kFountainRadial;
    fountain.fill.screen = 1;
    fountain.fill.edgePad = 3;
    fountain.fill.angle = 45000000;
    fountain.fill.centreX = -20;
    fountain.fill.centreY = 30;
    fountain.fill.steps = 64;
    fountain.fill.blend = 2;
    // The reader supplies this flag and the mid-point itself, so other values than 1 and 50 would
    // not compare equal.
    fountain.fill.midFlag = 1;
    fountain.fill.midPoint = 50;
    fountain.fill.stops = {{1, 0}, {2, 100}};
    KvxStyleLayout mono{};
    mono.flags = kKvxStyleFill;
    mono.fill.kind = kFillMonoBitmap2;
    mono.fill.id = 1;
    // Flag 0x4 is left off, so width and height are plain lengths of 40 and 20 file units and are
    // not converted against the object's bounds.
    mono.fill.tile = {40 * U, 20 * U, 1, 2, 3, 0x1};
    mono.fill.colour = 1;
    mono.fill.colour2 = 2;
    mono.fill.screen = 1;
    KvxStyleLayout vector{};
    vector.flags = kKvxStyleFill;
    vector.fill.kind = kFillVector;
    vector.fill.id = 2;
    vector.fill.tile = {10 * U, 10 * U, 0, 0, 0, 0};
    vector.fill.area = {0, 100 * U, 100 * U, 0};
    KvxParagraphLayout paragraph{};
    paragraph.style = FillStyle(1);
    paragraph.font = {1, 12 * U, 0};
    paragraph.item3[0] = 5 * U;
    paragraph.item3[1] = -5 * U;
    paragraph.item3[2] = 900000;
    paragraph.mode = 3;
    // Slots 1, 6 and 8 do not keep what they are given: slot 1 reads back equal to slot 0, and
    // slots 6 and 8 as 2000000 and 3000000. They already hold those values here; the others are
    // multiples of 10000, the step of stored spacing.
    const int32_t spacing[9] = {1230000, 1230000, 20000, -30000, 40000, 50000, 2000000, 600000, 3000000};
    std::memcpy(paragraph.spacing, spacing, sizeof spacing);
    paragraph.spacingUnit = 1;
    // A paragraph's own entries are not kept: {1, 2, 3} in the first slot reads back as the first
    // row here. The table has to hold the fixed rows, or the round trip fails.
    const KvxParagraphEntryLayout entries[12] = {{0, -90909, 45455},  {0, -90909, 90909}, {0, -90909, 45455},
                                                 {0, -181819, 45455}, {0, 845455, 45455}, {0, 868182, 90909},
                                                 {0, 800000, 45455},  {0, 890910, 45455}, {0, 333333, 45455},
                                                 {0, 356060, 90909},  {0, 378788, 45455}, {0, 287878, 45455}};
    std::copy(std::begin(entries), std::end(entries), paragraph.entries);
    // Tab kinds 1 and 3 can be stored; kind 4 would make the encoder fail.
    paragraph.tabs = {{100 * U, 1}, {200 * U, 3}};
    paragraph.bullet = 1;
    paragraph.bulletFont = {1, 10 * U, 0};
    paragraph.bulletChar = 0x2022;
    paragraph.bulletPlace[0] = -3 * U;
    paragraph.bulletPlace[2] = 100000;
    paragraph.bulletStyle = FillStyle(2);
    paragraph.item8[0] = U;
    paragraph.item8[3] = 4 * U;
    paragraph.item9Flags[0] = 1;
    // This has to be 6, because another value, such as 44, also reads back as 6.
    paragraph.item9Plain[0] = 6;
    paragraph.item9Plain[1] = 3;
    paragraph.item9Plain[2] = 2;
    paragraph.item9Coord = 7 * U;
    KvxCharInfoLayout info{};
    info.flags = 0xFF;
    info.font = 1;
    info.size = 9 * U;
    info.angle = -300000;
    info.style = FillStyle(2);
    info.dx = U;
    info.dy = -U;
    KvxAddClipLayout polygon{};
    polygon.area.kind = kClipAreaPolygon;
    polygon.area.polygon = {{{0, 0}, {10 * U, 0}, {0, 10 * U}}, {0, 1, 0x81}};
    polygon.options[0] = 1;
    KvxAddClipLayout band{};
    band.area.kind = kClipAreaBandX;
    band.area.low = -U;
    band.area.high = 9 * U;
    KvxAddClipLayout rect{};
    rect.area.kind = kClipAreaRect;
    rect.area.rect = {0, 8 * U, 8 * U, 0};
    rect.options[1] = 1;
    KvxPushTintLayout tint{3, {1, -2, 3, 0, 0, 0, 7, 8, -9}, 11};
    // Clipping appears three times because the polygon, the band and the rectangle fill different
    // fields, and transforms appear both as the identity and as a general matrix. The last two
    // entries are a code without a body. A record added to this list is picked up by the
    // round-trip test and by the truncation test.
    return {
        {kKvxComment, KvxCommentLayout{"note"}},
        {kKvxBeginPage,
         KvxBeginPageLayout{
             1, 1, {0, 10 * U, 10 * U, 0}, 400, 2, 5, m, {true, {U, 2 * U, 3 * U, 4 * U}, {}}}},
        {kKvxBeginLayer, KvxBeginLayerLayout{1, 1, 3, 4, "Guides", Identity(), {}}},
        {kKvxBeginGroup, KvxBeginGroupLayout{{0, U, U, 0}, 1, 2, 300}},
        {kKvxBeginProcedure, KvxBeginProcedureLayout{1, {0, U, U, 0}, 99, 3, 4}},
        {kKvxBeginTextStream, KvxBeginTextStreamLayout{1, {0, U, U, 0}, 0, 0, 0}},
        {kKvxBeginEmbedded, KvxBeginEmbeddedLayout{7, 8}},
        {kKvxDrawChars, KvxCharsLayout{{65, 66}, {{0, 0}, {5 * U, -5 * U}}}},
        {kKvxEllipse,
         KvxEllipseLayout{
             lensed, {5 * U, 5 * U}, 4 * U, 2 * U, 0, 9000000, -4500000, 1, {3 * U, 7 * U, 7 * U, 3 * U}}},
        {kKvxPolyCurve,
         KvxPolyCurveLayout{fountain, {{{0, 0}, {U, U}, {-U, 2 * U}}, {0, 1, 2}}, {-U, 2 * U, U, 0}}},
        {kKvxRectangle,
         KvxRectangleLayout{mono, {0, 0}, 6 * U, 4 * U, 300000, 18000000, {-3 * U, 2 * U, 3 * U, -2 * U}}},
        {kKvxBeginTextObject, KvxBeginTextObjectLayout{5}},
        {kKvxBeginTextGroup, KvxBeginTextGroupLayout{vector, m, {0, 5 * U, 5 * U, 0}}},
        {kKvxSetCharStyle, KvxCharStyleLayout{FillStyle(1), {1, 12 * U, 4500000}}},
        {kKvxSimpleWideText,
         KvxSimpleWideTextLayout{FillStyle(2), {1, 8 * U, 0}, m, {{72}, {{U, U}}}, {0, U, U, 0}}},
        {kKvxAddClippingRegion, polygon},
        {kKvxAddClippingRegion, band},
        {kKvxAddClippingRegion, rect},
        {kKvxPushMappingMode, KvxPushMappingLayout{{0, U, U, 0}, {0, 2 * U, 2 * U, 0}}},
        {kKvxSetGlobalTransfo, KvxGlobalTransformLayout{m}},
        {kKvxAddGlobalTransfo, KvxGlobalTransformLayout{Identity()}},
        {kKvxTextFrame, KvxTextFrameLayout{{{0, 0}, {U, 0}}, {U, U}, m}},
        {kKvxBeginParagraph, paragraph},
        {kKvxCharInfo, info},
        {kKvxCharacters, KvxCharactersLayout{{65, 66}, {1, -2}}},
        {kKvxPushTint, tint},
        {kKvxJumpAbsolute, KvxJumpLayout{1234}},
        {kKvxEndPage, {}},
        {kKvxPopTint, {}},
    };
}

} // namespace

TEST(Kvx16Records, EveryRecordRoundTripsInBothByteOrdersWithItsCodeNegated) {
    for (bool big : {false, true}) {
        for (const KvxInstructionRecord& record : EveryRecord()) {
            const std::vector<uint8_t> bytes = Encode(record, big);
            ASSERT_GE(bytes.size(), 4u);
            // An odd length would mean that the padding byte after an odd body is missing.
            EXPECT_EQ(bytes.size() % 2, 0u);
            // The code is the second 16-bit word of the header. It is put together by hand in the
            // requested byte order, so that a decoder making the same mistake as the encoder
            // cannot hide it.
            const int16_t stored =
                static_cast<int16_t>(big ? bytes[2] << 8 | bytes[3] : bytes[3] << 8 | bytes[2]);
            EXPECT_EQ(stored, -record.code);
            EXPECT_EQ(Decode(bytes, big), record) << record.code << (big ? " big" : " little");
        }
    }
}

TEST(Kvx16Records, ValuesTheFormCannotHoldAreRefusedOrNarrowed) {
    // Beyond 32767 file units a coordinate keeps its low 16 bits, and the writer is told.
    KvxPolyCurveLayout wide{};
    wide.path = {{{0, 0}, {32768 * U, 0}}, {0, 1}};
    std::vector<uint8_t> bytes;
    // The encoder adds to this counter and does not clear it, which is why the second encode,
    // whose coordinates fit, still leaves 1.
    int wrapped = 0;
    EXPECT_EQ(Kvx16EncodeInstruction({kKvxPolyCurve, wide}, false, &bytes, &wrapped), 0);
    EXPECT_EQ(wrapped, 1);
    // 32768 is 0x8000, which reads as -32768 in 16 bits, so the point comes back at -8323072
    // internal units.
    EXPECT_EQ(std::get<KvxPolyCurveLayout>(Decode(bytes).body).path.points[1].x, -32768 * U);
    wide.path.points[1].x = 32767 * U;
    EXPECT_EQ(Kvx16EncodeInstruction({kKvxPolyCurve, wide}, false, &bytes, &wrapped), 0);
    EXPECT_EQ(wrapped, 1);
    // The corner radius is of the angle class: a 32-bit value in tenths, right after the
    // 16-bit width and height, as a reader that follows the form takes it.
    KvxRectangleLayout r{};
    r.width = 10 * U;
    r.radius = 4500099;
    r.rotation = 9000000;
    bytes = Encode({kKvxRectangle, r});
    int32_t radius = 0, rotation = 0;
    // After the 4-byte header come one byte of style flags and four 2-byte values, so the radius
    // is at offset 13 and the rotation at 17. Neither offset is aligned for an int32_t, hence
    // memcpy.
    std::memcpy(&radius, bytes.data() + 4 + 1 + 8, 4);
    std::memcpy(&rotation, bytes.data() + 4 + 1 + 12, 4);
    // 4500099 / 100000 is 45.00099, cut to 45, and so 4500000 comes back.
    EXPECT_EQ(radius, 45);
    EXPECT_EQ(rotation, 90);
    EXPECT_EQ(std::get<KvxRectangleLayout>(Decode(bytes).body).radius, 4500000);
    // Angles keep tenths of a degree.
    KvxEllipseLayout e{};
    e.start = 45000099;
    const auto back = std::get<KvxEllipseLayout>(Decode(Encode({kKvxEllipse, e})).body);
    EXPECT_EQ(back.start, 45000000);
    // Transform offsets are file units: 254 and -508 are stored as 1.0 and -2.0.
    KvxGlobalTransformLayout t{Matrix(1, 0, 254, 0, 1, -508)};
    t.transform.a = 2;
    bytes = Encode({kKvxAddGlobalTransfo, t});
    // The header takes 4 bytes, the transform kind 2 and the six doubles 48.
    ASSERT_EQ(bytes.size(), 4u + 2 + 48);
    double offsets[2];
    // In the record the offsets come last, as doubles 4 and 5 counted from zero, while in
    // TransfoMatrix they are the third and sixth members. Reading at the struct's positions would
    // pick up other values.
    std::memcpy(&offsets[0], bytes.data() + 6 + 4 * 8, 8);
    std::memcpy(&offsets[1], bytes.data() + 6 + 5 * 8, 8);
    EXPECT_EQ(offsets[0], 1.0);
    EXPECT_EQ(offsets[1], -2.0);
    // Tint and lens operations beyond 7 are stored as 0; colour bitmaps as vector patterns.
    KvxPushTintLayout tint{9, {}, 0};
    EXPECT_EQ(std::get<KvxPushTintLayout>(Decode(Encode({kKvxPushTint, tint})).body).kind, 0);
    KvxCharStyleLayout style{};
    style.style.flags = kKvxStyleFill | kKvxStyleLens;
    style.style.fill.kind = kFillColorBitmap;
    style.style.fill.id = 1;
    // Operation 9 lies above 7, the highest the file keeps. Kind 1 is accepted, so this style
    // encodes, and the later change to kind 6 is the one cause of that failure.
    style.style.lens = {1, 9, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    const auto read = std::get<KvxCharStyleLayout>(Decode(Encode({kKvxSetCharStyle, style})).body);
    EXPECT_EQ(read.style.fill.kind, kFillVector);
    EXPECT_EQ(read.style.lens.operation, 0);
    EXPECT_EQ(read.style.lens.colour2, 0);
    // A fountain's mid-point is not stored: it reads back as 1 and 50.
    KvxPolyCurveLayout curve{};
    curve.style.flags = kKvxStyleFill;
    curve.style.fill.kind = kFillFountain;
    curve.style.fill.midFlag = 0;
    // Chosen to differ from the reader's 50, so the check proves the value was replaced and not
    // carried over.
    curve.style.fill.midPoint = 20;
    const auto fill = std::get<KvxPolyCurveLayout>(Decode(Encode({kKvxPolyCurve, curve})).body).style.fill;
    EXPECT_EQ(fill.midFlag, 1);
    EXPECT_EQ(fill.midPoint, 50);
    // Lens kinds that readers refuse are not written.
    style.style.lens.kind = 6;
    EXPECT_EQ(Kvx16EncodeInstruction({kKvxSetCharStyle, style}, false, &bytes), kUdxWriteError);
}

TEST(Kvx16Records, LongPathHeaderFrom5985Nodes) {
    // A node takes 5 bytes, two coordinates and a type, so 5985 nodes need 29925 bytes, still
    // below 32767. The switch to the long header therefore depends on the node count, not on the
    // size word overflowing.
    for (int nodes : {5984, 5985}) {
        KvxPolyCurveLayout curve{};
        curve.path.points.assign(static_cast<size_t>(nodes), {U, U});
        curve.path.types.assign(static_cast<size_t>(nodes), 1);
        const std::vector<uint8_t> bytes = Encode({kKvxPolyCurve, curve});
        const int16_t size = static_cast<int16_t>(bytes[0] | bytes[1] << 8);
        // A size word of -1 marks the long header. The decoder has to return the same path from
        // either kind.
        EXPECT_EQ(size == -1, nodes == 5985) << nodes;
        EXPECT_EQ(std::get<KvxPolyCurveLayout>(Decode(bytes).body).path, curve.path);
    }
}

TEST(Kvx16Records, RelativeTilesAreStoredAsLengthsOfTheBounds) {
    // 50 by 25 percent of bounds 2000 by 1000 file units: 1000 by 250 in the file.
    KvxRectangleLayout r{};
    r.style.flags = kKvxStyleFill;
    r.style.fill.kind = kFillMonoBitmap1;
    // 0x4 marks width and height as percentages; without it 50 and 25 would be taken as lengths.
    r.style.fill.tile = {50, 25, 0, 0, 0, 0x4};
    r.bounds = {0, 1000 * U, 2000 * U, 0};
    std::vector<uint8_t> bytes = Encode({kKvxRectangle, r});
    // Header 4, style flags 1, fill kind 2, bitmap id 2: the tile's width and height follow.
    EXPECT_EQ(static_cast<int16_t>(bytes[9] | bytes[10] << 8), 1000);
    // 25 percent of the height 254000 is 63500, which is 250 file units.
    EXPECT_EQ(static_cast<int16_t>(bytes[11] | bytes[12] << 8), 250);
    // The bounds travel in the same record, so the reader can turn 1000 out of 2000 back into 50
    // percent.
    EXPECT_EQ(std::get<KvxRectangleLayout>(Decode(bytes).body).style.fill.tile, r.style.fill.tile);
    // Without bounds (a character style) they are an inch each and read back as lengths.
    KvxCharStyleLayout c{};
    c.style = r.style;
    const auto tile =
        std::get<KvxCharStyleLayout>(Decode(Encode({kKvxSetCharStyle, c})).body).style.fill.tile;
    // 254000 is 1000 file units. The flags drop to 0 because there are no bounds from which
    // percentages could be worked out again.
    EXPECT_EQ(tile, (KvxTileLayout{254000, 254000, 0, 0, 0, 0}));
}

TEST(Kvx16Records, ParagraphsCarryTheFixedValuesOfTheOlderForm) {
    KvxParagraphLayout p{};
    // Apart from spacingUnit, which is kept, the values checked below are ones the older form
    // rounds or replaces, so a field that slipped through unchanged would show.
    p.spacing[0] = 1234567;
    p.spacing[1] = 999;
    p.spacing[8] = 5;
    p.spacingUnit = 2;
    p.entries[0] = {1, 2, 3};
    p.item9Flags[1] = 1;
    p.item9Plain[0] = 44;
    p.fontPair = true;
    p.font2 = 3;
    const auto back = std::get<KvxParagraphLayout>(Decode(Encode({kKvxBeginParagraph, p})).body);
    EXPECT_EQ(back.spacing[0], 1230000);
    // The 999 given for this slot is lost; it reads back equal to slot 0.
    EXPECT_EQ(back.spacing[1], 1230000);
    EXPECT_EQ(back.spacing[6], 2000000);
    EXPECT_EQ(back.spacing[8], 3000000);
    EXPECT_EQ(back.spacingUnit, 2);
    EXPECT_EQ(back.entries[0], (KvxParagraphEntryLayout{0, -90909, 45455}));
    EXPECT_EQ(back.entries[11], (KvxParagraphEntryLayout{0, 287878, 45455}));
    EXPECT_EQ(back.item9Flags[1], 0);
    EXPECT_EQ(back.item9Plain[0], 6);
    EXPECT_FALSE(back.fontPair);
    // A tab stop of a kind the file cannot hold fails the record.
    p.tabs = {{0, 4}};
    std::vector<uint8_t> bytes;
    // The same paragraph was encoded above without the tab stop, so the stop's kind is what fails.
    EXPECT_EQ(Kvx16EncodeInstruction({kKvxBeginParagraph, p}, false, &bytes), kUdxWriteError);
}

TEST(Kvx16Records, DamagedRecordsAreRefusedWithoutReadingPastThem) {
    for (const KvxInstructionRecord& record : EveryRecord()) {
        // A record without a body is a bare header, so there is nothing to shorten.
        if (record.body.index() == 0) continue;
        std::vector<uint8_t> bytes = Encode(record);
        // The header's size covers only the bytes kept: each shorter body is refused.
        for (size_t keep = 4; keep < bytes.size() - 1; keep += 2) {
            // A separate vector of exactly the kept length lets a sanitizer notice a read past the
            // end, which a smaller length given for the full buffer would not.
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(keep));
            // The size word has to shrink as well. Left at the full length, it would contradict
            // the byte count, and the refusal might come from that instead of from reading the
            // body.
            cut[0] = static_cast<uint8_t>(keep);
            cut[1] = static_cast<uint8_t>(keep >> 8);
            KvxInstructionRecord out;
            const int rc = Kvx16DecodeInstruction(cut.data(), cut.size(), false, kKvx16Scale, &out);
            if (rc == 0) continue; // a shorter body can still be whole (a count of zero)
            EXPECT_EQ(rc, kUdxReadError) << record.code << " kept " << keep;
        }
    }
    // Counts past the record: a path, characters, a tab list.
    struct Case {
        int code;
        std::vector<uint8_t> body;
    } cases[] = {
        {kKvxPolyCurve, {0, 0x10, 0x00}},  // no style, 16 nodes, nothing after
        {kKvxDrawChars, {0xFF, 0x7F}},     // 32767 characters
        {kKvxCharacters, {0, 0, 0, 0x40}}, // 2^30 characters
        {kKvxTextFrame, {0x00, 0x01}},     // 256 points
        {kKvxAddClippingRegion, {9, 0}},   // a clip kind outside the table
        {kKvxSetGlobalTransfo, {3, 0}},    // a transform kind outside 1 and 2
        {kKvxEllipse, {0x08}},             // a style with a marker
    };
    for (const Case& c : cases) {
        // The size is filled in once the body and its padding are known. A high byte of 0xFF is
        // right for the negated codes 1 to 256: -10, for example, is 0xFFF6.
        std::vector<uint8_t> bytes = {0, 0, static_cast<uint8_t>(-c.code), 0xFF};
        bytes.insert(bytes.end(), c.body.begin(), c.body.end());
        // Padding comes before the size is set, so that the size counts it. With bodies of at most
        // four bytes, one size byte is enough.
        if (bytes.size() % 2) bytes.push_back(0);
        bytes[0] = static_cast<uint8_t>(bytes.size());
        KvxInstructionRecord out;
        EXPECT_EQ(Kvx16DecodeInstruction(bytes.data(), bytes.size(), false, kKvx16Scale, &out), kUdxReadError)
            << c.code;
    }
}

TEST(Kvx16Records, ResourceRecordsRoundTrip) {
    // One writer serves the sections in turn. Each reader is given a pointer to the writer's
    // bytes, so it has to be finished before Clear starts the next resource.
    KvxLayoutWriter w(false);
    ColorRecord rgb;
    ClrMakeRgb(&rgb, 10, 20, 30);
    ASSERT_EQ(Kvx16EncodeColor(&w, rgb), 0);
    EXPECT_EQ(w.size(), 5u); // model, palette kind, three bytes
    KvxLayoutReader r(w.bytes().data(), w.size(), false);
    ColorRecord colour;
    Kvx16ReadColor(&r, &colour);
    ASSERT_TRUE(r.ok());
    // Three value bytes are stored for this colour, so the comparison stops there.
    EXPECT_EQ(std::memcmp(colour.value, rgb.value, 3), 0);
    // A model byte the reader does not know leaves the values unfindable: refused.
    const uint8_t unknown[] = {10, 0, 1};
    KvxLayoutReader bad(unknown, sizeof unknown, false);
    Kvx16ReadColor(&bad, &colour);
    EXPECT_FALSE(bad.ok());

    w.Clear();
    // Width, angle and matrix offsets lie on the file's steps, which allows an exact comparison
    // below.
    const KvxPenLayout pen{3 * U, 100, 4500000, Matrix(1, 0, 2 * U, 0, 1, -U)};
    Kvx16WritePen(&w, pen);
    KvxLayoutReader pr(w.bytes().data(), w.size(), false);
    KvxPenLayout penBack;
    Kvx16ReadPen(&pr, kKvx16Scale, &penBack);
    EXPECT_TRUE(pr.ok());
    EXPECT_EQ(penBack, pen);

    w.Clear();
    const KvxArrowheadLayout arrow{{{{0, 0}, {-5 * U, 5 * U}}, {0, 1}}, 2 * U};
    Kvx16WriteArrowhead(&w, arrow);
    // The count takes 2 bytes, the two nodes 5 bytes each and the remaining length 2, together 14.
    EXPECT_EQ(w.size(), 2u + 2 * 5 + 2);
    KvxLayoutReader ar(w.bytes().data(), w.size(), false);
    KvxArrowheadLayout arrowBack;
    Kvx16ReadArrowhead(&ar, kKvx16Scale, &arrowBack);
    EXPECT_EQ(arrowBack, arrow);

    w.Clear();
    const KvxFontLayout font{"Serif", 0xE0000001u, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
    Kvx16WriteFont(&w, font);
    KvxLayoutReader fr(w.bytes().data(), w.size(), false);
    KvxFontLayout fontBack;
    Kvx16ReadFont(&fr, &fontBack);
    EXPECT_EQ(fontBack.name, "Serif");
    EXPECT_EQ(fontBack.style, 0x00000001u); // bits 29-31 are not kept
    EXPECT_EQ(std::memcmp(fontBack.classification, font.classification, 10), 0);

    w.Clear();
    const KvxLensProcedureLayout lens{9, 1, 2, 300, 400, {0, 4 * U, 4 * U, 0}};
    Kvx16WriteLensProcedure(&w, lens);
    EXPECT_EQ(w.size(), 22u);
    KvxLayoutReader lr(w.bytes().data(), w.size(), false);
    KvxLensProcedureLayout lensBack;
    Kvx16ReadLensProcedure(&lr, kKvx16Scale, &lensBack);
    EXPECT_EQ(lensBack, lens);

    w.Clear();
    Kvx16WriteImageInfo(&w, {8, 0, 100, 100});
    EXPECT_EQ(w.size(), 12u);
}

// ---- whole pictures through the writer device and the player

namespace {

// Draws into a writer device over a memory stream → the file, and the finish status.
std::vector<uint8_t> Draw(bool coords16, const std::function<int(UdxFront*)>& body, int* finish) {
    // Registration comes first because the writer is then created by its kind.
    PictureRegisterDevices();
    ByteStream s;
    int unused = 0;
    EXPECT_EQ(StreamOpen(&unused, kStreamMmio | kStreamMemory, 0, &s), 1);
    UdxKvxWriterDesc desc{};
    // The writer keeps working on this local stream, so the device is destroyed before the stream
    // is closed.
    desc.target = &s;
    desc.coords32 = coords16 ? 0 : 1;
    desc.extent = {0, 100 * U, 100 * U, 0};
    UdxFront* device = UdxCreateDevice(kUdxKvxWriter, &desc);
    EXPECT_NE(device, nullptr);
    std::vector<uint8_t> file;
    if (!device) return file;
    const int drawn = body(device);
    *finish = static_cast<UdxKvxWriterDevice*>(device->FindBottom())->Finish();
    if (drawn) *finish = drawn;
    UdxDestroyDevice(device);
    StreamClose(&s);
    const uint8_t* data = static_cast<const uint8_t*>(GlobalLock(s.memory));
    uint32_t formSize;
    std::memcpy(&formSize, data + 4, 4);
    // The length comes from the form and not from the memory block, which may be larger. The size
    // at byte 4 counts what follows it, and 8 adds the id and the size field.
    file.assign(data, data + formSize + 8);
    GlobalUnlock(s.memory);
    // The stream's memory is still there after StreamClose, so it is released here, once the bytes
    // are copied.
    GlobalFree(s.memory);
    return file;
}

// A callback device that logs each call with its coordinates and style.
struct Log {
    std::vector<std::string> calls;
    UdxClientCallbacks table{};

    static std::string Style(const UdxStyle* s) {
        std::string out;
        if (s && s->fill) {
            out += " fill " + std::to_string(s->fill->kind);
            if (s->fill->kind == kFillUniform) out += "/" + std::to_string(s->fill->uniform.colour.value[0]);
            if (s->fill->kind == kFillMonoBitmap1) {
                const FillTile& t = s->fill->mono.tile;
                // The log says whether there is a bitmap but not its handle, which can differ
                // between two replays of the same picture.
                out += " tile " + std::to_string(t.width) + "x" + std::to_string(t.height) + "/" +
                       std::to_string(t.flags) + (s->fill->mono.bitmap ? " bitmap" : "");
            }
        }
        // A width of 3 * U with two dashes is logged as " outline 762/2".
        if (s && s->outline)
            out +=
                " outline " + std::to_string(s->outline->width) + "/" + std::to_string(s->outline->dashCount);
        return out;
    }
    // A missing box adds nothing, so it can be told apart from an empty one, logged as " [0 0 0
    // 0]".
    static std::string Box(const WorldRect* b) {
        return b ? " [" + std::to_string(b->left) + " " + std::to_string(b->top) + " " +
                       std::to_string(b->right) + " " + std::to_string(b->bottom) + "]"
                 : "";
    }
    Log() {
        // Lambdas without captures convert to the table's function pointers, so the object has to
        // come back to them as u. The Log must stay at its address while the device is in use; a
        // copy's table would still report to the first object.
        table.user = this;
        // The comma operator logs the call first and then yields 0, the success status.
        table.beginPage = [](void* u) { return static_cast<Log*>(u)->calls.push_back("BeginPage"), 0; };
        table.endPage = [](void* u) { return static_cast<Log*>(u)->calls.push_back("EndPage"), 0; };
        table.beginGroup = [](void* u) { return static_cast<Log*>(u)->calls.push_back("BeginGroup"), 0; };
        table.endGroup = [](void* u) { return static_cast<Log*>(u)->calls.push_back("EndGroup"), 0; };
        table.polyCurve = [](void* u, const UdxStyle* s, int n, const WorldPoint* p, const PathNodeType* t,
                             const WorldRect* b, WorldRect*) {
            std::string line = "PolyCurve" + Style(s);
            for (int i = 0; i < n; ++i)
                line +=
                    " " + std::to_string(p[i].x) + "," + std::to_string(p[i].y) + "/" + std::to_string(t[i]);
            static_cast<Log*>(u)->calls.push_back(line + Box(b));
            return 0;
        };
        table.rectangle = [](void* u, const UdxStyle* s, int cx, int cy, int w, int h, int r, int a,
                             const WorldRect* b, WorldRect*) {
            static_cast<Log*>(u)->calls.push_back("Rectangle" + Style(s) + " " + std::to_string(cx) + "," +
                                                  std::to_string(cy) + " " + std::to_string(w) + "x" +
                                                  std::to_string(h) + " r" + std::to_string(r) + " a" +
                                                  std::to_string(a) + Box(b));
            return 0;
        };
        table.ellipse = [](void* u, const UdxStyle* s, int cx, int cy, int w, int h, int start, int end,
                           int pie, int a, const WorldRect* b, WorldRect*) {
            static_cast<Log*>(u)->calls.push_back(
                "Ellipse" + Style(s) + " " + std::to_string(cx) + "," + std::to_string(cy) + " " +
                std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(start) + "-" +
                std::to_string(end) + " pie" + std::to_string(pie) + " a" + std::to_string(a) + Box(b));
            return 0;
        };
        table.addClippingRegion = [](void* u, const ClipArea* c, int) {
            // The kind alone is logged, so the clip's rectangle takes no part in comparing two
            // logs.
            static_cast<Log*>(u)->calls.push_back("Clip " + std::to_string(c->kind));
            return 0;
        };
        table.removeLastClippingRegion = [](void* u) {
            return static_cast<Log*>(u)->calls.push_back("Unclip"), 0;
        };
        table.addGlobalTransfo = [](void* u, const TransfoMatrix* m) {
            // Moving by 5 * U and -2 * U is logged as "Transform 1.000000 1270.000000
            // -508.000000".
            static_cast<Log*>(u)->calls.push_back("Transform " + std::to_string(m->a) + " " +
                                                  std::to_string(m->c) + " " + std::to_string(m->f));
            return 0;
        };
        table.restoreLastGlobalTransfo = [](void* u) {
            return static_cast<Log*>(u)->calls.push_back("Restore"), 0;
        };
        table.simpleWideText = [](void* u, const UdxStyle*, int font, uint32_t style, int size, int angle,
                                  const TransfoMatrix*, const WorldPoint* at, const uint16_t* text, int n,
                                  const WorldRect* b) {
            // Characters are narrowed to one byte, which is enough for the ASCII text used here,
            // and x stands for each position. The matrix is left out of the line.
            std::string line = "Text font " + std::to_string(font) + " style " + std::to_string(style) +
                               " size " + std::to_string(size) + " angle " + std::to_string(angle);
            for (int i = 0; i < n; ++i)
                line += " " + std::string(1, static_cast<char>(text[i])) + "@" + std::to_string(at[i].x);
            static_cast<Log*>(u)->calls.push_back(line + Box(b));
            return 0;
        };
        table.comment = [](void* u, const char* text, int n) {
            // The text is taken by its length, so it needs no terminating zero.
            return static_cast<Log*>(u)->calls.push_back("Comment " +
                                                         std::string(text, static_cast<size_t>(n))),
                   0;
        };
    }
};

std::vector<std::string> Play(const std::vector<uint8_t>& file, WorldRect* bounds = nullptr) {
    // The log has to outlive the device, whose callbacks write into it; the device is destroyed
    // before this function returns.
    Log log;
    UdxFront* device = UdxCreateDevice(kUdxCallback, &log.table);
    EXPECT_NE(device, nullptr);
    KvxPlayerHandle* handle = KvxPlayerCreateFromBytes(file.data(), file.size(), nullptr);
    EXPECT_NE(handle, nullptr);
    if (handle) {
        EXPECT_EQ(KvxPlayerPlay(handle, device), 0);
        // The bounds come from the handle, so they are fetched before it is destroyed. A null
        // pointer skips this.
        if (bounds) {
            EXPECT_EQ(KvxPlayerGetBounds(handle, bounds), 0);
        }
        KvxPlayerDestroy(handle);
    }
    UdxDestroyDevice(device);
    return log.calls;
}

UdxFill Uniform(uint8_t r) {
    UdxFill fill{};
    fill.kind = kFillUniform;
    // Log prints the first colour value, so r identifies the fill in a log line.
    fill.uniform.colour = {5, 5, 0, {r, 0, 0, 0}};
    return fill;
}

// A picture with pages, a group, shapes with fills and outlines, a clip and a transform, all
// at whole file units.
int Picture(UdxFront* d) {
    static UdxFill red = Uniform(200), blue = Uniform(30);
    static UdxOutline outline;
    // The outline is static and keeps its contents between calls. Setting it up again each time
    // makes the second drawing equal to the first.
    OutlineInitDefault(&outline, nullptr);
    outline.flags = kOutlineDashed;
    outline.colour = {5, 5, 0, {0, 0, 255, 0}};
    outline.aspect = 100;
    outline.nibAngle = 4500000;
    TransfoIdentity(&outline.matrix);
    outline.width = 3 * U;
    outline.dashCount = 2;
    outline.dashes[0] = 4;
    outline.dashes[1] = 2;
    UdxStyle filled{&red, nullptr, nullptr, nullptr, nullptr};
    UdxStyle both{&blue, &outline, nullptr, nullptr, nullptr};
    const WorldPoint p[4] = {{0, 0}, {10 * U, 0}, {10 * U, 10 * U}, {0, 0}};
    const PathNodeType t[4] = {kNodeStart, kNodeLine, kNodeLine,
                               static_cast<PathNodeType>(kNodeLine | kNodeClose)};
    const WorldRect pb = {0, 10 * U, 10 * U, 0};
    // The box follows from the centre 20 * U and the size 20 * U: 10 to 30 in both directions. Top
    // is greater than bottom because y grows upward.
    const WorldRect rb = {10 * U, 30 * U, 30 * U, 10 * U};
    const WorldRect eb = {-20 * U, 5 * U, 20 * U, -5 * U};
    TransfoMatrix m;
    TransfoIdentity(&m);
    TransfoTranslate(&m, 5 * U, -2 * U);
    ClipArea clip{};
    clip.kind = kClipAreaRect;
    clip.rect = {40 * U, 0, 0, 40 * U};
    // A one-bit bitmap tiled at 50 by 25 percent of its object's bounds.
    std::vector<uint8_t> dib(40 + 8 + 4, 0);
    // Header size, width and height of a BITMAPINFOHEADER. Two 4-byte palette entries and one row
    // follow it; the row's eight one-bit pixels fill one byte, padded to 4.
    const int32_t header[] = {40, 8, 1};
    std::memcpy(dib.data(), header, sizeof header);
    // Offsets 12, 14 and 20 are the planes, the bits per pixel and the image size. The fields left
    // at 0 include the compression, where 0 means none.
    dib[12] = 1;
    dib[14] = 1;
    dib[20] = 4;
    // Makes the second palette entry white; the first stays black.
    dib[44] = dib[45] = dib[46] = 255;
    dib[48] = 0xA5;
    MemHandle block = 0;
    void* address = nullptr;
    if (!MemAllocLock(&block, &address, static_cast<int32_t>(dib.size()))) return kUdxWriteError;
    std::memcpy(address, dib.data(), dib.size());
    MemUnlock(block);
    UdxFill mono{};
    mono.kind = kFillMonoBitmap1;
    mono.mono.bitmap = block;
    // Of bounds 100 * U square, 50 and 25 percent are 12700 and 6350, exactly 50 and 25 file
    // units, so the percentages come back unchanged from a 16-bit file.
    mono.mono.tile = {50, 25, 0, 0, 0, 0x4};
    mono.mono.first = {5, 5, 0, {0, 0, 0, 0}};
    mono.mono.second = {5, 5, 0, {255, 255, 255, 0}};
    UdxStyle tiled{&mono, nullptr, nullptr, nullptr, nullptr};
    const WorldPoint q[2] = {{0, 0}, {100 * U, 100 * U}};
    const PathNodeType qt[2] = {kNodeStart, kNodeLine};
    const WorldRect qb = {0, 100 * U, 100 * U, 0};
    int rc = 0;
    // The results are combined and not tested one by one, so drawing goes on after a failure and
    // the begin and end calls stay paired. The sum is 0 when each call returned 0.
    rc |= UdxBeginPage(d);
    rc |= UdxComment(d, "first", 5);
    rc |= UdxPolyCurve(d, &filled, 4, p, t, &pb, nullptr);
    rc |= UdxPolyCurve(d, &tiled, 2, q, qt, &qb, nullptr);
    rc |= UdxBeginGroup(d);
    rc |= UdxRectangle(d, &both, 20 * U, 20 * U, 20 * U, 20 * U, 200000, 9000000, &rb, nullptr);
    rc |= UdxEndGroup(d);
    rc |= UdxEndPage(d);
    rc |= UdxBeginPage(d);
    rc |= UdxAddClippingRegion(d, &clip, 0);
    rc |= UdxAddGlobalTransfo(d, &m);
    rc |= UdxEllipse(d, &both, 0, 0, 40 * U, 10 * U, 0, 18000000, 1, 4500000, &eb, nullptr);
    // The transform is undone before the clip, in the reverse of the order in which they were set.
    rc |= UdxRestoreLastGlobalTransfo(d);
    rc |= UdxRemoveLastClippingRegion(d);
    rc |= UdxEndPage(d);
    // Draw calls Finish after this function returns, so by then the writer can no longer use the
    // bitmap through this handle.
    MemFree(block);
    return rc;
}

} // namespace

TEST(Kvx16Pictures, WrittenIn16BitsTheyReplayAsThe32BitPicture) {
    int finish32 = -1, finish16 = -1;
    const std::vector<uint8_t> file32 = Draw(false, Picture, &finish32);
    const std::vector<uint8_t> file16 = Draw(true, Picture, &finish16);
    ASSERT_EQ(finish32, 0);
    ASSERT_EQ(finish16, 0);
    EXPECT_LT(file16.size(), file32.size());
    // The header says 16-bit coordinates, version 1, inches at 0.001.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file16.data()) + 20 + 52, 1), "2");
    WorldRect bounds32, bounds16;
    const std::vector<std::string> log32 = Play(file32, &bounds32);
    const std::vector<std::string> log16 = Play(file16, &bounds16);
    // The first page makes eight calls and the second seven. Entry 3 is the tiled curve, after the
    // page's begin, the comment and the first curve.
    ASSERT_EQ(log32.size(), 15u);
    EXPECT_NE(log16[3].find("tile 50x25/4 bitmap"), std::string::npos) << log16[3];
    EXPECT_EQ(log16, log32);
    EXPECT_EQ(bounds16, bounds32);
}

TEST(Kvx16Pictures, ACoordinateBeyondTheFormIsWrappedAndCounted) {
    int finish = -1, wrapped = -1;
    PictureRegisterDevices();
    const std::vector<uint8_t> file = WriteBytes([&](ByteStream* s) {
        UdxKvxWriterDesc desc{};
        // coords32 stays 0, which selects 16-bit coordinates.
        desc.target = s;
        UdxFront* d = UdxCreateDevice(kUdxKvxWriter, &desc);
        ASSERT_NE(d, nullptr);
        UdxFill red = Uniform(200);
        UdxStyle style{&red, nullptr, nullptr, nullptr, nullptr};
        const WorldRect b = {0, 40000 * U, 40000 * U, 0};
        // The call succeeds although values wrap. The centre, at 20000 file units, fits; the size
        // and the far edges do not.
        EXPECT_EQ(UdxRectangle(d, &style, 20000 * U, 20000 * U, 40000 * U, 40000 * U, 0, 0, &b, nullptr), 0);
        auto* writer = static_cast<UdxKvxWriterDevice*>(d->FindBottom());
        finish = writer->Finish();
        // The writer goes away with the device, so both results are taken before it is destroyed.
        wrapped = writer->WrappedCoordinates();
        UdxDestroyDevice(d);
    });
    EXPECT_EQ(finish, 0);
    // Width, height, bounds right and top: each 40000 file units.
    EXPECT_EQ(wrapped, 4);
    WorldRect bounds;
    const std::vector<std::string> log = Play(file, &bounds);
    // The drawing opened no page, so the rectangle is the one call that arrives.
    ASSERT_EQ(log.size(), 1u);
    // Read back moved: 40000 file units wrap to -25536.
    EXPECT_NE(log[0].find(std::to_string(-25536 * U) + "x" + std::to_string(-25536 * U)), std::string::npos)
        << log[0];
}

TEST(Kvx16Pictures, IndexRecordsHaveNoSizeWords) {
    // Two pages: 2 + 2 x 16 bytes (2 + 2 x 18 in 32-bit files).
    int finish = -1;
    const auto twoPages = [](UdxFront* d) {
        return UdxBeginPage(d) | UdxEndPage(d) | UdxBeginPage(d) | UdxEndPage(d);
    };
    for (bool coords16 : {true, false}) {
        const std::vector<uint8_t> file = Draw(coords16, twoPages, &finish);
        ASSERT_EQ(finish, 0);
        const uint8_t tag[4] = {'i', 'x', 'p', 'g'};
        // A chunk starts with its four id bytes, followed by a 4-byte size that does not count
        // either of them.
        auto at = std::search(file.begin(), file.end(), std::begin(tag), std::end(tag));
        ASSERT_NE(at, file.end());
        uint32_t size;
        std::memcpy(&size, &*at + 4, 4);
        EXPECT_EQ(size, coords16 ? 2u + 2 * 16 : 2u + 2 * 18);
        // The index also has to work: both pages play, giving two begins and two ends.
        EXPECT_EQ(Play(file).size(), 4u);
    }
}

TEST(Kvx16Pictures, DamagedFilesAreRefusedOrPlayWithoutReadingPastTheirChunks) {
    int finish = -1;
    const std::vector<uint8_t> file = Draw(true, Picture, &finish);
    ASSERT_EQ(finish, 0);
    Log log;
    UdxFront* device = UdxCreateDevice(kUdxCallback, &log.table);
    ASSERT_NE(device, nullptr);
    // Every byte changed in turn, and the form cut short at every even length: the sanitizers
    // catch any read outside the bytes; a form cut short does not open.
    for (size_t i = 12; i < file.size(); ++i) {
        std::vector<uint8_t> damaged = file;
        // Neither mask is zero, so the byte changes whatever it was: 0x80 flips the top bit, 0x7F
        // the other seven.
        damaged[i] ^= (i % 3 == 0) ? 0x80 : 0x7F;
        if (KvxPlayerHandle* h = KvxPlayerCreateFromBytes(damaged.data(), damaged.size(), nullptr)) {
            // The result is left unchecked because both outcomes are valid: a changed coordinate
            // still plays, while a changed count may be refused.
            KvxPlayerPlay(h, device);
            KvxPlayerDestroy(h);
        }
    }
    for (size_t n = 12; n < file.size(); n += 2) {
        // The form's size field still states the full length, so each shorter n contradicts it.
        KvxPlayerHandle* h = KvxPlayerCreateFromBytes(file.data(), n, nullptr);
        EXPECT_EQ(h, nullptr) << n;
        if (h) KvxPlayerDestroy(h);
    }
    UdxDestroyDevice(device);
}

namespace {

int DrawTooFar(UdxFront* d, void*) {
    UdxFill red = Uniform(200);
    UdxStyle style{&red, nullptr, nullptr, nullptr, nullptr};
    const WorldRect b = {0, 40000 * U, 40000 * U, 0};
    // UdxRectangle reports success although the width wraps, so KvxWritePictureFile cannot learn
    // of the misfit from this return value.
    return UdxRectangle(d, &style, 20000 * U, 20000 * U, 40000 * U, 40000 * U, 0, 0, &b, nullptr);
}

int DrawPicture(UdxFront* d, void*) {
    // Adapts Picture to the callback type, whose second argument is not needed.
    return Picture(d);
}

} // namespace

TEST(Kvx16Pictures, FilesAreReplacedOnlyByAWholePicture) {
    const std::filesystem::path dir = TestFolder("kvx16");
    const std::string target = (dir / "picture.kvx").string();
    { std::ofstream(target) << "old"; }
    UdxKvxWriterDesc desc{};
    // No target stream is set, because the path given to KvxWritePictureFile says where the
    // picture goes.
    desc.coords32 = 0;
    EXPECT_EQ(KvxWritePictureFile(target.c_str(), desc, DrawTooFar, nullptr), kKvxDoesNotFit16);
    std::ifstream old(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1); // no temporary left
    // The same path and settings now succeed, so the refusal above was due to the drawing.
    EXPECT_EQ(KvxWritePictureFile(target.c_str(), desc, DrawPicture, nullptr), 0);
    // Binary mode keeps the bytes free of newline translation, which some platforms apply to text.
    std::ifstream now(target, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(now)), {});
    EXPECT_EQ(Play(bytes).size(), 15u);
    std::filesystem::remove_all(dir);
}

TEST(Kvx16Pictures, CountsPastTheirChunkAreRefused) {
    int finish = -1;
    const std::vector<uint8_t> file = Draw(true, Picture, &finish);
    ASSERT_EQ(finish, 0);
    // The untouched file has to open first; otherwise the refusals below would prove nothing about
    // the counts.
    KvxPlayerHandle* whole = KvxPlayerCreateFromBytes(file.data(), file.size(), nullptr);
    ASSERT_NE(whole, nullptr);
    KvxPlayerDestroy(whole);
    // Each table's count raised by one: its records run past the chunk, and the picture does
    // not open.
    for (const char* fourcc : {"ixpg", "ixtl", "rclr", "rscr", "rotl", "rott", "rpen", "rdot", "rota"}) {
        auto at = std::search(file.begin(), file.end(), fourcc, fourcc + 4);
        // A missing id stops the test, so Picture has to keep drawing enough different things for
        // these nine tables to be written.
        ASSERT_NE(at, file.end()) << fourcc;
        std::vector<uint8_t> damaged = file;
        // The count follows the 4-byte id and the 4-byte size. The chunk's size is left as it was,
        // so the added record has no bytes of its own.
        const size_t count = static_cast<size_t>(at - file.begin()) + 8;
        damaged[count] = static_cast<uint8_t>(damaged[count] + 1);
        KvxPlayerHandle* h = KvxPlayerCreateFromBytes(damaged.data(), damaged.size(), nullptr);
        EXPECT_EQ(h, nullptr) << fourcc;
        if (h) KvxPlayerDestroy(h);
    }
}

TEST(Kvx16Records, DrawImageKeepsItsPlacementWithItsRectanglesMoved) {
    TransfoMatrix placement = Identity();
    TransfoTranslate(&placement, 2 * U, 0);
    const KvxDrawImageLayout image{{}, {U, 5 * U, 4 * U, 2 * U}, {U, 5 * U, 4 * U, 2 * U}, placement, 0, 1,
                                   0};
    // The rectangle moves by (-U, -2 * U) to the origin and the placement takes up the shift: its
    // offset goes from (2 * U, 0) to (3 * U, 2 * U).
    const auto back = std::get<KvxDrawImageLayout>(Decode(Encode({kKvxDrawImage, image})).body);
    // The image's rectangle is stored from the origin; its corners still land where they did.
    EXPECT_EQ(back.imageRect, (WorldRect{0, 3 * U, 3 * U, 0}));
    for (auto [x, y] : {std::pair{0, 0}, std::pair{3 * U, 3 * U}}) {
        POINT p{x, y};
        // The corner (3 * U, 3 * U) lands on (6 * U, 5 * U), where the first placement put the
        // original corner (4 * U, 5 * U).
        TransfoApply(&p, &back.placement, 1);
        EXPECT_EQ(p.x, x + 3 * U);
        EXPECT_EQ(p.y, y + 2 * U);
    }
}

TEST(Kvx16Pictures, TextKeepsItsFontStyleAndSize) {
    // Text needs the font service; where it cannot be opened, the test is skipped and does not
    // fail.
    if (FMOpen() != 1) GTEST_SKIP() << "no font service";
    const auto text = [](UdxFront* d) {
        UdxStyle none{};
        const uint16_t chars[2] = {'h', 'i'};
        const WorldPoint at[2] = {{0, 0}, {4 * U, 0}};
        const WorldRect box = {0, 12 * U, 8 * U, 0};
        // These give the numbers expected in the log: 0x101 is 257, 12 * U is 3048 and the second
        // character's 4 * U is 1016. The angle is a whole number of tenths of a degree and is
        // stored exactly.
        return UdxSimpleWideText(d, &none, 0, 0x00000101u, 12 * U, 900000, nullptr, at, chars, 2, &box);
    };
    int finish32 = -1, finish16 = -1;
    const std::vector<uint8_t> file32 = Draw(false, text, &finish32);
    const std::vector<uint8_t> file16 = Draw(true, text, &finish16);
    ASSERT_EQ(finish32, 0);
    ASSERT_EQ(finish16, 0);
    const std::vector<std::string> log32 = Play(file32), log16 = Play(file16);
    // Closed after the replays, so that writing and playing both have the font service open.
    FMClose();
    // The implicit page of a drawing without pages reaches the device as its text alone.
    ASSERT_EQ(log32.size(), 1u);
    EXPECT_NE(log32[0].find("style 257 size 3048 angle 900000 h@0 i@1016"), std::string::npos) << log32[0];
    EXPECT_EQ(log16, log32);
}

TEST(Kvx16Records, AColourOfNoModelIsStoredWithoutValuesInBothForms) {
    ColorRecord none{};
    none.paletteKind = 5;
    none.value[0] = 9; // no model reads any value
    KvxLayoutWriter w16(false);
    ASSERT_EQ(Kvx16EncodeColor(&w16, none), 0);
    // Model 0 and palette kind 5 are stored; the 9 in the first value is left out.
    EXPECT_EQ(w16.bytes(), (std::vector<uint8_t>{0, 5}));
    KvxLayoutReader r16(w16.bytes().data(), w16.size(), false);
    ColorRecord back{};
    Kvx16ReadColor(&r16, &back);
    ASSERT_TRUE(r16.ok());
    EXPECT_EQ(back.model, 0);
    EXPECT_EQ(back.paletteKind, 5);
    // The reader took both bytes and looked for no values after them.
    EXPECT_EQ(r16.remaining(), 0u);
    // The tagged form: item 1 alone, then the closing byte.
    KvxLayoutWriter w32(false);
    ASSERT_EQ(KvxEncodeColor(&w32, none), 0);
    // The item is its id 1, a 2-byte size of 5, then the model 0 and the palette kind 5. The size
    // counts the id and itself: 1 + 2 + 2.
    EXPECT_EQ(w32.bytes(), (std::vector<uint8_t>{1, 5, 0, 0, 5, 255}));
    KvxLayoutReader r32(w32.bytes().data(), w32.size(), false);
    // Cleared so that what the first read left behind cannot satisfy the checks.
    back = {};
    KvxReadColor(&r32, &back);
    ASSERT_TRUE(r32.ok());
    EXPECT_EQ(back.model, 0);
    EXPECT_EQ(back.paletteKind, 5);
    // Model bytes 10 and 11 have values of no known size without tags: refused.
    const uint8_t yiq[5] = {11, 5, 1, 2, 3};
    KvxLayoutReader r(yiq, sizeof yiq, false);
    Kvx16ReadColor(&r, &back);
    // Without a known size for the values, the reader could not tell where the next data begins,
    // so it has to stop here.
    EXPECT_FALSE(r.ok());
}
