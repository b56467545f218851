// The bytes of every instruction record, built here field by field from the format's record
// tables and not by our writer: the writer must give them exactly, and the reader must read
// them back into the record, in both coordinate forms and both byte orders. A field order that
// is wrong the same way in our writer and our reader fails here.
#include "kvx16records.h"
#include "kvxrecords.h"

#include "cliparea.h"
#include "clrmain.h"
#include "udxfill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Named, so that these helpers share a unity batch with the other record tests' own.
namespace kvx_record_bytes {

namespace {

// One 16-bit file unit (1/1000 inch): values in whole units survive both forms.
constexpr int32_t U = 254;
// One tenth of a degree, the 16-bit form's angle step.
constexpr int32_t D = 100000;

// Expected bytes of one record. The 32-bit form is tagged (tag byte, 16-bit item size, fields;
// 255 closes a sequence); the 16-bit form has the fields alone, coordinates in 16 bits of file
// units and angles in tenths of a degree. Sizes of items and instructions are counted here.
class Expected {
  public:
    // The byte order and the form are fixed for the life of the object, so one sequence of calls
    // describes a record in all four variants.
    Expected(bool big, bool form16) : big_(big), form16_(form16) {}

    Expected& B(uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    // The cast keeps the two's complement bits: -8 becomes 0xFFF8, written F8 FF or FF F8 by byte
    // order.
    Expected& S(int32_t v) { return Put(static_cast<uint16_t>(v), 2); }
    // Four bytes in both forms. Counts, offsets and angles that go through here do not shrink in
    // the 16-bit form; coordinates go through C instead.
    Expected& L(int32_t v) { return Put(static_cast<uint32_t>(v), 4); }
    // A coordinate: as it is, or in 16 bits of file units.
    Expected& C(int32_t v) { return form16_ ? S(v / U) : L(v); }
    // An angle: millionths of a degree, or tenths of one.
    Expected& A(int32_t v) { return L(form16_ ? v / D : v); }
    Expected& Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        return C(left).C(top).C(right).C(bottom);
    }
    // The eight bytes of the double are taken as one integer, so that Put can turn them round as a
    // whole for the big-endian files.
    Expected& F(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return Put(bits, 8);
    }
    // Neither a length nor a terminator is added. Callers write the count before it, and pass the
    // closing zero as part of the string where the record stores one.
    Expected& Text(const std::string& text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    // The identity (kind 1), or kind 2 with the six values in the file's order; offsets in
    // file units in the 16-bit form.
    Expected& Identity() { return S(1); }
    Expected& Matrix(double xx, double yx, double xy, double yy, double dx, double dy) {
        // Only the offsets are scaled; the four factors have no unit. An offset of 10 * U is
        // written as 2540.0 in the 32-bit form and as 10.0 in the other, still as a double.
        const double unit = form16_ ? U : 1;
        return S(2).F(xx).F(yx).F(xy).F(yy).F(dx / unit).F(dy / unit);
    }
    // An item of a tagged sequence; the fields alone in the 16-bit form.
    Expected& Item(uint8_t tag, const std::function<void()>& fields) {
        // The 16-bit form has no tag and no size, so nested items simply run together.
        if (form16_) {
            fields();
            return *this;
        }
        // The size is not known until the fields are written, so a 0 holds its place and is
        // patched afterwards. It counts from the tag: the text "note" with its count is 6 bytes,
        // so the item's size is 9. Each call keeps its own start, which lets items nest.
        const size_t at = bytes_.size();
        B(tag).S(0);
        fields();
        PatchSize16(at + 1, bytes_.size() - at);
        return *this;
    }
    // Only a tagged sequence needs a closing byte.
    Expected& End() { return form16_ ? *this : B(255); }

    // The whole instruction: size, code (negated in the 16-bit form), body, pad.
    std::vector<uint8_t> Instruction(int16_t code) const {
        Expected whole(big_, form16_);
        // The size is a placeholder until the pad is known. The negative code is what marks an
        // instruction of the 16-bit form.
        whole.S(0).S(form16_ ? -code : code);
        whole.bytes_.insert(whole.bytes_.end(), bytes_.begin(), bytes_.end());
        // The pad is counted in the size. BeginLayer in the 16-bit form has 4 bytes of header and
        // 23 of body, 27 in all, and so gets a zero byte and the size 28.
        if (whole.bytes_.size() % 2) whole.B(0);
        whole.PatchSize16(0, whole.bytes_.size());
        return whole.bytes_;
    }
    // The record without header or pad, as the records that are not instructions are compared.
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    bool form16() const { return form16_; }

  private:
    Expected& Put(uint64_t v, int n) {
        // Takes the lowest n bytes of the value, from the top down for big-endian files and from
        // the bottom up otherwise: 0x1234 gives 12 34 or 34 12.
        for (int i = 0; i < n; ++i)
            bytes_.push_back(static_cast<uint8_t>(v >> 8 * (big_ ? n - 1 - i : i)));
        return *this;
    }
    // Overwrites two bytes already there, low byte second in big-endian files and first in the
    // others.
    void PatchSize16(size_t at, size_t size) {
        bytes_[at + (big_ ? 1 : 0)] = static_cast<uint8_t>(size);
        bytes_[at + (big_ ? 0 : 1)] = static_cast<uint8_t>(size >> 8);
    }

    std::vector<uint8_t> bytes_;
    bool big_;
    bool form16_;
};

TransfoMatrix IdentityMatrix() {
    TransfoMatrix m;
    TransfoIdentity(&m);
    return m;
}

// x-from-x 1.5, x-from-y -0.25, x offset 10 units, y-from-x 0.5, y-from-y 2, y offset -20 units.
TransfoMatrix General() {
    // The members run row by row, each offset after its two factors. All six values differ, so two
    // fields that change places are noticed.
    return {1.5, -0.25, 10.0 * U, 0.5, 2.0, -20.0 * U};
}
void ExpectGeneral(Expected& e) {
    // In the file the four factors come first and both offsets last, with the two mixed factors in
    // the opposite order from the struct: 0.5 before -0.25.
    e.Matrix(1.5, 0.5, -0.25, 2.0, 10.0 * U, -20.0 * U);
}

// A uniform fill of colour 3 and screen 1, and outline 2.
KvxStyleLayout Plain() {
    KvxStyleLayout s{};
    s.flags = kKvxStyleFill | kKvxStyleOutline;
    s.fill.kind = kFillUniform;
    s.fill.colour = 3;
    s.fill.screen = 1;
    s.outline = 2;
    return s;
}
void ExpectPlain(Expected& e) {
    // The flag byte announces the fill and the outline that follow, in this order. The whole style
    // takes 21 bytes in the tagged form and 9 in the 16-bit one.
    e.B(0x03);
    // The fill is a sequence holding one item: the kind word and then the kind's own sequence with
    // colour and screen. Both sequences need their closing 255, hence two calls of End here.
    e.Item(1, [&] { e.S(kFillUniform).Item(1, [&] { e.S(3).S(1); }).End(); }).End();
    e.Item(1, [&] { e.S(2); }).End();
}

// One instruction with the bytes it must have. The record is what goes into the writer and what
// the reader must give back, unless kept16 changes it.
struct Case {
    const char* name;
    KvxInstructionRecord record;
    // Writes the body only; header and pad are added by Expected::Instruction.
    std::function<void(Expected&)> expect;
    // What the 16-bit form reads back, when not all of the record.
    std::function<void(KvxInstructionRecord*)> kept16 = nullptr;
};

// Lengths are multiples of U and angles of D, so that dividing them for the 16-bit form loses
// nothing and the values can be compared exactly.
KvxParagraphLayout Paragraph() {
    KvxParagraphLayout p{};
    p.style = Plain();
    p.font = {3, 12 * U, 0};
    p.fontPair = true;
    p.font2 = 4;
    p.font3 = 5;
    p.item3[0] = U;
    p.item3[1] = 2 * U;
    p.item3[2] = 30 * D;
    p.mode = 5;
    // The 16-bit form stores only the first value and the third to sixth. The second, equal to the
    // first, and the last three are what its reader fills in, so the record still compares equal.
    const int32_t spacing[9] = {10000, 10000, 20000, 30000, 40000, 50000, 2000000, 600000, 3000000};
    std::copy(std::begin(spacing), std::end(spacing), p.spacing);
    p.spacingUnit = 2;
    // Each entry differs from the others, so a wrong order or a skipped entry changes the bytes.
    for (int i = 0; i < 12; ++i)
        p.entries[i] = {static_cast<uint8_t>(i % 2), -i * U, 2 * i * U};
    p.tabs = {{10 * U, 0}, {20 * U, 3}};
    p.bullet = 1;
    p.bulletFlag = 1;
    p.bulletFont = {6, 5 * U, 0};
    p.bulletChar = 0x2022;
    // The first place value stays 0, and the expected bytes contain it as a coordinate of 0.
    p.bulletPlace[1] = -U;
    p.bulletPlace[2] = 10 * D;
    p.bulletStyle = Plain();
    for (int i = 0; i < 4; ++i)
        p.item8[i] = (i + 1) * U;
    // The 16-bit form has one of these two flags, so the second reads back as 0.
    p.item9Flags[0] = p.item9Flags[1] = 1;
    // These three values are missing from the 16-bit bytes too, but its reader supplies the same
    // 6, 3 and 2. Other values here would not read back equal.
    p.item9Plain[0] = 6;
    p.item9Plain[1] = 3;
    p.item9Plain[2] = 2;
    p.item9Coord = 10 * U;
    // The whole of item 10 exists only in the tagged form.
    p.item10 = 1;
    p.item10Font = {7, U, 0};
    p.item10Place[0] = p.item10Place[1] = U;
    p.item10Place[2] = D;
    p.item10Value = -9;
    return p;
}

void ExpectParagraph(Expected& e) {
    // The 16-bit paragraph is more than the tagged one without its tags: fields are missing and
    // spacing values have another unit. It is therefore written out on its own.
    if (e.form16()) {
        ExpectPlain(e);
        e.S(3).C(12 * U);
        e.C(U).C(2 * U).A(30 * D);
        e.B(5);
        // The first, third to sixth spacing values in units of 0.0001, and the unit.
        e.S(1).S(2).S(3).S(4).S(5).B(2);
        // The count of tab stops, then a position and a kind byte for each.
        e.S(2).C(10 * U).B(0).C(20 * U).B(3);
        // The bullet without its second flag.
        e.B(1).S(6).C(5 * U).S(0x2022).C(0).C(-U).A(10 * D);
        ExpectPlain(e);
        e.C(U).C(2 * U).C(3 * U).C(4 * U);
        // One flag and the coordinate are all that is left of item 9.
        e.B(1).C(10 * U);
        return;
    }
    e.Item(1, [&] { ExpectPlain(e); });
    e.Item(2, [&] { e.S(3).C(12 * U); });
    // Tag 11 stands between 2 and 3. Items are expected in this order and not sorted by tag.
    e.Item(11, [&] { e.S(4).S(5); });
    e.Item(3, [&] { e.C(U).C(2 * U).A(30 * D); });
    e.Item(4, [&] { e.B(5); });
    // Nine values of 4 bytes, the unit byte and twelve entries of 9 bytes make 145, so the item's
    // size is 148. The spacing values go through C but are written as they are, because this
    // branch is the 32-bit form.
    e.Item(5, [&] {
        for (int32_t v : {10000, 10000, 20000, 30000, 40000, 50000, 2000000, 600000, 3000000})
            e.C(v);
        e.B(2);
        for (int i = 0; i < 12; ++i)
            e.B(static_cast<uint8_t>(i % 2)).C(-i * U).C(2 * i * U);
    });
    e.Item(6, [&] { e.S(2).C(10 * U).B(0).C(20 * U).B(3); });
    // Two flags, the font and its size, the character, two offsets and an angle, then the bullet's
    // own style as a nested sequence.
    e.Item(7, [&] {
        e.B(1).B(1).S(6).C(5 * U).S(0x2022).C(0).C(-U).A(10 * D);
        ExpectPlain(e);
    });
    e.Item(8, [&] { e.C(U).C(2 * U).C(3 * U).C(4 * U); });
    // Both flags are single bytes, while the three plain values take four bytes each.
    e.Item(9, [&] { e.B(1).B(1).L(6).L(3).L(2).C(10 * U); });
    e.Item(10, [&] { e.B(1).S(7).C(U).C(U).C(U).A(D).L(-9); });
    e.End();
}

// A paragraph read from a 16-bit file: the fixed values the form supplies for what it lacks.
void Paragraph16(KvxInstructionRecord* record) {
    // Works on a copy of the case's record. Fields not touched here, the spacing and item9Plain
    // among them, must come back as they were written.
    auto& p = std::get<KvxParagraphLayout>(record->body);
    p.fontPair = false;
    p.font2 = p.font3 = 0;
    // The form has no place for the twelve entries, so its reader gives this fixed table and the
    // values set in Paragraph() are lost. The table is in internal units and not scaled from the
    // file.
    const KvxParagraphEntryLayout entries[12] = {{0, -90909, 45455},  {0, -90909, 90909}, {0, -90909, 45455},
                                                 {0, -181819, 45455}, {0, 845455, 45455}, {0, 868182, 90909},
                                                 {0, 800000, 45455},  {0, 890910, 45455}, {0, 333333, 45455},
                                                 {0, 356060, 90909},  {0, 378788, 45455}, {0, 287878, 45455}};
    std::copy(std::begin(entries), std::end(entries), p.entries);
    p.bulletFlag = 0;
    p.item9Flags[1] = 0;
    p.item10 = 0;
    // Item 10 is absent from the form, so each of its fields must read back as zero.
    p.item10Font = {};
    p.item10Place[0] = p.item10Place[1] = p.item10Place[2] = 0;
    p.item10Value = 0;
}

std::vector<Case> Cases() {
    std::vector<Case> all;
    // The members are set by position, in the order of the fields in the bytes below. The matrix
    // and the optional pair of rectangles each have an item of their own.
    KvxBeginPageLayout page{1,
                            0x10,
                            {0, 4 * U, 8 * U, 0},
                            4000,
                            3,
                            17,
                            General(),
                            {true, {U, 2 * U, 3 * U, 4 * U}, {-U, 0, U, -2 * U}}};
    all.push_back({"BeginPage", {kKvxBeginPage, page}, [](Expected& e) {
                       e.Item(1, [&] { e.S(1).L(0x10).Rect(0, 4 * U, 8 * U, 0).L(4000).S(3).L(17); });
                       e.Item(2, [&] { ExpectGeneral(e); });
                       // The byte 1 says that two rectangles follow. BeginLayer below shows the
                       // other case, a single 0 with nothing after it.
                       e.Item(3, [&] { e.B(1).Rect(U, 2 * U, 3 * U, 4 * U).Rect(-U, 0, U, -2 * U); });
                       e.End();
                   }});
    all.push_back({"BeginLayer",
                   {kKvxBeginLayer, KvxBeginLayerLayout{1, 2, 7, -8, "Guides", IdentityMatrix(), {}}},
                   [](Expected& e) {
                       // The name is counted without a closing zero: six letters, count 6. Names
                       // in fills and fonts count the zero as well.
                       e.Item(1, [&] { e.S(1).S(2).L(7).L(-8).S(6).Text("Guides"); });
                       e.Item(2, [&] { e.Identity(); });
                       e.Item(3, [&] { e.B(0); });
                       e.End();
                   }});
    // The last value is the group's end offset. It keeps four bytes in both forms, unlike the
    // coordinates of the box before it.
    all.push_back({"BeginGroup",
                   {kKvxBeginGroup, KvxBeginGroupLayout{{-U, U, U, -U}, 2, 9, 1234}},
                   [](Expected& e) { e.Item(1, [&] { e.Rect(-U, U, U, -U).S(2).L(9).L(1234); }).End(); }});
    all.push_back({"BeginProcedure",
                   {kKvxBeginProcedure, KvxBeginProcedureLayout{3, {0, U, U, 0}, 888, 1, 4}},
                   [](Expected& e) { e.Item(1, [&] { e.L(3).Rect(0, U, U, 0).L(888).S(1).L(4); }).End(); }});
    all.push_back({"BeginTextStream",
                   {kKvxBeginTextStream, KvxBeginTextStreamLayout{1, {U, 2 * U, 3 * U, 4 * U}, 0, 0, 0}},
                   [](Expected& e) {
                       // The 0 after the flag byte has no field in the record. The writer puts it
                       // there and the reader has to step over it.
                       e.Item(1, [&] { e.B(1).B(0).Rect(U, 2 * U, 3 * U, 4 * U).S(0).S(0).L(0); }).End();
                   }});
    all.push_back({"BeginEmbedded",
                   {kKvxBeginEmbedded, KvxBeginEmbeddedLayout{0x12345678, -2}},
                   [](Expected& e) { e.Item(1, [&] { e.L(0x12345678).L(-2); }).End(); }});
    // One count serves two lists: first all character codes, then all positions.
    all.push_back({"DrawChars",
                   {kKvxDrawChars, KvxCharsLayout{{65, 66}, {{0, 0}, {U, -U}}}},
                   [](Expected& e) { e.Item(1, [&] { e.S(2).S(65).S(66).C(0).C(0).C(U).C(-U); }).End(); }});
    all.push_back({"Ellipse",
                   {kKvxEllipse, KvxEllipseLayout{Plain(),
                                                  {U, 2 * U},
                                                  30 * U,
                                                  40 * U,
                                                  0,
                                                  90 * 1000000,
                                                  45 * 1000000,
                                                  1,
                                                  {-14 * U, 22 * U, 16 * U, -18 * U}}},
                   [](Expected& e) {
                       e.Item(1, [&] { ExpectPlain(e); });
                       e.Item(2, [&] {
                           // Angles are in millionths of a degree, so 90 * 1000000 is written as
                           // 900 tenths in the 16-bit form. An angle takes four bytes in either
                           // form.
                           e.C(U).C(2 * U).C(30 * U).C(40 * U).A(0).A(90 * 1000000).A(45 * 1000000).B(1);
                           e.Rect(-14 * U, 22 * U, 16 * U, -18 * U);
                       });
                       e.End();
                   }});
    KvxPolyCurveLayout curve{Plain(), {{{0, 0}, {U, U}, {2 * U, 0}}, {0, 3, 1}}, {0, U, 2 * U, 0}};
    all.push_back({"PolyCurve", {kKvxPolyCurve, curve}, [](Expected& e) {
                       e.Item(1, [&] { ExpectPlain(e); });
                       // The count, then all three points, then one type byte for each point. The
                       // types are not interleaved with the coordinates.
                       e.Item(2, [&] { e.S(3).C(0).C(0).C(U).C(U).C(2 * U).C(0).B(0).B(3).B(1); });
                       e.Item(3, [&] { e.Rect(0, U, 2 * U, 0); });
                       e.End();
                   }});
    all.push_back({"Rectangle",
                   {kKvxRectangle,
                    KvxRectangleLayout{
                        Plain(), {5 * U, 5 * U}, 100 * U, 50 * U, 10 * D, -300 * D, {0, 50 * U, 100 * U, 0}}},
                   [](Expected& e) {
                       e.Item(1, [&] { ExpectPlain(e); });
                       e.Item(2, [&] {
                           // The negative angle shows that the sign survives the division into
                           // tenths: -300 degrees becomes -3000.
                           e.C(5 * U).C(5 * U).C(100 * U).C(50 * U).A(10 * D).A(-300 * D).Rect(0, 50 * U,
                                                                                               100 * U, 0);
                       });
                       e.End();
                   }});
    // Bounds at the origin and an image rectangle on it: the 16-bit form moves neither.
    KvxDrawImageLayout image{Plain(), {0, 0, 10 * U, -10 * U}, {0, 9 * U, 9 * U, 0}, General(), 3, 2, 0};
    all.push_back({"DrawImage", {kKvxDrawImage, image}, [](Expected& e) {
                       e.Item(1, [&] { ExpectPlain(e); });
                       e.Item(2, [&] {
                           // The bounds come before the image rectangle, and the three words after
                           // the matrix end the item.
                           e.Rect(0, 0, 10 * U, -10 * U).Rect(0, 9 * U, 9 * U, 0);
                           ExpectGeneral(e);
                           e.S(3).S(2).S(0);
                       });
                       e.End();
                   }});
    all.push_back({"BeginTextObject", {kKvxBeginTextObject, KvxBeginTextObjectLayout{-3}}, [](Expected& e) {
                       e.Item(1, [&] { e.S(-3); }).End();
                   }});
    all.push_back({"BeginTextGroup",
                   {kKvxBeginTextGroup, KvxBeginTextGroupLayout{Plain(), General(), {U, 2 * U, 3 * U, U}}},
                   [](Expected& e) {
                       e.Item(1, [&] { ExpectPlain(e); });
                       e.Item(2, [&] { ExpectGeneral(e); });
                       e.Item(3, [&] { e.Rect(U, 2 * U, 3 * U, U); });
                       e.End();
                   }});
    // Both codes share one record layout and so the same bytes; only the code in the header tells
    // them apart.
    for (int16_t code : {kKvxSetCharStyle, kKvxSetTextStyle})
        all.push_back({code == kKvxSetCharStyle ? "SetCharStyle" : "SetTextStyle",
                       {code, KvxCharStyleLayout{Plain(), {2, 240 * U, 15 * D}}},
                       [](Expected& e) {
                           e.Item(1, [&] { ExpectPlain(e); });
                           e.Item(2, [&] { e.S(2).C(240 * U).A(15 * D); });
                           e.End();
                       }});
    all.push_back(
        {"SimpleWideText",
         {kKvxSimpleWideText,
          KvxSimpleWideTextLayout{
              Plain(), {2, 12 * U, -D}, General(), {{0x263A}, {{7 * U, 8 * U}}}, {0, U, 2 * U, 3 * U}}},
         [](Expected& e) {
             e.Item(1, [&] { ExpectPlain(e); });
             e.Item(2, [&] {
                 // Font, size and angle share an item with the matrix, whereas the characters and
                 // the bounds have their own.
                 e.S(2).C(12 * U).A(-D);
                 ExpectGeneral(e);
             });
             e.Item(3, [&] { e.S(1).S(0x263A).C(7 * U).C(8 * U); });
             e.Item(4, [&] { e.Rect(0, U, 2 * U, 3 * U); });
             e.End();
         }});
    // A band of x values is stored with code 2; options off and on as 1 and 2.
    KvxAddClipLayout band{};
    band.area.kind = kClipAreaBandX;
    band.area.low = -10 * U;
    band.area.high = 10 * U;
    band.options[1] = 1;
    all.push_back({"AddClippingRegion band", {kKvxAddClippingRegion, band}, [](Expected& e) {
                       // The area's code is followed by what that kind needs: two limits for a
                       // band, four coordinates for a rectangle, a counted path for a polygon.
                       e.Item(1, [&] { e.S(2).C(-10 * U).C(10 * U); });
                       e.Item(2, [&] { e.S(1).S(2); });
                       e.End();
                   }});
    KvxAddClipLayout box{};
    box.area.kind = kClipAreaRect;
    box.area.rect = {U, 2 * U, 3 * U, 4 * U};
    // The band case turns on the second option and this one the first, so options written in the
    // wrong order give other bytes.
    box.options[0] = 1;
    all.push_back({"AddClippingRegion rectangle", {kKvxAddClippingRegion, box}, [](Expected& e) {
                       e.Item(1, [&] { e.S(3).Rect(U, 2 * U, 3 * U, 4 * U); });
                       e.Item(2, [&] { e.S(2).S(1); });
                       e.End();
                   }});
    KvxAddClipLayout polygon{};
    polygon.area.kind = kClipAreaPolygon;
    polygon.area.polygon = {{{0, 0}, {5 * U, 5 * U}}, {0, 1}};
    all.push_back({"AddClippingRegion polygon", {kKvxAddClippingRegion, polygon}, [](Expected& e) {
                       // Two points, then their two type bytes, as in PolyCurve. Both options are
                       // off here, hence 1 and 1.
                       e.Item(1, [&] { e.S(4).S(2).C(0).C(0).C(5 * U).C(5 * U).B(0).B(1); });
                       e.Item(2, [&] { e.S(1).S(1); });
                       e.End();
                   }});
    all.push_back(
        {"PushMappingMode",
         {kKvxPushMappingMode, KvxPushMappingLayout{{0, 10 * U, 10 * U, 0}, {0, 20 * U, 20 * U, 0}}},
         [](Expected& e) {
             e.Item(1, [&] { e.Rect(0, 10 * U, 10 * U, 0).Rect(0, 20 * U, 20 * U, 0); }).End();
         }});
    // The general matrix stands under tag 2 here and the identity under tag 1 in the next case.
    // The kind word inside the item is written in both.
    all.push_back({"SetGlobalTransfo",
                   {kKvxSetGlobalTransfo, KvxGlobalTransformLayout{General()}},
                   [](Expected& e) { e.Item(2, [&] { ExpectGeneral(e); }).End(); }});
    all.push_back({"AddGlobalTransfo",
                   {kKvxAddGlobalTransfo, KvxGlobalTransformLayout{IdentityMatrix()}},
                   [](Expected& e) { e.Item(1, [&] { e.Identity(); }).End(); }});
    all.push_back(
        {"TextFrame",
         {kKvxTextFrame, KvxTextFrameLayout{{{0, 0}, {U, U}, {2 * U, 0}}, {3 * U, 3 * U}, General()}},
         [](Expected& e) {
             // Three points with a count but without type bytes, unlike the curves above.
             e.Item(1, [&] { e.S(3).C(0).C(0).C(U).C(U).C(2 * U).C(0); });
             e.Item(2, [&] {
                 e.C(3 * U).C(3 * U);
                 ExpectGeneral(e);
             });
             e.End();
         }});
    // Font, size, angle, both offsets: the fields in the order of their bits.
    KvxCharInfoLayout info{0xCD, 4, 10 * U, 20 * D, {}, -5 * U, 5 * U};
    // 0xCD is 1100 1101 in binary: bits 0, 2, 3, 6 and 7. They bring the font 4, the size, the
    // angle and the two offsets; a field whose bit is clear takes no bytes at all.
    all.push_back({"CharInfo", {kKvxCharInfo, info}, [](Expected& e) {
                       e.Item(1, [&] { e.S(0xCD).S(4).C(10 * U).A(20 * D).C(-5 * U).C(5 * U); }).End();
                   }});
    // Bits 4 and 5 bring the style, which then is the only field after the flag word.
    KvxCharInfoLayout styled{0x30, 0, 0, 0, Plain(), 0, 0};
    all.push_back({"CharInfo with a style", {kKvxCharInfo, styled}, [](Expected& e) {
                       e.Item(1, [&] {
                            e.S(0x30);
                            ExpectPlain(e);
                        }).End();
                   }});
    all.push_back({"Characters",
                   {kKvxCharacters, KvxCharactersLayout{{72, 105}, {-1, 32767}}},
                   [](Expected& e) { e.Item(1, [&] { e.L(2).S(72).S(105).S(-1).S(32767); }).End(); }});
    // The one instruction whose 16-bit form loses fields, so it alone names a function for what is
    // read back.
    all.push_back({"BeginParagraph", {kKvxBeginParagraph, Paragraph()}, ExpectParagraph, Paragraph16});
    all.push_back({"Comment", {kKvxComment, KvxCommentLayout{"note"}}, [](Expected& e) {
                       e.Item(1, [&] { e.S(4).Text("note"); }).End();
                   }});
    // The 16-bit form keeps the first three and the last three words.
    KvxPushTintLayout tint{7, {1, -2, 3, 0, 0, 0, 7, -8, 32767}, 0x7FFF0000};
    all.push_back({"PushTint", {kKvxPushTint, tint}, [](Expected& e) {
                       e.Item(1, [&] {
                            e.B(7).B(0).S(1).S(-2).S(3);
                            // The three middle words are zero in the record, so it reads back
                            // equal although the 16-bit form leaves them out.
                            if (!e.form16()) e.S(0).S(0).S(0);
                            e.S(7).S(-8).S(32767).L(0x7FFF0000);
                        }).End();
                   }});
    // 65536 does not fit in 16 bits, so a target cut to a word would show as 0.
    all.push_back({"JumpAbsolute", {kKvxJumpAbsolute, KvxJumpLayout{65536}}, [](Expected& e) {
                       e.Item(1, [&] { e.L(65536); }).End();
                   }});
    return all;
}

std::vector<uint8_t> Encode(const KvxInstructionRecord& record, bool big, bool form16) {
    std::vector<uint8_t> bytes;
    // The return code is checked without stopping, so one record that fails does not hide the
    // results of the others.
    const int rc =
        form16 ? Kvx16EncodeInstruction(record, big, &bytes) : KvxEncodeInstruction(record, big, &bytes);
    EXPECT_EQ(rc, 0);
    return bytes;
}

KvxInstructionRecord Decode(const std::vector<uint8_t>& bytes, bool big, bool form16) {
    KvxInstructionRecord back{};
    // The 16-bit reader is given the size of a file unit, 254, and multiplies coordinates by it.
    // The 32-bit form has nothing to scale.
    const int rc = form16 ? Kvx16DecodeInstruction(bytes.data(), bytes.size(), big, 254.0, &back)
                          : KvxDecodeInstruction(bytes.data(), bytes.size(), big, &back);
    EXPECT_EQ(rc, 0);
    return back;
}

const char* FormName(bool big, bool form16) {
    static const char* names[] = {"32-bit RIFF", "32-bit RIFX", "16-bit RIFF", "16-bit RIFX"};
    // The form picks the pair and the byte order the entry in it: 16-bit and big-endian is 2 + 1 =
    // 3.
    return names[(form16 ? 2 : 0) + (big ? 1 : 0)];
}

} // namespace

TEST(KvxRecordBytes, EveryInstructionIsWrittenAsItsTableSaysAndReadBack) {
    for (bool form16 : {false, true}) {
        for (bool big : {false, true}) {
            for (const Case& c : Cases()) {
                // Names the record and the variant in each failure message, since the same checks
                // run for every case in four variants.
                SCOPED_TRACE(std::string(c.name) + ", " + FormName(big, form16));
                Expected e(big, form16);
                c.expect(e);
                const std::vector<uint8_t> expected = e.Instruction(c.record.code);
                // The writer's bytes are compared with bytes made without the writer. The reader
                // below gets those same expected bytes, so a mistake in the writer cannot cover
                // one in the reader.
                EXPECT_EQ(Encode(c.record, big, form16), expected);
                KvxInstructionRecord kept = c.record;
                // Applied to a copy and only for the 16-bit form; the tagged form must give back
                // the whole record.
                if (form16 && c.kept16) c.kept16(&kept);
                EXPECT_EQ(Decode(expected, big, form16), kept);
            }
        }
    }
}

TEST(KvxRecordBytes, InstructionsWithoutBodyAreTheirHeaderAlone) {
    for (int16_t code :
         {kKvxEndPage, kKvxEndLayer, kKvxEndGroup, kKvxEndSection, kKvxEndTextStream, kKvxEndEmbedded,
          kKvxEndTextObject, kKvxEndTextGroup, kKvxRemoveLastClippingRegion, kKvxClearClipping,
          kKvxPopMappingMode, kKvxRestoreLastGlobalTransfo, kKvxEndParagraph, kKvxPopTint}) {
        for (bool form16 : {false, true}) {
            for (bool big : {false, true}) {
                SCOPED_TRACE(std::to_string(code) + ", " + FormName(big, form16));
                const std::vector<uint8_t> expected = Expected(big, form16).Instruction(code);
                // Two bytes of size and two of code. There is no closing 255 even in the tagged
                // form, because there is no sequence to close.
                ASSERT_EQ(expected.size(), 4u);
                EXPECT_EQ(Encode({code, {}}, big, form16), expected);
                EXPECT_EQ(Decode(expected, big, form16), (KvxInstructionRecord{code, {}}));
            }
        }
    }
}

namespace {

// A record that is not an instruction: how our writer and reader of either form handle it, and
// its bytes.
struct RecordCase {
    // Shown in the failure message together with the form and the byte order.
    const char* name;
    // The caller passes the form along because each form has its own writer and reader functions,
    // chosen inside these two members.
    std::function<void(KvxLayoutWriter*, bool form16)> write;
    // Reads the record back and says whether it is the one written.
    std::function<bool(KvxLayoutReader*, bool form16)> readsBack;
    // The whole record this time. These records have neither an instruction header nor a pad.
    std::function<void(Expected&)> expect;
};

// Each record written by our writer gives its bytes, and our reader reads them back whole.
void ExpectRecords(const std::vector<RecordCase>& cases) {
    for (bool form16 : {false, true}) {
        for (bool big : {false, true}) {
            for (const RecordCase& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + FormName(big, form16));
                Expected e(big, form16);
                c.expect(e);
                KvxLayoutWriter w(big);
                w.Clear();
                c.write(&w, form16);
                // A writer that failed has no bytes worth comparing, so this ends the run over the
                // cases at once.
                ASSERT_TRUE(w.ok()) << w.error();
                EXPECT_EQ(w.bytes(), e.bytes());
                // The reader works on the expected bytes in e, which stays alive until the end of
                // the round.
                KvxLayoutReader r(e.bytes().data(), e.bytes().size(), big);
                EXPECT_TRUE(c.readsBack(&r, form16));
                EXPECT_TRUE(r.ok()) << r.error();
                // A reader that stops early could still return the right values; bytes left over
                // reveal it.
                EXPECT_EQ(r.remaining(), 0u);
            }
        }
    }
}

} // namespace

namespace {

// A style with its bytes, later turned into a RecordCase by StyleCases.
struct StyleCase {
    const char* name;
    KvxStyleLayout style;
    std::function<void(Expected&)> expect;
    // What the 16-bit form keeps of the style, when less than all.
    std::function<void(KvxStyleLayout*)> kept16 = nullptr;
};

// Shared by the bitmap, texture and pattern fills. Only the first two values are lengths; the
// others keep their value in both forms.
KvxTileLayout Tile() {
    return {20 * U, 10 * U, 5, -6, 50, 0x3};
}
void ExpectTile(Expected& e) {
    // The tile is a closed sequence of its own, so in the tagged form it has its own tag, size and
    // closing 255 inside the fill's item.
    e.Item(1, [&] { e.C(20 * U).C(10 * U).S(5).S(-6).S(50).S(0x3); }).End();
}

// Sets the fill flag alone, so neither an outline nor a lens follows in the bytes.
KvxStyleLayout FillOf(const KvxFillLayout& fill) {
    KvxStyleLayout s{};
    s.flags = kKvxStyleFill;
    s.fill = fill;
    return s;
}

// The fill sub-record: its kind word and, tagged, the kind's own record.
void ExpectFill(Expected& e, int16_t kind, const std::function<void()>& record) {
    // The flag byte is written here and not by the callers. The record function adds what follows
    // the kind word, and may add nothing.
    e.B(kKvxStyleFill);
    e.Item(1, [&] {
         e.S(kind);
         record();
     }).End();
}

std::vector<RecordCase> StyleCases() {
    std::vector<StyleCase> all;
    KvxFillLayout fountain{};
    fountain.kind = kFillFountain;
    fountain.type = kFountainRadial;
    fountain.screen = 2;
    fountain.edgePad = 10;
    fountain.angle = 45 * D;
    // Negative, so that the sign is tested in both widths the two forms use for the centre.
    fountain.centreX = -20;
    fountain.centreY = 30;
    fountain.steps = 64;
    fountain.blend = 3;
    fountain.midFlag = 1;
    fountain.midPoint = 50; // what a 16-bit reader supplies
    fountain.stops = {{1, 0}, {3, 100}};
    all.push_back(
        {"fountain", FillOf(fountain), [](Expected& e) {
             ExpectFill(e, kFillFountain, [&] {
                 // The centre takes two bytes here and four in the tagged form, and the middle
                 // flag and point are missing. Dropping the tags would not be enough, so both
                 // lists are written out.
                 if (e.form16()) {
                     e.S(1).S(2).S(10).A(45 * D).S(-20).S(30).S(64).S(3);
                 } else {
                     e.Item(1, [&] { e.S(1).S(2).S(10).A(45 * D).L(-20).L(30).S(64).S(3).S(1).S(50); });
                 }
                 // The count of stops, then the colour and the position of each: colour 1 at 0 and
                 // colour 3 at 100.
                 e.Item(2, [&] { e.S(2).S(1).S(0).S(3).S(100); }).End();
             });
         }});
    KvxFillLayout postScript{};
    postScript.kind = kFillPostScript;
    postScript.atom = 0xC001;
    postScript.params = {7, -8};
    postScript.name = "F/Bricks";
    all.push_back({"PostScript", FillOf(postScript), [](Expected& e) {
                       ExpectFill(e, kFillPostScript, [&] {
                           e.Item(1, [&] { e.L(0xC001).S(2).S(7).S(-8); });
                           // Nine bytes for the eight letters of "F/Bricks" and the closing zero.
                           // The length given to std::string is what brings the zero in.
                           e.Item(2, [&] { e.S(9).Text(std::string("F/Bricks", 9)); }).End();
                       });
                   }});
    KvxFillLayout mono{};
    mono.kind = kFillMonoBitmap2;
    mono.id = 4;
    mono.tile = Tile();
    mono.colour = 1;
    mono.colour2 = 2;
    mono.screen = 3;
    all.push_back({"two-colour bitmap", FillOf(mono), [](Expected& e) {
                       ExpectFill(e, kFillMonoBitmap2, [&] {
                           // The bitmap's id, the nested tile, then both colours and the screen.
                           e.Item(1, [&] {
                                e.S(4);
                                ExpectTile(e);
                                e.S(1).S(2).S(3);
                            }).End();
                       });
                   }});
    KvxFillLayout pattern{};
    pattern.kind = kFillColorBitmap;
    pattern.id = 5;
    pattern.tile = Tile();
    pattern.area = {0, 10 * U, 10 * U, 0};
    all.push_back({"colour bitmap", FillOf(pattern),
                   [](Expected& e) {
                       // The 16-bit form has no colour bitmap kind: it keeps the pattern as vector.
                       ExpectFill(e, e.form16() ? kFillVector : kFillColorBitmap, [&] {
                           e.Item(1, [&] {
                                e.S(5);
                                ExpectTile(e);
                                e.Rect(0, 10 * U, 10 * U, 0);
                            }).End();
                       });
                   },
                   [](KvxStyleLayout* s) { s->fill.kind = kFillVector; }});
    // Copied from the pattern, so the id, the tile and the area are the same and the bytes begin
    // alike. The texture's own fields follow them.
    KvxFillLayout texture = pattern;
    texture.kind = kFillTexture;
    texture.texture.value = 1;
    texture.texture.first = 0xFFFF;
    texture.texture.second = -7;
    texture.texture.names[0] = "grain";
    texture.texture.names[2] = "wood";
    texture.texture.params = {{1, 2, 3, 4}};
    all.push_back(
        {"texture", FillOf(texture), [](Expected& e) {
             ExpectFill(e, kFillTexture, [&] {
                 e.Item(1, [&] {
                      e.S(5);
                      ExpectTile(e);
                      e.Rect(0, 10 * U, 10 * U, 0);
                      e.B(1).L(0xFFFF).S(-7);
                      // Each of the three names is counted with its closing zero: 6 for "grain", 5
                      // for "wood". The middle one, which was not set, is a count of 1 and the
                      // zero alone.
                      e.S(6).Text(std::string("grain", 6)).S(1).B(0).S(5).Text(std::string("wood", 5));
                      // One group of parameters, so a count of 1 and then its four words.
                      e.S(1).S(1).S(2).S(3).S(4);
                  }).End();
             });
         }});
    // For these kinds the fill consists of the kind word alone, without even an empty inner
    // sequence.
    for (int16_t kind : {3, 4, 5}) {
        KvxFillLayout bare{};
        bare.kind = kind;
        all.push_back(
            {"fill kind without data", FillOf(bare), [kind](Expected& e) { ExpectFill(e, kind, [] {}); }});
    }

    // Lenses, with the container reference after them.
    KvxStyleLayout colourLens{};
    colourLens.flags = kKvxStyleLens | kKvxStyleContainer;
    colourLens.lens = {1, 3, -9, 6, 6, 0, 0, 7, -1, 77, 12 * U, -34 * U};
    colourLens.container = 8;
    colourLens.containerFlag = 1;
    all.push_back({"colour lens and container", colourLens,
                   [](Expected& e) {
                       e.B(kKvxStyleLens | kKvxStyleContainer);
                       // Of the three tagged items the 16-bit form has only the first. The second
                       // colour, both values and the origin are lost, and the kept function sets
                       // them to 0.
                       if (e.form16()) {
                           e.B(1).B(3).S(-9).S(6).S(7);
                       } else {
                           e.Item(1, [&] { e.B(1).B(3).S(-9).S(6).S(7); });
                           e.Item(2, [&] { e.S(6); });
                           e.Item(3, [&] { e.L(-1).L(77).C(12 * U).C(-34 * U); }).End();
                       }
                       // The container reference comes after the lens and is a sequence of its own
                       // with the id and the flag byte. Both forms have it.
                       e.Item(1, [&] { e.S(8).B(1); }).End();
                   },
                   [](KvxStyleLayout* s) {
                       s->lens.colour2 = 0;
                       s->lens.valueA = s->lens.valueB = s->lens.originX = s->lens.originY = 0;
                   }});
    KvxStyleLayout lens2{};
    lens2.flags = kKvxStyleLens;
    lens2.lens = {2, 0, 40, 0, 0, 0, 0, 3, 0, 0, 0, 0};
    all.push_back({"lens of kind 2", lens2, [](Expected& e) {
                       e.B(kKvxStyleLens);
                       if (e.form16()) {
                           e.B(2).S(40).S(3);
                           return;
                       }
                       // There is no item 2 for this kind, although item 3 is written with zeros.
                       e.Item(1, [&] { e.B(2).S(40).S(3); });
                       e.Item(3, [&] { e.L(0).L(0).C(0).C(0); }).End();
                   }});
    KvxStyleLayout lens3 = lens2;
    lens3.lens.kind = 3;
    all.push_back({"lens of kind 3", lens3,
                   [](Expected& e) {
                       e.B(kKvxStyleLens);
                       if (e.form16()) {
                           // A lens of kind 3 is stored under code 5, and in the 16-bit form this
                           // code is all there is. The parameter and the procedure therefore read
                           // back as 0.
                           e.B(5);
                           return;
                       }
                       e.Item(1, [&] { e.B(5).S(40).S(3); });
                       e.Item(3, [&] { e.L(0).L(0).C(0).C(0); }).End();
                   },
                   [](KvxStyleLayout* s) { s->lens.parameter = s->lens.procedure = 0; }});
    KvxStyleLayout lens4{};
    lens4.flags = kKvxStyleLens;
    lens4.lens = {4, 0, 0, 5, 6, 2, 1, 7, 0, 0, 0, 0};
    all.push_back({"lens of kind 4", lens4,
                   [](Expected& e) {
                       e.B(kKvxStyleLens);
                       if (e.form16()) {
                           // Kind 4 is stored as 6, again with nothing after it in the 16-bit
                           // form.
                           e.B(6);
                           return;
                       }
                       // The two colours 5 and 6 each follow a byte of their own, so the order in
                       // the file differs from that in the struct.
                       e.Item(1, [&] { e.B(6).B(2).S(5).B(1).S(6).S(7); });
                       e.Item(3, [&] { e.L(0).L(0).C(0).C(0); }).End();
                   },
                   [](KvxStyleLayout* s) { s->lens = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }});
    std::vector<RecordCase> records;
    for (const StyleCase& c : all) {
        // The functions below outlive the list they are built from, so they hold copies of the
        // style and of what is kept, not references.
        const KvxStyleLayout style = c.style;
        KvxStyleLayout kept = c.style;
        if (c.kept16) c.kept16(&kept);
        records.push_back({c.name,
                           [style](KvxLayoutWriter* w, bool form16) {
                               form16 ? Kvx16WriteStyle(w, style, nullptr) : KvxWriteStyle(w, style);
                           },
                           [style, kept](KvxLayoutReader* r, bool form16) {
                               KvxStyleLayout back{};
                               form16 ? Kvx16ReadStyle(r, 254.0, &back, nullptr) : KvxReadStyle(r, &back);
                               // The tagged form must give back the full style, the 16-bit one the
                               // reduced copy.
                               return back == (form16 ? kept : style);
                           },
                           c.expect});
    }
    return records;
}

} // namespace

TEST(KvxRecordBytes, EveryFillLensAndContainerOfAStyleIsWrittenAsItsTableSaysAndReadBack) {
    ExpectRecords(StyleCases());
}

namespace {

// Builds a case from the four functions of a record type, for types that compare with ==. The
// lambdas copy the value and the functions, because they run after this call has returned.
template <typename T, typename W32, typename R32, typename W16, typename R16>
RecordCase Resource(const char* name, T value, W32 write32, R32 read32, W16 write16, R16 read16,
                    std::function<void(Expected&)> expect) {
    return {name, [=](KvxLayoutWriter* w, bool form16) { form16 ? write16(w, value) : write32(w, value); },
            [=](KvxLayoutReader* r, bool form16) {
                // Starts from a zeroed record, so a field the reader forgets shows up as 0.
                T back{};
                form16 ? read16(r, &back) : read32(r, &back);
                return back == value;
            },
            std::move(expect)};
}

// The reader of a 16-bit record that scales what it reads.
template <typename T> auto Scaled(void (*read)(KvxLayoutReader*, double, T*)) {
    // Turns a reader with a scale argument into one with the two arguments that Resource calls,
    // with 254 as the scale. Records with lengths need it; the others are read unscaled.
    return [read](KvxLayoutReader* r, T* out) { read(r, 254.0, out); };
}

// Colours cannot use Resource: their encoders return a code that has to be checked, and the record
// is compared field by field.
RecordCase Colour(const char* name, ColorRecord colour, std::function<void(Expected&)> values) {
    auto write = [colour](KvxLayoutWriter* w, bool form16) {
        EXPECT_EQ(form16 ? Kvx16EncodeColor(w, colour) : KvxEncodeColor(w, colour), 0);
    };
    auto readsBack = [colour](KvxLayoutReader* r, bool form16) {
        ColorRecord back{};
        form16 ? Kvx16ReadColor(r, &back) : KvxReadColor(r, &back);
        // Model, palette kind and the four value bytes are compared; the third member of the
        // record is not.
        return back.model == colour.model && back.paletteKind == colour.paletteKind &&
               std::memcmp(back.value, colour.value, 4) == 0;
    };
    auto expect = [colour, values](Expected& e) {
        e.Item(1,
               [&] { e.B(static_cast<uint8_t>(colour.model)).B(static_cast<uint8_t>(colour.paletteKind)); });
        // The first item is the same for each model. How the second looks depends on the model, so
        // each case brings its own function for it.
        e.Item(2, [&] { values(e); }).End();
    };
    return {name, write, readsBack, expect};
}

std::vector<RecordCase> ResourceCases() {
    std::vector<RecordCase> all;
    // The first two value bytes form a word, low byte first in memory: 0x34, 0x12 is 0x1234. In
    // the file it is a real word, so its bytes follow the file's byte order.
    all.push_back(Colour("spot colour", {kModelSpot, 1, 0, {0x34, 0x12, 50, 0}},
                         [](Expected& e) { e.S(0x1234).S(50); }));
    all.push_back(Colour("CMYK colour", {kModelCmyk100, 2, 0, {1, 2, 3, 4}},
                         [](Expected& e) { e.B(1).B(2).B(3).B(4); }));
    all.push_back(
        Colour("CMY colour", {kModelCmy, 4, 0, {9, 8, 7, 0}}, [](Expected& e) { e.B(9).B(8).B(7).B(0); }));
    // Stored from the last component to the first: 10, 20, 30 in memory is 30, 20, 10 in the file.
    // The fourth byte is not written, while the CMY case above does write it.
    all.push_back(
        Colour("RGB colour", {kModelRgb, 5, 0, {10, 20, 30, 0}}, [](Expected& e) { e.B(30).B(20).B(10); }));
    // The hue is a word like the spot colour's number: 0x68, 0x01 is 0x0168, or 360.
    all.push_back(Colour("HSB colour", {kModelHsb, 6, 0, {0x68, 0x01, 7, 8}},
                         [](Expected& e) { e.S(0x0168).B(7).B(8); }));
    all.push_back(Colour("grey", {kModelGrey, 0, 0, {128, 0, 0, 0}}, [](Expected& e) { e.B(128); }));

    // The angle is the only field that changes with the form: 45 degrees is written as 4500000
    // hundred-thousandths times ten, that is 45 million, or as 450 tenths.
    all.push_back(Resource("screen", KvxScreenLayout{2, 85, 7, 45 * D, 1, ""}, KvxWriteScreen, KvxReadScreen,
                           Kvx16WriteScreen, Kvx16ReadScreen,
                           [](Expected& e) { e.Item(1, [&] { e.S(2).S(85).L(7).A(45 * D).B(1); }).End(); }));
    // Has a width and matrix offsets, all lengths, so its 16-bit reader goes through Scaled.
    all.push_back(Resource("pen", KvxPenLayout{10 * U, 100, 30 * D, General()}, KvxWritePen, KvxReadPen,
                           Kvx16WritePen, Scaled(Kvx16ReadPen), [](Expected& e) {
                               e.Item(1, [&] {
                                    e.C(10 * U).S(100).A(30 * D);
                                    ExpectGeneral(e);
                                }).End();
                           }));
    all.push_back(Resource("line style", KvxLineStyleKey{0x22, 0x12}, KvxWriteLineStyle, KvxReadLineStyle,
                           Kvx16WriteLineStyle, Kvx16ReadLineStyle,
                           [](Expected& e) { e.Item(1, [&] { e.B(0x22).B(0x12); }).End(); }));
    // Two plain words without tag or closing byte, so both forms are the same and the same two
    // functions serve for both.
    all.push_back(Resource("arrowhead pair", std::array<int16_t, 2>{3, 0}, KvxWriteArrowPair,
                           KvxReadArrowPair, KvxWriteArrowPair, KvxReadArrowPair,
                           [](Expected& e) { e.S(3).S(0); }));
    // The count is written before the values, so the three dashes take four words.
    all.push_back(Resource("dash pattern", std::vector<int16_t>{1, 2, 3}, KvxWriteDash, KvxReadDash,
                           Kvx16WriteDash, Kvx16ReadDash,
                           [](Expected& e) { e.Item(1, [&] { e.S(3).S(1).S(2).S(3); }).End(); }));
    all.push_back(Resource("outline", std::array<int16_t, 6>{1, 2, 3, 0, 5, 6}, KvxWriteOutlineRecord,
                           KvxReadOutlineRecord, Kvx16WriteOutlineRecord, Kvx16ReadOutlineRecord,
                           [](Expected& e) { e.Item(1, [&] { e.S(1).S(2).S(3).S(0).S(5).S(6); }).End(); }));
    all.push_back(Resource(
        "arrowhead", KvxArrowheadLayout{{{{0, 0}, {-4 * U, 2 * U}, {-4 * U, -2 * U}}, {0, 1, 1}}, 10 * U},
        KvxWriteArrowhead, KvxReadArrowhead, Kvx16WriteArrowhead, Scaled(Kvx16ReadArrowhead),
        [](Expected& e) {
            // The path comes first, as a count, the points and one type byte for each, and the
            // single length closes the item.
            e.Item(1, [&] {
                 e.S(3).C(0).C(0).C(-4 * U).C(2 * U).C(-4 * U).C(-2 * U).B(0).B(1).B(1);
                 e.C(10 * U);
             }).End();
        }));
    // Style word bits 0 and 18 are the file's bits 14 and 11.
    all.push_back(Resource("font", KvxFontLayout{"Serif", 0x00040001u, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                           KvxWriteFont, KvxReadFont, Kvx16WriteFont, Kvx16ReadFont, [](Expected& e) {
                               // Bit 0 becomes 0x4000 and bit 18 becomes 0x0800, together 0x4800.
                               // The name's count of 6 includes its closing zero.
                               e.Item(1, [&] { e.S(6).Text(std::string("Serif", 6)).L(0x4800); });
                               e.Item(2, [&] {
                                    // Ten separate bytes, so the byte order of the file does not
                                    // touch them.
                                    for (uint8_t b = 1; b <= 10; ++b)
                                        e.B(b);
                                }).End();
                           }));
    // This record is untagged even in the 32-bit form; only the width of the box's coordinates
    // differs.
    all.push_back(Resource(
        "lens procedure", KvxLensProcedureLayout{9, 1, 2, 300, 480, {0, 10 * U, 10 * U, 0}},
        KvxWriteLensProcedure, KvxReadLensProcedure, Kvx16WriteLensProcedure, Scaled(Kvx16ReadLensProcedure),
        [](Expected& e) { e.S(9).S(1).S(2).L(300).L(480).Rect(0, 10 * U, 10 * U, 0); }));
    // Two words and two four-byte values, the same width in both forms. Nothing in it is a length,
    // so it is read without a scale.
    all.push_back(Resource("image info", KvxImageInfoLayout{16, 255, 1000, 400}, KvxWriteImageInfo,
                           KvxReadImageInfo, Kvx16WriteImageInfo, Kvx16ReadImageInfo,
                           [](Expected& e) { e.Item(1, [&] { e.S(16).S(255).L(1000).L(400); }).End(); }));
    return all;
}

} // namespace

TEST(KvxRecordBytes, EveryResourceRecordIsWrittenAsItsTableSaysAndReadBack) {
    ExpectRecords(ResourceCases());
}

// The 16-bit form stores an image's bounds from the origin, its image rectangle moved with them
// and the move in its placement; a reader moves both to the image rectangle's left and bottom.
TEST(KvxRecordBytes, A16BitDrawImageStoresItsRectanglesMovedIntoItsPlacement) {
    const KvxDrawImageLayout image{
        Plain(), {2 * U, 10 * U, 12 * U, 0}, {3 * U, 9 * U, 11 * U, U}, IdentityMatrix(), 3, 2, 0};
    for (bool big : {false, true}) {
        SCOPED_TRACE(FormName(big, true));
        Expected e(big, true);
        ExpectPlain(e);
        // Everything moves by the left and top of the bounds, 2 and 10 units: the bounds 2,10,12,0
        // become 0,0,10,-10 and the image rectangle 3,9,11,1 becomes 1,-1,9,-9.
        e.Rect(0, 0, 10 * U, -10 * U).Rect(U, -U, 9 * U, -9 * U);
        // The move is put into the matrix offsets, so the picture stays where it was: the image's
        // left edge is at 1 + 2 = 3, as in the record.
        e.Matrix(1, 0, 0, 1, 2 * U, 10 * U);
        e.S(3).S(2).S(0);
        const std::vector<uint8_t> expected = e.Instruction(kKvxDrawImage);
        EXPECT_EQ(Encode({kKvxDrawImage, image}, big, true), expected);

        KvxDrawImageLayout read = image;
        // The reader moves again, by the left and bottom of the stored image rectangle, 1 and -9:
        // the bounds 0,0,10,-10 become -1,9,9,-1.
        read.bounds = {-U, 9 * U, 9 * U, -U};
        read.imageRect = {0, 8 * U, 8 * U, 0};
        // The offsets take up the second move: 2 + 1 = 3 and 10 - 9 = 1. The record is not the one
        // written, but it places the image at the same spot.
        read.placement = {1, 0, 3 * U, 0, 1, U};
        EXPECT_EQ(Decode(expected, big, true), (KvxInstructionRecord{kKvxDrawImage, read}));
    }
}

} // namespace kvx_record_bytes
