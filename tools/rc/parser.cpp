// The resource-script parser: top-level statements, each resource kind's syntax, and the
// table of compiled resources it leaves.
#include "layouts.h"
#include "win32/standin.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace rc {

// A result of 0 from the conversion means that no cp1252 form exists. ASCII is accepted before the
// call, which also lets U+0000 through.
bool InCp1252(char32_t c) {
    return c < 0x80 || (c <= 0xFFFF && standin::UnicodeToCp1252(c) != 0);
}

// Windows resource directories list named entries before numbered ones, each group in ascending
// order. Mixed pairs are settled by kind alone, so `number` and `text` are compared only between
// ids of the same kind.
bool Id::operator<(const Id& o) const {
    if (numeric != o.numeric) return !numeric; // names first
    return numeric ? number < o.number : text < o.text;
}

namespace {

constexpr uint32_t WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_TABSTOP = 0x00010000,
                   WS_GROUP = 0x00020000, WS_BORDER = 0x00800000, WS_POPUP = 0x80000000,
                   WS_SYSMENU = 0x00080000, WS_CAPTION = 0x00C00000, DS_SETFONT = 0x40;

// The operands a control statement takes. Text has a text, id and box; NoText starts at the id;
// Icon may leave out its size; Control also names its class and style before the box. Control()
// branches on this value.
enum class Form { Text, NoText, Icon, Control };

struct ControlKind {
    const char* keyword;
    // The predefined window class, written as an ordinal. It is 0 for CONTROL, whose class comes
    // from the script.
    uint16_t atom;
    // Bits added to WS_CHILD | WS_VISIBLE. PUSHBUTTON, for instance, ends up with 0x50010000.
    uint32_t style;
    Form form;
    uint32_t typeBits = 0; // the default type, replaced by any style written out
};

// Keywords must be in upper case, because IsWord raises only the script's side of the comparison.
// A new row needs the Form that matches its operands.
const ControlKind kControls[] = {
    {"LTEXT", 0x82, 0x0 | WS_GROUP, Form::Text},
    {"RTEXT", 0x82, 0x2 | WS_GROUP, Form::Text},
    {"CTEXT", 0x82, 0x1 | WS_GROUP, Form::Text},
    {"PUSHBUTTON", 0x80, 0x0 | WS_TABSTOP, Form::Text},
    {"DEFPUSHBUTTON", 0x80, 0x1 | WS_TABSTOP, Form::Text},
    {"CHECKBOX", 0x80, 0x2 | WS_TABSTOP, Form::Text},
    {"AUTOCHECKBOX", 0x80, 0x3 | WS_TABSTOP, Form::Text},
    {"RADIOBUTTON", 0x80, 0x4 | WS_TABSTOP, Form::Text},
    {"STATE3", 0x80, 0x5 | WS_TABSTOP, Form::Text},
    {"AUTO3STATE", 0x80, 0x6 | WS_TABSTOP, Form::Text},
    {"GROUPBOX", 0x80, 0x7, Form::Text},
    {"AUTORADIOBUTTON", 0x80, 0x9 | WS_TABSTOP, Form::Text},
    {"EDITTEXT", 0x81, 0x0 | WS_BORDER | WS_TABSTOP, Form::NoText},
    {"LISTBOX", 0x83, 0x1 | WS_BORDER, Form::NoText},
    {"COMBOBOX", 0x85, 0x1 | WS_TABSTOP, Form::NoText, 0x1},
    {"SCROLLBAR", 0x84, 0x0, Form::NoText},
    {"ICON", 0x82, 0x3, Form::Icon},
    {"CONTROL", 0, 0, Form::Control},
};

// Class names that CONTROL may spell out. They are compared with an upper-cased name, so they must
// stay in upper case here.
const std::pair<const char*, uint16_t> kClassAtoms[] = {{"BUTTON", 0x80},    {"EDIT", 0x81},
                                                        {"STATIC", 0x82},    {"LISTBOX", 0x83},
                                                        {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85}};

// Memory options from 16-bit Windows. They are accepted and dropped, so old scripts still compile.
const std::set<std::string> kMemoryOptions = {"PRELOAD", "LOADONCALL", "FIXED",  "MOVEABLE", "DISCARDABLE",
                                              "PURE",    "IMPURE",     "SHARED", "NONSHARED"};

// Changes ASCII letters only and does not depend on the locale; accented cp1252 bytes keep their
// case.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// A recursive-descent parser for one script. Statement() reads a name and a keyword and passes
// control to the method for that kind, which fills a record, has it encoded and hands the bytes to
// Add(). Strings are the exception: they gather in `strings_` until the end of the script, since
// one block can draw on several tables.
class Parser {
  public:
    Parser(const std::string& path, const std::vector<std::string>& dirs) : src_(path, dirs), expr_(src_) {}

