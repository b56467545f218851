/*
 * Checks that starting and stopping the common library balance out: a start registers seven window
 * classes and makes a pen and menu marks, further starts raise a use count, and the stop that
 * brings the count to zero takes it all down. RegisteredCount asks GetClassInfoA for every name in
 * kClasses, so the tests see what is really registered and not what the library believes. Failures
 * are provoked by a foreign class that holds a name or by a failing allocation, and a start must
 * then succeed once the cause is gone.
 */
#include "controls_test.h"
#include "ctlclass.h"
#include "menucheck.h"

#include <string>

namespace {

// One expected registration. The order of the entries matters too: it follows the order in which
// the library registers, which the test of a failed first start relies on for its counts.
struct ClassCase {
    const char* name;
    bool underInstance; // else under the resource library
    UINT style;
    int windowExtra;
    bool arrowCursor;
    INT_PTR background; // system colour + 1, or 0
};

// COLOR_BTNFACE + 1 = 16; the scroll slider takes it with the 3-D look on (the default).
const ClassCase kClasses[] = {
    {"JRX60_TabCtl", true, CS_HREDRAW | CS_VREDRAW, 4, true, 0},
    {"JRX60_MoreBtn", false, CS_HREDRAW | CS_VREDRAW, 4, true, COLOR_BTNFACE + 1},
    {"JRX60_UnitNumBox", false, CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 4, false, 0},
    {"JRX60_Slider", false, CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 4, true, COLOR_BTNFACE + 1},
    {"JRX60_ScrollSlider", true, CS_HREDRAW | CS_VREDRAW, 20, true, COLOR_BTNFACE + 1},
    {"JRX60_Circle", true, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_PARENTDC, 4, true, COLOR_BTNFACE + 1},
    {"JRX60_Arcball", false, CS_HREDRAW | CS_VREDRAW | CS_PARENTDC, 0, false, 0},
};

// A class is found by name and module together, so asking with the wrong module would report a
// registered class as absent.
HINSTANCE ModuleOf(const ClassCase& c) {
    return c.underInstance ? LibInstanceModule : LibResourceModule;
}

bool Registered(const ClassCase& c) {
    WNDCLASSA wc = {};
    return GetClassInfoA(ModuleOf(c), c.name, &wc) != 0;
}

// Counts names, whoever registered them: a foreign class under one of the seven names counts as
// well.
int RegisteredCount() {
    int n = 0;
    for (const ClassCase& c : kClasses)
        n += Registered(c);
    return n;
}

LRESULT CALLBACK ForeignProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Occupies a class name before the library gets to it. Returns 0 if the module already has a class
// of that name.
ATOM RegisterForeign(const char* name, HINSTANCE module, WNDPROC proc = ForeignProc) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = module;
    wc.lpszClassName = name;
    return RegisterClassA(&wc);
}

using CommonLibTest = ControlsTest;

TEST_F(CommonLibTest, StartRegistersEveryClassWithItsModuleStyleAndExtraBytes) {
    ASSERT_EQ(CommonLibInit(), 1);
    EXPECT_EQ(CommonLibUseCount(), 1);
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(c.name);
        WNDCLASSA wc = {};
        ASSERT_TRUE(GetClassInfoA(ModuleOf(c), c.name, &wc));
        EXPECT_EQ(wc.style, c.style);
        EXPECT_EQ(wc.cbWndExtra, c.windowExtra);
        EXPECT_EQ(wc.cbClsExtra, 0);
        EXPECT_EQ(reinterpret_cast<INT_PTR>(wc.hbrBackground), c.background);
        EXPECT_EQ(wc.hCursor != nullptr, c.arrowCursor);
        EXPECT_EQ(wc.hIcon, nullptr);
        EXPECT_EQ(wc.lpszMenuName, nullptr);
    }
    EXPECT_NE(TabCtlShadowPen(), nullptr);
}

TEST_F(CommonLibTest, OnlyTheLastStopTakesTheClassesDown) {
    ASSERT_EQ(CommonLibInit(), 1);
    ASSERT_EQ(CommonLibInit(), 1);
    EXPECT_EQ(CommonLibUseCount(), 2);
    CommonLibTerm();
    EXPECT_EQ(CommonLibUseCount(), 1);
    EXPECT_EQ(RegisteredCount(), 7);
    CommonLibTerm();
    EXPECT_EQ(CommonLibUseCount(), 0);
    EXPECT_EQ(RegisteredCount(), 0);
    EXPECT_EQ(TabCtlShadowPen(), nullptr);
    // A stop too many changes nothing; a new start registers everything again.
    CommonLibTerm();
    EXPECT_EQ(CommonLibUseCount(), 0);
    ASSERT_EQ(CommonLibInit(), 1);
    EXPECT_EQ(RegisteredCount(), 7);
}

