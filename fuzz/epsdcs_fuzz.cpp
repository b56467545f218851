// The comments of placed EPS and DCS files: the bounding box (deferred or not, from the first
// and last bytes of the file), the DCS kind and the plate texts, each within its limits.
#include "fuzz_support.h"

#include "udxps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    // For a file no longer than the scan limit, head and tail are the same bytes, so one comment
    // may be seen twice.
    const size_t head = std::min<size_t>(size, kEpsScanBytes);
    const size_t tail = std::min<size_t>(size, kEpsScanBytes);
    EpsBox box{};
    const int answer = EpsParseBoundingBox(data, head, data + size - tail, tail, &box);
    if (answer != 0 && answer != 1) std::abort();
    // Corners must come out ordered even when the file gives them reversed, as the "atend" seed
    // does with 9 8 -7 6.
    if (box.found && (box.left > box.right || box.bottom > box.top)) std::abort();
    const int kind = DcsKindOf(data, size);
    if (kind < 0 || kind > 3) std::abort();
    for (const char* keyword :
         {"%%CyanPlate:", "%%PlateFile: (Black) EPS #", "%%PlateFile: (Cyan) EPS Local"}) {
        char text[64];
        // Filled with a non-zero byte so that a missing terminator shows; that check has to come
        // before strchr, which relies on the terminator.
        std::memset(text, 'x', sizeof text);
        const int found = DcsPlateText(data, size, keyword, text, sizeof text);
        if (!std::memchr(text, 0, sizeof text)) std::abort();
        if (found && (std::strchr(text, '\r') || std::strchr(text, '\n') || std::strchr(text, '%')))
            std::abort();
        // The number itself is ignored; the call only has to cope with whatever text was
        // extracted.
        if (found) PsParseDecimal(text);
    }
    return 0;
}

void FuzzSeeds() {
    fuzz::Seed("eps", std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 612 792\n%%EndComments\n"));
    fuzz::Seed("atend",
               std::string("%!PS\n%%BoundingBox: (atend)\nshowpage\n%%Trailer\n%%BoundingBox: 9 8 -7 6\n"));
    fuzz::Seed("dcs1", std::string("%!PS\n%%CyanPlate: c.eps\r\n%%BlackPlate: ..\\k.eps\n"));
    // One plate number has eleven digits, too many for 32 bits, and the last comment stops right
    // after its '#'.
    fuzz::Seed("dcs2",
               std::string("%!PS\n%%PlateFile: (Black) EPS #2000 99999999999\n%%PlateFile: (Cyan) EPS #"));
    // Ends straight after the keyword, leaving the box parser no numbers to read.
    fuzz::Seed("dcs3", std::string("%%PlateFile: (Cyan) EPS Local /etc/passwd\n%%BoundingBox:"));
}