    // Can be called once per parser, as it moves the resources out.
    Compiled Run() {
        while (src_.Peek().kind != Tok::End)
            Statement();
        // This must wait for the last statement and come before the sort, so that string blocks
        // take part in the ordering and the duplicate check.
        FinishStrings();
        Compiled out;
        // Orders by type, then name, then language. Resources with the same key become neighbours,
        // so the loop below finds a duplicate by comparing each one with the one before it.
        std::sort(resources_.begin(), resources_.end(), [](const Resource& a, const Resource& b) {
            if (!(a.type == b.type)) return a.type < b.type;
            if (!(a.name == b.name)) return a.name < b.name;
            return a.language < b.language;
        });
        for (size_t i = 1; i < resources_.size(); ++i) {
            const Resource& a = resources_[i - 1];
            const Resource& b = resources_[i];
            if (a.type == b.type && a.name == b.name && a.language == b.language)
                throw Error(b.at, "resource " + Describe(b.name) + " of this type is defined twice");
        }
        out.resources = std::move(resources_);
        out.dependencies = src_.Dependencies();
        return out;
    }

  private:
    // --- tokens -------------------------------------------------------------------------------
    [[noreturn]] void Fail(const Token& t, const std::string& message) { throw Error(t.at, message); }

    // Describes a token for an error message. A string's contents are not repeated.
    static std::string Show(const Token& t) {
        switch (t.kind) {
        case Tok::End:
            return "end of file";
        case Tok::String:
            return "a string";
        case Tok::Number:
            return "'" + t.text + "'";
        default:
            return "'" + t.text + "'";
        }
    }

    // `word` must be given in upper case, as only the token is converted.
    bool IsWord(const Token& t, const char* word) { return t.kind == Tok::Ident && Upper(t.text) == word; }
    bool IsPunct(const Token& t, const char* p) { return t.kind == Tok::Punct && t.text == p; }

    // Consumes the token only on a match, so callers can try one alternative after another.
    bool Accept(const char* punct) {
        if (!IsPunct(src_.Peek(), punct)) return false;
        src_.Next();
        return true;
    }
    void Expect(const char* punct) {
        Token t = src_.Next();
        if (!IsPunct(t, punct)) Fail(t, std::string("'") + punct + "' expected, found " + Show(t));
    }
    bool AcceptWord(const char* word) {
        if (!IsWord(src_.Peek(), word)) return false;
        src_.Next();
        return true;
    }
    void Begin() {
        Token t = src_.Next();
        if (!IsWord(t, "BEGIN") && !IsPunct(t, "{")) Fail(t, "BEGIN expected, found " + Show(t));
    }
    // Looks without consuming, so it can head a loop. Failing at the end of the file is what stops
    // the body loops when an END is missing.
    bool AtEnd() {
        const Token& t = src_.Peek();
        if (t.kind == Tok::End) Fail(t, "END expected before the end of the file");
        return IsWord(t, "END") || IsPunct(t, "}");
    }
    // Drops the next token unchecked; call it only after AtEnd() has returned true.
    void End() { src_.Next(); }

    uint32_t Number() {
        // Tested before parsing so that a misspelt or undefined name is reported as such and not
        // as a general syntax error.
        if (!expr_.StartsExpression(src_.Peek())) {
            const Token& t = src_.Peek();
            if (t.kind == Tok::Ident) Fail(t, "undefined name '" + t.text + "'");
            Fail(t, "number expected, found " + Show(t));
        }
        return expr_.Parse();
    }
    int16_t Coordinate() {
        Token at = src_.Peek();
        // Expressions are unsigned 32-bit values; the cast brings back the sign, so -5, held as
        // 0xFFFFFFFB, passes the range check as -5.
        auto v = static_cast<int32_t>(Number());
        if (v < -32768 || v > 32767) Fail(at, "coordinate out of range");
        return static_cast<int16_t>(v);
    }
    uint16_t Word16(const char* what) {
        Token at = src_.Peek();
        uint32_t v = Number();
        // Accepts 0 to 0xFFFF and also the negative numbers -32768 to -1, which sit at 0xFFFF8000
        // and above. Thus -1 becomes 0xFFFF, while 0x10000 is refused.
        if (v > 0xFFFF && v < 0xFFFF8000u) Fail(at, std::string(what) + " does not fit in 16 bits");
        return static_cast<uint16_t>(v);
    }

    // A string for the system: every character must have a cp1252 form.
    std::u32string Text() {
        Token t = src_.Next();
        if (t.kind != Tok::String) Fail(t, "string expected, found " + Show(t));
        std::u32string s = t.string;
        // Since neighbouring strings are joined, two separate string operands need a comma or
        // another token between them.
        while (src_.Peek().kind == Tok::String)
            s += src_.Next().string; // "a" "b" joins
        // The check covers the joined text but reports the position of its first piece.
        for (char32_t c : s) {
            if (!InCp1252(c)) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
                Fail(t, std::string("character ") + hex + " has no cp1252 form");
            }
        }
        return s;
    }
    // Expects text that has passed the check in Text(); a character without a cp1252 form would
    // turn into a zero byte.
    static std::string Narrow(const std::u32string& s) {
        std::string out;
        for (char32_t c : s)
            out.push_back(static_cast<char>(c < 0x80 ? c : standin::UnicodeToCp1252(c)));
        return out;
    }

