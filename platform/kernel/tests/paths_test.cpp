/*
 * Tests the mapping between system paths and host paths, the set up of WIN.INI in a new data root,
 * and the cp1252 conversion. A drive is the folder drives/<letter> under the data root and a share
 * lies under unc, while POSIX paths stand for themselves. HostPath goes from system to host and
 * SystemPath goes back. The data root and the current folder are shared by the whole process, so
 * the tests that switch the root put the saved one back, and those that enter a folder of their
 * own return to "/".
 */
#include "win32/standin.h"
#include "suite_test.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

TEST(PathMapper, MapsSystemPathsUnderTheDataRoot) {
    const std::string root = standin::DataRoot();
    fs::create_directories(root + "/drives/c/Program Files/Zelta");
    fs::create_directories(root + "/drives/d");
    std::ofstream(root + "/drives/c/Program Files/Zelta/DIZIZARE.INI") << "x";
    // With the current folder off the drives, a path without a drive letter such as
    // \windows\win.ini is expected on C:.
    ASSERT_EQ(::chdir("/"), 0);

    struct Case {
        const char* system;
        std::string host;
    } cases[] = {
        {"C:\\Program Files\\Zelta\\dizizare.ini", root + "/drives/c/Program Files/Zelta/DIZIZARE.INI"},
        {"c:/program files/ZELTA/Dizizare.Ini", root + "/drives/c/Program Files/Zelta/DIZIZARE.INI"},
        {"D:\\new\\file.txt", root + "/drives/d/new/file.txt"},
        {"C:\\a\\..\\..\\..\\b", root + "/drives/c/b"}, // never above the drive root
        {"\\windows\\win.ini", root + "/drives/c/windows/win.ini"},
        {"\\\\server\\share\\f.dat", root + "/unc/server/share/f.dat"},
        {"/tmp/plain", "/tmp/plain"},
        {"C:\\caf\xE9.txt", root + "/drives/c/caf\xC3\xA9.txt"}, // cp1252 e-acute to UTF-8
    };
    // Names that exist come back in the case they have on disk, and names that do not are kept as
    // typed. In C:\a\..\..\..\b the first ".." cancels "a" and the other two stop at the drive
    // root, giving drives/c/b.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        EXPECT_EQ(standin::HostPath(c.system), c.host);
    }
}

TEST(PathMapper, FindsAnExistingNameWhateverItsCase) {
    const std::string root = standin::DataRoot();
    fs::create_directories(root + "/drives/c/Caf\xC3\x89"); // "CafÉ"
    // The byte E9 is a small e-acute and the folder has the capital one, so matching has to ignore
    // case beyond ASCII and across the two encodings.
    EXPECT_EQ(standin::HostPath("C:\\caf\xE9"), root + "/drives/c/Caf\xC3\x89");
}

TEST(PathMapper, SystemPathIsTheReverse) {
    const std::string root = standin::DataRoot();
    EXPECT_EQ(standin::SystemPath(root + "/drives/c/windows/win.ini"), "C:\\windows\\win.ini");
    // The folder of a drive becomes its root, with the backslash; a path outside the data root, as
    // in the next check, comes back unchanged.
    EXPECT_EQ(standin::SystemPath(root + "/drives/e"), "E:\\");
    EXPECT_EQ(standin::SystemPath("/usr/share"), "/usr/share");
}

TEST(PathMapper, RelativePathsFollowTheCurrentFolder) {
    const std::string root = standin::DataRoot();
    fs::create_directories(root + "/drives/c/work/Sub");
    ASSERT_EQ(::chdir((root + "/drives/c/work").c_str()), 0);
    // "sub" exists as "Sub" and takes that case, while "x" does not exist and stays as typed.
    EXPECT_EQ(standin::HostPath("sub\\x"), root + "/drives/c/work/Sub/x");
    EXPECT_EQ(standin::HostPath("C:x"), root + "/drives/c/work/x");
    // One ".." leads from work to the root of C:, and the other two cannot leave it.
    EXPECT_EQ(standin::HostPath("..\\..\\..\\y"), root + "/drives/c/y");
    ASSERT_EQ(::chdir("/"), 0);
}

