// The 16-bit record form of KVX pictures.
#include "kvx16records.h"

#include "kvxfields.h"

#include "clrmain.h"
#include "kvx16.h"
#include "udxfill.h"

#include <algorithm>
#include <cmath>

// Writes and reads KVX instructions and resource records in their 16-bit form. Field lists shared
// by both directions are run over a record with a ShortWriter or a ShortReader, which turn each
// kind of field into bytes or back, so writing and reading keep the same order. The small helpers
// and the struct In do the unit conversions on the way. Failures are noted in the layout writer or
// reader while the fields run and are looked at afterwards. Tiles given in percent need the
// record's bounds, so the reader settles them in a last step, Finish.
KvxRecordForm Kvx16Form() {
    return {true, kKvx16Scale};
}

namespace {

constexpr uint16_t kRelativeTile = 0x4;
// An integer copy of the scale, so that ScopeBox can compute exact 32-bit corners.
constexpr int32_t U16 = static_cast<int32_t>(kKvx16Scale); // internal units of one file unit

// ---- values

void Coord(KvxLayoutWriter* w, int32_t v) {
    int16_t file = 0;
    // Beyond 16 bits the low bits are kept, as the form has it; the writer counts such values.
    if (!Kvx16FromCoordinate(v, &file)) w->NoteWrapped();
    w->I16(file);
}

// The order left, top, right, bottom is part of the format; In::Rect reads it back the same way.
void Rect(KvxLayoutWriter* w, const WorldRect& r) {
    for (int32_t v : {r.left, r.top, r.right, r.bottom})
        Coord(w, v);
}

void Point(KvxLayoutWriter* w, const KvxPoint& p) {
    Coord(w, p.x);
    Coord(w, p.y);
}

void Points(KvxLayoutWriter* w, const std::vector<KvxPoint>& points) {
    for (const KvxPoint& p : points)
        Point(w, p);
}

void Angle(KvxLayoutWriter* w, int32_t v) {
    w->I32(Kvx16FromAngle(v));
}

void Transform(KvxLayoutWriter* w, const TransfoMatrix& m) {
    TransfoMatrix file;
    if (Kvx16FromTransform(m, &file)) {
        // On failure the local matrix was never filled, so nothing may be written from it.
        w->Fail("transform that cannot be stored");
        return;
    }
    w->Transform(file);
}

void Path(KvxLayoutWriter* w, const KvxPath& path) {
    // One count is stored for both arrays, so they must be equally long, and it has to fit a
    // signed 16-bit field. Points come first, then one type byte per node.
    if (path.points.size() != path.types.size() || path.points.size() > 32767) {
        w->Fail("path that cannot be stored");
        return;
    }
    w->I16(static_cast<int32_t>(path.points.size()));
    Points(w, path.points);
    w->Bytes(path.types.data(), path.types.size());
}

// Reading: every value through one reader at the file's scale.
struct In {
    KvxLayoutReader* r;
    double scale;

