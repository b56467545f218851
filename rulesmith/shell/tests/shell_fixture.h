// rulesmith started in this process on the virtual screen, as its start-up does: the stand-in of
// the desktop-publishing application registered and its state emptied, the sample rules copied
// to C:\rules, message boxes and dialogs answered by the test.
#pragma once

#include <gtest/gtest.h>

#include "shell.h"

#include "suite_test.h"

#include "win32/dlgs.h"
#include "win32/standin.h"
#include "win32/standin_user.h"
#include "win32/win32.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace rulesmith_test {

inline std::string SampleFile(const char* name) {
    return suite_test::ReadHostFile(std::string(RULESMITH_SAMPLES_DIR) + "/" + name);
}

// The stand-in's journal as one line per call.
inline std::vector<std::string> Journal() {
    std::vector<std::string> lines;
    std::string text = suite_test::ReadSystemFile("C:\\Pavonex\\journal.txt");
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

inline void RegisterPavonex() {
    ASSERT_EQ(std::system((suite_test::ProgramFolder() + "/pavonex /RegServer").c_str()), 0);
}

// The application's publications and journal emptied; its registration is left as it is.
inline void EmptyPavonex() {
    DeleteFileA("C:\\Pavonex\\Pavonex.ini");
    DeleteFileA("C:\\Pavonex\\journal.txt");
    suite_test::WriteSystemFile(
        "C:\\Pavonex\\book.pub",
        "[Paragraph Tags]\r\nCount=3\r\n1=Body\r\n2=Chapter Title\r\n3=Section Head\r\n"
        "[Character Tags]\r\nCount=2\r\n1=Emphasis\r\n2=Code\r\n");
}

inline void ResetPavonex() {
    RegisterPavonex();
    EmptyPavonex();
}

// The printed pages of the file printer's jobs since the spool was last cleared.
inline void ClearSpool() {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(suite_test::DataRootFolder()) / "spool", ec);
}

inline int SpooledPages() {
    std::filesystem::path spool = std::filesystem::path(suite_test::DataRootFolder()) / "spool";
    std::error_code ec;
    int pages = 0;
    for (const auto& job : std::filesystem::directory_iterator(spool, ec))
        for (const auto& file : std::filesystem::directory_iterator(job.path(), ec))
            if (file.path().extension() == ".bmp") ++pages;
    return pages;
}

inline void CopySamples() {
    suite_test::WriteSystemFile("C:\\rules\\book.tgm", SampleFile("book.tgm"));
    suite_test::WriteSystemFile("C:\\rules\\book.lgc", SampleFile("book.lgc"));
}

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        alarm(300);
        standin::ResetFailures();
        standin::ClearUserRecords();
        // Registered once a process: no case here takes the application's registration away.
        static bool registered = false;
        if (!registered) {
            RegisterPavonex();
            registered = !HasFatalFailure();
        }
        EmptyPavonex();
        CopySamples();
        ASSERT_TRUE(standin::RegistrySeed(
            HKEY_LOCAL_MACHINE, "[SOFTWARE\\Zelta\\Zelta PAVONEX\\7.0]\n\"SGMLdir\"=sz:C:\\sgml\n"));
        CreateDirectoryA("C:\\sgml", nullptr);
        DeleteFileA("C:\\sgml\\RULESMITH.INI");
        standin::SetBoxResponder([this](const standin::ShownBox& box) {
            boxes.push_back(box.text);
            if (onBox) onBox(box);
            UINT buttons = box.style & 0x0F;
            return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDNO : IDOK;
        });
        Answer(nullptr);
    }

    void TearDown() override {
        Close();
        standin::SetBoxResponder(nullptr);
        standin::SetDialogResponder(nullptr);
        alarm(0);
    }

    void Start() {
        app.m_lpCmdLine = line.data();
        ASSERT_TRUE(app.InitInstance());
        Pump();
        frame = RulesFrame();
        ASSERT_NE(frame, nullptr);
        view = frame->View();
        ASSERT_NE(view, nullptr);
    }

    void Close() {
        if (!app.m_pMainWnd) return;
        if (app.m_pMainWnd->m_hWnd) app.m_pMainWnd->SendMessage(WM_CLOSE);
        if (app.m_pMainWnd && app.m_pMainWnd->m_hWnd) app.m_pMainWnd->DestroyWindow();
        Pump();
        // The frame's end posts WM_QUIT; taken out as the program's loop would, or the next
        // start-up's print run reads it as a cancel.
        MSG quit;
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        app.m_pMainWnd = nullptr;
        app.ExitInstance();
    }

    void Pump() { standin::PumpMessages(); }

    // Every modal dialog goes to `respond` (null: cancelled); the templates seen are kept.
    void Answer(std::function<std::optional<INT_PTR>(const standin::ModalDialog&)> respond) {
        standin::SetDialogResponder([this, respond](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (templates.empty() || lastDialog != d.dialog) {
                lastDialog = d.dialog;
                templates.push_back(d.templateName.empty() ? d.caption : d.templateName);
            }
            if (!respond) return IDCANCEL;
            return respond(d);
        });
    }

    int Open(const char* path, bool import = false) {
        app.importing = import ? 1 : 0;
        int code = view->OpenFile(path, import);
        app.importing = 0;
        return code;
    }

    std::string RuleLine(int i) {
        CString text;
        view->ruleList.GetText(i, text);
        return static_cast<const char*>(text);
    }

    std::string line;
    std::vector<std::string> boxes;
    std::function<void(const standin::ShownBox&)> onBox;
    std::vector<std::string> templates;
    HWND lastDialog = nullptr;
    CLayout2App app;
    CMainFrame* frame = nullptr;
    CLayout2View* view = nullptr;
};

} // namespace rulesmith_test
