// Main of every test program: points the data root at a fresh temporary folder, removed after.
#include "suite_test.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace suite_test {

std::string MakeTempFolder(const char* tag) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string("suite-") + tag + "-XXXXXX")).string();
    char* made = ::mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

std::string& DataRootFolder() {
    static std::string folder;
    return folder;
}

} // namespace suite_test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string root = suite_test::MakeTempFolder("root");
    suite_test::DataRootFolder() = root;
    ::setenv("SUITE_DATA_ROOT", root.c_str(), 1); // also for child processes of tests
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return rc;
}
