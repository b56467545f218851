// Glyph outlines and font data: outlines of a realised font (grid-fitted by FreeType's TrueType
// interpreter, with bold and italic simulation and the font's rotation), their rasterisation to
// coverage, GetGlyphOutline in its metric, bitmap, grey and native forms, and GetFontData.
//
// The native form is Windows' record layout, written field by field: per contour a
// TTPOLYGONHEADER (cb, TT_POLYGON_TYPE, start point) and TTPOLYCURVE records, each a run of
// straight segments (TT_PRIM_LINE: their end points) or of quadratic splines (TT_PRIM_QSPLINE:
// the off-curve points and the final on-curve point; on-curve points between two off-curve
// points are implied at their midpoints). The last record of a contour ends at its start.
// Points are 16.16 fixed values of device pixels, y up, from the character origin.
#include "support/bytes.h"
#include "text.h"

#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstring>

namespace standin::gdi::text {

// The view borrows this object's vectors and copies nothing, so a FreeType call that moves points
// through it changes the stored outline. It is good only until one of the vectors is resized or
// reassigned.
FT_Outline Outline::View() {
    FT_Outline o{};
    o.n_contours = static_cast<short>(contours.size());
    o.n_points = static_cast<short>(points.size());
    o.points = points.data();
    o.tags = tags.data();
    o.contours = contours.data();
    o.flags = flags;
    return o;
}

// The control box bounds the off-curve points too, so it encloses the glyph but can be larger than
// its ink. Units are 26.6 pixels, and an empty outline gives a zero box without a call to
// FreeType.
FT_BBox Outline::ControlBox() {
    FT_BBox box{0, 0, 0, 0};
    if (Empty()) return box;
    FT_Outline o = View();
    FT_Outline_Get_CBox(&o, &box);
    return box;
}

namespace {

FT_Fixed ToFixed(double v) {
    return static_cast<FT_Fixed>(std::lround(v * 65536.0));
}

// The font's rotation (counter-clockwise, y up).
FT_Matrix Rotation(int tenths) {
    // The angle is in tenths of a degree, so 1800 is half a turn. For 900 the matrix is xx = 0, xy
    // = -1, yx = 1, which takes (1, 0) to (0, 1), a quarter turn counter-clockwise.
    double a = tenths * M_PI / 1800.0;
    FT_Matrix m;
    m.xx = ToFixed(std::cos(a));
    m.xy = ToFixed(-std::sin(a));
    m.yx = ToFixed(std::sin(a));
    m.yy = m.xx;
    return m;
}

} // namespace

// Fails when the font cannot be activated, the glyph does not load or it is not an outline. A
// glyph without an outline to draw, such as a space, succeeds and leaves `out` empty, so callers
// must test for that separately.
bool LoadOutline(const Realized& f, FT_UInt glyph, bool unhinted, const FT_Matrix* extra, Outline& out,
                 bool rotated) {
    out = Outline();
    if (!f.Activate()) return false;
    FT_Face face = f.file->face;
    // FT_LOAD_NO_BITMAP keeps FreeType from answering with an embedded bitmap, which would fail
    // the format test below. Hinted loads use the monochrome target, even when the result is later
    // rasterised in grey.
    FT_Int32 flags = FT_LOAD_NO_BITMAP | (unhinted ? FT_LOAD_NO_HINTING : FT_LOAD_TARGET_MONO);
    if (FT_Load_Glyph(face, glyph, flags)) return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    const FT_Outline& src = slot->outline;
    // The slot belongs to the face and is overwritten by its next glyph load, so the points, tags
    // and contour ends are copied before anything modifies them.
    out.points.assign(src.points, src.points + src.n_points);
    out.tags.assign(src.tags, src.tags + src.n_points);
    out.contours.assign(src.contours, src.contours + src.n_contours);
    out.flags = src.flags;
    if (out.Empty()) return true;
    FT_Outline o = out.View();
    // Widens by 64 units, one pixel, in x only. This comes before the shear and the rotation so
    // that the extra width lies along the glyph's own baseline; after a rotation it would lie
    // along the device's x axis.
    if (f.boldSim) FT_Outline_EmboldenXY(&o, 64, 0);
    if (f.italicSim) {
        // 0x366A / 0x10000 is about 0.21, a slant of roughly 12 degrees: a point 10 pixels above
        // the baseline moves about 2.1 pixels right, and points on the baseline stay put.
        FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
        FT_Outline_Transform(&o, &shear);
    }
    if (f.escapement && rotated) {
        FT_Matrix r = Rotation(f.escapement);
        FT_Outline_Transform(&o, &r);
    }
    // The caller's matrix comes last and so acts on the already rotated glyph. GlyphOutline
    // transforms the advance in the same order, and the two must stay in step.
    if (extra) FT_Outline_Transform(&o, extra);
    return true;
}

// Fills `cover` with one byte per pixel, top row first and without row padding: 0 to 255 in grey,
// only 0 or 255 in monochrome. `left` and `bottom` are the whole-pixel position of the box's lower
// left corner, y up. An empty outline counts as success and gives all zeros.
bool Rasterize(Outline& outline, int left, int bottom, int width, int height, bool gray,
               std::vector<uint8_t>& cover) {
    cover.assign(static_cast<size_t>(width) * height, 0);
    if (width <= 0 || height <= 0 || outline.Empty()) return true;
    int pitch = gray ? width : (width + 7) / 8;
    std::vector<unsigned char> bits(static_cast<size_t>(pitch) * height, 0);
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(height);
    bitmap.width = static_cast<unsigned>(width);
    // A positive pitch makes the first row in the buffer the top one, which is the order `cover`
    // needs.
    bitmap.pitch = pitch;
    bitmap.buffer = bits.data();
    bitmap.pixel_mode = gray ? FT_PIXEL_MODE_GRAY : FT_PIXEL_MODE_MONO;
    bitmap.num_grays = gray ? 256 : 2;
    FT_Outline o = outline.View();
    // FreeType renders with the bitmap's lower left corner at the origin, so the outline is moved
    // there, 64 units to a pixel.
    FT_Outline_Translate(&o, -static_cast<FT_Pos>(left) * 64, -static_cast<FT_Pos>(bottom) * 64);
    FT_Error error = FT_Outline_Get_Bitmap(Library(), &o, &bitmap);
    // The view shares the outline's points, so the shift has to be undone. Doing it before the
    // error test leaves the caller's outline in place after a failed render as well.
    FT_Outline_Translate(&o, static_cast<FT_Pos>(left) * 64, static_cast<FT_Pos>(bottom) * 64);
    if (error) return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* row = bits.data() + static_cast<size_t>(y) * pitch;
            // Monochrome rows hold eight pixels to a byte, leftmost in the highest bit: x = 10 is
            // byte 1, shifted right by 5.
            uint8_t v = gray ? row[x] : (((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0);
            cover[static_cast<size_t>(y) * width + x] = v;
        }
    return true;
}

} // namespace standin::gdi::text

using namespace standin::gdi;
using namespace standin::gdi::text;

namespace {

// A 26.6 value as a 16.16 FIXED (fraction word, then integer word).
void PutFixed(support::ByteWriter& out, FT_Pos v) {
    // Going from 6 to 16 fraction bits is a factor of 1024. One and a half pixels is 96 in 26.6
    // and becomes 0x18000: fraction word 0x8000, integer word 1.
    out.I32(static_cast<int32_t>(v * 1024));
}

void PutPoint(support::ByteWriter& out, const FT_Vector& p) {
    PutFixed(out, p.x);
    PutFixed(out, p.y);
}

struct Curve {
    WORD type;
    std::vector<FT_Vector> points;
};

// One contour's records, from its start point round to the start point again.
void NativeContour(const Outline& o, int first, int last, support::ByteWriter& out) {
    // `first` and `last` are both inclusive. The two lambdas wrap their index modulo n, so a walk
    // may run past the last point back to the first.
    int n = last - first + 1;
    auto on = [&](int i) { return FT_CURVE_TAG(o.tags[first + (i % n)]) == FT_CURVE_TAG_ON; };
    auto point = [&](int i) { return o.points[first + (i % n)]; };
    int start = -1;
    for (int i = 0; i < n && start < 0; ++i)
        if (on(i)) start = i;

    FT_Vector origin;
    std::vector<std::pair<FT_Vector, bool>> walk; // points after the start, with their on-curve flag
    if (start >= 0) {
        origin = point(start);
        // k runs up to n, not n - 1, so the walk ends on the start point itself and closes the
        // contour: on-curve points P0, P1, P2 give P1, P2, P0.
        for (int k = 1; k <= n; ++k)
            walk.emplace_back(point(start + k), on(start + k));
    } else {
        // With no on-curve point at all, the start is the implied one midway between the last and
        // first points: (0, 64) and (64, 0) give (32, 32). It is also appended at the end as the
        // closing on-curve point.
        FT_Vector a = point(n - 1), b = point(0);
        origin = FT_Vector{(a.x + b.x) / 2, (a.y + b.y) / 2};
        for (int k = 0; k < n; ++k)
            walk.emplace_back(point(k), false);
        walk.emplace_back(origin, true);
    }

    std::vector<Curve> curves;
    std::vector<FT_Vector> offs;
    // Off-curve points collect in `offs` until an on-curve point ends the spline, while successive
    // straight ends join one line record. On, on, off, off, on becomes a line record of two points
    // and a spline record of three. The walk ends on an on-curve point, so nothing is left pending
    // in `offs`.
    for (const auto& [p, isOn] : walk) {
        if (!isOn) {
            offs.push_back(p);
            continue;
        }
        if (!offs.empty()) {
            offs.push_back(p);
            curves.push_back(Curve{TT_PRIM_QSPLINE, std::move(offs)});
            offs.clear();
        } else if (!curves.empty() && curves.back().type == TT_PRIM_LINE) {
            curves.back().points.push_back(p);
        } else {
            curves.push_back(Curve{TT_PRIM_LINE, {p}});
        }
    }

    // The size counts the header itself, 4 + 4 + 8 bytes, then 4 bytes per record and 8 per point.
    // A contour with a single line record of three points takes 16 + 4 + 24 = 44. It must be known
    // before writing because it is the first field.
    size_t bytes = 16;
    for (const Curve& c : curves)
        bytes += 4 + 8 * c.points.size();
    out.U32(static_cast<uint32_t>(bytes));
    out.U32(TT_POLYGON_TYPE);
    PutPoint(out, origin);
    for (const Curve& c : curves) {
        out.U16(c.type);
        out.U16(static_cast<unsigned>(c.points.size()));
        for (const FT_Vector& p : c.points)
            PutPoint(out, p);
    }
}

std::vector<uint8_t> NativeOutline(const Outline& o) {
    support::ByteWriter out;
    int first = 0;
    // Each contour entry is the index of its last point, so the next contour starts one after it.
    // A contour without points writes no record.
    for (short end : o.contours) {
        if (end >= first) NativeContour(o, first, end, out);
        first = end + 1;
    }
    return out.Take();
}

// The integer word is signed and the fraction is not, so -0.5 is held as value -1 with fract
// 0x8000.
double FixedValue(const FIXED& f) {
    return f.value + f.fract / 65536.0;
}

// The off-diagonal members cross over: FreeType's xy is the share of y in the new x, which MAT2
// keeps in eM21. The advance in GlyphOutline is computed with the same pairing.
FT_Matrix FromMat2(const MAT2& m) {
    FT_Matrix r;
    r.xx = static_cast<FT_Fixed>(FixedValue(m.eM11) * 65536.0);
    r.xy = static_cast<FT_Fixed>(FixedValue(m.eM21) * 65536.0);
    r.yx = static_cast<FT_Fixed>(FixedValue(m.eM12) * 65536.0);
    r.yy = static_cast<FT_Fixed>(FixedValue(m.eM22) * 65536.0);
    return r;
}

// A bitmap size nobody draws on a page; larger requests are refused.
constexpr size_t kMaxBitmapBytes = size_t(64) << 20;

// GetGlyphOutline's work once the glyph and its advance (device pixels) are known.
DWORD GlyphOutline(const Realized& f, FT_UInt glyph, double advance, UINT format, LPGLYPHMETRICS gm, DWORD cb,
                   LPVOID buffer, const MAT2* mat) {
    const UINT kind = format & ~static_cast<UINT>(GGO_GLYPH_INDEX | GGO_UNHINTED);
    FT_Matrix m = FromMat2(*mat);
    Outline o;
    if (!LoadOutline(f, glyph, (format & GGO_UNHINTED) != 0, &m, o)) return GDI_ERROR;

    // The advance under the rotation and the matrix.
    double a = f.escapement * M_PI / 1800.0;
    double vx = advance * std::cos(a), vy = advance * std::sin(a);
    double mx = FixedValue(mat->eM11) * vx + FixedValue(mat->eM21) * vy;
    double my = FixedValue(mat->eM12) * vx + FixedValue(mat->eM22) * vy;

    FT_BBox box = o.ControlBox();
    // Rounding outwards to whole pixels keeps every partly covered pixel: xMin = -10 and xMax =
    // 650 give left = -1 and right = 11, a width of 12.
    int left = static_cast<int>(std::floor(box.xMin / 64.0)),
        right = static_cast<int>(std::ceil(box.xMax / 64.0));
    int bottom = static_cast<int>(std::floor(box.yMin / 64.0)),
        top = static_cast<int>(std::ceil(box.yMax / 64.0));
    bool empty = o.Empty() || right <= left || top <= bottom;
    GLYPHMETRICS metrics{};
    // An empty glyph reports a 1x1 box at the origin, although a bitmap request for it returns 0
    // bytes further down.
    metrics.gmBlackBoxX = empty ? 1 : static_cast<UINT>(right - left);
    metrics.gmBlackBoxY = empty ? 1 : static_cast<UINT>(top - bottom);
    metrics.gmptGlyphOrigin = empty ? POINT{0, 0} : POINT{left, top};
    metrics.gmCellIncX = static_cast<short>(std::lround(mx));
    metrics.gmCellIncY = static_cast<short>(std::lround(my));
    *gm = metrics;

    // The metrics are stored by now, so a call that fails later for a short buffer has still
    // filled them in.
    if (kind == GGO_METRICS) return 1;
    if (kind == GGO_NATIVE) {
        std::vector<uint8_t> bytes = NativeOutline(o);
        if (!buffer || cb == 0) return static_cast<DWORD>(bytes.size());
        if (cb < bytes.size()) return GDI_ERROR;
        if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
        return static_cast<DWORD>(bytes.size());
    }

    // Bitmaps: rows top first, each a multiple of four bytes.
    if (empty) return 0;
    int width = right - left, height = top - bottom;
    bool mono = kind == GGO_BITMAP;
    // Monochrome rows pad to 32 pixels and grey rows to 4: a width of 33 takes 8 bytes in
    // monochrome, and a width of 5 takes 8 in grey.
    size_t pitch =
        mono ? ((static_cast<size_t>(width) + 31) / 32) * 4 : (static_cast<size_t>(width) + 3) & ~size_t(3);
    size_t size = pitch * height;
    // This comes before the size query is answered, so a caller is never told a size that the
    // drawing call would then refuse.
    if (size > kMaxBitmapBytes) return GDI_ERROR;
    if (!buffer || cb == 0) return static_cast<DWORD>(size);
    if (cb < size) return GDI_ERROR;
    std::vector<uint8_t> cover;
    if (!Rasterize(o, left, bottom, width, height, !mono, cover)) return GDI_ERROR;
    auto* out = static_cast<uint8_t*>(buffer);
    // Clears the row padding too, and the monochrome loop below only sets bits.
    std::memset(out, 0, size);
    int levels = kind == GGO_GRAY2_BITMAP ? 4 : kind == GGO_GRAY4_BITMAP ? 16 : 64;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t v = cover[static_cast<size_t>(y) * width + x];
            uint8_t* row = out + pitch * y;
            if (mono) {
                if (v) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            } else {
                // Full coverage maps to `levels` itself, so 64 stands for 65 shades, 0 to 64. A
                // coverage of 128 gives (8192 + 127) / 255 = 32.
                row[x] = static_cast<uint8_t>((v * levels + 127) / 255);
            }
        }
    return static_cast<DWORD>(size);
}

// The format's kind when it is one GetGlyphOutline knows, else -1.
int OutlineKind(UINT format) {
    UINT kind = format & ~static_cast<UINT>(GGO_GLYPH_INDEX | GGO_UNHINTED);
    if (kind != GGO_METRICS && kind != GGO_BITMAP && kind != GGO_NATIVE && kind != GGO_GRAY2_BITMAP &&
        kind != GGO_GRAY4_BITMAP && kind != GGO_GRAY8_BITMAP)
        return -1;
    return static_cast<int>(kind);
}

// GetGlyphOutline of a glyph index, a byte of the font's encoding (narrow) or a Unicode
// character (wide); a character the font lacks shows its missing-character glyph.
DWORD OutlineOf(HDC hdc, const char* name, UINT ch, bool wide, UINT format, LPGLYPHMETRICS gm, DWORD cb,
                LPVOID buffer, const MAT2* mat) {
    DCObject* dc = Enter(hdc, name, ch, format, cb);
    if (!dc || !gm || !mat || OutlineKind(format) < 0) return GDI_ERROR;
    std::shared_ptr<const Realized> f = FontOf(dc);
    if (!f) return GDI_ERROR;
    FT_UInt glyph;
    double advance;
    if (format & GGO_GLYPH_INDEX) {
        FT_Fixed units = 0;
        // FT_LOAD_NO_SCALE returns the advance in font units, which is then scaled and rounded to
        // whole pixels. Simulated bold adds the one pixel by which LoadOutline widens the glyph.
        if (FT_Get_Advance(f->file->face, ch, FT_LOAD_NO_SCALE, &units)) return GDI_ERROR;
        glyph = ch;
        advance = std::floor(units * f->ScaleX() + 0.5) + (f->boldSim ? 1 : 0);
    } else if (wide) {
        if (ch > 0xFFFF) return GDI_ERROR;
        glyph = UnicodeGlyph(*f, ch);
        advance = GlyphAdvance(*f, glyph);
    } else {
        // The byte indexes the font's per-character tables directly, so larger values must be
        // turned away first.
        if (ch > 0xFF) return GDI_ERROR;
        glyph = f->glyphs[ch];
        advance = f->widths[ch];
    }
    return GlyphOutline(*f, glyph, advance, format, gm, cb, buffer, mat);
}

} // namespace

