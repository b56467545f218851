// The process's message queue: posted and input messages, WM_QUIT, generated WM_PAINT and
// WM_TIMER in Windows' order (posted, quit, input, paint, timer); sending, posting, getting,
// peeking, translating and dispatching; waiting for the display, other processes and timers.
#include "detail/raise.h"
#include "wnd.h"

#include "detail/gdi_display.h"
#include "detail/user_events.h"
#include "win32/kernel.h"
#include "win32/standin.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <poll.h>

namespace standin::user {
namespace {

// Keeps the state behind the message calls and decides what each one hands out. Outside events
// enter through callbacks registered with AddEventSource, which WaitForEvents and PeekMessageA
// run; input then lands in Q().input, while posted messages go to Q().posted and a quit is only a
// flag. PeekMessageA is the single place where messages are chosen, and GetMessageA, WaitMessage
// and ModalPump are built on it. A raw input event becomes a message only when a scan reaches it.
// A key message should go through TranslateMessage before DispatchMessageA, so that its character
// is queued ahead of other posted messages.
struct Queue {
    std::deque<QueuedMessage> posted;
    std::deque<QueuedMessage> input;
    bool quit = false;
    int quitCode = 0;
    // The last message taken with removal, from which GetMessagePos and GetMessageTime answer.
    MSG last{};
    MSG lastKey{}; // the last key message taken, and the character the display gave it
    char lastKeyChar = 0;
};

// Allocated once and never deleted, so the queue can still be used while static objects are being
// destroyed at exit.
Queue& Q() {
    static auto* q = new Queue;
    return *q;
}

struct Source {
    int id;
    int fd;
    std::function<void()> ready;
    // Optional. Tells of events already read from the descriptor into the source's own buffers,
    // which poll cannot see; without this test a wait could sleep while such events lie ready.
    std::function<bool()> pending;
};
std::vector<Source>& Sources() {
    static auto* v = new std::vector<Source>;
    return *v;
}
DisplayHooks& Hooks() {
    static auto* h = new DisplayHooks;
    return *h;
}
bool g_screenDirty = false;

// A range of 0 to 0 means no filter. Otherwise both ends count: with lo 0x100 and hi 0x102,
// message 0x102 passes and 0x103 does not.
bool InRange(UINT m, UINT lo, UINT hi) {
    return (lo == 0 && hi == 0) || (m >= lo && m <= hi);
}

// No filter takes everything, and the handle -1 takes only messages that have no window. A real
// window also takes messages for its descendants, as IsChild finds them.
bool WindowMatches(HWND msgWnd, HWND filter) {
    if (!filter) return true;
    if (filter == reinterpret_cast<HWND>(-1)) return msgWnd == nullptr;
    return msgWnd == filter || IsChild(filter, msgWnd);
}

// Routes the first raw input event still queued; false when none is left.
bool RouteNextRaw(std::deque<QueuedMessage>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].raw == QueuedMessage::Raw::None) continue;
        // Copied before the erase, and erased before RouteInput runs, so the event cannot be found
        // and routed a second time if routing looks at the queue again.
        QueuedMessage ev = list[i];
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        MSG routed;
        if (RouteInput(ev, routed)) {
            ev.msg = routed;
            ev.raw = QueuedMessage::Raw::None;
            // The message goes back to the place its raw event had, which keeps the input order.
            // The list may have changed length during routing, so the index is held to its present
            // size.
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(i, list.size())), ev);
        }
        // True also when the event was routed to no message: the list has changed either way, and
        // TakeFrom must scan it again.
        return true;
    }
    return false;
}

