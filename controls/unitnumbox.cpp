/*
 * Runs a number field as a parent window that paints a spin column and holds an Edit child. The
 * class procedure looks up the window's record and passes the mouse, timer and scroll messages to
 * the shared spin routines or to Step. Typed text is only flagged at first; it is parsed when the
 * next step starts or when the field loses focus. The parent hears of changes through WM_COMMAND
 * notifications, some of them delayed by a timer so that a run of steps ends in one report.
 */
#include "unitnumbox.h"

#include "config.h"
#include "ctlclass.h"
#include "ctledit.h"
#include "ctlrecord.h"
#include "rdlutils.h"
#include "winutils.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr UnitCode kPicasPoints = 3;

// The column is two character widths wide at the right edge: with a client width of 80 and
// characters 6 wide it starts at 68. The 3D look makes it one pixel taller at the top and at the
// bottom.
RECT SpinColumn(HWND box) {
    RECT client;
    GetClientRect(box, &client);
    int w = 0, h = 0;
    DlgGetCharSize(&w, &h);
    RECT spin = {client.right - 2 * w, client.top, client.right, client.bottom};
    if (ConfigGet3DLook()) {
        spin.top -= 1;
        spin.bottom += 1;
    }
    return spin;
}

LRESULT CALLBACK EditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
    // GetKeyState is negative while a key is down, so characters typed with Ctrl, such as the 0x16
    // of Ctrl+V, skip the filter and reach the edit procedure.
    if (msg == WM_CHAR && GetKeyState(VK_CONTROL) >= 0) {
        const UnitNumBoxRecord* r = UnitNumBoxGetRecord(GetParent(edit));
        char c = static_cast<char>(wParam);
        bool passes = c == '\b' || (c >= '0' && c <= '9');
        // Without a record, digits and backspace alone pass.
        if (r) {
            passes = passes || (c == '.' && r->unit != 0) || (c == ',' && r->unit == kPicasPoints) ||
                     (c == '-' && r->minimum < 0);
        }
        if (!passes) {
            MessageBeep(0);
            return 0;
        }
    }
    return CallWindowProcA(CtlEditClassProc(), edit, msg, wParam, lParam);
}

// Applies one scroll request. The extra count is added to one, so value 5 with step 1, scale 1 and
// extra 2 goes up to 8.
void Step(HWND box, UnitNumBoxRecord* r, WORD code, WORD extra) {
    // The end of scrolling reports at once, so the pending timer is dropped to avoid a second
    // report.
    if (code == SB_ENDSCROLL) {
        KillTimer(box, kUnitNumBoxChangeTimer);
        CtlNotifyParent(box, kUnitNumBoxChange);
        return;
    }
    if (code != SB_LINEUP && code != SB_LINEDOWN) {
        KillTimer(box, kUnitNumBoxChangeTimer);
        return;
    }
    int n = extra + 1;
    double value = r->value;
    // Pending typed text replaces the stored value first: with 5 stored and 40 typed, one step up
    // gives 41. If the text is not acceptable, the step starts from the limit that
    // UnitNumBoxReadText supplies.
    if (r->textChanged) {
        UnitNumBoxReadText(r->edit, r->unit, r->resolution, r->minimum, r->maximum, r->scale, &value);
        r->textChanged = FALSE;
    }
    bool up = code == SB_LINEUP;
    if (r->unit == 0) {
        double delta = double(r->step) * n * r->scale;
        value = std::clamp(up ? value + delta : value - delta, r->minimum, r->maximum);
    } else {
        UnitsStepValue(r->unit, &value, r->step, n, up ? 1 : 0, r->resolution, r->scale);
    }
    UnitNumBoxSetValue(r, value);
    if (r->flags & 1) CtlNotifyParent(box, kUnitNumBoxChange);
    // Setting the same timer again restarts its delay, so quick steps share one late report.
    SetTimer(box, kUnitNumBoxChangeTimer, kUnitNumBoxChangeDelay, nullptr);
}

void EditCommand(HWND box, UnitNumBoxRecord* r, WORD code) {
    switch (code) {
    case EN_SETFOCUS:
        if (r->notifyFocus) CtlNotifyParent(box, kUnitNumBoxSetFocus);
        break;
    // Acceptable text stays as typed and the stored value is not updated here; anything else is
    // replaced by a limit. With a range of 0 to 100 and scale 1, 250 becomes 100.
    case EN_KILLFOCUS: {
        double value = 0;
        if (!UnitNumBoxReadText(r->edit, r->unit, r->resolution, r->minimum, r->maximum, r->scale, &value))
            UnitNumBoxSetValue(r, value);
        if (r->notifyFocus) CtlNotifyParent(box, kUnitNumBoxKillFocus);
        break;
    }
    case EN_CHANGE:
        // Ignored while the spin column is tracking or while UnitNumBoxSetValue writes the text
        // itself.
        if (!r->tracking && r->notifyChanges) {
            r->textChanged = TRUE;
            CtlNotifyParent(box, kUnitNumBoxChange);
        }
        break;
    default:
        break;
    }
}

