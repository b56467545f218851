// The rasteriser's entries: whether it runs, which faces it renders, its current font on a
// context, glyph outlines under a matrix, and text measured and drawn in black from the fonts'
// outlines (FreeType's rasteriser on whole pixels).
#include "atm-private.h"

#include "win32/module_exports.h"
#include "win32/win32.h"

#include FT_OUTLINE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

using namespace atm;

namespace {

// Entries called from inside one of their own calls (an outline callback) answer busy.
int depth = 0;

// Every early return of an entry lowers the count again through the destructor. An entry must test
// depth before it makes its Busy, or it would find itself busy.
struct Busy {
    Busy() { ++depth; }
    ~Busy() { --depth; }
};

// A glyph point in font units through the matrix: device units, as doubles.
struct Mapper {
    // Held by reference, so the matrix must outlive the Mapper.
    const ATMFixedMatrix& m;
    double perUnit; // 1 / units per em
    // With xx at 30 * 65536, xy at 0 and 1000 units per em, x = 500 gives 15 pixels, plus tx. The
    // translation is in whole device units, so it is added after the 16.16 scaling.
    double X(double x, double y) const { return (m.xx * x + m.xy * y) / 65536.0 * perUnit + m.tx; }
    double Y(double x, double y) const { return (m.yx * x + m.yy * y) / 65536.0 * perUnit + m.ty; }
};

// The clamp keeps the product within 32 bits: 32767 * 65536 fits an ATMFixed, while 40000 * 65536
// would not.
ATMFixed Fixed(double v) {
    return ATMFixed(std::lround(std::clamp(v, -32767.0, 32767.0) * 65536.0));
}

// The state that FreeType hands back to each of the four functions below through their data
// pointer. It turns FreeType's elements into the client's callbacks.
struct OutlineWalk {
    const Mapper& map;
    ATMMoveToProc moveTo;
    ATMLineToProc lineTo;
    ATMCurveToProc curveTo;
    ATMClosePathProc closePath;
    void* user;
    // FreeType reports no end of a contour, so an open one is closed by the next MoveTo, and the
    // last one by ATMGetOutline.
    bool open = false;
    bool refused = false;
    FT_Vector last{};

    // Both coordinates go into each result, since a matrix that slants or rotates makes x depend
    // on y too.
    ATMFixedPoint At(const FT_Vector* v) const {
        return {Fixed(map.X(double(v->x), double(v->y))), Fixed(map.Y(double(v->x), double(v->y)))};
    }
    int Refuse() {
        refused = true;
        return 1; // stops FreeType's walk
    }
};

int MoveTo(const FT_Vector* to, void* data) {
    auto* w = static_cast<OutlineWalk*>(data);
    // The first contour has nothing before it to close. A refused close ends the walk before the
    // new contour is announced.
    if (w->open && !w->closePath(w->user)) return w->Refuse();
    ATMFixedPoint p = w->At(to);
    w->open = true;
    // Kept in font units, not mapped, because ConicTo works out its control points before the
    // matrix is applied.
    w->last = *to;
    return w->moveTo(&p, w->user) ? 0 : w->Refuse();
}

int LineTo(const FT_Vector* to, void* data) {
    auto* w = static_cast<OutlineWalk*>(data);
    ATMFixedPoint p = w->At(to);
    w->last = *to;
    return w->lineTo(&p, w->user) ? 0 : w->Refuse();
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* data) {
    auto* w = static_cast<OutlineWalk*>(data);
    // The client gets pointers to these locals, so they hold only until the callback returns.
    ATMFixedPoint a = w->At(c1), b = w->At(c2), p = w->At(to);
    w->last = *to;
    return w->curveTo(&a, &b, &p, w->user) ? 0 : w->Refuse();
}

// Type 1 outlines are cubic; a quadratic piece is raised to a cubic one.
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* data) {
    auto* w = static_cast<OutlineWalk*>(data);
    // Each cubic control point lies two thirds of the way from an end point to the quadratic one.
    // From 0 over 300 to 600 they fall on 200 and 400. The division is in whole font units and
    // drops the fraction.
    FT_Vector c1 = {w->last.x + 2 * (control->x - w->last.x) / 3,
                    w->last.y + 2 * (control->y - w->last.y) / 3};
    FT_Vector c2 = {to->x + 2 * (control->x - to->x) / 3, to->y + 2 * (control->y - to->y) / 3};
    return CubicTo(&c1, &c2, to, data);
}

// The glyph's outline in font units; false when the font has no such glyph.
bool LoadGlyph(const Type1Font& font, int code) {
    // The loaded outline and its metrics stay in the face's single glyph slot until the next load,
    // and callers read them there. FT_LOAD_NO_SCALE leaves both in font units.
    FT_UInt glyph = GlyphOf(font, code);
    return glyph != 0 && FT_Load_Glyph(font.face, glyph, FT_LOAD_NO_SCALE) == 0 &&
           font.face->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
}

