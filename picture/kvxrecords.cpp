#include "kvxrecords.h"

#include "kvxfields.h"

#include "clrmain.h"
#include "udxfill.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

struct NameEntry {
    int16_t code;
    const char* name;
};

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

// Reads the items of a tagged sequence: `item` answers false for a tag it does not know,
// which is then passed over by its count. `order` is the writer's order of the tags.
template <typename Item>
void Sequence(KvxLayoutReader* r, std::initializer_list<uint8_t> order, Item item, uint8_t longTag = 0) {
    uint8_t tag;
    int last = -1;
    while (r->NextItem(&tag, longTag)) {
        auto at = std::find(order.begin(), order.end(), tag);
        if (at != order.end()) r->NoteRank(static_cast<int>(at - order.begin()), &last);
        if (!item(tag)) r->SkipItem();
    }
}

// One item holding the fields that `fields` writes.
template <typename Fields> void Item(KvxLayoutWriter* w, uint8_t tag, Fields fields) {
    w->BeginItem(tag);
    fields();
    w->EndItem();
}

std::string Kept(std::string text, size_t most) {
    if (text.size() > most) text.resize(most);
    return text;
}

} // namespace

namespace {

// The names by code, for the look-up of every instruction read.
constexpr int kLastCode = 111;
constexpr std::array<const char*, kLastCode + 1> kNameByCode = [] {
    std::array<const char*, kLastCode + 1> names{};
    for (const NameEntry& e : kNames)
        names[static_cast<size_t>(e.code)] = e.name;
    return names;
}();

} // namespace

const char* KvxInstructionName(int code) {
    return code >= 0 && code <= kLastCode ? kNameByCode[static_cast<size_t>(code)] : nullptr;
}

bool KvxInstructionKnown(int code) {
    return KvxInstructionName(code) != nullptr;
}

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
    w_ = support::ByteWriter(w_.endian());
    items_.clear();
    longForm_ = false;
    wrapped_ = 0;
}

void KvxLayoutWriter::BeginInstruction(int code, bool longForm) {
    Clear();
    longForm_ = longForm;
    w_.I16(-1);
    if (longForm) w_.I32(-1);
    w_.I16(code);
}

int KvxLayoutWriter::EndInstruction() {
    if (!items_.empty()) w_.Fail("an item left open");
    size_t size = w_.size();
    if (size % 2) {
        w_.U8(0);
        ++size;
    }
    if (longForm_) {
        if (size > INT32_MAX) w_.Fail("instruction too large");
        w_.PatchU32(2, static_cast<uint32_t>(size));
    } else {
        if (size > 32767) w_.Fail("instruction too large for its short header");
        w_.PatchU16(0, static_cast<uint32_t>(size));
    }
    return ok() ? kKvxOk : kKvxWriteError;
}

void KvxLayoutWriter::BeginItem(uint8_t tag, bool longCount) {
    items_.push_back({w_.size(), longCount});
    w_.U8(tag);
    if (longCount)
        w_.U32(0);
    else
        w_.U16(0);
}

