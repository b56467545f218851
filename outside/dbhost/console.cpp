// The console's encoding, through iconv and the locale's code set.
#include "console.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <clocale>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace dbhost {
namespace {

const char kCodePage[] = "CP1252";

// The locale's code set; the plain C locale's ASCII is taken as UTF-8, as terminals send.
std::string ConsoleCodeSet() {
    std::setlocale(LC_CTYPE, "");
    std::string set = nl_langinfo(CODESET);
    if (set.empty() || set == "ANSI_X3.4-1968" || set == "ASCII") return "UTF-8";
    return set;
}

// Converts all of `text`; false when a character is invalid or has no place in the target.
bool Convert(const std::string& to, const std::string& from, const std::string& text, std::string& out) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.assign(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    bool ok = iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return ok;
}

} // namespace

bool ArgumentsFromConsole(int argc, char** argv, std::vector<std::string>& args, std::string& bad) {
    const std::string set = ConsoleCodeSet();
    args.clear();
    for (int i = 1; i < argc; ++i) {
        std::string converted;
        if (!Convert(kCodePage, set, argv[i], converted)) {
            bad = argv[i];
            return false;
        }
        args.push_back(converted);
    }
    return true;
}

bool TextInCodePage(std::string& text, std::string& problem) {
    const std::string bom = "\xEF\xBB\xBF";
    bool marked = text.compare(0, bom.size(), bom) == 0;
    if (marked) text.erase(0, bom.size());
    bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string wide;
    if (ascii || (!marked && !Convert("UTF-16LE", "UTF-8", text, wide))) return true; // not UTF-8
    iconv_t cd = iconv_open(kCodePage, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return problem = "cannot convert from UTF-8", false;
    std::string out(text.size() + 1, '\0');
    char* in = text.data();
    size_t inLeft = text.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    bool ok = iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    iconv_close(cd);
    if (!ok) {
        size_t at = std::min(static_cast<size_t>(in - text.data()), text.size() - 1);
        size_t line =
            1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
        // The character as its code point: the message itself is in the code page.
        auto lead = static_cast<unsigned char>(text[at]);
        unsigned long code = lead >= 0xF0 ? lead & 0x07 : lead >= 0xE0 ? lead & 0x0F : lead & 0x1F;
        for (size_t k = at + 1; k < text.size() && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[k]) & 0x3F);
        char point[16];
        std::snprintf(point, sizeof point, "U+%04lX", code);
        problem = "line " + std::to_string(line) + " holds the character " + point +
                  ", which code page 1252 lacks (the file is UTF-8, and every character must have a place in "
                  "code page 1252)";
        return false;
    }
    out.resize(out.size() - outLeft);
    text.swap(out);
    return true;
}

ConsoleBuffer::ConsoleBuffer(std::streambuf* console) : console_(console) {
    const std::string set = ConsoleCodeSet();
    for (int c = 0; c < 256; ++c) {
        std::string byte(1, static_cast<char>(c));
        // A byte the code page leaves undefined, or one the console cannot show, shows as '?'.
        if (!Convert(set, kCodePage, byte, encoded_[c])) encoded_[c] = c < 0x80 ? byte : "?";
    }
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    char c = traits_type::to_char_type(ch);
    return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
}

std::streamsize ConsoleBuffer::xsputn(const char* text, std::streamsize count) {
    // Runs of ASCII pass as they are; each other byte as the console writes it.
    for (std::streamsize i = 0; i < count;) {
        std::streamsize run = i;
        for (uint64_t word; run + 8 <= count; run += 8) {
            std::memcpy(&word, text + run, 8);
            if (word & 0x8080808080808080ull) break;
        }
        while (run < count && static_cast<unsigned char>(text[run]) < 0x80)
            ++run;
        if (run > i && console_->sputn(text + i, run - i) != run - i) return 0;
        if (run == count) break;
        const std::string& encoded = encoded_[static_cast<unsigned char>(text[run])];
        auto n = static_cast<std::streamsize>(encoded.size());
        if (console_->sputn(encoded.data(), n) != n) return 0;
        i = run + 1;
    }
    return count;
}

int ConsoleBuffer::sync() {
    return console_->pubsync();
}

} // namespace dbhost
