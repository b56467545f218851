// schemora's dialog base: reopens where it was last moved, context help for its controls,
// commands 0 to 29 enabled by flags, and integer values bound to radio buttons, scroll bars and
// list boxes that are validated before OK closes the dialog.
#pragma once

#include "classlib/app.h"
#include "classlib/dialog.h"

#include "text/xstring.h"

#include <cstdint>

class BoundValue;
class ControlBinding;

constexpr int kKitCommandCount = 30;
constexpr UINT kKitHelpCommand = 25;
// The right-button menu of a control: one item, help for that control.
constexpr UINT kKitHelpMenu = 107;
constexpr UINT kKitWhatsThisCommand = 40006;

class KitDialog : public CDialog {
  public:
    // position: (top, left), kept by the caller between openings and updated while the dialog
    // moves; (0, 0) means none.
    KitDialog(UINT templateId, CWnd* parent, int32_t* position);

    BOOL OnInitDialog() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    // 1 when every binding accepts its control; else beeps and focuses the first refusing one.
    virtual int ValidateBindings();

    uint16_t helpId;
    uint16_t templateId;
    BoundValue* values = nullptr; // most recently made first
    int32_t* position;
    int32_t commandFlags[kKitCommandCount] = {};
    BOOL positioned = FALSE;

  protected:
    LRESULT OnMoveMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnVScrollMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnHelpMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnRButtonDownMsg(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class BoundValue {
  public:
    // The initial value is raised to the minimum, then lowered to the maximum.
    BoundValue(KitDialog* dialog, int32_t minimum, int32_t maximum, int32_t initial);
    virtual ~BoundValue();
    BoundValue(const BoundValue&) = delete;
    BoundValue& operator=(const BoundValue&) = delete;

    // No range check: callers keep the value in range.
    void Set(int32_t v);
    void SetRange(int32_t minimum, int32_t maximum);
    void NotifyBindings();
    void Unregister();

    int32_t Value() const { return value; }
    int32_t Minimum() const { return minimum; }
    int32_t Maximum() const { return maximum; }

    ControlBinding* bindings = nullptr; // most recently made first
    BoundValue* next = nullptr;
    KitDialog* dialog;
    int32_t value, maximum, minimum;
};

class ControlBinding {
  public:
    ControlBinding(BoundValue* value, int controlId);
    virtual ~ControlBinding();
    ControlBinding(const ControlBinding&) = delete;
    ControlBinding& operator=(const ControlBinding&) = delete;

    virtual void Hook() {}
    virtual int Validate() { return 1; }
    // Takes the control's state into the value (the base shows the value again everywhere).
    virtual void Read() { value->NotifyBindings(); }
    virtual void Show() {}

    ControlBinding* next = nullptr;
    BoundValue* value;
    KitDialog* dialog;
    int controlId;

  protected:
    HWND Control() const;
};

class RadioBinding : public ControlBinding {
  public:
    RadioBinding(BoundValue* value, int controlId, int32_t ownValue);
    void Read() override;
    void Show() override;
    int32_t ownValue;
};

class ScrollBinding : public ControlBinding {
  public:
    ScrollBinding(BoundValue* value, int controlId, int pageCount);
    void Read() override { OnScroll(); }
    void Show() override;
    // Moves the value by the last scroll code.
    void OnScroll();
    int Page() const;

    int pageCount;
    int lastThumb = 0;
    int lastCode = 0;
};

class ListBinding : public ControlBinding {
  public:
    ListBinding(BoundValue* value, int controlId);
    void Read() override;
    void Show() override;
    // An index with bit 15 set inserts after the last item. 0 when the list box refuses.
    int InsertItemText(const char* text, int index);
    int InsertItem(const XString& text, int index);
    // The item's text (at most 255 bytes); 0 when there is no such item.
    int GetItemText(int index, XString& text) const;
};

// Window texts as XStrings, through the program's text types: window and control texts, and for
// the copy the type of texts handed to the system.
void GetWndXText(HWND window, XString& text);
void SetWndXText(HWND window, XString& text);
void SetWndXTextCopy(HWND window, const XString& text);