// The first matching message of a list; input messages taken note of (key state, the last key).
bool TakeFrom(std::deque<QueuedMessage>& list, LPMSG out, HWND hwnd, UINT lo, UINT hi, bool remove,
              bool input) {
    // Each round scans up to the first raw event, and if nothing matched, routes that event and
    // starts over. With a raw event A ahead of message B, the scan stops at A, A becomes a message
    // or vanishes, and only then can B be reached. Posted messages need a single round.
    for (;;) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            // Raw input events are routed in order: nothing after one is taken before it.
            if (input && it->raw != QueuedMessage::Raw::None) break;
            if (!WindowMatches(it->msg.hwnd, hwnd) || !InRange(it->msg.message, lo, hi)) continue;
            *out = it->msg;
            // Noted only on removal, since a message that was merely peeked at will be seen again
            // and would otherwise count twice.
            if (remove) {
                if (input) {
                    UpdateKeyStateFor(it->msg);
                    if (it->msg.message == WM_KEYDOWN || it->msg.message == WM_SYSKEYDOWN) {
                        Q().lastKey = it->msg;
                        Q().lastKeyChar = it->ch;
                    }
                }
                // This ends the use of the iterator, so the copy to out and the key notes have to
                // come before it.
                list.erase(it);
            }
            return true;
        }
        if (!input || !RouteNextRaw(list)) return false;
    }
}

// The character of a key on a US keyboard, or 0.
char KeyChar(UINT vk, bool shift, bool ctrl, bool caps) {
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives its control code, whatever shift and caps are: 'C' is 67, and
        // 67 - 65 + 1 is 3.
        if (ctrl) return static_cast<char>(vk - 'A' + 1);
        // Shift and caps lock cancel each other: either one alone gives a capital, both together a
        // small letter.
        bool upper = shift != caps;
        return static_cast<char>(upper ? vk : std::tolower(static_cast<int>(vk)));
    }
    if (ctrl) {
        if (vk == VK_OEM_4) return 27;
        if (vk == VK_OEM_6) return 29;
        if (vk == VK_OEM_5) return 28;
        if (vk == VK_RETURN) return 10;
        if (vk == VK_BACK) return 127;
        return 0;
    }
    // The string is indexed by the digit, so it must stay in the order 0 to 9: shift with '2'
    // picks index 2, '@'.
    if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : static_cast<char>(vk);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<char>('0' + vk - VK_NUMPAD0);
    // Each pair holds the plain character first and the shifted one second. Keys that shift does
    // not change carry the same character twice.
    static const std::map<UINT, std::pair<char, char>> oem = {
        {VK_SPACE, {' ', ' '}},     {VK_OEM_1, {';', ':'}},     {VK_OEM_PLUS, {'=', '+'}},
        {VK_OEM_COMMA, {',', '<'}}, {VK_OEM_MINUS, {'-', '_'}}, {VK_OEM_PERIOD, {'.', '>'}},
        {VK_OEM_2, {'/', '?'}},     {VK_OEM_3, {'`', '~'}},     {VK_OEM_4, {'[', '{'}},
        {VK_OEM_5, {'\\', '|'}},    {VK_OEM_6, {']', '}'}},     {VK_OEM_7, {'\'', '"'}},
        {VK_MULTIPLY, {'*', '*'}},  {VK_ADD, {'+', '+'}},       {VK_SUBTRACT, {'-', '-'}},
        {VK_DECIMAL, {'.', '.'}},   {VK_DIVIDE, {'/', '/'}},    {VK_RETURN, {'\r', '\r'}},
        {VK_BACK, {'\b', '\b'}},    {VK_TAB, {'\t', '\t'}},     {VK_ESCAPE, {27, 27}},
    };
    auto it = oem.find(vk);
    // A key without a character, such as an arrow or function key; TranslateMessage then queues
    // nothing for it.
    if (it == oem.end()) return 0;
    return shift ? it->second.second : it->second.first;
}

} // namespace

// Appends without routing: a raw event waits here until TakeFrom reaches it, so its target is
// worked out in order with the input before it.
void PostInput(const QueuedMessage& event) {
    Q().input.push_back(event);
}

void SetMessageInfo(const MSG& msg) {
    Q().last = msg;
}

// Drops what is queued for one window, from both lists. Messages for its children have their own
// handles and stay, and so does a pending quit.
void PurgeWindowMessages(HWND hwnd) {
    auto drop = [&](std::deque<QueuedMessage>& list) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const QueuedMessage& q) { return q.msg.hwnd == hwnd; }),
                   list.end());
    };
    drop(Q().posted);
    drop(Q().input);
}