    int32_t Coord() const { return Kvx16ToCoordinate(r->I16(), scale); }
    WorldRect Rect() const {
        // Each Coord call moves the reader on, so the members are filled one statement at a time,
        // in file order.
        WorldRect rect;
        rect.left = Coord();
        rect.top = Coord();
        rect.right = Coord();
        rect.bottom = Coord();
        return rect;
    }
    KvxPoint Point() const {
        KvxPoint p;
        p.x = Coord();
        p.y = Coord();
        return p;
    }
    std::vector<KvxPoint> Points(int32_t n) const {
        std::vector<KvxPoint> points;
        // A point takes four bytes, two 16-bit coordinates. The count is checked against what is
        // left before the vector grows, so a damaged count cannot ask for a huge allocation.
        if (n < 0 || !r->ok() || static_cast<uint64_t>(n) * 4 > r->remaining()) {
            r->Fail("point count past its record");
            return points;
        }
        points.resize(static_cast<size_t>(n));
        for (KvxPoint& p : points)
            p = Point();
        return points;
    }
    int32_t Angle() const { return Kvx16ToAngle(r->I32()); }
    TransfoMatrix Transform() const {
        TransfoMatrix m;
        Kvx16ToTransform(r->Transform(), &m);
        return m;
    }
    KvxPath Path() const {
        KvxPath path;
        int16_t n = r->I16();
        // A zero or negative count is an empty path and not an error; nothing more is read.
        if (n <= 0) return path;
        // Five bytes a node, four for the point and one for the type: 100 nodes need 500 bytes.
        // Checking both arrays here means the types are covered before any point is read.
        if (!r->ok() || static_cast<size_t>(n) * 5 > r->remaining()) {
            r->Fail("node count past its record");
            return path;
        }
        path.points = Points(n);
        path.types.resize(static_cast<size_t>(n));
        r->Bytes(path.types.data(), path.types.size());
        return path;
    }
};

// ---- tiles: lengths in the file, percent of the object's bounds in memory

bool TiledByPercent(int kind) {
    return kind == kFillMonoBitmap1 || kind == kFillMonoBitmap2 || kind == kFillVector;
}

FillTile ToFillTile(const KvxTileLayout& t) {
    FillTile f{};
    f.width = t.width;
    f.height = t.height;
    f.xOffset = t.xOffset;
    f.yOffset = t.yOffset;
    f.stagger = t.stagger;
    f.flags = t.flags;
    return f;
}

// Back to percent of the record's bounds, or, for a record without bounds, lengths with the
// flag cleared.
void RelativeTile(KvxFillLayout* fill, const WorldRect* bounds) {
    if (!TiledByPercent(fill->kind) || !(fill->tile.flags & kRelativeTile)) return;
    if (!bounds) {
        // Without bounds there is nothing to take a percentage of, so the lengths stay and the
        // flag goes.
        fill->tile.flags &= static_cast<uint16_t>(~kRelativeTile);
        return;
    }
    FillTile tile = ToFillTile(fill->tile);
    Kvx16RelativeTile(&tile, *bounds);
    fill->tile.width = tile.width;
    fill->tile.height = tile.height;
    // Copied back with the sizes because Kvx16RelativeTile clears the flag when the bounds have no
    // width or height.
    fill->tile.flags = static_cast<uint16_t>(tile.flags);
}

void FinishStyle(KvxStyleLayout* style, const WorldRect* bounds) {
    // The tile is looked at only when the style has a fill.
    if (style->flags & kKvxStyleFill) RelativeTile(&style->fill, bounds);
}

// The entries and spacing values that the 16-bit form does not store.
constexpr KvxParagraphEntryLayout kDefaultEntries[12] = {
    {0, -90909, 45455}, {0, -90909, 90909}, {0, -90909, 45455}, {0, -181819, 45455},
    {0, 845455, 45455}, {0, 868182, 90909}, {0, 800000, 45455}, {0, 890910, 45455},
    {0, 333333, 45455}, {0, 356060, 90909}, {0, 378788, 45455}, {0, 287878, 45455},
};
// What a reader puts into the last three of the nine spacing values.
constexpr int32_t kFixedSpacing[3] = {2000000, 600000, 3000000};
constexpr int32_t kFixedItem9[3] = {6, 3, 2};
// The spacing values the form stores: the first, third, fourth, fifth and sixth.
constexpr int kStoredSpacing[5] = {0, 2, 3, 4, 5};

// DrawImage: the first rectangle is stored at the origin, the second and the placement moved
// with it; a reader moves both by the second rectangle's left and bottom.
void MoveImageRects(WorldRect* first, WorldRect* second, TransfoMatrix* placement, int32_t dx, int32_t dy) {
    // With dx 100 and dy 500 a box of left 100, top 500, right 300, bottom 200 becomes 0, 0, 200,
    // -300.
    for (WorldRect* r : {first, second}) {
        r->left -= dx;
        r->right -= dx;
        r->top -= dy;
        r->bottom -= dy;
    }
    TransfoMatrix moved;
    TransfoIdentity(&moved);
    // The translation adds what the rectangles have just lost, so the two shifts offset each
    // other.
    TransfoTranslate(&moved, dx, dy);
    TransfoConcat(&moved, placement);
    *placement = moved;
}

// The box of a scope: one that holds nothing (left past right) is stored as the widest empty
// box the form holds.
void ScopeBox(KvxLayoutWriter* w, const WorldRect& box) {
    // 32767 * 254 divides back to exactly 32767, so these corners never count as wrapped. Left
    // stays past right in the file, which keeps the box recognisable as empty when it is read.
    if (box.left > box.right || box.bottom > box.top)
        Rect(w, {kKvx16Limit * U16, -kKvx16Limit * U16, -kKvx16Limit * U16, kKvx16Limit * U16});
    else
        Rect(w, box);
}

// The 16-bit form's meaning of each kind of field (kvxfields.h), for writing: no tags, counts
// or closing bytes; coordinates and angles in file units.
struct ShortWriter : KvxCommonWriter {
    static constexpr bool kShort = true;
    const WorldRect* bounds = nullptr; // of the record whose style is being written

