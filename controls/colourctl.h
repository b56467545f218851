// The colour control's display kinds: the colour each kind starts from and where the control
// stands after the kind is chosen, centred in the rectangle it was created with.
#pragma once

#include "clrmain.h"
#include "colourview.h"
#include "palmain.h"
#include "raster.h"
#include "rdisplay.h"

#include "win32/win32.h"

// Whether ColorCtrlSetKind accepts a kind: 1-10 and 12-15.
bool ColorCtrlKindAccepted(int kind);

// The model and initial value of the current colour for a kind (palette kind 5). False for the
// kinds whose colour comes from elsewhere (the palette grid 4 and the mixer grid 13) and for
// kinds not accepted; the colour is then left as it is. mixerModel serves the holder kind 12.
bool ColorCtrlInitialColour(int kind, int mixerModel, ColorRecord* colour);

// Whether the kind takes the views' width (else the width stays, or the grid gives it).
bool ColorCtrlKindTakesViewsWidth(int kind);

// The control's new rectangle: width x height centred in the creation rectangle (horizontally,
// and vertically unless keepTop, as with a companion check box above the grid).
RECT ColorCtrlCentre(const RECT& created, int width, int height, bool keepTop);

// The notification posted to the parent whenever the current colour is set with notification:
// wParam the control's identifier, lParam the mouse key flags.
constexpr UINT kColorCtrlChanged = 2024;

// The grid configuration a dialog passes with kind 4 and message 2047; the control copies it.
struct ColorGridConfig {
    PaletteContext* context; // shown when the palette kind is 5
    int32_t paletteKind;
    int32_t columns; // 0: the kind's default
    int32_t rows;    // 0: the kind's default
    int32_t listMode;
    int32_t hideSelection;
    const ColorRecord* callerColours; // palette kind 6
    int32_t callerCount;
    int32_t selected;     // negative: keep the current one
    int32_t firstVisible; // negative: bring the selection into view
    ColorRecord start;    // the grey strip of kind 8
    ColorRecord end;
    int32_t noScrollBar;
    int32_t horizontal;
    int32_t namesCheckBox;
    int32_t overview; // only with noScrollBar
};

// The palette grid's fields of the state record.
struct ColorGridFields {
    PaletteContext* holder = nullptr; // the caller's context (kind 5) or the control's own
    int32_t paletteKind = 0;          // 0 while unconfigured
    int32_t rows = 0, columns = 0;
    int32_t selected = 0;
    int32_t count = 0;
    int32_t first = 0;   // first visible row (vertical) or column (horizontal)
    int32_t maximum = 0; // the largest first visible
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t listMode = 0, hideSelection = 0, noScrollBar = 0, horizontal = 0, namesCheckBox = 0, overview = 0;
    int32_t overviewPos = 0, overviewDrawn = -1;
    RECT bar{};
    int32_t lastClicked = -1;
};

// The mixer's fields of the state record.
struct ColorMixerFields {
    int32_t sizeIndex = 6;
    int32_t rows = 0, columns = 0, cellCount = 0;
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t selected = 0;
    int32_t autoRecompute = 0;
    ColorRecord corners[4]{};
    ColorRecord* cells = nullptr; // rows x columns in row order, or none
};

// The control's state record: window word 4 holds it from WM_CREATE to WM_DESTROY.
struct ColorCtrlState {
    HINSTANCE module = nullptr;
    HWND window = nullptr;
    HCURSOR handleCursor = nullptr;
    RECT created{}; // in the parent's client coordinates (screen for a pop-up)
    int32_t kindDrawn = 0;
    ScreenInfo* screen = nullptr;
    DrawContext* viewContext = nullptr;
    RasterImage* view = nullptr;
    ColorRecord background{};
    ColorRecord builtBackground{}; // the button face the view image was built on
    ColorRecord gradient[2]{};
    ColorRecord ramp[256]{};
    ColorGridConfig config{};
    RasterImage* labRow = nullptr;
    RasterImage* yiqRow = nullptr;
    int32_t attached = 0;
    int32_t paintedOnce = 0;
    int32_t convertOnSet = 0;
    int32_t relayout = 0;
    int32_t kind = 0;
    int32_t tracking = 0;
    ColorRecord current{};
    ColorRecord previous{};
    ColorRecord third{}; // the HLS disc's last drawn lightness
    ColorViewLayout layout{};
    int32_t previewRadius = 0; // the HLS lightness preview's outline, 0 when none
    int32_t offscreenWidth = 0, offscreenHeight = 0;
    int32_t mixerModel = 0;
    HWND checkBox = nullptr;
    int32_t clientWidth = 0, clientHeight = 0;
    PaletteContext* own = nullptr; // the fixed palettes kind 4 loads
    ColorGridFields grid;
    ColorMixerFields mixer;
    RasterImage* cellRgb = nullptr;
    RasterImage* cellCmyk = nullptr;
    DrawContext* cellContext = nullptr;
    PaletteContext* conversion = nullptr;
    int32_t repeatTicks = 0; // the overview arrows' repeat
};

// Converts a colour for the controls: with the context's picker correction on, by model with the
// picker's bank forced; otherwise through the plain conversion context.
void ColorUiConvert(const PaletteContext* palette, ColorRecord* out, int model, const ColorRecord* in);

// Makes colour the current colour (converted to the current model when convert on set is on),
// redraws a painted control when asked, and posts kColorCtrlChanged when notify is 1 and quiet 0,
// also when the colour did not change. Returns 1.
int ColorCtrlSetColor(ColorCtrlState* state, const ColorRecord* colour, int redraw, int keyFlags, int notify,
                      int quiet);

// The colour control's window procedure (class JRX60_ColorCtrl).
LRESULT CALLBACK ColorCtrlWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The state of a colour control or swatch grid window, or none.
ColorCtrlState* ColorCtrlStateOf(HWND window);

// isWindow 0: the control is the child controlId of parentOrWindow; else parentOrWindow itself.
int ColorCtrlAttach(PaletteContext* context, HWND parentOrWindow, int isWindow, int controlId,
                    HINSTANCE module, ScreenInfo* screen);
// config is read for kinds 4 and 8. 1, or 0 without state or for a kind not accepted.
int ColorCtrlSetKind(HWND parent, int controlId, int kind, const ColorGridConfig* config);

// Messages of the class.
enum ColorCtrlMessage : UINT {
    kColorCtrlDrop = 2025,
    kColorCtrlGetColor = 2026,
    kColorCtrlAppend = 2027,
    kColorCtrlDelete = 2028,
    kColorCtrlGetEntry = 2029,
    kColorCtrlReplace = 2030,
    kColorCtrlSelect = 2032,
    kColorCtrlGetSelected = 2033,
    kColorCtrlGetConfig = 2034,
    kColorCtrlLabMarked = 2035,
    kColorCtrlRepaint = 2037,
    kColorCtrlSetFirst = 2038,
    kColorCtrlLineUp = 2039,
    kColorCtrlLineDown = 2040,
    kColorCtrlPageUp = 2041,
    kColorCtrlPageDown = 2042,
    kColorCtrlHover = 2043,
    kColorCtrlEntryAt = 2044,
    kColorCtrlNone = 2045,
    kColorCtrlConfigure = 2047,
    kColorCtrlLastButton = 2048,
    kColorCtrlGetFirst = 2049,
};

// The shared state-record helpers of the colour controls: a zeroed block of the record's type
// whose 32-bit local handle sits in the window word at offset.
void* ColorUiRecordAttach(HWND window, int offset, size_t size);
void* ColorUiRecordGet(HWND window, int offset);
void ColorUiRecordFree(HWND window, int offset);
