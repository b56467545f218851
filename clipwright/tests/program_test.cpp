// The program end to end on a virtual display, as the tour runs it: the album host's stand-in
// keeps the bundled landscape in its album, starts clipwright on it with the host command line,
// clipwright shows it and writes it back on Update, and the host reads the new picture back.
// The screen is compared with its reference picture. Skipped where Xvfb is not installed.
#include "suite_test.h"
#include "xserver.h"

#include "bytestream.h"
#include "fontmgr.h"
#include "kvxdraw.h"
#include "kvxplayer.h"
#include "layerwalk.h"
#include "win32/standin.h"
#include "win32/win32.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// A picture an installation's album holds: two layers, a text, and a square whose screen is a
// PostScript spot function of the installation's catalogue.
std::vector<uint8_t> LayeredPicture(ATOM spot) {
    UdxKvxWriterDesc desc{};
    desc.coords32 = 1;
    DrawnPicture drawn = DrawPicture(
        desc,
        [&](UdxFront* d) {
            UdxFill red{};
            red.kind = kFillUniform;
            ClrMakeRgb(&red.uniform.colour, 200, 0, 0);
            red.uniform.screen = {3, 0, 45000000, 60, static_cast<int16_t>(spot)};
            const UdxStyle style{&red, nullptr, nullptr, nullptr, nullptr};
            const WorldRect square = {0, 254000, 254000, 0};
            const uint16_t text[5] = {'A', 'l', 'b', 'u', 'm'};
            const WorldPoint at[5] = {
                {0, 300000}, {50000, 300000}, {100000, 300000}, {150000, 300000}, {200000, 300000}};
            const WorldRect line = {0, 400000, 254000, 300000};
            EXPECT_EQ(UdxBeginLayer(d, const_cast<char*>("sky")), 0);
            EXPECT_EQ(UdxRectangle(d, &style, 127000, 127000, 254000, 254000, 0, 0, &square, nullptr), 0);
            EXPECT_EQ(UdxEndLayer(d), 0);
            EXPECT_EQ(UdxBeginLayer(d, const_cast<char*>("words")), 0);
            EXPECT_EQ(UdxSimpleWideText(d, &style, 0, 0, 100000, 0, nullptr, at, text, 5, &line), 0);
            EXPECT_EQ(UdxEndLayer(d), 0);
        },
        true);
    EXPECT_EQ(drawn.finish, 0);
    return drawn.form;
}

TEST(Program, TheAlbumHostReadsBackWhatTheEditorWroteAndEveryMessageSaysSomething) {
    suite_test::XServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
    if (FMOpen() != 1) GTEST_SKIP() << "no font service";
    standin::RegistryErase(HKEY_LOCAL_MACHINE);
    std::filesystem::remove_all(standin::HostPath("C:\\zelta"));
    // The installation's catalogue of PostScript procedures, in its custom folder (the
    // configuration folder, which names no other).
    suite_test::WriteSystemFile(
        "C:\\zelta\\quillon\\config\\PSFILLS.TXT",
        "%@S\r\n/Dots %Dots,0\r\n{ dup mul exch dup mul add 1 exch sub } bind def\r\n");
    const ATOM spot = GlobalAddAtomA("S/Dots");
    const std::vector<uint8_t> picture = LayeredPicture(spot);
    GlobalDeleteAtom(spot);
    FMClose();
    ASSERT_FALSE(picture.empty());
    std::string dir = suite_test::MakeTempFolder("clipwright-program");
    const std::string path = dir + "/layers.kvx";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
    std::string bin = suite_test::ProgramFolder();
    std::string command = "DISPLAY=" + server.Display() + " " + bin + "/albumhost '" + bin +
                          "/clipwright --command 32782 --screenshot " + dir + "/shown.png' " + path + " >" +
                          dir + "/journal.txt 2>" + dir + "/messages.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);

    std::vector<std::string> journal = Lines(suite_test::ReadHostFile(dir + "/journal.txt"));
    ASSERT_EQ(journal.size(), 5u);
    EXPECT_EQ(journal[2].rfind("updated: bounds ", 0), 0u) << journal[2];
    // The editor says that the file changed; no message is empty.
    const std::string messages = suite_test::ReadHostFile(dir + "/messages.txt");
    EXPECT_NE(messages.find("Your file has changed.\nThe thumbnail"), std::string::npos) << messages;
    for (const std::string& line : Lines(messages))
        EXPECT_EQ(line.find("[] "), std::string::npos) << messages;
    // The album's file keeps both layers.
    const std::string kept = suite_test::ReadSystemFile("C:\\zelta\\album\\layers.kvx");
    const LayerWalk walk = WalkLayers(std::vector<uint8_t>(kept.begin(), kept.end()));
    EXPECT_TRUE(walk.whole);
    EXPECT_EQ(walk.begun, (std::vector<std::string>{"sky", "words"}));
    EXPECT_EQ(walk.indexed.size(), 2u);
}

} // namespace
