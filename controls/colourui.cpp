/*
 * Sets up and tears down what the colour controls share, and equips each palette context with a
 * screen description, a drawing context and two paint-area images. Opening a context registers the
 * window classes when none are open and otherwise raises g_openCount; closing frees the context's
 * resources first, then lowers the count or removes the classes at the last one. Paint-area files
 * go through LoadInto, which reads a bitmap and has ColorUiFitImage scale it into an image
 * allocated at the open. The check box helpers tie a standard button to a control through a window
 * property.
 */
#include "colourui.h"

#include "colourbmp.h"
#include "colourctl.h"
#include "colourgrid.h"
#include "commonlib.h"
#include "config.h"
#include "numbox.h"
#include "onscreenpal.h"
#include "paintarea.h"
#include "pallist.h"
#include "rasterop.h"
#include "rdlutils.h"
#include "utils.h"
#include "winutils.h"

#include "win32/commdlg.h"

#include <cstring>
#include <initializer_list>

namespace {

// Two opens give 1 then 2, and two closes give 1 then 0, the last step removing the classes.
int g_openCount = 0;
HCURSOR g_dragCursor = nullptr;
// The system BUTTON procedure, called by CheckBoxSubclassProc and put back by ColorUiDropCheckBox.
WNDPROC g_buttonProc = nullptr;
// Measured at registration, so a changed palette setting or system metric takes effect only after
// the last close and a new open.
SIZE g_stripButton = {0, 0};

constexpr const char* kCtrlProp = "CTRLPROP";

struct ColourClass {
    const char* name;
    UINT style;
    int windowBytes;
    // False leaves the class without a cursor, so the window procedure has to set the shape
    // itself.
    bool arrow;
    INT_PTR background; // 0 none, else a system colour index + 1, or -1 for the white stock brush
    WNDPROC procedure;
};

const ColourClass kClasses[] = {
    {kPalListClass, CS_DBLCLKS, 4, true, -1, PalListWndProc},
    {kColorCtrlClass, CS_HREDRAW | CS_VREDRAW, 8, false, 0, ColorCtrlWndProc},
    {kPaintAreaClass, CS_HREDRAW | CS_VREDRAW, 8, true, COLOR_BTNFACE + 1, PaintAreaWndProc},
    {kOnscreenPalClass, CS_HREDRAW | CS_VREDRAW, 4, true, COLOR_BTNFACE + 1, OnscreenPalWndProc},
    {kFixPaletteClass, CS_HREDRAW | CS_VREDRAW, 20, true, COLOR_BTNFACE + 1, FixPaletteWndProc},
};

bool RegisterOne(const ColourClass& cls) {
    WNDCLASSA wc = {};
    wc.style = cls.style;
    wc.lpfnWndProc = cls.procedure;
    wc.cbWndExtra = cls.windowBytes;
    wc.hInstance = LibResourceModule;
    wc.hCursor = cls.arrow ? LoadCursorA(nullptr, IDC_ARROW) : nullptr;
    // -1 is caught before the cast because it is no brush handle. Windows accepts a colour index +
    // 1 in place of a brush, and 0 becomes null, which leaves the background unerased by default.
    if (cls.background == -1)
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    else
        wc.hbrBackground = reinterpret_cast<HBRUSH>(cls.background);
    wc.lpszClassName = cls.name;
    return RegisterClassA(&wc) != 0;
}

// The big size doubles the scroll-bar metric less one border: a metric of 17 with a border of 1
// gives 32 instead of 17.
void FixStripButtonSize() {
    if (ConfigGetBigPalette()) {
        g_stripButton.cy = 2 * (GetSystemMetrics(SM_CYHSCROLL) - GetSystemMetrics(SM_CYBORDER));
        g_stripButton.cx = 2 * (GetSystemMetrics(SM_CXHSCROLL) - GetSystemMetrics(SM_CXBORDER));
    } else {
        g_stripButton.cy = GetSystemMetrics(SM_CYHSCROLL);
        g_stripButton.cx = GetSystemMetrics(SM_CXHSCROLL);
    }
}

LRESULT CALLBACK CheckBoxSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The button runs first so that an automatic check box has already toggled when the control is
    // told and reads its state.
    const LRESULT result = CallWindowProcA(g_buttonProc, hwnd, msg, wParam, lParam);
    if (msg == WM_LBUTTONUP) {
        if (HWND control = static_cast<HWND>(GetPropA(hwnd, kCtrlProp)))
            SendMessageA(control, kColorCtrlCheckChanged, 0, 0);
    }
    return result;
}

