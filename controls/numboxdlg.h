// The numeric box's value dialog: the box's limits and step in its unit, and a field whose value
// is kept inside the limits and handed back to the box on OK.
#pragma once

#include "numbox.h"
#include "wdialog.h"

constexpr UINT kNumboxValueDialog = 21706;
constexpr UINT kStrNumboxValueCaption = 21538;

class NumboxSettingsDialog : public WProdDialog {
  public:
    NumboxSettingsDialog();
    void SetBox(WNumbox* box) { m_pBox = box; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;

    WNumbox* m_pBox = nullptr;
    double m_value = 0;
    double m_step = 0;
    UnitCode m_unit = 0;
    CStatic m_minLabel, m_maxLabel, m_stepLabel;
    WNbxBaseEdit m_edit;
    CString m_unitTexts[4];

  protected:
    void OnValueKillFocus();
    LRESULT OnLButtonDownMsg(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

  private:
    void ShowLimits();
    CString Format(double internal) const;
};
