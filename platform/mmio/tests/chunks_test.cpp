// RIFF and RIFX chunks: exact bytes of nested forms and lists, descending by id, form and
// list type within a parent, pad bytes and size patches on ascend, damaged files.
#include "mmio_test_support.h"

#include <gtest/gtest.h>

using namespace mmio_test;

namespace {

// Builds and walks RIFF and RIFX trees in memory files, checking offsets, sizes, positions and
// error codes. MemoryBytes owns both the block and the handle that get() lends to the tests. Many
// offsets refer to one 66-byte sample: form header at 0, "abcd" at 12, the list at 24 with "data"
// at 36 and "odd " at 48, and "tail" at 58. Descending leaves the position at a chunk's data, or
// after the type of a form or list, and ascending moves past the chunk, so the order of calls
// matters.
constexpr FOURCC Id(const char (&s)[5]) {
    return mmioFOURCC(s[0], s[1], s[2], s[3]);
}

// A memory file holding `bytes` (or empty and growing when bytes is empty).
class MemoryBytes {
  public:
    explicit MemoryBytes(const std::string& bytes, DWORD flags = MMIO_READWRITE) {
        block_ = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        char* p = static_cast<char*>(GlobalLock(block_));
        std::memcpy(p, bytes.data(), bytes.size());
        MMIOINFO info{};
        info.fccIOProc = FOURCC_MEM;
        info.pchBuffer = p;
        info.cchBuffer = static_cast<LONG>(bytes.size());
        // For a memory file this is the step by which the buffer grows.
        info.adwInfo[0] = 8192;
        // MMIO_CREATE marks an empty file as having no contents yet; without it the buffer counts
        // as existing data.
        h_ = mmioOpen(nullptr, &info, flags | (bytes.empty() ? MMIO_CREATE : 0));
    }
    ~MemoryBytes() {
        // The file works directly in the locked block, so it is closed before the block is
        // unlocked and freed. h_ is null when the open failed.
        if (h_) mmioClose(h_, 0);
        GlobalUnlock(block_);
        GlobalFree(block_);
    }
    HMMIO get() const { return h_; }

  private:
    HGLOBAL block_;
    HMMIO h_;
};

struct Order {
    const char* name;
    FOURCC form;
    bool big;
};
const Order kOrders[] = {{"RIFF", FOURCC_RIFF, false}, {"RIFX", kRifx, true}};

TEST(Chunks, NestedListsRoundTripWithExactBytes) {
    for (const Order& o : kOrders) {
        SCOPED_TRACE(o.name);
        MemoryBytes file("");
        HMMIO h = file.get();
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(WriteSample(h, o.form));
        EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 66);
        ASSERT_EQ(ReadAll(h), SampleBytes(o.big));

        ASSERT_EQ(mmioSeek(h, 0, SEEK_SET), 0);
        MMCKINFO form{}, list{}, ck{};
        // fccType is the search key here and ckid is output, which is how the same call finds both
        // RIFF and RIFX. The size excludes the 8-byte header, 66 - 8 = 58, and dwDataOffset points
        // at the form type, not past it.
        form.fccType = Id("TEST");
        ASSERT_EQ(mmioDescend(h, &form, nullptr, MMIO_FINDRIFF), 0u);
        EXPECT_EQ(form.ckid, o.form);
        EXPECT_EQ(form.cksize, 58u);
        EXPECT_EQ(form.dwDataOffset, 8u);

        ASSERT_EQ(mmioDescend(h, &ck, &form, 0), 0u); // whatever is here
        EXPECT_EQ(ck.ckid, Id("abcd"));
        EXPECT_EQ(ck.cksize, 3u);
        EXPECT_EQ(ck.dwDataOffset, 20u);
        char data[4] = {};
        EXPECT_EQ(mmioRead(h, data, 3), 3);
        EXPECT_EQ(std::string(data, 3), "xyz");
        ASSERT_EQ(mmioAscend(h, &ck, 0), 0u);
        EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 24); // past the pad byte

        list.fccType = Id("lst1");
        ASSERT_EQ(mmioDescend(h, &list, &form, MMIO_FINDLIST), 0u);
        EXPECT_EQ(list.ckid, FOURCC_LIST);
        // 4 bytes of type, 8 + 4 for "data" and 8 + 1 + 1 for "odd ", pad included, make 26.
        EXPECT_EQ(list.cksize, 26u);
        EXPECT_EQ(list.dwDataOffset, 32u);

