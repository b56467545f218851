// Main of every test program: points the data root at a fresh temporary folder, removed after.
#include "suite_test.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace suite_test {

std::string MakeTempFolder(const char* tag) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string("suite-") + tag + "-XXXXXX")).string();
    char* made = ::mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

std::string& DataRootFolder() {
    static std::string folder;
    return folder;
}

int RunInChild(const std::function<int()>& body) {
    std::fflush(nullptr); // nothing buffered before the fork is written twice
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    return pid;
}

int WaitForChild(int pid) {
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

} // namespace suite_test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string root = suite_test::MakeTempFolder("root");
    suite_test::DataRootFolder() = root;
    ::setenv("SUITE_DATA_ROOT", root.c_str(), 1); // also for child processes of tests
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return rc;
}
