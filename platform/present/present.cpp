// The X11 presenter: one X window shows the virtual screen (rows that changed are sent again
// each time the queue is about to wait), carries the current cursor, and turns X events into the
// window system's input. Closing the X window asks every top-level window to close.
#include "win32/standin_present.h"
#include "pngshot.h"
#include "xclipboard.h"

#include "detail/user_events.h"
#include "win32/gdi.h"
#include "win32/gdi_standin.h"
#include "win32/standin_user.h"
#include "win32/user.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace standin {
namespace {

// What lives from StartPresenter to StopPresenter: the X side (window, image, cursors) and the GDI
// side (a DIB in a memory DC) that the virtual screen is copied into before the two are compared.
struct Presenter {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    // Borrows the buffer of `pixels`, so that vector must not be resized while the image exists.
    XImage* image = nullptr;
    std::vector<uint32_t> pixels; // what the X window shows (0x00RRGGBB)
    int width = 0, height = 0;
    Atom deleteWindow = 0;
    // What AddEventSource returned, kept so the source can be removed before the connection
    // closes.
    int source = 0;
    HDC memDC = nullptr;
    HBITMAP dib = nullptr;
    // The DIB's own memory, valid until the DIB is deleted.
    uint32_t* dibBits = nullptr;
    // Keyed by X shape, not by cursor id, so ids that share a shape share one X cursor.
    std::map<unsigned, Cursor> fontCursors;
    // Made on first need, 0 until then. `custom` is replaced with each new picture; `blank` is
    // kept.
    Cursor custom = 0, blank = 0;
};

// Null while no presenter runs. Flush, CursorChanged and Events use it unchecked, so they may be
// registered only while it is set.
Presenter* g_p = nullptr;

// Copies the virtual screen into the DIB and sends the rows that changed.
void Flush() {
    Presenter& p = *g_p;
    HDC screen = GetDC(nullptr);
    BitBlt(p.memDC, 0, 0, p.width, p.height, screen, 0, 0, SRCCOPY);
    ReleaseDC(nullptr, screen);
    // The changed rows are sent as one band from the first to the last: if rows 10 and 50 differ,
    // rows 10 to 50 go out, 41 in number, with the unchanged ones between them.
    int first = -1, last = -1;
    for (int y = 0; y < p.height; ++y) {
        const uint32_t* src = p.dibBits + static_cast<size_t>(y) * p.width;
        uint32_t* dst = p.pixels.data() + static_cast<size_t>(y) * p.width;
        if (std::memcmp(src, dst, static_cast<size_t>(p.width) * 4) == 0) continue;
        // This also updates `image`, which reads the same memory.
        std::memcpy(dst, src, static_cast<size_t>(p.width) * 4);
        if (first < 0) first = y;
        last = y;
    }
    // With nothing changed there is no request to the server and no new screenshot.
    if (first < 0) return;
    WriteScreenshotPng(p.pixels.data(), p.width, p.height);
    XPutImage(p.display, p.window, p.gc, p.image, 0, first, 0, first, static_cast<unsigned>(p.width),
              static_cast<unsigned>(last - first + 1));
    // A round trip: what others read from the window after this has the new rows.
    XSync(p.display, False);
}

// The closest shape of X's cursor font for a standard cursor id; an id not listed gets the plain
// arrow.
unsigned FontCursorOf(unsigned id) {
    switch (id) {
    case 32513:
        return XC_xterm;
    case 32514:
        return XC_watch;
    case 32515:
        return XC_crosshair;
    case 32516:
        return XC_sb_up_arrow;
    case 32640:
    case 32646:
        return XC_fleur;
    case 32642:
        return XC_bottom_right_corner;
    case 32643:
        return XC_bottom_left_corner;
    case 32644:
        return XC_sb_h_double_arrow;
    case 32645:
        return XC_sb_v_double_arrow;
    case 32648:
        return XC_X_cursor;
    case 32649:
        return XC_hand2;
    case 32650:
        return XC_watch;
    case 32651:
        return XC_question_arrow;
    default:
        return XC_left_ptr;
    }
}

// Turns a Windows AND/XOR mask pair into a two-colour X cursor. AND 0 with XOR 0 is black, AND 0
// with XOR 1 is white, AND 1 with XOR 0 is transparent. AND 1 with XOR 1 inverts the screen on
// Windows; an X cursor cannot do that, so it shows as white.
Cursor PixmapCursor(const CursorImage& img) {
    Presenter& p = *g_p;
    // Rows are padded to whole bytes: 12 pixels take 2.
    int stride = (img.width + 7) / 8;
    // X wants LSB-first bitmaps: the shape (pixels that show) and the colour (white where set).
    std::vector<char> shape(static_cast<size_t>(stride * img.height)), color(shape.size());
    // The source has its leftmost pixel in the top bit: x = 10 is bit 5 of byte 1 here, and bit 2
    // of byte 1 in the X bitmaps.
    auto bit = [&](const std::vector<uint8_t>& rows, int x, int y) {
        return (rows[static_cast<size_t>(y * stride + x / 8)] >> (7 - x % 8)) & 1;
    };
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            bool andBit = bit(img.andBits, x, y), xorBit = bit(img.xorBits, x, y);
            bool shows = !andBit || xorBit;
            if (shows) shape[static_cast<size_t>(y * stride + x / 8)] |= static_cast<char>(1 << (x % 8));
            if (xorBit) color[static_cast<size_t>(y * stride + x / 8)] |= static_cast<char>(1 << (x % 8));
        }
    Pixmap s = XCreateBitmapFromData(p.display, p.window, shape.data(), static_cast<unsigned>(img.width),
                                     static_cast<unsigned>(img.height));
    Pixmap c = XCreateBitmapFromData(p.display, p.window, color.data(), static_cast<unsigned>(img.width),
                                     static_cast<unsigned>(img.height));
    XColor white{}, black{};
    white.red = white.green = white.blue = 0xFFFF;
    // `c` picks white or black for a pixel, `s` decides whether it shows at all.
    Cursor cur = XCreatePixmapCursor(p.display, c, s, &white, &black, static_cast<unsigned>(img.hotX),
                                     static_cast<unsigned>(img.hotY));
    // The cursor does not need its pixmaps once it is created.
    XFreePixmap(p.display, s);
    XFreePixmap(p.display, c);
    return cur;
}