        // ck is reused: ckid goes in as the key and the results overwrite the other fields checked
        // below. The search steps over "data", from 36 to 48, so the match has its data at 56.
        ck.ckid = Id("odd ");
        ASSERT_EQ(mmioDescend(h, &ck, &list, MMIO_FINDCHUNK), 0u);
        EXPECT_EQ(ck.cksize, 1u);
        EXPECT_EQ(ck.dwDataOffset, 56u);
        ASSERT_EQ(mmioAscend(h, &ck, 0), 0u);
        EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 58);

        ck.ckid = Id("data"); // behind us, and the list ends here
        EXPECT_EQ(mmioDescend(h, &ck, &list, MMIO_FINDCHUNK), static_cast<MMRESULT>(MMIOERR_CHUNKNOTFOUND));
        // The end comes from the list's own offset and size, 32 + 26 = 58, so ascending works from
        // a position in the middle of it.
        ASSERT_EQ(mmioSeek(h, 44, SEEK_SET), 44);
        ASSERT_EQ(mmioAscend(h, &list, 0), 0u);
        EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 58);

        ck.ckid = Id("tail");
        ASSERT_EQ(mmioDescend(h, &ck, &form, MMIO_FINDCHUNK), 0u);
        EXPECT_EQ(ck.cksize, 0u);
        ASSERT_EQ(mmioAscend(h, &ck, 0), 0u);
        EXPECT_EQ(mmioDescend(h, &ck, &form, 0), static_cast<MMRESULT>(MMIOERR_CHUNKNOTFOUND));
        EXPECT_EQ(mmioDescend(h, &ck, nullptr, 0), static_cast<MMRESULT>(MMIOERR_CHUNKNOTFOUND));
    }
}

TEST(Chunks, DescendSearchesOnlyTheParentsLevel) {
    // With no flags the id is ignored and the chunk at hand is returned, so asking for "tail"
    // yields "abcd". Rows that expect an error hold zeros in the last two fields, which are not
    // compared.
    struct Case {
        const char* name;
        UINT flags;
        FOURCC id;
        FOURCC type;
        MMRESULT result;
        FOURCC foundId;
        DWORD dataOffset;
    } cases[] = {
        {"no flags", 0, Id("tail"), 0, 0, Id("abcd"), 20},
        {"chunk after a list", MMIO_FINDCHUNK, Id("tail"), 0, 0, Id("tail"), 66},
        {"chunk inside a list", MMIO_FINDCHUNK, Id("data"), 0, MMIOERR_CHUNKNOTFOUND, 0, 0},
        {"list by type", MMIO_FINDLIST, 0, Id("lst1"), 0, FOURCC_LIST, 32},
        {"list of another type", MMIO_FINDLIST, 0, Id("lst2"), MMIOERR_CHUNKNOTFOUND, 0, 0},
        {"no nested form", MMIO_FINDRIFF, 0, Id("TEST"), MMIOERR_CHUNKNOTFOUND, 0, 0},
    };
    for (const Order& o : kOrders) {
        MemoryBytes file(SampleBytes(o.big));
        HMMIO h = file.get();
        ASSERT_NE(h, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(o.name) + ": " + c.name);
            MMCKINFO form{}, ck{};
            ASSERT_EQ(mmioSeek(h, 0, SEEK_SET), 0);
            ASSERT_EQ(mmioDescend(h, &form, nullptr, 0), 0u);
            ck.ckid = c.id;
            ck.fccType = c.type;
            EXPECT_EQ(mmioDescend(h, &ck, &form, c.flags), c.result);
            if (c.result == 0) {
                EXPECT_EQ(ck.ckid, c.foundId);
                EXPECT_EQ(ck.dwDataOffset, c.dataOffset);
            }
        }
    }
}

TEST(Chunks, AscendPadsOddSizesAndPatchesDirtySizes) {
    struct Case {
        const char* name;
        size_t data;
        DWORD preset; // cksize given to mmioCreateChunk
        bool big;
    } cases[] = {
        {"empty", 0, 0, false},          {"one byte", 1, 0, false},           {"two bytes", 2, 0, false},
        {"three bytes", 3, 0, false},    {"preset too large", 5, 100, false}, {"preset right", 5, 5, false},
        {"big-endian, odd", 3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string background(32, '\xEE'); // the pad must be written, not found
        MemoryBytes file(background);
        HMMIO h = file.get();
        ASSERT_NE(h, nullptr);
        MMCKINFO form{}, ck{};
        size_t base = 0;
        if (c.big) { // a RIFX form first makes the handle big-endian
            form.ckid = kRifx;
            ASSERT_EQ(mmioCreateChunk(h, &form, MMIO_CREATERIFF), 0u);
            base = 12;
        }
        ck.ckid = Id("ab  ");
        ck.cksize = c.preset;
        ASSERT_EQ(mmioCreateChunk(h, &ck, 0), 0u);
        // The dirty flag asks mmioAscend to correct the size field: a preset of 100 with 5 bytes
        // written becomes 5. Ascending then clears the flag.
        EXPECT_EQ(ck.dwFlags, static_cast<DWORD>(MMIO_DIRTY));
        std::string data = Pattern(c.data);
        ASSERT_EQ(mmioWrite(h, data.data(), static_cast<LONG>(c.data)), static_cast<LONG>(c.data));
        ASSERT_EQ(mmioAscend(h, &ck, 0), 0u);
        // The pad counts towards the position but not the size: in the big-endian case the
        // position is 12 + 8 + 4 = 24, while cksize is 3.
        size_t padded = c.data + (c.data & 1);
        EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), static_cast<LONG>(base + 8 + padded));
        EXPECT_EQ(ck.cksize, c.data);
        EXPECT_EQ(ck.dwFlags, 0u);

        std::string expected = "ab  " + Size32(static_cast<DWORD>(c.data), c.big) + data;
        if (c.data & 1) expected += '\0';
        EXPECT_EQ(ReadAll(h).substr(base, expected.size()), expected);
        EXPECT_EQ(ReadAll(h)[base + expected.size()], '\xEE'); // nothing written beyond
    }
}

