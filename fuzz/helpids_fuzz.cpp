// Help-id table resources: every input gives a pair array closed by a zero pair with no zero
// control id before it.
#include "fuzz_support.h"

#include "helpids.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HelpIdTable table = ParseHelpIdTable(data, size, 700);
    const std::vector<DWORD>& p = table.pairs;
    if (p.size() < 2 || p.size() % 2 != 0 || p[p.size() - 2] != 0 || p.back() != 0) std::abort();
    for (size_t i = 0; i + 2 < p.size(); i += 2)
        if (p[i] == 0) std::abort();
    if (p.size() / 2 - 1 > size / 8) std::abort();
    return 0;
}

void FuzzSeeds() {
    auto words = [](std::vector<uint32_t> w) {
        std::vector<uint8_t> bytes(w.size() * 4);
        std::memcpy(bytes.data(), w.data(), bytes.size());
        return bytes;
    };
    fuzz::Seed("pairs", words({101, 5001, 102, 5002, 0, 0}));
    fuzz::Seed("context", words({0, 4711, 101, 6001, 0, 0}));
}
