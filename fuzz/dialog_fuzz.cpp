// Dialog templates (DLGTEMPLATE and DLGTEMPLATEEX) of known size: parsed, and what parses is
// created as a dialog with its controls and destroyed again.
#include "fuzz_support.h"
#include "sample_resources.h"

#include "dialog.h"
#include "win32/user.h"

#include <cstdlib>

namespace {

INT_PTR CALLBACK Quiet(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    standin::user::DialogTemplate parsed;
    if (!standin::user::ParseDialogTemplate(data, size, parsed)) return 0;
    // Strings stop at their terminator: none carries a NUL inside.
    for (const auto& item : parsed.items)
        if (item.text.find('\0') != std::string::npos || item.className.find('\0') != std::string::npos)
            std::abort();
    parsed.style &= ~static_cast<DWORD>(WS_VISIBLE); // nothing to show it on
    HWND dialog =
        standin::user::CreateDialogFromTemplate(GetModuleHandleA(nullptr), parsed, nullptr, Quiet, 0, "#1");
    if (dialog) DestroyWindow(dialog);
    return 0;
}

void FuzzSeeds() {
    int n = 0;
    for (const std::vector<uint8_t>& bytes : fuzz::SampleResources(5)) // RT_DIALOG
        fuzz::Seed("dialog" + std::to_string(++n), bytes);
}
