// Rules files (".tgm"): the prefix, the header of table offsets, the fixed records, the name
// tables and the rule blocks. RulesFileReader reads a file table by table, every offset, size
// and count checked against the file; SaveRulesFile writes a whole rule set.
#pragma once

#include "logicmodel.h"
#include "rfile.h"
#include "rulescodes.h"
#include "ruleset.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rulesmith {

constexpr uint32_t kRulesPrefixSize = 18;
constexpr uint32_t kRulesHeaderSize = 122;

// Records of the file, as their fields are (the codec gives their bytes).
struct ElementRuleIndex { // 14 bytes
    int16_t element = 0;
    uint16_t firstFrame = 0, frameCount = 0;
    uint16_t firstCharacter = 0, characterCount = 0;
    uint16_t firstParagraph = 0, paragraphCount = 0;
};

struct RuleTableRecord { // 24 bytes
    uint16_t contextCount = 0;
    uint16_t firstContext = 0;
    uint16_t pathOffset = 0; // in the rule-path table; 0 = none
    uint16_t beginCount = 0;
    uint16_t beginLength = 0; // 0 = no block
    uint32_t beginOffset = 0; // from the start of the packet area
    uint16_t endCount = 0;
    uint16_t endLength = 0;
    uint32_t endOffset = 0;
    uint8_t role = 0;
    uint8_t blockFlags = 0; // begin and end flags ORed; not used on reading
};

struct ContextRecord { // 6 bytes
    int16_t element = 0;
    uint16_t conditionCount = 0;
    uint16_t firstCondition = 0;
};

struct ConditionRecord { // 8 bytes
    int16_t attribute = 0;
    uint16_t nameOffset = 0; // in the attribute-name table
    uint16_t valueReference = 0;
    uint8_t freeText = 0;
    uint8_t options = 0;
};

struct ValueReference { // 4 bytes
    int16_t value = 0;
    uint16_t nameOffset = 0; // in the attribute-value-name table
};

struct SettingsRecord { // 10 bytes
    uint16_t carried = 0;
    uint16_t packetCount = 0; // 0 = no settings
    uint16_t length = 0;
    uint32_t offset = 0;
};

// A table's place, relative to the header; size 0 = absent.
struct TableRef {
    uint32_t offset = 0;
    uint16_t size = 0;
    uint16_t count = 0;
};

struct RulesFileHeader {
    TableRef index, elementNames, frameRules, contexts, characterRules, conditions, attributeNames,
        valueNames, valueReferences, paragraphRules, settings, settingsNames;
    uint32_t packetOffset = 0, packetSize = 0;
    TableRef paths, styleMappings, rulePaths, roles;
};

// A name table entry: its id, its text and the byte offset of the entry in the table.
struct NameEntry {
    int16_t id = 0;
    uint16_t offset = 0;
    std::string text;
};

class RulesFileReader {
  public:
    // Opens the file (writes by others denied), checks the prefix, reads the header and paths.
    explicit RulesFileReader(const char* path);
    RulesFileReader(const RulesFileReader&) = delete;
    RulesFileReader& operator=(const RulesFileReader&) = delete;

    // 0, or 11 (not a rules file), 13 (cannot be read, damaged) or 14 (too new).
    int Status() const { return status_; }
    const RulesFileHeader& Header() const { return header_; }
    // Reads every present table; on failure forgets what it read and returns the code.
    int ReadTables();

    size_t IndexCount() const { return index_.size(); }
    int IndexRecord(size_t i, ElementRuleIndex& out) const;
    // Rule i of the table of a tag kind (1 character, 2 paragraph, 4 frame).
    int RuleRecordOf(int kind, size_t i, RuleTableRecord& out) const;
    size_t RuleCount(int kind) const;
    int Context(size_t i, ContextRecord& out) const;
    int Condition(size_t i, ConditionRecord& out) const;
    int ValueReferenceAt(size_t i, ValueReference& out) const;
    int Settings(SettingsRecord& out) const;
    uint32_t PacketAreaStart() const { return headerOffset_ + header_.packetOffset; }
    const std::string& LogicPath() const { return logicPath_; }
    const std::string& PublicationPath() const { return publicationPath_; }
    const std::vector<NameEntry>& ElementNames() const { return elementNames_; }
    const std::vector<NameEntry>& AttributeNames() const { return attributeNames_; }
    const std::vector<NameEntry>& ValueNames() const { return valueNames_; }
    // The text of an element-name entry by id; null when the table has none.
    const char* ElementNameOf(int16_t id) const;
    // The text of an entry at a byte offset of the attribute-name or value-name table; 13 when
    // the offset lies beyond the table.
    int AttributeNameAt(uint16_t offset, std::string& out) const;
    int ValueNameAt(uint16_t offset, std::string& out) const;
    // The rule path at an offset: empty for 0, 13 beyond the table.
    int RulePathText(uint16_t offset, std::string& out) const;
    bool HasRoleTable() const { return hasRoles_; }
    const std::vector<RoleEntry>& Roles() const { return roles_; }
    const std::vector<StyleMapping>& StyleMappings() const { return styleMappings_; }

    // Reads the rule block of `length` file bytes at `offset` of the packet area into a new
    // memory block from `heap`: dropped kinds left out, the head's count and length set. On
    // return `length` holds the memory length. Null with the code (5, 13) on failure.
    uint8_t* ReadRuleBlock(HANDLE heap, uint32_t offset, uint16_t& length, int& code) const;

    // The map from file element ids to model indexes, by case-insensitive name: `names` are the
    // model's elements (id = index); names it does not know map to -1.
    void MapElementIds(const std::vector<NameEntry>& names);
    // The model index a file element id maps to; -1 when none, -2 when the id is in no table.
    int MappedElement(int16_t fileId) const;

  private:
    int ReadHeader();
    int ReadPaths();
    int ReadTable(const TableRef& table, uint32_t recordSize, std::vector<uint8_t>& bytes) const;
    int ReadNameTable(const TableRef& table, std::vector<NameEntry>& out) const;
    void Forget();

    SharedReadFile file_;
    int status_ = kRulesOk;
    uint32_t headerOffset_ = kRulesPrefixSize;
    RulesFileHeader header_;
    std::string logicPath_, publicationPath_;
    std::vector<ElementRuleIndex> index_;
    std::vector<RuleTableRecord> rules_[3]; // character, paragraph, frame
    std::vector<ContextRecord> contexts_;
    std::vector<ConditionRecord> conditions_;
    std::vector<ValueReference> valueReferences_;
    std::vector<SettingsRecord> settings_;
    std::vector<NameEntry> elementNames_, attributeNames_, valueNames_;
    std::vector<uint8_t> rulePaths_;
    bool hasRoles_ = false;
    std::vector<RoleEntry> roles_;
    std::vector<StyleMapping> styleMappings_;
    std::vector<std::pair<int16_t, int>> elementMap_;
};

// Writes a whole rules file for the rule list (in order): the logic path of the model, the
// publication path (empty: none), the role table, settings and style mappings of the rule set.
// Each rule's and the settings' block descriptors get the file length and offset written. The
// file is written aside and put in place only when complete, so a failed save leaves the old
// file as it was. 0, 5 (memory) or 13 (a write failure, a packet kind that cannot be written,
// a table that passes its 16-bit size, a rule without context entries).
int SaveRulesFile(const LogicModel& model, RuleSet& rules, const std::vector<RuleRecord*>& ruleList,
                  const char* path, const char* publicationPath);

} // namespace rulesmith