    // A resource name or type: a number, or text (an undefined name or a string), upper case.
    Id NameOrNumber(const char* what) {
        // A name with a value counts as a number, an undefined one as a name. Whether a symbol is
        // defined therefore changes the identity of the resource: with IDD_MAIN defined as 101 the
        // id is 101, without it the id is the text "IDD_MAIN".
        const Token& t = src_.Peek();
        Id id;
        if (t.kind == Tok::String) {
            id.numeric = false;
            id.text = Upper(Narrow(Text()));
        } else if (t.kind == Tok::Ident && !expr_.StartsExpression(t)) {
            id.numeric = false;
            id.text = Upper(src_.Next().text);
        } else {
            // Relies on a new Id being numeric; only the text branches clear that flag.
            id.number = Word16(what);
        }
        return id;
    }
    static std::string Describe(const Id& id) {
        return id.numeric ? std::to_string(id.number) : "\"" + id.text + "\"";
    }

    void SkipMemoryOptions() {
        while (src_.Peek().kind == Tok::Ident && kMemoryOptions.count(Upper(src_.Peek().text)))
            src_.Next();
    }
    // LANGUAGE, CHARACTERISTICS and VERSION before a resource's body; true when one was read.
    bool CommonOption(uint16_t* language) {
        // Packs the language as Windows does, with the sublanguage above the low ten bits:
        // LANGUAGE 9, 1 gives (1 << 10) | 9 = 0x0409. The result goes where the caller points,
        // either the script's default or one resource's own copy.
        if (AcceptWord("LANGUAGE")) {
            uint32_t primary = Number();
            Expect(",");
            uint32_t sub = Number();
            *language = static_cast<uint16_t>((sub << 10) | primary);
            return true;
        }
        if (AcceptWord("CHARACTERISTICS") || AcceptWord("VERSION")) {
            // The value is parsed to get past it and then dropped.
            Number();
            return true;
        }
        return false;
    }

    // Does not look for duplicates; Run() does that once everything has been collected.
    void Add(Id type, Id name, uint16_t language, std::vector<uint8_t> data, const Location& at) {
        resources_.push_back({std::move(type), std::move(name), language, std::move(data), at});
    }
    static Id Numeric(uint16_t n) {
        Id id;
        id.number = n;
        return id;
    }

    // --- statements ---------------------------------------------------------------------------
    void Statement() {
        // A copy, because the name is consumed before its position is needed for messages about
        // the resource.
        Token t = src_.Peek();
        if (IsWord(t, "LANGUAGE")) {
            // At the top level the option changes the default for the statements that follow.
            // Inside a resource it changes only a local copy.
            CommonOption(&language_);
            return;
        }
        // Tested before a name is read, because this statement has none; otherwise its keyword
        // would be taken for a resource name.
        if (IsWord(t, "STRINGTABLE")) {
            src_.Next();
            StringTable();
            return;
        }
        // The name comes before the keyword, so it must be read before the kind of resource is
        // known.
        Id name = NameOrNumber("a resource id");
        Token kind = src_.Next();
        std::string word = kind.kind == Tok::Ident ? Upper(kind.text) : "";
        Location at = t.at;
        if (word == "DIALOG" || word == "DIALOGEX") return DialogResource(name, word == "DIALOGEX", at);
        if (word == "MENU" || word == "MENUEX") return MenuResource(name, word == "MENUEX", at);
        if (word == "ACCELERATORS") return Accelerators(name, at);
        if (word == "BITMAP") return BitmapResource(name, at);
        if (word == "ICON" || word == "CURSOR") return IconResource(name, word == "CURSOR", at);
        if (word == "VERSIONINFO") return VersionResource(name, at);
        if (word == "TOOLBAR") return ToolbarResource(name, at);
        if (word == "RCDATA") return DataResource(Numeric(10), name, at);
        if (word == "STRINGTABLE") Fail(kind, "STRINGTABLE takes no name");
        // A custom type: a number, or a name of our own.
        Id type;
        // A word that is not a keyword and has no value names a custom type. `word` is already in
        // upper case, as names in the resource table are.
        if (kind.kind == Tok::Ident && !expr_.StartsExpression(kind)) {
            type.numeric = false;
            type.text = word;
        } else if (kind.kind == Tok::Number || expr_.StartsExpression(kind)) {
            // Put the token back into an expression: numbers alone are the common case.
            if (kind.kind != Tok::Number) Fail(kind, "a resource type number must be written as a number");
            // The narrowing is harmless only because the next line refuses numbers that do not
            // fit.
            type.number = static_cast<uint16_t>(kind.number);
            if (kind.number > 0xFFFF) Fail(kind, "resource type does not fit in 16 bits");
        } else {
            Fail(kind, "resource type expected after the name, found " + Show(kind));
        }
        DataResource(type, name, at);
    }

