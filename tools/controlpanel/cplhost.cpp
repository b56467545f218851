// The Control Panel host: one applet module, its applets in a window of icons with their names
// under them; the selected applet's description shows at the bottom.
#include "cplhost.h"

#include <algorithm>

namespace controlpanel {
namespace {

// The grid measures in client pixels. Painting and hit testing both go through CellRect, so a
// change here moves the icons and their click areas together.
constexpr int kCellWidth = 96;
constexpr int kCellHeight = 80;
constexpr int kMargin = 8;
constexpr char kClassName[] = "ControlPanelHost";

// Each message to the applet module goes through here, with the panel's window as the owner. For
// messages about one applet, a is its index and b is the data it gave at inquiry, or the record to
// fill.
LONG Call(Panel* panel, UINT msg, LPARAM a = 0, LPARAM b = 0) {
    return panel->entry(panel->window, msg, a, b);
}

// The number of whole cells that fit between the margins, at least one so that CellRect never
// divides by zero in a narrow window. A client width of 400 gives (400 - 16) / 96 = 4.
int Columns(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return std::max(1, static_cast<int>((r.right - 2 * kMargin) / kCellWidth));
}

// Cells fill row by row from the current window width, so nothing is stored and a resize reflows
// them. With four columns, index 5 is column 1 of row 1: its corner is at x = 8 + 96 = 104, y = 8
// + 80 = 88.
RECT CellRect(HWND hwnd, int index) {
    int columns = Columns(hwnd);
    int x = kMargin + (index % columns) * kCellWidth, y = kMargin + (index / columns) * kCellHeight;
    return RECT{x, y, x + kCellWidth, y + kCellHeight};
}

// Null until MakeWindow has stored the pointer and again once ClosePanel has cleared it, so
// messages sent during creation and destruction must cope with having no panel.
Panel* PanelOf(HWND hwnd) {
    return reinterpret_cast<Panel*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

void Paint(HWND hwnd, Panel* panel) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < panel->applets.size(); ++i) {
        const Applet& a = panel->applets[i];
        RECT cell = CellRect(hwnd, static_cast<int>(i));
        if (a.icon) DrawIcon(dc, cell.left + (kCellWidth - 32) / 2, cell.top + 4, a.icon);
        // The name wraps within the cell; the selection marks just the text.
        RECT text{cell.left + 2, cell.top + 40, cell.right - 2, cell.bottom - 2};
        RECT used = text;
        // DT_CALCRECT draws nothing and only changes the rectangle to the size of the wrapped
        // name, hence the copy. A single long word can make it wider than the cell, which the
        // clamp below undoes.
        DrawTextA(dc, a.name.c_str(), -1, &used, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
        int width = std::min(used.right - used.left, text.right - text.left);
        // The measured width is centred in the cell's text area with two pixels to spare on each
        // side. A name 40 wide in the 92 available is marked from 24 to 68.
        RECT mark{text.left + (text.right - text.left - width) / 2 - 2, text.top,
                  text.left + (text.right - text.left + width) / 2 + 2, std::min(used.bottom, text.bottom)};
        bool selected = static_cast<int>(i) == panel->selected;
        if (selected) FillRect(dc, &mark, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        DrawTextA(dc, a.name.c_str(), -1, &text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    }
    if (panel->selected >= 0 && panel->selected < static_cast<int>(panel->applets.size())) {
        RECT client;
        GetClientRect(hwnd, &client);
        RECT line{kMargin, client.bottom - 24, client.right - kMargin, client.bottom - 4};
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        DrawTextA(dc, panel->applets[static_cast<size_t>(panel->selected)].info.c_str(), -1, &line,
                  DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    }
    EndPaint(hwnd, &ps);
}

// An index of -1 clears the selection, and the description with it. The whole window is erased and
// redrawn, since the old mark, the new one and the bottom line all change.
void Select(HWND hwnd, Panel* panel, int index) {
    if (index == panel->selected) return;
    panel->selected = index;
    InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Panel* panel = PanelOf(hwnd);
    switch (msg) {
    case WM_PAINT:
        // DefWindowProc then validates the window; returning 0 without BeginPaint would bring
        // WM_PAINT back again and again.
        if (!panel) break;
        Paint(hwnd, panel);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (!panel) break;
        // A click outside every cell gives -1 and so deselects. The second press of a double click
        // arrives as WM_LBUTTONDBLCLK in place of WM_LBUTTONDOWN, which is why both select and
        // only the former opens.
        int index = AppletAt(panel, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        Select(hwnd, panel, index);
        if (msg == WM_LBUTTONDBLCLK && index >= 0) OpenApplet(panel, index);
        return 0;
    }
    case WM_KEYDOWN: {
        if (!panel || panel->applets.empty()) break;
        int last = static_cast<int>(panel->applets.size()) - 1;
        int at = panel->selected;
        switch (wParam) {
        case VK_RETURN:
            if (at >= 0) OpenApplet(panel, at);
            return 0;
        case VK_RIGHT:
            // The clamps also cover the state without a selection: from -1, both the right and the
            // left arrow go to applet 0.
            Select(hwnd, panel, std::min(last, at + 1));
            return 0;
        case VK_LEFT:
            Select(hwnd, panel, std::max(0, at - 1));
            return 0;
        case VK_HOME:
            Select(hwnd, panel, 0);
            return 0;
        case VK_END:
            Select(hwnd, panel, last);
            return 0;
        default:
            break;
        }
        break;
    }
    case WM_CLOSE:
        if (!panel) break;
        // ClosePanel deletes the panel and destroys this window, so neither may be used after it
        // returns.
        ClosePanel(panel); // the applets stop while their owner window is still there
        return 0;
    case WM_DESTROY:
        // Reached with a panel only when the window goes by a way other than ClosePanel; the null
        // keeps ClosePanel from destroying it twice and makes AppletAt answer -1.
        if (panel) panel->window = nullptr;
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The panel's window, hidden until ShowPanel: the owner of whatever the applets show.
bool MakeWindow(Panel* panel) {
    WNDCLASSA wc{};
    // The class is registered once per process, and later panels find it already there.
    if (!GetClassInfoA(nullptr, kClassName, &wc)) {
        wc = WNDCLASSA{};
        // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK, and the redraw styles
        // repaint everything on a resize, when the columns may change.
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = PanelProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = kClassName;
        RegisterClassA(&wc);
    }
    panel->window = CreateWindowExA(0, kClassName, "Control Panel", WS_OVERLAPPEDWINDOW, 60, 60, 440, 300,
                                    nullptr, nullptr, nullptr, nullptr);
    if (!panel->window) return false;
    SetWindowLongPtrA(panel->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(panel));
    return true;
}

// Gives an empty string for id 0 or when the string cannot be loaded, as the buffer starts zeroed;
// longer text is cut to 255 characters.
std::string ModuleString(HMODULE module, int id) {
    char text[256] = {};
    if (id) LoadStringA(module, static_cast<UINT>(id), text, sizeof text);
    return text;
}

} // namespace

// Returns a panel that the caller gives back through ClosePanel, or null with the reason in error,
// after undoing whatever had been set up. The entry is looked up by name first and then as ordinal
// 1.
Panel* OpenPanel(const std::string& moduleName, std::string& error) {
    auto* panel = new Panel;
    panel->module = LoadLibraryA(moduleName.c_str());
    if (!panel->module) {
        error = "cannot load the applet module " + moduleName;
        delete panel;
        return nullptr;
    }
    panel->entry = reinterpret_cast<APPLET_PROC>(GetProcAddress(panel->module, "CPlApplet"));
    if (!panel->entry)
        panel->entry = reinterpret_cast<APPLET_PROC>(GetProcAddress(panel->module, MAKEINTRESOURCEA(1)));
    if (!panel->entry) {
        error = moduleName + " has no CPlApplet entry";
        FreeLibrary(panel->module);
        delete panel;
        return nullptr;
    }
    // The window comes first, because CPL_INIT already passes it to the applet. CPL_INIT must
    // succeed before any other message is sent, and a zero answer ends the attempt without
    // CPL_EXIT.
    if (!MakeWindow(panel) || !Call(panel, CPL_INIT)) {
        error = moduleName + " refused to start";
        if (panel->window) DestroyWindow(panel->window);
        FreeLibrary(panel->module);
        delete panel;
        return nullptr;
    }
    LONG count = Call(panel, CPL_GETCOUNT);
    // The count comes from the module, so it is capped at 256; zero or a negative count leaves a
    // panel without applets.
    for (LONG i = 0; i < std::min<LONG>(count, 256); ++i) {
        Applet applet;
        NEWCPLINFOA info{};
        Call(panel, CPL_NEWINQUIRE, i, reinterpret_cast<LPARAM>(&info));
        // The record was zeroed, so a size still at 0 means that the applet did not answer
        // CPL_NEWINQUIRE. It is then asked with CPL_INQUIRE, which gives resource ids to load from
        // the module instead of the texts and icon themselves.
        if (info.dwSize != 0) {
            // The names are fixed arrays filled by the applet; ending them here keeps the copies
            // below within the array.
            info.szName[sizeof info.szName - 1] = 0;
            info.szInfo[sizeof info.szInfo - 1] = 0;
            applet.icon = info.hIcon;
            applet.name = info.szName;
            applet.info = info.szInfo;
            applet.data = info.lData;
        } else {
            CPLINFO old{};
            Call(panel, CPL_INQUIRE, i, reinterpret_cast<LPARAM>(&old));
            if (old.idIcon) applet.icon = LoadIconA(panel->module, MAKEINTRESOURCEA(old.idIcon));
            applet.name = ModuleString(panel->module, old.idName);
            applet.info = ModuleString(panel->module, old.idInfo);
            applet.data = old.lData;
        }
        panel->applets.push_back(std::move(applet));
    }
    return panel;
}

HWND ShowPanel(Panel* panel) {
    // Selects the first applet, so that the keyboard and the description line have something to
    // work on from the start.
    if (!panel->applets.empty() && panel->selected < 0) panel->selected = 0;
    ShowWindow(panel->window, SW_SHOW);
    UpdateWindow(panel->window);
    return panel->window;
}

// True means that the index was valid and the applet was called; the applet's own answer is not
// passed on.
bool OpenApplet(Panel* panel, int index) {
    if (index < 0 || index >= static_cast<int>(panel->applets.size())) return false;
    Call(panel, CPL_DBLCLK, index, panel->applets[static_cast<size_t>(index)].data);
    return true;
}

int AppletAt(const Panel* panel, POINT client) {
    if (!panel->window) return -1;
    for (size_t i = 0; i < panel->applets.size(); ++i) {
        RECT cell = CellRect(panel->window, static_cast<int>(i));
        if (PtInRect(&cell, client)) return static_cast<int>(i);
    }
    return -1;
}

void ClosePanel(Panel* panel) {
    if (!panel) return;
    // Shutdown runs in the order the applet protocol expects: CPL_STOP for each applet with its
    // own data, CPL_EXIT once, and only then is the module unloaded, since its code must stay
    // mapped for those calls.
    for (size_t i = 0; i < panel->applets.size(); ++i)
        Call(panel, CPL_STOP, static_cast<LPARAM>(i), panel->applets[i].data);
    Call(panel, CPL_EXIT);
    if (panel->window) {
        // Detaches the panel first, so that the messages DestroyWindow sends find none and do not
        // touch it.
        SetWindowLongPtrA(panel->window, GWLP_USERDATA, 0);
        DestroyWindow(panel->window);
    }
    FreeLibrary(panel->module);
    delete panel;
}

} // namespace controlpanel