TEST_F(CommonLibTest, ArcballAlreadyRegisteredWithItsOwnProcedureIsAccepted) {
    // The procedure decides: the same name with ForeignProc makes the start fail further down.
    // Once accepted, the class is also removed by the last stop, although the test registered it.
    ASSERT_NE(RegisterForeign("JRX60_Arcball", LibResourceModule, ArcballClassProc), 0);
    ASSERT_EQ(CommonLibInit(), 1);
    CommonLibTerm();
    EXPECT_EQ(RegisteredCount(), 0);
}

TEST_F(CommonLibTest, AFailedFirstStartUndoesItselfAndLeavesForeignClassesAlone) {
    struct Case {
        const char* name;
        bool underInstance;
        int registeredBeforeFailure;
    };
    // The counts are the positions in kClasses: JRX60_Circle is the sixth entry, so five classes
    // are in place when its registration fails; JRX60_TabCtl is the first, so none are.
    const Case cases[] = {{"JRX60_Circle", true, 5}, {"JRX60_Arcball", false, 6}, {"JRX60_TabCtl", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HINSTANCE module = c.underInstance ? LibInstanceModule : LibResourceModule;
        ASSERT_NE(RegisterForeign(c.name, module), 0);

        // The table alone stops at the failing class.
        EXPECT_EQ(CommonLibRegisterClasses(), 0);
        // The foreign class has a listed name and adds one: 5 + 1 = 6 for JRX60_Circle.
        EXPECT_EQ(RegisteredCount(), c.registeredBeforeFailure + 1);
        // CommonLibRegisterClasses undoes nothing itself, so its leftovers are removed by hand.
        // The foreign class stays, because it must block the full start below as well. For classes
        // that were never reached the call just fails.
        for (const ClassCase& k : kClasses)
            if (std::string(k.name) != c.name) UnregisterClassA(k.name, ModuleOf(k));
        TabCtlUnregisterClass(LibResourceModule); // only the pen: no tab class lives there

        EXPECT_EQ(CommonLibInit(), 0);
        EXPECT_EQ(CommonLibUseCount(), 0);
        EXPECT_EQ(RegisteredCount(), 1); // only the foreign class
        EXPECT_EQ(TabCtlShadowPen(), nullptr);
        WNDCLASSA wc = {};
        ASSERT_TRUE(GetClassInfoA(module, c.name, &wc));
        EXPECT_EQ(wc.lpfnWndProc, ForeignProc);

        ASSERT_TRUE(UnregisterClassA(c.name, module));
        ASSERT_EQ(CommonLibInit(), 1);
        EXPECT_EQ(RegisteredCount(), 7);
        CommonLibTerm();
    }
}

TEST_F(CommonLibTest, TheMenuMarksAreHeldWhileStarted) {
    ASSERT_EQ(CommonLibInit(), 1);
    EXPECT_NE(MenuCheckGetBitmap(kMenuCheckBitmap), nullptr);
    EXPECT_NE(MenuCheckGetBitmap(kMenuRadioBitmap), nullptr);
    CommonLibTerm();
    EXPECT_EQ(MenuCheckGetBitmap(kMenuCheckBitmap), nullptr);
}

// Every allocation of the first start failing in turn: a start that reports failure has undone
// itself completely and can be repeated; one that succeeds stops cleanly.
TEST_F(CommonLibTest, AStartFailingAtAnyStepLeavesNothingBehind) {
    int failures = 0;
    // Each round fails a later allocation. Once nth exceeds what a start allocates, the start
    // succeeds and the other branch runs.
    for (unsigned nth = 1; nth <= 60; ++nth) {
        SCOPED_TRACE(nth);
        standin::FailAllocation(nth);
        int started = CommonLibInit();
        // Must come before the next start in this round, which is expected to succeed.
        standin::ResetFailures();
        if (started) {
            EXPECT_EQ(CommonLibUseCount(), 1);
            CommonLibTerm();
        } else {
            ++failures;
            EXPECT_EQ(CommonLibUseCount(), 0);
            EXPECT_EQ(TabCtlShadowPen(), nullptr);
        }
        EXPECT_EQ(RegisteredCount(), 0);
        EXPECT_EQ(MenuCheckGetBitmap(kMenuCheckBitmap), nullptr);
        ASSERT_EQ(CommonLibInit(), 1);
        EXPECT_EQ(RegisteredCount(), 7);
        CommonLibTerm();
    }
    EXPECT_GT(failures, 0) << "some allocation of the start is required";
}

} // namespace