// Only marks the change. The display is brought up to date at the next FlushDisplay, so many
// changes in a row cost one flush.
void ScreenChanged() {
    g_screenDirty = true;
}

void FlushDisplay() {
    // Drawing through a DC that is still held (a tracker's outline under a dragging mouse) shows
    // too, though no window painted or released a DC.
    static uint64_t shownDrawings = 0;
    const uint64_t drawings = DisplayDrawings();
    // Two signs of change are checked: the mark left by ScreenChanged, and a drawing count that
    // differs from the one last shown. With neither, the call costs almost nothing.
    if (!g_screenDirty && drawings == shownDrawings) return;
    // Both signs are reset before the hook runs, so a change made during the flush is kept for the
    // next one.
    g_screenDirty = false;
    shownDrawings = drawings;
    if (Hooks().flush) Hooks().flush();
    if (const char* shot = std::getenv("SUITE_SCREENSHOT"); shot && *shot) WriteScreenBmp(shot);
}

bool Interactive() {
    return Hooks().interactive;
}

// Runs the source whose events are pending inside its own buffers, if any.
bool RunPendingSource() {
    for (const Source& s : Sources())
        if (s.pending && s.pending()) {
            // The callback is copied because it may add or remove sources, which would destroy or
            // move the one being run. For the same reason the loop is left right after the call.
            auto ready = s.ready;
            ready();
            return true;
        }
    return false;
}

// Waits up to `timeout` ms (-1: for ever, 0: not at all) for a source's descriptor and runs the
// sources that became ready; false when the wait ran out.
bool PollAndRun(int timeout) {
    std::vector<pollfd> fds;
    // Ids are kept beside the descriptors because a callback may change the source list, and an
    // index into it would then point at another source.
    std::vector<int> ids;
    for (const Source& s : Sources()) {
        fds.push_back(pollfd{s.fd, POLLIN, 0});
        ids.push_back(s.id);
    }
    // A failed or interrupted poll is treated like a wait that ran out. With no sources the
    // descriptor list is empty and the call simply sleeps for the timeout.
    if (::poll(fds.data(), fds.size(), timeout) <= 0) return false;
    for (size_t i = 0; i < fds.size(); ++i) {
        // Hang-up and error count as ready too, so that the source's callback gets to notice that
        // its descriptor has closed.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        // Looked up again by id each time: a source removed by an earlier callback in this round
        // is no longer found and is skipped.
        for (Source& s : Sources())
            if (s.id == ids[i] && s.ready) {
                auto ready = s.ready;
                ready();
                break;
            }
    }
    return true;
}

// Takes in what the event sources have ready, without waiting.
void PollSources() {
    // Buffered events come first, and one source's worth is enough for a call; the descriptors are
    // asked only when no buffers hold any.
    if (RunPendingSource() || Sources().empty()) return;
    PollAndRun(0);
}

// Returns true when it is worth looking at the queue again, even if only a timeout passed, and
// false when no wait could ever end. GetMessageA relies on that false to finish the program.
bool WaitForEvents() {
    FlushDisplay();
    if (RunPendingSource()) return true;
    int timeout = -1;
    uint32_t due;
    if (NextTimerDue(due)) {
        if (ManualClock()) {
            // A manual clock moves only when a test moves it: no timer can fall due by waiting.
            if (Sources().empty()) return false;
        } else {
            uint32_t now = TickCount();
            // The difference is taken as signed so that it survives the tick counter's wrap: due 5
            // with now 0xFFFFFFFB gives 10 ms. A timer already overdue gives 0, a poll without
            // waiting.
            timeout = static_cast<int32_t>(due - now) > 0 ? static_cast<int>(due - now) : 0;
        }
    }
    // No source and no timer to wait for: polling here would sleep for ever.
    if (Sources().empty() && timeout < 0) return false;
    PollAndRun(timeout); // a timer is due when the wait runs out
    return true;
}

