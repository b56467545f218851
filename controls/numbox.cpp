/*
 * Implements a number field with units: a box window that holds an edit control, draws its own
 * spin arrows and can drive a unit combo and labels of the dialog. The value, limits and step are
 * kept in internal units; Show formats the value into the edit, and ParseValue goes the other way.
 * Typing, spinning and the popup edit end in SetValue, which validates, stores and shows, while
 * telling the parent is left to the callers. The edit holds the keyboard focus and passes Up and
 * Down back to the box, where mouse and keys share the same step, timers and ending.
 */
#include "numbox.h"

#include "numboxdlg.h"

#include "loadstr.h"
#include "look3d.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Counts NumboxRegisterClass calls, failed ones included, so that the class goes with the last
// matching unregister call.
int g_registrations = 0;

bool Inside(const RECT& r, POINT p) {
    return ::PtInRect(&r, p) != 0;
}

} // namespace

BEGIN_MESSAGE_MAP(WNbxBaseEdit, CEdit)
ON_MESSAGE(WM_CHAR, &WNbxBaseEdit::OnCharMsg)
END_MESSAGE_MAP()

double WNbxBaseEdit::ReadValue() const {
    // The owner is set separately from the window's creation, so handlers here must cope with a
    // null owner.
    if (!owner) return 0;
    CString text;
    GetWindowText(text);
    return owner->ParseValue(text, 1);
}

// Lets the edit apply the character first and then tests the whole text. If it no longer parses in
// the box's unit, the text from before comes back with the caret at the start of the old
// selection, and the user hears a beep.
LRESULT WNbxBaseEdit::OnCharMsg(WPARAM wParam, LPARAM) {
    if (wParam == VK_TAB) return 0;
    CString before;
    GetWindowText(before);
    DWORD start = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    // Return is kept from the edit control, which would only beep at it, but the text is still
    // checked.
    LRESULT result = wParam == VK_RETURN ? 0 : Default();
    CString after;
    GetWindowText(after);
    if (!owner || UnitsParse(after, owner->unit, nullptr)) {
        OnTextAccepted();
        return result;
    }
    SetWindowText(before);
    SendMessage(EM_SETSEL, start, start);
    SendMessage(EM_SCROLLCARET);
    ::MessageBeep(MB_OK);
    return result;
}

BEGIN_MESSAGE_MAP(WNumboxEdit, WNbxBaseEdit)
ON_MESSAGE(WM_KEYDOWN, &WNumboxEdit::OnKeyDownMsg)
ON_MESSAGE(WM_KEYUP, &WNumboxEdit::OnKeyUpMsg)
ON_MESSAGE(WM_KILLFOCUS, &WNumboxEdit::OnKillFocusMsg)
ON_MESSAGE(WM_GETDLGCODE, &WNumboxEdit::OnGetDlgCodeMsg)
ON_MESSAGE(WM_CONTEXTMENU, &WNumboxEdit::OnContextMenuMsg)
END_MESSAGE_MAP()

void WNumboxEdit::OnTextAccepted() {
    if (owner) owner->NotifyParent(kNbxTextChanged);
}

// Reads the text as an internal value, which is why unit code -1 goes with it, and lets SetValue
// clamp and reformat it before the parent is told. Callers must have checked owner.
void WNumboxEdit::Commit() {
    owner->SetValueInUnit(owner->ReadTypedValue(1), -1);
    owner->NotifyParent(kNbxCommitted);
}

LRESULT WNumboxEdit::OnKillFocusMsg(WPARAM, LPARAM) {
    LRESULT result = Default();
    if (owner && SendMessage(EM_GETMODIFY)) {
        // Cleared before the commit, since that may put up the range message; a further loss of
        // focus then finds nothing left to commit. Leaving an untouched field commits nothing.
        SendMessage(EM_SETMODIFY, FALSE);
        Commit();
    }
    return result;
}

LRESULT WNumboxEdit::OnGetDlgCodeMsg(WPARAM, LPARAM) {
    // Asking for all keys keeps the dialog manager from acting on Tab, Enter and Escape, so
    // OnKeyDownMsg has to do the dialog's part for them.
    return Default() | DLGC_WANTALLKEYS;
}

LRESULT WNumboxEdit::OnContextMenuMsg(WPARAM wParam, LPARAM lParam) {
    // The box shows its own menu in place of the edit control's standard one.
    if (owner) owner->SendMessage(WM_CONTEXTMENU, wParam, lParam);
    return 0;
}

