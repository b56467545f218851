// The Type 1 side of the font service: the connection to the outside Type 1 rasteriser (found
// by name in the program's own folder only), its fonts' outlines, and drawing Type 1 text as GDI
// text, as rasteriser bitmaps or as filled outlines. Without the rasteriser every Type 1 request
// answers "not started" (-6) and the installed-font table holds TrueType faces only. Outline
// filling (also for TrueType glyphs drawn as polygons) and the font-name parsing live here too.
#include "fontmgr-private.h"

#include "atm.h"
#include "worldrect.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The connection: the module and its entries while started.
struct Connection {
    HMODULE module = nullptr;
    bool started = false;
    int depth = 0; // calls into the rasteriser under way
    ATMIsUpProc isUp = nullptr;
    ATMFontAvailableProc fontAvailable = nullptr;
    ATMSelectObjectProc selectObject = nullptr;
    ATMGetOutlineProc getOutline = nullptr;
    ATMBBoxBaseXYShowTextProc showText = nullptr;
};
Connection atm;

// The rasteriser's answer -8 for its own refusal is reported as "outline not taken".
constexpr int kType1OutlineFailed = -4;
constexpr int kType1Busy = -227;

// One guarded call into the rasteriser: -6 not started, -5 an entry it lacks.
template <class Proc, class... Args> int CallType1(Proc proc, Args... args) {
    if (!atm.started) return kType1NotStarted;
    if (!proc) return kType1NotFound;
    atm.depth++;
    int result = proc(args...);
    atm.depth--;
    return result;
}

void Disconnect() {
    if (atm.module) FreeLibrary(atm.module);
    atm = Connection{};
}

// The program's own folder: a rasteriser is never taken from the current folder.
std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s(path, n < sizeof path ? n : 0);
    size_t slash = s.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

constexpr int kMaxPolygons = 100;
constexpr int32_t kPointBlockLimit = 65536;

bool SamePoint(const POINT& a, const POINT& b) {
    return a.x == b.x && a.y == b.y;
}

// Rotates the start of every polygon after the first away from a start vertex an earlier
// polygon already has, then nudges its first and last point one unit right, so that
// PolyPolygon's even-odd fill does not join them.
void SeparatePolygonStarts(POINT* points, const int* counts, int polygons) {
    std::vector<int> starts(polygons);
    for (int p = 0, at = 0; p < polygons; at += counts[p], p++)
        starts[p] = at;
    for (int p = 1; p < polygons; p++) {
        POINT* poly = points + starts[p];
        int n = counts[p];
        auto clashes = [&]() {
            for (int q = 0; q < p; q++)
                if (SamePoint(points[starts[q]], poly[0])) return true;
            return false;
        };
        bool rotated = false;
        // The polygon is closed (last == first): rotate over its n - 1 distinct vertices.
        for (int turn = 0; turn < n - 1 && clashes(); turn++) {
            POINT first = poly[0];
            for (int k = 0; k < n - 2; k++)
                poly[k] = poly[k + 1];
            poly[n - 2] = first;
            poly[n - 1] = poly[0];
            rotated = true;
        }
        if (rotated) {
            poly[0].x += 1;
            poly[n - 1].x += 1;
        }
    }
}

} // namespace

int FMType1Start() {
    if (atm.started) return 1;
    std::string folder = ProgramFolder();
    for (const char* name : {"ATM", "ATM32", "ATM16"}) {
        if (folder.empty()) break;
        atm.module = LoadLibraryA((folder + name + ".DLL").c_str());
        if (atm.module) break;
    }
    if (!atm.module) return 0;
    auto bind = [](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(GetProcAddress(atm.module, name));
    };
    bind(atm.isUp, "ATMIsUp");
    bind(atm.fontAvailable, "ATMFontAvailable");
    bind(atm.selectObject, "ATMSelectObject");
    bind(atm.getOutline, "ATMGetOutline");
    bind(atm.showText, "ATMBBoxBaseXYShowText");
    atm.started = atm.isUp && atm.isUp() != 0;
    if (!atm.started) Disconnect();
    return atm.started ? 1 : 0;
}

int FMType1Stop() {
    if (!atm.module) return kType1NotStarted;
    if (atm.depth > 0) return kType1Busy; // the connection stays
    Disconnect();
    return 0;
}