// One step of a nested loop, which never waits by itself: Idle tells the caller that nothing was
// queued. A filter that returns true has dealt with the message, and it is then neither translated
// nor dispatched.
ModalStep ModalPump(const std::function<bool(MSG&)>& filter) {
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return ModalStep::Idle;
    if (msg.message == WM_QUIT) {
        // Taking the message cleared the quit flag. It is set again with the same code, so the
        // loop outside this one also sees the quit and ends.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return ModalStep::Quit;
    }
    if (!filter || !filter(msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return ModalStep::Dispatched;
}

} // namespace standin::user

namespace standin {
// Takes over both callbacks and returns the id that RemoveEventSource needs. Ids count up from 1
// and are not given out again after a removal.
int AddEventSource(int fd, std::function<void()> ready, std::function<bool()> pending) {
    static int next = 1;
    user::Sources().push_back(user::Source{next, fd, std::move(ready), std::move(pending)});
    return next++;
}
void RemoveEventSource(int id) {
    auto& v = user::Sources();
    v.erase(std::remove_if(v.begin(), v.end(), [&](const user::Source& s) { return s.id == id; }), v.end());
}
void SetDisplayHooks(DisplayHooks hooks) {
    user::Hooks() = std::move(hooks);
}
const DisplayHooks& GetDisplayHooks() {
    return user::Hooks();
}
} // namespace standin

using namespace standin;
using namespace standin::user;

BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (!lpMsg) return FALSE;
    // The set-up, requests from other processes and ready events are all handled before the lists
    // are searched, so what they bring can be returned by this same call.
    EnsureInit();
    ServeRemote();
    PollSources();
    Queue& q = Q();
    bool remove = (wRemoveMsg & PM_REMOVE) != 0;
    bool found = TakeFrom(q.posted, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, remove, false);
    // A quit waits until no posted message matches, and is reported only to a caller that filters
    // by no window. Peeking without PM_REMOVE leaves the flag set.
    if (!found && q.quit && InRange(WM_QUIT, wMsgFilterMin, wMsgFilterMax) && !hWnd) {
        *lpMsg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, TickCount(), Input().cursor};
        if (remove) q.quit = false;
        found = true;
    }
    if (!found) found = TakeFrom(q.input, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, remove, true);
    // Made up on demand from the window's state and stored in no list, so PM_REMOVE takes nothing
    // away here; painting the window is what has to end the request.
    if (!found && InRange(WM_PAINT, wMsgFilterMin, wMsgFilterMax)) {
        Window* w = FindWindowToPaint();
        if (w && WindowMatches(w->hwnd, hWnd)) {
            *lpMsg = MSG{w->hwnd, WM_PAINT, 0, 0, TickCount(), Input().cursor};
            found = true;
        }
    }
    if (!found && InRange(WM_TIMER, wMsgFilterMin, wMsgFilterMax)) found = TakeDueTimer(hWnd, *lpMsg, remove);
    if (found && remove) SetMessageInfo(*lpMsg);
    // The queue has run dry for this caller, so what was drawn while handling messages is shown
    // now, in one go instead of after each message.
    if (!found) FlushDisplay();
    return found;
}

// Gives 0 for WM_QUIT, 1 for other messages and -1 for a null pointer, so a loop that tests only
// for non-zero takes -1 as a message.
BOOL GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (!lpMsg) return -1;
    for (;;) {
        if (PeekMessageA(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE))
            return lpMsg->message != WM_QUIT;
        // A loop that follows a held button (a tracker's) waits here: a test may bring its input.
        if (!Interactive() && TrackingResponderSet() && TrackingIdle()) continue;
        if (!WaitForEvents()) {
            // Nothing can ever arrive (no display, no other process, no clock that moves): the
            // program is done.
            *lpMsg = MSG{nullptr, WM_QUIT, 0, 0, TickCount(), Input().cursor};
            return FALSE;
        }
    }
}

