// Queries of the LogicModel: names, flags, attributes and their values, containment and the
// content model as text. Indexes were checked at load; the queries check only their arguments.
#include "logicmodel.h"

#include <cctype>
#include <cstring>

namespace rulesmith {

namespace {

// The index is two bits wide once masked with kOccurrenceMask, so it stays within 0 to 3 and needs
// no range check.
const char* kOccurrenceText[4] = {"", "?", "+", "*"};

// The three connector bits are compared as one value. With none of them set, or more than one as
// in 0x0060, no case matches and the members are written without a separator.
const char* ConnectorText(uint16_t flags) {
    switch (flags & kConnectorMask) {
    case kConnectorSeq:
        return ", ";
    case kConnectorOr:
        return " | ";
    case kConnectorAnd:
        return " & ";
    default:
        return "";
    }
}

} // namespace

// The pointer leads into elementNames_ itself, so it holds only as long as that pool is left
// unchanged.
const char* LogicModel::ElementName(uint16_t index) const {
    if (index >= elements_.size()) return nullptr;
    return elementNames_.data() + elements_[index].name;
}

int LogicModel::ElementFlags(uint16_t index) const {
    return index < elements_.size() ? elements_[index].flags : -1;
}

void LogicModel::SelectElement(uint16_t index) {
    if (index < elements_.size()) current_ = index;
}

uint16_t LogicModel::ElementAttributeCount(uint16_t index) const {
    return index < elements_.size() ? elements_[index].attributeCount : 0;
}

uint16_t LogicModel::ElementFirstAttribute(uint16_t index) const {
    return index < elements_.size() ? elements_[index].firstAttribute : 0;
}

uint16_t LogicModel::CurrentExclusionCount() const {
    return current_ < elements_.size() ? elements_[current_].exclusionCount : 0;
}

// The exclusions of all elements share one vector, of which an element owns the run from
// firstExclusion. Testing i against the count also covers a model without elements, where the
// count is 0 and elements_[current_] must not be touched.
const char* LogicModel::CurrentExclusionName(uint16_t i) const {
    if (i >= CurrentExclusionCount()) return nullptr;
    return ElementName(exclusions_[elements_[current_].firstExclusion + i]);
}

uint16_t LogicModel::CurrentInclusionCount() const {
    return current_ < elements_.size() ? elements_[current_].inclusionCount : 0;
}

const char* LogicModel::CurrentInclusionName(uint16_t i) const {
    if (i >= CurrentInclusionCount()) return nullptr;
    return ElementName(inclusions_[elements_[current_].firstInclusion + i]);
}

const char* LogicModel::AttributeName(uint16_t index) const {
    if (index >= attributes_.size()) return nullptr;
    return attributeNames_.data() + attributes_[index].name;
}

int LogicModel::AttributeType(uint16_t index) const {
    return index < attributes_.size() ? attributes_[index].type : -1;
}

// A bad index gives type -1 and so false here, which lets the value queries below use
// attributes_[index] after this one test.
bool LogicModel::IsListAttribute(uint16_t index) const {
    return AttributeType(index) == 0;
}

// Values are separated by single blanks, so their number is the blanks plus one: "a b c" has two
// blanks and gives 3. An empty list still counts as one value.
uint16_t LogicModel::AttributeValueCount(uint16_t index) const {
    if (!IsListAttribute(index)) return 0;
    const char* list = attributeValues_.data() + attributes_[index].values;
    uint16_t count = 1;
    for (const char* p = list; *p; ++p)
        if (*p == ' ') ++count;
    return count;
}

bool LogicModel::AttributeValueName(uint16_t index, uint16_t value, std::string& out) const {
    if (!IsListAttribute(index)) return false;
    const char* p = attributeValues_.data() + attributes_[index].values;
    // Each round steps past one blank. In "left right", value 1 moves p from 0 to 5 and yields
    // "right"; value 2 finds no second blank and fails, leaving out as it was.
    for (uint16_t n = 0; n < value; ++n) {
        p = std::strchr(p, ' ');
        if (!p) return false;
        ++p;
    }
    const char* end = std::strchr(p, ' ');
    out.assign(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
    return true;
}

bool LogicModel::IsDefaultValue(uint16_t index, uint16_t value) const {
    std::string text;
    if (!AttributeValueName(index, value, text)) return false;
    uint16_t offset = attributes_[index].defaultValue;
    // The marker must be ruled out before the offset is used to address the pool. The match is by
    // text and not by position.
    if (offset == kNoValueOffset) return false;
    return text == attributeValues_.data() + offset;
}

// A depth-first walk through a's group. b is only compared with tokens and never used as an index,
// so kPcdataToken may be passed to ask whether a takes text.
bool LogicModel::CanContain(uint16_t a, uint16_t b) const {
    std::vector<bool> seen(elements_.size(), false);
    // Nested groups are expanded once each, so a group that names itself cannot recurse.
    auto contains = [&](auto& self, uint16_t e) -> bool {
        if (e >= elements_.size() || seen[e]) return false;
        seen[e] = true;
        const ElementRecord& r = elements_[e];
        if (r.flags & kContentAny) return true;
        for (uint16_t i = 0; i < r.tokenCount; ++i) {
            uint16_t t = tokens_[r.firstToken + i].element;
            if (t == b) return true;
            // Only entries below firstReal_ are expanded. A real element ends the walk there,
            // since what it holds is not directly in a.
            if (t != kPcdataToken && t < firstReal_ && self(self, t)) return true;
        }
        return false;
    };
    return contains(contains, a);
}

void LogicModel::ContentModelText(uint16_t a, std::string& out) const {
    out.clear();
    if (a >= elements_.size()) return;
    const ElementRecord& e = elements_[a];
    // These three kinds have no group to write, and they return before the exclusions and
    // inclusions are added.
    switch (e.flags & kDeclaredMask) {
    case kDeclaredEmpty:
        out = "EMPTY";
        return;
    case kDeclaredCdata:
        out = "CDATA";
        return;
    case kDeclaredRcdata:
        out = "RCDATA";
        return;
    default:
        break;
    }

    // Marks the groups on the path now being written, not all those met so far: the mark is
    // cleared when a group closes, so a group used twice side by side is written out both times.
    std::vector<bool> open(elements_.size(), false);
    auto group = [&](auto& self, uint16_t g) -> void {
        const ElementRecord& r = elements_[g];
        open[g] = true;
        out += "(";
        for (uint16_t i = 0; i < r.tokenCount; ++i) {
            const ContentToken& t = tokens_[r.firstToken + i];
            if (i > 0) out += ConnectorText(r.flags);
            // The text token is a marker and no element index, so it is handled before ElementName
            // is called and its result dereferenced.
            if (t.element == kPcdataToken) {
                out += "#PCDATA";
            } else if (std::isdigit(static_cast<unsigned char>(*ElementName(t.element)))) {
                if (open[t.element])
                    out += "(...)"; // a group inside itself: written once
                else
                    self(self, t.element);
            } else {
                out += ElementName(t.element);
            }
            // A nested group takes its occurrence from the token that refers to it, while the
            // outermost one takes it from the element's flags below. Flags 0x0042 with tokens a
            // (0) and b (3) give "(a | b*)+".
            out += kOccurrenceText[t.occurrence & kOccurrenceMask];
        }
        out += ")";
        open[g] = false;
    };
    if (e.flags & kContentAny) {
        out = "ANY";
    } else {
        group(group, a);
        out += kOccurrenceText[e.flags & kOccurrenceMask];
    }

    auto list = [&](const char* opening, const std::vector<uint16_t>& from, uint16_t first, uint8_t count) {
        if (count == 0) return;
        out += opening;
        for (uint8_t i = 0; i < count; ++i) {
            if (i > 0) out += ", ";
            out += ElementName(from[first + i]);
        }
        out += ")";
    };
    // Both lists follow ANY as well as a group, as in "ANY -(c)".
    list(" -(", exclusions_, e.firstExclusion, e.exclusionCount);
    list(" +(", inclusions_, e.firstInclusion, e.inclusionCount);
}

} // namespace rulesmith
