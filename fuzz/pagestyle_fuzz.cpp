// The style sheets of pageemit's tag palette as they come: the first byte chooses the flat
// layout (from its header on) or the structured one's stream. A damaged sheet is refused or ends
// its list; every name taken is 1 to 13 (flat) or 15 (structured) characters.
#include "fuzz_support.h"

#include "stylefile.h"
#include "stylefiles.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    if (size == 0) return 0;
    bool flat = data[0] & 1;
    std::vector<std::string> names;
    bool read = flat ? pageemit::ReadFlatStyleSheet(data + 1, size - 1, names)
                     : pageemit::ReadStructuredStyleSheet(data + 1, size - 1, names);
    if (!read && flat && !names.empty()) std::abort();
    for (const std::string& name : names)
        if (name.empty() || name.size() > (flat ? 13u : 15u)) std::abort();
    return 0;
}

void FuzzSeeds() {
    const std::vector<std::string> tags = {"Body", "Head 1", "Caf\xE9", "Thirteen_char"};
    std::vector<uint8_t> flat = {1};
    std::vector<unsigned char> sheet = pavonex::FlatStyleSheetBytes(tags, 180);
    flat.insert(flat.end(), sheet.begin() + 2, sheet.end());
    fuzz::Seed("flat", flat);
    std::vector<uint8_t> structured = {0};
    std::vector<unsigned char> stream = pavonex::StyleSheetStream(tags);
    structured.insert(structured.end(), stream.begin(), stream.end());
    fuzz::Seed("structured", structured);
}
