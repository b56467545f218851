// Fixture of the colour-control tests: the controls' test resources, a data root with a palette
// INI file of its own, one open palette context, and a host window for the controls.
#pragma once

#include "colourctl.h"
#include "colourui.h"
#include "config.h"
#include "controls_test.h"
#include "host_window.h"
#include "palfile.h"

#include "suite_test.h"

#include <filesystem>
#include <fstream>
#include <string>

class ColourCtlTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
        ConfigReset();
        standin::RegistryErase(HKEY_LOCAL_MACHINE);
        ConfigSetProduct("Quillon");
        ConfigSetVersion("6.0");
        WriteIni("");
    }
    void TearDown() override {
        if (host) DestroyWindow(host);
        while (ColorUiOpenCount() > 0 && !contexts.empty()) {
            ColorUiClosePalette(contexts.back());
            contexts.pop_back();
        }
        standin::SetBoxResponder(nullptr);
        ConfigReset();
        ControlsTest::TearDown();
    }
    // The palette context's own INI file, with the given [Configuration] lines.
    void WriteIni(const std::string& configuration) {
        std::filesystem::create_directories(standin::HostPath("C:\\colour"));
        std::ofstream(standin::HostPath("C:\\colour\\user.ini")) << "[Configuration]\n" << configuration;
    }
    // Registers a product configuration folder whose main INI file holds the text.
    void InstallMainIni(const std::string& text) {
        ASSERT_TRUE(standin::RegistrySeed(
            HKEY_LOCAL_MACHINE, "[SOFTWARE\\Zelta\\Quillon\\6.0]\n\"ConfigDir\"=sz:d:\\prod\\config\n"));
        std::filesystem::create_directories(standin::HostPath("D:\\prod\\config"));
        std::ofstream(standin::HostPath("D:\\prod\\config\\DIZIZARE.INI")) << text;
        ConfigReset();
        ConfigSetProduct("Quillon");
        ConfigSetVersion("6.0");
    }
    PaletteContext* Open(ScreenInfo* screen = nullptr) {
        PaletteContext* context = ColorUiOpenPalette("C:\\colour\\user.ini", nullptr, 7, screen);
        if (context) contexts.push_back(context);
        return context;
    }
    void Close(PaletteContext* context) {
        ColorUiClosePalette(context);
        std::erase(contexts, context);
    }
    // A colour control of the size at (10, 10) of the host, attached to the context.
    HWND MakeControl(PaletteContext* context, int id, int width, int height, int x = 10, int y = 10) {
        if (!host) host = CreateHostWindow();
        HWND control =
            CreateWindowExA(0, kColorCtrlClass, "", WS_CHILD | WS_VISIBLE, x, y, width, height, host,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), LibResourceModule, nullptr);
        if (control) ColorCtrlAttach(context, host, 0, id, LibResourceModule, context->screen);
        return control;
    }
    std::vector<PaletteContext*> contexts;
    HWND host = nullptr;
};

// Adds colours to the context's custom palette: RGB (red, green, blue) triples named by index.
inline void AddCustom(PaletteContext* context, int count) {
    for (int i = 0; i < count; ++i) {
        ColorRecord c;
        ClrMakeRgb(&c, (i * 37) % 256, (i * 91) % 256, (i * 53) % 256);
        c.paletteKind = 5;
        char name[16];
        std::snprintf(name, sizeof name, "C%d", i);
        PalAppendEntry(context, &c, name);
    }
}
