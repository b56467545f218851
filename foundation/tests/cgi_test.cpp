/*
 * Checks a layer that keeps its own world-to-device mapping in a CgiContext while the DC beneath
 * stays at an identity mapping. The tests set extents, origins and modes through the layer, then
 * compare the record's fields and converted points with expected numbers, and the GDI calls made
 * with an expected list. Calls returns the logged calls that match a set of names and empties the
 * log, so each check covers only what happened since the one before. That makes the order of these
 * checks, and the bare Calls({}) that discard setup calls, part of each test.
 */
#include "cgi.h"
#include "cgi_test_util.h"

#include "win32/standin.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using cgi_test::Calls;
using cgi_test::CgiTest;
using cgi_test::MemoryContext;
using Strings = std::vector<std::string>;

namespace {

// The calls that touch a DC's mapping or its saved states. Filtering by this set keeps other GDI
// calls out of the exact comparisons below.
const std::set<std::string> kMapping = {"SetMapMode",       "SetViewportOrgEx", "SetWindowOrgEx",
                                        "SetViewportExtEx", "SetWindowExtEx",   "SaveDC",
                                        "RestoreDC"};

// The assertions leave only this helper when they fail; the calling test runs on with whatever
// mapping was set so far.
void SetMapping(CgiContext* c, SIZE worldExt, SIZE deviceExt, POINT worldOrg, POINT deviceOrg) {
    ASSERT_EQ(CgiSetWindowExt(c, worldExt.cx, worldExt.cy, nullptr), 1);
    ASSERT_EQ(CgiSetViewportExt(c, deviceExt.cx, deviceExt.cy, nullptr), 1);
    CgiSetWindowOrg(c, worldOrg.x, worldOrg.y, nullptr);
    CgiSetViewportOrg(c, deviceOrg.x, deviceOrg.y, nullptr);
}

} // namespace

class CgiContexts : public CgiTest {};

