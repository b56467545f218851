// Saving whole files: SaveAside, the stores' WriteFileAtomically and MoveFileEx replacing a
// file, on the user's own POSIX folders and under the drives.
#include "detail/aside.h"
#include "detail/storefile.h"
#include "suite_test.h"
#include "win32/kernel.h"
#include "win32/kernel_save.h"
#include "win32/standin.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void PutHost(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::fchmod(fd, mode);
    ::close(fd);
}

// The bytes of a file; empty for none (or a folder).
std::string Bytes(const std::string& path) {
    return fs::is_regular_file(path) ? suite_test::ReadHostFile(path) : std::string();
}

mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool IsLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Saves `bytes` to `target` the way the programs do (SaveWholeFile: SaveAside, CreateFile,
// WriteFile, Commit). 0, or the error of the step that failed.
DWORD Save(const std::string& target, const std::string& bytes, const char* prefix = "tst") {
    SetLastError(0);
    if (SaveWholeFile(target.c_str(), prefix, bytes.data(), static_cast<DWORD>(bytes.size()))) return 0;
    return GetLastError();
}

class SavingFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ::umask(022);
        dir_ = suite_test::MakeTempFolder("save");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    std::string dir_;
};

TEST_F(SavingFiles, EachTargetGetsWhatAUserExpects) {
    // Each row: how the target stands before the save, what the save answers, and what then
    // holds: the bytes at the path, its mode, whether a link stayed a link.
    struct Case {
        const char* what;
        std::function<std::string(const std::string& dir)> arrange; // -> the path saved to
        DWORD error;
        const char* after; // bytes read at the path afterwards
        mode_t mode;       // 0: not checked
        bool link;         // the path is still a link afterwards
    } cases[] = {
        {"new file: 0666 less the umask", [](const std::string& d) { return d + "/new.dat"; }, 0, "new", 0644,
         false},
        {"private file stays private",
         [](const std::string& d) {
             PutHost(d + "/private.dat", "old", 0600);
             return d + "/private.dat";
         },
         0, "new", 0600, false},
        {"group-writable file keeps its bits",
         [](const std::string& d) {
             PutHost(d + "/shared.dat", "old", 0664);
             return d + "/shared.dat";
         },
         0, "new", 0664, false},
        {"read-only file refused, left as it was",
         [](const std::string& d) {
             PutHost(d + "/ro.dat", "old", 0444);
             return d + "/ro.dat";
         },
         ERROR_ACCESS_DENIED, "old", 0444, false},
        {"link to a file elsewhere: the file gets the bytes, the link stays",
         [](const std::string& d) {
             fs::create_directories(d + "/real");
             PutHost(d + "/real/file.dat", "old", 0600);
             fs::create_symlink("real/file.dat", d + "/link.dat");
             return d + "/link.dat";
         },
         0, "new", 0600, true},
        {"chain of links",
         [](const std::string& d) {
             PutHost(d + "/end.dat", "old", 0640);
             fs::create_symlink(d + "/end.dat", d + "/mid.dat");
             fs::create_symlink("mid.dat", d + "/first.dat");
             return d + "/first.dat";
         },
         0, "new", 0640, true},
        {"dangling link: the file it names is made",
         [](const std::string& d) {
             fs::create_symlink("made.dat", d + "/dangling.dat");
             return d + "/dangling.dat";
         },
         0, "new", 0644, true},
        {"link to a read-only file refused",
         [](const std::string& d) {
             PutHost(d + "/ro2.dat", "old", 0444);
             fs::create_symlink("ro2.dat", d + "/rolink.dat");
             return d + "/rolink.dat";
         },
         ERROR_ACCESS_DENIED, "old", 0444, true},
        {"a folder is no file",
         [](const std::string& d) {
             fs::create_directories(d + "/folder.dat");
             return d + "/folder.dat";
         },
         ERROR_ACCESS_DENIED, "", 0, false},
        {"missing folder", [](const std::string& d) { return d + "/none/x.dat"; }, ERROR_PATH_NOT_FOUND, "",
         0, false},
        {"folder of 300 characters",
         [](const std::string& d) {
             std::string deep = d + "/" + std::string(150, 'a') + "/" + std::string(150, 'b');
             fs::create_directories(deep);
             return deep + "/long.dat";
         },
         0, "new", 0644, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string sub = dir_ + "/" + std::to_string(&c - cases);
        fs::create_directories(sub);
        std::string path = c.arrange(sub);
        EXPECT_EQ(Save(path, "new"), c.error);
        EXPECT_EQ(Bytes(path), c.after);
        if (c.mode) {
            EXPECT_EQ(ModeOf(path), c.mode);
        }
        EXPECT_EQ(IsLink(path), c.link);
        // Nothing is left beside the file, whatever the answer.
        std::string folder = fs::path(path).parent_path().string();
        for (const std::string& name : suite_test::Listing(folder))
            EXPECT_NE(name.substr(0, 2), ".~") << name;
    }
}

TEST_F(SavingFiles, NamesAreTheOnesTypedAndCaseCounts) {
    PutHost(dir_ + "/Report.tgm", "theirs");
    const std::string names[] = {"r\xC3\xA9sum\xC3\xA9.kvx", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.ri",
                                 "report.tgm", "caf\xC3\xA9 memo.mbf"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Save(dir_ + "/" + name, "mine"), 0u);
        EXPECT_EQ(suite_test::ReadHostFile(dir_ + "/" + name), "mine");
    }
    EXPECT_EQ(suite_test::ReadHostFile(dir_ + "/Report.tgm"), "theirs");
    std::vector<std::string> want(std::begin(names), std::end(names));
    want.push_back("Report.tgm");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(suite_test::Listing(dir_), want);
}

