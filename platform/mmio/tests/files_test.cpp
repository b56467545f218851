// The "DOS " procedure over kernel files: the same bytes as the other procedures, open errors,
// delete/exist/parse, rename, access modes, a caller's file handle, and injected failures.
#include "mmio_test_support.h"

#include "detail/handles.h"
#include "win32/standin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mmio_test;

namespace {

// Opens, writes, renames and deletes files through the mmio calls and checks the results from
// outside as well: the returned codes, the file on the host and the count of open handles. The spy
// is emptied before each test and armed failures are cleared after it, so neither reaches the next
// test. The fixture removes no files, so the tests keep to their own names under C:\temp and
// create what they write.
class DosFiles : public ::testing::Test {
  protected:
    void SetUp() override { ResetSpy(); }
    void TearDown() override { standin::ResetFailures(); }

    static bool Exists(const char* path) {
        struct stat st;
        return ::stat(standin::HostPath(path).c_str(), &st) == 0;
    }
    static HMMIO OpenDos(const char* path, DWORD flags, LONG buffer = 0, UINT* error = nullptr) {
        MMIOINFO info{};
        info.cchBuffer = buffer;
        // The cast only fits the LPSTR parameter. MMIO_PARSE writes into the name, so a literal
        // must not come through here with that flag.
        HMMIO h = mmioOpen(const_cast<LPSTR>(path), &info, flags);
        if (error) *error = info.wErrorRet;
        return h;
    }
};

// Writes the sample through one kind of file and gives back the bytes that kind stored.
std::string WrittenThrough(const std::string& kind, FOURCC form) {
    MMIOINFO info{};
    DWORD flags = MMIO_READWRITE | MMIO_CREATE;
    const char* name = "C:\\temp\\same.riff";
    if (kind == "dos buffered") info.cchBuffer = 16;
    if (kind == "dos default buffer") flags |= MMIO_ALLOCBUF;
    if (kind == "custom") {
        info.pIOProc = SpyProc;
        flags |= MMIO_ALLOCBUF;
    }
    if (kind == "memory") {
        info.fccIOProc = FOURCC_MEM;
        info.adwInfo[0] = 8192;
        name = nullptr;
    }
    HMMIO h = mmioOpen(const_cast<LPSTR>(name), &info, flags);
    if (!h || !WriteSample(h, form)) return "<write failed>";
    // Reading through the writing handle also exercises the switch from writing to reading. For a
    // memory file this is the only chance, since mmio's block is gone after the close.
    std::string bytes = ReadAll(h);
    if (mmioClose(h, 0) != 0) return "<close failed>";
    // Taken after the close, when buffered bytes have reached the spy. It must return before the
    // reopen below, which passes no pIOProc and so would look for a kernel file.
    if (kind == "custom") return Spy().bytes;
    if (kind == "memory") return bytes;
    HMMIO r = mmioOpen(const_cast<LPSTR>(name), nullptr, MMIO_READ);
    if (!r) return "<reopen failed>";
    bytes = ReadAll(r);
    mmioClose(r, 0);
    return bytes;
}

TEST_F(DosFiles, EveryProcedureWritesTheSameBytes) {
    for (bool big : {false, true}) {
        for (const char* kind :
             {"dos unbuffered", "dos buffered", "dos default buffer", "custom", "memory"}) {
            SCOPED_TRACE(std::string(kind) + (big ? " RIFX" : " RIFF"));
            // The sizes differ only in byte order: the form's 58 is 3A 00 00 00 in RIFF and 00 00
            // 00 3A in RIFX. A text such as <write failed> can never equal the sample, so it shows
            // up here as the mismatch.
            EXPECT_EQ(WrittenThrough(kind, big ? kRifx : FOURCC_RIFF), SampleBytes(big));
        }
    }
}

TEST_F(DosFiles, OpenFailuresReturnNullWithTheirCode) {
    struct Case {
        const char* name;
        const char* path;
        DWORD flags;
        bool injectFailure;
        UINT error;
    } cases[] = {
        {"missing file", "C:\\temp\\no-such-file.bin", MMIO_READ, false, MMIOERR_FILENOTFOUND},
        {"missing folder", "C:\\no\\such\\folder\\f.bin", MMIO_READWRITE | MMIO_CREATE, false,
         MMIOERR_PATHNOTFOUND},
        {"a folder", "C:\\temp", MMIO_READ, false, MMIOERR_ACCESSDENIED},
        {"injected failure", "C:\\temp\\new.bin", MMIO_READWRITE | MMIO_CREATE, true, MMIOERR_CANNOTOPEN},
    };
    size_t handles = standin::HandleCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.injectFailure) standin::FailFileOperation(1);
        UINT error = 0;
        EXPECT_EQ(OpenDos(c.path, c.flags | MMIO_ALLOCBUF, 0, &error), nullptr);
        EXPECT_EQ(error, c.error);
        // Armed again because the second open needs a failure at its own first file operation.
        if (c.injectFailure) standin::FailFileOperation(1);
        EXPECT_EQ(mmioOpen(const_cast<LPSTR>(c.path), nullptr, c.flags), nullptr);
        EXPECT_EQ(standin::HandleCount(), handles);
        standin::ResetFailures();
    }
}

