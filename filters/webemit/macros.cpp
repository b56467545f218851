// The macro handlers of text, styles, tags, links, images and character tags, and the table
// that dispatches every keyword index to its handler.
#include "webemit.h"

#include <cstring>
#include <strings.h>

namespace webemit {
namespace {

// The template with its "%s" replaced by `text` (the first one only).
std::string Fill(const char* templ, const char* text) {
    // This is plain text replacement, not a format call: a percent sign in the text stays as it
    // is, and a "%s" inside the text is not filled again. With a template that has no "%s" the
    // text is lost.
    std::string out = templ;
    size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, text);
    return out;
}

// Fills the slots of kHandlers whose keywords give no output through this table, so those slots
// can be called like the others.
int32_t None(Context&, const char*, const char*, const char** result) {
    return Nothing(result);
}

// The macro's own text is ignored and the template goes out as it stands; a "%s" in it would not
// be filled.
int32_t FixedText(Context& c, const char*, const char* templ, const char** result) {
    if (InApplet(c)) return Nothing(result);
    return Result(result, templ, std::strlen(templ));
}

int32_t TextIntoTemplate(Context& c, const char* text, const char* templ, const char** result) {
    if (InApplet(c)) return Nothing(result);
    return Result(result, Fill(templ, text));
}

// The start tag, with the end tag put in front of the pending closing tags, so the style opened
// last closes first.
int32_t CharacterStyle(Context& c, const char* text, const char* templ, const char** result) {
    if (InApplet(c)) return Nothing(result);
    // An empty argument counts as "+"; one that starts with neither sign gives nothing.
    if (!*text) text = "+";
    if (*text != '+' && *text != '-') return Nothing(result);
    if (*text == '+' && *templ) {
        // The end tag is the start tag with "/" behind its first byte: "<B>" gives "</B>". If
        // "<I>" comes next, the list becomes "</I></B>", and size is 4 + 4 + 1 = 9 with the NUL.
        std::string end = std::string(templ, 1) + "/" + (templ + 1);
        size_t pending = c.closingTags ? std::strlen(c.closingTags) : 0;
        size_t size = end.size() + pending + 1;
        char* grown = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size));
        // The old list is freed only once the new one is complete, so a failed allocation leaves
        // closingTags as it was. The start tag is then held back too, since nothing would close
        // it.
        if (!grown) return Nothing(result);
        std::memcpy(grown, end.data(), end.size());
        if (pending) std::memcpy(grown + end.size(), c.closingTags, pending);
        grown[size - 1] = 0;
        if (c.closingTags) HeapFree(GetProcessHeap(), 0, c.closingTags);
        c.closingTags = grown;
    }
    return Result(result, templ, std::strlen(templ));
}

// Hands out the whole list CharacterStyle has built and empties it, so a second call gives nothing
// until another style is opened.
int32_t CloseStyles(Context& c, const char*, const char*, const char** result) {
    if (InApplet(c)) return Nothing(result);
    if (!c.closingTags) return Nothing(result);
    std::string tags = c.closingTags;
    HeapFree(GetProcessHeap(), 0, c.closingTags);
    c.closingTags = nullptr;
    return Result(result, tags);
}

// TAG and TAG NOSUFFIX: the tag name and suffix go out raw. A link leaves its address open for
// the next field.
int32_t ParagraphTag(Context& c, const char* text, const char* templ, bool withSuffix, const char** result) {
    if (InApplet(c)) return Nothing(result);
    std::string name = text;
    // A name stored by ReplaceTag stands in for the macro's own name once: it is cleared as it is
    // taken.
    if (c.replacementTag[0]) {
        name = c.replacementTag;
        c.replacementTag[0] = 0;
    }
    // Upper and lower case are alike, but the name must otherwise be exactly "A HREF". Another tag
    // resets markup, so FieldEnd no longer closes a link begun earlier.
    bool link = strcasecmp(name.c_str(), "A HREF") == 0;
    c.markup = link ? kMarkupLinkAddress : kMarkupNone;
    c.addressOpen = 0;
    std::string tag = std::string(1, static_cast<char>(kTranslateOff)) + name;
    if (withSuffix) tag += c.tagSuffix;
    std::string out = Fill(templ, tag.c_str());
    // The template's last byte goes because both branches bring their own ending. A tag that is no
    // link turns translation on again before kCloseBracket, so that Write looks this code up in
    // the character table.
    if (!out.empty()) out.pop_back();
    // Translation is still off here, so Write would put kQuote out as a raw byte. Outside a table
    // it needs the real quote, which is also what makes it set addressOpen.
    if (link)
        out += std::string("=") + (c.inTable ? static_cast<char>(kQuote) : '"');
    else
        out += std::string(1, static_cast<char>(kTranslateOn)) + static_cast<char>(kCloseBracket);
    return Result(result, out);
}

int32_t Tag(Context& c, const char* text, const char* templ, const char** result) {
    return ParagraphTag(c, text, templ, true, result);
}

int32_t TagNoSuffix(Context& c, const char* text, const char* templ, const char** result) {
    return ParagraphTag(c, text, templ, false, result);
}

void StoreTagText(char* field, const char* text) {
    // strncpy adds no NUL when the text fills the space, so the last byte is set by hand; longer
    // texts are cut.
    std::strncpy(field, text, kTagTextSize - 1);
    field[kTagTextSize - 1] = 0;
}

