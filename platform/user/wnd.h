// Records of the window manager: classes, windows, the process's queue state, and the helpers
// the USER files share. Window rectangles are kept in screen coordinates; a window's update
// region is kept relative to its window rectangle's top-left corner, so moves leave it alone.
#pragma once

#include "detail/handles.h"
#include "rgn.h"
#include "win32/gdi.h"
#include "win32/gdi_standin.h"
#include "win32/kernel.h"
#include "win32/user.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace standin::user {

struct WndClass {
    std::string name; // as registered
    ATOM atom = 0;
    HINSTANCE instance = nullptr;
    bool global = false; // CS_GLOBALCLASS or a system class
    bool system = false; // built in: never unregistered
    UINT style = 0;
    WNDPROC proc = nullptr;
    int wndExtra = 0;
    HICON icon = nullptr, iconSm = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr; // a brush or COLOR_x + 1
    std::string menuName;        // "#n" for a numbered menu
    std::vector<uint8_t> extra;
    int windows = 0;
};

// Per-window state of a built-in control; each control derives its own.
struct ControlData {
    virtual ~ControlData() = default;
};

struct Prop {
    ATOM atom;
    bool ownsAtom;
    HANDLE data;
};

struct DialogInfo;

// A window's own scroll bar.
struct ScrollBarState {
    int min = 0, max = 100;
    UINT page = 0;
    int pos = 0, trackPos = 0;
    UINT disabled = 0; // ESB_ arrows
};

struct Window {
    HWND hwnd = nullptr;
    std::shared_ptr<WndClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0, exStyle = 0;
    Window* parent = nullptr; // the desktop for top-level windows; null for the desktop
    HWND owner = nullptr;
    std::vector<Window*> children; // z-order, topmost first
    UINT_PTR id = 0;               // child windows
    HMENU menu = nullptr;          // top-level windows
    HMENU sysMenu = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::vector<uint8_t> extra;
    std::vector<Prop> props;
    std::string text;
    RECT rcWindow{}, rcClient{}; // screen coordinates
    RECT normalRect{};           // restored position (parent client coordinates)
    POINT minPos{-1, -1}, maxPos{-1, -1};
    bool restoreToMaximized = false;

    // Painting. `update` is relative to rcWindow's top-left corner.
    Rgn update;
    bool erase = false;
    bool ncPaint = false;
    bool internalPaint = false;
    bool paintGenerated = false; // a WM_PAINT went out and nobody validated yet

    HDC ownDC = nullptr; // CS_OWNDC
    HICON iconBig = nullptr, iconSmall = nullptr;
    std::unique_ptr<ControlData> control;
    std::unique_ptr<DialogInfo> dialog;
    LRESULT dlgMsgResult = 0; // DWLP_MSGRESULT
    LONG_PTR dlgUser = 0;     // DWLP_USER
    ScrollBarState scroll[2]; // SB_HORZ, SB_VERT

    int busy = 0; // procedure calls in progress; a destroyed window is freed when 0
    bool created = false;
    bool destroying = false;
    bool destroyed = false;

    Window();
    ~Window();
    bool Visible() const { return (style & WS_VISIBLE) != 0; }
    bool IsChild() const { return (style & (WS_CHILD | WS_POPUP)) == WS_CHILD; }
    bool Enabled() const { return (style & WS_DISABLED) == 0; }
};

// Keeps a window's memory while a procedure runs on it.
class WindowRef {
  public:
    explicit WindowRef(Window* w);
    ~WindowRef();
    WindowRef(const WindowRef&) = delete;
    WindowRef& operator=(const WindowRef&) = delete;
    Window* get() const { return w_; }

  private:
    Window* w_;
};

// --- the window table (windows.cpp) ---------------------------------------------------------
void EnsureInit();
Window* Get(HWND hwnd); // null for a stale, foreign or unknown handle and for NULL
Window* Desktop();
bool IsDesktop(const Window* w);
Window* TopLevel(Window* w);        // the top-level ancestor (itself when top-level)
bool IsVisibleAll(const Window* w); // it and every ancestor visible
// A sizing frame or a whole caption: the window keeps to its minimum and maximum track sizes. A
// plain border or dialog frame alone does not.
bool KeepsTrackSizes(const Window* w);
std::vector<Window*> TopLevels(); // z-order
// The handles of a list of windows, for walks whose calls may destroy some of them.
std::vector<HWND> Handles(const std::vector<Window*>& windows);
// Every window, parents before children, top-level windows in z-order.
void ForEachWindow(const std::function<void(Window*)>& fn);
// Local windows only; remote ones answer through remote.cpp.
uint16_t ProcessSlot();
void RegisterBuiltinClasses(); // classes.cpp
void RegisterControlClasses(); // button.cpp, static.cpp
void InstallDCHooks();         // paint.cpp
// Windows of other processes (remote.cpp).
bool RemoteIsWindow(HWND hwnd);
DWORD RemoteProcessId(HWND hwnd);
bool IsRemoteHandle(HWND hwnd);
LRESULT RemoteSend(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool* ok);
bool RemotePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
int RemoteEventFd();