TEST_F(DosFiles, DeleteExistAndParse) {
    const char* path = "C:\\temp\\exists.bin";
    HMMIO h = OpenDos(path, MMIO_WRITE | MMIO_CREATE);
    ASSERT_NE(h, nullptr);
    mmioClose(h, 0);
    // MMIO_EXIST, MMIO_DELETE and MMIO_PARSE answer with TRUE in place of a handle; it must not be
    // used or closed as one.
    const HMMIO yes = reinterpret_cast<HMMIO>(static_cast<uintptr_t>(TRUE));
    struct Step {
        DWORD flags;
        HMMIO result;
        UINT error;
    } steps[] = {
        {MMIO_EXIST, yes, 0},
        {MMIO_DELETE, yes, 0},
        {MMIO_EXIST, nullptr, MMIOERR_FILENOTFOUND},
        {MMIO_DELETE | MMIO_READWRITE, nullptr, MMIOERR_FILENOTFOUND},
    };
    // The order matters: the second step deletes the file that the first one finds, and the last
    // two depend on its absence.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.flags);
        UINT error = 0;
        EXPECT_EQ(OpenDos(path, s.flags, 0, &error), s.result);
        EXPECT_EQ(error, s.error);
    }
    EXPECT_FALSE(Exists(path));

    // A writable array, as the full path is written back over it: the slashes turn and "temp/.."
    // cancels out.
    char name[128] = "C:/temp/../temp/parsed.bin";
    EXPECT_EQ(mmioOpen(name, nullptr, MMIO_PARSE), yes);
    EXPECT_STREQ(name, "C:\\temp\\parsed.bin");
    EXPECT_FALSE(Exists(name)); // parsing opens nothing
    EXPECT_EQ(mmioOpen(name, nullptr, MMIO_PARSE | MMIO_EXIST), nullptr);

    // A memory file has no name to delete.
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    EXPECT_EQ(mmioOpen(nullptr, &info, MMIO_DELETE), nullptr);
    EXPECT_EQ(info.wErrorRet, static_cast<UINT>(MMIOERR_CANNOTOPEN));
}

TEST_F(DosFiles, Rename) {
    auto make = [](const char* path) {
        HMMIO h = mmioOpen(const_cast<LPSTR>(path), nullptr, MMIO_WRITE | MMIO_CREATE);
        mmioWrite(h, path, 5);
        mmioClose(h, 0);
    };
    make("C:\\temp\\ren-a.bin");
    make("C:\\temp\\ren-c.bin");
    struct Case {
        const char* from;
        const char* to;
        MMRESULT result;
    } cases[] = {
        {"C:\\temp\\ren-a.bin", "C:\\temp\\ren-b.bin", 0},
        {"C:\\temp\\ren-a.bin", "C:\\temp\\ren-x.bin", MMIOERR_FILENOTFOUND},
        {"C:\\temp\\ren-b.bin", "C:\\temp\\ren-c.bin", MMIOERR_ACCESSDENIED}, // never replaces
        {"C:\\temp\\ren-b.bin", "C:\\temp\\REN-B.BIN", 0},
    };
    // Each case starts from what the earlier ones left: once a is b, a is not found, b may not
    // take the name of c, and b may still change its own letter case.
    for (const Case& c : cases)
        EXPECT_EQ(mmioRename(c.from, c.to, nullptr, 0), c.result) << c.from << " " << c.to;
    EXPECT_FALSE(Exists("C:\\temp\\ren-a.bin"));
    EXPECT_TRUE(Exists("C:\\temp\\ren-c.bin"));
    // The last 9 characters are the file name. Asked for in lower case, HostPath must give the
    // stored spelling, which proves that the case-only rename reached the host.
    EXPECT_EQ(
        standin::HostPath("C:\\temp\\ren-b.bin").substr(standin::HostPath("C:\\temp\\ren-b.bin").size() - 9),
        "REN-B.BIN");
}

