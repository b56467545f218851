#include "dtdwriter.h"

#include "cp1252.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace {

bool IsDeclaredContent(const std::string& text) {
    return text == "CDATA" || text == "RCDATA" || text == "EMPTY" || text == "ANY";
}

template <typename Iterator> std::string Join(Iterator first, Iterator last, const char* separator) {
    std::string out;
    for (; first != last; ++first) {
        if (first->empty()) continue;
        if (!out.empty()) out += separator;
        out += *first;
    }
    return out;
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
    return Join(parts.begin(), parts.end(), separator);
}

// "%name" references inside a content text.
std::vector<std::string> ParamRefs(const std::string& text) {
    std::vector<std::string> names;
    for (size_t i = text.find('%'); i != std::string::npos; i = text.find('%', i + 1)) {
        size_t end = text.find(';', i);
        if (end != std::string::npos) names.push_back(text.substr(i + 1, end - i - 1));
    }
    return names;
}

} // namespace

std::string DtdWriter::Units(const TokenEvent& event) {
    // A terminated payload is measured by a scan: once.
    const uint16_t* units = event.Units();
    std::string text(event.UnitCount(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(units[i] < 0x100 ? units[i] : '?');
    return text;
}

// The text arrives in the standard representation, whose numeric references are SGML's
// character references too; only the delimiters of a literal need them in addition.
std::string DtdWriter::Literal(const std::string& text, bool parameter) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (char c : text) {
        unsigned char b = static_cast<unsigned char>(c);
        if (c == '"')
            out += "&#34;";
        else if (c == '%' && parameter)
            out += "&#37;";
        // Beyond ASCII as character numbers: the text then reads the same under any declaration.
        else if (b >= 0x80)
            out += "&#" + std::to_string(Cp1252Unit(b)) + ";";
        else
            out += c;
    }
    out += '"';
    return out;
}

// A replacement text that is exactly one start tag or one end tag was declared as a STARTTAG or
// ENDTAG entity (the model keeps such texts with their delimiters written out): declared so again.
std::string DtdWriter::TagEntityText(const std::string& text) {
    bool end = text.compare(0, 2, "</") == 0;
    size_t open = end ? 2 : 1;
    if (text.size() <= open + 1 || text[0] != '<' || text.back() != '>') return "";
    std::string inner = text.substr(open, text.size() - open - 1);
    if (inner.find_first_of("<>\"'&%") != std::string::npos || inner.find("--") != std::string::npos)
        return "";
    if (!std::isalpha(static_cast<unsigned char>(inner[0]))) return "";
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
    comments_.clear();
    return out;
}

void DtdWriter::Put(const TokenEvent& e) {
    if (finished_) return;
    uint16_t code = e.code;
    // The top n items (never below the definition's mark) joined, and taken off the stack.
    auto pop = [this](size_t n, const char* separator) {
        size_t floor = marks_.empty() ? 0 : marks_.back();
        n = std::min(n, stack_.size() - floor);
        std::string joined = Join(stack_.end() - static_cast<long>(n), stack_.end(), separator);
        stack_.resize(stack_.size() - n);
        return joined;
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
        stack_.push_back("");
        return;
    case kTokCdata:
        stack_.push_back("CDATA");
        return;
    case kTokPcdata:
        stack_.push_back("#PCDATA");
        return;
    case kTokEmpty:
        stack_.push_back("EMPTY");
        return;
    case kTokRcdata:
        stack_.push_back("RCDATA");
        return;
    case kTokAny:
        stack_.push_back("ANY");
        return;
    case kTokOneOrMore:
    case kTokZeroOrMore:
    case kTokZeroOrOne:
        if (!stack_.empty())
            stack_.back() += code == kTokOneOrMore ? "+" : code == kTokZeroOrMore ? "*" : "?";
        return;
    case kTokReference:
    case kTokExclusionRef:
    case kTokInclusionRef: {
        std::string name = Units(e);
        stack_.push_back(!name.empty() && name[0] == '%' ? name + ";" : name);
        return;
    }
    case kTokSequence:
    case kTokSelection:
    case kTokAll: {
        const char* connector = code == kTokSequence ? ", " : code == kTokSelection ? " | " : " & ";
        stack_.push_back("(" + pop(e.Value(), connector) + ")");
        return;
    }
    case kTokGeneric:
        stack_.push_back(pop(e.Value(), " "));
        return;
    case kTokExclusion:
        stack_.push_back("-(" + pop(e.Value(), " | ") + ")");
        return;
    case kTokInclusion:
        stack_.push_back("+(" + pop(e.Value(), " | ") + ")");
        return;
    case kTokBeginDefinition:
        marks_.push_back(stack_.size());
        omit_ = -1;
        return;
    case kTokOmitTag:
        omit_ = e.Value();
        return;
    case kTokDefinitionName:
        EndDefinition(Units(e));
        return;
    case kTokEndDefinition:
        if (!marks_.empty()) {
            stack_.resize(std::min(stack_.size(), marks_.back()));
            marks_.pop_back();
        }
        return;
    case kTokBeginComment:
        inComment_ = true;
        comments_.emplace_back();
        return;
    case kTokCommentText:
        if (inComment_ && !comments_.empty()) comments_.back() += Units(e);
        return;
    case kTokEndComment:
        inComment_ = false;
        return;
    case kTokEndModelTitle:
        if (!comments_.empty()) heading_.push_back("<!" + Comments() + "\n>");
        return;
    case kTokBeginAttList:
        attributes_.clear();
        members_.clear();
        notationMembers_ = false;
        return;
    case kTokAttributeName:
        attributes_.push_back({Units(e), "", "", {}, {}});
        return;
    case kTokNotationValue:
    case kTokGroupValue:
        if (!attributes_.empty()) attributes_.back().values.push_back(Units(e));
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
        static const char* const kKeywords[] = {"CDATA",    "NAME",     "NAMES",   "NUMBER",   "NUMBERS",
                                                "NMTOKEN",  "NMTOKENS", "NUTOKEN", "NUTOKENS", "ENTITY",
                                                "ENTITIES", "ID",       "IDREF",   "IDREFS"};
        if (!attributes_.empty()) attributes_.back().declared = kKeywords[code - kTokValueCdata];
        return;
    }
    case kTokNotationValues:
    case kTokGroupValues:
        if (!attributes_.empty()) {
            Attribute& a = attributes_.back();
            a.declared = (code == kTokNotationValues ? "NOTATION (" : "(") + Join(a.values, " | ") + ")";
        }
        return;
    case kTokDefaultValue:
        if (!attributes_.empty()) attributes_.back().defaults.push_back(Units(e));
        return;
    case kTokDefaultValueCount:
        if (!attributes_.empty() && !attributes_.back().defaults.empty())
            attributes_.back().defaultText = Literal(Join(attributes_.back().defaults, " "), false);
        return;
    case kTokFixed:
        if (!attributes_.empty()) attributes_.back().defaultText = "#FIXED " + attributes_.back().defaultText;
        return;
    case kTokRequired:
    case kTokCurrent:
    case kTokConref:
    case kTokImplied:
        if (!attributes_.empty())
            attributes_.back().defaultText = code == kTokRequired  ? "#REQUIRED"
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
        entityHead_ = code == kTokDefaultEntity ? "#DEFAULT"
                      : code == kTokParamEntity ? "% " + Units(e)
                                                : Units(e);
        entityText_.clear();
        publicId_.clear();
        systemId_.clear();
        entityType_.clear();
        notation_.clear();
        dataAttributes_.clear();
        hasPublic_ = hasSystem_ = hasText_ = false;
        return;
    case kTokEntityText:
    case kTokEntityText + 1:
    case kTokEntityText + 2:
    case kTokEntityPiText: {
        static const char* kKinds[] = {"", "CDATA ", "SDATA ", "PI "};
        std::string text = Units(e);
        entityText_ = code == kTokEntityText ? TagEntityText(text) : std::string();
        if (entityText_.empty())
            entityText_ = std::string(kKinds[code - kTokEntityText]) + Literal(text, true);
        hasText_ = true;
        return;
    }
    case kTokEntityPublic:
        publicId_ = Units(e);
        hasPublic_ = true;
        return;
    case kTokEntitySystem:
        systemId_ = Units(e);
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
        pendingName_ = Units(e);
        dataValues_.clear();
        return;
    case kTokDataAttributeValue:
        dataValues_.push_back(Units(e));
        return;
    case kTokValueCount:
        dataAttributes_ += " " + pendingName_ + "=" + Literal(Join(dataValues_, " "), false);
        return;
    case kTokEndEntity:
        EndEntity();
        return;
    case kTokNotation:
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
        std::string id = hasPublic_ ? "PUBLIC " + Literal(publicId_, false) : "SYSTEM";
        if (hasSystem_) id += " " + Literal(systemId_, false);
        notations_.push_back("<!NOTATION " + entityHead_ + " " + id + Comments() + ">");
        return;
    }
    case kTokEndParamRef:
        references_.push_back("%" + Units(e) + ";");
        return;
    default:
        return;
    }
}

