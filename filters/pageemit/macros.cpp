// The macro handlers of text, character attributes, anchors, paragraph and character tags, and
// the table that dispatches every keyword index to its handler.
#include "pageemit.h"

#include <cstdio>
#include <cstring>

namespace pageemit {
namespace {

int32_t None(Context&, const char*, const char*, const char** result) {
    return Nothing(result);
}

// The template goes out as it stands, so a "%s" in it would not be filled.
int32_t FixedText(Context&, const char*, const char* templ, const char** result) {
    return Result(result, templ, std::strlen(templ));
}

int32_t TextIntoTemplate(Context&, const char* text, const char* templ, const char** result) {
    return Result(result, Fill(templ, text));
}

// Bits of the attribute word, and the order their letters are written in.
struct Attribute {
    char letter;
    uint16_t bit;
};
// The array order is the order of writing, not of the bits: 'O' has bit 3 but comes last, so a
// word of 0x9 is written as "BO".
constexpr Attribute kWritten[] = {{'B', 1 << 0}, {'=', 1 << 1}, {'I', 1 << 2}, {'S', 1 << 4}, {'X', 1 << 5},
                                  {'v', 1 << 6}, {'^', 1 << 7}, {'U', 1 << 8}, {'O', 1 << 3}};
constexpr uint16_t kBold = 1 << 0, kDouble = 1 << 1, kOverscore = 1 << 3, kSub = 1 << 6, kSup = 1 << 7;

// Changes one attribute in the run's word and then writes the whole resulting set, not just the
// change. With bold already on, switching 'I' on makes the word 1 | 4 = 5 and the output
// kOpenBracket, "BI", kCloseBracket.
int32_t CharacterAttribute(Context& c, const char* text, const char* templ, bool medium,
                           const char** result) {
    // A macro without an argument switches on; other text without a sign leaves the word
    // untouched.
    if (!*text) text = "+";
    if (*text != '+' && *text != '-') return Nothing(result);
    bool on = *text == '+';
    // The attribute letter is the template's second character. The test keeps an empty template
    // from being read past its NUL; code 0 then matches no letter.
    char code = templ[0] ? templ[1] : 0;
    uint16_t& word = c.attributes;
    switch (code) {
    case 'v':
        // Subscript and superscript exclude each other: switching one on clears the other, while
        // switching one off leaves the other alone.
        word = on ? static_cast<uint16_t>((word | kSub) & ~kSup) : static_cast<uint16_t>(word & ~kSub);
        break;
    case '^':
        word = on ? static_cast<uint16_t>((word | kSup) & ~kSub) : static_cast<uint16_t>(word & ~kSup);
        break;
    case 'M':
        // The sense is inverted here, because medium is the absence of bold: "+" clears the bold
        // bit and "-" sets it.
        word = on ? static_cast<uint16_t>(word & ~kBold) : static_cast<uint16_t>(word | kBold);
        break;
    default:
        for (const Attribute& a : kWritten)
            if (a.letter == code)
                word = on ? static_cast<uint16_t>(word | a.bit) : static_cast<uint16_t>(word & ~a.bit);
        break;
    }
    if (word == 0 && !medium) return Nothing(result);
    std::string out(1, static_cast<char>(kOpenBracket));
    // The 'M' comes before the letters when double or overscore stands without bold: a word of 0x2
    // gives "M=", a word of 0x3 gives "B=".
    if (medium || ((word & (kDouble | kOverscore)) && !(word & kBold))) out += 'M';
    for (const Attribute& a : kWritten)
        if (word & a.bit) out += a.letter;
    out += static_cast<char>(kCloseBracket);
    return Result(result, out);
}

// From here on the plain name Attribute means this function and hides the struct, so code that
// uses the struct has to stand above.
int32_t Attribute(Context& c, const char* text, const char* templ, const char** result) {
    return CharacterAttribute(c, text, templ, false, result);
}

int32_t Medium(Context& c, const char* text, const char* templ, const char** result) {
    return CharacterAttribute(c, text, templ, true, result);
}

int32_t Normal(Context& c, const char*, const char* templ, const char** result) {
    // The next attribute macro builds its set from this word, so without the reset it would write
    // the old letters again.
    c.attributes = 0;
    return Result(result, templ, std::strlen(templ));
}

int32_t SetAnchor(Context& c, const char* text, const char*, const char** result) {
    // The low two bits of the first character pick one of four neighbouring templates: '0' to '3'
    // give 83 to 86, and empty text gives 83.
    c.anchorMark = static_cast<uint16_t>(kTplMarkInLine + (static_cast<uint8_t>(text[0]) & 3));
    return Nothing(result);
}

int32_t Anchor(Context& c, const char* text, const char* templ, const char** result) {
    std::string out = templ;
    const char* mark = StringBlockAt(c.templates, c.anchorMark);
    std::string name = NameWithout(text, "<>"); // a frame's name inside a code
    size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, name);
    // The search for the mark's place starts behind the inserted name, so a "%s" inside the name
    // is not taken for it.
    at = out.find("%s", at == std::string::npos ? 0 : at + name.size());
    if (at != std::string::npos) out.replace(at, 2, mark);
    return Result(result, out);
}

// What ends a paragraph tag's name where it is written: the code brackets, "=" in "@name = " and
// "," in a table's list of tags. Control bytes go too.
constexpr char kTagBreakers[] = "<>=,";

// The common path of both tag macros: clean the name, replace it, add the suffix, cut it, then
// either record it for the table column or write it as a paragraph.
int32_t ParagraphTag(Context& c, const char* text, const char* templ, bool withSuffix, const char** result) {
    std::string name = NameWithout(text, kTagBreakers);
    // A replacement serves one tag only and is cleared on use. It is taken before the suffix is
    // added, so the suffix applies to it too.
    if (c.replacementTag[0]) {
        name = c.replacementTag;
        c.replacementTag[0] = 0;
    }
    if (withSuffix) name += c.tagSuffix;
    // The cut comes after the suffix, so an overlong name loses the end of its suffix first.
    if (name.size() > kTagSize - 1) name.resize(kTagSize - 1);
    c.attributes = 0;
    // In a table the tag is only stored; EndRow writes it with the other columns' tags.
    // SetColumnTag uses c.table without a test, so the pointer must be checked here.
    if (c.inTable && c.table) {
        SetColumnTag(c, name.c_str());
        return Nothing(result);
    }
    return ParagraphResult(c, Fill(templ, name.c_str()), result);
}

int32_t Tag(Context& c, const char* text, const char* templ, const char** result) {
    return ParagraphTag(c, text, templ, true, result);
}

int32_t TagNoSuffix(Context& c, const char* text, const char* templ, const char** result) {
    return ParagraphTag(c, text, templ, false, result);
}

// The suffix stays in force until the next call; empty text removes it.
int32_t TagSuffix(Context& c, const char* text, const char*, const char** result) {
    std::snprintf(c.tagSuffix, sizeof c.tagSuffix, "%s", NameWithout(text, kTagBreakers).c_str());
    return Nothing(result);
}

// Takes effect at the next Tag or TagNoSuffix; empty text withdraws a pending replacement.
int32_t ReplaceTag(Context& c, const char* text, const char*, const char** result) {
    std::snprintf(c.replacementTag, sizeof c.replacementTag, "%s", NameWithout(text, kTagBreakers).c_str());
    return Nothing(result);
}

// The open character tag, shared by CharTag and EndCharTag; an empty string means that none is
// open. Names are cut to 63 characters.
char g_charTag[64];

// A character tag's name stands inside a code.
int32_t CharTag(Context&, const char* text, const char* templ, const char** result) {
    std::snprintf(g_charTag, sizeof g_charTag, "%s", NameWithout(text, "<>").c_str());
    if (!g_charTag[0]) return Nothing(result);
    return Result(result, Fill(templ, g_charTag));
}

// Closes the tag that CharTag stored. The template is filled before the name is cleared, since
// Fill reads it from that buffer, and a second end without a new start writes nothing.
int32_t EndCharTag(Context&, const char*, const char* templ, const char** result) {
    if (!g_charTag[0]) return Nothing(result);
    std::string out = Fill(templ, g_charTag);
    g_charTag[0] = 0;
    return Result(result, out);
}

} // namespace

