// The status bar: parts with right edges (-1 to the end), a text and a drawing style per part,
// a simple mode with one text, owner-drawn parts, and its place along the bottom of the parent
// (it follows the parent's size when the parent passes WM_SIZE on).
#include "comctl.h"

#include <algorithm>

namespace standin::comctl {
namespace {

// Runs a status bar window from one StatusBar record, attached at WM_NCCREATE and freed at
// WM_NCDESTROY. StatusProc hands the SB_ range to Message, which changes the record and mostly
// just invalidates; drawing follows at WM_PAINT, where Paint asks PartRect for each rectangle and
// passes it to PaintPart. Place sets the window's own position from the parent's client area, at
// creation and on WM_SIZE, so a change that affects the height shows only after the next Place.
constexpr int kBorderX = 0, kBorderY = 2, kGap = 2, kGrip = 14;

struct Part {
    int right = -1;
    std::string text;
    UINT flags = 0;
    LPARAM data = 0; // owner-drawn parts
};

struct StatusBar {
    // Never empty: it starts with one part reaching to the end, and SB_SETPARTS refuses a count of
    // zero, so WM_CREATE can write parts[0] without a check.
    std::vector<Part> parts{Part{}};
    // Kept apart from parts, so switching simple mode on and off loses no text.
    Part simple;
    bool simpleMode = false;
    int minHeight = 0;
    HFONT font = nullptr;
};

DWORD Style(HWND h) {
    return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
}

// The font's line height plus 8 pixels, or minHeight if that is larger: a 13-pixel label gives 21.
int Height(const StatusBar* d) {
    return std::max(d->minHeight, LabelSize(d->font, "Ag").cy + 2 * kBorderY + 4);
}

void Place(HWND h, StatusBar* d) {
    DWORD style = Style(h);
    if (style & (CCS_NOPARENTALIGN | CCS_NORESIZE)) return;
    HWND parent = GetParent(h);
    if (!parent) return;
    RECT pr;
    GetClientRect(parent, &pr);
    int height = Height(d);
    // CCS_BOTTOM includes the bit of CCS_TOP, so the masked value is compared as a whole; testing
    // the top bit alone would also match a bottom bar.
    bool top = (style & CCS_BOTTOM) == CCS_TOP;
    // A size change here can bring WM_SIZE back to this control; the second pass computes the same
    // rectangle, so it settles.
    SetWindowPos(h, nullptr, 0, top ? 0 : pr.bottom - height, pr.right, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Each left edge is the previous part's right edge plus the gap: with rights 100, 200, -1, part 1
// spans 102 to 200. Outside simple mode i must be a valid part index; in simple mode it is
// ignored.
RECT PartRect(HWND h, const StatusBar* d, int i) {
    RECT client;
    GetClientRect(h, &client);
    if (d->simpleMode) return RECT{kBorderX, kBorderY, client.right, client.bottom};
    int left = kBorderX;
    for (int k = 0; k < i; ++k) {
        int r = d->parts[static_cast<size_t>(k)].right;
        left = (r < 0 ? client.right : r) + kGap;
    }
    int right = d->parts[static_cast<size_t>(i)].right;
    if (right < 0 || right > client.right) right = client.right;
    // The last part stops short of the size grip: in a client 300 wide it ends at 286 at most.
    if ((Style(h) & SBARS_SIZEGRIP) && i + 1 == static_cast<int>(d->parts.size()))
        right = std::min<int>(right, client.right - kGrip);
    // Earlier edges are not clipped to the client, so left may lie beyond right; rights 200 and -1
    // in a client 150 wide give part 1 an empty rectangle at 202 rather than a reversed one.
    return RECT{left, kBorderY, std::max(left, right), client.bottom};
}

void PaintPart(HWND h, StatusBar* d, HDC dc, const Part& p, RECT r, int id) {
    if (!(p.flags & SBT_NOBORDERS))
        DrawEdge(dc, &r, (p.flags & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
    RECT inner = r;
    InflateRect(&inner, -1, -1);
    if (p.flags & SBT_OWNERDRAW) {
        // The parent draws the inside of the part. The structure lives on this stack frame, which
        // works because SendMessageA returns only after the parent has handled it.
        DRAWITEMSTRUCT dis{
            0,     static_cast<UINT>(GetDlgCtrlID(h)), static_cast<UINT>(id), ODA_DRAWENTIRE, 0, h, dc,
            inner, static_cast<ULONG_PTR>(p.data)};
        SendMessageA(GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    // Tabs in the text centre (one) or right-align (two) what follows.
    std::string text = p.text;
    UINT align = DT_LEFT;
    // Two tabs are tested first, since text starting with two also starts with one and would end
    // up centred with a tab left over.
    if (text.rfind("\t\t", 0) == 0) {
        align = DT_RIGHT;
        text = text.substr(2);
    } else if (text.rfind('\t', 0) == 0) {
        align = DT_CENTER;
        text = text.substr(1);
    }
    inner.left += 2;
    DrawLabel(dc, d->font, text, inner, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
              GetSysColor(COLOR_BTNTEXT));
}

void Paint(HWND h, StatusBar* d, HDC dc) {
    RECT client;
    GetClientRect(h, &client);
    FillColor(dc, client, GetSysColor(COLOR_3DFACE));
    if (d->simpleMode) {
        PaintPart(h, d, dc, d->simple, PartRect(h, d, 0), SB_SIMPLEID);
    } else {
        for (size_t i = 0; i < d->parts.size(); ++i)
            PaintPart(h, d, dc, d->parts[i], PartRect(h, d, static_cast<int>(i)), static_cast<int>(i));
    }
    // Drawn last so that the grip lies over whatever the parts painted.
    if (Style(h) & SBARS_SIZEGRIP) {
        RECT grip{client.right - kGrip, client.bottom - kGrip, client.right, client.bottom};
        DrawFrameControl(dc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    }
}

// Only the low byte is the index; the bits above carry drawing flags, so 1 | SBT_POPOUT still
// finds part 1. Null means there is no such part.
Part* PartOf(StatusBar* d, WPARAM index) {
    int i = static_cast<int>(index & 0xFF);
    if (i == SB_SIMPLEID) return &d->simple;
    return i < static_cast<int>(d->parts.size()) ? &d->parts[static_cast<size_t>(i)] : nullptr;
}

LRESULT Message(HWND h, StatusBar* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case SB_SETTEXTA: {
        Part* p = PartOf(d, wParam);
        if (!p) return FALSE;
        p->flags = static_cast<UINT>(wParam) & (SBT_OWNERDRAW | SBT_NOBORDERS | SBT_POPOUT);
        p->data = lParam;
        // For an owner-drawn part lParam is the application's own value and must not be read as a
        // string; a null text becomes an empty one.
        p->text = (p->flags & SBT_OWNERDRAW) || !lParam ? std::string()
                                                        : std::string(reinterpret_cast<const char*>(lParam));
        InvalidateRect(h, nullptr, FALSE);
        return TRUE;
    }
    case SB_GETTEXTA:
    case SB_GETTEXTLENGTHA: {
        Part* p = PartOf(d, wParam);
        if (!p) return 0;
        if (p->flags & SBT_OWNERDRAW) return p->data;
        // The message carries no buffer size, so the caller must have room for the whole text and
        // its terminating zero.
        if (msg == SB_GETTEXTA && lParam)
            std::copy(p->text.c_str(), p->text.c_str() + p->text.size() + 1, reinterpret_cast<char*>(lParam));
        return MAKELONG(static_cast<WORD>(p->text.size()), static_cast<WORD>(p->flags));
    }
    case SB_SETPARTS: {
        auto* rights = reinterpret_cast<const int*>(lParam);
        if (!rights || wParam == 0 || wParam > 256) return FALSE;
        // Surviving parts keep their text and flags, and added ones start empty.
        d->parts.resize(wParam);
        for (size_t i = 0; i < wParam; ++i)
            d->parts[i].right = rights[i];
        InvalidateRect(h, nullptr, FALSE);
        return TRUE;
    }
    case SB_GETPARTS: {
        auto* out = reinterpret_cast<int*>(lParam);
        // A null array skips the copy, so the call then only reports the number of parts.
        for (size_t i = 0; out && i < std::min<size_t>(wParam, d->parts.size()); ++i)
            out[i] = d->parts[i].right;
        return static_cast<LRESULT>(d->parts.size());
    }
    case SB_GETBORDERS: {
        auto* out = reinterpret_cast<int*>(lParam);
        if (!out) return FALSE;
        out[0] = kBorderX;
        out[1] = kBorderY;
        out[2] = kGap;
        return TRUE;
    }
    case SB_SETMINHEIGHT:
        d->minHeight = static_cast<int>(wParam);
        return 0;
    case SB_SIMPLE:
        d->simpleMode = wParam != 0;
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case SB_GETRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || (!d->simpleMode && wParam >= d->parts.size())) return FALSE;
        *r = PartRect(h, d, static_cast<int>(wParam));
        return TRUE;
    }
    default:
        return 0;
    }
}

LRESULT CALLBACK StatusProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) AttachData<StatusBar>(h);
    StatusBar* d = DataOf<StatusBar>(h);
    if (!d) return DefWindowProcA(h, msg, wParam, lParam);
    if (msg >= SB_SETTEXTA && msg <= SB_GETRECT) return Message(h, d, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        // The window's creation text becomes the text of part 0.
        if (cs && cs->lpszName) d->parts[0].text = cs->lpszName;
        Place(h, d);
        return 0;
    }
    case WM_NCDESTROY:
        FreeData<StatusBar>(h);
        return 0;
    case WM_SIZE:
        // The parent's WM_SIZE passed on: keep to its bottom edge.
        Place(h, d);
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_SETTEXT:
        // Index 0 with no flags: part 0 takes the text with the normal sunken border.
        // DefWindowProcA then stores it as the window text too.
        Message(h, d, SB_SETTEXTA, 0, lParam);
        return DefWindowProcA(h, msg, wParam, lParam);
    case WM_SETFONT:
        d->font = reinterpret_cast<HFONT>(wParam);
        if (lParam) InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(d->font);
    case WM_PAINT:
        return PaintControl(h, [&](HDC dc) { Paint(h, d, dc); });
    case WM_ERASEBKGND:
        // Paint fills the whole client area, so erasing first would only add flicker.
        return 1;
    default:
        break;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

} // namespace

void RegisterStatusBar() {
    RegisterControl(STATUSCLASSNAMEA, StatusProc);
}

} // namespace standin::comctl

HWND CreateStatusWindowA(LONG style, LPCSTR lpszText, HWND hwndParent, UINT wID) {
    // The zero size is replaced by Place during WM_CREATE. The style is passed unchanged, so the
    // caller supplies WS_CHILD; the id travels in the menu argument, as for any child window.
    return CreateWindowExA(0, STATUSCLASSNAMEA, lpszText, static_cast<DWORD>(style), 0, 0, 0, 0, hwndParent,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(wID)), nullptr, nullptr);
}
