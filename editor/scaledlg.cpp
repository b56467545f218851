// The Scale dialog: absolute and proportional sizes kept in step, the aspect kept on request,
// Apply through the caller's callback and Cancel back to the start size.
#include "scaledlg.h"

#include "config.h"
#include "dialogviewer.h"
#include "numbox.h"

#include "classlib/app.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps four number boxes, a width and a height each as a size and as a percentage, consistent
// with one another and passes the result to a callback. RunModal loads the members, OnInitDialog
// takes them as the start size and sets the boxes' ranges, and each finished edit goes through
// OnCommand to ValueChanged, which reads the boxes, recomputes the dependent values and writes
// them back. Percentages are relative to the start size, not to the last applied one. OnApply
// calls the callback while the dialog stays open, and m_applied tells OnCancel whether that has to
// be undone.
constexpr UnitCode kScaleUnits[] = {6, 3, 1, 5, 9, 12, -1};
// Given to the percentage boxes where the size boxes get m_unit.
constexpr UnitCode kUnitNone = 16;

bool IsValueBox(int id) {
    return id == kIdcScaleWidth || id == kIdcScaleHeight || id == kIdcScaleWidthPercent ||
           id == kIdcScaleHeightPercent;
}

} // namespace

BEGIN_MESSAGE_MAP(CScaleDlg, CDialog)
ON_BN_CLICKED(kIdcScaleAbsolute, &CScaleDlg::OnMode)
ON_BN_CLICKED(kIdcScaleProportional, &CScaleDlg::OnMode)
ON_BN_CLICKED(kIdcScaleApply, &CScaleDlg::OnApply)
ON_BN_CLICKED(kIdcScaleKeepAspect, &CScaleDlg::OnKeepAspect)
ON_BN_CLICKED(IDHELP, &CScaleDlg::OnHelp)
ON_WM_HELPINFO()
ON_WM_CONTEXTMENU()
ON_MESSAGE(WM_COMMANDHELP, &CScaleDlg::OnCommandHelp)
END_MESSAGE_MAP()

CScaleDlg::CScaleDlg(const char* caption, ScaleApplyProc apply, void* user, CWnd* parent)
    : CScaleDlg(kDlgScale, caption, apply, user, parent) {}

// Without an apply procedure the dialog still works, but OnInitDialog hides the Apply button.
CScaleDlg::CScaleDlg(UINT templateId, const char* caption, ScaleApplyProc apply, void* user, CWnd* parent)
    : CDialog(templateId, parent), m_apply(apply), m_user(user), m_caption(caption) {}

void CScaleDlg::CallApply(double width, double height) {
    if (m_apply) m_apply(m_user, width, height);
}

// Signs are dropped on the way in and out, so a width of -4 is edited and returned as 4. Both
// values are written back whichever button ended the dialog; the result tells how it ended.
INT_PTR CScaleDlg::RunModal(double* width, double* height, UnitCode unit) {
    m_width = std::fabs(*width);
    m_height = std::fabs(*height);
    m_unit = unit;
    INT_PTR result = DoModal();
    *width = std::fabs(m_width);
    *height = std::fabs(m_height);
    // Returns the foreground to the window that had it when the dialog opened, if that window
    // still exists.
    if (m_previousForeground && ::IsWindow(m_previousForeground)) ::SetForegroundWindow(m_previousForeground);
    return result;
}

