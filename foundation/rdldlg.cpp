// Shared dialog brushes, the dialog font with its character size, and the forwarding to the
// 3-D control library (CTL3D32, loaded by the program when it enables the 3-D dialog look).
// The library's functions are reached by ordinal through the module that is already loaded.
#include "loadstr.h"
#include "rdlutils.h"

#include "win32/win32.h"

namespace {

constexpr UINT kTemplateDialog = 20528;
constexpr UINT kPatternBitmap = 20560;
// CTL3D32's ordinals: control subclassing, dialog subclassing, control colours.
constexpr WORD kSubclassCtlOrdinal = 3;
constexpr WORD kSubclassDlgExOrdinal = 21;
constexpr WORD kCtlColorExOrdinal = 18;
constexpr DWORD kAllControlKinds = 0xFFFF;
constexpr LONG kNormalWeight = 400;

// One set of handles serves the whole process. The getters lend them out without copying, so a
// caller must not delete one or use it after DlgResTerm.
struct DialogResources {
    HBRUSH face = nullptr, shadow = nullptr, highlight = nullptr, text = nullptr, frame = nullptr;
    HBRUSH pattern = nullptr;
    HBITMAP patternBitmap = nullptr;
    HFONT font = nullptr;
    // Tells a font made by CreateFontIndirectA, which must be deleted, from the stock font, which
    // is not ours to delete.
    bool fontCreatedHere = false;
    int charWidth = 0, charHeight = 0;
    FARPROC ctlColor = nullptr;
};
DialogResources g_dlg;

HMODULE Ctl3dModule() {
    // GetModuleHandleA adds no reference, so there is nothing to free; null means the library is
    // not loaded in this process.
    return GetModuleHandleA("CTL3D32.DLL");
}

// Takes the handle by reference and clears it, so deleting twice does nothing the second time.
void DeleteBrush(HBRUSH& brush) {
    if (brush) DeleteObject(brush);
    brush = nullptr;
}

// Creates the logical font with the given weight; null when GDI refuses it.
HFONT FontWithWeight(LOGFONTA font, LONG weight) {
    // The structure arrives by value, so the caller's copy keeps its original weight for a second
    // attempt.
    font.lfWeight = weight;
    return CreateFontIndirectA(&font);
}

} // namespace

// The colours are read once, here. After a system colour change the brushes stay as they were
// until DlgDeleteBrushes and this function run again, in that order, because the old handles are
// overwritten without being deleted.
void DlgCreateBrushes() {
    g_dlg.face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    g_dlg.shadow = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    g_dlg.highlight = CreateSolidBrush(GetSysColor(COLOR_BTNHIGHLIGHT));
    g_dlg.text = CreateSolidBrush(GetSysColor(COLOR_BTNTEXT));
    g_dlg.frame = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
    g_dlg.patternBitmap = LoadBitmapA(LibResourceModule, MAKEINTRESOURCEA(kPatternBitmap));
    g_dlg.pattern = g_dlg.patternBitmap ? CreatePatternBrush(g_dlg.patternBitmap) : nullptr;
}

void DlgDeleteBrushes() {
    DeleteBrush(g_dlg.face);
    DeleteBrush(g_dlg.shadow);
    DeleteBrush(g_dlg.highlight);
    DeleteBrush(g_dlg.text);
    DeleteBrush(g_dlg.frame);
    DeleteBrush(g_dlg.pattern);
    if (g_dlg.patternBitmap) DeleteObject(g_dlg.patternBitmap);
    g_dlg.patternBitmap = nullptr;
}

// Starts from the stock font, then creates a hidden-purpose dialog from the template just to read
// its font and measure a character. If the dialog cannot be created, the stock font stays and the
// character size is left unchanged.
void DlgCreateFonts() {
    g_dlg.font = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
    g_dlg.fontCreatedHere = false;
    HWND dialog =
        CreateDialogParamA(LibResourceModule, MAKEINTRESOURCEA(kTemplateDialog), nullptr, DlgTemplateProc, 0);
    if (!dialog) return;
    LOGFONTA logical{};
    HFONT own = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    if (own && GetObjectA(own, sizeof logical, &logical) == sizeof logical) {
        // Normal weight is tried first, then the template's own weight; if both fail, the stock
        // font remains. The font is a new object, so it outlives the dialog destroyed below.
        HFONT font = FontWithWeight(logical, kNormalWeight);
        if (!font) font = FontWithWeight(logical, logical.lfWeight);
        if (font) {
            g_dlg.font = font;
            g_dlg.fontCreatedHere = true;
        }
    }
    SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(g_dlg.font), FALSE);
    // One average character is 4 by 8 dialog units.
    RECT unit{0, 0, 4, 8};
    // MapDialogRect turns dialog units into pixels in place. With base units of 6 by 13 pixels,
    // the rectangle becomes 4*6/4 = 6 wide and 8*13/8 = 13 high.
    if (MapDialogRect(dialog, &unit)) {
        g_dlg.charWidth = unit.right - unit.left;
        g_dlg.charHeight = unit.bottom - unit.top;
    }
    DestroyWindow(dialog);
}

