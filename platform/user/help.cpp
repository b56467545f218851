// Help: WinHelp requests are recorded (and, but for HELP_QUIT, written to stderr in a real run),
// and WM_HELP is sent with its HELPINFO as Windows does for F1.
#include "wnd.h"

#include "win32/standin_user.h"

#include <cstdio>

namespace standin::user {
namespace {
std::vector<HelpRequest>& Requests() {
    static auto* v = new std::vector<HelpRequest>;
    return *v;
}
} // namespace

bool BoxResponderSet(); // msgbox.cpp

void SendHelp(Window* w, int contextType, HANDLE item, int ctrlId, POINT pt) {
    HELPINFO hi{};
    hi.cbSize = 28; // the 32-bit record's size, which programs check
    hi.iContextType = contextType;
    hi.iCtrlId = ctrlId;
    hi.hItemHandle = item;
    hi.dwContextId = 0;
    hi.MousePos = pt;
    Send(w, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
}

void ClearHelpRequests() {
    Requests().clear();
}

} // namespace standin::user

namespace standin {
const std::vector<HelpRequest>& HelpRequests() {
    return user::Requests();
}
} // namespace standin

using namespace standin;
using namespace standin::user;

BOOL WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
    HelpRequest request{hWndMain, lpszHelp ? lpszHelp : "", uCommand, dwData};
    if ((uCommand == HELP_WM_HELP || uCommand == HELP_CONTEXTMENU) && dwData) {
        // WinHelp reads the table now, up to the control id 0 that ends it (tables often end
        // with that single word, not a whole pair); a table without it is cut at a sane length.
        const auto* p = reinterpret_cast<const DWORD*>(dwData);
        for (int i = 0; i < 4096 && p[0]; ++i, p += 2) {
            request.pairs.push_back(p[0]);
            request.pairs.push_back(p[1]);
        }
    }
    Requests().push_back(std::move(request));
    // A program closing the help it may have opened (HELP_QUIT, at every close) asks nothing of
    // the user: only requests for help are written out.
    if (uCommand != HELP_QUIT && (Interactive() || !BoxResponderSet()))
        std::fprintf(stderr, "help: %s command %u data %lu\n", lpszHelp ? lpszHelp : "", uCommand,
                     static_cast<unsigned long>(dwData));
    return TRUE;
}

namespace standin::user {

// The "?" button: the next click on a window of `w` sends it WM_HELP; Escape or a right click
// leaves the mode.
void EnterContextHelp(Window* w) {
    HWND top = w->hwnd;
    SetCapture(top);
    HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_HELP));
    bool done = false;
    while (!done && Get(top) && GetCapture() == top) {
        ModalStep step = ModalPump([&](MSG& m) {
            if (m.message == WM_LBUTTONDOWN) {
                done = true;
                HWND target = top;
                for (;;) {
                    POINT local = m.pt;
                    ScreenToClient(target, &local);
                    HWND c = ChildWindowFromPointEx(target, local, CWP_SKIPINVISIBLE);
                    if (!c || c == target) break;
                    target = c;
                }
                if (Window* t = Get(target))
                    SendHelp(t, HELPINFO_WINDOW, target, t->IsChild() ? static_cast<int>(t->id) : 0, m.pt);
                return true;
            }
            if ((m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) || m.message == WM_RBUTTONDOWN)
                done = true;
            return m.message != WM_PAINT && m.message != WM_TIMER;
        });
        if (step == ModalStep::Quit) break;
        if (step == ModalStep::Idle && (!Interactive() || !WaitForEvents())) break;
    }
    if (GetCapture() == top) ReleaseCapture();
    SetCursor(old);
}

} // namespace standin::user
