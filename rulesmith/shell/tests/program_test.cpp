// The program end to end on a virtual display, as the tour runs it: rulesmith opens the bundled
// rules (its logic file beside them, its publication opened in the desktop-publishing stand-in,
// which is started on demand), gives the first rule another tag of the publication, saves the
// rules under a new name and quits. The saved file opens with the same rules but that one, and
// the screen is compared with its reference picture. Skipped where Xvfb is not installed.
#include "shell_fixture.h"

#include "ruleload.h"
#include "rulesfile.h"
#include "xserver.h"

#include <cstring>

namespace rulesmith_test {
namespace {

struct Loaded {
    rulesmith::LogicModel model;
    rulesmith::RuleSet rules;
    std::vector<rulesmith::RuleRecord*> list;
    ~Loaded() {
        for (rulesmith::RuleRecord* r : list)
            rulesmith::FreeRuleRecord(rules.Heap(), r);
    }
};

void Load(const char* path, Loaded& out) {
    ASSERT_EQ(out.model.ReadLogicFile("C:\\rules\\book.lgc"), rulesmith::kLogicOk);
    rulesmith::RulesFileReader reader(path);
    ASSERT_EQ(reader.Status(), 0) << path;
    ASSERT_EQ(reader.ReadTables(), 0);
    reader.MapElementIds(rulesmith::ModelElementNames(out.model));
    ASSERT_EQ(rulesmith::ReadRuleList(reader, out.model, out.rules, out.list), 0);
}

bool SameBlock(const rulesmith::BlockDesc& a, const rulesmith::BlockDesc& b) {
    return a.count == b.count && a.length == b.length &&
           (a.length == 0 || (a.block && b.block && std::memcmp(a.block, b.block, a.length) == 0));
}

bool SameRule(const rulesmith::RuleRecord& a, const rulesmith::RuleRecord& b) {
    if (a.element != b.element || a.flags != b.flags || a.role != b.role ||
        a.contextCount != b.contextCount || a.conditionCount != b.conditionCount ||
        !SameBlock(a.begin, b.begin) || !SameBlock(a.end, b.end))
        return false;
    for (int i = 0; i < a.contextCount; ++i) {
        const rulesmith::ContextEntry &x = a.context[i], &y = b.context[i];
        if (x.element != y.element || x.conditionCount != y.conditionCount) return false;
        for (int c = 0; c < x.conditionCount; ++c)
            if (std::memcmp(&x.conditions[c], &y.conditions[c], sizeof x.conditions[c]) != 0) return false;
    }
    return (a.path == nullptr) == (b.path == nullptr) && (!a.path || std::strcmp(a.path, b.path) == 0);
}

std::string TagOf(const rulesmith::BlockDesc& block) {
    const uint8_t* p = rulesmith::FindPacket(block, rulesmith::kPacketTag);
    return p ? reinterpret_cast<const char*>(p) + 8 : "";
}

TEST(Program, OpensEditsAndSavesTheBundledRules) {
    suite_test::XServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
    ResetPavonex();
    CopySamples();
    std::string dir = suite_test::MakeTempFolder("rulesmith-program");
    std::string program = "DISPLAY=" + server.Display() + " " + suite_test::ProgramFolder() +
                          "/rulesmith --sgml-dir 'C:\\e2e\\sgml' ";
    ASSERT_EQ(std::system((program +
                           "--open 'C:\\rules\\book.tgm' --tag 'Section Head' --save 'C:\\rules\\edited.tgm' "
                           "--screenshot " +
                           dir + "/edited.png")
                              .c_str()),
              0);

    Loaded original, edited;
    Load("C:\\rules\\book.tgm", original);
    Load("C:\\rules\\edited.tgm", edited);
    ASSERT_EQ(edited.list.size(), original.list.size());
    ASSERT_FALSE(original.list.empty());
    EXPECT_EQ(TagOf(original.list[0]->begin), "ChapterFrame");
    EXPECT_EQ(TagOf(edited.list[0]->begin), "Section Head");
    EXPECT_EQ(TagOf(edited.list[0]->end), "Section Head");
    EXPECT_FALSE(SameRule(*original.list[0], *edited.list[0]));
    for (size_t i = 1; i < original.list.size(); ++i)
        EXPECT_TRUE(SameRule(*original.list[i], *edited.list[i])) << "rule " << i;

    std::vector<std::string> calls = Journal();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "941 3"), calls.end()) << "the stand-in listed its tags";
    EXPECT_NE(std::find(calls.begin(), calls.end(), "957 2"), calls.end());

    std::string golden = std::string(RULESMITH_TEST_SOURCE_DIR) + "/golden/edited.png";
    suite_test::Golden result = suite_test::CompareWithGolden(dir + "/edited.png", golden);
    if (result == suite_test::Golden::Written) return;
    ASSERT_NE(result, suite_test::Golden::Missing) << "missing " << golden;
    EXPECT_EQ(result, suite_test::Golden::Matches) << "the screen differs from " << golden;
}

} // namespace
} // namespace rulesmith_test
