// The picture editors' tool dialogs: CDialogViewer, the thin base that forwards the template and
// the parent, and CCustomRotate (dialog 403), which rotates the view by a typed angle as often as
// wanted; Cancel takes back everything applied while it was open.
#pragma once

#include "look3d.h"

#include "classlib/dialog.h"

class CImageView;

constexpr UINT kDlgCustomRotate = 403;
constexpr DWORD kHelpCustomRotate = 62150;

enum CustomRotateControl : int {
    kIdcRotateAngle = 201,
    kIdcRotateCounterClockwise = 217,
    kIdcRotateClockwise = 219,
    kIdcRotatePictureLeft = 500,
    kIdcRotatePictureRight = 501,
    kIdcRotateApply = 506,
};

class WNumbox;

// The numeric box of a dialog's control, or none.
WNumbox* DialogNumbox(CWnd* dialog, int id);

// ConfigGetProgramsDir followed by the help file's name.
void BuildHelpPath(char path[260]);

class CDialogViewer : public CDialog {
  public:
    CDialogViewer(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}
};

class CCustomRotate : public CDialogViewer {
  public:
    CCustomRotate(CImageView* view, CWnd* parent);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // Fields a test reads.
    int Direction() const { return m_direction; }
    int AppliedTotal() const { return m_appliedTotal; }

  protected:
    void ReadControls();
    void OnApply();
    void OnCounterClockwise();
    void OnClockwise();
    void OnHelp();
    void OnDestroy();
    void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    BOOL OnHelpInfo(HELPINFO* info);
    void OnContextMenu(CWnd* wnd, CPoint point);
    LRESULT OnCommandHelp(WPARAM, LPARAM) { return 1; }

    Look3dCache m_bitmaps{};
    CImageView* m_view;
    int m_direction = 1;
    int m_angle = 0;
    int m_appliedTotal = 0;
    int m_changed = 0;
    int m_applied = 0;
    char m_helpPath[260] = {};

    DECLARE_MESSAGE_MAP()
};
