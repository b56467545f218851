/*
 * Gives tests whole files as byte strings, sorted folder listings and a comparison of pictures
 * with their references. System paths are first turned into host paths by standin::HostPath, and
 * both reads and comparisons go through ReadHostFile. A read or listing that fails comes back
 * empty, with no error raised.
 */
#include "suite_test.h"

#include "win32/standin.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace suite_test {

std::string ProgramFolder() {
    char real[PATH_MAX];
    // The link resolves to the running executable, so /b/bin/t yields /b/bin. If it cannot be
    // resolved, self stays empty and so does the result.
    std::string self = ::realpath("/proc/self/exe", real) ? real : "";
    return self.substr(0, self.rfind('/'));
}

std::string ReadHostFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadSystemFile(const std::string& systemPath) {
    return ReadHostFile(standin::HostPath(systemPath));
}

void WriteSystemFile(const std::string& systemPath, std::string_view bytes) {
    std::string host = standin::HostPath(systemPath);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
    std::ofstream(host, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Listing(const std::string& hostFolder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(hostFolder, ec))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting makes listings comparable.
    std::sort(names.begin(), names.end());
    return names;
}

Golden CompareWithGolden(const std::string& shotPath, const std::string& goldenPath) {
    std::string got = ReadHostFile(shotPath);
    // Only the variable's presence counts: even a value of 0 rewrites the reference.
    if (std::getenv("SUITE_UPDATE_GOLDEN")) {
        std::ofstream(goldenPath, std::ios::binary)
            .write(got.data(), static_cast<std::streamsize>(got.size()));
        return Golden::Written;
    }
    std::string want = ReadHostFile(goldenPath);
    if (want.empty()) return Golden::Missing;
    return got == want ? Golden::Matches : Golden::Differs;
}

} // namespace suite_test
