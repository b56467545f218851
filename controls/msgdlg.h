// The picture editors' message box: run-time push buttons chosen by a bit mask, laid out along
// the bottom edge; the result is the mask bit of the pressed button.
#pragma once

#include "classlib/app.h"
#include "classlib/controls.h"
#include "classlib/dialog.h"

#include <bit>
#include <memory>

constexpr UINT kMessageDlgTemplate = 404;
constexpr int kMessageDlgText = 215;
constexpr UINT kMessageDlgCaption = 28689;
constexpr UINT kMessageDlgFirstLabel = 28703;
constexpr int kMessageDlgButtons = 9;

enum MessageButton : UINT {
    kMsgOk = 0x001,
    kMsgYes = 0x002,
    kMsgRetry = 0x004,
    kMsgYesAll = 0x008,
    kMsgIgnore = 0x010,
    kMsgIgnoreAll = 0x020,
    kMsgNo = 0x040,
    kMsgNoAll = 0x080,
    kMsgCancel = 0x100,
};

// The defaultButton of CMessageDlg::Ask that makes `button` the default.
constexpr int MsgDefault(MessageButton button) {
    return std::countr_zero(static_cast<unsigned>(button)) + 1;
}

class CMessageDlg : public CDialog {
  public:
    explicit CMessageDlg(CWnd* parent = nullptr);

    // With the caption string 28689 and an OK button.
    INT_PTR Show(UINT stringId);
    INT_PTR ShowText(const char* text);
    // defaultButton n makes the button with id 2 << n the default (1 OK, 2 Yes...). `unused` is
    // kept for the callers' sake.
    INT_PTR Ask(UINT mask, int defaultButton, const char* caption, const char* text, int unused = 0);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* pDX) override;

    // A string of the resource library, or "ResId = <id>" when it is missing.
    static CString LoadText(UINT id);

    CButton* Button(int bit) const { return m_buttons[bit].get(); }

  protected:
    void OnClose();
    DECLARE_MESSAGE_MAP()

  private:
    std::unique_ptr<CButton> m_buttons[kMessageDlgButtons];
    UINT m_mask = 0;
    UINT m_defaultId = 0;
    CString m_caption;
    CString m_text;
    int m_unused = 0;
};
