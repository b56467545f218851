// The common dialogs' shared parts: CommDlgExtendedError, running a dialog from a template of
// the caller or of our own, the help message, and small helpers.
#include "comdlg.h"

namespace standin::comdlg {
namespace {
DWORD g_error = 0;
} // namespace

void SetError(DWORD code) {
    g_error = code;
}

INT_PTR RunDialog(const TemplateSource& source, HWND owner, DLGPROC proc, LPARAM param) {
    INT_PTR r = -1;
    if (source.memory) {
        r = DialogBoxIndirectParamA(source.instance, source.memory, owner, proc, param);
    } else if (!FindResourceA(source.instance, source.name, RT_DIALOG)) {
        SetError(CDERR_FINDRESFAILURE);
        return -1;
    } else {
        r = DialogBoxParamA(source.instance, source.name, owner, proc, param);
        if (r == -1) SetError(CDERR_DIALOGFAILURE);
    }
    // A common dialog ends itself with TRUE for OK and FALSE for Cancel. Ended from outside
    // with IDCANCEL (nobody at the display, or a responder's answer) it was cancelled, and
    // must not hand back the name it started with as a choice.
    return r == IDCANCEL ? FALSE : r;
}

const DLGTEMPLATE* LockedTemplate(HGLOBAL handle) {
    return handle ? static_cast<const DLGTEMPLATE*>(GlobalLock(handle)) : nullptr;
}

INT_PTR RunCommonDialog(CommonDialog& d, HWND owner, const TemplateChoice& choice,
                        const DLGTEMPLATE* standard) {
    TemplateSource source;
    HGLOBAL locked = nullptr;
    if (choice.useHandle) {
        source.memory = LockedTemplate(choice.handle);
        if (!source.memory) {
            SetError(CDERR_NOTEMPLATE);
            return -1;
        }
        locked = choice.handle;
    } else if (choice.useResource) {
        source.instance = choice.instance;
        source.name = choice.name;
    } else {
        source.memory = standard;
    }
    INT_PTR r = RunDialog(source, owner, CommonDialogProc, reinterpret_cast<LPARAM>(&d));
    if (locked) GlobalUnlock(locked);
    return r;
}

bool CheckRecord(size_t given, size_t wanted, bool hookMissing) {
    SetError(0);
    if (given < wanted) {
        SetError(CDERR_STRUCTSIZE);
        return false;
    }
    if (hookMissing) {
        SetError(CDERR_NOHOOK);
        return false;
    }
    return true;
}

INT_PTR CALLBACK CommonDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* d = msg == WM_INITDIALOG ? reinterpret_cast<CommonDialog*>(lParam)
                                   : static_cast<CommonDialog*>(GetPropA(dlg, "CommonDialog"));
    if (!d) return FALSE;
    LPOFNHOOKPROC hook = d->Hook();
    if (msg == WM_INITDIALOG) {
        d->dlg = dlg;
        SetPropA(dlg, "CommonDialog", d);
        d->Init();
        return hook ? static_cast<INT_PTR>(hook(dlg, msg, wParam, d->Record())) : TRUE;
    }
    if (msg == WM_NCDESTROY) {
        RemovePropA(dlg, "CommonDialog");
        return FALSE;
    }
    if (hook && hook(dlg, msg, wParam, lParam)) return TRUE;
    if (msg == WM_COMMAND) {
        int id = LOWORD(wParam);
        if (id == IDCANCEL) {
            SetError(0);
            EndDialog(dlg, FALSE);
            return TRUE;
        }
        d->Command(id, HIWORD(wParam));
        if (id == pshHelp) {
            // The help button tells the owner with the dialog and the caller's record.
            static UINT help = RegisterWindowMessageA(HELPMSGSTRINGA);
            if (d->Owner()) SendMessageA(d->Owner(), help, reinterpret_cast<WPARAM>(dlg), d->Record());
        }
        return TRUE;
    }
    INT_PTR result = FALSE;
    return d->Message(msg, wParam, lParam, result) ? result : FALSE;
}

std::string ItemText(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) return {};
    std::string s(static_cast<size_t>(GetWindowTextLengthA(item)) + 1, '\0');
    GetWindowTextA(item, s.data(), static_cast<int>(s.size()));
    s.resize(s.size() - 1);
    return s;
}

void Centre(HWND dialog, HWND owner) {
    RECT d, o;
    GetWindowRect(dialog, &d);
    if (!owner || !GetWindowRect(owner, &o))
        o = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    int w = d.right - d.left, h = d.bottom - d.top;
    SetWindowPos(dialog, nullptr, o.left + (o.right - o.left - w) / 2, o.top + (o.bottom - o.top - h) / 2, 0,
                 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace standin::comdlg

DWORD CommDlgExtendedError() {
    return standin::comdlg::g_error;
}