LRESULT WNumboxEdit::OnKeyDownMsg(WPARAM wParam, LPARAM lParam) {
    CWnd* parent = owner ? owner->GetParent() : nullptr;
    if (!owner || !parent) return Default();
    switch (wParam) {
    case VK_CANCEL:
    case VK_ESCAPE:
        parent->SendMessage(WM_COMMAND, IDCANCEL, 0);
        return 0;
    case VK_TAB:
        parent->SendMessage(WM_NEXTDLGCTL, (::GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
        return 0;
    case VK_RETURN: {
        // Committed before the default button is pressed, so the button's handler finds the typed
        // value already in the box.
        Commit();
        LRESULT id = parent->SendMessage(DM_GETDEFID);
        // The low word is the default button's id; it is 0 when the dialog has none, and IDOK is
        // sent then.
        parent->SendMessage(WM_COMMAND, LOWORD(id) ? LOWORD(id) : IDOK, 0);
        return 0;
    }
    case VK_INSERT:
    case VK_DELETE: {
        // These keys produce no WM_CHAR, so OnCharMsg does not see the change and the parent is
        // told from here, after the edit has acted.
        LRESULT result = Default();
        owner->NotifyParent(kNbxTextChanged);
        return result;
    }
    case VK_UP:
    case VK_DOWN:
        // The box needs both the press and the release: the first starts its repeat timer and the
        // second, sent by OnKeyUpMsg, stops it.
        owner->SendMessage(WM_KEYDOWN, wParam, lParam);
        return 0;
    default:
        return Default();
    }
}

LRESULT WNumboxEdit::OnKeyUpMsg(WPARAM wParam, LPARAM lParam) {
    if (owner && (wParam == VK_UP || wParam == VK_DOWN)) {
        owner->SendMessage(WM_KEYUP, wParam, lParam);
        return 0;
    }
    return Default();
}

// Window fonts are not inherited, so the edit is given the dialog's. A missing box, dialog or edit
// window leaves the font alone.
void NumboxEditTakeFont(CEdit& edit, WNumbox* box) {
    CWnd* dialog = box ? box->GetParent() : nullptr;
    if (!dialog || !edit.m_hWnd) return;
    auto font = reinterpret_cast<HFONT>(dialog->SendMessage(WM_GETFONT));
    LOGFONTA check;
    // GetObject fails for a handle that is no longer a font, so a stale answer from the dialog is
    // not passed on.
    if (!font || !::GetObjectA(font, sizeof check, &check)) return;
    edit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
}

BEGIN_MESSAGE_MAP(WFullEdit, WNbxBaseEdit)
ON_MESSAGE(WM_KILLFOCUS, &WFullEdit::OnKillFocusMsg)
ON_MESSAGE(WM_KEYDOWN, &WFullEdit::OnKeyDownMsg)
END_MESSAGE_MAP()

LRESULT WFullEdit::OnKillFocusMsg(WPARAM, LPARAM) {
    if (commitOnLeave && owner) {
        double typed = ReadValue();
        // Posted, not sent: the window closes after this handler has finished with it. The text
        // has been read by then.
        PostMessage(WM_CLOSE);
        owner->SetValueInUnit(typed, -1);
        owner->InvalidateRect(nullptr, FALSE);
    }
    return Default();
}

LRESULT WFullEdit::OnKeyDownMsg(WPARAM wParam, LPARAM) {
    if (wParam == VK_ESCAPE) {
        // Destroying the window takes its focus away, and the flag must be off by then or
        // OnKillFocusMsg would commit the text that Escape gives up.
        commitOnLeave = FALSE;
        DestroyWindow();
        return 0;
    }
    if (wParam == VK_RETURN && owner) {
        // Moving the focus is what commits: the loss of focus reads the text, sets the value and
        // closes the popup.
        owner->SetFocus();
        return 0;
    }
    return Default();
}

BEGIN_MESSAGE_MAP(WNumbox, CWnd)
ON_MESSAGE(WM_PAINT, &WNumbox::OnPaintMsg)
ON_MESSAGE(WM_LBUTTONDOWN, &WNumbox::OnLButtonDownMsg)
ON_MESSAGE(WM_LBUTTONUP, &WNumbox::OnLButtonUpMsg)
ON_MESSAGE(WM_MOUSEMOVE, &WNumbox::OnMouseMoveMsg)
ON_MESSAGE(WM_TIMER, &WNumbox::OnTimerMsg)
ON_MESSAGE(WM_SETFOCUS, &WNumbox::OnSetFocusMsg)
ON_MESSAGE(WM_KEYDOWN, &WNumbox::OnKeyMsg)
ON_MESSAGE(WM_KEYUP, &WNumbox::OnKeyMsg)
ON_MESSAGE(WM_ENABLE, &WNumbox::OnEnableMsg)
ON_MESSAGE(WM_SHOWWINDOW, &WNumbox::OnShowWindowMsg)
ON_COMMAND(kCmdNumboxFullEdit, &WNumbox::OnFullEditCommand)
ON_COMMAND(kCmdNumboxValueDialog, &WNumbox::OnValueDialog)
ON_COMMAND(kCmdNumboxHelp, &WNumbox::OnHelpCommand)
ON_MESSAGE(WM_CONTEXTMENU, &WNumbox::OnContextMenuMsg)
ON_MESSAGE(WM_HELP, &WNumbox::OnHelpMsg)
END_MESSAGE_MAP()

ATOM NumboxRegisterClass() {
    ++g_registrations;
    HINSTANCE module = AfxGetResourceHandle();
    WNDCLASSA existing = {};
    // A class of this name is accepted only if it runs our procedure. The result is then 1 in
    // place of an atom, and 0 means that the name is taken by another.
    if (::GetClassInfoA(module, "JRX60_Numbox", &existing))
        return existing.lpfnWndProc == WNumbox::ClassProc ? 1 : 0;
    WNDCLASSA wc = {};
    wc.style = CS_PARENTDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WNumbox::ClassProc;
    wc.hInstance = module;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = "JRX60_Numbox";
    return ::RegisterClassA(&wc);
}

int NumboxUnregisterClass() {
    // The count test keeps an extra call from going below zero. The class library's resource
    // module must be the one current at registration, or the class is not found.
    if (g_registrations > 0 && --g_registrations == 0)
        ::UnregisterClassA("JRX60_Numbox", AfxGetResourceHandle());
    return 1;
}

// The first message makes the box's object; from then on the class library's procedure runs the
// window and this one only does the default processing behind it.
LRESULT CALLBACK WNumbox::ClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (CWnd::FromHandlePermanent(hwnd)) return ::DefWindowProcA(hwnd, msg, wParam, lParam);
    auto* box = new WNumbox;
    box->SubclassWindow(hwnd);
    // The message that made the object is sent through the class library as well, so the new box
    // does not miss it.
    return AfxWndProc(hwnd, msg, wParam, lParam);
}

BOOL WNumboxCombo::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Control id 0 stands for the box's own combo.
    if (HIWORD(wParam) == CBN_SELCHANGE && owner) owner->TakeUnitFromControl(0);
    return CComboBox::OnCommand(wParam, lParam);
}

