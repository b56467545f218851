// The message protocol between mmio and an I/O procedure: one MMIOM_READ per buffer fill,
// writes gathered per buffer, seeks only when the procedure is elsewhere, lDiskOffset kept
// by the procedure; installed procedures by FOURCC; direct buffer access; open failures.
#include "mmio_test_support.h"

#include "detail/handles.h"

#include <gtest/gtest.h>

using namespace mmio_test;
using Log = std::vector<std::string>;

namespace {

// Drives mmio calls against a recording I/O procedure and compares the messages it logged, in
// order, with those expected. Open passes SpyProc directly in pIOProc, so tests that use it need
// no registration; kSpy serves the test of installed procedures. The spy's state is shared and
// reset in SetUp, and its bytes member plays the file on disk. TakeLog empties the log as it
// returns it, so a later expectation covers just the messages sent since the one before. The last
// test checks text to FOURCC conversion and uses no procedure.
constexpr FOURCC kSpy = mmioFOURCC('S', 'P', 'Y', ' ');

class SpyProcedure : public ::testing::Test {
  protected:
    void SetUp() override { ResetSpy(); }
    void TearDown() override { mmioInstallIOProc(kSpy, nullptr, MMIO_REMOVEPROC); }

    // A buffer of 0 without MMIO_ALLOCBUF gives an unbuffered handle; with that flag the logs
    // below show transfers of 8192 bytes. After a failed open the reason is left in wErrorRet.
    static HMMIO Open(DWORD flags, LONG buffer = 0, UINT* error = nullptr) {
        MMIOINFO info{};
        info.pIOProc = SpyProc;
        info.cchBuffer = buffer;
        HMMIO h = mmioOpen(const_cast<LPSTR>("spy"), &info, flags);
        if (error) *error = info.wErrorRet;
        return h;
    }
    static Log TakeLog() {
        // Moving from a vector leaves its contents unspecified, so the clear is what guarantees an
        // empty log for the next expectation.
        Log log = std::move(Spy().log);
        Spy().log.clear();
        return log;
    }
};

TEST_F(SpyProcedure, WritesAreGatheredPerBufferAndFlushedAtClose) {
    HMMIO h = Open(MMIO_READWRITE | MMIO_CREATE | MMIO_ALLOCBUF);
    ASSERT_NE(h, nullptr);
    std::string data = Pattern(20000);
    for (size_t at = 0; at < data.size(); at += 100)
        ASSERT_EQ(mmioWrite(h, data.data() + at, 100), 100);
    EXPECT_EQ(mmioClose(h, 0), 0u);
    // 8192 is not a multiple of 100: the 82nd write puts 92 bytes into the first buffer and 8 into
    // the second. After two full buffers 20000 - 16384 = 3616 bytes are left, and close sends
    // those as WRITEFLUSH before CLOSE.
    EXPECT_EQ(TakeLog(), (Log{"OPEN", "WRITE 8192", "WRITE 8192", "WRITEFLUSH 3616", "CLOSE"}));
    EXPECT_EQ(Spy().bytes, data);
}

TEST_F(SpyProcedure, ReadsFillTheBufferOncePerBufferAndSeeksOnlyOutsideIt) {
    Spy().bytes = Pattern(20000);
    HMMIO h = Open(MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(h, nullptr);
    std::string got(20000, '\0');
    for (size_t at = 0; at < got.size(); at += 100)
        ASSERT_EQ(mmioRead(h, got.data() + at, 100), 100);
    EXPECT_EQ(got, Spy().bytes);
    EXPECT_EQ(TakeLog(), (Log{"OPEN", "READ 8192", "READ 8192", "READ 8192"}));

    MMIOINFO info{};
    mmioGetInfo(h, &info, 0);
    EXPECT_EQ(info.lDiskOffset, 20000); // the procedure's position, kept by the procedure
    EXPECT_EQ(info.lBufOffset, 16384);

    // The steps depend on their order, each starting where the one before ended: 17000 - 500 =
    // 16500. An empty log means that the seek moved within the buffer, which here covers 16384 to
    // 20000.
    struct Step {
        LONG offset;
        int origin;
        LONG result;
        Log log;
    } steps[] = {
        {17000, SEEK_SET, 17000, {}},         // inside the buffer
        {-500, SEEK_CUR, 16500, {}},          // still inside
        {0, SEEK_END, 20000, {"SEEK 0 2"}},   // the end is the procedure's business
        {100, SEEK_SET, 100, {"SEEK 100 0"}}, // outside the buffer
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.offset);
        EXPECT_EQ(mmioSeek(h, s.offset, s.origin), s.result);
        EXPECT_EQ(TakeLog(), s.log);
    }
    char c[4];
    EXPECT_EQ(mmioRead(h, c, 4), 4);
    EXPECT_EQ(std::string(c, 4), Spy().bytes.substr(100, 4));
    EXPECT_EQ(TakeLog(), (Log{"READ 8192"}));
    mmioGetInfo(h, &info, 0);
    // The refill started at 100, so the procedure stands at 100 + 8192 = 8292 while the caller,
    // four bytes in, is at 104.
    EXPECT_EQ(info.lDiskOffset, 8292);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 104);
    EXPECT_EQ(mmioClose(h, 0), 0u);
}

