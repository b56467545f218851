#include "config.h"
#include "foundation_test.h"
#include "utils.h"
#include "zeltaime.h"

#include "win32/gdi_standin.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

class Config : public FoundationTest {
  protected:
    void SetUp() override {
        FoundationTest::SetUp();
        standin::RegistryErase(HKEY_LOCAL_MACHINE);
        ConfigSetProduct("Quillon");
        ConfigSetVersion("6.0");
    }
    // Registers d:\prod\config (without its backslash) and writes its main INI file.
    void Install(const std::string& mainIni) {
        ASSERT_TRUE(standin::RegistrySeed(
            HKEY_LOCAL_MACHINE, "[SOFTWARE\\Zelta\\Quillon\\6.0]\n\"ConfigDir\"=sz:d:\\prod\\config\n"));
        fs::create_directories(standin::HostPath("D:\\prod\\config"));
        std::ofstream(standin::HostPath("D:\\prod\\config\\DIZIZARE.INI")) << mainIni;
    }
};

TEST_F(Config, LocatesTheFolderAndBuildsUpperCaseIniPaths) {
    Install("[Config]\r\nUseClippingForFills=7\r\nBigPalette=5\r\n");
    EXPECT_EQ(ConfigLoad(), 1);
    char out[260];
    EXPECT_EQ(ConfigGetConfigDir(out, sizeof out), 15);
    EXPECT_STREQ(out, "D:\\PROD\\CONFIG\\");
    ConfigGetMainIni(out, sizeof out);
    EXPECT_STREQ(out, "D:\\PROD\\CONFIG\\DIZIZARE.INI");
    ConfigGetPrinterIni(out, sizeof out);
    EXPECT_STREQ(out, "D:\\PROD\\CONFIG\\ZELTAPRN.INI");
    ConfigGetFontIni(out, sizeof out);
    EXPECT_STREQ(out, "D:\\PROD\\CONFIG\\ZELTAFNT.INI");
    EXPECT_EQ(ConfigGetClippingForFills(), 7); // not reduced to 0/1
    EXPECT_EQ(ConfigGetBigPalette(), 1);
    EXPECT_EQ(ConfigGetFontRasterizer(), 1); // default
    EXPECT_EQ(ConfigGetTempCleanup(), 0);
    EXPECT_TRUE(standin::ShownBoxes().empty());
}

TEST_F(Config, MissingPiecesWarnAndFallBackToDefaults) {
    EXPECT_EQ(ConfigLocate(1), 0);
    ASSERT_EQ(standin::ShownBoxes().size(), 1u);
    EXPECT_EQ(standin::ShownBoxes()[0].caption, "Configuration");
    EXPECT_EQ(standin::ShownBoxes()[0].text,
              "The registry key SOFTWARE\\Zelta\\Quillon\\6.0 has no value ConfigDir.");
    EXPECT_EQ(standin::ShownBoxes()[0].style, MB_TASKMODAL | MB_ICONWARNING);
    EXPECT_EQ(ConfigGetClippingForFills(), 3); // locating again warns again, then the default

    standin::ClearUserRecords();
    ConfigReset();
    ConfigSetProduct("Quillon");
    ConfigSetVersion("6.0");
    ASSERT_TRUE(standin::RegistrySeed(HKEY_LOCAL_MACHINE,
                                      "[SOFTWARE\\Zelta\\Quillon\\6.0]\n\"ConfigDir\"=sz:d:\\nowhere\\\n"));
    EXPECT_EQ(ConfigLocate(1), 0);
    ASSERT_EQ(standin::ShownBoxes().size(), 1u);
    EXPECT_EQ(standin::ShownBoxes()[0].text, "The settings file D:\\NOWHERE\\DIZIZARE.INI named by "
                                             "SOFTWARE\\Zelta\\Quillon\\6.0\\ConfigDir does not exist.");
    char out[260];
    EXPECT_EQ(ConfigLocate(0), 0);
    EXPECT_EQ(ConfigGetConfigDir(out, sizeof out), 0);
}

TEST_F(Config, FolderKeysResolveAgainstTheConfigurationFolder) {
    Install("[Config]\r\nCustomDir=..\\custom\r\nDataDir=custom\r\nFontsDir=e:\\fonts\r\n");
    char out[260];
    EXPECT_EQ(ConfigGetCustomDir(out, sizeof out), 15);
    EXPECT_STREQ(out, "D:\\PROD\\CUSTOM\\");
    ConfigGetDataDir(out, sizeof out);
    EXPECT_STREQ(out, "CUSTOM\\");
    ConfigGetFontsDir(out, sizeof out);
    EXPECT_STREQ(out, "E:\\FONTS\\");
    ConfigGetProgramsDir(out, sizeof out); // absent: the configuration folder
    EXPECT_STREQ(out, "D:\\PROD\\CONFIG\\");
    EXPECT_EQ(ConfigGetPixfolioDir(out, 4), 3);
    EXPECT_STREQ(out, "D:\\");
}