// The dialog is told of a new selection; the combo hears of it first.
BOOL WNumboxCombo::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_COMMAND) OnCommand(wParam, lParam);
    return CComboBox::OnChildNotify(message, wParam, lParam, pResult);
}

WNumbox::~WNumbox() {
    // The combo and label objects are owned here although they wrap controls of the dialog; those
    // not attached are null, which delete accepts.
    delete fullEdit;
    delete unitCombo;
    delete unitLabel;
    delete label;
    if (edit.m_hWnd) edit.DestroyWindow();
}

// Ids of 0 or less mean that the dialog has no such control. Returns 0 only when the edit cannot
// be created, and the other controls are not attached then.
int WNumbox::AttachControls(CWnd*, UINT boxStyle, int labelId, int unitLabelId, int comboId,
                            NumboxValidateProc proc) {
    style = boxStyle;
    validateProc = proc;
    RECT r;
    GetClientRect(&r);
    editRect = r;
    editRect.right = r.right - 14;
    // In a client area of 100 by 22 the edit spans x 0 to 86 and the spin column 86 to 98, y 3 to
    // 19. The pixels left free around the column take the edge lines that OnPaintMsg draws.
    spinRect = {r.right - 14, r.top + 3, r.right - 2, r.bottom - 3};
    DWORD editStyle =
        WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ((style & kNbxNoAutoScroll) ? 0 : ES_AUTOHSCROLL);
    if (!edit.CreateEx(WS_EX_CLIENTEDGE, "EDIT", "", editStyle, editRect, this, kNumboxEditId)) return 0;
    edit.SetOwnerBox(this);
    NumboxEditTakeFont(edit, this);
    CWnd* parent = GetParent();
    if (parent && comboId > 0) {
        unitCombo = new WNumboxCombo;
        unitCombo->SetOwnerBox(this);
        unitCombo->SubclassDlgItem(comboId, parent);
    }
    if (parent && unitLabelId > 0) {
        unitLabel = new CStatic;
        unitLabel->SubclassDlgItem(unitLabelId, parent);
    }
    if (parent && labelId > 0) {
        label = new CStatic;
        label->SubclassDlgItem(labelId, parent);
    }
    return 1;
}

// Takes limits, starting value and step in fromUnit and keeps them in internal units, so a later
// change of unit does not touch them. The starting value is stored without a range check.
int WNumbox::SetUnitsRange(double min, double max, double v, const UnitCode* list, UnitCode u, double factor,
                           double stepValue, UnitCode fromUnit) {
    // The style decides what factor means: a multiplier for the shown number or the resolution
    // given to the unit routines. A zero multiplier is not taken, since reading the text back
    // divides by it.
    if (factor != 0 && (style & kNbxFactorIsScale))
        scale = factor;
    else if (style & kNbxFactorIsResolution)
        resolution = factor;
    minimum = ToInternal(min, fromUnit);
    maximum = ToInternal(max, fromUnit);
    value = ToInternal(v, fromUnit);
    step = ToInternal(stepValue, fromUnit);
    unitList = list;
    if (!list) {
        unitList = UnitsGetList(4);
        // Without a list the box is limited to unit 21 or 22, the two for which the context menu
        // drops its unit submenu.
        if (u != 22) u = 21;
    }
    defaultUnit = u;
    if (unitCombo && unitCombo->m_hWnd) {
        HWND dialog = ::GetParent(unitCombo->m_hWnd);
        int id = unitCombo->GetDlgCtrlID();
        UnitsFillControl(dialog, id, unitList, 9);
        UnitsSelect(dialog, id, 9, u);
    }
    // An invalid code leaves the shown unit as it was, but the range, value and default above have
    // been stored by then.
    if (u < 1 || u > 22) return 0;
    return SetUnit(u);
}

