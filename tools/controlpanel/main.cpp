// controlpanel: the Control Panel for one applet module.
//
//   controlpanel [--list] [--open N] [--screenshot FILE.bmp|FILE.png] MODULE
//
// --list writes each applet's number, name and description and ends; --open N opens applet N
// as a double click would. Under X the panel shows until it is closed; headless it ends after
// the screenshot (if asked) and --open. Headless with --open, the screenshot is taken once the
// applet's dialog is up, which is then cancelled.
#include "cplhost.h"

#include "win32/gdi_standin.h"
#include "win32/standin_present.h"
#include "win32/standin_user.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

int main(int argc, char** argv) {
    bool list = false;
    int open = -1;
    std::string shot, module;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--list")) {
            list = true;
        } else if (!std::strcmp(argv[i], "--open") && i + 1 < argc) {
            open = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) {
            shot = argv[++i];
        } else if (argv[i][0] != '-' && module.empty()) {
            module = argv[i];
        } else {
            module.clear();
            break;
        }
    }
    if (module.empty()) {
        std::fprintf(stderr,
                     "usage: controlpanel [--list] [--open N] [--screenshot FILE.bmp|FILE.png] MODULE\n");
        return 2;
    }
    bool shown = !list && standin::StartPresenter();
    std::string error;
    controlpanel::Panel* panel = controlpanel::OpenPanel(module, error);
    if (!panel) {
        std::fprintf(stderr, "controlpanel: %s\n", error.c_str());
        standin::StopPresenter();
        return 1;
    }
    if (list) {
        for (size_t i = 0; i < panel->applets.size(); ++i)
            std::printf("%zu\t%s\t%s\n", i, panel->applets[i].name.c_str(), panel->applets[i].info.c_str());
        controlpanel::ClosePanel(panel);
        return 0;
    }
    HWND window = controlpanel::ShowPanel(panel);
    auto writeShot = [&shot] {
        bool png = shot.size() > 4 && shot.compare(shot.size() - 4, 4, ".png") == 0;
        if (!(png ? standin::WriteScreenPng(shot) : standin::WriteScreenBmp(shot)))
            std::fprintf(stderr, "controlpanel: cannot write %s\n", shot.c_str());
    };
    if (!shot.empty() && (shown || open < 0)) writeShot();
    if (!shot.empty() && !shown && open >= 0)
        standin::SetDialogResponder([&](const standin::ModalDialog&) -> std::optional<INT_PTR> {
            writeShot();
            return IDCANCEL;
        });
    if (open >= 0 && !controlpanel::OpenApplet(panel, open)) {
        std::fprintf(stderr, "controlpanel: there is no applet %d\n", open);
        controlpanel::ClosePanel(panel);
        standin::StopPresenter();
        return 1;
    }
    if (shown) {
        MSG msg;
        while (IsWindow(window) && GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    if (IsWindow(window)) controlpanel::ClosePanel(panel);
    standin::StopPresenter();
    return 0;
}
