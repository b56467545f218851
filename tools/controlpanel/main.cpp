// controlpanel: the Control Panel for one applet module.
//
//   controlpanel [--list] [--open N] [--screenshot FILE.bmp|FILE.png] MODULE
//
// --list writes each applet's number, name and description and ends; --open N opens applet N
// as a double click would. Under X the panel shows until it is closed. With --screenshot it ends
// once the shot is written, on a display as without one: with --open, the shot is taken once the
// applet's dialog is up, which is then cancelled. Without a display and neither --list nor
// --screenshot it has nothing to do, and says so.
#include "cplhost.h"

#include "win32/gdi_standin.h"
#include "win32/standin_present.h"
#include "win32/standin_user.h"

#include "support/usage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

const char kUsage[] =
    "usage: controlpanel [--list] [--open N] [--screenshot FILE.png|FILE.bmp] MODULE\n"
    "\n"
    "The Control Panel for one applet module (such as editionpanel.so): its applets as icons; a\n"
    "double click opens one.\n"
    "\n"
    "  --list                 writes each applet's number, name and description, and ends\n"
    "  --open N               opens applet N at once, as a double click would\n"
    "  --screenshot FILE      writes the screen (with --open, once the applet's dialog is up, which is\n"
    "                         then cancelled) and ends; no display is needed\n"
    "\n"
    "The window shows on $DISPLAY until it is closed; without a display, give --list or --screenshot.\n";

} // namespace

int main(int argc, char** argv) {
    if (support::AnswerHelp(argc, argv, kUsage)) return 0;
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
    // Without a display the panel has nothing to show anyone: it ends once it has listed or
    // written what it was asked for, and is refused anything else.
    if (!list && !shown && shot.empty()) {
        std::fprintf(stderr,
                     "controlpanel: no display to show the panel on: set DISPLAY (or run under xvfb-run), "
                     "or give --list or --screenshot FILE\n");
        return 1;
    }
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
    bool shotFailed = false;
    auto writeShot = [&shot, &shotFailed] {
        bool png = shot.size() > 4 && shot.compare(shot.size() - 4, 4, ".png") == 0;
        shotFailed = !(png ? standin::WriteScreenPng(shot) : standin::WriteScreenBmp(shot));
        if (shotFailed) std::fprintf(stderr, "controlpanel: cannot write %s\n", shot.c_str());
    };
    // A screenshot shows what was asked for: the applet's dialog once it is up (which is then
    // cancelled), else the panel; then the program ends, on a display as without one.
    if (!shot.empty() && open >= 0)
        standin::SetDialogResponder([&](const standin::ModalDialog&) -> std::optional<INT_PTR> {
            writeShot();
            return IDCANCEL;
        });
    else if (!shot.empty())
        writeShot();
    if (open >= 0 && !controlpanel::OpenApplet(panel, open)) {
        std::fprintf(stderr, "controlpanel: there is no applet %d\n", open);
        controlpanel::ClosePanel(panel);
        standin::StopPresenter();
        return 1;
    }
    standin::SetDialogResponder(nullptr);
    if (shown && shot.empty()) {
        MSG msg;
        while (IsWindow(window) && GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    if (IsWindow(window)) controlpanel::ClosePanel(panel);
    standin::StopPresenter();
    return shotFailed ? 1 : 0;
}
