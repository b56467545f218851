/*
 * Converts picture instructions and resource records between their stored bytes and the layout
 * structs. One list of fields per layout (kvxfields.h) is run by three visitors: FieldWriter
 * stores it, FieldClearer resets a struct, and FieldReader fills it from tagged items. Encoding
 * opens a header in KvxLayoutWriter, visits the body and then patches the size in. Decoding reads
 * the header first, picks the body alternative from the code, clears it and reads it. Failures are
 * kept in the reader or writer, so the steps in between run on unchecked and the result is tested
 * at the end.
 */
#include "kvxrecords.h"

#include "kvxfields.h"

#include "cliparea.h"
#include "clrmain.h"
#include "udxfill.h"

#include <bit>
#include <cstdlib>
#include <cmath>
#include <cstring>

namespace {

struct NameEntry {
    int16_t code;
    const char* name;
};

// Gaps in the codes are meaningful: a code that is missing here counts as unknown, which the
// encoder refuses and the decoder only notes. An added entry needs a code from 0 to kLastCode.
constexpr NameEntry kNames[] = {
    {0, "Null"},
    {1, "Meta"},
    {2, "Comment"},
    {3, "SetThumbnail"},
    {9, "BeginPage"},
    {10, "EndPage"},
    {11, "BeginLayer"},
    {12, "EndLayer"},
    {13, "BeginGroup"},
    {14, "EndGroup"},
    {15, "BeginList"},
    {16, "EndList"},
    {17, "BeginProcedure"},
    {18, "EndSection"},
    {20, "BeginTextStream"},
    {21, "EndTextStream"},
    {22, "BeginEmbedded"},
    {23, "EndEmbedded"},
    {65, "DrawChars"},
    {66, "Ellipse"},
    {67, "PolyCurve"},
    {68, "Rectangle"},
    {69, "DrawImage"},
    {70, "BeginTextObject"},
    {71, "EndTextObject"},
    {72, "BeginTextGroup"},
    {73, "EndTextGroup"},
    {74, "SetTextStyle"},
    {85, "SetCharStyle"},
    {86, "SimpleWideText"},
    {88, "AddClippingRegion"},
    {89, "RemoveLastClippingRegion"},
    {90, "ClearClipping"},
    {91, "PushMappingMode"},
    {92, "PopMappingMode"},
    {93, "SetGlobalTransfo"},
    {94, "AddGlobalTransfo"},
    {95, "RestoreLastGlobalTransfo"},
    {98, "TextFrame"},
    {99, "BeginParagraph"},
    {100, "EndParagraph"},
    {101, "CharInfo"},
    {102, "Characters"},
    {103, "PushTint"},
    {104, "PopTint"},
    {110, "JumpRelative"},
    {111, "JumpAbsolute"},
};

support::Endian EndianOf(bool big) {
    return big ? support::Endian::Big : support::Endian::Little;
}

// Copies the bits with memcpy, because reading a double through an integer pointer is undefined in
// C++. The byte order is applied later, when the 64-bit word is written.
uint64_t DoubleBits(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

double BitsDouble(uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace

namespace {

// The names by code, for the look-up of every instruction read.
constexpr int kLastCode = 111;
// Built while compiling, so a look-up costs one index. Entries start as null pointers, which is
// how the gaps stay recognisable, and an entry above kLastCode stops the build instead of writing
// past the array.
constexpr std::array<const char*, kLastCode + 1> kNameByCode = [] {
    std::array<const char*, kLastCode + 1> names{};
    for (const NameEntry& e : kNames)
        names[static_cast<size_t>(e.code)] = e.name;
    return names;
}();

} // namespace

// Null means unknown, both for a code outside 0 to 111 and for a gap inside it: 18 gives
// "EndSection", 19 gives null. KvxInstructionKnown rests on this, so no entry may have a null
// name.
const char* KvxInstructionName(int code) {
    return code >= 0 && code <= kLastCode ? kNameByCode[static_cast<size_t>(code)] : nullptr;
}

bool KvxInstructionKnown(int code) {
    return KvxInstructionName(code) != nullptr;
}

// False is also the answer for a code that has no name at all, so a caller that needs to tell the
// two apart asks KvxInstructionKnown as well.
bool KvxInstructionIsEmpty(int code) {
    switch (code) {
    case kKvxEndPage:
    case kKvxEndLayer:
    case kKvxEndGroup:
    case kKvxEndSection:
    case kKvxEndTextStream:
    case kKvxEndEmbedded:
    case kKvxEndTextObject:
    case kKvxEndTextGroup:
    case kKvxRemoveLastClippingRegion:
    case kKvxClearClipping:
    case kKvxPopMappingMode:
    case kKvxRestoreLastGlobalTransfo:
    case kKvxEndParagraph:
    case kKvxPopTint:
        return true;
    default:
        return false;
    }
}

// ---- writer

KvxLayoutWriter::KvxLayoutWriter(bool bigEndian) : w_(EndianOf(bigEndian)) {}

void KvxLayoutWriter::Clear() {
    w_.Clear();
    items_.clear();
    longForm_ = false;
    wrapped_ = 0;
}

// Starts from an emptied writer because EndInstruction patches the size at fixed offsets, which
// only works when the header is the first thing written. The short header is size and code, 4
// bytes; the long one is the word -1, a 32-bit size and the code, 8 bytes. The -1 in the short
// form is just a placeholder, while in the long form it stays and marks the form.
void KvxLayoutWriter::BeginInstruction(int code, bool longForm) {
    Clear();
    longForm_ = longForm;
    w_.I16(-1);
    if (longForm) w_.I32(-1);
    w_.I16(code);
}

// Pads the instruction to an even length before storing the size, so the size includes the pad
// byte; the header reader refuses odd sizes. A body that ends at 13 bytes gets one zero and is
// stored as 14. The answer also covers every failure noted since the instruction began.
int KvxLayoutWriter::EndInstruction() {
    if (!items_.empty()) w_.Fail("an item left open");
    size_t size = w_.size();
    if (size % 2) {
        w_.U8(0);
        ++size;
    }
    // The long form keeps its size behind the marker word, hence offset 2 here and offset 0 below.
    if (longForm_) {
        if (size > INT32_MAX) w_.Fail("instruction too large");
        w_.PatchU32(2, static_cast<uint32_t>(size));
    } else {
        // A larger size would set the sign bit of the 16-bit word, and the reader would take the
        // instruction for one with a long header.
        if (size > 32767) w_.Fail("instruction too large for its short header");
        w_.PatchU16(0, static_cast<uint32_t>(size));
    }
    return ok() ? kUdxOk : kUdxWriteError;
}

// Items may nest: each open one is pushed on items_ with the offset of its tag, and EndItem closes
// the innermost. With a long count the tag is followed by a 32-bit zero that EndItem overwrites
// once the length is known.
void KvxLayoutWriter::BeginItem(uint8_t tag, bool longCount) {
    if (!longCount) {
        items_.push_back({BeginLocalItem(tag), false});
        return;
    }
    items_.push_back({w_.size(), true});
    w_.U8(tag);
    w_.U32(0);
}

void KvxLayoutWriter::EndItem() {
    if (items_.empty()) {
        w_.Fail("no item open");
        return;
    }
    OpenItem item = items_.back();
    items_.pop_back();
    // The length counts from the tag, so it includes the item's own header. A long item with 10
    // bytes of content stores 1 + 4 + 10 = 15, written just behind the tag.
    size_t n = w_.size() - item.at;
    if (item.longCount) {
        if (n > UINT32_MAX) w_.Fail("item too large");
        w_.PatchU32(item.at + 1, static_cast<uint32_t>(n));
    } else {
        EndLocalItem(item.at);
    }
}

void KvxLayoutWriter::Rect(const WorldRect& r) {
    w_.I32(r.left);
    w_.I32(r.top);
    w_.I32(r.right);
    w_.I32(r.bottom);
}

void KvxLayoutWriter::Point(const KvxPoint& p) {
    w_.I32(p.x);
    w_.I32(p.y);
}

void KvxLayoutWriter::Points(const std::vector<KvxPoint>& points) {
    // Little-endian x and y words, point after point: on a little-endian machine the array's
    // own bytes, written at once.
    static_assert(sizeof(KvxPoint) == 8);
    // The raw copy is right only if both the machine and the target are little-endian; in the
    // other cases each coordinate goes through I32, which puts its bytes in order.
    if (std::endian::native == std::endian::little && w_.endian() == support::Endian::Little) {
        w_.Bytes(points.data(), points.size() * sizeof(KvxPoint));
        return;
    }
    for (const KvxPoint& p : points)
        Point(p);
}

bool KvxFiniteTransform(const TransfoMatrix& m) {
    for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
        if (!std::isfinite(v)) return false;
    return true;
}

// The identity takes only the kind word 1, 2 bytes in all. Other matrices take the kind word 2 and
// six doubles, 50 bytes. The order a, d, b, e, c, f is part of the format and has to match
// KvxLayoutReader::Transform.
void KvxLayoutWriter::Transform(const TransfoMatrix& m) {
    if (!KvxFiniteTransform(m)) {
        Fail("transform that is not finite");
        return;
    }
    if (TransfoIsIdentity(&m)) {
        w_.I16(1);
        return;
    }
    w_.I16(2);
    for (double v : {m.a, m.d, m.b, m.e, m.c, m.f})
        w_.U64(DoubleBits(v));
}

// Stores a count, then all the points, then all the type bytes, so both lists must have the same
// length. The count is a signed 16-bit word, which limits a path to 32767 nodes. Nothing is
// written when the path is refused.
void KvxLayoutWriter::Path(const KvxPath& path) {
    if (path.points.size() != path.types.size() || path.points.size() > 32767) {
        Fail("path that cannot be stored");
        return;
    }
    w_.I16(static_cast<int32_t>(path.points.size()));
    Points(path.points);
    w_.Bytes(path.types.data(), path.types.size());
}

// The stored length includes the closing zero when there is one: "ab" is written as 3, 'a', 'b',
// 0. That leaves room for at most 32766 characters with a zero and 32767 without.
void KvxLayoutWriter::String(const std::string& text, bool zero) {
    size_t n = text.size() + (zero ? 1 : 0);
    if (n > 32767) {
        Fail("string too long");
        return;
    }
    w_.I16(static_cast<int32_t>(n));
    w_.Text(text);
    if (zero) w_.U8(0);
}

// ---- reader

KvxLayoutReader::KvxLayoutReader(const uint8_t* data, size_t size, bool bigEndian)
    : r_(data, size, EndianOf(bigEndian)) {}

// Answers false both at the end tag and after a failure, so a loop over items ends either way and
// the caller has to test ok() to tell them apart. The item's start, size and header length are
// kept for SkipItem and the caller until the next call replaces them.
bool KvxLayoutReader::NextItem(uint8_t* tag, uint8_t longTag) {
    if (!r_.ok()) return false;
    itemStart_ = r_.offset();
    uint8_t t = U8();
    if (!r_.ok() || t == kKvxEndTag) return false;
    // Only the tag named by longTag has a 32-bit size; with longTag 0 the size is a 16-bit word
    // for each tag. The header is then 5 or 3 bytes.
    itemSize_ = longTag && t == longTag ? U32() : U16();
    itemHeader_ = r_.offset() - itemStart_;
    *tag = t;
    return r_.ok();
}

// Compares an item only with the one just before it, and a repeated item, having an equal rank, is
// not out of order. Ranks 0, 3, 1 set the flag at the 1, and it stays set.
void KvxLayoutReader::NoteRank(int rank, int* last) {
    if (rank < *last) outOfOrder_ = true;
    *last = rank;
}

// Works from the item that NextItem found last, so it must be called before another item is read,
// nested ones included.
void KvxLayoutReader::SkipItem() {
    if (!r_.ok()) return;
    // The size counts from the tag, so less than 3 could not even cover the tag and a 16-bit size.
    // Requiring the new offset to lie past the start makes sure that a loop over items moves
    // forward.
    if (itemSize_ < 3 || !r_.Seek(itemStart_ + itemSize_) || r_.offset() <= itemStart_) {
        r_.Fail("item size past its record");
        return;
    }
    ++skipped_;
}

// Compares what the fields consumed with the stored size and only counts a difference. The
// position is left alone, so the next item is read from where the fields ended, not from where the
// size says.
void KvxLayoutReader::EndItem(size_t start, uint32_t size) {
    if (!r_.ok()) return;
    const uint64_t read = r_.offset() - start;
    // A 16-bit size cannot hold the length of an item beyond 65535 bytes, so its low 16 bits are
    // accepted too: 65540 bytes read agree with a stored size of 4.
    if (read != size && (read & 0xFFFF) != size) ++flaws_;
}

// Rectangles and points are checked once and taken whole.
WorldRect KvxLayoutReader::Rect() {
    const uint8_t* p = r_.Take(16, "field past the end");
    if (!p) return {};
    const support::Endian e = r_.endian();
    WorldRect rect;
    rect.left = static_cast<int32_t>(KvxLoadField(p, 4, e));
    rect.top = static_cast<int32_t>(KvxLoadField(p + 4, 4, e));
    rect.right = static_cast<int32_t>(KvxLoadField(p + 8, 4, e));
    rect.bottom = static_cast<int32_t>(KvxLoadField(p + 12, 4, e));
    return rect;
}

KvxPoint KvxLayoutReader::Point() {
    const uint8_t* p = r_.Take(8, "field past the end");
    if (!p) return {};
    const support::Endian e = r_.endian();
    return {static_cast<int32_t>(KvxLoadField(p, 4, e)), static_cast<int32_t>(KvxLoadField(p + 4, 4, e))};
}

std::vector<KvxPoint> KvxLayoutReader::Points(int32_t n) {
    std::vector<KvxPoint> points;
    Points(n, &points);
    return points;
}

// Clears the list first, so it is empty after a failure, while its block is kept for reuse by the
// next record.
void KvxLayoutReader::Points(int32_t n, std::vector<KvxPoint>* points) {
    points->clear();
    if (n < 0) {
        r_.Fail("negative count");
        return;
    }
    // The whole array is checked once and taken in one piece.
    if (!r_.CountFits(static_cast<uint64_t>(n), 8)) return;
    // The list is resized only after the bytes have been taken, so a count that the data cannot
    // back never leads to a huge allocation.
    const uint8_t* p = r_.Take(static_cast<size_t>(n) * 8);
    if (!p) return;
    points->resize(static_cast<size_t>(n));
    const support::Endian endian = r_.endian();
    for (KvxPoint& point : *points) {
        point.x = static_cast<int32_t>(KvxLoadField(p, 4, endian));
        point.y = static_cast<int32_t>(KvxLoadField(p + 4, 4, endian));
        p += 8;
    }
}

std::vector<int16_t> KvxLayoutReader::Words(int32_t n) {
    std::vector<int16_t> words;
    Words(n, &words);
    return words;
}

void KvxLayoutReader::Words(int32_t n, std::vector<int16_t>* words) {
    words->clear();
    if (n < 0) {
        r_.Fail("negative count");
        return;
    }
    // The count is checked before it is multiplied and before any memory is requested, as for
    // points, here with 2 bytes per word.
    if (!r_.CountFits(static_cast<uint64_t>(n), 2)) return;
    const uint8_t* p = r_.Take(static_cast<size_t>(n) * 2);
    if (!p) return;
    words->resize(static_cast<size_t>(n));
    const support::Endian endian = r_.endian();
    for (int16_t& v : *words) {
        v = static_cast<int16_t>(KvxLoadField(p, 2, endian));
        p += 2;
    }
}

// Starts from the identity, so kind 1 needs no further bytes and a failed or unknown kind still
// answers a usable matrix.
TransfoMatrix KvxLayoutReader::Transform() {
    TransfoMatrix m;
    TransfoIdentity(&m);
    int16_t kind = I16();
    if (!r_.ok()) return m;
    if (kind == 1) return m;
    if (kind != 2) {
        r_.Fail("unknown transform kind");
        return m;
    }
    for (double* v : {&m.a, &m.d, &m.b, &m.e, &m.c, &m.f})
        *v = BitsDouble(r_.U64());
    // Only counted here, and the matrix is answered as read. KvxDecodeInstructionBody turns the
    // count into an error; other callers have to ask nonFinite() themselves.
    if (r_.ok() && !KvxFiniteTransform(m)) ++nonFinite_;
    return m;
}

KvxPath KvxLayoutReader::Path() {
    KvxPath path;
    Path(&path);
    return path;
}

void KvxLayoutReader::Path(KvxPath* path) {
    path->points.clear();
    path->types.clear();
    int16_t n = I16();
    // A node needs 9 bytes, 8 for its point and 1 for its type, so both arrays are checked
    // together before either is read. A count of zero or less gives an empty path and is not a
    // failure.
    if (n <= 0 || !r_.CountFits(static_cast<uint64_t>(n), 9)) return;
    Points(n, &path->points);
    path->types.resize(static_cast<size_t>(n));
    r_.Bytes(path->types.data(), path->types.size());
}

std::string KvxLayoutReader::String(bool zero) {
    int16_t n = I16();
    if (n < 0) {
        r_.Fail("negative string length");
        return {};
    }
    std::string text = r_.Text(static_cast<size_t>(n));
    // The closing zero was part of the stored length and is taken off again. A text without it is
    // kept whole and counted as a flaw; that includes a stored length of 0, since even an empty
    // text should have its zero.
    if (zero && !text.empty() && text.back() == '\0')
        text.pop_back();
    else if (zero && r_.ok())
        ++flaws_;
    return text;
}

// ---- instruction header

int KvxReadInstructionHeader(support::ByteReader* r, KvxInstructionHeader* header) {
    // Filled in a local copy, so the caller's header is untouched unless all checks pass.
    KvxInstructionHeader h{};
    // Gives 0 when the data runs out. The failure stays in the reader, so it is enough to test it
    // once after the last field.
    auto field = [r](size_t n) {
        const uint8_t* p = r->Take(n, "field past the end");
        return p ? KvxLoadField(p, n, r->endian()) : 0;
    };
    int32_t size = static_cast<int16_t>(field(2));
    h.headerSize = 4;
    // Any negative first word announces the long form, not only the -1 that the writer uses. The
    // real size follows in 4 bytes, which makes the header 2 + 4 + 2 = 8 bytes long.
    if (size < 0) {
        size = static_cast<int32_t>(field(4));
        h.headerSize = 8;
    }
    int32_t code = static_cast<int16_t>(field(2));
    // Has to come before the size checks: a truncated header leaves zeros behind, and they would
    // be reported as a wrong size.
    if (!r->ok()) return UdxRaise(kUdxReadError, r->error());
    // KvxDecodeInstructionBody subtracts the header size from this size without looking again, and
    // a smaller value would wrap around to a huge body.
    if (size < h.headerSize) return UdxRaise(kUdxReadError, "instruction smaller than its header");
    if (size % 2) return UdxRaise(kUdxReadError, "instruction of an odd size");
    // -32768 has no positive counterpart in 16 bits, so the code could not be stored as a
    // magnitude with a separate sign.
    if (code == INT16_MIN) return UdxRaise(kUdxReadError, "instruction code out of range");
    h.size = size;
    h.negative = code < 0;
    h.code = static_cast<int16_t>(std::abs(code));
    *header = h;
    return kUdxOk;
}

// ---- code tables

int KvxLensKindToFile(int kind) {
    switch (kind) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 5;
    case 4:
        return 6;
    default:
        return -1; // other kinds would be stored as kinds that readers refuse
    }
}

// The inverse of KvxLensKindToFile, and the two have to change together: kind 3 is stored as 5 and
// 4 as 6. File kinds 3 and 4 therefore answer -1 here and do not pass through as they are.
int KvxLensKindFromFile(int kind) {
    switch (kind) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 5:
        return 3;
    case 6:
        return 4;
    default:
        return -1;
    }
}

// Writers store a band of x values as code 2 and one of y values as code 1; readers invert
// that, so a band reads back along its own axis.
int KvxClipKindToFile(int kind) {
    switch (kind) {
    case kClipAreaNone:
    case kClipAreaRect:
    case kClipAreaPolygon:
        return kind;
    case kClipAreaBandX:
        return 2;
    case kClipAreaBandY:
        return 1;
    default:
        return -1;
    }
}

int KvxClipKindFromFile(int code) {
    // One function serves both directions because exchanging 1 and 2 twice gives the first value
    // back. This holds only while the two band constants are themselves 1 and 2.
    return KvxClipKindToFile(code);
}

namespace {

// (first bit, width) of the style word's fields, from bit 0 up; the file holds them in the
// reverse order.
constexpr int kStyleFields[][2] = {{0, 18}, {18, 3}, {21, 3}, {24, 3}, {27, 2}, {29, 2}, {31, 1}};

uint32_t FieldBits(uint32_t word, int first, int width) {
    // Width 32 is handled apart because shifting a 32-bit value by 32 is undefined; 0 minus 1 then
    // gives a mask of all ones.
    return (word >> first) & ((width == 32 ? 0 : (1u << width)) - 1);
}

} // namespace

// Packs the fields from the top of the word downwards, in the order of kStyleFields. The 18-bit
// field at bit 0 moves to bits 14 to 31, so style 1 becomes 0x4000, and the single bit 31 ends up
// at bit 0. The widths add up to 32, so no bit is lost and KvxFontStyleFromFile can restore the
// word exactly.
uint32_t KvxFontStyleToFile(uint32_t style) {
    uint32_t out = 0;
    int top = 32;
    for (const auto& f : kStyleFields) {
        top -= f[1];
        out |= FieldBits(style, f[0], f[1]) << top;
    }
    return out;
}

uint32_t KvxFontStyleFromFile(uint32_t word) {
    uint32_t out = 0;
    int top = 32;
    for (const auto& f : kStyleFields) {
        // Walks the same table with the same running top, so top is now where the field is taken
        // from and f[0] where it goes: 0x4000 has its bit at 14, the bottom of the first field,
        // and gives 1 again.
        top -= f[1];
        out |= FieldBits(word, top, f[1]) << f[0];
    }
    return out;
}

namespace {} // namespace

// ---- sub-records

namespace {

// The tagged form's meaning of each kind of field (kvxfields.h), for writing.
struct FieldWriter : KvxCommonWriter {
    static constexpr bool kShort = false;

