// Integer expressions of resource scripts and of #if lines.
#include "rc.h"

namespace rc {
namespace {

// The binary operators by level, loosest first.
const std::vector<std::vector<std::string>> kLevels = {
    {"||"},       {"&&"},     {"|"},          {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="},
    {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
// The level just above '|': a term of a style expression.
constexpr int kAboveOr = 3;

// Both operands are already computed, so || and && do not short-circuit: 0 && 1 / 0 still throws.
// Sums and products wrap modulo 2^32, while comparisons are signed, so 0xFFFFFFFF < 1 is true.
uint32_t Apply(const std::string& op, uint32_t a, uint32_t b, const Location& at) {
    if (op == "||") return (a || b) ? 1 : 0;
    if (op == "&&") return (a && b) ? 1 : 0;
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    auto sa = static_cast<int32_t>(a), sb = static_cast<int32_t>(b);
    if (op == "<") return sa < sb;
    if (op == ">") return sa > sb;
    if (op == "<=") return sa <= sb;
    if (op == ">=") return sa >= sb;
    if (op == "|") return a | b;
    if (op == "^") return a ^ b;
    if (op == "&") return a & b;
    // C++ leaves shifts by 32 or more undefined for this type, so they give 0 here; a negative
    // count is a large unsigned one and gives 0 too.
    if (op == "<<") return b >= 32 ? 0 : a << b;
    if (op == ">>") return b >= 32 ? 0 : a >> b;
    if (op == "+") return a + b;
    if (op == "-") return a - b;
    if (op == "*") return a * b;
    if (b == 0) throw Error(at, "division by zero");
    // Signed, as C evaluates ints: -4 / 2 is -2.
    if (sb == -1) return op == "/" ? 0u - a : 0u;
    // A divisor of -1 has been handled above, because the lowest int32_t divided by -1 overflows.
    return static_cast<uint32_t>(op == "/" ? sa / sb : sa % sb);
}

bool IsOp(const Token& t, const std::string& op) {
    return t.kind == Tok::Punct && t.text == op;
}

// A token list as a stream, for #if.
struct ListStream : TokenStream {
    std::vector<Token> tokens;
    size_t at = 0;
    // Returned again and again once the tokens run out, without moving at, so a parser may look
    // past the end freely.
    Token end;
    const Token& Peek() override { return at < tokens.size() ? tokens[at] : end; }
    Token Next() override { return at < tokens.size() ? tokens[at++] : end; }
};

// Appends the expanded tokens to out, macro bodies included. A macro that names itself is not left
// alone but expanded again until the depth limit throws.
void Expand(const std::vector<Token>& in, const Macros& macros, std::vector<Token>& out, int depth,
            const Location& at, ExpansionBudget& budget) {
    if (depth > 64) throw Error(at, "macro expands without end");
    for (size_t i = 0; i < in.size(); ++i) {
        const Token& t = in[i];
        // Handled before the macro lookup, so the name being tested is not itself replaced.
        if (t.kind == Tok::Ident && t.text == "defined") {
            size_t j = i + 1;
            bool paren = j < in.size() && IsOp(in[j], "(");
            if (paren) ++j;
            if (j >= in.size() || in[j].kind != Tok::Ident) throw Error(at, "defined without a name");
            Token n;
            n.kind = Tok::Number;
            n.number = macros.count(in[j].text) ? 1 : 0;
            n.at = t.at;
            out.push_back(n);
            // Leaves i on the last token used. For defined ( X ) starting at 0, j is 2 and i
            // becomes 3, so the loop goes on at 4.
            i = j + (paren ? 1 : 0);
            continue;
        }
        auto it = t.kind == Tok::Ident ? macros.find(t.text) : macros.end();
        if (it != macros.end()) {
            // Depth alone does not bound the work: names that each hold the next one twice double
            // the output at every level.
            budget.Spend(it->first, it->second.size(), at);
            Expand(it->second, macros, out, depth + 1, at, budget);
        } else {
            out.push_back(t);
        }
    }
}

} // namespace

bool Expr::StartsExpression(const Token& t) const {
    if (t.kind == Tok::Number) return true;
    if (t.kind == Tok::Ident) return Builtins().count(t.text) > 0;
    return t.kind == Tok::Punct &&
           (t.text == "(" || t.text == "-" || t.text == "~" || t.text == "!" || t.text == "+");
}

uint32_t Expr::Parse() {
    return Binary(0);
}

// Reads operands from the next tighter level and folds them in a loop, which makes operators group
// to the left: 10 - 4 - 3 is 6 - 3, not 10 - 1.
uint32_t Expr::Binary(int level) {
    if (level == static_cast<int>(kLevels.size())) return Unary();
    uint32_t v = Binary(level + 1);
    for (;;) {
        const Token& t = src_.Peek();
        const std::string* op = nullptr;
        for (const std::string& o : kLevels[level])
            if (IsOp(t, o)) op = &o;
        if (!op) return v;
        // Location and name are copied before Next, since t refers to a token the stream owns and
        // may not outlast the step.
        Location at = t.at;
        std::string name = *op;
        src_.Next();
        v = Apply(name, v, Binary(level + 1), at);
    }
}

uint32_t Expr::Unary() {
    Token t = src_.Next();
    // Each unary operator and parenthesis is a level of calls: a damaged script (or a macro
    // that holds itself inside an open parenthesis) must not run the compiler out of stack.
    constexpr int kMostNesting = 256;
    // The destructor lowers the depth on every way out, including a throw, so the count matches
    // the calls still open.
    struct Level {
        int& depth;
        ~Level() { --depth; }
    } level{++depth_};
    if (depth_ > kMostNesting) throw Error(t.at, "expression nested too deeply");
    if (t.kind == Tok::Number) return t.number;
    if (t.kind == Tok::Ident) {
        auto it = Builtins().find(t.text);
        if (it == Builtins().end()) throw Error(t.at, "undefined name '" + t.text + "'");
        return it->second;
    }
    if (IsOp(t, "-")) return 0u - Unary();
    if (IsOp(t, "+")) return Unary();
    if (IsOp(t, "~")) return ~Unary();
    if (IsOp(t, "!")) return Unary() == 0 ? 1 : 0;
    if (IsOp(t, "(")) {
        // Starts again at the loosest level, so a | inside parentheses belongs to this operand
        // even within a style term.
        uint32_t v = Parse();
        Token close = src_.Next();
        if (!IsOp(close, ")")) throw Error(close.at, "')' expected");
        return v;
    }
    if (t.kind == Tok::End) throw Error(t.at, "unexpected end of file in an expression");
    throw Error(t.at,
                "number expected, found '" + (t.kind == Tok::String ? std::string("\"...\"") : t.text) + "'");
}

// Applies the terms from left to right onto base, NOT clearing bits and the others setting them.
// With base 0x50000000, NOT 0x10000000 | 1 gives 0x40000001. Terms are read above the level of |,
// which leaves each | for this loop to consume.
uint32_t Expr::ParseStyle(uint32_t base) {
    uint32_t value = base;
    for (;;) {
        const Token& t = src_.Peek();
        if (t.kind == Tok::Ident && t.text == "NOT") {
            src_.Next();
            value &= ~Binary(kAboveOr);
        } else {
            value |= Binary(kAboveOr);
        }
        if (!IsOp(src_.Peek(), "|")) return value;
        src_.Next();
    }
}

uint32_t EvaluateTokens(const std::vector<Token>& tokens, const Macros& macros, const Location& at) {
    ListStream s;
    ExpansionBudget budget;
    Expand(tokens, macros, s.tokens, 0, at, budget);
    s.end.at = at;
    // Names left after expansion count as 0, as the C preprocessor has it, unless built in.
    for (Token& t : s.tokens) {
        // Built-in names stay as they are, because Unary looks up their values.
        if (t.kind == Tok::Ident && !Expr::Builtins().count(t.text)) {
            t.kind = Tok::Number;
            t.number = 0;
        }
    }
    Expr e(s);
    uint32_t v = e.Parse();
    // Parse stops at the first token that cannot continue the expression, so leftovers such as the
    // 2 in "1 2" are caught here.
    if (s.Peek().kind != Tok::End) throw Error(at, "unexpected '" + s.Peek().text + "' in #if");
    return v;
}

} // namespace rc