BOOL CScaleDlg::OnInitDialog() {
    // The base class triggers a data exchange here. On a first run m_initialised is still 0, so
    // DoDataExchange does not write to boxes that have no range yet.
    CDialog::OnInitDialog();
    BuildHelpPath(m_helpPath);
    ModifyStyleEx(0, WS_EX_CONTEXTHELP);
    // The reference for all percentages and the aspect, and the size that Cancel restores.
    m_startWidth = m_width;
    m_startHeight = m_height;
    m_keepAspect = 0;
    m_proportional = 0;
    m_widthPercent = m_heightPercent = 100.0;
    m_lastEdited = kEditedWidth;
    SetWindowText(m_caption);

    WNumbox* width = DialogNumbox(this, kIdcScaleWidth);
    WNumbox* height = DialogNumbox(this, kIdcScaleHeight);
    WNumbox* widthPercent = DialogNumbox(this, kIdcScaleWidthPercent);
    WNumbox* heightPercent = DialogNumbox(this, kIdcScaleHeightPercent);
    if (width) {
        width->AttachControls(this, kNbxLongUnitName, 0, kIdcScaleWidthUnit, 0, nullptr);
        width->SetUnitsRange(m_sizeMinimum, m_sizeMaximum, m_width, kScaleUnits, m_unit, 0, 1.0, m_unit);
        // A negative format leaves the box with the format of its unit.
        if (m_sizeFormat >= 0) width->SetFormatOption(m_sizeFormat);
    }
    if (height) {
        height->AttachControls(this, kNbxLongUnitName, 0, kIdcScaleHeightUnit, 0, nullptr);
        height->SetUnitsRange(m_sizeMinimum, m_sizeMaximum, m_height, kScaleUnits, m_unit, 0, 1.0, m_unit);
        if (m_sizeFormat >= 0) height->SetFormatOption(m_sizeFormat);
    }
    // The percentages keep each side within the largest size.
    auto percentLimit = [this](double start) { return start > 0 ? std::trunc(m_percentReach / start) : 1.0; };
    if (widthPercent) {
        widthPercent->AttachControls(this, kNbxNoUnitMenu, 0, 0, 0, nullptr);
        widthPercent->SetUnitsRange(1.0, percentLimit(m_startWidth), m_widthPercent, kScaleUnits, kUnitNone,
                                    0, 1.0, kUnitNone);
    }
    if (heightPercent) {
        heightPercent->AttachControls(this, kNbxNoUnitMenu, 0, 0, 0, nullptr);
        heightPercent->SetUnitsRange(1.0, percentLimit(m_startHeight), m_heightPercent, kScaleUnits,
                                     kUnitNone, 0, 1.0, kUnitNone);
    }

    CheckDlgButton(kIdcScaleAbsolute, 1);
    CheckDlgButton(kIdcScaleProportional, 0);
    // Called after the two buttons are set, because it reads them to decide which pair of boxes is
    // enabled.
    OnMode();
    if (CWnd* apply = GetDlgItem(kIdcScaleApply)) apply->ShowWindow(m_apply ? SW_SHOW : SW_HIDE);
    WriteControls();
    // Must be read before the next line makes this dialog the foreground window.
    m_previousForeground = ::GetForegroundWindow();
    ::SetForegroundWindow(m_hWnd);
    m_initialised = 1;
    return TRUE;
}

// Saving reads the boxes into the members; loading writes them only once OnInitDialog has
// finished.
void CScaleDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, kIdcScaleKeepAspect, m_keepAspect);
    if (pDX->m_bSaveAndValidate) {
        ReadControls();
    } else if (m_initialised) {
        WriteControls();
    }
}

// Sizes are read in m_unit, so the members stay in the caller's unit even when a box shows another
// one. A box that is not found leaves its member as it was.
void CScaleDlg::ReadControls() {
    if (WNumbox* b = DialogNumbox(this, kIdcScaleWidth)) m_width = b->GetValueInUnit(m_unit);
    if (WNumbox* b = DialogNumbox(this, kIdcScaleHeight)) m_height = b->GetValueInUnit(m_unit);
    if (WNumbox* b = DialogNumbox(this, kIdcScaleWidthPercent)) m_widthPercent = b->GetValueInUnit(-1);
    if (WNumbox* b = DialogNumbox(this, kIdcScaleHeightPercent)) m_heightPercent = b->GetValueInUnit(-1);
}

void CScaleDlg::WriteControls() {
    if (WNumbox* b = DialogNumbox(this, kIdcScaleWidth)) b->SetValueInUnit(m_width, m_unit);
    if (WNumbox* b = DialogNumbox(this, kIdcScaleHeight)) b->SetValueInUnit(m_height, m_unit);
    if (WNumbox* b = DialogNumbox(this, kIdcScaleWidthPercent)) b->SetValueInUnit(m_widthPercent, -1);
    if (WNumbox* b = DialogNumbox(this, kIdcScaleHeightPercent)) b->SetValueInUnit(m_heightPercent, -1);
}

// The proportional button decides; the absolute one is set to its opposite. Only the pair of boxes
// that belongs to the mode can be edited.
void CScaleDlg::OnMode() {
    m_proportional = IsDlgButtonChecked(kIdcScaleProportional) ? 1 : 0;
    CheckDlgButton(kIdcScaleAbsolute, m_proportional ? 0 : 1);
    auto enable = [this](int id, bool on) {
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
    };
    enable(kIdcScaleWidth, !m_proportional);
    enable(kIdcScaleHeight, !m_proportional);
    enable(kIdcScaleWidthPercent, m_proportional);
    enable(kIdcScaleHeightPercent, m_proportional);
}

