/*
 * Writes a frame's fields as comma-separated macro text and reads a list line back, checking its
 * numbers before it fills the result.
 */
#include "frameline.h"

#include <cstdlib>
#include <vector>

namespace pageemit {
namespace {

// An empty line gives one empty field, and empty fields are kept: "a,,b" gives three.
std::vector<std::string> SplitCommas(const char* line) {
    std::vector<std::string> fields(1);
    for (const char* p = line; *p; ++p) {
        if (*p == ',')
            fields.emplace_back();
        else
            fields.back() += *p;
    }
    return fields;
}

// Takes an optional minus and one to ten digits; "-" alone, "+5" and blanks fail.
bool IsNumber(const std::string& text) {
    size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
    return at < text.size() && text.size() - at <= 10 &&
           text.find_first_not_of("0123456789", at) == std::string::npos;
}

} // namespace

std::string FrameMacroText(const FrameLine& frame) {
    std::string tag = frame.tag, path = frame.path;
    std::erase_if(tag, [](char c) { return c == ',' || c == '\r' || c == '\n'; });
    std::erase_if(path, [](char c) { return c == '\r' || c == '\n'; });
    return tag + "," + std::to_string(frame.width) + "," + std::to_string(frame.height) + "," + path + "," +
           std::to_string(frame.kind) + "," + std::to_string(frame.filter) + "," +
           std::to_string(frame.extent) + "," + frame.mark;
}

// Checks everything before the first assignment, so on false `out` is unchanged.
bool ReadFrameLine(const char* line, FrameLine& out) {
    std::vector<std::string> f = SplitCommas(line);
    size_t n = f.size();
    if (n < 9) return false;
    // The last five fields are counted from the end, since commas in the path shift them.
    for (size_t i : {size_t{1}, size_t{2}, n - 5, n - 4, n - 3})
        if (!IsNumber(f[i])) return false;
    out.tag = f[0];
    out.width = std::atol(f[1].c_str());
    out.height = std::atol(f[2].c_str());
    out.path = f[3];
    // Rejoins a split path: in "T,5,6,a,b.txt,0,2,0,[-],RCX_1" n is 10, so field 4 is added and
    // the path is "a,b.txt".
    for (size_t i = 4; i < n - 5; ++i)
        out.path += "," + f[i];
    out.kind = static_cast<int>(std::strtol(f[n - 5].c_str(), nullptr, 10));
    out.filter = std::atol(f[n - 4].c_str());
    out.extent = static_cast<int>(std::strtol(f[n - 3].c_str(), nullptr, 10));
    out.mark = f[n - 2];
    out.name = f[n - 1];
    return true;
}

} // namespace pageemit
