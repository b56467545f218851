/*
 * Runs the colour control window: one window class whose display kind decides whether it behaves
 * as a colour view, a palette grid or a mixer. WM_CREATE puts a ColorCtrlState into a window word,
 * ColorCtrlAttach then supplies the screen and palette context, and ColorCtrlSetKind lays the
 * control out; painting does nothing before the attach. Mouse, scroll and private messages are
 * routed by the state's kind to the view, grid or mixer functions, which share that one record.
 * Colours set through ColorCtrlSetColor can reach the parent as a posted notification.
 */
#include "colourctl.h"

#include "clrcms.h"

bool ColorCtrlKindAccepted(int kind) {
    return kind >= 1 && kind <= 15 && kind != 11;
}

// All four components get the same number, 0 except for kind 14, which starts at 100. The default
// branch returns before ClrMake, which is what leaves the caller's colour untouched.
bool ColorCtrlInitialColour(int kind, int mixerModel, ColorRecord* colour) {
    int model = 0;
    int value = 0;
    switch (kind) {
    case 1:
        model = kModelRgb;
        break;
    case 2:
        model = kModelCmy;
        break;
    case 3:
        model = kModelHsb;
        break;
    case 5:
        model = kModelCmyk255;
        break;
    case 6:
    case 8:
    case 15:
        model = kModelGrey;
        break;
    case 7:
        model = kModelLab;
        break;
    case 9:
        model = kModelYiq;
        break;
    case 10:
        model = kModelHls;
        break;
    case 12:
        // Four mixer models are kept as they are; another one, such as kModelCmy, makes the holder
        // start in RGB.
        model = mixerModel == kModelCmyk100 || mixerModel == kModelHsb || mixerModel == kModelGrey ||
                        mixerModel == kModelLab
                    ? mixerModel
                    : kModelRgb;
        break;
    case 14:
        model = kModelRegistration;
        value = 100;
        break;
    default:
        return false;
    }
    ClrMake(colour, model, value, value, value, value);
    return true;
}

bool ColorCtrlKindTakesViewsWidth(int kind) {
    switch (kind) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 14:
    case 15:
        return true;
    default:
        return false;
    }
}

// A created rectangle of {10, 20, 210, 120} and a size of 100 x 50 give x = 10 + 100 / 2 = 60 and
// y = 20 + 50 / 2 = 45. A size larger than the rectangle makes the difference negative, so the
// control overhangs both sides.
RECT ColorCtrlCentre(const RECT& created, int width, int height, bool keepTop) {
    const int x = created.left + (created.right - created.left - width) / 2;
    const int y = keepTop ? created.top : created.top + (created.bottom - created.top - height) / 2;
    return {x, y, x + width, y + height};
}

void ColorUiConvert(const PaletteContext* palette, ColorRecord* out, int model, const ColorRecord* in) {
    if (palette && palette->pickerCorrection) {
        // The forced bank has to be reset after this one conversion, or it would stay in force for
        // whatever is converted next.
        CmsSetBankOverride(palette->pickerBank == 0 ? 2 : 1);
        ClrConvertModel(out, model, in);
        CmsResetBankOverride();
        return;
    }
    ClrConvert(nullptr, out, model, in);
}

// The conversion works on a copy of the current colour, so the input may be the current colour
// itself. The comparison with previous must come before previous is overwritten, or no change
// would be seen and the window would not be redrawn.
int ColorCtrlSetColor(ColorCtrlState* state, const ColorRecord* colour, int redraw, int keyFlags, int notify,
                      int quiet) {
    if (state->convertOnSet) {
        ColorRecord converted = state->current;
        ColorUiConvert(state->conversion, &converted, state->current.model, colour);
        state->current = converted;
    } else {
        state->current = *colour;
    }
    // The views draw their marks anew on the next paint.
    if (state->paintedOnce && redraw && !ClrEqual(&state->previous, &state->current))
        InvalidateRect(state->window, nullptr, FALSE);
    state->previous = state->current;
    // Posting lets the caller finish first: ColorGridPress, for one, sets its tracking state after
    // this call returns.
    if (notify == 1 && quiet == 0)
        PostMessageA(GetParent(state->window), kColorCtrlChanged,
                     static_cast<WPARAM>(GetDlgCtrlID(state->window)), static_cast<LPARAM>(keyFlags));
    return 1;
}