    void StringTable() {
        // Starts from the script's current language, which a LANGUAGE option before BEGIN replaces
        // for this table alone.
        uint16_t lang = language_;
        SkipMemoryOptions();
        while (CommonOption(&lang)) {
        }
        Begin();
        while (!AtEnd()) {
            Token at = src_.Peek();
            uint16_t id = Word16("a string id");
            // The comma between an id and its string is optional.
            Accept(",");
            std::u32string s = Text();
            // EncodeStringBlock stores the length in a 16-bit word.
            if (s.size() > 0xFFFF) Fail(at, "string too long");
            // Tables of the same language share one map, so an id repeated in a later STRINGTABLE
            // is caught as well. The same id in another language is allowed.
            auto& table = strings_[lang];
            if (table.count(id)) Fail(at, "string " + std::to_string(id) + " is defined twice");
            table[id] = {s, at.at};
        }
        End();
    }

    void FinishStrings() {
        // Windows stores strings in blocks of sixteen, with block numbers from 1. String 100 goes
        // to block 100 >> 4 = 6, slot 100 & 15 = 4, and so into the resource numbered 7. Slots
        // without a string stay empty.
        for (auto& [lang, table] : strings_) {
            std::map<uint16_t, std::array<std::u32string, 16>> blocks;
            // The map runs in ascending id order and emplace keeps the first entry, so a block is
            // reported at the position of its lowest string id.
            std::map<uint16_t, Location> where;
            for (auto& [id, entry] : table) {
                blocks[id >> 4][id & 15] = entry.first;
                where.emplace(id >> 4, entry.second);
            }
            for (auto& [block, strings] : blocks)
                Add(Numeric(6), Numeric(static_cast<uint16_t>(block + 1)), lang, EncodeStringBlock(strings),
                    where[block]);
        }
    }

    // --- dialogs ------------------------------------------------------------------------------
    void DialogResource(const Id& name, bool ex, const Location& at) {
        Dialog d;
        d.ex = ex;
        uint16_t lang = language_;
        SkipMemoryOptions();
        d.x = Coordinate();
        Expect(",");
        d.y = Coordinate();
        Expect(",");
        d.cx = Coordinate();
        Expect(",");
        d.cy = Coordinate();
        if (ex && Accept(",")) d.helpId = Number();
        // These record which statements appeared. The style is completed after the loop because
        // CAPTION and FONT may come before STYLE, which would overwrite bits set earlier.
        bool styled = false, captioned = false, font = false;
        for (;;) {
            if (CommonOption(&lang)) continue;
            if (AcceptWord("STYLE")) {
                d.style = expr_.ParseStyle(0);
                styled = true;
            } else if (AcceptWord("EXSTYLE")) {
                d.exStyle = expr_.ParseStyle(0);
            } else if (AcceptWord("CAPTION")) {
                d.caption = Text();
                captioned = true;
            } else if (AcceptWord("FONT")) {
                d.pointSize = Word16("a point size");
                Expect(",");
                d.face = Text();
                // Weight, italic and character set exist only in the extended template; in a plain
                // DIALOG a comma here is left unread and fails at Begin().
                if (ex && Accept(",")) {
                    d.weight = Word16("a weight");
                    if (Accept(",")) d.italic = static_cast<uint8_t>(Number());
                    if (Accept(",")) d.charset = static_cast<uint8_t>(Number());
                }
                font = true;
            } else if (AcceptWord("MENU")) {
                Id menu = NameOrNumber("a menu id");
                d.menu = ToField(menu);
            } else if (AcceptWord("CLASS")) {
                d.cls.present = true;
                if (src_.Peek().kind == Tok::String) {
                    d.cls.text = Text(); // a window class keeps its case
                } else {
                    d.cls.ordinal = true;
                    d.cls.id = Word16("a class");
                }
            } else {
                break;
            }
        }
        // The default, 0x80880000, applies only when no STYLE was written; an explicit style of 0
        // is kept.
        if (!styled) d.style = WS_POPUP | WS_BORDER | WS_SYSMENU;
        // Added to an explicit style too, so that a dialog with a caption has a title bar to show
        // it in.
        if (captioned) d.style |= WS_CAPTION;
        // EncodeDialog writes the font fields only when this bit is set; without it the FONT
        // statement would be lost.
        if (font) d.style |= DS_SETFONT;
        Begin();
        while (!AtEnd())
            d.controls.push_back(Control(ex));
        End();
        // The template holds the number of controls in a 16-bit word.
        if (d.controls.size() > 0xFFFF) throw Error(at, "too many controls");
        Add(Numeric(5), name, lang, EncodeDialog(d), at);
    }

