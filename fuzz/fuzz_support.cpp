// The seed writer and input files shared by the fuzz targets, and libFuzzer's start hook.
#include "fuzz_support.h"

#include "win32/kernel.h"
#include "win32/standin.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fuzz {

namespace {

std::string& SeedFolder() {
    static std::string folder;
    return folder;
}

void WriteHostFile(const std::string& hostPath, const char* data, size_t size) {
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
}

} // namespace

void Seed(const std::string& name, const std::vector<uint8_t>& bytes) {
    Seed(name, std::string(bytes.begin(), bytes.end()));
}

void Seed(const std::string& name, const std::string& bytes) {
    WriteHostFile(SeedFolder() + "/" + name, bytes.data(), bytes.size());
}

std::string InputFile(const std::string& name, const uint8_t* data, size_t size) {
    std::string path = "C:\\fuzz\\" + name;
    InputFileAt(path, data, size);
    return path;
}

void InputFileAt(const std::string& systemPath, const uint8_t* data, size_t size) {
    std::string host = standin::HostPath(systemPath);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
    WriteHostFile(host, reinterpret_cast<const char*>(data), size);
}

} // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Nothing a target reads may come from the user's own data root.
    if (!std::getenv("SUITE_DATA_ROOT")) {
        std::fprintf(stderr, "fuzz: set SUITE_DATA_ROOT to a scratch folder (fuzz/run does)\n");
        std::exit(2);
    }
    if (const char* seeds = std::getenv("SUITE_FUZZ_SEEDS")) {
        fuzz::SeedFolder() = seeds;
        std::filesystem::create_directories(seeds);
        FuzzSeeds();
        std::exit(0);
    }
    return 0;
}
