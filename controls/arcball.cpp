#include "arcball.h"

#include "ctlclass.h"
#include "ctledit.h"
#include "loadstr.h"
#include "look3d.h"
#include "numbox.h"
#include "rdlutils.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr UINT kGlyphBitmap = 20624;
constexpr UINT kCursorDrag = 20529, kCursorIdle = 20530;
constexpr UnitCode kBoxUnit = 22;
constexpr double kPi = 3.14159265358979323846;

// Shared by every arcball of the process, counted by construction and destruction.
struct ArcballGdi {
    int users = 0;
    HBRUSH face = nullptr, shadow = nullptr, highlight = nullptr;
    Look3dCache cache = 0;

    void MakeBrushes() {
        DeleteBrushes();
        face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        shadow = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
        highlight = CreateSolidBrush(GetSysColor(COLOR_BTNHIGHLIGHT));
    }
    void DeleteBrushes() {
        for (HBRUSH* b : {&face, &shadow, &highlight}) {
            if (*b) DeleteObject(*b);
            *b = nullptr;
        }
    }
} g_gdi;

void AcquireGdi() {
    if (g_gdi.users++ > 0) return;
    g_gdi.MakeBrushes();
    g_gdi.cache = Look3dInit(LibResourceModule);
    if (g_gdi.cache) Look3dLoadBitmap(g_gdi.cache, kGlyphBitmap);
}

void ReleaseGdi() {
    if (g_gdi.users <= 0 || --g_gdi.users > 0) return;
    g_gdi.DeleteBrushes();
    if (g_gdi.cache) {
        Look3dFreeBitmap(g_gdi.cache, kGlyphBitmap);
        Look3dTerm(g_gdi.cache);
    }
    g_gdi.cache = 0;
}

void SetLibCursor(UINT id) {
    SetCursor(LoadCursorA(LibResourceModule, MAKEINTRESOURCEA(id)));
}

} // namespace

// --- CArcball -----------------------------------------------------------------------------------

CArcball::CArcball() {
    AcquireGdi();
}

CArcball::~CArcball() {
    if (m_dragDc) {
        m_surface.End();
        ::ReleaseDC(m_hWnd, m_dragDc);
        m_dragDc = nullptr;
    }
    ReleaseGdi();
}

COLORREF CArcball::GetArcColor(int) {
    return RGB(255, 255, 0);
}

void CArcball::Notify(WORD code) {
    CtlNotifyParent(m_hWnd, code);
}