    template <typename F> void Sequence(F fields) { fields(); }
    template <typename F> void Item(uint8_t, F fields) { fields(); }
    template <typename F> void EitherItem(uint8_t, uint8_t, bool, F fields) { fields(); }
    // The form stores no tag for a missing item, so the reader must come to the same condition
    // from fields it has already read.
    template <typename F> void ItemWhen(bool present, uint8_t, F fields) { When(present, fields); }
    void Coord(int32_t v) { ::Coord(w, v); }
    void Angle(int32_t v) { ::Angle(w, v); }
    void Point(const KvxPoint& p) { ::Point(w, p); }
    void Rect(const WorldRect& r) { ::Rect(w, r); }
    void ScopeBox(const WorldRect& box) { ::ScopeBox(w, box); }
    void Transform(const TransfoMatrix& m) { ::Transform(w, m); }
    void Path(const KvxPath& path) { ::Path(w, path); }
    void String(const std::string& text, bool zero) { w->String(text, zero); }
    void Value(int32_t v) { w->I16(v); }
    // Takes no room in the file; ShortReader::Fixed puts the constant back.
    void Fixed(int16_t, int16_t) {}
    // Nothing is written; ShortReader::Unstored fills the array from the same table of fixed
    // values.
    template <typename T, size_t N> void Unstored(const T (&)[N], const T (&)[N]) {}
    void Operation(uint8_t kind) { w->U8(static_cast<uint32_t>(Kvx16Operation(kind))); }
    // A value above the limit becomes 0, not the limit: with most 5, a 7 is stored as 0.
    void Clamp8(uint8_t v, uint8_t most) { w->U8(v <= most ? v : 0); }
    void FontStyle(uint32_t style) { w->I32(static_cast<int32_t>(KvxFontStyleToFile(style))); }
    // Colour bitmaps are stored as vector patterns: the older form has no kind of their own.
    void FillKind(int16_t kind) {
        w->I16(kind == kFillColorBitmap ? static_cast<int16_t>(kFillVector) : kind);
    }
    // Tiles given in percent of the bounds are stored as lengths.
    void TileSize(const KvxTileLayout& t, int kind) {
        FillTile tile = ToFillTile(t);
        // Colour bitmaps are included because FillKind writes them as vector fills, whose tiles a
        // reader takes as lengths to be turned into percent. Without usable bounds a relative tile
        // is stored as 254000 by 254000.
        if (TiledByPercent(kind) || kind == kFillColorBitmap) Kvx16AbsoluteTile(ToFillTile(t), bounds, &tile);
        Coord(tile.width);
        Coord(tile.height);
    }
    void Texture(const KvxTextureLayout& texture) { KvxWriteTexture(w, texture); }
    void Style(const KvxStyleLayout& style, const WorldRect* of) {
        // TileSize reads the bounds from this member, so the outer value is saved and put back in
        // case one style is written inside another.
        const WorldRect* outer = bounds;
        bounds = of;
        KvxFields(*this, style);
        bounds = outer;
    }
    void Clip(const KvxClipLayout& clip) { KvxFields(*this, clip); }
    void Chars(const KvxCharsLayout& b) {
        // Codes and positions share one stored count, with the codes first and the positions after
        // them.
        if (b.codes.size() != b.positions.size() || b.codes.size() > 32767)
            w->Fail("characters that cannot be stored");
        w->I16(static_cast<int32_t>(b.codes.size()));
        Codes(b.codes);
        Points(w, b.positions);
    }
    void CountedPoints(const std::vector<KvxPoint>& points) {
        if (points.size() > 32767) w->Fail("frame outline too long");
        w->I16(static_cast<int32_t>(points.size()));
        Points(w, points);
    }
    void Tabs(const std::vector<KvxTabStopLayout>& tabs) {
        if (tabs.size() > 32767) w->Fail("too many tab stops");
        w->I16(static_cast<int32_t>(tabs.size()));
        for (const KvxTabStopLayout& t : tabs) {
            if (t.kind > 3) w->Fail("tab stop kind that cannot be stored");
            // Three bytes a tab stop, a 16-bit position and a kind from 0 to 3; the reader checks
            // its count against the same size.
            Coord(t.position);
            w->U8(t.kind);
        }
    }
    void Spacing(const int32_t (&spacing)[9]) {
        for (int i : kStoredSpacing) {
            int16_t v = 0;
            // A refused value leaves v at 0, so a zero still takes its place and the fields after
            // it keep their position.
            if (Kvx16FromSpacing(spacing[i], &v)) w->Fail("paragraph spacing beyond 16 bits");
            w->I16(v);
        }
    }
};

// For reading at the file's scale. A style whose tile is relative to the record's bounds
// stays as stored until the bounds are read (Finish).
struct ShortReader : KvxCommonReader {
    static constexpr bool kShort = true;
    double scale = 1.0;
    KvxStyleLayout* pendingStyle = nullptr;
    const WorldRect* pendingBounds = nullptr;

