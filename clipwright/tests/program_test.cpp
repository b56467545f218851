// The program end to end on a virtual display, as the tour runs it: the album host's stand-in
// keeps the bundled landscape in its album, starts clipwright on it with the host command line,
// clipwright shows it and writes it back on Update, and the host reads the new picture back.
// The screen is compared with its reference picture. Skipped where Xvfb is not installed.
#include "suite_test.h"
#include "xserver.h"

#include "bytestream.h"
#include "kvxplayer.h"
#include "win32/standin.h"
#include "win32/win32.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

WorldRect Bounds(const std::string& bytes) {
    WorldRect b{};
    KvxPlayerHandle* player =
        KvxPlayerCreateFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr);
    EXPECT_NE(player, nullptr);
    if (player) {
        EXPECT_EQ(KvxPlayerGetBounds(player, &b), 0);
        KvxPlayerDestroy(player);
    }
    return b;
}

TEST(Program, TheAlbumHostShowsTheSampleAndReadsTheUpdateBack) {
    suite_test::XServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
    // The album host enters the product's configuration itself, from an empty registry.
    standin::RegistryErase(HKEY_LOCAL_MACHINE);
    std::filesystem::remove_all(standin::HostPath("C:\\zelta"));
    std::string dir = suite_test::MakeTempFolder("clipwright-program");
    std::string bin = suite_test::ProgramFolder();
    std::string sample = std::string(CLIPWRIGHT_SAMPLES_DIR) + "/landscape.kvx";
    std::string command = "DISPLAY=" + server.Display() + " " + bin + "/albumhost '" + bin +
                          "/clipwright --command 32782 --screenshot " + dir + "/shown.png' " + sample + " >" +
                          dir + "/journal.txt 2>" + dir + "/messages.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);

    // A first start on a new data root finds what an installation of the host has: the colour
    // system asks for nothing.
    std::string messages = suite_test::ReadHostFile(dir + "/messages.txt");
    EXPECT_EQ(messages.find("Colour System"), std::string::npos) << messages;

    std::vector<std::string> journal = Lines(suite_test::ReadHostFile(dir + "/journal.txt"));
    ASSERT_EQ(journal.size(), 5u);
    EXPECT_EQ(journal[0].rfind("start ", 0), 0u);
    EXPECT_NE(journal[0].find(" 1 0 \"C:\\zelta\\album\\landscape.kvx\""), std::string::npos) << journal[0];
    EXPECT_EQ(journal[1], "ready");
    EXPECT_EQ(journal[2].rfind("updated: bounds ", 0), 0u) << journal[2];
    EXPECT_EQ(journal[3], "closed");
    EXPECT_EQ(journal[4], "editor ended 0");

    // The album's file is a whole picture again, the one the host read back.
    WorldRect after = Bounds(suite_test::ReadSystemFile("C:\\zelta\\album\\landscape.kvx"));
    char bounds[96];
    std::snprintf(bounds, sizeof bounds, "updated: bounds %d %d %d %d,", after.left, after.top, after.right,
                  after.bottom);
    EXPECT_EQ(journal[2].rfind(bounds, 0), 0u) << journal[2];
    EXPECT_GT(after.right - after.left, 0);

    std::string golden = std::string(CLIPWRIGHT_TEST_SOURCE_DIR) + "/golden/shown.png";
    suite_test::Golden result = suite_test::CompareWithGolden(dir + "/shown.png", golden);
    if (result == suite_test::Golden::Written) return;
    ASSERT_NE(result, suite_test::Golden::Missing) << "missing " << golden;
    EXPECT_EQ(result, suite_test::Golden::Matches) << "the screen differs from " << golden;
}

} // namespace
