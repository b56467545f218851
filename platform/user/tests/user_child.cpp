// The other process of the cross-process tests: a window that answers WM_USER + 1 with twice
// its wParam, sending WM_USER + 2 back to the window in lParam on the way; it closes on WM_CLOSE.
// It writes its window handle to stdout when it is ready.
#include "win32/user.h"

#include <cstdio>

namespace {
LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_USER + 1: {
        HWND back = reinterpret_cast<HWND>(l);
        LRESULT echoed = SendMessageA(back, WM_USER + 2, w + 1, 0); // nested: the sender serves it
        return static_cast<LRESULT>(w * 2 + (echoed == static_cast<LRESULT>(w + 2) ? 0 : 1000));
    }
    case WM_USER + 3:
        return InSendMessage() ? 1 : 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(h, m, w, l);
    }
}
} // namespace

int main() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "ChildHost";
    RegisterClassA(&wc);
    HWND w =
        CreateWindowExA(0, "ChildHost", "child", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    std::printf("%u\n", HandleToUlong(w));
    std::fflush(stdout);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return 0;
}