// A data root that is set up has the international settings of a Windows installation in
// WIN.INI; a WIN.INI that is there keeps what it holds, and its own [intl] wins.
TEST(DataRoot, SetUpGivesWinIniTheInternationalSettings) {
    const std::string saved = standin::DataRoot();
    // A file that cannot be opened reads as an empty string, which then fails the checks on what
    // it holds.
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    struct Case {
        const char* existing; // null: no WIN.INI yet
        std::vector<const char*> holds, lacks;
    } cases[] = {
        {nullptr, {"[intl]\r\n", "sShortDate=M/d/yy\r\n", "s1159=AM\r\n", "s2359=PM\r\n", "iTime=0\r\n"}, {}},
        {"[Devices]\r\nFile=drv,FILE:", {"[Devices]\r\nFile=drv,FILE:\r\n[intl]\r\n", "sLongDate="}, {}},
        {"[windows]\r\n  [Intl]\r\nsShortDate=dd.MM.yy\r\n", {"sShortDate=dd.MM.yy"}, {"M/d/yy", "s1159"}},
    };
    // The second row's last line has no line end, so one has to be added before [intl] or the two
    // would run together. In the third row an indented "[Intl]" counts as the section, and nothing
    // is added to it, not even the missing s1159.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.existing ? c.existing : "none");
        std::string root = suite_test::MakeTempFolder("intl");
        if (c.existing) {
            fs::create_directories(root + "/drives/c/WINDOWS");
            std::ofstream(root + "/drives/c/WINDOWS/WIN.INI", std::ios::binary) << c.existing;
        }
        // Both calls come before the file is read: the root is named, then DataRoot is called for
        // the set up, its result unused.
        standin::SetDataRoot(root);
        standin::DataRoot();
        // An existing WINDOWS/WIN.INI is used under its own name; only a new one is made in lower
        // case.
        std::string path =
            c.existing ? root + "/drives/c/WINDOWS/WIN.INI" : root + "/drives/c/windows/win.ini";
        std::string text = read(path);
        for (const char* part : c.holds)
            EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
        for (const char* part : c.lacks)
            EXPECT_EQ(text.find(part), std::string::npos) << part << " in\n" << text;
        // Naming the same root again must not add the settings a second time.
        standin::SetDataRoot(root);
        standin::DataRoot();
        EXPECT_EQ(read(path), text) << "set up once";
        std::vector<std::string> names;
        // Counts every entry, so a temporary left behind would make a third.
        for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names.size(), 2u) << "only the file and the system folder";
    }
    standin::SetDataRoot(saved);
}

// Setting WIN.INI up saves it as every save does: a WIN.INI that is a link stays one and the file
// it names gets the settings, keeping its mode; a full disk leaves it as it was, with nothing
// beside it.
TEST(DataRoot, SetUpSavesWinIniAsASaveDoes) {
    const std::string saved = standin::DataRoot();
    const std::string old = "[Devices]\r\nFile=drv,FILE:\r\n";
    // Makes the folders beforehand; on the small disk this has to happen while there is still
    // room.
    auto layOut = [](const std::string& root) {
        for (const char* sub : {"/drives/c/windows/system", "/drives/c/temp", "/registry", "/unc"})
            fs::create_directories(root + sub);
    };

    std::string root = suite_test::MakeTempFolder("intllink");
    layOut(root);
    std::string real = root + "/settings/win.ini";
    fs::create_directories(root + "/settings");
    std::ofstream(real, std::ios::binary) << old;
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, root + "/drives/c/windows/win.ini");
    standin::SetDataRoot(root);
    standin::DataRoot();
    EXPECT_TRUE(fs::is_symlink(root + "/drives/c/windows/win.ini"));
    std::string text = suite_test::ReadHostFile(real);
    // The old contents must still be the start of the file, byte for byte, with the settings after
    // them.
    EXPECT_EQ(text.substr(0, old.size()), old);
    EXPECT_NE(text.find("[intl]\r\n"), std::string::npos);
    struct stat st;
    // stat follows links, so this is the mode of the real file; the mask drops the file type bits.
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(suite_test::Listing(root + "/settings"), std::vector<std::string>{"win.ini"});
    EXPECT_EQ(suite_test::Listing(root + "/drives/c/windows"),
              (std::vector<std::string>{"system", "win.ini"}));

    // The disk has 1 MiB. The body answers with a number for the step that failed, and rc brings
    // it out to the check below.
    int rc = suite_test::RunOnSmallDisk(1 << 20, [&](const std::string& disk) {
        layOut(disk);
        std::string path = disk + "/drives/c/windows/win.ini";
        std::ofstream(path, std::ios::binary) << old;
        if (!suite_test::FillDisk(disk, 0)) return 10;
        standin::SetDataRoot(disk);
        standin::DataRoot();
        if (suite_test::ReadHostFile(path) != old) return 11;
        if (suite_test::Listing(disk + "/drives/c/windows") != std::vector<std::string>{"system", "win.ini"})
            return 12;
        return 0;
    });
    // Put back before the skip, which leaves the test at once.
    standin::SetDataRoot(saved);
    if (rc == suite_test::kNoSmallDisk) GTEST_SKIP() << "no mount namespace for a small disk here";
    EXPECT_EQ(rc, 0) << "10: filling, 11: WIN.INI changed, 12: a temporary left";
}

