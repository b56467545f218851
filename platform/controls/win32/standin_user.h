// Controls of the USER stand-in for tests and tools: responders that answer modal dialogs,
// message boxes and pop-up menus; injected mouse and keyboard input; running the queue; records
// of what was shown, beeped and asked of help; the current cursor; screenshots of windows.
// Nothing of the system calls these; they have no Windows counterpart.
#pragma once

#include "win32/wintypes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// --- message boxes -------------------------------------------------------------------------
struct ShownBox {
    HWND owner;
    std::string caption;
    std::string text;
    UINT style;
    HWND box = nullptr; // the box's dialog window, on the screen while the responder runs
};

// Answers every message box (return IDOK, IDYES...). Without one a box is answered by a person
// at the display, or else by its default button (and written to stderr).
using BoxResponder = std::function<int(const ShownBox&)>;
void SetBoxResponder(BoxResponder responder);

// --- modal dialogs -------------------------------------------------------------------------
struct ModalDialog {
    HWND dialog; // created, initialised and shown
    HWND owner;
    std::string caption;
    std::string templateName; // "#123" for a numbered template, "" for one in memory
};
// Runs when a modal dialog (DialogBox...) has appeared, and again whenever its loop has nothing
// left to do. It may act on the dialog (PressDialogButton, SendMessage, injected input) and
// return nothing, or return the result that ends the dialog (as EndDialog). Without a responder,
// or when it returns nothing and the loop stays idle, a dialog with no person at a display ends
// with IDCANCEL.
using DialogResponder = std::function<std::optional<INT_PTR>(const ModalDialog&)>;
void SetDialogResponder(DialogResponder responder);
// Clicks a dialog's button as a person would (BM_CLICK); false when there is no such control.
bool PressDialogButton(HWND dialog, int id);

// --- mouse tracking ------------------------------------------------------------------------
// Runs when a loop that follows a held mouse button (scroll bars, drop-down lists, trackers...)
// has nothing left to do and no person is at a display; WaitMessage and GetMessage with nothing
// queued ask it instead of waiting. It may inject input or advance the manual
// clock, and returns true to keep the loop going; false (or no responder) ends the loop as if
// the button were released.
using TrackingResponder = std::function<bool()>;
void SetTrackingResponder(TrackingResponder responder);

// --- pop-up menus --------------------------------------------------------------------------
struct TrackedMenu {
    HMENU menu;
    HWND owner;
    UINT flags;
    POINT point;
};
// Chooses the command of a TrackPopupMenu (0: dismissed). Without one, a menu with no person at
// a display is dismissed.
using MenuResponder = std::function<UINT(const TrackedMenu&)>;
void SetMenuResponder(MenuResponder responder);

// --- input ---------------------------------------------------------------------------------
// Input as the hardware brings it: routed now (capture, hit testing, activation, focus) and
// queued; the program's loop, a modal loop or PumpMessages delivers it. Buttons: 0 left,
// 1 right, 2 middle. A key may carry the character the keyboard made (cp1252); 0 lets
// TranslateMessage work it out for a US layout.
void InjectMouseMove(int x, int y);
void InjectMouseButton(int button, bool down, int x, int y);
void InjectMouseWheel(int delta, int x, int y);
void InjectKey(UINT vk, bool down, char ch = 0);
// Press and release at a screen point, or at a point of a window's client area.
void Click(int x, int y, int button = 0);
void ClickWindow(HWND hwnd, int clientX, int clientY, int button = 0);
// Key down and up (with Shift/Ctrl/Alt held around it when asked).
void PressKey(UINT vk, bool shift = false, bool ctrl = false, bool alt = false);
// Types cp1252 text key by key.
void TypeText(std::string_view text);
// Delivers everything the queue holds (sent, posted, input, paints, due timers) until it is
// empty; WM_QUIT stays queued. Returns the number of messages dispatched.
int PumpMessages();
// Advances the manual clock in steps no larger than `step` and pumps after each step, so
// timers fire in order.
void AdvanceAndPump(uint32_t milliseconds, uint32_t step = 10);

// Files dropped at a screen point: the window there (or its nearest ancestor) that accepts
// files (DragAcceptFiles) gets WM_DROPFILES; false when none does. Names are cp1252 paths.
bool DropFiles(const std::vector<std::string>& files, POINT screen);

// --- records -------------------------------------------------------------------------------
struct HelpRequest {
    HWND window;
    std::string file;
    UINT command;
    ULONG_PTR data;
    // For HELP_WM_HELP and HELP_CONTEXTMENU: the control/context pairs as WinHelp read them at
    // the call, up to and without the closing control id 0 (the caller's table may be gone later).
    std::vector<DWORD> pairs = {};
};
// Everything shown, beeped or asked since the last Clear.
const std::vector<ShownBox>& ShownBoxes();
const std::vector<UINT>& Beeps();
const std::vector<HelpRequest>& HelpRequests();
void ClearUserRecords();

// --- cursor --------------------------------------------------------------------------------
// The resource number of a standard cursor handle (32512...), or 0.
unsigned StandardCursorId(HCURSOR cursor);
// Whether the display counter shows the cursor.
bool CursorShown();
// A cursor's picture: 1-bit rows (whole bytes, top down) of the AND mask and of the image;
// false for the standard cursors, which a display draws itself.
struct CursorImage {
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<uint8_t> andBits, xorBits;
};
bool CursorPicture(HCURSOR cursor, CursorImage& out);

// --- screenshots ---------------------------------------------------------------------------
// Writes the window's rectangle of the virtual screen as a BMP file (the path goes through the
// path mapper); paints what is pending first.
bool WriteWindowBmp(HWND hwnd, const std::string& path);

// --- clipboard -----------------------------------------------------------------------------
// While set, OpenClipboard fails (ERROR_ACCESS_DENIED), as when another program holds it.
void SetClipboardFailure(bool fail);
// Frees every handle this process holds of the clipboard's data and closes the clipboard if
// this process has it open: the process then starts over as a new one would. The record stays.
void ForgetClipboard();

// --- CTL3D ---------------------------------------------------------------------------------
// Whether the CTL3D32 library is there to load (default: yes). When absent, LoadLibrary fails
// for it and each of its functions answers 0.
void SetCtl3dPresent(bool present);

} // namespace standin
