// What tests and tools drive the window system with: running the queue, advancing the clock,
// clicking and typing, and screenshots of windows.
#include "wnd.h"

#include "win32/standin.h"
#include "win32/standin_user.h"

namespace standin {

namespace {
TrackingResponder& Tracking() {
    static auto* r = new TrackingResponder;
    return *r;
}
} // namespace

void SetTrackingResponder(TrackingResponder responder) {
    Tracking() = std::move(responder);
}

namespace user {
bool TrackingResponderSet() {
    return static_cast<bool>(Tracking());
}

bool TrackingIdle() {
    if (Interactive()) return WaitForEvents();
    return Tracking() && Tracking()();
}
} // namespace user

int PumpMessages() {
    int count = 0;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        ++count;
    }
    user::FlushDisplay();
    return count;
}

void AdvanceAndPump(uint32_t milliseconds, uint32_t step) {
    if (!step) step = 1;
    PumpMessages();
    while (milliseconds > 0) {
        uint32_t d = milliseconds < step ? milliseconds : step;
        AdvanceClock(d);
        milliseconds -= d;
        PumpMessages();
    }
}

void Click(int x, int y, int button) {
    InjectMouseMove(x, y);
    InjectMouseButton(button, true, x, y);
    InjectMouseButton(button, false, x, y);
}

void ClickWindow(HWND hwnd, int clientX, int clientY, int button) {
    POINT pt{clientX, clientY};
    ClientToScreen(hwnd, &pt);
    Click(pt.x, pt.y, button);
}

void PressKey(UINT vk, bool shift, bool ctrl, bool alt) {
    if (shift) InjectKey(VK_SHIFT, true);
    if (ctrl) InjectKey(VK_CONTROL, true);
    if (alt) InjectKey(VK_MENU, true);
    InjectKey(vk, true);
    InjectKey(vk, false);
    if (alt) InjectKey(VK_MENU, false);
    if (ctrl) InjectKey(VK_CONTROL, false);
    if (shift) InjectKey(VK_SHIFT, false);
}

void TypeText(std::string_view text) {
    for (char c : text) {
        SHORT scan = VkKeyScanA(c);
        if (scan == -1) {
            InjectKey(0, true, c); // a character no key of the layout makes
            InjectKey(0, false, c);
            continue;
        }
        bool shift = (scan & 0x100) != 0;
        if (shift) InjectKey(VK_SHIFT, true);
        InjectKey(static_cast<UINT>(scan & 0xFF), true, c);
        InjectKey(static_cast<UINT>(scan & 0xFF), false, c);
        if (shift) InjectKey(VK_SHIFT, false);
    }
}

bool WriteWindowBmp(HWND hwnd, const std::string& path) {
    RECT r;
    if (!GetWindowRect(hwnd, &r)) return false;
    UpdateWindow(hwnd);
    int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    bool ok = WriteBitmapBmp(bmp, path);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return ok;
}

} // namespace standin