// --- classes (classes.cpp) ------------------------------------------------------------------
std::shared_ptr<WndClass> FindClass(LPCSTR name, HINSTANCE instance);
void RegisterSystemClass(const char* name, UINT style, WNDPROC proc, int wndExtra, HBRUSH background,
                         LPCSTR cursor);
bool ClassNameIs(const Window* w, const char* name);

// --- procedures ----------------------------------------------------------------------------
// Calls the window's procedure (through CallWindowProc's rules), keeping it alive meanwhile.
LRESULT CallProc(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT Send(Window* w, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
// Sends to a window by handle; local or remote.
LRESULT SendTo(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// --- geometry (geometry.cpp) ---------------------------------------------------------------
struct Frame {
    int left = 0, top = 0, right = 0, bottom = 0; // borders and edges
    int caption = 0;
    int menu = 0;
};
// The non-client widths of a style, as AdjustWindowRectEx adds them (scroll bars apart).
Frame FrameOf(DWORD style, DWORD exStyle, bool menu);
RECT DefaultClientRect(Window* w, const RECT& windowRect);
// Client area of the parent in screen coordinates (the screen for top-level windows).
RECT ParentClient(const Window* w);
// Moves a window and its descendants by (dx, dy) in screen coordinates.
void OffsetTree(Window* w, int dx, int dy);
// Visible area of a window (screen coordinates): clipped by ancestors and the siblings above.
Rgn VisibleRegion(Window* w, bool client, bool clipChildren, bool clipSiblings);
// Relinks w in its parent's child list below `after` (HWND_TOP/BOTTOM/TOPMOST...).
void LinkZOrder(Window* w, HWND after);
// Caption, system-menu and frame buttons, menu bar rectangles (screen coordinates).
RECT CaptionRect(Window* w);
RECT MenuBarRect(Window* w);
RECT CaptionButtonRect(Window* w, int hit);
RECT ScrollBarRect(Window* w, bool vertical);
int NonClientHitTest(Window* w, POINT screen);

// --- painting (paint.cpp) ------------------------------------------------------------------
// Adds a screen area to the update regions of every visible window it touches.
void InvalidateScreenArea(const Rgn& area);
bool NeedsPaint(const Window* w);
Window* FindWindowToPaint();
// Sends WM_PAINT; a window that does not call BeginPaint is then taken as painted.
void DispatchPaint(Window* w);
void PaintNonClient(Window* w); // WM_NCPAINT now if pending
HDC DCForWindow(Window* w, bool whole, const Rgn* clip, bool intersect, DWORD flags);
void RefreshDCs(); // recomputes outstanding DCs' areas after geometry changes
void ForgetWindowDCs(Window* w);
void ScreenChanged();
LRESULT DesktopProc(HWND, UINT, WPARAM, LPARAM);
// Redraws now what is pending in w (and its children with `children`).
void UpdateNow(Window* w, bool children, bool eraseOnly);

// --- non-client drawing (nonclient.cpp) ----------------------------------------------------
void DrawNonClient(Window* w, HDC windowDC, bool active);
// The small icon of a window's caption (its own, else its class's); null without one.
HICON CaptionIcon(Window* w);
LRESULT NonClientButtonDown(Window* w, int hit, POINT screen);

// --- window scroll bars (scrollbar.cpp) ----------------------------------------------------
void DrawWindowScrollBar(Window* w, HDC windowDC, bool vertical);
LRESULT TrackScrollBar(Window* w, bool vertical, POINT start);

// --- queue (queue.cpp) ---------------------------------------------------------------------
// Input is queued as the hardware gave it (raw) and routed when it is taken from the queue, so
// capture, focus and hit testing are those of that moment, as on Windows.
struct QueuedMessage {
    MSG msg{};
    char ch = 0; // keys from the display: the character TranslateMessage makes
    enum class Raw { None, Mouse, Key } raw = Raw::None;
};
void PostInput(const QueuedMessage& event);
// Routes a raw event: the window and message it becomes; false when it goes nowhere.
bool RouteInput(const QueuedMessage& raw, MSG& out);
void SetMessageInfo(const MSG& msg);
// Waits for something to arrive (display, other processes, the next timer); false when
// nothing can ever arrive (headless and no timers).
bool WaitForEvents();
// One step of a modal loop: takes a message and, unless `filter` handled it, translates and
// dispatches it. WM_QUIT is posted again for the loop outside and ends the modal loop.
enum class ModalStep { Dispatched, Idle, Quit };
ModalStep ModalPump(const std::function<bool(MSG&)>& filter);
void FlushDisplay(); // shows the screen when it changed
bool Interactive();  // a display or another process can bring input
// A mouse-tracking loop is idle: waits for input with a display, else asks the test's tracking
// responder; false ends the loop.
bool TrackingIdle();
bool TrackingResponderSet();
// Incoming work from other processes, run inside Get/Peek and while a SendMessage waits.
void ServeRemote();
// Removes everything queued for a window (it is being destroyed).
void PurgeWindowMessages(HWND hwnd);
// The name a registered message or clipboard format was registered with.
bool RegisteredMessageName(UINT id, std::string& name);

// --- clipboard (clipboard.cpp) ---------------------------------------------------------------
// A window is going: as the owner it renders what it promised (WM_RENDERALLFORMATS) and as the
// opener it closes the clipboard.
void ClipboardWindowLeaving(HWND hwnd);

// --- input state (input.cpp) ---------------------------------------------------------------
struct InputState {
    HWND active = nullptr, focus = nullptr, capture = nullptr;
    bool appActive = false;
    POINT cursor{0, 0};
    bool clipOn = false;
    RECT clip{};
    BYTE keys[256] = {};  // as of the last message taken
    BYTE async[256] = {}; // as of the last input received
    // double clicks
    DWORD lastClickTime = 0;
    UINT lastClickMsg = 0;
    HWND lastClickWnd = nullptr;
    POINT lastClickPt{0, 0};
    bool lastWasDouble = false;
    HWND lastMouseWnd = nullptr;
    UINT doubleClickTime = 500;
    bool swapButtons = false;
    bool menuKeyAlone = false; // Alt or F10 is down and nothing else was pressed since
};
InputState& Input();
void UpdateKeyStateFor(const MSG& msg);
void OnWindowHidden(Window* w);
void OnWindowDestroyed(Window* w);
// Activation with the click flag (WA_CLICKACTIVE).
void Activate(Window* w, int how);

// --- timers (timers.cpp) -------------------------------------------------------------------
bool TakeDueTimer(HWND filter, MSG& out, bool remove);
bool NextTimerDue(uint32_t& due);
void KillWindowTimers(HWND hwnd);
void CaretTick();

// --- caret (caret.cpp) ---------------------------------------------------------------------
void CaretBeforePaint(HWND hwnd);
void CaretAfterPaint(HWND hwnd);
void CaretWindowDestroyed(HWND hwnd);

// --- menus (menu.cpp, menutrack.cpp) --------------------------------------------------------
void DrawMenuBarNow(Window* w, HDC windowDC);
int MenuBarHeight(Window* w);
LRESULT TrackMenuBar(Window* w, bool byKey, UINT key, POINT pt);
void DestroyWindowMenus(Window* w);
HMENU SystemMenuOf(Window* w);

// --- help (help.cpp) -----------------------------------------------------------------------
void SendHelp(Window* w, int contextType, HANDLE item, int ctrlId, POINT pt);
void EnterContextHelp(Window* w);

// --- text (text.cpp) ------------------------------------------------------------------------
// Control, caption and menu texts go through GDI's DrawText; the flags are DT_ values.
enum TextFlags : UINT {
    kTextLeft = 0x0,
    kTextCenter = 0x1,
    kTextRight = 0x2,
    kTextVCenter = 0x4,
    kTextWordBreak = 0x10,
    kTextSingleLine = 0x20,
    kTextNoPrefix = 0x800,
};
void DrawControlText(HDC hdc, const std::string& text, RECT rect, UINT format, COLORREF color);
SIZE TextExtent(HFONT font, const std::string& text);
// Average character width and height of a font (the dialog base units it gives).
SIZE FontBaseUnits(HFONT font);
// The fonts of captions (bold) and menus.
HFONT UiFont(bool bold);
// The text without '&' prefixes, and the mnemonic character (lower case) or 0.
std::string StripPrefix(const std::string& text, char* mnemonic);

// --- shared drawing (draw.cpp) -------------------------------------------------------------
void FillSolid(HDC hdc, const RECT& r, COLORREF color);
void FrameSolid(HDC hdc, const RECT& r, COLORREF color);
HBRUSH BackgroundBrush(HBRUSH classBrush); // resolves COLOR_x + 1
void DrawIconAt(HDC hdc, int x, int y, HICON icon, int cx, int cy);

} // namespace standin::user
