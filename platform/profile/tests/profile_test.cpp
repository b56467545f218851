#include "win32/kernel.h"
#include "win32/profile.h"
#include "win32/standin.h"
#include "suite_test.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const char kFixture[] = "; settings of the test\r\n"
                        "[Config]\r\n"
                        "UseClippingForFills = 3\r\n"
                        "  FontRasterizer=1\r\n"
                        "Quoted=\"  spaced value  \"\r\n"
                        "Single='x'\r\n"
                        "Mismatched=\"abc'\r\n"
                        "OnlyOne=\"\r\n"
                        "Empty=\r\n"
                        "Padded   =   padded value   \r\n"
                        "NoEquals\r\n"
                        "; about intl\r\n"
                        "\r\n"
                        "[intl]\r\n"
                        "sLongDate=dddd, MMMM dd, yyyy\r\n"
                        "iCountry=\t49\r\n";

class Profile : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(standin::HostPath("C:\\TEMP")); }
    void TearDown() override { standin::ResetFailures(); }

    // A fresh file under C:\TEMP with `text`; returns its system path.
    static std::string Fixture(const char* name, const std::string& text = kFixture) {
        std::string path = std::string("C:\\TEMP\\") + name;
        std::string host = standin::HostPath(path);
        std::string temp = host + ".new";
        std::ofstream(temp, std::ios::binary | std::ios::trunc) << text;
        std::rename(temp.c_str(), host.c_str()); // a new file, as another program would write it
        return path;
    }
    static std::string Contents(const std::string& path) {
        std::ifstream in(standin::HostPath(path), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static std::string Get(const std::string& path, const char* section, const char* key,
                           const char* def = "?") {
        char buf[256];
        DWORD n = GetPrivateProfileStringA(section, key, def, buf, sizeof buf, path.c_str());
        EXPECT_EQ(n, std::strlen(buf));
        return buf;
    }
};

TEST_F(Profile, ReadsValuesAsWindowsDoes) {
    std::string path = Fixture("read.ini");
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        DWORD size;
        const char* expected;
        DWORD result;
    } cases[] = {
        {"Config", "UseClippingForFills", "d", 64, "3", 1}, // blanks around the '='
        {"config", "FONTRASTERIZER", "d", 64, "1", 1},      // case, leading blanks
        {"Config", "Quoted", "d", 64, "  spaced value  ", 16},
        {"Config", "Single", "d", 64, "x", 1},
        {"Config", "Mismatched", "d", 64, "\"abc'", 5}, // quotes that do not pair stay
        {"Config", "OnlyOne", "d", 64, "\"", 1},
        {"Config", "Empty", "d", 64, "", 0}, // present and empty: not the default
        {"Config", "Padded", "d", 64, "padded value", 12},
        {"INTL", "iCountry", "d", 64, "49", 2},                 // a tab is a blank too
        {"Config", "Missing", "fallback  ", 64, "fallback", 8}, // the default loses trailing blanks
        {"Config", "Missing", "  lead", 64, "  lead", 6},
        {"Nowhere", "Missing", "def", 64, "def", 3},
        {"Config", "Missing", nullptr, 64, "", 0},
        // Cut to the buffer: nSize - 1 characters.
        {"intl", "sLongDate", "d", 4, "ddd", 3},
        {"intl", "sLongDate", "d", 1, "", 0},
        {"intl", "sLongDate", "d", 19, "dddd, MMMM dd, yyy", 18},
        {"intl", "sLongDate", "d", 20, "dddd, MMMM dd, yyyy", 19},
        {"Config", "Missing", "fallback", 5, "fall", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + " size " + std::to_string(c.size));
        char buf[64];
        std::memset(buf, 'Z', sizeof buf);
        EXPECT_EQ(GetPrivateProfileStringA(c.section, c.key, c.def, buf, c.size, path.c_str()), c.result);
        EXPECT_STREQ(buf, c.expected);
    }
    char buf[4] = {'Z', 'Z', 'Z', 'Z'};
    EXPECT_EQ(GetPrivateProfileStringA("Config", "Single", "d", buf, 0, path.c_str()), 0u);
    EXPECT_EQ(buf[0], 'Z'); // a zero size writes nothing
    EXPECT_EQ(Get("C:\\TEMP\\no-such.ini", "Config", "Single", "none"), "none");
}