// Changes only how the value is shown: the text is formatted again from the stored value, so
// typing that was not committed is replaced. The unit label and combo are brought into step.
int WNumbox::SetUnit(UnitCode u) {
    unit = u;
    Show();
    if (unitLabel && unitLabel->m_hWnd)
        unitLabel->SetWindowText(UnitsGetName(u, (style & kNbxLongUnitName) ? 4 : 1));
    if (unitCombo && unitCombo->m_hWnd)
        UnitsSelect(::GetParent(unitCombo->m_hWnd), unitCombo->GetDlgCtrlID(), 9, u);
    return 1;
}

void WNumbox::SetFormatOption(int option) {
    formatOption = option;
    Show();
}

int WNumbox::ChooseUnit(UnitCode u) {
    return u >= 1 && u <= 21 ? SetUnit(u) : 0;
}

int WNumbox::ChooseDefaultUnit(UnitCode u) {
    if (u < 1 || u > 21) return 0;
    if (autoUnit) return SetUnit(u);
    // With the automatic unit off the code is only remembered, and the menu's automatic command
    // shows it later.
    defaultUnit = u;
    return 1;
}

// Reads the unit from the box's own combo when controlId is 0, otherwise from that control of the
// parent. With id 0 and no combo it returns 0 and changes nothing.
int WNumbox::TakeUnitFromControl(int controlId) {
    HWND dialog = nullptr;
    if (controlId == 0 && unitCombo && unitCombo->m_hWnd) {
        dialog = ::GetParent(unitCombo->m_hWnd);
        controlId = unitCombo->GetDlgCtrlID();
    } else if (CWnd* parent = GetParent()) {
        dialog = parent->m_hWnd;
    }
    if (!dialog || controlId == 0) return 0;
    UnitCode u = UnitsGetSelected(dialog, controlId, unitList, 8);
    return u >= 1 && u <= 21 ? SetUnit(u) : 0;
}

