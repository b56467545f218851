// Main of every test program: points the data root at a fresh temporary folder, removed after
// with the folders its tests made.
#include "suite_test.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace suite_test {

namespace {
// The folders this test program made; removed when its tests pass, kept to look at when not.
std::vector<std::string>& MadeFolders() {
    static std::vector<std::string> folders;
    return folders;
}
} // namespace

std::string MakeTempFolder(const char* tag) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string("suite-") + tag + "-XXXXXX")).string();
    char* made = ::mkdtemp(pattern.data());
    if (!made) return std::string();
    MadeFolders().push_back(made);
    return made;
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

int RunInChildAs(unsigned uid, unsigned gid, const std::vector<unsigned>& groups,
                 const std::function<int()>& body) {
    if (::geteuid() != 0) return -1;
    return RunInChild([&] {
        std::vector<gid_t> ids(groups.begin(), groups.end());
        if (::setgroups(ids.size(), ids.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) return 126;
        return body();
    });
}

namespace {

bool WriteProcFile(const char* path, const std::string& text) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A mount namespace of the child's own: as the superuser directly, else inside a user namespace
// where the child is the superuser of its files.
bool OwnMountNamespace() {
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0) return true;
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteProcFile("/proc/self/setgroups", "deny");
    return WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

} // namespace

int RunOnSmallDisk(size_t bytes, const std::function<int(const std::string& folder)>& body) {
    std::string folder = MakeTempFolder("disk");
    int pid = RunInChild([&] {
        if (!OwnMountNamespace()) return kNoSmallDisk;
        // Nothing mounted here reaches the test's own namespace.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kNoSmallDisk;
        std::string size = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) != 0) return kNoSmallDisk;
        return body(folder);
    });
    int rc = WaitForChild(pid);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return rc;
}

bool FillDisk(const std::string& folder, size_t leave) {
    struct statvfs vfs;
    if (::statvfs(folder.c_str(), &vfs) != 0) return false;
    uint64_t free = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    if (free <= leave) return true;
    int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::string block(static_cast<size_t>(vfs.f_frsize), 'f');
    for (uint64_t n = (free - leave + block.size() - 1) / block.size(); n > 0; --n)
        if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
    ::close(fd);
    return true;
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
    if (rc != 0) return rc;
    for (const std::string& folder : suite_test::MadeFolders())
        std::filesystem::remove_all(folder, ec);
    // Several cases share a process under CTest: one that skipped (and none failed) shows as a
    // skipped test through the exit code CTest is told of.
    const char* skipCode = std::getenv("SUITE_SKIP_RETURN_CODE");
    if (skipCode && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0) return std::atoi(skipCode);
    return 0;
}
