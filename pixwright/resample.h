// CScaleRipDlg (dialog 4019), the Resample dialog: the Scale dialog's absolute and proportional
// sizes in pixels up to 10000 with a resolution list; Apply hands the caller width, height and
// resolution (pixels per inch), Cancel after an Apply hands it the opening values again.
#pragma once

#include "scaledlg.h"

#include "classlib/controls.h"

constexpr UINT kDlgResample = 4019;
constexpr DWORD kHelpResample = 65050;
constexpr int kIdcResolutionList = 4010;

typedef void (*ResampleApplyProc)(void* data, double width, double height, double resolution);

class CScaleRipDlg : public CScaleDlg {
  public:
    // A null procedure hides Apply.
    CScaleRipDlg(const char* caption, ResampleApplyProc apply, void* data, CWnd* parent = nullptr);

    // Runs the dialog with the size in the unit and the resolution in pixels per inch; what was
    // chosen comes back in them.
    INT_PTR RunModal(double* width, double* height, double* resolution, UnitCode unit);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;

    double Resolution() const { return m_resolution; }
    int ResolutionIndex() const { return m_resolutionIndex; }

  protected:
    void CallApply(double width, double height) override;
    // The resolution of the list's selection (the screen's for any but the fixed five).
    void ReadResolution();
    void OnApplyResampling();
    // The list control 4010, none when the template lacks it.
    CComboBox* ResolutionList() { return m_resolutionList.m_hWnd ? &m_resolutionList : nullptr; }

    double m_resolution = 0;
    double m_openingResolution = 0;
    int m_resolutionIndex = 0;
    CComboBox m_resolutionList;
    ResampleApplyProc m_ripApply;

    DECLARE_MESSAGE_MAP()
};

// The screen's horizontal pixels per logical inch.
int ScreenPixelsPerInch();
