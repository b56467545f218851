// pageemit's frames list lines as the list file holds them (up to 511 bytes, no line end): a line
// read is written again and reads back the same; and a frame whose tag and path are taken from
// the input reads back with its path whole and only its tag's commas gone.
#include "fuzz_support.h"

#include "frameline.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

bool Same(const pageemit::FrameLine& a, const pageemit::FrameLine& b) {
    return a.tag == b.tag && a.path == b.path && a.mark == b.mark && a.name == b.name && a.width == b.width &&
           a.height == b.height && a.filter == b.filter && a.kind == b.kind && a.extent == b.extent;
}

std::string Clean(std::string text) {
    std::erase_if(text, [](char c) { return c == '\0' || c == '\r' || c == '\n'; });
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    std::string line = Clean(std::string(reinterpret_cast<const char*>(data), std::min<size_t>(size, 511)));
    pageemit::FrameLine read;
    if (pageemit::ReadFrameLine(line.c_str(), read)) {
        pageemit::FrameLine again;
        std::string written = pageemit::FrameMacroText(read) + "," + read.name;
        if (!pageemit::ReadFrameLine(written.c_str(), again) || !Same(read, again)) std::abort();
    }
    // The input split at its first byte 1: the tag before, the path after.
    size_t cut = line.find('\x01');
    pageemit::FrameLine frame;
    frame.tag = cut == std::string::npos ? std::string() : line.substr(0, cut);
    frame.path = cut == std::string::npos ? line : line.substr(cut + 1);
    frame.width = static_cast<long>(size);
    frame.height = -7;
    frame.kind = 2;
    frame.filter = 101;
    frame.extent = 1;
    frame.mark = "[v]";
    frame.name = "RCX_" + std::to_string(size);
    std::string written = pageemit::FrameMacroText(frame) + "," + frame.name;
    pageemit::FrameLine back;
    std::erase(frame.tag, ',');
    if (!pageemit::ReadFrameLine(written.c_str(), back) || !Same(frame, back)) std::abort();
    return 0;
}

void FuzzSeeds() {
    fuzz::Seed("plain", std::string("Side,100,50,C:\\text\\notes.txt,0,51,0,[-],RCX_1"));
    fuzz::Seed("commas", std::string(",0,0,C:\\pic\\a,1,2,0,[v].bmp,2,7,0,[^],RCX_2"));
    fuzz::Seed("split", std::string("Side, wide\x01"
                                    "C:\\My, files\\notes.txt"));
}