void DtdWriter::EndDefinition(const std::string& name) {
    size_t floor = marks_.empty() ? 0 : marks_.back();
    auto first = stack_.begin() + static_cast<long>(std::min(floor, stack_.size()));
    std::string content = Join(first, stack_.end(), " ");
    if (!name.empty() && name[0] == '%') {
        std::string bare = name.substr(1);
        if (!paramDefs_.count(bare)) paramOrder_.push_back(bare);
        paramDefs_[bare] = content;
        paramRefs_[bare] = ParamRefs(content);
        comments_.clear();
        return;
    }
    // An element that is referred to but was never declared has no content: it gets no
    // declaration, as in the DTD it came from.
    if (first == stack_.end()) {
        comments_.clear();
        return;
    }
    // A model group needs its parentheses even when it holds one token.
    std::string model = *first;
    std::string rest = first + 1 != stack_.end() ? " " + Join(first + 1, stack_.end(), " ") : "";
    if (!IsDeclaredContent(model) && model[0] != '(') model = "(" + model + ")";
    std::string omit;
    if (omit_ >= 0) omit = std::string(omit_ & 2 ? "O" : "-") + " " + (omit_ & 1 ? "O" : "-") + " ";
    declarations_.push_back("<!ELEMENT " + name + " " + omit + model + rest + Comments() + ">");
}

