// The program: `schemora [--screenshot file.png] [--import file.dtd] [--save file.mbf] [model files]`.
// Under X it shows in the presenter's window. The options are the launcher's, for the tour: with
// --import and --save the launcher answers the import and save dialogs with those files, and
// with --screenshot it writes the screen once the model window is drawn, then closes the program.
#include "shell.h"

#include "win32/dlgs.h"
#include "win32/standin_present.h"
#include "win32/standin_user.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

namespace {

class ShownApp : public DtdEditorApp {
  public:
    std::string screenshot;
    std::deque<std::pair<UINT, std::string>> steps; // commands and the file their dialog takes
    bool shotFailed = false;

    BOOL OnIdle(LONG count) override {
        BOOL more = DtdEditorApp::OnIdle(count);
        if (count < 1 || !m_pMainWnd) return more;
        if (!steps.empty()) {
            auto [command, file] = steps.front();
            steps.pop_front();
            standin::SetDialogResponder([file](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
                if (!::GetDlgItem(d.dialog, edt1)) return std::nullopt;
                ::SetDlgItemTextA(d.dialog, edt1, file.c_str());
                standin::PressDialogButton(d.dialog, IDOK);
                return std::nullopt;
            });
            m_pMainWnd->SendMessage(WM_COMMAND, command);
            standin::SetDialogResponder(nullptr);
            return TRUE;
        }
        if (!screenshot.empty()) {
            shotFailed = !standin::WriteScreenPng(screenshot);
            if (shotFailed) std::fprintf(stderr, "schemora: cannot write %s\n", screenshot.c_str());
            screenshot.clear();
            m_pMainWnd->PostMessage(WM_CLOSE);
        }
        return more;
    }
};

ShownApp g_shown;

} // namespace

int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            g_shown.screenshot = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--import") == 0 && i + 1 < argc) {
            g_shown.steps.emplace_back(CMD_IMPORT, argv[++i]);
            continue;
        }
        if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc) {
            g_shown.steps.emplace_back(CMD_SAVE_AS, argv[++i]);
            continue;
        }
        line += std::string(line.empty() ? "" : " ") + "\"" + argv[i] + "\"";
    }
    if (!standin::StartPresenter()) {
        std::fprintf(stderr, "schemora: no display\n");
        return 1;
    }
    int code = AfxWinMain(nullptr, nullptr, line.data(), SW_SHOWNORMAL);
    standin::StopPresenter();
    return g_shown.shotFailed ? 1 : code;
}
