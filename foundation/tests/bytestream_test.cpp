/*
 * Exercises byte streams over memory blocks, mmio handles and files, all driven through the read,
 * write and seek pointers that StreamOpen puts in the ByteStream. The flag word picks the kind,
 * and the third argument is 1 for reading and 0 for writing. StreamClose clears the handle but
 * leaves the memory block, or the caller's own mmio handle, in the record, so each test checks
 * that and then frees or closes it itself. File tests name C: paths and look at the results
 * through HostPath.
 */
#include "bytestream.h"
#include "foundation_test.h"
#include "suite_test.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The i / 251 term keeps the bytes from repeating every 256. Byte 0 is 0 but byte 8192 is 32, so
// blocks copied to the wrong 8192 step would show up in a comparison.
std::vector<char> Pattern(size_t n) {
    std::vector<char> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

void WriteHostFile(const char* systemPath, const std::vector<char>& bytes) {
    suite_test::WriteSystemFile(systemPath, std::string_view(bytes.data(), bytes.size()));
}

} // namespace

class Streams : public FoundationTest {};

TEST_F(Streams, KindFlagsPickTheKindOrFail) {
    struct Case {
        DWORD flags;
        int opened;
        // The flag word expected in the record afterwards. It is stored even when opening fails,
        // and 0x80 comes back as 0x81.
        DWORD stored;
    } cases[] = {
        {0x80, 1, 0x81},                    // memory alone means memory over mmio
        {0x81, 1, 0x81}, {0x181, 0, 0x181}, // a block and a handle at once
        {0x3, 0, 0x3},   {0x0, 0, 0x0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ByteStream s;
        // Filled with junk so that the null handle and null read pointer expected after a failure
        // can only come from StreamOpen itself.
        std::memset(&s, 0xAB, sizeof s);
        EXPECT_EQ(StreamOpen(nullptr, c.flags, 0, &s), c.opened);
        EXPECT_EQ(s.flags, c.stored);
        EXPECT_EQ(s.handle != nullptr, c.opened == 1);
        if (!c.opened) {
            EXPECT_EQ(s.read, nullptr);
        }
        if (c.opened) {
            EXPECT_EQ(s.start, 0);
            StreamClose(&s);
            EXPECT_EQ(s.handle, nullptr);
            // Closing does not free the block; it stays in the memory field and belongs to the
            // test.
            GlobalFree(s.memory);
        }
    }
}

TEST_F(Streams, MemoryWrittenPastItsEndGrowsBy8192AndHoldsTheBytes) {
    ByteStream s;
    int bogus = 0; // the source is ignored when writing
    ASSERT_EQ(StreamOpen(&bogus, 0x81, 0, &s), 1);
    EXPECT_EQ(GlobalSize(s.memory), 8192u);
    std::vector<char> bytes = Pattern(20000);
    EXPECT_EQ(s.write(s.handle, bytes.data(), 5000), 5000);
    // This write starts inside the first 8192 bytes and ends at 20000, so one call has to grow the
    // block by more than one step: 8192, 16384, 24576.
    EXPECT_EQ(s.write(s.handle, bytes.data() + 5000, 15000), 15000);
    // A move of 0 from the current position (origin 1) reports the position without changing it.
    EXPECT_EQ(s.seek(s.handle, 1, 0), 20000);
    StreamClose(&s);
    ASSERT_NE(s.memory, nullptr);
    EXPECT_EQ(s.handle, nullptr);
    EXPECT_EQ(GlobalSize(s.memory), 3u * 8192); // grown in whole steps
    const char* data = static_cast<const char*>(GlobalLock(s.memory));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, bytes.data(), bytes.size()), 0);
    GlobalUnlock(s.memory);
    EXPECT_EQ(GlobalFree(s.memory), nullptr); // the caller owns it
}

TEST_F(Streams, MemoryReadExposesTheWholeBlockAndNeedsOne) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 300);
    std::vector<char> bytes = Pattern(300);
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);

    ByteStream s;
    ASSERT_EQ(StreamOpen(block, 0x80, 1, &s), 1);
    std::vector<char> back(300);
    EXPECT_EQ(s.read(s.handle, back.data(), 300), 300);
    EXPECT_EQ(back, bytes);
    // The end is compared with GlobalSize and not 300, because GlobalAlloc may hand out a larger
    // block than was asked for.
    EXPECT_EQ(s.seek(s.handle, 2, 0), static_cast<LONG>(GlobalSize(block)));
    EXPECT_EQ(s.seek(s.handle, 0, 10), 10);
    StreamClose(&s);
    EXPECT_EQ(s.memory, block);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u); // the stream's lock is gone
    GlobalFree(block);

    // Reading needs a source block, while writing makes its own; the write below fails only
    // because its allocation does.
    EXPECT_EQ(StreamOpen(nullptr, 0x81, 1, &s), 0);
    standin::FailAllocation(1);
    EXPECT_EQ(StreamOpen(nullptr, 0x81, 0, &s), 0);
}