    // The end tag written after the fields is what makes the reader's loop over NextItem stop.
    template <typename F> void Sequence(F fields) {
        fields();
        w->EndSequence();
    }
    template <typename F> void Item(uint8_t tag, F fields) {
        const size_t at = w->BeginLocalItem(tag);
        fields();
        w->EndLocalItem(at);
    }
    template <typename F> void OptionalItem(uint8_t tag, bool present, F fields) {
        if (present) Item(tag, fields);
    }
    // Exactly one of the two tags is written, and the tag itself tells the reader which variant it
    // has.
    template <typename F> void EitherItem(uint8_t tag, uint8_t other, bool second, F fields) {
        Item(second ? other : tag, fields);
    }
    void Coord(int32_t v) { w->I32(v); }
    void Angle(int32_t v) { w->I32(v); }
    void Point(const KvxPoint& p) { w->Point(p); }
    void Rect(const WorldRect& r) { w->Rect(r); }
    void ScopeBox(const WorldRect& r) { w->Rect(r); }
    void Transform(const TransfoMatrix& m) { w->Transform(m); }
    void Path(const KvxPath& path) { w->Path(path); }
    void String(const std::string& text, bool zero) { w->String(text, zero); }
    void Style(const KvxStyleLayout& style, const WorldRect*) { KvxFields(*this, style); }
    void Clip(const KvxClipLayout& clip) { KvxFields(*this, clip); }
    void Operation(uint8_t kind) { w->U8(kind); }
    void Value(int32_t v) { w->I32(v); }
    // A value above the limit is stored as 0, not as the limit: with most 3, the value 5 is
    // written as 0.
    void Clamp8(uint8_t v, uint8_t most) { w->U8(v <= most ? v : 0); }
    void TileSize(const KvxTileLayout& t, int) {
        w->I32(t.width);
        w->I32(t.height);
    }
    void Texture(const KvxTextureLayout& texture) { KvxFields(*this, texture); }
    void FillKind(int16_t kind) { w->I16(kind); }
    // Operations without a second colour of their own take the first.
    void LensSecondColour(const KvxLensLayout& lens) {
        // The reader takes this word into colour2 whatever the operation is. A lens with operation
        // 5, colour 3 and colour2 9 therefore comes back with colour2 3.
        const bool own = lens.operation >= 8 && lens.operation <= 10;
        w->I16(own ? lens.colour2 : lens.colour);
    }
    template <typename F> void ItemWhen(bool present, uint8_t tag, F fields) {
        if (present) Item(tag, fields);
    }
    void FontStyle(uint32_t style) { w->I32(static_cast<int32_t>(KvxFontStyleToFile(style))); }
    void Tabs(const std::vector<KvxTabStopLayout>& tabs) {
        // Fail does not end the writing here: the fields are still written, and the instruction or
        // record as a whole is refused when ok() is tested.
        if (tabs.size() > 32767) w->Fail("too many tab stops");
        w->I16(static_cast<int32_t>(tabs.size()));
        for (const KvxTabStopLayout& t : tabs) {
            if (t.kind > 3) w->Fail("tab stop kind that cannot be stored");
            w->I32(t.position);
            w->U8(t.kind);
        }
    }
    void Chars(const KvxCharsLayout& b) {
        // Codes and positions are stored as two separate lists behind one count, so they must be
        // equally long, and the count must fit a signed 16-bit word.
        if (b.codes.size() != b.positions.size() || b.codes.size() > 32767)
            w->Fail("characters that cannot be stored");
        w->I16(static_cast<int32_t>(b.codes.size()));
        Codes(b.codes);
        w->Points(b.positions);
    }
    void CountedPoints(const std::vector<KvxPoint>& points) {
        if (points.size() > 32767) w->Fail("frame outline too long");
        w->I16(static_cast<int32_t>(points.size()));
        w->Points(points);
    }
};

// Brings a body back to its default value as a new one would have, transforms the identity a
// reader starts from; lists keep their blocks for the next body (shapes and texts are read by
// the hundred thousand).
struct FieldClearer {
    static constexpr bool kShort = false;
    int code = 0;

