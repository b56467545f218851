#include "commonlib.h"

#include "ctlclass.h"
#include "look3d.h"
#include "loadstr.h"
#include "menucheck.h"
#include "msgbox.h"
#include "rdlutils.h"
#include "units.h"
#include "walctl.h"
#include "zeltaime.h"

#include "win32/commctrl.h"

#include <iterator>

HINSTANCE LibInstanceModule = nullptr;

namespace {

int g_useCount = 0;
Look3dCache g_look3d = 0;
// The menu marks are optional: only a start that got them gives them back.
bool g_menuCheck = false;

struct ControlClass {
    int (*registerClass)();
    void (*unregisterClass)();
};

// Registration order; unregistration runs in the same order, each under its own module.
const ControlClass kClasses[] = {
    {[] { return TabCtlRegisterClass(LibInstanceModule); }, [] { TabCtlUnregisterClass(LibInstanceModule); }},
    {[] { return int(MoreBtnRegisterClass(LibResourceModule)); },
     [] { MoreBtnUnregisterClass(LibResourceModule); }},
    {[] { return int(UnitNumBoxRegisterClass(LibResourceModule)); },
     [] { UnitNumBoxUnregisterClass(LibResourceModule); }},
    {[] { return int(SliderRegisterClass(LibResourceModule)); },
     [] { SliderUnregisterClass(LibResourceModule); }},
    {[] { return ScrollSliderRegisterClass(LibInstanceModule); },
     [] { ScrollSliderUnregisterClass(LibInstanceModule); }},
    {[] { return CircleRegisterClass(LibInstanceModule); }, [] { CircleUnregisterClass(LibInstanceModule); }},
    {[] { return int(ArcballRegisterClass()); }, [] { ArcballUnregisterClass(); }},
};

} // namespace

// The number of classes registered before the first failure.
static size_t RegisterUntilFailure() {
    size_t done = 0;
    while (done < std::size(kClasses) && kClasses[done].registerClass())
        ++done;
    return done;
}

int CommonLibRegisterClasses() {
    return RegisterUntilFailure() == std::size(kClasses);
}

void CommonLibUnregisterClasses() {
    for (const ControlClass& c : kClasses)
        c.unregisterClass();
}

int CommonLibInit() {
    if (g_useCount > 0) {
        ++g_useCount;
        return 1;
    }
    // A failed first start takes back what it did, so that a later start begins clean.
    if (!MemInit()) return 0;
    if (!DlgResInit()) {
        MemTerm();
        return 0;
    }
    ErrLoadStrings();
    g_look3d = Look3dInit(LibResourceModule);
    if (!g_look3d) {
        DlgResTerm();
        MemTerm();
        return 0;
    }
    // A class that failed may belong to someone else: only ours are removed.
    size_t registered = RegisterUntilFailure();
    if (registered < std::size(kClasses)) {
        for (size_t i = 0; i < registered; ++i)
            kClasses[i].unregisterClass();
        Look3dTerm(g_look3d);
        g_look3d = 0;
        DlgResTerm();
        MemTerm();
        return 0;
    }
    WaitCursorInit();
    UnitsLoadNameTables();
    g_menuCheck = MenuCheckInit() != 0;
    InitCommonControls();
    ImeInit();
    g_useCount = 1;
    return 1;
}

void CommonLibTerm() {
    if (g_useCount <= 0) return;
    if (--g_useCount > 0) return;
    if (g_menuCheck) MenuCheckTerm();
    g_menuCheck = false;
    WaitCursorTerm();
    CommonLibUnregisterClasses();
    Look3dTerm(g_look3d);
    g_look3d = 0;
    DlgResTerm();
    MemTerm();
}

int CommonLibUseCount() {
    return g_useCount;
}
