// Text helpers of the OLE stand-in: OLECHAR (UTF-16) text to and from the system's code page 1252,
// and text values of the classes root.
#pragma once

#include "win32/ole_base.h"

#include <string>
#include <string_view>
#include <vector>

namespace standin_ole {

// The length of a 0-terminated OLECHAR text; 0 for null.
size_t OleLength(LPCOLESTR text);
// cp1252 text of `count` units (a character without a cp1252 form becomes '?').
std::string OleToAnsi(LPCOLESTR text, size_t count);
inline std::string OleToAnsi(LPCOLESTR text) {
    return OleToAnsi(text, OleLength(text));
}
// UTF-16 units of cp1252 text, without a terminating 0.
std::vector<OLECHAR> AnsiToOle(std::string_view text);
// The same in task memory, 0-terminated; null when out of memory.
LPOLESTR AnsiToTaskOle(std::string_view text);

// The default value of HKEY_CLASSES_ROOT\<path>, as text; false when missing or empty.
bool ReadClassesText(const std::string& path, std::string* value);

} // namespace standin_ole
