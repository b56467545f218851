// The texts of the rule set: element, attribute and value names with their unknown and invalid
// marks, tag-kind, tag and role texts, and condition texts of rule lines. Texts that the
// resource library carries are loaded from the resource module set here, with the program's
// own wording when the string is missing.
#pragma once

#include "logicmodel.h"
#include "ruleset.h"

#include "win32/win32.h"

#include <string>

namespace rulesmith {

// String ids of the resource library used here.
enum RulesStringId : UINT {
    kStrInvalidMark = 1109, // " (Invalid) "
    kStrUnknownMark = 1110, // " (Unknown) "
    kStrTagParagraph = 1146,
    kStrTagCharacter = 1147,
    kStrTagFrame = 1148,
    kStrTagBorder = 1149,
};

// Element-text flags (the rule flags of the same meaning).
enum ElementTextFlag : uint8_t { kTextUnknown = kRuleUnknownElement, kTextInvalid = kRuleUnresolved };

// The module whose string table holds the program's texts (null: the program itself).
void SetRulesResources(HINSTANCE module);
// A string of the resource library; empty when it has none.
std::string RulesString(UINT id);

// `indentation` tabs, then the element's name: for a model element with kTextInvalid the invalid
// mark first; for a pool id kTextUnknown adds the unknown mark and kTextInvalid the invalid mark.
// At most `bufferSize` - 1 characters are kept. True when the element was found.
bool GetElementText(const LogicModel& model, const RuleSet& rules, int16_t element, int indentation,
                    size_t bufferSize, uint8_t flags, std::string& out);
// The model's attribute name, or for a pool id the unknown mark and the pool's name.
bool GetAttributeText(const LogicModel& model, const RuleSet& rules, int16_t attribute, std::string& out);
// The model's value name, or the value pool's name (with the unknown mark when asked for).
bool GetValueText(const LogicModel& model, const RuleSet& rules, int16_t attribute, int16_t value,
                  bool unknownMark, std::string& out);

// "(char)", "(para)", "(frame)", "(border)" by the first kind bit set, or the resource texts.
std::string TagKindText(uint8_t kind);
// The tag of a block: its first tag packet's kind text, " " and tag name; empty without one.
std::string BlockTagText(const BlockDesc& block);
// The string id that names a role code or a packet kind; 0 for none.
UINT RuleCodeNameId(int code);
// The name of a role code; empty for codes without a name.
std::string RoleText(int code);
// The role text shown for an element (kRoleNone without an entry); 13 when that text is empty.
int ElementRoleText(const RuleSet& rules, int16_t element, std::string& out);

// A rule line with one more condition: "  [ " opens the list when the line has no "[", the
// line is cut at its last "]", then the attribute, "=", the value and "  ]".
std::string AppendConditionText(const std::string& line, const std::string& attribute,
                                const std::string& value);

} // namespace rulesmith
