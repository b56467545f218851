// Text output: TextOut and ExtTextOut (opaque and clipping rectangles, spacing arrays), with
// the DC's alignment (TA_LEFT/CENTER/RIGHT, TA_TOP/BASELINE/BOTTOM, TA_UPDATECP), background
// mode and colours, character extra and justification, the font's escapement, underline and
// strike-out; metafile records of both calls and their replay.
//
// Glyphs are placed at whole device pixels along the baseline (at 1/64 pixel when rotated) and
// drawn with the text colour whatever the binary raster operation; aliased output paints the
// pixels the rasteriser covers, grey output blends the text colour over the destination.
#include "text.h"

#include "metafile.h"
#include "win32/gdi.h"

#include <cmath>
#include <cstring>

namespace standin::gdi::text {

namespace {

struct Vec {
    double x, y;
};

// One output on a DC: where the baseline starts and which way it runs.
struct Layout {
    Vec origin;           // start of the baseline, device
    Vec along, up;        // unit vectors on the device (y down)
    std::vector<int> pos; // distance of each character's origin from the start; pos[n] = width
};

Region Quad(Vec a, Vec b, Vec c, Vec d, int clipTop, int clipBottom) {
    std::vector<std::vector<Fix>> polys{{ToFix(a.x, a.y), ToFix(b.x, b.y), ToFix(c.x, c.y), ToFix(d.x, d.y)}};
    return ScanPolygons(polys, WINDING, clipTop, clipBottom);
}

Vec At(const Layout& l, double distance, double height) {
    return Vec{l.origin.x + distance * l.along.x + height * l.up.x,
               l.origin.y + distance * l.along.y + height * l.up.y};
}

// The band along the baseline from `top` down to `top - size` (heights above the baseline).
Region Band(const Layout& l, double width, double top, double size, const RECT& clip) {
    return Quad(At(l, 0, top), At(l, width, top), At(l, width, top - size), At(l, 0, top - size), clip.top,
                clip.bottom);
}

// Beyond this many pixels a glyph is rasterised only where the clip shows it.
constexpr int64_t kWholeGlyphPixels = int64_t{1} << 22;
// What one font keeps of its glyphs' coverage before it starts again.
constexpr size_t kCoverBytesPerFont = size_t{8} << 20;

// The pixel box of an outline (y up).
struct PixelBox {
    int left, right, bottom, top;
};

PixelBox BoxOf(Outline& o) {
    FT_BBox box = o.ControlBox();
    return {static_cast<int>(std::floor(box.xMin / 64.0)), static_cast<int>(std::ceil(box.xMax / 64.0)),
            static_cast<int>(std::floor(box.yMin / 64.0)), static_cast<int>(std::ceil(box.yMax / 64.0))};
}

// The glyph's coverage with its origin at (dx, dy) 1/64 pixels from a whole pixel; null when
// nothing is drawn. Moving an outline by whole pixels moves its box by as much and leaves what the
// rasteriser sees unchanged, so one coverage serves every position with the same offset.
std::shared_ptr<const Realized::Cover> CoverOf(const Realized& f, FT_UInt glyph, int dx, int dy) {
    const uint64_t key = (uint64_t{glyph} << 12) | static_cast<uint64_t>(dx << 6 | dy);
    {
        std::lock_guard<std::mutex> lock(f.coversLock);
        auto it = f.covers.find(key);
        if (it != f.covers.end()) return it->second;
    }
    std::shared_ptr<Realized::Cover> c;
    Outline o;
    if (LoadOutline(f, glyph, false, nullptr, o) && !o.Empty()) {
        FT_Outline view = o.View();
        FT_Outline_Translate(&view, dx, dy);
        const PixelBox box = BoxOf(o);
        c = std::make_shared<Realized::Cover>();
        c->left = box.left;
        c->top = box.top;
        c->width = box.right - box.left;
        c->height = box.top - box.bottom;
        // The bitmap covers the whole glyph: the rasterizer's dropout control looks at the pixels
        // beside a thin stem, so a bitmap cut at the clip would set other pixels there, and a part
        // repainted under a closed menu would differ from the glyph drawn whole.
        c->whole = int64_t{c->width} * c->height <= kWholeGlyphPixels;
        if (c->whole && !Rasterize(o, box.left, box.bottom, c->width, c->height, f.gray, c->cover))
            c = nullptr;
    }
    std::lock_guard<std::mutex> lock(f.coversLock);
    const size_t bytes = c ? c->cover.size() + sizeof *c : sizeof c;
    if (f.coverBytes + bytes > kCoverBytesPerFont) {
        f.covers.clear();
        f.coverBytes = 0;
    }
    f.coverBytes += bytes;
    f.covers.emplace(key, c);
    return c;
}

// Paints rows [firstRow, endRow) and columns [firstColumn, endColumn) of a coverage bitmap whose
// pixel (0, 0) is device pixel (rasterLeft, -rasterTop).
void PaintCover(const Realized& f, const uint8_t* cover, int width, int rasterLeft, int rasterTop,
                int firstRow, int endRow, int firstColumn, int endColumn, const Canvas& canvas,
                const Ink& ink, COLORREF textRgb) {
    if (!f.gray) {
        RegionBuilder rows;
        for (int r = firstRow; r < endRow; ++r) {
            const uint8_t* row = cover + static_cast<size_t>(r) * width;
            for (int x = firstColumn; x < endColumn;) {
                if (!row[x]) {
                    ++x;
                    continue;
                }
                int x0 = x;
                while (x < endColumn && row[x])
                    ++x;
                rows.AddSpan(r - rasterTop, rasterLeft + x0, rasterLeft + x);
            }
        }
        canvas.Fill(rows.Finish(), ink);
        return;
    }
    Surface& s = *canvas.surface;
    for (int r = firstRow; r < endRow; ++r)
        for (int x = firstColumn; x < endColumn; ++x) {
            int v = cover[static_cast<size_t>(r) * width + x];
            int dx = rasterLeft + x, dy = r - rasterTop;
            if (!v || !canvas.Visible(dx, dy)) continue;
            int sx = dx + canvas.ox, sy = dy + canvas.oy;
            COLORREF under = s.ColorOf(s.Get(sx, sy));
            auto mix = [&](int fg, int bg) { return (fg * v + bg * (255 - v) + 127) / 255; };
            COLORREF c =
                RGB(mix(GetRValue(textRgb), GetRValue(under)), mix(GetGValue(textRgb), GetGValue(under)),
                    mix(GetBValue(textRgb), GetBValue(under)));
            s.Put(sx, sy, v == 255 ? ink.solid : s.Nearest(c));
        }
}

void DrawGlyph(const Realized& f, FT_UInt glyph, Vec at, const Canvas& canvas, const RECT& clip,
               const Ink& ink, COLORREF textRgb) {
    // Into device space with y up: the origin's device y becomes -y.
    const long tx = std::lround(at.x * 64), ty = std::lround(-at.y * 64);
    const int dx = static_cast<int>(tx & 63), dy = static_cast<int>(ty & 63);
    const long wx = (tx - dx) / 64, wy = (ty - dy) / 64;
    std::shared_ptr<const Realized::Cover> c = CoverOf(f, glyph, dx, dy);
    if (!c) return;
    const PixelBox glyphBox{static_cast<int>(c->left + wx), static_cast<int>(c->left + c->width + wx),
                            static_cast<int>(c->top - c->height + wy), static_cast<int>(c->top + wy)};
    int left = std::max(glyphBox.left, static_cast<int>(clip.left));
    int right = std::min(glyphBox.right, static_cast<int>(clip.right));
    int bottom = std::max(glyphBox.bottom, static_cast<int>(-clip.bottom));
    int top = std::min(glyphBox.top, static_cast<int>(-clip.top));
    if (right <= left || top <= bottom) return;
    if (c->whole) {
        // Bitmap row r is device row r - glyph top, column x device column glyph left + x.
        PaintCover(f, c->cover.data(), c->width, glyphBox.left, glyphBox.top, glyphBox.top - top,
                   glyphBox.top - bottom, left - glyphBox.left, right - glyphBox.left, canvas, ink, textRgb);
        return;
    }
    // Too large to keep whole: only what shows.
    Outline o;
    if (!LoadOutline(f, glyph, false, nullptr, o) || o.Empty()) return;
    FT_Outline view = o.View();
    FT_Outline_Translate(&view, tx, ty);
    std::vector<uint8_t> cover;
    const int width = right - left, height = top - bottom;
    if (!Rasterize(o, left, bottom, width, height, f.gray, cover)) return;
    PaintCover(f, cover.data(), width, left, top, 0, height, 0, width, canvas, ink, textRgb);
}

// Where the characters go: the reference point moved by the alignment.
Layout Place(DCObject* dc, const Realized& f, POINT ref, std::vector<int> pos) {
    const DCState& st = dc->st;
    Layout l;
    double a = f.escapement * M_PI / 1800.0;
    l.along = Vec{std::cos(a), -std::sin(a)};
    l.up = Vec{-std::sin(a), -std::cos(a)};
    POINT p = ToDevice(st, ref.x, ref.y);
    int width = pos.back();
    double shift = 0;
    UINT horizontal = st.textAlign & TA_CENTER;
    if (horizontal == TA_CENTER)
        shift = -(width / 2);
    else if (horizontal == TA_RIGHT)
        shift = -width;
    double lift = 0;
    if ((st.textAlign & TA_BASELINE) == TA_BASELINE)
        lift = 0;
    else if (st.textAlign & TA_BOTTOM)
        lift = f.tm.tmDescent;
    else
        lift = -f.tm.tmAscent;
    l.origin = Vec{p.x + shift * l.along.x + lift * l.up.x, p.y + shift * l.along.y + lift * l.up.y};
    l.pos = std::move(pos);
    return l;
}

// The current position after output: past the text for TA_LEFT, before it for TA_RIGHT.
void UpdatePosition(DCObject* dc, const Layout& l) {
    DCState& st = dc->st;
    UINT horizontal = st.textAlign & TA_CENTER;
    if (horizontal == TA_CENTER) return;
    double sign = horizontal == TA_RIGHT ? -1 : 1;
    int dx = static_cast<int>(std::lround(sign * l.pos.back() * l.along.x));
    int dy = static_cast<int>(std::lround(sign * l.pos.back() * l.along.y));
    int lx = LogicalX(st, dx), ly = LogicalY(st, dy);
    if ((st.vpExt.cx < 0) != (st.winExt.cx < 0)) lx = -lx;
    if ((st.vpExt.cy < 0) != (st.winExt.cy < 0)) ly = -ly;
    st.cur.x += lx;
    st.cur.y += ly;
}

std::vector<int> Positions(DCObject* dc, const Realized& f, const char* s, int n, const INT* dx) {
    std::vector<int> pos(static_cast<size_t>(n) + 1, 0);
    if (dx) {
        int64_t sum = 0;
        for (int i = 0; i < n; ++i) {
            sum += dx[i];
            pos[i + 1] = static_cast<int>(std::lround(DeviceXExact(dc->st, static_cast<double>(sum))));
        }
        return pos;
    }
    std::vector<int> advances = Advances(dc, f, s, n);
    for (int i = 0; i < n; ++i)
        pos[i + 1] = pos[i] + advances[i];
    return pos;
}

} // namespace

std::vector<int> Advances(DCObject* dc, const Realized& f, const char* s, int n) {
    const DCState& st = dc->st;
    std::vector<int> out(static_cast<size_t>(std::max(n, 0)));
    int extra = DeviceX(st, st.charExtra);
    int breakExtra = DeviceX(st, st.breakExtra), breaks = st.breakCount, seen = 0;
    for (int i = 0; i < n; ++i) {
        auto c = static_cast<BYTE>(s[i]);
        int a = f.widths[c] + extra;
        if (breaks > 0 && c == f.tm.tmBreakChar) {
            // The remainder goes one pixel at a time to the first breaks.
            int rest = breakExtra % breaks;
            a += breakExtra / breaks + (seen < std::abs(rest) ? (rest < 0 ? -1 : 1) : 0);
            ++seen;
        }
        out[i] = a;
    }
    return out;
}

bool OutputText(DCObject* dc, int x, int y, UINT options, const RECT* rect, const char* s, int n,
                const INT* dx) {
    std::shared_ptr<const Realized> font = FontOf(dc);
    if (!font || n < 0 || (n > 0 && !s)) return false;
    const Realized& f = *font;
    DCState& st = dc->st;
    POINT ref = (st.textAlign & TA_UPDATECP) ? st.cur : POINT{x, y};
    Layout l = Place(dc, f, ref, Positions(dc, f, s, n, dx));

    Canvas canvas;
    bool visible = PrepareCanvas(dc, canvas);
    canvas.rop2 = R2_COPYPEN - 1;
    RECT deviceRect{};
    if (rect) deviceRect = RectToDevice(st, rect->left, rect->top, rect->right, rect->bottom);
    if (visible && rect && (options & ETO_OPAQUE))
        canvas.Fill(Region::FromRect(deviceRect), SolidInk(PixelFor(dc, *canvas.surface, st.bkColor)));
    Region clipped;
    if (visible && rect && (options & ETO_CLIPPED)) {
        Region r = Region::FromRect(deviceRect);
        r.Offset(canvas.ox, canvas.oy);
        clipped = canvas.clip->Intersect(r);
        canvas.clip = &clipped;
        visible = !clipped.Empty();
    }
    if (visible) {
        RECT box = canvas.clip->Box();
        RECT clip{box.left - canvas.ox, box.top - canvas.oy, box.right - canvas.ox, box.bottom - canvas.oy};
        double width = l.pos.back();
        if (st.bkMode == OPAQUE && n > 0) {
            Region cell = Band(l, width, f.tm.tmAscent, f.tm.tmHeight, clip);
            canvas.Fill(cell, SolidInk(PixelFor(dc, *canvas.surface, st.bkColor)));
        }
        Ink ink = SolidInk(PixelFor(dc, *canvas.surface, st.textColor));
        COLORREF textRgb = PlainColor(dc, st.textColor);
        for (int i = 0; i < n; ++i) {
            Vec at = At(l, l.pos[i], 0);
            if (!f.escapement) at = Vec{std::floor(at.x + 0.5), std::floor(at.y + 0.5)};
            DrawGlyph(f, f.glyphs[static_cast<BYTE>(s[i])], at, canvas, clip, ink, textRgb);
        }
        if (f.underline && n > 0) canvas.Fill(Band(l, width, f.underlineTop, f.underlineSize, clip), ink);
        if (f.strikeOut && n > 0) canvas.Fill(Band(l, width, f.strikeoutTop, f.strikeoutSize, clip), ink);
    }
    if (st.textAlign & TA_UPDATECP) UpdatePosition(dc, l);
    return true;
}

namespace {

// Little-endian words of a record's parameters; reads past the end give 0.
struct Words {
    const uint8_t* p;
    size_t n;
    WORD W(size_t i) const { return i < n ? static_cast<WORD>(p[2 * i] | p[2 * i + 1] << 8) : 0; }
    int S(size_t i) const { return static_cast<int16_t>(W(i)); }
};

} // namespace

void PlayTextRecord(HDC hdc, WORD function, const uint8_t* params, size_t words) {
    Words w{params, words};
    if (function == META_TEXTOUT) {
        size_t count = w.W(0), strWords = (count + 1) / 2;
        if (1 + strWords + 2 > words) return;
        TextOutA(hdc, w.S(2 + strWords), w.S(1 + strWords), reinterpret_cast<const char*>(params + 2),
                 static_cast<int>(count));
        return;
    }
    if (function != META_EXTTEXTOUT || words < 4) return;
    int y = w.S(0), x = w.S(1);
    size_t count = w.W(2);
    UINT options = w.W(3);
    size_t at = 4;
    RECT rect{};
    bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
    if (hasRect) {
        if (words < 8) return;
        rect = RECT{w.S(4), w.S(5), w.S(6), w.S(7)};
        at = 8;
    }
    size_t strWords = (count + 1) / 2;
    if (at + strWords > words) return;
    const char* str = reinterpret_cast<const char*>(params + 2 * at);
    at += strWords;
    std::vector<INT> dx;
    if (count > 0 && at + count <= words)
        for (size_t i = 0; i < count; ++i)
            dx.push_back(w.S(at + i));
    ExtTextOutA(hdc, x, y, options, hasRect ? &rect : nullptr, str, static_cast<UINT>(count),
                dx.empty() ? nullptr : dx.data());
}

} // namespace standin::gdi::text

