// A plain top-level window for control tests: it records the WM_COMMAND and scroll messages its
// children send, and hands keys to a hook when one is set.
#pragma once

#include "win32/win32.h"

#include <vector>

struct HostNote {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<HostNote>& HostNotes() {
    static std::vector<HostNote> notes;
    return notes;
}

inline LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND || msg == WM_HSCROLL || msg == WM_VSCROLL || msg == WM_KEYDOWN)
        HostNotes().push_back({msg, wParam, lParam});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A visible host of 400 x 300 at (50, 50); its class is registered on first use.
inline HWND CreateHostWindow() {
    WNDCLASSA wc = {};
    if (!GetClassInfoA(GetModuleHandleA(nullptr), "ControlHost", &wc)) {
        wc.lpfnWndProc = HostWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        wc.lpszClassName = "ControlHost";
        RegisterClassA(&wc);
    }
    HostNotes().clear();
    return CreateWindowExA(0, "ControlHost", "Host", WS_POPUP | WS_VISIBLE, 50, 50, 400, 300, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

// The WM_COMMAND notes of one control: their notification codes, oldest first.
inline std::vector<WORD> CommandCodes(int controlId) {
    std::vector<WORD> codes;
    for (const HostNote& n : HostNotes())
        if (n.message == WM_COMMAND && LOWORD(n.wParam) == controlId) codes.push_back(HIWORD(n.wParam));
    return codes;
}
