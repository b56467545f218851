// Font manager core: open and close of the font service, questions about installed fonts, the
// 20 realised-font slots (handles and cache at once), widths, metrics and glyph outlines of a
// realised font, drawing runs of characters, and font-request lists.
#include "fontmgr-private.h"

#include "config.h"
#include "loadstr.h"
#include "look3d.h"
#include "zeltaime.h"

#include "win32/win32.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Shared by the whole module and valid while users is above 0: the first open fills it and the
// last close resets the defaults.
struct ModuleState {
    int users = 0;
    // The newest stamp given out by FMTouchSlot; 0 means none yet.
    uint32_t stampCounter = 0;
    // -1 while no default is set; ResolveFontIndex then has nothing to fall back on and fails.
    int defaultIndex = -1;
    uint32_t defaultStyle = 0;
    TransfoMatrix identity = {1, 0, 0, 0, 1, 0};
    Look3dCache look3d = 0; // attached at open, for the dialogs' button bitmaps
};

// Handle h stands for slots[h - 1]. A released slot keeps its request, metrics, widths and
// outlines, so an equal request can take it over until FMEvictSlot clears it.
RealizedFontSlot slots[kSlots];
ModuleState state;

// Turns a handle into its slot, or null for 0, a handle out of range or a slot already released.
// Callers rely on this null as their handle check.
RealizedFontSlot* SlotOf(FontHandle handle) {
    if (handle < 1 || handle > kSlots) return nullptr;
    RealizedFontSlot* s = &slots[handle - 1];
    return (s->flags & kSlotInUse) ? s : nullptr;
}

void FMWarn(UINT textId) {
    std::string text = std::string(LoadStr(textId)).substr(0, 64);
    std::string caption = std::string(LoadStr(25118)).substr(0, 31);
    if (text.empty() || caption.empty()) return;
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_TASKMODAL | MB_ICONEXCLAMATION);
}

// Gives the slot the highest stamp, which makes it the last choice of FMEvictSlot. A slot that is
// already newest keeps its stamp, so repeated touches do not use up the counter.
void FMTouchSlot(int slot) {
    RealizedFontSlot& s = slots[slot];
    // After an open the counter and the stamps are all 0; without the first test the first slot
    // touched would look newest already and stay unstamped.
    if (state.stampCounter != 0 && s.stamp == state.stampCounter) return;
    state.stampCounter++;
    s.stamp = state.stampCounter;
    // At the top of the range the stamps start over: this slot gets 1 and the others 0. The order
    // among the others is lost, but this one still counts as newest.
    if (state.stampCounter == 0xFFFFFFFFu) {
        for (RealizedFontSlot& t : slots)
            t.stamp = 0;
        state.stampCounter = 1;
        s.stamp = 1;
    }
}

// Must run before a slot is cleared with memset, which would lose the handles. Zeroing them lets
// it run twice on the same slot.
void FreeOutlines(RealizedFontSlot& s) {
    for (MemHandle& h : s.outlines)
        if (h) {
            MemFree(h);
            h = 0;
        }
}

// Picks the free slot with the lowest stamp and clears it; on a tie the lower position wins, so
// free stamps 7, 3, 3 give position 1. Returns -1 when all slots are in use. The slot is not
// marked as taken: the caller has to fill it before anything else can evict again.
int FMEvictSlot() {
    int best = -1;
    for (int i = 0; i < kSlots; i++)
        if (!(slots[i].flags & kSlotInUse) && (best < 0 || slots[i].stamp < slots[best].stamp)) best = i;
    if (best < 0) return -1;
    FreeOutlines(slots[best]);
    std::memset(&slots[best], 0, sizeof(RealizedFontSlot));
    return best;
}

// Stores a descriptor in a slot and names it by a negative index, -(i + 1): position 4 becomes -5.
// An equal descriptor gets its earlier index back. The slot is not in use, so a later eviction can
// end the registration. Returns 0 when no slot is free.
int FMRegisterDeviceFont(const LOGFONTA* descriptor) {
    for (int i = 0; i < kSlots; i++)
        if (slots[i].fontIndex == -(i + 1) &&
            std::memcmp(&slots[i].descriptor, descriptor, sizeof(LOGFONTA)) == 0) {
            FMTouchSlot(i);
            return slots[i].fontIndex;
        }
    int i = FMEvictSlot();
    if (i < 0) return 0;
    slots[i].descriptor = *descriptor;
    slots[i].fontIndex = -(i + 1);
    FMTouchSlot(i);
    return slots[i].fontIndex;
}

uint32_t StyleOfDescriptor(const LOGFONTA& lf) {
    uint32_t style = FMWeightToStyle(&lf);
    if (lf.lfUnderline) style |= 1u << 18;
    if (lf.lfStrikeOut) style |= 1u << 24;
    return style;
}

// Small capitals take 8/10 and a raised or lowered position 5/10, one after the other in whole
// numbers: 100 with both becomes 80, then 40. A reduced size stays at least 1. Capitals mode 3 is
// not reduced; its companion, in mode 1, is.
void FMAdjustSize(uint32_t style, int32_t size, int32_t* out) {
    if (FontStyleCapitals(style) == 1) size = std::max(1, size * 8 / 10);
    int position = FontStylePosition(style);
    if (position == 1 || position == 2) size = std::max(1, size * 5 / 10);
    *out = size;
}

// Shift of the baseline in units of the size passed in, positive upward: at size 100, position 1
// gives 50 and position 2 gives -20.
POINT FMComputePositionOffset(uint32_t style, int32_t size) {
    switch (FontStylePosition(style)) {
    case 1:
        return {0, size * 5 / 10};
    case 2:
        return {0, (2 * size) / -10};
    default:
        return {0, 0};
    }
}

// Reads the text metrics once and notes this in the flags. A failed read sets no flag, so the next
// call tries again. The slot's own font is selected for the call because the context may hold
// another.
int FMEnsureMetrics(RealizedFontSlot& s) {
    if (s.flags & kSlotMetrics) return 1;
    if (!s.context) return 0;
    HGDIOBJ old = SelectObject(s.context->dc, s.selected);
    int ok = GetTextMetricsA(s.context->dc, &s.tm) ? 1 : 0;
    if (old) SelectObject(s.context->dc, old);
    if (ok) s.flags |= kSlotMetrics;
    return ok;
}

uint16_t LastChar(const RealizedFontSlot& s) {
    return FMLastChar(s);
}

// Fills widths so that widths[code] belongs to code, hence the offset by first: a font from 32 to
// 255 writes entries 32 to 255 and leaves the rest alone. Codes above 255 are measured one by one
// in SlotWidth. An empty range counts as measured.
int FMEnsureWidths(RealizedFontSlot& s) {
    if (!FMEnsureMetrics(s)) return 0;
    if (s.flags & kSlotWidths) return 1;
    UINT first = s.tm.tmFirstChar, last = std::min<UINT>(s.tm.tmLastChar, 255);
    // Measure with this slot's own font selected: several slots may share one context.
    HGDIOBJ old = SelectObject(s.context->dc, s.selected);
    int ok = first <= last ? CgiGetCharWidths(s.context, first, last, s.widths + first) : 1;
    if (old) SelectObject(s.context->dc, old);
    if (!ok) return 0;
    s.flags |= kSlotWidths;
    return 1;
}

// ASCII letters only. The range test comes first because tolower and isalpha are not defined for
// values beyond a byte.
bool IsLowerLetter(uint16_t code) {
    if (code > 127) return false;
    return std::tolower(code) == code && std::isalpha(code);
}

uint16_t Upper(uint16_t code) {
    return code <= 127 ? uint16_t(std::toupper(code)) : code;
}

// Bytes of 8-bit text above 127 that arrived widened with their sign.
constexpr uint16_t kSignedBytes = 0xFF80;

// A code as a font takes it (see FMCharByte): the byte it stands for, or the code itself (a
// double-byte code, or a Unicode character of its own).
uint16_t ResolveCode(bool symbolFont, uint16_t code) {
    if (code <= 0xFF) return code;
    // 0xFFE9, the byte 0xE9 widened with its sign, comes back as 0xE9.
    if (code >= kSignedBytes) return code & 0xFF;
    // Double-byte codes stay whole. Symbol fonts are left out because code page 1252 does not
    // describe their characters.
    if (!FMIsUnicodeCode(code) || symbolFont) return code;
    const WCHAR wide = code;
    char byte = 0;
    BOOL missing = FALSE;
    // The euro sign 0x20AC becomes 0x80. When Windows had to put in its default character, the
    // code page lacks this one and the code is kept as it came.
    if (WideCharToMultiByte(1252, 0, &wide, 1, &byte, 1, nullptr, &missing) == 1 && !missing)
        return static_cast<unsigned char>(byte);
    return code;
}

// The slot's metrics must be valid.
uint16_t ResolveCode(const RealizedFontSlot& s, uint16_t code) {
    return ResolveCode(s.tm.tmCharSet == SYMBOL_CHARSET, code);
}

