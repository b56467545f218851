// The chapters of pageemit's tag palette as they come: a flat chapter file's "#D" and text, or
// a structured chapter's information stream, read for the style-sheet path it names. A path
// found starts with its drive letter and colon and holds no blank.
#include "fuzz_support.h"

#include "stylefile.h"
#include "stylefiles.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    const uint8_t* text = data;
    size_t length = std::min(size, pageemit::kChapterInfoSize);
    if (size >= 2 && data[0] == '#' && data[1] == 'D') {
        text = data + 2;
        length = std::min(size - 2, pageemit::kFlatChapterText);
    }
    std::string path;
    if (!pageemit::StyleSheetPathOf(text, length, path)) return 0;
    if (path.size() < 2 || path[1] != ':' || path.find(' ') != std::string::npos || path.size() > length)
        std::abort();
    return 0;
}

void FuzzSeeds() {
    std::vector<unsigned char> flat = pavonex::FlatChapterBytes("C:\\STY\\BOOK.STY");
    fuzz::Seed("flat", std::vector<uint8_t>(flat.begin(), flat.end()));
    fuzz::Seed("structured", std::string("Chapter D:\\book\\two.sty 1 2") + std::string(229, '\0'));
}
