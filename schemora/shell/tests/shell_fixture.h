// The program started as schemora starts, on the virtual screen: a configuration folder of its
// own per test (named by the registry as the desktop-publishing product names it), a settings
// file written by the test, responders that answer the program's dialogs.
#pragma once

#include <gtest/gtest.h>

#include "settings.h"
#include "app.h"
#include "splash.h"
#include "viewbase.h"
#include "statuspanel.h"
#include "mainframe.h"
#include "confirmdlgs.h"
#include "treeview.h"
#include "dragrecord.h"

#include "suite_test.h"

#include "win32/dlgs.h"
#include "win32/gdi_journal.h"
#include "win32/standin.h"
#include "win32/standin_user.h"
#include "win32/win32.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>

namespace shell_test {

constexpr const char* kHtmlStrict = "/usr/share/sgml/html/dtd/4.01/strict.dtd";
constexpr const char* kDocBook = "/usr/share/sgml/docbook/dtd/4.5/docbook.dtd";
// The import format of our parser and entity manager over Debian's catalogs.
constexpr const char* kImportFormat = "SGML DTD,*.dtd,parsecore,entmgr /etc/sgml/catalog";

inline std::string Text(const XText& text) {
    return ToText(text);
}

// Files of the host (not system paths), and a command run by the shell with its output: onsgmls
// is the judge of what the program writes.
inline std::string HostFile(const std::string& path) {
    return suite_test::ReadHostFile(path);
}
inline void WriteHostFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
inline std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        alarm(300);
        standin::ResetFailures();
        standin::ClearUserRecords();
        name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string cfg = "C:\\cfg\\" + name;
        ASSERT_TRUE(standin::RegistrySeed(HKEY_LOCAL_MACHINE,
                                          "[SOFTWARE\\Zelta\\Zelta Pavonex\\7.0]\n\"ConfigDir\"=sz:" + cfg +
                                              "\\Pavonex\n"));
        CreateDirectoryA("C:\\cfg", nullptr);
        CreateDirectoryA(cfg.c_str(), nullptr);
        configDir = cfg + "\\Schemora";
        CreateDirectoryA(configDir.c_str(), nullptr);
        work = suite_test::MakeTempFolder("schemora");
        standin::SetBoxResponder([this](const standin::ShownBox& box) {
            boxes.push_back(box.text);
            return IDOK;
        });
        Answer(nullptr);
    }

    void TearDown() override {
        Close();
        standin::SetBoxResponder(nullptr);
        standin::SetDialogResponder(nullptr);
        standin::SetManualClock(false);
        standin::ResetFailures();
        alarm(0);
    }

    // The settings file's text before start-up.
    void Settings(const std::string& text) {
        suite_test::WriteSystemFile(configDir + "\\Schemora.ini", text);
    }
    std::string StoredSettings() { return suite_test::ReadSystemFile(configDir + "\\Schemora.ini"); }
    std::string Stored(const char* section, const char* key) {
        char text[1024] = "";
        GetPrivateProfileStringA(section, key, "<none>", text, sizeof text,
                                 (configDir + "\\Schemora.ini").c_str());
        return text;
    }

    // Starts the program as its start-up does.
    void Start(const char* commandLine = "") {
        line = commandLine;
        app.m_lpCmdLine = line.data();
        ASSERT_TRUE(app.InitInstance());
        Pump();
    }

    // Starts the program with one new model window whose model holds a change.
    Model* StartWithChangedModel() {
        Start();
        Command(CMD_NEW);
        Model* model = g_frame->FrontTree()->GetModel();
        model->GetElementDef(AppString("changed"));
        model->SetModified(true);
        return model;
    }

    // Closes every window (answering "No" to Save Changes?) and ends the program.
    void Close() {
        if (!app.m_pMainWnd) return;
        Answer([](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (d.templateName == "#1049") return IDC_NO_BUTTON;
            return IDCANCEL;
        });
        if (g_frame && g_frame->m_hWnd) g_frame->SendMessage(WM_CLOSE);
        if (g_frame && g_frame->m_hWnd) g_frame->DestroyWindow();
        Pump();
        // The frame's end posts WM_QUIT; taken out so the next start-up's queue runs.
        MSG quit;
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        app.m_pMainWnd = nullptr;
        app.ExitInstance();
        Answer(nullptr);
    }

    void Pump() { standin::PumpMessages(); }
    // A key as the program's own loop takes it: accelerators first, then the focused window.
    void Key(UINT vk, bool shift = false, bool ctrl = false) {
        standin::PressKey(vk, shift, ctrl);
        RunQueue();
    }
    void RunQueue() {
        MSG m;
        while (::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) && m.message != WM_QUIT)
            app.PumpMessage();
        Pump();
    }

    // Every modal dialog goes to `respond` (null: each is cancelled); the templates seen are kept.
    void Answer(std::function<std::optional<INT_PTR>(const standin::ModalDialog&)> respond) {
        standin::SetDialogResponder([this, respond](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (dialogs.empty() || dialogs.back() != d.dialog) {
                dialogs.push_back(d.dialog);
                templates.push_back(d.templateName.empty() ? d.caption : d.templateName);
            }
            if (!respond) return IsCommonDialog(d.dialog) ? 0 : IDCANCEL;
            return respond(d);
        });
    }

    // A file dialog answered with a path (the name typed and OK pressed); any other dialog by
    // `other`.
    void AnswerFiles(std::vector<std::string> paths,
                     std::function<std::optional<INT_PTR>(const standin::ModalDialog&)> other = nullptr) {
        auto queue = std::make_shared<std::vector<std::string>>(std::move(paths));
        Answer([queue, other](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (::GetDlgItem(d.dialog, edt1) && ::GetDlgItem(d.dialog, lst2)) {
                if (queue->empty()) return 0; // a common dialog cancelled
                std::string path = queue->front();
                queue->erase(queue->begin());
                ::SetDlgItemTextA(d.dialog, edt1, path.c_str());
                standin::PressDialogButton(d.dialog, IDOK);
                return std::nullopt;
            }
            if (other) return other(d);
            return IDCANCEL;
        });
    }

    // The common dialogs end with 0 when cancelled.
    static bool IsCommonDialog(HWND dialog) {
        return (::GetDlgItem(dialog, edt1) && ::GetDlgItem(dialog, lst2)) || ::GetDlgItem(dialog, 1139);
    }
    void Command(UINT id) { g_frame->SendMessage(WM_COMMAND, id); }
    // The GDI calls of a command sent to a window, a print job run to its end. A quit left in the
    // queue by the program that ran before would end the job at once: it is taken out first.
    static std::vector<standin::GdiCall> JournalCommand(CWnd* window, UINT command) {
        MSG stale;
        while (::PeekMessageA(&stale, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        standin::JournalAllDCs(true);
        standin::TakeGdiJournal();
        window->SendMessage(WM_COMMAND, command);
        standin::JournalAllDCs(false);
        return standin::TakeGdiJournal();
    }
    std::string ActiveTitle() {
        CMDIChildWnd* child = g_frame->MDIGetActive();
        if (!child || !child->GetActiveDocument()) return {};
        return static_cast<const char*>(child->GetActiveDocument()->GetTitle());
    }
    // The last message of the status panel's history without its time.
    std::string LastMessage() {
        if (!g_frame->statusPanel || !g_frame->statusPanel->historyCount) return {};
        std::string entry = Text(*g_frame->statusPanel->history.LastCell()->data);
        return entry.substr(entry.find("> ") + 2);
    }

    // Whether an entry of the status panel's history holds `part`.
    bool InHistory(const std::string& part) {
        for (auto* c = g_frame->statusPanel->history.FirstCell(); c;
             c = g_frame->statusPanel->history.NextCell(c))
            if (Text(*c->data).find(part) != std::string::npos) return true;
        return false;
    }

    std::string name;
    std::string configDir;
    std::string work;
    std::string line;
    std::vector<std::string> boxes;
    std::vector<HWND> dialogs;
    std::vector<std::string> templates;
    DtdEditorApp app;
};

// The program started with one new, empty model window.
class ModelWindowTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        Start();
        Command(CMD_NEW);
        view = g_frame->FrontTree();
        ASSERT_NE(view, nullptr);
        model = view->GetModel();
    }
    TreeWindow* view = nullptr;
    Model* model = nullptr;
};

