// TrueType access: GDI's native glyph outline (contours of polylines and quadratic splines in
// 16.16 fixed point) becomes the font manager's node path with cubic Bezier segments, every
// contour closed and smooth joins marked. The point accumulator is shared with the Type 1 path.
#include "fontmgr-private.h"

#include "support/bytes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Moves the buffered nodes to the end of the heap arrays. After a failed growth the accumulator
// stays failed, so this and later appends refuse to work.
bool Flush(OutlineAccumulator* acc) {
    if (acc->failed) return false;
    if (acc->buffered == 0) return true;
    int needed = acc->count + acc->buffered;
    if (needed > acc->capacity) {
        // Capacity starts at 64 and doubles until the nodes fit: with 60 stored and 10 buffered,
        // 70 are needed and 64 becomes 128.
        int capacity = acc->capacity ? acc->capacity * 2 : 64;
        while (capacity < needed)
            capacity *= 2;
        auto* points = static_cast<POINT*>(std::realloc(acc->points, sizeof(POINT) * capacity));
        // Stored before the second realloc is tried: the old block is already gone, and if types
        // cannot grow the discard must free the new one.
        if (points) acc->points = points;
        auto* types = points ? static_cast<uint8_t*>(std::realloc(acc->types, capacity)) : nullptr;
        if (types) acc->types = types;
        if (!points || !types) {
            FMOutlineDiscard(acc);
            acc->failed = true;
            return false;
        }
        acc->capacity = capacity;
    }
    std::memcpy(acc->points + acc->count, acc->buffer, sizeof(POINT) * acc->buffered);
    std::memcpy(acc->types + acc->count, acc->bufferTypes, acc->buffered);
    acc->count += acc->buffered;
    acc->buffered = 0;
    return true;
}

// A 16.16 fixed value: fraction, then signed integer part.
struct Fixed {
    uint16_t fract;
    int32_t value;
};

Fixed ReadFixed(support::ByteReader& r) {
    uint16_t fract = r.U16();
    return {fract, int16_t(r.U16())};
}

// Drops the fraction, which rounds toward minus infinity: -1.5 is held as value -2 with fraction
// 0x8000 and gives -2.
POINT ReadPoint(support::ByteReader& r) {
    Fixed x = ReadFixed(r), y = ReadFixed(r);
    return {x.value, y.value};
}

// Start coordinates round to nearest, an exact half rounding down.
int32_t RoundFixed(Fixed f) {
    // 2.75 is value 2 with fraction 0xC000 and gives 3; 2.5 has exactly 0x8000 and stays 2.
    return f.fract > 0x8000 ? f.value + 1 : f.value;
}

// The records of one contour after its header, from the contour's start point.
bool ConvertContour(support::ByteReader& records, POINT start, OutlineAccumulator& acc) {
    bool ok = FMOutlineAppend(&start, 0x08, &acc);
    POINT current = start;
    while (ok && !records.atEnd()) {
        uint16_t kind = records.U16();
        uint16_t n = records.U16();
        if (!records.CountFits(n, 8, "curve record past its contour")) return false;
        support::ByteReader points = records.Sub(size_t(n) * 8);
        if (kind == TT_PRIM_LINE) {
            for (int k = 0; ok && k < n; k++) {
                current = ReadPoint(points);
                ok = FMOutlineAppend(&current, 0x44, &acc);
            }
        } else if (kind == TT_PRIM_QSPLINE) {
            // A spline needs at least one off-curve point and its end point; n points make n - 1
            // curves.
            if (n < 2) return false;
            POINT prev = ReadPoint(points);
            for (int g = 0; ok && g <= n - 2; g++) {
                POINT b = prev, e = ReadPoint(points);
                // Keeps the point as read, because e may be replaced by a midpoint below while the
                // next curve still needs the real control point.
                prev = e;
                // Between two off-curve points lies the implied on-curve midpoint.
                if (g != n - 2) e = {b.x + (e.x - b.x) / 2, b.y + (e.y - b.y) / 2};
                // Raises the quadratic to a cubic: each control lies two thirds of the way from an
                // end to b. From (0,0) through b (30,60) to (60,0) this gives (20,40) and (40,40).
                // Multiplying before dividing keeps the integer loss below one unit.
                POINT c1 = {current.x + 2 * (b.x - current.x) / 3, current.y + 2 * (b.y - current.y) / 3};
                POINT c2 = {e.x + 2 * (b.x - e.x) / 3, e.y + 2 * (b.y - e.y) / 3};
                ok = FMOutlineAppend(&c1, 0xC0, &acc) && FMOutlineAppend(&c2, 0xC0, &acc) &&
                     FMOutlineAppend(&e, 0x84, &acc);
                current = e;
            }
        }
    }
    if (!ok || !records.ok()) return false;
    // The outline may leave its last edge implied, so a line back to the start is added unless the
    // contour already ends there.
    if (acc.last.x != start.x || acc.last.y != start.y) return FMOutlineAppend(&start, 0x48, &acc) != 0;
    return true;
}

} // namespace

