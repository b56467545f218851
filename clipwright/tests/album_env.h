// The album host's world for a picture editor started in a test's process: the product's
// configuration naming the album folder C:\album (with C:\quillon for the programs), no saved
// profile, and a host window of the test that records the editor's messages and answers
// HostMsgUpdated.
#pragma once

#include "hostproto.h"

#include "config.h"
#include "suite_test.h"

#include "win32/standin.h"
#include "win32/win32.h"

#include <gtest/gtest.h>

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

} // namespace album_test