// The position is the keyword index, so an entry put in or left out shifts the ones after it.
// Medium must stay at 39 (kKwMed), TableStart at 57 and Tag at 58; a list that is too short would
// still compile and end in null pointers.
const MacroHandler kHandlers[kKeywordCount] = {
    Anchor,
    None,
    None,
    FixedText,
    Attribute, // 0-4
    FixedText,
    None,
    FixedText,
    CellLinkLeft,
    CellLinkUp, // 5-9
    CellSeparator,
    TextIntoTemplate,
    FixedText,
    CellTint,
    FixedText, // 10-14
    Attribute,
    None,
    FixedText,
    FixedText,
    FixedText, // 15-19
    FixedText,
    FixedText,
    FixedText,
    TextIntoTemplate,
    TextIntoTemplate, // 20-24
    TextIntoTemplate,
    None,
    FixedText,
    FixedText,
    FixedText, // 25-29
    FixedText,
    TextIntoTemplate,
    Attribute,
    TextIntoTemplate,
    None, // 30-34
    TextIntoTemplate,
    None,
    None,
    FixedText,
    Medium, // 35-39
    FixedText,
    FixedText,
    FixedText,
    Normal,
    Attribute, // 40-44
    FixedText,
    RowEnd,
    RowStart,
    SetAnchor,
    TextIntoTemplate, // 45-49
    FixedText,
    Attribute,
    Attribute,
    Attribute,
    Attribute, // 50-54
    FixedText,
    TableEnd,
    TableStart,
    Tag,
    TagNoSuffix, // 55-59
    TagSuffix,
    FixedText,
    TextIntoTemplate,
    Attribute,
    None, // 60-64
    FixedText,
    FixedText,
    ReplaceTag,
    CreateFrameMacro,
    TextIntoTemplate, // 65-69
    TextIntoTemplate,
    TextIntoTemplate,
    None,
    None,
    None, // 70-74
    None,
    None,
    None,
    CharTag,
    EndCharTag, // 75-79
    None,       // 80
};

} // namespace pageemit
