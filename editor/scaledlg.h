// CScaleDlg (dialog 4018): a new width and height for the picture, absolute in a length unit or
// in percent of the start size, optionally keeping the start aspect, applied to the caller
// through its callback before the dialog closes; Cancel returns the caller to the start size.
#pragma once

#include "units.h"

#include "classlib/dialog.h"

constexpr UINT kDlgScale = 4018;
constexpr DWORD kHelpScale = 65000;

enum ScaleControl : int {
    kIdcScaleWidthPercent = 4001,
    kIdcScaleHeightPercent = 4002,
    kIdcScaleAbsolute = 4003,
    kIdcScaleProportional = 4004,
    kIdcScaleWidth = 4005,
    kIdcScaleHeight = 4006,
    kIdcScaleKeepAspect = 4007,
    kIdcScaleWidthUnit = 4008,
    kIdcScaleHeightUnit = 4009,
    kIdcScaleApply = 4014,
};

// Which box the user edited last.
enum ScaleEdited { kEditedWidth, kEditedHeight, kEditedWidthPercent, kEditedHeightPercent };

typedef void (*ScaleApplyProc)(void* user, double width, double height);

class CScaleDlg : public CDialog {
  public:
    // The user data is the caller's window (the dialog's parent) when it is one.
    CScaleDlg(const char* caption, ScaleApplyProc apply, void* user, CWnd* parent = nullptr);

    // Runs the dialog with the size in the unit; the size chosen comes back in width and height.
    INT_PTR RunModal(double* width, double* height, UnitCode unit);

    BOOL OnInitDialog() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;

    double Width() const { return m_width; }
    double Height() const { return m_height; }
    double WidthPercent() const { return m_widthPercent; }
    double HeightPercent() const { return m_heightPercent; }

  protected:
    // A dialog of the same kind from another template, with the caller's own apply procedure.
    CScaleDlg(UINT templateId, const char* caption, ScaleApplyProc apply, void* user, CWnd* parent);
    // Hands the size to the caller's procedure.
    virtual void CallApply(double width, double height);

    void OnMode();
    void OnApply();
    void OnKeepAspect();
    void ValueChanged(int id);
    void OnHelp();
    BOOL OnHelpInfo(HELPINFO* info);
    void OnContextMenu(CWnd* wnd, CPoint point);
    LRESULT OnCommandHelp(WPARAM, LPARAM) { return 1; }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void ReadControls();
    void WriteControls();

    int m_proportional = 0;
    UnitCode m_unit = 1;
    double m_width = 0, m_height = 0;
    double m_widthPercent = 100.0, m_heightPercent = 100.0;
    double m_startWidth = 0, m_startHeight = 0;
    int m_applied = 0;
    int m_initialised = 0;
    int m_lastEdited = kEditedWidth;
    ScaleApplyProc m_apply;
    void* m_user;
    CString m_caption;
    HWND m_previousForeground = nullptr;
    char m_helpPath[260] = {};
    int m_keepAspect = 0;
    // What differs between the dialogs of this kind: the help ids, the size boxes' range and
    // format (-1: the unit's own), and the size each percentage box may reach.
    UINT m_helpDialog = kDlgScale;
    DWORD m_helpContext = kHelpScale;
    double m_sizeMinimum = 0.1, m_sizeMaximum = 30.0;
    int m_sizeFormat = 3;
    double m_percentReach = 3000.0; // the largest percentage is this / the start size

    DECLARE_MESSAGE_MAP()
};
