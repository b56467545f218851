// The Type 1 rasteriser module as a client binds it: it installs its fonts in atm.ini on the
// first run, renders the URW faces, gives outlines under a matrix and draws text in black.
#include "atm.h"

#include "win32/win32.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Members are initialised in the order they are declared, so module must stay first: each Get
// below reads it.
struct Entries {
    HMODULE module = LoadLibraryA("ATM");
    ATMIsUpProc isUp = Get<ATMIsUpProc>("ATMIsUp");
    ATMFontAvailableProc available = Get<ATMFontAvailableProc>("ATMFontAvailable");
    ATMSelectObjectProc select = Get<ATMSelectObjectProc>("ATMSelectObject");
    ATMGetOutlineProc outline = Get<ATMGetOutlineProc>("ATMGetOutline");
    ATMBBoxBaseXYShowTextProc show = Get<ATMBBoxBaseXYShowTextProc>("ATMBBoxBaseXYShowText");
    template <class T> T Get(const char* name) {
        // When the module does not load, every entry is null, and the tests can fail on an
        // assertion before calling one.
        return module ? reinterpret_cast<T>(GetProcAddress(module, name)) : nullptr;
    }
    // The entry pointers are not to be called after this, as the module may be unloaded.
    ~Entries() {
        if (module) FreeLibrary(module);
    }
};

// Counts the elements a walk delivers, and can refuse one to see how the walk ends.
struct Elements {
    int moves = 0, lines = 0, curves = 0, closes = 0;
    // A negative value refuses nothing.
    int refuseAfter = -1;
    // Asked before the current element is counted. With refuseAfter at 1, the first element passes
    // (0 < 1) and the second is refused (1 < 1 is false).
    bool Go() { return refuseAfter < 0 || moves + lines + curves + closes < refuseAfter; }
};

BOOL CALLBACK OnMove(const ATMFixedPoint*, void* user) {
    auto* e = static_cast<Elements*>(user);
    bool go = e->Go();
    // Counted even when refused, so the totals show how many callbacks were made and not how many
    // were accepted.
    e->moves++;
    return go;
}
BOOL CALLBACK OnLine(const ATMFixedPoint*, void* user) {
    auto* e = static_cast<Elements*>(user);
    bool go = e->Go();
    e->lines++;
    return go;
}
BOOL CALLBACK OnCurve(const ATMFixedPoint*, const ATMFixedPoint*, const ATMFixedPoint*, void* user) {
    auto* e = static_cast<Elements*>(user);
    bool go = e->Go();
    e->curves++;
    return go;
}
// A close counts like any other element and can be the one refused.
BOOL CALLBACK OnClose(void* user) {
    auto* e = static_cast<Elements*>(user);
    bool go = e->Go();
    e->closes++;
    return go;
}

// A white 32-bit bitmap in a memory DC with a Type 1 font selected for the rasteriser.
struct Canvas {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap;
    HFONT font;
    Canvas(int w, int h, const char* face, int weight = FW_NORMAL) {
        // The bitmap is made to match the screen and not the new memory DC, which still holds a
        // monochrome bitmap and would give another one.
        HDC screen = GetDC(nullptr);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        SelectObject(dc, bitmap);
        // A new bitmap's contents are not defined. White lets the drawing test count each black
        // pixel as ink.
        PatBlt(dc, 0, 0, w, h, WHITENESS);
        // The height of -1 does not set the size of the text, which comes from the matrix. The
        // font is not selected into the DC with GDI; each test hands it to the rasteriser.
        font = CreateFontA(-1, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0, face);
    }
    // The DC goes first, since a bitmap cannot be deleted while it is selected into one.
    ~Canvas() {
        DeleteDC(dc);
        DeleteObject(bitmap);
        DeleteObject(font);
    }
};

// Maps one em to the given number of pixels. Glyph space has y up, so flip negates yy for a device
// with y down: 30 gives xx = 1966080 and yy = -1966080.
ATMFixedMatrix Scale(int pixels, bool flip) {
    return {pixels * 65536, 0, 0, (flip ? -pixels : pixels) * 65536, 0, 0};
}

} // namespace

