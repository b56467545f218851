// Path utilities of the clipping module: open and closed tests, closing open subpaths, the
// length of one subpath, and counting and closing the subpaths that ask to be closed; and the
// clipping service's start and stop. Emitting paths in bounded pieces, the crossing searches
// and the banding live elsewhere.
#include "fountain.h"
#include "nodepath.h"
#include "polyclip-private.h"

#include "walctl.h"

namespace {

int32_t g_clipUsers = 0; // users of the clipping service

// The closing node of a subpath: a line back to its start, every other bit clear.
constexpr PathNodeType kClosingLine = kNodeLine | kNodeClose;

} // namespace

int PathHasOpenSubpath(const PathNodeType* types, int32_t count) {
    bool started = false;
    for (int32_t i = 0; i < count; ++i) {
        if (!NodeIsStart(types[i])) continue;
        if (started && !(types[i - 1] & kNodeClose)) return 1;
        started = true;
    }
    if (started && !(types[count - 1] & kNodeClose)) return 1;
    return 0;
}

int PathHasClosedSubpath(const PathNodeType* types, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (types[i] & kNodeClose) return 1;
    return 0;
}

void PathCloseOpenSubpaths(const POINT* points, const PathNodeType* types, int32_t count, POINT* outPoints,
                           PathNodeType* outTypes, int32_t* outCount) {
    int32_t n = 0;
    int32_t current = -1; // source index of the start node of the subpath being copied
    int32_t lastBeforeStop = count - 1;
    auto closeCurrent = [&] {
        outPoints[n] = points[current];
        outTypes[n] = kClosingLine;
        ++n;
    };
    for (int32_t i = 0; i < count; ++i) {
        if (NodeIsStart(types[i])) {
            int32_t runStart = i;
            while (i < count - 1 && NodeIsStart(types[i + 1]))
                ++i;
            if (i == count - 1) { // a lone final start node is dropped
                lastBeforeStop = runStart - 1;
                break;
            }
            if (current >= 0 && !(types[runStart - 1] & kNodeClose)) closeCurrent();
            current = i;
        }
        outPoints[n] = points[i];
        outTypes[n] = i == current ? static_cast<PathNodeType>(types[i] | kNodeClose) : types[i];
        ++n;
    }
    if (current >= 0 && lastBeforeStop >= 0 && !(types[lastBeforeStop] & kNodeClose)) closeCurrent();
    *outCount = n;
}

int PathSubpathLength(const PathNodeType* types, int32_t count, int32_t* length) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (NodeIsStart(types[i])) {
            if (n != 0) break;
            n = 1;
        } else if (n != 0) {
            ++n;
        }
    }
    *length = n;
    return 1;
}

int32_t PathCountUnclosed(int32_t count, const POINT* /*points*/, const PathNodeType* types) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i)
        if (NodeIsStart(types[i]) && (types[i] & kNodeWantsClose) && !(types[i] & kNodeClose)) ++n;
    return n;
}

int32_t PathCloseFigures(int32_t count, const POINT* points, const PathNodeType* types, POINT* outPoints,
                         PathNodeType* outTypes) {
    bool pending = false;
    int32_t start = 0; // destination index of the pending subpath's start node
    int32_t i = 0;
    auto close = [&] {
        outTypes[start] |= kNodeClose;
        outPoints[i] = outPoints[start];
        outTypes[i] = static_cast<PathNodeType>((outTypes[start] & 0x3F) | kNodeLine);
        ++i;
    };
    for (int32_t j = 0; j < count; ++j) {
        PathNodeType t = types[j];
        if (t & kNodeFigureEnd) {
            if (pending) close();
            pending = false;
        } else if (NodeIsStart(t)) {
            if (pending) close();
            start = i;
            pending = (t & kNodeWantsClose) && !(t & kNodeClose);
        }
        outPoints[i] = points[j];
        outTypes[i] = t;
        ++i;
    }
    if (pending) close();
    return i;
}

int ClipInit() {
    if (g_clipUsers++ == 0) MemInit();
    return 1;
}

int ClipTerm() {
    if (g_clipUsers == 0) return 1;
    if (--g_clipUsers == 0) {
        ClipReleaseSpareBlocks();
        MemTerm();
    }
    return 1;
}

bool ClipServiceStarted() {
    return g_clipUsers > 0;
}