TEST(PathMapper, PosixNamesAreTheFilesTyped) {
    const std::string dir = suite_test::MakeTempFolder("names");
    fs::create_directories(dir + "/Projects");
    std::ofstream(dir + "/Report.tgm") << "x";
    // A lone E9 byte is not valid UTF-8, so this name can only be found by its raw bytes.
    std::ofstream(dir + "/caf\xE9.old") << "x"; // a name of another encoding, already there
    struct Case {
        std::string system;
        std::string host;
    } cases[] = {
        {dir + "/caf\xC3\xA9 memo.mbf", dir + "/caf\xC3\xA9 memo.mbf"}, // UTF-8 as it is
        {dir + "/\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.ri",
         dir + "/\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.ri"},
        {dir + "/report.tgm", dir + "/report.tgm"},         // exact case: not Report.tgm
        {dir + "/projects/x.ini", dir + "/projects/x.ini"}, // nor Projects/
        {dir + "/caf\xE9.txt", dir + "/caf\xC3\xA9.txt"},   // cp1252 typed in a dialog
        {dir + "/caf\xE9.old", dir + "/caf\xE9.old"},       // ...unless it names a file as it is
    };
    // Unlike names on a drive, POSIX names are matched in their exact case. Bytes that are valid
    // UTF-8 pass as they are; others are taken as cp1252, so E9 becomes C3 A9, unless a file of
    // exactly those bytes exists.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        EXPECT_EQ(standin::HostPath(c.system), c.host);
        EXPECT_EQ(standin::HostPath(standin::SystemPath(c.host)), c.host); // and back
    }
    EXPECT_EQ(standin::SystemPath(dir + "/caf\xC3\xA9"), dir + "/caf\xC3\xA9");
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    EXPECT_EQ(standin::HostPath("report.tgm"), dir + "/report.tgm"); // relative off the drives
    // Leaves the folder before it is removed, so the process is not left in a folder that is gone.
    ASSERT_EQ(::chdir("/"), 0);
    fs::remove_all(dir);
}

TEST(CodePage, Cp1252RoundTripsThroughUtf8) {
    std::string all;
    // Every byte but NUL, including the five that cp1252 leaves undefined (81, 8D, 8F, 90 and 9D),
    // which must come back too.
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    EXPECT_EQ(standin::Utf8ToCp1252(standin::Cp1252ToUtf8(all)), all);
    EXPECT_EQ(standin::Cp1252ToUtf8("\x80"), "\xE2\x82\xAC"); // euro sign
    // These three bytes are one character, so they give a single question mark.
    EXPECT_EQ(standin::Utf8ToCp1252("\xE4\xB8\xAD"), "?");    // no cp1252 form
}