// Whether the slot's GDI font has a glyph of its own for a Unicode character.
bool HoldsUnicode(RealizedFontSlot& s, uint16_t code) {
    // Type 1 slots have no Unicode lookup here, so the answer for them is no.
    if (s.technology != 1 || !s.context) return false;
    HGDIOBJ old = SelectObject(s.context->dc, s.selected);
    const WCHAR wide = code;
    WORD index = 0xFFFF;
    // With this flag GDI reports a missing glyph as 0xFFFF instead of the index of the font's
    // substitute glyph.
    const bool held = GetGlyphIndicesW(s.context->dc, &wide, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == 1 &&
                      index != 0xFFFF;
    if (old) SelectObject(s.context->dc, old);
    return held;
}

// Whether the slot's font draws a resolved code: a byte or double-byte code in its range, or a
// Unicode character it has.
bool SlotHolds(RealizedFontSlot& s, uint16_t code) {
    // The first and last character in the metrics are codes of the font's encoding, so they say
    // nothing about a Unicode character; that one is looked up in the font itself.
    if (FMIsUnicodeCode(code)) return HoldsUnicode(s, code);
    return code >= s.tm.tmFirstChar && code <= LastChar(s);
}

// The width of one code in a slot, before the inverse scale.
int32_t SlotWidth(RealizedFontSlot& s, uint16_t code) {
    code = ResolveCode(s, code);
    uint16_t first = s.tm.tmFirstChar;
    if (code >= first && code <= s.tm.tmLastChar && code <= 255) return s.widths[code];
    if (code > 255 && SlotHolds(s, code)) {
        INT w = 0;
        HGDIOBJ old = SelectObject(s.context->dc, s.selected);
        int ok = FMIsUnicodeCode(code) ? CgiGetCharWidthsW(s.context, code, code, &w)
                                       : CgiGetCharWidths(s.context, code, code, &w);
        if (old) SelectObject(s.context->dc, old);
        if (ok) return w;
    }
    // Entry 32 was not measured when the font starts after the blank, so its first character
    // stands in: a font starting at 33 uses widths[33].
    return first > 32 && first <= 255 ? s.widths[first] : s.widths[32];
}

// dc stays null when no screen context could be had. r is the factor by which outlines read from
// it are too small; users multiply by it.
struct ScreenSetup {
    HDC dc = nullptr;
    int saved = 0;
    int r = 1;
};

// A screen context for outlines: sizes above 8000 device units are divided by size/8000 + 1.
ScreenSetup OpenScreen(int32_t deviceSize) {
    ScreenSetup s;
    s.dc = GetDC(nullptr);
    if (!s.dc) return s;
    s.saved = SaveDC(s.dc);
    if (deviceSize >= 8001) {
        // 8001 to 15999 give r = 2, and 20000 gives r = 3.
        int t = deviceSize / 8000;
        SetMapMode(s.dc, MM_ANISOTROPIC);
        // A window r times as large as the viewport makes GDI draw at 1/r of the size asked for.
        SetWindowExtEx(s.dc, 100 * (t + 1), 100 * (t + 1), nullptr);
        SetViewportExtEx(s.dc, 100, 100, nullptr);
        s.r = t + 1;
    } else {
        SetMapMode(s.dc, MM_TEXT);
    }
    return s;
}

void CloseScreen(ScreenSetup& s) {
    if (!s.dc) return;
    // Restoring the saved state also takes the slot's font out of the context, so that the font
    // can be deleted later.
    RestoreDC(s.dc, s.saved);
    ReleaseDC(nullptr, s.dc);
    s.dc = nullptr;
}

// Points of a glyph in world units of the realised size (unrotated), malloc'd.
int FMBuildGlyphOutline(RealizedFontSlot& main, uint16_t code, POINT** points, uint8_t** types, int* count) {
    RealizedFontSlot* s = &main;
    RealizedFontSlot* companion = SlotOf(main.companion);
    // The companion has to be chosen before Upper below, which wipes out the case it depends on.
    if (FontStyleCapitals(main.style) == 3 && IsLowerLetter(code) && companion) s = companion;
    if (FontStyleCapitals(main.style) != 0) code = Upper(code);
    if (!FMEnsureMetrics(*s)) return 0;
    // Resolved against the slot chosen, as the character set of that slot's metrics decides how a
    // code is read.
    code = ResolveCode(*s, code);
    if (!SlotHolds(*s, code)) return 0;
    // The world size in device units before any reduction for style. Zero is refused because the
    // scale below divides by it.
    int32_t device = std::abs(CgiWorldToDeviceDY(s->context, s->worldSize));
    if (device == 0) return 0;
    ScreenSetup screen = OpenScreen(s->deviceSize);
    if (!screen.dc) return 0;
    SelectObject(screen.dc, s->duplicate);
    int ok;
    if (s->technology == 0) {
        // The rasteriser gives the outline at the device size, reduced like the screen.
        TransfoMatrix m = {double(s->deviceSize) / screen.r, 0, 0, 0, double(s->deviceSize) / screen.r, 0};
        ok = FMType1SelectFont(screen.dc, s->duplicate, nullptr) &&
             FMGetType1Outline(screen.dc, code, points, types, count, &m);
    } else {
        ok = FMGetTrueTypeOutline(screen.dc, code, points, types, count);
    }
    CloseScreen(screen);
    if (!ok) return 0;
    // Turns screen units back into world units. With world size 500, device size 10000 and r = 2,
    // the factor is 0.1, so a screen coordinate of 2500 becomes 250. Since device comes from the
    // unreduced size, a glyph of a reduced font stays reduced.
    double a = double(screen.r) * s->worldSize / device;
    // GDI outlines come out turned by the font's escapement, and this turns them back: 90000000
    // gives minus pi/2. Type 1 outlines were asked for with an unrotated matrix above.
    double rot = s->technology == 1 && s->escapement ? -s->escapement * M_PI / 180e6 : 0;
    double cs = std::cos(rot), sn = std::sin(rot);
    // The shift comes from the main slot even when the glyph is the companion's, so small and
    // large capitals share one baseline.
    double dy = std::trunc(main.positionOffset.y * main.scale);
    for (int i = 0; i < *count; i++) {
        double x = (*points)[i].x * a, y = (*points)[i].y * a;
        if (rot != 0) {
            double rx = x * cs - y * sn, ry = x * sn + y * cs;
            x = rx;
            y = ry;
        }
        (*points)[i] = {LONG(std::lround(x)), LONG(std::lround(y + dy))};
    }
    if (*count > 0) (*types)[0] |= 2;
    return 1;
}

// As FMBuildGlyphOutline, but in units of the requested size: with a transform scale of 2 the
// points are halved. Points and types are the caller's to free.
int FMGetGlyphPoints(RealizedFontSlot& s, uint16_t code, POINT** points, uint8_t** types, int* count) {
    if (!FMBuildGlyphOutline(s, code, points, types, count)) return 0;
    if (s.inverseScale != 1.0)
        for (int i = 0; i < *count; i++)
            (*points)[i] = {LONG(std::lround((*points)[i].x * s.inverseScale)),
                            LONG(std::lround((*points)[i].y * s.inverseScale))};
    return 1;
}

// Draws already resolved codes one at a time: the rasteriser's bitmap if it takes the glyph,
// otherwise the GDI outline filled at the device position. Codes the font does not hold are passed
// over, and the first failure ends the loop.
int FMDrawGlyphOutlines(RealizedFontSlot& s, int count, const uint16_t* codes, const POINT* positions) {
    // Starting at 33 at the earliest leaves out the blank and the codes below it.
    uint16_t first = std::max<uint16_t>(s.tm.tmFirstChar, 33), last = LastChar(s);
    ScreenSetup screen = OpenScreen(s.deviceSize);
    if (!screen.dc) return 0;
    SelectObject(screen.dc, s.duplicate);
    TransfoMatrix identity = state.identity;
    int ok = 1;
    for (int i = 0; ok && i < count; i++) {
        if (FMIsUnicodeCode(codes[i]) ? !SlotHolds(s, codes[i]) : codes[i] < first || codes[i] > last)
            continue;
        // Works on a copy, since the caller may draw the same positions again.
        POINT at = positions[i];
        TransfoApply(&at, &s.transform, 1);
        // The program's own rasteriser first; it declines glyphs beyond its limits.
        GlyphKey key{codes[i], s.fontIndex, s.style, {}};
        double size = std::max(s.deviceSize, 1);
        // The matrix enters the key multiplied by the device size, so one glyph at two sizes gives
        // two keys. The translation is left out, so its place on the page makes no difference.
        key.coefficients[0] = s.glyphTransform.a * size;
        key.coefficients[1] = s.glyphTransform.b * size;
        key.coefficients[2] = s.glyphTransform.d * size;
        key.coefficients[3] = s.glyphTransform.e * size;
        struct Source {
            RealizedFontSlot* slot;
            uint16_t code;
        } source{&s, codes[i]};
        GlyphBitmap bitmap;
        // FMRasterizeGlyph gets the outline through this callback. It points to source in this
        // loop pass, so it is good for the duration of the call and no longer.
        auto build = [](void* data, POINT** p, uint8_t** t, int* n) {
            auto* src = static_cast<Source*>(data);
            return FMBuildGlyphOutline(*src->slot, src->code, p, t, n);
        };
        if (FMRasterizeGlyph(s.context, key, &s.glyphTransform, build, &source, &bitmap)) {
            ok = FMBlitGlyphBitmap(s.context, at.x, at.y);
            continue;
        }
        POINT device;
        CgiWorldToDevice(s.context, &at, &device, 1);
        POINT* points = nullptr;
        uint8_t* types = nullptr;
        int n = 0;
        // These points come at 1/r of the size with y upward, while device y runs downward: with r
        // = 2, (100, 300) becomes (200, -600). The font's own escapement has already turned them.
        ok = FMGetTrueTypeOutline(screen.dc, codes[i], &points, &types, &n);
        if (ok && n > 0) {
            for (int k = 0; k < n; k++)
                points[k] = {points[k].x * screen.r, -points[k].y * screen.r};
            ok = FMFillOutline(s.context, device.x, device.y, points, types, n, &identity);
        }
        // Reached on success and failure alike; both pointers start as null, which free accepts.
        std::free(points);
        std::free(types);
    }
    CloseScreen(screen);
    return ok;
}

// Declared early because RealizeCompanion calls it and is in turn called by it.
FontHandle FMRealizeFontEx(CgiContext* context, int* index, uint32_t style, int32_t size,
                           const TransfoMatrix* transform, int32_t angle, int variant,
                           const LOGFONTA* descriptor, int registerOnly, int companionFlag);

// Native text shows the bytes of the font's encoding; characters of their own are drawn from
// their outlines.
int FMDrawGlyphsGdi(RealizedFontSlot& s, int count, const uint16_t* codes, const POINT* positions) {
    COLORREF color = 0;
    bool solid = false;
    if (!FMGetBrushColor(s.context->dc, &color, &solid)) return 0;
    int technology = CgiGetDeviceCaps(s.context, TECHNOLOGY);
    if (technology == 11) technology = 2;
    // Native text needs a solid brush, a slot that allows it, a device size of at most 8000 and a
    // raster device, on printers with black alone. Anything else goes through outlines.
    bool native = solid && (s.flags & kSlotNative) && s.deviceSize <= 8000 &&
                  (technology == DT_RASDISPLAY || (technology == DT_RASPRINTER && color == 0));
    if (!native) return FMDrawGlyphOutlines(s, count, codes, positions);
    // Code and position are pushed under the same test, so the pairs stay aligned in both lists.
    std::vector<uint16_t> bytes, own;
    std::vector<POINT> bytesAt, ownAt;
    for (int i = 0; i < count; i++) {
        const bool unicode = FMIsUnicodeCode(codes[i]);
        (unicode ? own : bytes).push_back(codes[i]);
        (unicode ? ownAt : bytesAt).push_back(positions[i]);
    }
    // Without Unicode characters the run goes out natively in one piece. Otherwise the bytes go
    // natively and the rest as outlines. When native text fails, the last line draws the whole run
    // as outlines.
    if (own.empty()) {
        if (FMDrawNativeText(s, count, codes, positions, color)) return 1;
    } else if (FMDrawNativeText(s, int(bytes.size()), bytes.data(), bytesAt.data(), color)) {
        return FMDrawGlyphOutlines(s, int(own.size()), own.data(), ownAt.data());
    }
    return FMDrawGlyphOutlines(s, count, codes, positions);
}

// Prepares a run for one slot and hands it to the drawing code for its technology. The codes are
// rewritten in place, first to capitals and then to the font's encoding, so the caller's array
// changes.
int FMDrawGlyphRun(RealizedFontSlot& s, int count, uint16_t* codes, const POINT* positions) {
    if (FontStyleCapitals(s.style) != 0)
        for (int i = 0; i < count; i++)
            codes[i] = Upper(codes[i]);
    if (!FMEnsureMetrics(s)) return 0;
    int inside = 0;
    for (int i = 0; i < count; i++) {
        codes[i] = ResolveCode(s, codes[i]);
        inside += SlotHolds(s, codes[i]);
    }
    // Nothing to draw is a success, not an error; this also covers an empty run.
    if (inside == 0) return 1;
    if (s.technology == 0) {
        // The Type 1 rasteriser knows the bytes of its fonts only.
        std::vector<uint16_t> held;
        std::vector<POINT> heldAt;
        for (int i = 0; i < count; i++)
            if (!FMIsUnicodeCode(codes[i])) held.push_back(codes[i]), heldAt.push_back(positions[i]);
        // held has at least one entry: SlotHolds says no to Unicode characters on a Type 1 slot,
        // so whatever was counted in inside is a byte or double-byte code.
        return FMDrawType1Glyphs(s, held.data(), int(held.size()), heldAt.data());
    }
    return FMDrawGlyphsGdi(s, count, codes, positions);
}

// The context's mapping at realisation; a reused slot must have been made under the same one.
struct ContextMapping {
    SIZE windowExt{}, viewportExt{};
    POINT windowOrg{}, viewportOrg{};
};

// Without a context the mapping stays zero; FindReusableSlot does not compare it for display
// fonts.
ContextMapping MappingOf(CgiContext* context) {
    ContextMapping m;
    if (context) {
        CgiGetWindowExt(context, &m.windowExt);
        CgiGetViewportExt(context, &m.viewportExt);
        CgiGetWindowOrg(context, &m.windowOrg);
        CgiGetViewportOrg(context, &m.viewportOrg);
    }
    return m;
}

bool SameMapping(const RealizedFontSlot& s, const ContextMapping& m) {
    return s.windowExt.cx == m.windowExt.cx && s.windowExt.cy == m.windowExt.cy &&
           s.viewportExt.cx == m.viewportExt.cx && s.viewportExt.cy == m.viewportExt.cy &&
           s.windowOrg.x == m.windowOrg.x && s.windowOrg.y == m.windowOrg.y &&
           s.viewportOrg.x == m.viewportOrg.x && s.viewportOrg.y == m.viewportOrg.y;
}

// One realisation as its phases see it.
struct Realization {
    CgiContext* context = nullptr; // the caller's, or null for a display font
    int* index = nullptr;          // in: the asked font; out: the font realised
    uint32_t style = 0;            // capitals mode 3 once a companion exists
    int32_t size = 0;              // requested size, made positive
    TransfoMatrix m{};             // the caller's transform, or the identity
    int32_t angle = 0;             // millionths of a degree, as given
    int variant = 0;
    const LOGFONTA* descriptor = nullptr;
    LOGFONTA deviceDescriptor{}; // the registered descriptor a device-font index stands for
    double scale = 1;
    // The turn found in the transform, in the units of angle; the two are added up as the slot's
    // escapement.
    int32_t rotation = 0;
    bool native = false;
    // Requested size times scale, rounded: 5 at scale 1.5 is 7.5 and becomes 8.
    int32_t worldSize = 0;
    ContextMapping mapping;
    // Owned by this realisation until a slot takes it over; every early return has to go through
    // Abandon.
    FontHandle companion = 0;

    bool NoContext() const { return context == nullptr; }
    // Failure: the companion made for this realisation goes again.
    FontHandle Abandon() {
        // The result is 0, the failed handle, so that callers can return it directly.
        if (companion) FMReleaseFont(companion);
        companion = 0;
        return 0;
    }
};

// Small capitals realise their companion first, at 0.8 of the size; a requested mode 3 is 0.
bool RealizeCompanion(Realization& r, int companionFlag) {
    if (FontStyleCapitals(r.style) == 3) r.style &= ~(3u << 29);
    // The flag marks the inner call for the companion. It ends the recursion there and leaves the
    // companion in mode 1, for which FMAdjustSize takes 8/10.
    if (companionFlag || FontStyleCapitals(r.style) != 1) return true;
    // A copy, because the inner call writes the font it settled on; the main font must start from
    // the index asked for.
    int companionIndex = *r.index;
    r.companion = FMRealizeFontEx(r.context, &companionIndex, r.style, r.size, &r.m, r.angle, r.variant,
                                  r.descriptor, 0, 1);
    if (!r.companion) return false;
    // Mode 3 tells FMAdjustSize to leave the main font at full size, and tells the width and
    // drawing code to look for a companion.
    r.style |= 3u << 29;
    return true;
}

// Size, scale and rotation from the transform; native text only for a rotation with a uniform
// scale.
bool DecomposeTransform(Realization& r) {
    r.size = std::abs(r.size);
    // Size 0 asks for the size that fills 8000 units after the transform: at a scale of 2 the
    // inverse gives 4000, and the world size is again 8000.
    if (r.size == 0) {
        POINT square[2] = {{0, 0}, {8000, 8000}};
        TransfoApplyInverse(square, &r.m, 2);
        r.size = std::min(std::abs(square[1].x - square[0].x), std::abs(square[1].y - square[0].y));
    }
    float decomposed = 0;
    if (TransfoDecompose(&r.m, &r.rotation, &decomposed)) {
        r.scale = decomposed;
        // A negative scale is the same as a half turn: -2 becomes 2 with 180 degrees added.
        if (r.scale < 0) {
            r.scale = -r.scale;
            r.rotation += 180000000;
        }
        r.native = true;
    } else {
        // Skewed or unevenly scaled text has no single scale. The largest one sets the size, and
        // the glyph transform carries the rest of the shape.
        r.scale = TransfoMaxScale(&r.m);
        r.rotation = 0;
        r.native = false;
    }
    // A damaged matrix (NaN, or a scale past any size a font can take) realises nothing.
    double worldSize = std::trunc(r.size * double(r.scale) + 0.5);
    // The tests are written as negations because each comparison with NaN is false, so NaN ends
    // here too.
    if (!(r.scale > 0) || !(worldSize <= INT32_MAX)) return false;
    r.worldSize = int32_t(worldSize);
    return true;
}

// A device-font index takes its registered descriptor; it, and an index that is not an
// available installed font, realise the default font with the style fitted to it.
bool ResolveFontIndex(Realization& r) {
    int& index = *r.index;
    if (!r.descriptor && index >= -kSlots && index <= -1) {
        for (int i = 0; i < kSlots; i++)
            if (slots[i].fontIndex == index) {
                // Copied, not pointed to: the slot that holds the registration may be evicted
                // further on in this same realisation.
                r.deviceDescriptor = slots[i].descriptor;
                r.descriptor = &r.deviceDescriptor;
                // Makes the registration the newest slot, so FMEvictSlot takes it only when no
                // other slot is free.
                FMTouchSlot(i);
                break;
            }
        index = state.defaultIndex;
        // The device font's own weight sits in its descriptor; the style gets the default font's
        // weight instead, then is fitted to that font.
        r.style = (r.style & ~kFontWeightMask) | (state.defaultStyle & kFontWeightMask);
        FMFitStyle(index, &r.style);
    } else if (!FMIsValidFontIndex(index) || !FMIsFontAvailable(index)) {
        index = state.defaultIndex;
        FMFitStyle(index, &r.style);
    }
    // Fails when there is no default font either, since the index is then -1.
    return FMIsValidFontIndex(index) != 0;
}

// The first slot holding an equal realisation (same request, transform without translation and,
// on a caller's context, a free slot made under the same mapping); -1 when none.
int FindReusableSlot(const Realization& r) {
    TransfoMatrix bare = r.m;
    // Translation does not affect the glyphs; whoever reuses the slot stores its own.
    bare.c = bare.f = 0;
    uint32_t fittedStyle = r.style;
    // FillNewSlot stores a fitted style unless there is a descriptor, so the style must be brought
    // into the same form or equal requests would not match.
    if (!r.descriptor) FMFitStyle(*r.index, &fittedStyle);
    // Reduced like the stored angle, so a request turned by one full turn more finds the same
    // slot.
    int32_t angle = r.angle % kFullTurn;
    for (int i = 0; i < kSlots; i++) {
        const RealizedFontSlot& s = slots[i];
        // A slot in use can be shared by display fonts only; on a caller's context each handle
        // needs a slot to itself.
        if ((s.flags & kSlotInUse) && !r.NoContext()) continue;
        if (bool(s.flags & kSlotDescriptor) != (r.descriptor != nullptr)) continue;
        if (r.descriptor && std::memcmp(&s.descriptor, r.descriptor, sizeof(LOGFONTA)) != 0) continue;
        if (s.fontIndex != *r.index || s.style != fittedStyle || s.worldSize != r.worldSize ||
            s.angle != angle || bool(s.flags & kSlotVariant) != (r.variant != 0))
            continue;
        TransfoMatrix t = s.transform;
        t.c = t.f = 0;
        // Compared bit by bit. 0 and -0 differ, which costs no more than a new slot.
        if (std::memcmp(&t, &bare, sizeof t) != 0) continue;
        if (r.NoContext() ? !(s.flags & kSlotDisplay) : !SameMapping(s, r.mapping)) continue;
        return i;
    }
    return -1;
}

// One more user of a display font already in use; the request's companion is the slot's own.
FontHandle ShareDisplaySlot(Realization& r, int slot) {
    RealizedFontSlot& s = slots[slot];
    // The slot already has a companion if its style calls for one, so the one made for this
    // request is given back.
    r.Abandon();
    s.transform.c = r.m.c;
    s.transform.f = r.m.f;
    // Balanced by FMReleaseFont, which lowers the count and frees the fonts with the last user.
    s.refCount++;
    return slot + 1;
}

// The context the font is made on: the caller's, or a display information context whose
// mapping divides large sizes by world size / 8000 + 1.
CgiContext* TargetContext(const Realization& r) {
    // A context made here belongs to the slot: FMRealizeFontEx deletes it on failure,
    // FMReleaseFont with the last user. The caller's context is not deleted by either.
    if (!r.NoContext()) return r.context;
    CgiContext* target = CgiCreateInfoContext("DISPLAY", nullptr, nullptr, nullptr);
    if (!target) return nullptr;
    SIZE ext;
    CgiGetWindowExt(target, &ext);
    // World size 20000 gives k = 3, so the window grows threefold and the font is made at about a
    // third of its size.
    int32_t k = r.worldSize / 8000 + 1;
    CgiSetMapMode(target, MM_ANISOTROPIC);
    CgiSetWindowExt(target, ext.cx * k, ext.cy * k, nullptr);
    return target;
}

// A new slot takes the whole request; widths are measured again.
void FillNewSlot(RealizedFontSlot& s, Realization& r, int32_t deviceSize) {
    if (r.descriptor) {
        s.flags |= kSlotDescriptor;
        s.descriptor = *r.descriptor;
    } else {
        std::memset(&s.descriptor, 0, sizeof s.descriptor);
        // Has to come before the offset, the size and s.style below, which all use the fitted
        // style.
        FMFitStyle(*r.index, &r.style);
    }
    // Rotation first, then the caller's transform, with translation and scale taken out again.
    // What is left is the shape alone: no angle and a plain scale of 2 give the identity. The size
    // comes back in through deviceSize.
    TransfoMatrix g;
    TransfoIdentity(&g);
    TransfoRotate(&g, r.angle);
    TransfoConcat(&g, &r.m);
    g.c = g.f = 0;
    TransfoScaleAbout(&g, 1 / r.scale, 1 / r.scale, 0, 0);
    s.glyphTransform = g;
    // Computed from the full requested size, not the reduced one.
    s.positionOffset = FMComputePositionOffset(r.style, r.size);
    FMAdjustSize(r.style, deviceSize, &deviceSize);
    s.flags = (s.flags & ~(kSlotWidths | 0x10u | 0x40u | kSlotNative | kSlotVariant)) |
              (r.native ? kSlotNative : 0) | (r.variant ? kSlotVariant : 0);
    s.fontIndex = *r.index;
    s.style = r.style;
    s.deviceSize = deviceSize;
    s.transform = r.m;
    s.scale = r.scale;
    s.inverseScale = 1 / r.scale;
    s.angle = r.angle % kFullTurn;
    // Added in 64 bits, since two large angles could overflow 32.
    s.escapement = int32_t((int64_t(r.rotation) + r.angle) % kFullTurn);
    s.worldSize = r.worldSize;
    s.requestedSize = r.size;
}

// The slot's GDI fonts on the target, selected there, and its text metrics when not yet read.
// On failure what was made is deleted again.
bool CreateSlotFonts(RealizedFontSlot& s, const RealizedFontSlot& before, const Realization& r,
                     CgiContext* target, bool isNew) {
    FontInfo info;
    bool ok = FMGetFontInfo(*r.index, &info) != 0;
    if (ok) {
        s.context = target;
        // A reused slot keeps the technology it was made with.
        if (isNew) s.technology = info.technology;
        ok = s.technology == 0 || s.technology == 1;
    }
    HGDIOBJ previous = nullptr;
    if (ok) {
        // SelectObject hands back what it replaces, so putting in the system font reveals the
        // context's former font, which FMReleaseFont puts back.
        previous = SelectObject(target->dc, GetStockObject(SYSTEM_FONT));
        s.previous = HFONT(previous);
        s.duplicate = s.unitFont = nullptr;
        ok = FMCreateGdiFonts(target, *r.index, s.style, s.deviceSize, s.escapement, &s.duplicate,
                              s.technology == 0 ? &s.unitFont : nullptr,
                              (s.flags & kSlotDescriptor) ? &s.descriptor : nullptr) != 0;
    }
    if (ok) {
        // The new font is found the same way: it is swapped out to learn its handle, then selected
        // again.
        HGDIOBJ realised = SelectObject(target->dc, GetStockObject(SYSTEM_FONT));
        s.selected = HFONT(realised);
        SelectObject(target->dc, realised);
        // A reused slot still has its metrics and cell extent from before.
        if (!(s.flags & kSlotMetrics)) {
            ok = GetTextMetricsA(target->dc, &s.tm) != 0;
            if (ok) {
                s.flags |= kSlotMetrics;
                // The diagonal of the largest character cell in world units: 12 high and 5 wide
                // gives 13.
                s.cellExtent =
                    int32_t(std::trunc(std::hypot(double(CgiDeviceToWorldDY(target, s.tm.tmHeight)),
                                                  double(CgiDeviceToWorldDX(target, s.tm.tmMaxCharWidth)))));
            }
        }
    }
    if (ok) return true;
    // The new font must leave the context before it can be deleted. If none had been selected, the
    // system font comes back here, and that stock object is left alone.
    if (previous) {
        HGDIOBJ realised = SelectObject(target->dc, previous);
        if (realised && realised != GetStockObject(SYSTEM_FONT)) DeleteObject(realised);
    }
    // After an early failure these fields may still hold what the slot had before; comparing with
    // before keeps such handles from being deleted.
    if (s.duplicate && s.duplicate != before.duplicate) DeleteObject(s.duplicate);
    if (s.unitFont && s.unitFont != before.unitFont) DeleteObject(s.unitFont);
    return false;
}

// Runs the phases in order: companion, size and scale, font index, slot, context, GDI fonts.
// Returns the slot's position plus 1, or 0 after undoing what it made. The font settled on is
// written to index.
FontHandle FMRealizeFontEx(CgiContext* context, int* index, uint32_t style, int32_t size,
                           const TransfoMatrix* transform, int32_t angle, int variant,
                           const LOGFONTA* descriptor, int registerOnly, int companionFlag) {
    Realization r;
    r.context = context;
    r.index = index;
    r.style = style;
    r.size = size;
    r.m = transform ? *transform : state.identity;
    r.angle = angle;
    r.variant = variant;
    r.descriptor = descriptor;
    if (!RealizeCompanion(r, companionFlag)) return 0;
    if (!DecomposeTransform(r)) return r.Abandon();
    // A registration reports through index and returns 0 even when it worked.
    if (registerOnly) {
        if (r.descriptor) *index = FMRegisterDeviceFont(r.descriptor);
        return r.Abandon();
    }
    if (!ResolveFontIndex(r)) return r.Abandon();
    r.mapping = MappingOf(context);

    int slot = FindReusableSlot(r);
    bool isNew = slot < 0;
    // The search comes first because eviction wipes the slot it picks. The companion is in use by
    // now, so it cannot be the one evicted.
    if (isNew && (slot = FMEvictSlot()) < 0) return r.Abandon();
    RealizedFontSlot& s = slots[slot];
    if (!isNew && r.NoContext() && (s.flags & kSlotInUse)) return ShareDisplaySlot(r, slot);

    // Taken after the eviction, so a new slot that fails goes back to its cleared state, while a
    // reused one stays available as a cache entry.
    RealizedFontSlot before = s; // what a failure puts back
    if (isNew) {
        s.flags = r.NoContext() ? kSlotDisplay : 0;
        if (context) {
            s.windowExt = r.mapping.windowExt;
            s.viewportExt = r.mapping.viewportExt;
            s.windowOrg = r.mapping.windowOrg;
            s.viewportOrg = r.mapping.viewportOrg;
        }
    }
    CgiContext* target = TargetContext(r);
    if (!target) {
        s = before;
        return r.Abandon();
    }
    // At least 1, as tiny sizes would round to 0, and at most 32767.
    int32_t deviceSize = std::clamp(std::abs(CgiWorldToDeviceDY(target, r.worldSize)), 1, 0x7FFF);
    if (isNew) {
        FillNewSlot(s, r, deviceSize);
    } else {
        s.transform.c = r.m.c;
        s.transform.f = r.m.f;
    }
    // Release gave the companion back: this use has its own.
    s.companion = r.companion;
    if (!CreateSlotFonts(s, before, r, target, isNew)) {
        if (target != context) CgiDeleteContext(target);
        s = before;
        return r.Abandon();
    }
    // The slot is marked in use last. Until then no handle reaches it, and a failure leaves it
    // free.
    s.refCount = 1;
    s.flags |= kSlotInUse;
    return slot + 1;
}

} // namespace