void CursorChanged() {
    Presenter& p = *g_p;
    Cursor use;
    HCURSOR current = GetCursor();
    CursorImage img;
    // Undefining the cursor would show that of the parent X window, so a hidden one is a real
    // cursor whose 1x1 mask is empty.
    if (!CursorShown() || !current) {
        if (!p.blank) {
            char none = 0;
            Pixmap empty = XCreateBitmapFromData(p.display, p.window, &none, 1, 1);
            XColor black{};
            p.blank = XCreatePixmapCursor(p.display, empty, empty, &black, &black, 0, 0);
            XFreePixmap(p.display, empty);
        }
        use = p.blank;
    } else if (CursorPicture(current, img)) {
        // The window may still be showing the old cursor; the server keeps it until XDefineCursor
        // below replaces it.
        if (p.custom) XFreeCursor(p.display, p.custom);
        p.custom = PixmapCursor(img);
        use = p.custom;
    } else {
        unsigned shape = FontCursorOf(StandardCursorId(current));
        // A font cursor is created once per shape and kept until StopPresenter.
        auto it = p.fontCursors.find(shape);
        if (it == p.fontCursors.end())
            it = p.fontCursors.emplace(shape, XCreateFontCursor(p.display, shape)).first;
        use = it->second;
    }
    XDefineCursor(p.display, p.window, use);
    // Sends the request now, as no read from the connection need follow.
    XFlush(p.display);
}

