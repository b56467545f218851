/*
 * Tests the temporary-file service through its stream ids, views and mmio handles, and the mmio
 * copy and file helpers. The fixture gives each test a fresh configuration and clears the
 * service's files from the folders in use; a test then starts the service with TempInit, and
 * TearDown ends it. Files are checked on disk behind the service's back, and free space is set by
 * hand to force moves and failures. Child runs a second process, so that shared counting, file
 * naming and clean-up after a killed program can be seen from outside.
 */
#include "tempfile-private.h"
#include "foundation_test.h"
#include "suite_test.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn so that the helper process runs in the same environment as the tests.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Has to lie in the folder that SetUp seeds as ConfigDir, because IniValue reads the service's
// settings straight from this path.
const char kMainIni[] = "D:\\prod\\config\\DIZIZARE.INI";
const char kScratch[] = "D:\\scratch\\";

// Bytes that show a misplaced read. i * 13 alone repeats every 256 bytes; the slow second term
// breaks this up, so byte 0 is 0 but byte 256 is 1.
std::vector<char> Pattern(size_t n) {
    std::vector<char> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(i * 13 + i / 241);
    return bytes;
}

std::string Host(const std::string& systemPath) {
    return standin::HostPath(systemPath);
}
bool Exists(const std::string& systemPath) {
    return fs::exists(Host(systemPath));
}

void WriteFile(const std::string& systemPath, const std::vector<char>& bytes) {
    suite_test::WriteSystemFile(systemPath, std::string_view(bytes.data(), bytes.size()));
}

std::vector<char> ReadFile(const std::string& systemPath) {
    std::string bytes = suite_test::ReadSystemFile(systemPath);
    return std::vector<char>(bytes.begin(), bytes.end());
}

std::string TempFolder() {
    char path[MAX_PATH];
    GetTempPathA(sizeof path, path);
    return path;
}

// GetWindowsDirectoryA leaves out the closing backslash that GetTempPathA supplies, so it is added
// here and both folders can be joined to a name alike.
std::string WindowsFolder() {
    char path[MAX_PATH];
    GetWindowsDirectoryA(path, sizeof path);
    return std::string(path) + "\\";
}

std::string IniValue(const char* key) {
    char value[MAX_PATH];
    // The default text tells a missing key from one with an empty value.
    GetPrivateProfileStringA("TempPaths", key, "(none)", value, sizeof value, kMainIni);
    return value;
}

// Gives an empty string for an id without a path, so tests can compare the result directly.
std::string PathOf(TempStreamId id) {
    char path[MAX_PATH] = "";
    return TempStreamGetPath(id, path, sizeof path) ? path : "";
}

