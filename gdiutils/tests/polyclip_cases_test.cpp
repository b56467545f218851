// The clipper's golden cases, read from the numbered data file beside this test: each is run
// through ClipPath or ClipCombineSubpaths and its result compared with what the file expects.
#include "gdiutils_test.h"

#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>

namespace {

using GoldenTest = GdiutilsTest;

struct Case {
    int number = 0;
    std::string title;
    std::map<std::string, std::string> fields; // one line each
    std::vector<std::string> groups;
};

std::vector<Case> ReadCases(const std::string& path) {
    std::ifstream in(path);
    std::vector<Case> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon), value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (key == "CASE") {
            cases.push_back({});
            cases.back().number = std::stoi(value);
        } else if (cases.empty()) {
            continue;
        } else if (key == "TITLE") {
            cases.back().title = value;
        } else if (key == "GROUP") {
            cases.back().groups.push_back(value);
        } else {
            cases.back().fields[key] = value;
        }
    }
    return cases;
}

// rect <left> <bottom> <right> <top> | polygon <x,y> ... | nodes <x,y,type> ...
TestPath ParseOutline(const std::string& text) {
    std::istringstream in(text);
    std::string kind;
    in >> kind;
    if (kind == "rect") {
        int32_t l, b, r, t;
        in >> l >> b >> r >> t;
        return Rect(l, b, r, t);
    }
    TestPath p;
    std::vector<POINT> corners;
    std::string item;
    while (in >> item) {
        int x = 0, y = 0;
        unsigned type = 0;
        if (kind == "polygon") {
            std::sscanf(item.c_str(), "%d,%d", &x, &y);
            corners.push_back({x, y});
        } else {
            std::sscanf(item.c_str(), "%d,%d,%x", &x, &y, &type);
            p.Add(x, y, static_cast<PathNodeType>(type));
        }
    }
    return kind == "polygon" ? Polygon(corners) : p;
}

ClipShape ParseShape(const std::string& text, TestPath* storage) {
    std::istringstream in(text);
    std::string kind;
    in >> kind;
    ClipShape s{};
    if (kind == "rect") {
        s.kind = kClipShapeRect;
        in >> s.rect.left >> s.rect.top >> s.rect.right >> s.rect.bottom;
    } else if (kind == "band") {
        s.kind = kClipShapeBand;
        in >> s.band.low >> s.band.high >> s.band.axis;
    } else if (kind == "path") {
        *storage = ParseOutline(text.substr(text.find(' ') + 1));
        s = PathShape(*storage);
    }
    return s;
}

int ParseOperation(const std::string& text) {
    static const std::map<std::string, int> names = {
        {"union", kClipUnion},
        {"intersection", kClipIntersection},
        {"first-minus-second", kClipFirstMinusSecond},
        {"second-minus-first", kClipSecondMinusFirst},
        {"split", kClipSplit},
    };
    auto it = names.find(text);
    return it != names.end() ? it->second : std::stoi(text);
}

struct Outcome {
    int returned = -1;
    int32_t flag = -1;
    TestPath path;
    std::vector<int32_t> table;
};

Outcome RunCase(const Case& c, TestPath* clipped) {
    Outcome o;
    auto clip = c.fields.find("CLIP");
    if (clip != c.fields.end()) {
        TestPath storage;
        ClipShape shape = ParseShape(clip->second, &storage);
        *clipped = ParseOutline(c.fields.at("PATH"));
        Received r;
        o.returned =
            ClipPath(clipped->points.data(), clipped->types.data(), clipped->count(), &shape, Receive, &r);
        o.path = r.path;
        return o;
    }
    std::vector<TestPath> groups;
    for (const std::string& g : c.groups)
        groups.push_back(ParseOutline(g));
    Combined combined = Combine(groups, ParseOperation(c.fields.at("COMBINE")));
    o.returned = combined.returned;
    o.flag = combined.flag;
    o.path = combined.path;
    o.table = combined.table;
    return o;
}

std::string Describe(const TestPath& p) {
    std::ostringstream out;
    out << "nodes";
    for (int32_t i = 0; i < p.count(); ++i)
        out << ' ' << p.points[i].x << ',' << p.points[i].y << ',' << std::hex << std::setw(2)
            << std::setfill('0') << int(p.types[i]) << std::dec;
    return out.str();
}

} // namespace

TEST_F(GoldenTest, NumberedCasesFromTheDataFile) {
    std::vector<Case> cases = ReadCases(GDIUTILS_TEST_DATA "/polyclip_cases.txt");
    ASSERT_GE(cases.size(), 30u);
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(testing::Message() << "case " << c.number << ": " << c.title);
        EXPECT_EQ(c.number, int(k + 1)) << "cases are numbered in order";
        TestPath clipped;
        Outcome o = RunCase(c, &clipped);
        const auto& f = c.fields;
        if (f.count("RETURNS")) {
            EXPECT_EQ(o.returned, std::stoi(f.at("RETURNS")));
        }
        if (f.count("FLAG")) {
            EXPECT_EQ(o.flag, std::stoi(f.at("FLAG")));
        }
        if (f.count("RESULT")) {
            const std::string& r = f.at("RESULT");
            TestPath expected = r == "same" ? clipped : r == "empty" ? TestPath{} : ParseOutline(r);
            EXPECT_EQ(Describe(o.path), Describe(expected));
        }
        if (f.count("AREA")) {
            double area = 0, tolerance = 0;
            std::istringstream(f.at("AREA")) >> area >> tolerance;
            EXPECT_NEAR(EvenOddArea(o.path), area, tolerance);
        }
        if (f.count("SUBPATHS")) {
            EXPECT_EQ(int(Subpaths(o.path.types.data(), o.path.count()).size()), std::stoi(f.at("SUBPATHS")));
        }
        if (f.count("CLOSED")) {
            EXPECT_EQ(PathHasOpenSubpath(o.path.types.data(), o.path.count()), 0);
        }
        if (f.count("PARTS")) {
            double parts[3], tolerance;
            std::istringstream(f.at("PARTS")) >> parts[0] >> parts[1] >> parts[2] >> tolerance;
            ASSERT_EQ(o.table.size(), 4u);
            EXPECT_EQ(o.table[0], 0);
            EXPECT_EQ(o.table[3], o.path.count());
            for (int p = 0; p < 3; ++p)
                EXPECT_NEAR(EvenOddArea(Part(o.path, o.table[p], o.table[p + 1])), parts[p], tolerance)
                    << "part " << p;
        }
    }
}