// Leaves the failed flag alone, so discarding after a failed growth does not make the accumulator
// usable again.
void FMOutlineDiscard(OutlineAccumulator* acc) {
    std::free(acc->points);
    std::free(acc->types);
    acc->points = nullptr;
    acc->types = nullptr;
    acc->count = acc->capacity = acc->buffered = 0;
}

// Collects nodes in a small buffer and flushes it at ten. A null point adds nothing and only
// flushes, which a caller must do last or the buffered tail never reaches the arrays.
int FMOutlineAppend(const POINT* point, uint8_t type, OutlineAccumulator* acc) {
    if (acc->failed) return 0;
    if (!point) return Flush(acc) ? 1 : 0;
    bool start = NodeKind(type) == kNodeStart;
    // A start right after a start replaces it, so an empty contour leaves no stray node. The older
    // one is in the buffer or, if already flushed, at the end of the arrays.
    if (start && acc->lastWasStart && (acc->buffered > 0 || acc->count > 0)) {
        if (acc->buffered > 0) {
            acc->buffer[acc->buffered - 1] = *point;
            acc->bufferTypes[acc->buffered - 1] = type;
        } else {
            acc->points[acc->count - 1] = *point;
            acc->types[acc->count - 1] = type;
        }
        acc->last = *point;
        return 1;
    }
    if (start && !acc->lastWasStart && !Flush(acc)) return 0;
    acc->buffer[acc->buffered] = *point;
    acc->bufferTypes[acc->buffered] = type;
    acc->buffered++;
    acc->last = *point;
    acc->lastWasStart = start;
    if (acc->buffered == 10 && !Flush(acc)) return 0;
    return 1;
}

// Compares the directions of the incoming and outgoing segments; a turn strictly under 15 degrees
// either way is smooth. A segment of zero length counts as direction 0.
int FMIsSmoothTurn(const POINT* previous, const POINT* current, const POINT* next) {
    auto angle = [](const POINT* a, const POINT* b) {
        double dx = double(b->x) - a->x, dy = double(b->y) - a->y;
        return dx == 0 && dy == 0 ? 0.0 : std::atan2(dy, dx);
    };
    double d = angle(previous, current) - angle(current, next);
    // Brings the difference back into half a turn: 175 degrees in and -175 out differ by 350,
    // which becomes -10 and is smooth.
    if (d < -M_PI) d += 2 * M_PI;
    if (d > M_PI) d -= 2 * M_PI;
    return -M_PI / 12 < d && d < M_PI / 12 ? 1 : 0;
}

