// Path utilities as byte-sequence tables: node i of an input path lies at (i, 10 i), so a result
// point names the input node it came from.
#include "gdiutils_test.h"

#include <string>

namespace {

using Bytes = std::vector<PathNodeType>;

struct Node {
    int from; // input node index
    PathNodeType type;
    bool operator==(const Node&) const = default;
};

std::vector<POINT> IndexPoints(size_t n) {
    std::vector<POINT> points;
    for (size_t i = 0; i < n; ++i)
        points.push_back({LONG(i), LONG(10 * i)});
    return points;
}

std::vector<Node> AsNodes(const std::vector<POINT>& points, const Bytes& types, int32_t count) {
    std::vector<Node> nodes;
    for (int32_t i = 0; i < count; ++i)
        nodes.push_back({int(points[i].x), types[i]});
    return nodes;
}

std::string Show(const std::vector<Node>& nodes) {
    std::string s;
    char buf[32];
    for (const Node& n : nodes) {
        std::snprintf(buf, sizeof buf, "%d:%02X ", n.from, n.type);
        s += buf;
    }
    return s;
}

} // namespace

TEST(NodePath, OpenAndClosedTests) {
    struct Case {
        const char* name;
        Bytes types;
        int open;
        int closed;
    } cases[] = {
        {"closed square", {0x00, 0x40, 0x40, 0x48}, 0, 1},
        {"close flag removed", {0x00, 0x40, 0x40, 0x40}, 1, 0},
        {"first of two open", {0x00, 0x40, 0x00, 0x48}, 1, 1},
        {"both closed", {0x00, 0x48, 0x00, 0xC0, 0xC0, 0x88}, 0, 1},
        {"no start node", {0x40, 0x40}, 0, 0},
        {"close flag on a start only", {0x08}, 0, 1},
        {"empty", {}, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t n = int32_t(c.types.size());
        EXPECT_EQ(PathHasOpenSubpath(c.types.data(), n), c.open) << c.name;
        EXPECT_EQ(PathHasClosedSubpath(c.types.data(), n), c.closed) << c.name;
    }
    Bytes closed{0x00, 0x48};
    EXPECT_EQ(PathHasOpenSubpath(closed.data(), -1), 0);
}

TEST(NodePath, CloseOpenSubpaths) {
    struct Case {
        const char* name;
        Bytes types;
        std::vector<Node> expected;
    } cases[] = {
        {"start, start, line, line keeps the second start",
         {0x00, 0x00, 0x40, 0x40},
         {{1, 0x08}, {2, 0x40}, {3, 0x40}, {1, 0x48}}},
        {"a closed subpath gains the flag on its start only",
         {0x00, 0x40, 0x48},
         {{0, 0x08}, {1, 0x40}, {2, 0x48}}},
        {"a lone final start is dropped",
         {0x00, 0x40, 0x40, 0x00},
         {{0, 0x08}, {1, 0x40}, {2, 0x40}, {0, 0x48}}},
        {"a lone final start after a closed subpath", {0x00, 0x48, 0x00}, {{0, 0x08}, {1, 0x48}}},
        {"two open subpaths",
         {0x00, 0x40, 0x00, 0x40},
         {{0, 0x08}, {1, 0x40}, {0, 0x48}, {2, 0x08}, {3, 0x40}, {2, 0x48}}},
        {"attributes travel, the closing node is plain",
         {0x31, 0x75, 0xC0, 0xC0, 0x80},
         {{0, 0x39}, {1, 0x75}, {2, 0xC0}, {3, 0xC0}, {4, 0x80}, {0, 0x48}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        auto points = IndexPoints(c.types.size());
        std::vector<POINT> out(c.types.size() + 4);
        Bytes outTypes(c.types.size() + 4);
        int32_t outCount = -1;
        PathCloseOpenSubpaths(points.data(), c.types.data(), int32_t(c.types.size()), out.data(),
                              outTypes.data(), &outCount);
        auto got = AsNodes(out, outTypes, outCount);
        EXPECT_EQ(got, c.expected) << c.name << ": " << Show(got);
        for (int32_t i = 0; i < outCount; ++i)
            EXPECT_EQ(out[i].y, out[i].x * 10) << c.name;
    }
}

TEST(NodePath, SubpathLength) {
    struct Case {
        Bytes types;
        int32_t length;
    } cases[] = {
        {{0x40, 0x00, 0x40, 0x40, 0x00}, 3}, // the leading line node is skipped
        {{0x00, 0x40, 0xC0, 0xC0, 0x88}, 5}, {{0x00, 0x00, 0x40}, 1}, {{0x40, 0x40}, 0}, {{}, 0},
    };
    for (const Case& c : cases) {
        int32_t length = -1;
        EXPECT_EQ(PathSubpathLength(c.types.data(), int32_t(c.types.size()), &length), 1);
        EXPECT_EQ(length, c.length) << testing::PrintToString(c.types);
    }
}

TEST(NodePath, CountUnclosedAndCloseFigures) {
    struct Case {
        const char* name;
        Bytes types;
        int32_t unclosed;
        std::vector<Node> expected;
    } cases[] = {
        {"a figure that asks to be closed",
         {0x04, 0x40, 0x40},
         1,
         {{0, 0x0C}, {1, 0x40}, {2, 0x40}, {0, 0x4C}}},
        {"closed before the figure-boundary node",
         {0x04, 0x40, 0x42},
         1,
         {{0, 0x0C}, {1, 0x40}, {0, 0x4C}, {2, 0x42}}},
        {"the closing node keeps the start's attribute", {0x34, 0x40}, 1, {{0, 0x3C}, {1, 0x40}, {0, 0x7C}}},
        {"two figures",
         {0x04, 0x40, 0x04, 0x40},
         2,
         {{0, 0x0C}, {1, 0x40}, {0, 0x4C}, {2, 0x0C}, {3, 0x40}, {2, 0x4C}}},
        {"flag 4 on continuations and closed starts asks nothing",
         {0x00, 0x44, 0x0C, 0x48},
         0,
         {{0, 0x00}, {1, 0x44}, {2, 0x0C}, {3, 0x48}}},
        {"a start with the boundary bit never waits", {0x06, 0x40}, 1, {{0, 0x06}, {1, 0x40}}},
    };
    for (const Case& c : cases) {
        auto points = IndexPoints(c.types.size());
        int32_t n = int32_t(c.types.size());
        EXPECT_EQ(PathCountUnclosed(n, nullptr, c.types.data()), c.unclosed) << c.name;
        std::vector<POINT> out(n + c.unclosed);
        Bytes outTypes(n + c.unclosed);
        int32_t outCount = PathCloseFigures(n, points.data(), c.types.data(), out.data(), outTypes.data());
        ASSERT_LE(outCount, n + c.unclosed) << c.name;
        auto got = AsNodes(out, outTypes, outCount);
        EXPECT_EQ(got, c.expected) << c.name << ": " << Show(got);
    }
}
