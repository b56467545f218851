/*
 * Checks DecodeFields and EncodeFields, which copy values between little-endian file bytes and
 * memory as told by a list of FieldDesc entries: type, file offset, memory pointer and count. A
 * kFieldEnd entry closes each list. Two tests run one list both ways, so that encoding what was
 * decoded must give the input bytes again. Marker bytes in the buffers show where writing stops,
 * and the last test covers lists that must be refused.
 */
#include "fieldcodec.h"
#include "rulescodes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace rulesmith;

namespace {

// Every scalar type decoded from the same file bytes and encoded back.
TEST(FieldCodec, ScalarTypesByTheTable) {
    const uint8_t file[] = {0x81, 0xFE, 0x92, 0x7F, 0x01, 0x02, 0x03, 0x80};
    struct Case {
        uint8_t type;
        uint32_t offset;
        uint32_t decoded; // the memory word, zero-extended from its width
        size_t memWidth;
        size_t fileWidth;
    } cases[] = {
        {kFieldByte, 0, 0x81, 1, 1},
        {kFieldInt16, 0, 0xFE81, 2, 2},
        {kFieldUint16, 0, 0xFE81, 2, 2},
        {kFieldInt32, 0, 0x7F92FE81, 4, 4},
        {kFieldUint32, 4, 0x80030201, 4, 4},
        {kFieldInt24, 0, 0xFF92FE81, 4, 3},  // bit 7 of the third byte fills the top byte
        {kFieldUint24, 0, 0x0092FE81, 4, 3}, // top byte stays 0
        {kFieldInt24, 3, 0x0002017F, 4, 3},  // bit 7 clear: both 24-bit types agree
        {kFieldUint24, 3, 0x0002017F, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        // Must start at zero: a one- or two-byte field writes just the low bytes of this word, and
        // the rest is compared too. A kFieldInt16 widened to 32 bits would give 0xFFFFFE81 and
        // fail.
        uint32_t memory = 0;
        FieldDesc list[] = {{c.type, c.offset, &memory, 0}, {kFieldEnd, 0, nullptr, 0}};
        ASSERT_EQ(DecodeFields(file, sizeof file, list), kRulesOk);
        EXPECT_EQ(memory, c.decoded);
        EXPECT_EQ(FieldFileSize(c.type, 0), c.fileWidth);

        uint8_t out[8];
        std::memset(out, 0xCC, sizeof out);
        ASSERT_EQ(EncodeFields(out, sizeof out, list), kRulesOk);
        EXPECT_EQ(std::memcmp(out + c.offset, file + c.offset, c.fileWidth), 0);
        if (c.offset + c.fileWidth < sizeof out) {
            EXPECT_EQ(out[c.offset + c.fileWidth], 0xCC); // nothing past it
        }
    }
}

TEST(FieldCodec, ArraysAdvanceByFileAndMemoryWidth) {
    const uint8_t file[] = {'a',  'b',  'c',                     // 3 raw bytes
                            0x01, 0x00, 0xFF, 0xFF,              // 2 words
                            0x10, 0x20, 0x30, 0x40,              // 1 double word
                            0x01, 0x00, 0x80, 0x02, 0x00, 0x00}; // 2 signed 24-bit values
    char text[3];
    uint16_t words[2];
    uint32_t dwords[1];
    // Each element takes 4 bytes here but 3 in the file, so s24[1] is read from file offset 11 + 3
    // = 14.
    int32_t s24[2];
    FieldDesc list[] = {{kFieldBytes, 0, text, 3},
                        {kFieldUint16Array, 3, words, 2},
                        {kFieldUint32Array, 7, dwords, 1},
                        {kFieldInt24Array, 11, s24, 2},
                        {kFieldEnd, 0, nullptr, 0}};
    ASSERT_EQ(DecodeFields(file, sizeof file, list), kRulesOk);
    EXPECT_EQ(std::string(text, 3), "abc");
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], 0xFFFF);
    EXPECT_EQ(dwords[0], 0x40302010u);
    EXPECT_EQ(s24[0], static_cast<int32_t>(0xFF800001u));
    EXPECT_EQ(s24[1], 2);

