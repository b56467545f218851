// The resource compiler's reader: files, the preprocessor and the tokens.
#include "rc.h"
#include "win32/standin.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace rc {
namespace {

// True for a regular file only, so a folder that happens to have the wanted name is passed over
// and Resolve goes on to the next place.
bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Gives "." for a bare file name, so that joining with "/" still forms a valid relative path. For
// "/a.rc" it gives an empty string, and the join yields "/name", again the right folder.
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Judges by the text after the last dot, in any letter case. Raw drops the ordinary tokens of such
// files, so adding an extension here means files with it can no longer contribute resources.
bool IsHeaderName(const std::string& path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "h" || ext == "hpp" || ext == "hh" || ext == "hxx";
}

// The platform's header that stands for a system header a script may include, or "" when the
// name is none of them. Its #defines give the script the standard ids and control styles.
std::string PlatformHeader(std::string name) {
    // Lower-casing makes the match independent of case, as Windows file names are. The whole name
    // is compared, so one with a folder in front does not match.
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char*, const char*> known[] = {
        {"afxres.h", "classlib/ids.h"},
        {"commctrl.h", "win32/commctrl.h"},
    };
    for (const auto& [system, ours] : known)
        if (name == system) return std::string(SUITE_RC_PLATFORM_HEADERS) + "/" + ours;
    return "";
}

// One character of a string: UTF-8 when the bytes form a sequence, else a cp1252 byte.
char32_t DecodeChar(const std::string& s, size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    // The lead byte tells how many continuation bytes follow. -1 covers a byte that cannot start a
    // sequence, which then falls through to cp1252.
    int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra > 0 && i + extra < s.size()) {
        // The shift leaves just the payload bits of the lead byte. For C3 A9, extra is 1 and the
        // mask 0x1F, giving 3; the loop then makes (3 << 6) | 0x29 = 0xE9, which is é.
        char32_t c = b & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto n = static_cast<unsigned char>(s[i + k]);
            if ((n & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (n & 0x3F);
        }
        // A result below 0x80 means two bytes spelled an ASCII character, as C1 81 would for 'A'.
        // That is not valid UTF-8, so the lead byte is read as cp1252 instead.
        if (ok && c >= 0x80) {
            i += extra + 1;
            return c;
        }
    }
    // One byte is consumed here, even if later bytes were examined; they are decoded afresh by the
    // next call. A cp1252 é (E9) followed by "a" comes out as those two characters.
    ++i;
    return standin::Cp1252ToUnicode(b);
}

// Lexes tokens from a buffer; knows nothing of directives.
struct Lexer {
    // A reference, not a copy: the buffer must outlive the lexer and stay at the same address.
    const std::string& text;
    std::string file;
    size_t pos = 0;
    int line = 1;
    // True from a newline until the next token is read. Raw uses it to tell a directive's '#' from
    // one in the middle of a line.
    bool lineStart = true;

    // Yields '\0' past the end, so callers can look ahead without checking bounds first.
    char At(size_t k = 0) const { return pos + k < text.size() ? text[pos + k] : '\0'; }
    bool AtEnd() const { return pos >= text.size(); }

    [[noreturn]] void Fail(const std::string& message) const { throw Error({file, line}, message); }

    // Skips blanks and comments; stops before a newline when `stopAtNewline`.
    void SkipSpace(bool stopAtNewline) {
        while (!AtEnd()) {
            char c = At();
            if (c == '\n') {
                // The newline is left unread, so that repeated calls at the end of a directive
                // keep returning End, and the next ordinary skip counts the line and sets
                // lineStart.
                if (stopAtNewline) return;
                ++line;
                ++pos;
                lineStart = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos;
            } else if (c == '\\' && (At(1) == '\n' || (At(1) == '\r' && At(2) == '\n'))) {
                // A backslash before a newline joins the lines: the line count goes up, but
                // lineStart stays as it is and stopAtNewline does not apply. This is how a #define
                // continues over several lines.
                pos += At(1) == '\n' ? 2 : 3;
                ++line;
            } else if (c == '/' && At(1) == '/') {
                // Stops in front of the newline rather than eating it, so the branch above still
                // counts the line and can end a directive there.
                while (!AtEnd() && At() != '\n')
                    ++pos;
            } else if (c == '/' && At(1) == '*') {
                pos += 2;
                while (!AtEnd() && !(At() == '*' && At(1) == '/')) {
                    if (At() == '\n') ++line;
                    ++pos;
                }
                if (AtEnd()) Fail("unterminated comment");
                pos += 2;
            } else {
                return;
            }
        }
    }

