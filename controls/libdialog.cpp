/*
 * Answers help requests and control colours on a dialog's behalf, taking the help file's path from
 * LibHelpFile, and sends word of the dialog to its parent window.
 */
#include "libdialog.h"

#include "config.h"
#include "loadstr.h"
#include "rdlutils.h"

void LibDialogNotifyParent(HWND dialog, LPARAM helpContext) {
    // Without a parent the notice is dropped.
    if (HWND parent = GetParent(dialog))
        SendMessageA(parent, kLibDialogNotify, reinterpret_cast<WPARAM>(dialog), helpContext);
}

std::string LibHelpFile() {
    // Starting empty means that a call which writes nothing gives an empty path.
    char path[MAX_PATH] = "";
    HelpGetFilePath(path, sizeof path);
    return path;
}

// When this returns false, *answer has not been written, so the caller must supply its own result.
bool LibDialogCommonMessage(UINT message, WPARAM wParam, LPARAM lParam, UINT helpTable, BOOL look3d,
                            INT_PTR* answer) {
    switch (message) {
    case WM_HELP:
        HelpOnHelpMessage(LibResourceModule, LibHelpFile().c_str(), wParam,
                          reinterpret_cast<const void*>(lParam), helpTable);
        *answer = TRUE;
        return true;
    case WM_CONTEXTMENU:
        HelpOnContextMenu(LibResourceModule, LibHelpFile().c_str(), reinterpret_cast<HWND>(wParam), lParam,
                          helpTable);
        *answer = TRUE;
        return true;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        *answer = reinterpret_cast<INT_PTR>(DlgCtlColor3d(message, wParam, lParam, look3d));
        return true;
    default:
        return false;
    }
}
