#include "loadrules.h"

#include "rulesample.h"
#include "rulescodes.h"
#include "rulesfile.h"
#include "suite_test.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace rulesmith;

namespace {

// A host that answers without windows and records what was asked.
struct TestHost : LoadHost {
    void ShowMessage(unsigned id) override { messages.push_back(id); }
    std::string LocalFolder(const std::string& folder) override { return folder; }
    std::string CurrentDirectory() override { return ""; }
    std::string DefaultDirectory() override { return ""; }
    bool FindPublication(const std::string&, const std::string& file, std::string& path, long& id) override {
        publicationQueries.push_back(file);
        if (!publicationOpen) return false;
        path = file;
        id = 7;
        return true;
    }
    bool ChoosePublication(std::string&, long&) override {
        ++publicationDialogs;
        return false;
    }
    bool ChooseLogicFile(std::string&) override {
        ++logicDialogs;
        return false;
    }
    void FillElementCombo(const LogicModel&) override { ++comboFills; }
    void ClearElementCombo() override { ++comboClears; }

    std::vector<unsigned> messages;
    std::vector<std::string> publicationQueries;
    bool publicationOpen = true;
    int publicationDialogs = 0, logicDialogs = 0, comboFills = 0, comboClears = 0;
};

class LoadRules : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = suite_test::MakeTempFolder("rulesmith_load");
        ASSERT_EQ(rulesample::WriteSampleRules(folder), "");
        std::filesystem::current_path(folder);
    }
    void TearDown() override { FreeRuleLines(rules, lines); }

    std::string folder;
    LogicModel model;
    RuleSet rules;
    std::vector<RuleLine> lines;
    TestHost host;
    std::string publication;
    long id = 0;
};

// The logic file beside the rules file loads without a dialog; the publication is looked up.
TEST_F(LoadRules, OpenFindsTheLogicFileBesideTheRules) {
    ASSERT_EQ(LoadRulesFile(model, rules, kLoadOpen, "book.tgm", lines, host, publication, id), kRulesOk);
    EXPECT_TRUE(model.IsLogicLoaded());
    EXPECT_EQ(host.logicDialogs, 0);
    EXPECT_EQ(host.comboFills, 1);
    EXPECT_TRUE(host.messages.empty());
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_NE(lines[0].text.find('\t'), std::string::npos);
    EXPECT_EQ(host.publicationQueries, (std::vector<std::string>{"book.pub"}));
    EXPECT_EQ(publication, "book.pub");
    EXPECT_EQ(id, 7);
    EXPECT_TRUE(rules.hasRoleTable || !rules.roles.empty());
}

// A publication that is not open and a cancelled choice end the open with 10.
TEST_F(LoadRules, CancelledPublicationEndsTheOpen) {
    host.publicationOpen = false;
    EXPECT_EQ(LoadRulesFile(model, rules, kLoadOpen, "book.tgm", lines, host, publication, id),
              kRulesNotFound);
    EXPECT_EQ(host.publicationDialogs, 1);
    EXPECT_TRUE(lines.empty());
}

// An import adds after the user's lines and leaves roles alone.
TEST_F(LoadRules, ImportAddsAndKeepsRoles) {
    ASSERT_EQ(LoadRulesFile(model, rules, kLoadOpen, "book.tgm", lines, host, publication, id), kRulesOk);
    rules.roles.clear();
    ASSERT_EQ(LoadRulesFile(model, rules, kLoadImport, "book.tgm", lines, host, publication, id), kRulesOk);
    EXPECT_EQ(lines.size(), 14u);
    EXPECT_TRUE(rules.roles.empty());
}

// A damaged import takes back only its own lines: the user's rules and the model stay.
TEST_F(LoadRules, FailedImportKeepsTheUsersRulesAndModel) {
    ASSERT_EQ(LoadRulesFile(model, rules, kLoadOpen, "book.tgm", lines, host, publication, id), kRulesOk);
    std::string whole = suite_test::ReadHostFile(folder + "/book.tgm");
    int failures = 0;
    for (size_t at = 0; at < whole.size(); ++at) {
        std::string damaged = whole;
        damaged[at] = static_cast<char>(0xFF);
        std::ofstream(folder + "/damaged.tgm", std::ios::binary | std::ios::trunc) << damaged;
        if (LoadRulesFile(model, rules, kLoadImport, "damaged.tgm", lines, host, publication, id) ==
            kRulesOk) {
            FreeRuleLines(rules, lines, 7);
            continue;
        }
        ++failures;
        ASSERT_EQ(lines.size(), 7u) << "byte " << at;
        ASSERT_TRUE(model.IsLogicLoaded()) << "byte " << at;
    }
    EXPECT_GT(failures, 0);
    EXPECT_EQ(host.comboClears, 0);
}