RealizedFontSlot* FMSlotOf(FontHandle handle) {
    return SlotOf(handle);
}

bool FMIsUnicodeCode(UINT code) {
    // The high byte decides, by the system's code page: 0x8140 is a double-byte code where 0x81 is
    // a lead byte and a Unicode character elsewhere.
    return code > 0xFF && code <= 0xFFFF && !IsDBCSLeadByte(BYTE(code >> 8));
}

uint16_t FMLastChar(const RealizedFontSlot& s) {
    int farEast = ImeGetCharset();
    // A font in the input method's character set takes double-byte codes, which its one-byte last
    // character cannot express.
    return farEast != 0 && s.tm.tmCharSet == farEast ? 0xFCFC : s.tm.tmLastChar;
}

// Reads the brush by swapping it out and back. solid also requires that the device shows the
// colour exactly, so a colour it can only approximate does not count.
int FMGetBrushColor(HDC dc, COLORREF* color, bool* solid) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    if (!old) return 0;
    LOGBRUSH lb{};
    int ok = GetObjectA(old, sizeof lb, &lb) ? 1 : 0;
    SelectObject(dc, old);
    if (!ok) return 0;
    *color = lb.lbColor;
    *solid = lb.lbStyle == BS_SOLID && GetNearestColor(dc, lb.lbColor) == lb.lbColor;
    return 1;
}