TEST_F(SpyProcedure, UnbufferedCallsGoStraightThrough) {
    Spy().bytes = Pattern(300);
    HMMIO h = Open(MMIO_READWRITE);
    ASSERT_NE(h, nullptr);
    char buf[100];
    EXPECT_EQ(mmioRead(h, buf, 100), 100);
    EXPECT_EQ(mmioRead(h, buf, 100), 100);
    EXPECT_EQ(mmioSeek(h, 10, SEEK_CUR), 210);
    EXPECT_EQ(mmioWrite(h, "abc", 3), 3);
    EXPECT_EQ(mmioFlush(h, 0), 0u);
    MMIOINFO info{};
    EXPECT_EQ(mmioAdvance(h, &info, MMIO_READ), static_cast<MMRESULT>(MMIOERR_UNBUFFERED));
    EXPECT_EQ(mmioClose(h, 0), 0u);
    // The relative seek keeps its origin (1 is SEEK_CUR) and lands on 200 + 10 = 210. The flush
    // and the refused mmioAdvance leave no entry, having no buffer to act on.
    EXPECT_EQ(TakeLog(), (Log{"OPEN", "READ 100", "READ 100", "SEEK 10 1", "WRITE 3", "CLOSE"}));
    EXPECT_EQ(Spy().bytes.substr(210, 3), "abc");
}

TEST_F(SpyProcedure, OverwritingInsideAFileWritesBackOnlyWhatTheBufferHolds) {
    Spy().bytes = Pattern(10000);
    std::string expected = Spy().bytes;
    HMMIO h = Open(MMIO_READWRITE, 1024);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(mmioSeek(h, 5000, SEEK_SET), 5000);
    EXPECT_EQ(mmioWrite(h, "XY", 2), 2);
    EXPECT_EQ(mmioSeek(h, 5001, SEEK_SET), 5001); // inside the two buffered bytes
    char c[3];
    EXPECT_EQ(mmioRead(h, c, 3), 3); // flushes the two bytes, refills from 5002
    EXPECT_EQ(std::string(c, 3), "Y" + expected.substr(5002, 2));
    EXPECT_EQ(mmioClose(h, 0), 0u);
    expected.replace(5000, 2, "XY");
    EXPECT_EQ(Spy().bytes, expected);
    // No seek comes between WRITE 2 and READ 1024 because the write leaves the procedure at 5002,
    // just where the refill begins. Nothing is dirty after that, so close sends no write.
    EXPECT_EQ(TakeLog(), (Log{"OPEN", "SEEK 5000 0", "WRITE 2", "READ 1024", "CLOSE"}));
}

