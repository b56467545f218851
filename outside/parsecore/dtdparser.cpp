#include "dtdparser.h"

#include "cp1252.h"
#include "io/tokens.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {

// Names fold ASCII letters only (the C library's table would be asked for every unit).
constexpr int UpperAscii(int c) {
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

constexpr uint16_t kTokValueId = kTokValueCdata + 11; // the declared value ID

// Eight units a turn (four for a short name), the last turn taken back to end at the end: a
// unit folded twice comes out the same.
void UpperInPlace(std::u16string& name) {
    using Units8 = uint16_t __attribute__((vector_size(16)));
    using Units4 = uint16_t __attribute__((vector_size(8)));
    auto fold = [&name](size_t i, auto block) {
        std::memcpy(&block, name.data() + i, sizeof block);
        decltype(block) lower = (block >= 'a') & (block <= 'z'); // all ones at a small letter
        block -= lower & ('a' - 'A');
        std::memcpy(name.data() + i, &block, sizeof block);
    };
    size_t n = name.size();
    if (n >= 8) {
        for (size_t i = 0; i + 8 <= n; i += 8)
            fold(i, Units8{});
        if (n % 8) fold(n - 8, Units8{});
    } else if (n >= 4) {
        fold(0, Units4{});
        fold(n - 4, Units4{});
    } else {
        for (char16_t& c : name)
            c = static_cast<char16_t>(UpperAscii(c));
    }
}

// A name read in place is the keyword (upper case ASCII) when they are equal without case.
bool IsKeyword(std::u16string_view name, std::u16string_view keyword) {
    if (name.size() != keyword.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (UpperAscii(name[i]) != keyword[i]) return false;
    return true;
}

// A keyword written out: its length is known where it is written, not counted at each call.
template <size_t N> bool IsKeyword(std::u16string_view name, const char16_t (&keyword)[N]) {
    return IsKeyword(name, std::u16string_view(keyword, N - 1));
}

bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::u16string Widen(const char* text) {
    std::u16string s;
    while (*text)
        s += static_cast<char16_t>(static_cast<unsigned char>(*text++));
    return s;
}

bool IsLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string Upper8(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The SGML declaration as parameters: literals (quotes kept in front), numbers and names;
// comments left out.
std::vector<std::string> DeclarationTokens(const std::string& text) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (text.compare(i, 2, "--") == 0) {
            size_t end = text.find("--", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
        } else if (c == '"' || c == '\'') {
            size_t end = text.find(c, i + 1);
            if (end == std::string::npos) end = text.size();
            tokens.push_back(text.substr(i, end - i));
            i = end + 1;
        } else if (IsSpace(static_cast<unsigned char>(c)) || c == '<' || c == '>' || c == '!' || c == '[' ||
                   c == ']') {
            ++i;
        } else {
            size_t start = i;
            while (i < text.size() && !IsSpace(static_cast<unsigned char>(text[i])) && text[i] != '"' &&
                   text[i] != '\'' && text[i] != '>' && text.compare(i, 2, "--") != 0)
                ++i;
            tokens.push_back(text.substr(start, i - start));
        }
    }
    return tokens;
}

// A literal's characters (after its quote); character references by number are taken too.
std::u16string LiteralChars(const std::string& literal) {
    std::u16string chars;
    for (size_t i = 1; i < literal.size(); ++i) {
        if (literal.compare(i, 2, "&#") == 0 && i + 2 < literal.size() &&
            std::isdigit(static_cast<unsigned char>(literal[i + 2]))) {
            unsigned long value = 0;
            size_t j = i + 2;
            while (j < literal.size() && std::isdigit(static_cast<unsigned char>(literal[j])) &&
                   value <= 0xFFFF)
                value = value * 10 + static_cast<unsigned long>(literal[j++] - '0');
            if (j < literal.size() && literal[j] == ';') ++j;
            if (value > 0 && value <= 0xFFFF) chars += static_cast<char16_t>(value);
            i = j - 1;
        } else {
            chars += static_cast<char16_t>(Cp1252Unit(static_cast<unsigned char>(literal[i])));
        }
    }
    return chars;
}

} // namespace

void DtdSyntax::Apply(const std::string& declaration) {
    std::vector<std::string> t = DeclarationTokens(declaration);
    auto isNumber = [](const std::string& token) {
        return !token.empty() && std::isdigit(static_cast<unsigned char>(token[0]));
    };
    for (size_t i = 0; i < t.size(); ++i) {
        std::string word = Upper8(t[i]);
        bool literal = i + 1 < t.size() && (t[i + 1][0] == '"' || t[i + 1][0] == '\'');
        if ((word == "LCNMSTRT" || word == "UCNMSTRT") && literal) {
            nameStart += LiteralChars(t[++i]);
        } else if ((word == "LCNMCHAR" || word == "UCNMCHAR") && literal) {
            nameChar += LiteralChars(t[++i]);
        } else if (word == "NAMESTRT" || word == "NAMECHAR") {
            // Numbers and ranges ("192-214") of characters.
            std::u16string& into = word == "NAMESTRT" ? nameStart : nameChar;
            while (i + 1 < t.size() && isNumber(t[i + 1])) {
                const std::string& range = t[++i];
                size_t dash = range.find('-');
                unsigned long first = std::strtoul(range.c_str(), nullptr, 10);
                unsigned long last =
                    dash == std::string::npos ? first : std::strtoul(range.c_str() + dash + 1, nullptr, 10);
                for (unsigned long c = first; c <= last && c <= 0xFFFF; ++c)
                    into += static_cast<char16_t>(c);
            }
        } else if (word == "NAMECASE") {
            for (int k = 0; k < 2 && i + 2 < t.size(); ++k) {
                std::string which = Upper8(t[i + 1]), value = Upper8(t[i + 2]);
                if ((which != "GENERAL" && which != "ENTITY") || (value != "YES" && value != "NO")) break;
                (which == "GENERAL" ? foldGeneral : foldEntity) = value == "YES";
                i += 2;
            }
        }
    }
}

std::u16string BytesToUnits(const std::string& bytes) {
    std::u16string units(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        units[i] = static_cast<char16_t>(Cp1252Unit(static_cast<unsigned char>(bytes[i])));
    return units;
}

std::string UnitsToBytes(const std::u16string& units) {
    std::string bytes(units.size(), '\0');
    for (size_t i = 0; i < units.size(); ++i) {
        int b = Cp1252Byte(units[i]);
        bytes[i] = b > 0 ? static_cast<char>(b) : '?';
    }
    return bytes;
}

DtdParser::DtdParser(std::u16string text, std::string file, const DtdSyntax& syntax, bool complete)
    : syntax_(syntax), nameClass_(0x10000, 0), complete_(complete) {
    for (int c = 0; c < 0x80; ++c) {
        if (IsLetter(c)) nameClass_[c] = 3;
        if ((c >= '0' && c <= '9') || c == '.' || c == '-') nameClass_[c] = 2;
    }
    for (char16_t c : syntax_.nameStart)
        nameClass_[c] = 3;
    for (char16_t c : syntax_.nameChar)
        nameClass_[c] |= 2;
    Frame document;
    document_ = std::make_shared<std::u16string>(std::move(text));
    documentFile_ = std::make_shared<const std::string>(std::move(file));
    document.text = document_.get();
    document.file = documentFile_.get();
    frames_.push_back(std::move(document));
}

// --- reading ------------------------------------------------------------------------------------

void DtdParser::Append(const std::u16string& text) {
    // Between parses nothing points into the document's text but its frame, which stands at
    // the construct to be parsed next: what lies before is let go, so that the text stays about
    // a run long and in the cache instead of growing into fresh memory the size of the DTD.
    Frame& document = frames_.front();
    if (document.pos >= document_->size() / 2) {
        document_->erase(0, document.pos);
        document.pos = 0;
    }
    document_->append(text);
}

void DtdParser::WantText(size_t ahead) {
    if (!complete_ && frames_.size() == 1 && frames_[0].pos + ahead >= document_->size()) throw NeedText{};
}

// Past the end of the text read so far (Peek has the rest).
int DtdParser::PeekPastEnd(size_t ahead) {
    WantText(ahead);
    return -1;
}

bool DtdParser::AtEnd() {
    const Frame& f = frames_.back();
    if (f.pos < f.text->size()) return false;
    WantText(0);
    return true;
}

int DtdParser::GetPastEnd() {
    WantText(0);
    return -1;
}

void DtdParser::PopEnded() {
    while (frames_.size() > 1 && AtEnd()) {
        Frame& f = frames_.back();
        if (f.topLevelRef || f.inContent) {
            widened_.assign(f.entity->begin(), f.entity->end());
            Named(kTokEndParamRef, widened_);
        }
        bool doctypeEnds = *f.entity == "#DOCTYPE";
        frames_.pop_back();
        if (doctypeEnds) Unit(kTokEndDeclarations);
    }
}

bool DtdParser::StartsWith(const char* text) {
    for (size_t i = 0; text[i]; ++i)
        if (Peek(i) != static_cast<unsigned char>(text[i])) return false;
    return true;
}

namespace {
bool HasFile(const std::string* file) {
    return file && !file->empty();
}
} // namespace

DtdParser::Place DtdParser::Here() const {
    Place place;
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
        if (!HasFile(it->file)) continue;
        place.file = it->file;
        place.line = it->line;
        place.column = it->column;
        break;
    }
    const Frame& top = frames_.back();
    if (!HasFile(top.file)) place.entity = top.entity;
    return place;
}

std::string DtdParser::Spelt(const Place& place) {
    std::string where;
    if (place.file)
        where = *place.file + ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
    if (place.entity && !place.entity->empty()) where += " (in parameter entity " + *place.entity + ")";
    return where;
}

void DtdParser::Fail(const std::string& message) {
    throw SyntaxError{Where() + ": " + message};
}

bool DtdParser::NameStart(int c) const {
    return c >= 0 && c < 0x10000 && (nameClass_[c] & 1);
}

bool DtdParser::NameChar(int c) const {
    return c >= 0 && c < 0x10000 && (nameClass_[c] & 2);
}

void DtdParser::Expect(char16_t c, const char* message) {
    if (Peek() != c) Fail(message); // where the wrong character stands
    Get();
}

void DtdParser::Warn(const Place& where, const std::string& message, bool error) {
    Named(error ? kTokError2 : kTokWarning, BytesToUnits(Spelt(where) + ": " + message));
}

void DtdParser::SkipSpace() {
    while (IsSpace(Peek()))
        Get();
}

// Takes text[pos, end) of the top frame as Get would a character at a time: the line ends
// counted in blocks of a fixed size (which the compiler vectorises), the column from the last.
void DtdParser::Advance(size_t end) {
    Frame& f = frames_.back();
    if (end <= f.pos) return;
    const char16_t* text = f.text->data();
    constexpr size_t kBlock = 16;
    size_t lines = 0, i = f.pos;
    for (; i + kBlock <= end; i += kBlock) {
        unsigned block = 0;
        for (size_t j = 0; j < kBlock; ++j)
            block += text[i + j] == '\n';
        lines += block;
    }
    for (; i < end; ++i)
        lines += text[i] == '\n';
    if (lines == 0) {
        f.column += static_cast<int>(end - f.pos);
    } else {
        size_t afterLast = end;
        while (text[afterLast - 1] != '\n')
            --afterLast;
        f.line += static_cast<int>(lines);
        f.column = 1 + static_cast<int>(end - afterLast);
    }
    f.pos = end;
}

void DtdParser::SkipPs(bool expand) {
    for (;;) {
        // Most often the entity read has not ended: nothing to pop.
        if (frames_.size() > 1 && frames_.back().pos >= frames_.back().text->size()) PopEnded();
        int c = Peek();
        if (IsSpace(c)) {
            // The run of blanks in this entity at once, its line ends counted as it is read (most
            // runs are short); its end is looked at as before.
            Frame& f = frames_.back();
            const std::u16string& text = *f.text;
            size_t end = f.pos, afterLine = 0;
            int lines = 0;
            for (; end < text.size() && IsSpace(text[end]); ++end)
                if (text[end] == '\n') {
                    ++lines;
                    afterLine = end + 1;
                }
            if (lines) {
                f.line += lines;
                f.column = 1 + static_cast<int>(end - afterLine);
            } else {
                f.column += static_cast<int>(end - f.pos);
            }
            f.pos = end;
        } else if (c == '-' && Peek(1) == '-') {
            Get();
            Get();
            // The body up to its "--" at once, as long as two more characters have been read;
            // the end of the text read so far is approached a character at a time, as before.
            const std::u16string& body = *frames_.back().text;
            size_t start = frames_.back().pos, end = start;
            while (end + 1 < body.size() && !(body[end] == '-' && body[end + 1] == '-'))
                ++end;
            if (commentCount_ == comments_.size()) comments_.emplace_back();
            std::u16string& text = comments_[commentCount_];
            text.assign(body, start, end - start);
            Advance(end);
            while (!(Peek() == '-' && Peek(1) == '-')) {
                if (AtEnd()) Fail("comment not closed");
                text += static_cast<char16_t>(Get());
            }
            Get();
            Get();
            ++commentCount_;
        } else if (expand && c == '%' && NameStart(Peek(1))) {
            ExpandParamRef(false, inContent_);
        } else {
            return;
        }
    }
}

std::u16string DtdParser::ReadName() {
    return std::u16string(ViewName());
}

std::u16string_view DtdParser::ViewName() {
    if (!NameStart(Peek())) {
        int c = Peek();
        Fail(c < 0 ? std::string("name expected at the end of the entity")
                   : "name expected, found '" + UnitsToBytes(std::u16string(1, static_cast<char16_t>(c))) +
                         "'");
    }
    return ViewNameChars();
}

std::u16string DtdParser::ReadNameToken() {
    std::u16string token;
    TakeNameChars(token);
    if (token.empty()) Fail("name token expected");
    return token;
}

void DtdParser::TakeNameChars(std::u16string& into) {
    into.append(ViewNameChars());
}

std::u16string_view DtdParser::ViewNameChars() {
    // As Peek and Get a character at a time, the run taken in one piece; only a run that
    // reaches the end of the text read so far may have to wait for more.
    Frame& f = frames_.back();
    const std::u16string& text = *f.text;
    size_t start = f.pos, end = f.pos;
    if (nameClass_['\n'] & 2) { // a syntax whose names may hold line ends
        for (; end < text.size() && NameChar(text[end]); ++end) {
            if (text[end] == '\n') {
                ++f.line;
                f.column = 0;
            }
            ++f.column;
        }
    } else {
        const uint8_t* classes = nameClass_.data();
        while (end < text.size() && (classes[text[end]] & 2))
            ++end;
        f.column += static_cast<int>(end - start);
    }
    WantText(end - f.pos);
    f.pos = end;
    return std::u16string_view(text).substr(start, end - start);
}

std::u16string DtdParser::Upper(std::u16string name) const {
    UpperInPlace(name);
    return name;
}

bool DtdParser::Keyword(const char* word) {
    size_t n = 0;
    for (; word[n]; ++n)
        if (Peek(n) < 0 || UpperAscii(Peek(n)) != word[n]) return false;
    if (NameChar(Peek(n))) return false;
    for (size_t i = 0; i < n; ++i)
        Get();
    return true;
}

void DtdParser::ReadCharRef(std::u16string& into) {
    Get(); // &
    Get(); // #
    unsigned long value = 0;
    if (Peek() == 'x' || Peek() == 'X') {
        Get();
        int digits = 0;
        while (std::isxdigit(Peek()) && value <= 0xFFFF) {
            int c = Get();
            value = value * 16 +
                    static_cast<unsigned long>(std::isdigit(c) ? c - '0' : std::toupper(c) - 'A' + 10);
            ++digits;
        }
        if (!digits) Fail("character reference without digits");
    } else if (std::isdigit(Peek())) {
        while (std::isdigit(Peek()) && value <= 0xFFFF)
            value = value * 10 + static_cast<unsigned long>(Get() - '0');
    } else {
        std::u16string_view name = ViewName();
        if (IsKeyword(name, u"RE"))
            value = 13;
        else if (IsKeyword(name, u"RS"))
            value = 10;
        else if (IsKeyword(name, u"SPACE"))
            value = 32;
        else if (IsKeyword(name, u"TAB"))
            value = 9;
        else
            Fail("unknown function character " + UnitsToBytes(Upper(std::u16string(name))));
    }
    if (value == 0 || value > 0xFFFF) Fail("character number out of range");
    if (Peek() == ';' || Peek() == '\n') Get();
    into += static_cast<char16_t>(value);
}

std::u16string DtdParser::ReadLiteral(bool parameter) {
    int quote = Get();
    size_t depth = frames_.size();
    std::u16string text;
    for (;;) {
        if (frames_.size() > depth && AtEnd()) {
            frames_.pop_back();
            continue;
        }
        {
            // A run of characters that are only themselves goes over at once; what may end the
            // literal or refer to something is looked at one at a time below.
            const std::u16string& body = *frames_.back().text;
            size_t start = frames_.back().pos, end = start;
            while (end < body.size() && body[end] != quote && body[end] != '&' && body[end] != '%')
                ++end;
            if (end != start) {
                text.append(body, start, end - start);
                Advance(end);
                continue;
            }
        }
        int c = Peek();
        if (c < 0) Fail("literal not closed");
        if (frames_.size() == depth && c == quote) {
            Get();
            return text;
        }
        if (c == '&' && Peek(1) == '#' && (NameStart(Peek(2)) || std::isdigit(Peek(2)))) {
            ReadCharRef(text);
        } else if (parameter && c == '%' && NameStart(Peek(1))) {
            ExpandParamRef(false, false);
        } else {
            text += static_cast<char16_t>(Get());
        }
    }
}

DtdParser::Entity* DtdParser::FindParamEntity(const std::u16string& name) {
    auto it = paramEntities_.find(name);
    return it == paramEntities_.end() ? nullptr : &it->second;
}

void DtdParser::ExpandParamRef(bool topLevel, bool inContent) {
    Get(); // %
    // The name in a room kept for it: references are many, and most names are longer than a
    // string holds in place.
    refName_.assign(ViewName());
    if (syntax_.foldEntity) UpperInPlace(refName_);
    if (Peek() == ';') Get();
    Entity* entity = FindParamEntity(refName_);
    if (!entity) Fail("undefined parameter entity %" + UnitsToBytes(refName_));
    PushEntity(refName_, *entity, topLevel, inContent);
}

void DtdParser::PushEntity(const std::u16string& name, Entity& entity, bool topLevel, bool inContent) {
    // The entity is found by this name, so its narrow spelling is made once.
    if (entity.narrow.empty()) entity.narrow = UnitsToBytes(name);
    const std::string& narrow = entity.narrow;
    for (const Frame& f : frames_)
        if (f.entity && *f.entity == narrow && !f.entity->empty())
            Fail("entity loop: %" + narrow + " refers to itself");
    Frame frame;
    if (entity.external) {
        if (!entity.loaded) {
            // The catalogs know the entity by the name its declaration wrote, whatever the fold.
            needed_ = entity.id;
            if (needed_.name.empty()) needed_.name = narrow;
            neededName_ = name;
            // The base of a relative system identifier: the file that declared the entity.
            throw NeedEntity{};
        }
        if (!entity.loadedText) {
            Fail("cannot open entity %" + narrow +
                 (entity.id.publicId.empty() ? "" : " (public identifier \"" + entity.id.publicId + "\")") +
                 (entity.id.systemId.empty() ? "" : " (system identifier \"" + entity.id.systemId + "\")"));
        }
        frame.text = entity.loadedText.get();
        frame.file = entity.loadedFile.get();
    } else {
        frame.text = entity.text.get();
    }
    frame.entity = &narrow;
    frame.topLevelRef = topLevel;
    frame.inContent = inContent;
    if (topLevel || inContent) Named(kTokBeginParamRef, name);
    frames_.push_back(std::move(frame));
}

void DtdParser::Provide(std::u16string* text, const std::string& file) {
    Entity* entity = FindParamEntity(neededName_);
    if (!entity) return;
    entity->loaded = true;
    if (text) {
        entity->loadedText = std::make_shared<const std::u16string>(std::move(*text));
        entity->loadedFile = std::make_shared<const std::string>(file);
    }
}

// --- the top level ------------------------------------------------------------------------------

DtdParser::Status DtdParser::Parse() {
    for (;;) {
        // What a construct does before it reaches its end is undone when it cannot be finished
        // yet; the maps change only once a declaration is complete.
        savedFrames_.assign(frames_.begin(), frames_.end());
        size_t outSize = out_.size();
        int markedDepth = markedDepth_;
        int doctype = doctypeState_;
        auto rollBack = [&] {
            frames_.swap(savedFrames_);
            out_.Truncate(outSize);
            markedDepth_ = markedDepth;
            doctypeState_ = doctype;
            inContent_ = false;
        };
        try {
            if (!ParseTopLevel()) return kDone;
            if (flushUnits_ && out_.size() >= flushUnits_) return kFlush;
        } catch (const NeedEntity&) {
            rollBack();
            return kNeed;
        } catch (const NeedText&) {
            rollBack();
            return kMore;
        } catch (const SyntaxError& e) {
            error_ = e.message;
            return kError;
        }
    }
}

bool DtdParser::ParseTopLevel() {
    groupDepth_ = 0;
    PopEnded();
    commentCount_ = 0;
    inContent_ = false;
    if (AtEnd()) {
        if (markedDepth_ > 0) Fail("marked section not closed");
        if (doctypeState_ == 1) Fail("document type declaration not closed");
        CheckNotationUses();
        return false;
    }
    int c = Peek();
    if (IsSpace(c)) {
        SkipSpace();
    } else if (c == '%' && NameStart(Peek(1))) {
        ExpandParamRef(true, false);
    } else if (StartsWith("<!--") || StartsWith("<!>")) {
        Get();
        Get();
        SkipPs(false);
        Expect('>', "'>' expected after a comment");
    } else if (StartsWith("<![")) {
        ParseMarkedSection();
    } else if (StartsWith("<!") && NameStart(Peek(2))) {
        Get();
        Get();
        ParseDeclaration();
    } else if (StartsWith("<?")) {
        while (Peek() != '>' && !AtEnd())
            Get();
        Expect('>', "processing instruction not closed");
    } else if (StartsWith("]]>") && markedDepth_ > 0) {
        Get();
        Get();
        Get();
        --markedDepth_;
    } else if (c == ']' && doctypeState_ == 1) {
        Get();
        SkipPs();
        Expect('>', "'>' expected after the document type declaration subset");
        doctypeState_ = 2;
        EndDoctype();
    } else {
        Fail("unexpected character '" + UnitsToBytes(std::u16string(1, static_cast<char16_t>(c))) +
             "' in the DTD");
    }
    return true;
}

void DtdParser::ParseDeclaration() {
    std::u16string_view keyword = ViewName();
    auto is = [keyword](const auto& word) { return IsKeyword(keyword, word); };
    if (is(u"ELEMENT"))
        ParseElement();
    else if (is(u"ATTLIST"))
        ParseAttlist();
    else if (is(u"ENTITY"))
        ParseEntity();
    else if (is(u"NOTATION"))
        ParseNotation();
    else if (is(u"DOCTYPE"))
        ParseDoctype();
    else if (is(u"SHORTREF") || is(u"USEMAP") || is(u"LINKTYPE") || is(u"LINK") || is(u"USELINK") ||
             is(u"IDLINK") || is(u"SGML"))
        SkipDeclaration();
    else
        Fail("unknown keyword " + UnitsToBytes(Upper(std::u16string(keyword))));
}

void DtdParser::SkipDeclaration() {
    for (;;) {
        SkipPs();
        int c = Peek();
        if (c < 0) Fail("declaration not closed");
        if (c == '>') {
            Get();
            return;
        }
        if (c == '"' || c == '\'')
            ReadLiteral(false);
        else
            Get();
    }
}

void DtdParser::ParseMarkedSection() {
    Get();
    Get();
    Get(); // <![
    bool ignore = false, cdata = false;
    for (;;) {
        SkipPs();
        if (Peek() == '[') break;
        if (AtEnd()) Fail("marked section keywords not closed");
        std::u16string_view keyword = ViewName();
        if (IsKeyword(keyword, u"IGNORE"))
            ignore = true;
        else if (IsKeyword(keyword, u"CDATA") || IsKeyword(keyword, u"RCDATA"))
            cdata = true;
        else if (!IsKeyword(keyword, u"INCLUDE") && !IsKeyword(keyword, u"TEMP"))
            Fail("unknown marked section keyword " + UnitsToBytes(Upper(std::u16string(keyword))));
    }
    Get(); // [
    if (ignore || cdata) {
        SkipIgnored(ignore);
    } else {
        ++markedDepth_;
    }
}

void DtdParser::SkipIgnored(bool nested) {
    int depth = 1;
    while (depth > 0) {
        if (AtEnd()) Fail("marked section not closed");
        if (nested && StartsWith("<![")) {
            Get();
            Get();
            Get();
            ++depth;
        } else if (StartsWith("]]>")) {
            Get();
            Get();
            Get();
            --depth;
        } else {
            Get();
        }
    }
}

// --- declarations -------------------------------------------------------------------------------

std::vector<std::u16string> DtdParser::ParseNameOrGroup(bool tokens) {
    std::vector<std::u16string> names;
    if (Peek() != '(') {
        names.push_back(General(ReadName()));
        return names;
    }
    Get();
    for (;;) {
        SkipPs();
        names.push_back(General(tokens ? ReadNameToken() : ReadName()));
        SkipPs();
        int c = Get();
        if (c == ')') return names;
        if (c != '|' && c != ',' && c != '&')
            Fail(c < 0 ? "group not closed" : "connector or ')' expected in a name group");
    }
}

// An occurrence indicator belongs to the entity of the token it follows: after the end of a
// parameter entity it is an error where it stands.
void DtdParser::ParseOccurrence() {
    int c = Peek();
    if (c == '?')
        Unit(kTokZeroOrOne);
    else if (c == '*')
        Unit(kTokZeroOrMore);
    else if (c == '+' && Peek(1) != '(')
        Unit(kTokOneOrMore);
    else
        return;
    Get();
}

int DtdParser::ParseContentToken() {
    int c = Peek();
    if (c == '(') {
        ParseGroup();
        ParseOccurrence();
    } else if (c == '#') {
        Get();
        if (!Keyword("PCDATA")) Fail("#PCDATA expected");
        Unit(kTokPcdata);
    } else {
        NamedName(kTokReference, ViewName(), syntax_.foldGeneral);
        ParseOccurrence();
    }
    return 1;
}

void DtdParser::ParseGroup() {
    if (++groupDepth_ > kMaxGroupDepth)
        Fail("model groups nested deeper than " + std::to_string(kMaxGroupDepth) + " levels");
    Get(); // (
    uint16_t count = 0;
    int connector = 0;
    for (;;) {
        SkipPs();
        if (AtEnd()) Fail("group not closed");
        count = static_cast<uint16_t>(count + ParseContentToken());
        SkipPs();
        int c = Peek();
        if (c == ')') {
            Get();
            break;
        }
        if (c != ',' && c != '|' && c != '&')
            Fail(c < 0 ? "group not closed" : "connector or ')' expected in a model group");
        if (connector && c != connector) Fail("different connectors in one model group");
        connector = c;
        Get();
    }
    Value(connector == '|' ? kTokSelection : connector == '&' ? kTokAll : kTokSequence, count);
    --groupDepth_;
}

void DtdParser::ParseElement() {
    size_t start = out_.size();
    SkipPs();
    Place where = Here();
    std::vector<std::u16string> names = ParseNameOrGroup(false);
    // Looked up once the declaration is read: in a large DTD the slot is in by then.
    for (const auto& n : names)
        elementTypes_.Prefetch(n);
    SkipPs();
    if (std::isdigit(Peek())) { // a rank suffix
        while (std::isdigit(Peek()))
            Get();
        SkipPs();
    }
    int omit = -1;
    auto minimization = [](int c) { return c == '-' || c == 'O' || c == 'o'; };
    if (minimization(Peek()) && (IsSpace(Peek(1)) || (Peek(1) == '-' && Peek(2) != '-'))) {
        omit = (std::toupper(Get()) == 'O') ? 2 : 0;
        SkipPs();
        if (!minimization(Peek())) Fail("omitted tag minimization expected");
        if (std::toupper(Get()) == 'O') omit |= 1;
        SkipPs();
    }
    Unit(kTokBeginDefinition);
    if (omit >= 0)
        Value(kTokOmitTag, static_cast<uint16_t>(omit));
    else
        Unit(kTokBeginContent);
    inContent_ = true;
    bool empty = false;
    if (Keyword("CDATA"))
        Unit(kTokCdata);
    else if (Keyword("RCDATA"))
        Unit(kTokRcdata);
    else if ((empty = Keyword("EMPTY")))
        Unit(kTokEmpty);
    else if (Keyword("ANY"))
        Unit(kTokAny);
    else if (Peek() == '(') {
        ParseGroup();
        ParseOccurrence();
    } else {
        Fail("content model expected");
    }
    SkipPs();
    for (int sign : {'-', '+'}) {
        if (Peek() != sign || Peek(1) != '(') continue;
        Get();
        std::vector<std::u16string> group = ParseNameOrGroup(false);
        for (const auto& n : group)
            Named(sign == '-' ? kTokExclusionRef : kTokInclusionRef, n);
        Value(sign == '-' ? kTokExclusion : kTokInclusion, static_cast<uint16_t>(group.size()));
        SkipPs();
    }
    inContent_ = false;
    SkipPs();
    Expect('>', "'>' expected at the end of an element declaration");
    // The first declaration of an element type counts; a second is an error the parse goes on
    // after, and declares only the types not declared before.
    std::vector<std::u16string> fresh;
    for (const auto& n : names)
        if (elementTypes_.Insert(n).second) fresh.push_back(n);
    if (empty)
        for (const auto& n : fresh)
            emptyElementTypes_.Insert(n);
    if (fresh.empty()) {
        out_.Truncate(start);
        commentCount_ = 0;
    } else {
        FlushComments();
        for (const auto& n : fresh)
            Named(kTokDefinitionName, n);
        Unit(kTokEndDefinition);
    }
    for (const auto& n : names)
        if (std::find(fresh.begin(), fresh.end(), n) == fresh.end())
            Warn(where, "element type " + UnitsToBytes(n) + " already defined");
}

void DtdParser::ParseAttlist() {
    SkipPs();
    bool notation = false;
    if (Peek() == '#') {
        Get();
        if (!Keyword("NOTATION")) Fail("#NOTATION expected");
        notation = true;
        SkipPs();
    }
    Place listWhere = Here();
    std::vector<std::u16string> members = ParseNameOrGroup(false);
    for (const auto& m : members)
        attributeLists_[notation].Prefetch(m);
    // Kept once the whole list is read.
    std::vector<NotationUse> namedNotations, notationAttributes;
    Unit(kTokBeginAttList);
    static constexpr std::pair<std::u16string_view, uint16_t> kValues[] = {
        {u"CDATA", 212},    {u"NAME", 213},     {u"NAMES", 214},   {u"NUMBER", 215},   {u"NUMBERS", 216},
        {u"NMTOKEN", 217},  {u"NMTOKENS", 218}, {u"NUTOKEN", 219}, {u"NUTOKENS", 220}, {u"ENTITY", 221},
        {u"ENTITIES", 222}, {u"ID", 223},       {u"IDREF", 224},   {u"IDREFS", 225},
    };
    std::vector<std::u16string> attributeNames;
    std::u16string idAttribute; // the list's ID attribute, when it has one
    for (;;) {
        SkipPs();
        if (Peek() == '>') break;
        if (AtEnd()) Fail("attribute definition list not closed");
        // A second definition of a name in one list is left out, with a warning.
        size_t attributeStart = out_.size();
        Place where = Here();
        std::u16string attributeName = General(ReadName());
        Named(kTokAttributeName, attributeName);
        std::vector<std::u16string> notationGroup; // of a NOTATION declared value
        auto endAttribute = [&]() {
            Unit(kTokEndAttribute);
            if (std::find(attributeNames.begin(), attributeNames.end(), attributeName) ==
                attributeNames.end()) {
                std::string named = UnitsToBytes(attributeName);
                for (auto& n : notationGroup)
                    namedNotations.push_back(
                        {where, std::move(n), " named by attribute " + named + " is not declared"});
                if (!notationGroup.empty() && !notation)
                    for (const auto& m : members)
                        notationAttributes.push_back(
                            {where, m, " has declared content EMPTY and the NOTATION attribute " + named});
                attributeNames.push_back(std::move(attributeName)); // the attribute's last use
                return;
            }
            out_.Truncate(attributeStart);
            Warn(where, "duplicate definition of attribute " + UnitsToBytes(attributeName), false);
        };
        SkipPs();
        // How a default value is folded: CDATA not at all, entity names as entity names.
        enum { kNoFold, kFoldGeneral, kFoldEntity } fold = kFoldGeneral;
        uint16_t code = 0;                   // the declared value's token; 0 for a group
        std::vector<std::u16string> allowed; // a group's tokens or the notations named
        Place valueWhere = where;
        if (Peek() == '(') {
            std::vector<std::u16string> tokens = ParseNameOrGroup(true);
            for (const auto& t : tokens)
                Named(kTokGroupValue, t);
            Value(kTokGroupValues, static_cast<uint16_t>(tokens.size()));
            allowed = std::move(tokens);
        } else {
            std::u16string_view kind = ViewName();
            for (auto& [word, value] : kValues)
                if (IsKeyword(kind, word)) {
                    code = value;
                    break;
                }
            if (IsKeyword(kind, u"NOTATION")) {
                SkipPs();
                std::vector<std::u16string> names = ParseNameOrGroup(false);
                for (const auto& n : names)
                    Named(kTokNotationValue, n);
                Value(kTokNotationValues, static_cast<uint16_t>(names.size()));
                notationGroup = names;
                allowed = std::move(names);
            } else if (code) {
                Unit(code);
                if (code == kTokValueCdata) fold = kNoFold;
                if (code == kTokValueCdata + 9 || code == kTokValueCdata + 10)
                    fold = kFoldEntity; // ENTITY, ENTITIES
            } else {
                Fail("unknown declared value " + UnitsToBytes(Upper(std::u16string(kind))));
            }
        }
        if (code == kTokValueId) {
            if (!idAttribute.empty())
                Warn(where, "the attribute definition list already declared attribute " +
                                UnitsToBytes(idAttribute) + " as the ID attribute");
            else
                idAttribute = attributeName;
        }
        SkipPs();
        bool fixed = false;
        valueWhere = Here();
        if (Peek() == '#') {
            Get();
            // Read in place: looked at before anything else is read.
            std::u16string_view word = ViewName();
            bool required = IsKeyword(word, u"REQUIRED"), implied = IsKeyword(word, u"IMPLIED");
            if (IsKeyword(word, u"FIXED")) {
                fixed = true;
                SkipPs();
            } else if (required) {
                Unit(kTokRequired);
            } else if (IsKeyword(word, u"CURRENT")) {
                Unit(kTokCurrent);
            } else if (IsKeyword(word, u"CONREF")) {
                Unit(kTokConref);
            } else if (implied) {
                Unit(kTokImplied);
            } else {
                Fail("unknown default value keyword #" + UnitsToBytes(Upper(std::u16string(word))));
            }
            if (!fixed) {
                if (code == kTokValueId && !required && !implied)
                    Warn(valueWhere,
                         "if the declared value is ID the default value must be IMPLIED or REQUIRED");
                endAttribute();
                continue;
            }
            valueWhere = Here();
        }
        // A quoted value of a tokenised declared value is folded as an unquoted one is.
        bool quoted = Peek() == '"' || Peek() == '\'';
        std::u16string value = quoted ? ReadLiteral(false) : ReadNameToken();
        if (fold == kNoFold && quoted) value = FoldEntityRefs(value);
        if (fold == kFoldGeneral) value = General(std::move(value));
        if (fold == kFoldEntity) value = EntityName(std::move(value));
        CheckDefaultValue(valueWhere, attributeName, code, allowed, value);
        Named(kTokDefaultValue, value);
        Value(kTokDefaultValueCount, 1);
        if (fixed) Unit(kTokFixed);
        endAttribute();
    }
    // The first list of an element or notation counts; a second is an error that the parse
    // goes on after.
    for (const auto& m : members)
        if (!attributeLists_[notation].Insert(m).second)
            Warn(Here(), "duplicate attribute definition list for " +
                             std::string(notation ? "notation " : "element ") + UnitsToBytes(m));
    Get(); // >
    for (const auto& m : members)
        Named(notation ? kTokNotationMember : kTokElementMember, m);
    if (notation)
        for (const auto& m : members)
            namedNotations.push_back({listWhere, m, " has an attribute definition list but is not declared"});
    std::move(namedNotations.begin(), namedNotations.end(), std::back_inserter(notationNames_));
    std::move(notationAttributes.begin(), notationAttributes.end(), std::back_inserter(notationAttributes_));
    FlushComments();
    Unit(kTokEndAttList);
}

bool DtdParser::ParseExternalId(External& id) {
    bool isPublic = Keyword("PUBLIC");
    if (!isPublic && !Keyword("SYSTEM")) return false;
    SkipPs();
    auto minimum = [this]() {
        std::u16string text = ReadLiteral(false);
        return UnitsToBytes(text);
    };
    if (isPublic) {
        if (Peek() != '"' && Peek() != '\'') Fail("public identifier expected");
        std::string raw = minimum(), normal;
        for (char c : raw) { // white space in a public identifier counts as one blank
            if (IsSpace(static_cast<unsigned char>(c))) {
                if (!normal.empty() && normal.back() != ' ') normal += ' ';
            } else {
                normal += c;
            }
        }
        while (!normal.empty() && normal.back() == ' ')
            normal.pop_back();
        id.publicId = normal;
        SkipPs();
    }
    if (Peek() == '"' || Peek() == '\'') {
        id.systemId = minimum();
        SkipPs();
    }
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
        if (HasFile(it->file)) {
            id.base = *it->file;
            break;
        }
    return true;
}

void DtdParser::ParseEntity() {
    SkipPs();
    bool parameter = false, isDefault = false;
    if (Peek() == '%' && !NameStart(Peek(1))) {
        Get();
        parameter = true;
        SkipPs();
    } else if (Peek() == '#') {
        Get();
        if (!Keyword("DEFAULT")) Fail("#DEFAULT expected");
        isDefault = true;
    }
    Place where = Here();
    std::u16string name = isDefault ? u"#DEFAULT" : ReadName();
    // The name as written is kept apart only when the fold changes names.
    std::u16string folded;
    if (!isDefault && syntax_.foldEntity) {
        folded = Upper(name);
        folded.swap(name);
    }
    std::u16string& written = folded.empty() ? name : folded;
    SkipPs();
    Entity entity;
    uint16_t textCode = 0;
    uint16_t externalCode = 0;
    std::u16string notation;
    std::vector<std::pair<std::u16string, std::u16string>> dataAttributes;
    std::u16string text;
    if (Peek() == '"' || Peek() == '\'') {
        textCode = kTokEntityText;
        text = FoldEntityRefs(ReadLiteral(true));
    } else if (ParseExternalId(entity.id)) {
        entity.external = true;
        entity.id.name = UnitsToBytes(written);
        if (Keyword("SUBDOC")) {
            externalCode = kTokSubdoc;
        } else {
            bool any = true;
            if (Keyword("CDATA"))
                externalCode = kTokExternalCdata;
            else if (Keyword("NDATA"))
                externalCode = kTokNdata;
            else if (Keyword("SDATA"))
                externalCode = kTokSdata;
            else
                any = false;
            if (any) {
                SkipPs();
                notation = General(ReadName());
                SkipPs();
                if (Peek() == '[') {
                    Get();
                    for (;;) {
                        SkipPs();
                        if (Peek() == ']') {
                            Get();
                            break;
                        }
                        if (AtEnd()) Fail("data attribute list not closed");
                        std::u16string attribute = General(ReadName());
                        SkipPs();
                        Expect('=', "'=' expected in a data attribute list");
                        SkipPs();
                        std::u16string value = (Peek() == '"' || Peek() == '\'')
                                                   ? FoldEntityRefs(ReadLiteral(false))
                                                   : ReadNameToken();
                        dataAttributes.emplace_back(attribute, value);
                    }
                }
            }
        }
    } else {
        // Bracketed texts keep their meaning as a plain text with the brackets written out.
        struct Kind {
            const char* word;
            uint16_t code;
            const char16_t *open, *close;
        };
        static const Kind kKinds[] = {
            {"CDATA", kTokEntityText + 1, u"", u""}, {"SDATA", kTokEntityText + 2, u"", u""},
            {"PI", kTokEntityPiText, u"", u""},      {"STARTTAG", kTokEntityText, u"<", u">"},
            {"ENDTAG", kTokEntityText, u"</", u">"}, {"MS", kTokEntityText, u"<![", u"]]>"},
            {"MD", kTokEntityText, u"<!", u">"},
        };
        const Kind* kind = nullptr;
        for (const Kind& k : kKinds)
            if (!kind && Keyword(k.word)) kind = &k;
        if (!kind) Fail("entity text expected");
        textCode = kind->code;
        SkipPs();
        if (Peek() != '"' && Peek() != '\'') Fail("literal expected");
        text = ReadLiteral(true);
        // Bracketed texts are parsed where they are referred to; the others are data.
        if (kind->code == kTokEntityText) text = FoldEntityRefs(text);
        text = kind->open + text + kind->close;
    }
    SkipPs();
    Expect('>', "'>' expected at the end of an entity declaration");

    // The first declaration of a name counts. Names that differ only in case are one name
    // when entity names are folded: the later one is left out, and the user is told which.
    if (!isDefault) {
        // The written name is moved in only when it is kept (none when it is the name); the
        // message below still needs it.
        auto [first, fresh] = declaredEntities_[parameter].Insert(name);
        if (fresh) {
            firstWritten_[parameter].push_back(std::move(folded));
        } else {
            const std::u16string& kept = firstWritten_[parameter][first];
            std::u16string firstWritten(kept.empty() ? declaredEntities_[parameter].Name(first) : kept);
            if (firstWritten != written)
                Warn(where,
                     std::string(parameter ? "parameter " : "") + "entity name " + UnitsToBytes(written) +
                         " folds to " + UnitsToBytes(name) + " like that of the entity " +
                         UnitsToBytes(firstWritten) + " declared before: this declaration is left out",
                     false);
            commentCount_ = 0;
            return;
        }
    }

    if (isDefault) {
        Unit(kTokDefaultEntity);
    } else {
        Named(parameter ? kTokParamEntity : kTokGeneralEntity, name);
    }
    if (textCode) {
        Counted(textCode, text);
    } else {
        if (!entity.id.publicId.empty()) Named(kTokEntityPublic, Widen(entity.id.publicId.c_str()));
        if (!entity.id.systemId.empty()) Named(kTokEntitySystem, Widen(entity.id.systemId.c_str()));
        if (externalCode) Unit(externalCode);
        if (!notation.empty()) {
            notationNames_.push_back(
                {where, notation, " of entity " + UnitsToBytes(name) + " is not declared"});
            Named(kTokEntityNotation, notation);
            for (auto& [attribute, value] : dataAttributes) {
                Named(kTokDataAttributeName, attribute);
                Counted(kTokDataAttributeValue, value);
                Value(kTokValueCount, 1);
            }
            Value(kTokDataAttributeCount, static_cast<uint16_t>(dataAttributes.size()));
        }
    }
    FlushComments();
    Unit(kTokEndEntity);
    // The first declaration of a name counts.
    if (parameter && (!entity.external || externalCode == 0)) {
        // One look in the map, which also places a name not there yet.
        auto [kept, fresh] = paramEntities_.try_emplace(std::move(name));
        if (fresh) {
            if (!entity.external) entity.text = std::make_shared<const std::u16string>(std::move(text));
            kept->second = std::move(entity);
        }
    }
}

void DtdParser::ParseNotation() {
    SkipPs();
    std::u16string name = General(ReadName());
    SkipPs();
    External id;
    if (!ParseExternalId(id)) Fail("external identifier expected in a notation declaration");
    SkipPs();
    Expect('>', "'>' expected at the end of a notation declaration");
    notations_.Insert(name);
    Named(kTokNotation, name);
    if (!id.publicId.empty()) Named(kTokNotationPublic, Widen(id.publicId.c_str()));
    if (!id.systemId.empty()) Named(kTokNotationSystem, Widen(id.systemId.c_str()));
    FlushComments();
    Unit(kTokEndNotation);
}

void DtdParser::ParseDoctype() {
    if (doctypeState_) Fail("a second document type declaration");
    SkipPs();
    std::u16string name = General(ReadName());
    SkipPs();
    Entity external;
    // Kept when the declaration is read again after its subset was asked for.
    if (ParseExternalId(external.id) && !FindParamEntity(u"#DOCTYPE")) {
        external.external = true;
        external.id.name = "#DOCTYPE";
        paramEntities_[u"#DOCTYPE"] = external;
    }
    Named(kTokRootName, name);
    SkipPs();
    if (Peek() == '[') {
        Get();
        doctypeState_ = 1;
        return;
    }
    Expect('>', "'>' expected at the end of the document type declaration");
    doctypeState_ = 2;
    EndDoctype();
}

// After the internal subset: the external one, whose end (or else this) ends the declarations.
void DtdParser::EndDoctype() {
    if (Entity* external = FindParamEntity(u"#DOCTYPE"))
        PushEntity(u"#DOCTYPE", *external, true, false);
    else
        Unit(kTokEndDeclarations);
}

void DtdParser::CheckNotationUses() {
    if (notationUsesChecked_) return;
    notationUsesChecked_ = true;
    for (const NotationUse& use : notationNames_)
        if (!notations_.Contains(use.name)) Warn(use.where, "notation " + UnitsToBytes(use.name) + use.what);
    for (const NotationUse& use : notationAttributes_)
        if (emptyElementTypes_.Contains(use.name))
            Warn(use.where, "element type " + UnitsToBytes(use.name) + use.what);
}

// A default value that its declared value does not allow is an error the parse goes on after
// (the value is kept as written).
void DtdParser::CheckDefaultValue(const Place& where, const std::u16string& attribute, uint16_t code,
                                  const std::vector<std::u16string>& allowed, const std::u16string& value) {
    std::string name = UnitsToBytes(attribute);
    if (code == kTokValueId) {
        Warn(where, "if the declared value is ID the default value must be IMPLIED or REQUIRED");
        return;
    }
    if (code == 0) { // a group of names or of notations
        if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
            std::string choices;
            for (const auto& a : allowed)
                choices += (choices.empty() ? "\"" : ", \"") + UnitsToBytes(a) + "\"";
            Warn(where, "value of attribute " + name + " cannot be \"" + UnitsToBytes(value) +
                            "\"; must be one of " + choices);
        }
        return;
    }
    // The tokens a value of each tokenised declared value holds: names, name tokens, numbers or
    // number tokens; one token unless the declared value is a list.
    enum Kind { kAny, kName, kNameToken, kNumber, kNumberToken };
    struct Rule {
        uint16_t code;
        Kind kind;
        bool list;
    };
    static const Rule kRules[] = {
        {kTokValueCdata + 1, kName, false},        {kTokValueCdata + 2, kName, true},
        {kTokValueCdata + 3, kNumber, false},      {kTokValueCdata + 4, kNumber, true},
        {kTokValueCdata + 5, kNameToken, false},   {kTokValueCdata + 6, kNameToken, true},
        {kTokValueCdata + 7, kNumberToken, false}, {kTokValueCdata + 8, kNumberToken, true},
        {kTokValueCdata + 9, kName, false},        {kTokValueCdata + 10, kName, true},
        {kTokValueCdata + 12, kName, false},       {kTokValueCdata + 13, kName, true},
    };
    const Rule* rule = nullptr;
    for (const Rule& r : kRules)
        if (r.code == code) rule = &r;
    if (!rule) return;
    auto fits = [&](const std::u16string& token) {
        if (token.empty()) return false;
        bool digitFirst = token[0] >= '0' && token[0] <= '9';
        for (char16_t c : token)
            if (!NameChar(c)) return false;
        switch (rule->kind) {
        case kName:
            return NameStart(token[0]);
        case kNumber:
            return std::all_of(token.begin(), token.end(), [](char16_t c) { return c >= '0' && c <= '9'; });
        case kNumberToken:
            return digitFirst;
        default:
            return true;
        }
    };
    std::vector<std::u16string> tokens;
    std::u16string token;
    for (char16_t c : value + u" ") {
        if (!IsSpace(c)) {
            token += c;
        } else if (!token.empty()) {
            tokens.push_back(token);
            token.clear();
        }
    }
    bool ok = !tokens.empty() && (rule->list || tokens.size() == 1) &&
              std::all_of(tokens.begin(), tokens.end(), fits);
    if (!ok)
        Warn(where, "value \"" + UnitsToBytes(value) + "\" of attribute " + name +
                        " does not fit its declared value");
}