TEST_F(Profile, ListsSectionsKeysAndEntriesWithWindowsTruncation) {
    std::string path = Fixture("lists.ini");
    const std::string sections("Config\0intl\0\0", 13);
    const std::string keys("UseClippingForFills\0FontRasterizer\0Quoted\0Single\0Mismatched\0OnlyOne\0"
                           "Empty\0Padded\0NoEquals\0\0",
                           91);
    const std::string entries("sLongDate=dddd, MMMM dd, yyyy\0iCountry=49\0\0", 43);
    enum Kind { kSectionsByNull, kSectionNames, kKeys, kSection };
    struct Case {
        Kind kind;
        DWORD size;
        std::string expected; // the buffer up to and with the final NULs
        DWORD result;
    } cases[] = {
        {kSectionsByNull, 64, sections, 12},
        {kSectionNames, 64, sections, 12},
        {kSectionsByNull, 13, sections, 12},                           // exactly enough
        {kSectionsByNull, 12, std::string("Config\0int\0\0", 12), 10}, // cut: nSize - 2, two NULs
        {kSectionNames, 8, std::string("Config\0\0", 8), 6},
        {kSectionNames, 3, std::string("C\0\0", 3), 1},
        {kSectionNames, 2, std::string("\0\0", 2), 0},
        {kKeys, 128, keys, 90},
        {kKeys, 10, std::string("UseClipp\0\0", 10), 8},
        {kSection, 64, entries, 42},
        {kSection, 20, std::string("sLongDate=dddd, MM\0\0", 20), 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " size " + std::to_string(c.size));
        char buf[128];
        std::memset(buf, 'Z', sizeof buf);
        DWORD n = 0;
        switch (c.kind) {
        case kSectionsByNull:
            n = GetPrivateProfileStringA(nullptr, "ignored", "d", buf, c.size, path.c_str());
            break;
        case kSectionNames:
            n = GetPrivateProfileSectionNamesA(buf, c.size, path.c_str());
            break;
        case kKeys:
            n = GetPrivateProfileStringA("config", nullptr, "d", buf, c.size, path.c_str());
            break;
        case kSection:
            n = GetPrivateProfileSectionA("Intl", buf, c.size, path.c_str());
            break;
        }
        EXPECT_EQ(n, c.result);
        EXPECT_EQ(std::string(buf, c.expected.size()), c.expected);
    }
    char buf[8];
    std::memset(buf, 'Z', sizeof buf); // nothing to list: two NULs
    EXPECT_EQ(GetPrivateProfileStringA("Nowhere", nullptr, "d", buf, sizeof buf, path.c_str()), 0u);
    EXPECT_EQ(std::string(buf, 2), std::string("\0\0", 2));
    EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, sizeof buf, "C:\\TEMP\\no-such.ini"), 0u);
    EXPECT_EQ(std::string(buf, 2), std::string("\0\0", 2));
}

