// The program end to end on a virtual display, as the tour runs it: schemora starts, imports the
// bundled DTD, shows the model window, saves a model file and quits; started again with that
// file it shows the same model. Each screen is compared with its reference picture. Skipped
// where Xvfb is not installed.
#include <gtest/gtest.h>

#include "suite_test.h"
#include "xserver.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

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

    ASSERT_EQ(std::system((program + "--screenshot " + dir + "/reopened.png " + model).c_str()), 0);
    ExpectGolden(dir + "/reopened.png", "reopened.png");
}

} // namespace
