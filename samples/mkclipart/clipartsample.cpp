// The sample landscape: sky, sun, hills, a house with a roof, door and window, a tree, and
// optionally a grid of small alternating squares and discs over the sky.
#include "clipartsample.h"

#include "clrmain.h"
#include "kvxwdev.h"
#include "nodepath.h"
#include "udxdev.h"
#include "udxfill.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t kInch = 254000;
constexpr int32_t In(double inches) {
    return static_cast<int32_t>(inches * kInch);
}

struct Paint {
    UdxFill fill{};
    UdxOutline outline{};
    UdxStyle style{};
    Paint(int r, int g, int b, bool outlined, int lr = 0, int lg = 0, int lb = 0) {
        fill.kind = kFillUniform;
        ClrMakeRgb(&fill.uniform.colour, r, g, b);
        OutlineInitDefault(&outline, nullptr);
        outline.flags = kOutlineSolid;
        outline.width = In(0.02);
        outline.aspect = 100;
        TransfoIdentity(&outline.matrix);
        ClrMakeRgb(&outline.colour, lr, lg, lb);
        style = {&fill, outlined ? &outline : nullptr, nullptr, nullptr, nullptr};
    }
};

int Box(UdxFront* d, const Paint& p, int32_t left, int32_t bottom, int32_t width, int32_t height) {
    const WorldRect b = {left, bottom + height, left + width, bottom};
    return UdxRectangle(d, &p.style, left + width / 2, bottom + height / 2, width, height, 0, 0, &b, nullptr);
}

int Disc(UdxFront* d, const Paint& p, int32_t cx, int32_t cy, int32_t width, int32_t height) {
    const WorldRect b = {cx - width / 2, cy + height / 2, cx + width / 2, cy - height / 2};
    return UdxEllipse(d, &p.style, cx, cy, width, height, 0, 0, 0, 0, &b, nullptr);
}

int Shape(UdxFront* d, const Paint& p, const std::vector<WorldPoint>& points,
          const std::vector<PathNodeType>& types) {
    WorldRect b = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (const WorldPoint& q : points) {
        b.left = std::min(b.left, q.x), b.right = std::max(b.right, q.x);
        b.top = std::max(b.top, q.y), b.bottom = std::min(b.bottom, q.y);
    }
    return UdxPolyCurve(d, &p.style, static_cast<int>(points.size()), points.data(), types.data(), &b,
                        nullptr);
}

// A closed figure: its start node and its last node say so.
constexpr PathNodeType kFigure = kNodeStart | kNodeClose;
constexpr PathNodeType kClosingLine = kNodeLine | kNodeClose;

int Landscape(UdxFront* d) {
    const Paint sky(170, 210, 240, false), sun(250, 200, 40, true, 200, 120, 0);
    const Paint hill(90, 170, 80, true, 40, 100, 40), farHill(130, 190, 110, false);
    const Paint wall(200, 70, 50, true), roof(120, 50, 40, true), door(90, 60, 30, true);
    const Paint glass(230, 240, 255, true), trunk(110, 80, 40, false), leaves(40, 130, 50, true, 20, 80, 20);
    int rc = Box(d, sky, 0, 0, In(4), In(3));
    rc |= Disc(d, sun, In(3.2), In(2.4), In(0.7), In(0.7));
    rc |= Shape(d, farHill,
                {{0, In(1.1)},
                 {In(1), In(1.9)},
                 {In(2.2), In(1.5)},
                 {In(3.4), In(2.0)},
                 {In(4), In(1.4)},
                 {In(4), 0},
                 {0, 0}},
                {kFigure, kNodeLine, kNodeLine, kNodeLine, kNodeLine, kNodeLine, kClosingLine});
    rc |= Shape(d, hill,
                {{0, In(0.9)}, {In(1.3), In(1.5)}, {In(2.6), In(0.5)}, {In(4), In(1.1)}, {In(4), 0}, {0, 0}},
                {kFigure, kNodeControl, kNodeControl, kNodeCurve, kNodeLine, kClosingLine});
    rc |= Box(d, wall, In(0.6), In(0.6), In(1.2), In(0.9));
    rc |= Shape(d, roof, {{In(0.45), In(1.5)}, {In(1.2), In(2.1)}, {In(1.95), In(1.5)}},
                {kFigure, kNodeLine, kClosingLine});
    rc |= Box(d, door, In(1.05), In(0.6), In(0.3), In(0.5));
    rc |= Box(d, glass, In(0.72), In(1.05), In(0.25), In(0.25));
    rc |= Box(d, glass, In(1.45), In(1.05), In(0.25), In(0.25));
    rc |= Box(d, trunk, In(2.85), In(0.7), In(0.15), In(0.6));
    rc |= Disc(d, leaves, In(2.925), In(1.5), In(0.8), In(0.9));
    return rc;
}

} // namespace

int ClipartBaseShapes() {
    return 11;
}

int DrawClipart(UdxFront* device, int extraShapes) {
    int rc = UdxBeginPage(device);
    rc |= Landscape(device);
    // A grid over the sky: squares and discs alternating, colours stepping through a ramp.
    const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(extraShapes * 4.0 / 3.0))));
    const int32_t cell = kClipartWidth / columns;
    for (int i = 0; i < extraShapes && rc == 0; ++i) {
        const int column = i % columns, row = i / columns;
        const Paint p(40 + (i * 37) % 200, 40 + (i * 91) % 200, 40 + (i * 53) % 200, false);
        const int32_t x = column * cell, y = kClipartHeight - (row + 1) * cell;
        rc |= (i % 2) ? Disc(device, p, x + cell / 2, y + cell / 2, cell * 3 / 4, cell * 3 / 4)
                      : Box(device, p, x + cell / 8, y + cell / 8, cell * 3 / 4, cell * 3 / 4);
    }
    return rc | UdxEndPage(device);
}

namespace {

int DrawWith(UdxFront* device, void* user) {
    return DrawClipart(device, *static_cast<int*>(user));
}

} // namespace

int WriteClipartFile(const char* path, int extraShapes) {
    UdxKvxWriterDesc desc{};
    desc.coords32 = 1;
    desc.extent = {0, kClipartHeight, kClipartWidth, 0};
    return KvxWritePictureFile(path, desc, DrawWith, &extraShapes);
}
