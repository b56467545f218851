// The program end to end on a virtual display, as the tour runs it: the album host's stand-in
// keeps the bundled landscape in its album and starts pixwright on it with the host command line
// allowing every conversion; pixwright converts it to 256 colours with dithering, rotates it,
// resamples it through the Resample dialog and writes it back on Update, and the host reads the
// new image back. The screen is compared with its reference picture. Skipped without Xvfb.
#include "ripfile.h"
#include "suite_test.h"
#include "xserver.h"

#include "win32/standin.h"
#include "win32/win32.h"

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

TEST(Program, TheAlbumHostShowsTheSampleAndReadsTheEditedImageBack) {
    suite_test::XServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
    standin::RegistryErase(HKEY_LOCAL_MACHINE);
    std::filesystem::remove_all(standin::HostPath("C:\\zelta"));
    std::string dir = suite_test::MakeTempFolder("pixwright-program");
    std::string bin = suite_test::ProgramFolder();
    std::string sample = std::string(PIXWRIGHT_SAMPLES_DIR) + "/landscape.ri";
    // Convert to 256 Colors, Rotate 90 Clockwise, Resample (the dialog accepted), Update.
    std::string command = "DISPLAY=" + server.Display() + " " + bin + "/albumhost --conversions 151 '" + bin +
                          "/pixwright --command 32777 --command 32785 --command 32781 --command 32782 "
                          "--screenshot " +
                          dir + "/shown.png' " + sample + " >" + dir + "/journal.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);

    std::vector<std::string> journal = Lines(suite_test::ReadHostFile(dir + "/journal.txt"));
    ASSERT_EQ(journal.size(), 5u);
    EXPECT_NE(journal[0].find(" 1 151 \"C:\\zelta\\album\\landscape.ri\""), std::string::npos) << journal[0];
    EXPECT_EQ(journal[1], "ready");
    EXPECT_EQ(journal[3], "closed");
    EXPECT_EQ(journal[4], "editor ended 0");

    // The album's file holds the edited image: 256 colours, turned from 240 x 160.
    std::string written = suite_test::ReadSystemFile("C:\\zelta\\album\\landscape.ri");
    RasterImage* image = nullptr;
    ASSERT_EQ(RipDecodeImageFile(reinterpret_cast<const uint8_t*>(written.data()), written.size(), &image),
              kRipFileOk);
    EXPECT_EQ(image->type, RIMG_INDEXED);
    EXPECT_EQ(image->bitsPerPixel, 8);
    EXPECT_EQ(image->width, 160);
    EXPECT_EQ(image->height, 240);
    RipImageFree(image);
    EXPECT_EQ(journal[2], "updated: image 160 x 240, 8 bits, " + std::to_string(written.size()) + " bytes");

    std::string golden = std::string(PIXWRIGHT_TEST_SOURCE_DIR) + "/golden/shown.png";
    suite_test::Golden result = suite_test::CompareWithGolden(dir + "/shown.png", golden);
    if (result == suite_test::Golden::Written) return;
    ASSERT_NE(result, suite_test::Golden::Missing) << "missing " << golden;
    EXPECT_EQ(result, suite_test::Golden::Matches) << "the screen differs from " << golden;
}

} // namespace
