// The STATIC class: text (left, centred, right, with or without '&' prefixes), icons and bitmaps,
// black/grey/white rectangles and frames, etched lines, and SS_NOTIFY clicks.
#include "controls.h"

#include <cstdlib>

namespace standin::user {
namespace {

struct StaticData : ControlData {
    HFONT font = nullptr;
    HICON icon = nullptr;
    HBITMAP bitmap = nullptr;
};

StaticData* DataOf(HWND h) {
    return ControlRecord<StaticData>(h);
}

UINT Type(DWORD style) {
    return style & SS_TYPEMASK;
}

// A control text "#n" names resource n, as a template's ordinal gives it.
LPCSTR ResourceName(const std::string& text, std::string& keep) {
    if (text.size() > 1 && text[0] == '#') return MAKEINTRESOURCEA(std::atoi(text.c_str() + 1));
    keep = text;
    return keep.c_str();
}

void LoadImageFromText(HWND h, Window* w, StaticData* d) {
    std::string keep;
    if (w->text.empty()) return;
    LPCSTR name = ResourceName(w->text, keep);
    UINT t = Type(w->style);
    if (t == SS_ICON) {
        d->icon = LoadIconA(w->instance, name);
        if (!d->icon) d->icon = LoadIconA(nullptr, name);
    } else if (t == SS_BITMAP) {
        d->bitmap = LoadBitmapA(w->instance, name);
    }
    if (w->style & (SS_CENTERIMAGE | SS_REALSIZEIMAGE)) return;
    int cx = 0, cy = 0;
    if (d->icon) cx = cy = GetSystemMetrics(SM_CXICON);
    if (d->bitmap) {
        BITMAP bm{};
        GetObjectA(d->bitmap, sizeof bm, &bm);
        cx = bm.bmWidth;
        cy = bm.bmHeight;
    }
    if (cx) SetWindowPos(h, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PaintStatic(HWND h, HDC dc) {
    Window* w = Get(h);
    StaticData* d = DataOf(h);
    RECT r;
    GetClientRect(h, &r);
    UINT t = Type(w->style);
    bool disabled = !w->Enabled();
    switch (t) {
    case SS_BLACKRECT:
        FillSolid(dc, r, GetSysColor(COLOR_WINDOWFRAME));
        return;
    case SS_GRAYRECT:
        FillSolid(dc, r, GetSysColor(COLOR_3DSHADOW));
        return;
    case SS_WHITERECT:
        FillSolid(dc, r, GetSysColor(COLOR_3DHILIGHT));
        return;
    case SS_BLACKFRAME:
        FrameSolid(dc, r, GetSysColor(COLOR_WINDOWFRAME));
        return;
    case SS_GRAYFRAME:
        FrameSolid(dc, r, GetSysColor(COLOR_3DSHADOW));
        return;
    case SS_WHITEFRAME:
        FrameSolid(dc, r, GetSysColor(COLOR_3DHILIGHT));
        return;
    case SS_ETCHEDHORZ:
        DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
        return;
    case SS_ETCHEDVERT:
        DrawEdge(dc, &r, EDGE_ETCHED, BF_LEFT);
        return;
    case SS_ETCHEDFRAME:
        DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
        return;
    case SS_OWNERDRAW: {
        DRAWITEMSTRUCT dis{ODT_STATIC,
                           static_cast<UINT>(w->id),
                           0,
                           ODA_DRAWENTIRE,
                           disabled ? UINT(ODS_DISABLED) : 0u,
                           h,
                           dc,
                           r,
                           0};
        SendMessageA(GetParent(h), WM_DRAWITEM, w->id, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    default:
        break;
    }
    HBRUSH b = ControlBrush(h, dc, WM_CTLCOLORSTATIC);
    if (t != SS_SIMPLE) FillRect(dc, &r, b);
    if (t == SS_ICON) {
        if (d->icon) {
            int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
            int x = (w->style & SS_CENTERIMAGE) ? (r.right - cx) / 2 : 0,
                y = (w->style & SS_CENTERIMAGE) ? (r.bottom - cy) / 2 : 0;
            DrawIconAt(dc, x, y, d->icon, cx, cy);
        }
        return;
    }
    if (t == SS_BITMAP) {
        if (!d->bitmap) return;
        BITMAP bm{};
        GetObjectA(d->bitmap, sizeof bm, &bm);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, d->bitmap);
        int x = (w->style & SS_CENTERIMAGE) ? (r.right - bm.bmWidth) / 2 : 0;
        int y = (w->style & SS_CENTERIMAGE) ? (r.bottom - bm.bmHeight) / 2 : 0;
        BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        return;
    }
    UINT fmt = t == SS_CENTER ? kTextCenter : t == SS_RIGHT ? kTextRight : kTextLeft;
    if (t == SS_SIMPLE || t == SS_LEFTNOWORDWRAP)
        fmt |= kTextSingleLine;
    else
        fmt |= kTextWordBreak;
    if (w->style & SS_NOPREFIX) fmt |= kTextNoPrefix;
    if (w->style & SS_CENTERIMAGE) fmt |= kTextVCenter | kTextSingleLine;
    HGDIOBJ oldFont = d->font ? SelectObject(dc, d->font) : nullptr;
    DrawControlText(dc, w->text, r, fmt, disabled ? GetSysColor(COLOR_GRAYTEXT) : GetTextColor(dc));
    if (oldFont) SelectObject(dc, oldFont);
}

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Get(h);
    StaticData* d = DataOf(h);
    if (!w || !d) return 0;
    switch (msg) {
    case WM_CREATE:
        LoadImageFromText(h, w, d);
        return 0;
    case WM_PAINT:
        return PaintControl(h, [&](HDC dc) { PaintStatic(h, dc); });
    case WM_ERASEBKGND:
        return 1;
    case WM_NCHITTEST:
        if (!(w->style & SS_NOTIFY)) return HTTRANSPARENT;
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (w->style & SS_NOTIFY)
            SendMessageA(GetParent(h), WM_COMMAND,
                         MAKEWPARAM(w->id, msg == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK),
                         reinterpret_cast<LPARAM>(h));
        return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(h, msg, wParam, lParam);
        UINT t = Type(w->style);
        if (t == SS_ICON || t == SS_BITMAP) LoadImageFromText(h, w, d);
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_SETFONT:
        d->font = reinterpret_cast<HFONT>(wParam);
        if (lParam) InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(d->font);
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case STM_SETICON: {
        HICON old = d->icon;
        d->icon = reinterpret_cast<HICON>(wParam);
        InvalidateRect(h, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(d->icon);
    case STM_SETIMAGE: {
        HANDLE old = wParam == IMAGE_BITMAP ? static_cast<HANDLE>(d->bitmap) : static_cast<HANDLE>(d->icon);
        if (wParam == IMAGE_BITMAP)
            d->bitmap = reinterpret_cast<HBITMAP>(lParam);
        else
            d->icon = reinterpret_cast<HICON>(lParam);
        InvalidateRect(h, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
        return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(d->bitmap)
                                      : reinterpret_cast<LRESULT>(d->icon);
    default:
        break;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

} // namespace

void RegisterStaticClass() {
    RegisterSystemClass("Static", CS_DBLCLKS | CS_PARENTDC, StaticProc, 0, nullptr, IDC_ARROW);
}

} // namespace standin::user
