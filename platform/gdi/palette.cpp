// Palettes: logical palette objects, selection into DCs, and the system palette of 8-bit
// displays: realisation (foreground palettes take the free entries first and may displace other
// palettes' colours; background palettes only use what is left), static colours, animation and
// UpdateColors. On other displays palettes only supply colours.
#include "detail/raise.h"
#include "dc.h"
#include "metafile.h"
#include "win32/gdi.h"
#include "win32/kernel.h"

#include <algorithm>

using standin::Fail;

namespace standin::gdi {

// The number of static colours at each end of the system palette, not the total: 10 means entries
// 0 to 9 and 246 to 255.
int StaticCount() {
    switch (TheScreen().use) {
    case SYSPAL_NOSTATIC:
        return 1;
    case SYSPAL_NOSTATIC256:
        return 0;
    default:
        return 10;
    }
}

namespace {

// Rebuilds `reservedBy`, where 0 is a free entry, 1 a static one and 2 one held by a realised
// palette. Every 2 is lost, so a caller that wants to keep such claims must save them first.
void MarkStatic(Screen& screen) {
    int n = screen.use == SYSPAL_NOSTATIC ? 1 : screen.use == SYSPAL_NOSTATIC256 ? 0 : 10;
    screen.reservedBy.assign(256, 0);
    for (int i = 0; i < n; ++i)
        screen.reservedBy[i] = screen.reservedBy[255 - i] = 1;
}

bool SameColor(const RGBQUAD& a, const PALETTEENTRY& e) {
    return a.rgbRed == e.peRed && a.rgbGreen == e.peGreen && a.rgbBlue == e.peBlue;
}

// Maps every entry of the palette to a system palette index; returns the entries placed.
UINT Realize(PaletteData& pal, bool foreground) {
    Screen& screen = TheScreen();
    // UpdateColors needs the colours as they were before this realisation to find out what the
    // pixels on screen used to show.
    screen.previousPalette = screen.systemPalette;
    // A foreground palette frees all entries held by palettes, its own earlier ones included.
    // Their colours stay until overwritten, so an entry that already shows the right colour can be
    // reused below.
    if (foreground)
        for (uint8_t& r : screen.reservedBy)
            if (r == 2) r = 0;
    std::vector<bool> takenNow(256, false);
    pal.systemIndex.assign(pal.entries.size(), 0);
    UINT placed = 0;
    for (size_t i = 0; i < pal.entries.size(); ++i) {
        const PALETTEENTRY& e = pal.entries[i];
        if (e.peFlags & PC_EXPLICIT) {
            // An explicit entry names a system palette index in place of a colour, so it is passed
            // through and claims nothing.
            pal.systemIndex[i] = static_cast<uint8_t>(e.peRed);
            continue;
        }
        // A PC_RESERVED entry needs a system entry of its own: if it shared one, animating it
        // would recolour the other users as well.
        bool collapse = !(e.peFlags & (PC_NOCOLLAPSE | PC_RESERVED));
        int found = -1;
        if (collapse) {
            for (int j = 0; j < 256 && found < 0; ++j) {
                // Sharing is allowed with static entries and those claimed in this call, so two
                // equal reds end up on one index. A background palette may also share what other
                // palettes hold, since it does not change those entries.
                bool usable =
                    screen.reservedBy[j] == 1 || takenNow[j] || (!foreground && screen.reservedBy[j] == 2);
                if (usable && SameColor(screen.systemPalette[j], e)) found = j;
            }
        }
        if (found < 0) {
            // A free entry, preferably one that already shows the colour.
            for (int j = 0; j < 256 && found < 0; ++j)
                if (screen.reservedBy[j] == 0 && SameColor(screen.systemPalette[j], e)) found = j;
            for (int j = 0; j < 256 && found < 0; ++j)
                if (screen.reservedBy[j] == 0) found = j;
            if (found >= 0) {
                RGBQUAD q = Quad(e.peRed, e.peGreen, e.peBlue);
                // A free entry that already showed the colour is claimed but not counted, so a
                // result of 0 means that the system palette did not change.
                if (!SameColor(screen.systemPalette[found], e)) ++placed;
                screen.systemPalette[found] = q;
                screen.reservedBy[found] = 2;
                takenNow[found] = true;
            }
        }
        // With no free entry left, the colour is approximated by the nearest of all 256, static
        // ones included. Nothing is claimed, so the entry may belong to another palette.
        if (found < 0)
            found = static_cast<int>(
                NearestIndex(screen.systemPalette.data(), 256, RGB(e.peRed, e.peGreen, e.peBlue)));
        pal.systemIndex[i] = static_cast<uint8_t>(found);
    }
    pal.realized = true;
    return placed;
}

PaletteObject* PaletteFrom(HPALETTE h) {
    return ObjectFrom<PaletteObject>(h);
}

} // namespace

void ResetSystemPalette() {
    ResetSystemPalette(TheScreen());
}

void ResetSystemPalette(Screen& screen) {
    screen.systemPalette = Default8BitTable();
    screen.previousPalette = screen.systemPalette;
    // Must be set before MarkStatic, which reads it to decide how many entries to reserve.
    screen.use = SYSPAL_STATIC;
    MarkStatic(screen);
}

} // namespace standin::gdi