TEST_F(Streams, CallersHandleKeepsItsStartAndStaysOpen) {
    WriteHostFile("C:\\streams\\caller.bin", Pattern(400));
    char name[] = "C:\\streams\\caller.bin";
    HMMIO h = mmioOpenA(name, nullptr, MMIO_READ);
    ASSERT_NE(h, nullptr);
    // Moved off 0 so that the start recorded by the stream can be told from the beginning of the
    // file.
    ASSERT_EQ(mmioSeek(h, 100, SEEK_SET), 100);

    ByteStream s;
    ASSERT_EQ(StreamOpen(h, 0x101, 1, &s), 1);
    EXPECT_EQ(s.start, 100);
    char byte = 0;
    EXPECT_EQ(s.read(s.handle, &byte, 1), 1);
    EXPECT_EQ(byte, Pattern(400)[100]);
    StreamClose(&s);
    EXPECT_EQ(s.handle, nullptr);
    // A handle that came from the caller is given back in this field instead of being closed, so
    // the caller still has to close it.
    EXPECT_EQ(s.detached, h);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 101); // still open, where the stream left it
    mmioClose(h, 0);

    EXPECT_EQ(StreamOpen(h, 0x101, 1, &s), 0); // no longer a handle
}

TEST_F(Streams, MmioFileByNameIsCreatedOrRead) {
    ByteStream s;
    EXPECT_EQ(StreamOpen("C:\\streams\\missing.bin", 1, 1, &s), 0);

    fs::create_directories(standin::HostPath("C:\\streams"));
    WriteHostFile("C:\\streams\\named.bin", Pattern(50));
    // The file held 50 bytes. The size of 6 checked after closing shows that opening for writing
    // dropped the old content.
    ASSERT_EQ(StreamOpen("C:\\streams\\named.bin", 1, 0, &s), 1); // truncates
    EXPECT_EQ(s.write(s.handle, "abcdef", 6), 6);
    EXPECT_EQ(s.seek(s.handle, 2, 0), 6);
    StreamClose(&s);
    EXPECT_EQ(fs::file_size(standin::HostPath("C:\\streams\\named.bin")), 6u);

    ASSERT_EQ(StreamOpen("C:\\streams\\named.bin", 1, 1, &s), 1);
    // Zeroed and two bytes longer than the text, so the six bytes read end in a null for the
    // string comparison.
    char back[8] = {};
    EXPECT_EQ(s.read(s.handle, back, 8), 6); // mmio gives what is left
    EXPECT_STREQ(back, "abcdef");
    EXPECT_EQ(s.read(s.handle, back, 1), 0);
    EXPECT_EQ(s.write(s.handle, "x", 1), -1); // opened for reading
    StreamClose(&s);
    StreamClose(&s); // closing a closed stream does nothing
}

TEST_F(Streams, FileStreamCallbacks) {
    fs::create_directories(standin::HostPath("C:\\streams"));
    ByteStream s;
    EXPECT_EQ(StreamOpen("C:\\streams\\none.bin", 2, 1, &s), 0);
    ASSERT_EQ(StreamOpen("C:\\streams\\c.bin", 2, 0, &s), 1);
    std::vector<char> bytes = Pattern(100);
    EXPECT_EQ(s.write(s.handle, bytes.data(), 100), 100);
    struct Seek {
        int origin;
        LONG offset;
        LONG result;
    } seeks[] = {
        {0, 50, 50},  {1, 10, 60},                // from position 50
        {2, -30, 70}, {2, 0, 100}, {1, -200, -1}, // before the start
        {3, 0, -1},
    };
    // The rows run in order and share one position. The write left it at 100, the first row sets
    // 50, and the second adds 10 to that, so reordering rows changes the expected results.
    for (const Seek& c : seeks) {
        SCOPED_TRACE(c.origin * 1000 + c.offset);
        EXPECT_EQ(s.seek(s.handle, c.origin, c.offset), c.result);
    }
    EXPECT_EQ(s.seek(s.handle, 0, 90), 90);
    char back[20];
    // From 90 only 10 bytes remain. A file stream fails the whole request, unlike the mmio stream,
    // which returns a short count.
    EXPECT_EQ(s.read(s.handle, back, 20), -1); // crosses the end: no short count
    // An absolute seek, so the next read does not depend on where the failed one left the
    // position.
    EXPECT_EQ(s.seek(s.handle, 0, 40), 40);
    EXPECT_EQ(s.read(s.handle, back, 20), 20);
    EXPECT_EQ(std::memcmp(back, bytes.data() + 40, 20), 0);
    StreamClose(&s);
    EXPECT_EQ(s.handle, nullptr);
    EXPECT_EQ(fs::file_size(standin::HostPath("C:\\streams\\c.bin")), 100u);
}
