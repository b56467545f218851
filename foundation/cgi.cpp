// Device-context layer: the CgiContext record, its creation and release, the emulated
// mapping and its conversions, the stack of saved states, the device coordinate limit and the
// queries on a context's clip box. Drawing through a context is in cgidraw.cpp.
#include "cgi-private.h"

#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace cgi_detail;

namespace {

// Keeps the world-to-device mapping in the context record and leaves the DC working in device
// units, so every conversion is plain arithmetic on the record's origins and extents. Creation and
// attachment build the record, fill in the mapping and then neutralise the DC's own mapping. The
// mapping setters change the record, and the conversions read it. A push saves the DC state and a
// copy of the record together, and a pop puts both back. Extents must be nonzero before any
// conversion, because each one divides by an extent.
constexpr int32_t kDisplayLimit = 6000;
// Also the ceiling for a metafile's window extent in MetafileExtent, so converted metafile
// coordinates fit the same bound.
constexpr int32_t kDeviceLimit = 16000;
// World units per metafile unit.
constexpr int32_t kMetafileUnit = 846;

void* HeapZeroed(size_t bytes) {
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
}
void HeapRelease(void* p) {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}

// The memory comes zeroed, so origins and position start at 0, but so do the extents. Each creator
// must set those before the first conversion divides by them. On failure the DC is untouched and
// stays the caller's to dispose of.
CgiContext* NewRecord(HDC dc) {
    auto* context = static_cast<CgiContext*>(HeapZeroed(sizeof(CgiContext)));
    if (!context) return nullptr;
    context->dc = dc;
    context->stack = nullptr;
    // Zero would claim a saved state at index 0.
    context->stackTop = -1;
    context->metafile = 0;
    return context;
}

// Drops every saved state still on the stack and the stack itself (the DC's states stay).
void FreeStack(CgiContext* context) {
    if (!context->stack) return;
    for (int i = 0; i <= context->stackTop && i < kCgiStackDepth; ++i)
        HeapRelease(context->stack[i]);
    HeapRelease(context->stack);
    context->stack = nullptr;
    context->stackTop = -1;
}

// Leaves the DC alone, so callers must release it or copy its handle out of the record first.
void FreeRecord(CgiContext* context) {
    FreeStack(context);
    HeapRelease(context);
}

// A DC that answers for itself in device units.
void IdentityDC(HDC dc) {
    // The mode comes first because GDI ignores extent calls in the fixed mapping modes.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportExtEx(dc, 1, 1, nullptr);
    SetWindowExtEx(dc, 1, 1, nullptr);
}

// The metafile's window extent for a world extent: 846 world units a metafile unit, the larger
// side at most 16000; never 0, so that the mapping stays invertible.
SIZE MetafileExtent(int32_t ex, int32_t ey) {
    // Whole division, so an extent below 846 becomes 0 here and is raised to 1 at the end.
    const int64_t a = ex / kMetafileUnit, b = ey / kMetafileUnit;
    int64_t mx = std::llabs(a), my = std::llabs(b);
    if (mx > kDeviceLimit || my > kDeviceLimit) {
        // The factor is 1/16000, so the larger of the two is how many times too big the extent is,
        // and dividing both sides by it keeps the proportions. World extents 16920000 x 8460000
        // give 20000 x 10000, s = 1.25, and a result of 16000 x 8000.
        const double sa = double(std::llabs(a)) * 0.0000625, sb = double(std::llabs(b)) * 0.0000625;
        const double s = sb > sa ? sb : sa;
        auto away = [](double v) { return static_cast<int64_t>(v > 0 ? v + 0.5 : v - 0.5); };
        mx = std::llabs(away(double(a) / s));
        my = std::llabs(away(double(b) / s));
    }
    if (mx == 0) mx = 1;
    if (my == 0) my = 1;
    // Signs are gone by now: the metafile extent is positive even for a negative world extent, so
    // the sign left in worldExt is what flips the axis.
    return {static_cast<LONG>(mx), static_cast<LONG>(my)};
}

// One axis of a mapping (CgiWorldToDevice takes the same steps for both axes at once).
int32_t MapAxis(int32_t v, int32_t fromOrg, int32_t fromExt, int32_t toExt, int32_t toOrg) {
    // The subtraction is done in double, so far-apart 32-bit values cannot overflow. Halves round
    // upward: 10 over an extent ratio of 4 to 1 is 2.5 and gives 3, while -10 gives -2.
    return RoundDown((double(v) - fromOrg) / fromExt * toExt + toOrg);
}

int32_t MapLength(int32_t length, int32_t toExt, int32_t fromExt) {
    // Origins play no part in a length, and extents of opposite sign turn its sign around.
    return RoundDown(double(toExt) / double(fromExt) * double(length));
}

} // namespace

