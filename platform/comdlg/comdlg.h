// What the common dialogs share: the extended error, running a dialog from the caller's
// template (a resource, a template handle) or our own, hooks, and the help message.
#pragma once

#include "detail/dlgtemplate.h"
#include "detail/user_classes.h"
#include "win32/commdlg.h"
#include "win32/dlgs.h"
#include "win32/kernel.h"

#include <string>

namespace standin::comdlg {

void SetError(DWORD code);

// Where a dialog's template comes from.
struct TemplateSource {
    HINSTANCE instance = nullptr;
    LPCSTR name = nullptr;               // a resource of `instance`
    const DLGTEMPLATE* memory = nullptr; // a template in memory (a locked handle)
};
// Runs a modal dialog from the source; -1 (and CDERR_FINDRESFAILURE or CDERR_DIALOGFAILURE)
// when it cannot be made.
INT_PTR RunDialog(const TemplateSource& source, HWND owner, DLGPROC proc, LPARAM param);
// A template handle given as HINSTANCE/HGLOBAL, locked for the dialog's life.
const DLGTEMPLATE* LockedTemplate(HGLOBAL handle);

// A common dialog's record: it comes with WM_INITDIALOG and stays with the window; the
// caller's hook, when there is one, sees each message first.
struct CommonDialog {
    HWND dlg = nullptr;
    virtual ~CommonDialog() = default;
    virtual LPOFNHOOKPROC Hook() const = 0; // every hook has this shape
    virtual LPARAM Record() const = 0;      // what the hook's WM_INITDIALOG gets
    virtual HWND Owner() const = 0;         // hears "commdlg_help"
    virtual void Init() = 0;
    virtual void Command(int id, int code) = 0;
    // Other messages; true when handled, with the dialog procedure's answer.
    virtual bool Message(UINT, WPARAM, LPARAM, INT_PTR&) { return false; }
};
INT_PTR CALLBACK CommonDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

// Where a caller's flags say the template comes from: its template handle, its resource, or
// our own.
struct TemplateChoice {
    bool useHandle = false;
    HGLOBAL handle = nullptr;
    bool useResource = false;
    HINSTANCE instance = nullptr;
    LPCSTR name = nullptr;
};
// Runs the common dialog modally from the chosen template (`standard` when the caller gives
// none); -1 with CDERR_NOTEMPLATE when the handle holds no template.
INT_PTR RunCommonDialog(CommonDialog& d, HWND owner, const TemplateChoice& choice,
                        const DLGTEMPLATE* standard);

// The checks every common dialog makes of its caller's record first; false (with the error set)
// when it is too short or asks for a hook it does not give.
bool CheckRecord(size_t given, size_t wanted, bool hookMissing);

// A control's text.
std::string ItemText(HWND dialog, int id);
// Centres a dialog over its owner (or the screen).
void Centre(HWND dialog, HWND owner);

} // namespace standin::comdlg
