// The album host's world for a picture editor started in a test's process: the product's
// configuration naming the album folder C:\album (with C:\quillon for the programs), no saved
// profile, and a host window of the test that records the editor's messages and answers
// HostMsgUpdated; and the fixture both editors' in-process tests stand on.
#pragma once

#include "hostproto.h"

#include "config.h"
#include "suite_test.h"

#include "win32/standin.h"
#include "win32/standin_user.h"
#include "win32/win32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace album_test {

struct Host {
    HWND window = nullptr;
    std::vector<UINT> messages;
    LRESULT updatedAnswer = 1;
};
inline Host* g_host = nullptr;

inline LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_host && message >= HostMsgViewerReady && message <= HostMsgViewerClosed) {
        g_host->messages.push_back(message);
        return message == HostMsgUpdated ? g_host->updatedAnswer : 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The configuration and folders; the album's files are the test's to write.
inline void PrepareAlbum() {
    ConfigReset();
    standin::RegistryErase(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(standin::RegistrySeed(
        HKEY_LOCAL_MACHINE, "[SOFTWARE\\Zelta\\Quillon\\6.0]\n\"ConfigDir\"=sz:C:\\quillon\\config\n"));
    CreateDirectoryA("C:\\quillon", nullptr);
    CreateDirectoryA("C:\\quillon\\config", nullptr);
    CreateDirectoryA("C:\\album", nullptr);
    suite_test::WriteSystemFile("C:\\quillon\\config\\dizizare.ini",
                                "[Config]\r\nPixfolioDir=C:\\album\r\nProgramsDir=C:\\quillon\r\n");
    DeleteFileA("C:\\album\\ZELTAVW.INI");
}

// The host's window, of a class of that name, recording into `host`.
inline void OpenHost(Host* host, const char* className) {
    g_host = host;
    WNDCLASSA wc{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    host->window = CreateWindowExA(0, className, "Album", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   wc.hInstance, nullptr);
    ASSERT_NE(host->window, nullptr);
}

inline void CloseHost(Host* host) {
    if (host->window && IsWindow(host->window)) DestroyWindow(host->window);
    g_host = nullptr;
}

// An editor's application started in the test's process as the album host starts it, on a sample
// written into the album; the fixture closes the editor, the host and the configuration again.
template <class App> class EditorTest : public ::testing::Test {
  protected:
    // The album with the sample at `samplePath` written to `albumFile`, and the host's window.
    void OpenAlbum(const std::string& samplePath, const char* albumFile, const char* hostClass) {
        alarm(300);
        standin::ResetFailures();
        standin::ClearUserRecords();
        PrepareAlbum();
        sample = suite_test::ReadHostFile(samplePath);
        suite_test::WriteSystemFile(albumFile, sample);
        OpenHost(&host, hostClass);
    }

    void TearDown() override {
        Close();
        standin::ResetFailures();
        standin::SetDialogResponder(nullptr);
        CloseHost(&host);
        ConfigReset();
        alarm(0);
    }

    // The host command line: the host's window, the editor's two numbers, the path and the title.
    std::string HostLine(int second, int third, const std::string& path, const std::string& title) {
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, "%u %d %d ",
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(host.window)), second, third);
        return numbers + ("\"" + path + "\" \"" + title + "\"");
    }

    BOOL Start(const std::string& text) {
        // The quit that the program of an earlier test posted as it ended would stop this one's
        // messages, its painting among them.
        MSG quit;
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        line = text;
        app.m_lpCmdLine = line.data();
        BOOL started = app.InitInstance();
        standin::PumpMessages();
        return started;
    }

    // Ends the editor: its main window goes (first through the frame's own close when
    // `closeThroughFrame`) and the application exits once.
    void Close() {
        if (closeThroughFrame && app.m_pMainWnd && app.m_pMainWnd->m_hWnd)
            app.m_pMainWnd->SendMessage(WM_CLOSE);
        if (app.m_pMainWnd && app.m_pMainWnd->m_hWnd) app.m_pMainWnd->DestroyWindow();
        standin::PumpMessages();
        app.m_pMainWnd = nullptr;
        if (!exited) app.ExitInstance();
        exited = true;
    }

    App app;
    Host host;
    std::string line, sample;
    HWND lastDialog = nullptr;
    bool exited = false;
    bool closeThroughFrame = false;
};

} // namespace album_test