// General entity references in a literal ("&name", not "&#"), folded as entity names are.
std::u16string DtdParser::FoldEntityRefs(std::u16string text) const {
    if (!syntax_.foldEntity) return text;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&' || !NameStart(text[i + 1])) continue;
        for (size_t j = i + 1; j < text.size() && NameChar(text[j]); ++j)
            text[j] = static_cast<char16_t>(UpperAscii(text[j]));
    }
    return text;
}

// --- writing ------------------------------------------------------------------------------------

void DtdParser::Units::Grow(size_t n) {
    // A first room of some size: a parse writes many tokens, and every growth zeroes the room.
    room_.resize(std::max({size_ + n, 2 * room_.size(), size_t(4096)}));
}

bool DtdParser::Plain(std::u16string_view text) {
    return !AnyUnitAt(text.data(), text.size(),
                      [](const char16_t* u) { return *u < 0x20 || *u >= 0x7F || *u == '&'; });
}

void DtdParser::Encode(std::u16string_view text, Units& into) const {
    // The standard representation: code page 1252 bytes, and numeric references for what has no
    // byte, for control characters and for an ampersand that a hash follows. Most texts (names,
    // keywords) are printable ASCII without an ampersand: looked at without an early exit, which
    // the compiler vectorises, and then taken whole.
    if (Plain(text)) {
        // As units: a copy of one type to the same type is one move.
        into.Append(reinterpret_cast<const uint16_t*>(text.data()), text.size());
        return;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        // A run of printable ASCII goes over at once.
        size_t run = i;
        while (run < text.size() && text[run] >= 0x20 && text[run] < 0x7F && text[run] != '&')
            ++run;
        into.Append(reinterpret_cast<const uint16_t*>(text.data()) + i, run - i);
        if (run == text.size()) break;
        i = run;
        char16_t u = text[i];
        if (u >= 0x20 && u < 0x7F && !(u == '&' && i + 1 < text.size() && text[i + 1] == '#')) {
            into.push_back(u);
            continue;
        }
        bool control = (u < 0x20 && u != 9 && u != 10 && u != 13) || u == 0x7F;
        int b = Cp1252Byte(u);
        if (u == 0) continue;
        if (control || b <= 0 || (u == '&' && i + 1 < text.size() && text[i + 1] == '#')) {
            for (char c : "&#" + std::to_string(u) + ";")
                into.push_back(static_cast<uint16_t>(c));
        } else {
            into.push_back(static_cast<uint16_t>(b));
        }
    }
}

