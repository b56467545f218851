// From a rules file to the editor's state: the logic file the rules were made for, the
// publication they belong to, and one rule line per rule. The windows, dialogs and the
// desktop-publishing application are reached through the host the editor lends.
#pragma once

#include "logicmodel.h"
#include "ruleset.h"

#include <string>
#include <vector>

namespace rulesmith {

enum LoadMode : int {
    kLoadOpen = 0,
    kLoadImport = 1, // any other value: an import that also takes roles and settings
};

// A line of the rule list: its text and the record it owns.
struct RuleLine {
    std::string text;
    RuleRecord* rule = nullptr;
};

class LoadHost {
  public:
    virtual ~LoadHost() = default;
    virtual void ShowMessage(unsigned id) = 0;
    // A stored folder in local form (a UNC folder through an existing mapping, else as it is).
    virtual std::string LocalFolder(const std::string& folder) = 0;
    virtual std::string CurrentDirectory() = 0;
    virtual std::string DefaultDirectory() = 0;
    // The publication among the open ones, or opened when the file exists.
    virtual bool FindPublication(const std::string& folder, const std::string& file, std::string& path,
                                 long& id) = 0;
    // The publication dialog; false when cancelled.
    virtual bool ChoosePublication(std::string& name, long& id) = 0;
    // The logic-file dialog preset with `path`; false when cancelled.
    virtual bool ChooseLogicFile(std::string& path) = 0;
    virtual void FillElementCombo(const LogicModel& model) = 0;
    virtual void ClearElementCombo() = 0;
};

inline constexpr unsigned kMsgLoadFailed = 1114;
inline constexpr unsigned kMsgTooNew = 1119;
inline constexpr unsigned kMsgLogicUnreadable = 1136;
inline constexpr unsigned kMsgLogicTooOld = 1175;

// Adds the file's rules as lines. 0, or a rules code (10 when the user cancelled a choice).
// After a failure an open empties the lines and unloads the model; an import takes back only
// the lines it added and keeps the model.
int LoadRulesFile(LogicModel& model, RuleSet& rules, int mode, const std::string& path,
                  std::vector<RuleLine>& lines, LoadHost& host, std::string& publicationPath,
                  long& publicationId);

// Frees the records of lines from `first` on and removes those lines.
void FreeRuleLines(RuleSet& rules, std::vector<RuleLine>& lines, size_t first = 0);

} // namespace rulesmith