    // Made anew for each field; only the layout reader behind it carries the position.
    In in() const { return {r, scale}; }
    template <typename F> void Sequence(F fields) { fields(); }
    template <typename F> void Item(uint8_t, F fields) { fields(); }
    template <typename F> void EitherItem(uint8_t, uint8_t, bool, F fields) { fields(); }
    template <typename F> void ItemWhen(bool present, uint8_t, F fields) { When(present, fields); }
    void Coord(int32_t& v) { v = in().Coord(); }
    void Angle(int32_t& v) { v = in().Angle(); }
    void Point(KvxPoint& p) { p = in().Point(); }
    void Rect(WorldRect& rect) { rect = in().Rect(); }
    // An empty scope needs no special case here: the reversed corners are read as they stand.
    void ScopeBox(WorldRect& rect) { rect = in().Rect(); }
    void Transform(TransfoMatrix& m) { m = in().Transform(); }
    void Path(KvxPath& path) { path = in().Path(); }
    void String(std::string& text, bool zero) { text = r->String(zero); }
    void Value(int32_t& v) { v = r->I16(); }
    void Fixed(int16_t& v, int16_t value) { v = value; }
    template <typename T, size_t N> void Unstored(T (&values)[N], const T (&fixed)[N]) {
        std::copy(std::begin(fixed), std::end(fixed), values);
    }
    // Without tags nothing tells where the values of models 10 and 11 end.
    void ColourModel(uint16_t& model) {
        const uint8_t stored = KvxCommonReader::ColourModel(model);
        if (stored == 10 || stored == 11) r->Fail("colour values of an unknown model");
    }
    void ColourValues(ColorRecord& c) { KvxReadColorValues(r, &c); }
    void Operation(uint8_t& kind) { kind = static_cast<uint8_t>(Kvx16Operation(r->U8())); }
    void Clamp8(uint8_t& v, uint8_t most) { Enum8(v, most); }
    // Bits 29-31 of the style word are not kept.
    void FontStyle(uint32_t& style) {
        style = KvxFontStyleFromFile(static_cast<uint32_t>(r->I32())) & 0x1FFFFFFFu;
    }
    void FillKind(int16_t& kind) {
        kind = r->I16();
        // FillKind of the writer never stores this kind, since it turns colour bitmaps into vector
        // fills.
        if (kind == kFillColorBitmap) r->Fail("colour bitmap fill in a 16-bit file");
    }
    // The sizes are taken as lengths whatever the kind, because the bounds may come later in the
    // record; Finish turns them into percent.
    void TileSize(KvxTileLayout& t, int) {
        Coord(t.width);
        Coord(t.height);
    }
    void Texture(KvxTextureLayout& texture) { KvxReadTexture(r, &texture); }
    void Style(KvxStyleLayout& style, const WorldRect* bounds) {
        style = {};
        KvxFields(*this, style);
        // A style without bounds can be settled at once, which clears the relative flag of its
        // tile.
        if (!bounds) {
            FinishStyle(&style, nullptr);
            return;
        }
        // Both pointers lead into the record being read, so it must stay in place until Finish.
        // There is one pair, so a second style with bounds would take the place of the first.
        pendingStyle = &style;
        pendingBounds = bounds;
    }
    void Finish() {
        if (pendingStyle) FinishStyle(pendingStyle, pendingBounds);
    }
    void Clip(KvxClipLayout& clip) {
        clip = {};
        KvxFields(*this, clip);
    }
    void Chars(KvxCharsLayout& b) {
        const int16_t n = r->I16();
        // Six bytes a character, two for the code and four for the position, checked together
        // before either array is read.
        if (n < 0 || !r->ok() || static_cast<size_t>(n) * 6 > r->remaining()) {
            r->Fail("character count past its record");
            return;
        }
        b.codes = r->Words(n);
        b.positions = in().Points(n);
    }
    // Unlike in Path, a negative count is a failure here, reported by Points.
    void CountedPoints(std::vector<KvxPoint>& points) { points = in().Points(r->I16()); }
    void Tabs(std::vector<KvxTabStopLayout>& tabs) {
        const int16_t n = r->I16();
        if (n < 0 || !r->ok() || static_cast<size_t>(n) * 3 > r->remaining()) {
            r->Fail("tab stop count past its record");
            return;
        }
        tabs.resize(static_cast<size_t>(n));
        for (KvxTabStopLayout& t : tabs) {
            Coord(t.position);
            Enum8(t.kind, 3);
        }
    }
    // The second value repeats the first; the last three are fixed.
    void Spacing(int32_t (&spacing)[9]) {
        for (int i : kStoredSpacing)
            spacing[i] = Kvx16ToSpacing(r->I16());
        // Index 1 has no place in the file; the five stored values go to indexes 0, 2, 3, 4 and 5.
        spacing[1] = spacing[0];
        std::copy(std::begin(kFixedSpacing), std::end(kFixedSpacing), spacing + 6);
    }
};

// A record on its own, from its fields: written, or read into a cleared record.
template <typename T, typename Fields> void WriteRecord(KvxLayoutWriter* w, const T& record, Fields fields) {
    ShortWriter v{{w}};
    fields(v, record);
}

template <typename T, typename Fields>
void ReadRecord(KvxLayoutReader* r, double scale, T* record, Fields fields) {
    *record = {};
    ShortReader v{{r}, scale};
    fields(v, *record);
}

// Wraps KvxFields in an object because a set of overloads cannot be passed as an argument; the
// right one is picked inside, for each record type.
constexpr auto kRecordFields = [](auto& v, auto& record) { KvxFields(v, record); };

// Turns a run-time index into a variant holding that alternative, by trying one compile-time index
// after another: for 2 the calls are I = 0, 1, 2. An index past the last gives the first
// alternative.
template <size_t I = 0> KvxInstructionBody BodyOfIndex(size_t index) {
    if constexpr (I < std::variant_size_v<KvxInstructionBody>) {
        if (index == I) return KvxInstructionBody(std::in_place_index<I>);
        return BodyOfIndex<I + 1>(index);
    } else {
        return {};
    }
}

} // namespace

