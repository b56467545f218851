// The numeric box (window class JRX60_Numbox): an edit field with a spin column that holds a
// value in internal length units, shows it in a unit, clamps it into a range and steps it by the
// arrows, the arrow keys or by dragging the middle strip.
#pragma once

#include "units.h"

#include "classlib/app.h"
#include "classlib/controls.h"

typedef int (*NumboxValidateProc)(double* value, UnitCode unit, int factor);

enum NumboxStyle : UINT {
    kNbxNoFullEdit = 0x0001,
    kNbxLongUnitName = 0x0002,
    kNbxNoArrowKeys = 0x0004,
    kNbxNoAutoScroll = 0x0008,
    kNbxNoUnitMenu = 0x0010,
    kNbxFactorIsResolution = 0x0020,
    kNbxFactorIsScale = 0x0040,
    kNbxStepSize1 = 0x0100,
    kNbxStepSize2 = 0x0200,
    kNbxReportRange = 0x0800,
    kNbxNoValidation = 0x1000,
    kNbxAutoUnitItem = 0x2000,
};

// Notification codes in the high word of WM_COMMAND's wParam.
enum NumboxNotify : WORD {
    kNbxCommitted = 15,
    kNbxStepped = 16,
    kNbxSpinEnded = 17,
    kNbxUnitChanged = 18,
    kNbxTextChanged = 19,
};

constexpr int kNumboxEditId = 1138;
constexpr UINT kNumboxDelayTimer = 1013;
constexpr UINT kNumboxRepeatTimer = 1014;
constexpr UINT kStrNumboxRange = 21769;
constexpr UINT kStrNumboxCaption = 21770;
constexpr UINT kCmdNumboxFullEdit = 0xD000;
constexpr UINT kCmdNumboxHelp = 0xD003;
constexpr UINT kCmdNumboxValueDialog = 0xD004;
constexpr UINT kCmdNumboxAutoUnit = 50;
constexpr UINT kNumboxMenu = 21525;
constexpr UINT kStrNumboxAutoUnit = 21771;
constexpr UINT kNumboxDragCursor = 21590;

class WNumbox;

// A typing field in the unit of the box that owns it: keystrokes that would make the text
// unparsable are undone with a beep.
class WNbxBaseEdit : public CEdit {
  public:
    // 0 for a null box.
    int SetOwnerBox(WNumbox* box) {
        owner = box;
        return box != nullptr;
    }
    // The text's value in internal units (0 without an owner).
    double ReadValue() const;
    WNumbox* owner = nullptr;