TEST(Chunks, AChunkOfARifxFileReadsBigEndianWithoutItsForm) {
    for (const Order& o : kOrders) {
        SCOPED_TRACE(o.name);
        MemoryBytes file(SampleBytes(o.big), MMIO_READ);
        HMMIO h = file.get();
        ASSERT_EQ(mmioSeek(h, 36, SEEK_SET), 36); // straight to "data"
        MMCKINFO ck{};
        ASSERT_EQ(mmioDescend(h, &ck, nullptr, 0), 0u);
        EXPECT_EQ(ck.ckid, Id("data"));
        // Read in the wrong byte order the RIFX size would be 0x04000000, so 4 shows that the
        // order was known without descending into the form.
        EXPECT_EQ(ck.cksize, 4u);
        EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 44);
    }
}

TEST(Chunks, DamagedFilesFailCleanly) {
    std::string sample = SampleBytes(false);
    std::string hugeSize = sample;
    hugeSize.replace(16, 4, Size32(0xFFFFFFF0u, false)); // "abcd" claims almost 4 GB
    // At 40 bytes the list claims an end at 58, beyond the file; at 28 the list has its id but no
    // size field.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut inside the list", sample.substr(0, 40)},
        {"cut inside a header", sample.substr(0, 28)},
        {"huge chunk size", hugeSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBytes file(c.bytes, MMIO_READ);
        HMMIO h = file.get();
        MMCKINFO form{}, ck{};
        // A zero form type is not a wildcard: the intact form header does not match it. The failed
        // search may have moved the position, hence the seek that follows.
        ASSERT_EQ(mmioDescend(h, &form, nullptr, MMIO_FINDRIFF),
                  static_cast<MMRESULT>(MMIOERR_CHUNKNOTFOUND));
        ASSERT_EQ(mmioSeek(h, 0, SEEK_SET), 0);
        form.fccType = Id("TEST");
        ASSERT_EQ(mmioDescend(h, &form, nullptr, MMIO_FINDRIFF), 0u);
        ck.ckid = Id("tail");
        EXPECT_EQ(mmioDescend(h, &ck, &form, MMIO_FINDCHUNK), static_cast<MMRESULT>(MMIOERR_CHUNKNOTFOUND));
    }
    // Five bytes hold the id and one byte of the size, short of the 8 a header needs.
    MemoryBytes tiny("RIFF\x01", MMIO_READ);
    MMCKINFO ck{};
    EXPECT_EQ(mmioDescend(tiny.get(), &ck, nullptr, 0), static_cast<MMRESULT>(MMIOERR_CHUNKNOTFOUND));
}

// Chunk ends past the last 32-bit position are not wrapped into earlier positions.
TEST(Chunks, ChunkEndsPastTheLastPositionAreRefused) {
    // 8 + 0xFFFFFFF8 is 2^32, which is 0 in 32 bits. A wrapped search would return to this same
    // chunk again and again instead of ending.
    std::string bytes = std::string("abcd") + Size32(0xFFFFFFF8u, false); // 8 bytes, claims 4 GB
    MemoryBytes file(bytes, MMIO_READ);
    HMMIO h = file.get();
    MMCKINFO ck{};
    ck.ckid = Id("zzzz");
    EXPECT_EQ(mmioDescend(h, &ck, nullptr, MMIO_FINDCHUNK), static_cast<MMRESULT>(MMIOERR_CHUNKNOTFOUND));

    ASSERT_EQ(mmioSeek(h, 0, SEEK_SET), 0);
    MMCKINFO found{};
    // With no flags the header is reported as it stands, its impossible size included; the limit
    // shows when a call has to move past the chunk.
    ASSERT_EQ(mmioDescend(h, &found, nullptr, 0), 0u);
    EXPECT_EQ(found.cksize, 0xFFFFFFF8u);
    MMCKINFO wrapping = found;
    wrapping.cksize = 0xFFFFFFFCu; // ends at 2^32 + 4
    EXPECT_EQ(mmioAscend(h, &wrapping, 0), static_cast<MMRESULT>(MMIOERR_CANNOTSEEK));
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 8); // did not move back to 4
}

TEST(Chunks, CreateOnAReadOnlyFileFails) {
    MemoryBytes file(SampleBytes(false), MMIO_READ);
    MMCKINFO ck{};
    ck.ckid = Id("abcd");
    // Creating a chunk writes its header, so a handle opened with MMIO_READ is refused here and
    // not at the first data write.
    EXPECT_EQ(mmioCreateChunk(file.get(), &ck, 0), static_cast<MMRESULT>(MMIOERR_CANNOTWRITE));
    EXPECT_EQ(mmioDescend(nullptr, &ck, nullptr, 0), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
}

} // namespace
