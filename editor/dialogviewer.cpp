// The tool dialog base and the Custom Rotate dialog.
#include "dialogviewer.h"

#include "config.h"
#include "imageview.h"
#include "numbox.h"
#include "resource.h"

#include "classlib/app.h"

#include <cmath>
#include <cstring>

namespace {

// The rotation unit list of the application: the box shows degrees (unit 16) only.
constexpr UnitCode kRotationUnits[] = {6, 3, 1, 5, 9, 12, -1};
constexpr UnitCode kUnitDegrees = 16;

// Goes through the application's virtual DoWaitCursor, so CEditorApp's animated cursor and key
// poll run here as well. A call with 1 must be matched by one with -1. Without an application
// object nothing happens.
void WaitCursor(int code) {
    if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(code);
}

} // namespace

// FromHandlePermanent finds only a C++ object already attached to the window and makes no
// temporary one. A missing control, an unattached one or one of another class all give null, so
// callers test the result.
WNumbox* DialogNumbox(CWnd* dialog, int id) {
    HWND w = ::GetDlgItem(dialog->m_hWnd, id);
    return w ? dynamic_cast<WNumbox*>(CWnd::FromHandlePermanent(w)) : nullptr;
}

// The path is emptied first so that strlen finds a terminator even if no folder is written.
// strncat adds its terminator beyond the given count, hence 259: a 20-character folder leaves room
// for 239 more characters, and a longer name is cut. No separator is put between folder and name.
void BuildHelpPath(char path[260]) {
    path[0] = 0;
    ConfigGetProgramsDir(path, 260);
    CString name;
    name.LoadString(IDS_HELP_FILE);
    size_t used = std::strlen(path);
    std::strncat(path, name, 259 - used);
}

// OnCommandHelp answers 1, which in MFC marks the help request as handled, so it is not passed on
// to the parent windows.
BEGIN_MESSAGE_MAP(CCustomRotate, CDialogViewer)
ON_WM_DESTROY()
ON_WM_DRAWITEM()
ON_BN_CLICKED(kIdcRotateCounterClockwise, &CCustomRotate::OnCounterClockwise)
ON_BN_CLICKED(kIdcRotateClockwise, &CCustomRotate::OnClockwise)
ON_BN_CLICKED(kIdcRotateApply, &CCustomRotate::OnApply)
ON_BN_CLICKED(IDHELP, &CCustomRotate::OnHelp)
ON_WM_HELPINFO()
ON_WM_CONTEXTMENU()
ON_MESSAGE(WM_COMMANDHELP, &CCustomRotate::OnCommandHelp)
END_MESSAGE_MAP()

CCustomRotate::CCustomRotate(CImageView* view, CWnd* parent)
    : CDialogViewer(kDlgCustomRotate, parent), m_view(view) {}

BOOL CCustomRotate::OnInitDialog() {
    CDialogViewer::OnInitDialog();
    BuildHelpPath(m_helpPath);
    // The context-help button: the dialog's object is attached only after WM_CREATE.
    ModifyStyleEx(0, WS_EX_CONTEXTHELP);
    // Released in OnDestroy. The drawing code tests the handle, so without it the dialog still
    // works and shows plain grey pictures.
    m_bitmaps = Look3dInit(AfxGetInstanceHandle());
    if (m_bitmaps) {
        Look3dLoadBitmap(m_bitmaps, kIdcRotatePictureRight);
        Look3dLoadBitmap(m_bitmaps, kIdcRotatePictureLeft);
    }
    m_direction = 1;
    m_angle = 0;
    CheckDlgButton(kIdcRotateCounterClockwise, 1);
    CheckDlgButton(kIdcRotateClockwise, 0);
    // Without the box the dialog still opens, and ReadControls then falls back on m_angle.
    if (WNumbox* box = DialogNumbox(this, kIdcRotateAngle)) {
        box->AttachControls(this, kNbxNoUnitMenu, 0, 0, 0, nullptr);
        box->SetUnitsRange(0.0, 360.0, m_angle, kRotationUnits, kUnitDegrees, 0.0, 1.0, kUnitDegrees);
    }
    return TRUE;
}

