/*
 * Pins down how the paths, report name and measurement texts of the settings code are built, by
 * comparing returned strings with literals. The path tests work on strings alone and need no such
 * folders or files on disk. The tables run several inputs through one check and name the failing
 * input.
 */
#include "appsettings.h"

#include <gtest/gtest.h>

using namespace rulesmith;

namespace {

TEST(ProfileFile, InTheRegistryFolderOrBare) {
    EXPECT_EQ(ProfileFilePath(""), "RULESMITH.INI");
    EXPECT_EQ(ProfileFilePath("C:\\Zelta\\SGML"), "C:\\Zelta\\SGML\\RULESMITH.INI");
    EXPECT_EQ(ProfileFilePath("C:\\Zelta\\SGML\\"), "C:\\Zelta\\SGML\\RULESMITH.INI");
    // A 200-character folder gives a path cut to exactly kMaxProfilePath characters.
    EXPECT_EQ(ProfileFilePath(std::string(200, 'a')).size(), kMaxProfilePath);
}

TEST(LoaderPaths, JoinWithOneSeparatorAndCutLongFolders) {
    struct Case {
        const char *folder, *file, *expected;
    };
    // A separator goes in only where the folder lacks one. "C:" gets none, because "C:\book.lgc"
    // would name the drive's root instead of its current directory.
    const Case cases[] = {
        {"C:\\rules", "book.lgc", "C:\\rules\\book.lgc"},
        {"C:\\rules\\", "book.lgc", "C:\\rules\\book.lgc"},
        {"C:", "book.lgc", "C:book.lgc"},
        {"/tmp/", "book.lgc", "/tmp/book.lgc"},
        {"", "book.lgc", "book.lgc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinFolderFile(c.folder, c.file), c.expected) << c.folder;
    // Only the folder is cut; the separator and the whole file name are then added.
    std::string joined = JoinFolderFile(std::string(300, 'x'), "b.lgc");
    EXPECT_EQ(joined, std::string(kMaxLoaderFolder, 'x') + "\\b.lgc");
}

TEST(LoaderPaths, SplitStoredPaths) {
    struct Case {
        const char *path, *folder, *file;
    };
    // The root keeps its backslash when split, so joining the parts again gives the same path.
    const Case cases[] = {
        {"\\\\srv\\share\\dtd\\book.lgc", "\\\\srv\\share\\dtd", "book.lgc"},
        {"C:\\book.lgc", "C:\\", "book.lgc"},
        {"C:book.lgc", "C:", "book.lgc"},
        {"book.lgc", "", "book.lgc"},
    };
    for (const Case& c : cases) {
        std::string folder, file;
        SplitFolderFile(c.path, folder, file);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(file, c.file) << c.path;
    }
}

// The logic file beside the rules file is tried first, whatever folder the file recorded.
TEST(LoaderPaths, LogicFileSearchOrder) {
    auto candidates =
        LogicFileCandidates("D:\\work", "C:\\cwd", "C:\\default", "\\\\srv\\share\\dtd", "book.lgc");
    ASSERT_EQ(candidates.size(), 4u);
    EXPECT_EQ(candidates[0], "D:\\work\\book.lgc");
    EXPECT_EQ(candidates[1], "C:\\cwd\\book.lgc");
    EXPECT_EQ(candidates[2], "C:\\default\\book.lgc");
    EXPECT_EQ(candidates[3], "\\\\srv\\share\\dtd\\book.lgc");
    // A folder met twice is tried once.
    EXPECT_EQ(LogicFileCandidates("D:\\w", "D:\\w", "", "D:\\w\\", "b.lgc"),
              (std::vector<std::string>{"D:\\w\\b.lgc", "b.lgc"}));
}

TEST(Report, SuggestedName) {
    EXPECT_EQ(SuggestedReportName("book.tgm"), "book.txt");
    // The name is cut at its first dot, so "v2" goes too.
    EXPECT_EQ(SuggestedReportName("book.v2.tgm"), "book.txt");
    EXPECT_EQ(SuggestedReportName("book"), "book.txt");
    EXPECT_EQ(SuggestedReportName(""), "rulesmith.txt");
}

TEST(Report, FormatMeasurement) {
    struct Case {
        long value;
        int unit;
        const char* expected;
    };
    // Unit 0 counts 1200 to the inch: 1800 gives 1.5. Trailing zeros are dropped, and 1201 shows
    // as plain 1.
    const Case cases[] = {
        {1200, 0, "1\""},  {1800, 0, "1.5\""}, {1201, 0, "1\""}, {473, 2, "1c"},   {600, 0, "0.5\""},
        {12, 0, "0.01\""}, {1, 0, "0.001\""},  {709, 2, "1.5c"}, {100, 3, "2m"},   {125, 4, "12.5p"},
        {20, 5, "20w"},    {25, 6, "25 "},     {2400, 7, "2"},   {2399, 1, "2\""}, {0, 2, "0c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMeasurement(c.value, c.unit), c.expected) << c.value << " in unit " << c.unit;
}

} // namespace
