// The program end to end on a virtual display, as the tour runs it: rulesmith opens the bundled
// rules (its logic file beside them, its publication opened in the desktop-publishing stand-in,
// which is started on demand), gives the first rule another tag of the publication and a text
// through the text dialog, saves the rules under a new name and quits. The saved file opens with
// the same rules but that one, and the screen is compared with its reference picture. Skipped
// where Xvfb is not installed. Also: the program serving its document to an automation client.
#include "shell_fixture.h"

#include "ruleload.h"
#include "rulesfile.h"
#include "xserver.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
                           "--open 'C:\\rules\\book.tgm' --tag 'Section Head' --text 'Opening page' "
                           "--save 'C:\\rules\\edited.tgm' "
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
    const uint8_t* text = rulesmith::FindPacket(edited.list[0]->begin, rulesmith::kPacketText);
    ASSERT_NE(text, nullptr) << "the text dialog's text";
    EXPECT_STREQ(reinterpret_cast<const char*>(text) + 8, "Opening page");
    EXPECT_EQ(rulesmith::FindPacket(original.list[0]->begin, rulesmith::kPacketText), nullptr);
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

// The exit status of a command run by the shell.
int ExitOf(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Started from a shell in the folder of the rules, the program takes the files of its options
// against that folder, as any program does.
TEST(Program, TakesRelativeFilesAgainstTheCurrentFolder) {
    suite_test::XServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
    ResetPavonex();
    CopySamples();
    DeleteFileA("C:\\rules\\relative.tgm");
    // A box or dialog nobody answers would keep it waiting: the time limit ends that.
    std::string command = "cd " + standin::HostPath("C:\\rules") + " && DISPLAY=" + server.Display() +
                          " timeout 600 " + suite_test::ProgramFolder() +
                          "/rulesmith --sgml-dir 'C:\\e2e\\sgml' --open book.tgm --save relative.tgm "
                          "--screenshot shot.png";
    ASSERT_EQ(ExitOf(command), 0);
    Loaded original, saved;
    Load("C:\\rules\\book.tgm", original);
    Load("C:\\rules\\relative.tgm", saved);
    EXPECT_EQ(saved.list.size(), original.list.size());
}

// An open or save that does nothing says so and ends the program with a failure; opening rules
// of a publication without the desktop-publishing application registered says that too.
TEST(Program, AStepThatDoesNothingFailsTheProgram) {
    suite_test::XServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
    ResetPavonex();
    CopySamples();
    std::string dir = suite_test::MakeTempFolder("rulesmith-failing");
    struct Case {
        const char* what;
        bool registered;
        std::string options, message;
    };
    const Case cases[] = {
        {"rules that are not there", true, "--open 'C:\\rules\\missing.tgm' --save 'C:\\rules\\out1.tgm'",
         "rulesmith: opening C:\\rules\\missing.tgm failed"},
        {"the publishing application unregistered", false,
         "--open 'C:\\rules\\book.tgm' --save 'C:\\rules\\out2.tgm'",
         "rulesmith: the desktop-publishing application does not start"},
        {"a folder that is not there", true, "--open 'C:\\rules\\book.tgm' --save 'C:\\nowhere\\out3.tgm'",
         "rulesmith: saving"},
    };
    for (const Case& c : cases) {
        ResetPavonex();
        if (!c.registered) {
            std::string progId = "ZeltaPavonex.Automation.7";
            ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, (progId + "\\CLSID").c_str()), ERROR_SUCCESS);
            ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, progId.c_str()), ERROR_SUCCESS);
        }
        std::string errors = dir + "/stderr.txt";
        std::string command = "DISPLAY=" + server.Display() + " timeout 600 " + suite_test::ProgramFolder() +
                              "/rulesmith --sgml-dir 'C:\\e2e\\sgml' " + c.options + " --screenshot " + dir +
                              "/shot.png 2>" + errors;
        EXPECT_EQ(ExitOf(command), 1) << c.what;
        std::string said = suite_test::ReadHostFile(errors);
        EXPECT_NE(said.find(c.message), std::string::npos) << c.what << ": " << said;
    }
    ResetPavonex();
    for (const char* saved : {"C:\\rules\\out1.tgm", "C:\\rules\\out2.tgm"})
        EXPECT_EQ(GetFileAttributesA(saved), INVALID_FILE_ATTRIBUTES) << saved << " was not written";
}

// The programs this process started whose name is `name`.
std::vector<pid_t> ChildrenNamed(const std::string& name) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = suite_test::ReadHostFile(entry.path().string() + "/stat");
        size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        int parent = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
        if (parent == ::getpid() && stat.substr(open + 1, close - open - 1) == name)
            found.push_back(static_cast<pid_t>(std::stoi(pid)));
    }
    return found;
}

bool Ends(pid_t pid) {
    for (int i = 0; i < 3000; ++i) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) return true; // ended, reaped here or already
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(Program, ServesItsDocumentToAnAutomationClientAndEndsWithIt) {
    ResetPavonex();
    ASSERT_TRUE(AfxOleInit());
    // The registration a start by the user writes, naming the program beside the tests.
    OLECHAR clsid[40];
    StringFromGUID2(CLSID_Layout2, clsid, 40);
    std::string key = "CLSID\\" + classlib_dispatch::TextOfString(clsid) + "\\LocalServer32";
    std::string server = suite_test::ProgramFolder() + "/rulesmith /Automation";
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, server.c_str(),
                           static_cast<DWORD>(server.size())),
              ERROR_SUCCESS);
    DeleteFileA("C:\\Pavonex\\journal.txt");

    COleDispatchDriver driver;
    COleException error;
    ASSERT_TRUE(driver.CreateDispatch(CLSID_Layout2, &error)) << std::hex << error.m_sc;
    std::vector<pid_t> started = ChildrenNamed("rulesmith");
    ASSERT_EQ(started.size(), 1u) << "a program of its own, started without a display";

    // A document without members, reached also through its own dispatch interface.
    BSTR name = classlib_dispatch::BstrOf("Open", 4);
    DISPID id = 0;
    EXPECT_EQ(driver.m_lpDispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id),
              DISP_E_UNKNOWNNAME);
    SysFreeString(name);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    EXPECT_EQ(driver.m_lpDispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    IDispatch* own = nullptr;
    ASSERT_EQ(driver.m_lpDispatch->QueryInterface(IID_ILayout2, reinterpret_cast<void**>(&own)), S_OK);
    own->Release();
    void* other = nullptr;
    EXPECT_EQ(driver.m_lpDispatch->QueryInterface(CLSID_Layout2, &other), E_NOINTERFACE);

    // Its start-up made the desktop-publishing application ready, as a start by the user does.
    std::vector<std::string> calls = Journal();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "705");
    EXPECT_EQ(calls[2], "708 1 0");

    // The document was all it served: with the client's last reference the program ends.
    driver.ReleaseDispatch();
    EXPECT_TRUE(Ends(started[0]));
}

} // namespace
} // namespace rulesmith_test