// Serves writing and reading alike: V is the visitor, and p is const or not to match. The order of
// the calls is the order in the file, so moving one changes the format.
template <class V> void KvxShortParagraphFields(V& v, KvxLayoutOf<KvxParagraphLayout> auto& p) {
    // No bounds are given, so a tile in percent is stored as 254000 and read back as a length with
    // its flag cleared.
    v.Style(p.style, nullptr);
    KvxFontRefFields(v, p.font, false);
    KvxPlaceFields(v, p.item3);
    v.Enum8(p.mode, 5);
    v.Spacing(p.spacing);
    v.Enum8(p.spacingUnit, 2);
    v.Unstored(p.entries, kDefaultEntries);
    v.Tabs(p.tabs);
    v.Flag(p.bullet);
    // When reading, the flag has just been filled by the call before, and it decides whether the
    // bullet's fields follow.
    v.When(p.bullet, [&] {
        KvxFontRefFields(v, p.bulletFont, false);
        v.I16(p.bulletChar);
        KvxPlaceFields(v, p.bulletPlace);
        v.Style(p.bulletStyle, nullptr);
    });
    for (auto& value : p.item8)
        v.Coord(value);
    // Only the first of these flags is visited; the plain values after it are restored from
    // constants and take no room.
    v.U8(p.item9Flags[0]);
    v.Unstored(p.item9Plain, kFixedItem9);
    v.Coord(p.item9Coord);
}