BOOL CScaleDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam);
    WORD code = HIWORD(wParam);
    // Values are recomputed when an edit is finished, not at each keystroke. Losing the focus
    // counts even without a change, so m_lastEdited then names the box just left.
    if (IsValueBox(id) && (code == kNbxCommitted || code == kNbxSpinEnded || code == EN_KILLFOCUS)) {
        ValueChanged(id);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Treats the given box as the source and derives the rest. From a start of 8.5 x 11, a width of
// 4.25 gives 50 percent; with the aspect kept, the height becomes 5.5 and its percentage 50.
void CScaleDlg::ValueChanged(int id) {
    ReadControls();
    // Which side the edit was of, and whether it gave the size (else the percentage).
    bool widthSide = id == kIdcScaleWidth || id == kIdcScaleWidthPercent;
    bool size = id == kIdcScaleWidth || id == kIdcScaleHeight;
    if (!IsValueBox(id)) return;
    // References, so the assignments below change the members of the edited side.
    double& value = widthSide ? m_width : m_height;
    double& percent = widthSide ? m_widthPercent : m_heightPercent;
    double start = widthSide ? m_startWidth : m_startHeight;
    if (!size)
        value = start * percent * 0.01;
    else if (start != 0)
        percent = value / start * 100.0;
    if (m_keepAspect) {
        // The other side takes the same percentage.
        (widthSide ? m_heightPercent : m_widthPercent) = percent;
        (widthSide ? m_height : m_width) = percent * (widthSide ? m_startHeight : m_startWidth) * 0.01;
    }
    // Indexed by side, then kind: [1][0] is the width percentage and [0][1] the height.
    static const int kEditedOf[2][2] = {{kEditedHeightPercent, kEditedHeight},
                                        {kEditedWidthPercent, kEditedWidth}};
    m_lastEdited = kEditedOf[widthSide][size];
    WriteControls();
}

void CScaleDlg::OnKeepAspect() {
    m_keepAspect = IsDlgButtonChecked(kIdcScaleKeepAspect) ? 1 : 0;
    if (!m_keepAspect) return;
    // Must stay in the order of ScaleEdited, since m_lastEdited is the index. Turning the option
    // on replays the last edit, so the other side follows it at once; turning it off changes no
    // size.
    static const int kBoxOf[4] = {kIdcScaleWidth, kIdcScaleHeight, kIdcScaleWidthPercent,
                                  kIdcScaleHeightPercent};
    ValueChanged(kBoxOf[m_lastEdited]);
}

void CScaleDlg::OnApply() {
    ReadControls();
    if (!m_apply) return;
    if (m_keepAspect) {
        // Without two nonzero start sides there is no aspect to keep, so nothing is applied.
        if (m_startWidth == 0 || m_startHeight == 0) return;
        // The side edited last is kept and the other computed from it: with a start of 8 x 4 and
        // an edited height of 3, the width becomes 3 * 8 / 4 = 6.
        bool keepHeight = m_lastEdited == kEditedHeight || m_lastEdited == kEditedHeightPercent;
        if (m_startWidth == m_startHeight) {
            // A square start needs no ratio; the larger of the two sides is used for both.
            m_width = m_height = std::max(m_width, m_height);
        } else if (keepHeight) {
            m_width = m_height * m_startWidth / m_startHeight;
        } else {
            m_height = m_width * m_startHeight / m_startWidth;
        }
        // A zero side is raised to 1 in the current unit before the size reaches the callback.
        if (m_width == 0) m_width = 1.0;
        if (m_height == 0) m_height = 1.0;
        WriteControls();
    }
    CallApply(m_width, m_height);
    // Makes a later Cancel call the callback again with the start size.
    m_applied = 1;
}

// The callback runs again only if Apply was used; otherwise the caller has received nothing to
// take back.
void CScaleDlg::OnCancel() {
    if (m_applied) {
        m_width = m_startWidth;
        m_height = m_startHeight;
        CallApply(m_width, m_height);
        m_applied = 0;
    }
    CDialog::OnCancel();
}

BOOL CScaleDlg::OnHelpInfo(HELPINFO* info) {
    // m_helpDialog selects the help entries, so a derived dialog can use its own id here and in
    // OnContextMenu.
    HelpOnHelpMessage(AfxGetResourceHandle(), m_helpPath, 0, info, m_helpDialog);
    return TRUE;
}

void CScaleDlg::OnContextMenu(CWnd* wnd, CPoint point) {
    HelpOnContextMenu(AfxGetResourceHandle(), m_helpPath, wnd ? wnd->m_hWnd : nullptr,
                      MAKELPARAM(point.x, point.y), m_helpDialog);
}

void CScaleDlg::OnHelp() {
    ::WinHelpA(m_hWnd, m_helpPath, HELP_CONTEXT, m_helpContext);
}
