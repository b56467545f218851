/*
 * Checks directory searches: which names a pattern yields and in what order, the error when it
 * yields none, and the attributes, sizes, times and character set of the entries. Touch makes the
 * files and Listing runs a whole search and flattens it to one string, so a test can compare
 * names, order and errors in one go. The pattern tests share one folder filled once for the suite,
 * and tests that need other files use folders of their own to keep its listing as expected.
 */
#include "win32/kernel.h"
#include "win32/standin.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// Makes the file, or empties an existing one, and writes the content. An ASSERT ends just this
// helper and not the calling test, which goes on with the failure recorded.
void Touch(const std::string& systemPath, const std::string& content = "") {
    HANDLE h = CreateFileA(systemPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << systemPath;
    DWORD n;
    WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &n, nullptr);
    CloseHandle(h);
}

// The names a search yields, in order, joined by '|'; the error code when it yields nothing.
std::string Listing(const std::string& pattern) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return "error " + std::to_string(GetLastError());
    // The first search call already delivers an entry, so it is taken before the loop asks for the
    // next.
    std::string names = data.cFileName;
    while (FindNextFileA(h, &data))
        names += std::string("|") + data.cFileName;
    // FindNextFileA returns false both at the end and on a failure, and this code marks the
    // ordinary end.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    return names;
}

class Find : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite. A folder left by an earlier run is no problem,
    // as the result is not checked and Touch overwrites the files.
    static void SetUpTestSuite() {
        CreateDirectoryA("C:\\find", nullptr);
        for (const char* name :
             {"a", "abcd", "abcde", "a.b", "read.me.txt", "notes.txt.bak", ".hidden", "Data.TXT", "x.t"})
            Touch(std::string("C:\\find\\") + name);
        CreateDirectoryA("C:\\find\\sub", nullptr);
    }
};

