// The Type 1 side of the font service and outline filling. The outside Type 1 rasteriser is
// not present on this system: starting the connection fails and every Type 1 request answers
// "not started", so the installed-font table holds TrueType faces only. Outline filling (for
// TrueType glyphs drawn as polygons) and the font-name parsing live here too.
#include "fontmgr-private.h"

#include "worldrect.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

bool started = false;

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
    started = false;
    return 0;
}

int FMType1Stop() {
    if (!started) return kType1NotStarted;
    started = false;
    return 0;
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