TEST(Type1Rasteriser, InstallsItsFontsAndRendersTheUrwFaces) {
    Entries atm;
    ASSERT_NE(atm.module, nullptr);
    ASSERT_TRUE(atm.isUp && atm.available && atm.select && atm.outline && atm.show);
    EXPECT_EQ(atm.isUp(), 1);
    char path[MAX_PATH] = {};
    // Read after isUp has answered, because the module writes its fonts into atm.ini when it first
    // runs.
    GetPrivateProfileStringA("Fonts", "Nimbus Sans,BOLD", "", path, sizeof path, "atm.ini");
    EXPECT_NE(std::string(path).find("NimbusSans-Bold.t1"), std::string::npos) << path;

    // The lower-case name shows that case does not matter. Weight 900 is too far from the faces on
    // offer, and Arial and Liberation Sans must not be answered with a substitute.
    struct Case {
        const char* face;
        int weight;
        BYTE italic;
        BOOL renders;
    } cases[] = {{"Nimbus Sans", 400, 0, TRUE},     {"Nimbus Sans", 700, 1, TRUE},
                 {"nimbus roman", 400, 0, TRUE},    {"URW Gothic", 400, 0, TRUE},
                 {"Nimbus Sans", 900, 0, FALSE},    {"Arial", 400, 0, FALSE},
                 {"Liberation Sans", 400, 0, FALSE}};
    for (const Case& c : cases) {
        // Neither TRUE nor FALSE, so the check below fails if the entry leaves the flag unwritten.
        BOOL flag = -1;
        EXPECT_EQ(atm.available(c.face, c.weight, c.italic, 0, 0, &flag), c.renders) << c.face << c.weight;
        EXPECT_EQ(flag, c.renders) << c.face;
    }
}