namespace cgi_detail {

POINT ToDevice(const CgiContext* c, int32_t x, int32_t y) {
    return {MapAxis(x, c->worldOrg.x, c->worldExt.cx, c->deviceExt.cx, c->deviceOrg.x),
            MapAxis(y, c->worldOrg.y, c->worldExt.cy, c->deviceExt.cy, c->deviceOrg.y)};
}

// Asks the DC on each call, so loops over points should fetch the limit once and pass it along.
int32_t DeviceLimit(const CgiContext* context) {
    return GetDeviceCaps(context->dc, TECHNOLOGY) == DT_RASDISPLAY ? kDisplayLimit : kDeviceLimit;
}

} // namespace cgi_detail

// --- creation and release ------------------------------------------------------------------

CgiContext* CgiGetWindowContext(HWND window) {
    HDC dc = GetDC(window);
    if (!dc) return nullptr;
    CgiContext* context = NewRecord(dc);
    if (!context) {
        // A DC from GetDC must go back through ReleaseDC, not DeleteDC.
        ReleaseDC(window, dc);
        return nullptr;
    }
    CgiResetMapping(context);
    return context;
}

// The window must be the one the DC was obtained for. The record and its saved states are freed
// whatever ReleaseDC answers, so the context is gone even when the result is 0.
int CgiReleaseWindowContext(HWND window, CgiContext* context) {
    if (!context) return 0;
    int result = ReleaseDC(window, context->dc);
    FreeRecord(context);
    return result;
}

CgiContext* CgiCreateMetafileContext(const char* fileName) {
    HDC dc = CreateMetaFileA(fileName);
    if (!dc) return nullptr;
    CgiContext* context = NewRecord(dc);
    if (!context) {
        DeleteDC(dc);
        return nullptr;
    }
    // The fields are set here rather than through CgiResetMapping, whose viewport calls would be
    // recorded into the metafile. The flag makes CgiSetMapMode leave the viewport out too.
    context->metafile = 1;
    context->mapMode = MM_ANISOTROPIC;
    context->worldExt = {1, 1};
    context->deviceExt = {1, 1};
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, 1, 1, nullptr);
    return context;
}

CgiContext* CgiCreateInfoContext(const char* driver, const char* device, const char* output,
                                 const DEVMODEA* mode) {
    HDC dc = CreateICA(driver, device, output, mode);
    if (!dc) return nullptr;
    CgiContext* context = NewRecord(dc);
    if (!context) {
        DeleteDC(dc);
        return nullptr;
    }
    CgiResetMapping(context);
    return context;
}

CgiContext* CgiCreateCompatibleContext(const CgiContext* other) {
    HDC dc = CreateCompatibleDC(other ? other->dc : nullptr);
    if (!dc) return nullptr;
    CgiContext* context = NewRecord(dc);
    if (!context) {
        DeleteDC(dc);
        return nullptr;
    }
    CgiResetMapping(context);
    return context;
}

int CgiDeleteContext(CgiContext* context) {
    if (!context) return 0;
    // A metafile context whose DC was closed to obtain the metafile has no DC left to delete.
    if (!context->metafile || GetObjectType(context->dc) == OBJ_METADC) DeleteDC(context->dc);
    FreeRecord(context);
    return 1;
}

CgiContext* CgiAttachDC(HDC dc) {
    if (!dc) return nullptr;
    CgiContext* context = NewRecord(dc);
    if (!context) return nullptr;
    // The mapping has to be read before IdentityDC overwrites it. With a window extent of 100, a
    // viewport extent of 200 and zero origins, world 50 still lands on device 100 afterwards.
    context->mapMode = GetMapMode(dc);
    SIZE ext;
    POINT org;
    context->worldExt = GetWindowExtEx(dc, &ext) ? ext : SIZE{1, 1};
    context->deviceExt = GetViewportExtEx(dc, &ext) ? ext : SIZE{1, 1};
    context->deviceOrg = GetViewportOrgEx(dc, &org) ? org : POINT{0, 0};
    context->worldOrg = GetWindowOrgEx(dc, &org) ? org : POINT{0, 0};
    IdentityDC(dc);
    return context;
}

// The emulated mapping is not written back to the DC. Saved records are freed, but their SaveDC
// levels remain on the DC.
HDC CgiDetachDC(CgiContext* context) {
    if (!context) return nullptr;
    HDC dc = context->dc;
    FreeRecord(context);
    return dc;
}