int32_t TagSuffix(Context& c, const char* text, const char*, const char** result) {
    if (InApplet(c)) return Nothing(result);
    // ParagraphTag reads the suffix without clearing it, so it holds for later TAG macros until
    // another text replaces it.
    StoreTagText(c.tagSuffix, text);
    return Nothing(result);
}

int32_t ReplaceTag(Context& c, const char* text, const char*, const char** result) {
    if (InApplet(c)) return Nothing(result);
    StoreTagText(c.replacementTag, text);
    return Nothing(result);
}

// An image; when its alternate text comes from the next field, the element stays open after
// "ALT=" (the filled template without its last three bytes).
int32_t CreateFrame(Context& c, const char* text, const char* templ, const char** result) {
    std::string out = Fill(templ, text);
    size_t n = std::strlen(text);
    // FltFileFmt puts kQuote and kTranslateOff last when the alternate text comes from a field.
    // That last byte is the signal here; FieldEnd later supplies both quotes and the closing
    // bracket.
    if (n && static_cast<uint8_t>(text[n - 1]) == kTranslateOff && out.size() >= 3) {
        c.markup = kMarkupAltPending;
        out.resize(out.size() - 3);
    }
    return Result(result, out);
}

int32_t FieldEnd(Context& c, const char*, const char*, const char** result) {
    if (InApplet(c)) return Nothing(result);
    static const char kAddressEnd[] = {kTranslateOn, kQuote, kCloseBracket, 0};
    static const char kLinkEnd[] = {kOpenBracket, '/', 'A', kCloseBracket, 0};
    static const char kAltStart[] = {kQuote, 0};
    static const char kAltEnd[] = {kQuote, kCloseBracket, 0};
    const char* out = "";
    // Each field end moves markup one step. A link goes from address to link text to none, so the
    // first field is the address and the second the text. An image goes from pending to open to
    // none, with the quotes written around the field between the two calls.
    switch (c.markup) {
    case kMarkupLinkAddress:
        out = kAddressEnd;
        c.markup = kMarkupLinkText;
        break;
    case kMarkupLinkText:
        out = kLinkEnd;
        c.markup = kMarkupNone;
        break;
    case kMarkupAltPending:
        out = kAltStart;
        c.markup = kMarkupAltOpen;
        break;
    case kMarkupAltOpen:
        out = kAltEnd;
        c.markup = kMarkupNone;
        break;
    default:
        break;
    }
    return Result(result, out, std::strlen(out));
}

// Holds one name at a time, shared by CharTag and EndCharTag: a second CharTag replaces the first,
// and EndCharTag clears it so that a tag is closed once.
char g_charTag[64];

int32_t CharTag(Context&, const char* text, const char*, const char** result) {
    std::strncpy(g_charTag, text, sizeof g_charTag - 1);
    g_charTag[sizeof g_charTag - 1] = 0;
    if (!g_charTag[0]) return Nothing(result);
    return Result(result, std::string(1, static_cast<char>(kOpenBracket)) + g_charTag +
                              static_cast<char>(kCloseBracket));
}

int32_t EndCharTag(Context&, const char*, const char*, const char** result) {
    if (!g_charTag[0]) return Nothing(result);
    std::string out =
        std::string(1, static_cast<char>(kOpenBracket)) + "/" + g_charTag + static_cast<char>(kCloseBracket);
    g_charTag[0] = 0;
    return Result(result, out);
}

} // namespace

// The position is the keyword index, so an entry added or removed in the middle shifts all later
// handlers. Index 58 is Tag and 75 is FieldEnd, for example; keep the counts at the line ends in
// step.
const MacroHandler kHandlers[kKeywordCount] = {
    None,
    None,
    None,
    None,
    CharacterStyle, // 0-4
    None,
    None,
    FixedText,
    CellLinkLeft,
    CellLinkUp, // 5-9
    CellSeparator,
    None,
    None,
    CellTint,
    None, // 10-14
    None,
    None,
    None,
    None,
    None, // 15-19
    None,
    None,
    None,
    None,
    None, // 20-24
    None,
    None,
    None,
    None,
    FixedText, // 25-29
    None,
    TextIntoTemplate,
    CharacterStyle,
    None,
    None, // 30-34
    None,
    None,
    None,
    None,
    None, // 35-39
    None,
    None,
    None,
    CloseStyles,
    None, // 40-44
    None,
    RowEnd,
    RowStart,
    None,
    None, // 45-49
    FixedText,
    CharacterStyle,
    CharacterStyle,
    CharacterStyle,
    CharacterStyle, // 50-54
    None,
    TableEnd,
    TableStart,
    Tag,
    TagNoSuffix, // 55-59
    TagSuffix,
    None,
    None,
    CharacterStyle,
    None, // 60-64
    None,
    None,
    ReplaceTag,
    CreateFrame,
    None, // 65-69
    None,
    None,
    TextIntoTemplate,
    TextIntoTemplate,
    None, // 70-74
    FieldEnd,
    TextIntoTemplate,
    TableSettingsMacro,
    ViewerSettingsMacro,
    ChartSettingsMacro, // 75-79
    None,
    CharTag,
    EndCharTag,
    ColumnSettings, // 80-83
};

} // namespace webemit