// The unit commands of the context menu come before the class library's dispatch.
LRESULT WNumbox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        UINT id = LOWORD(wParam);
        if (id == kCmdNumboxAutoUnit) {
            // Set before the call, because ChooseDefaultUnit switches the shown unit only while
            // this flag is on.
            autoUnit = TRUE;
            if (ChooseDefaultUnit(defaultUnit)) NotifyParent(kNbxUnitChanged);
            return 0;
        }
        // The unit items of the menu use the unit code itself as command id. The edit's
        // notifications arrive as WM_COMMAND too and only the low word is tested, so kNumboxEditId
        // must stay out of these values.
        if ((id >= 1 && id <= 9) || id == 12 || id == 13) {
            if (ChooseUnit(static_cast<UnitCode>(id))) {
                // A unit picked by hand ends the automatic choice, but only if the box accepted
                // it.
                autoUnit = FALSE;
                NotifyParent(kNbxUnitChanged);
            }
            return 0;
        }
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT WNumbox::OnContextMenuMsg(WPARAM, LPARAM lParam) {
    // While a window of this thread has the mouse captured, as during a spin, no menu opens.
    if (::GetCapture()) return 0;
    SetFocus();
    HMENU menu = ::LoadMenuA(LibResourceModule, MAKEINTRESOURCEA(kNumboxMenu));
    if (!menu) return 0;
    HMENU popup = ::GetSubMenu(menu, 0);
    if (!popup) {
        ::DestroyMenu(menu);
        return 0;
    }
    // The unit submenu is reached by position, so this comes before the full-edit item is removed,
    // which could shift the positions.
    if ((style & kNbxNoUnitMenu) || unit == 21 || unit == 22) {
        ::DeleteMenu(popup, 2, MF_BYPOSITION);
    } else if (HMENU units = ::GetSubMenu(popup, 2)) {
        ::DeleteMenu(units, 0, MF_BYPOSITION);
        if (style & kNbxAutoUnitItem) {
            ::AppendMenuA(units, MF_STRING, kCmdNumboxAutoUnit, LoadStr(kStrNumboxAutoUnit));
            ::AppendMenuA(units, MF_SEPARATOR, 0, nullptr);
        }
        for (const UnitCode* u = unitList; u && *u != -1; ++u)
            ::AppendMenuA(units, MF_STRING, *u, UnitsGetName(*u, 1));
        UINT checked = unit;
        if (style & kNbxAutoUnitItem) {
            // Showing the default unit counts as automatic, so the check mark goes to the
            // automatic item and not to the unit.
            autoUnit = unit == defaultUnit || autoUnit;
            if (autoUnit) checked = kCmdNumboxAutoUnit;
        }
        ::CheckMenuItem(units, checked, MF_BYCOMMAND | MF_CHECKED);
    }
    if (style & kNbxNoFullEdit) ::DeleteMenu(popup, kCmdNumboxFullEdit, MF_BYCOMMAND);
    POINT at = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    // The menu key sends -1 instead of a position, and the menu then opens at the middle of the
    // edit. The second test catches a -1 that was widened without its sign on 64-bit.
    if (lParam == -1 || static_cast<DWORD>(lParam) == 0xFFFFFFFF) {
        RECT r;
        edit.GetWindowRect(&r);
        at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
    return 0;
}

// Acts as if F1 had been pressed on the box; OnHelpMsg fills in the control id and window.
void WNumbox::OnHelpCommand() {
    HELPINFO info = {};
    info.cbSize = 28;
    info.iContextType = HELPINFO_WINDOW;
    SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

LRESULT WNumbox::OnHelpMsg(WPARAM wParam, LPARAM lParam) {
    auto* info = reinterpret_cast<HELPINFO*>(lParam);
    // Help asked for in the inner edit carries that edit's id and window. They are replaced by the
    // box's own, since the dialog knows the box and not the edit inside it.
    info->iCtrlId = GetDlgCtrlID();
    info->hItemHandle = m_hWnd;
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_HELP, wParam, lParam);
    return 0;
}

// Applies the scale on the way out, and ParseValue divides by it on the way in: with a scale of
// 100, a value of 0.5 is shown as 50. Unit 0 shows a whole number with the fraction cut off, so
// 2.9 becomes 2.
void WNumbox::Show() {
    double shown = value;
    if ((style & kNbxFactorIsScale) && scale != 1) shown *= scale;
    std::string text;
    if (unit == 0)
        text = std::to_string(static_cast<long long>(shown));
    else
        text = UnitsFormat(shown, unit, resolution, formatOption);
    if (edit.m_hWnd) edit.SetWindowText(text.c_str());
}

// Validates before showing, so the text is that of the clamped value. The parent is not notified
// and the result is 1 even when the value was changed.
int WNumbox::SetValue(double v) {
    value = v;
    if (!(style & kNbxNoValidation)) Validate();
    Show();
    return 1;
}

int WNumbox::SetValueInUnit(double v, UnitCode u) {
    return SetValue(ToInternal(v, u));
}

// Takes the value from the text, so typing that was not committed counts, and stores it clamped to
// the limits without a message or a call of validateProc. Unreadable text counts as 0 before
// clamping. With kNbxNoValidation the stored value is returned and the text is not read.
double WNumbox::GetValueInUnit(UnitCode u) {
    if (!(style & kNbxNoValidation)) value = std::min(std::max(ReadTypedValue(1), minimum), maximum);
    return FromInternal(value, u);
}

// A fixed step wins. Otherwise the increment comes from the unit table in the shown unit and
// passes through internal units when another unit is asked for.
double WNumbox::GetStepInUnit(UnitCode u) const {
    if (step != 0) return FromInternal(step, u);
    double increment = UnitsGetStep(unit, StepSize(), 1);
    return u == unit ? increment : FromInternal(UnitsToInternal(unit, resolution, increment), u);
}

double WNumbox::GetFactor(int selector) const {
    return selector == 30 ? scale : selector == 31 ? resolution : -1.0;
}

void WNumbox::GetText(CString& text) const {
    if (edit.m_hWnd)
        edit.GetWindowText(text);
    else
        text = "";
}

double WNumbox::ReadTypedValue(int toInternal) {
    CString text;
    GetText(text);
    return ParseValue(text, toInternal);
}

double WNumbox::ParseValue(const char* text, int toInternal) const {
    double typed = 0;
    // The parser may have written something before failing, so the result is set back to 0.
    if (!UnitsParse(text, unit, &typed)) typed = 0;
    if (toInternal) typed = UnitsToInternal(unit, resolution, typed);
    // Undoes the scale even when toInternal is 0; Step relies on this, as it adds an unscaled
    // increment.
    if ((style & kNbxFactorIsScale) && scale != 1 && scale != 0) typed /= scale;
    return typed;
}

// Takes out the first & and the first colon, so "&Width:" becomes "Width" followed by two blanks.
// Without a label it returns 0 and leaves text alone.
int WNumbox::GetLabelText(CString& text) const {
    if (!label || !label->m_hWnd) return 0;
    CString raw;
    label->GetWindowText(raw);
    std::string s(raw);
    // Each removal keeps the length: the rest moves left and a blank fills the end.
    for (char mark : {'&', ':'}) {
        size_t at = s.find(mark);
        if (at != std::string::npos) {
            s.erase(at, 1);
            s += ' ';
        }
    }
    text = s.c_str();
    return 1;
}

// Returns 1 when the value was in range. With limits 1 to 10, a value of 15 becomes 10 and the
// result is 0. A validateProc replaces the limit test: it may change the value through the
// pointer, and its 0 means out of range.
int WNumbox::Validate() {
    double v = value;
    if (validateProc) {
        int factor = (style & kNbxFactorIsScale)        ? int(scale)
                     : (style & kNbxFactorIsResolution) ? int(resolution)
                                                        : 0;
        outOfRange = validateProc(&v, unit, factor) == 0;
    } else {
        double clamped = std::min(std::max(v, minimum), maximum);
        outOfRange = clamped != v;
        v = clamped;
    }
    if (!(style & kNbxNoValidation)) value = v;
    // The message box takes the focus away, which can commit the edit and lead back here; the flag
    // keeps a second message from opening on top of the first.
    if (outOfRange && !messageShowing) {
        messageShowing = TRUE;
        // A message in the middle of a spin would get in the way of the capture and the timers, so
        // spinning into a limit just stops there.
        if ((style & kNbxReportRange) && !tracking && !keySpinning) {
            std::string caption = LoadStr(kStrNumboxCaption);
            CString labelText;
            if (GetLabelText(labelText)) caption += static_cast<const char*>(labelText);
            std::string low = UnitsFormat(minimum, unit, resolution, formatOption);
            std::string high = UnitsFormat(maximum, unit, resolution, formatOption);
            // The value is already the corrected one, so the message names what the box now holds
            // and not what was typed.
            std::string now = UnitsFormat(value, unit, resolution, formatOption);
            std::string name = UnitsGetName(unit, 1);
            // The range string from the resources must hold five %s, in the order low, high, unit,
            // value, unit.
            char text[512];
            std::snprintf(text, sizeof text, LoadStr(kStrNumboxRange), low.c_str(), high.c_str(),
                          name.c_str(), now.c_str(), name.c_str());
            CWnd* parent = GetParent();
            ::MessageBoxA(parent ? parent->m_hWnd : nullptr, text, caption.c_str(),
                          MB_OK | MB_ICONEXCLAMATION);
        }
        messageShowing = FALSE;
    }
    return !outOfRange;
}

// Each step starts from the displayed text. A drag passes its own count, so Step(0) leaves the
// number as it is; arrows and keys ignore count and use direction, times 10 once repeatElapsed
// reaches 3000. That takes the 500 ms delay and 30 ticks, about 3.5 seconds after the press.
void WNumbox::Step(int count) {
    double current = ReadTypedValue(0);
    double increment = step != 0 ? FromInternal(step, unit) : UnitsGetStep(unit, StepSize(), 1);
    int multiplier = dragging ? count : direction * (repeatElapsed >= 3000 ? 10 : 1);
    SetValue(UnitsToInternal(unit, resolution, current + multiplier * increment));
    // A drag reports nothing here; the parent hears of it through EndSpin.
    if (!dragging) NotifyParent(kNbxStepped);
}

// Uses the form of a standard control's notification. It is sent, not posted, so the parent has
// handled it when this returns.
void WNumbox::NotifyParent(WORD code) {
    CWnd* parent = GetParent();
    if (parent)
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(m_hWnd));
}

