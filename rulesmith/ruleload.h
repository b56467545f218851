// From a rules file to the rule set in memory: name resolution between the file and the loaded
// logic model (element, attribute and value references become model indexes, or ids of the rule
// set's name pools for names the model does not know), and the rebuilding of rule records,
// element roles and settings. What the editor shows of them is the loader's.
#pragma once

#include "logicmodel.h"
#include "rulesfile.h"
#include "ruleset.h"

namespace rulesmith {

// The model's real elements as the element map wants them (id = index, text = name).
std::vector<NameEntry> ModelElementNames(const LogicModel& model);

// A file element id as a model index or an element-pool id; -1 with code 10 when the id is in
// neither table, 5 when the pool cannot grow.
int16_t ResolveElementId(const RulesFileReader& reader, RuleSet& rules, int16_t fileId, int* code);

// The attribute named at `nameOffset` of the file's attribute-name table, among the element's
// attributes in the model (case-insensitively), else an attribute-pool id (always for an element
// of the element pool). 10 when a model element has no attributes (the condition is dropped) or
// the name cannot be read, 5 memory.
int ResolveConditionAttribute(const LogicModel& model, const RulesFileReader& reader, RuleSet& rules,
                              int16_t element, uint16_t nameOffset, int16_t& attribute);
// The value named at `nameOffset` of the file's value-name table: its number among the model
// attribute's allowed values, else a value-pool id. `resolved` tells which. 10 or 5 as above.
int ResolveConditionValue(const LogicModel& model, const RulesFileReader& reader, RuleSet& rules,
                          int16_t attribute, uint16_t nameOffset, int16_t& value, bool& resolved);

// Rebuilds rule i of a tag kind's table (1, 2 or 4) of the element whose file id is
// `fileElement`: context and conditions resolved, path, blocks with their element words
// resolved. Needs the reader's element map. 0 with the record, or 5 or 13 (also for a rule
// without context entries).
int ReadRuleRecord(const RulesFileReader& reader, const LogicModel& model, RuleSet& rules, int kind, size_t i,
                   int16_t fileElement, RuleRecord** out);
// Every rule of the file in the loader's order: by element-rule index record, then frame,
// character and paragraph rules. Appends the records to `out` (freed by the caller also after a
// failure). Needs the reader's element map. 0, 5 or 13.
int ReadRuleList(const RulesFileReader& reader, const LogicModel& model, RuleSet& rules,
                 std::vector<RuleRecord*>& out);
// Replaces the rule set's element roles with the file's (ids resolved; an id in no table keeps
// its file value). 0 or 5.
int ReadElementRoles(const RulesFileReader& reader, RuleSet& rules);
// Replaces the rule set's settings with the file's (none when it has none). 0, 5 or 13.
int ReadInitialSettings(const RulesFileReader& reader, RuleSet& rules);

} // namespace rulesmith