void Kvx16WriteStyle(KvxLayoutWriter* w, const KvxStyleLayout& style, const WorldRect* bounds) {
    ShortWriter v{{w}};
    v.Style(style, bounds);
}

void Kvx16ReadStyle(KvxLayoutReader* r, double scale, KvxStyleLayout* style, const WorldRect* bounds) {
    ShortReader v{{r}, scale};
    v.Style(*style, bounds);
    // Runs straight after the style, so the caller must have filled the bounds before this call.
    // Within an instruction the step waits until the whole body is read.
    v.Finish();
}

// Writes just the fields that KvxPagePatchFields lists, with the same conversions as a whole
// record.
void Kvx16WritePagePatch(KvxLayoutWriter* w, const KvxBeginPageLayout& page) {
    ShortWriter v{{w}};
    KvxPagePatchFields(v, page);
}

void Kvx16WriteGroupPatch(KvxLayoutWriter* w, const KvxBeginGroupLayout& group) {
    ShortWriter v{{w}};
    KvxGroupPatchFields(v, group);
}

void Kvx16WriteProcedurePatch(KvxLayoutWriter* w, const KvxBeginProcedureLayout& procedure) {
    ShortWriter v{{w}};
    KvxProcedurePatchFields(v, procedure);
}

int Kvx16EncodeInstruction(const KvxInstructionRecord& record, bool bigEndian, std::vector<uint8_t>* out,
                           int* wrapped) {
    KvxLayoutWriter w(bigEndian);
    // The caller's vector is moved into the writer and handed back by Take, after a failure too,
    // so its earlier contents must not be relied on.
    w.Adopt(std::move(*out));
    const int rc = Kvx16EncodeInstruction(record, &w, wrapped);
    *out = w.Take();
    return rc;
}

