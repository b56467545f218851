// Menu templates (standard and extended) of known size: loaded, walked and destroyed.
#include "fuzz_support.h"
#include "sample_resources.h"

#include "menu.h"
#include "win32/user.h"

#include <cstdlib>

namespace {

void Walk(HMENU menu) {
    int count = GetMenuItemCount(menu);
    if (count < 0) std::abort(); // every menu and submenu made is a live menu
    for (int i = 0; i < count; ++i) {
        char text[64];
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        if (HMENU sub = GetSubMenu(menu, i)) Walk(sub);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    HMENU menu = standin::user::LoadMenuTemplate(data, size);
    if (!menu) return 0;
    Walk(menu);
    DestroyMenu(menu);
    return 0;
}

void FuzzSeeds() {
    int n = 0;
    for (const std::vector<uint8_t>& bytes : fuzz::SampleResources(4)) // RT_MENU
        fuzz::Seed("menu" + std::to_string(++n), bytes);
}