// Peeks without removing, so the message that ends the wait is still there for the caller to take.
BOOL WaitMessage() {
    MSG m;
    if (PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
    // With no person at a display, a test may bring the input a loop waits for.
    if (!Interactive() && TrackingResponderSet()) return TrackingIdle();
    return WaitForEvents();
}

BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    EnsureInit();
    MSG m{hWnd, Msg, wParam, lParam, TickCount(), Input().cursor};
    if (hWnd == HWND_BROADCAST) {
        // Each top-level window gets its own queue entry, with the same time and cursor position.
        for (Window* w : TopLevels()) {
            m.hwnd = w->hwnd;
            Q().posted.push_back(QueuedMessage{m, 0});
        }
        return TRUE;
    }
    // A null handle is allowed and queues a message that belongs to no window. A handle unknown
    // here may belong to another process and is then passed on to it.
    if (hWnd && !Get(hWnd)) {
        if (IsRemoteHandle(hWnd)) return RemotePost(hWnd, Msg, wParam, lParam);
        return Fail(ERROR_INVALID_WINDOW_HANDLE);
    }
    Q().posted.push_back(QueuedMessage{m, 0});
    return TRUE;
}

BOOL PostThreadMessageA(DWORD, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return PostMessageA(nullptr, Msg, wParam, lParam);
}

// Sets a flag instead of queuing a message, so messages already posted are handled first. A second
// call before the quit is taken only replaces the exit code.
void PostQuitMessage(int nExitCode) {
    Q().quit = true;
    Q().quitCode = nExitCode;
}

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return SendTo(hWnd, Msg, wParam, lParam);
}

namespace standin::user {
LRESULT SendTo(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        // Goes over a list of handles, not window pointers, because a window procedure may create
        // or destroy windows while the broadcast is under way.
        for (HWND h : Handles(TopLevels()))
            Send(Get(h), msg, wParam, lParam);
        return 0;
    }
    if (Window* w = Get(hwnd)) return Send(w, msg, wParam, lParam);
    if (IsRemoteHandle(hwnd)) {
        bool ok = false;
        return RemoteSend(hwnd, msg, wParam, lParam, &ok);
    }
    return Fail(ERROR_INVALID_WINDOW_HANDLE);
}
} // namespace standin::user

LRESULT SendMessageTimeoutA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT, UINT,
                            PDWORD_PTR lpdwResult) {
    // The return value says only whether there was a window to send to. The message's own result,
    // which may well be 0, goes out through lpdwResult.
    if (!Get(hWnd) && !IsRemoteHandle(hWnd) && hWnd != HWND_BROADCAST) return 0;
    LRESULT r = SendTo(hWnd, Msg, wParam, lParam);
    if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(r);
    return 1;
}

// A window of this process gets the message at once, before the call returns. One in another
// process has it posted, so no result is waited for.
BOOL SendNotifyMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (Get(hWnd) || hWnd == HWND_BROADCAST) {
        SendTo(hWnd, Msg, wParam, lParam);
        return TRUE;
    }
    if (IsRemoteHandle(hWnd)) return RemotePost(hWnd, Msg, wParam, lParam);
    return FALSE;
}