void CArcball::DrawBall() {
    HDC dc = m_surface.Dc();
    if (!dc) return;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    FillRect(dc, &client, g_gdi.face);
    int r = ArcballRadius(client.right, client.bottom);
    int x0 = client.right / 2 - r - 2, y0 = client.bottom / 2 - r - 2, size = 2 * r + 2;
    const struct {
        HBRUSH brush;
        int offset;
    } layers[] = {{g_gdi.highlight, 0}, {g_gdi.shadow, 4}, {g_gdi.face, 2}};
    for (const auto& layer : layers) {
        SelectObject(dc, layer.brush);
        Ellipse(dc, x0 + layer.offset, y0 + layer.offset, x0 + layer.offset + size, y0 + layer.offset + size);
    }
    DrawContent(m_surface, m_view);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

void CArcball::DrawArc(HDC dc, const BallMapping& mapping, Vector3D start, const Vector3D& axis,
                       double angle) {
    if (angle == 0) return;
    int n = std::min(64, static_cast<int>(std::trunc(std::fabs(angle) * 32 / kPi + 1)));
    double s = std::sin(angle / n);
    Quaternion q = {s * axis.x, s * axis.y, s * axis.z, std::cos(angle / n)};
    POINT points[65];
    for (int i = 0; i <= n; ++i) {
        int x, y;
        mapping.ToClient(start, &x, &y);
        points[i] = {x, y};
        start = StepVector(q, start);
    }
    Polyline(dc, points, n + 1);
}

void CArcball::DrawConstraintCircle(HDC dc, const Vector3D& axis) {
    double s = std::sqrt(std::max(0.0, 1 - axis.z * axis.z));
    if (s > 0) {
        Vector3D start = {-axis.x * axis.z / s, -axis.y * axis.z / s, s};
        DrawArc(dc, m_view, start, axis, kPi / 2);
        DrawArc(dc, m_view, start, axis, -kPi / 2);
    } else {
        DrawArc(dc, m_view, {1, 0, 0}, axis, 2 * kPi);
    }
}

void CArcball::RedrawDrag() {
    DrawBall();
    HDC dc = m_surface.Dc();
    if (!dc) return;
    COLORREF c = GetArcColor(-1);
    HPEN thick = CreatePen(PS_SOLID, 2, c);
    HPEN thin = CreatePen(PS_SOLID, 0, RGB(GetRValue(c) / 2, GetGValue(c) / 2, GetBValue(c) / 2));
    HGDIOBJ oldPen = SelectObject(dc, thin);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    if (m_drag.snapped) DrawConstraintCircle(dc, ArcAxis(m_drag.axis));
    SelectObject(dc, thick);
    Vector3D axis = {m_drag.rotation.x, m_drag.rotation.y, m_drag.rotation.z};
    double angle = QuatAngle(m_drag.rotation) / 2;
    if (Normalize(axis))
        DrawArc(dc, m_view, m_drag.from, axis, angle);
    else
        DrawArc(dc, m_view, m_drag.from, ArcAxis(m_drag.axis), angle);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    m_surface.Blit();
    DeleteObject(thick);
    DeleteObject(thin);
}

void CArcball::KeyDuringDrag(bool control) {
    POINT p;
    ::GetCursorPos(&p);
    ::ScreenToClient(m_hWnd, &p);
    m_drag.Update(m_view, control, p.x, p.y);
    OnDrag(m_drag.rotation);
    RedrawDrag();
    Notify(kArcballDragChanged);
}

LRESULT CArcball::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
    switch (message) {
    case WM_SIZE: {
        int r = ArcballRadius(LOWORD(lParam), HIWORD(lParam));
        m_view = {double(r), -double(r), LOWORD(lParam) / 2, HIWORD(lParam) / 2};
        break;
    }
    case WM_PAINT: {
        g_gdi.MakeBrushes();
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        if (m_surface.Begin(dc, client)) {
            DrawBall();
            m_surface.Blit();
        }
        m_surface.End();
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_ENABLE:
        m_bEnabled = static_cast<BOOL>(wParam);
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        break;
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wParam) != m_hWnd) break;
        SetLibCursor(kCursorIdle);
        return 1;
    case WM_LBUTTONDOWN: {
        HDC dc = ::GetDC(m_hWnd);
        g_gdi.MakeBrushes();
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        if (!m_surface.Begin(dc, client)) {
            ::ReleaseDC(m_hWnd, dc);
            break;
        }
        m_dragDc = dc;
        ::SetCapture(m_hWnd);
        SetLibCursor(kCursorDrag);
        m_bDragging = TRUE;
        bool control = (wParam & MK_CONTROL) != 0;
        m_drag.PickStart(m_view, control, x, y);
        m_drag.Update(m_view, control, x, y);
        OnBeginDrag(m_drag.from);
        RedrawDrag();
        Notify(kArcballDragStarted);
        break;
    }
    case WM_MOUSEMOVE:
        if (!m_bDragging) break;
        m_drag.Update(m_view, (wParam & MK_CONTROL) != 0, x, y);
        OnDrag(m_drag.rotation);
        RedrawDrag();
        Notify(kArcballDragChanged);
        break;
    case WM_LBUTTONUP:
        if (!m_bDragging) break;
        m_drag.Update(m_view, (wParam & MK_CONTROL) != 0, x, y);
        m_bDragging = FALSE;
        OnEndDrag(m_drag.to, m_drag.rotation);
        DrawBall();
        m_surface.Blit();
        m_surface.End();
        ::ReleaseDC(m_hWnd, m_dragDc);
        m_dragDc = nullptr;
        SetLibCursor(kCursorIdle);
        ::ReleaseCapture();
        Notify(kArcballDragEnded);
        break;
    case WM_KEYDOWN:
        if (wParam == VK_CONTROL && m_bDragging && !(lParam & 0x40000000)) KeyDuringDrag(true);
        break;
    case WM_KEYUP:
        if (wParam == VK_CONTROL && m_bDragging) KeyDuringDrag(false);
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// --- TabButton ----------------------------------------------------------------------------------

LRESULT TabButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETDLGCODE) return CButton::WindowProc(message, wParam, lParam) | DLGC_WANTTAB;
    if (message == WM_KEYDOWN && wParam == VK_TAB)
        ::SendMessageA(::GetParent(m_hWnd), WM_NEXTDLGCTL, ::GetKeyState(VK_SHIFT) < 0 ? 1 : 0, 0);
    return CButton::WindowProc(message, wParam, lParam);
}

