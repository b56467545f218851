// The committed sample files are exactly what the generator writes.
#include "rulesample.h"

#include "suite_test.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

// Binary mode keeps every byte as stored. A file that cannot be opened reads as an empty string.
std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the files into a temporary folder and compares them byte for byte with the committed
// ones, so a changed generator fails here until they are regenerated.
TEST(SampleRules, CommittedFilesMatchTheGenerator) {
    std::string folder = suite_test::MakeTempFolder("rulesample");
    ASSERT_EQ(rulesample::WriteSampleRules(folder), "");
    for (const char* name : {"book.lgc", "book.tgm"}) {
        SCOPED_TRACE(name);
        std::filesystem::path committed = std::filesystem::path(SAMPLES_RULES_DIR) / name;
        // Checked first, since a missing file would otherwise just read as empty text.
        ASSERT_TRUE(std::filesystem::exists(committed)) << committed << " (run mkrules samples/rules)";
        EXPECT_TRUE(Contents(std::filesystem::path(folder) / name) == Contents(committed))
            << committed << " differs from the generator's output (run mkrules samples/rules)";
    }
    std::filesystem::remove_all(folder);
}

} // namespace