    template <typename F> void Sequence(F fields) { fields(); }
    template <typename F> void Item(uint8_t, F fields) { fields(); }
    // Optional parts are marked absent and their fields cleared as well, so a part missing from
    // the next body does not show values of the one before.
    template <typename F> void OptionalItem(uint8_t, bool& present, F fields) {
        present = false;
        fields();
    }
    template <typename F> void EitherItem(uint8_t, uint8_t, bool, F fields) { fields(); }
    template <typename F> void When(bool, F fields) { fields(); }
    template <typename T> void U8(T& v) { v = 0; }
    template <typename T> void I16(T& v) { v = 0; }
    template <typename T> void I32(T& v) { v = 0; }
    void Pad8() {}
    template <typename T> void Flag(T& v) { v = 0; }
    void Coord(int32_t& v) { v = 0; }
    void Angle(int32_t& v) { v = 0; }
    void Point(KvxPoint& p) { p = {}; }
    void Rect(WorldRect& rect) { rect = {}; }
    void ScopeBox(WorldRect& rect) { rect = {}; }
    void Transform(TransfoMatrix& m) { TransfoIdentity(&m); }
    void Path(KvxPath& path) {
        path.points.clear();
        path.types.clear();
    }
    void String(std::string& text, bool) { text.clear(); }
    void Style(KvxStyleLayout& style, const WorldRect*) { KvxFields(*this, style); }
    void Clip(KvxClipLayout& clip) { KvxFields(*this, clip); }
    void ClipOption(int16_t& option) { option = 0; }
    void Operation(uint8_t& kind) { kind = 0; }
    void Value(int32_t& v) { v = 0; }
    void Clamp8(uint8_t& v, uint8_t) { v = 0; }
    void TileSize(KvxTileLayout& t, int) { t.width = t.height = 0; }
    void Low4(uint16_t& flags) { flags = 0; }
    void Low16(int32_t& v) { v = 0; }
    void NonZero8(int32_t& v) { v = 0; }
    void TextureParams(std::vector<std::array<int16_t, 4>>& params) { params.clear(); }
    void Texture(KvxTextureLayout& texture) { KvxFields(*this, texture); }
    void FillKind(int16_t& kind) { kind = 0; }
    void FountainType(int16_t& type) { type = 0; }
    void FountainBlend(int16_t& blend) { blend = 0; }
    void Flag16(int16_t& v) { v = 0; }
    void Stops(std::vector<KvxFountainStopLayout>& stops) { stops.clear(); }
    // The answer is true whatever the kind was, as for StyleFlags and ClipKind below: clearing is
    // meant to reach the fields of each variant and not to depend on the value just reset.
    bool LensKind(uint8_t& kind) {
        kind = 0;
        return true;
    }
    void LensSecondColour(KvxLensLayout&) {}
    bool StyleFlags(uint8_t& flags) {
        flags = 0;
        return true;
    }
    bool ClipKind(int16_t& kind) {
        kind = 0;
        return true;
    }
    void Enum8(uint8_t& v, uint8_t) { v = 0; }
    void Enum16(int16_t& v, int16_t) { v = 0; }
    template <typename F> void ItemWhen(bool, uint8_t, F fields) { fields(); }
    void Bytes(void* data, size_t n) { std::memset(data, 0, n); }
    void KeptString(std::string& text, size_t) { text.clear(); }
    void FontStyle(uint32_t& style) { style = 0; }
    void Words(std::vector<int16_t>& words, size_t, const char*, const char*) { words.clear(); }
    void Tabs(std::vector<KvxTabStopLayout>& tabs) { tabs.clear(); }
    void Chars(KvxCharsLayout& b) {
        b.codes.clear();
        b.positions.clear();
    }
    void CountedPoints(std::vector<KvxPoint>& points) { points.clear(); }
    void Characters(KvxCharactersLayout& b) {
        b.codes.clear();
        b.values.clear();
    }
};

// The same for reading: a sequence reads its items one by one, and the fields are visited
// once for each, reading only those of the item whose tag was read. The rank of an item is
// its place in the fields: the writer's order.
class FieldReader : public KvxCommonReader {
  public:
    static constexpr bool kShort = false;