// Sets 0x10 and clears 0x20 on smooth joins, and clears both on corners. The first node must be a
// start, since line and curve nodes look at the node before them. Control nodes keep their types.
int FMMarkSmoothNodes(const POINT* points, uint8_t* types, int count) {
    if (!points || !types) return 0;
    int contourStart = 0;
    auto test = [&](int prev, int i, int next) {
        if (FMIsSmoothTurn(&points[prev], &points[i], &points[next]))
            types[i] = uint8_t((types[i] | 0x10) & ~0x20);
        else
            types[i] &= uint8_t(~0x30);
    };
    for (int i = 0; i < count; i++) {
        int kind = NodeKind(types[i]);
        if (kind == kNodeStart) contourStart = i;
        // The last node of a contour continues with the node after the start, because in a closed
        // contour it lies on the start itself.
        int next = (i + 1 < count && NodeKind(types[i + 1]) != kNodeStart) ? i + 1 : contourStart + 1;
        if (next >= count) next = i; // a lone start has no following node
        if (kind == kNodeStart) {
            int last = i;
            while (last + 1 < count && NodeKind(types[last + 1]) != kNodeStart)
                last++;
            int prev = last;
            // When the last node repeats the start, the one before it gives the incoming
            // direction; the repeat would give a segment of zero length.
            if (last > i && points[last].x == points[i].x && points[last].y == points[i].y) prev = last - 1;
            if (i < last) {
                types[i] |= 0x08;
                types[last] |= 0x08;
            }
            // A start or line node can be smooth only where a curve follows; between two lines it
            // stays a corner.
            if (NodeKind(types[next]) == kNodeControl && next != i)
                test(prev, i, next);
            else
                types[i] &= uint8_t(~0x30);
        } else if (kind == kNodeLine) {
            if (NodeKind(types[next]) == kNodeControl)
                test(i - 1, i, next);
            else
                types[i] &= uint8_t(~0x30);
        } else if (kind == kNodeCurve) {
            test(i - 1, i, next);
        }
    }
    return 1;
}

// On success the caller owns both arrays, which come from realloc. An empty buffer succeeds with
// null arrays and count 0; on failure the outputs stay null.
int FMConvertNativeOutline(const void* buffer, DWORD size, POINT** points, uint8_t** types, int* count) {
    if (!points || !types || !count) return 0;
    *points = nullptr;
    *types = nullptr;
    *count = 0;
    if (!buffer && size) return 0;
    support::ByteReader r(buffer, size);
    OutlineAccumulator acc;
    bool ok = true;
    while (ok && !r.atEnd()) {
        size_t contourAt = r.offset();
        uint32_t bytes = r.U32();
        r.U32(); // polygon type
        Fixed x = ReadFixed(r), y = ReadFixed(r);
        // A contour holds its header and lies inside the buffer.
        if (!r.ok() || bytes < 16 || bytes > size - contourAt) {
            ok = false;
            break;
        }
        support::ByteReader records = r.Sub(bytes - 16, "contour past the buffer");
        ok = ConvertContour(records, {RoundFixed(x), RoundFixed(y)}, acc);
    }
    if (ok) ok = FMOutlineAppend(nullptr, 0, &acc);
    if (!ok) {
        FMOutlineDiscard(&acc);
        return 0;
    }
    // Runs only after the final flush, since judging a start node needs its whole contour in the
    // arrays.
    if (acc.count > 0) FMMarkSmoothNodes(acc.points, acc.types, acc.count);
    *points = acc.points;
    *types = acc.types;
    *count = acc.count;
    return 1;
}

int FMGetTrueTypeOutline(HDC dc, UINT code, POINT** points, uint8_t** types, int* count) {
    if (!points || !types || !count) return 0;
    *points = nullptr;
    *types = nullptr;
    *count = 0;
    const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS metrics;
    auto outline = FMIsUnicodeCode(code) ? GetGlyphOutlineW : GetGlyphOutlineA;
    // The first call only asks for the size. Zero means a glyph without contours, such as a blank,
    // and counts as success with no nodes.
    DWORD size = outline(dc, code, GGO_NATIVE, &metrics, 0, nullptr, &identity);
    if (size == GDI_ERROR) return 0;
    if (size == 0) return 1;
    MemHandle block = 0;
    void* address = nullptr;
    if (!MemAllocLockChecked(&block, &address, int32_t(size), "FMttf", __LINE__)) return 0;
    DWORD again = outline(dc, code, GGO_NATIVE, &metrics, size, address, &identity);
    // A different size, GDI_ERROR included, means the block does not hold the outline expected.
    // The nodes have their own memory, so the block is freed either way.
    int ok = again == size ? FMConvertNativeOutline(address, size, points, types, count) : 0;
    MemFreeHandle(&block);
    return ok;
}
