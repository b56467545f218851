/*
 * Checks path conversion, small string helpers, a global allocation that shrinks until it fits,
 * and disk queries against literal results. Path cases sit in tables that pair the input with both
 * the return value and the text left in the buffer, while the string helpers run one after another
 * on local buffers. The allocation and disk tests first set a limit through the standin calls and
 * then look at what the function makes of it.
 */
#include "utils.h"
#include "foundation_test.h"

#include <gtest/gtest.h>
#include <string>

class Utils : public FoundationTest {};

TEST_F(Utils, PathTables) {
    char out[260];
    struct Relative {
        const char *folder, *path;
        int result;
        const char* expected;
    } relatives[] = {
        {"c:\\prod\\config\\", "c:\\prod\\custom\\pal.cpl", 1, "..\\custom\\pal.cpl"},
        {"c:\\prod\\config\\", "d:\\x\\y.cpl", 0, "d:\\x\\y.cpl"},
        {"c:\\prod\\config\\", "c:\\prod\\config\\a.cpl", 1, ".\\a.cpl"},
        {"C:\\PROD\\CONFIG\\", "c:\\Prod\\Custom\\PAL.CPL", 1, "..\\custom\\pal.cpl"},
        {"c:\\prod\\config\\", "c:\\other\\a.cpl", 0, "c:\\other\\a.cpl"}, // no common folder
        {"c:\\longfolder9\\", "c:\\longfolder9\\a.cpl", 0, "c:\\longfolder9\\a.cpl"},
    };
    // The rows share one buffer, so a refused conversion has to write the full path into it as
    // well; otherwise the previous row's text would show. The upper-case row also fixes that the
    // comparison ignores case and that the output is lower case.
    for (const Relative& c : relatives) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FilePathMakeRelative(c.folder, c.path, out, 1), c.result);
        EXPECT_STREQ(out, c.expected);
    }
    struct Absolute {
        const char *folder, *path;
        int result;
        const char* expected;
    } absolutes[] = {
        {"c:\\prod\\config\\", "..\\custom", 1, "c:\\prod\\custom"},
        {"c:\\prod\\config\\", "custom", 0, "custom"},
        {"c:\\prod\\config", ".\\a.cpl", 1, "c:\\prod\\config\\a.cpl"},
        {"c:\\prod\\config\\", "d:\\abs\\x", 0, "d:\\abs\\x"},
        {"c:\\prod\\", "..\\..\\x", 0, "..\\..\\x"}, // climbs above the root
        {"c:\\prod\\", ".hidden\\..\\x", 0, ".hidden\\..\\x"},
    };
    for (const Absolute& c : absolutes) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FilePathMakeAbsolute(c.folder, c.path, out), c.result);
        EXPECT_STREQ(out, c.expected);
    }
    struct Valid83 {
        const char* path;
        int valid;
    } valids[] = {
        {"c:\\longfolder9\\x.txt", 0}, {"c:\\a.b.c", 0},     {"c:\\dir\\", 1}, {"c:\\", 1},
        {"c:\\dir\\file.text", 0},     {"dir\\file.txt", 0}, {"c:\\.txt", 0},  {"c:\\12345678.123", 1},
    };
    // The last row sits exactly on the limit of eight characters for the name and three for the
    // extension.
    for (const Valid83& c : valids) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FilePathIsValid83(c.path), c.valid);
    }
}

TEST_F(Utils, SmallStringHelpers) {
    char path[260] = "c:\\data";
    EXPECT_STREQ(UtilAddBackslash(path), "c:\\data\\");
    EXPECT_STREQ(UtilAddBackslash(path), "c:\\data\\");
    char root[4];
    EXPECT_STREQ(UtilDriveRoot('d', root), "d:/");
    EXPECT_STREQ(UtilDriveRoot('7', root), "");
    char text[32] = " \t trim me\t ";
    EXPECT_STREQ(UtilTrimRight(UtilTrimLeft(text)), "trim me");
    EXPECT_EQ(UtilIsFullPath("c:\\x.txt"), 1);
    EXPECT_EQ(UtilIsFullPath("c:x.txt"), 0);
    EXPECT_EQ(UtilIsFullPath("\\x.txt"), 0);
    char out[260], name[260];
    UtilMakePath(out, "c:\\dir", "e:\\other\\file.ext");
    EXPECT_STREQ(out, "c:\\dir\\file.ext");
    UtilSplitPath("c:\\dir\\sub\\f.txt", out, name);
    EXPECT_STREQ(out, "c:\\dir\\sub\\");
    EXPECT_STREQ(name, "f.txt");
    char component[260];
    // The result is the number of characters taken, backslash included, so "dir\" gives 4; 0 marks
    // the end of the text.
    EXPECT_EQ(FilePathNextComponent("dir\\sub\\f.txt", component), 4);
    EXPECT_STREQ(component, "dir\\");
    EXPECT_EQ(FilePathNextComponent("f.txt", component), 5);
    EXPECT_EQ(FilePathNextComponent("", component), 0);
    char cut[260] = "c:\\a\\b\\c.txt";
    EXPECT_EQ(FilePathRemoveLast(cut), 1);
    EXPECT_STREQ(cut, "c:\\a\\b\\");
    char empty[4] = "";
    EXPECT_EQ(FilePathRemoveLast(empty), 0);
}

TEST_F(Utils, GlobalAllocShrinkTriesSmallerBlocks) {
    DWORD size = 0x2000000;
    // With 8388608 bytes as the limit, 12533760 and 9400320 still fail and 7050240 fits, and size
    // has to come back as that last figure.
    standin::SetAllocationLimit(0x800000);
    HGLOBAL block = UtilGlobalAllocShrink(GMEM_MOVEABLE, &size);
    ASSERT_NE(block, nullptr);
    // 0xFF0000 first, then three quarters at a time until it fits.
    EXPECT_EQ(size, 0xFF0000u * 3 / 4 * 3 / 4 * 3 / 4);
    GlobalFree(block);
    size = 0;
    EXPECT_EQ(UtilGlobalAllocShrink(GMEM_MOVEABLE, &size), nullptr);
}

TEST_F(Utils, FreeSpaceDoesNotWrap) {
    char letter = 0;
    // 6 GB needs more than 32 bits, so the result has to stop at 0x7FFFF000, which is 2 GB less
    // 4096 bytes.
    standin::SetFreeDiskSpace(6ull << 30); // the platform reports at most 2 GB in these figures
    EXPECT_EQ(UtilGetDiskFree("c:\\x", &letter), 0x7FFFF000u);
    EXPECT_EQ(letter, 'c');
    standin::SetFreeDiskSpace(1u << 20);
    EXPECT_EQ(UtilGetDiskFree("c:\\", nullptr), 1u << 20);
    EXPECT_EQ(UtilGetDriveType(2), 2); // C: is a fixed disk
}