  protected:
    virtual void OnTextAccepted() {}
    LRESULT OnCharMsg(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

// The box's embedded field: routes the arrow keys to the box, commits on leaving and on Return.
class WNumboxEdit : public WNbxBaseEdit {
  protected:
    void OnTextAccepted() override;
    void Commit();
    LRESULT OnKeyDownMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnKeyUpMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnKillFocusMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetDlgCodeMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnContextMenuMsg(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

// The wider pop-up editor of the box's context menu: commits its value to the box when it loses
// the focus (Return moves the focus to the box), and closes without a change on Escape.
class WFullEdit : public WNbxBaseEdit {
  public:
    BOOL commitOnLeave = TRUE;

  protected:
    LRESULT OnKillFocusMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnKeyDownMsg(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

// Gives an edit the font of its box's dialog; nothing when the dialog has none.
void NumboxEditTakeFont(CEdit& edit, WNumbox* box);

// A combo box of the dialog listing the box's units; a new selection becomes the box's unit.
class WNumboxCombo : public CComboBox {
  public:
    int SetOwnerBox(WNumbox* box) {
        owner = box;
        return 1;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    WNumbox* owner = nullptr;
};

class WNumbox : public CWnd {
  public:
    WNumbox() = default;
    ~WNumbox() override;

    int AttachControls(CWnd* dialog, UINT style, int labelId, int unitLabelId, int comboId,
                       NumboxValidateProc validateProc);
    int SetUnitsRange(double minimum, double maximum, double value, const UnitCode* unitList, UnitCode unit,
                      double factor, double step, UnitCode fromUnit);
    int SetUnit(UnitCode unit);
    // 0: the unit's default decimals, 10000: none, else that many; the value is shown again.
    void SetFormatOption(int option);
    // Units 1-21 only; 0 and nothing changed otherwise.
    int ChooseUnit(UnitCode unit);
    int ChooseDefaultUnit(UnitCode unit);
    // The unit selected in the parent's combo box controlId (0: the box's own unit combo).
    int TakeUnitFromControl(int controlId);
    int SetValue(double value);
    int SetValueInUnit(double value, UnitCode unit);
    double GetValueInUnit(UnitCode unit);
    double GetMinInUnit(UnitCode unit) const { return FromInternal(minimum, unit); }
    double GetMaxInUnit(UnitCode unit) const { return FromInternal(maximum, unit); }
    double GetStepInUnit(UnitCode unit) const;
    // 30: the display scale, 31: the resolution; -1 otherwise.
    double GetFactor(int selector) const;
    void GetText(CString& text) const;
    // The value of a text typed in the box's unit, in internal units and without display scale.
    double ParseValue(const char* text, int toInternal) const;
    double ReadTypedValue(int toInternal);
    int Validate();
    void Step(int count);
    void NotifyParent(WORD code);
    // The label's text without its first "&" and first ":"; 0 without a label.
    int GetLabelText(CString& text) const;

    // Up arrow, middle strip and down arrow of the spin column.
    void SpinRects(RECT* up, RECT* middle, RECT* down) const;
    // Where the pop-up editor goes, in the dialog's client coordinates: below the field and twice
    // as wide when there is room, else above it and shifted left.
    RECT FullEditRect() const;
    // Opens the pop-up editor with the field's text; 0 when it cannot be made.
    int OpenFullEdit();

    static LRESULT CALLBACK ClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    CStatic* label = nullptr;
    CStatic* unitLabel = nullptr;
    WNumboxCombo* unitCombo = nullptr;
    WNumboxEdit edit;
    WFullEdit* fullEdit = nullptr;
    BOOL tracking = FALSE, keySpinning = FALSE, dragging = FALSE, pointerOutside = FALSE;
    BOOL autoUnit = TRUE, messageShowing = FALSE;
    int direction = 0;
    UINT style = 0;
    int textLimit = 0;
    BOOL outOfRange = FALSE;
    double value = 0, minimum = 0, maximum = 0, resolution = 0, scale = 1.0, step = 0;
    UnitCode unit = 1;
    const UnitCode* unitList = nullptr;
    int formatOption = 0;
    UnitCode defaultUnit = 1;
    POINT anchor = {};
    DWORD repeatElapsed = 0;
    RECT editRect = {}, spinRect = {};
    NumboxValidateProc validateProc = nullptr;

    // The arrow keys, forwarded by the field as WM_KEYDOWN and WM_KEYUP.
    void OnKey(UINT msg, WPARAM key, LPARAM flags);

  protected:
    void PostNcDestroy() override { delete this; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnContextMenuMsg(WPARAM, LPARAM);
    LRESULT OnHelpMsg(WPARAM, LPARAM);
    void OnHelpCommand();
    LRESULT OnPaintMsg(WPARAM, LPARAM);
    LRESULT OnLButtonDownMsg(WPARAM, LPARAM);
    LRESULT OnLButtonUpMsg(WPARAM, LPARAM);
    LRESULT OnMouseMoveMsg(WPARAM, LPARAM);
    LRESULT OnTimerMsg(WPARAM, LPARAM);
    LRESULT OnSetFocusMsg(WPARAM, LPARAM);
    LRESULT OnKeyMsg(WPARAM, LPARAM);
    LRESULT OnEnableMsg(WPARAM, LPARAM);
    LRESULT OnShowWindowMsg(WPARAM, LPARAM);
    void OnFullEditCommand() { OpenFullEdit(); }
    void OnValueDialog();
    DECLARE_MESSAGE_MAP()

  private:
    double FromInternal(double v, UnitCode u) const {
        return u == -1 ? v : UnitsFromInternal(u, resolution, v);
    }
    double ToInternal(double v, UnitCode u) const { return u == -1 ? v : UnitsToInternal(u, resolution, v); }
    int StepSize() const { return (style & kNbxStepSize2) ? 2 : (style & kNbxStepSize1) ? 1 : 0; }
    void Show();
    void DrawArrow(int dir, bool pressed);
    void EndSpin();
};

// The window class JRX60_Numbox under the class library's resource handle, counted: only the
// last unregistration removes it.
ATOM NumboxRegisterClass();
int NumboxUnregisterClass();
