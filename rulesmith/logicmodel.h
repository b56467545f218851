// rulesmith's DTD model, read from a logic file (a compiled DTD): the file's sections as far as
// rulesmith reads them, the reader, and the queries the editor asks of elements, attributes and
// content models. rulesmith never writes logic files.
#pragma once

#include "rfile.h"
#include "rulescodes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace rulesmith {

constexpr uint16_t kPcdataToken = 0x7FFF;
constexpr uint16_t kNoValueOffset = 0xFFFF; // an attribute without a default value

// Content flags of an element.
enum ElementFlag : uint16_t {
    kOccurrenceMask = 0x0003, // 0 once, 1 "?", 2 "+", 3 "*"
    kConnectorSeq = 0x0020,
    kConnectorOr = 0x0040,
    kConnectorAnd = 0x0080,
    kConnectorMask = 0x00E0,
    kContentAny = 0x0400,
    kDeclaredEmpty = 0x0800,
    kDeclaredCdata = 0x1000,
    kDeclaredRcdata = 0x2000,
    kDeclaredMask = 0x3800,
};

struct ElementRecord {
    uint16_t name = 0; // offset in the element name pool
    uint16_t flags = 0;
    uint8_t tokenCount = 0;
    uint8_t exclusionCount = 0;
    uint8_t inclusionCount = 0;
    uint8_t attributeCount = 0;
    uint16_t firstToken = 0;
    uint16_t firstExclusion = 0;
    uint16_t firstInclusion = 0;
    uint16_t firstAttribute = 0;
    uint8_t kept1 = 0;
    uint16_t kept2 = 0;
    uint16_t kept3 = 0; // 0 in files before version 0x200
    uint16_t kept4 = 0;
};

struct ContentToken {
    uint8_t occurrence = 0; // as the flags' bits 0 and 1
    uint16_t element = 0;   // a real element, a nested group, or kPcdataToken
};

struct AttributeRecord {
    uint16_t name = 0; // offset in the attribute name pool
    uint8_t kept1 = 0;
    uint8_t type = 0;    // 0: a list of allowed values
    uint16_t values = 0; // offset of the value list in the value pool
    uint8_t kept2 = 0;
    uint16_t defaultValue = 0; // offset in the value pool, or kNoValueOffset
};

struct Section10Record {
    uint16_t a = 0;
    uint8_t b = 0, c = 0;
    uint16_t d = 0;
    uint16_t e[3] = {0xFFFF, 0xFFFF, 0xFFFF}; // -1 in files before version 0x200
    uint16_t f = 0;                           // 0 in files before version 0x700
};

struct Section13Record {
    uint16_t second = 0, first = 0; // the file's second word first
    uint8_t a = 0, b = 0;
};

struct CodePair {
    uint16_t code;
    uint16_t value;
};

// Where a section lies in the file and how the model holds it.
struct LogicSection {
    uint32_t position = 0; // file position of its data
    uint16_t count = 0;    // items as the head gave them (15 for section 0)
    uint16_t itemSize = 0; // bytes of one item in the file
    bool present = false;
};

constexpr int kLogicSectionCount = 28;

class LogicModel {
  public:
    // Reads a logic file: 0, 2 (not a logic file, a section out of order, a damaged index or
    // offset), 3 (read error or premature end), 4 (out of memory) or 5 (older format). On failure
    // the model is left unloaded.
    int ReadLogicFile(const char* path);
    void UnloadLogic();

    bool IsLogicLoaded() const { return loaded_; }
    const std::string& Path() const { return path_; }
    uint16_t Version() const { return version_; }
    uint16_t OptionFlags() const { return options_; }

    uint16_t ElementCount() const { return static_cast<uint16_t>(elements_.size()); }
    uint16_t FirstRealElement() const { return firstReal_; }
    uint16_t RootElement() const { return root_; }
    uint16_t ElementsWithAttributes() const { return elementsWithAttributes_; }
    // Null for an index at or beyond the count.
    const char* ElementName(uint16_t index) const;
    // -1 for an index at or beyond the count.
    int ElementFlags(uint16_t index) const;
    // The element's record as read; null beyond the count.
    const ElementRecord* Element(uint16_t index) const {
        return index < elements_.size() ? &elements_[index] : nullptr;
    }

    // The attributes of an element: their number and the index of the first (0 beyond the count).
    uint16_t ElementAttributeCount(uint16_t index) const;
    uint16_t ElementFirstAttribute(uint16_t index) const;