// --- CArcballRTN --------------------------------------------------------------------------------

CArcballRTN::CArcballRTN()
    : m_lights(RGB(96, 96, 96), RGB(160, 160, 160),
               {-0.5773502691896258, 0.5773502691896258, 0.5773502691896258}) {
    ResetBody();
}

CArcballRTN::~CArcballRTN() {
    if (m_registeredNumbox) NumboxUnregisterClass();
}

void CArcballRTN::ResetBody() {
    m_qOrientation = {};
    m_body.Build(0.375);
    m_body.Light(m_lights);
}

void CArcballRTN::ApplyRotation(const Quaternion& q) {
    m_qOrientation = QuatMultiply(q, m_qOrientation);
    m_body.Rotate(q);
    m_body.Light(m_lights);
    Notify(ARBN_ROTATED);
}

void CArcballRTN::UpdateAxisBoxes() {
    if (!m_bNumeric) return;
    double sign = m_qOrientation.w < 0 ? -1 : 1;
    const double v[3] = {m_qOrientation.x, m_qOrientation.y, m_qOrientation.z};
    m_settingBoxes = true;
    for (int i = 0; i < 3; ++i) {
        m_lastValues[i] = std::round(sign * v[i] * 100);
        Box(i)->SetValueInUnit(m_lastValues[i], kBoxUnit);
    }
    m_settingBoxes = false;
}

void CArcballRTN::OnAxisBoxChange() {
    if (!m_bNumeric || m_settingBoxes) return;
    double x = m_pBoxX->GetValueInUnit(kBoxUnit) * 0.01, y = m_pBoxY->GetValueInUnit(kBoxUnit) * 0.01,
           z = m_pBoxZ->GetValueInUnit(kBoxUnit) * 0.01;
    double l = x * x + y * y + z * z;
    if (l > 1) {
        // Outside the unit ball: no orientation has these values.
        m_settingBoxes = true;
        for (int i = 0; i < 3; ++i)
            Box(i)->SetValueInUnit(m_lastValues[i], kBoxUnit);
        m_settingBoxes = false;
        return;
    }
    m_lastValues[0] = x * 100;
    m_lastValues[1] = y * 100;
    m_lastValues[2] = z * 100;
    ResetBody();
    ApplyRotation({x, y, z, std::sqrt(1 - l)});
}

void CArcballRTN::CreateNumericControls() {
    if (m_bNumeric) return;
    if (!m_registeredNumbox) m_registeredNumbox = NumboxRegisterClass() != 0;
    LONG units = ::GetDialogBaseUnits();
    int bu = LOWORD(units), bv = HIWORD(units);
    const UINT labelStrings[4] = {20978, 20975, 20976, 20977};
    RECT none = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        m_labels[i].Create(LoadStr(labelStrings[i]), WS_CHILD, none, this);
    const int ids[3] = {kArcballBoxX, kArcballBoxY, kArcballBoxZ};
    WNumbox** boxes[3] = {&m_pBoxX, &m_pBoxY, &m_pBoxZ};
    for (int i = 0; i < 3; ++i) {
        HWND w = ::CreateWindowExA(0, "JRX60_Numbox", "", WS_CHILD | WS_TABSTOP, 0, 0, bu * 25 / 4,
                                   bv * 11 / 8, m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(ids[i])),
                                   LibResourceModule, nullptr);
        *boxes[i] = w ? dynamic_cast<WNumbox*>(CWnd::FromHandlePermanent(w)) : nullptr;
        if (!*boxes[i]) return;
        (*boxes[i])->AttachControls(nullptr, 0x200, 0, 0, 0, nullptr);
        (*boxes[i])->SetUnitsRange(-100, 100, 0, nullptr, kBoxUnit, 0, 1, -1);
    }
    DlgApplyFont(m_hWnd, 0, TRUE);
    m_bNumeric = TRUE;
    UpdateAxisBoxes();
}