// --- mapping -------------------------------------------------------------------------------

int CgiSetMapMode(CgiContext* context, int mode) {
    HDC dc = context->dc;
    const int previous = context->mapMode;
    // The mode is put on the DC briefly so that GDI works out its extents, which are then copied
    // into the record before the DC returns to unit extents. The origins in the record stay as
    // they were. Extents set earlier can be replaced here, so set the mode first and the extents
    // after it.
    SetMapMode(dc, mode);
    SIZE ext;
    if (GetWindowExtEx(dc, &ext) && ext.cx != 0 && ext.cy != 0) context->worldExt = ext;
    if (GetViewportExtEx(dc, &ext) && ext.cx != 0 && ext.cy != 0) context->deviceExt = ext;
    context->mapMode = mode;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, 1, 1, nullptr);
    if (!context->metafile) {
        SetViewportOrgEx(dc, 0, 0, nullptr);
        SetViewportExtEx(dc, 1, 1, nullptr);
    }
    return previous;
}

// The context must not be null. The DC is not told, and the next conversion picks up the new
// origin.
int CgiSetWindowOrg(CgiContext* context, int32_t x, int32_t y, POINT* previous) {
    if (previous) *previous = context->worldOrg;
    context->worldOrg = {x, y};
    return 1;
}

int CgiGetWindowOrg(const CgiContext* context, POINT* out) {
    if (!out) return 0;
    *out = context->worldOrg;
    return 1;
}

int CgiSetWindowExt(CgiContext* context, int32_t x, int32_t y, SIZE* previous) {
    if (!context || x == 0 || y == 0) return 0;
    if (previous) *previous = context->worldExt;
    context->worldExt = {x, y};
    // A metafile has its own window extent, derived from the world extent, and deviceExt must
    // equal it so that converted points fill the recorded window. This replaces any viewport
    // extent or origin set earlier.
    if (context->metafile) {
        const SIZE ext = MetafileExtent(x, y);
        context->deviceExt = ext;
        context->deviceOrg = {0, 0};
        SetWindowExtEx(context->dc, ext.cx, ext.cy, nullptr);
        SetWindowOrgEx(context->dc, 0, 0, nullptr);
    }
    return 1;
}

int CgiGetWindowExt(const CgiContext* context, SIZE* out) {
    if (!context || !out) return 0;
    *out = context->worldExt;
    return 1;
}

int CgiSetViewportExt(CgiContext* context, int32_t x, int32_t y, SIZE* previous) {
    if (!context || x == 0 || y == 0) return 0;
    if (previous) *previous = context->deviceExt;
    context->deviceExt = {x, y};
    return 1;
}

int CgiGetViewportExt(const CgiContext* context, SIZE* out) {
    if (!context || !out) return 0;
    *out = context->deviceExt;
    return 1;
}

int CgiSetViewportOrg(CgiContext* context, int32_t x, int32_t y, POINT* previous) {
    if (previous) *previous = context->deviceOrg;
    context->deviceOrg = {x, y};
    return 1;
}

int CgiGetViewportOrg(const CgiContext* context, POINT* out) {
    if (!out) return 0;
    *out = context->deviceOrg;
    return 1;
}

// Saved states, the metafile flag and the last position are kept.
int CgiResetMapping(CgiContext* context) {
    context->mapMode = MM_ANISOTROPIC;
    context->worldExt = {1, 1};
    context->deviceExt = {1, 1};
    context->worldOrg = {0, 0};
    context->deviceOrg = {0, 0};
    IdentityDC(context->dc);
    return 1;
}

// --- conversions ---------------------------------------------------------------------------

