// CRC-32C: the check value, and every length and alignment against a bit-at-a-time reference,
// whichever of the processor's ways the length takes.
#include "ctpio.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

uint32_t BitAtATime(const uint8_t* p, size_t size, uint32_t crc) {
    uint32_t reg = ~crc;
    for (size_t i = 0; i < size; ++i) {
        reg ^= p[i];
        for (int k = 0; k < 8; ++k)
            reg = (reg & 1) ? 0x82F63B78u ^ (reg >> 1) : reg >> 1;
    }
    return ~reg;
}

TEST(Crc32c, MatchesTheBitwiseDefinitionAtEveryLengthAndAlignment) {
    const std::string check = "123456789";
    EXPECT_EQ(ctp::Crc32c(check.data(), check.size()), 0xE3069283u);

    std::mt19937 rng(7);
    std::vector<uint8_t> bytes(6000);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(rng());
    for (size_t offset : {0, 1, 7}) {
        for (size_t size = 0; size + offset <= bytes.size(); size += size < 1100 ? 1 : 61) {
            const uint8_t* p = bytes.data() + offset;
            const uint32_t start = static_cast<uint32_t>(rng());
            ASSERT_EQ(ctp::Crc32c(p, size, start), BitAtATime(p, size, start)) << offset << " " << size;
            // Continued from a part: the same as in one go.
            const size_t cut = size / 3;
            ASSERT_EQ(ctp::Crc32c(p + cut, size - cut, ctp::Crc32c(p, cut, start)),
                      BitAtATime(p, size, start))
                << offset << " " << size;
        }
    }
}

} // namespace
