#include "gdiutils_test.h"

#include <algorithm>
#include <cmath>

std::vector<std::pair<int32_t, int32_t>> Subpaths(const PathNodeType* types, int32_t count) {
    std::vector<std::pair<int32_t, int32_t>> result;
    for (int32_t i = 0; i < count; ++i) {
        if (!NodeIsStart(types[i])) continue;
        int32_t end = i + 1;
        while (end < count && !NodeIsStart(types[end]))
            ++end;
        result.push_back({i, end});
        i = end - 1;
    }
    return result;
}

double Perimeter(const TestPath& p) {
    double length = 0;
    for (int32_t i = 0; i + 1 < p.count(); ++i)
        length +=
            std::hypot(double(p.points[i + 1].x) - p.points[i].x, double(p.points[i + 1].y) - p.points[i].y);
    return length;
}

TestPath Part(const TestPath& p, int32_t begin, int32_t end) {
    TestPath part;
    for (int32_t i = begin; i < end; ++i)
        part.Add(p.points[i].x, p.points[i].y, p.types[i]);
    return part;
}

Combined Combine(const std::vector<TestPath>& groups, int operation) {
    TestPath all;
    Combined c;
    c.table.push_back(0);
    for (const TestPath& g : groups) {
        all.points.insert(all.points.end(), g.points.begin(), g.points.end());
        all.types.insert(all.types.end(), g.types.begin(), g.types.end());
        c.table.push_back(all.count());
    }
    c.table.resize(std::max<size_t>(c.table.size(), 4), all.count());
    std::vector<POINT> out(kClipMaxResult);
    std::vector<PathNodeType> outTypes(kClipMaxResult);
    int32_t outCount = -1;
    c.returned = ClipCombineSubpaths(all.points.data(), all.types.data(), all.count(), c.table.data(),
                                     operation, out.data(), outTypes.data(), &outCount, &c.flag);
    for (int32_t i = 0; i < outCount; ++i)
        c.path.Add(out[i].x, out[i].y, outTypes[i]);
    return c;
}

namespace {

struct Edge {
    double x0, y0, x1, y1;
    double XAt(double y) const { return x0 + (x1 - x0) * (y - y0) / (y1 - y0); }
    double Low() const { return std::min(y0, y1); }
    double High() const { return std::max(y0, y1); }
};

} // namespace

double EvenOddArea(const POINT* points, const PathNodeType* types, int32_t count) {
    std::vector<Edge> edges;
    for (auto [begin, end] : Subpaths(types, count)) {
        std::vector<POINT> ring;
        for (int32_t i = begin; i < end; ++i)
            if (!NodeIsControl(types[i])) ring.push_back(points[i]);
        for (size_t i = 0; i < ring.size(); ++i) {
            const POINT& a = ring[i];
            const POINT& b = ring[(i + 1) % ring.size()];
            if (a.y != b.y) edges.push_back({double(a.x), double(a.y), double(b.x), double(b.y)});
        }
    }
    std::vector<double> ys;
    for (const Edge& e : edges) {
        ys.push_back(e.y0);
        ys.push_back(e.y1);
    }
    // The edges by their lowest y: a sweep meets only the edges whose y ranges overlap, so that
    // inputs of thousands of vertices stay quick.
    std::vector<size_t> byLow(edges.size());
    for (size_t i = 0; i < byLow.size(); ++i)
        byLow[i] = i;
    std::sort(byLow.begin(), byLow.end(),
              [&](size_t a, size_t b) { return edges[a].Low() < edges[b].Low(); });
    // Crossings inside a slab would change the order of the edges there: cut at them too. A
    // crossing strictly inside both edges needs their y ranges to overlap.
    for (size_t m = 0; m < byLow.size(); ++m) {
        for (size_t k = m + 1; k < byLow.size() && edges[byLow[k]].Low() < edges[byLow[m]].High(); ++k) {
            const Edge &a = edges[std::min(byLow[m], byLow[k])], &b = edges[std::max(byLow[m], byLow[k])];
            double dxa = a.x1 - a.x0, dya = a.y1 - a.y0, dxb = b.x1 - b.x0, dyb = b.y1 - b.y0;
            double den = dxa * dyb - dya * dxb;
            if (den == 0) continue;
            double t = ((b.x0 - a.x0) * dyb - (b.y0 - a.y0) * dxb) / den;
            double u = ((b.x0 - a.x0) * dya - (b.y0 - a.y0) * dxa) / den;
            if (t > 0 && t < 1 && u > 0 && u < 1) ys.push_back(a.y0 + t * dya);
        }
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    double area = 0;
    // The edges across the slab, kept in order of x from slab to slab: edges cross only where
    // slabs meet, so each slab's order is the last one's but for a few swaps and the edges that
    // come and go, and an insertion sort puts it right in little more than one pass.
    std::vector<std::pair<double, const Edge*>> across;
    size_t next = 0;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        double lo = ys[k], hi = ys[k + 1], mid = (lo + hi) / 2;
        std::erase_if(across, [&](const auto& a) { return a.second->High() <= mid; });
        while (next < byLow.size() && edges[byLow[next]].Low() < mid)
            across.push_back({0, &edges[byLow[next++]]});
        for (auto& a : across)
            a.first = a.second->XAt(mid);
        for (size_t i = 1; i < across.size(); ++i)
            for (size_t j = i; j > 0 && across[j].first < across[j - 1].first; --j)
                std::swap(across[j], across[j - 1]);
        for (size_t i = 0; i + 1 < across.size(); i += 2) {
            const Edge* l = across[i].second;
            const Edge* r = across[i + 1].second;
            area += ((r->XAt(lo) - l->XAt(lo)) + (r->XAt(hi) - l->XAt(hi))) * (hi - lo) / 2;
        }
    }
    return area;
}
