// The weighted row copies of both builds (baseline and 256-bit vectors) against the plain
// formula d + (t - d) x w / 255 truncated toward zero, over random bytes and weights and lengths
// that end inside and outside a vector and a spread block.
#include "blendrows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

int Expected(int d, int t, int w) {
    return d + (t - d) * w / 255;
}

struct Build {
    const char* name;
    const blendrows::Kernels* kernels;
};

std::vector<Build> Builds() {
    std::vector<Build> builds = {{"baseline", &blendrows::Baseline()}};
    if (blendrows::Wide()) builds.push_back({"wide", blendrows::Wide()});
    return builds;
}

TEST(BlendRows, EveryByteTripleMatchesTheFormula) {
    for (int d = 0; d < 256; ++d)
        for (int t = 0; t < 256; ++t)
            for (int w = 0; w < 256; ++w)
                ASSERT_EQ(blendrows::BlendByte(static_cast<uint16_t>(d), static_cast<uint16_t>(t),
                                               static_cast<uint16_t>(w)),
                          Expected(d, t, w))
                    << d << " " << t << " " << w;
}

TEST(BlendRows, BothBuildsMatchTheFormulaOnRandomRows) {
    std::mt19937 rng(77);
    auto random = [&](size_t n) {
        Bytes v(n);
        for (auto& x : v)
            x = static_cast<uint8_t>(rng());
        return v;
    };
    const int lengths[] = {0, 1, 2, 15, 31, 33, 255, 256, 257, 700, 1029};
    for (const Build& build : Builds()) {
        for (int n : lengths) {
            // One weight for the row, the edge weights included.
            for (int w : {0, 1, 128, 254, 255, static_cast<int>(rng() % 256)}) {
                // A byte past the end must stay as it is.
                Bytes d = random(static_cast<size_t>(n) + 1), t = random(d.size());
                const Bytes start = d;
                build.kernels->uniform(d.data(), t.data(), n, w);
                for (int j = 0; j < n; ++j)
                    ASSERT_EQ(d[j], Expected(start[j], t[j], w))
                        << build.name << " uniform n " << n << " w " << w << " byte " << j;
                ASSERT_EQ(d[n], start[n]) << build.name << " uniform wrote past " << n;
            }
            // A weight a pixel.
            for (int bytes : {1, 3, 4}) {
                Bytes d = random(static_cast<size_t>(n) * bytes + 1), t = random(d.size()), w = random(n);
                const Bytes start = d;
                build.kernels->perPixel[bytes - 1](d.data(), t.data(), n, w.data());
                for (int j = 0; j < n * bytes; ++j)
                    ASSERT_EQ(d[j], Expected(start[j], t[j], w[j / bytes]))
                        << build.name << " " << bytes << "-byte pixels n " << n << " byte " << j;
                ASSERT_EQ(d.back(), start.back()) << build.name << " wrote past " << n << " pixels";
            }
        }
    }
}

} // namespace
