// Term dictionaries through isambridge: a data file and its index, both any bytes, open or are
// refused, and read without fault. An input is a 16-bit length, the data file, then the index.
#include "fuzz_support.h"

#include "ctpwin3.h"
#include "datafile.h"
#include "dbtable_walk.h"
#include "keyfile.h"

#include "support/bytes.h"
#include "win32/standin.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// Reads in binary so no byte is translated; a file that can't be opened gives an empty string.
std::string HostBytes(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A dictionary written by the indexed-file library, as one input.
std::string DictionaryInput(uint16_t keyLength, uint16_t recordLength, bool duplicates,
                            const std::vector<std::pair<std::string, std::string>>& terms) {
    // Asks for an empty input file just to learn its path. The index name differs in the last
    // letter only, SEED.DAX, and both files are removed so that creation starts afresh.
    std::string data = standin::HostPath(fuzz::InputFile("SEED.DAT", nullptr, 0));
    std::string index = data;
    index.back() = 'X';
    std::filesystem::remove(data);
    std::filesystem::remove(index);
    {
        // These live in an inner block so that both files are closed before their bytes are read
        // back.
        std::unique_ptr<ctp::DataFile> dataFile;
        std::unique_ptr<ctp::KeyFile> indexFile;
        ctp::IndexOptions options;
        options.keyLength = keyLength;
        options.duplicates = duplicates;
        if (ctp::DataFile::Create(data, recordLength, dataFile) != CTP_OK ||
            ctp::KeyFile::Create(index, options, indexFile) != CTP_OK)
            std::abort();
        // Taken by value because both halves are resized to fixed widths: with key length 8 and
        // record length 30, "apple" gains three NULs and its definition fills 22 bytes. The record
        // length must not be below the key length.
        for (auto [left, right] : terms) {
            left.resize(keyLength, '\0');
            right.resize(recordLength - keyLength, '\0');
            std::string record = left + right;
            uint32_t position = 0;
            if (ctp::AddKeyedRecord(*dataFile, *indexFile, reinterpret_cast<const uint8_t*>(record.data()),
                                    position) != CTP_OK)
                std::abort();
        }
    }
    std::string dataBytes = HostBytes(data);
    support::ByteWriter out;
    // The entry point reads this length low byte first to find where the index begins.
    out.U16(static_cast<uint32_t>(dataBytes.size()));
    out.Text(dataBytes);
    out.Text(HostBytes(index));
    std::vector<uint8_t> bytes = out.Take();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    // Clamped to what follows the prefix: a length of 5 in a 10-byte input gives 5 data bytes and
    // 3 index bytes, while in a 4-byte input it gives 2 and none. Under two bytes, both files are
    // empty.
    size_t split = size < 2 ? 0 : std::min<size_t>(data[0] | data[1] << 8, size - 2);
    const uint8_t* rest = data + std::min<size_t>(size, 2);
    std::string path = fuzz::InputFile("TERMS.DAT", rest, split);
    // Written before the walk, which is handed only the .DAT path.
    fuzz::InputFile("TERMS.DAX", rest + split, size - std::min<size_t>(size, 2) - split);
    fuzz::WalkTable(fuzz::Driver("isambridge"), path);
    return 0;
}

void FuzzSeeds() {
    fuzz::Seed("empty", DictionaryInput(8, 30, false, {}));
    // "apple" occurs twice, so this index has to allow duplicates.
    fuzz::Seed("terms",
               DictionaryInput(8, 30, true,
                               {{"apple", "a fruit"}, {"pear", "another"}, {"apple", "again"}, {"fig", ""}}));
    std::vector<std::pair<std::string, std::string>> many;
    // Since 997 is prime, the 150 keys are distinct and suit an index without duplicates, yet they
    // arrive unsorted. The longest definition, "definition 149", exactly fills the 14 bytes after
    // the key.
    for (int i = 0; i < 150; ++i)
        many.emplace_back("T" + std::to_string(i * 31 % 997), "definition " + std::to_string(i));
    fuzz::Seed("many", DictionaryInput(6, 20, false, many));
}