int FMType1FontAvailable(const LOGFONTA* font) {
    if (!font) return 0;
    BOOL fromOutlines = FALSE;
    int answer = CallType1(atm.fontAvailable, font->lfFaceName, int(font->lfWeight), font->lfItalic,
                           font->lfUnderline, font->lfStrikeOut, &fromOutlines);
    return answer > 0 && fromOutlines ? 1 : 0;
}

int FMType1SelectFont(HDC dc, HFONT font, HFONT* previous) {
    if (previous) *previous = nullptr;
    return CallType1(atm.selectObject, dc, font, kATMSelectForRasterizer, previous) == 0 ? 1 : 0;
}

namespace {

// The outline elements in the font manager's path form (16.16 rounded, halves away from 0).
struct Type1Outline {
    OutlineAccumulator acc;
    POINT start{};
    int elements = 0;
    bool refuseAll = false; // only counts: the first element stops the outline
};

POINT ToPoint(const ATMFixedPoint* p) {
    return {FMFixedToInt(p->x), FMFixedToInt(p->y)};
}

BOOL CALLBACK Type1MoveTo(const ATMFixedPoint* to, void* user) {
    auto* o = static_cast<Type1Outline*>(user);
    o->elements++;
    if (o->refuseAll) return FALSE;
    o->start = ToPoint(to);
    return FMOutlineAppend(&o->start, 0x0C, &o->acc);
}

BOOL CALLBACK Type1LineTo(const ATMFixedPoint* to, void* user) {
    auto* o = static_cast<Type1Outline*>(user);
    o->elements++;
    if (o->refuseAll) return FALSE;
    POINT p = ToPoint(to);
    return FMOutlineAppend(&p, 0x44, &o->acc);
}

BOOL CALLBACK Type1CurveTo(const ATMFixedPoint* c1, const ATMFixedPoint* c2, const ATMFixedPoint* to,
                           void* user) {
    auto* o = static_cast<Type1Outline*>(user);
    o->elements++;
    if (o->refuseAll) return FALSE;
    POINT a = ToPoint(c1), b = ToPoint(c2), p = ToPoint(to);
    return FMOutlineAppend(&a, 0xC0, &o->acc) && FMOutlineAppend(&b, 0xC0, &o->acc) &&
           FMOutlineAppend(&p, 0x84, &o->acc);
}

BOOL CALLBACK Type1ClosePath(void* user) {
    auto* o = static_cast<Type1Outline*>(user);
    o->elements++;
    if (o->refuseAll) return FALSE;
    if (o->acc.last.x == o->start.x && o->acc.last.y == o->start.y) return TRUE;
    return FMOutlineAppend(&o->start, 0x4C, &o->acc);
}

int AskOutline(HDC dc, UINT code, const TransfoMatrix* transform, Type1Outline& o) {
    int32_t m[6];
    FMToAtmMatrix(transform, m, 0);
    ATMFixedMatrix matrix = {m[0], m[1], m[2], m[3], m[4], m[5]};
    int answer = CallType1(atm.getOutline, dc, int(code), &matrix, Type1MoveTo, Type1LineTo, Type1CurveTo,
                           Type1ClosePath, &o);
    return answer == kATMCallbackRefused && !o.refuseAll ? kType1OutlineFailed : answer;
}

} // namespace

int FMGetType1Outline(HDC dc, UINT code, POINT** points, uint8_t** types, int* count,
                      const TransfoMatrix* transform) {
    if (!points || !types || !count || !transform) return 0;
    *points = nullptr;
    *types = nullptr;
    *count = 0;
    Type1Outline o;
    int answer = AskOutline(dc, code, transform, o);
    if (answer != 0 || !FMOutlineAppend(nullptr, 0, &o.acc)) {
        FMOutlineDiscard(&o.acc);
        return 0;
    }
    if (o.acc.count > 0) FMMarkSmoothNodes(o.acc.points, o.acc.types, o.acc.count);
    *points = o.acc.points;
    *types = o.acc.types;
    *count = o.acc.count;
    return 1;
}

