// Keyboard accelerators: tables made at run time (loaded ones come from the resource component)
// and TranslateAccelerator, which sends the command as the menu would.
#include "detail/raise.h"
#include "menu.h"

#include "detail/resources.h"

#include <set>

namespace standin::user {
namespace {
// Handles made by CreateAcceleratorTableA and not yet destroyed. The set is allocated once and
// never freed, so it stays usable during static destruction.
std::set<HACCEL>& Made() {
    static auto* s = new std::set<HACCEL>;
    return *s;
}

// The match is exact both ways: with Ctrl and Shift down, an entry that has only FCONTROL fails.
// Alt comes from the message, the other two from the key state.
bool Modifiers(BYTE fVirt, bool alt) {
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    return shift == ((fVirt & FSHIFT) != 0) && ctrl == ((fVirt & FCONTROL) != 0) &&
           alt == ((fVirt & FALT) != 0);
}
} // namespace
} // namespace standin::user

using namespace standin;
using namespace standin::user;

HACCEL CreateAcceleratorTableA(ACCEL* paccel, int cAccel) {
    if (!paccel || cAccel <= 0) return Fail(ERROR_INVALID_PARAMETER);
    auto t = std::make_unique<AcceleratorTable>();
    // The entries are copied, so the caller's array need not outlive this call.
    t->entries.assign(paccel, paccel + cAccel);
    HACCEL h = HandleNew<HACCEL>(std::move(t));
    Made().insert(h);
    return h;
}

BOOL DestroyAcceleratorTable(HACCEL hAccel) {
    if (!AcceleratorsFromHandle(hAccel)) return FALSE;
    // Erasing both tests that the table was made here and forgets it.
    if (Made().erase(hAccel)) HandleDestroy(HandleValue(hAccel));
    return TRUE; // loaded tables live as long as their module
}

int CopyAcceleratorTableA(HACCEL hAccelSrc, ACCEL* lpAccelDst, int cAccelEntries) {
    AcceleratorTable* t = AcceleratorsFromHandle(hAccelSrc);
    if (!t) return 0;
    int n = static_cast<int>(t->entries.size());
    // A null destination asks for the number of entries.
    if (!lpAccelDst) return n;
    int c = std::min(n, cAccelEntries);
    for (int i = 0; i < c; ++i)
        lpAccelDst[i] = t->entries[static_cast<size_t>(i)];
    return c;
}

int TranslateAcceleratorA(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg) {
    AcceleratorTable* t = AcceleratorsFromHandle(hAccTable);
    Window* w = Get(hWnd);
    if (!t || !w || !lpMsg) return 0;
    UINT m = lpMsg->message;
    bool keyMsg = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
    bool charMsg = m == WM_CHAR || m == WM_SYSCHAR;
    if (!keyMsg && !charMsg) return 0;
    bool alt = (lpMsg->lParam & (1 << 29)) != 0;
    for (const ACCEL& a : t->entries) {
        bool virt = (a.fVirt & FVIRTKEY) != 0;
        // Virtual-key entries match only key-down messages, character entries only character
        // messages.
        if (virt != keyMsg || a.key != static_cast<WORD>(lpMsg->wParam)) continue;
        // Character entries check Alt alone, as Shift is already reflected in the character.
        if (virt ? !Modifiers(a.fVirt, alt) : alt != ((a.fVirt & FALT) != 0)) continue;
        // The command of a menu item: the menu is set up first; a greyed item sends nothing.
        HMENU menu = w->IsChild() ? nullptr : w->menu;
        HMENU holder = nullptr;
        MenuItem* item = menu ? FindItem(menu, a.cmd, MF_BYCOMMAND, &holder) : nullptr;
        bool system = false;
        // The system menu is searched only when the window's menu lacks the command; a hit there
        // turns the message into WM_SYSCOMMAND.
        if (!item && w->sysMenu && (item = FindItem(w->sysMenu, a.cmd, MF_BYCOMMAND, &holder))) system = true;
        if (item && !(w->style & WS_MINIMIZE)) {
            SendMessageA(hWnd, WM_INITMENU, reinterpret_cast<WPARAM>(system ? w->sysMenu : menu), 0);
            if (holder && holder != menu)
                SendMessageA(hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(holder), MAKELPARAM(0, system));
            // Looked up again because the handlers just called may have greyed, replaced or
            // removed the item. A disabled one still returns 1, so the key counts as handled.
            item = FindItem(system ? w->sysMenu : menu, a.cmd, MF_BYCOMMAND);
            if (item && item->Disabled()) return 1;
        }
        // The high word 1 marks an accelerator: command 100 gives wParam 0x00010064.
        SendMessageA(hWnd, system ? WM_SYSCOMMAND : WM_COMMAND, system ? a.cmd : MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}
