// The program: `rulesmith [--sgml-dir C:\dir] [--open file.tgm] [--tag NAME] [--text TEXT] [--save file.tgm]
// [--screenshot file.png] [file]`. Under X it shows in the presenter's window. The options are the
// launcher's, for the tour: --sgml-dir enters the folder of the profile file in the registry as the
// desktop-publishing product's installation does, --open answers the open dialog with a rules file, --tag
// gives the first rule the publication's tag of that name, --text inserts a text into the first rule's begin
// block through the text dialog, --save answers Save As with a file, and --screenshot writes the screen once
// the rules are shown, then closes the program. An open or save that does nothing is written to stderr, the
// steps after it are dropped, and the program ends with 1. Started with /Automation or -Embedding it serves
// its document to a client.
#include "shell.h"

#include "dtpclient.h"
#include "resource.h"

#include "win32/dlgs.h"
#include "win32/standin_present.h"
#include "win32/standin_user.h"
#include "win32/win32.h"

#include "support/usage.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

namespace {

// Steps that are no command of the program.
constexpr UINT kTagStep = 0, kTextStep = 1;

class CShownApp : public CLayout2App {
  public:
    std::string screenshot;
    std::deque<std::pair<UINT, std::string>> steps; // commands and the file or tag they take
    bool shotFailed = false;
    bool stepFailed = false;

    BOOL OnIdle(LONG count) override {
        BOOL more = CLayout2App::OnIdle(count);
        if (count < 1 || !m_pMainWnd) return more;
        if (!steps.empty()) {
            auto [command, arg] = steps.front();
            steps.pop_front();
            if (command == kTagStep) {
                SetFirstTag(arg);
                return TRUE;
            }
            if (command == kTextStep) {
                InsertFirstText(arg);
                return TRUE;
            }
            if (!RunFileStep(command, arg)) {
                // What follows would work on the wrong rules or none: nothing more is done.
                std::fprintf(stderr, "rulesmith: %s %s failed\n",
                             command == ID_FILE_OPEN ? "opening" : "saving", arg.c_str());
                if (command == ID_FILE_OPEN && !DtpAvailable())
                    std::fprintf(stderr, "rulesmith: the desktop-publishing application does not start "
                                         "(is it registered?)\n");
                stepFailed = true;
                steps.clear();
            }
            return TRUE;
        }
        if (!screenshot.empty()) {
            // Whatever the dialogs covered is drawn again before the shot.
            ::RedrawWindow(m_pMainWnd->m_hWnd, nullptr, nullptr,
                           RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            shotFailed = !standin::WriteScreenPng(screenshot);
            if (shotFailed) std::fprintf(stderr, "rulesmith: cannot write %s\n", screenshot.c_str());
            screenshot.clear();
            m_pMainWnd->PostMessage(WM_CLOSE);
        }
        return more;
    }

    // Opens the rules file, or saves the rules under the name, as Open and Save As do; false when
    // nothing was opened or saved. A question the open asks (a publication, a logic file) has no
    // one to answer it and is cancelled.
    bool RunFileStep(UINT command, const std::string& file) {
        if (command == ID_FILE_OPEN) {
            standin::SetDialogResponder(
                [](const standin::ModalDialog&) -> std::optional<INT_PTR> { return IDCANCEL; });
            importing = 0;
            bool opened = docTemplate && docTemplate->OpenDocumentFile(file.c_str()) != nullptr;
            standin::SetDialogResponder(nullptr);
            return opened;
        }
        CMainFrame* frame = RulesFrame();
        CLayout2View* view = frame ? frame->View() : nullptr;
        CDocument* doc = view ? view->GetDocument() : nullptr;
        if (!doc) return false;
        // The name is given once: a dialog that refuses it is cancelled.
        HWND answered = nullptr;
        standin::SetDialogResponder(
            [file, &answered](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
                if (!::GetDlgItem(d.dialog, edt1) || answered == d.dialog) return IDCANCEL;
                answered = d.dialog;
                ::SetDlgItemTextA(d.dialog, edt1, file.c_str());
                standin::PressDialogButton(d.dialog, IDOK);
                return std::nullopt;
            });
        bool saved = doc->DoSave(nullptr) != FALSE;
        standin::SetDialogResponder(nullptr);
        return saved;
    }

    static bool DtpAvailable() {
        CDtpDispatch* dtp = nullptr;
        if (!ConnectDtp(dtp)) return false;
        ReleaseDtp(dtp);
        return true;
    }

    // The view with its first rule selected and shown; null without rules.
    static CLayout2View* FirstRuleShown() {
        CMainFrame* frame = RulesFrame();
        CLayout2View* view = frame ? frame->View() : nullptr;
        if (!view || view->ruleList.GetCount() == 0) return nullptr;
        view->ruleList.SetCurSel(0);
        view->RefreshDetails();
        return view;
    }

    // The first rule's begin block gets a text through the text dialog, as Insert Text gives it.
    void InsertFirstText(const std::string& text) {
        CLayout2View* view = FirstRuleShown();
        if (!view) return;
        standin::SetDialogResponder([text](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (!::GetDlgItem(d.dialog, IDC_TEXT_EDIT)) return std::nullopt;
            ::SetDlgItemTextA(d.dialog, IDC_TEXT_EDIT, text.c_str());
            standin::PressDialogButton(d.dialog, IDOK);
            return std::nullopt;
        });
        view->OnInsertText();
        standin::SetDialogResponder(nullptr);
    }

    // The first rule takes the tag line that ends with `name`, as a person choosing it would.
    void SetFirstTag(const std::string& name) {
        CLayout2View* view = FirstRuleShown();
        if (!view) return;
        for (int i = 0; i < view->tagCombo.GetCount(); ++i) {
            CString text;
            view->tagCombo.GetLBText(i, text);
            std::string line = static_cast<const char*>(text);
            if (line.size() >= name.size() &&
                line.compare(line.size() - name.size(), name.size(), name) == 0) {
                view->tagCombo.SetCurSel(i);
                view->SetTag(i);
                return;
            }
        }
        std::fprintf(stderr, "rulesmith: the publication has no tag %s\n", name.c_str());
    }
};

CShownApp g_shown;

bool EnterSgmlDir(const char* folder) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zelta\\Zelta PAVONEX\\7.0", 0, nullptr, 0, KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    LONG status = RegSetValueExA(key, "SGMLdir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                                 static_cast<DWORD>(std::strlen(folder) + 1));
    RegCloseKey(key);
    CreateDirectoryA(folder, nullptr);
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
    "usage: rulesmith [--sgml-dir C:\\DIR] [--open FILE.tgm] [--tag NAME] [--text TEXT] [--save FILE.tgm]\n"
    "                 [--screenshot FILE.png] [FILE.tgm]\n"
    "\n"
    "Edits layout rules (a rules file, with its logic file .lgc beside it) against the publication\n"
    "they name, which the desktop-publishing application (pavonex) serves.\n"
    "\n"
    "  --sgml-dir C:\\DIR      enters the folder of the DTDs and catalogs in the registry (kept)\n"
    "  --open FILE.tgm        opens a rules file as File > Open does\n"
    "  --tag NAME             gives the first rule the publication's tag of that name\n"
    "  --text TEXT            inserts a text into the first rule's begin block\n"
    "  --save FILE.tgm        saves the rules as File > Save As does\n"
    "  --screenshot FILE.png  writes the screen once the rules are shown, then closes\n"
    "\n"
    "The window shows on $DISPLAY until it is closed; rulesmith needs a display (xvfb-run gives one).\n"
    "Started with /Automation or -Embedding it serves its document to an automation client.\n";

} // namespace