using namespace standin::gdi;
using namespace standin::gdi::text;

namespace {

void RecordText(DCObject* dc, int x, int y, UINT options, const RECT* rect, const char* s, UINT n,
                const INT* dx, bool extended) {
    std::vector<WORD> w;
    if (!extended) {
        w.push_back(static_cast<WORD>(n));
        PushBytes(w, s, n);
        w.push_back(static_cast<WORD>(y));
        w.push_back(static_cast<WORD>(x));
        dc->recorder->Add(META_TEXTOUT, w);
        return;
    }
    w = {static_cast<WORD>(y), static_cast<WORD>(x), static_cast<WORD>(n), static_cast<WORD>(options)};
    if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
        for (LONG v : {rect->left, rect->top, rect->right, rect->bottom})
            w.push_back(static_cast<WORD>(v));
    } else {
        w[3] = static_cast<WORD>(options & ~(ETO_OPAQUE | ETO_CLIPPED));
    }
    PushBytes(w, s, n);
    if (dx)
        for (UINT i = 0; i < n; ++i)
            w.push_back(static_cast<WORD>(dx[i]));
    dc->recorder->Add(META_EXTTEXTOUT, w);
}

} // namespace

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR s, int n) {
    std::string text = s && n > 0 ? std::string(s, static_cast<size_t>(n)) : std::string();
    DCObject* dc = EnterDraw(hdc, "TextOut", x, y, Str{text.c_str()}, n);
    if (!dc || n < 0 || (n > 0 && !s)) return FALSE;
    if (dc->recorder) {
        RecordText(dc, x, y, 0, nullptr, s, static_cast<UINT>(n), nullptr, false);
        return TRUE;
    }
    if (!Drawable(dc)) return FALSE;
    return OutputText(dc, x, y, 0, nullptr, s, n, nullptr) ? TRUE : FALSE;
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR s, UINT n, const INT* dx) {
    std::string text = s && n > 0 ? std::string(s, n) : std::string();
    std::string spacing;
    for (UINT i = 0; dx && s && i < n && i < 0x10000; ++i) {
        if (i) spacing += ' ';
        spacing += std::to_string(dx[i]);
    }
    DCObject* dc = EnterDraw(hdc, "ExtTextOut", x, y, Hex{options}, rect, Str{text.c_str()}, n,
                             Str{dx ? spacing.c_str() : nullptr});
    if (!dc || (n > 0 && !s) || n > 0x7FFFFFFF) return FALSE;
    if (dc->recorder) {
        RecordText(dc, x, y, options, rect, s, n, dx, true);
        return TRUE;
    }
    if (!Drawable(dc)) return FALSE;
    return OutputText(dc, x, y, options, rect, s, static_cast<int>(n), dx) ? TRUE : FALSE;
}
