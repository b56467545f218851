/*
 * Converts text between the ANSI code page and OLECHAR units for the tests; a failed conversion
 * gives an empty string.
 */
#include "ole_test.h"

namespace ole_test {

std::u16string Ole(std::string_view text) {
    std::u16string out(text.size(), u'\0');
    int got = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                  reinterpret_cast<LPWSTR>(out.data()), static_cast<int>(out.size()));
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
}

std::string Ansi(LPCOLESTR text) {
    std::string out;
    size_t n = 0;
    while (text && text[n])
        ++n;
    // Two bytes a unit leave room for a double-byte code page; the result is then cut to what was
    // written.
    out.resize(n * 2);
    int got = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(n), out.data(),
                                  static_cast<int>(out.size()), "?", nullptr);
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
}

} // namespace ole_test
