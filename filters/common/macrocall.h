// FltProcessMacro, alike in both filters: the run becomes current, the macro text is copied into
// the filter's own buffer (cut to its size) and the keyword's handler runs with its template.
#pragma once

#include "strblock.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// `Context` has a template block `templates`; every handler is
// int32_t (Context&, const char* text, const char* templ, const char** result).
template <size_t TextSize, class Context, class Handler, size_t Count>
int32_t ProcessMacro(Context* c, Context*& current, const Handler (&handlers)[Count], int32_t index,
                     const char* text, int32_t length, const char** result) {
    static char macroText[TextSize + 1];
    static const char* ignored;
    if (!result) result = &ignored;
    *result = "";
    if (!c) return 0;
    current = c;
    size_t n = length > 0 && text ? static_cast<size_t>(length) : 0;
    if (n > TextSize) n = TextSize;
    if (n) std::memcpy(macroText, text, n);
    macroText[n] = 0;
    if (index < 0 || static_cast<size_t>(index) >= Count) return 0;
    const char* templ = StringBlockAt(c->templates, static_cast<uint16_t>(index));
    return handlers[index](*c, macroText, templ, result);
}