void CArcballRTN::LayoutNumericControls() {
    LONG units = ::GetDialogBaseUnits();
    int bu = LOWORD(units), bv = HIWORD(units);
    const int k = ::GetSystemMetrics(SM_DBCSENABLED) ? 12 : 0;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    m_labels[0].MoveWindow(bu * 6 / 4, 0, client.right, bv * 9 / 8);
    const int labelTops[3] = {bv * 13 / 8, bv * 34 / 8 - k, bv * 55 / 8 - 2 * k};
    const int boxTops[3] = {bv * 11 / 8, bv * 4 - k, bv * 53 / 8 - 2 * k};
    for (int i = 0; i < 3; ++i) {
        m_labels[i + 1].MoveWindow(bu * 6 / 4, labelTops[i], bu * 17 / 4, bv * 9 / 8);
        RECT r;
        ::GetWindowRect(Box(i)->m_hWnd, &r);
        Box(i)->MoveWindow(bu * 6 / 4 + bu * 18 / 4, boxTops[i], r.right - r.left, r.bottom - r.top);
    }
}

void CArcballRTN::ShowNumericControls(bool show) {
    if (!m_bNumeric) return;
    int how = show ? SW_SHOW : SW_HIDE;
    for (CStatic& label : m_labels)
        label.ShowWindow(how);
    for (int i = 0; i < 3; ++i)
        Box(i)->ShowWindow(how);
}

