/*
 * Tests starting programs through CreateProcessA, WinExec and ShellExecuteA, mostly with the
 * helper program win32_kernel_child, whose first argument tells it to exit with a code, report
 * what it was given, or pause. RunToEnd covers the plain case of start, wait, read the exit code
 * and close. The last test switches on a recorder that notes each start instead of running it,
 * then takes the list and checks it.
 */
#include "win32/kernel.h"
#include "win32/standin.h"
#include "child_process.h"

#include <gtest/gtest.h>

namespace {

// Runs a command line to its end and returns the exit code. 0xDEAD means the start failed and
// 0xBEEF that no exit code was written; no test expects either, so both show up as failures.
DWORD RunToEnd(const char* commandLine) {
    // CreateProcessA takes a command line it may write to, so it gets a copy and not the literal.
    std::string line = commandLine;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 0xDEAD;
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    // A zero timeout only polls: once the process has ended, its thread must already be signalled.
    EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
    DWORD code = 0xBEEF;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_NE(pi.dwProcessId, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

} // namespace

TEST(Process, StartsAProgramFoundByItsSystemNameAndReportsItsExitCode) {
    struct Case {
        const char* commandLine;
        DWORD exitCode;
    } cases[] = {
        {"win32_kernel_child exit 7", 7},
        {"WIN32_KERNEL_CHILD.EXE exit 3", 3}, // ".exe" and case do not matter
        {"\"win32_kernel_child\" exit 0", 0}, // a quoted program token
        {"win32_kernel_child", 100},          // no arguments: the program sees none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        EXPECT_EQ(RunToEnd(c.commandLine), c.exitCode);
    }
}

TEST(Process, PassesArgumentsEnvironmentFolderAndStandardHandles) {
    ASSERT_TRUE(CreateDirectoryA("C:\\procwork", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    HANDLE out = CreateFileA("C:\\procwork\\out.txt", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // The handles in si count only with this flag, and the child gets them only because
    // CreateProcessA below is told to inherit handles.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    // Backslashes count as escapes only before a quote. The two in back\\slash therefore stay two,
    // while the two in 2\\"x y" become one and the quote opens, giving 2\x y. A doubled quote
    // inside quotes, as in "a""b", gives one quote.
    std::string line = "win32_kernel_child report SUITE_CHILD_VAR plain \"two words\" back\\\\slash "
                       "\"quo\\\"te\" \"a\"\"b\" 2\\\\\"x y\"";
    // The written NUL at the end closes the last variable, and the one the compiler adds to the
    // literal closes the block.
    const char environment[] = "SUITE_CHILD_VAR=caf\xE9\0OTHER=1\0";
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0,
                               const_cast<char*>(environment), "C:\\procwork", &si, &pi));
    // The child has to finish before its output file is read.
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(out);
    // The variable must come back in the same cp1252 bytes, while the folder is reported as the
    // host path.
    std::string expected = "SUITE_CHILD_VAR=caf\xE9\n"
                           "cwd=" +
                           standin::HostPath("C:\\procwork") +
                           "\n"
                           "plain\ntwo words\nback\\\\slash\nquo\"te\na\"b\n2\\x y\n";
    EXPECT_EQ(suite_test::ReadSystemFile("C:\\procwork\\out.txt"), expected);
}

TEST(Process, RunningProcessIsStillActiveUntilTerminated) {
    std::string line = "win32_kernel_child pause";
    STARTUPINFOA si{};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    // Polls without waiting; a timeout is the proof that the process still runs.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 42));
    // TerminateProcess only asks for the end, so the exit code is read after the wait.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_FALSE(GetExitCodeProcess(pi.hThread, &code)); // a thread handle is not a process
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

TEST(Process, MissingProgramsAreReportedAsWindowsDoes) {
    std::string line = "no_such_program_anywhere.exe /x";
    STARTUPINFOA si{};
    PROCESS_INFORMATION pi{};
    EXPECT_FALSE(
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // WinExec gives its error as the result: 2 is ERROR_FILE_NOT_FOUND, and success is anything
    // above 31.
    EXPECT_EQ(WinExec("no_such_program_anywhere.exe", 1), 2u);
    EXPECT_GT(WinExec("win32_kernel_child exit 0", 1), 31u);
    // ShellExecuteA returns its result as a handle, where a value above 32 means success.
    EXPECT_EQ(HandleToUlong(ShellExecuteA(nullptr, "open", "C:\\nowhere\\none.htm", nullptr, nullptr, 1)),
              static_cast<ULONG>(SE_ERR_FNF));
    EXPECT_GT(HandleToUlong(ShellExecuteA(nullptr, nullptr, "win32_kernel_child", "exit 0", nullptr, 1)),
              32u);
}

TEST(Process, RecorderKeepsStartsInsteadOfRunningThem) {
    standin::RecordProcessStarts(true);
    EXPECT_GT(WinExec("SNAPWELL.EXE /capture", 9), 31u);
    std::string line = "IEXPLORE.EXE -nohome";
    STARTUPINFOA si{};
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = 3;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, "C:\\web", &si, &pi));
    // A recorded start still hands out usable handles: the process looks finished at once, with
    // exit code 0. The 99 set below shows that the 0 was really written.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0);
    DWORD code = 99;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_GT(HandleToUlong(ShellExecuteA(nullptr, nullptr, "C:\\web\\page.htm", "-x", "C:\\web", 1)), 32u);
    // Switching the recorder off keeps what it gathered, which is taken afterwards.
    standin::RecordProcessStarts(false);

    std::vector<standin::ProcessStart> starts = standin::TakeProcessStarts();
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0].program, "SNAPWELL.EXE");
    EXPECT_EQ(starts[0].commandLine, "SNAPWELL.EXE /capture");
    // WinExec's second argument; for CreateProcessA the value is wShowWindow, which counts because
    // STARTF_USESHOWWINDOW is set.
    EXPECT_EQ(starts[0].show, 9);
    EXPECT_EQ(starts[1].program, "IEXPLORE.EXE");
    EXPECT_EQ(starts[1].directory, "C:\\web");
    EXPECT_EQ(starts[1].show, 3);
    EXPECT_EQ(starts[2].program, "C:\\web\\page.htm");
    // The verb was passed as null and is recorded as the default one.
    EXPECT_EQ(starts[2].verb, "open");
    EXPECT_EQ(starts[2].parameters, "-x");
    // Taking the starts empties the list, so a second call finds none.
    EXPECT_TRUE(standin::TakeProcessStarts().empty());
}