int FMDrawNativeText(RealizedFontSlot& s, int count, const uint16_t* codes, const POINT* positions,
                     COLORREF color) {
    CgiContext* c = s.context;
    // The background mode, colour, font and alignment set below are undone by CgiRestore, which
    // also runs after a failure.
    int level = CgiSave(c);
    SetBkMode(c->dc, TRANSPARENT);
    SetTextColor(c->dc, color);
    SelectObject(c->dc, s.selected);
    // Cut to whole units in the same way as the shift in FMBuildGlyphOutline.
    POINT offset = {LONG(std::trunc(s.positionOffset.x * s.scale)),
                    LONG(std::trunc(s.positionOffset.y * s.scale))};
    // The offset counts upward. Where world and device y run in the same direction, raising the
    // text means a smaller y.
    if ((c->worldExt.cy > 0) == (c->deviceExt.cy > 0)) offset.y = -offset.y;
    {
        TransfoMatrix g = s.glyphTransform;
        TransfoApply(&offset, &g, 1);
    }
    SetTextAlign(c->dc, TA_BASELINE);
    uint16_t first = s.tm.tmFirstChar, last = LastChar(s);
    char bytes[100];
    POINT where[100];
    int n = 0;
    bool ok = true;
    // Sends the collected bytes as one text call and empties the buffer. It transforms where in
    // place, so those entries must not be compared with new positions afterwards; n = 0 sees to
    // that.
    auto output = [&]() {
        if (n == 0) return true;
        TransfoApply(where, &s.transform, n);
        POINT start = {where[0].x + offset.x, where[0].y + offset.y};
        POINT device[100];
        CgiWorldToDevice(c, where, device, n);
        INT spacing[100] = {};
        int given = 0;
        // The advances come from the device positions: x at 10, 17 and 25 gives 7 and 8, and the
        // last stays 0. For turned text the distance is measured from the first character, less
        // what was already given, so rounding does not add up.
        for (int i = 0; i + 1 < n; i++) {
            if (s.escapement == 0) {
                spacing[i] = device[i + 1].x - device[i].x;
            } else {
                double dx = device[i + 1].x - device[0].x, dy = device[i + 1].y - device[0].y;
                spacing[i] = int(std::trunc(std::hypot(dx, dy))) - given;
            }
            given += spacing[i];
        }
        bool done = CgiExtTextOut(c, start.x, start.y, 0, nullptr, bytes, n, spacing) != 0;
        n = 0;
        return done;
    };
    for (int i = 0; ok && i < count; i++) {
        if (codes[i] < first || codes[i] > last) continue;
        // A run has one baseline and no rotation, so a new y or a turned font starts another. The
        // limit of 99 leaves room for a double-byte character: with 98 bytes stored, two more just
        // fill the arrays.
        if (n > 0 && (positions[i].y != where[n - 1].y || n >= 99 || s.escapement != 0)) ok = output();
        if (!ok) break;
        char mb[3];
        FMWideToMultiByte(&codes[i], mb, 1);
        // Both bytes of a double-byte character get the same position, so the first advances by 0.
        // Code 0 yields no byte.
        for (int k = 0; mb[k] && k < 2; k++) {
            bytes[n] = mb[k];
            where[n] = positions[i];
            n++;
        }
    }
    if (ok) ok = output();
    CgiRestore(c, level);
    return ok ? 1 : 0;
}