DWORD GetGlyphOutlineA(HDC hdc, UINT ch, UINT format, LPGLYPHMETRICS gm, DWORD cb, LPVOID buffer,
                       const MAT2* mat) {
    return OutlineOf(hdc, "GetGlyphOutline", ch, false, format, gm, cb, buffer, mat);
}

DWORD GetGlyphOutlineW(HDC hdc, UINT ch, UINT format, LPGLYPHMETRICS gm, DWORD cb, LPVOID buffer,
                       const MAT2* mat) {
    return OutlineOf(hdc, "GetGlyphOutlineW", ch, true, format, gm, cb, buffer, mat);
}

DWORD GetGlyphIndicesW(HDC hdc, LPCWSTR text, int count, LPWORD indices, DWORD flags) {
    DCObject* dc = Enter(hdc, "GetGlyphIndicesW", count, flags);
    std::shared_ptr<const Realized> f = dc ? FontOf(dc) : nullptr;
    // A count of zero is valid even with null pointers and returns 0.
    if (!f || count < 0 || (count > 0 && (!text || !indices))) return GDI_ERROR;
    for (int i = 0; i < count; ++i) {
        const FT_UInt glyph = UnicodeGlyph(*f, text[i]);
        // Real indices are capped at 0xFFFE so that none can be mistaken for the 0xFFFF mark.
        // Without the flag a missing character gives 0.
        indices[i] = static_cast<WORD>(glyph ? std::min<FT_UInt>(glyph, 0xFFFE)
                                       : (flags & GGI_MARK_NONEXISTING_GLYPHS) ? 0xFFFF
                                                                               : 0);
    }
    return static_cast<DWORD>(count);
}

