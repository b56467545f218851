/*
 * Checks the translation of rule packets between their file form and their memory form. A packet
 * is built as file bytes, sized with FilePacketMemorySize, decoded into a buffer of that size, and
 * encoded back; the bytes must match the start. Some kinds grow in memory because words are
 * widened, others carry a counted tail, and some are dropped or skipped. Sizing has to come first,
 * since it is also the step that refuses damaged sizes.
 */
#include "packets.h"
#include "ruleset.h"

#include "support/bytes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace rulesmith;

namespace {

// A file packet of a kind: a byte pattern in its payload, the kind and size words set, and the
// tail length fields of the variable kinds set to `n`.
std::vector<uint8_t> FilePacket(uint16_t kind, uint16_t size) {
    // The size must be at least 5, as the head bytes are written without a check. The multiplier 7
    // is odd, so the pattern has no repeated value within 256 neighbouring bytes, and a byte that
    // lands in the wrong place shows up.
    std::vector<uint8_t> p(size);
    for (size_t i = 5; i < size; ++i)
        p[i] = static_cast<uint8_t>(i * 7 + 1);
    p[0] = static_cast<uint8_t>(kind);
    p[1] = static_cast<uint8_t>(kind >> 8);
    p[2] = static_cast<uint8_t>(size);
    p[3] = static_cast<uint8_t>(size >> 8);
    p[4] = 0x48;
    return p;
}

void SetWord(std::vector<uint8_t>& p, size_t at, uint16_t v) {
    p[at] = static_cast<uint8_t>(v);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
}

struct SizeCase {
    uint16_t kind;
    uint16_t fileSize;
    uint16_t memSize;
};

// File and memory sizes of the fixed kinds.
const SizeCase kFixed[] = {
    {256, 10, 10},   {257, 10, 10},   {259, 10, 10},   {261, 55, 65}, {262, 7, 7},     {264, 7, 7},
    {274, 7, 7},     {296, 7, 7},     {305, 7, 7},     {266, 10, 10}, {267, 6, 6},     {287, 6, 6},
    {333, 6, 6},     {275, 9, 9},     {277, 112, 112}, {279, 91, 91}, {284, 13, 13},   {289, 10, 10},
    {293, 8, 8},     {294, 15, 15},   {295, 15, 15},   {297, 76, 87}, {298, 76, 87},   {299, 9, 9},
    {307, 9, 9},     {303, 9, 9},     {311, 60, 70},   {314, 41, 41}, {320, 41, 41},   {322, 67, 77},
    {344, 245, 245}, {345, 245, 245}, {269, 5, 5},     {273, 5, 5},   {347 - 1, 8, 8}, {341, 5, 5},
};

TEST(Packets, FixedKindsRoundTripThroughMemory) {
    for (const SizeCase& c : kFixed) {
        SCOPED_TRACE(c.kind);
        std::vector<uint8_t> file = FilePacket(c.kind, c.fileSize);
        // The pattern would put 43 and 50 into bytes 6 and 7, a text length of 12843 in a packet
        // of 8 bytes, and sizing would refuse it.
        if (c.kind == 346) SetWord(file, 6, 0);                            // no text
        if (c.kind == 297 || c.kind == 298 || c.kind == 322) file[56] = 0; // a byte never read, written 0
        uint16_t memSize = 0;
        // A fatal check, because the buffer below takes its size from this result.
        ASSERT_TRUE(FilePacketMemorySize(file.data(), file.size(), memSize));
        EXPECT_EQ(memSize, c.memSize);
        std::vector<uint8_t> mem(memSize, 0);
        ASSERT_TRUE(DecodePacket(file.data(), file.size(), mem.data(), memSize));
        EXPECT_EQ(PacketSizeOf(mem.data()), memSize); // the size word is the memory size
        std::vector<uint8_t> back;
        ASSERT_TRUE(EncodePacket(mem.data(), mem.size(), back));
        EXPECT_EQ(back, file);
    }
}

// The round trip alone would also pass if both directions shared the same wrong layout, so this
// test looks at the memory bytes themselves.
TEST(Packets, WideKindsWidenTheirWords) {
    std::vector<uint8_t> file = FilePacket(261, 55);
    std::vector<uint8_t> mem(65, 0);
    ASSERT_TRUE(DecodePacket(file.data(), file.size(), mem.data(), 65));
    support::ByteReader f(file);
    // Each pair is a word's place in the file and its place in memory. Four words of 2 bytes at 7
    // to 14 become four slots of 4 bytes at 9 to 24, so what followed at 15 now starts at 25.
    for (auto [fileAt, memAt] : {std::pair{7, 9}, {9, 13}, {11, 17}, {13, 21}}) {
        uint32_t slot;
        // The slots lie at odd offsets, so the value is copied out instead of being read through a
        // cast pointer.
        std::memcpy(&slot, mem.data() + memAt, 4);
        EXPECT_EQ(slot, f.At(fileAt, 2).U16()); // zero-extended
    }
    EXPECT_EQ(mem[25], file[15]); // everything from 15 moves up by 10
    EXPECT_EQ(mem[64], file[54]);
    EXPECT_EQ(MemoryWord(mem.data(), 5), f.At(5, 2).U16()); // the first word stays

    std::vector<uint8_t> f311 = FilePacket(311, 60);
    std::vector<uint8_t> m311(70, 0);
    ASSERT_TRUE(DecodePacket(f311.data(), f311.size(), m311.data(), 70));
    // Kind 311 has the same shift of 10 near its end: the word at 55 arrives at 65, and the last
    // byte moves from 59 to 69.
    EXPECT_EQ(MemoryWord(m311.data(), 65), static_cast<uint16_t>(f311[55] | f311[56] << 8));
    EXPECT_EQ(m311[69], f311[59]);
}

// The size follows from the count. Kind 271 has a 5-byte head, a 2-byte count and 6 bytes of tail,
// 13 in all; kind 346 has its count at 6, so 8 and 5 make 13. The count is not always in bytes:
// kind 281 says 3 and has 9 bytes after its count byte.
TEST(Packets, VariableKindsTakeTheirTails) {
    struct Case {
        uint16_t kind;
        size_t countAt;
        bool countIsByte;
        uint16_t n;
        uint16_t size;
    } cases[] = {
        {271, 5, false, 6, 13}, {310, 5, false, 0, 7},  {281, 6, true, 3, 16},
        {312, 5, false, 2, 24}, {346, 6, false, 5, 13}, {347, 6, false, 1, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<uint8_t> file = FilePacket(c.kind, c.size);
        if (c.countIsByte)
            file[c.countAt] = static_cast<uint8_t>(c.n);
        else
            SetWord(file, c.countAt, c.n);
        uint16_t memSize = 0;
        ASSERT_TRUE(FilePacketMemorySize(file.data(), file.size(), memSize));
        EXPECT_EQ(memSize, c.size);
        std::vector<uint8_t> mem(memSize, 0);
        ASSERT_TRUE(DecodePacket(file.data(), file.size(), mem.data(), memSize));
        std::vector<uint8_t> back;
        ASSERT_TRUE(EncodePacket(mem.data(), mem.size(), back));
        EXPECT_EQ(back, file);

        // A tail that runs past the packet's size is damage.
        std::vector<uint8_t> cut(file.begin(), file.end() - 1);
        // The size word is lowered with the bytes, so only the count is at odds with the packet.
        // Otherwise the plain check of size against available bytes would already refuse it.
        SetWord(cut, 2, static_cast<uint16_t>(cut.size()));
        // With a count of 0 there is no tail to cut.
        if (c.n) {
            EXPECT_FALSE(FilePacketMemorySize(cut.data(), cut.size(), memSize));
        }
    }
}

TEST(Packets, FatesOfKinds) {
    // 255, 348 and 0 lie outside the range of known kinds and are dropped like the listed ones
    // inside it.
    for (uint16_t kind : {258, 263, 272, 276, 278, 327, 328, 329, 343, 255, 348, 0})
        EXPECT_EQ(FateOfKind(kind), PacketFate::Drop) << kind;
    EXPECT_EQ(FateOfKind(260), PacketFate::Skip);
    for (uint16_t kind : {256, 261, 269, 342, 347})
        EXPECT_EQ(FateOfKind(kind), PacketFate::Keep) << kind;

    // Dropped kinds are sized 0 in memory on reading and refused on writing.
    std::vector<uint8_t> dropped = FilePacket(258, 9);
    // Starts at 1 to prove that the call stores the 0. Success with size 0 means "leave this
    // packet out", while false means damage, and a caller has to tell them apart.
    uint16_t memSize = 1;
    ASSERT_TRUE(FilePacketMemorySize(dropped.data(), dropped.size(), memSize));
    EXPECT_EQ(memSize, 0);
    std::vector<uint8_t> out;
    EXPECT_FALSE(EncodePacket(dropped.data(), dropped.size(), out));
    EXPECT_TRUE(out.empty());
}

TEST(Packets, DamagedSizesAreRefused) {
    struct Case {
        const char* what;
        uint16_t kind;
        uint16_t sizeWord;
        size_t available;
    } cases[] = {
        {"size 0", 269, 0, 20},
        {"size below the head", 269, 4, 20},
        {"size below the kind's own", 277, 111, 200},
        {"size past the bytes there", 262, 7, 6},
        {"not even a head", 262, 7, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer is 200 bytes in each case; the damage lies only in the size word and in the
        // number of bytes said to be available. A size of 0 matters most, because a walk that
        // advances by it would stand still.
        std::vector<uint8_t> p = FilePacket(c.kind, 200);
        SetWord(p, 2, c.sizeWord);
        uint16_t memSize = 0;
        EXPECT_FALSE(FilePacketMemorySize(p.data(), c.available, memSize));
    }
}

} // namespace
