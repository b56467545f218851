// The row loops of both builds (baseline and 256-bit vectors) against the plain formulas: the
// weighted copy d + (t - d) x w / 255 truncated toward zero, the opaque byte merges, the interpolations
// (a wa + b wb) / (wa + wb) with one weight a row or a byte, and the weighted sums and their
// quotients of the area averages, over random bytes, weights and divisors, and
// lengths that end inside and outside a vector and a spread block.
#include "blendrows.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The opaque byte merges, every pair of bytes at every position of a vector and past it.
TEST(BlendRows, BothBuildsMergeBytesAsTheFormulas) {
    const struct {
        blendrows::ByteMerge merge;
        const char* name;
        int (*formula)(int d, int s);
    } merges[] = {
        {blendrows::kByteAdd, "add", [](int d, int s) { return std::min(255, d + s); }},
        {blendrows::kByteSubtract, "subtract", [](int d, int s) { return std::max(0, d - s); }},
        {blendrows::kByteAnd, "and", [](int d, int s) { return d & s; }},
        {blendrows::kByteOr, "or", [](int d, int s) { return d | s; }},
        {blendrows::kByteXor, "xor", [](int d, int s) { return d ^ s; }},
    };
    // Every (d, s) pair once, laid out so that each lands in the vector part and in the tail.
    Bytes allD, allS;
    for (int d = 0; d < 256; ++d)
        for (int s = 0; s < 256; ++s)
            allD.push_back(static_cast<uint8_t>(d)), allS.push_back(static_cast<uint8_t>(s));
    for (const Build& build : Builds())
        for (const auto& m : merges)
            for (int n : {65536, 65535, 31, 1, 0}) {
                for (int from : {0, 65536 - n}) {
                    Bytes d(allD.begin() + from, allD.begin() + from + n),
                        s(allS.begin() + from, allS.begin() + from + n);
                    d.push_back(7);
                    s.push_back(200);
                    build.kernels->merge[m.merge](d.data(), s.data(), n);
                    for (int j = 0; j < n; ++j)
                        ASSERT_EQ(d[j], m.formula(allD[from + j], allS[from + j]))
                            << build.name << " " << m.name << " n " << n << " byte " << j;
                    ASSERT_EQ(d[n], 7) << build.name << " " << m.name << " wrote past " << n;
                }
            }
}

TEST(BlendRows, BothBuildsInterpolateAsTheDivisionDoes) {
    std::mt19937 rng(78);
    for (const Build& build : Builds())
        for (uint32_t divisor : {1u, 2u, 3u, 255u, 2048u, 3482u, 65535u, 1u << 20, 1u << 22}) {
            const blendrows::ByteQuotient divide(divisor);
            ASSERT_TRUE(divide.exact);
            for (int n : {0, 1, 31, 33, 100, 1029}) {
                Bytes a(static_cast<size_t>(n)), b(a.size()), out(a.size() + 1, 0x5A);
                for (size_t i = 0; i < a.size(); ++i) {
                    a[i] = static_cast<uint8_t>(rng());
                    b[i] = static_cast<uint8_t>(rng());
                }
                // The ends of the weights and one between.
                for (uint32_t wb : {0u, divisor - 1, static_cast<uint32_t>(rng() % divisor)}) {
                    const uint32_t wa = divisor - wb;
                    build.kernels->interpolate(out.data(), a.data(), b.data(), n, wa, wb, divide);
                    for (int j = 0; j < n; ++j)
                        ASSERT_EQ(out[j], (uint64_t{a[j]} * wa + uint64_t{b[j]} * wb) / divisor)
                            << build.name << " divisor " << divisor << " wb " << wb << " byte " << j;
                    ASSERT_EQ(out[n], 0x5A) << build.name << " wrote past " << n;
                }
                // A weight a byte, the ends included.
                std::vector<uint32_t> wb(a.size());
                for (size_t i = 0; i < wb.size(); ++i)
                    wb[i] = i % 5 == 0   ? 0
                            : i % 5 == 1 ? divisor - 1
                                         : static_cast<uint32_t>(rng() % divisor);
                build.kernels->interpolateEach(out.data(), a.data(), b.data(), n, wb.data(), divide);
                for (int j = 0; j < n; ++j)
                    ASSERT_EQ(out[j], (uint64_t{a[j]} * (divisor - wb[j]) + uint64_t{b[j]} * wb[j]) / divisor)
                        << build.name << " divisor " << divisor << " wb " << wb[j] << " byte " << j;
                ASSERT_EQ(out[n], 0x5A) << build.name << " wrote past " << n;
            }
        }
}

