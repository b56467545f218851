// The C run-time's printf family with the Windows size prefixes. Each conversion is parsed here,
// its argument taken with the size Windows gives it, and the host's snprintf formats that one
// argument; strings of WCHARs are turned into code page 1252 first.
#include "win32/kernel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Builds formatted text in a std::string and then hands it to a caller's buffer or stream. Format
// walks the format string, copies plain text and fills a Conversion for each percent sign, which
// Integer, Floating, Character, String or Address renders. They share one va_list by reference, so
// each must take its argument with exactly the right size or the later ones are misread. The
// public functions go through FormatText and differ only in how they deliver the text and what
// they do with null or a short buffer.
enum class Size { None, Char, Short, Long64, Pointer, LongDouble, Wide, Narrow };

// One parsed conversion. The '-' flag is kept in left, apart from the other flags, because a
// negative '*' width can set it too.
struct Conversion {
    std::string flags;
    bool left = false;
    int width = -1;     // -1: none
    int precision = -1; // -1: none
    Size size = Size::None;
    char type = 0;
};

// The zero test is needed because strchr also finds the string's terminator, which would make the
// end of the format count as a conversion.
bool IsType(char c) {
    return c != 0 && std::strchr("diouxXcCsSpneEfFgGaA", c) != nullptr;
}

// Appends one host conversion of a single argument, written "%<flags><width>.<precision><length><type>".
template <typename T> void Host(std::string& out, const Conversion& c, const char* length, T value) {
    std::string conversion = "%" + c.flags;
    if (c.left) conversion += '-';
    if (c.width >= 0) conversion += std::to_string(c.width);
    if (c.precision >= 0) conversion += "." + std::to_string(c.precision);
    conversion += length;
    conversion += c.type;
    // The first pass only measures and the second writes. The string grows by one byte for
    // snprintf's terminator, which the last resize drops. An empty result, such as "%.0d" with 0,
    // appends nothing.
    int n = std::snprintf(nullptr, 0, conversion.c_str(), value);
    if (n <= 0) return;
    size_t at = out.size();
    out.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(&out[at], static_cast<size_t>(n) + 1, conversion.c_str(), value);
    out.resize(at + static_cast<size_t>(n));
}

// Places a ready text in the field: cut by the precision, padded with blanks to the width.
void Text(std::string& out, const Conversion& c, std::string text, bool cut) {
    if (cut && c.precision >= 0 && text.size() > static_cast<size_t>(c.precision)) text.resize(c.precision);
    size_t pad = c.width > 0 && static_cast<size_t>(c.width) > text.size() ? c.width - text.size() : 0;
    if (!c.left) out.append(pad, ' ');
    out += text;
    if (c.left) out.append(pad, ' ');
}

// A count of -1 converts up to and including the terminator, which is then removed; a positive
// count converts exactly that many characters and adds no terminator.
std::string WideToAnsi(const WCHAR* text, int count) {
    int n = WideCharToMultiByte(CP_ACP, 0, text, count, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, text, count, out.data(), n, nullptr, nullptr);
    if (count < 0 && !out.empty()) out.pop_back(); // the terminator
    return out;
}

// Char and short arguments arrive promoted to int, so they are taken as int and narrowed
// afterwards: 200 with "%hhd" prints -56.
void Integer(std::string& out, Conversion c, va_list& args) {
    bool isSigned = c.type == 'd' || c.type == 'i';
    switch (c.size) {
    case Size::Char:
        if (isSigned)
            Host(out, c, "", static_cast<int>(static_cast<signed char>(va_arg(args, int))));
        else
            Host(out, c, "", static_cast<unsigned>(static_cast<unsigned char>(va_arg(args, unsigned))));
        return;
    case Size::Short:
        if (isSigned)
            Host(out, c, "", static_cast<int>(static_cast<short>(va_arg(args, int))));
        else
            Host(out, c, "", static_cast<unsigned>(static_cast<unsigned short>(va_arg(args, unsigned))));
        return;
    case Size::Long64:
    case Size::Pointer:
        if (isSigned)
            Host(out, c, "ll", static_cast<long long>(va_arg(args, long long)));
        else
            Host(out, c, "ll", static_cast<unsigned long long>(va_arg(args, unsigned long long)));
        return;
    // The plain int length is used even for 'l', since a host long can be 64 bits wide while the
    // Windows one is 32.
    default: // none, l, I32, w: 32 bits
        if (isSigned)
            Host(out, c, "", va_arg(args, int));
        else
            Host(out, c, "", va_arg(args, unsigned));
        return;
    }
}