TEST_F(CgiContexts, NewContextsHaveTheIdentityMappingAndAnIdentityDC) {
    // Mode 8 is MM_ANISOTROPIC, the mode in which both extents can be set freely. The lists are
    // compared in order, so a change in the sequence of calls fails the test too.
    const Strings reset = {"SetMapMode(8)", "SetViewportOrgEx(0, 0)", "SetWindowOrgEx(0, 0)",
                           "SetViewportExtEx(1, 1)", "SetWindowExtEx(1, 1)"};
    CgiContext* window = CgiGetWindowContext(nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Calls(kMapping), reset);
    CgiContext* memory = CgiCreateCompatibleContext(window);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(Calls(kMapping), reset);
    CgiContext* info = CgiCreateInfoContext("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(Calls(kMapping), reset);

    for (CgiContext* c : {window, memory, info}) {
        EXPECT_EQ(c->mapMode, MM_ANISOTROPIC);
        EXPECT_EQ(c->stack, nullptr);
        // A null stack together with a top of -1 is the state with nothing saved.
        EXPECT_EQ(c->stackTop, -1);
        EXPECT_EQ(c->metafile, 0);
        POINT p = {10, 20};
        // Source and destination are the same point, so the conversion has to work in place.
        CgiWorldToDevice(c, &p, &p, 1);
        EXPECT_EQ(p.x, 10);
        EXPECT_EQ(p.y, 20);
        EXPECT_EQ(CgiWorldToDeviceDX(c, 7), 7);
        EXPECT_EQ(CgiWorldToDeviceDY(c, 7), 7);
    }
    EXPECT_EQ(CgiDeleteContext(info), 1);
    EXPECT_EQ(CgiDeleteContext(memory), 1);
    // A window context goes back through the release call, with the same null window it was
    // obtained for, while the other two are deleted.
    EXPECT_EQ(CgiReleaseWindowContext(nullptr, window), 1);
}

TEST_F(CgiContexts, ConversionsBothWays) {
    struct Case {
        SIZE worldExt, deviceExt;
        POINT worldOrg, deviceOrg, world, device;
        // False where rounding loses the world value: 5 with extents 2 to 1 becomes 3, which would
        // convert back to 6.
        bool roundTrip;
    } cases[] = {
        {{2540, -2540}, {96, 96}, {0, 0}, {0, 0}, {1270, 1270}, {48, -48}, true},
        {{2, 2}, {1, 1}, {0, 0}, {0, 0}, {5, 1}, {3, 1}, false},     // 2.5 -> 3, 0.5 -> 1
        {{2, 2}, {1, 1}, {0, 0}, {0, 0}, {-5, -1}, {-2, 0}, false},  // -2.5 -> -2, -0.5 -> 0
        {{3, 3}, {1, 1}, {0, 0}, {0, 0}, {-5, -4}, {-2, -1}, false}, // -1.67 -> -2, -1.33 -> -1
        {{3, 3}, {1, 1}, {0, 0}, {0, 0}, {5, 4}, {2, 1}, false},     // 1.67 -> 2, 1.33 -> 1
        {{1, 1}, {1, 1}, {100, 200}, {10, 20}, {150, 250}, {60, 70}, true},
        {{254000, -254000}, {300, 300}, {0, 0}, {0, 3300}, {127000, 254000}, {150, 3000}, true},
    };
    MemoryContext m(4, 4);
    // Building the memory context sets up a mapping of its own. Those calls are thrown away here
    // so that the empty list expected after the loop speaks for the setters and conversions alone.
    Calls({});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.worldExt.cx << "/" << c.deviceExt.cx << " " << c.world.x);
        SetMapping(m.context, c.worldExt, c.deviceExt, c.worldOrg, c.deviceOrg);
        // Device = (world - worldOrg) * deviceExt / worldExt + deviceOrg, rounded to the nearest
        // with halves going up. In the offset row, 150 - 100 + 10 gives 60. In the last row, y is
        // 254000 * 300 / -254000 + 3300 = 3000.
        POINT p = c.world;
        EXPECT_EQ(CgiWorldToDevice(m.context, &p, &p, 1), 1);
        EXPECT_EQ(p.x, c.device.x);
        EXPECT_EQ(p.y, c.device.y);
        if (c.roundTrip) {
            EXPECT_EQ(CgiDeviceToWorld(m.context, &p, &p, 1), 1);
            EXPECT_EQ(p.x, c.world.x);
            EXPECT_EQ(p.y, c.world.y);
        }
    }
    EXPECT_EQ(Calls(kMapping), Strings{}); // the setters leave the DC alone

    SetMapping(m.context, {2540, -2540}, {96, 96}, {0, 0}, {0, 0});
    EXPECT_EQ(CgiWorldToDeviceDX(m.context, 1270), 48);
    EXPECT_EQ(CgiWorldToDeviceDY(m.context, 1270), -48); // -47.5 rounds up
    EXPECT_EQ(CgiDeviceToWorldDX(m.context, 48), 1270);
    EXPECT_EQ(CgiDeviceToWorldDY(m.context, -48), 1270);

    // World y grows upwards here, so top is the larger number. It becomes 2540 * 96 / -2540 = -96,
    // and the device rectangle has top above bottom in the usual GDI sense, with top smaller.
    const WorldRect world = {0, 2540, 2540, 0};
    RECT device;
    CgiWorldToDeviceRect(m.context, &world, &device);
    EXPECT_EQ(device.left, 0);
    EXPECT_EQ(device.top, -96);
    EXPECT_EQ(device.right, 96);
    EXPECT_EQ(device.bottom, 0);
    WorldRect back;
    CgiDeviceToWorldRect(m.context, &device, &back);
    EXPECT_EQ(back.left, 0);
    EXPECT_EQ(back.top, 2540);
    EXPECT_EQ(back.right, 2540);
    EXPECT_EQ(back.bottom, 0);
}

