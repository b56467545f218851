// Text helpers the stand-in's components share.
#pragma once

#include <string>

namespace standin {

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t c);

} // namespace standin