DWORD GetFontData(HDC hdc, DWORD table, DWORD offset, PVOID buffer, DWORD cb) {
    DCObject* dc = Enter(hdc, "GetFontData", Hex{table}, offset, cb);
    if (!dc) return GDI_ERROR;
    std::shared_ptr<const Realized> f = FontOf(dc);
    if (!f) return GDI_ERROR;
    // The tag's bytes in memory order are its four characters; FreeType reads them big-endian.
    FT_ULong tag = static_cast<FT_ULong>((table & 0xFF) << 24 | ((table >> 8) & 0xFF) << 16 |
                                         ((table >> 16) & 0xFF) << 8 | (table >> 24));
    FT_ULong length = 0;
    // A zero length with no buffer asks FreeType only for the table's size; tag 0 means the whole
    // font file. An offset equal to the length passes and leaves 0 bytes available.
    if (FT_Load_Sfnt_Table(f->file->face, tag, 0, nullptr, &length) || offset > length) return GDI_ERROR;
    DWORD available = static_cast<DWORD>(length - offset);
    if (!buffer || cb == 0) return available;
    FT_ULong n = std::min<DWORD>(cb, available);
    // FreeType would take a zero length as a size query and put the table's full length in `n`, so
    // this case must return here.
    if (n == 0) return 0;
    if (FT_Load_Sfnt_Table(f->file->face, tag, offset, static_cast<FT_Byte*>(buffer), &n)) return GDI_ERROR;
    return static_cast<DWORD>(n);
}
