// CF_TEXT between the window system's clipboard and the X11 CLIPBOARD selection while the
// presenter runs. When the clipboard gets text, the presenter's window takes the selection and
// answers other X clients with that text (rendered only when one asks); when another X client
// takes the selection, its text is fetched and put on the clipboard under a hidden window of
// ours. Text is cp1252 on our side, UTF-8 (or Latin-1 for STRING) on the X side.
//
// Ownership is followed (XFixes) even while another client holds the selection: when it passes
// to a client that is not one of our presenters, that client's text is fetched, so a paste
// after a third program copied gives its text, not what an earlier owner left. The fetch runs
// in the background; a program that reads the clipboard before its answer came (a paste right
// after the other client copied) waits for it, a bounded time. A presenter's window carries a
// marker property so that the others leave the shared clipboard alone when it takes the selection.
#include "xclipboard.h"

#include "win32/standin.h"
#include "win32/user.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <poll.h>
#include <string>
#include <vector>

namespace standin {
namespace {

struct Bridge {
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = 0, utf8 = 0, text = 0, targets = 0, incoming = 0, marker = 0;
    int fixesEvent = -1;  // XFixes' first event code, -1 without the extension
    DWORD seen = 0;       // the clipboard's sequence number last looked at
    bool owning = false;  // we hold the X selection
    HWND owner = nullptr; // our window on the clipboard for text taken from X
    bool stale = false;   // a client not ours took the selection and its text is not in yet
    int asked = 0;        // conversions of the selection not answered yet
    DWORD askedAt = 0;    // the clipboard's sequence number when the last one was asked for
    bool busy = false;    // bringing text in, or answering: the clipboard's reads go straight through
};

// How long a paste waits for another client to hand over its text.
constexpr auto kFetchWait = std::chrono::seconds(2);

Bridge* g_b = nullptr;

// The clipboard's text, if it has some and can be opened.
bool ClipboardText(std::string& out) {
    if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(nullptr)) return false;
    HANDLE h = GetClipboardData(CF_TEXT);
    const char* p = h ? static_cast<const char*>(GlobalLock(h)) : nullptr;
    if (p) {
        SIZE_T size = GlobalSize(h);
        size_t n = 0;
        while (n < size && p[n])
            ++n;
        out.assign(p, n);
        GlobalUnlock(h);
    }
    CloseClipboard();
    return p != nullptr;
}

std::string Latin1(const std::string& cp1252) {
    std::string out;
    for (unsigned char c : cp1252)
        out.push_back(c >= 0x80 && c < 0xA0 ? '?' : static_cast<char>(c));
    return out;
}

void Answer(XSelectionRequestEvent& r) {
    Bridge& b = *g_b;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = r.display;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    reply.property = None;
    Atom property = r.property != None ? r.property : r.target; // clients of old use the target
    std::string text;
    b.busy = true; // our own reads of the clipboard need nothing from X
    if (r.selection == b.clipboard && b.owning) {
        if (r.target == b.targets) {
            Atom list[] = {b.targets, b.utf8, XA_STRING, b.text};
            XChangeProperty(b.display, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(list), 4);
            reply.property = property;
        } else if ((r.target == b.utf8 || r.target == b.text || r.target == XA_STRING) &&
                   ClipboardText(text)) {
            std::string bytes = r.target == XA_STRING ? Latin1(text) : Cp1252ToUtf8(text);
            Atom type = r.target == XA_STRING ? XA_STRING : b.utf8;
            XChangeProperty(b.display, r.requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
            reply.property = property;
        }
    }
    b.busy = false;
    XSendEvent(b.display, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(b.display);
}

// Puts text taken from X on the clipboard, owned by our hidden window.
void Import(const std::string& text) {
    Bridge& b = *g_b;
    if (!b.owner || !IsWindow(b.owner))
        b.owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    bool busy = b.busy;
    b.busy = true;
    if (!b.owner || !OpenClipboard(b.owner)) {
        b.busy = busy;
        return;
    }
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
    if (h) {
        char* p = static_cast<char*>(GlobalLock(h));
        std::copy(text.begin(), text.end(), p);
        p[text.size()] = 0;
        GlobalUnlock(h);
        if (!SetClipboardData(CF_TEXT, h)) GlobalFree(h);
    }
    CloseClipboard();
    b.seen = GetClipboardSequenceNumber(); // ours: no need to take the selection back
    b.busy = busy;
}

void Received(XSelectionEvent& e) {
    Bridge& b = *g_b;
    if (e.selection != b.clipboard) return;
    if (b.asked > 0 && --b.asked == 0) b.stale = false; // refused or not, the owner has answered
    if (e.property == None) return;
    // A program copied since: its text is newer than what the other client had then.
    bool newer = GetClipboardSequenceNumber() != b.askedAt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(b.display, b.window, e.property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success)
        return;
    if (data && !newer && format == 8 && (type == b.utf8 || type == XA_STRING)) {
        std::string bytes(reinterpret_cast<const char*>(data), count);
        Import(type == b.utf8 ? Utf8ToCp1252(bytes) : bytes);
    }
    if (data) XFree(data);
}

void Fetch(Time time) {
    Bridge& b = *g_b;
    ++b.asked;
    b.askedAt = GetClipboardSequenceNumber();
    XConvertSelection(b.display, b.clipboard, b.utf8, b.incoming, b.window, time);
    XFlush(b.display);
}

int g_xError = 0;
int NoteError(Display*, XErrorEvent* e) {
    g_xError = e->error_code;
    return 0;
}

// Whether an X window is one of our presenters' (the window may be gone already).
bool IsPresenter(Window w) {
    Bridge& b = *g_b;
    XSync(b.display, False);
    g_xError = 0;
    XErrorHandler old = XSetErrorHandler(NoteError);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(b.display, w, b.marker, 0, 1, False, AnyPropertyType, &type, &format,
                                    &count, &after, &data);
    XSync(b.display, False);
    XSetErrorHandler(old);
    if (data) XFree(data);
    return status == Success && !g_xError && type != None;
}

// The selection changed hands: another presenter shares our clipboard already; any other
// client has text for us.
void OwnerChanged(const XFixesSelectionNotifyEvent& n) {
    Bridge& b = *g_b;
    if (n.selection != b.clipboard || n.owner == b.window) return;
    b.owning = false;
    b.stale = n.owner != None && !IsPresenter(n.owner);
    if (b.stale) Fetch(n.selection_timestamp);
}

// Waits for the answers to the conversions asked for, up to kFetchWait; an owner that does not
// answer in time is given up on, and the clipboard keeps what it has.
void AwaitFetch() {
    Bridge& b = *g_b;
    auto deadline = std::chrono::steady_clock::now() + kFetchWait;
    while (b.stale) {
        XEvent e;
        if (XCheckTypedWindowEvent(b.display, b.window, SelectionNotify, &e)) {
            Received(e.xselection);
            continue;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{ConnectionNumber(b.display), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count()) + 1) > 0) XEventsQueued(b.display, QueuedAfterReading);
    }
    b.stale = false;
    b.asked = 0;
}

} // namespace

void StartClipboardBridge(Display* display, Window window) {
    if (g_b) return;
    g_b = new Bridge;
    Bridge& b = *g_b;
    b.display = display;
    b.window = window;
    b.clipboard = XInternAtom(display, "CLIPBOARD", False);
    b.utf8 = XInternAtom(display, "UTF8_STRING", False);
    b.text = XInternAtom(display, "TEXT", False);
    b.targets = XInternAtom(display, "TARGETS", False);
    b.incoming = XInternAtom(display, "ZELTA_CLIPBOARD", False);
    b.marker = XInternAtom(display, "ZELTA_CLIPBOARD_PRESENTER", False);
    long one = 1;
    XChangeProperty(display, window, b.marker, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&one), 1);
    int fixesError = 0;
    if (XFixesQueryExtension(display, &b.fixesEvent, &fixesError))
        XFixesSelectSelectionInput(display, window, b.clipboard, XFixesSetSelectionOwnerNotifyMask);
    else
        b.fixesEvent = -1;
    b.seen = GetClipboardSequenceNumber();
    Window current = XGetSelectionOwner(display, b.clipboard);
    if (current != None && current != window && !IsPresenter(current)) { // what X holds now
        b.stale = true;
        Fetch(CurrentTime);
    }
}