void DtdWriter::EndAttList() {
    if (members_.empty()) return;
    std::string out = "<!ATTLIST ";
    if (notationMembers_) out += "#NOTATION ";
    out += members_.size() == 1 ? members_[0] : "(" + Join(members_, " | ") + ")";
    // Appended piece by piece: a declaration of many attributes is not copied for each.
    for (const Attribute& a : attributes_) {
        out += "\n  ";
        out += a.name;
        out += ' ';
        out += a.declared.empty() ? std::string_view("CDATA") : std::string_view(a.declared);
        out += ' ';
        out += a.defaultText.empty() ? std::string_view("#IMPLIED") : std::string_view(a.defaultText);
    }
    out += Comments();
    out += '>';
    // A notation's attributes come before the entities whose data attributes they define.
    (notationMembers_ ? notations_ : declarations_).push_back(std::move(out));
}

void DtdWriter::EndEntity() {
    std::string out = "<!ENTITY " + entityHead_ + " ";
    if (hasText_) {
        out += entityText_;
    } else {
        out += hasPublic_ ? "PUBLIC " + Literal(publicId_, false) : "SYSTEM";
        if (hasSystem_) out += " " + Literal(systemId_, false);
        if (!entityType_.empty() && (entityType_ == "SUBDOC" || !notation_.empty())) {
            out += " " + entityType_;
            if (entityType_ != "SUBDOC") {
                out += " " + notation_;
                if (!dataAttributes_.empty()) out += " [" + dataAttributes_ + " ]";
            }
        }
    }
    out += Comments();
    out += '>';
    entities_.push_back(std::move(out));
}

void DtdWriter::WriteParamDef(const std::string& name, std::map<std::string, int>& state,
                              std::string& out) const {
    auto it = paramDefs_.find(name);
    if (it == paramDefs_.end() || state[name]) return;
    state[name] = 1; // a cycle is cut here: the model refuses those
    for (const std::string& ref : paramRefs_.at(name))
        WriteParamDef(ref, state, out);
    out += "<!ENTITY % " + name + " " + Literal(it->second, false) + ">\n";
}

std::string DtdWriter::Text() const {
    // Made in one piece: a large DTD is not copied over again each time the text outgrows its room.
    size_t size = rootName_.size() + 16;
    for (const auto* part : {&heading_, &notations_, &entities_, &references_, &declarations_})
        for (const std::string& d : *part)
            size += d.size() + 1;
    for (const auto& [name, body] : paramDefs_)
        size += name.size() + body.size() + body.size() / 8 + 16;
    std::string out;
    out.reserve(size);
    std::map<std::string, int> state;
    for (const std::string& d : heading_) {
        out += d;
        out += '\n';
    }
    // With the document type, the declarations are its internal subset.
    if (!rootName_.empty()) out += "<!DOCTYPE " + rootName_ + " [\n";
    for (const std::string& name : paramOrder_)
        WriteParamDef(name, state, out);
    for (auto* part : {&notations_, &entities_, &references_, &declarations_})
        for (const std::string& d : *part) {
            out += d;
            out += '\n';
        }
    if (!rootName_.empty()) out += "]>\n";
    return out;
}