int CgiWorldToDevice(const CgiContext* c, const POINT* world, POINT* device, int count) {
    // Both axes of a point at once, each the same steps as MapAxis: one division for the two.
    using Pair = double __attribute__((vector_size(16)));
    // Doubles hold every 32-bit integer exactly, so nothing is lost before the division.
    const Pair fromOrg = {double(c->worldOrg.x), double(c->worldOrg.y)};
    const Pair fromExt = {double(c->worldExt.cx), double(c->worldExt.cy)};
    const Pair toExt = {double(c->deviceExt.cx), double(c->deviceExt.cy)};
    const Pair toOrg = {double(c->deviceOrg.x), double(c->deviceOrg.y)};
    for (int i = 0; i < count; ++i) {
        const Pair v = {double(world[i].x), double(world[i].y)};
        // The operations must stay in MapAxis's order, or a point could round differently here
        // than through ToDevice.
        const Pair d = (v - fromOrg) / fromExt * toExt + toOrg;
#ifdef __SSE2__
        // Both roundings at once when both halves are inside the 32-bit range (nearly always):
        // the truncation, less one where it landed above.
        const __m128d s = _mm_add_pd(d, _mm_set1_pd(0.5));
        // The truncation below has no usable answer outside this range. NaN fails both comparisons
        // and so takes the slow path as well.
        const __m128d inside = _mm_and_pd(_mm_cmpge_pd(s, _mm_set1_pd(-2147483648.0)),
                                          _mm_cmplt_pd(s, _mm_set1_pd(2147483647.0)));
        if (_mm_movemask_pd(inside) == 3) {
            const __m128i t = _mm_cvttpd_epi32(s);
            // The comparison gives -1 in each 64-bit half where truncation went up, and the
            // shuffle gathers the two masks into the low two integers to be added. For d = -2.7, s
            // is -2.2, truncation gives -2, and adding -1 gives the floor, -3.
            const __m128i above = _mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(t), s));
            const __m128i r = _mm_add_epi32(t, _mm_shuffle_epi32(above, _MM_SHUFFLE(2, 2, 2, 0)));
            // One store for the point: readers that take it whole get it forwarded.
            static_assert(sizeof(POINT) == 8);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&device[i]), r);
            continue;
        }
#endif
        // Reached when either coordinate is out of range: RoundDown holds it at the 32-bit ends
        // and turns NaN into 0.
        device[i] = {RoundDown(d[0]), RoundDown(d[1])};
    }
    return 1;
}

// The same steps with the two sides exchanged. Rounding makes the trip lossy: with 10 world units
// to a device unit, world 14 becomes device 1 and comes back as 10.
int CgiDeviceToWorld(const CgiContext* c, const POINT* device, POINT* world, int count) {
    for (int i = 0; i < count; ++i) {
        // Copied first so that the output may overwrite the input.
        const POINT d = device[i];
        world[i] = {MapAxis(d.x, c->deviceOrg.x, c->deviceExt.cx, c->worldExt.cx, c->worldOrg.x),
                    MapAxis(d.y, c->deviceOrg.y, c->deviceExt.cy, c->worldExt.cy, c->worldOrg.y)};
    }
    return 1;
}

int CgiWorldToDeviceRect(const CgiContext* context, const WorldRect* world, RECT* device) {
    // Corners are not sorted: when an axis is flipped, the device rectangle can have top below
    // bottom or left beyond right.
    POINT corners[2] = {{world->left, world->top}, {world->right, world->bottom}};
    CgiWorldToDevice(context, corners, corners, 2);
    for (POINT& p : corners) {
        const int32_t limit = DeviceLimit(context);
        p.x = ClampTo(p.x, limit);
        p.y = ClampTo(p.y, limit);
    }
    *device = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    return 1;
}

int CgiDeviceToWorldRect(const CgiContext* context, const RECT* device, WorldRect* world) {
    POINT corners[2] = {{device->left, device->top}, {device->right, device->bottom}};
    CgiDeviceToWorld(context, corners, corners, 2);
    *world = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    return 1;
}

// Rounded on its own, so it can differ from the distance between two mapped points. With 2 world
// units to a device unit, length 1 gives 1, yet points 1 and 2 both map to 1.
int32_t CgiWorldToDeviceDX(const CgiContext* c, int32_t length) {
    return MapLength(length, c->deviceExt.cx, c->worldExt.cx);
}
int32_t CgiWorldToDeviceDY(const CgiContext* c, int32_t length) {
    return MapLength(length, c->deviceExt.cy, c->worldExt.cy);
}
int32_t CgiDeviceToWorldDX(const CgiContext* c, int32_t length) {
    return MapLength(length, c->worldExt.cx, c->deviceExt.cx);
}
int32_t CgiDeviceToWorldDY(const CgiContext* c, int32_t length) {
    return MapLength(length, c->worldExt.cy, c->deviceExt.cy);
}

// --- saved states --------------------------------------------------------------------------