// Splits the column into two arrows of equal height with the drag strip between them. For a column
// 12 wide and 31 high from y = 3, the arrows first get 14 rows; as that is more than the width,
// each loses one. The odd row goes to the strip: up 3 to 16, strip 16 to 21, down 21 to 34.
void WNumbox::SpinRects(RECT* up, RECT* middle, RECT* down) const {
    int h = spinRect.bottom - spinRect.top;
    int half = h / 2;
    RECT u = spinRect, d = spinRect;
    u.bottom = u.top + half - 1;
    d.top = u.bottom + 2;
    if (u.right - u.left < u.bottom - u.top) {
        u.bottom -= 1;
        d.top += 1;
    }
    if (h % 2) d.top += 1;
    RECT m = spinRect;
    m.top = u.bottom;
    m.bottom = d.top;
    if (up) *up = u;
    if (middle) *middle = m;
    if (down) *down = d;
}

// Draws straight to the window for an immediate press effect that lasts until the next repaint.
// Direction 0 draws nothing. As in the arrow button, 0x800 and 0x200 select the up and down
// glyphs, 2 is pressed and 4 is disabled.
void WNumbox::DrawArrow(int dir, bool pressed) {
    RECT up, middle, down;
    SpinRects(&up, &middle, &down);
    HDC dc = ::GetDC(m_hWnd);
    UINT disabled = IsWindowEnabled() ? 0 : 4;
    if (dir > 0) Look3dDrawFrame(dc, &up, 0x830 | disabled | (pressed ? 2 : 0));
    if (dir < 0) Look3dDrawFrame(dc, &down, 0x230 | disabled | (pressed ? 2 : 0));
    ::ReleaseDC(m_hWnd, dc);
}

