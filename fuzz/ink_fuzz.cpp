// The ink file (INKS.TXT in the data folder): the table it loads, every ink's display name
// within its size, colours, and searches by name.
#include "fuzz_support.h"

#include "clrinks.h"
#include "clrmain.h"
#include "colour_setup.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput(fuzz::SetUpColour);
    fuzz::InputFileAt(std::string(fuzz::kDataFolder) + "\\INKS.TXT", data, size);
    if (!InkTableLoad()) return 0;
    const int count = InkCount();
    for (int position = 0; position < count; ++position) {
        char name[kInkDisplayNameSize + 1];
        name[kInkDisplayNameSize] = '\x5A';
        if (!InkGetNameByPosition(position, name) || name[kInkDisplayNameSize] != '\x5A' ||
            !std::memchr(name, 0, kInkDisplayNameSize))
            std::abort();
        ColorRecord spot, colour;
        InkGetSpotByPosition(position, &spot);
        InkGetColor(ClrGetS16(&spot, 0), &colour);
        // Not always found again: ink 0 has its own name, and a number defined twice names its
        // later entry.
        InkFindByName(name, 0);
    }
    char small[12];
    InkGetName(static_cast<int>(size % 1000), small, sizeof small);
    char part[] = "re";
    InkFindByName(part, 1);
    InkTableRelease();
    return 0;
}

void FuzzSeeds() {
    // The table the colour system writes when the file is missing, and the line forms it reads:
    // RGB and process (P) inks, catalogue numbers and names, comments and short lines.
    fuzz::Seed("built-in", std::string("1, 0, 0, 0 \"Black\"\r\n"));
    fuzz::Seed("forms", std::string("  ; 20 1 2 3\r\n12, 255, 0, 0 \"Red\"\r\nP 13, 0, 100, 100, 0\r\n"
                                    "14, 10, 20, 30 \"185\"\r\n15, 10, 20\r\n1000, 1, 2, 3\r\n"
                                    "16 0 128 255 \"Warm Red\"\nP17 300 50 2 1\n"));
}