TEST_F(CgiContexts, SettersKeepPreviousValuesAndRefuseZeroExtents) {
    MemoryContext m(4, 4);
    CgiContext* c = m.context;
    SIZE previous = {0, 0};
    EXPECT_EQ(CgiSetWindowExt(c, 20, 30, &previous), 1);
    EXPECT_EQ(previous.cx, 1);
    EXPECT_EQ(CgiSetViewportExt(c, 5, 6, &previous), 1);
    EXPECT_EQ(previous.cy, 1);

    // Converting to device units divides by the window extent and converting back divides by the
    // viewport extent, so a zero on either axis of either one must be refused.
    struct Refused {
        int (*set)(CgiContext*, int32_t, int32_t, SIZE*);
        int32_t x, y;
    } refused[] = {{CgiSetWindowExt, 0, 5},
                   {CgiSetWindowExt, 5, 0},
                   {CgiSetViewportExt, 0, 0},
                   {CgiSetViewportExt, 7, 0}};
    for (const Refused& r : refused) {
        EXPECT_EQ(r.set(c, r.x, r.y, &previous), 0);
        // A refused call must leave both axes as they were, including the axis whose new value was
        // valid.
        SIZE world, device;
        CgiGetWindowExt(c, &world);
        CgiGetViewportExt(c, &device);
        EXPECT_EQ(world.cx, 20);
        EXPECT_EQ(world.cy, 30);
        EXPECT_EQ(device.cx, 5);
        EXPECT_EQ(device.cy, 6);
    }
    EXPECT_EQ(CgiSetWindowExt(nullptr, 1, 1, nullptr), 0);

    POINT org = {0, 0};
    EXPECT_EQ(CgiSetWindowOrg(c, 3, 4, nullptr), 1);
    // The last argument receives the origin in force before the call, here the 3, 4 set just
    // above; null skips it.
    EXPECT_EQ(CgiSetWindowOrg(c, 5, 6, &org), 1);
    EXPECT_EQ(org.x, 3);
    EXPECT_EQ(CgiSetViewportOrg(c, 7, 8, &org), 1);
    EXPECT_EQ(org.x, 0);
    EXPECT_EQ(CgiGetViewportOrg(c, &org), 1);
    EXPECT_EQ(org.y, 8);
    EXPECT_EQ(CgiGetWindowOrg(c, &org), 1);
    EXPECT_EQ(org.y, 6);
    EXPECT_EQ(CgiGetWindowOrg(c, nullptr), 0);
    EXPECT_EQ(CgiGetViewportOrg(c, nullptr), 0);
    EXPECT_EQ(CgiGetWindowExt(c, nullptr), 0);
    EXPECT_EQ(CgiGetViewportExt(c, nullptr), 0);
    EXPECT_EQ(CgiGetViewportExt(nullptr, &previous), 0);

    // The mapping in force would turn x = 10 into (10 - 5) * 5 / 20 + 7, which rounds to 8.
    // Getting 10 back shows that extents and origins were both reset.
    EXPECT_EQ(CgiResetMapping(c), 1);
    POINT p = {10, 20};
    CgiWorldToDevice(c, &p, &p, 1);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);
}

TEST_F(CgiContexts, MetafileWindowExtents) {
    CgiContext* c = CgiCreateMetafileContext(nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->metafile, 1);
    // A metafile context makes no viewport calls, neither here nor when its extents or mode change
    // later.
    EXPECT_EQ(Calls(kMapping), (Strings{"SetMapMode(8)", "SetWindowOrgEx(0, 0)", "SetWindowExtEx(1, 1)"}));

    // Sizes are divided by 846 and lose their sign. If the larger exceeds 16000, both shrink in
    // proportion: 13536000 and 13536846 give 16000 and 16001, which become 15999 and 16000.
    struct Case {
        int32_t ex, ey, mx, my;
    } cases[] = {
        {846000, -423000, 1000, 500},
        {20000000, 10000000, 16000, 8000},
        {13536000, 13536846, 15999, 16000},
        {-846000 * 40, 846, 16000, 1}, // the larger side becomes 16000, from either sign
        {500, -300, 1, 1},             // below one metafile unit: kept at 1, never 0
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.ex << ", " << k.ey);
        // Set to something other than zero so that the check on deviceOrg below proves the extent
        // setter clears it.
        c->deviceOrg = {5, 5};
        ASSERT_EQ(CgiSetWindowExt(c, k.ex, k.ey, nullptr), 1);
        EXPECT_EQ(c->worldExt.cx, k.ex);
        EXPECT_EQ(c->worldExt.cy, k.ey);
        EXPECT_EQ(c->deviceExt.cx, k.mx);
        EXPECT_EQ(c->deviceExt.cy, k.my);
        EXPECT_EQ(c->deviceOrg.x, 0);
        EXPECT_EQ(Calls(kMapping),
                  (Strings{"SetWindowExtEx(" + std::to_string(k.mx) + ", " + std::to_string(k.my) + ")",
                           "SetWindowOrgEx(0, 0)"}));
    }
    // Setting the mapping mode leaves the metafile's viewport alone.
    CgiSetMapMode(c, MM_TEXT);
    // Looks for the word in any logged call, so viewport origin and viewport extent are both
    // covered.
    for (const std::string& call : Calls(kMapping))
        EXPECT_EQ(call.find("Viewport"), std::string::npos) << call;
    // The creator ends the metafile, then lets the record go.
    HMETAFILE metafile = CloseMetaFile(c->dc);
    EXPECT_NE(metafile, nullptr);
    Calls({});
    EXPECT_EQ(CgiDeleteContext(c), 1);
    EXPECT_EQ(Calls({"DeleteDC"}), Strings{}); // that DC is gone already
    // The metafile returned by CloseMetaFile is separate from the context and stays the test's to
    // delete.
    DeleteMetaFile(metafile);
}

