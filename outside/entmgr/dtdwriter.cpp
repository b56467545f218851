/*
 * Turns a stream of token events into the text of a DTD. Content models arrive operands first:
 * each operand is pushed on a stack of texts, and a connector folds the top ones into a single
 * text. The events that close a declaration turn the collected state into text and append it to
 * the buffer for its kind, while parameter entity definitions are held back so that they can be
 * put in order of use. Comments wait in one list until a declaration takes them. Put must
 * therefore see the events in stream order, and Write then sends the buffers out one after
 * another.
 */
#include "dtdwriter.h"

#include "cp1252.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// These keywords stand bare in an element declaration, where a model group needs parentheses.
bool IsDeclaredContent(std::string_view text) {
    return text == "CDATA" || text == "RCDATA" || text == "EMPTY" || text == "ANY";
}

// An empty part takes its separator with it: "a", "" and "b" joined by " | " give "a | b".
std::string Join(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

// "%name" references inside a content text.
std::vector<std::string> ParamRefs(const std::string& text) {
    std::vector<std::string> names;
    // "(%a; | %b;)" gives "a" and "b". A percent sign with no semicolon anywhere after it is not a
    // reference and is left out.
    for (size_t i = text.find('%'); i != std::string::npos; i = text.find('%', i + 1)) {
        size_t end = text.find(';', i);
        if (end != std::string::npos) names.push_back(text.substr(i + 1, end - i - 1));
    }
    return names;
}

} // namespace

void DtdWriter::AppendUnits(const TokenEvent& event, std::string& out) {
    // A terminated payload is measured by a scan: once.
    const uint16_t* units = event.Units();
    size_t count = event.UnitCount(), at = out.size();
    out.resize(at + count);
    // Taken after the resize, which may move the buffer.
    char* to = out.data() + at;
    // Eight units a turn (four for a short text): a unit beyond a byte becomes '?'. The last
    // turn is taken back to end at the end, over units already done: they come out the same.
    using Units8 = uint16_t __attribute__((vector_size(16)));
    using Bytes8 = uint8_t __attribute__((vector_size(8)));
    using Units4 = uint16_t __attribute__((vector_size(8)));
    using Bytes4 = uint8_t __attribute__((vector_size(4)));
    // In a block with 0x41 and 0x2014, the mask is all ones for the first, which stays 'A', and
    // zero for the second, which becomes '?'. Copying through memcpy asks no alignment of either
    // side.
    auto eight = [units, to](size_t i) {
        Units8 block;
        std::memcpy(&block, units + i, sizeof block);
        Units8 wide = block < 0x100; // all ones where the unit is a byte
        Bytes8 bytes = __builtin_convertvector((block & wide) | ('?' & ~wide), Bytes8);
        std::memcpy(to + i, &bytes, sizeof bytes);
    };
    auto four = [units, to](size_t i) {
        Units4 block;
        std::memcpy(&block, units + i, sizeof block);
        Units4 wide = block < 0x100;
        Bytes4 bytes = __builtin_convertvector((block & wide) | ('?' & ~wide), Bytes4);
        std::memcpy(to + i, &bytes, sizeof bytes);
    };
    if (count >= 8) {
        for (size_t i = 0; i + 8 <= count; i += 8)
            eight(i);
        // With 11 units the loop does 0 to 7 and this turn 3 to 10.
        if (count % 8) eight(count - 8);
    } else if (count >= 4) {
        // Two blocks cover four to seven units: with 6 they are 0 to 3 and 2 to 5, with 4 the same
        // block twice.
        four(0);
        four(count - 4);
    } else {
        // Below four units a whole block would reach outside the text.
        for (size_t i = 0; i < count; ++i)
            to[i] = static_cast<char>(units[i] < 0x100 ? units[i] : '?');
    }
}

std::string DtdWriter::Units(const TokenEvent& event) {
    std::string text;
    AppendUnits(event, text);
    return text;
}

// The text arrives in the standard representation, whose numeric references are SGML's
// character references too; only the delimiters of a literal need them in addition.
namespace {

// By byte, whether a literal takes it as it is: not the quote, nothing beyond ASCII, and in a
// parameter literal not the percent sign. (One look a byte in the scan for runs.)
struct LiteralBytes {
    // The first index is 1 for a parameter literal. Bytes from 0x80 up keep the false they start
    // with.
    bool plain[2][256] = {};
    constexpr LiteralBytes() {
        for (int parameter = 0; parameter < 2; ++parameter)
            for (int b = 0; b < 0x80; ++b)
                plain[parameter][b] = b != '"' && (b != '%' || !parameter);
    }
};
constexpr LiteralBytes kLiteralBytes;

} // namespace