// The names in `folder` that are not in `before`.
std::vector<std::string> NewNames(const std::vector<std::string>& before, const std::string& folder) {
    std::vector<std::string> added;
    for (const std::string& name : suite_test::Listing(folder))
        if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
    return added;
}

// The names that appeared in `folder` while `body` ran in a child process that ended without
// cleaning up, as a killed writer does.
std::vector<std::string> LeftByAKilledWriter(const std::string& folder, const std::function<void()>& body) {
    std::vector<std::string> before = suite_test::Listing(folder);
    int child = suite_test::RunInChild([&] {
        body();
        ::_exit(0);
        return 0;
    });
    EXPECT_EQ(suite_test::WaitForChild(child), 0);
    return NewNames(before, folder);
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// What a killed save leaves (a temporary named and marked as a save's, held by nobody) goes
// with the next save in the folder, and with the first open of a file there by a program that
// starts. A living writer's temporary stays, and so does every file of the user's, however it
// is named.
TEST_F(SavingFiles, OnlyWhatAKilledSaveLeftIsSwept) {
    const std::string target = dir_ + "/picture.kvx";
    const std::string store = dir_ + "/local_machine.store";
    PutHost(target, "old");
    PutHost(store, "old");
    const std::vector<std::string> users = {"kvx1F.TMP",         "mbf1.TMP",
                                            "t.ini.tmp-1-1",     "picture.kvx.tmp-999999-3",
                                            ".~kvx0000001F.tmp", ".~sto0000002A.tmp"};
    for (const std::string& name : users)
        PutHost(dir_ + "/" + name, "the user's", 0600);

    // A writer that is alive: a child holding its temporary until told to go.
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::vector<std::string> before = suite_test::Listing(dir_);
    int child = suite_test::RunInChild([&] {
        SaveAside save(target.c_str(), "kvx");
        char c = save.Ready() ? 'y' : 'n';
        if (::write(ready[1], &c, 1) != 1 || ::read(go[0], &c, 1) < 0) return 1;
        return 0;
    });
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    std::vector<std::string> living = NewNames(before, dir_);
    ASSERT_EQ(living.size(), 1u);

    std::vector<std::string> killed = LeftByAKilledWriter(dir_, [&] {
        SaveAside save(target.c_str(), "kvx");
        standin::HeldTemp storeTemp;
        int err = 0;
        storeTemp.Create(dir_, standin::TempKind{standin::TempKind::kSave, "sto"}, err);
        ::_exit(save.Ready() && storeTemp.held() ? 0 : 1);
    });
    ASSERT_EQ(killed.size(), 2u);

    EXPECT_EQ(Save(target, "new", "kvx"), 0u);
    int err = 0;
    EXPECT_TRUE(standin::WriteFileAtomically(store, "new", err));
    std::vector<std::string> after = suite_test::Listing(dir_);
    for (const std::string& name : killed)
        EXPECT_FALSE(Has(after, name)) << name;
    for (const std::string& name : users)
        EXPECT_TRUE(Has(after, name)) << name;
    EXPECT_TRUE(Has(after, living[0]));
    EXPECT_EQ(after.size(), users.size() + 3);
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    EXPECT_EQ(suite_test::WaitForChild(child), 0);
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);

    // A program that starts and opens a file in the folder: the leftovers go before it saves.
    killed = LeftByAKilledWriter(dir_, [&] {
        SaveAside save(target.c_str(), "kvx");
        ::_exit(0);
    });
    ASSERT_EQ(killed.size(), 1u);
    int started = suite_test::RunInChild([&] {
        HANDLE h =
            CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return 1;
        CloseHandle(h);
        return 0;
    });
    EXPECT_EQ(suite_test::WaitForChild(started), 0);
    after = suite_test::Listing(dir_);
    EXPECT_FALSE(Has(after, killed[0]));
    for (const std::string& name : users)
        EXPECT_EQ(suite_test::ReadHostFile(dir_ + "/" + name), "the user's") << name;
}

