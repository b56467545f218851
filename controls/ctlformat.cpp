/*
 * Copies a format text and puts the next ready-made string in place of each conversion, ignoring
 * its flags and width.
 */
#include "ctlformat.h"

#include <cctype>
#include <cstring>

std::string FormatFields(const char* format, std::initializer_list<std::string> args) {
    std::string out;
    auto next = args.begin();
    for (const char* p = format ? format : ""; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        // Flags, width, precision and length, then the conversion letter.
        const char* q = p + 1;
        // In "%-08lx" this skips "-08", the next loop skips "l", and q stops on "x".
        while (*q && (std::strchr("-+ #0.", *q) || std::isdigit(static_cast<unsigned char>(*q))))
            ++q;
        while (*q && std::strchr("hlLqjzt", *q))
            ++q;
        if (!*q) break;
        // With the arguments used up, a conversion adds nothing.
        if (next != args.end()) out += *next++;
        p = q;
    }
    return out;
}
