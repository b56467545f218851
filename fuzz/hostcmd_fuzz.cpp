// The album host's command line: a line is taken only with both quoted names within the host's
// buffer, and what is taken is the text between the first four quotes.
#include "fuzz_support.h"

#include "hostcmd.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.substr(0, line.find('\0'));
    HostCommandLine parsed;
    if (!ParseHostCommandLine(line.c_str(), &parsed)) return 0;
    if (parsed.filePath.size() >= kHostPathLimit || parsed.title.size() >= kHostPathLimit) std::abort();
    if (reinterpret_cast<uintptr_t>(parsed.hostWindow) > 0xFFFF) std::abort();
    size_t open = line.find('"');
    if (open == std::string::npos || line.compare(open + 1, parsed.filePath.size(), parsed.filePath) != 0)
        std::abort();
    if (parsed.filePath.find('"') != std::string::npos || parsed.title.find('"') != std::string::npos)
        std::abort();
    return 0;
}

void FuzzSeeds() {
    fuzz::Seed("host", "4660 1 0 \"C:\\zelta\\album\\landscape.kvx\" \"Landscape\"");
    fuzz::Seed("blanks", "74565 0 7 \"C:\\my album\\a picture.kvx\" \"\"");
    fuzz::Seed("one-name", "12 1 0 \"a.kvx\"");
    fuzz::Seed("long", "12 1 0 \"" + std::string(300, 'a') + "\" \"t\"");
}