// A rules file without a publication gives an empty path and id -1 and asks nothing.
TEST_F(LoadRules, NoPublicationGivesIdMinusOne) {
    ASSERT_EQ(LoadRulesFile(model, rules, kLoadOpen, "book.tgm", lines, host, publication, id), kRulesOk);
    std::vector<RuleRecord*> records;
    for (const RuleLine& line : lines)
        records.push_back(line.rule);
    ASSERT_EQ(SaveRulesFile(model, rules, records, "nopub.tgm", ""), kRulesOk);
    FreeRuleLines(rules, lines);
    ASSERT_EQ(LoadRulesFile(model, rules, kLoadOpen, "nopub.tgm", lines, host, publication, id), kRulesOk);
    EXPECT_EQ(publication, "");
    EXPECT_EQ(id, -1);
    EXPECT_EQ(host.publicationQueries.size(), 1u);
    EXPECT_EQ(host.publicationDialogs, 0);
    EXPECT_EQ(lines.size(), 7u);
}

// What the form holds after a load: its lines' texts and records, freed with it.
struct Form {
    LogicModel model;
    RuleSet rules;
    std::vector<RuleLine> lines;
    std::string publication;
    long id = 0;
    ~Form() { FreeRuleLines(rules, lines); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const RuleLine& line : lines)
            texts.push_back(line.text);
        return texts;
    }
    std::vector<RuleRecord*> Records() const {
        std::vector<RuleRecord*> records;
        for (const RuleLine& line : lines)
            records.push_back(line.rule);
        return records;
    }
};

// Opened, imported once more behind its lines, saved as the document saves and opened again, a
// rules file gives the same lines in the same order: for the sample and for every file made from
// it by changing one byte that still opens.
TEST_F(LoadRules, SavingKeepsWhatWasOpened) {
    std::string whole = suite_test::ReadHostFile(folder + "/book.tgm");
    size_t tried = 0;
    for (size_t at = 0; at <= whole.size(); ++at) {
        // Each byte set to 0 or to 255 in turn; past the end, the sample itself.
        int value = at % 2 ? 0xFF : 0x00;
        std::string changed = whole;
        if (at < whole.size()) {
            if (static_cast<uint8_t>(whole[at]) == value) value ^= 0xFF;
            changed[at] = static_cast<char>(value);
        }
        std::ofstream(folder + "/changed.tgm", std::ios::binary | std::ios::trunc) << changed;
        Form first;
        if (LoadRulesFile(first.model, first.rules, kLoadOpen, "changed.tgm", first.lines, host,
                          first.publication, first.id) != kRulesOk)
            continue;
        LoadRulesFile(first.model, first.rules, kLoadImport, "changed.tgm", first.lines, host,
                      first.publication, first.id);
        int saved =
            SaveRulesFile(first.model, first.rules, first.Records(), "saved.tgm", first.publication.c_str());
        if (saved == kRulesFormatError) continue; // refused whole: nothing written to lose
        ASSERT_EQ(saved, kRulesOk) << "byte " << at << " = " << value;
        Form second;
        ASSERT_EQ(LoadRulesFile(second.model, second.rules, kLoadOpen, "saved.tgm", second.lines, host,
                                second.publication, second.id),
                  kRulesOk)
            << "byte " << at << " = " << value;
        ASSERT_EQ(second.Texts(), first.Texts()) << "byte " << at << " = " << value;
        ++tried;
    }
    EXPECT_GT(tried, whole.size() / 2);
}

// A rules file of version 3 shows message 1119 and changes nothing.
TEST_F(LoadRules, TooNewFileChangesNothing) {
    std::string whole = suite_test::ReadHostFile(folder + "/book.tgm");
    ASSERT_EQ(LoadRulesFile(model, rules, kLoadOpen, "book.tgm", lines, host, publication, id), kRulesOk);
    host.messages.clear();
    // Every position that could be the version byte is tried; one of them makes the file too new.
    bool seen = false;
    for (size_t at = 0; at < 64 && at < whole.size() && !seen; ++at) {
        if (whole[at] != 2) continue;
        std::string changed = whole;
        changed[at] = 3;
        std::ofstream(folder + "/new.tgm", std::ios::binary | std::ios::trunc) << changed;
        if (LoadRulesFile(model, rules, kLoadOpen, "new.tgm", lines, host, publication, id) == kRulesTooNew) {
            seen = true;
            EXPECT_EQ(host.messages, (std::vector<unsigned>{kMsgTooNew}));
            EXPECT_EQ(lines.size(), 7u);
            EXPECT_TRUE(model.IsLogicLoaded());
        }
    }
    EXPECT_TRUE(seen);
}

} // namespace