// ---- the window ----------------------------------------------------------------------------

#include "colourgrid.h"
#include "colourmixer.h"
#include "colourpaint.h"
#include "colourui.h"
#include "palfile.h"
#include "rdraw.h"

#include <initializer_list>
#include <new>

// LPTR asks for fixed, zeroed memory, so the pointer from LocalLock stays good after the unlock.
// On failure the window word is left alone and null is returned. The caller constructs its record
// in the block.
void* ColorUiRecordAttach(HWND window, int offset, size_t size) {
    HLOCAL block = LocalAlloc(LPTR, size);
    if (!block) return nullptr;
    SetWindowLongA(window, offset, static_cast<LONG>(reinterpret_cast<uintptr_t>(block)));
    void* record = LocalLock(block);
    LocalUnlock(block);
    return record;
}

void* ColorUiRecordGet(HWND window, int offset) {
    // The step through uint32_t keeps a handle with its top bit set from being sign-extended when
    // it is widened.
    const auto handle = static_cast<uintptr_t>(static_cast<uint32_t>(GetWindowLongA(window, offset)));
    if (!handle) return nullptr;
    void* record = LocalLock(reinterpret_cast<HLOCAL>(handle));
    LocalUnlock(reinterpret_cast<HLOCAL>(handle));
    return record;
}

// The word is cleared before the block is freed, so messages that arrive after WM_DESTROY, such as
// WM_NCDESTROY, find no record. The record's destructor must have run already.
void ColorUiRecordFree(HWND window, int offset) {
    const auto handle = static_cast<uintptr_t>(static_cast<uint32_t>(GetWindowLongA(window, offset)));
    SetWindowLongA(window, offset, 0);
    if (handle) LocalFree(reinterpret_cast<HLOCAL>(handle));
}

namespace {

// The swatch grid window keeps its record at the same offset, which is what lets ColorCtrlStateOf
// serve both window classes.
constexpr int kStateWord = 4;
// The grid code starts the timer under its own constant of the same value; the two must change
// together.
constexpr UINT kRepeatTimer = 920;

ColorCtrlState* StateOf(HWND window) {
    return static_cast<ColorCtrlState*>(ColorUiRecordGet(window, kStateWord));
}

void ButtonFace(ColorRecord* colour) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    ClrMakeRgb(colour, GetRValue(face), GetGValue(face), GetBValue(face));
}

// Setting the hollow brush hands back the one it replaces, which is freed here. If the brush
// cannot be made the context keeps the one it had; without a context the result is null, which
// later users test for.
DrawContext* NewViewContext() {
    DrawContext* context = DrawContextCreate();
    if (!context) return nullptr;
    ColorRecord black, white;
    ClrInitRgbBlack(&black);
    ClrInitRgbWhite(&white);
    if (RasterBrush* hollow =
            RasterBrushCreate(2, 1, 0, nullptr, nullptr, &black, &white, 0, 0, 0, 0, nullptr, nullptr, 0))
        if (RasterBrush* old = DrawContextSetBrush(context, hollow)) RasterBrushFree(old);
    DrawContextSetScale(context, 1, 1, 1, -1);
    return context;
}

int OnCreate(HWND hwnd) {
    auto* s = new (ColorUiRecordAttach(hwnd, kStateWord, sizeof(ColorCtrlState))) ColorCtrlState;
    if (!s) return 0;
    s->window = hwnd;
    ButtonFace(&s->background);
    RECT r;
    GetWindowRect(hwnd, &r);
    // A child's rectangle is mapped to its parent's client area because SetWindowPos expects those
    // coordinates later; a pop-up stays in screen coordinates.
    if (!(GetWindowLongA(hwnd, GWL_STYLE) & WS_POPUP))
        MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    // ColorCtrlSetKind centres each new layout in this rectangle and does not change it, so
    // repeated changes of kind do not shift or shrink the control.
    s->created = r;
    s->layout = ColorViewLayoutFor(r.right - r.left, r.bottom - r.top);
    s->own = PalContextAlloc("", 7);
    if (s->own) {
        s->own->window = hwnd;
        PalResetFixedPalettes(s->own);
    }
    s->viewContext = NewViewContext();
    s->cellContext = NewViewContext();
    MixerInitDefaults(s);
    return 0;
}

