// The clipboard block: its layout, and blocks whose counts do not fit refused as unknown.
#include "io/clipboard.h"
#include "model_fixture.h"
#include "support/bytes.h"
#include "win32/kernel_memory.h"

#include <cstring>

namespace {

using ClipboardBlock = ModelFixture;

// Builds clipboard blocks, reads them back, and feeds hand-made blocks with bad counts to the
// reader. The helpers copy between byte vectors and movable global memory, which must be locked to
// get an address; whoever receives a block frees it. Bytes copies the real size of a block, which
// may exceed the size requested.
std::vector<uint8_t> Bytes(HGLOBAL block) {
    size_t size = GlobalSize(block);
    auto* data = static_cast<const uint8_t*>(GlobalLock(block));
    std::vector<uint8_t> bytes(data, data + size);
    GlobalUnlock(block);
    return bytes;
}

HGLOBAL BlockOf(const std::vector<uint8_t>& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

TEST_F(ClipboardBlock, LayoutAndShape) {
    DefNode* d = Def("d", "(a, (b | c)*, e)");
    std::vector<uint8_t> shape = SubtreeShape(d->FirstContent());
    // seq(a, zero-or-more(sel(b, c)), e)
    EXPECT_EQ(shape, (std::vector<uint8_t>{2, 1, 3, 2, 1, 0, 0}));

    // The zero in the middle shows that the units are counted, not ended by a terminator.
    std::vector<uint16_t> units{8323, 'x', 0, 26};
    HGLOBAL block = MakeClipboardBlock(units, shape);
    ASSERT_NE(block, nullptr);
    std::vector<uint8_t> bytes = Bytes(block);
    ASSERT_GE(bytes.size(), shape.size() + 2 * units.size() + 4 + 100) << "with 100 spare bytes";
    // Four units fill bytes 2 to 9, so the node count starts at byte 10 and the shape at byte 12.
    // Counts and units are stored low byte first: 8323 is 0x2083, giving 0x83, then 0x20.
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 8323 & 0xFF);
    EXPECT_EQ(bytes[3], 8323 >> 8);
    EXPECT_EQ(bytes[10], shape.size());
    EXPECT_EQ(bytes[12], 2);

    std::vector<uint16_t> readUnits;
    std::vector<uint8_t> readShape;
    ASSERT_TRUE(ReadClipboardBlock(block, readUnits, readShape));
    EXPECT_EQ(readUnits, units);
    EXPECT_EQ(readShape, shape);
    GlobalFree(block);
}

TEST_F(ClipboardBlock, CountsThatDoNotFitAreAnUnknownFormat) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"more units than any block holds", {0xFF, 0xFF, 0, 0}},
        {"units past the end", {200, 0, 1, 2}},
        {"nodes past the end", {1, 0, 26, 0, 200, 0, 1}},
        {"more than 500 nodes",
         [] {
             std::vector<uint8_t> b{0, 0, 0xF5, 0x01}; // 501 nodes
             // Room for all 501 nodes and the spare bytes, so only the node limit can refuse this
             // block.
             b.resize(4 + 501 + 100);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        // A block may be larger than asked for: the counts are checked against its real size.
        HGLOBAL block = BlockOf(c.bytes);
        // Filled beforehand, so the emptiness check proves that a refused read clears both
        // outputs.
        std::vector<uint16_t> units{1};
        std::vector<uint8_t> shape{1};
        EXPECT_FALSE(ReadClipboardBlock(block, units, shape)) << c.name;
        EXPECT_TRUE(units.empty() && shape.empty()) << c.name;
        GlobalFree(block);
    }
}

} // namespace
