// File layout of KVX instruction records (32-bit coordinates) and of the sub-records and
// resource records they share. Each record is held here as it stands in the file: references
// are table ids, enumerations are the values of the device interface. KvxLayoutWriter builds
// the bytes of one record in the file's byte order (one instruction at a time, sizes patched
// when an item or instruction ends); KvxLayoutReader reads them back from the bytes of one
// instruction, never past them. Encoders answer 0 or 301, decoders 0 or 350.
#pragma once

#include "kvxfile.h"
#include "kvxrefs.h"
#include "transfo.h"

#include "support/bytes.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

enum KvxInstruction : int16_t {
    kKvxNull = 0,
    kKvxMeta = 1,
    kKvxComment = 2,
    kKvxSetThumbnail = 3,
    kKvxBeginPage = 9,
    kKvxEndPage = 10,
    kKvxBeginLayer = 11,
    kKvxEndLayer = 12,
    kKvxBeginGroup = 13,
    kKvxEndGroup = 14,
    kKvxBeginList = 15,
    kKvxEndList = 16,
    kKvxBeginProcedure = 17,
    kKvxEndSection = 18,
    kKvxBeginTextStream = 20,
    kKvxEndTextStream = 21,
    kKvxBeginEmbedded = 22,
    kKvxEndEmbedded = 23,
    kKvxDrawChars = 65,
    kKvxEllipse = 66,
    kKvxPolyCurve = 67,
    kKvxRectangle = 68,
    kKvxDrawImage = 69,
    kKvxBeginTextObject = 70,
    kKvxEndTextObject = 71,
    kKvxBeginTextGroup = 72,
    kKvxEndTextGroup = 73,
    kKvxSetTextStyle = 74,
    kKvxSetCharStyle = 85,
    kKvxSimpleWideText = 86,
    kKvxAddClippingRegion = 88,
    kKvxRemoveLastClippingRegion = 89,
    kKvxClearClipping = 90,
    kKvxPushMappingMode = 91,
    kKvxPopMappingMode = 92,
    kKvxSetGlobalTransfo = 93,
    kKvxAddGlobalTransfo = 94,
    kKvxRestoreLastGlobalTransfo = 95,
    kKvxTextFrame = 98,
    kKvxBeginParagraph = 99,
    kKvxEndParagraph = 100,
    kKvxCharInfo = 101,
    kKvxCharacters = 102,
    kKvxPushTint = 103,
    kKvxPopTint = 104,
    kKvxJumpRelative = 110,
    kKvxJumpAbsolute = 111,
};

// The program's name of an instruction code, or null for an unassigned code.
const char* KvxInstructionName(int code);
// Whether the code is one of the 47 of the table.
bool KvxInstructionKnown(int code);
// Instructions made of the header alone (end and pop instructions).
bool KvxInstructionIsEmpty(int code);

// PolyCurve takes the long header from this many nodes on.
constexpr int kKvxLongPathNodes = 3325;
constexpr uint8_t kKvxEndTag = 255;

// Where the end instructions patch their begin records (offsets from the page or procedure
// chunk, or from the begin instruction) in files of 32-bit coordinates.
constexpr int32_t kKvxPagePatchOffset = 17;
constexpr int32_t kKvxGroupPatchOffset = 7;
constexpr int32_t kKvxLayerPatchOffset = 11;
constexpr int32_t kKvxProcedurePatchOffset = 15;