TEST_F(Config, WrittenSettingsReadBack) {
    Install("[Config]\r\n");
    ConfigSetTempCleanup(1);
    EXPECT_EQ(ConfigGetTempCleanup(), 1);
    ConfigSetTempPath(2, "c:\\temp\\");
    char out[260];
    EXPECT_EQ(ConfigGetTempPath(2, out, sizeof out), 8);
    EXPECT_STREQ(out, "c:\\temp\\");
    ConfigSetTempPath(2, nullptr);
    EXPECT_EQ(ConfigGetTempPath(2, out, sizeof out), 0);

    std::string ini = "D:\\PROD\\CONFIG\\ZELTAVW.INI";
    EXPECT_GT(ConfigGetUserPalette(out, sizeof out, ini.c_str()), 0);
    EXPECT_STREQ(out, "D:\\PROD\\CONFIG\\QUILLEX.CPL");
    ConfigSetUserPalette("d:\\prod\\custom\\pal.cpl", ini.c_str());
    char raw[260];
    GetPrivateProfileStringA("Configuration", "UserPalette", "", raw, sizeof raw, ini.c_str());
    EXPECT_STREQ(raw, "..\\custom\\pal.cpl"); // stored relative to the INI file's folder
    ConfigGetUserPalette(out, sizeof out, ini.c_str());
    EXPECT_STREQ(out, "D:\\PROD\\CUSTOM\\PAL.CPL");
    ConfigGetPaintArea(out, sizeof out, ini.c_str());
    EXPECT_STREQ(out, "PNTAREA.BMP");
}

TEST_F(Config, FarEastDetection) {
    EXPECT_EQ(ImeGetCharset(), 0); // before ImeInit
    struct Case {
        const char* language;
        const char* country;
        int result, charset;
    } cases[] = {
        {"JPN", "81", 1, 128}, {"jpn", "1", 0, 0},    {"cht", "886", 2, 136},
        {"chs", "86", 3, 134}, {"Kor", "82", 4, 129}, {nullptr, "81", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.country);
        WriteProfileStringA("intl", "sLanguage", c.language);
        WriteProfileStringA("intl", "iCountry", c.country);
        ImeInit();
        EXPECT_EQ(ImeDetectLanguage(), c.result);
        EXPECT_EQ(ImeGetCharset(), c.charset);
    }
}

TEST_F(Config, DisplayColoursAndThe3DLook) {
    struct Case {
        int bits;
        DWORD colors;
        int look;
    } cases[] = {{32, 0x1000000, 1}, {24, 0x1000000, 1}, {8, 256, 1}, {4, 16, 1}, {1, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        standin::DisplayProfile profile;
        profile.bitsPerPixel = c.bits;
        ASSERT_TRUE(standin::SetDisplayProfile(profile));
        EXPECT_EQ(WinGetDisplayColors(), c.colors);
        ConfigReset();
        EXPECT_EQ(ConfigGet3DLook(), c.look); // no configuration: 1, unless too few colours
    }
    standin::SetDisplayProfile(standin::DisplayProfile{});
}

TEST_F(Config, HelpTablesReachWinHelp) {
    HGLOBAL resource = nullptr;
    const DWORD* table = HelpLoadIdTable(LibResourceModule, 0x10007, &resource); // low 16 bits
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0], 100u);
    EXPECT_EQ(table[3], 2001u);
    EXPECT_EQ(table[4], 0u);
    EXPECT_EQ(HelpLoadIdTable(LibResourceModule, 8, nullptr), nullptr);

    HELPINFO info = {};
    info.cbSize = sizeof info;
    info.hItemHandle = UlongToHandle(0x1234);
    EXPECT_EQ(HelpOnHelpMessage(LibResourceModule, "QUILLON.HLP", 0, &info, 7), 1);
    EXPECT_EQ(HelpOnHelpMessage(LibResourceModule, "QUILLON.HLP", 0, &info, 8), 1); // no table: nothing
    ASSERT_EQ(standin::HelpRequests().size(), 1u);
    EXPECT_EQ(standin::HelpRequests()[0].command, static_cast<UINT>(HELP_WM_HELP));
    EXPECT_EQ(HandleToUlong(standin::HelpRequests()[0].window), 0x1234u);
    EXPECT_EQ(standin::HelpRequests()[0].pairs, (std::vector<DWORD>{100, 2000, 101, 2001}));
    HelpShowContext("QUILLON.HLP", nullptr, 55);
    EXPECT_EQ(standin::HelpRequests().back().command, static_cast<UINT>(HELP_CONTEXT));
    char path[MAX_PATH];
    EXPECT_GT(HelpGetFilePath(path, sizeof path), 4);
    EXPECT_STREQ(path + strlen(path) - 4, ".HLP");
}

TEST_F(Config, ContextMenuHelpOnlyInsideTheClientArea) {
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 100, 50, 200, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    struct Case {
        int x, y, result;
        size_t requests;
    } cases[] = {{150, 80, 1, 1}, {99, 80, 0, 0}, {300, 149, 0, 0}, {100, 50, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        standin::ClearUserRecords();
        EXPECT_EQ(HelpOnContextMenu(LibResourceModule, "QUILLON.HLP", window, MAKELPARAM(c.x, c.y), 7),
                  c.result);
        EXPECT_EQ(standin::HelpRequests().size(), c.requests);
    }
    EXPECT_EQ(standin::HelpRequests()[0].command, static_cast<UINT>(HELP_CONTEXTMENU));
    standin::ClearUserRecords();
    EXPECT_EQ(HelpOnContextMenu(LibResourceModule, "QUILLON.HLP", window, MAKELPARAM(150, 80), 8),
              1); // no table
    EXPECT_TRUE(standin::HelpRequests().empty());
    DestroyWindow(window);
}