// Turns dialog units into pixels: a base unit spans 4 horizontal and 8 vertical units. With base
// units of 8 x 16, 74 x 72 units become 148 x 144 pixels.
RasterImage* NewPaintAreaImage(int dialogWidth, int dialogHeight) {
    const LONG units = GetDialogBaseUnits();
    const int bx = LOWORD(units), by = HIWORD(units);
    return RasterImageCreate(RIMG_RGB24, bx * dialogWidth / 4, by * dialogHeight / 8, 0, 0);
}

// Reads a bitmap into an existing image, which keeps its size. Cancelling the dialog, or failing
// on a chosen file, leaves the old picture in place; a configured file that fails turns it white
// without a message. Null arguments give 0.
int LoadInto(PaletteContext* context, HWND owner, int ask, RasterImage* target, bool rollup) {
    if (!context || !target) return 0;
    char path[MAX_PATH + 1] = {};
    if (rollup)
        PalGetRollupPaintAreaPath(context, path, MAX_PATH);
    else
        PalGetPaintAreaPath(context, path, MAX_PATH);
    ColorUiFileTypes types;
    ColorUiFileFilter(&types, 3);
    char chosen[MAX_PATH + 1] = {};
    const char* file = path;
    if (ask == 1) {
        if (!ColorUiFileDialog(path, owner, types.filter, types.title, types.extension, 1, 0, "c:\\images",
                               chosen, nullptr))
            return 0;
        file = chosen;
    }
    // Starts as null because it is also freed when the read fails.
    RasterImage* source = nullptr;
    const int result = BmpReadFile(file, &source);
    if (result != kBmpOk) {
        RasterImageFree(source);
        if (ask == 1)
            ColorUiFileError(owner, file, result);
        else
            RasterImageFill(target, 255);
        return 0;
    }
    ColorUiFitImage(target, source);
    RasterImageFree(source);
    return 1;
}

} // namespace

void ColorUiFitImage(RasterImage* target, RasterImage* source) {
    // White first, so the target has defined contents even when no source part is found or no
    // drawing context can be made.
    RasterImageFill(target, 255);
    int width = 0, height = 0;
    if (!PaintAreaSourcePart(target->width, target->height, source->width, source->height, &width, &height))
        return;
    DrawContext* context = DrawContextCreate();
    if (!context) return;
    // The vertical scale of -1 reverses the rows, and this offset brings them back into range: for
    // 100 rows, 0 to -99 plus 99 runs from 99 to 0.
    const RasterPoint offset = {0, source->height - 1};
    DrawContextSetOffset(nullptr, context, &offset);
    DrawContextSetScale(context, 1, 1, 1, -1);
    RasterOperation(context, target, 0, 0, target->width, target->height, source, 0, 0, width, height,
                    ROP_COPY);
    DrawContextFree(context);
}

int ColorUiOpenCount() {
    return g_openCount;
}

HCURSOR ColorUiDragCursor() {
    return g_dragCursor;
}

SIZE ColorUiStripButtonSize() {
    return g_stripButton;
}

ColorUiShared* ColorUiSharedOf(const PaletteContext* context) {
    return context ? static_cast<ColorUiShared*>(context->controlsData) : nullptr;
}

// Does nothing while the count is above 0, and does not raise it; ColorUiOpenPalette counts the
// later opens. The count becomes 1 only after every step that can fail has passed.
int ColorUiRegisterClasses() {
    if (g_openCount > 0) return 1;
    for (const ColourClass& cls : kClasses) {
        if (!RegisterOne(cls)) return 0;
        if (cls.procedure == ColorCtrlWndProc) {
            WNDCLASSA button = {};
            if (GetClassInfoA(nullptr, "BUTTON", &button)) g_buttonProc = button.lpfnWndProc;
        } else if (cls.procedure == OnscreenPalWndProc) {
            FixStripButtonSize();
        }
    }
    if (!CommonLibInit()) return 0;
    if (!NumboxRegisterClass()) {
        CommonLibTerm();
        return 0;
    }
    RasterLibAcquire();
    g_dragCursor = LoadCursorA(LibResourceModule, MAKEINTRESOURCEA(kColorUiDragCursorId));
    g_openCount = 1;
    return 1;
}