void CArcballRTN::RedrawNow() {
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

LRESULT CArcballRTN::PanelNextDlgCtl(WPARAM previous, LPARAM lParam) {
    if (lParam) {
        ::SetFocus(reinterpret_cast<HWND>(previous));
        return 0;
    }
    HWND focus = ::GetFocus();
    HWND c = focus;
    while (c && ::GetParent(c) != m_hWnd)
        c = ::GetParent(c);
    HWND parent = ::GetParent(m_hWnd);
    if (c) {
        HWND first = ::GetWindow(m_hWnd, GW_CHILD);
        HWND last = ::GetNextDlgTabItem(m_hWnd, first, TRUE);
        HWND n = ::GetNextDlgTabItem(m_hWnd, c, previous ? TRUE : FALSE);
        bool wraps = previous ? n == last : c == last;
        if (!wraps && n) {
            ::SetFocus(n);
            return 0;
        }
    }
    return parent ? ::SendMessageA(parent, WM_NEXTDLGCTL, previous, lParam) : 0;
}

void CArcballRTN::OnBeginDrag(const Vector3D&) {
    m_qSaved = m_qOrientation;
    m_savedBody = m_body;
}

void CArcballRTN::OnDrag(const Quaternion& rotation) {
    m_body = m_savedBody;
    m_body.Rotate(rotation);
    m_body.Light(m_lights);
}

void CArcballRTN::OnEndDrag(const Vector3D&, const Quaternion& rotation) {
    m_qOrientation = m_qSaved;
    m_body = m_savedBody;
    ApplyRotation(rotation);
    UpdateAxisBoxes();
}

void CArcballRTN::DrawContent(OffscreenSurface& surface, const BallMapping& mapping) {
    m_body.Draw(surface.Dc(), mapping);
}

LRESULT CArcballRTN::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    bool ballView = m_nView == 0;
    switch (message) {
    case WM_CREATE: {
        LRESULT made = CArcball::WindowProc(message, wParam, lParam);
        if (made == -1) return -1;
        RECT none = {0, 0, 0, 0};
        m_btnReset.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, none, this,
                          kArcballResetButton);
        if (GetStyle() & 1) {
            CreateNumericControls();
            m_btnView.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, none, this,
                             kArcballViewButton);
        }
        return made;
    }
    case WM_SIZE: {
        LRESULT r = CArcball::WindowProc(message, wParam, lParam);
        int cx = LOWORD(lParam), cy = HIWORD(lParam);
        int cw = 0, ch = 0;
        DlgGetCharSize(&cw, &ch);
        if (m_btnReset.m_hWnd) m_btnReset.MoveWindow(cw / 2, cy - 11 * ch / 8 - ch / 4, 3 * cw, 11 * ch / 8);
        if (m_bNumeric && m_btnView.m_hWnd) {
            m_btnView.MoveWindow(cx - 3 * cw - cw / 2, cy - 11 * ch / 8 - ch / 4, 3 * cw, 11 * ch / 8);
            LayoutNumericControls();
        }
        return r;
    }
    case WM_PAINT:
        if (ballView) {
            LRESULT r = CArcball::WindowProc(message, wParam, lParam);
            if (m_btnReset.m_hWnd) m_btnReset.Invalidate(TRUE);
            if (m_btnView.m_hWnd) m_btnView.Invalidate(TRUE);
            return r;
        } else {
            g_gdi.MakeBrushes();
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(m_hWnd, &ps);
            RECT client;
            ::GetClientRect(m_hWnd, &client);
            FillRect(dc, &client, g_gdi.face);
            ::EndPaint(m_hWnd, &ps);
            if (m_btnView.m_hWnd) m_btnView.Invalidate(TRUE);
            return 0;
        }
    case WM_ERASEBKGND:
    case WM_LBUTTONDOWN:
    case WM_SETCURSOR:
        if (ballView) return CArcball::WindowProc(message, wParam, lParam);
        return Default();
    case WM_ENABLE: {
        bool enabled = wParam != 0;
        if (enabled)
            m_body.SetColours(RGB(255, 0, 0), RGB(0, 0, 255));
        else
            m_body.SetColours(GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        m_body.Light(m_lights);
        LRESULT r = CArcball::WindowProc(message, wParam, lParam);
        m_btnReset.EnableWindow(enabled);
        if (m_bNumeric) {
            m_btnView.EnableWindow(enabled);
            for (CStatic& label : m_labels)
                label.EnableWindow(enabled);
            for (int i = 0; i < 3; ++i)
                Box(i)->EnableWindow(enabled);
        }
        return r;
    }
    case WM_CTLCOLORSTATIC:
        ::SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(g_gdi.face);
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (wParam != kArcballViewButton && wParam != kArcballResetButton) break;
        UINT style = (m_bEnabled ? 16 : 20) + ((item->itemState & ODS_SELECTED) ? 2 : 0);
        Look3dDrawBitmapButton(g_gdi.cache, item->hDC, &item->rcItem, kGlyphBitmap,
                               wParam == kArcballViewButton ? 12 : 0, 0, 12, 12, style);
        return TRUE;
    }
    case WM_SETFOCUS: {
        HWND first = ::GetNextDlgTabItem(m_hWnd, nullptr, FALSE);
        if (::GetKeyState(VK_SHIFT) < 0) first = ::GetNextDlgTabItem(m_hWnd, nullptr, TRUE);
        if (first) ::SetFocus(first);
        return 0;
    }
    case WM_NEXTDLGCTL:
        return PanelNextDlgCtl(wParam, lParam);
    case WM_HELP:
    case WM_CONTEXTMENU: {
        HWND parent = ::GetParent(m_hWnd);
        return parent ? ::SendMessageA(parent, message, wParam, lParam) : 0;
    }
    case WM_COMMAND: {
        WORD id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == 9) {
            HWND parent = ::GetParent(m_hWnd);
            return parent ? ::SendMessageA(parent, WM_COMMAND, 9, 0) : 0;
        }
        if (id == kArcballResetButton && code == BN_CLICKED) {
            ResetBody();
            UpdateAxisBoxes();
            Notify(ARBN_ROTATED);
            RedrawNow();
            return 0;
        }
        if (id == kArcballViewButton && code == BN_CLICKED) {
            if (m_nView == 1) {
                ShowNumericControls(false);
                m_nView = 0;
                m_btnReset.ShowWindow(SW_SHOW);
            } else {
                m_btnReset.ShowWindow(SW_HIDE);
                m_nView = 1;
                ShowNumericControls(true);
            }
            RedrawNow();
            return 0;
        }
        if ((id == kArcballBoxX || id == kArcballBoxY || id == kArcballBoxZ) &&
            (code == kNbxCommitted || code == kNbxStepped || code == kNbxTextChanged)) {
            OnAxisBoxChange();
            return 0;
        }
        break;
    }
    case ARBM_ORIENTATION: {
        auto* q = reinterpret_cast<Quaternion*>(lParam);
        if (wParam == 10) {
            ResetBody();
            UpdateAxisBoxes();
            return 1;
        }
        if (wParam == 11 && q) {
            ResetBody();
            ApplyRotation(*q);
            UpdateAxisBoxes();
            return 1;
        }
        if (wParam == 12 && q) {
            *q = m_qOrientation;
            return 1;
        }
        return 0;
    }
    default:
        break;
    }
    return CArcball::WindowProc(message, wParam, lParam);
}

// The first message of a window of the class makes its panel; the class library runs the window
// from then on, and this procedure only does the default processing behind it.
LRESULT CALLBACK ArcballClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (CWnd::FromHandlePermanent(hwnd)) return ::DefWindowProcA(hwnd, msg, wParam, lParam);
    auto* panel = new CArcballRTN;
    panel->SubclassWindow(hwnd);
    return AfxWndProc(hwnd, msg, wParam, lParam);
}
