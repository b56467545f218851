// The rules report: a plain-text listing of a rule set, every rule with its element context,
// conditions and begin and end packets, then the settings, the style mapping and the element
// roles. Lines end with CR LF; the words come from the resource library's strings.
#pragma once

#include "logicmodel.h"
#include "ruleset.h"

#include <string>
#include <vector>

namespace rulesmith {

// The report of `rules` in list order under a title (the most recent rules file, "untitled"
// when empty). A packet kind without a name in the string table is listed as "#<kind>". 0.
int RulesReportText(const LogicModel& model, const RuleSet& rules, const std::vector<RuleRecord*>& list,
                    const std::string& title, std::string& out);

} // namespace rulesmith