void CloseTopLevels() {
    std::vector<HWND> tops;
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
        if (IsWindowVisible(h)) tops.push_back(h);
    // Posted, not sent: a window gets WM_CLOSE from its message loop and may ask the user or
    // refuse.
    for (HWND h : tops)
        PostMessageA(h, WM_CLOSE, 0, 0);
}

void Key(XKeyEvent& e, bool down) {
    char buf[8];
    KeySym ks = 0;
    // Applies Shift and Caps Lock from the event's state, so `ks` is the symbol typed; the text in
    // `buf` is not used.
    XLookupString(&e, buf, sizeof buf, &ks, nullptr);
    unsigned vk = VirtualKeyOfKeysym(ks);
    if (!vk) return;
    bool ctrl = (e.state & ControlMask) != 0;
    // With Ctrl held the key goes without a character, so Ctrl+C is the key 'C' and types no
    // letter.
    char ch = ctrl ? 0 : CharOfKeysym(ks);
    InjectKey(vk, down, ch);
}

void Events() {
    Presenter& p = *g_p;
    while (XPending(p.display)) {
        XEvent e;
        XNextEvent(p.display, &e);
        // The clipboard bridge sees each event first; what it takes goes no further.
        if (ClipboardBridgeEvent(e)) continue;
        switch (e.type) {
        case Expose:
            // Exposes come in runs and `count` says how many follow, so one redraw at the last is
            // enough. `image` still holds the picture last sent, so the virtual screen is not read
            // again.
            if (e.xexpose.count == 0)
                XPutImage(p.display, p.window, p.gc, p.image, 0, 0, 0, 0, static_cast<unsigned>(p.width),
                          static_cast<unsigned>(p.height));
            break;
        case MotionNotify:
            InjectMouseMove(e.xmotion.x, e.xmotion.y);
            break;
        case ButtonPress:
        case ButtonRelease: {
            bool down = e.type == ButtonPress;
            int x = e.xbutton.x, y = e.xbutton.y;
            switch (e.xbutton.button) {
            case Button1:
                InjectMouseButton(0, down, x, y);
                break;
            case Button2:
                // X numbers the middle button 2 and the right one 3; InjectMouseButton gets 2 for
                // the middle and 1 for the right.
                InjectMouseButton(2, down, x, y);
                break;
            case Button3:
                InjectMouseButton(1, down, x, y);
                break;
            case Button4:
                // A wheel notch arrives as a press and a release of button 4 or 5; counting both
                // would scroll twice.
                if (down) InjectMouseWheel(WHEEL_DELTA, x, y);
                break;
            case Button5:
                if (down) InjectMouseWheel(-WHEEL_DELTA, x, y);
                break;
            default:
                break;
            }
            break;
        }
        case KeyPress:
            Key(e.xkey, true);
            break;
        case KeyRelease:
            Key(e.xkey, false);
            break;
        case ClientMessage:
            if (static_cast<Atom>(e.xclient.data.l[0]) == p.deleteWindow) CloseTopLevels();
            break;
        default:
            break;
        }
    }
}

} // namespace