// Frees what the control made itself. The screen and the conversion context belong to the caller
// of ColorCtrlAttach and are left alone. The destructor must run before the block under the record
// is released.
void OnDestroy(HWND hwnd) {
    ColorCtrlState* s = StateOf(hwnd);
    if (!s) return;
    KillTimer(hwnd, kRepeatTimer);
    ColorUiDropCheckBox(s->checkBox);
    if (s->viewContext) DrawContextFree(s->viewContext);
    if (s->cellContext) DrawContextFree(s->cellContext);
    for (RasterImage* image : {s->view, s->labRow, s->yiqRow, s->cellRgb, s->cellCmyk})
        RasterImageFree(image);
    delete[] s->mixer.cells;
    if (s->own) PalContextFree(s->own);
    // The handle cursor comes from the resource library and is shared; the drag cursor belongs
    // to the open count of the colour controls.
    s->~ColorCtrlState();
    ColorUiRecordFree(hwnd, kStateWord);
}

bool PaintsOffscreen(int kind) {
    return kind != 4 && kind != 13 && kind != 14;
}

void OnPaint(HWND hwnd, ColorCtrlState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    // Even with nothing to draw, BeginPaint needs its EndPaint; the pair also validates the
    // window, so WM_PAINT does not keep coming back.
    if (!s || !s->attached || IsRectEmpty(&ps.rcPaint)) {
        EndPaint(hwnd, &ps);
        return;
    }
    // The bank override covers the whole drawing and is reset below under the same condition.
    if (s->conversion) CmsSetBankOverride(s->conversion->pickerBank == 0 ? 2 : 1);
    ButtonFace(&s->background);
    if (s->screen) ScreenInfoSetBackground(s->screen, &s->background);
    HPALETTE oldPalette = s->conversion ? PalSelectPalette(s->conversion, dc) : nullptr;
    // Building the picture in a memory bitmap and copying it once keeps the background fill from
    // flickering on the screen.
    if (PaintsOffscreen(s->kind)) {
        ColorViewBuildImage(s);
        RECT client;
        GetClientRect(hwnd, &client);
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
        HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
        HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
        FillRect(memory, &client, face);
        if (s->view && s->screen) {
            // The rectangle's right and bottom are inclusive: an image 100 wide runs from 0 to 99.
            const RasterRect window = {0, 0, s->view->width - 1, s->view->height - 1};
            RasterDrawToWindow(s->screen, memory, s->view, &window, nullptr);
        }
        ColorViewDrawAll(s, memory);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        // A bitmap still selected into a device context cannot be deleted, so the old one goes
        // back first.
        SelectObject(memory, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(memory);
    } else if (s->kind == 4) {
        ColorGridDraw(s, dc);
    } else if (s->kind == 13) {
        MixerDraw(s, dc);
    }
    if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
    // From here previous stands for what is on the screen, which ColorCtrlSetColor compares
    // against when deciding on a redraw.
    s->previous = s->current;
    if (s->kind == 10) s->third = s->current;
    if (s->kind == 4) s->grid.overviewDrawn = s->grid.overviewPos;
    if (s->conversion) CmsResetBankOverride();
    s->paintedOnce = 1;
    EndPaint(hwnd, &ps);
}

bool IsViewKind(int kind) {
    return (kind >= 1 && kind <= 10 && kind != 4) || kind == 15;
}

// The coordinates are read as signed values, since a captured mouse can be left of or above the
// client area. They go out in screen coordinates because the receiver is another window.
void SendDrop(HWND hwnd, UINT message, LPARAM lParam) {
    POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(hwnd, &p);
    SendMessageA(GetParent(hwnd), message, static_cast<WPARAM>(p.x), static_cast<LPARAM>(p.y));
}

bool InClient(HWND hwnd, LPARAM lParam) {
    RECT client;
    GetClientRect(hwnd, &client);
    POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return PtInRect(&client, p) != 0;
}

void OnButtonDown(HWND hwnd, ColorCtrlState* s, WPARAM keys, LPARAM lParam) {
    // With the right button held too, only a press inside the client area counts.
    if ((keys & MK_RBUTTON) && !InClient(hwnd, lParam)) return;
    const POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const int keyFlags = static_cast<int>(keys);
    if (IsViewKind(s->kind))
        ColorViewPress(s, p, keyFlags);
    else if (s->kind == 4)
        ColorGridPress(s, p, keyFlags);
    else if (s->kind == 13)
        MixerPress(s, p, keyFlags);
    else if (s->kind == 11 || s->kind == 12 || s->kind == 14)
        s->tracking = 1;
    // The press handlers set tracking when a drag begins. Capture then keeps the moves and the
    // release coming here after the pointer leaves the window.
    if (s->tracking) SetCapture(hwnd);
}

void OnMouseMove(ColorCtrlState* s, WPARAM keys, LPARAM lParam) {
    const POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (s->tracking) {
        if (IsViewKind(s->kind))
            ColorViewDrag(s, p, static_cast<int>(keys));
        else if (s->kind == 4)
            ColorGridMove(s, p);
        else if (s->kind == 13)
            SetCursor(s->handleCursor);
        else
            SetCursor(ColorUiDragCursor());
        return;
    }
    if (s->kind == 4) {
        ColorGridHover(s, p);
        return;
    }
    const bool overHandle = IsViewKind(s->kind) && ColorViewHandleAt(s, p) != 0;
    SetCursor(overHandle && s->handleCursor ? s->handleCursor : LoadCursorA(nullptr, IDC_ARROW));
}

void OnButtonUp(HWND hwnd, ColorCtrlState* s, LPARAM lParam) {
    if (!s->tracking) return;
    const POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (s->kind) {
    case 3:
    case 10:
    case 7:
    case 9:
        ColorViewRelease(s, p);
        break;
    case 4:
        ColorGridRelease(s, p, lParam);
        break;
    case 8:
    case 11:
    case 12:
    case 15:
        SendDrop(hwnd, kColorCtrlDrop, lParam);
        break;
    case 13:
        // A mixer release inside the control is not a drop; only one outside its client area is
        // reported to the parent.
        if (!InClient(hwnd, lParam)) SendDrop(hwnd, kColorCtrlDrop, lParam);
        break;
    default:
        break;
    }
    // Tracking is cleared last because ColorGridRelease reads it to tell an entry drag from an
    // arrow press.
    s->tracking = 0;
    ReleaseCapture();
}

LRESULT OnMessage(HWND hwnd, ColorCtrlState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case kColorCtrlChanged:
        return 0;
    case kColorCtrlDrop:
        if (s->kind != 4 || s->grid.paletteKind != 5) return 1;
        ColorGridDrop(s, static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    case kColorCtrlGetSelected:
        return s->kind == 4 ? s->grid.selected : -1;
    case kColorCtrlRepaint:
        if (s->kind == 4) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case kColorCtrlNone:
        return -1;
    default:
        break;
    }
    LRESULT result;
    // The common messages must be tried before the ranges: 2038 to 2042 also lie in the grid's
    // range, and ColorGridMessage would answer them with 0.
    if (ColorGridCommonMessage(s, msg, wParam, lParam, &result)) return result;
    if (msg >= 2027 && msg <= 2044) return ColorGridMessage(s, msg, wParam, lParam);
    if (msg >= 2050 && msg <= 2063) return MixerMessage(s, msg, wParam, lParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace

ColorCtrlState* ColorCtrlStateOf(HWND window) {
    return window ? StateOf(window) : nullptr;
}

LRESULT CALLBACK ColorCtrlWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The record does not exist until OnCreate has run. Messages that come even earlier, such as
    // WM_NCCREATE, find no state and go to the default procedure.
    if (msg == WM_CREATE) return OnCreate(hwnd);
    ColorCtrlState* s = StateOf(hwnd);
    switch (msg) {
    case WM_DESTROY:
        OnDestroy(hwnd);
        return 0;
    case WM_PAINT:
        OnPaint(hwnd, s);
        return 1;
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    default:
        break;
    }
    if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_TIMER:
        if (wParam == kRepeatTimer) ColorGridRepeat(s);
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (s->kind == 4) ColorGridScroll(s, LOWORD(wParam), HIWORD(wParam), false);
        return 0;
    case WM_LBUTTONDOWN:
        OnButtonDown(hwnd, s, wParam, lParam);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(s, wParam, lParam);
        return 0;
    case WM_LBUTTONUP:
        OnButtonUp(hwnd, s, lParam);
        return 0;
    default:
        break;
    }
    if (msg >= 2024 && msg <= 2063) return OnMessage(hwnd, s, msg, wParam, lParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The context and screen are stored as pointers, so they must outlive the control's use of them.
// Returns 0 when the child or its state cannot be found.
int ColorCtrlAttach(PaletteContext* context, HWND parentOrWindow, int isWindow, int controlId,
                    HINSTANCE module, ScreenInfo* screen) {
    HWND window = isWindow ? parentOrWindow : GetDlgItem(parentOrWindow, controlId);
    ColorCtrlState* s = ColorCtrlStateOf(window);
    if (!s) return 0;
    s->attached = 1;
    s->screen = screen;
    s->module = module;
    s->conversion = context;
    s->handleCursor = LoadCursorA(LibResourceModule, MAKEINTRESOURCEA(kColorUiHandleCursorId));
    return 1;
}

int ColorCtrlSetKind(HWND parent, int controlId, int kind, const ColorGridConfig* config) {
    HWND window = GetDlgItem(parent, controlId);
    ColorCtrlState* s = ColorCtrlStateOf(window);
    if (!s) return 0;
    // The kind is stored before the acceptance test, so a refused kind returns 0 yet still steers
    // the mouse and message handling.
    s->kind = kind;
    if (kind != 4) {
        ColorUiDropCheckBox(s->checkBox);
        s->checkBox = nullptr;
    }
    RasterImageFree(s->labRow);
    RasterImageFree(s->yiqRow);
    s->labRow = s->yiqRow = nullptr;
    if (!ColorCtrlKindAccepted(kind)) return 0;
    int width = s->created.right - s->created.left;
    int height = s->created.bottom - s->created.top;
    // Later colours are converted to the model chosen here; ColorGridConfigure turns this off
    // again for kind 4.
    s->convertOnSet = 1;
    s->layout = ColorViewLayoutFor(width, height);
    ColorCtrlInitialColour(kind, s->mixerModel, &s->current);
    if (ColorCtrlKindTakesViewsWidth(kind)) width = s->layout.viewsWidth;
    if (kind == 6 || kind == 15) {
        ClrInitRgbBlack(&s->gradient[0]);
        ClrInitRgbWhite(&s->gradient[1]);
    } else if (kind == 8 && config) {
        s->gradient[0] = config->start;
        s->gradient[1] = config->end;
    }
    if (kind == 4 && config) {
        // The size goes in as the full creation size and comes back as what the grid's whole cells
        // need.
        SIZE size = {width, height};
        ColorGridConfigure(s, config, &size);
        width = size.cx;
        height = size.cy;
    }
    if (kind == 13) {
        for (int corner = 1; corner <= 4; ++corner) {
            ColorRecord c = s->mixer.corners[corner - 1];
            SendMessageA(window, 2050, static_cast<WPARAM>(corner), reinterpret_cast<LPARAM>(&c));
        }
        MixerRecompute(s);
    }
    const RECT placed = ColorCtrlCentre(s->created, width, height, s->checkBox != nullptr);
    // Both scroll styles are removed first so that a control leaving kind 4 loses its bar.
    LONG style = GetWindowLongA(window, GWL_STYLE) & ~(WS_HSCROLL | WS_VSCROLL);
    SetWindowLongA(window, GWL_STYLE, style);
    if (kind == 4 && !s->grid.noScrollBar) {
        const int bar = s->grid.horizontal ? SB_HORZ : SB_VERT;
        SetWindowLongA(window, GWL_STYLE, style | (s->grid.horizontal ? WS_HSCROLL : WS_VSCROLL));
        // This range is provisional. ColorGridRefresh below sets the real one from the entry count
        // and moves the thumb to the first visible step.
        SetScrollRange(window, bar, 0, s->grid.horizontal ? 0 : 100, FALSE);
        SetScrollPos(window, bar, 0, FALSE);
        ColorGridRefresh(s);
    }
    SetWindowPos(window, nullptr, placed.left, placed.top, placed.right - placed.left,
                 placed.bottom - placed.top + 1, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client;
    // Read after the resize, so the stored size matches the new layout and leaves out a scroll
    // bar.
    GetClientRect(window, &client);
    s->clientWidth = client.right;
    s->clientHeight = client.bottom;
    InvalidateRect(window, nullptr, TRUE);
    return 1;
}