// Only the spin column: the edit field paints itself. The pressed look is drawn by the mouse and
// key handling; a repaint shows the arrows released.
LRESULT WNumbox::OnPaintMsg(WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT up, middle, down;
    SpinRects(&up, &middle, &down);
    bool disabled = !IsWindowEnabled();
    UINT glyphState = disabled ? 4 : 0;
    RECT clip;
    if (::IntersectRect(&clip, &up, &ps.rcPaint)) Look3dDrawFrame(dc, &up, 0x830 | glyphState);
    if (::IntersectRect(&clip, &down, &ps.rcPaint)) Look3dDrawFrame(dc, &down, 0x230 | glyphState);
    COLORREF edge = ::GetSysColor(disabled ? COLOR_BTNSHADOW : COLOR_WINDOWFRAME);
    auto line = [&](int x, int y, int cx, int cy, COLORREF colour) {
        RECT r = {x, y, x + cx, y + cy};
        // Parts outside the area to be repainted are skipped; clip only receives the result of the
        // test.
        if (!::IntersectRect(&clip, &r, &ps.rcPaint)) return;
        HBRUSH brush = ::CreateSolidBrush(colour);
        ::FillRect(dc, &r, brush);
        ::DeleteObject(brush);
    };
    if (::IntersectRect(&clip, &middle, &ps.rcPaint)) {
        ::FillRect(dc, &middle, ::GetSysColorBrush(disabled ? COLOR_BTNSHADOW : COLOR_BTNFACE));
        line(middle.right - 1, middle.top, 1, middle.bottom - middle.top, edge);
    }
    int width = spinRect.right - spinRect.left;
    line(spinRect.left, up.top - 1, width, 1, edge);
    line(spinRect.left, up.top - 2, width, 1, ::GetSysColor(COLOR_BTNSHADOW));
    COLORREF highlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    line(spinRect.left, down.bottom, width + 1, 1, highlight);
    line(spinRect.right, up.top - 2, 1, down.bottom - up.top + 2, highlight);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT WNumbox::OnKeyMsg(WPARAM wParam, LPARAM lParam) {
    // One handler serves both key messages, so the message number is taken from the class
    // library's record of the current one.
    if (wParam == VK_UP || wParam == VK_DOWN) OnKey(GetCurrentMessage()->message, wParam, lParam);
    return 0;
}

LRESULT WNumbox::OnEnableMsg(WPARAM wParam, LPARAM) {
    // Disabling a window does not disable its children's look, so the edit is switched along; the
    // arrows are repainted for their disabled state.
    if (edit.m_hWnd) edit.EnableWindow(static_cast<BOOL>(wParam));
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return 0;
}

LRESULT WNumbox::OnShowWindowMsg(WPARAM wParam, LPARAM) {
    if (edit.m_hWnd) edit.ShowWindow(wParam ? SW_SHOW : SW_HIDE);
    return Default();
}

// Places the popup in the dialog's client coordinates, twice as wide as the edit and just below
// it. In a dialog 300 wide, an edit from 10 to 96 gives 10 to 182. An edit from 200 to 286 has no
// room on the right, so it moves 12 right and grows left: 126 to 298. Without room below, it goes
// above. The result is empty without a dialog or edit.
RECT WNumbox::FullEditRect() const {
    CWnd* dialog = GetParent();
    RECT r = {}, area = {};
    if (!dialog || !edit.m_hWnd) return r;
    edit.GetWindowRect(&r);
    dialog->ScreenToClient(&r);
    dialog->GetClientRect(&area);
    int width = r.right - r.left;
    int height = r.bottom - r.top;
    if (r.right + width <= area.right) {
        r.right += width;
    } else {
        ::OffsetRect(&r, spinRect.right - spinRect.left, 0);
        r.left -= width;
        if (r.left < area.left) r.left = area.left + 4;
    }
    if (r.bottom + height <= area.bottom)
        ::OffsetRect(&r, 0, height + 1);
    else
        ::OffsetRect(&r, 0, -(height + 1));
    return r;
}

int WNumbox::OpenFullEdit() {
    CWnd* dialog = GetParent();
    if (!dialog) return 0;
    // A popup that has closed leaves its object behind; it is deleted at the next opening or with
    // the box.
    delete fullEdit;
    fullEdit = new WFullEdit;
    fullEdit->SetOwnerBox(this);
    RECT r = FullEditRect();
    // A WS_POPUP window is placed in screen coordinates, and the dialog is its owner, not its
    // parent.
    dialog->ClientToScreen(&r);
    if (!fullEdit->CreateEx(0, "Edit", "", WS_POPUP | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r, dialog, 0))
        return 0;
    // The box's edit commits any typed text as it loses the focus, so the text copied below is the
    // committed one.
    fullEdit->SetFocus();
    NumboxEditTakeFont(*fullEdit, this);
    fullEdit->SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(textLimit));
    CString text;
    GetText(text);
    fullEdit->SetWindowText(text);
    return 1;
}

