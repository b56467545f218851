// Data exchange between controls and members, with the standard parse and range messages.
#include "classlib/app.h"
#include "classlib/dialog.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>

// Moves values between a dialog's controls and its members, in the direction held by
// m_bSaveAndValidate: TRUE reads the controls, FALSE fills them. UpdateData runs DoDataExchange
// with one CDataExchange; preparing a control records it there as the last one, and a DDV_ check
// placed after its DDX_ call relies on that record. A refused value shows a message, puts the
// focus back on the recorded control and throws a CUserException, which skips the rest of the
// exchange and makes UpdateData return FALSE. Members stored before the refusal keep their new
// values.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
        return TRUE;
    } catch (CUserException* e) {
        // The exception is caught by pointer, so it has to be released here. Only this type means
        // a refusal; others pass on to the caller.
        e->Delete();
        return FALSE;
    }
}

HWND CDataExchange::PrepareCtrl(int nIDC) {
    HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    if (!control) AfxThrowNotSupportedException(); // the template lacks the control
    m_hWndLastControl = control;
    // Cleared for each control, so that an edit prepared earlier does not leave its flag on a list
    // box or button. PrepareEditCtrl must therefore set it after this call.
    m_bEditLastControl = FALSE;
    return control;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
    HWND control = PrepareCtrl(nIDC);
    m_bEditLastControl = TRUE;
    return control;
}

void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_hWndLastControl) {
        ::SetFocus(m_hWndLastControl);
        // 0 to -1 selects the whole text, so that typing replaces the refused entry.
        if (m_bEditLastControl) ::SendMessageA(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

namespace {

CString Text(HWND control) {
    int n = ::GetWindowTextLengthA(control);
    // One byte more for the terminator. The reported length can exceed the real text, so the
    // result is cut at the first null.
    std::string buf(static_cast<size_t>(n) + 1, '\0');
    ::GetWindowTextA(control, buf.data(), n + 1);
    return CString(buf.c_str());
}

void SetText(HWND control, const CString& text) {
    // Only a real change is written, so that an edit keeps its undo and caret.
    if (Text(control) != text) ::SetWindowTextA(control, text);
}

// The message comes before Fail, so that the focus is set once the box has closed. Callers count
// on this not returning: ExchangeInteger would otherwise go on to store v.
[[noreturn]] void Refuse(CDataExchange* pDX, LPCSTR message) {
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    pDX->Fail();
}

// A whole number in the text (blanks around it allowed); false when there is none or it does
// not fit the range.
bool ParseInteger(const CString& text, long long low, long long high, long long& out) {
    const char* s = text;
    while (*s == ' ' || *s == '\t')
        ++s;
    if (!*s) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    // Base 10 is fixed: "010" gives 10, and "0x10" stops at the x and is refused below.
    long long v = std::strtoll(s, &end, 10);
    if (end == s || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    // Anything left after the blanks refuses the text, as in "12 a". The caller's out stays
    // untouched on failure.
    if (*end || v < low || v > high) return false;
    out = v;
    return true;
}

template <class T> void ExchangeInteger(CDataExchange* pDX, int nIDC, T& value, bool isUnsigned) {
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        CString s;
        // Each integer type is widened to 64 bits to match the format. A UINT of 4294967295 stays
        // positive in long long, so it prints unchanged.
        s.Format(isUnsigned ? "%llu" : "%lld", static_cast<long long>(value));
        SetText(control, s);
        return;
    }
    long long low = isUnsigned ? 0 : static_cast<long long>(std::numeric_limits<T>::min());
    // The limits come from the member's own type, which keeps the cast at the end lossless: for a
    // BYTE, "255" is stored, while "256" and "-1" are refused.
    long long high = static_cast<long long>(std::numeric_limits<T>::max());
    long long v = 0;
    if (!ParseInteger(Text(control), low, high, v))
        Refuse(pDX, isUnsigned ? "Please enter a positive integer." : "Please enter an integer.");
    value = static_cast<T>(v);
}

template <class T> void ExchangeReal(CDataExchange* pDX, int nIDC, T& value, int digits) {
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        CString s;
        // The digit count is what the type holds reliably. A float 0.1 widens to about
        // 0.100000001, and six digits show it as 0.1 again.
        s.Format("%.*g", digits, static_cast<double>(value));
        SetText(control, s);
        return;
    }
    CString text = Text(control);
    text.Trim();
    const char* s = text;
    char* end = nullptr;
    double v = std::strtod(s, &end);
    // The bounds test is negated so that a NaN, which fails both comparisons, is refused too.
    // Infinity and, for a float, "1e39" fall outside the type's range.
    if (text.IsEmpty() || *end || end == s ||
        !(v >= -std::numeric_limits<T>::max() && v <= std::numeric_limits<T>::max()))
        Refuse(pDX, "Please enter a number.");
    value = static_cast<T>(v);
}

// The format's conversions must match T exactly, because minVal and maxVal go through a variadic
// call.
template <class T> void CheckRange(CDataExchange* pDX, T value, T minVal, T maxVal, LPCSTR format) {
    // Both ends are allowed: with 1 to 10, the values 1 and 10 pass and 11 is refused. Filling the
    // controls checks nothing.
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
    CString message;
    message.Format(format, minVal, maxVal);
    Refuse(pDX, message);
}

} // namespace

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    // DoDataExchange runs on every UpdateData, but the control may be attached only once, so later
    // passes stop here.
    if (rControl.m_hWnd) return;
    HWND control = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(control)) AfxThrowNotSupportedException();
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = Text(control);
    } else {
        SetText(control, value);
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    ExchangeInteger(pDX, nIDC, value, false);
}
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
    ExchangeInteger(pDX, nIDC, value, true);
}
void DDX_Text(CDataExchange* pDX, int nIDC, long& value) {
    ExchangeInteger(pDX, nIDC, value, false);
}
void DDX_Text(CDataExchange* pDX, int nIDC, short& value) {
    ExchangeInteger(pDX, nIDC, value, false);
}
void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value) {
    ExchangeInteger(pDX, nIDC, value, true);
}
void DDX_Text(CDataExchange* pDX, int nIDC, double& value) {
    ExchangeReal(pDX, nIDC, value, DBL_DIG);
}
void DDX_Text(CDataExchange* pDX, int nIDC, float& value) {
    ExchangeReal(pDX, nIDC, value, FLT_DIG);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = static_cast<int>(::SendMessageA(control, BM_GETCHECK, 0, 0));
    } else {
        ::SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    }
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    HWND first = pDX->PrepareCtrl(nIDC);
    // Stays -1 when no button in the group is checked. In the other direction, -1 matches no index
    // and clears them all.
    if (pDX->m_bSaveAndValidate) value = -1;
    // The group runs from the control to the next one that starts a group.
    int index = 0;
    for (HWND h = first; h; h = ::GetWindow(h, GW_HWNDNEXT), ++index) {
        // The first control normally carries WS_GROUP itself, so it is exempt; otherwise the walk
        // would end before it began.
        if (h != first && (::GetWindowLongA(h, GWL_STYLE) & WS_GROUP)) break;
        if (!(::SendMessageA(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) continue;
        if (pDX->m_bSaveAndValidate) {
            if (::SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
        } else {
            ::SendMessageA(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // No selection reads as -1 (CB_ERR), and writing -1 back clears the selection.
        index = static_cast<int>(::SendMessageA(control, CB_GETCURSEL, 0, 0));
    } else {
        ::SendMessageA(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = Text(control);
        return;
    }
    // A prefix selects the first item it starts; a text no item starts stays as typed.
    if (::SendMessageA(control, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                       reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value))) == CB_ERR)
        SetText(control, value);
}

void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = Text(control);
        return;
    }
    // The whole item must match, without regard to case: "Read" does not pick "Read only", as the
    // prefix search in DDX_CBString would. The -1 starts the search at the top of the list.
    LRESULT found = ::SendMessageA(control, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                   reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value)));
    if (found == CB_ERR) {
        SetText(control, value);
    } else {
        ::SendMessageA(control, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
    }
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // As with the combo box, -1 stands for no selection in both directions.
        index = static_cast<int>(::SendMessageA(control, LB_GETCURSEL, 0, 0));
    } else {
        ::SendMessageA(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        LRESULT sel = ::SendMessageA(control, LB_GETCURSEL, 0, 0);
        // Emptied first, so that a list with no selection yields an empty string and not the
        // member's old value.
        value.Empty();
        if (sel != LB_ERR) {
            LRESULT n = ::SendMessageA(control, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0);
            std::string buf(static_cast<size_t>(n) + 1, '\0');
            ::SendMessageA(control, LB_GETTEXT, static_cast<WPARAM>(sel),
                           reinterpret_cast<LPARAM>(buf.data()));
            value = buf.c_str();
        }
        return;
    }
    ::SendMessageA(control, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                   reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value)));
}

