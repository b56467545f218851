// Settings texts as the profile functions hand them back: decoding never fails, and whatever a
// text decodes to is stored again in a form that decodes to the same bytes.
#include "fuzz_support.h"

#include "text/inifile.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string stored(reinterpret_cast<const char*>(data), size);
    std::string value = IniFile::Decode(stored);
    if (IniFile::Decode(IniFile::Encode(value)) != value) std::abort();
    // The raw bytes as a value round-trip as well.
    if (IniFile::Decode(IniFile::Encode(stored)) != stored) std::abort();
    return 0;
}

void FuzzSeeds() {
    fuzz::Seed("escapes", IniFile::Encode(std::string("Tab\t lead \"q\" A\x01"
                                                      "1 price$\0",
                                                      25)));
    fuzz::Seed("guarded", IniFile::Encode(std::string("cost$\0", 6)));
    fuzz::Seed("list", std::string("a,b~,c,&#34;d&#0$"));
}
