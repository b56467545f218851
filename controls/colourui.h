// Start and stop of the colour controls: the five window classes registered by the first open of
// a palette context and removed by the last close, the resources each context carries for the
// controls (screen description, drawing context, the two paint-area images), the shared drag
// cursor, the companion check box kept under a control through "CTRLPROP", and the paint-area
// loaders with their file dialog.
#pragma once

#include "loadstr.h"
#include "palmain.h"
#include "raster.h"
#include "rdisplay.h"

#include "win32/win32.h"

#include <cstdint>

// The colour-control fields of a palette context: kept in its controls block, which the open
// makes and the close frees. The screen description lives in the context's own screen field.
struct ColorUiShared {
    DrawContext* draw = nullptr;
    RasterImage* rollupPaintArea = nullptr; // 24-bit, 74 x 72 dialog units
    RasterImage* paintArea = nullptr;       // 24-bit, 90 x 61 dialog units
    RasterImage* extra[2] = {};             // empty after the open, freed at the close when set
    int32_t word = 0;
    uint8_t area[16] = {};
};

// Class names.
inline constexpr const char* kPalListClass = "JRX60_PALCLASS";
inline constexpr const char* kColorCtrlClass = "JRX60_ColorCtrl";
inline constexpr const char* kPaintAreaClass = "JRX60_PaintArea";
inline constexpr const char* kOnscreenPalClass = "JRX60_OnscreenPalette";
inline constexpr const char* kFixPaletteClass = "JRX60_FixPalette";

// Resources of LibResourceModule.
constexpr UINT kColorUiDragCursorId = 0x3800;
constexpr UINT kColorUiHandleCursorId = 0x3801;
constexpr UINT kColorUiStripBitmapId = 14404;
constexpr UINT kColorUiNamesCheckText = 14645;

// The message a subclassed check box sends its control after each release of the left button.
constexpr UINT kColorCtrlCheckChanged = 2031;

PaletteContext* ColorUiOpenPalette(const char* iniPath, HWND window, int fixedKind, ScreenInfo* screen);
void ColorUiClosePalette(PaletteContext* context);
int ColorUiRegisterClasses();
void ColorUiUnregisterClasses();
int ColorUiInitContext(PaletteContext* context, ScreenInfo* screen);
void ColorUiFreeContext(PaletteContext* context);

// The open count (0 while the classes are not registered).
int ColorUiOpenCount();
// The shared fields of a context opened here, or none.
ColorUiShared* ColorUiSharedOf(const PaletteContext* context);
// The drag cursor, owned by the open count: loaded at the first open, released at the last close.
HCURSOR ColorUiDragCursor();
// The strip buttons' size fixed when the classes were registered.
SIZE ColorUiStripButtonSize();

// A companion check box of a control: created as a child of the control's parent, subclassed
// through "CTRLPROP" so that each release of the left button over it sends kColorCtrlCheckChanged
// to the control. Dropping puts the button procedure back, removes the property and destroys it.
HWND ColorUiCreateCheckBox(HWND control, void* creationData);
void ColorUiDropCheckBox(HWND box);

// A one-pixel line from (x0, y0) through (x1, y1) to (x2, y2) in a colour: the edges of the
// sunken swatch frames.
void ColorUiEdge(HDC dc, int x0, int y0, int x1, int y1, int x2, int y2, COLORREF colour);

// The paint-area loaders: ask 0 reads the configured file (white on failure), ask 1 lets the
// user choose a file first. 1 when the image was filled from a file.
int ColorUiLoadPaintArea(PaletteContext* context, HWND owner, int ask);
int ColorUiLoadRollupPaintArea(PaletteContext* context, HWND owner, int ask);
// Copies the source's part (PaintAreaSourcePart) scaled onto the whole target.
void ColorUiFitImage(RasterImage* target, RasterImage* source);

// The common file-open (open 1) or save dialog; 1 and the chosen path (MAX_PATH bytes) on OK.
int ColorUiFileDialog(const char* path, HWND owner, const char* filter, const char* title,
                      const char* extension, int open, int keepName, const char* defaultFolder, char* chosen,
                      int* filterIndex);
