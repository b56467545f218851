// Helpers of the OLE stand-in's tests.
#pragma once

#include "win32/ole.h"

#include <string>
#include <string_view>

namespace ole_test {

// OLECHAR text of an ASCII or cp1252 literal (0-terminated).
std::u16string Ole(std::string_view text);
inline LPCOLESTR P(const std::u16string& s) {
    return reinterpret_cast<LPCOLESTR>(s.c_str());
}
// cp1252 text of OLECHAR text.
std::string Ansi(LPCOLESTR text);

} // namespace ole_test