int DlgResInit() {
    DlgCreateBrushes();
    DlgCreateFonts();
    // The result is 1 whatever could be created; a failure shows up as a null handle or a zero
    // character size.
    return 1;
}

void DlgResTerm() {
    DlgDeleteBrushes();
    if (g_dlg.font && g_dlg.fontCreatedHere) DeleteObject(g_dlg.font);
    g_dlg.font = nullptr;
    g_dlg.fontCreatedHere = false;
    g_dlg.charWidth = g_dlg.charHeight = 0;
}

HBRUSH DlgGetFaceBrush() {
    return g_dlg.face;
}
HBRUSH DlgGetShadowBrush() {
    return g_dlg.shadow;
}
HBRUSH DlgGetHighlightBrush() {
    return g_dlg.highlight;
}
HBRUSH DlgGetPatternBrush() {
    return g_dlg.pattern;
}
HBRUSH DlgGetTextBrush() {
    return g_dlg.text;
}
HBRUSH DlgGetFrameBrush() {
    return g_dlg.frame;
}
HFONT DlgGetFont() {
    return g_dlg.font;
}
int DlgGetCharHeight() {
    return g_dlg.charHeight;
}

// Either pointer may be null. The result is 0 while no size has been measured, and the outputs
// then receive the stored zeros.
int DlgGetCharSize(int* width, int* height) {
    if (width) *width = g_dlg.charWidth;
    if (height) *height = g_dlg.charHeight;
    return g_dlg.charWidth > 0 && g_dlg.charHeight > 0;
}

namespace {
// Walks the children depth first, so controls nested inside other controls get the font too. FALSE
// asks them not to redraw at once.
void SetFontBelow(HWND window, HFONT font) {
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SetFontBelow(child, font);
    }
}
} // namespace

void DlgApplyFont(HWND window, WORD, BOOL look3d) {
    if (look3d) {
        if (HMODULE ctl3d = Ctl3dModule()) {
            using SubclassDlgEx = BOOL (*)(HWND, DWORD);
            // The ordinal travels in the low word of the name pointer, which is how GetProcAddress
            // tells it from a string.
            if (FARPROC proc = GetProcAddress(ctl3d, MAKEINTRESOURCEA(kSubclassDlgExOrdinal)))
                reinterpret_cast<SubclassDlgEx>(proc)(window, kAllControlKinds);
        }
    }
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(g_dlg.font), FALSE);
    SetFontBelow(window, g_dlg.font);
}

BOOL DlgSubclassCtl3d(HWND control) {
    HMODULE ctl3d = Ctl3dModule();
    if (!ctl3d) return FALSE;
    using SubclassCtl = BOOL (*)(HWND);
    FARPROC proc = GetProcAddress(ctl3d, MAKEINTRESOURCEA(kSubclassCtlOrdinal));
    return proc ? reinterpret_cast<SubclassCtl>(proc)(control) : FALSE;
}

// Null means that no 3-D brush is available, and the caller has to choose its own colours.
HBRUSH DlgCtlColor3d(UINT message, WPARAM wParam, LPARAM lParam, BOOL look3d) {
    if (!look3d) return nullptr;
    HMODULE ctl3d = Ctl3dModule();
    if (!ctl3d) return nullptr;
    // Looked up once and kept for later messages; a failed lookup leaves null, so the next message
    // tries again.
    if (!g_dlg.ctlColor) g_dlg.ctlColor = GetProcAddress(ctl3d, MAKEINTRESOURCEA(kCtlColorExOrdinal));
    if (!g_dlg.ctlColor) return nullptr;
    using CtlColorEx = HBRUSH (*)(UINT, WPARAM, LPARAM);
    return reinterpret_cast<CtlColorEx>(g_dlg.ctlColor)(message, wParam, lParam);
}

INT_PTR CALLBACK DlgTemplateProc(HWND, UINT, WPARAM, LPARAM) {
    // Zero marks every message as unhandled, which leaves the template dialog to the system's
    // default dialog processing.
    return 0;
}
