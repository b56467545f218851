// The resource compiler's records: tokens from the preprocessed script, the symbol table, the
// compiled resources, and a little-endian byte writer for the layouts Windows keeps in memory.
#pragma once

#include "support/bytes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rc {

// Where a token came from, for error messages.
struct Location {
    std::string file;
    int line = 0;
};

// A compile error: "file:line: error: message". The compiler stops at the first one.
struct Error : std::runtime_error {
    Location where;
    Error(const Location& at, const std::string& message) : std::runtime_error(message), where(at) {}
};

enum class Tok { Ident, Number, String, Punct, End };

struct Token {
    Tok kind = Tok::End;
    std::string text;      // identifier or punctuation as written
    uint32_t number = 0;   // Number: its value
    bool isLong = false;   // Number: written with an L suffix (a DWORD in raw data)
    std::u32string string; // String: the characters (Unicode)
    bool wide = false;     // String: written L"..."
    Location at;
};

// #define NAME value: the value's tokens, expanded when NAME is used.
using Macros = std::map<std::string, std::vector<Token>>;

// What the macros used by one token of the script, or by one #if line, may cost: a few nested
// definitions can multiply into billions of tokens, so the compiler stops at these limits with
// an error at the line, as C preprocessors do.
class ExpansionBudget {
  public:
    // One expansion of `name` into `tokens` more tokens; throws Error past a limit.
    void Spend(const std::string& name, size_t tokens, const Location& at);

  private:
    size_t expansions_ = 0;
    size_t tokens_ = 0;
};

struct TokenStream {
    virtual ~TokenStream() = default;
    virtual const Token& Peek() = 0;
    virtual Token Next() = 0;
};

// Reads a script and the files it includes, runs the preprocessor (#include, #define, #undef,
// #if/#ifdef/#ifndef/#elif/#else/#endif), expands macros and hands out tokens. Included headers
// (.h, .hpp, .hh) contribute only their preprocessor lines.
class Source : public TokenStream {
  public:
    Source(const std::string& path, std::vector<std::string> includeDirs);
    ~Source() override;
    const Token& Peek() override;
    Token Next() override;
    // Files read so far (the script, its includes) and files named by resources, for the depfile.
    const std::vector<std::string>& Dependencies() const { return deps_; }
    void AddDependency(const std::string& path) { deps_.push_back(path); }
    // A file named in the script, found beside the current file, then in the include folders.
    std::string Resolve(const std::string& name, const Location& at);
    Macros& Defines() { return macros_; }

  private:
    struct File;
    Token Raw();
    bool Directive(File& f);
    void Fill();
    std::vector<std::unique_ptr<File>> files_;
    std::vector<std::string> dirs_;
    std::vector<std::string> deps_;
    Macros macros_;
    std::vector<Token> pending_; // expanded tokens, next first at the back
    ExpansionBudget budget_;     // spent by the expansion pending_ holds
    std::optional<Token> peeked_;
    Location lastAt_;
};

// Evaluates integer expressions over tokens: numbers, 'c', names from #define and the built-in
// Windows constants, unary - ~ !, * / % + - << >> & ^ |, parentheses. All 32-bit unsigned.
class Expr {
  public:
    explicit Expr(TokenStream& src) : src_(src) {}
    uint32_t Parse(); // a full expression
    // An expression of a style: terms joined by |, each may be "NOT term" which clears bits;
    // starting from `base`.
    uint32_t ParseStyle(uint32_t base);
    bool StartsExpression(const Token& t) const;
    static const std::map<std::string, uint32_t>& Builtins();

  private:
    uint32_t Binary(int level);
    uint32_t Unary();
    TokenStream& src_;
    int depth_ = 0; // unary operators and parentheses open around the term read now
};

// Evaluates a token list on its own (for #if).
uint32_t EvaluateTokens(const std::vector<Token>& tokens, const Macros& macros, const Location& at);

// Resources are written field by field, little-endian, through the shared writer.
using Bytes = support::ByteWriter;

// UTF-16 with a terminating 0.
inline void PutWString(Bytes& b, const std::u32string& s) {
    for (char32_t c : s)
        b.U16(static_cast<uint32_t>(c));
    b.U16(0);
}

// A type or a name: a number or upper-case text.
struct Id {
    bool numeric = true;
    uint16_t number = 0;
    std::string text;
    bool operator<(const Id& o) const; // named before numbered, as the resource directory sorts
    bool operator==(const Id& o) const {
        return numeric == o.numeric && number == o.number && text == o.text;
    }
};

struct Resource {
    Id type;
    Id name;
    uint16_t language = 0;
    std::vector<uint8_t> data;
    Location at;
};

// Compiles a whole script; throws Error.
struct Compiled {
    std::vector<Resource> resources; // sorted by type, name, language
    std::vector<std::string> dependencies;
};
Compiled CompileScript(const std::string& path, const std::vector<std::string>& includeDirs);

// Writes the C++ source for the table: `library` exports it by name, otherwise the program
// registers it at start-up.
std::string EmitSource(const Compiled& compiled, bool library);

// The cp1252 character set: a character of a script string must be one of these.
bool InCp1252(char32_t c);

} // namespace rc
