// The lines of the library's text files (ink lists, palette texts), as their readers take them.
#pragma once

#include <cstddef>
#include <string>

// Calls `fn` with each line of `text` until it answers false: CR and LF end a line and are
// skipped, empty lines are passed over, and a line longer than `limit` characters goes on as the
// next line.
template <typename Fn> void ClrForEachLine(const std::string& text, size_t limit, Fn fn) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == '\r' || text[i] == '\n'))
            ++i;
        if (i >= text.size()) break;
        size_t start = i;
        while (i < text.size() && i - start < limit && text[i] != '\r' && text[i] != '\n')
            ++i;
        if (!fn(text.substr(start, i - start))) break;
    }
}
