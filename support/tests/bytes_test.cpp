// The shared byte reader and writer: field order, sticky failures on truncated data, oversize
// counts, sub-records and bounded writes.
#include "support/bytes.h"

#include <gtest/gtest.h>

using support::ByteReader;
using support::ByteWriter;
using support::Endian;

// The same eight bytes are read with different field splits, 2+4+2 and then 2+3+1+2, so each
// reader ends exactly at the end of the data. Little-endian takes 07 FF as 0xFF07, which is
// negative as an I16; big-endian takes it as 0x07FF.
TEST(ByteReader, ReadsFieldsInEitherByteOrder) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xFF};
    ByteReader le(bytes, sizeof bytes);
    EXPECT_EQ(le.U16(), 0x0201);
    EXPECT_EQ(le.U32(), 0x06050403u);
    EXPECT_EQ(le.I16(), static_cast<int16_t>(0xFF07));
    EXPECT_TRUE(le.atEnd());
    EXPECT_TRUE(le.ok());

    ByteReader be(bytes, sizeof bytes, Endian::Big);
    EXPECT_EQ(be.U16(), 0x0102);
    EXPECT_EQ(be.U24(), 0x030405u);
    EXPECT_EQ(be.U8(), 0x06);
    EXPECT_EQ(be.U16(), 0x07FF);
    EXPECT_TRUE(be.ok());
}

TEST(ByteReader, TruncatedInputFailsOnceAndStaysFailed) {
    const uint8_t bytes[] = {0x10, 0x20, 0x30};
    ByteReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.U16(), 0x2010);
    // Take refuses before the position moves, so the error offset and the reader's offset both
    // stay at 2, where the field began.
    EXPECT_EQ(r.U32(), 0u); // only one byte left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.errorOffset(), 2u);
    EXPECT_EQ(r.offset(), 2u) << "a failed field consumes nothing";
    // Later reads give zero even where bytes would be there, and keep the first reason.
    const char* first = r.error();
    // The byte 0x30 still lies at offset 2, so the zero here comes from the sticky failure and not
    // from a lack of data.
    EXPECT_EQ(r.U8(), 0);
    r.Fail("another reason");
    EXPECT_STREQ(r.error(), first);
}

TEST(ByteReader, OversizeCountsAreRefusedBeforeAllocating) {
    std::vector<uint8_t> bytes(40, 0);
    struct Case {
        uint64_t count;
        size_t recordBytes;
        // With 40 bytes, 4-byte records fit up to 40 / 4 = 10, so 10 passes and 11 fails.
        // CountFits divides the bytes left instead of multiplying the count, so a count as large
        // as UINT64_MAX cannot wrap round to a small product.
        bool fits;
    } cases[] = {
        {10, 4, true}, {11, 4, false}, {0xFFFFFFFF, 8, false}, {UINT64_MAX, 1, false}, {0, 16, true},
    };
    for (const Case& c : cases) {
        // A fresh reader for each case, since one refused count would make all the later ones fail
        // too.
        ByteReader r(bytes);
        EXPECT_EQ(r.CountFits(c.count, c.recordBytes), c.fits) << c.count << " x " << c.recordBytes;
        EXPECT_EQ(r.ok(), c.fits);
    }
}

TEST(ByteReader, SubRecordsAndOffsetsStayInsideTheirBounds) {
    const uint8_t bytes[] = {3, 0, 'a', 'b', 'c', 9, 9, 0, 'x', 0};
    ByteReader r(bytes, sizeof bytes);
    // The length prefix 3 is read first, then Sub steps the parent over "abc" to offset 5, where
    // the two 9s follow.
    ByteReader rec = r.Sub(r.U16());
    EXPECT_EQ(rec.Text(3), "abc");
    EXPECT_EQ(rec.U8(), 0) << "reading past a sub-record fails it";
    EXPECT_FALSE(rec.ok());
    EXPECT_TRUE(r.ok()) << "the parent is not affected";
    EXPECT_EQ(r.U16(), 0x0909);

    // At offset 7 the NUL comes at once: an empty string is a success that consumes one byte,
    // which leaves "x" and its NUL for the next call.
    EXPECT_EQ(r.CString(4), "");
    EXPECT_EQ(r.CString(4), "x");
    EXPECT_TRUE(r.atEnd());

    ByteReader whole(bytes, sizeof bytes);
    EXPECT_EQ(whole.At(2, 3).Text(3), "abc");
    // Only two bytes lie after offset 8, so three are refused, and both the returned reader and
    // the one asked are marked as failed.
    EXPECT_FALSE(whole.At(8, 3).ok());
    EXPECT_FALSE(whole.ok()) << "an offset past the end fails the reader that gave it";

    ByteReader big(bytes, sizeof bytes);
    ByteReader none = big.Sub(0xFFFF);
    EXPECT_FALSE(none.ok());
    EXPECT_FALSE(big.ok());
}

TEST(ByteReader, StringsWithoutTerminatorOrTooLongFail) {
    const uint8_t unterminated[] = {'a', 'b'};
    // Both bytes are searched without finding a NUL, well under the limit of 10: the data ends
    // before the string does.
    ByteReader a(unterminated, sizeof unterminated);
    EXPECT_EQ(a.CString(10), "");
    EXPECT_FALSE(a.ok());

    const uint8_t longer[] = {'a', 'b', 'c', 0};
    ByteReader b(longer, sizeof longer);
    // A maximum of 2 searches three bytes, the last for the NUL, and finds 'c' there. A maximum of
    // 3 reaches the NUL, so the limit does not count the terminator.
    EXPECT_EQ(b.CString(2), "");
    EXPECT_FALSE(b.ok());
    ByteReader c(longer, sizeof longer);
    EXPECT_EQ(c.CString(3), "abc");
}