TEST_F(SpyProcedure, DirectBufferAccessWithAdvance) {
    HMMIO h = Open(MMIO_READWRITE | MMIO_CREATE, 4096);
    ASSERT_NE(h, nullptr);
    std::string data = Pattern(10000);
    MMIOINFO info{};
    ASSERT_EQ(mmioGetInfo(h, &info, 0), 0u);
    for (char c : data) {
        if (info.pchNext == info.pchEndWrite) {
            // The loop stores through the pointer behind mmio's back, so the flag must be set
            // before the advance to say that the buffer holds bytes to write out.
            info.dwFlags |= MMIO_DIRTY;
            ASSERT_EQ(mmioAdvance(h, &info, MMIO_WRITE), 0u);
        }
        *info.pchNext++ = c;
    }
    info.dwFlags |= MMIO_DIRTY;
    // Hands pchNext and the dirty flag back to the handle before ordinary calls resume; the seek
    // then has 10000 - 8192 = 1808 bytes to write out first.
    ASSERT_EQ(mmioSetInfo(h, &info, 0), 0u);
    ASSERT_EQ(mmioSeek(h, 0, SEEK_SET), 0);
    EXPECT_EQ(TakeLog(), (Log{"OPEN", "WRITE 4096", "WRITE 4096", "WRITE 1808", "SEEK 0 0"}));

    std::string back;
    ASSERT_EQ(mmioGetInfo(h, &info, 0), 0u);
    for (;;) {
        if (info.pchNext == info.pchEndRead) {
            ASSERT_EQ(mmioAdvance(h, &info, MMIO_READ), 0u);
            // Advancing at the end succeeds but yields nothing to read, so equal pointers after
            // the call are the end test. That takes a fourth READ, after fills of 4096, 4096 and
            // 1808 bytes.
            if (info.pchNext == info.pchEndRead) break; // end of file
        }
        back += *info.pchNext++;
    }
    ASSERT_EQ(mmioSetInfo(h, &info, 0), 0u);
    EXPECT_EQ(back, data);
    EXPECT_EQ(TakeLog(), (Log{"READ 4096", "READ 4096", "READ 4096", "READ 4096"}));
    EXPECT_EQ(mmioClose(h, 0), 0u);
}

TEST_F(SpyProcedure, SetBufferKeepsThePosition) {
    Spy().bytes = Pattern(5000);
    HMMIO h = Open(MMIO_READWRITE);
    ASSERT_NE(h, nullptr);
    char c[10];
    ASSERT_EQ(mmioRead(h, c, 10), 10);
    ASSERT_EQ(mmioSetBuffer(h, nullptr, 2048, 0), 0u);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 10);
    ASSERT_EQ(mmioRead(h, c, 10), 10);
    EXPECT_EQ(std::string(c, 10), Spy().bytes.substr(10, 10));
    ASSERT_EQ(mmioWrite(h, "zz", 2), 2);
    ASSERT_EQ(mmioSetBuffer(h, nullptr, 0, 0), 0u); // flushes, back to unbuffered at 22
    ASSERT_EQ(mmioRead(h, c, 3), 3);
    EXPECT_EQ(std::string(c, 3), Spy().bytes.substr(22, 3));
    EXPECT_EQ(Spy().bytes.substr(20, 2), "zz");
    EXPECT_EQ(mmioClose(h, 0), 0u);
    // The buffer filled from 10 leaves the procedure at 2058. To write the change it is sent back
    // to 10, the whole buffer goes out, and a seek to 22 restores the caller's position for the
    // unbuffered read.
    EXPECT_EQ(TakeLog(), (Log{"OPEN", "READ 10", "READ 2048", "SEEK 10 0", "WRITE 2048", "SEEK 22 0",
                              "READ 3", "CLOSE"}));
}

TEST_F(SpyProcedure, FailedOpenReturnsNullWithTheProceduresCode) {
    size_t handles = standin::HandleCount();
    Spy().openResult = MMIOERR_CANNOTOPEN;
    UINT error = 0;
    EXPECT_EQ(Open(MMIO_READ | MMIO_ALLOCBUF, 0, &error), nullptr);
    EXPECT_EQ(error, 259u);
    EXPECT_EQ(TakeLog(), (Log{"OPEN"})); // no close for what never opened
    EXPECT_EQ(standin::HandleCount(), handles);
}

