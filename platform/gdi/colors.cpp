// Colours and inks: COLORREF forms resolved against a DC's palette and a surface's format, and
// the inks of pens and brushes (solid, hatched, pattern bitmaps and DIB patterns) aligned to
// the brush origin.
#include "dc.h"
#include "win32/gdi.h"

namespace standin::gdi {

namespace {

const PaletteData& DCPalette(DCObject* dc) {
    if (dc && dc->st.paletteData) return *dc->st.paletteData;
    return *DefaultPaletteData();
}

COLORREF EntryColor(const PALETTEENTRY& e) {
    return RGB(e.peRed, e.peGreen, e.peBlue);
}

size_t NearestEntry(const PaletteData& pal, COLORREF rgb) {
    std::vector<RGBQUAD> quads;
    quads.reserve(pal.entries.size());
    for (const PALETTEENTRY& e : pal.entries)
        quads.push_back(Quad(e.peRed, e.peGreen, e.peBlue));
    return quads.empty() ? 0 : NearestIndex(quads.data(), quads.size(), rgb);
}

// Nearest static colour of the system palette, as a system palette index.
uint32_t NearestStatic(COLORREF rgb) {
    const Screen& screen = TheScreen();
    uint32_t best = 0;
    long bestDistance = -1;
    for (size_t i = 0; i < screen.systemPalette.size(); ++i) {
        if (screen.reservedBy[i] != 1) continue;
        const RGBQUAD& q = screen.systemPalette[i];
        long dr = q.rgbRed - GetRValue(rgb), dg = q.rgbGreen - GetGValue(rgb),
             db = q.rgbBlue - GetBValue(rgb);
        long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = static_cast<uint32_t>(i);
    }
    return best;
}

} // namespace

COLORREF PlainColor(DCObject* dc, COLORREF color) {
    switch (color >> 24) {
    case 1: {
        const PaletteData& pal = DCPalette(dc);
        size_t i = color & 0xFFFF;
        if (i >= pal.entries.size()) i = 0;
        return pal.entries.empty() ? 0 : EntryColor(pal.entries[i]);
    }
    case 2:
        if (PaletteDisplay()) {
            const PaletteData& pal = DCPalette(dc);
            if (!pal.entries.empty()) return EntryColor(pal.entries[NearestEntry(pal, color & 0xFFFFFF)]);
        }
        return color & 0xFFFFFF;
    default:
        return color & 0xFFFFFF;
    }
}

uint32_t PixelFor(DCObject* dc, const Surface& s, COLORREF color) {
    if (s.systemPalette) {
        const PaletteData& pal = DCPalette(dc);
        int form = static_cast<int>(color >> 24);
        if ((form == 1 || form == 2) && !pal.entries.empty()) {
            size_t i = form == 1 ? (color & 0xFFFF) : NearestEntry(pal, color & 0xFFFFFF);
            if (i >= pal.entries.size()) i = 0;
            if (pal.realized && i < pal.systemIndex.size()) return pal.systemIndex[i];
            return NearestStatic(EntryColor(pal.entries[i]));
        }
        return NearestStatic(color & 0xFFFFFF);
    }
    return s.Nearest(PlainColor(dc, color));
}

Ink SolidInk(uint32_t value) {
    Ink ink;
    ink.solid = value;
    return ink;
}

bool PenIsNull(DCObject* dc) {
    return !dc->st.penData || dc->st.penData->Kind() == PS_NULL;
}

bool BrushIsNull(const BrushData* brush) {
    return !brush || brush->style == BS_NULL;
}

Ink PenInk(DCObject* dc, const Surface& s) {
    if (PenIsNull(dc)) {
        Ink none;
        none.none = true;
        return none;
    }
    return SolidInk(PixelFor(dc, s, dc->st.penData->color));
}

void BrushOrigin(DCObject* dc, int& x, int& y) {
    x = dc->st.brushOrg.x + dc->origin.x;
    y = dc->st.brushOrg.y + dc->origin.y;
}

namespace {

// Rows of the 8x8 hatch cells, bit 7 = leftmost pixel.
const uint8_t kHatch[6][8] = {{0xFF, 0, 0, 0, 0, 0, 0, 0},                       // HS_HORIZONTAL
                              {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // HS_VERTICAL
                              {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // HS_FDIAGONAL
                              {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // HS_BDIAGONAL
                              {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // HS_CROSS
                              {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}}; // HS_DIAGCROSS

void SizePattern(Ink& ink, int w, int h) {
    ink.pw = w;
    ink.ph = h;
    ink.cells.assign(static_cast<size_t>(w) * h, 0);
}

} // namespace

Ink BrushInk(DCObject* dc, const Surface& s, const BrushData* brush) {
    Ink ink;
    if (BrushIsNull(brush)) {
        ink.none = true;
        return ink;
    }
    BrushOrigin(dc, ink.orgX, ink.orgY);
    switch (brush->style) {
    case BS_HATCHED: {
        size_t style = brush->hatch < 6 ? brush->hatch : 0;
        uint32_t fg = PixelFor(dc, s, brush->color), bg = PixelFor(dc, s, dc->st.bkColor);
        bool transparent = dc->st.bkMode == TRANSPARENT;
        SizePattern(ink, 8, 8);
        if (transparent) ink.opaque.assign(64, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool on = (kHatch[style][y] >> (7 - x)) & 1;
                ink.cells[y * 8 + x] = on ? fg : bg;
                if (transparent) ink.opaque[y * 8 + x] = on;
            }
        return ink;
    }
    case BS_PATTERN:
    case BS_PATTERN8X8: {
        const Surface& p = *brush->bitmap;
        SizePattern(ink, p.width, p.height);
        bool raw = p.SameFormat(s);
        uint32_t fg = PixelFor(dc, s, dc->st.textColor), bg = PixelFor(dc, s, dc->st.bkColor);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                uint32_t v = p.Get(x, y);
                uint32_t out;
                if (raw)
                    out = v;
                else if (p.mono)
                    out = v ? bg : fg;
                else
                    out = s.mono ? (p.ColorOf(v) == PlainColor(dc, dc->st.bkColor) ? 1u : 0u)
                                 : s.Nearest(p.ColorOf(v));
                ink.cells[static_cast<size_t>(y) * p.width + x] = out;
            }
        return ink;
    }
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT:
    case BS_DIBPATTERN8X8: {
        const Surface& p = *brush->dib.surface;
        SizePattern(ink, p.width, p.height);
        std::vector<uint32_t> mapped(brush->dib.colors.size());
        for (size_t i = 0; i < mapped.size(); ++i)
            mapped[i] = PixelFor(dc, s, brush->dib.colors[i]);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                uint32_t v = p.Get(x, y);
                uint32_t out = p.Indexed()
                                   ? (v < mapped.size() ? mapped[v] : (mapped.empty() ? 0 : mapped[0]))
                                   : s.Nearest(p.ColorOf(v));
                ink.cells[static_cast<size_t>(y) * p.width + x] = out;
            }
        return ink;
    }
    default:
        return SolidInk(PixelFor(dc, s, brush->color));
    }
}

bool PrepareCanvas(DCObject* dc, Canvas& canvas) {
    Surface* s = dc->Target();
    if (!s) return false;
    canvas.surface = s;
    canvas.clip = &dc->EffectiveClip();
    canvas.ox = dc->origin.x;
    canvas.oy = dc->origin.y;
    canvas.rop2 = Rop2Table(dc->st.rop2);
    return !canvas.clip->Empty();
}

} // namespace standin::gdi

using namespace standin::gdi;

COLORREF GetNearestColor(HDC hdc, COLORREF color) {
    DCObject* dc = Enter(hdc, "GetNearestColor", Hex{color});
    if (!dc) return CLR_INVALID;
    Surface* s = dc->Target();
    if (dc->kind == DCKind::Display || dc->kind == DCKind::Info) s = TheScreen().surface.get();
    if (!s) return PlainColor(dc, color);
    return s->ColorOf(PixelFor(dc, *s, color));
}