// Place this directly after the DDX_Text of the same control: the limit goes to whichever edit was
// prepared last.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
    if (!pDX->m_bSaveAndValidate) {
        // The limit also goes to the edit, so that nothing longer can be typed.
        if (pDX->m_hWndLastControl && pDX->m_bEditLastControl)
            ::SendMessageA(pDX->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
        return;
    }
    // A text of exactly nChars characters passes.
    if (value.GetLength() <= nChars) return;
    CString message;
    message.Format("Please enter no more than %d characters.", nChars);
    Refuse(pDX, message);
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
    CheckRange(pDX, value, minVal, maxVal, "Please enter an integer between %d and %d.");
}
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
    CheckRange(pDX, value, minVal, maxVal, "Please enter an integer between %u and %u.");
}
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal) {
    // Widened to long long so that the arguments fit %lld.
    CheckRange(pDX, static_cast<long long>(value), static_cast<long long>(minVal),
               static_cast<long long>(maxVal), "Please enter an integer between %lld and %lld.");
}
void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal) {
    CheckRange(pDX, value, minVal, maxVal, "Please enter an integer between %u and %u.");
}
void DDV_MinMaxShort(CDataExchange* pDX, short value, short minVal, short maxVal) {
    // All three are cast to int, so that T is deduced alike and fits %d.
    CheckRange(pDX, static_cast<int>(value), static_cast<int>(minVal), static_cast<int>(maxVal),
               "Please enter an integer between %d and %d.");
}
void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal) {
    CheckRange(pDX, static_cast<int>(value), static_cast<int>(minVal), static_cast<int>(maxVal),
               "Please enter an integer between %d and %d.");
}
void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal) {
    CheckRange(pDX, value, minVal, maxVal, "Please enter a number between %g and %g.");
}
void DDV_MinMaxFloat(CDataExchange* pDX, const float& value, float minVal, float maxVal) {
    // Widening a float to double is exact, so the comparison gives the same result as in float.
    CheckRange(pDX, static_cast<double>(value), static_cast<double>(minVal), static_cast<double>(maxVal),
               "Please enter a number between %g and %g.");
}