BOOL TranslateMessage(const MSG* lpMsg) {
    if (!lpMsg) return FALSE;
    UINT m = lpMsg->message;
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN) return m == WM_KEYUP || m == WM_SYSKEYUP;
    Queue& q = Q();
    char ch = 0;
    // The character the display supplied is used only if this is the very key message last taken,
    // with time and lParam the same. A message the program built itself falls back to KeyChar and
    // the key state.
    bool fromDisplay = q.lastKey.message == m && q.lastKey.wParam == lpMsg->wParam &&
                       q.lastKey.lParam == lpMsg->lParam && q.lastKey.time == lpMsg->time && q.lastKeyChar;
    if (fromDisplay) {
        ch = q.lastKeyChar;
    } else {
        bool shift = GetKeyState(VK_SHIFT) & 0x8000, ctrl = GetKeyState(VK_CONTROL) & 0x8000;
        bool caps = GetKeyState(VK_CAPITAL) & 1;
        ch = KeyChar(static_cast<UINT>(lpMsg->wParam), shift, ctrl, caps);
    }
    if (!ch) return TRUE;
    MSG c = *lpMsg;
    c.message = m == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    // Through unsigned char, so that a character above 127 does not turn into a huge value by sign
    // extension: 0xE9 stays 0xE9.
    c.wParam = static_cast<unsigned char>(ch);
    // At the front of the posted list, so the character is the next posted message taken and
    // follows its key press directly.
    q.posted.push_front(QueuedMessage{c, 0});
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* lpMsg) {
    if (!lpMsg) return 0;
    // A timer set with a callback carries it in lParam and needs no window, so this comes before
    // the window lookup. Without one the message goes to the window procedure like others.
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
        proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, lpMsg->time);
        return 0;
    }
    Window* w = Get(lpMsg->hwnd);
    if (!w) return 0;
    if (lpMsg->message == WM_PAINT) {
        DispatchPaint(w);
        return 0;
    }
    return CallProc(w, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

DWORD GetQueueStatus(UINT flags) {
    Queue& q = Q();
    DWORD status = 0;
    if (!q.posted.empty()) status |= QS_POSTMESSAGE;
    for (const auto& m : q.input) {
        UINT msg = m.msg.message;
        if (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) status |= QS_KEY;
        // Moves are tested first because WM_MOUSEMOVE is also WM_MOUSEFIRST, and would otherwise
        // be counted as a button.
        if (msg == WM_MOUSEMOVE || msg == WM_NCMOUSEMOVE)
            status |= QS_MOUSEMOVE;
        else if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
                 (msg >= WM_NCLBUTTONDOWN && msg <= WM_NCMBUTTONDBLCLK))
            status |= QS_MOUSEBUTTON;
    }
    if (FindWindowToPaint()) status |= QS_PAINT;
    uint32_t due;
    if (NextTimerDue(due) && static_cast<int32_t>(TickCount() - due) >= 0) status |= QS_TIMER;
    status &= flags;
    // The same bits fill both halves, so nothing tells new messages from old ones: QS_TIMER alone,
    // 0x10, gives 0x00100010.
    return MAKELONG(status, status);
}

BOOL GetInputState() {
    return (GetQueueStatus(QS_INPUT) & QS_INPUT) != 0;
}

DWORD GetMessagePos() {
    const MSG& m = Q().last;
    // x goes in the low word and y in the high word, 16 bits each: (100, 50) gives 0x00320064.
    // Callers must read the halves as signed, since a position can be negative.
    return static_cast<DWORD>(MAKELONG(static_cast<SHORT>(m.pt.x), static_cast<SHORT>(m.pt.y)));
}

LONG GetMessageTime() {
    return static_cast<LONG>(Q().last.time);
}
LPARAM GetMessageExtraInfo() {
    return 0;
}

// Registered messages are numbered from the name, so two processes agree on the number.
namespace {
// Registered names (lower case) and numbers, shared by window messages and clipboard formats.
struct RegisteredNames {
    std::map<std::string, UINT> byName;
    std::map<UINT, std::string> byNumber;
    // The spelling used at the first registration, which RegisteredMessageName returns; the other
    // two maps hold the lower-case form.
    std::map<UINT, std::string> asGiven;
};
RegisteredNames& Registered() {
    static RegisteredNames r;
    return r;
}
} // namespace

bool standin::user::RegisteredMessageName(UINT id, std::string& name) {
    auto it = Registered().asGiven.find(id);
    if (it == Registered().asGiven.end()) return false;
    name = it->second;
    return true;
}

UINT RegisterWindowMessageA(LPCSTR lpString) {
    if (!lpString || !*lpString) return 0;
    auto& byName = Registered().byName;
    auto& byNumber = Registered().byNumber;
    std::string key = lpString;
    // Names are compared without case, so "Ping" and "PING" get the same number.
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = byName.find(key);
    if (it != byName.end()) return it->second;
    uint32_t h = 2166136261u;
    for (unsigned char c : key)
        h = (h ^ c) * 16777619u;
    // Keeps the number within 0xC000 to 0xFFFE, as the remainder is at most 0x3FFE.
    UINT id = 0xC000 + h % 0x3FFF;
    // Two names can hash alike, so the next free number is taken, going round from 0xFFFE to
    // 0xC000.
    while (byNumber.count(id))
        id = id == 0xFFFE ? 0xC000 : id + 1;
    // All three maps have to be filled together: byName finds the name again, byNumber marks the
    // number as used and asGiven serves the reverse lookup.
    byName[key] = id;
    byNumber[id] = key;
    Registered().asGiven[id] = lpString;
    return id;
}