TEST_F(DosFiles, AccessModesAreKept) {
    const char* path = "C:\\temp\\modes.bin";
    HMMIO w = OpenDos(path, MMIO_WRITE | MMIO_CREATE | MMIO_ALLOCBUF);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(mmioWrite(w, "abcdef", 6), 6);
    char c[6];
    EXPECT_EQ(mmioRead(w, c, 1), -1); // the buffer would have to be filled from a write-only file
    // The refused read must not lose the six buffered bytes; the reopen below expects them all.
    EXPECT_EQ(mmioClose(w, 0), 0u);

    HMMIO r = OpenDos(path, MMIO_READ);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(mmioWrite(r, "x", 1), -1);
    EXPECT_EQ(mmioRead(r, c, 6), 6);
    EXPECT_EQ(std::string(c, 6), "abcdef");
    EXPECT_EQ(mmioClose(r, 0), 0u);
}

TEST_F(DosFiles, ACallersFileHandleStaysOpenWithFhopen) {
    HANDLE file = CreateFileA("C:\\temp\\handle.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(file, "head", 4, &n, nullptr));
    MMIOINFO info{};
    info.adwInfo[0] = HandleToUlong(file);
    HMMIO h = mmioOpen(nullptr, &info, MMIO_READWRITE | MMIO_ALLOCBUF);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 4); // starts where the handle was
    EXPECT_EQ(mmioWrite(h, "tail", 4), 4);
    // MMIO_FHOPEN still writes out the buffered "tail" but leaves the handle to the caller, who
    // goes on to use it and then closes it.
    EXPECT_EQ(mmioClose(h, MMIO_FHOPEN), 0u);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
    char buf[8];
    ASSERT_TRUE(ReadFile(file, buf, 8, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "headtail");
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(DosFiles, InjectedFileFailuresAreReportedNeverCrash) {
    const char* path = "C:\\temp\\faults.riff";
    size_t handles = standin::HandleCount();
    bool sawFailure = false, sawSuccess = false;
    // Each round aims the failure one file operation later than the round before. Once nth lies
    // beyond the last operation of a round nothing fails, the bytes match and the loop ends; 40
    // only bounds it.
    for (unsigned nth = 1; nth <= 40 && !sawSuccess; ++nth) {
        SCOPED_TRACE(nth);
        standin::FailFileOperation(nth);
        MMIOINFO info{};
        info.cchBuffer = 32; // several buffer flushes
        HMMIO h = mmioOpen(const_cast<LPSTR>(path), &info, MMIO_READWRITE | MMIO_CREATE);
        bool ok = h != nullptr;
        if (!h) {
            EXPECT_EQ(info.wErrorRet, static_cast<UINT>(MMIOERR_CANNOTOPEN));
        } else {
            ok = WriteSample(h, FOURCC_RIFF);
            MMRESULT closed = mmioClose(h, 0);
            EXPECT_TRUE(closed == 0 || closed == MMIOERR_CANNOTWRITE) << closed;
            ok = ok && closed == 0;
        }
        std::string bytes;
        if (ok) {
            // The failure is still armed here, so later rounds reach the reopen and the reads.
            HMMIO r = mmioOpen(const_cast<LPSTR>(path), nullptr, MMIO_READ);
            ok = r != nullptr;
            if (r) {
                bytes = ReadAll(r);
                EXPECT_EQ(mmioClose(r, 0), 0u);
            }
        }
        standin::ResetFailures();
        EXPECT_EQ(standin::HandleCount(), handles);
        // Comparing the bytes counts a failed read-back as a failure too, since ReadAll then gives
        // <unreadable>.
        if (ok && bytes == SampleBytes(false))
            sawSuccess = true;
        else
            sawFailure = true;
    }
    EXPECT_TRUE(sawFailure);
    EXPECT_TRUE(sawSuccess);
}

TEST_F(DosFiles, AllocationFailuresAtOpenLeaveNothingBehind) {
    const char* path = "C:\\temp\\alloc.bin";
    size_t handles = standin::HandleCount();
    for (unsigned nth = 1; nth <= 2; ++nth) { // the handle record, then the buffer
        SCOPED_TRACE(nth);
        standin::FailAllocation(nth);
        UINT error = 0;
        EXPECT_EQ(OpenDos(path, MMIO_READWRITE | MMIO_CREATE | MMIO_ALLOCBUF, 0, &error), nullptr);
        EXPECT_EQ(error, static_cast<UINT>(MMIOERR_OUTOFMEMORY));
        // A failed open with MMIO_CREATE must not leave even an empty file.
        EXPECT_FALSE(Exists(path));
        EXPECT_EQ(standin::HandleCount(), handles);
    }
}

} // namespace
