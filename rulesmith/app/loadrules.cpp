/*
 * Loads a rules file into the editor's model, rule set and line list. LoadRulesFile checks the
 * file, for an open settles the publication and the logic file, and then reads roles, rules and
 * settings, each step only if the one before succeeded. Element ids can be mapped only once the
 * model is in place, which fixes this order. Each record belongs to its RuleLine from the moment
 * it is read, so cleaning up after a failure means freeing lines.
 */
#include "loadrules.h"

#include "appsettings.h"
#include "ruleload.h"
#include "rulescodes.h"
#include "rulesfile.h"
#include "ruletext.h"

namespace rulesmith {

namespace {

constexpr size_t kElementTextSize = 256;

// The logic file of the rules: beside the rules file first, then the dialog until it reads.
int FindLogicFile(LogicModel& model, LoadHost& host, const std::string& rulesPath,
                  const std::string& logicPath) {
    std::string storedFolder, fileName, rulesFolder, rulesName;
    SplitFolderFile(logicPath, storedFolder, fileName);
    SplitFolderFile(rulesPath, rulesFolder, rulesName);
    for (const std::string& candidate :
         LogicFileCandidates(host.LocalFolder(rulesFolder), host.CurrentDirectory(), host.DefaultDirectory(),
                             host.LocalFolder(storedFolder), fileName))
        if (model.ReadLogicFile(candidate.c_str()) == kLogicOk) return kRulesOk;
    // The dialog starts with the bare file name and afterwards with the user's last choice.
    // Failures among the candidates above stay silent; only a file chosen here brings up a
    // message.
    std::string chosen = fileName;
    for (;;) {
        if (!host.ChooseLogicFile(chosen)) return kRulesNotFound;
        int code = model.ReadLogicFile(chosen.c_str());
        if (code == kLogicOk) return kRulesOk;
        host.ShowMessage(code == 5 ? kMsgLogicTooOld : kMsgLogicUnreadable);
    }
}

int FindPublication(LoadHost& host, const std::string& stored, std::string& path, long& id) {
    // Rules that name no publication are valid: the id becomes -1 and no dialog appears.
    if (stored.empty()) {
        path.clear();
        id = -1;
        return kRulesOk;
    }
    std::string folder, file;
    SplitFolderFile(stored, folder, file);
    if (host.FindPublication(host.LocalFolder(folder), file, path, id)) return kRulesOk;
    return host.ChoosePublication(path, id) ? kRulesOk : kRulesNotFound;
}

int AddRuleLines(const RulesFileReader& reader, const LogicModel& model, RuleSet& rules,
                 std::vector<RuleLine>& lines) {
    std::vector<RuleRecord*> records;
    int code = ReadRuleList(reader, model, rules, records);
    // Records read before a failure also become lines, without text, so that the caller can free
    // them through FreeRuleLines.
    for (RuleRecord* rule : records) {
        RuleLine line;
        line.rule = rule;
        if (code == kRulesOk) {
            GetElementText(model, rules, rule->element, 0, kElementTextSize, rule->flags, line.text);
            line.text += "\t" + BlockTagText(rule->begin) + "\t" + RoleText(rule->role);
        }
        lines.push_back(std::move(line));
    }
    return code;
}

} // namespace

void FreeRuleLines(RuleSet& rules, std::vector<RuleLine>& lines, size_t first) {
    for (size_t i = first; i < lines.size(); ++i)
        if (lines[i].rule) FreeRuleRecord(rules.Heap(), lines[i].rule);
    // The test matters because resize with a count beyond the end would append empty lines.
    if (first < lines.size()) lines.resize(first);
}

int LoadRulesFile(LogicModel& model, RuleSet& rules, int mode, const std::string& path,
                  std::vector<RuleLine>& lines, LoadHost& host, std::string& publicationPath,
                  long& publicationId) {
    RulesFileReader reader(path.c_str());
    // A file that cannot be used is turned away before the model or the lines are touched.
    if (int status = reader.Status()) {
        if (status == kRulesTooNew) host.ShowMessage(kMsgTooNew);
        return status;
    }
    if (reader.ReadTables() != kRulesOk) {
        host.ShowMessage(kMsgLoadFailed);
        return kRulesFormatError;
    }
    if (mode == kLoadOpen) {
        // Only an open replaces the model; the other modes read the file against the one already
        // loaded.
        model.UnloadLogic();
        if (int code = FindPublication(host, reader.PublicationPath(), publicationPath, publicationId))
            return code;
        if (int code = FindLogicFile(model, host, path, reader.LogicPath())) return code;
        host.FillElementCombo(model);
        rules.styleMappings = reader.StyleMappings();
    }
    // Ids in the file are matched to the current model by element name, so this must come after
    // the logic file is read and before the roles and rules that use them.
    reader.MapElementIds(ModelElementNames(model));
    // Marks where the new lines begin. With 12 lines present, a failed import frees those from
    // index 12 on.
    size_t firstAdded = lines.size();
    // A plain import adds rules only; roles and initial settings are read in the other modes.
    int code = mode != kLoadImport ? ReadElementRoles(reader, rules) : kRulesOk;
    if (code == kRulesOk) code = AddRuleLines(reader, model, rules, lines);
    if (code == kRulesOk && mode != kLoadImport) code = ReadInitialSettings(reader, rules);
    if (code != kRulesOk) {
        host.ShowMessage(kMsgLoadFailed);
        if (mode == kLoadImport) {
            // The user's own rules and the loaded model stay.
            FreeRuleLines(rules, lines, firstAdded);
        } else {
            model.UnloadLogic();
            FreeRuleLines(rules, lines);
            host.ClearElementCombo();
            publicationPath.clear();
            publicationId = 0;
        }
    }
    return code;
}

} // namespace rulesmith