// Copies the controls into m_angle and m_direction. It only ever raises m_changed; OnApply and
// OnCancel clear it. The fraction is cut towards zero, so 12.7 is stored as 12.
void CCustomRotate::ReadControls() {
    WNumbox* box = DialogNumbox(this, kIdcRotateAngle);
    double value = box ? box->GetValueInUnit(-1) : m_angle;
    int direction = IsDlgButtonChecked(kIdcRotateCounterClockwise) ? 1 : 0;
    if (value != m_angle || direction != m_direction) m_changed = 1;
    m_angle = static_cast<int>(std::trunc(value));
    m_direction = direction;
}

// Counter-clockwise counts as positive. The signed sum is kept for OnCancel: 30 counter-clockwise
// and then 45 clockwise leave m_appliedTotal at -15.
void CCustomRotate::OnApply() {
    WaitCursor(1);
    if (m_view) {
        ReadControls();
        int a = m_direction ? m_angle : -m_angle;
        m_appliedTotal += a;
        m_view->RotateBy(a);
        m_changed = 0;
        m_applied = 1;
    }
    WaitCursor(-1);
}

void CCustomRotate::OnOK() {
    if (m_view) {
        ReadControls();
        if (m_changed) OnApply();
    }
    CDialogViewer::OnOK();
}

// One opposite turn undoes every Apply: a total of -15 is taken back by RotateBy(15). m_applied
// keeps the view untouched when nothing was applied.
void CCustomRotate::OnCancel() {
    WaitCursor(1);
    if (m_view && m_applied) {
        m_view->RotateBy(-m_appliedTotal);
        m_changed = 0;
    }
    WaitCursor(-1);
    CDialogViewer::OnCancel();
}

void CCustomRotate::OnCounterClockwise() {
    m_direction = 1;
    CheckDlgButton(kIdcRotateCounterClockwise, 1);
    CheckDlgButton(kIdcRotateClockwise, 0);
}

void CCustomRotate::OnClockwise() {
    m_direction = 0;
    CheckDlgButton(kIdcRotateCounterClockwise, 0);
    CheckDlgButton(kIdcRotateClockwise, 1);
}

void CCustomRotate::OnDestroy() {
    CDialogViewer::OnDestroy();
    if (m_bitmaps) Look3dTerm(m_bitmaps);
    // Cleared so that a later OnDrawItem does not use the released bitmaps.
    m_bitmaps = {};
}

void CCustomRotate::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
    HDC dc = item->hDC;
    // RestoreDC puts back the brush and pen that were selected before, so the base class gets the
    // DC as it came.
    int saved = ::SaveDC(dc);
    ::SelectObject(dc, ::GetStockObject(LTGRAY_BRUSH));
    ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    const RECT& r = item->rcItem;
    // A null pen leaves the right and bottom edges out: one pixel more covers them.
    ::Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
    if ((id == kIdcRotatePictureLeft || id == kIdcRotatePictureRight) && m_bitmaps)
        Look3dDrawBitmap(m_bitmaps, dc, &r, static_cast<UINT>(id), nullptr, SRCCOPY, FALSE);
    ::RestoreDC(dc, saved);
    CDialogViewer::OnDrawItem(id, item);
}

BOOL CCustomRotate::OnHelpInfo(HELPINFO* info) {
    HelpOnHelpMessage(AfxGetResourceHandle(), m_helpPath, 0, info, kDlgCustomRotate);
    return TRUE;
}

// The point is packed as WM_CONTEXTMENU carries it, x in the low word and y in the high word.
void CCustomRotate::OnContextMenu(CWnd* wnd, CPoint point) {
    HelpOnContextMenu(AfxGetResourceHandle(), m_helpPath, wnd ? wnd->m_hWnd : nullptr,
                      MAKELPARAM(point.x, point.y), kDlgCustomRotate);
}

void CCustomRotate::OnHelp() {
    ::WinHelpA(m_hWnd, m_helpPath, HELP_CONTEXT, kHelpCustomRotate);
}