// Reads up to n bytes through an mmio handle.
std::vector<char> Read(HMMIO h, LONG n) {
    std::vector<char> bytes(static_cast<size_t>(n));
    LONG got = mmioRead(h, bytes.data(), n);
    // A short read trims the result and a failed one empties it, so comparing with Slice checks
    // the length as well as the bytes.
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

// The range must lie inside bytes; nothing is clamped here.
std::vector<char> Slice(const std::vector<char>& bytes, size_t from, size_t n) {
    return std::vector<char>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                             bytes.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// A temporary file with these bytes; its id.
TempStreamId MakeFile(const std::vector<char>& bytes) {
    TempStreamId id = 0;
    HMMIO h = TempStreamCreate(&id, 0);
    if (!h) return 0;
    // A short write is reported as id 0, but the handle is still closed below.
    if (mmioWrite(h, bytes.data(), static_cast<LONG>(bytes.size())) != static_cast<LONG>(bytes.size()))
        id = 0;
    TempMmioClose(h);
    return id;
}

// The test program's helper process, talked to line by line.
class Child {
  public:
    Child() {
        int in[2], out[2];
        // Close-on-exec keeps the parent's pipe ends out of the child; the copies made by dup2 as
        // descriptors 0 and 1 stay open. If the child held the writing end of its own input, it
        // would never see that input end.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        char self[4096];
        ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        std::string program(self, n > 0 ? static_cast<size_t>(n) : 0);
        // The helper is looked for beside the running test program.
        program = program.substr(0, program.find_last_of('/')) + "/foundation_tempfile_child";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        char* argv[] = {program.data(), nullptr};
        // posix_spawn returns an error number. With pid_ at -1, Started answers false and Kill has
        // no process to end.
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = ::fdopen(out[0], "r");
    }
    ~Child() { Kill(); }
    bool Started() const { return pid_ > 0; }
    // Sends one command and waits for one line of answer. The helper prints nothing for a command
    // it doesn't know, so such a line would leave this waiting.
    std::string Ask(const std::string& line) {
        std::string text = line + "\n";
        if (::write(toChild_, text.data(), text.size()) < 0) return "";
        std::string answer;
        int c;
        // The loop also ends when the child dies: the constructor closed this process's copy of
        // the writing end, so the pipe then reports its end.
        while (fromChild_ && (c = std::fgetc(fromChild_)) != EOF && c != '\n')
            answer += static_cast<char>(c);
        return answer;
    }
    // Ends the process at once, as a crash would: no TempTerm.
    void Kill() {
        // Waiting after the signal makes sure the process is gone, with its open files, before the
        // test looks at what it left.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        // Each descriptor is reset once closed, so the destructor can call Kill again after a test
        // has done so.
        if (toChild_ >= 0) ::close(toChild_);
        toChild_ = -1;
        if (fromChild_) std::fclose(fromChild_);
        fromChild_ = nullptr;
    }

  private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    FILE* fromChild_ = nullptr;
};

// "<id> <path>" from the child's create.
std::string ChildPath(const std::string& answer) {
    return answer.substr(answer.find(' ') + 1);
}

} // namespace

// Sets up product, registry and ini file so that the service finds its settings, and ends the
// service after each test.
class TempFiles : public FoundationTest {
  protected:
    void SetUp() override {
        FoundationTest::SetUp();
        standin::RegistryErase(HKEY_LOCAL_MACHINE);
        ConfigSetProduct("Quillon");
        ConfigSetVersion("6.0");
        ASSERT_TRUE(standin::RegistrySeed(
            HKEY_LOCAL_MACHINE, "[SOFTWARE\\Zelta\\Quillon\\6.0]\n\"ConfigDir\"=sz:d:\\prod\\config\n"));
        // Cleanup=1 stands for a last run that ended properly, so a first start leaves existing
        // files alone.
        Ini("[TempPaths]\r\nCleanup=1\r\n");
        fs::create_directories(Host(kScratch));
        // Files left by an earlier test would take numbers on disk and shift the names that tests
        // expect.
        for (const std::string& folder : {TempFolder(), WindowsFolder(), std::string(kScratch)})
            for (const auto& item : fs::directory_iterator(Host(folder)))
                if (item.path().filename().string().rfind("~JX6", 0) == 0) fs::remove(item.path());
    }
    void TearDown() override {
        // Starts nest, and a failed ASSERT can leave a test with some of them open. Four ends
        // cover the deepest nesting used here; surplus ones must do no harm.
        for (int i = 0; i < 4; ++i)
            TempTerm();
        FoundationTest::TearDown();
    }
    // Replaces the whole ini file, so a test that needs Cleanup has to state it again.
    void Ini(const std::string& text) {
        fs::create_directories(Host("D:\\prod\\config"));
        std::ofstream(Host(kMainIni)) << text;
    }
    std::string Temp(const char* name) { return TempFolder() + name; }
};

TEST_F(TempFiles, IdsAreLowestFreeFirstAndNameTheirFiles) {
    ASSERT_EQ(TempInit(), 1);
    for (TempStreamId expected = 1; expected <= 3; ++expected) {
        // Starts from an id the service would not give here, so the check shows that it was
        // written.
        TempStreamId id = 99;
        HMMIO h = TempStreamCreate(&id, 0);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(id, expected);
        EXPECT_EQ(TempMmioClose(h), 1);
    }
    EXPECT_EQ(PathOf(1), Temp("~JX60001.TMP")); // the first process's entry 1, first folder
    EXPECT_EQ(PathOf(3), Temp("~JX60003.TMP"));
    EXPECT_TRUE(Exists(PathOf(2)));

    EXPECT_EQ(TempStreamRelease(2), 1);
    EXPECT_FALSE(Exists(Temp("~JX60002.TMP")));
    // The first release removed the entry, so the same id is now unknown and answers 0.
    EXPECT_EQ(TempStreamRelease(2), 0);
    TempStreamId id = 0;
    TempMmioClose(TempStreamCreate(&id, 0));
    EXPECT_EQ(id, 2u); // reused
    // 1, 2 and 3 are in use again, which makes 4 the lowest free id.
    TempMmioClose(TempStreamCreate(&id, 0));
    EXPECT_EQ(id, 4u);
    for (TempStreamId each : {1u, 2u, 3u, 4u})
        EXPECT_EQ(TempStreamSetTag(each, each * 10), 1) << each;
    DWORD tag = 0;
    EXPECT_EQ(TempStreamGetTag(3, &tag), 1);
    EXPECT_EQ(tag, 30u);
    EXPECT_EQ(TempStreamGetTag(5, &tag), 0);

    // A successful AddRef answers the id itself, not the new count.
    EXPECT_EQ(TempStreamAddRef(3), 3u);
    EXPECT_EQ(TempStreamRelease(3), 1);
    EXPECT_TRUE(Exists(Temp("~JX60003.TMP"))); // a reference is left
    EXPECT_EQ(TempStreamRelease(3), 1);
    EXPECT_FALSE(Exists(Temp("~JX60003.TMP")));

    TempTerm();
    EXPECT_TRUE(Exists(Temp("~JX60001.TMP"))); // still registered at the end: left on disk
    EXPECT_EQ(IniValue("Cleanup"), "1");
}

TEST_F(TempFiles, ReferenceCountStopsAt65534) {
    ASSERT_EQ(TempInit(), 1);
    TempStreamId id = MakeFile(Pattern(10));
    ASSERT_NE(id, 0u);
    // The new entry already counts one reference, so 65533 further calls bring it to 65534. The
    // next one is refused with 0, and a single release makes room for one more.
    for (int i = 1; i < 65534; ++i)
        ASSERT_EQ(TempStreamAddRef(id), id) << i;
    EXPECT_EQ(TempStreamAddRef(id), 0u);
    EXPECT_EQ(TempStreamRelease(id), 1);
    EXPECT_EQ(TempStreamAddRef(id), id);
    EXPECT_EQ(TempStreamAddRef(77), 0u);
}

TEST_F(TempFiles, ViewsReadTheirRangeAndKeepTheirStorage) {
    ASSERT_EQ(TempInit(), 1);
    std::vector<char> bytes = Pattern(1000);
    TempStreamId id = MakeFile(bytes);
    ASSERT_NE(id, 0u);
    // Set before the view is made, because the view is expected to take over its source's tag.
    EXPECT_EQ(TempStreamSetTag(id, 0x40), 1);
    TempStreamId view = TempStreamCreateView(id, 100, 50);
    ASSERT_NE(view, 0u);

    HMMIO h = TempStreamOpen(view, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Read(h, 80), Slice(bytes, 100, 50)); // at most the view's 50 bytes
    EXPECT_EQ(TempMmioSeek(h, 0, SEEK_END), 50);
    EXPECT_EQ(TempMmioSeek(h, 10, SEEK_SET), 10);
    EXPECT_EQ(Read(h, 2), Slice(bytes, 110, 2));
    // Positions in a view count from its own start and end: 5 before the end is 45, byte 145 of
    // the file, and 5 of the 10 bytes asked for are left.
    EXPECT_EQ(TempMmioSeek(h, -5, SEEK_END), 45);
    EXPECT_EQ(Read(h, 10), Slice(bytes, 145, 5));
    EXPECT_EQ(TempMmioClose(h), 1);

    DWORD tag = 0;
    EXPECT_EQ(TempStreamGetTag(view, &tag), 1);
    EXPECT_EQ(tag, 0x40u);
    EXPECT_EQ(TempStreamGetSize(id), 1000);
    EXPECT_EQ(TempStreamGetSize(view), 1000); // a view of a file gives the file's size
    EXPECT_EQ(PathOf(view), PathOf(id));

    TempStreamId inner = TempStreamCreateView(view, 10, 20); // starts at 100 + 10
    ASSERT_NE(inner, 0u);
    LONG size = -1;
    int owned = 0;
    // Size and ownership come back with the handle: the size is the whole file's, though reads
    // stop after the inner view's 20 bytes, and owned is 1 for a file the service made.
    h = TempStreamOpenEx(inner, 0, &size, &owned);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(size, 1000);
    EXPECT_EQ(owned, 1);
    EXPECT_EQ(Read(h, 100), Slice(bytes, 110, 20));
    TempMmioClose(h);

    // The entry goes first: its views keep the file.
    std::string file = PathOf(id);
    EXPECT_EQ(TempStreamRelease(id), 1);
    EXPECT_TRUE(Exists(file));
    h = TempStreamOpen(view, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Read(h, 3), Slice(bytes, 100, 3));
    TempMmioClose(h);
    EXPECT_EQ(TempStreamRelease(view), 1);
    EXPECT_TRUE(Exists(file));
    EXPECT_EQ(TempStreamRelease(inner), 1);
    EXPECT_FALSE(Exists(file)); // the last user deletes it

    // The released id can't be used as a source, even though its file lived on for the views.
    EXPECT_EQ(TempStreamCreateView(id, 0, 10), 0u); // gone
    TempStreamId other = MakeFile(bytes);
    EXPECT_EQ(TempStreamCreateView(other, -1, 10), 0u);
    EXPECT_EQ(TempStreamCreateView(other, 10, -1), 0u);
}

TEST_F(TempFiles, AnOpenHandleKeepsItsFileUntilItCloses) {
    ASSERT_EQ(TempInit(), 1);
    std::vector<char> bytes = Pattern(300);
    TempStreamId id = MakeFile(bytes);
    HMMIO h = TempStreamOpen(id, 0);
    ASSERT_NE(h, nullptr);
    // The path is needed after the release, when the id can no longer supply it.
    std::string file = PathOf(id);
    EXPECT_EQ(TempStreamRelease(id), 1);
    EXPECT_TRUE(Exists(file));
    EXPECT_EQ(Read(h, 300), bytes);
    // The entry is gone already, so this close gives up the last hold on the file and deletes it.
    EXPECT_EQ(TempMmioClose(h), 1);
    EXPECT_FALSE(Exists(file));
    TempStreamId again = MakeFile(bytes); // the id is free again and the new file is its own
    EXPECT_EQ(again, id);
}

TEST_F(TempFiles, RegisteredFilesAndHandlesAreReadOnly) {
    ASSERT_EQ(TempInit(), 1);
    std::vector<char> bytes = Pattern(300);
    WriteFile("C:\\placed\\art.eps", bytes);

    TempStreamId placed = TempStreamFromPath("C:\\placed\\art.eps");
    ASSERT_NE(placed, 0u);
    // A file registered by path may be read through the service but not opened for writing.
    EXPECT_EQ(TempStreamOpen(placed, 1), nullptr);
    HMMIO h = TempStreamOpen(placed, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Read(h, 20), Slice(bytes, 0, 20));
    EXPECT_EQ(mmioWrite(h, "x", 1), -1);
    TempMmioClose(h);
    EXPECT_EQ(TempStreamGetSize(placed), 300);
    char cut[5];
    // A buffer of 5 takes four characters and the terminator; the cut path still counts as
    // success.
    EXPECT_EQ(TempStreamGetPath(placed, cut, sizeof cut), 1);
    EXPECT_STREQ(cut, "C:\\p");
    LONG size = 0;
    int owned = -7;
    // An unknown id sets the size to 0 but leaves the ownership flag as the caller had it.
    EXPECT_EQ(TempStreamOpenEx(90, 0, &size, &owned), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(owned, -7);
    EXPECT_EQ(TempStreamRelease(placed), 1);
    EXPECT_TRUE(Exists("C:\\placed\\art.eps")); // not the service's to delete

    // mmioOpenA takes a pointer to writable text, so the path is held in an array and not passed
    // as a literal.
    char name[] = "C:\\placed\\art.eps";
    HMMIO owner = mmioOpenA(name, nullptr, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(owner, nullptr);
    // Moves the owner's position off 0, so the checks below can tell whether the service disturbs
    // it or reads from it.
    mmioSeek(owner, 100, SEEK_SET);
    TempStreamId registered = TempStreamFromMmio(owner);
    ASSERT_NE(registered, 0u);
    // A registered handle comes without a path, so there is none to give.
    EXPECT_EQ(TempStreamGetPath(registered, cut, sizeof cut), 0);
    EXPECT_EQ(TempStreamGetSize(registered), 300);
    EXPECT_EQ(mmioSeek(owner, 0, SEEK_CUR), 100); // the size leaves the position
    EXPECT_EQ(TempStreamOpen(registered, 1), nullptr);
    h = TempStreamOpen(registered, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Read(h, 10), Slice(bytes, 0, 10)); // from the start of the owner's file
    // The 10 bytes just read plus 5 make 15.
    EXPECT_EQ(TempMmioSeek(h, 5, SEEK_CUR), 15);
    EXPECT_EQ(Read(h, 2), Slice(bytes, 15, 2));
    TempMmioClose(h);
    TempStreamId view = TempStreamCreateView(registered, 200, 50);
    EXPECT_EQ(TempStreamGetSize(view), 50); // a view of a registered handle: its length
    h = TempStreamOpen(view, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Read(h, 100), Slice(bytes, 200, 50));
    TempMmioClose(h);
    TempStreamRelease(view);
    TempStreamRelease(registered);
    // The release must not have closed the handle: it still seeks, and the owner's own close
    // succeeds.
    EXPECT_EQ(mmioSeek(owner, 0, SEEK_SET), 0); // still open: the owner's to close
    EXPECT_EQ(mmioClose(owner, 0), 0u);
}

TEST_F(TempFiles, NothingAnswersWhileTheServiceIsStopped) {
    WriteFile("C:\\placed\\a.bin", Pattern(10));
    // Preset so that the zero below shows a refused create clearing the caller's id.
    TempStreamId id = 5;
    EXPECT_EQ(TempStreamCreate(&id, 0), nullptr);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(TempStreamFromPath("C:\\placed\\a.bin"), 0u);
    EXPECT_EQ(TempStreamOpen(1, 0), nullptr);
    EXPECT_EQ(TempStreamAddRef(1), 0u);
    EXPECT_EQ(TempStreamRelease(1), 0);
    EXPECT_EQ(TempStreamGetSize(1), 0);
    EXPECT_EQ(TempStreamSetTag(1, 3), 0);

    // Starts nest; the service ends with the last matching end.
    ASSERT_EQ(TempInit(), 1);
    ASSERT_EQ(TempInit(), 1);
    // One of two starts is ended, so the service still runs and hands out id 1.
    TempTerm();
    id = MakeFile(Pattern(10));
    EXPECT_EQ(id, 1u);
    TempTerm();
    // The id was good until the last end; after it the same number opens nothing.
    EXPECT_EQ(TempStreamOpen(id, 0), nullptr);
    EXPECT_EQ(TempStreamCreate(&id, 0), nullptr);
    EXPECT_EQ(IniValue("Cleanup"), "1");
}

TEST_F(TempFiles, FolderTableDropsDuplicatesAndRewritesTheList) {
    // Entry 0 repeats the system's temporary folder, which the service puts into its table by
    // itself. The rewritten list has that folder first, then the listed ones, then the Windows
    // folder.
    Ini("[TempPaths]\r\nCleanup=1\r\n0=" + TempFolder() + "\r\n1=" + kScratch + "\r\n");
    ASSERT_EQ(TempInit(), 1);
    // The duplicate of the system folder was emptied, failed its test and was dropped.
    EXPECT_EQ(IniValue("0"), TempFolder());
    EXPECT_EQ(IniValue("1"), kScratch);
    EXPECT_EQ(IniValue("2"), WindowsFolder());
    EXPECT_EQ(IniValue("3"), "(none)");
    EXPECT_FALSE(Exists(TempFolder() + "~JX60000.TMP")); // the folder tests clean up

    // The first folder with room takes a new file.
    standin::SetDriveFreeSpace('C', 0);
    TempStreamId id = MakeFile(Pattern(10));
    EXPECT_EQ(PathOf(id), std::string(kScratch) + "~JX60001.TMP");
    standin::SetDriveFreeSpace('D', 5000);
    // The second argument is the room needed: 6000 bytes fit neither on C nor in the 5000 left on
    // D.
    EXPECT_EQ(TempStreamCreate(&id, 6000), nullptr);
    EXPECT_EQ(id, 0u);
    standin::SetDriveFreeSpace('C', UINT64_MAX);
    id = MakeFile(Pattern(10));
    EXPECT_EQ(PathOf(id), Temp("~JX60002.TMP")); // entry 2 again, now in the first folder
}

TEST_F(TempFiles, AServiceWithoutAUsableFolderDoesNotStart) {
    std::string temp = TempFolder(), windows = WindowsFolder();
    // The closing backslash is cut off so that the path can also name a plain file.
    temp = Host(temp.substr(0, temp.size() - 1));
    windows = Host(windows.substr(0, windows.size() - 1));
    fs::rename(temp, temp + ".away");
    fs::rename(windows, windows + ".away");
    // A plain file under the folder's name makes the folder unusable and keeps it from being
    // created anew.
    std::ofstream(temp) << "in the way";
    std::ofstream(windows) << "in the way";
    // The answer is kept and checked after the folders are back, so that no check comes between
    // moving them away and restoring them.
    int started = TempInit();
    fs::remove(temp);
    fs::remove(windows);
    fs::rename(temp + ".away", temp);
    fs::rename(windows + ".away", windows);
    EXPECT_EQ(started, 0);
    TempStreamId id = 5;
    EXPECT_EQ(TempStreamCreate(&id, 0), nullptr);
    EXPECT_EQ(id, 0u);
    ASSERT_EQ(TempInit(), 1); // starts again once a folder is usable
}

TEST_F(TempFiles, CleanupValueDecidesWhetherLeftoversGo) {
    // abcd reads as a hexadecimal file number. This file and the two below differ in one respect
    // each, so the test shows which of them clean-up takes.
    WriteFile(Temp("~JX6abcd.TMP"), Pattern(5));
    WriteFile(Temp("~JX6zzzz.TMP"), Pattern(5));                   // not a file number
    WriteFile(std::string(kScratch) + "~JX6abcd.TMP", Pattern(5)); // not a folder of the service
    ASSERT_EQ(TempInit(), 1);
    EXPECT_TRUE(Exists(Temp("~JX6abcd.TMP"))); // the last run ended cleanly
    // The value stays 0 while the service runs and is set to 1 by a proper end, so a run that dies
    // leaves 0 behind.
    EXPECT_EQ(IniValue("Cleanup"), "0");
    TempStreamId kept = MakeFile(Pattern(5));
    TempTerm();
    EXPECT_EQ(IniValue("Cleanup"), "1");
    std::string keptFile = Temp("~JX60001.TMP");
    ASSERT_EQ(kept, 1u);
    EXPECT_TRUE(Exists(keptFile));

    // A run that did not end cleanly: the next first start removes what is left.
    Ini("[TempPaths]\r\nCleanup=0\r\n");
    ASSERT_EQ(TempInit(), 1);
    EXPECT_FALSE(Exists(Temp("~JX6abcd.TMP")));
    EXPECT_FALSE(Exists(keptFile));
    EXPECT_TRUE(Exists(Temp("~JX6zzzz.TMP")));
    EXPECT_TRUE(Exists(std::string(kScratch) + "~JX6abcd.TMP"));
}

TEST_F(TempFiles, ANumberTakenOnDiskStepsToTheNextFile) {
    WriteFile(Temp("~JX60001.TMP"), {'o', 'l', 'd'});
    ASSERT_EQ(TempInit(), 1); // Cleanup is 1: the file stays
    TempStreamId id = MakeFile(Pattern(8));
    EXPECT_EQ(id, 1u);
    // The id stays 1 though the file carries number 0002: a path can't be worked out from an id
    // and has to be asked for.
    EXPECT_EQ(PathOf(id), Temp("~JX60002.TMP"));
    EXPECT_EQ(ReadFile(Temp("~JX60001.TMP")), (std::vector<char>{'o', 'l', 'd'}));
    TempStreamId next = MakeFile(Pattern(8));
    EXPECT_EQ(PathOf(next), Temp("~JX60003.TMP")); // entry 2 also steps past the taken 0002
}

TEST_F(TempFiles, ProcessesNameTheirFilesApart) {
    Child first;
    ASSERT_TRUE(first.Started());
    // The helper must start first, so that it gets process digit 0 and this process digit 1.
    ASSERT_EQ(first.Ask("init"), "1");
    ASSERT_EQ(TempInit(), 1); // joins while one other process uses the service
    TempStreamId mine = MakeFile(Pattern(8));
    EXPECT_EQ(PathOf(mine), Temp("~JX61001.TMP"));
    EXPECT_EQ(ChildPath(first.Ask("create")), Temp("~JX60001.TMP"));
    EXPECT_EQ(first.Ask("term"), "ok");
    first.Kill();

    // The count is back to 1, so the next process gets join number 1 as well: its entry 1
    // meets this process's live file and steps on.
    Child second;
    ASSERT_EQ(second.Ask("init"), "1");
    std::string answer = second.Ask("create");
    // Ids belong to a process, so the helper's first file is id 1 there too; the number in its
    // name is what has to differ.
    EXPECT_EQ(answer, "1 " + Temp("~JX61002.TMP"));
    // The colliding name must not have cost this process its file's contents.
    EXPECT_EQ(ReadFile(PathOf(mine)), Pattern(8));
}

TEST_F(TempFiles, StaleRemovalSparesFilesThatLiveProcessesHold) {
    Child other;
    ASSERT_EQ(other.Ask("init"), "1");
    std::string theirs = ChildPath(other.Ask("create"));
    ASSERT_EQ(TempInit(), 1);
    TempStreamId id = MakeFile(Pattern(8));
    std::string mine = PathOf(id);
    // A file with a valid number that no process holds, and so the one that should be removed.
    WriteFile(Temp("~JX60abc.TMP"), Pattern(5));

    // The answer is the number of files deleted.
    EXPECT_EQ(TempRemoveStale(), 1);
    EXPECT_FALSE(Exists(Temp("~JX60abc.TMP")));
    EXPECT_TRUE(Exists(theirs));
    EXPECT_TRUE(Exists(mine));

    // Once the process is gone nothing holds its file, and a second pass takes it while this
    // process's own file stays.
    other.Kill(); // its file is a leftover now
    EXPECT_EQ(TempRemoveStale(), 1);
    EXPECT_FALSE(Exists(theirs));
    EXPECT_TRUE(Exists(mine));
}

TEST_F(TempFiles, AKilledRunLeavesCleanupAtZeroForTheNextFirstStart) {
    Child run;
    ASSERT_EQ(run.Ask("init"), "1");
    EXPECT_EQ(IniValue("Cleanup"), "0");
    std::string left = ChildPath(run.Ask("create"));
    run.Kill();
    EXPECT_TRUE(Exists(left));
    // The dead process must not count as a user. This start is then a first one, finds Cleanup at
    // 0 and removes the leftover.
    ASSERT_EQ(TempInit(), 1); // alone again
    EXPECT_FALSE(Exists(left));
}

TEST_F(TempFiles, AFullDiskMovesTheFileAndEveryHandleFollows) {
    // A second folder on another drive gives the file somewhere to go when C fills up.
    Ini(std::string("[TempPaths]\r\nCleanup=1\r\n0=") + kScratch + "\r\n");
    ASSERT_EQ(TempInit(), 1);
    std::vector<char> bytes = Pattern(20100);
    TempStreamId id = MakeFile(Slice(bytes, 0, 100));
    std::string before = PathOf(id);
    ASSERT_EQ(before, Temp("~JX60001.TMP"));
    TempStreamId view = TempStreamCreateView(id, 10, 50);
    HMMIO reader = TempStreamOpen(view, 0);
    ASSERT_NE(reader, nullptr);
    // Leaves the reader at 5 in its view, byte 15 of the file. The read after the move must go on
    // from there.
    EXPECT_EQ(Read(reader, 5), Slice(bytes, 10, 5));
    HMMIO whole = TempStreamOpen(id, 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(Read(whole, 4), Slice(bytes, 0, 4));

    // 4096 bytes are too few for the 20000 about to be written, so the write has to carry the 100
    // existing bytes to the other drive first.
    standin::SetDriveFreeSpace('C', 4096);
    HMMIO writer = TempStreamOpen(id, 1);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(TempMmioSeek(writer, 0, SEEK_END), 100);
    EXPECT_EQ(mmioWrite(writer, bytes.data() + 100, 20000), 20000);
    EXPECT_EQ(TempMmioClose(writer), 1);

    EXPECT_EQ(PathOf(id), std::string(kScratch) + "~JX60001.TMP");
    // The view shares the file with its source, so its path changes along with it.
    EXPECT_EQ(PathOf(view), PathOf(id));
    EXPECT_FALSE(Exists(before));
    EXPECT_EQ(ReadFile(PathOf(id)), bytes);
    // Handles opened before the move go on where they were, on the moved file.
    EXPECT_EQ(Read(reader, 5), Slice(bytes, 15, 5));
    EXPECT_EQ(TempMmioSeek(reader, 0, SEEK_END), 50);
    EXPECT_EQ(TempMmioSeek(whole, 0, SEEK_SET), 0);
    EXPECT_EQ(Read(whole, 20100), bytes);
    TempMmioClose(reader);
    TempMmioClose(whole);
    EXPECT_EQ(TempStreamGetSize(id), 20100);

    // The view is the last user here, so its release deletes the moved file.
    TempStreamRelease(id);
    TempStreamRelease(view);
    EXPECT_FALSE(Exists(std::string(kScratch) + "~JX60001.TMP"));
}

TEST_F(TempFiles, WhenNoFolderHasRoomTheWriteFailsAndTheFileStays) {
    Ini(std::string("[TempPaths]\r\nCleanup=1\r\n0=") + kScratch + "\r\n");
    ASSERT_EQ(TempInit(), 1);
    std::vector<char> bytes = Pattern(9000);
    TempStreamId id = MakeFile(Slice(bytes, 0, 100));
    TempStreamId view = TempStreamCreateView(id, 10, 50);
    // Now the scratch folder has no more room than the first one, so there is nowhere to move the
    // file.
    standin::SetFreeDiskSpace(1000);
    HMMIO writer = TempStreamOpen(id, 1);
    ASSERT_NE(writer, nullptr);
    TempMmioSeek(writer, 0, SEEK_END);
    EXPECT_EQ(mmioWrite(writer, bytes.data() + 100, 8900), -1);
    // The failed write makes the close answer 0 as well, so a caller that checks just the close
    // still learns of it.
    EXPECT_EQ(TempMmioClose(writer), 0);
    EXPECT_EQ(PathOf(id), Temp("~JX60001.TMP"));
    // None of the 8900 new bytes may remain: the file is back at its 100 bytes and the view can
    // still read its 50.
    EXPECT_EQ(TempStreamGetSize(id), 100);
    HMMIO h = TempStreamOpen(view, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Read(h, 50), Slice(bytes, 10, 50));
    TempMmioClose(h);
    // No part of an attempted move may be left in the other folder.
    EXPECT_TRUE(fs::is_empty(Host(kScratch)));
}

// --- mmio file helpers ----------------------------------------------------------------------

namespace {

// Unbuffered memory files that record the size of every read asked of them.
struct Recorded {
    std::vector<char> data;
    std::vector<LONG> reads;
};
// One record for each of the two handles a copy needs; the index travels in adwInfo[0].
Recorded g_recorded[2];

// An I/O procedure over g_recorded. It keeps the position in lDiskOffset, gives a short count at
// the end of the data and lets writes extend it. Messages not handled here, such as the close,
// answer 0 for success.
LRESULT CALLBACK RecordingProc(LPSTR text, UINT message, LPARAM a, LPARAM b) {
    auto* info = reinterpret_cast<MMIOINFO*>(text);
    Recorded& r = g_recorded[info->adwInfo[0]];
    LONG& at = info->lDiskOffset;
    switch (message) {
    case MMIOM_OPEN:
        at = 0;
        return 0;
    case MMIOM_READ: {
        // Records the size asked for, not the size delivered, since the request is what the copy
        // test checks.
        r.reads.push_back(static_cast<LONG>(b));
        LONG n = std::min(static_cast<LONG>(b), static_cast<LONG>(r.data.size()) - at);
        std::memcpy(reinterpret_cast<char*>(a), r.data.data() + at, static_cast<size_t>(n));
        at += n;
        return n;
    }
    case MMIOM_WRITE:
    case MMIOM_WRITEFLUSH:
        if (r.data.size() < static_cast<size_t>(at + b)) r.data.resize(static_cast<size_t>(at + b));
        std::memcpy(r.data.data() + at, reinterpret_cast<const char*>(a), static_cast<size_t>(b));
        at += static_cast<LONG>(b);
        return b;
    case MMIOM_SEEK: {
        LONG base = b == SEEK_SET ? 0 : b == SEEK_CUR ? at : static_cast<LONG>(r.data.size());
        at = base + static_cast<LONG>(a);
        return at;
    }
    default:
        return 0;
    }
}

// Without a file name mmioOpenA uses the procedure in info. No buffer is requested, so reads reach
// RecordingProc in the sizes the caller chose.
HMMIO OpenRecorded(DWORD which, std::vector<char> data) {
    g_recorded[which] = Recorded{std::move(data), {}};
    MMIOINFO info{};
    info.pIOProc = RecordingProc;
    info.adwInfo[0] = which;
    return mmioOpenA(nullptr, &info, MMIO_READWRITE);
}

} // namespace

TEST_F(TempFiles, CopyMovesPiecesOfAtMost8192Bytes) {
    // 20000 bytes go as 8192, 8192 and 3616. From a source of 10000 the second read brings just
    // 1808, and the copy stops there with 0 and no third read.
    struct Case {
        LONG sourceSize, count;
        int result;
        std::vector<LONG> reads;
    } cases[] = {
        {20000, 20000, 1, {8192, 8192, 3616}},
        {30000, 8192, 1, {8192}},
        {100, 100, 1, {100}},
        {100, 0, 1, {}},                 // nothing to copy is a complete copy
        {10000, 20000, 0, {8192, 8192}}, // the source ends early
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<char> bytes = Pattern(static_cast<size_t>(c.sourceSize));
        HMMIO source = OpenRecorded(0, bytes);
        HMMIO target = OpenRecorded(1, {});
        EXPECT_EQ(MmioCopyBytes(target, source, c.count), c.result);
        EXPECT_EQ(g_recorded[0].reads, c.reads);
        // After a failed copy the target's contents are left unchecked.
        if (c.result) {
            EXPECT_EQ(g_recorded[1].data, Slice(bytes, 0, static_cast<size_t>(c.count)));
        }
        mmioClose(source, 0);
        mmioClose(target, 0);
    }

    HMMIO source = OpenRecorded(0, Pattern(5000));
    // The target already holds 10 bytes, which the copy has to overwrite from the start.
    HMMIO target = OpenRecorded(1, Pattern(10));
    mmioSeek(source, 300, SEEK_SET);
    EXPECT_EQ(MmioGetSize(source), 5000);
    EXPECT_EQ(mmioSeek(source, 0, SEEK_CUR), 300);
    // The source still stands at 300, so a full copy shows that MmioCopyAll goes back to the start
    // by itself.
    EXPECT_EQ(MmioCopyAll(target, source), 1); // from both starts
    EXPECT_EQ(g_recorded[1].data, Pattern(5000));
    mmioClose(source, 0);
    mmioClose(target, 0);
}

TEST_F(TempFiles, FileHelpers) {
    WriteFile("C:\\helpers\\f.bin", Pattern(1234));
    EXPECT_EQ(MmioGetFileSize("C:\\helpers\\f.bin"), 1234);
    // A missing file gives -1, which keeps it apart from an empty one.
    EXPECT_EQ(MmioGetFileSize("C:\\helpers\\none.bin"), -1);
    EXPECT_NE(MmioFileExists("C:\\helpers\\f.bin"), 0);
    EXPECT_EQ(MmioFileExists("C:\\helpers\\none.bin"), 0);
    EXPECT_EQ(MmioFileExists(""), 0);
    EXPECT_EQ(MmioFileExists(nullptr), 0);
    EXPECT_EQ(MmioDeleteFile("C:\\helpers\\f.bin"), 1);
    // The file went with the first call, so deleting it again reports failure.
    EXPECT_EQ(MmioDeleteFile("C:\\helpers\\f.bin"), 0);
}
