/*
 * Runs a filter's dialog, places it and relays its events to the host window. The relays use
 * SendMessage, so the host has dealt with a request before the call returns; with a null host
 * nothing is sent.
 */
#include "hostdialog.h"

#include "win32/user.h"

namespace {

// The host's messages from the dialog.
constexpr UINT kHostDialogOpened = 1159;
constexpr UINT kHostHelp = 1161;
constexpr UINT kHostContextMenu = 1162;
constexpr UINT kHostModule = 1163;
constexpr UINT kHostHelpRequest = 1164;

} // namespace

INT_PTR RunFrameDialog(HWND owner, HINSTANCE instance, int templateId, DLGPROC proc, LPARAM parameter) {
    if (owner) ShowOwnedPopups(owner, FALSE);
    INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(templateId), owner, proc, parameter);
    // Shows again only the popups that the first call hid, not those hidden before.
    if (owner) ShowOwnedPopups(owner, TRUE);
    return result;
}

void TellHostOpened(HWND dialog, HWND host, int templateId, HMODULE module) {
    // Set ahead of the host check, so a dialog without a host gets the style too.
    SetWindowLongA(dialog, GWL_EXSTYLE, GetWindowLongA(dialog, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
    if (!host) return;
    SendMessageA(host, kHostDialogOpened, 0, templateId);
    SendMessageA(host, kHostModule, 0, reinterpret_cast<LPARAM>(module));
}

void TellHostHelp(HWND host, int templateId) {
    if (host) SendMessageA(host, kHostHelp, static_cast<WPARAM>(templateId), 0);
}

// True even without a host: the two messages then count as handled and go no further.
bool PassHelpToHost(HWND host, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_HELP && message != WM_CONTEXTMENU) return false;
    if (host) SendMessageA(host, message == WM_HELP ? kHostHelpRequest : kHostContextMenu, wParam, lParam);
    return true;
}

void PlaceInOwnersCorner(HWND dialog, HWND owner) {
    RECT box, client, frame;
    GetWindowRect(dialog, &box);
    if (!owner || !GetClientRect(owner, &client) || !GetWindowRect(owner, &frame)) return;
    POINT corner = {client.right, client.bottom};
    ClientToScreen(owner, &corner);
    int width = box.right - box.left;
    int height = box.bottom - box.top;
    int x = corner.x - width;
    int y = corner.y - height;
    // The order of the limits decides who wins: the owner's frame first, then the screen, and zero
    // last, so a dialog larger than the screen keeps its top left corner visible. With width 300,
    // corner 200, frame left 50 and screen width 320, x goes from -100 to 50, then to 20.
    if (x < frame.left) x = frame.left;
    if (y < frame.top) y = frame.top;
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (x + width > screenWidth) x = screenWidth - width;
    if (y + height > screenHeight) y = screenHeight - height;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