// --- service --------------------------------------------------------------------------------

int FMOpen() {
    // The context serves the enumeration of fonts and is given back at once, whatever the result.
    CgiContext* screen = CgiGetWindowContext(nullptr);
    int ok = FMOpenOnContext(screen, 0);
    if (screen) CgiReleaseWindowContext(nullptr, screen);
    return ok;
}

// Counts users; just the first open does the work, so the context and deviceFonts of later calls
// have no effect. A failed first open brings the count back to 0, directly or through FMClose.
int FMOpenOnContext(CgiContext* context, int deviceFonts) {
    state.users++;
    if (state.users > 1) return 1;
    state.stampCounter = 0;
    if (!MemInit()) {
        state.users--;
        return 0;
    }
    char folder[261] = {};
    ConfigGetFontsDir(folder, sizeof folder);
    size_t n = std::strlen(folder);
    if (n > 0 && folder[n - 1] == '\\') folder[n - 1] = 0;
    if (GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES) {
        std::string text = LoadStr(25121), caption = LoadStr(25118);
        MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_TASKMODAL | MB_ICONINFORMATION);
    }
    // Cleared before the enumeration, so that no slot from an earlier session can match a request.
    std::memset(slots, 0, sizeof slots);
    state.identity = {1, 0, 0, 0, 1, 0};
    FMTableReset();
    bool good = false;
    if (context) good = FMEnumGdiFonts(context->dc, deviceFonts, 0) && FMEnumType1Fonts();
    if (FMGetTextFontCount() == 0) {
        FMWarn(25119);
        FMClose();
        return 0;
    }
    state.defaultIndex = -1;
    bool found = false;
    // Text fonts are tried in the first pass and symbol fonts in the second. The first font that
    // has the fitted style becomes the default.
    for (int pass = 0; pass < 2 && !found; pass++)
        for (int i = 0; i < FMGetFontCount() && !found; i++) {
            if (FMIsSymbolFont(i) != pass) continue;
            uint32_t style = kFontStyleNormal;
            FMFitStyle(i, &style);
            found = FMSetDefaultFont(i, style) != 0;
        }
    // The open goes on without a default font; requests that would need it fail later.
    if (!found) FMWarn(25120);
    FMGlyphCacheInit();
    state.look3d = Look3dInit(LibResourceModule);
    FMSetWidthMode(1);
    if (!good) {
        FMClose();
        return 0;
    }
    return 1;
}