TEST(ByteReader, NullDataIsEmpty) {
    // The constructor drops the stated size when the pointer is null, so the 100 is never used to
    // reach for bytes.
    ByteReader r(nullptr, 100);
    EXPECT_EQ(r.size(), 0u);
    EXPECT_EQ(r.U8(), 0);
    EXPECT_FALSE(r.ok());
}

TEST(ByteWriter, WritesWhatTheReaderReads) {
    for (Endian e : {Endian::Little, Endian::Big}) {
        ByteWriter w(e);
        w.U16(0xBEEF);
        size_t sizeAt = w.size();
        w.U32(0);
        w.U24(0x123456);
        w.I32(-5);
        w.CString("hi");
        w.Align(4);
        // The total goes into the placeholder at offset 2 once it is known: 2 + 4 + 3 + 4 + 3 = 16
        // bytes, already a multiple of 4, so Align adds nothing. Patching leaves the size as it
        // is.
        w.PatchU32(sizeAt, static_cast<uint32_t>(w.size()));
        ASSERT_TRUE(w.ok());
        EXPECT_EQ(w.size() % 4, 0u);

        ByteReader r(w.bytes(), e);
        EXPECT_EQ(r.U16(), 0xBEEF);
        EXPECT_EQ(r.U32(), w.size());
        EXPECT_EQ(r.U24(), 0x123456u);
        EXPECT_EQ(r.I32(), -5);
        EXPECT_EQ(r.CString(8), "hi");
        EXPECT_TRUE(r.ok());
    }
}

TEST(ByteWriter, ALimitIsNeverPassed) {
    ByteWriter w(Endian::Little, 6);
    EXPECT_TRUE(w.U32(1));
    // Four of the six bytes are used, so another four do not fit. The single byte tried next would
    // fit, and is refused only because the writer has already failed.
    EXPECT_FALSE(w.U32(2));
    EXPECT_EQ(w.size(), 4u) << "a field that does not fit writes nothing";
    EXPECT_FALSE(w.U8(3)) << "failures are sticky";
    EXPECT_FALSE(w.ok());
    EXPECT_FALSE(ByteWriter().PatchU32(0, 1));
}

// The bytes read midway are those written so far, and writing goes on after them past the room
// first made; what is taken is the whole, and a writer that gave its bytes away starts empty.
TEST(ByteWriter, BytesReadMidwayAndTakenAreWhatWasWritten) {
    for (Endian e : {Endian::Little, Endian::Big}) {
        ByteWriter w(e);
        std::vector<uint8_t> expected;
        for (uint32_t i = 0; i < 200; ++i) {
            w.U16(i);
            w.Fill(static_cast<uint8_t>(i), i % 3);
            // The expected bytes are split by hand, so the check does not lean on the writer's own
            // encoding.
            const uint8_t b16[2] = {static_cast<uint8_t>(e == Endian::Little ? i : i >> 8),
                                    static_cast<uint8_t>(e == Endian::Little ? i >> 8 : i)};
            expected.insert(expected.end(), b16, b16 + 2);
            expected.insert(expected.end(), i % 3, static_cast<uint8_t>(i));
            // bytes() trims the vector to what was written, so the next field finds no room left
            // and has to grow it again; the later comparisons show that nothing was lost or
            // shifted.
            if (i % 50 == 0) EXPECT_EQ(w.bytes(), expected) << i;
        }
        EXPECT_EQ(w.size(), expected.size());
        EXPECT_EQ(w.Take(), expected);
        EXPECT_EQ(w.size(), 0u);
        w.U8(7);
        EXPECT_EQ(w.bytes(), std::vector<uint8_t>{7});
    }
}

// A writer used again (cleared, or writing into another record's vector) holds only what it
// writes from then on, in either byte order, however the room it starts from was grown.
TEST(ByteWriter, ClearedOrAdoptedWritersStartEmpty) {
    for (Endian e : {Endian::Little, Endian::Big}) {
        ByteWriter limited(e, 12);
        limited.U32(1);
        limited.U64(2);
        limited.U8(3); // past the limit: fails
        // Clear lifts the failure but keeps the limit of 12, which the ten bytes written below
        // respect.
        limited.Clear();
        ASSERT_TRUE(limited.ok());
        EXPECT_EQ(limited.size(), 0u);

        ByteWriter adopted(e);
        // The 0xAA bytes serve only as room: the size starts at 0, and none of them may show up in
        // the result.
        adopted.Adopt(std::vector<uint8_t>(300, 0xAA));
        for (ByteWriter* w : {&limited, &adopted}) {
            w->U64(0x0102030405060708);
            w->I16(-2);
            ASSERT_TRUE(w->ok());
            ASSERT_EQ(w->size(), 10u);
            ByteReader r(w->bytes(), e);
            EXPECT_EQ(r.U64(), 0x0102030405060708u);
            EXPECT_EQ(r.I16(), -2);
        }
        // Looks at a raw byte, because a writer and a reader that both ignored the byte order
        // would still agree with each other.
        EXPECT_EQ(limited.bytes()[0], e == Endian::Little ? 0x08 : 0x01);
    }
}
