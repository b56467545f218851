// The album host as a user starts it from a shell: names relative to the shell's folder, the
// picture and the album folder alike, reach the editor and the product's configuration as full
// paths. The editor here is one that ends at once.
#include "suite_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(AlbumHostCommandLine, RelativeNamesAreTakenAgainstTheShellsFolder) {
    std::string dir = suite_test::MakeTempFolder("albumhost");
    std::ofstream(dir + "/house.kvx", std::ios::binary) << "not read: the editor ends at once";
    std::string command = "cd '" + dir + "' && '" + suite_test::ProgramFolder() +
                          "/albumhost' --album album true house.kvx >journal.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << suite_test::ReadHostFile(dir + "/journal.txt");
    std::string journal = suite_test::ReadHostFile(dir + "/journal.txt");
    std::string album = dir + "/album";
    EXPECT_NE(journal.find(" \"" + album + "\\house.kvx\" "), std::string::npos) << journal;
    EXPECT_TRUE(std::filesystem::exists(album + "/house.kvx"));
    std::string ini = suite_test::ReadSystemFile("C:\\zelta\\quillon\\config\\dizizare.ini");
    EXPECT_NE(ini.find("PixfolioDir=" + album + "\r\n"), std::string::npos) << ini;
}

} // namespace
