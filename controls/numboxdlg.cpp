/*
 * Shows a numeric box's limits, step and value in a dialog. SetBox must supply the box before the
 * dialog starts, since initialisation dereferences it at once. Opening copies the box's unit,
 * limits and current text into the controls. When the field loses the focus, its number is clamped
 * in internal units; only OK writes to the box and notifies its parent, while Cancel leaves the
 * box as it was.
 */
#include "numboxdlg.h"

#include "loadstr.h"

#include <algorithm>
#include <string>

namespace {
const int kUnitTextIds[4] = {111, 112, 114, 113};
}

BEGIN_MESSAGE_MAP(NumboxSettingsDialog, WProdDialog)
ON_EN_KILLFOCUS(108, &NumboxSettingsDialog::OnValueKillFocus)
ON_MESSAGE(WM_LBUTTONDOWN, &NumboxSettingsDialog::OnLButtonDownMsg)
END_MESSAGE_MAP()

NumboxSettingsDialog::NumboxSettingsDialog() : WProdDialog(kNumboxValueDialog, 0, nullptr, TRUE, nullptr) {}

void NumboxSettingsDialog::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, 109, m_minLabel);
    DDX_Control(pDX, 110, m_maxLabel);
    DDX_Control(pDX, 1007, m_stepLabel);
    DDX_Control(pDX, 108, m_edit);
    for (int i = 0; i < 4; ++i)
        DDX_Text(pDX, kUnitTextIds[i], m_unitTexts[i]);
}

BOOL NumboxSettingsDialog::OnInitDialog() {
    // The texts go to the controls at the end, once they are known.
    WDialog::OnInitDialog();
    CString caption;
    m_pBox->GetLabelText(caption);
    SetWindowText((std::string(caption) + " " + LoadStr(kStrNumboxValueCaption)).c_str());
    m_edit.SetOwnerBox(m_pBox);
    m_edit.SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(m_pBox->textLimit));
    m_value = m_pBox->GetValueInUnit(-1);
    m_step = m_pBox->GetStepInUnit(-1);
    m_unit = m_pBox->unit;
    // Units 21 and 22 leave the four unit texts empty.
    if (m_unit != 21 && m_unit != 22) {
        char name[64] = "";
        UnitsCopyName(m_unit, name);
        for (CString& text : m_unitTexts)
            text = name;
    }
    UpdateData(FALSE);
    ShowLimits();
    CString text;
    m_pBox->GetText(text);
    m_edit.SetWindowText(text);
    return TRUE;
}

CString NumboxSettingsDialog::Format(double internal) const {
    // Unit 0 is shown as a whole number; the cast cuts the fraction, so 7.9 becomes 7.
    if (m_unit == 0) return CString(std::to_string(static_cast<long long>(internal)).c_str());
    return CString(UnitsFormat(internal, m_unit, m_pBox->GetFactor(31), m_pBox->formatOption));
}

void NumboxSettingsDialog::ShowLimits() {
    double f = m_pBox->GetFactor(30);
    double resolution = m_pBox->GetFactor(31);
    int option = m_pBox->formatOption;
    m_maxLabel.SetWindowText(UnitsFormat(m_pBox->GetMaxInUnit(-1) * f, m_unit, resolution, option));
    m_minLabel.SetWindowText(UnitsFormat(m_pBox->GetMinInUnit(-1) * f, m_unit, resolution, option));
    m_stepLabel.SetWindowText(UnitsFormat(m_step * f, m_unit, resolution, option));
}

void NumboxSettingsDialog::OnValueKillFocus() {
    double typed = m_edit.ReadValue();
    // With limits 0 to 100, a typed 120 becomes 100 and the text is rewritten; a number already
    // inside keeps its text as typed.
    double v = std::min(std::max(typed, m_pBox->GetMinInUnit(-1)), m_pBox->GetMaxInUnit(-1));
    m_value = v;
    if (v != typed) m_edit.SetWindowText(Format(v));
}

LRESULT NumboxSettingsDialog::OnLButtonDownMsg(WPARAM, LPARAM) {
    // Taking the focus here makes the field lose it, which runs OnValueKillFocus.
    SetFocus();
    return 0;
}

void NumboxSettingsDialog::OnOK() {
    // The value is set before the notification, so a parent that reads the box in its handler gets
    // the new one.
    m_pBox->SetValueInUnit(m_edit.ReadValue(), -1);
    m_pBox->NotifyParent(kNbxCommitted);
    WProdDialog::OnOK();
}

void NumboxSettingsDialog::OnCancel() {
    EndDialog(IDCANCEL);
}