TEST_F(CgiContexts, MappingModesAndAttachedDCs) {
    // The extents of a metric mode depend on the device, so the expected values are read from a
    // plain DC instead of being written as constants.
    HDC probe = CreateCompatibleDC(nullptr);
    SetMapMode(probe, MM_LOMETRIC);
    SIZE windowExt, viewportExt;
    GetWindowExtEx(probe, &windowExt);
    GetViewportExtEx(probe, &viewportExt);
    DeleteDC(probe);

    MemoryContext m(4, 4);
    CgiSetWindowOrg(m.context, 11, 12, nullptr);
    Calls({});
    // Returns the mode it replaces, which is the anisotropic mode every new context starts in.
    EXPECT_EQ(CgiSetMapMode(m.context, MM_LOMETRIC), MM_ANISOTROPIC);
    EXPECT_EQ(m.context->mapMode, MM_LOMETRIC);
    EXPECT_EQ(m.context->worldExt.cx, windowExt.cx);
    EXPECT_EQ(m.context->worldExt.cy, windowExt.cy);
    EXPECT_EQ(m.context->deviceExt.cx, viewportExt.cx);
    EXPECT_EQ(m.context->deviceExt.cy, viewportExt.cy);
    EXPECT_EQ(m.context->worldOrg.x, 11); // origins stay
    // The DC enters the metric mode only for a moment, so that its extents can be read into the
    // record, and is then put back to the anisotropic identity mapping.
    EXPECT_EQ(Calls(kMapping),
              (Strings{"SetMapMode(2)", "SetMapMode(8)", "SetWindowOrgEx(0, 0)", "SetWindowExtEx(1, 1)",
                       "SetViewportOrgEx(0, 0)", "SetViewportExtEx(1, 1)"}));
    EXPECT_EQ(CgiSetMapMode(m.context, MM_TEXT), MM_LOMETRIC);

    // Attaching takes the DC's low-metric mapping over: world units are tenths of a millimetre.
    HDC dc = CreateCompatibleDC(nullptr);
    SetMapMode(dc, MM_LOMETRIC);
    SetWindowOrgEx(dc, 100, 200, nullptr);
    SetViewportOrgEx(dc, 3, 4, nullptr);
    POINT viaGdi = {354, -454};
    // GDI's own answer has to be taken before attaching, because attaching resets the mapping of
    // the DC.
    LPtoDP(dc, &viaGdi, 1);
    Calls({});
    EXPECT_EQ(CgiAttachDC(nullptr), nullptr);
    CgiContext* attached = CgiAttachDC(dc);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->mapMode, MM_LOMETRIC);
    EXPECT_EQ(attached->worldExt.cx, windowExt.cx);
    EXPECT_EQ(attached->deviceExt.cy, viewportExt.cy);
    EXPECT_EQ(attached->worldOrg.y, 200);
    EXPECT_EQ(attached->deviceOrg.x, 3);
    EXPECT_EQ(attached->metafile, 0);
    EXPECT_EQ(Calls(kMapping), (Strings{"SetMapMode(8)", "SetViewportOrgEx(0, 0)", "SetWindowOrgEx(0, 0)",
                                        "SetViewportExtEx(1, 1)", "SetWindowExtEx(1, 1)"}));
    POINT viaCgi = {354, -454};
    CgiWorldToDevice(attached, &viaCgi, &viaCgi, 1);
    // One unit of slack, since GDI and the layer may round the same fraction differently.
    EXPECT_NEAR(viaCgi.x, viaGdi.x, 1);
    EXPECT_NEAR(viaCgi.y, viaGdi.y, 1);
    EXPECT_EQ(CgiDetachDC(attached), dc);
    // Detaching hands the DC back to the test but does not restore the metric mode it had before
    // it was attached.
    EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
    DeleteDC(dc);
}