// One character of a text in device pixels (26.6, y down) and where the next one starts.
struct PlacedGlyph {
    // These are copies, because loading the next character overwrites the face's glyph slot.
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours;
};

bool Place(const Type1Font& font, int code, const Mapper& map, double penX, PlacedGlyph& out) {
    if (!LoadGlyph(font, code)) return false;
    const FT_Outline& o = font.face->glyph->outline;
    out.points.resize(o.n_points);
    for (int i = 0; i < o.n_points; i++) {
        // The pen is added in font units, before the matrix, so the text advances along the
        // matrix's own x direction even when that is slanted or rotated.
        double x = double(o.points[i].x) + penX, y = double(o.points[i].y);
        // 26.6 counts 64ths of a pixel, so 12.5 pixels become 800.
        out.points[i] = {FT_Pos(std::lround(map.X(x, y) * 64)), FT_Pos(std::lround(map.Y(x, y) * 64))};
    }
    out.tags.assign(o.tags, o.tags + o.n_points);
    out.contours.assign(o.contours, o.contours + o.n_contours);
    return true;
}

// The result only borrows the glyph's arrays: the glyph must stay alive and its vectors must not
// be resized while the outline is in use.
FT_Outline View(PlacedGlyph& g) {
    FT_Outline o{};
    o.n_points = short(g.points.size());
    o.n_contours = short(g.contours.size());
    o.points = g.points.data();
    o.tags = g.tags.data();
    o.contours = g.contours.data();
    o.flags = FT_OUTLINE_EVEN_ODD_FILL;
    return o;
}

// Paints the glyph's pixels black: FreeType renders y up, so rows are flipped around the box.
void Paint(HDC dc, PlacedGlyph& g, const RECT& box) {
    // The box is that of the whole text, so each glyph gets a bitmap as large as the text.
    int width = box.right - box.left, height = box.bottom - box.top;
    if (width <= 0 || height <= 0) return;
    // This rewrites the glyph's own points, so a glyph can be painted only once. With the bottom
    // at 50, a point at y = 40 pixels becomes 640, which is 10 pixels above the bitmap's lower
    // edge.
    for (FT_Vector& p : g.points)
        p = {p.x - box.left * 64, box.bottom * 64 - p.y};
    // Rows are padded to four bytes: a width of 33 needs two 32-bit units, so 8 bytes.
    int pitch = ((width + 31) / 32) * 4;
    std::vector<unsigned char> bits(size_t(pitch) * height);
    FT_Bitmap bitmap{};
    bitmap.rows = unsigned(height);
    bitmap.width = unsigned(width);
    bitmap.pitch = pitch;
    bitmap.buffer = bits.data();
    bitmap.num_grays = 2;
    bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
    FT_Outline o = View(g);
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    if (!library) return;
    FT_Outline_Get_Bitmap(library, &o, &bitmap);
    FT_Done_FreeType(library);
    // The leftmost pixel is the highest bit, so column 10 is mask 0x20 of byte 1. Clear bits are
    // skipped, which leaves the background as it was.
    for (int row = 0; row < height; row++)
        for (int col = 0; col < width; col++)
            if (bits[size_t(row) * pitch + col / 8] & (0x80 >> (col % 8)))
                SetPixelV(dc, box.left + col, box.top + row, RGB(0, 0, 0));
}

// ATMBBox holds 16-bit values, so 40000 is reported as 32767 instead of wrapping to a negative
// number.
int16_t Clamp16(long v) {
    return int16_t(std::clamp<long>(v, SHRT_MIN, SHRT_MAX));
}

} // namespace

int WINAPI ATMIsUp() {
    return Start() ? 1 : 0;
}

BOOL WINAPI ATMFontAvailable(LPCSTR face, int weight, BYTE italic, BYTE underline, BYTE strikeOut,
                             BOOL* fromOutlines) {
    (void)underline; // drawn by GDI over any face
    (void)strikeOut;
    // FindFont's answer is checked again below: the slant must match and the weight differ by less
    // than 100, so a face of weight 700 serves 601 to 799. No Busy is taken here, so this may be
    // asked from inside a callback.
    const Type1Font* font = FindFont(face, weight, italic != 0);
    // A variant is rendered when the face has it or one near enough to be simulated.
    bool renders = font && font->italic == (italic != 0) && std::abs(font->weight - weight) < 100;
    if (fromOutlines) *fromOutlines = renders;
    return renders;
}

