// A form view: the dialog template's controls in a child window of the frame, data exchange
// on the initial update, and the template's size as the scroll size.
#include "classlib/dialog.h"
#include "classlib/docview.h"

#include "win32/standin_user.h"

#include <gtest/gtest.h>

namespace {

class NumberForm : public CFormView {
  public:
    NumberForm() : CFormView(300u) {}
    int m_value = 8;
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, 1001, m_value); }
};

TEST(ClasslibFormView, TheTemplatesControlsInAChildWindow) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    auto* form = new NumberForm; // deletes itself with its window
    ASSERT_TRUE(
        form->Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 400, 300), &parent, AFX_IDW_PANE_FIRST));
    EXPECT_EQ(::GetParent(form->m_hWnd), parent.m_hWnd);
    EXPECT_TRUE(form->GetStyle() & WS_CHILD);
    EXPECT_FALSE(form->GetStyle() & WS_CAPTION);
    EXPECT_EQ(form->GetDlgCtrlID(), AFX_IDW_PANE_FIRST);
    EXPECT_GT(form->GetTotalSize().cx, 0);
    form->SendMessage(WM_INITIALUPDATE);
    CString text;
    form->GetDlgItemText(1001, text);
    EXPECT_STREQ(text, "8");
    form->SetDlgItemText(1001, "21");
    EXPECT_TRUE(form->UpdateData(TRUE));
    EXPECT_EQ(form->m_value, 21);
    parent.DestroyWindow();
}

class KeyFrame : public CFrameWnd {
  public:
    int opened = 0;
    void OnOpen() { ++opened; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(KeyFrame, CFrameWnd)
ON_COMMAND(ID_FILE_OPEN, &KeyFrame::OnOpen)
END_MESSAGE_MAP()

// The dialog manager takes every key of a form's fields: the frame's accelerators come first.
TEST(ClasslibFormView, TheFramesAcceleratorsWorkFromTheFormsFields) {
    auto* frame = new KeyFrame; // deletes itself with its window
    ASSERT_TRUE(frame->Create(nullptr, "Keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300)));
    ACCEL accel{FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN};
    frame->m_hAccelTable = ::CreateAcceleratorTableA(&accel, 1);
    auto* form = new NumberForm;
    ASSERT_TRUE(form->Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 400, 300), frame, AFX_IDW_PANE_FIRST));
    ::SetFocus(::GetDlgItem(form->m_hWnd, 1001));
    standin::PressKey('O', false, true);
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (!form->PreTranslateMessage(&m)) {
            ::TranslateMessage(&m);
            ::DispatchMessageA(&m);
        }
    EXPECT_EQ(frame->opened, 1);
    HACCEL table = frame->m_hAccelTable;
    frame->DestroyWindow();
    ::DestroyAcceleratorTable(table);
}

} // namespace