TEST_F(CgiContexts, SaveStackOfTen) {
    MemoryContext m(4, 4);
    CgiContext* c = m.context;
    Calls({});
    for (int level = 1; level <= 10; ++level) {
        // Each level saves a different x origin, so the value seen after a restore tells which
        // saved state was used.
        CgiSetWindowOrg(c, level, 0, nullptr);
        EXPECT_EQ(CgiSave(c), level);
    }
    // Reading the count also empties the log, leaving only the calls of the eleventh save for the
    // check that follows.
    EXPECT_EQ(Calls({"SaveDC"}).size(), 10u);
    CgiSetWindowOrg(c, 99, 0, nullptr);
    EXPECT_EQ(CgiSave(c), 0); // the eleventh
    // The DC is saved before the full stack is noticed, so that save is undone at once. Otherwise
    // the DC would hold one more level than the record's stack.
    EXPECT_EQ(Calls({"SaveDC", "RestoreDC"}), (Strings{"SaveDC()", "RestoreDC(-1)"}));
    EXPECT_EQ(c->stackTop, 9);
    EXPECT_EQ(c->worldOrg.x, 99);

    // With ten states saved, valid levels are 1 to 10 or -1 to -10. Anything else returns 0 and
    // must not reach the DC.
    EXPECT_EQ(CgiRestore(c, 0), 0);
    EXPECT_EQ(CgiRestore(c, 11), 0);
    EXPECT_EQ(CgiRestore(c, -11), 0);
    EXPECT_EQ(Calls({"RestoreDC"}), Strings{});

    EXPECT_EQ(CgiRestore(c, -1), 1); // the state of the tenth push
    EXPECT_EQ(c->worldOrg.x, 10);
    EXPECT_EQ(c->stackTop, 8);
    // A relative level is turned into an absolute one before it goes to the DC: -1 with ten saved
    // is level 10.
    EXPECT_EQ(Calls({"RestoreDC"}), Strings{"RestoreDC(10)"});

    // Restoring level 1 drops all the levels above it as well, and the stack array is released
    // once it is empty.
    EXPECT_EQ(CgiRestore(c, 1), 1); // the state before the first push; the stack goes
    EXPECT_EQ(c->worldOrg.x, 1);
    EXPECT_EQ(c->stackTop, -1);
    EXPECT_EQ(c->stack, nullptr);
    EXPECT_EQ(Calls({"RestoreDC"}), Strings{"RestoreDC(1)"});
    EXPECT_EQ(CgiRestore(c, -1), 0);

    // Level 4 while three states are saved; a restore takes back only the mapping.
    for (int i = 0; i < 3; ++i)
        CgiSave(c);
    EXPECT_EQ(CgiRestore(c, 4), 0);
    // The position is changed after the saves and must still be 77 after the restore, while the
    // mode and extents go back.
    c->position = {77, 78};
    CgiSetMapMode(c, MM_LOMETRIC);
    EXPECT_EQ(CgiRestore(c, 2), 1);
    // Restoring level 2 of 3 removes levels 2 and 3. Level 1 remains at index 0 and is taken off
    // by the last restore.
    EXPECT_EQ(c->stackTop, 0);
    EXPECT_EQ(c->mapMode, MM_ANISOTROPIC);
    EXPECT_EQ(c->worldExt.cx, 1);
    EXPECT_EQ(c->position.x, 77);
    EXPECT_EQ(CgiRestore(c, -1), 1);
}

TEST_F(CgiContexts, PushWithoutMemoryChangesNothing) {
    MemoryContext m(4, 4);
    CgiContext* c = m.context;
    for (unsigned nth : {1u, 2u}) { // the saved state, then the stack array
        SCOPED_TRACE(nth);
        Calls({});
        standin::FailAllocation(nth);
        EXPECT_EQ(CgiPushState(c), 0);
        standin::ResetFailures();
        EXPECT_EQ(c->stack, nullptr);
        EXPECT_EQ(c->stackTop, -1);
        // The saved state is allocated before SaveDC, so the first failure makes no DC call. The
        // stack array comes after it, so the second failure has to take the SaveDC back.
        Strings expected = nth == 1 ? Strings{} : Strings{"SaveDC()", "RestoreDC(-1)"};
        EXPECT_EQ(Calls({"SaveDC", "RestoreDC"}), expected);
    }
    // Level 1 again: the failed pushes left no trace in the count.
    EXPECT_EQ(CgiPushState(c), 1);
    EXPECT_EQ(CgiPopState(c, 1), 1);
}