int FMType1HasOutline(HDC dc, UINT code) {
    TransfoMatrix identity = {1, 0, 0, 0, 1, 0};
    Type1Outline o;
    o.refuseAll = true;
    AskOutline(dc, code, &identity, o);
    FMOutlineDiscard(&o.acc);
    return o.elements > 0 ? 1 : 0;
}

int FMDrawType1Bitmap(RealizedFontSlot& s, int32_t x, int32_t y, const uint16_t* codes, int count,
                      const int32_t matrix[6]) {
    if (count <= 0) return 1;
    MemHandle block = 0;
    void* address = nullptr;
    if (!MemAllocLockChecked(&block, &address, count, "FMatmutl", __LINE__)) return 0;
    auto* text = static_cast<char*>(address);
    for (int i = 0; i < count; i++)
        text[i] = char(codes[i] & 0xFF);
    ATMFixedMatrix m = {matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]};
    HDC dc = s.context->dc;
    DWORD rop = GetROP2(dc) == R2_NOTCOPYPEN ? 0x8B0666 : 0xB8074A;
    int saved = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    HFONT previous = nullptr;
    ATMBBox box{};
    bool ok = FMType1SelectFont(dc, s.unitFont, &previous) &&
              CallType1(atm.showText, dc, 0, 0, text, count, &m, 0, &box) == 0;
    int width = box.right - box.left, height = box.bottom - box.top;
    if (ok && width > 0 && height > 0) {
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = memory ? CreateBitmap(width, height, 1, 1, nullptr) : nullptr;
        ok = bitmap != nullptr;
        if (ok) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            PatBlt(memory, 0, 0, width, height, WHITENESS);
            ATMBBox drawn{};
            ok = FMType1SelectFont(memory, s.unitFont, nullptr) &&
                 CallType1(atm.showText, memory, -box.left, -box.top, text, count, &m, 1, &drawn) == 0 &&
                 BitBlt(dc, x + box.left, y + box.top, width, height, memory, 0, 0, rop);
            SelectObject(memory, old);
        }
        if (memory) DeleteDC(memory);
        if (bitmap) DeleteObject(bitmap);
    }
    if (previous) FMType1SelectFont(dc, previous, nullptr);
    RestoreDC(dc, saved);
    MemFreeHandle(&block);
    return ok ? 1 : 0;
}

