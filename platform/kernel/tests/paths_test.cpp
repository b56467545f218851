#include "win32/standin.h"
#include "suite_test.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(PathMapper, MapsSystemPathsUnderTheDataRoot) {
    const std::string root = standin::DataRoot();
    fs::create_directories(root + "/drives/c/Program Files/Zelta");
    fs::create_directories(root + "/drives/d");
    std::ofstream(root + "/drives/c/Program Files/Zelta/DIZIZARE.INI") << "x";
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        EXPECT_EQ(standin::HostPath(c.system), c.host);
    }
}

TEST(PathMapper, FindsAnExistingNameWhateverItsCase) {
    const std::string root = standin::DataRoot();
    fs::create_directories(root + "/drives/c/Caf\xC3\x89"); // "CafÉ"
    EXPECT_EQ(standin::HostPath("C:\\caf\xE9"), root + "/drives/c/Caf\xC3\x89");
}

TEST(PathMapper, SystemPathIsTheReverse) {
    const std::string root = standin::DataRoot();
    EXPECT_EQ(standin::SystemPath(root + "/drives/c/windows/win.ini"), "C:\\windows\\win.ini");
    EXPECT_EQ(standin::SystemPath(root + "/drives/e"), "E:\\");
    EXPECT_EQ(standin::SystemPath("/usr/share"), "/usr/share");
}

TEST(PathMapper, RelativePathsFollowTheCurrentFolder) {
    const std::string root = standin::DataRoot();
    fs::create_directories(root + "/drives/c/work/Sub");
    ASSERT_EQ(::chdir((root + "/drives/c/work").c_str()), 0);
    EXPECT_EQ(standin::HostPath("sub\\x"), root + "/drives/c/work/Sub/x");
    EXPECT_EQ(standin::HostPath("C:x"), root + "/drives/c/work/x");
    EXPECT_EQ(standin::HostPath("..\\..\\..\\y"), root + "/drives/c/y");
    ASSERT_EQ(::chdir("/"), 0);
}

TEST(PathMapper, PosixNamesAreTheFilesTyped) {
    const std::string dir = suite_test::MakeTempFolder("names");
    fs::create_directories(dir + "/Projects");
    std::ofstream(dir + "/Report.tgm") << "x";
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        EXPECT_EQ(standin::HostPath(c.system), c.host);
        EXPECT_EQ(standin::HostPath(standin::SystemPath(c.host)), c.host); // and back
    }
    EXPECT_EQ(standin::SystemPath(dir + "/caf\xC3\xA9"), dir + "/caf\xC3\xA9");
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    EXPECT_EQ(standin::HostPath("report.tgm"), dir + "/report.tgm"); // relative off the drives
    ASSERT_EQ(::chdir("/"), 0);
    fs::remove_all(dir);
}

TEST(CodePage, Cp1252RoundTripsThroughUtf8) {
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    EXPECT_EQ(standin::Utf8ToCp1252(standin::Cp1252ToUtf8(all)), all);
    EXPECT_EQ(standin::Cp1252ToUtf8("\x80"), "\xE2\x82\xAC"); // euro sign
    EXPECT_EQ(standin::Utf8ToCp1252("\xE4\xB8\xAD"), "?");    // no cp1252 form
}