// Returning -1 from WM_CREATE makes the window's creation fail. The scale must start nonzero
// because UnitNumBoxReadText divides by it.
LRESULT Create(HWND box) {
    auto* r = CtlRecordAttach<UnitNumBoxRecord>(box);
    if (!r) return -1;
    r->maximum = 100;
    r->step = 1;
    r->notifyChanges = TRUE;
    r->scale = 1.0;
    RECT client, spin = SpinColumn(box);
    GetClientRect(box, &client);
    // The field ends where the spin column begins, leaving the column uncovered for painting and
    // clicks.
    r->edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, spin.left,
                              client.bottom, box, reinterpret_cast<HMENU>(kUnitNumBoxEditId),
                              reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(box, GWLP_HINSTANCE)), nullptr);
    if (!r->edit) {
        CtlRecordFree(box);
        return -1;
    }
    CtlAdoptEdit(r->edit, EditProc);
    return 0;
}

} // namespace

// The class name is checked before the record is fetched, so a window of another class yields
// null.
UnitNumBoxRecord* UnitNumBoxGetRecord(HWND window) {
    char name[32] = "";
    if (!window || !GetClassNameA(window, name, sizeof name) || lstrcmpA(name, "JRX60_UnitNumBox") != 0)
        return nullptr;
    return CtlRecordGet<UnitNumBoxRecord>(window);
}

void UnitNumBoxSetValue(UnitNumBoxRecord* r, double value) {
    r->value = std::clamp(value, r->minimum, r->maximum);
    char text[64];
    // Unit 0 shows a whole number cut toward zero: 7.9 is shown as 7 while the record keeps 7.9.
    if (r->unit == 0)
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(r->value));
    else
        std::snprintf(text, sizeof text, "%s",
                      UnitsFormatValue(r->value, r->unit, r->resolution, r->formatOption));
    // SetWindowTextA makes the edit send EN_CHANGE before it returns. The flag is restored rather
    // than set, since it may already have been off.
    BOOL notify = r->notifyChanges;
    r->notifyChanges = FALSE;
    SetWindowTextA(r->edit, text);
    r->notifyChanges = notify;
}

int UnitNumBoxReadText(HWND edit, UnitCode unit, double resolution, double minimum, double maximum,
                       double scale, double* value) {
    char text[32] = "";
    GetWindowTextA(edit, text, sizeof text);
    double parsed = 0;
    if (!UnitsParse(text, unit, &parsed)) {
        *value = maximum / scale;
        return 0;
    }
    // The scale is removed before the unit conversion, and the limits are divided to match: a
    // maximum of 100 with scale 10 refuses anything above 10.
    double v = UnitsToInternal(unit, resolution, parsed / scale);
    if (v < minimum / scale) {
        *value = minimum / scale;
        return 0;
    }
    if (v > maximum / scale) {
        *value = maximum / scale;
        return 0;
    }
    *value = v;
    return 1;
}

LRESULT CALLBACK UnitNumBoxClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // WM_CREATE comes before the lookup because it attaches the record. Earlier messages such as
    // WM_NCCREATE find none and get default handling.
    if (msg == WM_CREATE) return Create(hwnd);
    auto* r = CtlRecordGet<UnitNumBoxRecord>(hwnd);
    if (!r) return DefWindowProcA(hwnd, msg, wParam, lParam);
    RECT spin = SpinColumn(hwnd);
    switch (msg) {
    case WM_DESTROY:
        CtlRecordFree(hwnd);
        return 0;
    case WM_SETFOCUS:
        CtlFocusEdit(r->edit);
        return 0;
    case WM_ENABLE:
        EnableWindow(r->edit, static_cast<BOOL>(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // This pair only validates the window, without which WM_PAINT would keep coming; the
        // drawing follows outside it.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        SpinPaint(hwnd, &spin);
        return 0;
    }
    case WM_SHOWWINDOW:
    case WM_WINDOWPOSCHANGING:
        if (CtlIsHiding(msg, wParam, lParam)) CtlInvalidateInParent(hwnd, 1, TRUE);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // The drag and repeat state lives in the record because it must last from this message to
        // the later move, timer and release messages.
        SpinOnButtonDown(hwnd, wParam, lParam, &spin, &r->pressed, &r->tracking, &r->dragging, &r->inside,
                         &r->direction, &r->anchor, &r->repeatDelay);
        return 0;
    case WM_MOUSEMOVE:
        SpinOnMouseMove(hwnd, hwnd, wParam, lParam, &spin, &r->pressed, &r->tracking, &r->dragging, FALSE,
                        &r->anchor);
        return 0;
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
        SpinOnButtonUp(hwnd, hwnd, &r->tracking, &r->dragging);
        return 0;
    case WM_TIMER:
        if (wParam == kUnitNumBoxChangeTimer) {
            // Windows timers repeat, so this one is stopped to report once. Other timer ids belong
            // to the spin routines.
            KillTimer(hwnd, kUnitNumBoxChangeTimer);
            CtlNotifyParent(hwnd, kUnitNumBoxChange);
        } else {
            SpinOnTimer(hwnd, hwnd, wParam, &r->tracking, r->direction, &r->pressed, &r->inside,
                        &r->repeatDelay);
        }
        return 0;
    case WM_VSCROLL:
        Step(hwnd, r, LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_SETFONT:
        return SendMessageA(r->edit, WM_SETFONT, wParam, lParam);
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_COMMAND:
        if (LOWORD(wParam) == kUnitNumBoxEditId && reinterpret_cast<HWND>(lParam) == r->edit)
            EditCommand(hwnd, r, HIWORD(wParam));
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