int FMDrawType1Glyphs(RealizedFontSlot& s, const uint16_t* codes, int count, const POINT* positions) {
    COLORREF color = 0;
    bool solid = false;
    if (!FMGetBrushColor(s.context->dc, &color, &solid)) return 0;
    int technology = CgiGetDeviceCaps(s.context, TECHNOLOGY);
    if (technology == 11) technology = 2;
    double xx, yx, xy, yy;
    TransfoGetLinear(&s.glyphTransform, &xx, &yx, &xy, &yy);
    bool plainScale = xx == yy && xx >= 0 && yx == 0 && xy == 0;
    if (solid && plainScale && (technology == DT_RASDISPLAY || technology == DT_RASPRINTER) &&
        s.deviceSize < 8000)
        return FMDrawNativeText(s, count, codes, positions, color);

    TransfoMatrix glyph;
    TransfoIdentity(&glyph);
    TransfoScaleAbout(&glyph, s.deviceSize, s.deviceSize, 0, 0);
    TransfoConcat(&glyph, &s.glyphTransform);
    int32_t r[6];
    FMToAtmMatrix(&glyph, r, 1);
    int m = s.deviceSize / 8000 + 1;
    HFONT previous = nullptr;
    if (!FMType1SelectFont(s.context->dc, s.unitFont, &previous)) return 0;
    CgiContext* screen = nullptr;
    int screenSaved = 0;
    HFONT screenPrevious = nullptr;
    bool ok = true;
    for (int i = 0; ok && i < count; i++) {
        POINT at = {positions[i].x + s.positionOffset.x, positions[i].y + s.positionOffset.y};
        TransfoApply(&at, &s.transform, 1);
        POINT device;
        CgiWorldToDevice(s.context, &at, &device, 1);
        char byte = char(codes[i] & 0xFF);
        ATMFixedMatrix fixed = {r[0], r[1], r[2], r[3], r[4], r[5]};
        ATMBBox box{};
        if (CallType1(atm.showText, s.context->dc, device.x, device.y, &byte, 1, &fixed, 0, &box) != 0) {
            ok = false;
            break;
        }
        POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}}, world[2];
        CgiDeviceToWorld(s.context, corners, world, 2);
        int64_t w = std::abs(int64_t(world[1].x) - world[0].x),
                h = std::abs(int64_t(world[1].y) - world[0].y);
        if ((w + 7) / 8 * h <= 32768) {
            ok = FMDrawType1Bitmap(s, device.x, device.y, &codes[i], 1, r) != 0;
            continue;
        }
        // Large: the outline filled, taken on a reduced screen context when the size needs one.
        if (m >= 2 && !screen) {
            screen = CgiGetWindowContext(nullptr);
            if (!screen) {
                ok = false;
                break;
            }
            screenSaved = CgiSave(screen);
            CgiSetMapMode(screen, MM_ANISOTROPIC);
            CgiSetWindowExt(screen, 100 * m, 100 * m, nullptr);
            CgiSetViewportExt(screen, 100, 100, nullptr);
            CgiSetWindowOrg(screen, 0, 0, nullptr);
            CgiSetViewportOrg(screen, 0, 0, nullptr);
            FMType1SelectFont(screen->dc, s.unitFont, &screenPrevious);
        }
        HDC from = screen ? screen->dc : s.context->dc;
        if (!FMType1HasOutline(from, codes[i])) continue;
        TransfoMatrix outline;
        TransfoIdentity(&outline);
        TransfoScaleAbout(&outline, double(s.deviceSize) / m, double(s.deviceSize) / m, 0, 0);
        TransfoConcat(&outline, &s.glyphTransform);
        POINT* points = nullptr;
        uint8_t* types = nullptr;
        int n = 0;
        ok = FMGetType1Outline(from, codes[i], &points, &types, &n, &outline) != 0;
        if (ok && n > 0) {
            // Outlines come y up; the device runs y down.
            int factor = screen ? m : 1;
            for (int k = 0; k < n; k++)
                points[k] = {points[k].x * factor, -points[k].y * factor};
            TransfoMatrix identity = {1, 0, 0, 0, 1, 0};
            ok = FMFillOutline(s.context, device.x, device.y, points, types, n, &identity) != 0;
        }
        std::free(points);
        std::free(types);
    }
    if (screen) {
        if (screenPrevious) FMType1SelectFont(screen->dc, screenPrevious, nullptr);
        CgiRestore(screen, screenSaved);
        CgiReleaseWindowContext(nullptr, screen);
    }
    if (previous) FMType1SelectFont(s.context->dc, previous, nullptr);
    return ok ? 1 : 0;
}

int32_t FMFixedToInt(int32_t fixed) {
    // Nearest integer, halves away from zero.
    int64_t v = fixed;
    return int32_t(v >= 0 ? (v + 0x8000) >> 16 : -((-v + 0x8000) >> 16));
}

void FMToAtmMatrix(const TransfoMatrix* transform, int32_t out[6], int flip) {
    double xx, yx, xy, yy;
    TransfoGetLinear(transform, &xx, &yx, &xy, &yy);
    int32_t ox, oy;
    TransfoGetOffset(transform, &ox, &oy);
    out[0] = int32_t(xx * 65536);
    out[1] = int32_t(yx * 65536);
    out[2] = int32_t(xy * 65536);
    out[3] = int32_t(yy * 65536);
    out[4] = ox / 254;
    out[5] = oy / 254;
    if (flip) {
        out[1] = -out[1];
        out[3] = -out[3];
    }
}