int Kvx16EncodeInstruction(const KvxInstructionRecord& record, KvxLayoutWriter* w, int* wrapped) {
    w->Clear();
    // The body has to be the alternative that belongs to the code, or the bytes would follow
    // another record's layout than the one a reader picks by that code.
    if (!KvxInstructionKnown(record.code) || KvxBodyIndexOfCode(record.code) != record.body.index())
        return kUdxWriteError;
    const auto* curve = std::get_if<KvxPolyCurveLayout>(&record.body);
    // Only poly curves can ask for the long form, from kKvx16LongPathNodes nodes on.
    const bool longForm = curve && curve->path.points.size() >= kKvx16LongPathNodes;
    w->BeginInstruction(-record.code, longForm);
    ShortWriter v{{w, record.code}};
    std::visit(
        [&](const auto& b) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(b)>, KvxDrawImageLayout>) {
                // The record is const, so the rectangles are moved in a copy; the shift by left
                // and top of the first puts its corner at 0, 0.
                KvxDrawImageLayout moved = b;
                MoveImageRects(&moved.bounds, &moved.imageRect, &moved.placement, b.bounds.left,
                               b.bounds.top);
                KvxBodyFields(v, moved);
            } else {
                KvxBodyFields(v, b);
            }
        },
        record.body);
    const int rc = w->EndInstruction() ? kUdxWriteError : kUdxOk;
    // Added and not assigned, so a caller can total the count over many instructions, and only for
    // those that were written. Null means the count is not wanted.
    if (rc == kUdxOk && wrapped) *wrapped += w->wrapped();
    return rc;
}

int Kvx16DecodeInstruction(const uint8_t* data, size_t size, bool bigEndian, double scale,
                           KvxInstructionRecord* record, KvxReadNotes* notes) {
    support::ByteReader r(data, size, bigEndian ? support::Endian::Big : support::Endian::Little);
    KvxInstructionHeader h;
    // The header must be read before its size can be compared, and an instruction longer than the
    // data given is refused.
    if (KvxReadInstructionHeader(&r, &h) || static_cast<size_t>(h.size) > size)
        return UdxRaise(kUdxReadError);
    KvxInstructionRecord out{h.code, {}};
    // An unknown code is noted and not refused, so a caller can step over it.
    if (!KvxInstructionKnown(h.code) && notes) notes->unknownCode = true;
    const size_t index = KvxBodyIndexOfCode(h.code);
    // Index 0 means there is no body to read; the record then carries just its code.
    if (index != 0) {
        // This reader sees only the body, so counts inside are checked against the end of the
        // instruction and not of the whole data.
        KvxLayoutReader body(data + h.headerSize, static_cast<size_t>(h.size) - h.headerSize, bigEndian);
        // The alternative has to be chosen before the visit, which fills whatever the variant
        // holds.
        out.body = BodyOfIndex(index);
        ShortReader v{{&body, h.code}, scale};
        std::visit([&](auto& b) { KvxBodyFields(v, b); }, out.body);
        // Must come before out is moved into the record, since the pending pointers lead into
        // out.body.
        v.Finish();
        if (auto* image = std::get_if<KvxDrawImageLayout>(&out.body)) {
            // Copied first because the call changes imageRect itself. Stored as 0, 0, 200, -300 it
            // moves by dy = -300 to left 0, top 300, right 200, bottom 0, so its lower left corner
            // is at the origin.
            const WorldRect second = image->imageRect;
            MoveImageRects(&image->bounds, &image->imageRect, &image->placement, second.left, second.bottom);
        }
        // Each failure returns before the record is assigned, so the caller's record stays as it
        // was.
        if (!body.ok()) return UdxRaise(kUdxReadError, body.error());
        // Asked separately, as a matrix that is not finite need not have failed the reader.
        if (body.nonFinite()) return UdxRaise(kUdxReadError, "matrix that is not finite");
        if (notes) notes->flaws += body.flaws();
    }
    *record = std::move(out);
    return kUdxOk;
}

// ---- resource records

int Kvx16EncodeColor(KvxLayoutWriter* w, const ColorRecord& colour) {
    ShortWriter v{{w}};
    // The fields are taken from a converted copy, so the caller's colour is not changed.
    const ColorRecord stored = KvxStorableColour(colour);
    KvxFields(v, stored);
    // The other resource writers below return nothing; after those, a caller has to ask the writer
    // itself.
    return w->ok() ? kUdxOk : kUdxWriteError;
}

// The colour is assigned whether or not the reading worked, so the reader's state has to be
// checked before it is used.
void Kvx16ReadColor(KvxLayoutReader* r, ColorRecord* colour) {
    ColorRecord c{};
    ShortReader v{{r}};
    KvxFields(v, c);
    *colour = c;
}

