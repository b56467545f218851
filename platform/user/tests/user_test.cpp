/*
 * Gives the window tests a class whose procedure logs each message, offers it to the current hook
 * and otherwise passes it to DefWindowProcA. Tests make windows with Top and Child, act on them
 * and read the log, often filtered through Messages. Log and hook are shared by every Logger
 * window, so SetUp and TearDown both reset them. The clock is manual during a test and is handed
 * back at the end.
 */
#include "user_test.h"

#include <algorithm>

namespace usertest {
namespace {
Hook g_hook;

LRESULT CALLBACK LoggerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    Log().push_back(Logged{h, m, w, l});
    LRESULT r = 0;
    // The answer starts at 0, so a hook that returns true without setting it answers 0.
    if (g_hook && g_hook(h, m, w, l, r)) return r;
    return DefWindowProcA(h, m, w, l);
}

BOOL CALLBACK Collect(HWND h, LPARAM l) {
    reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
    return TRUE;
}
} // namespace

std::vector<Logged>& Log() {
    static std::vector<Logged> log;
    return log;
}

std::vector<UINT> Messages(const std::vector<UINT>& keep, HWND only) {
    std::vector<UINT> out;
    for (const Logged& l : Log())
        if ((!only || l.hwnd == only) && std::find(keep.begin(), keep.end(), l.msg) != keep.end())
            out.push_back(l.msg);
    return out;
}

void SetHook(Hook hook) {
    g_hook = std::move(hook);
}

const char* LoggerClass() {
    static bool done = false;
    if (!done) {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = LoggerProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "Logger";
        // A failed registration leaves done false, so the next call tries again.
        done = RegisterClassA(&wc) != 0;
    }
    return "Logger";
}

void UserTest::SetUp() {
    standin::SetManualClock(true, 100000);
    LoggerClass();
    g_hook = nullptr;
    Log().clear();
}

void UserTest::TearDown() {
    // Hooks often capture a test's locals by reference, and those are gone by now. Destroying
    // windows sends messages, so the hook must be dropped first.
    g_hook = nullptr;
    std::vector<HWND> tops;
    // Handles are collected before any window is destroyed, so the enumeration does not walk a
    // list that is changing. One that already went with its owner is no longer a window when its
    // turn comes.
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&tops));
    for (HWND h : tops)
        DestroyWindow(h);
    standin::PumpMessages();
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    ReleaseCapture();
    standin::SetBoxResponder(nullptr);
    standin::SetDialogResponder(nullptr);
    standin::SetMenuResponder(nullptr);
    standin::SetTrackingResponder(nullptr);
    standin::ClearUserRecords();
    // The log is emptied after the windows are destroyed, since their last messages are logged
    // too.
    Log().clear();
    standin::SetManualClock(false);
}

HWND UserTest::Top(const char* title, DWORD style, RECT r, HWND owner) {
    return CreateWindowExA(0, LoggerClass(), title, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           owner, nullptr, nullptr, nullptr);
}

HWND UserTest::Child(HWND parent, int id, RECT r, DWORD style) {
    return CreateWindowExA(0, LoggerClass(), "child", style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)),
                           nullptr, nullptr);
}

} // namespace usertest