    FieldReader(KvxLayoutReader* reader, int instruction) : KvxCommonReader{reader, instruction} {}

    // Runs the whole field list once per stored item, and Match lets through only the fields whose
    // tag was read. Items may thus come in any order, be missing or be repeated, where a repeated
    // one is read again over the first. Unknown tags match nothing and are skipped by their size.
    template <typename F> void Sequence(F fields) {
        // Fields can open a sequence of their own through this same visitor, so the state of the
        // enclosing item is set aside and put back at the end.
        const Visit outer = at_;
        at_ = {};
        while (r->NextItem(&at_.tag)) {
            // Start and size are copied before the fields run, because a nested sequence makes the
            // reader describe its own items instead.
            const size_t start = r->offset() - r->itemHeader();
            const uint32_t size = r->itemSize();
            at_.next = 0;
            at_.matched = false;
            fields();
            // An unmatched item ran no fields, so the reader still describes this very item and
            // SkipItem can use that.
            if (at_.matched)
                r->EndItem(start, size);
            else
                r->SkipItem();
        }
        at_ = outer;
    }
    template <typename F> void Item(uint8_t tag, F fields) { Match(tag, 0, 1, fields); }
    template <typename F> void OptionalItem(uint8_t tag, bool& present, F fields) {
        Match(tag, 0, 1, [&] {
            present = true;
            fields();
        });
    }
    // Takes up two ranks, one per tag, so the rank tells the variants apart. The bool of the
    // writer's version is ignored, because here the stored tag decides.
    template <typename F> void EitherItem(uint8_t tag, uint8_t other, bool, F fields) {
        Match(tag, other, 2, fields);
    }
    void Coord(int32_t& v) { v = r->I32(); }
    void Angle(int32_t& v) { v = r->I32(); }
    void Point(KvxPoint& p) { p = r->Point(); }
    void Rect(WorldRect& rect) { rect = r->Rect(); }
    void ScopeBox(WorldRect& rect) { rect = r->Rect(); }
    void Transform(TransfoMatrix& m) { m = r->Transform(); }
    void Path(KvxPath& path) { r->Path(&path); }
    void String(std::string& text, bool zero) { text = r->String(zero); }
    // A style and a clip area are read from scratch, as often as they come.
    void Style(KvxStyleLayout& style, const WorldRect*) {
        // Without the clearing, a second style in the same record would keep parts of the first
        // that it does not store itself. The clearer is used rather than a new value so that lists
        // inside the style keep their blocks.
        FieldClearer clearer;
        KvxFields(clearer, style);
        KvxFields(*this, style);
    }
    void Clip(KvxClipLayout& clip) {
        clip = {};
        KvxFields(*this, clip);
    }
    // Values need the model of the first item.
    void ColourValues(ColorRecord& c) {
        if (c.model < 1)
            r->Fail("colour values of an unknown model");
        else
            KvxReadColorValues(r, &c);
    }
    void Operation(uint8_t& kind) { Enum8(kind, 7); }
    void Value(int32_t& v) { v = r->I32(); }
    void Clamp8(uint8_t& v, uint8_t most) { Enum8(v, most); }
    void TileSize(KvxTileLayout& t, int) {
        t.width = r->I32();
        t.height = r->I32();
    }
    void Texture(KvxTextureLayout& texture) { KvxFields(*this, texture); }
    void FillKind(int16_t& kind) { kind = r->I16(); }
    void LensSecondColour(KvxLensLayout& lens) { lens.colour2 = r->I16(); }
    template <typename F> void ItemWhen(bool, uint8_t tag, F fields) { Match(tag, 0, 1, fields); }
    void FontStyle(uint32_t& style) { style = KvxFontStyleFromFile(static_cast<uint32_t>(r->I32())); }
    void Tabs(std::vector<KvxTabStopLayout>& tabs) {
        int16_t n = r->I16();
        // A tab stop takes 5 bytes, 4 for the position and 1 for the kind, so 200 stops need 1000
        // bytes left. The test for a negative count comes first because the cast would turn it
        // into a huge size.
        if (n < 0 || !r->ok() || static_cast<size_t>(n) * 5 > r->remaining()) {
            r->Fail("tab stop count past its record");
            return;
        }
        tabs.resize(static_cast<size_t>(n));
        for (KvxTabStopLayout& t : tabs) {
            t.position = r->I32();
            Enum8(t.kind, 3);
        }
    }
    void Chars(KvxCharsLayout& b) {
        int16_t n = r->I16();
        // A character takes 10 bytes, a 2-byte code and an 8-byte position. Checking the sum up
        // front means that both lists are refused together instead of the second failing after the
        // first was filled.
        if (n < 0 || !r->ok() || static_cast<size_t>(n) * 10 > r->remaining()) {
            r->Fail("character count past its record");
            return;
        }
        r->Words(n, &b.codes);
        r->Points(n, &b.positions);
    }
    void CountedPoints(std::vector<KvxPoint>& points) { r->Points(r->I16(), &points); }

