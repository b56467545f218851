// Open and save dialogs with the caller's hook, as the programs run them (schemora's model,
// report and DTD file dialogs: Explorer style, a hook and a child template): any typed name ends
// the dialog with a path that fits the caller's buffer, or with a refusal, and every hook is
// called through its own type (the sanitizer's function check in the fuzz preset).
//
// The input is a flags byte (bit 0 save, bit 1 old style, bit 2 a child template, bit 3 the
// hook refuses the first name) and the typed name.
#include "fuzz_support.h"

#include "detail/dlgtemplate.h"
#include "win32/commdlg.h"
#include "win32/dlgs.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int g_refusals = 0;
UINT g_fileOk = 0;

UINT_PTR CALLBACK Hook(HWND dialog, UINT msg, WPARAM, LPARAM lParam) {
    if (msg == WM_INITDIALOG) return TRUE;
    bool oldStyleOk = msg == g_fileOk;
    bool explorerOk = msg == WM_NOTIFY && reinterpret_cast<OFNOTIFYA*>(lParam)->hdr.code == CDN_FILEOK;
    if (!oldStyleOk && !explorerOk) return 0;
    bool refuse = g_refusals-- > 0;
    if (explorerOk) SetWindowLongPtrA(dialog, DWLP_MSGRESULT, refuse ? 1 : 0);
    return refuse ? 1 : 0;
}

void SetUp() {
    CreateDirectoryA("C:\\fd", nullptr);
    for (const char* name : {"C:\\fd\\a.mbf", "C:\\fd\\notes.txt"}) {
        HFILE file = _lcreat(name, 0);
        if (file != HFILE_ERROR) _lclose(file);
    }
}

std::string Input(uint8_t flags, const std::string& name) {
    return std::string(1, static_cast<char>(flags)) + name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput(SetUp);
    if (size == 0) return 0;
    uint8_t flags = data[0];
    std::string typed(reinterpret_cast<const char*>(data + 1), size - 1);
    typed = typed.substr(0, std::strlen(typed.c_str())); // an edit box holds no NUL
    g_fileOk = RegisterWindowMessageA(FILEOKSTRINGA);
    g_refusals = (flags & 8) ? 1 : 0;

    standin::DialogTemplateWriter child(WS_CHILD | DS_CONTROL, "", 0, 0, 200, 20);
    child.Item("Button", "&Info", 1100, BS_PUSHBUTTON, 4, 4, 50, 14);
    HGLOBAL handle = nullptr;
    char file[64] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "MODEL(*.mbf)\0*.mbf\0All(*.*)\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = "C:\\fd";
    ofn.lpstrDefExt = "mbf";
    ofn.Flags = OFN_ENABLEHOOK | OFN_HIDEREADONLY | ((flags & 2) ? 0 : OFN_EXPLORER);
    ofn.lpfnHook = Hook;
    if (flags & 4) {
        const DLGTEMPLATE* made = child.Get();
        handle = GlobalAlloc(GMEM_MOVEABLE, child.Size());
        if (!handle) return 0;
        std::memcpy(GlobalLock(handle), made, child.Size());
        GlobalUnlock(handle);
        ofn.hInstance = reinterpret_cast<HINSTANCE>(handle);
        ofn.Flags |= OFN_ENABLETEMPLATEHANDLE;
    }
    int rounds = 0;
    standin::SetBoxResponder([](const standin::ShownBox&) { return IDYES; });
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        if (rounds++ > 3) { // the name leads nowhere: the user gives up
            standin::PressDialogButton(d.dialog, IDCANCEL);
            return std::nullopt;
        }
        SetDlgItemTextA(d.dialog, edt1, typed.c_str());
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    });
    BOOL chosen = (flags & 1) ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    standin::SetDialogResponder(nullptr);
    standin::SetBoxResponder(nullptr);
    if (handle) GlobalFree(handle);
    if (chosen && (std::memchr(file, 0, sizeof file) == nullptr || file[0] == 0)) std::abort();
    return 0;
}

void FuzzSeeds() {
    fuzz::Seed("open", Input(0, "a.mbf"));
    fuzz::Seed("save-refused-once", Input(1 | 8, "new"));
    fuzz::Seed("old-style", Input(2, "notes.txt"));
    fuzz::Seed("child-template", Input(4 | 8, "C:\\fd\\a.mbf"));
    fuzz::Seed("pattern", Input(4, "*.txt"));
}