using namespace standin::gdi;

HPALETTE CreatePalette(const LOGPALETTE* lp) {
    if (!lp || lp->palNumEntries == 0) return Fail(ERROR_INVALID_PARAMETER);
    auto pal = std::make_unique<PaletteObject>();
    pal->data = std::make_shared<PaletteData>();
    // The entries are copied, so the caller may free its LOGPALETTE after the call.
    pal->data->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
    return standin::HandleNew<HPALETTE>(std::move(pal));
}

HPALETTE CreateHalftonePalette(HDC) {
    const std::vector<RGBQUAD>& t = Default8BitTable();
    auto pal = std::make_unique<PaletteObject>();
    pal->data = std::make_shared<PaletteData>();
    for (const RGBQUAD& q : t)
        pal->data->entries.push_back(PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
    return standin::HandleNew<HPALETTE>(std::move(pal));
}

UINT GetPaletteEntries(HPALETTE h, UINT first, UINT n, LPPALETTEENTRY out) {
    PaletteObject* pal = PaletteFrom(h);
    if (!pal) return 0;
    const auto& e = pal->data->entries;
    if (!out) return static_cast<UINT>(e.size());
    // Also guards the subtraction below, which is unsigned and would wrap for a `first` beyond the
    // end. With 256 entries, first = 250 and n = 10, six are copied.
    if (first >= e.size()) return 0;
    UINT count = std::min<UINT>(n, static_cast<UINT>(e.size()) - first);
    std::copy_n(e.begin() + first, count, out);
    return count;
}

UINT SetPaletteEntries(HPALETTE h, UINT first, UINT n, const PALETTEENTRY* in) {
    PaletteObject* pal = PaletteFrom(h);
    if (!pal || !in || pal->stock) return 0;
    auto& e = pal->data->entries;
    if (first >= e.size()) return 0;
    UINT count = std::min<UINT>(n, static_cast<UINT>(e.size()) - first);
    std::copy_n(in, count, e.begin() + first);
    // The old mapping no longer matches the colours; clearing this stops AnimatePalette from
    // writing through it until the palette is realised again. DCs that have the palette selected
    // share the data and see the new entries at once.
    pal->data->realized = false;
    return count;
}

BOOL AnimatePalette(HPALETTE h, UINT first, UINT n, const PALETTEENTRY* in) {
    PaletteObject* pal = PaletteFrom(h);
    if (!pal || !in) return FALSE;
    PaletteData& d = *pal->data;
    Screen& screen = TheScreen();
    for (UINT k = 0; k < n && first + k < d.entries.size(); ++k) {
        PALETTEENTRY& e = d.entries[first + k];
        // Only entries marked PC_RESERVED change; the others are skipped without an error, and
        // their place in `in` is passed over too.
        if (!(e.peFlags & PC_RESERVED)) continue;
        e.peRed = in[k].peRed, e.peGreen = in[k].peGreen, e.peBlue = in[k].peBlue;
        if (PaletteDisplay() && d.realized && first + k < d.systemIndex.size()) {
            uint8_t j = d.systemIndex[first + k];
            // Writes only to entries held by a palette, so a static colour is never animated.
            // Pixels with this index change colour without being redrawn.
            if (screen.reservedBy[j] == 2) screen.systemPalette[j] = Quad(e.peRed, e.peGreen, e.peBlue);
        }
    }
    return TRUE;
}

BOOL ResizePalette(HPALETTE h, UINT n) {
    PaletteObject* pal = PaletteFrom(h);
    if (!pal || pal->stock || n == 0) return FALSE;
    // Added entries are black with no flags, and shrinking drops entries from the end.
    pal->data->entries.resize(n, PALETTEENTRY{0, 0, 0, 0});
    pal->data->realized = false;
    return TRUE;
}

UINT GetNearestPaletteIndex(HPALETTE h, COLORREF color) {
    PaletteObject* pal = PaletteFrom(h);
    if (!pal || pal->data->entries.empty()) return CLR_INVALID;
    std::vector<RGBQUAD> quads;
    for (const PALETTEENTRY& e : pal->data->entries)
        quads.push_back(Quad(e.peRed, e.peGreen, e.peBlue));
    // The mask drops the COLORREF's high byte, so a PALETTERGB value is matched by its plain RGB.
    return NearestIndex(quads.data(), quads.size(), color & 0xFFFFFF);
}

HPALETTE SelectPalette(HDC hdc, HPALETTE hpal, BOOL background) {
    DCObject* dc = Enter(hdc, "SelectPalette", hpal, background);
    PaletteObject* pal = PaletteFrom(hpal);
    if (!dc || !pal) return nullptr;
    // Recording comes first, so a failure leaves the DC's palette unchanged.
    if (dc->recorder && !dc->recorder->SelectPalette(hpal)) return nullptr;
    HPALETTE old = dc->st.palette;
    dc->st.palette = hpal;
    // The DC shares ownership of the data, which therefore outlives the palette object if that is
    // deleted while selected. Nothing is realised here; the background flag is kept for
    // RealizePalette.
    dc->st.paletteData = pal->data;
    dc->st.backgroundPalette = background != FALSE;
    return old;
}

UINT RealizePalette(HDC hdc) {
    DCObject* dc = Enter(hdc, "RealizePalette");
    if (!dc) return GDI_ERROR;
    if (dc->recorder) {
        dc->recorder->Add(META_REALIZEPALETTE, {});
        return 0;
    }
    PaletteData& pal = *dc->st.paletteData;
    // The default palette is recognised by its shared data, not its handle, and never claims
    // system entries.
    if (!PaletteDisplay() || dc->st.paletteData == DefaultPaletteData()) return 0;
    return Realize(pal, !dc->st.backgroundPalette);
}

UINT GetSystemPaletteEntries(HDC hdc, UINT first, UINT n, LPPALETTEENTRY out) {
    DCObject* dc = Enter(hdc, "GetSystemPaletteEntries", first, n);
    if (!dc || !PaletteDisplay()) return 0;
    if (!out) return 256;
    const Screen& screen = TheScreen();
    UINT count = 0;
    for (UINT k = 0; k < n && first + k < 256; ++k, ++count) {
        const RGBQUAD& q = screen.systemPalette[first + k];
        out[k] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
    }
    return count;
}

UINT GetSystemPaletteUse(HDC hdc) {
    DCObject* dc = Enter(hdc, "GetSystemPaletteUse");
    if (!dc || !PaletteDisplay()) return SYSPAL_ERROR;
    return TheScreen().use;
}

UINT SetSystemPaletteUse(HDC hdc, UINT use) {
    DCObject* dc = Enter(hdc, "SetSystemPaletteUse", use);
    if (!dc || !PaletteDisplay() || use < SYSPAL_STATIC || use > SYSPAL_NOSTATIC256) return SYSPAL_ERROR;
    Screen& screen = TheScreen();
    UINT old = screen.use;
    screen.use = use;
    // MarkStatic clears the palettes' claims, so they are saved here and put back where the entry
    // is still free. Going from SYSPAL_NOSTATIC to SYSPAL_STATIC, a claim on entry 100 survives,
    // while one on entry 5 gives way to the static colour.
    std::vector<uint8_t> taken = screen.reservedBy;
    MarkStatic(screen);
    for (int j = 0; j < 256; ++j)
        if (taken[j] == 2 && screen.reservedBy[j] == 0) screen.reservedBy[j] = 2;
    if (use == SYSPAL_STATIC) {
        // The twenty fixed colours are split between the two ends: 0 to 9 go to entries 0 to 9,
        // and 10 to 19 to entries 246 to 255.
        const std::vector<RGBQUAD>& fixed = StaticColors();
        for (int k = 0; k < 10; ++k)
            screen.systemPalette[k] = fixed[k], screen.systemPalette[246 + k] = fixed[10 + k];
    }
    return old;
}

int UpdateColors(HDC hdc) {
    DCObject* dc = Enter(hdc, "UpdateColors");
    if (!dc) return FALSE;
    if (!PaletteDisplay() || dc->kind != DCKind::Display) return TRUE;
    Screen& screen = TheScreen();
    Surface& s = *screen.surface;
    std::vector<uint32_t> remap(256);
    // For each index, finds where the colour it used to show is best matched now. If index 40 was
    // red and red now sits at 12, pixels of 40 become 12. Building the table once avoids a
    // nearest-colour search per pixel.
    for (uint32_t v = 0; v < 256; ++v)
        remap[v] = NearestIndex(screen.systemPalette.data(), 256, QuadColor(screen.previousPalette[v]));
    for (const Band& band : dc->EffectiveClip().Bands())
        for (int y = band.top; y < band.bottom; ++y)
            for (const Span& span : band.spans)
                for (int x = span.x0; x < span.x1; ++x)
                    s.Put(x, y, remap[s.Get(x, y)]);
    // The pixels now refer to the current colours, so a second call must start from these and not
    // translate from the old ones again.
    screen.previousPalette = screen.systemPalette;
    return TRUE;
}