int CgiPushState(CgiContext* context) {
    auto* state = static_cast<CgiSavedState*>(HeapZeroed(sizeof(CgiSavedState)));
    if (!state) return 0;
    state->savedDC = SaveDC(context->dc);
    if (state->savedDC == 0) {
        HeapRelease(state);
        return 0;
    }
    // The copy also holds the stack pointer and top from before this push, which CgiPopState must
    // not bring back.
    state->context = *context;
    auto undo = [&] {
        // -1 undoes the SaveDC just made, keeping the DC's levels in step with the record's stack
        // on failure.
        RestoreDC(context->dc, -1);
        HeapRelease(state);
        return 0;
    };
    if (!context->stack) {
        // Made on the first push and freed by the pop that empties it, so a null stack means
        // nothing is saved.
        context->stack = static_cast<CgiSavedState**>(HeapZeroed(kCgiStackDepth * sizeof(CgiSavedState*)));
        if (!context->stack) return undo();
    }
    if (context->stackTop >= kCgiStackDepth - 1) return undo();
    context->stackTop += 1;
    context->stack[context->stackTop] = state;
    // Levels are the index plus one, leaving 0 free to mean failure.
    return context->stackTop + 1;
}

int CgiPopState(CgiContext* context, int level) {
    if (!context->stack || level == 0) return 0;
    // With three states saved, stackTop is 2: levels 1 and -3 both give index 0, levels 3 and -1
    // give index 2, and level -4 gives -1, which is refused.
    const int target = level > 0 ? level - 1 : context->stackTop + 1 + level;
    if (target < 0 || target > context->stackTop) return 0;
    // Only the records need freeing here; the RestoreDC below discards the DC's newer levels by
    // itself.
    for (int i = context->stackTop; i > target; --i) {
        HeapRelease(context->stack[i]);
        context->stack[i] = nullptr;
    }
    context->stackTop = target;

    CgiSavedState* state = context->stack[target];
    RestoreDC(context->dc, state->savedDC);
    const CgiContext& saved = state->context;
    // Fields are copied one by one because assigning the whole record would restore an outdated
    // stack pointer and top. The last position is left at its current value.
    context->mapMode = saved.mapMode;
    context->worldExt = saved.worldExt;
    context->deviceExt = saved.deviceExt;
    context->worldOrg = saved.worldOrg;
    context->deviceOrg = saved.deviceOrg;
    HeapRelease(state);
    context->stack[target] = nullptr;
    context->stackTop -= 1;
    if (context->stackTop < 0) {
        HeapRelease(context->stack);
        context->stack = nullptr;
    }
    return 1;
}

int CgiSave(CgiContext* context) {
    return CgiPushState(context);
}

int CgiRestore(CgiContext* context, int level) {
    return CgiPopState(context, level);
}

// --- device queries ------------------------------------------------------------------------

int CgiGetDeviceCaps(const CgiContext* context, int index) {
    // A null context passes a null DC on to GDI. The substitution applies to TECHNOLOGY alone, so
    // an 11 for another index passes unchanged.
    const int value = GetDeviceCaps(context ? context->dc : nullptr, index);
    return index == TECHNOLOGY && value == 11 ? DT_RASPRINTER : value;
}

// A nonzero answer is both the sign of overflow and the clamped value: on a raster display 7000
// gives 6000, and 500 gives 0.
int32_t CgiCoordOverflow(const CgiContext* context, int32_t value) {
    return OverLimit(value, DeviceLimit(context));
}

// Each axis is clamped separately, which can change a line's slope: (12000, 300) becomes (6000,
// 300) on a raster display. CgiClipPoints is the one that cuts lines at the limit.
int CgiClampPoints(const CgiContext* context, POINT* points, int count) {
    const int32_t limit = DeviceLimit(context);
    for (int i = 0; i < count; ++i) {
        points[i].x = ClampTo(points[i].x, limit);
        points[i].y = ClampTo(points[i].y, limit);
    }
    return count;
}

int CgiGetClipBox(const CgiContext* context, WorldRect* box) {
    // Zeroed so that the conversion has defined input if GetClipBox fails; the caller tells from
    // the returned type.
    RECT r = {0, 0, 0, 0};
    const int type = GetClipBox(context->dc, &r);
    CgiDeviceToWorldRect(context, &r, box);
    return type;
}

int CgiRectVisible(const CgiContext* context, const WorldRect* rect) {
    RECT device;
    CgiWorldToDeviceRect(context, rect, &device);
    // GDI's yes is final, but its no is checked again in world units, where a rectangle without
    // width or height can still count.
    if (const int visible = RectVisible(context->dc, &device)) return visible;
    WorldRect clip;
    CgiGetClipBox(context, &clip);
    // Strict comparisons let a shared edge count as visible. They take top as the larger y, in the
    // rectangle as well as the clip box.
    if (rect->left > clip.right || rect->bottom > clip.top || rect->top < clip.bottom ||
        rect->right < clip.left)
        return 0;
    return 1;
}

int CgiSetBrushOrg(CgiContext* context, int32_t x, int32_t y, POINT* previous) {
    return SetBrushOrgEx(context->dc, x, y, previous);
}