void DtdWriter::AppendLiteral(std::string_view text, bool parameter, std::string& out) {
    out += '"';
    // Runs that need no reference are appended whole.
    const bool* plain = kLiteralBytes.plain[parameter];
    // Start of the text not yet appended. For a"b the quote at 1 sends out "a", moves the run to 2
    // and writes its reference; the "b" follows after the loop.
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // char may be signed: a byte beyond ASCII would otherwise be a negative index.
        unsigned char b = static_cast<unsigned char>(c);
        if (plain[b]) continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        if (c == '"') {
            out += "&#34;";
        } else if (c == '%') {
            // Reached in parameter literals alone, as the table lets the percent sign pass in the
            // others.
            out += "&#37;";
        } else {
            // Beyond ASCII as character numbers: the text then reads the same under any declaration.
            out += "&#";
            out += std::to_string(Cp1252Unit(b));
            out += ';';
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

std::string DtdWriter::Literal(const std::string& text, bool parameter) {
    std::string out;
    out.reserve(text.size() + 2);
    AppendLiteral(text, parameter, out);
    return out;
}

// A replacement text that is exactly one start tag or one end tag was declared as a STARTTAG or
// ENDTAG entity (the model keeps such texts with their delimiters written out): declared so again.
std::string DtdWriter::TagEntityText(const std::string& text) {
    bool end = text.compare(0, 2, "</") == 0;
    size_t open = end ? 2 : 1;
    // At least one character must stand between the delimiters: "<p>" passes, while "<>" and "</>"
    // do not. This also makes the look at inner[0] below valid.
    if (text.size() <= open + 1 || text[0] != '<' || text.back() != '>') return "";
    std::string inner = text.substr(open, text.size() - open - 1);
    // Any of these inside means more than one plain tag, such as a second tag, a quoted attribute
    // value or a reference. The empty result tells the caller to write an ordinary literal
    // instead.
    if (inner.find_first_of("<>\"'&%") != std::string::npos || inner.find("--") != std::string::npos)
        return "";
    if (!std::isalpha(static_cast<unsigned char>(inner[0]))) return "";
    // "<p>" comes out as STARTTAG "p" and "</p>" as ENDTAG "p".
    return std::string(end ? "ENDTAG " : "STARTTAG ") + Literal(inner, true);
}

std::string DtdWriter::Comments() {
    std::string out;
    for (std::string c : comments_) {
        // "--" would end the comment early.
        for (size_t i = c.find("--"); i != std::string::npos; i = c.find("--", i))
            c.replace(i, 2, "- -");
        out += "\n  -- " + c + " --";
    }
    // Emptied here, so a comment goes with one declaration and does not come back in the next.
    comments_.clear();
    return out;
}

// All items share one string, and starts_ holds where each begins: "a" and "(b, c)" are kept as
// "a(b, c)" with the starts 0 and 1.
void DtdWriter::Push(std::string_view text) {
    starts_.push_back(items_.size());
    items_ += text;
}

// An item ends where the next begins, the last one at the end of the string. The view is valid
// until items_ changes.
std::string_view DtdWriter::Item(size_t index) const {
    size_t end = index + 1 < starts_.size() ? starts_[index + 1] : items_.size();
    return std::string_view(items_).substr(starts_[index], end - starts_[index]);
}

// Must not be given items_ as its output, because the views it appends point into that string.
void DtdWriter::JoinItems(size_t first, const char* separator, std::string& out) const {
    bool any = false;
    for (size_t i = first; i < starts_.size(); ++i) {
        std::string_view item = Item(i);
        if (item.empty()) continue;
        if (any) out += separator;
        out += item;
        any = true;
    }
}

// Cutting the string and the starts together keeps them in step; with nothing at or above first,
// both stay as they are.
void DtdWriter::DropItems(size_t first) {
    if (first >= starts_.size()) return;
    items_.resize(starts_[first]);
    starts_.resize(first);
}

// The joined text is built in a string of its own because its pieces are views into items_.
// Afterwards exactly one item stands where the folded ones stood, even if there were none.
void DtdWriter::Fold(size_t first, const char* separator, std::string_view prefix, std::string_view suffix) {
    joined_.assign(prefix);
    JoinItems(first, separator, joined_);
    joined_ += suffix;
    DropItems(first);
    Push(joined_);
}

void DtdWriter::Put(const TokenEvent& e) {
    if (finished_) return;
    uint16_t code = e.code;
    // The top n items (never below the definition's mark) joined into one.
    auto fold = [this](size_t n, const char* separator, std::string_view prefix, std::string_view suffix) {
        // Keeps an operand count that is too large from reaching items that belong to an enclosing
        // definition.
        size_t floor = marks_.empty() ? 0 : marks_.back();
        n = std::min(n, starts_.size() - floor);
        Fold(starts_.size() - n, separator, prefix, suffix);
    };
    switch (code) {
    case kTokEnd:
        finished_ = true;
        return;
    case kTokRootName:
        rootName_ = Units(e);
        return;
    case kTokEndDeclarations:
        return; // the subset's end is written with the text
    case kTokUndefined:
        // An empty item still counts among the operands of a fold, though the join passes it over.
        Push("");
        return;
    case kTokCdata:
        Push("CDATA");
        return;
    case kTokPcdata:
        Push("#PCDATA");
        return;
    case kTokEmpty:
        Push("EMPTY");
        return;
    case kTokRcdata:
        Push("RCDATA");
        return;
    case kTokAny:
        Push("ANY");
        return;
    case kTokOneOrMore:
    case kTokZeroOrMore:
    case kTokZeroOrOne:
        // The top item ends the string, so the sign is added to it in place: "(a, b)" becomes "(a,
        // b)+".
        if (!starts_.empty()) items_ += code == kTokOneOrMore ? '+' : code == kTokZeroOrMore ? '*' : '?';
        return;
    case kTokReference:
    case kTokExclusionRef:
    case kTokInclusionRef: {
        // Written straight into the string instead of through Push, which saves a temporary text.
        // "%text" gets its closing semicolon here, and ParamRefs later relies on it to find the
        // name.
        starts_.push_back(items_.size());
        AppendUnits(e, items_);
        if (items_.size() > starts_.back() && items_[starts_.back()] == '%') items_ += ';';
        return;
    }
    case kTokSequence:
    case kTokSelection:
    case kTokAll: {
        // The items "a" and "b" followed by a sequence of 2 become the one item "(a, b)".
        const char* connector = code == kTokSequence ? ", " : code == kTokSelection ? " | " : " & ";
        fold(e.Value(), connector, "(", ")");
        return;
    }
    case kTokGeneric:
        fold(e.Value(), " ", "", "");
        return;
    case kTokExclusion:
        fold(e.Value(), " | ", "-(", ")");
        return;
    case kTokInclusion:
        fold(e.Value(), " | ", "+(", ")");
        return;
    case kTokBeginDefinition:
        // Marks where this definition's items begin. The -1 means that no tag omission was given,
        // in which case none is written.
        marks_.push_back(starts_.size());
        omit_ = -1;
        return;
    case kTokOmitTag:
        omit_ = e.Value();
        return;
    case kTokDefinitionName:
        // The definition is written out when its name arrives, while its items are still on the
        // stack; the end event then removes them. The name must therefore come before the end.
        EndDefinition(Units(e));
        return;
    case kTokEndDefinition:
        if (!marks_.empty()) {
            DropItems(marks_.back());
            marks_.pop_back();
        }
        return;
    case kTokBeginComment:
        inComment_ = true;
        comments_.emplace_back();
        return;
    case kTokCommentText:
        if (inComment_ && !comments_.empty()) AppendUnits(e, comments_.back());
        return;
    case kTokEndComment:
        inComment_ = false;
        return;
    case kTokEndModelTitle:
        // Comments still waiting at this point become a comment declaration of their own, which
        // Write puts before everything else.
        if (!comments_.empty()) {
            heading_ += "<!";
            heading_ += Comments();
            heading_ += "\n>\n";
        }
        return;
    case kTokBeginAttList:
        // The number of entries in use; attributes_ may hold more from earlier lists, so code must
        // not go by its size.
        attributeCount_ = 0;
        members_.clear();
        notationMembers_ = false;
        return;
    case kTokAttributeName: {
        // The list's attributes are kept for the next list: their texts keep their room.
        if (attributeCount_ == attributes_.size()) attributes_.emplace_back();
        Attribute& a = attributes_[attributeCount_++];
        a.name.clear();
        AppendUnits(e, a.name);
        a.declared.clear();
        a.defaultText.clear();
        a.values.clear();
        a.defaults.clear();
        return;
    }
    case kTokNotationValue:
    case kTokGroupValue:
        if (Attribute* a = LastAttribute()) a->values.push_back(Units(e));
        return;
    case kTokValueCdata:
    case kTokValueCdata + 1:
    case kTokValueCdata + 2:
    case kTokValueCdata + 3:
    case kTokValueCdata + 4:
    case kTokValueCdata + 5:
    case kTokValueCdata + 6:
    case kTokValueCdata + 7:
    case kTokValueCdata + 8:
    case kTokValueCdata + 9:
    case kTokValueCdata + 10:
    case kTokValueCdata + 11:
    case kTokValueCdata + 12:
    case kTokValueIdrefs: {
        // In the order of the token codes, as the offset from kTokValueCdata is the index:
        // kTokValueCdata + 11 takes "ID". A keyword moved here would change the declared type
        // without any error.
        static const char* const kKeywords[] = {"CDATA",    "NAME",     "NAMES",   "NUMBER",   "NUMBERS",
                                                "NMTOKEN",  "NMTOKENS", "NUTOKEN", "NUTOKENS", "ENTITY",
                                                "ENTITIES", "ID",       "IDREF",   "IDREFS"};
        if (Attribute* a = LastAttribute()) a->declared = kKeywords[code - kTokValueCdata];
        return;
    }
    case kTokNotationValues:
    case kTokGroupValues:
        // The values must have arrived before this event. "a" and "b" give "(a | b)", with
        // NOTATION in front for notation names.
        if (Attribute* a = LastAttribute())
            a->declared = (code == kTokNotationValues ? "NOTATION (" : "(") + Join(a->values, " | ") + ")";
        return;
    case kTokDefaultValue:
        if (Attribute* a = LastAttribute()) a->defaults.push_back(Units(e));
        return;
    case kTokDefaultValueCount:
        // Several default values make one literal with blanks between them: "a" and "b" give "a
        // b". With no values the default text stays as it is.
        if (Attribute* a = LastAttribute(); a && !a->defaults.empty())
            a->defaultText = Literal(Join(a->defaults, " "), false);
        return;
    case kTokFixed:
        // Put in front of the literal, so it has to come after the default value has been formed.
        if (Attribute* a = LastAttribute()) a->defaultText.insert(0, "#FIXED ");
        return;
    case kTokRequired:
    case kTokCurrent:
    case kTokConref:
    case kTokImplied:
        if (Attribute* a = LastAttribute())
            a->defaultText = code == kTokRequired  ? "#REQUIRED"
                             : code == kTokCurrent ? "#CURRENT"
                             : code == kTokConref  ? "#CONREF"
                                                   : "#IMPLIED";
        return;
    case kTokElementMember:
    case kTokNotationMember:
        members_.push_back(Units(e));
        notationMembers_ = code == kTokNotationMember;
        return;
    case kTokEndAttList:
        EndAttList();
        return;
    case kTokGeneralEntity:
    case kTokParamEntity:
    case kTokDefaultEntity:
        // Put together in the room kept for it.
        entityHead_.assign(code == kTokDefaultEntity ? "#DEFAULT" : code == kTokParamEntity ? "% " : "");
        if (code != kTokDefaultEntity) AppendUnits(e, entityHead_);
        entityText_.clear();
        publicId_.clear();
        systemId_.clear();
        entityType_.clear();
        notation_.clear();
        dataAttributes_.clear();
        // The flags and texts are cleared together, or an entity would inherit identifiers from
        // the one before it.
        hasPublic_ = hasSystem_ = hasText_ = false;
        return;
    case kTokEntityText:
    case kTokEntityText + 1:
    case kTokEntityText + 2:
    case kTokEntityPiText: {
        static const char* kKinds[] = {"", "CDATA ", "SDATA ", "PI "};
        text_.clear();
        AppendUnits(e, text_);
        // Plain text alone may be a tag; for the other kinds the cleared text leads to the literal
        // below, with the keyword of its kind before it.
        if (code == kTokEntityText)
            entityText_ = TagEntityText(text_);
        else
            entityText_.clear();
        if (entityText_.empty()) {
            entityText_ = kKinds[code - kTokEntityText];
            // In a parameter literal a bare percent sign could open a parameter entity reference,
            // so it is written as a character reference.
            AppendLiteral(text_, true, entityText_);
        }
        hasText_ = true;
        return;
    }
    case kTokEntityPublic:
        publicId_.clear();
        AppendUnits(e, publicId_);
        hasPublic_ = true;
        return;
    case kTokEntitySystem:
        systemId_.clear();
        AppendUnits(e, systemId_);
        hasSystem_ = true;
        return;
    case kTokSubdoc:
        entityType_ = "SUBDOC";
        return;
    case kTokExternalCdata:
        entityType_ = "CDATA";
        return;
    case kTokNdata:
        entityType_ = "NDATA";
        return;
    case kTokSdata:
        entityType_ = "SDATA";
        return;
    case kTokEntityNotation:
        notation_ = Units(e);
        return;
    case kTokDataAttributeName:
        // The name waits here until the value count closes the attribute, as its values arrive one
        // at a time.
        pendingName_ = Units(e);
        dataValues_.clear();
        return;
    case kTokDataAttributeValue:
        dataValues_.push_back(Units(e));
        return;
    case kTokValueCount:
        // Each attribute starts with a blank, so several can follow one another and the opening
        // bracket needs none after it.
        dataAttributes_ += " " + pendingName_ + "=" + Literal(Join(dataValues_, " "), false);
        return;
    case kTokEndEntity:
        EndEntity();
        return;
    case kTokNotation:
        // Notations use the same fields as entities for name and identifiers, so the events of one
        // must not fall among those of the other.
        entityHead_ = Units(e);
        publicId_.clear();
        systemId_.clear();
        hasPublic_ = hasSystem_ = false;
        return;
    case kTokNotationPublic:
        publicId_ = Units(e);
        hasPublic_ = true;
        return;
    case kTokNotationSystem:
        systemId_ = Units(e);
        hasSystem_ = true;
        return;
    case kTokEndNotation: {
        // With both identifiers this gives PUBLIC and two literals; with neither, the bare word
        // SYSTEM.
        std::string id = hasPublic_ ? "PUBLIC " + Literal(publicId_, false) : "SYSTEM";
        if (hasSystem_) id += " " + Literal(systemId_, false);
        notations_ += "<!NOTATION " + entityHead_ + " " + id + Comments() + ">\n";
        return;
    }
    case kTokEndParamRef:
        // Kept apart from the entities, since a reference can be used once the parameter entity it
        // names has been declared.
        references_ += '%';
        AppendUnits(e, references_);
        references_ += ";\n";
        return;
    default:
        return;
    }
}

void DtdWriter::EndDefinition(const std::string& name) {
    size_t floor = marks_.empty() ? 0 : marks_.back();
    size_t first = std::min(floor, starts_.size());
    if (!name.empty() && name[0] == '%') {
        std::string content;
        JoinItems(first, " ", content);
        std::string bare = name.substr(1);
        // A name defined again keeps its first place in the order but takes the new content.
        if (!paramDefs_.count(bare)) paramOrder_.push_back(bare);
        paramDefs_[bare] = content;
        // Set together with the content, so every defined name has an entry here and the at() in
        // WriteParamDef cannot throw.
        paramRefs_[bare] = ParamRefs(content);
        comments_.clear();
        return;
    }
    // An element that is referred to but was never declared has no content: it gets no
    // declaration, as in the DTD it came from.
    if (first == starts_.size()) {
        comments_.clear();
        return;
    }
    std::string& out = declarations_;
    out += "<!ELEMENT ";
    out += name;
    out += ' ';
    if (omit_ >= 0) {
        // Bit 2 stands for the start tag and bit 1 for the end tag: the value 1 gives "- O", 2
        // gives "O -" and 3 gives "O O".
        out += omit_ & 2 ? 'O' : '-';
        out += ' ';
        out += omit_ & 1 ? 'O' : '-';
        out += ' ';
    }
    // A model group needs its parentheses even when it holds one token.
    std::string_view model = Item(first);
    // "#PCDATA" becomes "(#PCDATA)" and "a+" becomes "(a+)", while "(a, b)" and "EMPTY" stay as
    // they are.
    bool wrap = !IsDeclaredContent(model) && (model.empty() || model[0] != '(');
    if (wrap) out += '(';
    out += model;
    if (wrap) out += ')';
    // What lies above the model on the stack, such as exclusions and inclusions, follows it
    // separated by blanks.
    if (first + 1 < starts_.size()) {
        out += ' ';
        JoinItems(first + 1, " ", out);
    }
    out += Comments();
    out += ">\n";
}

void DtdWriter::EndAttList() {
    if (members_.empty()) return;
    // A notation's attributes come before the entities whose data attributes they define.
    std::string& out = notationMembers_ ? notations_ : declarations_;
    out += "<!ATTLIST ";
    if (notationMembers_) out += "#NOTATION ";
    out += members_.size() == 1 ? members_[0] : "(" + Join(members_, " | ") + ")";
    // Appended piece by piece: a declaration of many attributes is not copied for each.
    for (size_t i = 0; i < attributeCount_; ++i) {
        const Attribute& a = attributes_[i];
        out += "\n  ";
        out += a.name;
        out += ' ';
        // An attribute whose events gave no type or no default still gets both parts, which the
        // declaration requires.
        out += a.declared.empty() ? std::string_view("CDATA") : std::string_view(a.declared);
        out += ' ';
        out += a.defaultText.empty() ? std::string_view("#IMPLIED") : std::string_view(a.defaultText);
    }
    out += Comments();
    out += ">\n";
}

void DtdWriter::EndEntity() {
    std::string& out = entities_;
    out += "<!ENTITY ";
    out += entityHead_;
    out += ' ';
    // A replacement text takes precedence: the identifiers, type and notation are then left out.
    if (hasText_) {
        out += entityText_;
    } else {
        if (hasPublic_) {
            out += "PUBLIC ";
            AppendLiteral(publicId_, false, out);
        } else {
            out += "SYSTEM";
        }
        if (hasSystem_) {
            out += ' ';
            AppendLiteral(systemId_, false, out);
        }
        // A data type needs its notation name after it and is left out without one; SUBDOC stands
        // alone.
        if (!entityType_.empty() && (entityType_ == "SUBDOC" || !notation_.empty())) {
            out += ' ';
            out += entityType_;
            if (entityType_ != "SUBDOC") {
                out += ' ';
                out += notation_;
                if (!dataAttributes_.empty()) {
                    out += " [";
                    out += dataAttributes_;
                    out += " ]";
                }
            }
        }
    }
    out += Comments();
    out += ">\n";
}

void DtdWriter::WriteParamDef(const std::string& name, std::map<std::string, int>& state,
                              std::string& out) const {
    auto it = paramDefs_.find(name);
    // Names without a definition are passed over, and so are names already entered, whether
    // finished or still in progress.
    if (it == paramDefs_.end() || state[name]) return;
    state[name] = 1; // a cycle is cut here: the model refuses those
    // What a definition refers to is written first: if "a" uses "b", then "b" comes out before "a"
    // even when "a" was defined earlier.
    for (const std::string& ref : paramRefs_.at(name))
        WriteParamDef(ref, state, out);
    // Not as a parameter literal, so percent signs stay bare and the references in the content
    // remain references.
    out += "<!ENTITY % " + name + " " + Literal(it->second, false) + ">\n";
}

bool DtdWriter::Write(std::FILE* file) const {
    // The parts as they are kept, one after another: the whole text is never put together.
    std::string head = heading_;
    // With the document type, the declarations are its internal subset.
    if (!rootName_.empty()) head += "<!DOCTYPE " + rootName_ + " [\n";
    // One state for all names, so a definition reached through several others is written once.
    std::map<std::string, int> state;
    for (const std::string& name : paramOrder_)
        WriteParamDef(name, state, head);
    std::string tail = rootName_.empty() ? "" : "]>\n";
    // Notations come before the entities that name them, and references after the parameter
    // entities, which are already in the head. The element declarations, which may use all of
    // these, come last.
    const std::string* parts[] = {&head, &notations_, &entities_, &references_, &declarations_, &tail};
    for (const std::string* part : parts)
        if (std::fwrite(part->data(), 1, part->size(), file) != part->size()) return false;
    return true;
}