TEST(BlendRows, BothBuildsAddUpAndDivideAsTheDivisionDoes) {
    std::mt19937 rng(79);
    for (const Build& build : Builds())
        for (uint32_t divisor : {1u, 7u, 1024u, 3000u, 1u << 22})
            for (int n : {0, 1, 31, 33, 1029}) {
                const blendrows::ByteQuotient divide(divisor);
                // Sums of a few weighted rows whose weights add up to the divisor at most.
                std::vector<uint32_t> sums(static_cast<size_t>(n), 0), expected = sums, w(sums.size());
                Bytes g(static_cast<size_t>(n));
                for (uint32_t left = divisor; left > 0;) {
                    const uint32_t weight = 1 + static_cast<uint32_t>(rng() % left);
                    left -= weight;
                    for (auto& x : g)
                        x = static_cast<uint8_t>(rng());
                    const bool uniform = left % 2 == 0;
                    for (int j = 0; j < n; ++j) {
                        w[j] = uniform ? weight : static_cast<uint32_t>(rng() % (weight + 1));
                        expected[j] += g[j] * w[j];
                    }
                    if (uniform)
                        build.kernels->accumulateUniform(sums.data(), g.data(), weight, n);
                    else
                        build.kernels->accumulate(sums.data(), g.data(), w.data(), n);
                }
                ASSERT_EQ(sums, expected) << build.name << " divisor " << divisor << " n " << n;
                Bytes out(static_cast<size_t>(n) + 1, 0x5A);
                build.kernels->divide(out.data(), sums.data(), n, divide);
                for (int j = 0; j < n; ++j)
                    ASSERT_EQ(out[j], expected[j] / divisor)
                        << build.name << " divisor " << divisor << " byte " << j;
                ASSERT_EQ(out[n], 0x5A) << build.name << " wrote past " << n;
            }
}

// Blocks picked out of a row: each block's 12 bytes from its 32-byte window; a skipped block is
// left alone past the 4 bytes its neighbour may write.
TEST(BlendRows, BothBuildsPickBlocksOutOfTheirWindows) {
    std::mt19937 rng(80);
    Bytes src(200);
    for (auto& v : src)
        v = static_cast<uint8_t>(rng());
    constexpr int kBlocks = 9;
    std::vector<int32_t> base(kBlocks);
    Bytes picks(16 * kBlocks);
    for (int k = 0; k < kBlocks; ++k) {
        base[k] = k % 4 == 2 ? -1 : static_cast<int32_t>(rng() % (src.size() - 31));
        for (int i = 0; i < 16; ++i)
            picks[16 * k + i] = i < 12 ? static_cast<uint8_t>(rng() % 32) : 0x80;
    }
    for (const Build& build : Builds()) {
        Bytes out(12 * kBlocks + 4, 0x5A);
        build.kernels->pick(out.data(), src.data(), base.data(), picks.data(), kBlocks);
        for (int k = 0; k < kBlocks; ++k)
            for (int i = base[k] < 0 ? 4 : 0; i < 12; ++i)
                ASSERT_EQ(out[12 * k + i], base[k] < 0 ? 0x5A : src[base[k] + picks[16 * k + i]])
                    << build.name << " block " << k << " byte " << i;
    }
}

// The quotients that lie closest below and at a whole number, (k d - 1) / d and k d / d for every
// k, are where a quotient worked out in floating point would go wrong first: every divisor up to
// 2^15 and a few past it.
TEST(BlendRows, BothBuildsDivideExactlyNextToWholeQuotients) {
    Bytes a(255), b(255), out(256);
    std::vector<uint32_t> sums(510), weights(255);
    for (int k = 1; k <= 255; ++k) {
        a[k - 1] = static_cast<uint8_t>(k);
        b[k - 1] = static_cast<uint8_t>(k - 1);
    }
    for (const Build& build : Builds())
        for (uint32_t divisor = 2; divisor <= (1u << 15) + 64; ++divisor) {
            const blendrows::ByteQuotient divide(divisor);
            // k (d - 1) + (k - 1) = k d - 1.
            build.kernels->interpolate(out.data(), a.data(), b.data(), 255, divisor - 1, 1, divide);
            for (int k = 1; k <= 255; ++k)
                ASSERT_EQ(out[k - 1], k - 1) << build.name << " divisor " << divisor;
            std::fill(weights.begin(), weights.end(), 1u);
            build.kernels->interpolateEach(out.data(), a.data(), b.data(), 255, weights.data(), divide);
            for (int k = 1; k <= 255; ++k)
                ASSERT_EQ(out[k - 1], k - 1) << build.name << " divisor " << divisor;
            for (uint32_t k = 1; k <= 255; ++k) {
                sums[2 * k - 2] = k * divisor - 1;
                sums[2 * k - 1] = k * divisor;
            }
            Bytes quotients(510);
            build.kernels->divide(quotients.data(), sums.data(), 510, divide);
            for (int k = 1; k <= 255; ++k) {
                ASSERT_EQ(quotients[2 * k - 2], k - 1) << build.name << " divisor " << divisor;
                ASSERT_EQ(quotients[2 * k - 1], k) << build.name << " divisor " << divisor;
            }
        }
}

} // namespace