TEST(Type1Rasteriser, OutlinesCloseEveryContourUnderTheMatrix) {
    Entries atm;
    Canvas canvas(8, 8, "Nimbus Sans");
    // A value that is not null, so the null expected below must have been written by the call. It
    // is null because nothing was selected on this context before.
    HFONT previous = HFONT(1);
    ASSERT_EQ(atm.select(canvas.dc, canvas.font, kATMSelectForRasterizer, &previous), kATMDone);
    EXPECT_EQ(previous, nullptr);
    ATMFixedMatrix m = Scale(1000, false);
    Elements a;
    ASSERT_EQ(atm.outline(canvas.dc, 'A', &m, OnMove, OnLine, OnCurve, OnClose, &a), kATMDone);
    EXPECT_EQ(a.moves, 2); // the outer shape and the counter
    EXPECT_EQ(a.closes, a.moves);
    Elements o;
    ASSERT_EQ(atm.outline(canvas.dc, 'o', &m, OnMove, OnLine, OnCurve, OnClose, &o), kATMDone);
    EXPECT_EQ(o.moves, 2);
    EXPECT_GT(o.curves, 4);
    // A space is a success without elements, not an error.
    Elements space;
    EXPECT_EQ(atm.outline(canvas.dc, ' ', &m, OnMove, OnLine, OnCurve, OnClose, &space), kATMDone);
    EXPECT_EQ(space.moves, 0);

    Elements refused;
    refused.refuseAfter = 1;
    EXPECT_EQ(atm.outline(canvas.dc, 'A', &m, OnMove, OnLine, OnCurve, OnClose, &refused),
              kATMCallbackRefused);
    // The first move is accepted and the next element is refused but still counted, which makes 2.
    // A closing call after the refusal would make it 3.
    EXPECT_EQ(refused.moves + refused.lines + refused.curves + refused.closes, 2);
    // One missing callback is enough to fail the call before any element is sent.
    EXPECT_EQ(atm.outline(canvas.dc, 'A', &m, OnMove, nullptr, OnCurve, OnClose, &a), kATMMissingCallback);
    EXPECT_EQ(atm.select(canvas.dc, canvas.font, 5, nullptr), kATMBadArgument);
    HFONT arial = CreateFontA(-1, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    EXPECT_EQ(atm.select(canvas.dc, arial, kATMSelectForRasterizer, nullptr), kATMNoFont);
    DeleteObject(arial);
    // The current font belongs to one context, so a fresh DC has none although canvas.dc does.
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(atm.outline(other, 'A', &m, OnMove, OnLine, OnCurve, OnClose, &a), kATMNoFont);
    DeleteDC(other);
}

// Called again from inside an outline callback, the rasteriser answers busy.
TEST(Type1Rasteriser, ACallFromInsideACallIsBusy) {
    // Static, because a lambda that is passed as a plain function pointer cannot capture locals.
    // They point at this test's objects and are valid only while it runs.
    static Entries* atm = nullptr;
    static HDC dc = nullptr;
    static int nested = 0;
    Entries entries;
    Canvas canvas(8, 8, "Nimbus Sans");
    atm = &entries;
    dc = canvas.dc;
    ASSERT_EQ(entries.select(dc, canvas.font, kATMSelectForRasterizer, nullptr), kATMDone);
    ATMFixedMatrix m = Scale(100, false);
    auto move = [](const ATMFixedPoint*, void*) -> BOOL {
        ATMFixedMatrix inner = Scale(10, false);
        ATMBBox box;
        // The entry tests for a nested call before it looks at its arguments, so nothing is
        // measured and box stays unset.
        nested = atm->show(dc, 0, 0, "A", 1, &inner, 0, &box);
        return FALSE;
    };
    // The null user pointer is never followed: move ignores it, and its FALSE ends the walk before
    // OnLine, OnCurve or OnClose would read their counts.
    EXPECT_EQ(entries.outline(dc, 'A', &m, move, OnLine, OnCurve, OnClose, nullptr), kATMCallbackRefused);
    EXPECT_EQ(nested, kATMBusy);
}

TEST(Type1Rasteriser, TextIsMeasuredAndDrawnInBlackInsideItsBox) {
    Entries atm;
    Canvas canvas(80, 60, "Nimbus Roman", FW_BOLD);
    ASSERT_EQ(atm.select(canvas.dc, canvas.font, kATMSelectForRasterizer, nullptr), kATMDone);
    ATMFixedMatrix m = Scale(30, true); // y down on the device
    ATMBBox measured{}, drawn{};
    // The baseline starts at (10, 40), so the text lies mostly above row 40.
    ASSERT_EQ(atm.show(canvas.dc, 10, 40, "Hg", 2, &m, 0, &measured), kATMDone);
    EXPECT_LT(measured.top, 40); // H stands on the baseline, g reaches below it
    EXPECT_GT(measured.bottom, 40);
    // Leaves one pixel of room to the left of the origin.
    EXPECT_GE(measured.left, 9);
    EXPECT_GT(measured.right - measured.left, 25);
    // This pixel is 5 to the right of the origin and 5 above the baseline, within the area of the
    // H.
    EXPECT_EQ(GetPixel(canvas.dc, 15, 35), RGB(255, 255, 255)); // measuring draws nothing
    ASSERT_EQ(atm.show(canvas.dc, 10, 40, "Hg", 2, &m, 1, &drawn), kATMDone);
    // ATMBBox has no comparison of its own, so the fields are compared as lists, which also print
    // on failure.
    EXPECT_EQ(std::vector<int16_t>({drawn.left, drawn.top, drawn.right, drawn.bottom}),
              std::vector<int16_t>({measured.left, measured.top, measured.right, measured.bottom}));
    int inside = 0, outside = 0;
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 80; x++) {
            if (GetPixel(canvas.dc, x, y) != RGB(0, 0, 0)) continue;
            // The right and bottom edges are exclusive, as in ATMBBox.
            bool in = x >= drawn.left && x < drawn.right && y >= drawn.top && y < drawn.bottom;
            (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
}