void Floating(std::string& out, const Conversion& c, va_list& args) {
    if (c.size == Size::LongDouble)
        Host(out, c, "L", va_arg(args, long double));
    else
        Host(out, c, "", va_arg(args, double));
}

void Character(std::string& out, const Conversion& c, va_list& args) {
    // 'C' is wide unless narrowed by a prefix, while 'c' is narrow unless a prefix widens it.
    bool wide = c.type == 'C' ? c.size != Size::Narrow && c.size != Size::Short : c.size == Size::Wide;
    int value = va_arg(args, int);
    std::string text;
    if (wide) {
        WCHAR w = static_cast<WCHAR>(value);
        text = WideToAnsi(&w, 1);
    } else {
        // Assigning by count keeps a zero character as one byte of output.
        text.assign(1, static_cast<char>(value));
    }
    Text(out, c, text, false);
}

void String(std::string& out, const Conversion& c, va_list& args) {
    bool wide = c.type == 'S' ? c.size != Size::Narrow && c.size != Size::Short : c.size == Size::Wide;
    if (wide) {
        const WCHAR* text = va_arg(args, const WCHAR*);
        // The precision cuts after conversion, so it counts bytes of the converted text. It cuts
        // "(null)" as well: a precision of 3 leaves "(nu".
        Text(out, c, text ? WideToAnsi(text, -1) : std::string("(null)"), true);
        return;
    }
    const char* text = va_arg(args, const char*);
    if (!text) {
        Text(out, c, "(null)", true);
        return;
    }
    // With a precision, strnlen reads no further than that many bytes, so the array needs no
    // terminator within them.
    size_t length = c.precision >= 0 ? strnlen(text, static_cast<size_t>(c.precision)) : std::strlen(text);
    Text(out, c, std::string(text, length), false);
}

// Prints upper-case hexadecimal without "0x", zero-filled to two digits for each byte of a
// pointer: 16 digits where pointers have 8 bytes.
void Address(std::string& out, const Conversion& c, va_list& args) {
    char digits[2 * sizeof(void*) + 1];
    std::snprintf(digits, sizeof digits, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(args, void*))));
    Text(out, c, digits, false);
}

// Reads a width or precision: digits, or '*' taking an int from the arguments.
int Number(const char*& p, va_list& args, bool& fromArgs) {
    fromArgs = *p == '*';
    if (fromArgs) {
        ++p;
        return va_arg(args, int);
    }
    int n = 0;
    // Surplus digits are still consumed but no longer added, so n stays at or below 9999999 and
    // cannot overflow.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (n < 1000000) n = n * 10 + (*p - '0'); // a field wider than that is not a real one
    return n;
}

// Moves p past the size prefix, if there is one, and leaves it on the conversion letter.
Size ParseSize(const char*& p) {
    switch (*p) {
    case 'h':
        ++p;
        if (*p == 'h') return ++p, Size::Char;
        return Size::Short;
    case 'l':
        ++p;
        if (*p == 'l') return ++p, Size::Long64;
        return Size::Wide; // on integers and floats: as without it
    case 'w':
        return ++p, Size::Wide;
    case 'L':
        return ++p, Size::LongDouble;
    case 'z':
    case 't':
    case 'j':
        return ++p, Size::Pointer;
    case 'I':
        if (p[1] == '6' && p[2] == '4') return p += 3, Size::Long64;
        if (p[1] == '3' && p[2] == '2') return p += 3, Size::None;
        return ++p, Size::Pointer;
    case 'F':
    case 'N':
        // A far or near size only when a conversion letter follows; %F alone is a conversion.
        if (IsType(p[1])) ++p;
        return Size::None;
    default:
        return Size::None;
    }
}