    // A menu named in a dialog: an ordinal or the upper-case name.
    NameOrOrdinal ToField(const Id& id) {
        NameOrOrdinal f;
        f.present = true;
        if (id.numeric) {
            f.ordinal = true;
            f.id = id.number;
        } else {
            // The id holds cp1252 bytes, while the template wants UTF-16, so each byte is widened
            // again. The unsigned cast keeps bytes from 0x80 up from turning negative.
            for (char c : id.text)
                f.text.push_back(standin::Cp1252ToUnicode(static_cast<unsigned char>(c)));
        }
        return f;
    }

    NameOrOrdinal ControlText() {
        NameOrOrdinal f;
        f.present = true;
        // A number in place of the text is stored as an ordinal, the form by which an ICON control
        // refers to an icon resource by id.
        if (src_.Peek().kind == Tok::String) {
            f.text = Text();
        } else {
            f.ordinal = true;
            f.id = Word16("a control text id");
        }
        return f;
    }

    DialogControl Control(bool ex) {
        Token kw = src_.Next();
        const ControlKind* kind = nullptr;
        for (const ControlKind& k : kControls)
            if (IsWord(kw, k.keyword)) kind = &k;
        if (!kind) Fail(kw, "control statement expected, found " + Show(kw));
        DialogControl c;
        // The style for when the script writes none; it is not used for CONTROL, which must state
        // its own.
        uint32_t base = WS_CHILD | WS_VISIBLE | kind->style;
        if (kind->form != Form::NoText) {
            c.text = ControlText();
            Expect(",");
        }
        c.id = Number();
        // A plain template has a 16-bit id field, so the common id of -1 becomes 0xFFFF. The
        // extended one keeps all 32 bits.
        if (!ex) c.id &= 0xFFFF;
        Expect(",");
        c.cls.present = true;
        c.cls.ordinal = true;
        c.cls.id = kind->atom;
        if (kind->form == Form::Control) {
            Token clsTok = src_.Peek();
            if (clsTok.kind == Tok::String) {
                std::u32string name = Text();
                std::string upper = Upper(Narrow(name));
                // The name is stored first, with its case kept, for classes outside the table. For
                // a predefined class the loop switches `ordinal` back on, and the encoder then
                // ignores the text, so "Button" is stored as 0x80.
                c.cls.ordinal = false;
                c.cls.text = name;
                for (auto& [n, atom] : kClassAtoms) {
                    if (upper == n) {
                        c.cls.ordinal = true;
                        c.cls.id = atom;
                    }
                }
            } else {
                c.cls.id = Word16("a class");
            }
            Expect(",");
            // CONTROL takes its style before the box, unlike the other kinds, where it is an
            // optional operand behind the box.
            c.style = expr_.ParseStyle(WS_CHILD | WS_VISIBLE);
            Expect(",");
        } else {
            c.style = base;
        }
        c.x = Coordinate();
        Expect(",");
        c.y = Coordinate();
        bool optionalSize = kind->form == Form::Icon;
        // An icon may stop after its position, leaving the size at zero. The test itself consumes
        // the comma, which is why only the other kinds expect one inside.
        if (!optionalSize || Accept(",")) {
            if (!optionalSize) Expect(",");
            c.cx = Coordinate();
            Expect(",");
            c.cy = Coordinate();
            // CONTROL is left out because its style has been read, so its next operand is the
            // extended style. Clearing `typeBits` lets a written type replace the default: a
            // COMBOBOX starts from 0x50010000 here instead of 0x50010001, since type 1 or'ed with
            // 2 would give 3.
            if (kind->form != Form::Control && Accept(","))
                c.style = expr_.ParseStyle(base & ~kind->typeBits);
            if (Accept(",")) c.exStyle = expr_.ParseStyle(0);
            if (ex && Accept(",")) c.helpId = Number();
        }
        return c;
    }

    // --- menus --------------------------------------------------------------------------------
    void MenuResource(const Id& name, bool ex, const Location& at) {
        uint16_t lang = language_;
        SkipMemoryOptions();
        while (CommonOption(&lang)) {
        }
        std::vector<MenuItem> items = MenuItems(ex);
        // The same item tree serves both layouts, but `flags` means something different in each,
        // so the parser and the encoder must agree on `ex`.
        Add(Numeric(4), name, lang, ex ? EncodeMenuEx(items) : EncodeMenu(items), at);
    }

    uint32_t MenuOptions() {
        static const std::pair<const char*, uint32_t> options[] = {
            {"CHECKED", 0x8},  {"GRAYED", 0x1},        {"HELP", 0x4000},
            {"INACTIVE", 0x2}, {"MENUBARBREAK", 0x20}, {"MENUBREAK", 0x40}};
        uint32_t flags = 0;
        // Options may be separated by commas or by spaces alone. A comma promises another option,
        // so a trailing one is an error, while a missing word without a comma simply ends the
        // list.
        for (;;) {
            bool comma = Accept(",");
            bool found = false;
            for (auto& [word, bit] : options) {
                if (AcceptWord(word)) {
                    flags |= bit;
                    found = true;
                    break;
                }
            }
            if (!found) {
                if (comma) Fail(src_.Peek(), "menu option expected, found " + Show(src_.Peek()));
                return flags;
            }
        }
    }