// Returns 0 when the service was not open and 1 while others still use it. The last user tears
// everything down, and handles still held mean nothing afterwards.
int FMClose() {
    if (state.users == 0) return 0;
    if (--state.users > 0) return 1;
    int result = 1;
    if (FMGetFontCount() > 0) {
        if (!FMTableFree()) result = 0;
        // The outlines must go first, as clearing the slots loses their handles.
        for (RealizedFontSlot& s : slots)
            FreeOutlines(s);
        std::memset(slots, 0, sizeof slots);
        FMMapDbClose();
    }
    FMGlyphCacheFree();
    // Never having reached the outside rasteriser is no failure of the close.
    int stop = FMType1Stop();
    if (stop == -227) result = 0;
    state.defaultIndex = -1;
    state.defaultStyle = 0;
    if (state.look3d) Look3dTerm(state.look3d);
    state.look3d = 0;
    // Last, because the steps above still free memory blocks.
    MemTerm();
    return result;
}

// --- installed fonts ------------------------------------------------------------------------

int FMEnumFonts(FontEnumProc callback, void* userData, int symbols) {
    if (!callback) return 0;
    for (int i = 0; i < FMGetFontCount(); i++) {
        FontInfo info;
        if (!FMTableGetInfo(i, &info)) return 0;
        if (!(info.flags & (symbols ? kFontInfoSymbol : kFontInfoText))) continue;
        // A callback that returns 0 ends the enumeration, which still counts as a success.
        if (!callback(&info, userData)) break;
    }
    return 1;
}

// Answers for device fonts as well: -5 looks for the slot registered under that index and builds
// the record from its descriptor, with technology 1 so that GDI makes the font. An index whose
// registration is gone gives 0.
int FMGetFontInfo(int index, FontInfo* info) {
    if (!info) return 0;
    if (index >= -kSlots && index <= -1) {
        for (const RealizedFontSlot& s : slots) {
            if (s.fontIndex != index) continue;
            std::memset(info, 0, sizeof *info);
            lstrcpynA(info->faceName, s.descriptor.lfFaceName, 32);
            info->index = index;
            info->styles = StyleOfDescriptor(s.descriptor);
            info->technology = 1;
            info->flags = kFontInfoAvailable;
            return 1;
        }
        return 0;
    }
    return FMTableGetInfo(index, info);
}

// Compares the exact face name, case included. When it is missing, info describes the default font
// and the call can still succeed, so callers have to look at notFound to tell the cases apart.
int FMFindFont(const char* name, FontInfo* info, int* notFound) {
    if (!name || !info) return 0;
    for (int i = 0; i < FMGetFontCount(); i++) {
        const InstalledFont* e = FMTableEntry(i);
        if (std::strncmp(e->faceName, name, 32) == 0) {
            if (notFound) *notFound = 0;
            return FMTableGetInfo(i, info);
        }
    }
    if (notFound) *notFound = 1;
    return FMTableGetInfo(state.defaultIndex, info);
}

int FMStyleTextId(uint32_t style) {
    uint32_t bits = style & kFontWeightMask;
    // No weight bit, or more than one, has no name of its own. This also keeps 0 from
    // __builtin_ctz, which is undefined for it.
    if (bits == 0 || (bits & (bits - 1))) return 25104;
    // The text numbers follow the bits: bit 3 alone gives 25101.
    return 25098 + __builtin_ctz(bits);
}

int FMGetFontNames(int index, uint32_t style, char* face, int faceSize, char* psName, int psSize,
                   int* resident) {
    FontInfo info;
    if (!FMGetFontInfo(index, &info)) return 0;
    if (face && faceSize > 0) {
        std::strncpy(face, info.faceName, faceSize - 1);
        face[faceSize - 1] = 0;
    }
    if (psName && psSize > 0) psName[0] = 0;
    if (resident) *resident = 0;
    // Without a wish for PostScript data the configuration is not read.
    if (!psName && !resident) return 1;
    std::string full = std::string(info.faceName) + LoadStr(FMStyleTextId(style));
    full.resize(std::min<size_t>(full.size(), 127));
    char entry[81] = {};
    // No entry is not an error: the name stays empty and resident 0.
    if (ConfigGetPSResidentFont(full.c_str(), entry, sizeof entry) <= 0) return 1;
    const char* separators = "\t, ";
    char* rest = nullptr;
    char* first = strtok_r(entry, separators, &rest);
    if (!first) return 1;
    if (psName && psSize > 0) {
        std::strncpy(psName, first, psSize - 1);
        psName[psSize - 1] = 0;
    }
    char* second = strtok_r(nullptr, separators, &rest);
    // The entry holds a name and an optional flag. A name alone counts as resident; a second word
    // of 0 says it is not.
    if (resident) *resident = second ? (std::atoi(std::string(second).substr(0, 7).c_str()) != 0) : 1;
    return 1;
}

// Gives the size as FMRealizeFontEx would scale it, rounded and without sign: -10 at scale 1.5 is
// 15.
int32_t FMScaleSize(int32_t size, const TransfoMatrix* transform) {
    if (size == 0) return 0;
    double scale = 1;
    if (transform) {
        int32_t angle;
        float s;
        scale = TransfoDecompose(transform, &angle, &s) ? std::fabs(s) : TransfoMaxScale(transform);
    }
    // A damaged or extreme matrix must not turn into an undefined conversion.
    double scaled = std::trunc(std::abs(double(size)) * scale + 0.5);
    // False for NaN as well, which therefore gives 0.
    if (!(scaled >= 0)) return 0;
    if (scaled >= double(INT32_MAX)) return INT32_MAX;
    return int32_t(scaled);
}

int FMGetFontStyles(int index, uint32_t* styles) {
    return FMTableGetStyles(index, styles);
}

int FMGetDefaultFont(int* index, uint32_t* style) {
    if (index) *index = state.defaultIndex;
    if (style) *style = state.defaultStyle;
    return 1;
}

// The style must share a weight bit with those the font has. A refusal leaves the earlier default
// in place.
int FMSetDefaultFont(int index, uint32_t style) {
    uint32_t available = 0;
    if (!FMTableGetStyles(index, &available)) return 0;
    if (!(style & available & kFontWeightMask)) return 0;
    state.defaultIndex = index;
    state.defaultStyle = style;
    return 1;
}

// --- realised fonts -------------------------------------------------------------------------

FontHandle FMRealizeFont(CgiContext* context, int index, uint32_t style, int32_t size,
                         const TransfoMatrix* transform, int32_t angle, int variant) {
    // index is a copy here, so a substituted font does not show in the caller's variable;
    // FMGetHandleFont tells which one was realised.
    return FMRealizeFontEx(context, &index, style, size, transform, angle, variant, nullptr, 0, 0);
}

// Deletes the GDI fonts and a display context but leaves the metrics, widths, outlines and request
// in the slot for FindReusableSlot. The handle is dead after the last user.
int FMReleaseFont(FontHandle handle) {
    RealizedFontSlot* s = SlotOf(handle);
    if (!s) return 0;
    // Other users remain, so the fonts and the companion stay.
    if ((s->flags & kSlotDisplay) && s->refCount >= 2) {
        s->refCount--;
        return 1;
    }
    if (s->technology == 0 && s->unitFont) DeleteObject(s->unitFont);
    if (s->context) {
        // Only this slot's own font is deleted, whatever the context holds now.
        HGDIOBJ current =
            SelectObject(s->context->dc, s->previous ? HGDIOBJ(s->previous) : GetStockObject(SYSTEM_FONT));
        // The caller has selected another font meanwhile, so that one goes back in.
        if (current != s->selected && current) SelectObject(s->context->dc, current);
    }
    if (s->selected) DeleteObject(s->selected);
    if (s->duplicate) DeleteObject(s->duplicate);
    if ((s->flags & kSlotDisplay) && s->context) CgiDeleteContext(s->context);
    s->flags &= ~kSlotInUse;
    s->context = nullptr;
    s->refCount = 0;
    s->selected = s->duplicate = s->unitFont = s->previous = nullptr;
    // Stamped as newest, so fonts released long ago are evicted before this one.
    FMTouchSlot(handle - 1);
    FontHandle companion = s->companion;
    // Detached before the release, so the freed slot holds no handle it no longer owns. A
    // companion has none of its own, and the recursion ends there.
    s->companion = 0;
    if (companion) FMReleaseFont(companion);
    return 1;
}