// A save keeps the file's owner and group: the superuser's save of another user's file, an
// owner's save of a file shared through a group, a group member's save of a file it may write.
// Where the saver may not give a new file the old owner or group, the file itself is written
// (same inode); another user's file the saver may not write is refused, as it is not the
// saver's to take. Users are given to children by the superuser; elsewhere the case is skipped.
TEST_F(SavingFiles, OwnerAndGroupStay) {
    constexpr unsigned kSelf = ~0u;              // the test process itself saves
    constexpr unsigned kAnn = 1234, kBob = 1235; // users, each with a group of the same number
    constexpr unsigned kShared = 5678, kOther = 9999;
    struct Case {
        const char* what;
        unsigned owner, group;
        mode_t mode;
        unsigned saver, saverGroup;
        std::vector<unsigned> saverGroups;
        DWORD error;
        bool sameInode; // written in place
    } cases[] = {
        {"the superuser keeps the owner", kAnn, kShared, 0640, kSelf, 0, {}, 0, false},
        {"the owner keeps the shared group", kAnn, kShared, 0640, kAnn, kAnn, {kShared}, 0, false},
        {"a group member writes the owner's file in place",
         kAnn,
         kShared,
         0664,
         kBob,
         kBob,
         {kShared},
         0,
         true},
        {"a group the owner left: written in place", kAnn, kOther, 0640, kAnn, kAnn, {kShared}, 0, true},
        {"another user's file is refused",
         kAnn,
         kAnn,
         0644,
         kBob,
         kBob,
         {kShared},
         ERROR_ACCESS_DENIED,
         false},
    };
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give files and processes to other users";
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir_ + "/shared" + std::to_string(&c - cases) + ".dat";
        PutHost(path, "old", c.mode);
        ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
        struct stat before, after;
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        if (c.saver == kSelf) {
            EXPECT_EQ(Save(path, "new"), c.error);
        } else {
            int child = suite_test::RunInChildAs(c.saver, c.saverGroup, c.saverGroups,
                                                 [&] { return Save(path, "new") == c.error ? 0 : 1; });
            EXPECT_EQ(suite_test::WaitForChild(child), 0);
        }
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(suite_test::ReadHostFile(path), c.error ? "old" : "new");
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_ino == before.st_ino, c.sameInode || c.error);
    }
    for (const std::string& name : suite_test::Listing(dir_))
        EXPECT_NE(name.substr(0, 2), ".~") << name;
}

TEST_F(SavingFiles, AFullDiskFailsTheSaveAndKeepsTheOldFile) {
    int rc = suite_test::RunOnSmallDisk(1 << 20, [](const std::string& disk) {
        const std::string target = disk + "/model.mbf";
        const std::string store = disk + "/settings.ini";
        PutHost(target, "old model");
        PutHost(store, "old settings");
        if (!suite_test::FillDisk(disk, 8192)) return 10;
        std::string big(256 << 10, 'n');
        if (Save(target, big) != ERROR_DISK_FULL) return 11;
        int err = 0;
        if (standin::WriteFileAtomically(store, big, err) || err != ENOSPC) return 12;
        if (suite_test::ReadHostFile(target) != "old model") return 13;
        if (suite_test::ReadHostFile(store) != "old settings") return 14;
        if (suite_test::Listing(disk) != std::vector<std::string>{"filler", "model.mbf", "settings.ini"})
            return 15;
        return 0;
    });
    if (rc == suite_test::kNoSmallDisk) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(rc, 0);
}

TEST_F(SavingFiles, InjectedFailuresAtEachStepLeaveTheOldFile) {
    const std::string target = dir_ + "/inj.dat";
    PutHost(target, "old");
    for (unsigned nth = 1; nth <= 8; ++nth) {
        SCOPED_TRACE(nth);
        standin::FailFileOperation(nth);
        DWORD error = Save(target, "new");
        standin::ResetFailures();
        if (error == 0) {
            EXPECT_EQ(suite_test::ReadHostFile(target), "new");
            break;
        }
        EXPECT_EQ(suite_test::ReadHostFile(target), "old");
        EXPECT_EQ(suite_test::Listing(dir_), std::vector<std::string>{"inj.dat"});
    }
}

