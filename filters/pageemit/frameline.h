// The frames list's lines: the CREATEFRAME macro text ("tag,width,height,path,kind,filter,
// extent,mark"), a comma and the frame's name. Fields are split at commas; a path may hold
// commas of its own and is read from both ends, so only the tag must be free of them.
#pragma once

#include <string>

namespace pageemit {

struct FrameLine {
    std::string tag, path, mark, name;
    long width = 0, height = 0, filter = 0;
    int kind = 0, extent = 0;
};

// The CREATEFRAME macro's text of a frame, without braces and keyword. Commas in the tag and
// line ends in the tag and path are left out (no file name holds a line end).
std::string FrameMacroText(const FrameLine& frame);

// False when the line has fewer than nine fields or a number field that is not a number.
bool ReadFrameLine(const char* line, FrameLine& out);

} // namespace pageemit