TEST_F(CgiContexts, DeviceLimitsAndClamping) {
    CgiContext* display = CgiGetWindowContext(nullptr);
    CgiContext* printer = CgiCreateInfoContext(nullptr, "Test Printer", nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(CgiGetDeviceCaps(display, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(CgiGetDeviceCaps(printer, TECHNOLOGY), DT_RASPRINTER);

    // The overflow is 0 for a value within the limit, and otherwise the limit with the value's
    // sign. The limit is 6000 for the display and 16000 for the printer. INT32_MIN is included
    // because its negation does not fit in 32 bits.
    struct Case {
        CgiContext* context;
        int32_t value, overflow;
    } cases[] = {
        {display, 6000, 0}, {display, 6001, 6000},   {display, -6001, -6000},      {display, -6000, 0},
        {printer, 7000, 0}, {printer, 16001, 16000}, {printer, INT32_MIN, -16000},
    };
    for (const Case& k : cases)
        EXPECT_EQ(CgiCoordOverflow(k.context, k.value), k.overflow) << k.value;

    // Each coordinate is limited on its own: 20000, 5 becomes 6000, 5, so a clamped point may
    // leave its original line.
    POINT points[2] = {{7000, -7000}, {20000, 5}};
    EXPECT_EQ(CgiClampPoints(display, points, 2), 2);
    EXPECT_EQ(points[0].x, 6000);
    EXPECT_EQ(points[0].y, -6000);
    EXPECT_EQ(points[1].x, 6000);
    EXPECT_EQ(points[1].y, 5);

    // The right edge lies between the two limits, so the same rectangle is cut to 6000 on the
    // display and passes unchanged on the printer.
    const WorldRect rect = {0, 10, 7000, 0};
    RECT device;
    Calls({});
    CgiWorldToDeviceRect(display, &rect, &device);
    EXPECT_EQ(device.right, 6000);
    EXPECT_EQ(Calls({"GetDeviceCaps"}).size(), 2u); // one per corner
    CgiWorldToDeviceRect(printer, &rect, &device);
    EXPECT_EQ(device.right, 7000);

    CgiDeleteContext(printer);
    CgiReleaseWindowContext(nullptr, display);
}

TEST_F(CgiContexts, ClipBoxAndVisibility) {
    MemoryContext m(100, 100);
    CgiContext* c = m.context;
    // World y grows upwards: device y = 100 - world y.
    SetMapping(c, {1, -1}, {1, 1}, {0, 0}, {0, 100});
    WorldRect clip;
    // The clip box comes back in world units. Device row 0 is world y 100 and device row 100 is
    // world y 0, hence a top of 100.
    EXPECT_EQ(CgiGetClipBox(c, &clip), SIMPLEREGION);
    EXPECT_EQ(clip.left, 0);
    EXPECT_EQ(clip.top, 100);
    EXPECT_EQ(clip.right, 100);
    EXPECT_EQ(clip.bottom, 0);

    // Edges count as inside on comparison with the clip box: a left side of 100 still touches it
    // and 101 does not. Top is the larger y, so a rectangle is above when its bottom exceeds 100.
    struct Case {
        WorldRect rect;
        bool visible;
    } cases[] = {
        {{10, 60, 20, 40}, true},
        {{10, 50, 90, 50}, true},   // a horizontal line: RectVisible says no, the clip box yes
        {{100, 50, 120, 40}, true}, // touching the right edge
        {{101, 50, 120, 40}, false},
        {{10, 120, 20, 101}, false}, // above
        {{10, -1, 20, -20}, false},  // below
        {{-30, 50, -1, 40}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << k.rect.left << "," << k.rect.top << "," << k.rect.right << "," << k.rect.bottom);
        EXPECT_EQ(CgiRectVisible(c, &k.rect) != 0, k.visible);
    }

    POINT previous = {0, 0};
    Calls({});
    // Null is accepted for the previous origin. The call after it must report the 5, 6 set here.
    EXPECT_TRUE(CgiSetBrushOrg(c, 5, 6, nullptr));
    EXPECT_TRUE(CgiSetBrushOrg(c, 7, 8, &previous));
    EXPECT_EQ(previous.x, 5);
    EXPECT_EQ(previous.y, 6);
    EXPECT_EQ(Calls({"SetBrushOrgEx"}), (Strings{"SetBrushOrgEx(5, 6)", "SetBrushOrgEx(7, 8)"}));
}

TEST_F(CgiContexts, CreationWithoutMemoryReleasesTheDC) {
    Calls({});
    standin::FailAllocation(1);
    CgiContext* c = CgiGetWindowContext(nullptr);
    standin::ResetFailures();
    EXPECT_EQ(c, nullptr);
    // The DC is obtained before the record is allocated, so a failed allocation must release it
    // exactly once; the caller gets null and has nothing to release.
    EXPECT_EQ(Calls({"ReleaseDC"}).size(), 1u);
}