// FMDrawGlyphsGdi then draws through outlines, whatever brush or device is in use.
int FMDisableNativeText(FontHandle handle) {
    RealizedFontSlot* s = SlotOf(handle);
    if (!s) return 0;
    s->flags &= ~kSlotNative;
    return 1;
}

int FMGetHandleFont(FontHandle handle, int* index, uint32_t* style) {
    RealizedFontSlot* s = SlotOf(handle);
    if (!s) return 0;
    if (s->flags & kSlotDescriptor) {
        // A slot made from a descriptor carries the default font's index. The search finds the
        // negative index its descriptor is registered under; if that registration was evicted, the
        // default's index is returned.
        int found = s->fontIndex;
        for (int i = 0; i < kSlots; i++)
            if (slots[i].fontIndex == -(i + 1) &&
                std::memcmp(&slots[i].descriptor, &s->descriptor, sizeof(LOGFONTA)) == 0)
                found = slots[i].fontIndex;
        if (index) *index = found;
        if (style) *style = StyleOfDescriptor(s->descriptor);
        return 1;
    }
    if (index) *index = s->fontIndex;
    if (style) *style = s->style;
    return 1;
}

// Turns 0 once the registering slot has been evicted, even though the realised font still works.
int FMIsDeviceFont(FontHandle handle) {
    RealizedFontSlot* s = SlotOf(handle);
    if (!s || !(s->flags & kSlotDescriptor)) return 0;
    for (int i = 0; i < kSlots; i++)
        if (slots[i].fontIndex == -(i + 1) &&
            std::memcmp(&slots[i].descriptor, &s->descriptor, sizeof(LOGFONTA)) == 0)
            return 1;
    return 0;
}

int FMGetCharRange(FontHandle handle, uint16_t* first, uint16_t* last, uint16_t* defaultChar) {
    RealizedFontSlot* s = SlotOf(handle);
    if (!s || !FMEnsureMetrics(*s)) return 0;
    if (first) *first = s->tm.tmFirstChar;
    if (last) *last = LastChar(*s);
    if (defaultChar) *defaultChar = s->tm.tmDefaultChar;
    return 1;
}

int FMHasChar(FontHandle handle, uint16_t code) {
    RealizedFontSlot* s = SlotOf(handle);
    if (!s || !FMEnsureMetrics(*s)) return 0;
    // Tests the capital that would be drawn. The main font is asked, not the companion.
    if (FontStyleCapitals(s->style) != 0 && code < 128) code = Upper(code);
    return SlotHolds(*s, ResolveCode(*s, code)) ? 1 : 0;
}

int FMCharByte(FontHandle handle, uint16_t code) {
    RealizedFontSlot* s = SlotOf(handle);
    // An invalid handle counts as a font with an ordinary character set, so text can be converted
    // without a font.
    const bool symbol = s && FMEnsureMetrics(*s) && s->tm.tmCharSet == SYMBOL_CHARSET;
    const uint16_t resolved = ResolveCode(symbol, code);
    // 0x20AC gives 128; a code without a single byte gives -1.
    return resolved <= 0xFF ? resolved : -1;
}

// Widths come back in units of the requested size, from the same slot and with the same capitals
// as the drawing code would use.
int FMGetCharWidths(FontHandle handle, const uint16_t* codes, int count, int32_t* widths) {
    RealizedFontSlot* s = SlotOf(handle);
    if (!s || !codes || !widths || !FMEnsureWidths(*s)) return 0;
    int mode = FontStyleCapitals(s->style);
    RealizedFontSlot* companion = mode == 3 ? SlotOf(s->companion) : nullptr;
    if (companion && !FMEnsureWidths(*companion)) return 0;
    for (int i = 0; i < count; i++) {
        uint16_t code = codes[i];
        RealizedFontSlot* from = s;
        // Decided on the code as given, before Upper changes it.
        if ((mode == 1 || mode == 3) && companion && IsLowerLetter(code)) from = companion;
        if (mode != 0) code = Upper(code);
        int32_t w = SlotWidth(*from, code);
        // Cut, not rounded: 25 at a transform scale of 2 gives 12.
        if (s->inverseScale != 1.0) w = int32_t(std::trunc(w * s->inverseScale));
        widths[i] = w;
    }
    return 1;
}

int FMGetCharMetrics(FontHandle handle, const uint16_t* codes, int count, FontCharMetrics* records) {
    RealizedFontSlot* s = SlotOf(handle);
    if (!s || !codes || !records) return 0;
    // At least one element, so that data() is a valid pointer for a count of 0 as well.
    std::vector<int32_t> widths(std::max(count, 1));
    if (!FMGetCharWidths(handle, codes, count, widths.data())) return 0;
    // The text metrics are valid here because FMGetCharWidths has just ensured them.
    int32_t ascent = std::abs(CgiDeviceToWorldDY(s->context, s->tm.tmAscent));
    int32_t descent = std::abs(CgiDeviceToWorldDY(s->context, s->tm.tmDescent));
    // Raised text reaches higher and lowered text deeper, by the amount of the shift.
    if (s->positionOffset.y > 0) ascent += s->positionOffset.y;
    if (s->positionOffset.y < 0) descent += -s->positionOffset.y;
    for (int i = 0; i < count; i++)
        records[i] = {0, ascent, widths[i], descent};
    return 1;
}

// Returns a locked block that belongs to the caller: the count in bytes 0 and 1, x and y from byte
// 4 as 4 bytes each, low byte first, then one type byte a point. With 3 points these are bytes 4
// to 27 and 28 to 30.
int FMGetGlyphOutline(FontHandle handle, uint16_t code, MemHandle* block, void** address) {
    RealizedFontSlot* s = SlotOf(handle);
    if (!s || !block || !address) return 0;
    *block = 0;
    *address = nullptr;
    if (!FMEnsureMetrics(*s)) return 0;
    code = ResolveCode(*s, code);
    if (code <= 255 && s->outlines[code]) {
        // The caller gets a duplicate, so freeing it leaves the cached block alone.
        MemHandle copy = MemDuplicate(s->outlines[code], 0);
        void* at = copy ? MemLock(copy, 2) : nullptr;
        if (!at) {
            if (copy) MemFree(copy);
            return 0;
        }
        *block = copy;
        *address = at;
        return 1;
    }
    POINT* points = nullptr;
    uint8_t* types = nullptr;
    int n = 0;
    if (!FMGetGlyphPoints(*s, code, &points, &types, &n)) return 0;
    int ok = 0;
    // The block stores the count in 16 bits, so longer outlines are refused.
    if (n <= 0xFFFF) {
        MemHandle h = 0;
        void* at = nullptr;
        if (MemAllocLockChecked(&h, &at, GlyphOutlineSize(n), "FMfntman", __LINE__)) {
            auto* bytes = static_cast<uint8_t*>(at);
            bytes[0] = uint8_t(n);
            bytes[1] = uint8_t(n >> 8);
            for (int i = 0; i < n; i++)
                for (int k = 0; k < 4; k++) {
                    bytes[4 + 8 * i + k] = uint8_t(uint32_t(points[i].x) >> (8 * k));
                    bytes[8 + 8 * i + k] = uint8_t(uint32_t(points[i].y) >> (8 * k));
                }
            if (n) std::memcpy(bytes + 4 + 8 * n, types, n);
            // If the duplicate cannot be made, the entry stays 0 and the glyph is built again next
            // time.
            if (code <= 255) s->outlines[code] = MemDuplicate(h, 0);
            *block = h;
            *address = at;
            ok = 1;
        }
    }
    std::free(points);
    std::free(types);
    return ok;
}

// Splits small-capitals text between the companion and the main font and draws each part as a run.
// Display fonts are refused, since their context is an information context.
int FMDrawGlyphs(FontHandle handle, int count, uint16_t* codes, const POINT* positions) {
    RealizedFontSlot* s = SlotOf(handle);
    if (!s || (s->flags & kSlotDisplay) || !codes || !positions || count < 0) return 0;
    RealizedFontSlot* companion = SlotOf(s->companion);
    if (FontStyleCapitals(s->style) != 3 || !companion) return FMDrawGlyphRun(*s, count, codes, positions);
    std::vector<uint16_t> letterCodes, restCodes;
    std::vector<POINT> letterAt, restAt;
    for (int i = 0; i < count; i++) {
        if (IsLowerLetter(codes[i])) {
            letterCodes.push_back(Upper(codes[i]));
            letterAt.push_back(positions[i]);
        } else {
            restCodes.push_back(Upper(codes[i]));
            restAt.push_back(positions[i]);
        }
    }
    // With no small letters one run is enough, and it works on the caller's own array.
    if (letterCodes.empty()) return FMDrawGlyphRun(*s, count, codes, positions);
    int a = FMDrawGlyphRun(*companion, int(letterCodes.size()), letterCodes.data(), letterAt.data());
    // Drawn even when the first part failed. An empty rest counts as drawn.
    int b = FMDrawGlyphRun(*s, int(restCodes.size()), restCodes.data(), restAt.data());
    return a && b ? 1 : 0;
}