TEST_F(SavingFiles, WindowsNamesKeepWindowsLimits) {
    std::string folder = "C:\\" + std::string(MAX_PATH - 16, 'w');
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_EQ(Save(folder + "\\x.dat", "new"), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(Save("C:\\savedir\\Name.DAT", "new"), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    ASSERT_TRUE(CreateDirectoryA("C:\\savedir", nullptr));
    ASSERT_EQ(Save("C:\\savedir\\Name.DAT", "one"), 0u);
    ASSERT_EQ(Save("C:\\SAVEDIR\\name.dat", "two"), 0u); // the same file whatever the case
    EXPECT_EQ(suite_test::ReadSystemFile("C:\\savedir\\Name.DAT"), "two");
}

TEST_F(SavingFiles, MoveFileReplacesAsASaveDoes) {
    PutHost(dir_ + "/target.txt", "old", 0600);
    fs::create_symlink("target.txt", dir_ + "/link.txt");
    PutHost(dir_ + "/from.txt", "new", 0644);
    ASSERT_TRUE(
        MoveFileExA((dir_ + "/from.txt").c_str(), (dir_ + "/link.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(IsLink(dir_ + "/link.txt"));
    EXPECT_EQ(suite_test::ReadHostFile(dir_ + "/target.txt"), "new");
    EXPECT_EQ(ModeOf(dir_ + "/target.txt"), 0600u);

    PutHost(dir_ + "/ro.txt", "old", 0444);
    fs::create_symlink("ro.txt", dir_ + "/rolink.txt");
    PutHost(dir_ + "/from.txt", "new", 0644);
    EXPECT_FALSE(
        MoveFileExA((dir_ + "/from.txt").c_str(), (dir_ + "/rolink.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(suite_test::ReadHostFile(dir_ + "/ro.txt"), "old");
    EXPECT_EQ(ModeOf(dir_ + "/from.txt"), 0644u); // the source as it was
}

TEST_F(SavingFiles, ATemporaryFromGetTempFileNameIsHeldUntilRenamed) {
    char temp[MAX_PATH];
    ASSERT_NE(GetTempFileNameA(dir_.c_str(), "tst", 0, temp), 0u);
    EXPECT_EQ(Save(dir_ + "/other.dat", "x"), 0u); // its sweep finds the temporary held
    EXPECT_TRUE(fs::exists(standin::HostPath(temp)));
    ASSERT_TRUE(MoveFileExA(temp, (dir_ + "/kept.dat").c_str(), 0));
    // Once renamed nobody holds it: a lock on it is free.
    int fd = ::open((dir_ + "/kept.dat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

} // namespace

// A change read and saved whole under the file's lock: a second changer waits for the first and
// reads what it saved; a killed holder lets the lock go; a file that was missing and that
// another made meanwhile is not overwritten; a read-only file is refused.
TEST_F(SavingFiles, ChangesUnderTheLockFollowOneAnother) {
    const std::string table = dir_ + "/table.dat";
    PutHost(table, "old");
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    int child = suite_test::RunInChild([&] {
        ChangeAside change(table.c_str());
        char c = change.Ready() ? 'y' : 'n';
        if (::write(ready[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) return 1;
        return change.Save("tst", "child's", 7) ? 0 : 2;
    });
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    {
        ChangeAside change(table.c_str()); // waits for the child's change
        ASSERT_TRUE(change.Ready());
        EXPECT_EQ(Bytes(table), "child's");
        EXPECT_TRUE(change.Save("tst", "parent's", 8));
    }
    EXPECT_EQ(suite_test::WaitForChild(child), 0);
    EXPECT_EQ(Bytes(table), "parent's");

    child = suite_test::RunInChild([&] {
        ChangeAside change(table.c_str());
        ::raise(SIGKILL);
        return 0;
    });
    EXPECT_EQ(suite_test::WaitForChild(child), 128 + SIGKILL);
    {
        ChangeAside change(table.c_str());
        ASSERT_TRUE(change.Ready());
        EXPECT_TRUE(change.Save("tst", "after", 5));
    }
    EXPECT_EQ(Bytes(table), "after");

    const std::string fresh = dir_ + "/fresh.dat";
    {
        ChangeAside change(fresh.c_str());
        ASSERT_TRUE(change.Ready());
        PutHost(fresh, "another's");
        EXPECT_FALSE(change.Save("tst", "mine", 4));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    }
    EXPECT_EQ(Bytes(fresh), "another's");

    ::chmod(table.c_str(), 0444);
    ChangeAside readOnly(table.c_str());
    EXPECT_FALSE(readOnly.Ready());
    EXPECT_EQ(readOnly.Error(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(suite_test::Listing(dir_), (std::vector<std::string>{"fresh.dat", "table.dat"}));
}
