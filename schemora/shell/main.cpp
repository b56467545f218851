// The program: `schemora [--config-dir C:\dir] [--import file.dtd] [--save file.mbf]
// [--screenshot file.png] [model files]`. Under X it shows in the presenter's window. The options
// are the launcher's, for the tour: --config-dir enters the folder in the registry as the
// desktop-publishing product's installation does (the settings then live beside it), --import and
// --save answer the import and save dialogs with those files, and --screenshot writes the screen
// once the model window is drawn, then closes the program. An import or save that does nothing is
// written to stderr, the steps after it are dropped, and the program ends with 1.
#include "app.h"
#include "mainframe.h"
#include "resource.h"
#include "settings.h"

#include "win32/dlgs.h"
#include "win32/win32.h"
#include "win32/standin_present.h"
#include "win32/standin_user.h"

#include "support/usage.h"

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
    bool stepFailed = false;
    bool openFailed = false;

    // The model files of the command line are opened here, after the start-up, as the start-up
    // opens them: one that does not open says so in the status panel, and here on standard error
    // too, and the program then ends with a failure.
    BOOL InitInstance() override {
        std::string files = m_lpCmdLine ? m_lpCmdLine : "";
        static char none[] = "";
        m_lpCmdLine = none;
        if (!DtdEditorApp::InitInstance()) return FALSE;
        if (files.empty() || !g_frame) return TRUE;
        for (const std::string& file : SplitCommandLine(files))
            if (!g_frame->OpenModelFile(file.c_str(), g_frame)) {
                std::fprintf(stderr, "schemora: cannot open the model file %s\n", file.c_str());
                openFailed = true;
            }
        g_frame->UpdateMenus();
        return TRUE;
    }

    // The import or the save of a step, as its command runs it; false when it did nothing.
    bool RunStep(UINT command, const std::string& file) {
        // The file is given once: a dialog that refuses it is cancelled.
        HWND answered = nullptr;
        standin::SetDialogResponder(
            [file, &answered](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
                if (!::GetDlgItem(d.dialog, edt1)) return std::nullopt;
                if (answered == d.dialog) return IDCANCEL;
                answered = d.dialog;
                ::SetDlgItemTextA(d.dialog, edt1, file.c_str());
                standin::PressDialogButton(d.dialog, IDOK);
                return std::nullopt;
            });
        if (g_frame) g_frame->fileCommandResult = 0;
        m_pMainWnd->SendMessage(WM_COMMAND, command);
        standin::SetDialogResponder(nullptr);
        return g_frame && g_frame->fileCommandResult != 0;
    }

    BOOL OnIdle(LONG count) override {
        BOOL more = DtdEditorApp::OnIdle(count);
        if (count < 1 || !m_pMainWnd) return more;
        if (!steps.empty()) {
            auto [command, file] = steps.front();
            steps.pop_front();
            if (!RunStep(command, file)) {
                // What follows would work on the wrong model or none: nothing more is done.
                std::fprintf(stderr, "schemora: %s %s failed\n",
                             command == CMD_IMPORT ? "the import of" : "saving", file.c_str());
                stepFailed = true;
                steps.clear();
            }
            return TRUE;
        }
        if (!screenshot.empty()) {
            CloseSplash(); // the shot shows the model windows
            shotFailed = !standin::WriteScreenPng(screenshot);
            if (shotFailed) std::fprintf(stderr, "schemora: cannot write %s\n", screenshot.c_str());
            screenshot.clear();
            m_pMainWnd->PostMessage(WM_CLOSE);
        }
        return more;
    }
};

ShownApp g_shown;

bool EnterConfigDir(const char* folder) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zelta\\Zelta Pavonex\\7.0", 0, nullptr, 0, KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    LONG status = RegSetValueExA(key, "ConfigDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                                 static_cast<DWORD>(std::strlen(folder) + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// A file named on the command line is taken against the current folder, as any program takes
// it, before a dialog moves that folder.
std::string FullPath(const char* name) {
    char full[4096];
    DWORD n = GetFullPathNameA(name, sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? std::string(full) : std::string(name);
}

} // namespace

namespace {

const char kUsage[] =
    "usage: schemora [--config-dir C:\\DIR] [--import FILE.dtd] [--save FILE.mbf] [--screenshot FILE.png]\n"
    "                [MODEL FILE]...\n"
    "\n"
    "Edits SGML document type definitions. It opens each model file named, and reads its settings\n"
    "(Schemora.ini) beside the desktop-publishing product's configuration folder.\n"
    "\n"
    "  --config-dir C:\\DIR    enters that configuration folder in the registry (kept for later starts)\n"
    "  --import FILE.dtd      imports a DTD as File > Import does\n"
    "  --save FILE.mbf        saves the model as File > Save As does\n"
    "  --screenshot FILE.png  writes the screen once the model window is drawn, then closes\n"
    "\n"
    "The window shows on $DISPLAY until it is closed; schemora needs a display (xvfb-run gives one).\n";

} // namespace

int main(int argc, char** argv) {
    if (support::AnswerHelp(argc, argv, kUsage)) return 0;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            g_shown.screenshot = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--config-dir") == 0 && i + 1 < argc) {
            if (!EnterConfigDir(argv[++i])) {
                std::fprintf(stderr, "schemora: cannot enter %s in the registry\n", argv[i]);
                return 1;
            }
            continue;
        }
        if (std::strcmp(argv[i], "--import") == 0 && i + 1 < argc) {
            g_shown.steps.emplace_back(CMD_IMPORT, FullPath(argv[++i]));
            continue;
        }
        if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc) {
            g_shown.steps.emplace_back(CMD_SAVE_AS, FullPath(argv[++i]));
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
    return g_shown.shotFailed || g_shown.stepFailed || g_shown.openFailed ? 1 : code;
}
