// The program end to end on a virtual display, as the tour runs it: schemora starts, imports the
// bundled DTD, shows the model window, saves a model file and quits; started again with that
// file it shows the same model. Each screen is compared with its reference picture. Skipped
// where Xvfb is not installed.
#include <gtest/gtest.h>

#include "suite_test.h"
#include "xserver.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void ExpectGolden(const std::string& shot, const char* name) {
    std::string golden = std::string(SCHEMORA_TEST_SOURCE_DIR) + "/golden/" + name;
    suite_test::Golden result = suite_test::CompareWithGolden(shot, golden);
    if (result == suite_test::Golden::Written) return;
    ASSERT_NE(result, suite_test::Golden::Missing) << "missing " << golden;
    EXPECT_EQ(result, suite_test::Golden::Matches)
        << "the screen differs from " << golden << " (see " << shot << ")";
}

TEST(Program, ImportsSavesAndReopensTheBundledDtd) {
    suite_test::XServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
    std::string dir = suite_test::MakeTempFolder("schemora-program");
    std::string samples = std::string(SCHEMORA_TEST_SOURCE_DIR) + "/../../../samples/schemora";
    // The settings beside the configuration folder the registry will name.
    suite_test::WriteSystemFile("C:\\e2e\\Schemora\\Schemora.ini", Read(samples + "/Schemora.ini"));
    std::string program = "DISPLAY=" + server.Display() + " " + suite_test::ProgramFolder() +
                          "/schemora --config-dir 'C:\\e2e\\Pavonex' ";
    std::string model = dir + "/memo.mbf";

    ASSERT_EQ(std::system((program + "--import " + samples + "/memo.dtd --save " + model + " --screenshot " +
                           dir + "/imported.png")
                              .c_str()),
              0);
    struct stat st;
    ASSERT_EQ(::stat(model.c_str(), &st), 0) << "the model file was saved";
    EXPECT_GT(st.st_size, 100);
    ExpectGolden(dir + "/imported.png", "imported.png");

    // It closes without a word: closing the help it never opened asks nothing of anyone.
    ASSERT_EQ(
        std::system((program + "--screenshot " + dir + "/reopened.png " + model + " 2>" + dir + "/errors.txt")
                        .c_str()),
        0);
    ExpectGolden(dir + "/reopened.png", "reopened.png");
    EXPECT_EQ(Read(dir + "/errors.txt"), "");
}

// The exit status of a command run by the shell.
int ExitOf(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Started from a shell in another folder, the program takes the files of its options against
// that folder, as any program does.
TEST(Program, TakesRelativeFilesAgainstTheCurrentFolder) {
    suite_test::XServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
    std::string dir = suite_test::MakeTempFolder("schemora-relative");
    std::string samples = std::string(SCHEMORA_TEST_SOURCE_DIR) + "/../../../samples/schemora";
    suite_test::WriteSystemFile("C:\\e2e\\Schemora\\Schemora.ini", Read(samples + "/Schemora.ini"));
    std::filesystem::copy_file(samples + "/memo.dtd", dir + "/memo.dtd");
    // A box or dialog nobody answers would keep it waiting: the time limit ends that.
    std::string program = "DISPLAY=" + server.Display() + " timeout 600 " + suite_test::ProgramFolder() +
                          "/schemora --config-dir 'C:\\e2e\\Pavonex' ";
    ASSERT_EQ(
        ExitOf("cd " + dir + " && " + program + "--import memo.dtd --save memo.mbf --screenshot shot.png"),
        0);
    struct stat st;
    ASSERT_EQ(::stat((dir + "/memo.mbf").c_str(), &st), 0) << "the model was saved in the current folder";
    EXPECT_GT(st.st_size, 100);
    EXPECT_EQ(::stat((dir + "/shot.png").c_str(), &st), 0);
}

// An import or save that does nothing says so and ends the program with a failure, never with a
// silent success; the steps after it are not run.
TEST(Program, AStepThatDoesNothingFailsTheProgram) {
    suite_test::XServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
    std::string dir = suite_test::MakeTempFolder("schemora-failing");
    std::string samples = std::string(SCHEMORA_TEST_SOURCE_DIR) + "/../../../samples/schemora";
    suite_test::WriteSystemFile("C:\\e2e\\Schemora\\Schemora.ini", Read(samples + "/Schemora.ini"));
    struct Case {
        const char* what;
        std::string configDir, options, message;
    };
    const Case cases[] = {
        {"no settings file beside the configuration folder", "C:\\bare\\Pavonex",
         "--import " + samples + "/memo.dtd --save " + dir + "/bare.mbf", "the import of"},
        {"a DTD that is not there", "C:\\e2e\\Pavonex",
         "--import " + dir + "/missing.dtd --save " + dir + "/missing.mbf", "the import of"},
        {"no model to save", "C:\\e2e\\Pavonex", "--save " + dir + "/none.mbf", "saving"},
        {"a model file that is not there", "C:\\e2e\\Pavonex", dir + "/missing-model.mbf",
         "cannot open the model file " + dir + "/missing-model.mbf"},
    };
    for (const Case& c : cases) {
        std::string errors = dir + "/stderr.txt";
        std::string command = "DISPLAY=" + server.Display() + " timeout 600 " + suite_test::ProgramFolder() +
                              "/schemora --config-dir '" + c.configDir + "' " + c.options + " --screenshot " +
                              dir + "/shot.png 2>" + errors;
        EXPECT_EQ(ExitOf(command), 1) << c.what;
        EXPECT_NE(Read(errors).find("schemora: " + c.message), std::string::npos)
            << c.what << ": " << Read(errors);
    }
    struct stat st;
    for (const char* model : {"/bare.mbf", "/missing.mbf", "/none.mbf"})
        EXPECT_NE(::stat((dir + model).c_str(), &st), 0) << model << " was not written";
}

} // namespace