void StopClipboardBridge() {
    if (!g_b) return;
    if (g_b->owning) XSetSelectionOwner(g_b->display, g_b->clipboard, None, CurrentTime);
    if (g_b->owner && IsWindow(g_b->owner)) DestroyWindow(g_b->owner);
    delete g_b;
    g_b = nullptr;
}

void PollClipboardBridge() {
    if (!g_b) return;
    Bridge& b = *g_b;
    DWORD now = GetClipboardSequenceNumber();
    if (now == b.seen) return;
    b.seen = now;
    if (!IsClipboardFormatAvailable(CF_TEXT)) return;
    XSetSelectionOwner(b.display, b.clipboard, b.window, CurrentTime);
    b.owning = XGetSelectionOwner(b.display, b.clipboard) == b.window;
    XFlush(b.display);
}

void RefreshClipboardBridge() {
    if (!g_b || g_b->busy || g_b->fixesEvent < 0) return;
    Bridge& b = *g_b;
    b.busy = true;
    // Every change of owner the server made so far is in the queue after a round trip.
    XSync(b.display, False);
    XEvent e;
    while (XCheckTypedEvent(b.display, b.fixesEvent + XFixesSelectionNotify, &e))
        OwnerChanged(reinterpret_cast<XFixesSelectionNotifyEvent&>(e));
    b.busy = false;
    if (b.stale) AwaitFetch(); // its answer is imported (Import marks itself busy)
}

bool ClipboardBridgeEvent(XEvent& e) {
    if (!g_b) return false;
    if (g_b->fixesEvent >= 0 && e.type == g_b->fixesEvent + XFixesSelectionNotify) {
        OwnerChanged(reinterpret_cast<XFixesSelectionNotifyEvent&>(e));
        return true;
    }
    switch (e.type) {
    case SelectionRequest:
        Answer(e.xselectionrequest);
        return true;
    case SelectionClear:
        if (e.xselectionclear.selection != g_b->clipboard) return false;
        g_b->owning = false;
        // Without XFixes this is the only news of a new owner; with it, OwnerChanged decides.
        if (g_b->fixesEvent < 0) Fetch(e.xselectionclear.time);
        return true;
    case SelectionNotify:
        Received(e.xselection);
        return true;
    default:
        return false;
    }
}

} // namespace standin
