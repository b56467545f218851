/*
 * Runs the network path functions over tables of paths in three forms: drive, UNC
 * (\\srv\share\dir) and volume (srv/vol:dir). The plain tests check pure text work, mostly in
 * place in a caller's buffer. The NetDrives tests need a simulated network: SetUp maps one drive,
 * the test converts paths against that mapping, and TearDown removes what was connected, since
 * drive connections outlive a single test. Output buffers start as "unchanged", so a failing call
 * that writes to its output is caught.
 */
#include "netpath.h"

#include "win32/standin.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace rulesmith;

namespace {

// The classifier may rewrite its buffer, so each row also gives the text expected afterwards. The
// kind can be reported with a result of 0: three leading backslashes are no network path, yet the
// kind says the separators are bad.
TEST(NetPath, ClassifyByForm) {
    struct Case {
        const char* path;
        int result;
        int kind; // 0: not reported
        const char* after;
    } cases[] = {
        {"\\\\srv\\share", 1, kNetPathUnc, "\\\\srv\\share\\"}, // a backslash is appended
        {"\\\\srv\\share\\dir", 1, kNetPathUnc, "\\\\srv\\share\\dir"},
        {"//srv:share:dir", 1, kNetPathUnc, "//srv\\share\\dir"}, // colons ending server and share
        {"srv/vol:dir\\file", 1, kNetPathVolume, "srv/vol:dir\\file"},
        {"C:\\dir\\file", 0, 0, "C:\\dir\\file"},
        {"\\\\\\srv\\share", 0, kNetPathBadSeparators, "\\\\\\srv\\share"},
        {"\\dir\\file", 0, 0, "\\dir\\file"},
        {"\\\\srv", 0, 0, "\\\\srv"},
        {"dir\\sub\\file", 0, 0, "dir\\sub\\file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char buf[64];
        std::strcpy(buf, c.path);
        // Starts at 0, so a row expecting 0 passes only if the call leaves the kind alone or
        // clears it.
        int kind = 0;
        EXPECT_EQ(ClassifyNetPath(buf, sizeof buf, &kind), c.result);
        EXPECT_EQ(kind, c.kind);
        EXPECT_STREQ(buf, c.after);
    }
    // The path has 11 characters and its NUL fills the array of 12; a further backslash would need
    // 13. The null kind pointer shows that the kind is an optional output.
    char full[12] = "\\\\srv\\share"; // no room for the backslash: still a UNC path
    EXPECT_EQ(ClassifyNetPath(full, sizeof full, nullptr), 1);
    EXPECT_STREQ(full, "\\\\srv\\share");
}

// A separator is appended only when something follows the root. "C:\dir" becomes "C:\dir\", but
// "C:", "C:\" and "srv/vol:" have an empty rest and stay as they are; a slash after "C:" would
// turn the current folder of the drive into its root.
TEST(NetPath, RootFileNameAndAppendedSlash) {
    struct Case {
        const char* path;
        const char* afterRoot;
        const char* fileName;
        const char* withSlash;
    } cases[] = {
        {"C:\\dir\\file", "dir\\file", "file", "C:\\dir\\file\\"},
        {"C:file", "file", "file", "C:file\\"},
        {"C:", "", "", "C:"},
        {"C:\\", "", "", "C:\\"},
        {"C:\\dir", "dir", "dir", "C:\\dir\\"},
        {"\\\\srv\\share\\dir", "dir", "dir", "\\\\srv\\share\\dir\\"},
        {"\\\\srv\\share", "", "", "\\\\srv\\share"},
        {"srv/vol:a\\b", "a\\b", "b", "srv/vol:a\\b\\"},
        {"srv/vol:", "", "", "srv/vol:"},
        {"relative\\name", "relative\\name", "name", "relative\\name\\"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(PathRootEnd(c.path), c.afterRoot);
        EXPECT_STREQ(PathFileName(c.path), c.fileName);
        char buf[64];
        std::strcpy(buf, c.path);
        EXPECT_STREQ(PathAppendSlash(buf, sizeof buf), c.withSlash);
    }
}

// Converting to the form a path already has still normalizes it: slashes after the root become
// backslashes, as in "\\srv\vol\a/b" to "\\srv\vol\a\b". Sources without a usable server and
// volume give 0.
TEST(NetPath, ConversionsBetweenTheTwoForms) {
    struct Case {
        const char* source;
        int kind;
        int result;
        const char* dest;
    } cases[] = {
        {"\\\\srv\\vol\\a/b", kNetPathVolume, 1, "srv/vol:a\\b"},
        {"srv/vol:a/b", kNetPathUnc, 1, "\\\\srv\\vol\\a\\b"},
        {"srv/vol:\\a", kNetPathUnc, 1, "\\\\srv\\vol\\a"}, // one separator after the colon is skipped
        {"\\\\srv\\vol\\a/b", kNetPathUnc, 1, "\\\\srv\\vol\\a\\b"},
        {"srv\\vol:a/b", kNetPathVolume, 1, "srv/vol:a\\b"},
        {"C:\\dir", kNetPathUnc, 0, "unchanged"},
        {"\\\\\\srv\\vol", kNetPathVolume, 0, "unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        char dest[64] = "unchanged";
        EXPECT_EQ(ConvertNetPath(c.source, dest, sizeof dest, c.kind), c.result);
        EXPECT_STREQ(dest, c.dest);
    }
    char dest[64] = "unchanged";
    EXPECT_EQ(UncToVolumePath("\\\\srv", dest, sizeof dest), 0); // ends after the server name
    EXPECT_EQ(UncToVolumePath("\\\\srv\\", dest, sizeof dest), 0);
    EXPECT_EQ(VolumeToUncPath("C:\\dir", dest, sizeof dest), 0);
    // The result "\\srv\vol\a\b" needs 13 characters and a NUL, more than these 8 bytes. The call
    // must refuse before it writes, not leave a cut path that names something else.
    char small[8] = "small";
    EXPECT_EQ(ConvertNetPath("srv/vol:a/b", small, sizeof small, kNetPathUnc), 0); // does not fit
    EXPECT_STREQ(small, "small");
    // Checks the three refused calls above at once, as they share this buffer.
    EXPECT_STREQ(dest, "unchanged");
}

// Drives and shares of the data root: G: is a network drive on \\Server\Docs, C: is local.
class NetDrives : public ::testing::Test {
  protected:
    // The share folders have to exist before the connection is made, because a missing share
    // cannot be connected. The fatal assertion keeps the test body from running without G:.
    void SetUp() override {
        std::filesystem::create_directories(standin::DataRoot() + "/unc/Server/Docs/pubs");
        std::filesystem::create_directories(standin::DataRoot() + "/unc/Server/Other");
        ASSERT_EQ(WNetAddConnectionA("\\\\Server\\Docs", nullptr, "G:"), static_cast<DWORD>(NO_ERROR));
    }
    void TearDown() override {
        // Tests connect further letters such as D: and Z:, so the whole range is cancelled, not
        // just G:. A letter left behind would change which one the next test finds free.
        // Cancelling an unused letter merely fails, and that result is ignored.
        for (char letter = 'D'; letter <= 'Z'; ++letter) {
            char local[3] = {letter, ':', 0};
            WNetCancelConnectionA(local, TRUE);
        }
    }
};

// The drive letter matches in either case, and forward slashes come out as backslashes. Only two
// kinds of source leave the output untouched: a path already in network form and one without a
// root. Drives that are not remote get a plain copy.
TEST_F(NetDrives, LocalToUncByDriveKind) {
    struct Case {
        const char* source;
        const char* dest;
    } cases[] = {
        {"G:\\pubs\\book.lgc", "\\\\Server\\Docs\\pubs\\book.lgc"},
        {"g:/pubs/book.lgc", "\\\\Server\\Docs\\pubs\\book.lgc"},
        {"C:\\local\\book.lgc", "C:\\local\\book.lgc"},     // a local drive: copied
        {"\\\\srv\\share\\book.lgc", "unchanged"},          // already a network path
        {"book.lgc", "unchanged"},                          // no root
        {"Q:\\nowhere\\book.lgc", "Q:\\nowhere\\book.lgc"}, // no such drive: not remote
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        char dest[128] = "unchanged";
        LocalToUncPath(c.source, dest, sizeof dest);
        EXPECT_STREQ(dest, c.dest);
    }
}

// The two flags ask to search existing mappings and to pick free letters from the top. Server and
// share match without regard to case, and the volume form is accepted too. A bare share gives the
// drive root "G:\" with its backslash, since "G:" alone would mean the current folder there.
TEST_F(NetDrives, UncToLocalUsesAnExistingMappingWithoutAsking) {
    int asked = 0;
    ConnectConsent consent = [&](const char*, char) {
        ++asked;
        return true;
    };
    struct Case {
        const char* source;
        const char* dest;
    } cases[] = {
        {"\\\\server\\docs\\pubs\\book.lgc", "G:\\pubs\\book.lgc"},
        {"\\\\SERVER\\DOCS", "G:\\"},
        {"server/docs:pubs/book.lgc", "G:\\pubs\\book.lgc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        char dest[128] = "unchanged";
        EXPECT_EQ(UncToLocalPath(c.source, dest, sizeof dest, true, false, consent), kUncMapped);
        EXPECT_STREQ(dest, c.dest);
    }
    // An existing mapping changes nothing on the machine, so the consent callback must not have
    // been called.
    EXPECT_EQ(asked, 0);
    char dest[128] = "unchanged";
    EXPECT_EQ(UncToLocalPath("C:\\local", dest, sizeof dest, true, false, consent), kUncNotConverted);
    EXPECT_STREQ(dest, "unchanged");
}

// The steps build on each other: first refusals that must leave D: free, then a connection to D:,
// then calls that depend on D: being connected.
TEST_F(NetDrives, UncToLocalConnectsAFreeLetterOnlyWithConsent) {
    char dest[128] = "unchanged";
    // Without consent nothing is connected and the caller keeps the UNC path.
    EXPECT_EQ(UncToLocalPath("\\\\Server\\Other\\a.lgc", dest, sizeof dest, true, false, nullptr),
              kUncNotConverted);
    EXPECT_EQ(UncToLocalPath("\\\\Server\\Other\\a.lgc", dest, sizeof dest, true, false,
                             [](const char*, char) { return false; }),
              kUncNotConverted);
    EXPECT_STREQ(dest, "unchanged");
    // The returned code alone would not show a connection made by mistake; the drive type does.
    EXPECT_EQ(GetDriveTypeA("D:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));

    std::string askedShare;
    char askedDrive = 0;
    ConnectConsent yes = [&](const char* share, char drive) {
        askedShare = share;
        askedDrive = drive;
        return true;
    };
    // From the bottom: C: is taken, so D: is the first free letter.
    EXPECT_EQ(UncToLocalPath("\\\\Server\\Other\\a.lgc", dest, sizeof dest, true, false, yes), kUncConnected);
    EXPECT_STREQ(dest, "D:\\a.lgc");
    // The callback gets the share without the file part, together with the letter about to be
    // used.
    EXPECT_EQ(askedShare, "\\\\Server\\Other");
    EXPECT_EQ(askedDrive, 'D');
    EXPECT_EQ(GetDriveTypeA("D:\\"), static_cast<UINT>(DRIVE_REMOTE));
    // Searching finds the connection just made.
    EXPECT_EQ(UncToLocalPath("\\\\server\\other\\b.lgc", dest, sizeof dest, true, false, yes), kUncMapped);
    EXPECT_STREQ(dest, "D:\\b.lgc");
    // From the top, without searching, Z: is connected even though D: serves the share.
    EXPECT_EQ(UncToLocalPath("\\\\Server\\Other\\c.lgc", dest, sizeof dest, false, true, yes), kUncConnected);
    EXPECT_STREQ(dest, "Z:\\c.lgc");
    // A share that is not there cannot be connected.
    EXPECT_EQ(UncToLocalPath("\\\\Server\\Missing\\c.lgc", dest, sizeof dest, true, false, yes),
              kUncNotConverted);
    EXPECT_STREQ(dest, "Z:\\c.lgc");
}

// The argument is a zero-based drive index: C is 2, Y is 24 and Z would be 25, so 26 is out of
// range. A missing drive must come back as 0, although Windows itself reports DRIVE_NO_ROOT_DIR,
// which is 1.
TEST(NetPath, RootDriveTypeReportsNoRootAsZero) {
    EXPECT_EQ(RootDriveType('C' - 'A'), static_cast<UINT>(DRIVE_FIXED));
    EXPECT_EQ(RootDriveType('Y' - 'A'), 0u);
    EXPECT_EQ(RootDriveType(26), 0u);
}

} // namespace