// Acts only at a count of exactly 1, so a call while several contexts are open changes nothing.
// The libraries are let go in the reverse order of their start.
void ColorUiUnregisterClasses() {
    if (g_openCount != 1) return;
    for (const char* name :
         {kColorCtrlClass, kPaintAreaClass, kOnscreenPalClass, kFixPaletteClass, kPalListClass})
        UnregisterClassA(name, LibResourceModule);
    if (g_dragCursor) DestroyCursor(g_dragCursor);
    g_dragCursor = nullptr;
    RasterLibRelease();
    NumboxUnregisterClass();
    CommonLibTerm();
    g_openCount = 0;
}

// A screen passed in becomes the context's own and is freed by ColorUiClosePalette; null makes a
// new one. On a 0 return, what was already made stays attached to the context for
// ColorUiFreeContext to release.
int ColorUiInitContext(PaletteContext* context, ScreenInfo* screen) {
    if (!context) return 0;
    auto* shared = new ColorUiShared;
    // Attached before the images are loaded, because the loaders find them through
    // ColorUiSharedOf.
    context->controlsData = shared;
    if (!screen) screen = ScreenInfoCreate();
    context->screen = screen;
    if (screen) {
        screen->correction = context->conversion;
        ScreenInfoSetCpuStretch(screen, ConfigGetCPUForStretch());
        ScreenInfoSetCpuShrink(screen, ConfigGetCPUForShrink());
    }
    shared->draw = DrawContextCreate();
    shared->rollupPaintArea = NewPaintAreaImage(74, 72);
    if (!shared->rollupPaintArea) return 0;
    ColorUiLoadRollupPaintArea(context, nullptr, 0);
    shared->paintArea = NewPaintAreaImage(90, 61);
    if (!shared->paintArea) return 0;
    ColorUiLoadPaintArea(context, nullptr, 0);
    return 1;
}

// Clears the context's pointer at the end, so a second call returns at once.
void ColorUiFreeContext(PaletteContext* context) {
    ColorUiShared* shared = ColorUiSharedOf(context);
    if (!shared) return;
    RasterImageFree(shared->rollupPaintArea);
    RasterImageFree(shared->paintArea);
    RasterImageFree(shared->extra[0]);
    RasterImageFree(shared->extra[1]);
    if (shared->draw) DrawContextFree(shared->draw);
    delete shared;
    context->controlsData = nullptr;
}

PaletteContext* ColorUiOpenPalette(const char* iniPath, HWND window, int fixedKind, ScreenInfo* screen) {
    PaletteContext* context = ClrOpenPaletteContext(iniPath, window, fixedKind);
    if (!context) return nullptr;
    // The first open takes its count of 1 from ColorUiRegisterClasses, so only later opens add to
    // it here.
    if (g_openCount > 0)
        ++g_openCount;
    else if (!ColorUiRegisterClasses())
        return nullptr;
    // The result is not passed on: a context is returned even if an image could not be allocated,
    // and LoadInto answers 0 for that image.
    ColorUiInitContext(context, screen);
    return context;
}

void ColorUiClosePalette(PaletteContext* context) {
    if (!context) return;
    // The images and drawing context go before the last close releases the raster library, and
    // before the context that points to them is closed.
    ColorUiFreeContext(context);
    if (context->screen) ScreenInfoFree(context->screen);
    context->screen = nullptr;
    ClrClosePaletteContext(context);
    if (g_openCount == 1)
        ColorUiUnregisterClasses();
    else if (g_openCount > 1)
        --g_openCount;
}