    // Called with the backslash already consumed. Returns the plain value of the escape; String
    // decides whether a numeric one has to go through cp1252.
    char32_t Escape() {
        char c = At();
        ++pos;
        switch (c) {
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case 'r':
            return '\r';
        case 'a':
            return '\a';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'v':
            return '\v';
        case '\\':
            return '\\';
        case '"':
            return '"';
        case '\'':
            return '\'';
        case 'x':
        case 'X': {
            uint32_t v = 0;
            int n = 0;
            // At most four digits are taken, enough for one UTF-16 unit. In "\x00419" the escape
            // is 0x41 and the 9 is an ordinary character.
            while (std::isxdigit(static_cast<unsigned char>(At())) && n < 4) {
                char h = At();
                v = v * 16 +
                    (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
                ++pos;
                ++n;
            }
            if (n == 0) Fail("\\x without hex digits");
            return v;
        }
        default:
            if (c >= '0' && c <= '7') {
                uint32_t v = c - '0';
                // Up to two more octal digits after the first: \101 is (1 * 8 + 0) * 8 + 1 = 65.
                for (int n = 0; n < 2 && At() >= '0' && At() <= '7'; ++n, ++pos)
                    v = v * 8 + (At() - '0');
                return v;
            }
            Fail(std::string("unknown escape \\") + c);
        }
    }

    // A "..." string; `wide` strings keep \x values as UTF-16 units, narrow ones as cp1252 bytes.
    std::u32string String(bool wide) {
        std::u32string out;
        ++pos; // opening quote
        for (;;) {
            if (AtEnd() || At() == '\n') Fail("unterminated string");
            char c = At();
            if (c == '"') {
                if (At(1) == '"') { // "" stands for one quote
                    out.push_back('"');
                    pos += 2;
                    continue;
                }
                ++pos;
                return out;
            }
            if (c == '\\') {
                ++pos;
                // The escape letter is kept because Escape moves past it, and the test below must
                // tell numeric escapes from ones like \n.
                char e = At();
                char32_t v = Escape();
                // In a narrow string "\x80" is the cp1252 byte for the euro sign and becomes
                // U+20AC; in L"\x80" it stays 0x80. Values of 0x100 and above cannot be a single
                // byte and are kept as they are.
                if (!wide && (e == 'x' || e == 'X' || (e >= '0' && e <= '7')) && v < 0x100)
                    v = standin::Cp1252ToUnicode(static_cast<unsigned char>(v));
                out.push_back(v);
                continue;
            }
            out.push_back(DecodeChar(text, pos));
        }
    }

    // The next token, or End at the end of the buffer (or of the line, with stopAtNewline).
    Token Next(bool stopAtNewline) {
        SkipSpace(stopAtNewline);
        Token t;
        // Taken after the skip, so that the location is the line of the token itself and not of
        // the blanks or comments before it.
        t.at = {file, line};
        if (AtEnd() || (stopAtNewline && At() == '\n')) return t;
        lineStart = false;
        char c = At();
        // Has to come before the identifier test, which would otherwise take the L as a name and
        // leave a narrow string behind it.
        if ((c == 'L' || c == 'l') && At(1) == '"') {
            ++pos;
            t.kind = Tok::String;
            t.wide = true;
            t.string = String(true);
            return t;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = pos;
            while (std::isalnum(static_cast<unsigned char>(At())) || At() == '_')
                ++pos;
            t.kind = Tok::Ident;
            t.text = text.substr(start, pos - start);
            return t;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t start = pos;
            // Takes the whole run of letters and digits, so "12ab" is reported as one bad number
            // instead of splitting into 12 and a name.
            while (std::isalnum(static_cast<unsigned char>(At())))
                ++pos;
            std::string n = text.substr(start, pos - start);
            t.kind = Tok::Number;
            t.text = n;
            // Suffixes are removed first because strtoull would stop at them and the check for
            // leftover characters would fail. "0x10UL" becomes "0x10" with isLong set.
            while (!n.empty() && std::strchr("lLuU", n.back())) {
                if (n.back() == 'l' || n.back() == 'L') t.isLong = true;
                n.pop_back();
            }
            char* end = nullptr;
            // Base 0 follows the C prefixes: 0x10 is 16 and 010 is 8. A value too large even for
            // 64 bits comes back as the maximum, so the 32-bit check below catches it too.
            unsigned long long v = std::strtoull(n.c_str(), &end, 0);
            if (n.empty() || *end != '\0') Fail("bad number '" + t.text + "'");
            if (v > 0xFFFFFFFFull) Fail("number '" + t.text + "' does not fit in 32 bits");
            t.number = static_cast<uint32_t>(v);
            return t;
        }
        if (c == '"') {
            t.kind = Tok::String;
            t.string = String(false);
            return t;
        }
        if (c == '\'') {
            ++pos;
            // The value of an escape is used directly, without the cp1252 step of narrow strings:
            // '\x80' is 0x80.
            char32_t v = At() == '\\' ? (++pos, Escape()) : DecodeChar(text, pos);
            if (At() != '\'') Fail("bad character constant");
            ++pos;
            t.kind = Tok::Number;
            t.number = v;
            t.text = "'";
            return t;
        }
        static const char* twos[] = {"<<", ">>", "&&", "||", "==", "!=", "<=", ">="};
        t.kind = Tok::Punct;
        // Pairs are tried before single characters; otherwise "<<" would arrive as two "<" tokens.
        for (const char* two : twos) {
            if (c == two[0] && At(1) == two[1]) {
                t.text = two;
                pos += 2;
                return t;
            }
        }
        t.text = std::string(1, c);
        ++pos;
        return t;
    }
};

// The state of one open #if. Regions inside a skipped one get an entry as well, so that each
// #endif closes its own #if; their outerActive is false, which keeps all their branches off.
struct Cond {
    bool active;      // lines here count
    bool taken;       // a branch of this #if has been taken
    bool outerActive; // the enclosing region counts
    int line;         // where the #if was
};

} // namespace

// One open file. The lexer refers to `text` in the same object, so a File must not be moved or
// copied; holding it by unique_ptr keeps its address fixed while files_ grows.
struct Source::File {
    std::string path;
    std::string text;
    std::unique_ptr<Lexer> lex;
    bool header = false;
    bool platform = false; // one of ours standing for a system header
    std::vector<Cond> conds;
    bool Active() const { return conds.empty() || conds.back().active; }
};

Source::Source(const std::string& path, std::vector<std::string> includeDirs)
    : dirs_(std::move(includeDirs)) {
    auto f = std::make_unique<File>();
    f->path = path;
    // Gives End a usable location when the script has no tokens at all.
    lastAt_ = {path, 1};
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error({path, 0}, "cannot open the script");
    std::stringstream ss;
    ss << in.rdbuf();
    f->text = ss.str();
    f->lex = std::make_unique<Lexer>(Lexer{f->text, path});
    deps_.push_back(path);
    files_.push_back(std::move(f));
}

Source::~Source() = default;

// Tries the folders in order and returns the first hit. With at.file "res/app.rc", the name
// "icons\a.ico" is first looked for as "res/icons/a.ico". An absolute path is checked alone, and a
// miss throws Error at `at`.
std::string Source::Resolve(const std::string& name, const Location& at) {
    if (!name.empty() && name[0] == '/') {
        if (FileExists(name)) return name;
        throw Error(at, "cannot find '" + name + "'");
    }
    std::string rel = name;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    std::vector<std::string> dirs;
    // Beside the file that names it, then the include folders.
    if (!at.file.empty()) dirs.push_back(FolderOf(at.file));
    dirs.insert(dirs.end(), dirs_.begin(), dirs_.end());
    for (const std::string& d : dirs) {
        std::string p = d + "/" + rel;
        if (FileExists(p)) return p;
    }
    throw Error(at, "cannot find '" + name + "'");
}

// Handles one directive line at the lexer's position ('#' next); false when the file is done.
bool Source::Directive(File& f) {
    Lexer& lx = *f.lex;
    ++lx.pos; // '#'
    Token name = lx.Next(true);
    std::vector<Token> rest;
    bool functionLike = false;
    if (name.kind == Tok::Ident && name.text == "define") {
        Token macro = lx.Next(true);
        if (macro.kind != Tok::Ident) lx.Fail("#define without a name");
        // Only a parenthesis touching the name counts: "#define A (1)" is an ordinary macro, while
        // "#define A(x)" is read to the end of the line and not recorded.
        functionLike = lx.At() == '(';
        for (Token t = lx.Next(true); t.kind != Tok::End; t = lx.Next(true))
            rest.push_back(t);
        if (f.Active() && !functionLike) macros_[macro.text] = rest;
        return true;
    }
    for (Token t = lx.Next(true); t.kind != Tok::End; t = lx.Next(true))
        rest.push_back(t);
    const std::string& d = name.text;
    bool active = f.Active();
    if (d == "ifdef" || d == "ifndef") {
        bool defined = !rest.empty() && macros_.count(rest[0].text);
        bool on = active && (d == "ifdef" ? defined : !defined);
        f.conds.push_back({on, on, active, name.at.line});
    } else if (d == "if") {
        // The && keeps a condition in a skipped region from being evaluated, so an expression
        // there cannot raise an error.
        bool on = active && EvaluateTokens(rest, macros_, name.at) != 0;
        f.conds.push_back({on, on, active, name.at.line});
    } else if (d == "elif") {
        if (f.conds.empty()) lx.Fail("#elif without #if");
        Cond& c = f.conds.back();
        // Not evaluated once a branch was taken. For #if 0, #elif 1, #else: the #if leaves taken
        // false, the #elif turns active and taken on, and the #else then finds taken set and stays
        // off.
        bool on = c.outerActive && !c.taken && EvaluateTokens(rest, macros_, name.at) != 0;
        c.active = on;
        c.taken = c.taken || on;
    } else if (d == "else") {
        if (f.conds.empty()) lx.Fail("#else without #if");
        Cond& c = f.conds.back();
        // Must be worked out before taken is set on the next line, or no #else would ever be
        // active.
        c.active = c.outerActive && !c.taken;
        c.taken = true;
    } else if (d == "endif") {
        if (f.conds.empty()) lx.Fail("#endif without #if");
        f.conds.pop_back();
    } else if (!active) {
        // other directives of a skipped region do not count
    } else if (d == "undef") {
        if (!rest.empty()) macros_.erase(rest[0].text);
    } else if (d == "include" && f.platform) {
        // What a platform header includes is C++ or built in already.
    } else if (d == "include") {
        std::string path;
        if (!rest.empty() && rest[0].kind == Tok::String) {
            std::string target;
            for (char32_t c : rest[0].string)
                target.push_back(static_cast<char>(c));
            path = PlatformHeader(target);
            // A script's own file of that name comes first.
            try {
                path = Resolve(target, name.at);
            } catch (const Error&) {
                // Without a platform header to fall back on, the failed lookup is the user's error
                // and goes on up. Otherwise `path` still holds the platform header, since the
                // assignment never happened.
                if (path.empty()) throw;
            }
        } else if (!rest.empty() && rest[0].text == "<") {
            // <...> names a system header: ours where the platform has one, else nothing.
            std::string target;
            // The name arrives split into tokens: commctrl, "." and h are joined again into
            // "commctrl.h".
            for (size_t i = 1; i < rest.size() && rest[i].text != ">"; ++i)
                target += rest[i].text;
            path = PlatformHeader(target);
        }
        if (!path.empty()) {
            auto inc = std::make_unique<File>();
            inc->path = path;
            std::ifstream in(path, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            inc->text = ss.str();
            inc->lex = std::make_unique<Lexer>(Lexer{inc->text, path});
            inc->header = IsHeaderName(path);
            inc->platform = path.rfind(SUITE_RC_PLATFORM_HEADERS, 0) == 0;
            deps_.push_back(path);
            // The script itself is one of these, so up to 32 includes can be open below it. This
            // ends a file that includes itself.
            if (files_.size() > 32) lx.Fail("#include nested too deeply");
            files_.push_back(std::move(inc));
        }
    } else if (d == "error") {
        lx.Fail("#error");
    } else if (d == "pragma" || d == "line" || d.empty()) {
    } else if (!f.header) {
        lx.Fail("unknown directive #" + d);
    }
    return true;
}

// Hands out the next token that counts, before macro expansion, running directives as it meets
// them. When an included file ends it is popped, and reading resumes after the #include in the
// file below. Once files_ is empty, each call returns End.
Token Source::Raw() {
    while (!files_.empty()) {
        File& f = *files_.back();
        Lexer& lx = *f.lex;
        lx.SkipSpace(false);
        if (lx.AtEnd()) {
            // Conditions belong to their file: an #if may not be closed by an #endif in the file
            // that included it. The innermost open #if is the one reported.
            if (!f.conds.empty()) throw Error({f.path, f.conds.back().line}, "#if without #endif");
            files_.pop_back();
            continue;
        }
        if (lx.lineStart && lx.At() == '#') {
            Directive(f);
            continue;
        }
        Token t = lx.Next(false);
        // Directives were already handled above, so a header still defines its macros although its
        // other tokens are dropped.
        if (f.header || !f.Active()) continue;
        lastAt_ = t.at;
        return t;
    }
    Token end;
    end.at = lastAt_; // an error at the end points at the last token
    return end;
}

void ExpansionBudget::Spend(const std::string& name, size_t tokens, const Location& at) {
    constexpr size_t kMostExpansions = 10000;
    constexpr size_t kMostTokens = 100000;
    // "#define A A" puts back one token each time, so the token limit would be slow to act; the
    // 10001st expansion stops it here.
    if (++expansions_ > kMostExpansions) throw Error(at, "macro '" + name + "' expands without end");
    tokens_ += tokens;
    if (tokens_ > kMostTokens) throw Error(at, "macro '" + name + "' expands to too many tokens");
}

// Makes sure peeked_ holds a fully expanded token. Expansions are read again from pending_, so
// macros within macros are replaced too, using the definitions in force at that moment. Reading
// ahead may run directives that follow the current line.
void Source::Fill() {
    if (peeked_) return;
    for (;;) {
        Token t;
        if (!pending_.empty()) {
            t = pending_.back();
            pending_.pop_back();
        } else {
            // Reset only when pending_ is empty, so that nested expansions of one script token
            // share a budget while a long script with many macros never runs out.
            budget_ = ExpansionBudget(); // what one token of the script may expand to
            t = Raw();
        }
        auto it = t.kind == Tok::Ident ? macros_.find(t.text) : macros_.end();
        if (it == macros_.end()) {
            peeked_ = t;
            return;
        }
        budget_.Spend(t.text, it->second.size(), t.at);
        // Pushed in reverse because pending_ is taken from the back: for "A | B" the pushes are B,
        // |, A, and A comes out first. A macro with no tokens pushes nothing and simply vanishes.
        for (auto r = it->second.rbegin(); r != it->second.rend(); ++r) {
            Token copy = *r;
            // Errors then point at the place of use, not at the #define.
            copy.at = t.at;
            pending_.push_back(copy);
        }
    }
}

// The reference stays valid until Next, which empties peeked_.
const Token& Source::Peek() {
    Fill();
    return *peeked_;
}

Token Source::Next() {
    Fill();
    Token t = std::move(*peeked_);
    peeked_.reset();
    return t;
}

} // namespace rc
