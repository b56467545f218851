// The committed sample database is exactly what the generator writes.
#include "sampledb.h"

#include "suite_test.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SampleDatabase, CommittedFilesMatchTheGenerator) {
    std::string folder = suite_test::MakeTempFolder("sampledb");
    ASSERT_EQ(sampledb::WriteSampleDatabase(folder), "");
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
        std::filesystem::path committed =
            std::filesystem::path(SAMPLES_INDEXED_DIR) / entry.path().filename();
        ASSERT_TRUE(std::filesystem::exists(committed)) << committed << " (run mkindexed samples/indexed)";
        EXPECT_TRUE(Contents(entry.path()) == Contents(committed))
            << committed << " differs from the generator's output (run mkindexed samples/indexed)";
    }
    EXPECT_EQ(files, 8u);
    std::filesystem::remove_all(folder);
}

} // namespace