// Advances args as it goes; a '*' takes its int before the value it applies to, in the order the
// caller passed them.
void Format(std::string& out, const char* format, va_list& args) {
    for (const char* p = format; *p;) {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            size_t n = next ? static_cast<size_t>(next - p) : std::strlen(p);
            out.append(p, n);
            p += n;
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        Conversion c;
        for (; *p && std::strchr("-+ #0", *p); ++p) {
            if (*p == '-')
                c.left = true;
            else if (c.flags.find(*p) == std::string::npos)
                c.flags += *p;
        }
        bool fromArgs = false;
        if (*p == '*' || (*p >= '0' && *p <= '9')) {
            c.width = Number(p, args, fromArgs);
            if (c.width < 0) { // a negative width from the arguments left-justifies
                c.left = true;
                // INT32_MIN has no positive counterpart in an int, so it becomes the largest width
                // instead of overflowing; -8 simply becomes 8.
                c.width = c.width == INT32_MIN ? INT32_MAX : -c.width;
            }
        }
        if (*p == '.') {
            ++p;
            c.precision = Number(p, args, fromArgs);
            // A negative precision from '*' counts as none given, whereas a bare '.' reads as 0.
            if (c.precision < 0) c.precision = fromArgs ? -1 : 0;
        }
        c.size = ParseSize(p);
        // ParseSize cannot see which conversion follows, so 'h' is reinterpreted here: before a
        // string or character letter it means narrow text, not a short integer.
        if (c.size == Size::Short && (p[0] == 's' || p[0] == 'S' || p[0] == 'c' || p[0] == 'C'))
            c.size = Size::Narrow;
        c.type = *p;
        if (!IsType(c.type)) { // not a conversion: the text stands as it is
            // An unknown letter is copied along with its prefix, so "%y" prints "%y". If the
            // format ends early there is no letter to include or step over, and p stays on the
            // terminator to end the loop.
            size_t n = c.type ? static_cast<size_t>(p + 1 - start) : static_cast<size_t>(p - start);
            out.append(start, n);
            if (c.type) ++p;
            continue;
        }
        ++p;
        switch (c.type) {
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            Integer(out, c, args);
            break;
        case 'c':
        case 'C':
            Character(out, c, args);
            break;
        case 's':
        case 'S':
            String(out, c, args);
            break;
        case 'p':
            Address(out, c, args);
            break;
        case 'n':
            // The pointer is taken to keep later arguments in step, but nothing is stored through
            // it.
            va_arg(args, void*);
            break;
        default:
            Floating(out, c, args);
            break;
        }
    }
}

std::string FormatText(const char* format, va_list args) {
    std::string out;
    va_list copy;
    // Where va_list is an array type, a parameter of that type is really a pointer and cannot bind
    // to the va_list& that Format wants; the local copy can. It also leaves the caller's list
    // where it was.
    va_copy(copy, args);
    Format(out, format, copy);
    va_end(copy);
    return out;
}

// The results are int, so a longer text reports INT32_MAX.
int Length(const std::string& text) {
    return text.size() > INT32_MAX ? INT32_MAX : static_cast<int>(text.size());
}

} // namespace

// The buffer must hold the whole text and its terminator, as no size is known here. It is written
// only after formatting has finished, so it may also be one of the arguments.
int WinVsprintf(char* buffer, const char* format, va_list args) {
    if (!format || !buffer) return -1;
    std::string text = FormatText(format, args);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return Length(text);
}

int WinSprintf(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = WinVsprintf(buffer, format, args);
    va_end(args);
    return n;
}

// Returns the full length even when the text is cut: "abcdef" with a count of 4 stores "abc" and
// returns 6. A null buffer or a zero count only measures.
int WinVsnprintf(char* buffer, size_t count, const char* format, va_list args) {
    if (!format) return -1;
    std::string text = FormatText(format, args);
    if (buffer && count > 0) {
        size_t n = std::min(text.size(), count - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return Length(text);
}

int WinSnprintf(char* buffer, size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = WinVsnprintf(buffer, count, format, args);
    va_end(args);
    return n;
}

// The result counts the text handed to the stream; carriage returns that a text-mode stream adds
// are not included. A short write gives -1.
int WinVfprintf(FILE* stream, const char* format, va_list args) {
    if (!stream || !format) return -1;
    std::string text = FormatText(format, args);
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream) != text.size()) return -1;
    return Length(text);
}

int WinFprintf(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = WinVfprintf(stream, format, args);
    va_end(args);
    return n;
}