// True when a presenter runs, also one started earlier, whose options then stay as they were.
// False, with nothing created, when running headless or when no display can be opened.
bool StartPresenter(const PresenterOptions& options) {
    if (g_p) return true;
    const char* headless = std::getenv("SUITE_HEADLESS");
    // $SUITE_HEADLESS set to "0" or to nothing does not count as headless.
    if (options.headless || (headless && *headless && std::strcmp(headless, "0") != 0)) return false;
    const char* name = options.display.empty() ? std::getenv("DISPLAY") : options.display.c_str();
    if (!name || !*name) return false;
    Display* d = XOpenDisplay(name);
    if (!d) return false;
    auto* p = new Presenter;
    g_p = p;
    p->display = d;
    const DisplayProfile& prof = GetDisplayProfile();
    p->width = prof.width;
    p->height = prof.height;
    int screen = DefaultScreen(d);
    Visual* visual = DefaultVisual(d, screen);
    int depth = DefaultDepth(d, screen);
    p->window = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(p->width),
                                    static_cast<unsigned>(p->height), 0, BlackPixel(d, screen),
                                    BlackPixel(d, screen));
    XSizeHints hints{};
    // Equal minimum and maximum sizes fix the window at the size of the virtual screen, so an X
    // coordinate is a screen coordinate without scaling.
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = p->width;
    hints.min_height = hints.max_height = p->height;
    XSetWMNormalHints(d, p->window, &hints);
    XStoreName(d, p->window, options.title.c_str());
    XSelectInput(d, p->window,
                 ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     PointerMotionMask | StructureNotifyMask);
    p->deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    // Without this a window manager would cut the connection on close instead of sending the
    // message that Events looks for.
    XSetWMProtocols(d, p->window, &p->deleteWindow, 1);
    p->gc = XCreateGC(d, p->window, 0, nullptr);
    // The top byte differs from that of a 0x00RRGGBB pixel, white included, so the first Flush
    // finds changes and sends the picture.
    p->pixels.assign(static_cast<size_t>(p->width) * p->height, 0xFFFFFFFFu);
    p->image = XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                            reinterpret_cast<char*>(p->pixels.data()), static_cast<unsigned>(p->width),
                            static_cast<unsigned>(p->height), 32, p->width * 4);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = p->width;
    // Rows top down, so row y of the DIB is row y of `pixels`.
    bmi.bmiHeader.biHeight = -p->height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    p->dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    p->dibBits = static_cast<uint32_t*>(bits);
    p->memDC = CreateCompatibleDC(nullptr);
    SelectObject(p->memDC, p->dib);
    XMapWindow(d, p->window);
    XFlush(d);
    p->source = AddEventSource(ConnectionNumber(d), Events, [] {
        PollClipboardBridge(); // new text on the clipboard takes the X selection
        // Xlib may already have read events off the socket into its own queue, where waiting on
        // the connection would not notice them.
        return XPending(g_p->display) > 0;
    });
    DisplayHooks hooks;
    hooks.flush = Flush;
    hooks.cursorChanged = CursorChanged;
    hooks.interactive = true;
    hooks.clipboardReading = RefreshClipboardBridge;
    // Set once the window, image and DIB exist, since the hooks use them.
    SetDisplayHooks(hooks);
    Flush();
    CursorChanged();
    StartClipboardBridge(d, p->window);
    return true;
}

void StopPresenter() {
    if (!g_p) return;
    Presenter* p = g_p;
    // Hooks go first, so neither Flush nor CursorChanged can run on a half-freed presenter.
    SetDisplayHooks(DisplayHooks{});
    StopClipboardBridge();
    // Before XCloseDisplay, which closes the connection this source watches.
    RemoveEventSource(p->source);
    // XDestroyImage would otherwise free the vector's buffer as well.
    p->image->data = nullptr; // the pixels belong to the vector
    XDestroyImage(p->image);
    for (auto& [shape, c] : p->fontCursors)
        XFreeCursor(p->display, c);
    if (p->custom) XFreeCursor(p->display, p->custom);
    if (p->blank) XFreeCursor(p->display, p->blank);
    XFreeGC(p->display, p->gc);
    XDestroyWindow(p->display, p->window);
    XCloseDisplay(p->display);
    // The DC goes before the DIB, which is still selected into it.
    DeleteDC(p->memDC);
    DeleteObject(p->dib);
    delete p;
    g_p = nullptr;
}

bool PresenterRunning() {
    return g_p != nullptr;
}
// 0 when no presenter runs.
unsigned long PresenterWindow() {
    return g_p ? g_p->window : 0;
}

} // namespace standin
