// rulesmith's rules files, loaded as the editor loads them against the sample book DTD: the
// prefix, header and tables, then every rule, the roles and the settings. What loads, imported
// once more behind itself, saves, and the saved file loads with the same rule lines in the same
// order and saves again.
#include "fuzz_support.h"

#include "logicbuilder.h"
#include "rulesample.h"

#include "ruleload.h"
#include "rulesfile.h"
#include "ruletext.h"

#include "win32/standin.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace rulesmith;

namespace {

constexpr const char* kLogic = "C:\\fuzz\\book.lgc";
constexpr const char* kSaved = "C:\\fuzz\\saved.tgm";

// The rules of one load, freed with it.
struct Loaded {
    RuleSet set;
    std::vector<RuleRecord*> list;
    ~Loaded() {
        for (RuleRecord* rule : list)
            FreeRuleRecord(set.Heap(), rule);
    }
};

int Load(const char* path, const LogicModel& model, Loaded& out) {
    RulesFileReader reader(path);
    if (int code = reader.Status()) return code;
    if (int code = reader.ReadTables()) return code;
    reader.MapElementIds(ModelElementNames(model));
    if (int code = ReadElementRoles(reader, out.set)) return code;
    if (int code = ReadRuleList(reader, model, out.set, out.list)) return code;
    out.set.styleMappings = reader.StyleMappings();
    return ReadInitialSettings(reader, out.set);
}

// What the form's rule list shows of each rule: its element with the marks, its tag and role.
std::vector<std::string> RuleTexts(const LogicModel& model, const Loaded& loaded) {
    std::vector<std::string> texts;
    for (const RuleRecord* rule : loaded.list) {
        std::string text;
        GetElementText(model, loaded.set, rule->element, 0, 256, rule->flags, text);
        texts.push_back(text + "\t" + BlockTagText(rule->begin) + "\t" + RoleText(rule->role));
    }
    return texts;
}

std::vector<uint8_t> FileBytes(const char* path) {
    std::ifstream in(standin::HostPath(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    std::vector<uint8_t> logic = rulesample::SampleBookLogic().Bytes();
    fuzz::InputFileAt(kLogic, logic.data(), logic.size());
    LogicModel model;
    if (model.ReadLogicFile(kLogic) != kLogicOk) std::abort();
    std::string path = fuzz::InputFile("input.tgm", data, size);

    Loaded first;
    if (Load(path.c_str(), model, first) != kRulesOk) return 0;
    // Imported once more behind its own rules, as the form can hold it.
    std::vector<RuleRecord*> again;
    RulesFileReader reader(path.c_str());
    if (reader.Status() || reader.ReadTables()) std::abort();
    reader.MapElementIds(ModelElementNames(model));
    if (ReadRuleList(reader, model, first.set, again) != kRulesOk) std::abort();
    first.list.insert(first.list.end(), again.begin(), again.end());
    int code = SaveRulesFile(model, first.set, first.list, kSaved, "");
    if (code == kRulesFormatError) return 0; // a packet kind that cannot be written, a table too big
    if (code != kRulesOk) std::abort();
    // The saved file loads with every rule, each as the form showed it, in the same order, and
    // saves again.
    Loaded second;
    if (Load(kSaved, model, second) != kRulesOk || RuleTexts(model, second) != RuleTexts(model, first))
        std::abort();
    if (SaveRulesFile(model, second.set, second.list, kSaved, "") != kRulesOk) std::abort();
    return 0;
}

void FuzzSeeds() {
    std::vector<uint8_t> logic = rulesample::SampleBookLogic().Bytes();
    fuzz::InputFileAt(kLogic, logic.data(), logic.size());
    LogicModel model;
    model.ReadLogicFile(kLogic);
    Loaded rules;
    rulesample::BuildSampleRules(model, rules.set, rules.list);
    SaveRulesFile(model, rules.set, rules.list, kSaved, "C:\\Pavonex\\book.pub");
    fuzz::Seed("sample.tgm", FileBytes(kSaved));
    std::vector<RuleRecord*> two(rules.list.begin(), rules.list.begin() + 2);
    SaveRulesFile(model, rules.set, two, kSaved, "");
    fuzz::Seed("two-rules.tgm", FileBytes(kSaved));
}