// Layout records compare field for field; matrices by their bytes, as they travel.
inline bool operator==(const WorldRect& a, const WorldRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator==(const TransfoMatrix& a, const TransfoMatrix& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct KvxPoint {
    int32_t x;
    int32_t y;
    bool operator==(const KvxPoint&) const = default;
};

struct KvxPath {
    std::vector<KvxPoint> points;
    std::vector<uint8_t> types; // PathNodeType, one per point
    bool operator==(const KvxPath&) const = default;
};

// ---- building the bytes of one record

class KvxLayoutWriter {
  public:
    explicit KvxLayoutWriter(bool bigEndian);

    // Starts an instruction (clearing what was built); the long form carries a 32-bit size.
    void BeginInstruction(int code, bool longForm = false);
    // Pads the instruction to an even size and patches its size → 0, or 301 when an item is
    // still open, a short size overflows, or a field failed.
    int EndInstruction();

    // An item: tag byte and a 16-bit count (32-bit for the long form) patched by EndItem. A
    // 16-bit count that overflows keeps its low 16 bits: readers do not rely on it.
    void BeginItem(uint8_t tag, bool longCount = false);
    void EndItem();
    // The same short item for a caller that closes it where it opened it: the caller keeps its
    // start (the answer) instead of the writer's list of open items.
    size_t BeginLocalItem(uint8_t tag) {
        const size_t at = w_.size();
        // The tag and its zero count as one three-byte field in the writer's byte order.
        w_.U24(w_.endian() == support::Endian::Little ? tag : uint32_t{tag} << 16);
        return at;
    }
    void EndLocalItem(size_t at) { w_.PatchU16(at + 1, static_cast<uint32_t>((w_.size() - at) & 0xFFFF)); }
    void EndSequence() { U8(kKvxEndTag); }

    void U8(uint32_t v) { w_.U8(v); }
    void I16(int32_t v) { w_.I16(v); }
    void I32(int32_t v) { w_.I32(v); }
    void Bytes(const void* data, size_t n) { w_.Bytes(data, n); }
    void Rect(const WorldRect& r);
    void Point(const KvxPoint& p);
    void Points(const std::vector<KvxPoint>& points);
    // Refuses a matrix that holds a value that is not finite: no picture stores one.
    void Transform(const TransfoMatrix& m);
    void Path(const KvxPath& path);
    // An int16 count and the bytes; with `zero` the count includes a trailing zero byte.
    void String(const std::string& text, bool zero);
    // Marks the record as unwritable (a value the format cannot hold).
    void Fail(const char* reason) { w_.Fail(reason); }
    // Counts a value stored wrapped, as the 16-bit form stores a coordinate beyond it.
    void NoteWrapped() { ++wrapped_; }
    int wrapped() const { return wrapped_; }

    bool ok() const { return w_.ok() && items_.empty(); }
    const char* error() const { return w_.error(); }
    const std::vector<uint8_t>& bytes() const { return w_.bytes(); }
    const uint8_t* data() const { return w_.data(); }
    size_t size() const { return w_.size(); }
    // Starts a record that is not an instruction (a resource record, a chunk body); the room of
    // the bytes written so far is kept for it.
    void Clear();
    // Writes into `storage`'s room (see support::ByteWriter::Adopt); Take gives the bytes back.
    void Adopt(std::vector<uint8_t> storage) { w_.Adopt(std::move(storage)); }
    std::vector<uint8_t> Take() { return w_.Take(); }

  private:
    struct OpenItem {
        size_t at;
        bool longCount;
    };
    support::ByteWriter w_;
    std::vector<OpenItem> items_;
    bool longForm_ = false;
    int wrapped_ = 0;
};

// ---- reading the bytes of one record

// The value of a field of 1, 2 or 4 bytes at p, in that byte order.
[[gnu::always_inline]] inline uint32_t KvxLoadField(const uint8_t* p, size_t n, support::Endian endian) {
    const bool little = endian == support::Endian::Little;
    switch (n) {
    case 1:
        return p[0];
    case 2:
        return little ? uint32_t{p[0]} | uint32_t{p[1]} << 8 : uint32_t{p[1]} | uint32_t{p[0]} << 8;
    default:
        return little ? uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24
                      : uint32_t{p[3]} | uint32_t{p[2]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[0]} << 24;
    }
}

class KvxLayoutReader {
  public:
    KvxLayoutReader(const uint8_t* data, size_t size, bool bigEndian);
    explicit KvxLayoutReader(support::ByteReader reader) : r_(reader) {}

    // The next item of a tagged sequence: true with its tag, false at the closing 255 or on a
    // failure (see ok()). An item whose tag is `longTag` carries a 32-bit count.
    bool NextItem(uint8_t* tag, uint8_t longTag = 0);
    // Notes the writer's rank of a tag read; a rank lower than the one before marks the
    // sequence as out of the writer's order (a warning).
    void NoteRank(int rank, int* last);
    bool outOfOrder() const { return outOfOrder_; }
    // Steps over the current item by its count and counts it.
    void SkipItem();
    // The current item's count and the bytes of its tag and count.
    uint32_t itemSize() const { return itemSize_; }
    size_t itemHeader() const { return itemHeader_; }
    int skipped() const { return skipped_; }
    // After the fields of a known item that starts at `start` with count `size`: an item whose
    // count is not that of its fields is a flaw (a 16-bit count may have wrapped).
    void EndItem(size_t start, uint32_t size);
    // Damage the reader passed over: items whose count is not their fields', strings stored
    // without the terminating zero that their layout gives them.
    int flaws() const { return flaws_; }
    // Matrices read that hold a value that is not finite: what carries one cannot be drawn.
    int nonFinite() const { return nonFinite_; }

    [[gnu::always_inline]] uint8_t U8() { return static_cast<uint8_t>(Field(1)); }
    [[gnu::always_inline]] int16_t I16() { return static_cast<int16_t>(Field(2)); }
    [[gnu::always_inline]] int32_t I32() { return static_cast<int32_t>(Field(4)); }
    [[gnu::always_inline]] uint16_t U16() { return static_cast<uint16_t>(Field(2)); }
    [[gnu::always_inline]] uint32_t U32() { return Field(4); }
    void Bytes(void* out, size_t n) { r_.Bytes(out, n); }
    WorldRect Rect();
    KvxPoint Point();
    // n points; n must fit in what is left.
    std::vector<KvxPoint> Points(int32_t n);
    std::vector<int16_t> Words(int32_t n);
    // The same into a list, which keeps its block (nothing allocated when it is large enough).
    void Points(int32_t n, std::vector<KvxPoint>* points);
    void Words(int32_t n, std::vector<int16_t>* words);
    // A matrix holding a value that is not finite is read as it stands and noted (nonFinite()).
    TransfoMatrix Transform();
    KvxPath Path();
    void Path(KvxPath* path);
    // An int16 count and that many bytes, a trailing zero dropped when `zero`.
    std::string String(bool zero);
    void Fail(const char* reason) { r_.Fail(reason); }

    bool ok() const { return r_.ok(); }
    const char* error() const { return r_.error(); }
    size_t offset() const { return r_.offset(); }
    size_t remaining() const { return r_.remaining(); }

  private:
    // A field of 1, 2 or 4 bytes in the record's byte order, 0 once a read failed (sticky).
    // Fields are read by the million: their bytes are checked and taken in one step, inline.
    [[gnu::always_inline]] uint32_t Field(size_t n) {
        const uint8_t* p = r_.Take(n, "field past the end");
        if (!p) return 0;
        return KvxLoadField(p, n, r_.endian());
    }

    support::ByteReader r_;
    size_t itemStart_ = 0;
    uint32_t itemSize_ = 0;
    size_t itemHeader_ = 0;
    int skipped_ = 0;
    int flaws_ = 0;
    int nonFinite_ = 0;
    bool outOfOrder_ = false;
};

// ---- instruction header

struct KvxInstructionHeader {
    int32_t size;       // whole instruction, header and pad included
    int16_t code;       // absolute value
    bool negative;      // the code was stored negated (16-bit writers)
    uint8_t headerSize; // 4, or 8 for the long form
};
// Reads the header at the reader's position → 0, or 350 for a size smaller than the header,
// an odd size, or bytes missing.
int KvxReadInstructionHeader(support::ByteReader* r, KvxInstructionHeader* header);

// ---- sub-records

struct KvxTileLayout {
    int32_t width, height; // coordinates
    int16_t xOffset, yOffset, stagger;
    uint16_t flags; // bits 0-3
    bool operator==(const KvxTileLayout&) const = default;
};

struct KvxFountainStopLayout {
    int16_t colour;
    int16_t position;
    bool operator==(const KvxFountainStopLayout&) const = default;
};

struct KvxTextureLayout {
    int32_t value; // stored as a flag byte: 0 or 1
    int32_t first; // low 16 bits kept
    int16_t second;
    std::string names[3]; // at most 32 bytes each are kept
    std::vector<std::array<int16_t, 4>> params;
    bool operator==(const KvxTextureLayout&) const = default;
};

// A fill sub-record: the kind and the fields of that kind (the rest stay zero).
struct KvxFillLayout {
    int16_t kind; // FillKind
    // uniform, monochrome bitmaps, fountain
    int16_t colour, colour2, screen;
    // fountain: FountainType 1-4, blend 0-3, midFlag 0-1
    int16_t type, edgePad, steps, blend, midFlag, midPoint;
    int32_t angle, centreX, centreY;
    std::vector<KvxFountainStopLayout> stops;
    // PostScript
    int32_t atom;
    std::vector<int16_t> params;
    std::string name; // kind letter and name
    // monochrome bitmaps: bitmap id; patterns and textures: procedure id
    int16_t id;
    KvxTileLayout tile;
    WorldRect area;
    KvxTextureLayout texture;
    bool operator==(const KvxFillLayout&) const = default;
};

// Lens kinds of memory: 1-4 can be stored; file kinds by KvxLensKindToFile.
struct KvxLensLayout {
    uint8_t kind;      // in-memory kind
    uint8_t operation; // kind 1: 0-7 read back (8-10 read as 0)
    int16_t parameter;
    int16_t colour;      // kinds 1 and 4
    int16_t colour2;     // kind 1 (tag 2) and kind 4
    uint8_t mode, mode2; // kind 4: 0-2
    int16_t procedure;   // the lens's id in the procedure table
    int32_t valueA, valueB;
    int32_t originX, originY; // coordinates
    bool operator==(const KvxLensLayout&) const = default;
};

enum : uint8_t {
    kKvxStyleFill = 0x01,
    kKvxStyleOutline = 0x02,
    kKvxStyleLens = 0x04,
    kKvxStyleMarker = 0x08, // refused: no data follows it and readers reject it
    kKvxStyleContainer = 0x10,
};

struct KvxStyleLayout {
    uint8_t flags;
    KvxFillLayout fill;
    int16_t outline; // id in the outline table
    KvxLensLayout lens;
    int16_t container; // procedure id
    uint8_t containerFlag;
    bool operator==(const KvxStyleLayout&) const = default;
};

struct KvxFontRefLayout {
    int16_t font;  // id of a (font, style word) pair
    int32_t size;  // coordinate
    int32_t angle; // only in the form with angle
    bool operator==(const KvxFontRefLayout&) const = default;
};

// A clip area; kind as the ClipArea keeps it: 0 none, 1 band of x values, 2 band of y values,
// 3 rectangle, 4 polygon.
struct KvxClipLayout {
    int16_t kind;
    WorldRect rect;
    KvxPath polygon;
    int32_t low, high;
    bool operator==(const KvxClipLayout&) const = default;
};

struct KvxParagraphEntryLayout {
    uint8_t flag;
    int32_t first, second;
    bool operator==(const KvxParagraphEntryLayout&) const = default;
};

struct KvxTabStopLayout {
    int32_t position;
    uint8_t kind; // 0-3; others cannot be written
    bool operator==(const KvxTabStopLayout&) const = default;
};

struct KvxParagraphLayout {
    KvxStyleLayout style;  // tag 1 (fill and outline)
    KvxFontRefLayout font; // tag 2, without angle
    bool fontPair;         // tag 11: second and third font
    int16_t font2, font3;
    int32_t item3[3];    // two coordinates and an angle
    uint8_t mode;        // tag 4: 0-5
    int32_t spacing[9];  // tag 5
    uint8_t spacingUnit; // 0-2
    KvxParagraphEntryLayout entries[12];
    std::vector<KvxTabStopLayout> tabs; // tag 6
    uint8_t bullet;                     // tag 7: 1 when the bullet fields follow
    uint8_t bulletFlag;
    KvxFontRefLayout bulletFont; // without angle
    bool bulletFontPair;         // tag 12
    int16_t bulletFont2, bulletFont3;
    int16_t bulletChar;
    int32_t bulletPlace[3]; // two coordinates and an angle
    KvxStyleLayout bulletStyle;
    int32_t item8[4];
    uint8_t item9Flags[2];
    int32_t item9Plain[3];
    int32_t item9Coord;
    uint8_t item10; // 1 when the tag-10 fields follow
    KvxFontRefLayout item10Font;
    int32_t item10Place[3];
    int32_t item10Value;
    bool extraFontPair; // tag 13
    int16_t extraFont2, extraFont3;
    bool operator==(const KvxParagraphLayout&) const = default;
};

struct KvxCharInfoLayout {
    uint16_t flags; // bits 0-7 announce the fields
    int16_t font;
    int32_t size, angle;
    KvxStyleLayout style;
    int32_t dx, dy;
    bool operator==(const KvxCharInfoLayout&) const = default;
};

// ---- instruction bodies

struct KvxCommentLayout {
    std::string text; // as stored (a writer adds the terminating zero when no length is given)
    bool operator==(const KvxCommentLayout&) const = default;
};

struct KvxRectPair {
    bool present; // tag 3 flag byte
    WorldRect first, second;
    bool operator==(const KvxRectPair&) const = default;
};

struct KvxBeginPageLayout {
    int16_t page;
    int32_t flags;
    WorldRect box;
    int32_t endOffset;
    int16_t objects;
    int32_t total;
    TransfoMatrix transform;
    KvxRectPair rects;
    bool operator==(const KvxBeginPageLayout&) const = default;
};

struct KvxBeginLayerLayout {
    int16_t page, layer;
    int32_t flags, value;
    std::string name;
    TransfoMatrix transform;
    KvxRectPair rects;
    bool operator==(const KvxBeginLayerLayout&) const = default;
};

struct KvxBeginGroupLayout {
    WorldRect box;
    int16_t objects;
    int32_t total;
    int32_t endOffset; // just past EndGroup
    bool operator==(const KvxBeginGroupLayout&) const = default;
};

struct KvxBeginProcedureLayout {
    int32_t flags;
    WorldRect box;
    int32_t endOffset;
    int16_t objects;
    int32_t total;
    bool operator==(const KvxBeginProcedureLayout&) const = default;
};

struct KvxBeginTextStreamLayout {
    uint8_t flag;
    WorldRect rect;
    int16_t word1, word2;
    int32_t word3;
    bool operator==(const KvxBeginTextStreamLayout&) const = default;
};

struct KvxBeginEmbeddedLayout {
    int32_t key, value;
    bool operator==(const KvxBeginEmbeddedLayout&) const = default;
};

// DrawChars and the characters of SimpleWideText.
struct KvxCharsLayout {
    std::vector<int16_t> codes;
    std::vector<KvxPoint> positions; // one per code
    bool operator==(const KvxCharsLayout&) const = default;
};

struct KvxEllipseLayout {
    KvxStyleLayout style;
    KvxPoint centre;
    int32_t width, height;
    int32_t start, end, rotation; // angles
    uint8_t pie;
    WorldRect bounds;
    bool operator==(const KvxEllipseLayout&) const = default;
};

struct KvxPolyCurveLayout {
    KvxStyleLayout style;
    KvxPath path;
    WorldRect bounds;
    bool operator==(const KvxPolyCurveLayout&) const = default;
};

struct KvxRectangleLayout {
    KvxStyleLayout style;
    KvxPoint centre;
    int32_t width, height;
    int32_t radius, rotation;
    WorldRect bounds;
    bool operator==(const KvxRectangleLayout&) const = default;
};

struct KvxDrawImageLayout {
    KvxStyleLayout style;
    WorldRect bounds, imageRect;
    TransfoMatrix placement;
    int16_t imageKind, image, source;
    bool operator==(const KvxDrawImageLayout&) const = default;
};

struct KvxBeginTextObjectLayout {
    int16_t word;
    bool operator==(const KvxBeginTextObjectLayout&) const = default;
};

struct KvxBeginTextGroupLayout {
    KvxStyleLayout style;
    TransfoMatrix transform;
    WorldRect bounds;
    bool operator==(const KvxBeginTextGroupLayout&) const = default;
};

// SetTextStyle and SetCharStyle.
struct KvxCharStyleLayout {
    KvxStyleLayout style;
    KvxFontRefLayout font; // with angle
    bool operator==(const KvxCharStyleLayout&) const = default;
};

struct KvxSimpleWideTextLayout {
    KvxStyleLayout style;
    KvxFontRefLayout font; // with angle
    TransfoMatrix transform;
    KvxCharsLayout chars;
    WorldRect bounds;
    bool operator==(const KvxSimpleWideTextLayout&) const = default;
};

struct KvxAddClipLayout {
    KvxClipLayout area;
    int16_t options[2]; // 0 off, 1 on (other values are stored as 0 and read as off)
    bool operator==(const KvxAddClipLayout&) const = default;
};

struct KvxPushMappingLayout {
    WorldRect picture, target;
    bool operator==(const KvxPushMappingLayout&) const = default;
};

// SetGlobalTransfo (written under tag 2) and AddGlobalTransfo (tag 1).
struct KvxGlobalTransformLayout {
    TransfoMatrix transform;
    bool operator==(const KvxGlobalTransformLayout&) const = default;
};

struct KvxTextFrameLayout {
    std::vector<KvxPoint> outline;
    KvxPoint point;
    TransfoMatrix transform;
    bool operator==(const KvxTextFrameLayout&) const = default;
};

struct KvxCharactersLayout {
    std::vector<int16_t> codes;
    std::vector<int32_t> values; // stored in 16 bits
    bool operator==(const KvxCharactersLayout&) const = default;
};

struct KvxPushTintLayout {
    uint8_t kind;     // ColorFilter kind: 0-7 read back (8 and more read as 0)
    int32_t words[9]; // stored in 16 bits, widened with their sign
    int32_t key;
    bool operator==(const KvxPushTintLayout&) const = default;
};

struct KvxJumpLayout {
    int32_t target;
    bool operator==(const KvxJumpLayout&) const = default;
};

using KvxInstructionBody =
    std::variant<std::monostate, KvxCommentLayout, KvxBeginPageLayout, KvxBeginLayerLayout,
                 KvxBeginGroupLayout, KvxBeginProcedureLayout, KvxBeginTextStreamLayout,
                 KvxBeginEmbeddedLayout, KvxCharsLayout, KvxEllipseLayout, KvxPolyCurveLayout,
                 KvxRectangleLayout, KvxDrawImageLayout, KvxBeginTextObjectLayout, KvxBeginTextGroupLayout,
                 KvxCharStyleLayout, KvxSimpleWideTextLayout, KvxAddClipLayout, KvxPushMappingLayout,
                 KvxGlobalTransformLayout, KvxTextFrameLayout, KvxParagraphLayout, KvxCharInfoLayout,
                 KvxCharactersLayout, KvxPushTintLayout, KvxJumpLayout>;

struct KvxInstructionRecord {
    int16_t code;
    KvxInstructionBody body; // monostate for instructions without body and codes not played
    bool operator==(const KvxInstructionRecord&) const = default;
};

// Whether every value of the matrix is finite.
bool KvxFiniteTransform(const TransfoMatrix& m);

// The body alternative that a code carries (0 for none).
size_t KvxBodyIndexOfCode(int code);

// What a reader goes on after and records.
struct KvxReadNotes {
    int skippedItems = 0;
    int flaws = 0;            // damage passed over (KvxLayoutReader::flaws)
    bool unknownCode = false; // a code outside the table, passed over
    bool outOfOrder = false;  // items in another order than the writer's
};

// The whole instruction: header, body, pad → 0, or 301 when the body does not belong to the
// code or a value cannot be stored. `out`'s room is used again; on failure its bytes are
// no instruction.
int KvxEncodeInstruction(const KvxInstructionRecord& record, bool bigEndian, std::vector<uint8_t>* out);
// The same into `w` (its data() then holds the instruction): a writer kept from record to record
// allocates nothing once grown.
int KvxEncodeInstruction(const KvxInstructionRecord& record, KvxLayoutWriter* w);
// Fills the body of an instruction from its bytes (header included) → 0, or 350 for a damaged
// record (the record then holds what was read). Codes without a body and codes not played are
// read as header alone. A record of the same body kind is filled in place, reusing its lists.
int KvxDecodeInstruction(const uint8_t* data, size_t size, bool bigEndian, KvxInstructionRecord* record,
                         KvxReadNotes* notes = nullptr);
// The same for an instruction whose header was read already: `data` holds its h.size bytes.
int KvxDecodeInstructionBody(const KvxInstructionHeader& h, const uint8_t* data, bool bigEndian,
                             KvxInstructionRecord* record, KvxReadNotes* notes = nullptr);

// Sub-records on their own (the instruction codecs use these).
void KvxWriteStyle(KvxLayoutWriter* w, const KvxStyleLayout& style);
void KvxReadStyle(KvxLayoutReader* r, KvxStyleLayout* style);
// The texture parameters (not tagged, the same in both record forms).
void KvxWriteTexture(KvxLayoutWriter* w, const KvxTextureLayout& texture);
void KvxReadTexture(KvxLayoutReader* r, KvxTextureLayout* texture);
void KvxWriteFill(KvxLayoutWriter* w, const KvxFillLayout& fill);
void KvxReadFill(KvxLayoutReader* r, KvxFillLayout* fill);
void KvxWriteLens(KvxLayoutWriter* w, const KvxLensLayout& lens);
void KvxReadLens(KvxLayoutReader* r, KvxLensLayout* lens);
void KvxWriteClip(KvxLayoutWriter* w, const KvxClipLayout& clip);
void KvxReadClip(KvxLayoutReader* r, KvxClipLayout* clip);
void KvxWriteParagraph(KvxLayoutWriter* w, const KvxParagraphLayout& paragraph);
void KvxReadParagraph(KvxLayoutReader* r, KvxParagraphLayout* paragraph);
void KvxWriteCharInfo(KvxLayoutWriter* w, const KvxCharInfoLayout& info);
void KvxReadCharInfo(KvxLayoutReader* r, KvxCharInfoLayout* info);

// The fields that the end instructions patch into their begin records, in file order (they
// start at the patch offsets above).
void KvxWritePagePatch(KvxLayoutWriter* w, const KvxBeginPageLayout& page);
void KvxWriteLayerPatch(KvxLayoutWriter* w, const KvxBeginLayerLayout& layer);
void KvxWriteGroupPatch(KvxLayoutWriter* w, const KvxBeginGroupLayout& group);
void KvxWriteProcedurePatch(KvxLayoutWriter* w, const KvxBeginProcedureLayout& procedure);

// ---- code tables (write side maps memory to file, read side file to memory; -1 when the
// writer cannot store the value or the reader must refuse it)

int KvxLensKindToFile(int kind);   // 1, 2, 3, 4 → 1, 2, 5, 6
int KvxLensKindFromFile(int kind); // 1, 2, 5, 6 → 1, 2, 3, 4
int KvxClipKindToFile(int kind);
int KvxClipKindFromFile(int code);
uint32_t KvxFontStyleToFile(uint32_t style);
uint32_t KvxFontStyleFromFile(uint32_t word);

// ---- resource records

// "rclr": a colour. YIQ and Lab colours are stored as RGB; other models fail (301).
int KvxEncodeColor(KvxLayoutWriter* w, const ColorRecord& colour);
void KvxReadColor(KvxLayoutReader* r, ColorRecord* colour);
// The values of a colour of models 1-9, as both record forms store them.
void KvxWriteColorValues(KvxLayoutWriter* w, const ColorRecord& colour);
void KvxReadColorValues(KvxLayoutReader* r, ColorRecord* colour);

struct KvxScreenLayout {
    int16_t spotFunction; // 0-3
    int16_t frequency;
    int32_t parameter;
    int32_t angle;
    uint8_t flag;
    std::string name; // catalogue name of spot function 3
    bool operator==(const KvxScreenLayout&) const = default;
};
void KvxWriteScreen(KvxLayoutWriter* w, const KvxScreenLayout& screen);
void KvxReadScreen(KvxLayoutReader* r, KvxScreenLayout* screen);

struct KvxPenLayout {
    int32_t width;
    int16_t stretch;
    int32_t nibAngle;
    TransfoMatrix nib;
    bool operator==(const KvxPenLayout&) const = default;
};
void KvxWritePen(KvxLayoutWriter* w, const KvxPenLayout& pen);
void KvxReadPen(KvxLayoutReader* r, KvxPenLayout* pen);

void KvxWriteLineStyle(KvxLayoutWriter* w, const KvxLineStyleKey& style);
void KvxReadLineStyle(KvxLayoutReader* r, KvxLineStyleKey* style);
// "rota": not tagged.
void KvxWriteArrowPair(KvxLayoutWriter* w, const std::array<int16_t, 2>& ids);
void KvxReadArrowPair(KvxLayoutReader* r, std::array<int16_t, 2>* ids);
// "rdot": a count of at most 10 lengths.
void KvxWriteDash(KvxLayoutWriter* w, const std::vector<int16_t>& dashes);
void KvxReadDash(KvxLayoutReader* r, std::vector<int16_t>* dashes);
void KvxWriteOutlineRecord(KvxLayoutWriter* w, const std::array<int16_t, 6>& ids);
void KvxReadOutlineRecord(KvxLayoutReader* r, std::array<int16_t, 6>* ids);

struct KvxArrowheadLayout {
    KvxPath path;
    int32_t value;
    bool operator==(const KvxArrowheadLayout&) const = default;
};
void KvxWriteArrowhead(KvxLayoutWriter* w, const KvxArrowheadLayout& arrow);
void KvxReadArrowhead(KvxLayoutReader* r, KvxArrowheadLayout* arrow);

struct KvxFontLayout {
    std::string name; // at most 32 bytes are kept
    uint32_t style;   // FontStyleWord
    uint8_t classification[10];
    bool operator==(const KvxFontLayout&) const = default;
};
void KvxWriteFont(KvxLayoutWriter* w, const KvxFontLayout& font);
void KvxReadFont(KvxLayoutReader* r, KvxFontLayout* font);

// "plns": not tagged, 30 bytes.
constexpr size_t kKvxLensProcedureSize = 30;
struct KvxLensProcedureLayout {
    int16_t sourceKind; // 2 page, 9 layer, 4, 11, 12, 13 procedure, 0 inside an embedding
    int16_t sourcePage;
    int16_t sourceId;
    int32_t sourceStart, sourceEnd;
    WorldRect bounds;
    bool operator==(const KvxLensProcedureLayout&) const = default;
};
void KvxWriteLensProcedure(KvxLayoutWriter* w, const KvxLensProcedureLayout& lens);
void KvxReadLensProcedure(KvxLayoutReader* r, KvxLensProcedureLayout* lens);

// "info" of an image resource.
struct KvxImageInfoLayout {
    int16_t kind;    // BitmapFileKind 8, 16, 32, or 0 for the bytes of a temporary stream
    int16_t storage; // 1 plain, 255 runs; 0 for other images
    int32_t size;
    int32_t size2;
    bool operator==(const KvxImageInfoLayout&) const = default;
};
void KvxWriteImageInfo(KvxLayoutWriter* w, const KvxImageInfoLayout& info);
void KvxReadImageInfo(KvxLayoutReader* r, KvxImageInfoLayout* info);

// An "IKEY" or "ICMT" text: commas and line feeds as semicolons, zero-padded to a multiple of
// 32 bytes with at least three zeros.
std::vector<uint8_t> KvxEncodeInfoText(const std::string& text);

// "DISP": format 8 and the packed bitmap.
int KvxWriteThumbnail(KvxOutputStream* out, const std::vector<uint8_t>& dib, int32_t* position);
// The bitmap of the "DISP" chunk at a position → 0, or 350 for a chunk smaller than its format
// word or another format.
int KvxReadThumbnail(KvxInputStream* in, int32_t position, std::vector<uint8_t>* dib);
