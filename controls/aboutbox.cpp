#include "aboutbox.h"

#include "config.h"
#include "ctlformat.h"
#include "libdialog.h"
#include "loadstr.h"
#include "rdlutils.h"
#include "sysinfo.h"
#include "utils.h"
#include "winutils.h"

#include <string>

namespace {

constexpr size_t kBuffer = 1024;

// The box's state while it is open: one about box at a time.
BOOL g_look3d = FALSE;
const AboutBoxParams* g_params = nullptr;

std::string LoadFrom(HINSTANCE module, UINT id) {
    char text[257] = "";
    if (id) LoadStringA(module, id, text, sizeof text);
    return text;
}

std::string TextOf(HWND window, int size = 257) {
    std::string text(static_cast<size_t>(size), '\0');
    int n = GetWindowTextA(window, text.data(), size);
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    return text;
}

RECT RectInParent(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Moves every child below the control's top by the difference and the box's height with it.
void FitLine(HWND box, HWND control, int difference) {
    if (difference == 0) return;
    int top = RectInParent(control).top;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r = RectInParent(child);
        if (r.top > top)
            SetWindowPos(child, nullptr, r.left, r.top + difference, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    RECT frame;
    GetWindowRect(box, &frame);
    SetWindowPos(box, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + difference,
                 SWP_NOMOVE | SWP_NOZORDER);
}

// The control takes the text's word-wrapped height, and what lies below follows.
void FitText(HWND box, HDC dc, int id, const std::string& text) {
    HWND control = GetDlgItem(box, id);
    if (!control) return;
    SetWindowTextA(control, text.c_str());
    RECT r = RectInParent(control);
    RECT measure = {0, 0, r.right - r.left, 0};
    DrawTextA(dc, text.c_str(), -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    int difference = (measure.bottom - measure.top) - (r.bottom - r.top);
    if (difference == 0) return;
    SetWindowPos(control, nullptr, 0, 0, r.right - r.left, measure.bottom - measure.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    FitLine(box, control, difference);
}

// Hides the control; what lies below moves up by the distance to `nextTop`.
void HideLine(HWND box, int id, int nextTop) {
    HWND control = GetDlgItem(box, id);
    if (!control) return;
    ShowWindow(control, SW_HIDE);
    FitLine(box, control, -(nextTop - RectInParent(control).top));
}

// The top of the next line of the box below the control.
int NextLineTop(HWND box, HWND control) {
    int top = RectInParent(control).top, next = top;
    bool found = false;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        int t = RectInParent(child).top;
        if (t > top && (!found || t < next)) {
            next = t;
            found = true;
        }
    }
    return next;
}

bool Fill(HWND box, const AboutBoxParams* p) {
    void* buffer = HeapAlloc(GetProcessHeap(), 0, kBuffer);
    if (!buffer) return false;
    HeapFree(GetProcessHeap(), 0, buffer);

    HDC dc = GetDC(box);
    HGDIOBJ oldFont = SelectObject(dc, DlgGetFont());
    LibDialogNotifyParent(box, p->helpContext);
    SetWindowLongPtrA(box, DWLP_USER, reinterpret_cast<LONG_PTR>(p));

    std::string title = FormatFields(TextOf(box).c_str(), {LoadFrom(p->stringModule, p->titleNameId)});
    SetWindowTextA(box, title.c_str());
    if (HICON icon = LoadIconA(p->iconModule, MAKEINTRESOURCEA(LOWORD(p->iconId))))
        SendDlgItemMessageA(box, kAboutIcon, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    SetDlgItemTextA(box, kAboutProduct, LoadFrom(p->stringModule, p->productLineId).c_str());
    std::string version = LoadFrom(p->stringModule, p->fullVersionId);
    if (version.empty()) version = LoadFrom(p->stringModule, p->shortVersionId);
    SetDlgItemTextA(box, kAboutVersion, version.c_str());

    if (p->firstBlockCount > 0)
        FitText(box, dc, kAboutFirstBlock,
                AboutBoxJoinBlock(p->stringModule, p->firstBlockId, p->firstBlockCount, '\n'));
    if (p->secondBlockCount > 0)
        FitText(box, dc, kAboutSecondBlock,
                AboutBoxJoinBlock(p->stringModule, p->secondBlockId, p->secondBlockCount, ' '));
    else if (HWND second = GetDlgItem(box, kAboutSecondBlock))
        HideLine(box, kAboutSecondBlock, NextLineTop(box, second));

    std::string centred = LoadFrom(p->stringModule, p->centredLineId);
    if (HWND line = GetDlgItem(box, kAboutCentredLine)) {
        if (!centred.empty()) {
            SetWindowTextA(line, centred.c_str());
            SIZE s = {0, 0};
            GetTextExtentPoint32A(dc, centred.c_str(), static_cast<int>(centred.size()), &s);
            RECT r = RectInParent(line);
            int left = (r.left + r.right - s.cx) / 2 - 5;
            SetWindowPos(line, nullptr, left, r.top, s.cx + 10, r.bottom - r.top, SWP_NOZORDER);
        } else {
            ShowWindow(line, SW_HIDE);
        }
    }

    if (p->extraText && *p->extraText) {
        FitText(box, dc, kAboutExtraText, p->extraText);
    } else if (HWND free = GetDlgItem(box, kAboutFreeSpace)) {
        HideLine(box, kAboutExtraText, RectInParent(free).top);
    }

    if (HWND free = GetDlgItem(box, kAboutFreeSpace)) {
        char drive = '?';
        // The line's number is 32 bits of kilobytes: it holds 4 TB; more is said to be more.
        uint64_t kilobytes = UtilGetDiskFreeBytes(p->freeSpacePath, &drive) / 1024;
        std::string amount = std::to_string(std::min<uint64_t>(kilobytes, 0xFFFFFFFFu));
        if (kilobytes > 0xFFFFFFFFu) amount = FormatFields(LoadStr(kStrAboutFreeAtLeast), {amount});
        std::string text = FormatFields(TextOf(free).c_str(), {amount, std::string(1, drive)});
        SetWindowTextA(free, text.c_str());
    }
    SelectObject(dc, oldFont);
    ReleaseDC(box, dc);
    return true;
}

INT_PTR CALLBACK AboutProc(HWND box, UINT msg, WPARAM wParam, LPARAM lParam) {
    INT_PTR answer = 0;
    if (LibDialogCommonMessage(msg, wParam, lParam, kAboutBoxTemplate, g_look3d, &answer)) return answer;
    switch (msg) {
    case WM_INITDIALOG: {
        g_look3d = ConfigGet3DLook();
        DlgApplyFont(box, 0, g_look3d);
        g_params = reinterpret_cast<const AboutBoxParams*>(lParam);
        if (!g_params || !Fill(box, g_params)) {
            EndDialog(box, 0);
            return TRUE;
        }
        WinCenterOnParent(box);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
            EndDialog(box, 0);
            return TRUE;
        case kAboutIcon:
            if (HIWORD(wParam) == STN_DBLCLK && g_params && g_params->iconCallback)
                EndDialog(box, kAboutBoxIconResult);
            return TRUE;
        case kAboutSystemInfo: {
            auto* p = reinterpret_cast<const AboutBoxParams*>(GetWindowLongPtrA(box, DWLP_USER));
            if (!p) return TRUE;
            LibDialogNotifyParent(box, p->helpContext);
            SysInfoShow(box, g_look3d, p->helpContext);
            LibDialogNotifyParent(box, p->helpContext);
            return TRUE;
        }
        default:
            return FALSE;
        }
    case WM_DESTROY: {
        HICON icon = reinterpret_cast<HICON>(SendDlgItemMessageA(box, kAboutIcon, STM_GETICON, 0, 0));
        if (icon) DestroyIcon(icon);
        LibDialogNotifyParent(box, 0);
        return FALSE;
    }
    default:
        return FALSE;
    }
}

} // namespace

std::string AboutBoxJoinBlock(HINSTANCE module, UINT firstId, UINT count, char separator) {
    std::string text;
    for (UINT i = 0; i < count; ++i) {
        std::string piece = LoadFrom(module, firstId + i);
        if (i > 0 && (text.empty() || text.back() != '\n')) text += separator;
        if (text.size() + piece.size() >= kBuffer) {
            text += piece.substr(0, kBuffer - 1 - text.size());
            break;
        }
        text += piece;
    }
    return text.substr(0, kBuffer - 1);
}

int AboutBoxShow(const AboutBoxParams* params) {
    INT_PTR result = DialogBoxParamA(LibResourceModule, MAKEINTRESOURCEA(kAboutBoxTemplate), params->owner,
                                     AboutProc, reinterpret_cast<LPARAM>(params));
    g_params = nullptr;
    if (result == kAboutBoxIconResult && params->iconCallback) params->iconCallback();
    return 1;
}