int WINAPI ATMSelectObject(HDC dc, HFONT font, WORD code, HFONT* previous) {
    if (depth) return kATMBusy;
    Busy busy;
    if (!dc || !font || code != kATMSelectForRasterizer) return kATMBadArgument;
    LOGFONTA lf{};
    if (!GetObjectA(font, sizeof lf, &lf)) return kATMBadArgument;
    const Type1Font* type1 = FindFont(lf.lfFaceName, lf.lfWeight, lf.lfItalic != 0);
    if (!type1) return kATMNoFont;
    // The context's current font changes only here, after all the checks, so a failed call leaves
    // the earlier choice in place and does not write previous.
    HFONT before = Select(dc, font, type1);
    if (previous) *previous = before;
    return kATMDone;
}

int WINAPI ATMGetOutline(HDC dc, int code, const ATMFixedMatrix* matrix, ATMMoveToProc moveTo,
                         ATMLineToProc lineTo, ATMCurveToProc curveTo, ATMClosePathProc closePath,
                         void* user) {
    if (depth) return kATMBusy;
    Busy busy;
    if (!moveTo || !lineTo || !curveTo || !closePath) return kATMMissingCallback;
    if (!matrix) return kATMBadArgument;
    const Type1Font* font = SelectedFont(dc);
    if (!font) return kATMNoFont;
    if (!LoadGlyph(*font, code)) return kATMDone; // no outline: no elements
    Mapper map{*matrix, 1.0 / font->face->units_per_EM};
    OutlineWalk walk{map, moveTo, lineTo, curveTo, closePath, user};
    FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    // The return value is not needed, since a client's refusal is recorded in walk.refused.
    FT_Outline_Decompose(&font->face->glyph->outline, &funcs, &walk);
    // Closes the last contour. An outline without points, such as a space, never sets open and so
    // gets no close, and after a refusal the client is not called again.
    if (!walk.refused && walk.open && !closePath(user)) walk.refused = true;
    return walk.refused ? kATMCallbackRefused : kATMDone;
}

int WINAPI ATMBBoxBaseXYShowText(HDC dc, int x, int y, LPCSTR text, int count, const ATMFixedMatrix* matrix,
                                 int draw, ATMBBox* box) {
    if (depth) return kATMBusy;
    Busy busy;
    // A null text is accepted when count is 0.
    if (!matrix || !box || (!text && count > 0) || count < 0) return kATMBadArgument;
    const Type1Font* font = SelectedFont(dc);
    if (!font) return kATMNoFont;
    // A copy, so that adding the origin does not change the caller's matrix.
    ATMFixedMatrix at = *matrix;
    at.tx += x;
    at.ty += y;
    Mapper map{at, 1.0 / font->face->units_per_EM};
    std::vector<PlacedGlyph> glyphs;
    // Starts inside out, so the first glyph's box replaces all four sides.
    FT_BBox all = {LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    double pen = 0;
    for (int i = 0; i < count; i++) {
        PlacedGlyph g;
        if (Place(*font, static_cast<unsigned char>(text[i]), map, pen, g)) {
            // The advance is read from the glyph slot that Place has just filled, so it must come
            // before the next load. A character without a glyph does not move the pen.
            pen += double(font->face->glyph->metrics.horiAdvance);
            // A space moves the pen but has no points to measure or paint.
            if (g.points.empty()) continue;
            FT_Outline o = View(g);
            FT_BBox b;
            // The control box also covers curve control points, so it may be a little larger than
            // the ink but does not cut it.
            FT_Outline_Get_CBox(&o, &b);
            all = {std::min(all.xMin, b.xMin), std::min(all.yMin, b.yMin), std::max(all.xMax, b.xMax),
                   std::max(all.yMax, b.yMax)};
            glyphs.push_back(std::move(g));
        }
    }
    if (glyphs.empty()) {
        *box = {Clamp16(x), Clamp16(y), Clamp16(x), Clamp16(y)};
        return kATMDone;
    }
    // Rounded outwards to whole pixels: a left edge at 650 (10.16 pixels) gives 10, and a right
    // edge there gives 11.
    RECT r = {LONG(std::floor(all.xMin / 64.0)), LONG(std::floor(all.yMin / 64.0)),
              LONG(std::ceil(all.xMax / 64.0)), LONG(std::ceil(all.yMax / 64.0))};
    *box = {Clamp16(r.left), Clamp16(r.top), Clamp16(r.right), Clamp16(r.bottom)};
    // Painting waits until all glyphs are measured, since every glyph is placed in the final box.
    // Measuring and drawing therefore report the same box.
    if (draw)
        for (PlacedGlyph& g : glyphs)
            Paint(dc, g, r);
    return kATMDone;
}

SUITE_EXPORTS_BEGIN
SUITE_EXPORT_ENTRY(ATMIsUp, 0)
SUITE_EXPORT_ENTRY(ATMFontAvailable, 0)
SUITE_EXPORT_ENTRY(ATMSelectObject, 0)
SUITE_EXPORT_ENTRY(ATMGetOutline, 0)
SUITE_EXPORT_ENTRY(ATMBBoxBaseXYShowText, 0)
SUITE_EXPORTS_END