int main(int argc, char** argv) {
    if (support::AnswerHelp(argc, argv, kUsage)) return 0;
    std::string line;
    bool served = false;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        bool hasValue = i + 1 < argc;
        if (option == "--screenshot" && hasValue) {
            g_shown.screenshot = argv[++i];
        } else if (option == "--sgml-dir" && hasValue) {
            if (!EnterSgmlDir(argv[++i])) {
                std::fprintf(stderr, "rulesmith: cannot enter %s in the registry\n", argv[i]);
                return 1;
            }
        } else if (option == "--open" && hasValue) {
            g_shown.steps.emplace_back(ID_FILE_OPEN, FullPath(argv[++i]));
        } else if (option == "--tag" && hasValue) {
            g_shown.steps.emplace_back(kTagStep, argv[++i]);
        } else if (option == "--text" && hasValue) {
            g_shown.steps.emplace_back(kTextStep, argv[++i]);
        } else if (option == "--save" && hasValue) {
            g_shown.steps.emplace_back(ID_FILE_SAVE_AS, FullPath(argv[++i]));
        } else {
            line += std::string(line.empty() ? "" : " ") + "\"" + option + "\"";
            if (lstrcmpiA(option.c_str(), "/Automation") == 0 || lstrcmpiA(option.c_str(), "-Embedding") == 0)
                served = true;
        }
    }
    if (!g_shown.screenshot.empty()) {
        // Nobody answers when the program closes itself: every box is written out and taken
        // as No (changes are not saved twice) or OK.
        standin::SetBoxResponder([](const standin::ShownBox& box) {
            std::fprintf(stderr, "rulesmith: %s\n", box.text.c_str());
            UINT buttons = box.style & 0x0F;
            return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDNO : IDOK;
        });
    }
    // Started for a client, the program shows no window: it needs no display.
    if (!served && !standin::StartPresenter()) {
        std::fprintf(stderr, "rulesmith: no display\n");
        return 1;
    }
    int code = AfxWinMain(nullptr, nullptr, line.data(), SW_SHOWNORMAL);
    standin::StopPresenter();
    return g_shown.shotFailed || g_shown.stepFailed ? 1 : code;
}