// The box starts hidden and one pixel in size, so the caller has to place and show it. Returns
// null if the window cannot be created.
HWND ColorUiCreateCheckBox(HWND control, void* creationData) {
    char text[64] = {};
    LoadStringA(LibResourceModule, kColorUiNamesCheckText, text, sizeof text);
    HWND box = CreateWindowExA(0, "BUTTON", text, WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 1, 1, GetParent(control),
                               nullptr, LibResourceModule, creationData);
    if (!box) return nullptr;
    // Set before the subclassing, so the new procedure finds its control from the first click.
    SetPropA(box, kCtrlProp, control);
    // Covers a box created before registration stored the procedure; without it the subclass would
    // have nothing to call.
    if (!g_buttonProc) {
        WNDCLASSA button = {};
        if (GetClassInfoA(nullptr, "BUTTON", &button)) g_buttonProc = button.lpfnWndProc;
    }
    SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CheckBoxSubclassProc));
    DlgSubclassCtl3d(box);
    SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(DlgGetFont()), 0);
    return box;
}

void ColorUiDropCheckBox(HWND box) {
    // The box is a child of the control's parent, so it may already have been destroyed along with
    // that parent.
    if (!box || !IsWindow(box)) return;
    SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_buttonProc));
    RemovePropA(box, kCtrlProp);
    DestroyWindow(box);
}

// LineTo leaves out its end point, so the pixel at (x2, y2) is not drawn.
void ColorUiEdge(HDC dc, int x0, int y0, int x1, int y1, int x2, int y2, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    LineTo(dc, x2, y2);
    // The pen has to leave the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
}

int ColorUiLoadPaintArea(PaletteContext* context, HWND owner, int ask) {
    ColorUiShared* shared = ColorUiSharedOf(context);
    return shared ? LoadInto(context, owner, ask, shared->paintArea, false) : 0;
}

int ColorUiLoadRollupPaintArea(PaletteContext* context, HWND owner, int ask) {
    ColorUiShared* shared = ColorUiSharedOf(context);
    return shared ? LoadInto(context, owner, ask, shared->rollupPaintArea, true) : 0;
}

namespace {

UINT_PTR CALLBACK FileDialogHook(HWND dialog, UINT msg, WPARAM, LPARAM) {
    // Returning 0 leaves the other messages to the dialog's own processing.
    if (msg != WM_INITDIALOG) return 0;
    WinCenterOnParent(dialog);
    return 1;
}

} // namespace

// The path supplies the starting folder, with defaultFolder used when it has none, and the
// proposed name if keepName is set. On cancel or error, chosen and filterIndex stay untouched.
int ColorUiFileDialog(const char* path, HWND owner, const char* filter, const char* title,
                      const char* extension, int open, int keepName, const char* defaultFolder, char* chosen,
                      int* filterIndex) {
    char folder[MAX_PATH + 1] = {}, name[MAX_PATH + 1] = {};
    UtilSplitPath(path ? path : "", folder, name);
    if (!folder[0]) lstrcpynA(folder, defaultFolder ? defaultFolder : "", MAX_PATH);
    // Zeroed because the dialog reads this buffer as the initial file name; an empty string
    // proposes none.
    char file[261] = {}, fileTitle[260] = {};
    if (keepName) lstrcpynA(file, name, sizeof file);
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.hInstance = LibResourceModule;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrFileTitle = fileTitle;
    ofn.nMaxFileTitle = sizeof fileTitle;
    ofn.lpstrInitialDir = folder;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = extension;
    ofn.lpfnHook = FileDialogHook;
    ofn.Flags =
        OFN_NONETWORKBUTTON | OFN_PATHMUSTEXIST | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (UtilIsNewShell()) ofn.Flags |= OFN_EXPLORER;
    if (open) ofn.Flags |= OFN_FILEMUSTEXIST;
    const BOOL ok = open ? GetOpenFileNameA(&ofn) : GetSaveFileNameA(&ofn);
    if (!ok) return 0;
    lstrcpynA(chosen, file, MAX_PATH);
    // The dialog counts filters from 1 and callers from 0: 1 gives 0, 2 gives 1, and anything else
    // gives 2.
    if (open && filterIndex) *filterIndex = ofn.nFilterIndex == 1 ? 0 : ofn.nFilterIndex == 2 ? 1 : 2;
    return 1;
}