void DtdParser::Named(uint16_t code, std::u16string_view text) {
    if (Plain(text)) { // most are: the token's room taken at once
        uint16_t* to = out_.Extend(text.size() + 2);
        to[0] = code;
        std::memcpy(to + 1, text.data(), text.size() * sizeof(char16_t));
        to[text.size() + 1] = 0;
        return;
    }
    out_.push_back(code);
    Encode(text, out_);
    out_.push_back(0);
}

void DtdParser::NamedName(uint16_t code, std::u16string_view name, bool fold) {
    if (fold) { // in a text kept for it: no string a name
        folded_.assign(name);
        UpperInPlace(folded_);
        name = folded_;
    }
    Named(code, name);
}

void DtdParser::Counted(uint16_t code, const std::u16string& text) {
    out_.push_back(code);
    size_t at = out_.size();
    out_.push_back(0);
    Encode(text, out_);
    size_t n = std::min<size_t>(out_.size() - at - 1, 0xFFFF);
    out_.Truncate(at + 1 + n);
    out_[at] = static_cast<uint16_t>(n);
}

void DtdParser::FlushComments() {
    for (size_t i = 0; i < commentCount_; ++i) {
        Unit(kTokBeginComment);
        Counted(kTokCommentText, comments_[i]);
        Unit(kTokEndComment);
    }
    commentCount_ = 0;
}