    // Nesting of popups and version blocks is held to a depth no real resource nears: each
    // level is a call, and a damaged script must not run the compiler out of stack.
    static constexpr int kMostLevels = 64;

    // Reads one BEGIN ... END level and calls itself for each POPUP, with `level` counting from 0
    // at the top.
    std::vector<MenuItem> MenuItems(bool ex, int level = 0) {
        Begin();
        std::vector<MenuItem> items;
        while (!AtEnd()) {
            Token t = src_.Next();
            MenuItem m;
            if (IsWord(t, "MENUITEM")) {
                if (AcceptWord("SEPARATOR")) {
                    if (ex) m.flags = 0x800; // MFT_SEPARATOR; a MENU separator is all zero
                } else {
                    m.text = Text();
                    if (ex) {
                        ExOptions(m, false);
                    } else {
                        Expect(",");
                        m.id = Word16("a command id");
                        m.flags = MenuOptions();
                    }
                }
            } else if (IsWord(t, "POPUP")) {
                // The outermost level counts too, so the deepest one allowed is level 63.
                if (level + 1 >= kMostLevels) Fail(t, "POPUP nested too deeply");
                m.popup = true;
                m.text = Text();
                if (ex)
                    ExOptions(m, true);
                else
                    m.flags = MenuOptions();
                m.children = MenuItems(ex, level + 1);
                // The encoder marks the end of a level on its last item. An empty level would have
                // no mark, and a reader would take the items that follow for the popup's children.
                if (m.children.empty()) Fail(t, "a POPUP needs at least one item");
            } else {
                Fail(t, "MENUITEM or POPUP expected, found " + Show(t));
            }
            items.push_back(std::move(m));
        }
        End();
        return items;
    }

    // MENUEX items: [, id [, type [, state [, help id (popups)]]]]
    void ExOptions(MenuItem& m, bool popup) {
        // Each comma opens the next field, and a field left blank keeps its default. In "File", ,
        // 0x4000 the second comma follows the first directly, so `id` stays 0 and `flags` becomes
        // 0x4000.
        if (!Accept(",")) return;
        if (!IsPunct(src_.Peek(), ",")) m.id = Number();
        if (!Accept(",")) return;
        if (!IsPunct(src_.Peek(), ",")) m.flags = Number();
        if (!Accept(",")) return;
        if (!IsPunct(src_.Peek(), ",")) m.state = Number();
        if (popup && Accept(",")) m.helpId = Number();
    }

    // --- accelerators -------------------------------------------------------------------------
    void Accelerators(const Id& name, const Location& at) {
        uint16_t lang = language_;
        SkipMemoryOptions();
        while (CommonOption(&lang)) {
        }
        Begin();
        std::vector<AccelEntry> entries;
        while (!AtEnd()) {
            // Kept because the key can only be judged once the options behind it are known, and
            // errors should still point at the key.
            Token ev = src_.Peek();
            AccelEntry e;
            std::u32string text;
            bool isText = ev.kind == Tok::String;
            if (isText)
                text = Text();
            else
                e.key = Word16("a key");
            Expect(",");
            e.id = Word16("a command id");
            bool virtkey = false, ascii = false;
            // The options can come in any order; repeating one has no further effect.
            while (Accept(",")) {
                Token o = src_.Next();
                std::string w = o.kind == Tok::Ident ? Upper(o.text) : "";
                if (w == "VIRTKEY")
                    virtkey = true;
                else if (w == "ASCII")
                    ascii = true;
                else if (w == "NOINVERT")
                    e.flags |= 0x02;
                else if (w == "SHIFT")
                    e.flags |= 0x04;
                else if (w == "CONTROL")
                    e.flags |= 0x08;
                else if (w == "ALT")
                    e.flags |= 0x10;
                else
                    Fail(o, "accelerator option expected, found " + Show(o));
            }
            // ASCII sets no bit of its own, as it is the meaning of an entry without the VIRTKEY
            // bit; it is tracked only for this check.
            if (virtkey && ascii) Fail(ev, "an accelerator is VIRTKEY or ASCII, not both");
            if (virtkey) e.flags |= 0x01;
            if (isText) {
                // A caret and a character give a control code, counted from '@': "^C" and "^c"
                // both become 0x43 - 0x40 = 3. The range '@' to '_' yields the codes 0 to 31.
                if (text.size() == 2 && text[0] == '^') {
                    if (virtkey) Fail(ev, "a control character (^) cannot be VIRTKEY");
                    char32_t c = text[1] >= 'a' && text[1] <= 'z' ? text[1] - 32 : text[1];
                    if (c < '@' || c > '_') Fail(ev, "bad control character");
                    e.key = static_cast<uint16_t>(c - '@');
                } else if (text.size() == 1) {
                    char32_t c = text[0];
                    // The virtual-key codes of letters equal their upper-case ASCII codes, so "a"
                    // with VIRTKEY becomes 0x41. Without VIRTKEY the case matters and is kept.
                    if (virtkey && c >= 'a' && c <= 'z') c -= 32;
                    e.key = static_cast<uint16_t>(c < 0x80 ? c : standin::UnicodeToCp1252(c));
                } else {
                    Fail(ev, "an accelerator key is one character or ^ and a letter");
                }
            }
            entries.push_back(e);
        }
        End();
        Add(Numeric(9), name, lang, EncodeAccelerators(entries), at);
    }

