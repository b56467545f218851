// The row loops of both builds (baseline and 256-bit vectors) against the plain formulas: the
// weighted copy d + (t - d) x w / 255 truncated toward zero, the opaque byte merges, the interpolations
// (a wa + b wb) / (wa + wb) with one weight a row or a byte, and the weighted sums and their
// quotients of the area averages, over random bytes, weights and divisors, and
// lengths that end inside and outside a vector and a spread block.
#include "blendrows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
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

// Weighted pairs of bytes picked out of windows: random windows, picks and weight pairs that add
// up to the divisor (the ends included), block counts even and odd; the quotients stored, and
// added up under two weights (the second 0 or not) onto sums already there. Nothing past the
// last block is touched.
TEST(BlendRows, BothBuildsAddUpPickedPairsAsTheFormula) {
    std::mt19937 rng(81);
    Bytes src(300);
    for (auto& v : src)
        v = static_cast<uint8_t>(rng());
    for (const Build& build : Builds())
        for (uint32_t divisor : {2u, 3u, 4u, 100u, 127u}) {
            const blendrows::ShortQuotient divide(divisor);
            ASSERT_TRUE(divide.exact) << divisor;
            for (int blocks : {0, 1, 2, 3, 10}) {
                std::vector<int32_t> base(static_cast<size_t>(blocks));
                Bytes picks(16 * base.size());
                std::vector<int8_t> weights(picks.size());
                for (int k = 0; k < blocks; ++k) {
                    base[k] = static_cast<int32_t>(rng() % (src.size() - 31));
                    for (int i = 0; i < 16; i += 2) {
                        const uint32_t w = i == 0   ? 0
                                           : i == 2 ? divisor
                                                    : static_cast<uint32_t>(rng() % divisor);
                        weights[16 * k + i] = static_cast<int8_t>(w);
                        weights[16 * k + i + 1] = static_cast<int8_t>(divisor - w);
                        picks[16 * k + i] = static_cast<uint8_t>(rng() % 32);
                        picks[16 * k + i + 1] = static_cast<uint8_t>(rng() % 32);
                    }
                }
                const blendrows::PairBlocks plan{base.data(), picks.data(), weights.data(), blocks, divide};
                const std::string what = std::string(build.name) + " divisor " + std::to_string(divisor);
                std::vector<uint32_t> expected(8 * base.size());
                for (int k = 0; k < blocks; ++k)
                    for (int i = 0; i < 8; ++i) {
                        const int n = 16 * k + 2 * i;
                        expected[8 * k + i] =
                            (src[base[k] + picks[n]] * static_cast<uint32_t>(weights[n]) +
                             src[base[k] + picks[n + 1]] * static_cast<uint32_t>(weights[n + 1])) /
                            divisor;
                    }
                Bytes out(expected.size() + 1, 0x5A);
                build.kernels->pairs(out.data(), src.data(), plan);
                for (size_t c = 0; c < expected.size(); ++c)
                    ASSERT_EQ(out[c], expected[c]) << what << " byte " << c;
                ASSERT_EQ(out.back(), 0x5A) << what << " wrote past " << blocks << " blocks";

                for (uint32_t wb : {0u, 5u}) {
                    std::vector<uint16_t> first(expected.size() + 1), second(first.size());
                    for (size_t c = 0; c < first.size(); ++c) {
                        first[c] = static_cast<uint16_t>(rng() % 1000);
                        second[c] = static_cast<uint16_t>(rng() % 1000);
                    }
                    const auto a = first, b = second;
                    build.kernels->pairsInto(first.data(), 3, second.data(), wb, src.data(), plan);
                    for (size_t c = 0; c < expected.size(); ++c) {
                        ASSERT_EQ(first[c], a[c] + 3 * expected[c]) << what << " sum " << c;
                        ASSERT_EQ(second[c], b[c] + wb * expected[c]) << what << " second sum " << c;
                    }
                    ASSERT_EQ(first.back(), a.back()) << what << " wrote past " << blocks << " blocks";
                    ASSERT_EQ(second.back(), b.back()) << what << " wrote past " << blocks << " blocks";
                }
            }
        }
}

// The 16-bit sums of a few weighted rows and their quotients, for every divisor whose sums fit
// 16 bits and that has a 16-bit multiplier (all up to 127, which the byte weights of the pairs
// need): sums next to whole quotients (k d - 1 and k d) and random rows; the sums restart at 0.
TEST(BlendRows, BothBuildsDivideShortSumsExactly) {
    std::mt19937 rng(82);
    for (const Build& build : Builds())
        for (uint32_t divisor = 2; divisor <= 257; ++divisor) {
            const blendrows::ShortQuotient divide(divisor);
            if (!divide.exact) {
                ASSERT_GT(divisor, 127u);
                continue;
            }
            // k d - 1 and k d as two rows under the weights d - 1 and 1: k (d - 1) + (k - 1) and k d.
            const int n = 510;
            std::vector<uint16_t> sums(static_cast<size_t>(n), 0);
            Bytes high(sums.size()), low(sums.size());
            for (int k = 1; k <= 255; ++k) {
                high[2 * k - 2] = high[2 * k - 1] = static_cast<uint8_t>(k);
                low[2 * k - 2] = static_cast<uint8_t>(k - 1);
                low[2 * k - 1] = static_cast<uint8_t>(k);
            }
            build.kernels->accumulateShort(sums.data(), high.data(), divisor - 1, n);
            build.kernels->accumulateShort(sums.data(), low.data(), 1, n);
            Bytes out(static_cast<size_t>(n) + 1, 0x5A);
            build.kernels->divideShort(out.data(), sums.data(), n, divide);
            for (int k = 1; k <= 255; ++k) {
                ASSERT_EQ(out[2 * k - 2], k - 1) << build.name << " divisor " << divisor;
                ASSERT_EQ(out[2 * k - 1], k) << build.name << " divisor " << divisor;
            }
            ASSERT_EQ(out[n], 0x5A) << build.name << " wrote past " << n;
            ASSERT_EQ(sums, std::vector<uint16_t>(sums.size(), 0)) << build.name << " divisor " << divisor;
            // Random rows whose weights add up to the divisor, over lengths in and past a vector.
            for (int length : {1, 31, 33, 97}) {
                std::vector<uint32_t> expected(static_cast<size_t>(length), 0);
                sums.assign(expected.size(), 0);
                Bytes g(expected.size());
                for (uint32_t left = divisor; left > 0;) {
                    const uint32_t weight = 1 + static_cast<uint32_t>(rng() % left);
                    left -= weight;
                    for (int c = 0; c < length; ++c) {
                        g[c] = static_cast<uint8_t>(rng());
                        expected[c] += g[c] * weight;
                    }
                    build.kernels->accumulateShort(sums.data(), g.data(), weight, length);
                }
                build.kernels->divideShort(out.data(), sums.data(), length, divide);
                for (int c = 0; c < length; ++c)
                    ASSERT_EQ(out[c], expected[c] / divisor)
                        << build.name << " divisor " << divisor << " byte " << c;
            }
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