// The program started on a model imported (Import command) from a DTD of the tests.
class ImportedModelTest : public ShellTest {
  protected:
    void Import(const std::string& dtd) {
        Settings(std::string("[Import]\nImpform0=") + kImportFormat + "\n");
        Start();
        AnswerFiles({dtd});
        Command(CMD_IMPORT);
        Answer(nullptr);
        ASSERT_EQ(g_frame->treeViews.size(), 1u) << LastMessage();
        view = g_frame->FrontTree();
        model = view->GetModel();
    }

    DefNode* Element(const char* name) {
        return model->Elements().FindByName(FromText(name), model->Syntax()->generalNames);
    }

    // Whether the content of one element's definition refers to another element.
    bool InContent(const char* owner, const char* name) {
        DefNode* definition = Element(owner);
        for (ContentNode* n = NextInContent(definition, definition); n; n = NextInContent(n, definition))
            if (n->IsReference() && static_cast<RefNode*>(n)->Definition() == Element(name)) return true;
        return false;
    }

    // The display root of an element's definition, or null.
    DisplayNode* RootShowing(const char* name) {
        for (DisplayNode* root = view->Roots(); root; root = root->After())
            if (root->target == Element(name)) return root;
        return nullptr;
    }

    // The first display node (pre-order over the roots) that shows a reference to `name`.
    DisplayNode* Shown(const char* name) {
        DefNode* definition = Element(name);
        for (DisplayNode* root = view->Roots(); root; root = root->After()) {
            TreeNode* end = root->NextSkippingChildren();
            for (TreeNode* n = root; n && n != end; n = n->NextPreorder()) {
                auto* d = static_cast<DisplayNode*>(n);
                if (d->target && d->target->IsReference() &&
                    static_cast<RefNode*>(d->target)->Definition() == definition)
                    return d;
            }
        }
        return nullptr;
    }

    static POINT Middle(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    // As a hand would: press at one screen point, move to the other in four steps, release (with
    // Ctrl held for a copy). The busy cursor after each step is kept in `cursors` when given.
    void DragMouse(POINT from, POINT to, bool ctrl, std::vector<int>* cursors = nullptr) {
        if (ctrl) standin::InjectKey(VK_CONTROL, true);
        standin::InjectMouseMove(from.x, from.y);
        standin::InjectMouseButton(0, true, from.x, from.y);
        Pump();
        for (int step = 1; step <= 4; ++step) {
            standin::InjectMouseMove(from.x + (to.x - from.x) * step / 4,
                                     from.y + (to.y - from.y) * step / 4);
            Pump();
            if (cursors) cursors->push_back(static_cast<int>(g_frame->busyCursorId));
        }
        standin::InjectMouseButton(0, false, to.x, to.y);
        if (ctrl) standin::InjectKey(VK_CONTROL, false);
        Pump();
    }

    TreeWindow* view = nullptr;
    Model* model = nullptr;
};

} // namespace shell_test