  private:
    // The item being read by the innermost sequence.
    struct Visit {
        uint8_t tag = 0;
        int next = 0;        // rank of the next item visited
        int lastRank = -1;   // of the item read before
        bool matched = true; // its fields were read (outside a sequence there is no item)
    };
    Visit at_;

    // Reads the fields when the item read carries one of the tags (`count` of them, ranked from
    // here on).
    template <typename F> void Match(uint8_t tag, uint8_t other, int count, F fields) {
        // Once an item has been matched, the rest of the visit does nothing, so if a tag occurs
        // twice in one field list the first place wins. Outside a sequence matched is already
        // true, and no item is read there.
        if (at_.matched) return;
        // Example: a list with tag 1, then the pair 2 or 3, then tag 4. For a stored tag 3 the
        // first field fails and moves next to 1, then the pair matches its second tag and gives
        // rank 2. Tag 4 would have rank 3.
        const int rank = at_.tag == tag ? at_.next : count == 2 && at_.tag == other ? at_.next + 1 : -1;
        at_.next += count;
        if (rank < 0) return;
        // Set before the fields run, since they may call Match again inside the item and would
        // otherwise be compared with this item's tag.
        at_.matched = true;
        r->NoteRank(rank, &at_.lastRank);
        fields();
    }
};

// A record on its own, from its fields: written, or cleared and read back.
template <typename T, typename Fields> void WriteRecord(KvxLayoutWriter* w, const T& record, Fields fields) {
    // Nothing is answered: a value that cannot be stored is noted in the writer, and the caller
    // has to test ok() there.
    FieldWriter v{{w}};
    fields(v, record);
}

// Clears before reading, since only the items present in the data are assigned. The record may
// therefore be a used one, but after a failure it holds whatever was read up to then, so the
// reader's ok() decides whether it counts.
template <typename T, typename Fields> void ReadRecord(KvxLayoutReader* r, T* record, Fields fields) {
    FieldClearer clearer;
    fields(clearer, *record);
    FieldReader v(r, 0);
    fields(v, *record);
}

// With auto& the record is const when writing and changeable when reading, so one lambda picks the
// right field list for both directions from the record's type.
constexpr auto kRecordFields = [](auto& v, auto& record) { KvxFields(v, record); };

} // namespace

void KvxWriteTexture(KvxLayoutWriter* w, const KvxTextureLayout& record) {
    WriteRecord(w, record, kRecordFields);
}

void KvxReadTexture(KvxLayoutReader* r, KvxTextureLayout* record) {
    ReadRecord(r, record, kRecordFields);
}

void KvxWriteFill(KvxLayoutWriter* w, const KvxFillLayout& record) {
    WriteRecord(w, record, kRecordFields);
}

void KvxReadFill(KvxLayoutReader* r, KvxFillLayout* record) {
    ReadRecord(r, record, kRecordFields);
}

void KvxWriteLens(KvxLayoutWriter* w, const KvxLensLayout& record) {
    WriteRecord(w, record, kRecordFields);
}

void KvxReadLens(KvxLayoutReader* r, KvxLensLayout* record) {
    ReadRecord(r, record, kRecordFields);
}

void KvxWriteStyle(KvxLayoutWriter* w, const KvxStyleLayout& record) {
    WriteRecord(w, record, kRecordFields);
}

void KvxReadStyle(KvxLayoutReader* r, KvxStyleLayout* record) {
    ReadRecord(r, record, kRecordFields);
}

void KvxWriteClip(KvxLayoutWriter* w, const KvxClipLayout& record) {
    WriteRecord(w, record, kRecordFields);
}

void KvxReadClip(KvxLayoutReader* r, KvxClipLayout* record) {
    ReadRecord(r, record, kRecordFields);
}

void KvxWriteCharInfo(KvxLayoutWriter* w, const KvxCharInfoLayout& c) {
    FieldWriter v{{w}};
    KvxFields(v, c);
}

void KvxReadCharInfo(KvxLayoutReader* r, KvxCharInfoLayout* c) {
    FieldClearer clearer;
    KvxFields(clearer, *c);
    // Passes the instruction's code instead of the 0 that ReadRecord gives, so fields that depend
    // on the instruction are treated as they are inside a decoded CharInfo.
    FieldReader v(r, kKvxCharInfo);
    KvxFields(v, *c);
}

void KvxWriteParagraph(KvxLayoutWriter* w, const KvxParagraphLayout& p) {
    FieldWriter v{{w}};
    // The field list of a paragraph holds only what lies inside the sequence, so the sequence is
    // opened here; KvxReadParagraph does the same, because items are matched only inside one.
    v.Sequence([&] { KvxFields(v, p); });
}

void KvxReadParagraph(KvxLayoutReader* r, KvxParagraphLayout* p) {
    FieldClearer clearer;
    // Clearing needs no sequence: the clearer visits each field directly, without any tags.
    KvxFields(clearer, *p);
    FieldReader v(r, kKvxBeginParagraph);
    v.Sequence([&] { KvxFields(v, *p); });
}

// Writes just the fields of the patch list, without an instruction header and without the end tag
// of a sequence. The same goes for the layer, group and procedure patches.
void KvxWritePagePatch(KvxLayoutWriter* w, const KvxBeginPageLayout& page) {
    FieldWriter v{{w}};
    KvxPagePatchFields(v, page);
}

void KvxWriteLayerPatch(KvxLayoutWriter* w, const KvxBeginLayerLayout& layer) {
    FieldWriter v{{w}};
    KvxLayerPatchFields(v, layer);
}

void KvxWriteGroupPatch(KvxLayoutWriter* w, const KvxBeginGroupLayout& group) {
    FieldWriter v{{w}};
    KvxGroupPatchFields(v, group);
}

void KvxWriteProcedurePatch(KvxLayoutWriter* w, const KvxBeginProcedureLayout& procedure) {
    FieldWriter v{{w}};
    KvxProcedurePatchFields(v, procedure);
}

// ---- instructions

namespace {

// The index of a layout among the body alternatives, known when compiling.
template <typename T, size_t I = 0> constexpr size_t AlternativeIndex() {
    // Compares the alternatives one by one while compiling. A type that is not among them runs
    // past the last alternative and stops the build, so a layout cannot be mapped to a wrong
    // index.
    if constexpr (std::is_same_v<std::variant_alternative_t<I, KvxInstructionBody>, T>)
        return I;
    else
        return AlternativeIndex<T, I + 1>();
}

} // namespace

// The one place that ties codes to layouts: the encoder checks a body against it and the decoder
// creates the body by it. Index 0 stands for "no body to read", and both treat it that way, so a
// new instruction with fields needs a case here or its content is ignored when read.
size_t KvxBodyIndexOfCode(int code) {
    switch (code) {
    case kKvxComment:
        return AlternativeIndex<KvxCommentLayout>();
    case kKvxBeginPage:
        return AlternativeIndex<KvxBeginPageLayout>();
    case kKvxBeginLayer:
        return AlternativeIndex<KvxBeginLayerLayout>();
    case kKvxBeginGroup:
        return AlternativeIndex<KvxBeginGroupLayout>();
    case kKvxBeginProcedure:
        return AlternativeIndex<KvxBeginProcedureLayout>();
    case kKvxBeginTextStream:
        return AlternativeIndex<KvxBeginTextStreamLayout>();
    case kKvxBeginEmbedded:
        return AlternativeIndex<KvxBeginEmbeddedLayout>();
    case kKvxDrawChars:
        return AlternativeIndex<KvxCharsLayout>();
    case kKvxEllipse:
        return AlternativeIndex<KvxEllipseLayout>();
    case kKvxPolyCurve:
        return AlternativeIndex<KvxPolyCurveLayout>();
    case kKvxRectangle:
        return AlternativeIndex<KvxRectangleLayout>();
    case kKvxDrawImage:
        return AlternativeIndex<KvxDrawImageLayout>();
    case kKvxBeginTextObject:
        return AlternativeIndex<KvxBeginTextObjectLayout>();
    case kKvxBeginTextGroup:
        return AlternativeIndex<KvxBeginTextGroupLayout>();
    // Two codes share this layout, as do the two global transforms, so the body alone does not
    // identify an instruction and the record's code has to be kept with it.
    case kKvxSetTextStyle:
    case kKvxSetCharStyle:
        return AlternativeIndex<KvxCharStyleLayout>();
    case kKvxSimpleWideText:
        return AlternativeIndex<KvxSimpleWideTextLayout>();
    case kKvxAddClippingRegion:
        return AlternativeIndex<KvxAddClipLayout>();
    case kKvxPushMappingMode:
        return AlternativeIndex<KvxPushMappingLayout>();
    case kKvxSetGlobalTransfo:
    case kKvxAddGlobalTransfo:
        return AlternativeIndex<KvxGlobalTransformLayout>();
    case kKvxTextFrame:
        return AlternativeIndex<KvxTextFrameLayout>();
    case kKvxBeginParagraph:
        return AlternativeIndex<KvxParagraphLayout>();
    case kKvxCharInfo:
        return AlternativeIndex<KvxCharInfoLayout>();
    case kKvxCharacters:
        return AlternativeIndex<KvxCharactersLayout>();
    case kKvxPushTint:
        return AlternativeIndex<KvxPushTintLayout>();
    case kKvxJumpAbsolute:
        return AlternativeIndex<KvxJumpLayout>();
    default:
        return 0;
    }
}

namespace {

// Makes the body the default alternative of that index.
template <size_t I = 0> void EmplaceIndex(KvxInstructionBody* body, size_t index) {
    // Turns an index known only at run time into the compile-time one that emplace needs, by
    // trying them in turn. An index past the last alternative leaves the body as it was.
    if constexpr (I < std::variant_size_v<KvxInstructionBody>) {
        if (index == I) {
            body->emplace<I>();
            return;
        }
        EmplaceIndex<I + 1>(body, index);
    }
}

// Only curves report a size, so instructions of other kinds are always written with the short
// header and fail in EndInstruction when they exceed 32767 bytes.
size_t PathNodes(const KvxInstructionBody& body) {
    const auto* curve = std::get_if<KvxPolyCurveLayout>(&body);
    return curve ? curve->path.points.size() : 0;
}

} // namespace

int KvxEncodeInstruction(const KvxInstructionRecord& record, bool bigEndian, std::vector<uint8_t>* out) {
    KvxLayoutWriter w(bigEndian);
    // Lends the caller's block to the writer and hands it back below, on failure too, so encoding
    // many instructions into one vector reuses its memory. What the vector held before is
    // discarded, and after an error its content is not an instruction.
    w.Adopt(std::move(*out));
    const int rc = KvxEncodeInstruction(record, &w);
    *out = w.Take();
    return rc;
}

int KvxEncodeInstruction(const KvxInstructionRecord& record, KvxLayoutWriter* w) {
    w->Clear();
    // Refuses a body that does not belong to the code, such as an ellipse under the code of a
    // rectangle, since it would be stored in a form the decoder reads as something else. Unknown
    // codes are refused as well, although decoding accepts them.
    if (!KvxInstructionKnown(record.code) || KvxBodyIndexOfCode(record.code) != record.body.index())
        return kUdxWriteError;
    // The form has to be chosen before the body is written, because the two headers differ in
    // length; the node count serves as the estimate of the size.
    w->BeginInstruction(record.code, PathNodes(record.body) >= kKvxLongPathNodes);
    if (record.body.index() != 0) {
        FieldWriter v{{w, record.code}};
        std::visit([&](const auto& b) { v.Sequence([&] { KvxBodyFields(v, b); }); }, record.body);
    }
    return w->EndInstruction() ? kUdxWriteError : kUdxOk;
}

int KvxDecodeInstruction(const uint8_t* data, size_t size, bool bigEndian, KvxInstructionRecord* record,
                         KvxReadNotes* notes) {
    support::ByteReader r(data, size, EndianOf(bigEndian));
    KvxInstructionHeader h;
    // The header's own reader only checks the bytes of the header, so the body's extent is
    // compared with the data here, before a second reader is laid over it.
    if (KvxReadInstructionHeader(&r, &h) || static_cast<size_t>(h.size) > size)
        return UdxRaise(kUdxReadError);
    return KvxDecodeInstructionBody(h, data, bigEndian, record, notes);
}

// The data pointer is that of the header, not of the body, and all h.size bytes must be there:
// this function gets no data size to check against. On an error the record already has the new
// code and a partly read body, so it must not be used.
int KvxDecodeInstructionBody(const KvxInstructionHeader& h, const uint8_t* data, bool bigEndian,
                             KvxInstructionRecord* record, KvxReadNotes* notes) {
    // An unknown code is no error. It has index 0, so its body is left unread and the caller can
    // go on to the next instruction.
    if (!KvxInstructionKnown(h.code) && notes) notes->unknownCode = true;
    record->code = h.code;
    size_t index = KvxBodyIndexOfCode(h.code);
    // A body of the right kind is kept and cleared below instead of being made anew, which saves
    // the allocations when many instructions of one kind follow each other.
    if (record->body.index() != index) EmplaceIndex(&record->body, index);
    if (index != 0) {
        FieldClearer clearer{h.code};
        // The reader covers exactly the bytes after the header, including a possible pad byte, so
        // a damaged item cannot lead into the next instruction.
        KvxLayoutReader body(data + h.headerSize, static_cast<size_t>(h.size) - h.headerSize, bigEndian);
        FieldReader v{&body, h.code};
        // One dispatch on the body's kind: cleared, then read item by item.
        std::visit(
            [&](auto& b) {
                KvxBodyFields(clearer, b);
                v.Sequence([&] { KvxBodyFields(v, b); });
            },
            record->body);
        // A matrix that is not finite cannot be drawn: the instruction is damage.
        if (!body.ok()) return UdxRaise(kUdxReadError, body.error());
        if (body.nonFinite()) return UdxRaise(kUdxReadError, "matrix that is not finite");
        // The notes are added to, not reset, so one object can collect them over a whole run of
        // instructions. An instruction that fails contributes nothing here, but an unknown code
        // was noted before the body was read.
        if (notes) {
            notes->skippedItems += body.skipped();
            notes->flaws += body.flaws();
            notes->outOfOrder = notes->outOfOrder || body.outOfOrder();
        }
    }
    return kUdxOk;
}
// ---- resource records

void KvxWriteColorValues(KvxLayoutWriter* w, const ColorRecord& c) {
    const uint8_t* v = c.value;
    // Stored lengths differ by model: 3 bytes for RGB, 1 in the default case, 4 for the others.
    // Nothing marks the length in the values themselves, so the cases must match those of
    // KvxReadColorValues byte for byte.
    switch (c.model) {
    case kModelSpot:
        w->I16(ClrGetS16(&c, 0));
        w->I16(ClrGetS16(&c, 2));
        break;
    case kModelCmyk100:
    case kModelCmyk255:
        w->Bytes(v, 4);
        break;
    case kModelCmy:
        w->Bytes(v, 3);
        // Fills up to the 4 bytes of the CMYK models; the reader takes this byte and drops it.
        w->U8(0);
        break;
    case kModelRgb:
        // The three bytes are stored in reverse: values 10, 20, 30 are written as 30, 20, 10, and
        // the reader puts them back in their places.
        w->U8(v[2]);
        w->U8(v[1]);
        w->U8(v[0]);
        break;
    case kModelHsb:
    case kModelHls:
        w->I16(ClrGetS16(&c, 0));
        w->U8(v[2]);
        w->U8(v[3]);
        break;
    default: // black and white, grey
        w->U8(v[0]);
        break;
    }
}

int KvxEncodeColor(KvxLayoutWriter* w, const ColorRecord& colour) {
    FieldWriter v{{w}};
    // The copy keeps the caller's colour unchanged; what goes into the record is the form that
    // KvxStorableColour answers.
    const ColorRecord stored = KvxStorableColour(colour);
    KvxFields(v, stored);
    return w->ok() ? kUdxOk : kUdxWriteError;
}

// The model must be set before the call, since it decides how many bytes are taken. A model
// without a case of its own takes a single byte.
void KvxReadColorValues(KvxLayoutReader* r, ColorRecord* colour) {
    ColorRecord& c = *colour;
    uint8_t* v = c.value;
    switch (c.model) {
    case kModelSpot:
        ClrSetS16(&c, 0, r->I16());
        ClrSetS16(&c, 2, r->I16());
        break;
    case kModelCmyk100:
    case kModelCmyk255:
        r->Bytes(v, 4);
        break;
    case kModelCmy:
        r->Bytes(v, 3);
        r->U8();
        break;
    case kModelRgb:
        v[2] = r->U8();
        v[1] = r->U8();
        v[0] = r->U8();
        break;
    case kModelHsb:
    case kModelHls:
        ClrSetS16(&c, 0, r->I16());
        v[2] = r->U8();
        v[3] = r->U8();
        break;
    default:
        v[0] = r->U8();
        break;
    }
}

void KvxReadColor(KvxLayoutReader* r, ColorRecord* colour) {
    // Starts with model 0 so that values stored before their model are refused instead of being
    // read by the model the caller's colour had. The result is copied out even after a failure, so
    // the reader's ok() has to be tested.
    ColorRecord c{};
    FieldReader v(r, 0);
    KvxFields(v, c);
    *colour = c;
}

void KvxWriteScreen(KvxLayoutWriter* w, const KvxScreenLayout& screen) {
    WriteRecord(w, screen, kRecordFields);
}

void KvxReadScreen(KvxLayoutReader* r, KvxScreenLayout* screen) {
    ReadRecord(r, screen, kRecordFields);
}

void KvxWritePen(KvxLayoutWriter* w, const KvxPenLayout& pen) {
    WriteRecord(w, pen, kRecordFields);
}

void KvxReadPen(KvxLayoutReader* r, KvxPenLayout* pen) {
    ReadRecord(r, pen, kRecordFields);
}

void KvxWriteLineStyle(KvxLayoutWriter* w, const KvxLineStyleKey& style) {
    WriteRecord(w, style, kRecordFields);
}

void KvxReadLineStyle(KvxLayoutReader* r, KvxLineStyleKey* style) {
    ReadRecord(r, style, kRecordFields);
}

void KvxWriteArrowPair(KvxLayoutWriter* w, const std::array<int16_t, 2>& ids) {
    // A plain array of ids has no layout type to select a field list by, so the list is named
    // explicitly. The dashes and the outline record do the same.
    WriteRecord(w, ids, [](auto& v, auto& record) { KvxArrowPairFields(v, record); });
}

void KvxReadArrowPair(KvxLayoutReader* r, std::array<int16_t, 2>* ids) {
    ReadRecord(r, ids, [](auto& v, auto& record) { KvxArrowPairFields(v, record); });
}

void KvxWriteDash(KvxLayoutWriter* w, const std::vector<int16_t>& dashes) {
    WriteRecord(w, dashes, [](auto& v, auto& record) { KvxDashFields(v, record); });
}

void KvxReadDash(KvxLayoutReader* r, std::vector<int16_t>* dashes) {
    ReadRecord(r, dashes, [](auto& v, auto& record) { KvxDashFields(v, record); });
}

void KvxWriteOutlineRecord(KvxLayoutWriter* w, const std::array<int16_t, 6>& ids) {
    WriteRecord(w, ids, [](auto& v, auto& record) { KvxOutlineRecordFields(v, record); });
}

void KvxReadOutlineRecord(KvxLayoutReader* r, std::array<int16_t, 6>* ids) {
    ReadRecord(r, ids, [](auto& v, auto& record) { KvxOutlineRecordFields(v, record); });
}

void KvxWriteArrowhead(KvxLayoutWriter* w, const KvxArrowheadLayout& arrow) {
    WriteRecord(w, arrow, kRecordFields);
}

void KvxReadArrowhead(KvxLayoutReader* r, KvxArrowheadLayout* arrow) {
    ReadRecord(r, arrow, kRecordFields);
}

void KvxWriteFont(KvxLayoutWriter* w, const KvxFontLayout& font) {
    WriteRecord(w, font, kRecordFields);
}

void KvxReadFont(KvxLayoutReader* r, KvxFontLayout* font) {
    ReadRecord(r, font, kRecordFields);
}

void KvxWriteLensProcedure(KvxLayoutWriter* w, const KvxLensProcedureLayout& lens) {
    WriteRecord(w, lens, kRecordFields);
}

void KvxReadLensProcedure(KvxLayoutReader* r, KvxLensProcedureLayout* lens) {
    ReadRecord(r, lens, kRecordFields);
}

void KvxWriteImageInfo(KvxLayoutWriter* w, const KvxImageInfoLayout& info) {
    WriteRecord(w, info, kRecordFields);
}

void KvxReadImageInfo(KvxLayoutReader* r, KvxImageInfoLayout* info) {
    ReadRecord(r, info, kRecordFields);
}

std::vector<uint8_t> KvxEncodeInfoText(const std::string& text) {
    // Rounds up to a multiple of 32 with at least 3 zero bytes after the text: 29 characters give
    // 32 bytes, 30 give 64, and an empty text still gives 32.
    size_t length = 32 * ((text.size() + 34) / 32);
    std::vector<uint8_t> bytes(length, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Commas and line ends are replaced by semicolons, so the stored text has neither, and the
        // original characters cannot be recovered from it.
        bytes[i] = static_cast<uint8_t>(c == ',' || c == '\n' ? ';' : c);
    }
    return bytes;
}

int KvxWriteThumbnail(KvxOutputStream* out, const std::vector<uint8_t>& dib, int32_t* position) {
    // Taken before the chunk is created, so it is the position of the chunk itself, the one
    // KvxReadThumbnail needs to enter it.
    int32_t at = out->Tell();
    // The calls depend on each other and stop at the first failure, which leaves the chunk open;
    // the stream is then not fit for further chunks. The format word 8 comes before the bitmap,
    // and reading accepts no other value.
    if (out->CreateChunk(kKvxChunkThumbnail) || out->WriteI32(8) || out->Write(dib.data(), dib.size()) ||
        out->Ascend())
        return kUdxWriteError;
    // Stored only after the chunk is complete, so a caller's position still has its old value
    // after a failure. Null is allowed for callers that do not need it.
    if (position) *position = at;
    return kUdxOk;
}

int KvxReadThumbnail(KvxInputStream* in, int32_t position, std::vector<uint8_t>* dib) {
    // The only early return, because no chunk has been entered yet. The later errors are gathered
    // in rc so that LeaveChunk is reached in each case.
    if (in->EnterChunk(kKvxChunkThumbnail, position)) return UdxRaise(kUdxReadError);
    int rc = kUdxOk;
    int32_t size = in->ChunkSize();
    int32_t format;
    // A chunk smaller than its format word would give a negative bitmap size.
    if (size < 4) {
        rc = UdxRaise(kUdxReadError, "thumbnail smaller than its format word");
    } else if (in->ReadI32(&format) || format != 8) {
        rc = UdxRaise(kUdxReadError, "thumbnail of another format");
    } else {
        // The chunk size includes the 4 bytes of the format word, so a chunk of 1004 bytes holds a
        // bitmap of 1000. Reading into a local vector keeps the caller's bitmap intact when the
        // read fails.
        std::vector<uint8_t> bytes(static_cast<size_t>(size - 4));
        if (in->Read(bytes.data(), bytes.size()))
            rc = UdxRaise(kUdxReadError);
        else
            *dib = std::move(bytes);
    }
    // A failure to leave overrides a good result, and the bitmap may have been replaced by then,
    // so the caller has to go by the answer and not by the vector.
    if (in->LeaveChunk(kKvxChunkThumbnail)) rc = UdxRaise(kUdxReadError);
    return rc;
}