void Kvx16WriteScreen(KvxLayoutWriter* w, const KvxScreenLayout& screen) {
    WriteRecord(w, screen, kRecordFields);
}

void Kvx16ReadScreen(KvxLayoutReader* r, KvxScreenLayout* screen) {
    // Read at scale 1.0: any coordinate in the field list would come back in file units.
    ReadRecord(r, 1.0, screen, kRecordFields);
}

void Kvx16WritePen(KvxLayoutWriter* w, const KvxPenLayout& pen) {
    WriteRecord(w, pen, kRecordFields);
}

// Takes the file's scale, so coordinate fields come back in internal units; the same holds for
// arrowheads and lens procedures.
void Kvx16ReadPen(KvxLayoutReader* r, double scale, KvxPenLayout* pen) {
    ReadRecord(r, scale, pen, kRecordFields);
}

void Kvx16WriteLineStyle(KvxLayoutWriter* w, const KvxLineStyleKey& style) {
    WriteRecord(w, style, kRecordFields);
}

void Kvx16ReadLineStyle(KvxLayoutReader* r, KvxLineStyleKey* style) {
    ReadRecord(r, 1.0, style, kRecordFields);
}

// A bare vector says nothing about the record it stands for, so the field list is named here and
// not looked up through KvxFields.
void Kvx16WriteDash(KvxLayoutWriter* w, const std::vector<int16_t>& dashes) {
    WriteRecord(w, dashes, [](auto& v, auto& record) { KvxDashFields(v, record); });
}

void Kvx16ReadDash(KvxLayoutReader* r, std::vector<int16_t>* dashes) {
    ReadRecord(r, 1.0, dashes, [](auto& v, auto& record) { KvxDashFields(v, record); });
}

// Named explicitly for the same reason as the dashes: the array type alone does not identify the
// record.
void Kvx16WriteOutlineRecord(KvxLayoutWriter* w, const std::array<int16_t, 6>& ids) {
    WriteRecord(w, ids, [](auto& v, auto& record) { KvxOutlineRecordFields(v, record); });
}

void Kvx16ReadOutlineRecord(KvxLayoutReader* r, std::array<int16_t, 6>* ids) {
    ReadRecord(r, 1.0, ids, [](auto& v, auto& record) { KvxOutlineRecordFields(v, record); });
}

void Kvx16WriteArrowhead(KvxLayoutWriter* w, const KvxArrowheadLayout& arrow) {
    WriteRecord(w, arrow, kRecordFields);
}

void Kvx16ReadArrowhead(KvxLayoutReader* r, double scale, KvxArrowheadLayout* arrow) {
    ReadRecord(r, scale, arrow, kRecordFields);
}

void Kvx16WriteFont(KvxLayoutWriter* w, const KvxFontLayout& font) {
    WriteRecord(w, font, kRecordFields);
}

void Kvx16ReadFont(KvxLayoutReader* r, KvxFontLayout* font) {
    ReadRecord(r, 1.0, font, kRecordFields);
}

void Kvx16WriteLensProcedure(KvxLayoutWriter* w, const KvxLensProcedureLayout& lens) {
    WriteRecord(w, lens, kRecordFields);
}

// The record is cleared before reading, so after a failure it holds defaults and whatever was read
// up to then, never the caller's earlier values.
void Kvx16ReadLensProcedure(KvxLayoutReader* r, double scale, KvxLensProcedureLayout* lens) {
    ReadRecord(r, scale, lens, kRecordFields);
}

void Kvx16WriteImageInfo(KvxLayoutWriter* w, const KvxImageInfoLayout& info) {
    WriteRecord(w, info, kRecordFields);
}

// Like the other readers without a scale parameter, this one leaves it to the caller to check the
// reader for failure.
void Kvx16ReadImageInfo(KvxLayoutReader* r, KvxImageInfoLayout* info) {
    ReadRecord(r, 1.0, info, kRecordFields);
}