    // --- files --------------------------------------------------------------------------------
    std::string FileName() {
        SkipMemoryOptions();
        // A copy, since its position is still needed after the string has been consumed.
        Token t = src_.Peek();
        std::string name = Narrow(Text());
        std::string path = src_.Resolve(name, t.at);
        // Recorded so that the dependency file names it and a change to the picture or data leads
        // to a new compilation.
        src_.AddDependency(path);
        return path;
    }

    void BitmapResource(const Id& name, const Location& at) {
        // Taken before FileName() consumes the tokens, so that a bad file is reported where the
        // script refers to it. `at` is the position of the resource's name.
        Location fileAt = src_.Peek().at;
        std::string path = FileName();
        Add(Numeric(2), name, language_, ReadBitmapFile(path, fileAt), at);
    }

    void IconResource(const Id& name, bool cursor, const Location& at) {
        Location fileAt = src_.Peek().at;
        std::string path = FileName();
        IconGroup g = ReadIconFile(path, cursor, fileAt);
        // The pictures become resources of their own, with ids drawn from a counter that runs
        // through the whole script, so two groups do not claim the same id. Icons and cursors can
        // count separately because their pictures have different types.
        uint16_t& next = cursor ? nextCursor_ : nextIcon_;
        // Saved before the loop moves the counter on. If it stands at 5 and the file has three
        // pictures, they get 5, 6 and 7, and the directory is numbered from 5.
        uint16_t first = next;
        for (IconImage& image : g.images)
            Add(Numeric(cursor ? 1 : 3), Numeric(next++), language_, image.data, at);
        // The script's name goes to the group directory, which is what a program loads; the
        // pictures are reached through it.
        Add(Numeric(cursor ? 12 : 14), name, language_, g.Directory(first), at);
    }

    // --- raw data -----------------------------------------------------------------------------
    void DataResource(const Id& type, const Id& name, const Location& at) {
        uint16_t lang = language_;
        SkipMemoryOptions();
        while (CommonOption(&lang)) {
        }
        // A string directly after the options is a file name, and the file's bytes are taken as
        // they are. Literal data has to stand between BEGIN and END.
        if (src_.Peek().kind == Tok::String) {
            Location fileAt = src_.Peek().at;
            std::string path = FileName();
            std::ifstream in(path, std::ios::binary);
            if (!in) throw Error(fileAt, "cannot read '" + path + "'");
            std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            Add(type, name, lang, std::move(data), at);
            return;
        }
        Begin();
        Bytes b;
        while (!AtEnd()) {
            const Token& t = src_.Peek();
            if (t.kind == Tok::String) {
                // Read before Text() consumes the token. Joined strings all follow the first one's
                // prefix.
                bool wide = t.wide;
                std::u32string s = Text();
                for (char32_t c : s) {
                    if (wide)
                        b.U16(static_cast<uint32_t>(c));
                    else
                        b.U8(c < 0x80 ? c : standin::UnicodeToCp1252(c));
                }
            } else {
                // Must be asked before Number() consumes the token. The data 1, 2L gives a word
                // and a DWORD, six bytes without padding between them.
                bool isLong = LongNumberAhead();
                uint32_t v = Number();
                if (isLong)
                    b.U32(v);
                else
                    b.U16(v);
            }
            // Commas between items are optional.
            Accept(",");
        }
        End();
        Add(type, name, lang, b.Take(), at);
    }

    // Whether the number about to be read is a DWORD: its first number token has an L suffix.
    bool LongNumberAhead() {
        const Token& t = src_.Peek();
        if (t.kind == Tok::Number) return t.isLong;
        return false;
    }

