#include "colour_setup.h"

#include "config.h"
#include "loadstr.h"

#include "win32/kernel.h"
#include "win32/registry.h"
#include "win32/standin.h"
#include "win32/standin_user.h"
#include "win32/user.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz {

void SetUpColour() {
    static bool done = false;
    if (done) return;
    done = true;
    LibResourceModule = LoadLibraryA("CLRSTRINGS.DLL");
    if (!LibResourceModule) std::abort();
    standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
    ConfigReset();
    ConfigSetProduct("Quillon");
    ConfigSetVersion("6.0");
    if (!standin::RegistrySeed(HKEY_LOCAL_MACHINE,
                               "[SOFTWARE\\Zelta\\Quillon\\6.0]\n\"ConfigDir\"=sz:d:\\prod\\config\n"))
        std::abort(); // every input would meet an unconfigured colour system
    namespace fs = std::filesystem;
    fs::create_directories(standin::HostPath("D:\\prod\\config"));
    fs::create_directories(standin::HostPath(kDataFolder));
    fs::create_directories(standin::HostPath(kCalibrationFolder));
    std::ofstream(standin::HostPath("D:\\prod\\config\\DIZIZARE.INI"))
        << "[Config]\r\nDataDir=" << kDataFolder << "\r\n[ColorCalibration]\r\nFolder=" << kCalibrationFolder
        << "\r\nProfile=printer.zcp\r\n";
}

} // namespace fuzz