TEST_F(SpyProcedure, FailedWritesSurfaceAndCloseStillCloses) {
    HMMIO h = Open(MMIO_READWRITE | MMIO_CREATE, 16);
    ASSERT_NE(h, nullptr);
    Spy().failWrites = true;
    EXPECT_EQ(mmioWrite(h, "0123456789abcdef", 16), 16); // still in the buffer
    EXPECT_EQ(mmioWrite(h, "g", 1), -1);                 // the full buffer cannot go out
    EXPECT_EQ(mmioFlush(h, 0), static_cast<MMRESULT>(MMIOERR_CANNOTWRITE));
    EXPECT_EQ(mmioClose(h, 0), static_cast<MMRESULT>(MMIOERR_CANNOTWRITE));
    // A failed write keeps the 16 bytes in the buffer, so flush and close each try them again.
    // Close reports the failure yet still sends CLOSE and gives up the handle, which the calls
    // after it confirm.
    EXPECT_EQ(TakeLog(), (Log{"OPEN", "WRITE 16", "WRITEFLUSH 16", "WRITEFLUSH 16", "CLOSE"}));
    EXPECT_EQ(mmioClose(h, 0), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
    EXPECT_EQ(mmioRead(h, nullptr, 0), -1);
}

TEST_F(SpyProcedure, InstalledProceduresAreFoundByFourcc) {
    // Answers an open with 1234, a code that shows in wErrorRet which procedure was reached.
    auto other = [](LPSTR, UINT msg, LPARAM, LPARAM) -> LRESULT { return msg == MMIOM_OPEN ? 1234 : 0; };
    LPMMIOPROC otherProc = other;
    MMIOINFO info{};
    info.fccIOProc = kSpy;
    EXPECT_EQ(mmioOpen(const_cast<LPSTR>("x"), &info, MMIO_READ), nullptr);
    EXPECT_EQ(info.wErrorRet, static_cast<UINT>(MMIOERR_INVALIDFILE)); // nothing installed

    EXPECT_EQ(mmioInstallIOProc(kSpy, otherProc, MMIO_INSTALLPROC), otherProc);
    EXPECT_EQ(mmioInstallIOProc(kSpy, SpyProc, MMIO_INSTALLPROC | MMIO_GLOBALPROC), SpyProc);
    EXPECT_EQ(mmioInstallIOProc(kSpy, nullptr, MMIO_FINDPROC), SpyProc); // the newest wins
    HMMIO h = mmioOpen(const_cast<LPSTR>("x"), &info, MMIO_READ);
    ASSERT_NE(h, nullptr);
    // MMIOM_USER is 0x8000, so the message is logged as 32769; 42 is 40 + 2, which shows that both
    // parameters arrive and the result comes back.
    EXPECT_EQ(mmioSendMessage(h, MMIOM_USER + 1, 40, 2), 42);
    EXPECT_EQ(mmioClose(h, 0), 0u);
    EXPECT_EQ(TakeLog(), (Log{"OPEN", "MSG 32769", "CLOSE"}));

    // Removal takes out the named procedure and uncovers the older one under the same code; a
    // second removal finds nothing and returns null.
    EXPECT_EQ(mmioInstallIOProc(kSpy, SpyProc, MMIO_REMOVEPROC), SpyProc);
    EXPECT_EQ(mmioInstallIOProc(kSpy, SpyProc, MMIO_REMOVEPROC), nullptr);
    EXPECT_EQ(mmioInstallIOProc(kSpy, nullptr, MMIO_FINDPROC), otherProc);
    EXPECT_EQ(mmioOpen(const_cast<LPSTR>("x"), &info, MMIO_READ), nullptr);
    EXPECT_EQ(info.wErrorRet, 1234u);
    EXPECT_EQ(mmioInstallIOProc(kSpy, otherProc, MMIO_REMOVEPROC), otherProc);
    EXPECT_EQ(mmioInstallIOProc(kSpy, nullptr, MMIO_FINDPROC), nullptr);

    EXPECT_NE(mmioInstallIOProc(FOURCC_DOS, nullptr, MMIO_FINDPROC), nullptr);
    EXPECT_NE(mmioInstallIOProc(FOURCC_MEM, nullptr, MMIO_FINDPROC), nullptr);
    EXPECT_EQ(mmioInstallIOProc(0, SpyProc, MMIO_INSTALLPROC), nullptr);
}

TEST_F(SpyProcedure, RenameGoesToTheProcedure) {
    MMIOINFO info{};
    info.pIOProc = SpyProc;
    // A rename opens no file: the log has no OPEN or CLOSE around it.
    EXPECT_EQ(mmioRename("old", "new", &info, 0), 0u);
    EXPECT_EQ(TakeLog(), (Log{"RENAME old new"}));
}

TEST(Fourcc, FromStrings) {
    struct Case {
        const char* text;
        UINT flags;
        FOURCC expected;
    } cases[] = {
        {"WAVE", 0, mmioFOURCC('W', 'A', 'V', 'E')}, {"wave", MMIO_TOUPPER, mmioFOURCC('W', 'A', 'V', 'E')},
        {"ccMm", 0, mmioFOURCC('c', 'c', 'M', 'm')}, // no case folding unless asked
        {"ab", 0, mmioFOURCC('a', 'b', ' ', ' ')},   {"abcdef", 0, mmioFOURCC('a', 'b', 'c', 'd')},
        {"", 0, mmioFOURCC(' ', ' ', ' ', ' ')},     {"x1", MMIO_TOUPPER, mmioFOURCC('X', '1', ' ', ' ')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mmioStringToFOURCC(c.text, c.flags), c.expected) << c.text;
}

} // namespace
