// The polygon clipper on whatever paths a damaged picture holds: a path clipped by another path,
// a band or a rectangle, and groups of one path combined, with any node bytes, coordinates from
// a few units to the edges of the 32-bit range, and either precision. Every call must return
// and stay defined (the sanitizers watch), and a result must be as long as it says.
#include "fuzz_support.h"

#include "fountain.h"
#include "polyclip.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr int kMaxNodes = 160;

struct Path {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
};

// Nodes of a type byte and two 16-bit coordinates moved up by `shift` bits (up to the 32-bit
// range's edge).
Path ReadPath(fuzz::InputBytes& in, int shift) {
    Path p;
    while (in.More() && p.points.size() < kMaxNodes) {
        const PathNodeType type = in.Byte();
        const auto x = static_cast<int16_t>(in.Byte() | in.Byte() << 8);
        const auto y = static_cast<int16_t>(in.Byte() | in.Byte() << 8);
        p.types.push_back(type);
        p.points.push_back({static_cast<LONG>(static_cast<uint32_t>(x) << shift),
                            static_cast<LONG>(static_cast<uint32_t>(y) << shift)});
    }
    return p;
}

volatile long g_sink;

// Reads every node of a result, so that an array shorter than its count shows.
int CheckResult(const POINT* points, const PathNodeType* types, int32_t count, void*) {
    if (count < 0 || (count > 0 && (!points || !types))) std::abort();
    long sum = 0;
    for (int32_t i = 0; i < count; ++i)
        sum += points[i].x ^ points[i].y ^ types[i];
    g_sink = sum;
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    fuzz::InputBytes in{data, size};
    const uint8_t mode = in.Byte();
    const int shift = in.Byte() % 17;
    const int split = in.Byte();
    const int saved = ClipSetPrecision(mode >> 7);
    ClipInit();
    Path path = ReadPath(in, shift);
    const auto count = static_cast<int32_t>(path.points.size());
    const int32_t at = count > 0 ? split % (count + 1) : 0;
    ClipShape shape{};
    switch (mode % 5) {
    case 0:
        shape.kind = kClipShapePath;
        shape.path = {path.points.data() + at, path.types.data() + at, count - at};
        ClipPath(path.points.data(), path.types.data(), at, &shape, CheckResult, nullptr);
        break;
    case 1:
        shape.kind = kClipShapeBand;
        shape.band = {path.points.empty() ? 0 : path.points[0].x, path.points.empty() ? 0 : path.points[0].y,
                      1 + (mode >> 3 & 1)};
        ClipPath(path.points.data(), path.types.data(), count, &shape, CheckResult, nullptr);
        break;
    case 2:
        shape.kind = kClipShapeRect;
        shape.rect = {-(split << shift), -(split << shift), split << shift, split << shift};
        ClipPath(path.points.data(), path.types.data(), count, &shape, CheckResult, nullptr);
        break;
    default: {
        // Groups at the split and at a second split; the operation from the mode's high bits.
        const int operations[5] = {kClipUnion, kClipIntersection, kClipFirstMinusSecond,
                                   kClipSecondMinusFirst, kClipSplit};
        const int operation = operations[(mode >> 3) % 5];
        const int32_t second = at + (count - at) / 2;
        std::vector<int32_t> table = {0, at, second, count, count};
        if (mode % 5 == 3) {
            ClipCombineSubpathsTo(path.points.data(), path.types.data(), count, table.data(), operation,
                                  CheckResult, nullptr);
        } else {
            std::vector<POINT> out(kClipMaxResult);
            std::vector<PathNodeType> outTypes(kClipMaxResult);
            int32_t outCount = 0, flag = 0;
            ClipCombineSubpaths(path.points.data(), path.types.data(), count, table.data(), operation,
                                out.data(), outTypes.data(), &outCount, &flag);
            if (outCount < 0 || outCount > kClipMaxResult) std::abort();
            CheckResult(out.data(), outTypes.data(), outCount, nullptr);
        }
        break;
    }
    }
    ClipTerm();
    ClipSetPrecision(saved);
    return 0;
}

namespace {

void Node(std::vector<uint8_t>& bytes, PathNodeType type, int x, int y) {
    bytes.push_back(type);
    for (int v : {x, y}) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
}

// Two overlapping squares, the second with a curved side, split between them.
std::vector<uint8_t> TwoSquares(uint8_t mode, uint8_t shift) {
    std::vector<uint8_t> bytes = {mode, shift, 5};
    Node(bytes, kNodeClose, 0, 0);
    Node(bytes, kNodeLine, 100, 0);
    Node(bytes, kNodeLine, 100, 100);
    Node(bytes, kNodeLine, 0, 100);
    Node(bytes, kNodeLine | kNodeClose, 0, 0);
    Node(bytes, kNodeClose, 50, 50);
    Node(bytes, kNodeLine, 150, 50);
    Node(bytes, kNodeControl, 180, 90);
    Node(bytes, kNodeControl, 180, 110);
    Node(bytes, kNodeCurve, 150, 150);
    Node(bytes, kNodeLine, 50, 150);
    Node(bytes, kNodeLine | kNodeClose, 50, 50);
    return bytes;
}

} // namespace

void FuzzSeeds() {
    fuzz::Seed("path", TwoSquares(0, 4));
    fuzz::Seed("band", TwoSquares(1 | 8, 0));
    fuzz::Seed("rect", TwoSquares(2 | 0x80, 16));
    fuzz::Seed("combine-to", TwoSquares(3 | 8, 2));
    fuzz::Seed("combine-split", TwoSquares(4 | 32, 1));
}
