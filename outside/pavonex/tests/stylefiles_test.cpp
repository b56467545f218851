// The stand-in's chapter and style-sheet files are replaced whole: a writer that fails midway
// keeps the old file, and two processes writing at once leave one of their files, never a mix.
#include "stylefiles.h"

#include "win32/standin.h"
#include "win32/win32.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the chapter and style-sheet writers against real host files and compares what is on disk
// with FlatStyleSheetBytes. The fixture gives each test a folder named after it and keeps both
// forms of its path: the Windows form for the writers and the host form for looking at the disk.
// The disk fault and the competing writer come from forked children. The parent waits for its
// child before it reads the file or lists the folder, so the checks see a finished state.
std::vector<unsigned char> HostBytes(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Runs `work` in a child process; its exit status.
template <typename Work> int InChild(Work work) {
    pid_t pid = fork();
    // _exit skips the exit handlers and buffered output that the child inherited from the test
    // program. A child killed by a signal gives -1 below, which no `work` here returns.
    if (pid == 0) _exit(work());
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class StyleFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ =
            std::string("C:\\sheets-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr));
        path_ = folder_ + "\\book.sty";
        hostFolder_ = standin::HostPath(folder_);
    }
    std::string folder_, path_, hostFolder_;
    const std::vector<std::string> oldTags_ = {"Body", "Head"};
    const std::vector<std::string> newTags_ = {"Body", "Head", "Caption", "Note", "Quote", "Table"};
};

TEST_F(StyleFiles, AWriteThatFailsMidwayKeepsTheOldFileWhole) {
    ASSERT_TRUE(pavonex::WriteFlatStyleSheet(path_, oldTags_));
    const std::vector<unsigned char> old = pavonex::FlatStyleSheetBytes(oldTags_);
    ASSERT_EQ(HostBytes(standin::HostPath(path_)), old);
    // The disk fills after 100 bytes of the new file, far short of it.
    int status = InChild([&] {
        // Going over the limit raises SIGXFSZ, which would kill the child. With the signal ignored
        // the write fails with an error instead, and the writer gets the chance to clean up and
        // return false.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        bool ok =
            pavonex::WriteFlatStyleSheet(path_, newTags_) || pavonex::WriteFlatChapter(path_, "C:\\x.sty");
        // 1 means a writer claimed success; the chapter writer runs only after the style-sheet
        // writer has failed.
        return ok ? 1 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(HostBytes(standin::HostPath(path_)), old);
    EXPECT_EQ(Names(hostFolder_), std::vector<std::string>{"book.sty"}); // nothing left beside it
}

TEST_F(StyleFiles, TwoProcessesWritingAtOnceLeaveOneWholeFile) {
    const std::vector<unsigned char> ours = pavonex::FlatStyleSheetBytes(oldTags_);
    // The two files differ in size as well as content: 2 + 304 + 6 * 300 = 2106 bytes here against
    // 2 + 304 + 2 * 176 = 658 for ours.
    const std::vector<unsigned char> theirs = pavonex::FlatStyleSheetBytes(newTags_, 300);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        char go = 0;
        // The child blocks here until the parent sends its byte, so that the two loops start close
        // together.
        bool ok = read(fds[0], &go, 1) == 1;
        for (int i = 0; ok && i < 200; ++i)
            ok = pavonex::WriteFlatStyleSheet(path_, newTags_, 300);
        _exit(ok ? 0 : 1);
    }
    ASSERT_EQ(write(fds[1], "g", 1), 1);
    bool ok = true;
    for (int i = 0; ok && i < 200; ++i)
        ok = pavonex::WriteFlatStyleSheet(path_, oldTags_);
    int status = -1;
    waitpid(pid, &status, 0);
    close(fds[0]);
    close(fds[1]);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<unsigned char> now = HostBytes(standin::HostPath(path_));
    EXPECT_TRUE(now == ours || now == theirs) << now.size() << " bytes";
    EXPECT_EQ(Names(hostFolder_), std::vector<std::string>{"book.sty"});
}

} // namespace