LRESULT WNumbox::OnLButtonDownMsg(WPARAM, LPARAM lParam) {
    SetFocus();
    POINT p = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    RECT up, middle, down;
    SpinRects(&up, &middle, &down);
    bool onSpin = Inside(up, p) || Inside(middle, p) || Inside(down, p);
    // Moving the focus can run other handlers, even a message box, so the button may be up again
    // by now; no spin starts then.
    if (onSpin && (::GetKeyState(VK_LBUTTON) & 0x8000)) {
        if (Inside(middle, p)) {
            DrawArrow(1, true);
            DrawArrow(-1, true);
            dragging = TRUE;
            direction = 0;
            anchor = p;
        } else {
            direction = Inside(up, p) ? 1 : -1;
            DrawArrow(direction, true);
        }
        // Set before the first step so that Validate holds back its range message. An arrow steps
        // once right away, while a drag starts with a count of 0.
        tracking = TRUE;
        Step(0);
        // A drag follows the pointer and needs no repeat.
        if (!dragging) SetTimer(kNumboxDelayTimer, 500, nullptr);
        SetCapture();
    }
    return Default();
}

LRESULT WNumbox::OnMouseMoveMsg(WPARAM, LPARAM lParam) {
    POINT p = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    RECT up, middle, down;
    SpinRects(&up, &middle, &down);
    if (!tracking) {
        static HCURSOR dragCursor = nullptr;
        static HCURSOR arrowCursor = nullptr;
        if (!dragCursor) dragCursor = ::LoadCursorA(LibResourceModule, MAKEINTRESOURCEA(kNumboxDragCursor));
        if (!arrowCursor) arrowCursor = ::LoadCursorA(nullptr, IDC_ARROW);
        ::SetCursor(Inside(middle, p) && dragCursor ? dragCursor : arrowCursor);
        return Default();
    }
    if (dragging) {
        // One step for half the strip's height, with at least one pixel so that the division
        // holds. A strip 5 high gives 2 pixels: moving from y = 18 to 14 is 9 - 7 = 2 steps up.
        // The anchor moves only when a step is made, so slow movement adds up.
        int h = std::max(1, static_cast<int>((middle.bottom - middle.top) / 2));
        int d = anchor.y / h - p.y / h;
        if (d != 0) {
            anchor = p;
            Step(d);
        }
        return 0;
    }
    const RECT& pressed = direction > 0 ? up : down;
    if (!Inside(pressed, p)) {
        // Repeating pauses while the pointer is off the pressed arrow, although the timer runs on.
        // The arrow is repainted released until the pointer returns.
        pointerOutside = TRUE;
        repeatElapsed = 0;
        ::InvalidateRect(m_hWnd, &pressed, FALSE);
    } else {
        DrawArrow(direction, true);
        pointerOutside = FALSE;
    }
    return 0;
}

LRESULT WNumbox::OnTimerMsg(WPARAM wParam, LPARAM) {
    if (wParam == kNumboxDelayTimer) {
        // The delay timer serves once and hands over to the faster repeat timer.
        KillTimer(kNumboxDelayTimer);
        SetTimer(kNumboxRepeatTimer, 100, nullptr);
    } else if (wParam == kNumboxRepeatTimer) {
        // Counted before the step, so the tick that reaches 3000 already moves tenfold.
        repeatElapsed += 100;
        if (!pointerOutside) Step(0);
    }
    return 0;
}

// Ends a spin by mouse or key. Both timers are stopped because the release can come during the
// delay or the repeat. The arrows are painted released before the parent gets its two notices,
// first the end of the spin and then the commit.
void WNumbox::EndSpin() {
    KillTimer(kNumboxDelayTimer);
    KillTimer(kNumboxRepeatTimer);
    repeatElapsed = 0;
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateWindow();
    NotifyParent(kNbxSpinEnded);
    NotifyParent(kNbxCommitted);
}

LRESULT WNumbox::OnLButtonUpMsg(WPARAM, LPARAM) {
    if (tracking) {
        // Cleared before EndSpin notifies the parent, so a value that the parent sets in reply can
        // report its range again.
        tracking = dragging = pointerOutside = FALSE;
        direction = 0;
        ::ReleaseCapture();
        EndSpin();
    }
    return Default();
}

void WNumbox::OnKey(UINT msg, WPARAM key, LPARAM flags) {
    if (style & kNbxNoArrowKeys) return;
    if (msg == WM_KEYDOWN) {
        if (flags & (1 << 30)) return; // auto-repeat of a held key: the timers repeat instead
        direction = key == VK_UP ? 1 : -1;
        DrawArrow(direction, true);
        // Set before the step for the same reason as tracking is for the mouse: no range message
        // while the key is held.
        keySpinning = TRUE;
        Step(0);
        SetTimer(kNumboxDelayTimer, 500, nullptr);
    } else if (msg == WM_KEYUP) {
        direction = 0;
        keySpinning = FALSE;
        EndSpin();
    }
}

void WNumbox::OnValueDialog() {
    NumboxSettingsDialog dialog;
    dialog.SetBox(this);
    dialog.DoModal();
}

// The box does not keep the focus but hands it to the edit and selects the whole text, so typing
// replaces the number.
LRESULT WNumbox::OnSetFocusMsg(WPARAM, LPARAM) {
    if (edit.m_hWnd) {
        edit.SetFocus();
        edit.SendMessage(EM_SETSEL, 0, -1);
        edit.SendMessage(EM_SCROLLCARET);
    }
    return 0;
}