TEST_F(Find, WildcardsFollowWindowsRules) {
    struct Case {
        const char* pattern;
        // Names are sorted without regard to case, so Data.TXT stands between abcde and
        // notes.txt.bak. "error 2" is ERROR_FILE_NOT_FOUND. A pattern has to cover the whole name:
        // "abc" does not find abcd, and "*.t" does not find Data.TXT.
        const char* names;
    } cases[] = {
        {"*", ".|..|.hidden|a|a.b|abcd|abcde|Data.TXT|notes.txt.bak|read.me.txt|sub|x.t"},
        {"*.*", ".|..|.hidden|a|a.b|abcd|abcde|Data.TXT|notes.txt.bak|read.me.txt|sub|x.t"}, // names without
                                                                                             // a dot too
        {"*.", ".|..|a|abcd|abcde|sub"}, // only names without an extension
        {"????", "a|abcd|sub"},          // up to four characters, no dot
        {"?", "a"},
        {"a.?", "a|a.b"},                  // "." and "?" may match nothing at the end
        {"*.txt", "Data.TXT|read.me.txt"}, // the last extension, any case
        {"*.t*", "Data.TXT|notes.txt.bak|read.me.txt|x.t"},
        {"*.t", "x.t"},
        {"a*", "a|a.b|abcd|abcde"},
        {"a?c*", "abcd|abcde"},
        {"*A*", "a|a.b|abcd|abcde|Data.TXT|notes.txt.bak|read.me.txt"},
        {".*", ".|..|.hidden"},
        {"SUB", "sub"},
        {"abc", "error 2"},
        {"*.zip", "error 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(Listing(std::string("C:\\find\\") + c.pattern), c.names);
    }
}

TEST_F(Find, ErrorsAndRoots) {
    // Error 3 means that the folder is missing, error 2 that the folder is there but nothing in it
    // matches.
    EXPECT_EQ(Listing("C:\\no-such-folder\\*"), "error 3");
    EXPECT_EQ(Listing("C:\\find\\"), "error 2"); // a folder name ending in a separator names no file
    EXPECT_EQ(Listing("C:\\find"), "find");      // the folder itself
    // A drive's root has no "." and ".." entries.
    std::string root = Listing("C:\\*");
    // An entry "." would be listed as ".|". Other tests make folders in the root too, so its whole
    // listing cannot be compared.
    EXPECT_EQ(root.find(".|"), std::string::npos) << root;
    EXPECT_NE(root.find("find"), std::string::npos) << root;

    WIN32_FIND_DATAA data;
    EXPECT_FALSE(FindNextFileA(INVALID_HANDLE_VALUE, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    HANDLE h = FindFirstFileA("C:\\find\\a", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The refused CloseHandle must leave the search open, since FindClose still has to succeed
    // after it. A second FindClose then fails.
    EXPECT_FALSE(CloseHandle(h)); // a search is no kernel object
    EXPECT_TRUE(FindClose(h));
    EXPECT_FALSE(FindClose(h));
}

TEST_F(Find, EntriesCarryAttributesSizesAndTimes) {
    CreateDirectoryA("C:\\find2", nullptr);
    Touch("C:\\find2\\five.bin", "12345");
    Touch("C:\\find2\\ro.txt");
    ASSERT_TRUE(SetFileAttributesA("C:\\find2\\ro.txt", FILE_ATTRIBUTE_READONLY));
    Touch("C:\\find2\\.dot");
    CreateDirectoryA("C:\\find2\\dir", nullptr);
    // Written straight to the host's folder to get a UTF-8 name on disk. The two bytes C3 A9 must
    // come back from the search as the single byte E9.
    std::ofstream(standin::HostPath("C:\\find2") + "/caf\xC3\xA9.txt") << "x"; // UTF-8 on the host

    FILETIME written;
    HANDLE file =
        CreateFileA("C:\\find2\\five.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // Read through a handle, to compare with the time the search reports below.
    ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &written));
    CloseHandle(file);

    struct Case {
        // A leading dot alone makes .dot hidden, as nothing here sets that attribute. Folders
        // report size 0 and have no archive bit.
        const char* name;
        DWORD attributes;
        DWORD size;
    } cases[] = {
        {"five.bin", FILE_ATTRIBUTE_ARCHIVE, 5},
        {"ro.txt", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 0},
        {".dot", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, 0},
        {"dir", FILE_ATTRIBUTE_DIRECTORY, 0},
        {"caf\xE9.txt", FILE_ATTRIBUTE_ARCHIVE, 1}, // the name comes back in cp1252
        {".", FILE_ATTRIBUTE_DIRECTORY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WIN32_FIND_DATAA data;
        // A full name without wildcards is searched like a pattern and yields its own entry, even
        // for ".".
        HANDLE h = FindFirstFileA((std::string("C:\\find2\\") + c.name).c_str(), &data);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_STREQ(data.cFileName, c.name);
        EXPECT_EQ(data.dwFileAttributes, c.attributes);
        EXPECT_EQ(data.nFileSizeLow, c.size);
        EXPECT_EQ(data.nFileSizeHigh, 0u);
        FindClose(h);
    }
    WIN32_FIND_DATAA data;
    // Upper case on purpose: the pattern must still find five.bin.
    HANDLE h = FindFirstFileA("C:\\find2\\FIVE.*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &written), 0);
    FindClose(h);
    // Left read-only, the file could refuse the CREATE_ALWAYS in Touch on another run.
    SetFileAttributesA("C:\\find2\\ro.txt", FILE_ATTRIBUTE_NORMAL);
}

} // namespace

namespace {

// What a file dialog lists opens the file listed: names in a user's folder come as they are,
// names under the drives in cp1252.
TEST(FindNames, EachListedNameOpensItsOwnFile) {
    // The process number keeps test runs at the same time out of each other's folder.
    std::string dir =
        std::filesystem::temp_directory_path().string() + "/find-names-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    // The Greek letters do not exist in cp1252, so converting this name would lose it. The
    // accented name could be converted, but must stay UTF-8 here as well.
    const std::string greek = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.ri", accented = "caf\xC3\xA9.ri";
    Touch(dir + "/" + greek, "greek");
    Touch(dir + "/" + accented, "accented");
    // The accented name comes first, as its "c" is a lower byte than the CE that starts the Greek
    // one.
    EXPECT_EQ(Listing(dir + "/*.ri"), accented + "|" + greek);
    for (const std::string& name : {greek, accented}) {
        // Opens the files by the very bytes that were listed, as a program would after a choice in
        // a file dialog.
        HANDLE h = CreateFileA((dir + "/" + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << name;
        CloseHandle(h);
    }
    std::filesystem::remove_all(dir);

    CreateDirectoryA("C:\\findnames", nullptr);
    // Under a drive the name goes in as cp1252, with é as the single byte E9, and has to be listed
    // in the same form.
    Touch("C:\\findnames\\caf\xE9.ri");
    EXPECT_EQ(Listing("C:\\findnames\\*.ri"), "caf\xE9.ri");
}

} // namespace