TEST_F(Profile, IntegersTakeTheLeadingDigits) {
    struct Case {
        const char* value; // null: the key is missing
        INT def;
        UINT expected;
    } cases[] = {
        {"42", 7, 42},
        {"-7", 7, static_cast<UINT>(-7)},
        {"+5", 7, 5},
        {"12abc", 7, 12},
        {"abc", 7, 0},
        {"0x10", 7, 0},
        {" 9 ", 7, 9},
        {"\"15\"", 7, 15},
        {"4294967295", 7, 4294967295u},
        {"", 7, 7}, // empty: the default
        {nullptr, 32, 32},
        {nullptr, -1, static_cast<UINT>(-1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        std::string text = "[Config]\r\n";
        if (c.value) text += std::string("Number=") + c.value + "\r\n";
        std::string path = Fixture("int.ini", text);
        EXPECT_EQ(GetPrivateProfileIntA("CONFIG", "number", c.def, path.c_str()), c.expected);
    }
}

TEST_F(Profile, WritesKeepEveryUntouchedLine) {
    std::string path = Fixture("write.ini");
    struct Step {
        const char* section;
        const char* key;
        const char* value;
    } steps[] = {
        {"config", "FONTRASTERIZER", "0"},    // replaced in place, with its stored spelling
        {"Config", "BigPalette", "1"},        // new key: after the section's last entry
        {"Config", "Mismatched", nullptr},    // null value: the key goes
        {"intl", nullptr, nullptr},           // null key: the whole section goes
        {"Settings", "WindowPos", "0 0 640"}, // new section at the end
        {"Config", "NotThere", nullptr},      // deleting what is missing changes nothing
        {"Nowhere", nullptr, nullptr},
    };
    for (const Step& s : steps)
        EXPECT_TRUE(WritePrivateProfileStringA(s.section, s.key, s.value, path.c_str()));
    EXPECT_EQ(Contents(path), "; settings of the test\r\n"
                              "[Config]\r\n"
                              "UseClippingForFills = 3\r\n"
                              "FontRasterizer=0\r\n"
                              "Quoted=\"  spaced value  \"\r\n"
                              "Single='x'\r\n"
                              "OnlyOne=\"\r\n"
                              "Empty=\r\n"
                              "Padded   =   padded value   \r\n"
                              "NoEquals\r\n"
                              "BigPalette=1\r\n"
                              "; about intl\r\n"
                              "\r\n"
                              "[Settings]\r\n"
                              "WindowPos=0 0 640\r\n");
    EXPECT_EQ(Get(path, "settings", "windowpos"), "0 0 640");
    EXPECT_EQ(Get(path, "intl", "sLongDate", "gone"), "gone");

    // Values with blanks and quotes read back as Windows trims them.
    EXPECT_TRUE(WritePrivateProfileStringA("Settings", "Name", "  \"quoted\"  ", path.c_str()));
    EXPECT_EQ(Get(path, "Settings", "Name"), "quoted");
}

TEST_F(Profile, WritesCreateFilesAndReportBadPaths) {
    std::string path = "C:\\TEMP\\created.ini";
    fs::remove(standin::HostPath(path));
    EXPECT_TRUE(WritePrivateProfileStringA("S", "gone", nullptr, path.c_str())); // nothing to delete
    EXPECT_FALSE(fs::exists(standin::HostPath(path)));
    EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "v", path.c_str()));
    EXPECT_EQ(Contents(path), "[S]\r\nk=v\r\n");

    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", "C:\\NO\\SUCH\\DIR\\x.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    std::string ro = Fixture("readonly.ini", "[S]\r\nk=v\r\n");
    ::chmod(standin::HostPath(ro).c_str(), 0444);
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "w", ro.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Get(ro, "S", "k"), "v");
}

TEST_F(Profile, AFailedWriteLeavesTheFileAsItWas) {
    std::string path = Fixture("fault.ini");
    const std::string before = Contents(path);
    EXPECT_EQ(Get(path, "Config", "Single"), "x"); // read now, so the failure meets the write
    standin::FailFileOperation(1);
    EXPECT_FALSE(WritePrivateProfileStringA("Config", "Single", "changed", path.c_str()));
    EXPECT_EQ(Contents(path), before);
    EXPECT_EQ(Get(path, "Config", "Single"), "x");
    for (const auto& entry : fs::directory_iterator(fs::path(standin::HostPath(path)).parent_path()))
        EXPECT_NE(entry.path().filename().string().substr(0, 2), ".~") << entry.path();
}

// A key that would read back as a section, a comment or another key is refused, file untouched.
TEST_F(Profile, KeysThatWouldReadBackDifferentlyAreRefused) {
    std::string path = Fixture("keys.ini", "[S]\r\na=1\r\n[T]\r\nb=2\r\n");
    const std::string before = Contents(path);
    for (const char* key : {"[T]", "  [T]", ";note", " ;note", "x=y", "=", "two\r\nlines", "cut\nhere"}) {
        SCOPED_TRACE(key);
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringA("S", key, "v", path.c_str()));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(Contents(path), before);
    }
    EXPECT_EQ(Get(path, "T", "b"), "2");
    // Such characters elsewhere in a key, and any in a value, are kept as Windows keeps them.
    EXPECT_TRUE(WritePrivateProfileStringA("S", "a[1];x", "=[v];", path.c_str()));
    EXPECT_EQ(Get(path, "S", "a[1];x"), "=[v];");
}

// A read that falls back on the default says why, as Windows does.
TEST_F(Profile, ReadsOfMissingFilesAndKeysSetFileNotFound) {
    std::string path = Fixture("present.ini", "[S]\r\nk=7\r\n");
    const char* missing = "C:\\TEMP\\absent.ini";
    fs::remove(standin::HostPath(missing));
    char buf[16];
    SetLastError(0);
    EXPECT_EQ(GetPrivateProfileStringA("S", "k", "def", buf, sizeof buf, missing), 3u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    SetLastError(0);
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 5, missing), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    SetLastError(0);
    EXPECT_EQ(GetPrivateProfileIntA("S", "other", 5, path.c_str()), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    SetLastError(0);
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 5, path.c_str()), 7u);
    EXPECT_EQ(GetLastError(), 0u);
}

