// The host command line read within bounds, and the profile's path beside the album.
#include "hostcmd.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
    std::string line;
    bool accepted;
    uintptr_t window;
    int update;
    std::string path, title;
};

TEST(HostCommandLine, ReadsTheNumbersAndTheQuotedNames) {
    const std::string longName(kHostPathLimit - 1, 'a'), tooLong(kHostPathLimit, 'a');
    const LineCase cases[] = {
        {"4660 1 0 \"C:\\album\\pic.kvx\" \"Pic\"", true, 4660, 1, "C:\\album\\pic.kvx", "Pic"},
        // The window is the low word of a larger number.
        {"74565 0 7 \"a.kvx\" \"t\"", true, 0x2345, 0, "a.kvx", "t"},
        {"4294967295 1 0 \"a\" \"b\"", true, 0xFFFF, 1, "a", "b"},
        // Blanks inside the quotes belong to the names; an empty title is a title.
        {"12 -1 0 \"C:\\my album\\a picture.kvx\" \"\"", true, 12, -1, "C:\\my album\\a picture.kvx", ""},
        {"12 1 0 \"" + longName + "\" \"t\"", true, 12, 1, longName, "t"},
        // Refused: a name missing, unterminated or longer than the host's buffer; numbers missing.
        {"12 1 0 \"a.kvx\"", false, 0, 0, "", ""},
        {"12 1 0 a.kvx title", false, 0, 0, "", ""},
        {"12 1 0 \"a.kvx\" \"title", false, 0, 0, "", ""},
        {"12 1 0 \"" + tooLong + "\" \"t\"", false, 0, 0, "", ""},
        {"12 1 0 \"t\" \"" + tooLong + "\"", false, 0, 0, "", ""},
        {"12 1 \"a\" \"b\"", false, 0, 0, "", ""},
        {"\"a\" \"b\"", false, 0, 0, "", ""},
        {"", false, 0, 0, "", ""},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        HostCommandLine out;
        ASSERT_EQ(ParseHostCommandLine(c.line.c_str(), &out), c.accepted ? TRUE : FALSE);
        if (!c.accepted) continue;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(out.hostWindow), c.window);
        EXPECT_EQ(out.updateAllowed, c.update);
        EXPECT_EQ(out.filePath, c.path);
        EXPECT_EQ(out.title, c.title);
    }
}

TEST(HostCommandLine, TheProfileLiesInTheAlbumFolder) {
    EXPECT_EQ(ProfilePathFor("D:\\"), "D:\\ZELTAVW.INI");
    EXPECT_EQ(ProfilePathFor("D:"), "D:ZELTAVW.INI");
    EXPECT_EQ(ProfilePathFor("D:\\ALBUM"), "D:\\ALBUM\\ZELTAVW.INI");
    EXPECT_EQ(ProfilePathFor("D:\\ALBUM\\"), "D:\\ALBUM\\ZELTAVW.INI");
}

} // namespace
