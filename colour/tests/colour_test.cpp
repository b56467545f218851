#include "colour_test.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

void ColourTest::SetUp() {
    if (!LibResourceModule) {
        LibResourceModule = LoadLibraryA("CLRSTRINGS.DLL");
        ASSERT_NE(LibResourceModule, nullptr);
    }
    standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
    standin::ResetFailures();
    ConfigReset();
    standin::RegistryErase(HKEY_LOCAL_MACHINE);
    ConfigSetProduct("Quillon");
    ConfigSetVersion("6.0");
}

void ColourTest::TearDown() {
    standin::ResetFailures();
    standin::SetBoxResponder(nullptr);
}

void ColourTest::InstallConfig(const std::string& mainIni) {
    ASSERT_TRUE(standin::RegistrySeed(
        HKEY_LOCAL_MACHINE, "[SOFTWARE\\Zelta\\Quillon\\6.0]\n\"ConfigDir\"=sz:d:\\prod\\config\n"));
    fs::create_directories(standin::HostPath("D:\\prod\\config"));
    std::ofstream(standin::HostPath("D:\\prod\\config\\DIZIZARE.INI")) << mainIni;
}