TEST_F(Profile, SectionsAreWrittenWhole) {
    std::string path = Fixture("section.ini");
    const char entries[] = "A=1\0B = two\0Bare\0"; // the final NUL of the literal ends the list
    EXPECT_TRUE(WritePrivateProfileSectionA("CONFIG", entries, path.c_str()));
    EXPECT_TRUE(WritePrivateProfileSectionA("New", "x=y\0", path.c_str()));
    EXPECT_EQ(Contents(path), "; settings of the test\r\n"
                              "[Config]\r\n"
                              "A=1\r\n"
                              "B = two\r\n"
                              "Bare\r\n"
                              "; about intl\r\n"
                              "\r\n"
                              "[intl]\r\n"
                              "sLongDate=dddd, MMMM dd, yyyy\r\n"
                              "iCountry=\t49\r\n"
                              "[New]\r\n"
                              "x=y\r\n");
    char buf[64];
    EXPECT_EQ(GetPrivateProfileSectionA("config", buf, sizeof buf, path.c_str()), 15u);
    EXPECT_EQ(std::string(buf, 16), std::string("A=1\0B=two\0Bare\0\0", 16));
    EXPECT_TRUE(WritePrivateProfileSectionA("intl", nullptr, path.c_str()));
    EXPECT_EQ(Get(path, "intl", "iCountry", "none"), "none");
}

TEST_F(Profile, BareNamesAndWinIniLiveInTheWindowsFolder) {
    const std::string windows = standin::HostPath("C:\\WINDOWS") + "/";
    std::ofstream(windows + "win.ini", std::ios::binary | std::ios::trunc)
        << "[intl]\nsShortDate=dd.MM.yyyy\niTime=1\n";
    char buf[32];
    EXPECT_EQ(GetProfileStringA("Intl", "sShortDate", "", buf, sizeof buf), 10u); // LF lines read too
    EXPECT_STREQ(buf, "dd.MM.yyyy");
    EXPECT_EQ(GetProfileIntA("intl", "iTime", 0), 1u);
    EXPECT_TRUE(WriteProfileStringA("windows", "device", ",,,"));
    std::ifstream in(windows + "win.ini", std::ios::binary); // the existing file, whatever its case
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "[intl]\r\nsShortDate=dd.MM.yyyy\r\niTime=1\r\n[windows]\r\ndevice=,,,\r\n");
    EXPECT_EQ(GetProfileSectionA("windows", buf, sizeof buf), 11u);

    fs::remove(windows + "Zelta.ini");
    EXPECT_TRUE(WritePrivateProfileStringA("config", "SchemoraDir", "C:\\SGML", "Zelta.ini"));
    EXPECT_TRUE(fs::exists(windows + "Zelta.ini"));
    EXPECT_EQ(Get("C:\\Windows\\ZELTA.INI", "Config", "SchemoraDir"), "C:\\SGML");
}

TEST_F(Profile, AFileReplacedByAnotherProgramIsReadAgain) {
    std::string path = Fixture("shared.ini", "[S]\r\nk=1\r\n");
    EXPECT_EQ(Get(path, "S", "k"), "1");
    Fixture("shared.ini", "[S]\r\nk=2\r\n"); // same size, new file
    EXPECT_EQ(Get(path, "S", "k"), "2");
    EXPECT_TRUE(WritePrivateProfileStringA("S", "j", "3", path.c_str()));
    Fixture("shared.ini", Contents(path) + "m=4\r\n");
    EXPECT_EQ(Get(path, "S", "m"), "4");
    EXPECT_EQ(Get(path, "S", "j"), "3");
}

} // namespace

namespace {

// A NUL inside a name in the file ends the name: the section lists once, under the name a caller
// can ask for, and a write into a section of that name leaves the rest of the file as it was.
TEST_F(Profile, NamesEndAtANulInTheFile) {
    const char kText[] = "[Spaced]\r\nkey=first\r\n[Spaced \0\0]\r\nkey=second\r\n[Other]\r\nk\0ey=third\r\n";
    std::string path = Fixture("nul.ini", std::string(kText, sizeof kText - 1));
    char buf[128];
    DWORD n = GetPrivateProfileSectionNamesA(buf, sizeof buf, path.c_str());
    EXPECT_EQ(std::string(buf, n), std::string("Spaced\0Other\0", 13));
    EXPECT_EQ(Get(path, "Other", "k"), "third");
    ASSERT_TRUE(WritePrivateProfileStringA("Spaced", "added", "yes", path.c_str()));
    EXPECT_EQ(Get(path, "Spaced", "key"), "first");
    EXPECT_EQ(Get(path, "Spaced", "added"), "yes");
    EXPECT_NE(Contents(path).find(std::string("[Spaced \0\0]\r\nkey=second", 23)), std::string::npos);
}

} // namespace

