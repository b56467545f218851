/*
 * Converts text between UTF-16 units and the ANSI code page by explicit length, so terminators are
 * handled apart from the conversion: OleLength finds the end of incoming text, and AnsiToTaskOle
 * adds a 0 to what AnsiToOle gives, in a block to be freed with CoTaskMemFree.
 */
#include "olestr.h"

#include "win32/kernel.h"

#include <cstring>

namespace standin_ole {

size_t OleLength(LPCOLESTR text) {
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

std::string OleToAnsi(LPCOLESTR text, size_t count) {
    if (!text || count == 0) return {};
    std::string out(count * 2, '\0');
    int got = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(count), out.data(),
                                  static_cast<int>(out.size()), "?", nullptr);
    // A failed conversion returns 0 and so gives an empty string, not a buffer full of zeros.
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
}

std::vector<OLECHAR> AnsiToOle(std::string_view text) {
    std::vector<OLECHAR> out(text.size());
    if (text.empty()) return out;
    int got = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                  static_cast<int>(out.size()));
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
}

LPOLESTR AnsiToTaskOle(std::string_view text) {
    std::vector<OLECHAR> units = AnsiToOle(text);
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((units.size() + 1) * sizeof(OLECHAR)));
    if (!out) return nullptr;
    if (!units.empty()) std::memcpy(out, units.data(), units.size() * sizeof(OLECHAR));
    out[units.size()] = 0;
    return out;
}

} // namespace standin_ole
