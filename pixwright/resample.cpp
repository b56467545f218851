// The Resample dialog: the Scale dialog in pixels with the resolution list.
#include "resample.h"

#include "ripdlgs.h"

#include "win32/win32.h"

namespace {

constexpr double kLargestSide = 10000.0;
// A hundred times the largest side, so both limits meet: an opening size of 500 reaches 2000
// percent, which is 10000 pixels.
constexpr double kLargestArea = 1000000.0; // the percentages reach this / the opening size

// Apply shows only when the caller gave a procedure; the real call goes through CallApply.
void NoApply(void*, double, double) {}

} // namespace

BEGIN_MESSAGE_MAP(CScaleRipDlg, CScaleDlg)
ON_BN_CLICKED(kIdcScaleApply, &CScaleRipDlg::OnApplyResampling)
END_MESSAGE_MAP()

int ScreenPixelsPerInch() {
    HDC screen = ::GetDC(nullptr);
    int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

// The base's procedure has no place for a resolution, so it gets NoApply as a sign that Apply is
// wanted, and CallApply passes all three values to m_ripApply.
CScaleRipDlg::CScaleRipDlg(const char* caption, ResampleApplyProc apply, void* data, CWnd* parent)
    : CScaleDlg(kDlgResample, caption, apply ? &NoApply : nullptr, data, parent), m_ripApply(apply) {
    m_helpDialog = kDlgResample;
    m_helpContext = kHelpResample;
    m_sizeMinimum = 1.0;
    m_sizeMaximum = kLargestSide;
    m_sizeFormat = -1;
    m_percentReach = kLargestArea;
}

INT_PTR CScaleRipDlg::RunModal(double* width, double* height, double* resolution, UnitCode unit) {
    // Set before the base runs, because OnInitDialog takes the opening value and the preselected
    // entry from it.
    m_resolution = *resolution;
    INT_PTR result = CScaleDlg::RunModal(width, height, unit);
    *resolution = m_resolution;
    return result;
}

BOOL CScaleRipDlg::OnInitDialog() {
    m_openingResolution = m_resolution;
    m_resolutionIndex = ResolutionListIndex(m_resolution, ScreenPixelsPerInch());
    BOOL focus = CScaleDlg::OnInitDialog();
    if (CComboBox* list = ResolutionList()) {
        for (int i = 0; i < kResolutionEntries; ++i) {
            CString text;
            if (text.LoadString(kResolutionStrings + i)) list->AddString(text);
        }
        // The selection needs the entries in place, so it follows the filling.
        list->SetCurSel(m_resolutionIndex);
    }
    return focus;
}

void CScaleRipDlg::DoDataExchange(CDataExchange* pDX) {
    CScaleDlg::DoDataExchange(pDX);
    // Without the list in the template, m_resolutionIndex keeps the entry that OnInitDialog chose.
    if (!::GetDlgItem(m_hWnd, kIdcResolutionList)) return;
    DDX_Control(pDX, kIdcResolutionList, m_resolutionList);
    DDX_CBIndex(pDX, kIdcResolutionList, m_resolutionIndex);
}

void CScaleRipDlg::ReadResolution() {
    if (CComboBox* list = ResolutionList()) m_resolutionIndex = list->GetCurSel();
    // The result is a list value, so on a 96 DPI screen an opening 240, preselected as entry 0,
    // becomes 300 on OK or Apply; no selection, -1, gives the screen's.
    m_resolution = ResolutionOfListIndex(m_resolutionIndex, ScreenPixelsPerInch());
}

void CScaleRipDlg::OnApplyResampling() {
    ReadResolution();
    OnApply();
}

void CScaleRipDlg::CallApply(double width, double height) {
    if (m_ripApply) m_ripApply(m_user, width, height, m_resolution);
}

void CScaleRipDlg::OnOK() {
    ReadResolution();
    CScaleDlg::OnOK();
}

void CScaleRipDlg::OnCancel() {
    // Reset before the base's OnCancel, so that a CallApply made from there carries the opening
    // resolution.
    if (m_applied) m_resolution = m_openingResolution;
    CScaleDlg::OnCancel();
}
