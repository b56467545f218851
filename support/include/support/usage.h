// Every program answers --help (or -h) as its first argument with its usage on standard output
// and a successful end, before it does anything else: no data root, registry or file is touched.
#pragma once

#include <cstdio>
#include <cstring>

namespace support {

// True, having written `usage`, when the first argument asks for help.
inline bool AnswerHelp(int argc, char** argv, const char* usage) {
    if (argc < 2 || (std::strcmp(argv[1], "--help") != 0 && std::strcmp(argv[1], "-h") != 0)) return false;
    std::fputs(usage, stdout);
    return true;
}

} // namespace support
