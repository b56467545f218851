// Key files through keybridge: any bytes as a table's index open, or are refused, and read
// without fault, whichever way the host walks them.
#include "fuzz_support.h"

#include "ctpwin3.h"
#include "dbtable_walk.h"
#include "keyfile.h"

#include "win32/standin.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// An index written by the indexed-file library, as its bytes.
std::string KeyFileBytes(uint16_t keyLength, bool duplicates, const std::vector<std::string>& keys) {
    std::string host = standin::HostPath(fuzz::InputFile("seed.idx", nullptr, 0));
    std::filesystem::remove(host);
    {
        std::unique_ptr<ctp::KeyFile> index;
        ctp::IndexOptions options;
        options.keyLength = keyLength;
        options.duplicates = duplicates;
        if (ctp::KeyFile::Create(host, options, index) != CTP_OK) std::abort();
        uint32_t position = 1;
        for (std::string key : keys) {
            key.resize(keyLength, '\0');
            if (index->Add(reinterpret_cast<const uint8_t*>(key.data()), position++) != CTP_OK) std::abort();
        }
    }
    std::ifstream in(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    fuzz::WalkTable(fuzz::Driver("keybridge"), fuzz::InputFile("KEYS.IDX", data, size));
    return 0;
}

void FuzzSeeds() {
    fuzz::Seed("empty", KeyFileBytes(12, true, {}));
    fuzz::Seed("few", KeyFileBytes(12, true, {"B", "ABD", "AA", "ABC", "AA"}));
    std::vector<std::string> many; // enough for a tree of several levels
    for (int i = 0; i < 400; ++i)
        many.push_back("K" + std::to_string(i * 7919 % 1000));
    fuzz::Seed("many", KeyFileBytes(8, false, many));
}