int32_t FMAdjustSizeForStyle(uint32_t style, int32_t size) {
    int32_t out;
    FMAdjustSize(style, size, &out);
    return out;
}

int FMGetAdjustedSize(FontHandle handle, int32_t* size) {
    RealizedFontSlot* s = SlotOf(handle);
    if (!s || !size) return 0;
    // In units of the requested size: 100 in mode 1 gives 80, while a main font with a companion
    // gives 100.
    FMAdjustSize(s->style, s->requestedSize, size);
    return 1;
}

int FMGetPositionOffset(FontHandle handle, int32_t* x, int32_t* y) {
    RealizedFontSlot* s = SlotOf(handle);
    if (!s || !x || !y) return 0;
    *x = s->positionOffset.x;
    *y = s->positionOffset.y;
    return 1;
}

// Makes a font that outlives its slot: it realises one, reads its LOGFONT, creates a copy and
// releases the slot. The copy stays selected in the context and belongs to the caller, who must
// take it out before deleting it.
HFONT FMCreateScreenFont(CgiContext* context, int index, uint32_t style, int32_t size, int32_t angle) {
    if (!context) return nullptr;
    FMSetWidthMode(0);
    FontHandle h = FMRealizeFont(context, index, style, size, &state.identity, angle, 0);
    // Set back before the test, so that a failure does not leave the other width mode on.
    FMSetWidthMode(1);
    if (!h) return nullptr;
    LOGFONTA lf{};
    bool ok = GetObjectA(slots[h - 1].selected, sizeof lf, &lf) != 0;
    HFONT font = ok ? CreateFontIndirectA(&lf) : nullptr;
    FMReleaseFont(h);
    // Selected after the release, which puts the context's former font back.
    if (font) SelectObject(context->dc, font);
    return font;
}

// A count of 0 means up to the first zero code. A code with a lead byte gives two bytes, any other
// its low byte, so out needs 2 * count + 1 bytes.
char* FMWideToMultiByte(const uint16_t* codes, char* out, int count) {
    if (!codes || !out) return nullptr;
    int n = 0;
    for (int i = 0; count == 0 ? codes[i] != 0 : i < count; i++) {
        uint16_t c = codes[i];
        if (c >= 256 && IsDBCSLeadByte(BYTE(c >> 8))) out[n++] = char(c >> 8);
        out[n++] = char(c & 0xFF);
    }
    out[n] = 0;
    return out;
}

// --- font requests --------------------------------------------------------------------------

struct FontRequest {
    // Bit 0: a style was given. Bit 1: a classification was given. Bits 2 and 3 hold the outcome:
    // 0 found by name, 1 or 3 taken from the mapping, 2 the default font.
    uint32_t flags;
    // Cut to 63 characters; the structure starts zeroed, so the last byte ends the name.
    char name[64];
    uint32_t requestedStyle;
    uint8_t classification[12];
    // -1 while the request waits for a font.
    int32_t resolvedIndex;
    uint32_t resolvedStyle;
};

// Owns its requests. A position is what Add returns and what the mapping answers refer to, so
// entries must keep their order.
struct FontRequestList {
    std::vector<FontRequest*> requests;
};

FontRequestList* FMFontRequestListCreate() {
    return new (std::nothrow) FontRequestList;
}

// Returns the position of the request, an earlier one if name and style agree. Names that differ
// after 63 characters count as equal, a request without a style differs from one with any style,
// and the classification of a repeat is ignored.
int FMFontRequestListAdd(FontRequestList* list, const char* name, const uint32_t* style,
                         const uint8_t* classification) {
    if (!list || !name) return -1;
    for (size_t i = 0; i < list->requests.size(); i++) {
        const FontRequest* r = list->requests[i];
        if (std::strncmp(r->name, name, 63) != 0) continue;
        bool styled = r->flags & 1;
        if (styled != (style != nullptr)) continue;
        if (styled && r->requestedStyle != *style) continue;
        return int(i);
    }
    auto* r = new (std::nothrow) FontRequest{};
    if (!r) return -1;
    std::strncpy(r->name, name, 63);
    if (style) {
        r->flags |= 1;
        r->requestedStyle = *style;
    }
    if (classification) {
        r->flags |= 2;
        std::memcpy(r->classification, classification, 10);
    }
    r->resolvedIndex = -1;
    list->requests.push_back(r);
    return int(list->requests.size()) - 1;
}

static void FMFontRequestUseDefault(FontRequest* r) {
    r->resolvedIndex = state.defaultIndex;
    r->resolvedStyle = state.defaultStyle;
    // Outcome 2, for which FMFontRequestListGet returns 0.
    r->flags = (r->flags & ~0xCu) | (2u << 2);
}

// Looks up each request by name, sends the missing ones to the mapping database together, takes
// its answers and gives the default font to the rest. Returns -2 when the mapping does, otherwise
// 0, also for a null list.
int FMFontRequestListResolve(FontRequestList* list, int silent, HWND parent) {
    if (!list) return 0;
    bool usable = false, asked = false;
    bool checked = false;
    for (size_t i = 0; i < list->requests.size(); i++) {
        FontRequest* r = list->requests[i];
        char face[32] = {};
        lstrcpynA(face, r->name, sizeof face);
        uint32_t style = (r->flags & 1) ? r->requestedStyle : 0;
        if (!(r->flags & 1)) {
            // Without a given style the name may contain one, which is split off here and kept as
            // the requested style.
            if (!FMParseFontName(r->name, face, sizeof face, &style)) style = 0;
            r->requestedStyle = style;
        }
        int index = FMTableFindStyled(face, &style);
        if (index >= 0) {
            r->resolvedIndex = index;
            r->resolvedStyle = style;
            r->flags &= ~0xCu;
            continue;
        }
        r->resolvedIndex = -1;
        // The database is prepared at most once a call, and not at all when every font is found by
        // name.
        if (!checked) {
            checked = true;
            usable = FMMapDbUsable() && FMMapDbPrepare();
        }
        // The position goes along, so that an answer can be matched to its request. A request the
        // database does not take gets the default at once.
        if (usable && FMMapDbAddMissing(r->name, (r->flags & 1) ? &r->requestedStyle : nullptr,
                                        (r->flags & 2) ? r->classification : nullptr, int(i)))
            asked = true;
        else
            FMFontRequestUseDefault(r);
    }
    if (asked) {
        int mapped = FMMapDbMap(silent, parent);
        // Leaves before the last loop, so requests waiting for an answer stay at -1.
        if (mapped == -2) return -2;
        int position, fontIndex, kind;
        uint32_t style;
        // Any other result than 0 means no answers are read, and the last loop supplies the
        // default.
        while (mapped == 0 && FMMapDbNextAnswer(&position, &fontIndex, &style, &kind)) {
            // Only positions this list gave, and only requests still unresolved, take answers.
            if (position < 0 || position >= int(list->requests.size())) continue;
            FontRequest* r = list->requests[position];
            if (r->resolvedIndex != -1) continue;
            if (fontIndex >= 0 && FMIsValidFontIndex(fontIndex)) {
                FMFitStyle(fontIndex, &style);
                r->resolvedIndex = fontIndex;
                r->resolvedStyle = style;
                r->flags = (r->flags & ~0xCu) | uint32_t(kind == 3 ? 3 : 1) << 2;
            } else {
                FMFontRequestUseDefault(r);
            }
        }
    }
    for (FontRequest* r : list->requests) {
        if (r->resolvedIndex == -1) FMFontRequestUseDefault(r);
        // Bits 0-28 are the request's (given or taken from the name), the capitals the font's.
        r->resolvedStyle = (r->requestedStyle & 0x1FFFFFFFu) | (r->resolvedStyle & ~0x1FFFFFFFu);
    }
    return 0;
}

// Returns 1 for a font found by name or mapped with outcome 1. For the default or outcome 3 it
// returns 0 but still fills in font and style; a bad position writes nothing.
int FMFontRequestListGet(FontRequestList* list, int index, int* fontIndex, uint32_t* style) {
    if (!list || index < 0 || index >= int(list->requests.size())) return 0;
    const FontRequest* r = list->requests[index];
    if (fontIndex) *fontIndex = r->resolvedIndex;
    if (style) *style = r->resolvedStyle;
    int kind = (r->flags >> 2) & 3;
    return kind == 0 || kind == 1 ? 1 : 0;
}

int FMFontRequestListFree(FontRequestList* list) {
    if (!list) return 0;
    for (FontRequest* r : list->requests)
        delete r;
    delete list;
    // The mapping's working data goes together with the list.
    FMMapDbFreeWork();
    return 1;
}