    // The current element answers the Current* queries; an index beyond the count is ignored.
    void SelectElement(uint16_t index);
    uint16_t CurrentElement() const { return current_; }
    const char* CurrentName() const { return ElementName(current_); }
    int CurrentFlags() const { return ElementFlags(current_); }
    uint16_t CurrentAttributeCount() const { return ElementAttributeCount(current_); }
    uint16_t CurrentFirstAttribute() const { return ElementFirstAttribute(current_); }
    uint16_t CurrentExclusionCount() const;
    const char* CurrentExclusionName(uint16_t i) const;
    uint16_t CurrentInclusionCount() const;
    const char* CurrentInclusionName(uint16_t i) const;

    uint16_t AttributeCount() const { return static_cast<uint16_t>(attributes_.size()); }
    const char* AttributeName(uint16_t index) const;
    int AttributeType(uint16_t index) const; // -1 beyond the count
    bool IsListAttribute(uint16_t index) const;
    uint16_t AttributeValueCount(uint16_t index) const;
    // Copies value `value` (from 0) of a list attribute; false when the list has fewer values.
    bool AttributeValueName(uint16_t index, uint16_t value, std::string& out) const;
    bool IsDefaultValue(uint16_t index, uint16_t value) const;

    // Whether element a may contain b: a's content is ANY, or a token of a's group is b or a
    // nested group (or one of the two leading elements) that may contain b.
    bool CanContain(uint16_t a, uint16_t b) const;
    // The content model of an element as text ("(a, b*)+ -(c)"); empty beyond the count.
    void ContentModelText(uint16_t a, std::string& out) const;

    // What the model keeps without interpreting it.
    const LogicSection& Section(int id) const { return sections_[id]; }
    const std::array<uint16_t, 256>& CharacterClasses() const { return charClass_; }
    const std::array<uint8_t, 256>& Table17() const { return table17_; }
    const std::array<uint8_t, 256>& Table18() const { return table18_; }
    const std::vector<CodePair>& CodePairs() const { return pairs_; }
    uint16_t Section23Value() const { return section23_; }
    bool DefaultFlag() const { return defaultFlag_; }
    bool FirstAttributeFlag() const { return attributeFlag1_; }
    bool SecondAttributeFlag() const { return attributeFlag2_; }
    bool Section27Flag() const { return section27Flag_; }
    const std::string& Text26First() const { return text26a_; }
    const std::string& Text26Second() const { return text26b_; }

  private:
    friend class LogicReader;

    bool loaded_ = false;
    std::string path_;
    uint16_t version_ = 0;
    uint16_t options_ = 0;
    std::vector<uint8_t> workArea_;
    std::array<LogicSection, kLogicSectionCount> sections_{};

    std::array<uint16_t, 15> section0_{};
    std::vector<uint8_t> section1_;
    std::vector<ElementRecord> elements_;
    std::vector<char> elementNames_;
    std::vector<ContentToken> tokens_;
    std::vector<uint16_t> exclusions_;
    std::vector<uint16_t> inclusions_;
    std::vector<AttributeRecord> attributes_;
    std::vector<char> attributeNames_;
    std::vector<char> attributeValues_;
    std::vector<Section10Record> section10_;
    std::vector<uint8_t> section12_, section14_, section16_, section20_, section21_;
    std::vector<Section13Record> section13_;
    std::vector<uint16_t> section22_;
    std::vector<CodePair> pairs_;
    std::vector<uint16_t> pairBlockFirst_, pairBlockCount_; // per block of 256 codes from 0
    std::array<uint8_t, 256> table17_{};
    std::array<uint8_t, 256> table18_{};
    std::array<uint16_t, 256> charClass_{};
    std::string text26a_, text26b_;
    uint16_t section23_ = 0;
    bool defaultFlag_ = false;
    bool attributeFlag1_ = false;
    bool attributeFlag2_ = false;
    bool section27Flag_ = false;
    uint16_t root_ = 0;
    uint16_t firstReal_ = 0;
    uint16_t elementsWithAttributes_ = 0;
    uint16_t current_ = 0;
};

// The pre-scan of an open logic file: checks the prefix and walks the section heads. 0, 2 (not
// a logic file or a section out of order), 3 (short) or 5 (older format).
int CheckLogicFile(const SharedReadFile& file);

} // namespace rulesmith