    // The four fields cover all 17 file bytes without a gap (3 + 4 + 4 + 6), so the whole buffer
    // can be compared.
    uint8_t out[sizeof file] = {};
    ASSERT_EQ(EncodeFields(out, sizeof out, list), kRulesOk);
    EXPECT_EQ(std::memcmp(out, file, sizeof file), 0);
}

TEST(FieldCodec, EncodingA24BitValueDropsItsTopByte) {
    uint32_t value = 0xAB123456;
    // The fourth byte is a guard: a 24-bit field that wrote four bytes would replace 0xEE with
    // 0xAB.
    uint8_t out[4] = {0, 0, 0, 0xEE};
    FieldDesc list[] = {{kFieldUint24, 0, &value, 0}, {kFieldEnd, 0, nullptr, 0}};
    ASSERT_EQ(EncodeFields(out, sizeof out, list), kRulesOk);
    EXPECT_EQ(out[0], 0x56);
    EXPECT_EQ(out[1], 0x34);
    EXPECT_EQ(out[2], 0x12);
    EXPECT_EQ(out[3], 0xEE);
}

TEST(FieldCodec, PlaceholderIsWrittenAndNeverRead) {
    uint32_t value = 0x11223344;
    uint32_t untouched = 0xDEADBEEF;
    uint8_t out[8];
    std::memset(out, 0xCC, sizeof out);
    FieldDesc write[] = {
        {kFieldPlaceholder, 0, &value, 0}, {kFieldPlaceholder, 4, nullptr, 0}, {kFieldEnd, 0, nullptr, 0}};
    ASSERT_EQ(EncodeFields(out, sizeof out, write), kRulesOk);
    const uint8_t expected[] = {0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0}; // null pointer: four zeros
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);

    FieldDesc read[] = {{kFieldPlaceholder, 0, &untouched, 0}, {kFieldEnd, 0, nullptr, 0}};
    ASSERT_EQ(DecodeFields(out, 0, read), kRulesOk); // takes no file bytes at all
    EXPECT_EQ(untouched, 0xDEADBEEFu);
}

TEST(FieldCodec, UnknownTypeAndFieldsOutsideTheBufferFailWith13) {
    const uint8_t file[] = {1, 2, 3, 4};
    uint8_t a = 0, b = 0;
    uint16_t c = 0;
    // Entries are handled in order and the first bad one ends the run. The third entry is valid
    // and would set b to 3, so b staying 0 shows that nothing after type 16 was handled.
    FieldDesc unknown[] = {
        {kFieldByte, 0, &a, 0}, {16, 1, &b, 0}, {kFieldByte, 2, &b, 0}, {kFieldEnd, 0, nullptr, 0}};
    EXPECT_EQ(DecodeFields(file, sizeof file, unknown), kRulesFormatError);
    EXPECT_EQ(a, 1); // the field before it stays copied
    EXPECT_EQ(b, 0); // the rest is not touched
    uint8_t out[4] = {};
    EXPECT_EQ(EncodeFields(out, sizeof out, unknown), kRulesFormatError);

    // Two bytes from offset 3 need offset 4 as well, one past the 4-byte buffer.
    FieldDesc past[] = {{kFieldUint16, 3, &c, 0}, {kFieldEnd, 0, nullptr, 0}};
    EXPECT_EQ(DecodeFields(file, sizeof file, past), kRulesFormatError);
    EXPECT_EQ(EncodeFields(out, sizeof out, past), kRulesFormatError);
    EXPECT_EQ(c, 0);
    // 0x40000001 items of 4 bytes are 0x100000004 bytes, which wraps to 4 in 32-bit arithmetic and
    // would seem to fit the buffer. The size check must not wrap, or the copy would overrun c.
    FieldDesc huge[] = {{kFieldUint32Array, 0, &c, 0x40000001u}, {kFieldEnd, 0, nullptr, 0}};
    EXPECT_EQ(DecodeFields(file, sizeof file, huge), kRulesFormatError);

    // Offset 4 equals the buffer size, which is still in range for a field of zero bytes.
    FieldDesc none[] = {{kFieldBytes, 4, nullptr, 0}, {kFieldEnd, 0, nullptr, 0}}; // count 0 copies nothing
    EXPECT_EQ(DecodeFields(file, sizeof file, none), kRulesOk);
}

} // namespace