void KvxLayoutWriter::EndItem() {
    if (items_.empty()) {
        w_.Fail("no item open");
        return;
    }
    OpenItem item = items_.back();
    items_.pop_back();
    size_t n = w_.size() - item.at;
    if (item.longCount) {
        if (n > UINT32_MAX) w_.Fail("item too large");
        w_.PatchU32(item.at + 1, static_cast<uint32_t>(n));
    } else {
        w_.PatchU16(item.at + 1, static_cast<uint32_t>(n & 0xFFFF));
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
    for (const KvxPoint& p : points)
        Point(p);
}

void KvxLayoutWriter::Transform(const TransfoMatrix& m) {
    if (TransfoIsIdentity(&m)) {
        w_.I16(1);
        return;
    }
    w_.I16(2);
    for (double v : {m.a, m.d, m.b, m.e, m.c, m.f})
        w_.U64(DoubleBits(v));
}

void KvxLayoutWriter::Path(const KvxPath& path) {
    if (path.points.size() != path.types.size() || path.points.size() > 32767) {
        Fail("path that cannot be stored");
        return;
    }
    w_.I16(static_cast<int32_t>(path.points.size()));
    Points(path.points);
    w_.Bytes(path.types.data(), path.types.size());
}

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

bool KvxLayoutReader::NextItem(uint8_t* tag, uint8_t longTag) {
    if (!r_.ok()) return false;
    itemStart_ = r_.offset();
    uint8_t t = U8();
    if (!r_.ok() || t == kKvxEndTag) return false;
    itemSize_ = longTag && t == longTag ? U32() : U16();
    itemHeader_ = r_.offset() - itemStart_;
    *tag = t;
    return r_.ok();
}

void KvxLayoutReader::NoteRank(int rank, int* last) {
    if (rank < *last) outOfOrder_ = true;
    *last = rank;
}

void KvxLayoutReader::SkipItem() {
    if (!r_.ok()) return;
    if (itemSize_ < 3 || !r_.Seek(itemStart_ + itemSize_) || r_.offset() <= itemStart_) {
        r_.Fail("item size past its record");
        return;
    }
    ++skipped_;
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

void KvxLayoutReader::Points(int32_t n, std::vector<KvxPoint>* points) {
    points->clear();
    if (n < 0) {
        r_.Fail("negative count");
        return;
    }
    // The whole array is checked once and taken in one piece.
    if (!r_.CountFits(static_cast<uint64_t>(n), 8)) return;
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
    if (zero && !text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// ---- instruction header

int KvxReadInstructionHeader(support::ByteReader* r, KvxInstructionHeader* header) {
    KvxInstructionHeader h{};
    auto field = [r](size_t n) {
        const uint8_t* p = r->Take(n, "field past the end");
        return p ? KvxLoadField(p, n, r->endian()) : 0;
    };
    int32_t size = static_cast<int16_t>(field(2));
    h.headerSize = 4;
    if (size < 0) {
        size = static_cast<int32_t>(field(4));
        h.headerSize = 8;
    }
    int32_t code = static_cast<int16_t>(field(2));
    if (!r->ok() || size < h.headerSize || size % 2 || code == INT16_MIN) return kKvxReadError;
    h.size = size;
    h.negative = code < 0;
    h.code = static_cast<int16_t>(std::abs(code));
    *header = h;
    return kKvxOk;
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
    case 0:
    case 3:
    case 4:
        return kind;
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return -1;
    }
}

int KvxClipKindFromFile(int code) {
    return KvxClipKindToFile(code);
}

namespace {

// (first bit, width) of the style word's fields, from bit 0 up; the file holds them in the
// reverse order.
constexpr int kStyleFields[][2] = {{0, 18}, {18, 3}, {21, 3}, {24, 3}, {27, 2}, {29, 2}, {31, 1}};

uint32_t FieldBits(uint32_t word, int first, int width) {
    return (word >> first) & ((width == 32 ? 0 : (1u << width)) - 1);
}

} // namespace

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
        top -= f[1];
        out |= FieldBits(word, top, f[1]) << f[0];
    }
    return out;
}

namespace {

int FountainTypeToFile(int type) {
    return type >= 1 && type <= 4 ? type - 1 : 0;
}

int ClipOptionToFile(int option) {
    return option == 0 ? 1 : option == 1 ? 2 : 0;
}

} // namespace

// ---- sub-records

namespace {

void WriteTile(KvxLayoutWriter* w, const KvxTileLayout& t) {
    Item(w, 1, [&] {
        w->I32(t.width);
        w->I32(t.height);
        w->I16(t.xOffset);
        w->I16(t.yOffset);
        w->I16(t.stagger);
        w->I16(t.flags & 0xF);
    });
    w->EndSequence();
}

void ReadTile(KvxLayoutReader* r, KvxTileLayout* t) {
    *t = {};
    Sequence(r, {1}, [&](uint8_t tag) {
        if (tag != 1) return false;
        t->width = r->I32();
        t->height = r->I32();
        t->xOffset = r->I16();
        t->yOffset = r->I16();
        t->stagger = r->I16();
        t->flags = static_cast<uint16_t>(r->I16() & 0xF);
        return true;
    });
}

} // namespace

void KvxWriteTexture(KvxLayoutWriter* w, const KvxTextureLayout& t) {
    w->U8(t.value != 0 ? 1 : 0);
    w->I32(t.first & 0xFFFF);
    w->I16(t.second);
    for (const std::string& name : t.names)
        w->String(name, true);
    if (t.params.size() > 12) w->Fail("too many texture parameters");
    w->I16(static_cast<int32_t>(t.params.size()));
    for (const auto& p : t.params)
        for (int16_t v : p)
            w->I16(v);
}

void KvxReadTexture(KvxLayoutReader* r, KvxTextureLayout* t) {
    t->value = r->U8();
    t->first = r->I32() & 0xFFFF;
    t->second = r->I16();
    for (std::string& name : t->names)
        name = Kept(r->String(true), 32);
    int16_t n = r->I16();
    if (n < 0 || n > 12) {
        r->Fail("texture parameter count out of range");
        return;
    }
    t->params.resize(static_cast<size_t>(n));
    for (auto& p : t->params)
        for (int16_t& v : p)
            v = r->I16();
}

namespace {

void WriteKindData(KvxLayoutWriter* w, const KvxFillLayout& f) {
    switch (f.kind) {
    case kFillUniform:
        Item(w, 1, [&] {
            w->I16(f.colour);
            w->I16(f.screen);
        });
        break;
    case kFillFountain:
        Item(w, 1, [&] {
            w->I16(FountainTypeToFile(f.type));
            w->I16(f.screen);
            w->I16(f.edgePad);
            w->I32(f.angle);
            w->I32(f.centreX);
            w->I32(f.centreY);
            w->I16(f.steps);
            w->I16(f.blend >= 0 && f.blend <= 2 ? f.blend : 3);
            w->I16(f.midFlag != 0 ? 1 : 0);
            w->I16(f.midPoint);
        });
        if (f.stops.size() > kFountainMaxStops) w->Fail("too many fountain stops");
        Item(w, 2, [&] {
            w->I16(static_cast<int32_t>(f.stops.size()));
            for (const KvxFountainStopLayout& s : f.stops) {
                w->I16(s.colour);
                w->I16(s.position);
            }
        });
        break;
    case kFillPostScript:
        if (f.params.size() > kPostScriptFillParams) w->Fail("too many PostScript parameters");
        Item(w, 1, [&] {
            w->I32(f.atom);
            w->I16(static_cast<int32_t>(f.params.size()));
            for (int16_t v : f.params)
                w->I16(v);
        });
        Item(w, 2, [&] { w->String(f.name, true); });
        break;
    case kFillMonoBitmap1:
    case kFillMonoBitmap2:
        Item(w, 1, [&] {
            w->I16(f.id);
            WriteTile(w, f.tile);
            w->I16(f.colour);
            w->I16(f.colour2);
            w->I16(f.screen);
        });
        break;
    case kFillColorBitmap:
    case kFillVector:
    case kFillTexture:
        Item(w, 1, [&] {
            w->I16(f.id);
            WriteTile(w, f.tile);
            w->Rect(f.area);
            if (f.kind == kFillTexture) KvxWriteTexture(w, f.texture);
        });
        break;
    default:
        return; // no data of its own
    }
    w->EndSequence();
}

void ReadKindData(KvxLayoutReader* r, KvxFillLayout* f) {
    switch (f->kind) {
    case kFillUniform:
        Sequence(r, {1}, [&](uint8_t tag) {
            if (tag != 1) return false;
            f->colour = r->I16();
            f->screen = r->I16();
            return true;
        });
        break;
    case kFillFountain:
        Sequence(r, {1, 2}, [&](uint8_t tag) {
            if (tag == 1) {
                int16_t type = r->I16();
                if (type < 0 || type > 3) r->Fail("fountain type out of range");
                f->type = static_cast<int16_t>(type + 1);
                f->screen = r->I16();
                f->edgePad = r->I16();
                f->angle = r->I32();
                f->centreX = r->I32();
                f->centreY = r->I32();
                f->steps = r->I16();
                f->blend = r->I16();
                if (f->blend < 0 || f->blend > 3) r->Fail("fountain blend out of range");
                int16_t mid = r->I16();
                f->midFlag = mid == 1 ? 1 : 0;
                f->midPoint = r->I16();
                return true;
            }
            if (tag == 2) {
                int16_t n = r->I16();
                if (n < 0 || n > kFountainMaxStops) {
                    r->Fail("fountain stop count out of range");
                    return true;
                }
                f->stops.resize(static_cast<size_t>(n));
                for (KvxFountainStopLayout& s : f->stops) {
                    s.colour = r->I16();
                    s.position = r->I16();
                }
                return true;
            }
            return false;
        });
        break;
    case kFillPostScript:
        Sequence(r, {1, 2}, [&](uint8_t tag) {
            if (tag == 1) {
                f->atom = r->I32();
                int16_t n = r->I16();
                if (n < 0 || n > kPostScriptFillParams) {
                    r->Fail("PostScript parameter count out of range");
                    return true;
                }
                f->params = r->Words(n);
                return true;
            }
            if (tag == 2) {
                f->name = Kept(r->String(true), 149);
                return true;
            }
            return false;
        });
        break;
    case kFillMonoBitmap1:
    case kFillMonoBitmap2:
        Sequence(r, {1}, [&](uint8_t tag) {
            if (tag != 1) return false;
            f->id = r->I16();
            ReadTile(r, &f->tile);
            f->colour = r->I16();
            f->colour2 = r->I16();
            f->screen = r->I16();
            return true;
        });
        break;
    case kFillColorBitmap:
    case kFillVector:
    case kFillTexture:
        Sequence(r, {1}, [&](uint8_t tag) {
            if (tag != 1) return false;
            f->id = r->I16();
            ReadTile(r, &f->tile);
            f->area = r->Rect();
            if (f->kind == kFillTexture) KvxReadTexture(r, &f->texture);
            return true;
        });
        break;
    default:
        break;
    }
}

void WriteCodes(KvxLayoutWriter* w, const std::vector<int16_t>& codes) {
    for (int16_t c : codes)
        w->I16(c);
}

} // namespace

namespace {

// Clear a fill or style as `= {}` would, without making and dropping a whole record for each
// instruction read: the lists keep their blocks for the next one.
void ClearFill(KvxFillLayout* f) {
    f->kind = f->colour = f->colour2 = f->screen = 0;
    f->type = f->edgePad = f->steps = f->blend = f->midFlag = f->midPoint = 0;
    f->angle = f->centreX = f->centreY = 0;
    f->stops.clear();
    f->atom = 0;
    f->params.clear();
    f->name.clear();
    f->id = 0;
    f->tile = {};
    f->area = {};
    KvxTextureLayout& t = f->texture;
    t.value = t.first = 0;
    t.second = 0;
    for (std::string& name : t.names)
        name.clear();
    t.params.clear();
}

void ClearStyle(KvxStyleLayout* s) {
    s->flags = 0;
    ClearFill(&s->fill);
    s->outline = 0;
    s->lens = {};
    s->container = 0;
    s->containerFlag = 0;
}

// The tagged form's meaning of each kind of field (kvxfields.h), for writing.
struct FieldWriter {
    static constexpr bool kShort = false;
    KvxLayoutWriter* w;
    int code = 0;

    template <typename F> void Sequence(F fields) {
        fields();
        w->EndSequence();
    }
    template <typename F> void Item(uint8_t tag, F fields) { ::Item(w, tag, fields); }
    template <typename F> void OptionalItem(uint8_t tag, bool present, F fields) {
        if (present) Item(tag, fields);
    }
    template <typename F> void EitherItem(uint8_t tag, uint8_t other, bool second, F fields) {
        Item(second ? other : tag, fields);
    }
    template <typename F> void When(bool present, F fields) {
        if (present) fields();
    }
    void U8(uint32_t v) { w->U8(v); }
    void I16(int32_t v) { w->I16(v); }
    void I32(int32_t v) { w->I32(v); }
    void Pad8() { w->U8(0); }
    void Flag(bool v) { w->U8(v ? 1 : 0); }
    void Coord(int32_t v) { w->I32(v); }
    void Angle(int32_t v) { w->I32(v); }
    void Point(const KvxPoint& p) { w->Point(p); }
    void Rect(const WorldRect& r) { w->Rect(r); }
    void ScopeBox(const WorldRect& r) { w->Rect(r); }
    void Transform(const TransfoMatrix& m) { w->Transform(m); }
    void Path(const KvxPath& path) { w->Path(path); }
    void String(const std::string& text, bool zero) { w->String(text, zero); }
    void Style(const KvxStyleLayout& style, const WorldRect*) { KvxWriteStyle(w, style); }
    void Clip(const KvxClipLayout& clip) { KvxWriteClip(w, clip); }
    void ClipOption(int16_t option) { w->I16(ClipOptionToFile(option)); }
    void TintKind(uint8_t kind) { w->U8(kind); }
    void Enum8(uint8_t v, uint8_t most) { w->U8(v <= most ? v : 255); }
    void Enum16(int16_t v, int16_t most) { w->I16(v >= 0 && v <= most ? v : 0); }
    template <typename F> void ItemWhen(bool present, uint8_t tag, F fields) {
        if (present) Item(tag, fields);
    }
    void Bytes(const void* data, size_t n) { w->Bytes(data, n); }
    void KeptString(const std::string& text, size_t) { w->String(text, true); }
    void FontStyle(uint32_t style) { w->I32(static_cast<int32_t>(KvxFontStyleToFile(style))); }
    void Words(const std::vector<int16_t>& words, size_t most, const char* writeReason, const char*) {
        if (words.size() > most) w->Fail(writeReason);
        w->I16(static_cast<int32_t>(words.size()));
        WriteCodes(w, words);
    }
    void Tabs(const std::vector<KvxTabStopLayout>& tabs) {
        if (tabs.size() > 32767) w->Fail("too many tab stops");
        w->I16(static_cast<int32_t>(tabs.size()));
        for (const KvxTabStopLayout& t : tabs) {
            if (t.kind > 3) w->Fail("tab stop kind that cannot be stored");
            w->I32(t.position);
            w->U8(t.kind);
        }
    }
    void Chars(const KvxCharsLayout& b) {
        if (b.codes.size() != b.positions.size() || b.codes.size() > 32767)
            w->Fail("characters that cannot be stored");
        w->I16(static_cast<int32_t>(b.codes.size()));
        WriteCodes(w, b.codes);
        w->Points(b.positions);
    }
    void CountedPoints(const std::vector<KvxPoint>& points) {
        if (points.size() > 32767) w->Fail("frame outline too long");
        w->I16(static_cast<int32_t>(points.size()));
        w->Points(points);
    }
    void Characters(const KvxCharactersLayout& b) {
        if (b.codes.size() != b.values.size() || b.codes.size() > INT32_MAX / 4)
            w->Fail("characters that cannot be stored");
        w->I32(static_cast<int32_t>(b.codes.size()));
        WriteCodes(w, b.codes);
        for (int32_t v : b.values)
            w->I16(v);
    }
};

// The same for reading: a sequence reads its items one by one, and the fields are visited
// once for each, reading only those of the item whose tag was read. The rank of an item is
// its place in the fields: the writer's order.
class FieldReader {
  public:
    static constexpr bool kShort = false;
    KvxLayoutReader* r;
    int code;

    FieldReader(KvxLayoutReader* reader, int instruction) : r(reader), code(instruction) {}

    template <typename F> void Sequence(F fields) {
        const Visit outer = at_;
        at_ = {};
        while (r->NextItem(&at_.tag)) {
            at_.next = 0;
            at_.matched = false;
            fields();
            if (!at_.matched) r->SkipItem();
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
    template <typename F> void EitherItem(uint8_t tag, uint8_t other, bool, F fields) {
        Match(tag, other, 2, fields);
    }
    template <typename F> void When(bool present, F fields) {
        if (present) fields();
    }
    template <typename T> void U8(T& v) { v = static_cast<T>(r->U8()); }
    template <typename T> void I16(T& v) { v = static_cast<T>(r->I16()); }
    template <typename T> void I32(T& v) { v = static_cast<T>(r->I32()); }
    void Pad8() { r->U8(); }
    template <typename T> void Flag(T& v) { v = static_cast<T>(r->U8() == 1); }
    void Coord(int32_t& v) { v = r->I32(); }
    void Angle(int32_t& v) { v = r->I32(); }
    void Point(KvxPoint& p) { p = r->Point(); }
    void Rect(WorldRect& rect) { rect = r->Rect(); }
    void ScopeBox(WorldRect& rect) { rect = r->Rect(); }
    void Transform(TransfoMatrix& m) { m = r->Transform(); }
    void Path(KvxPath& path) { r->Path(&path); }
    void String(std::string& text, bool zero) { text = r->String(zero); }
    void Style(KvxStyleLayout& style, const WorldRect*) { KvxReadStyle(r, &style); }
    void Clip(KvxClipLayout& clip) { KvxReadClip(r, &clip); }
    void ClipOption(int16_t& option) { option = r->I16() == 2 ? 1 : 0; }
    void TintKind(uint8_t& kind) { Enum8(kind, 7); }
    void Enum8(uint8_t& v, uint8_t most) {
        const uint8_t stored = r->U8();
        v = stored <= most ? stored : 0;
    }
    void Enum16(int16_t& v, int16_t most) {
        const int16_t stored = r->I16();
        v = stored >= 0 && stored <= most ? stored : 0;
    }
    template <typename F> void ItemWhen(bool, uint8_t tag, F fields) { Match(tag, 0, 1, fields); }
    void Bytes(void* data, size_t n) { r->Bytes(data, n); }
    void KeptString(std::string& text, size_t most) { text = Kept(r->String(true), most); }
    void FontStyle(uint32_t& style) { style = KvxFontStyleFromFile(static_cast<uint32_t>(r->I32())); }
    void Words(std::vector<int16_t>& words, size_t most, const char*, const char* readReason) {
        int16_t n = r->I16();
        if (n < 0 || static_cast<size_t>(n) > most) {
            r->Fail(readReason);
            return;
        }
        r->Words(n, &words);
    }
    void Tabs(std::vector<KvxTabStopLayout>& tabs) {
        int16_t n = r->I16();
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
        if (n < 0 || !r->ok() || static_cast<size_t>(n) * 10 > r->remaining()) {
            r->Fail("character count past its record");
            return;
        }
        r->Words(n, &b.codes);
        r->Points(n, &b.positions);
    }
    void CountedPoints(std::vector<KvxPoint>& points) { r->Points(r->I16(), &points); }
    void Characters(KvxCharactersLayout& b) {
        int32_t n = r->I32();
        if (n < 0 || !r->ok() || static_cast<uint64_t>(n) * 4 > r->remaining()) {
            r->Fail("character count past its record");
            return;
        }
        r->Words(n, &b.codes);
        std::vector<int16_t> values = r->Words(n);
        b.values.assign(values.begin(), values.end());
    }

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
        if (at_.matched) return;
        const int rank = at_.tag == tag ? at_.next : count == 2 && at_.tag == other ? at_.next + 1 : -1;
        at_.next += count;
        if (rank < 0) return;
        at_.matched = true;
        r->NoteRank(rank, &at_.lastRank);
        fields();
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
    void Style(KvxStyleLayout& style, const WorldRect*) { ClearStyle(&style); }
    void Clip(KvxClipLayout& clip) { clip = {}; }
    void ClipOption(int16_t& option) { option = 0; }
    void TintKind(uint8_t& kind) { kind = 0; }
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

// A record on its own, from its fields: written, or cleared and read back.
template <typename T, typename Fields> void WriteRecord(KvxLayoutWriter* w, const T& record, Fields fields) {
    FieldWriter v{w};
    fields(v, record);
}

template <typename T, typename Fields> void ReadRecord(KvxLayoutReader* r, T* record, Fields fields) {
    FieldClearer clearer;
    fields(clearer, *record);
    FieldReader v(r, 0);
    fields(v, *record);
}

constexpr auto kRecordFields = [](auto& v, auto& record) { KvxFields(v, record); };

} // namespace

void KvxWriteFill(KvxLayoutWriter* w, const KvxFillLayout& fill) {
    Item(w, 1, [&] {
        w->I16(fill.kind);
        WriteKindData(w, fill);
    });
    w->EndSequence();
}

void KvxReadFill(KvxLayoutReader* r, KvxFillLayout* fill) {
    ClearFill(fill);
    Sequence(r, {1}, [&](uint8_t tag) {
        if (tag != 1) return false;
        fill->kind = r->I16();
        ReadKindData(r, fill);
        return true;
    });
}

void KvxWriteLens(KvxLayoutWriter* w, const KvxLensLayout& lens) {
    int fileKind = KvxLensKindToFile(lens.kind);
    if (fileKind < 0) {
        w->Fail("lens kind that cannot be stored");
        return;
    }
    Item(w, 1, [&] {
        w->U8(static_cast<uint32_t>(fileKind));
        switch (lens.kind) {
        case 1:
            w->U8(lens.operation);
            w->I16(lens.parameter);
            w->I16(lens.colour);
            w->I16(lens.procedure);
            break;
        case 2:
        case 3:
            w->I16(lens.parameter);
            w->I16(lens.procedure);
            break;
        case 4:
            w->U8(lens.mode <= 2 ? lens.mode : 0);
            w->I16(lens.colour);
            w->U8(lens.mode2 <= 2 ? lens.mode2 : 0);
            w->I16(lens.colour2);
            w->I16(lens.procedure);
            break;
        }
    });
    if (lens.kind == 1) {
        // Operations without a second colour of their own take the first.
        bool own = lens.operation >= 8 && lens.operation <= 10;
        Item(w, 2, [&] { w->I16(own ? lens.colour2 : lens.colour); });
    }
    Item(w, 3, [&] {
        w->I32(lens.valueA);
        w->I32(lens.valueB);
        w->I32(lens.originX);
        w->I32(lens.originY);
    });
    w->EndSequence();
}

void KvxReadLens(KvxLayoutReader* r, KvxLensLayout* lens) {
    *lens = {};
    Sequence(r, {1, 2, 3}, [&](uint8_t tag) {
        switch (tag) {
        case 1: {
            int kind = KvxLensKindFromFile(r->U8());
            if (kind < 0) {
                r->Fail("lens kind out of range");
                return true;
            }
            lens->kind = static_cast<uint8_t>(kind);
            if (kind == 1) {
                uint8_t op = r->U8();
                lens->operation = op <= 7 ? op : 0;
                lens->parameter = r->I16();
                lens->colour = r->I16();
                lens->procedure = r->I16();
            } else if (kind == 2 || kind == 3) {
                lens->parameter = r->I16();
                lens->procedure = r->I16();
            } else {
                uint8_t mode = r->U8();
                lens->mode = mode <= 2 ? mode : 0;
                lens->colour = r->I16();
                mode = r->U8();
                lens->mode2 = mode <= 2 ? mode : 0;
                lens->colour2 = r->I16();
                lens->procedure = r->I16();
            }
            return true;
        }
        case 2:
            lens->colour2 = r->I16();
            return true;
        case 3:
            lens->valueA = r->I32();
            lens->valueB = r->I32();
            lens->originX = r->I32();
            lens->originY = r->I32();
            return true;
        default:
            return false;
        }
    });
}

void KvxWriteStyle(KvxLayoutWriter* w, const KvxStyleLayout& s) {
    if (s.flags & ~(kKvxStyleFill | kKvxStyleOutline | kKvxStyleLens | kKvxStyleContainer)) {
        w->Fail("style part that cannot be stored");
        return;
    }
    w->U8(s.flags);
    if (s.flags & kKvxStyleFill) KvxWriteFill(w, s.fill);
    if (s.flags & kKvxStyleOutline) {
        Item(w, 1, [&] { w->I16(s.outline); });
        w->EndSequence();
    }
    if (s.flags & kKvxStyleLens) KvxWriteLens(w, s.lens);
    if (s.flags & kKvxStyleContainer) {
        Item(w, 1, [&] {
            w->I16(s.container);
            w->U8(s.containerFlag);
        });
        w->EndSequence();
    }
}

void KvxReadStyle(KvxLayoutReader* r, KvxStyleLayout* s) {
    ClearStyle(s);
    s->flags =
        r->U8() & (kKvxStyleFill | kKvxStyleOutline | kKvxStyleLens | kKvxStyleMarker | kKvxStyleContainer);
    if (s->flags & kKvxStyleMarker) {
        r->Fail("style with a marker");
        return;
    }
    if (s->flags & kKvxStyleFill) KvxReadFill(r, &s->fill);
    if (s->flags & kKvxStyleOutline)
        Sequence(r, {1}, [&](uint8_t tag) {
            if (tag != 1) return false;
            s->outline = r->I16();
            return true;
        });
    if (s->flags & kKvxStyleLens) KvxReadLens(r, &s->lens);
    if (s->flags & kKvxStyleContainer)
        Sequence(r, {1}, [&](uint8_t tag) {
            if (tag != 1) return false;
            s->container = r->I16();
            s->containerFlag = r->U8();
            return true;
        });
}

void KvxWriteClip(KvxLayoutWriter* w, const KvxClipLayout& clip) {
    int code = KvxClipKindToFile(clip.kind);
    if (code < 0) {
        w->Fail("clip area kind that cannot be stored");
        return;
    }
    w->I16(code);
    if (clip.kind == 3)
        w->Rect(clip.rect);
    else if (clip.kind == 4)
        w->Path(clip.polygon);
    else if (clip.kind == 1 || clip.kind == 2) {
        w->I32(clip.low);
        w->I32(clip.high);
    }
}

void KvxReadClip(KvxLayoutReader* r, KvxClipLayout* clip) {
    *clip = {};
    int kind = KvxClipKindFromFile(r->I16());
    if (kind < 0) {
        r->Fail("clip area kind out of range");
        return;
    }
    clip->kind = static_cast<int16_t>(kind);
    if (kind == 3)
        clip->rect = r->Rect();
    else if (kind == 4)
        clip->polygon = r->Path();
    else if (kind == 1 || kind == 2) {
        clip->low = r->I32();
        clip->high = r->I32();
    }
}

void KvxWriteCharInfo(KvxLayoutWriter* w, const KvxCharInfoLayout& c) {
    FieldWriter v{w};
    KvxFields(v, c);
}

void KvxReadCharInfo(KvxLayoutReader* r, KvxCharInfoLayout* c) {
    FieldClearer clearer;
    KvxFields(clearer, *c);
    FieldReader v(r, kKvxCharInfo);
    KvxFields(v, *c);
}

void KvxWriteParagraph(KvxLayoutWriter* w, const KvxParagraphLayout& p) {
    FieldWriter v{w};
    v.Sequence([&] { KvxFields(v, p); });
}

void KvxReadParagraph(KvxLayoutReader* r, KvxParagraphLayout* p) {
    FieldClearer clearer;
    KvxFields(clearer, *p);
    FieldReader v(r, kKvxBeginParagraph);
    v.Sequence([&] { KvxFields(v, *p); });
}

void KvxWritePagePatch(KvxLayoutWriter* w, const KvxBeginPageLayout& page) {
    FieldWriter v{w};
    KvxPagePatchFields(v, page);
}

void KvxWriteLayerPatch(KvxLayoutWriter* w, const KvxBeginLayerLayout& layer) {
    FieldWriter v{w};
    KvxLayerPatchFields(v, layer);
}

void KvxWriteGroupPatch(KvxLayoutWriter* w, const KvxBeginGroupLayout& group) {
    FieldWriter v{w};
    KvxGroupPatchFields(v, group);
}

void KvxWriteProcedurePatch(KvxLayoutWriter* w, const KvxBeginProcedureLayout& procedure) {
    FieldWriter v{w};
    KvxProcedurePatchFields(v, procedure);
}

// ---- instructions

namespace {

// The index of a layout among the body alternatives, known when compiling.
template <typename T, size_t I = 0> constexpr size_t AlternativeIndex() {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, KvxInstructionBody>, T>)
        return I;
    else
        return AlternativeIndex<T, I + 1>();
}

} // namespace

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
    if constexpr (I < std::variant_size_v<KvxInstructionBody>) {
        if (index == I) {
            body->emplace<I>();
            return;
        }
        EmplaceIndex<I + 1>(body, index);
    }
}

size_t PathNodes(const KvxInstructionBody& body) {
    const auto* curve = std::get_if<KvxPolyCurveLayout>(&body);
    return curve ? curve->path.points.size() : 0;
}

} // namespace

int KvxEncodeInstruction(const KvxInstructionRecord& record, bool bigEndian, std::vector<uint8_t>* out) {
    if (!KvxInstructionKnown(record.code) || KvxBodyIndexOfCode(record.code) != record.body.index())
        return kKvxWriteError;
    KvxLayoutWriter w(bigEndian);
    w.BeginInstruction(record.code, PathNodes(record.body) >= kKvxLongPathNodes);
    if (record.body.index() != 0) {
        FieldWriter v{&w, record.code};
        v.Sequence([&] { std::visit([&](const auto& b) { KvxBodyFields(v, b); }, record.body); });
    }
    if (w.EndInstruction()) return kKvxWriteError;
    *out = w.bytes();
    return kKvxOk;
}

int KvxDecodeInstruction(const uint8_t* data, size_t size, bool bigEndian, KvxInstructionRecord* record,
                         KvxReadNotes* notes) {
    support::ByteReader r(data, size, EndianOf(bigEndian));
    KvxInstructionHeader h;
    if (KvxReadInstructionHeader(&r, &h) || static_cast<size_t>(h.size) > size) return kKvxReadError;
    return KvxDecodeInstructionBody(h, data, bigEndian, record, notes);
}

int KvxDecodeInstructionBody(const KvxInstructionHeader& h, const uint8_t* data, bool bigEndian,
                             KvxInstructionRecord* record, KvxReadNotes* notes) {
    if (!KvxInstructionKnown(h.code) && notes) notes->unknownCode = true;
    record->code = h.code;
    size_t index = KvxBodyIndexOfCode(h.code);
    if (record->body.index() != index) EmplaceIndex(&record->body, index);
    if (index != 0) {
        FieldClearer clearer{h.code};
        std::visit([&](auto& b) { KvxBodyFields(clearer, b); }, record->body);
        KvxLayoutReader body(data + h.headerSize, static_cast<size_t>(h.size) - h.headerSize, bigEndian);
        FieldReader v{&body, h.code};
        v.Sequence([&] { std::visit([&](auto& b) { KvxBodyFields(v, b); }, record->body); });
        if (!body.ok()) return kKvxReadError;
        if (notes) {
            notes->skippedItems += body.skipped();
            notes->outOfOrder = notes->outOfOrder || body.outOfOrder();
        }
    }
    return kKvxOk;
}
// ---- resource records

void KvxWriteColorValues(KvxLayoutWriter* w, const ColorRecord& c) {
    const uint8_t* v = c.value;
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
        w->U8(0);
        break;
    case kModelRgb:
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
    ColorRecord c = colour;
    // Readers refuse the YIQ and Lab models: such colours are stored as RGB.
    if (c.model == kModelYiq || c.model == kModelLab) ClrConvertModel(&c, kModelRgb, &colour);
    // A colour of no model (as a reader takes model bytes 10 and 11) is stored without values.
    bool storable = c.model <= 9;
    Item(w, 1, [&] {
        w->U8(storable ? c.model : 255);
        w->U8(c.paletteKind >= 1 && c.paletteKind <= 6 ? c.paletteKind : 0);
    });
    if (!storable) {
        w->Fail("colour model that cannot be stored");
        return kKvxWriteError;
    }
    if (c.model != kModelNone) Item(w, 2, [&] { KvxWriteColorValues(w, c); });
    w->EndSequence();
    return w->ok() ? kKvxOk : kKvxWriteError;
}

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
    ColorRecord c{};
    bool valuesAllowed = false;
    Sequence(r, {1, 2}, [&](uint8_t tag) {
        if (tag == 1) {
            uint8_t model = r->U8();
            uint8_t palette = r->U8();
            if (model > 11) r->Fail("colour model out of range");
            c.model = model <= 9 ? model : 0;
            c.paletteKind = palette <= 6 ? palette : 0;
            valuesAllowed = c.model >= 1;
            return true;
        }
        if (tag != 2) return false;
        if (!valuesAllowed) {
            r->Fail("colour values of an unknown model");
            return true;
        }
        KvxReadColorValues(r, &c);
        return true;
    });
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
    size_t length = 32 * ((text.size() + 34) / 32);
    std::vector<uint8_t> bytes(length, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bytes[i] = static_cast<uint8_t>(c == ',' || c == '\n' ? ';' : c);
    }
    return bytes;
}

int KvxWriteThumbnail(KvxOutputStream* out, const std::vector<uint8_t>& dib, int32_t* position) {
    int32_t at = out->Tell();
    if (out->CreateChunk(kKvxChunkThumbnail) || out->WriteI32(8) || out->Write(dib.data(), dib.size()) ||
        out->Ascend())
        return kKvxWriteError;
    if (position) *position = at;
    return kKvxOk;
}

int KvxReadThumbnail(KvxInputStream* in, int32_t position, std::vector<uint8_t>* dib) {
    if (in->EnterChunk(kKvxChunkThumbnail, position)) return kKvxReadError;
    int rc = kKvxReadError;
    int32_t size = in->ChunkSize();
    int32_t format;
    // A chunk smaller than its format word would give a negative bitmap size.
    if (size >= 4 && in->ReadI32(&format) == kKvxOk && format == 8) {
        std::vector<uint8_t> bytes(static_cast<size_t>(size - 4));
        if (in->Read(bytes.data(), bytes.size()) == kKvxOk) {
            *dib = std::move(bytes);
            rc = kKvxOk;
        }
    }
    if (in->LeaveChunk(kKvxChunkThumbnail)) rc = kKvxReadError;
    return rc;
}