    // --- version records ----------------------------------------------------------------------
    void VersionResource(const Id& name, const Location& at) {
        VersionFixed f;
        uint16_t lang = language_;
        // The fixed fields and common options can come in any order, and a repeated one replaces
        // the earlier value. The first other token ends the header and must open the block.
        for (;;) {
            if (CommonOption(&lang)) continue;
            Token t = src_.Peek();
            std::string w = t.kind == Tok::Ident ? Upper(t.text) : "";
            if (w == "FILEVERSION" || w == "PRODUCTVERSION") {
                src_.Next();
                uint32_t part[4] = {0, 0, 0, 0};
                // Missing parts stay 0. FILEVERSION 1,2,3,4 gives 0x00010002 and 0x00030004;
                // FILEVERSION 1,2 gives 0x00010002 and 0.
                for (int i = 0; i < 4; ++i) {
                    if (i > 0 && !Accept(",")) break;
                    part[i] = Word16("a version part");
                }
                uint32_t ms = (part[0] << 16) | part[1], ls = (part[2] << 16) | part[3];
                (w == "FILEVERSION" ? f.fileMS : f.productMS) = ms;
                (w == "FILEVERSION" ? f.fileLS : f.productLS) = ls;
            } else if (w == "FILEFLAGSMASK" || w == "FILEFLAGS" || w == "FILEOS" || w == "FILETYPE" ||
                       w == "FILESUBTYPE") {
                src_.Next();
                uint32_t v = Number();
                if (w == "FILEFLAGSMASK")
                    f.flagsMask = v;
                else if (w == "FILEFLAGS")
                    f.flags = v;
                else if (w == "FILEOS")
                    f.os = v;
                else if (w == "FILETYPE")
                    f.type = v;
                else
                    f.subtype = v;
            } else {
                break;
            }
        }
        std::vector<VersionNode> blocks = VersionChildren();
        Add(Numeric(16), name, lang, EncodeVersion(f, blocks), at);
    }

    std::vector<VersionNode> VersionChildren(int level = 0) {
        Begin();
        std::vector<VersionNode> nodes;
        while (!AtEnd()) {
            Token t = src_.Next();
            VersionNode n;
            if (IsWord(t, "BLOCK")) {
                // Limits the recursion as MenuItems() does, counting the outermost level as well.
                if (level + 1 >= kMostLevels) Fail(t, "BLOCK nested too deeply");
                n.block = true;
                n.key = Text();
                n.children = VersionChildren(level + 1);
            } else if (IsWord(t, "VALUE")) {
                n.key = Text();
                // The test also consumes the comma after the key, so the number loop below starts
                // at the first number.
                if (src_.Peek().kind == Tok::String || (Accept(",") && src_.Peek().kind == Tok::String)) {
                    n.text = true;
                    n.textValue = Text();
                    // An explicit "\0" ends the value; the layout adds the NUL.
                    if (size_t nul = n.textValue.find(U'\0'); nul != std::u32string::npos)
                        n.textValue.resize(nul);
                } else {
                    Bytes b;
                    do {
                        // Each number chooses its own width. VALUE "Translation", 0x409, 1252
                        // stores two words, and the node's length is then 4 bytes.
                        bool isLong = LongNumberAhead();
                        uint32_t v = Number();
                        if (isLong)
                            b.U32(v);
                        else
                            b.U16(v);
                    } while (Accept(","));
                    n.binaryValue = b.Take();
                }
            } else {
                Fail(t, "BLOCK or VALUE expected, found " + Show(t));
            }
            nodes.push_back(std::move(n));
        }
        End();
        return nodes;
    }

    // --- toolbars -----------------------------------------------------------------------------
    void ToolbarResource(const Id& name, const Location& at) {
        SkipMemoryOptions();
        // The button size comes before any LANGUAGE option here, unlike in the other resources
        // with a body.
        uint16_t w = Word16("a button width");
        Expect(",");
        uint16_t h = Word16("a button height");
        uint16_t lang = language_;
        while (CommonOption(&lang)) {
        }
        Begin();
        // A separator is stored as id 0 in the same list, so the order of the script is the order
        // on the toolbar.
        std::vector<uint16_t> ids;
        while (!AtEnd()) {
            Token t = src_.Next();
            if (IsWord(t, "BUTTON"))
                ids.push_back(Word16("a command id"));
            else if (IsWord(t, "SEPARATOR"))
                ids.push_back(0);
            else
                Fail(t, "BUTTON or SEPARATOR expected, found " + Show(t));
        }
        End();
        Add(Numeric(241), name, lang, EncodeToolbar(w, h, ids), at);
    }

    // Must stay declared before `expr_`, which is constructed from it; members are built in the
    // order of their declaration.
    Source src_;
    Expr expr_;
    // US English, until a LANGUAGE statement at the top level changes it.
    uint16_t language_ = 0x0409;
    // Language, then string id, then the text and where it was defined. The ordered maps give the
    // same blocks in the same order on each run.
    std::map<uint16_t, std::map<uint16_t, std::pair<std::u32string, Location>>> strings_;
    std::vector<Resource> resources_;
    // The next free picture ids. They start at 1 and are shared by the groups of the whole script.
    uint16_t nextIcon_ = 1, nextCursor_ = 1;
};

} // namespace

// Errors in the script or in the files it names leave here as an Error with its location; no
// partial result is returned.
Compiled CompileScript(const std::string& path, const std::vector<std::string>& includeDirs) {
    Parser p(path, includeDirs);
    return p.Run();
}

} // namespace rc