namespace {

// Writes `count` keys named `stem` and a number into [Shared] → 0, or 1 when a write failed.
int WriteKeys(const std::string& path, const std::string& stem, int count) {
    for (int k = 0; k < count; ++k)
        if (!WritePrivateProfileStringA("Shared", (stem + std::to_string(k)).c_str(), "v", path.c_str()))
            return 1;
    return 0;
}

// How many keys [Shared] holds.
int SharedKeys(const std::string& path) {
    static char keys[32768];
    DWORD n = GetPrivateProfileStringA("Shared", nullptr, "", keys, sizeof keys, path.c_str());
    int count = 0;
    for (const char* p = keys; p < keys + n && *p; p += std::strlen(p) + 1)
        ++count;
    return count;
}

// Programs of the suite share INI files: two processes writing into one file at once keep every
// key of both, and so does a process that read the file before the other wrote.
TEST_F(Profile, TwoProcessesWritingOneFileKeepEachOthersKeys) {
    std::string path = Fixture("shared.ini", "[Shared]\r\n");
    EXPECT_EQ(Get(path, "Shared", "first0"), "?"); // both start from a cached reading
    constexpr int kKeys = 150;
    int writers[2];
    for (int w = 0; w < 2; ++w)
        writers[w] = suite_test::RunInChild([&] { return WriteKeys(path, w ? "second" : "first", kKeys); });
    for (int pid : writers)
        EXPECT_EQ(suite_test::WaitForChild(pid), 0);
    EXPECT_EQ(SharedKeys(path), 2 * kKeys);
}

// Two writers in a folder they may write but not list (0733: another user's drop folder; for a
// test that is not the superuser, its own folder of mode 0333) change one file that is not there
// yet: every change reported made is in the file, none is lost. No writer goes on without the
// lock, whatever it may not do in the folder.
TEST_F(Profile, WritersInAFolderTheyMayNotListLoseNoKey) {
    constexpr int kKeys = 200;
    constexpr unsigned kWriter = 1234;
    std::string top = suite_test::MakeTempFolder("droplist");
    std::string folder = top + "/drop";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), root ? 0733 : 0333), 0);
    const std::string path = folder + "/shared.ini";
    int writers[2];
    for (int w = 0; w < 2; ++w) {
        auto body = [&] {
            if (::opendir(folder.c_str())) return 2; // the folder must not be listable here
            return WriteKeys(path, w ? "second" : "first", kKeys);
        };
        writers[w] =
            root ? suite_test::RunInChildAs(kWriter, kWriter, {}, body) : suite_test::RunInChild(body);
    }
    for (int pid : writers)
        EXPECT_EQ(suite_test::WaitForChild(pid), 0) << "1: a write failed, 2: the folder was listable";
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(SharedKeys(path), 2 * kKeys);
    EXPECT_EQ(fs::directory_iterator(folder)->path().filename(), "shared.ini"); // nothing beside it
}

// The longest name a folder takes is a profile file's name like any other: the temporary a
// change is written to has a short name of its own.
TEST_F(Profile, TheLongestNamesTakeChanges) {
    std::string folder = suite_test::MakeTempFolder("longini");
    std::string path = folder + "/" + std::string(251, 'n') + ".ini"; // 255 bytes
    ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "one", path.c_str())) << GetLastError();
    ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "two", path.c_str())) << GetLastError();
    EXPECT_EQ(Get(path, "S", "k"), "two");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// A file that is a link stays one: the file it names gets the change, with its own mode.
TEST_F(Profile, ALinkedFileIsChangedThroughTheLink) {
    std::string real = Fixture("real.ini", "[S]\r\nk=old\r\n");
    std::string host = standin::HostPath(real);
    ::chmod(host.c_str(), 0600);
    std::string link = standin::HostPath("C:\\TEMP") + "/link.ini";
    fs::remove(link);
    fs::create_symlink("real.ini", link);
    ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "new", link.c_str()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Get(real, "S", "k"), "new");
    struct stat st;
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

} // namespace