int FMFillOutline(CgiContext* context, int32_t x, int32_t y, const POINT* points, const uint8_t* types,
                  int count, const TransfoMatrix* transform) {
    if (!context || !points || !types || count <= 0 || !transform) return 0;
    // Points the walk can produce for N pieces per curve.
    auto needed = [&](int pieces) {
        int64_t n = 0;
        for (int i = 0; i < count; i++) {
            int kind = NodeKind(types[i]);
            n += kind == kNodeStart ? 2 : kind == kNodeLine ? 1 : kind == kNodeCurve ? pieces : 0;
        }
        return n * 8;
    };
    int pieces = 32;
    while (pieces > 2 && needed(pieces) > kPointBlockLimit)
        pieces /= 2;
    if (needed(pieces) > kPointBlockLimit) return 0;
    int64_t capacity = needed(pieces) / 8 + 1;
    MemHandle block = MemAlloc(0, 0, int32_t(capacity * sizeof(POINT)));
    auto* out = block ? static_cast<POINT*>(MemLock(block, 2)) : nullptr;
    if (!out) {
        if (block) MemFree(block);
        return 0;
    }
    std::vector<int> counts;
    int total = 0, contourAt = 0;
    auto closeContour = [&]() {
        int n = total - contourAt;
        if (n > 0 && !SamePoint(out[total - 1], out[contourAt])) {
            out[total++] = out[contourAt];
            n++;
        }
        if (n > 3 && int(counts.size()) < kMaxPolygons)
            counts.push_back(n);
        else
            total = contourAt; // dropped
        contourAt = total;
    };
    auto append = [&](POINT p) {
        if (total > contourAt && SamePoint(out[total - 1], p)) return;
        if (total < capacity) out[total++] = p;
    };
    POINT controls[2] = {};
    int controlCount = 0;
    std::vector<POINT> curve(pieces + 1);
    for (int i = 0; i < count; i++) {
        switch (NodeKind(types[i])) {
        case kNodeStart:
            if (total > contourAt) closeContour();
            contourAt = total;
            out[total++] = points[i];
            controlCount = 0;
            break;
        case kNodeLine:
            append(points[i]);
            controlCount = 0;
            break;
        case kNodeControl:
            if (controlCount < 2) controls[controlCount++] = points[i];
            break;
        case kNodeCurve: {
            POINT c[4] = {total > contourAt ? out[total - 1] : points[i], controls[0],
                          controlCount > 1 ? controls[1] : controls[0], points[i]};
            int made = BezierSubdivide(c, curve.data(), pieces);
            for (int k = 1; k <= made; k++)
                append(curve[k]);
            if (made <= 0) append(points[i]);
            controlCount = 0;
            break;
        }
        }
    }
    if (total > contourAt) closeContour();

    TransfoMatrix m = *transform;
    double xx, yx, xy, yy;
    TransfoGetLinear(&m, &xx, &yx, &xy, &yy);
    TransfoSetLinear(&m, xx, -yx, -xy, yy);
    TransfoTranslate(&m, x, y);
    for (int i = 0; i < total; i++) {
        double px = out[i].x, py = out[i].y;
        double tx, ty;
        TransfoGetLinear(&m, &xx, &yx, &xy, &yy);
        int32_t ox, oy;
        TransfoGetOffset(&m, &ox, &oy);
        tx = xx * px + xy * py + ox;
        ty = yx * px + yy * py + oy;
        out[i] = {LONG(std::lround(tx)), LONG(std::lround(ty))};
    }
    int ok = 1;
    int oldMode = SetPolyFillMode(context->dc, ALTERNATE);
    if (counts.size() == 1) {
        ok = Polygon(context->dc, out, counts[0]) ? 1 : 0;
    } else if (counts.size() > 1) {
        SeparatePolygonStarts(out, counts.data(), int(counts.size()));
        ok = PolyPolygon(context->dc, out, counts.data(), int(counts.size())) ? 1 : 0;
    }
    if (oldMode) SetPolyFillMode(context->dc, oldMode);
    MemFree(block);
    return ok;
}

int FMParseFontName(const char* name, char* face, int faceSize, uint32_t* style) {
    if (!name || !style) return 0;
    struct First {
        LOGFONTA font;
        bool found = false;
    } first;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesA(
        dc, name,
        [](const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM data) -> int {
            auto* f = reinterpret_cast<First*>(data);
            f->font = *lf;
            f->found = true;
            return 0;
        },
        reinterpret_cast<LPARAM>(&first));
    ReleaseDC(nullptr, dc);
    if (!first.found) return 0;
    if (face && faceSize > 0) {
        std::strncpy(face, first.font.lfFaceName, faceSize - 1);
        face[faceSize - 1] = 0;
    }
    *style = (*style & ~kFontWeightMask) | FMWeightToStyle(&first.font);
    return *style != 0 ? 1 : 0;
}
