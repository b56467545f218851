/*
 * Lays out, draws, scrolls and edits a grid or list of palette entries for two hosts: kind 4 of
 * the colour control and the separate swatch grid window at the end, both keeping a
 * ColorCtrlState. ColorGridConfigure picks the palette, derives cell sizes from the available
 * frame, and then sets count, selection and scroll position. The first visible position is held in
 * steps, rows when vertical and columns when horizontal, and drawing and hit testing turn it into
 * entry indices the same way. In the colour control, tracking tells an entry drag (1) from the
 * overview thumb (2) and its arrows (3 up, 4 down). After a palette edit ColorGridRefresh must
 * run, because count and maximum are cached.
 */
#include "colourgrid.h"

#include "clrcms.h"
#include "clrinks.h"
#include "colourui.h"
#include "look3d.h"
#include "palfile.h"
#include "rdlutils.h"
#include "rdraw.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr UINT kRepeatTimer = 920;
// Offsets of the swatch grid window's extra words: state record, last button, owner window and the
// pressed flag. Each takes four bytes, so the class must reserve at least 20.
constexpr int kFixStateWord = 4;
constexpr int kFixButtonWord = 8;
constexpr int kFixOwnerWord = 12;
constexpr int kFixHeldWord = 16;
// Limits rows and columns separately, not their product.
constexpr int kMaxCells = 80;

int Round(double v) {
    return static_cast<int>(v + 0.5);
}

// Kind 4 and values outside 1 to 11 are refused, and ColorGridConfigure then returns before it
// changes the grid.
bool ShownKind(int kind) {
    return kind == 1 || kind == 2 || kind == 3 || (kind >= 5 && kind <= 11);
}

// Measures the dialog font on a screen device context, so it works without a window. The old font
// must be selected back before the context is released.
int CharHeight() {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, DlgGetFont());
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight;
}

bool OwnScrollBar(const ColorCtrlState* s) {
    return !s->grid.noScrollBar;
}

// Entries per first-visible step: a row of columns, or a column of rows.
int PerStep(const ColorGridFields& g) {
    // With 9 columns in a vertical grid, a first visible row of 2 puts entry 18 in the top left
    // cell.
    return g.horizontal ? g.rows : g.columns;
}

// List mode moves by whole pages: with 8 rows, a first position of 13 counts as 8.
int FirstRounded(const ColorGridFields& g) {
    return g.listMode && g.rows > 0 ? g.first / g.rows * g.rows : g.first;
}

// The overview is useful when the entries outnumber either the pixels of the bar or the visible
// cells. Otherwise the arrows are drawn disabled and presses on the bar are not handled as
// overview presses.
bool OverviewNeeded(const ColorCtrlState* s) {
    const ColorGridFields& g = s->grid;
    if (!g.overview) return false;
    return g.bar.bottom - g.bar.top < g.count || g.rows * g.columns < g.count;
}

// Only mirrors the position into the window's bar. The first position in the record is the one
// that counts, and grids without a bar have nothing else.
void SetScrollPosition(ColorCtrlState* s) {
    if (!OwnScrollBar(s)) return;
    SetScrollPos(s->window, s->grid.horizontal ? SB_HORZ : SB_VERT, FirstRounded(s->grid), TRUE);
}

// The overview position counts from the end, so the start of the palette is the largest value.
// With 200 entries, 8 per step and a first row of 5 it is 200 - 40 = 160.
void RefreshOverview(ColorCtrlState* s) {
    s->grid.overviewPos = s->grid.count - s->grid.first * PerStep(s->grid);
}

void EntryAt(ColorCtrlState* s, int index, ColorRecord* colour, char* name) {
    PalGetEntry(s->grid.holder, s->grid.paletteKind, index, colour, name);
}

// The colour drawn for an entry goes through the CMYK cell image when the display must convert it.
bool ThroughCmyk(const ColorRecord& c) {
    if (c.model == kModelCmyk100 || c.model == kModelCmyk255) return true;
    // A spot colour carries an ink number in its first 16 bits, and the ink's own colour decides:
    // one defined in RGB takes the RGB image, others the CMYK one.
    if (c.model != kModelSpot) return false;
    ColorRecord ink;
    InkGetColor(ClrGetS16(&c, 0), &ink);
    return ink.model != kModelRgb;
}

// The two cell images are scratch space shared by all cells. The chosen one is filled with the
// colour and its lower left part is transferred, so the swatch must not be larger than the image.
void FillSwatch(ColorCtrlState* s, HDC dc, const RECT& r, const ColorRecord& colour) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    RasterImage* image = ThroughCmyk(colour) ? s->cellCmyk : s->cellRgb;
    if (!image || !s->screen || w > image->width || h > image->height) {
        // Without cell images the colour is filled by GDI.
        ColorRecord rgb;
        ClrInitRgbBlack(&rgb);
        ClrConvert(s->conversion, &rgb, kModelRgb, &colour);
        // The components are stored blue, green, red, hence the reversed indices.
        HBRUSH brush = CreateSolidBrush(RGB(rgb.value[2], rgb.value[1], rgb.value[0]));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        return;
    }
    RasterFillRect(s->cellContext, image, 0, 0, image->width, image->height, &colour);
    const RasterRect window = {r.left, r.top, r.right - 1, r.bottom - 1};
    // The source names h - 1 as its top and 0 as its bottom because image rows count from the
    // bottom, while the window rectangle counts down from the top.
    const RasterRect source = {0, h - 1, w - 1, 0};
    RasterDrawToWindow(s->screen, dc, image, &window, &source);
}

// A sunken two-pixel frame around a swatch.
void SunkenFrame(HDC dc, const RECT& sw) {
    // The order of the four edges matters where they share corner pixels, as the later ones win.
    // DrawGridImage repeats the same order.
    ColorUiEdge(dc, sw.right + 1, sw.top - 2, sw.right + 1, sw.bottom + 1, sw.left - 3, sw.bottom + 1,
                GetSysColor(COLOR_BTNHIGHLIGHT));
    ColorUiEdge(dc, sw.left - 2, sw.bottom + 1, sw.left - 2, sw.top - 2, sw.right + 2, sw.top - 2,
                GetSysColor(COLOR_BTNSHADOW));
    ColorUiEdge(dc, sw.right, sw.top - 1, sw.right, sw.bottom, sw.left - 2, sw.bottom,
                GetSysColor(COLOR_BTNFACE));
    ColorUiEdge(dc, sw.left - 1, sw.bottom, sw.left - 1, sw.top - 1, sw.right + 1, sw.top - 1,
                GetSysColor(COLOR_BTNTEXT));
}

// The null brush leaves the inside untouched. GDI's Rectangle leaves out the right and bottom
// coordinates, so the outline lies just inside r. Pens and brushes here are stock objects and are
// not deleted.
void Frame(HDC dc, const RECT& r, int stock) {
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(stock));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}

// The entry must be the one at index. In list mode the index also finds the ink name and shows the
// selection, while the colour comes from the entry.
void DrawCell(ColorCtrlState* s, HDC dc, const RECT& cell, int index, const PaletteEntry& entry) {
    const ColorGridFields& g = s->grid;
    const bool selected = index == g.selected && !g.hideSelection;
    if (!g.listMode) {
        const RECT sw = {cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
        ColorRecord colour = entry.colour;
        // Entries of most fixed palettes are tagged with the palette they are shown from. Kinds 4,
        // 5 and 6 keep the tag stored with the colour.
        if (g.paletteKind != 5 && g.paletteKind != 6 && g.paletteKind != 4)
            colour.paletteKind = int16_t(g.paletteKind);
        FillSwatch(s, dc, sw, colour);
        SunkenFrame(dc, sw);
        // Black, white and black rings inside one another keep the selection visible against both
        // light and dark swatches.
        if (selected) {
            Frame(dc, {sw.left - 2, sw.top - 2, sw.right + 2, sw.bottom + 2}, BLACK_PEN);
            Frame(dc, {sw.left - 1, sw.top - 1, sw.right + 1, sw.bottom + 1}, WHITE_PEN);
            Frame(dc, sw, BLACK_PEN);
        }
        return;
    }
    FillRect(dc, &cell, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const RECT sw = {cell.left + 4, cell.top + 3, cell.left + 14, cell.bottom - 4};
    FillSwatch(s, dc, sw, entry.colour);
    SunkenFrame(dc, sw);
    char name[kPalNameSize + 64] = {};
    if (g.paletteKind == 3)
        InkGetNameByPosition(index, name);
    else
        PalFormatEntryName(name, entry.name, g.paletteKind);
    // Text starts 4 pixels right of the swatch and stops 4 short of the cell's edge. A cell from 1
    // to 150 has its swatch end at 15, which leaves 150 - 19 - 4 = 127 pixels.
    const int room = cell.right - (sw.right + 4) - 4;
    int length = lstrlenA(name);
    SIZE size = {};
    // The name loses one character at a time until it fits, and may end up empty.
    while (length > 0 && GetTextExtentPoint32A(dc, name, length, &size) && size.cx > room)
        --length;
    // An empty name is not measured and leaves the height at 0, so the font is asked instead.
    const int charHeight = size.cy > 0 ? size.cy : CharHeight();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutA(dc, sw.right + 4, cell.top + (cell.bottom - cell.top - charHeight) / 2, name, length);
    if (selected) Frame(dc, cell, BLACK_PEN);
}

// The grid starts one pixel in, and each cell gives up its last pixel as a gap. With a width of
// 25, column 2 runs from 51 up to but not including 75, and column 3 starts at 76. List rows have
// no vertical gap.
RECT CellRect(const ColorGridFields& g, int row, int column) {
    const int x = 1 + column * g.cellWidth, y = 1 + row * g.cellHeight;
    return {x, y, x + g.cellWidth - 1, y + g.cellHeight - (g.listMode ? 0 : 1)};
}

// Horizontal grids fill column by column, vertical ones row by row. With 2 rows and a first column
// of 3, row 1, column 4 is entry 1 + 2 x 7 = 15. With 8 columns and a first row of 2, row 1,
// column 3 is entry 3 + 8 x 3 = 27. The result can lie past the last entry, so callers compare it
// with count.
int IndexAt(const ColorGridFields& g, int row, int column) {
    const int first = FirstRounded(g);
    return g.horizontal ? row + g.rows * (column + first) : column + g.columns * (row + first);
}

void DrawOverview(ColorCtrlState* s, HDC dc, const PaletteEntry* entries);

// The whole window is invalidated, so the cell that loses its selection frame is redrawn along
// with the new one.
void InvalidateCell(ColorCtrlState* s, int index) {
    (void)index;
    InvalidateRect(s->window, nullptr, FALSE);
}

// Sized to a full cell, so the smaller swatches fit. If an image cannot be made its pointer is
// null and FillSwatch falls back to GDI. The context's offset depends on the height and has to be
// set again with each new size.
void ResetCellImages(ColorCtrlState* s, int width, int height) {
    RasterImageFree(s->cellRgb);
    RasterImageFree(s->cellCmyk);
    s->cellRgb = s->cellCmyk = nullptr;
    if (width <= 0 || height <= 0) return;
    s->cellRgb = RasterImageCreate(RIMG_RGB24, width, height, 0, 0);
    s->cellCmyk = RasterImageCreate(RIMG_CMYK32, width, height, 0, 0);
    if (s->cellContext) {
        const RasterPoint offset = {0, height - 1};
        DrawContextSetOffset(nullptr, s->cellContext, &offset);
    }
}

HWND Owner(HWND grid) {
    return reinterpret_cast<HWND>(
        static_cast<uintptr_t>(static_cast<uint32_t>(GetWindowLongA(grid, kFixOwnerWord))));
}

// Tells the two hosts apart by window class, since both use the same state record.
bool IsFixPalette(const ColorCtrlState* s) {
    char name[32] = {};
    GetClassNameA(s->window, name, sizeof name);
    return lstrcmpiA(name, kFixPaletteClass) == 0;
}

// Clearing the tick count makes the next press begin with the long delay again.
void StopRepeat(ColorCtrlState* s) {
    KillTimer(s->window, kRepeatTimer);
    s->repeatTicks = 0;
}

// Each button is 18 wide and 17 high. The upper one ends where the bar begins, at 17, and the
// lower one starts 2 pixels below the bar.
RECT ArrowButton(const ColorGridFields& g, bool up) {
    if (up) return {g.bar.left - 1, 0, g.bar.left + 17, 17};
    return {g.bar.left - 1, g.bar.bottom + 2, g.bar.left + 17, g.bar.bottom + 19};
}

// Converts a position counted from the end into a window coordinate. With a bar from 17 to 183 and
// 200 entries, position 0 gives 183, 100 gives 183 - 83 = 100 and 200 gives 16, just above the
// bar.
int ThumbY(const ColorCtrlState* s, int position) {
    const ColorGridFields& g = s->grid;
    if (g.count <= 0) return g.bar.bottom;
    return g.bar.bottom + position * (g.bar.top - g.bar.bottom - 1) / g.count;
}

// The reverse of ThumbY, for presses and drags. On a bar from 17 to 183 with 200 entries, y = 100
// gives position 200 x -83 / -166 = 100; at 8 entries per row the first row becomes 100 / 8 = 12.
// An empty palette or a bar without height is ignored, since both would spoil the divisions.
void OverviewMap(ColorCtrlState* s, int y) {
    ColorGridFields& g = s->grid;
    if (g.count <= 0 || g.bar.top == g.bar.bottom) return;
    // A captured drag can run past the bar; clamping stops it at either end.
    y = std::clamp(y, int(g.bar.top), int(g.bar.bottom));
    const int c = g.count * (y - g.bar.bottom) / (g.bar.top - g.bar.bottom);
    g.overviewPos = c;
    int first = (g.count - c) / std::max(PerStep(g), 1);
    if (g.horizontal) first = std::min(first, g.maximum);
    if (g.listMode && g.rows > 0) first = first / g.rows * g.rows;
    // In a vertical grid, a row at or past the maximum is held one step short of it.
    if (!g.horizontal && first >= g.maximum && g.maximum > 0) first = g.maximum - 1;
    g.first = std::max(0, first);
    SetScrollPosition(s);
    InvalidateRect(s->window, nullptr, FALSE);
}

} // namespace

// In grid mode a is the default number of rows and b of columns. List mode uses b as its rows,
// with a single column.
void ColorGridDefaults(int paletteKind, int* a, int* b) {
    *a = 8;
    *b = 8;
    if (paletteKind == 2) *b = 9;
    if (paletteKind == 3) {
        *a = 6;
        *b = 7;
    }
}

// On entry size is the frame available, on return what the grid takes up. With recompute the cell
// sizes are derived from the frame; without it the existing cell sizes are multiplied by the
// configured or current rows and columns. The layout flags in the grid fields must be set
// beforehand, since they decide what is taken off the frame.
void ColorGridCellSizes(ColorCtrlState* s, const ColorGridConfig* config, SIZE* size, int recompute) {
    ColorGridFields& g = s->grid;
    int rows = g.rows, columns = g.columns;
    if (!recompute) {
        rows = config && config->rows > 0 ? std::min(config->rows, kMaxCells) : g.rows;
        columns = config && config->columns > 0 ? std::min(config->columns, kMaxCells) : g.columns;
    } else {
        int w = size->cx, h = size->cy;
        // Room for the overview bar, its thumb and the arrow buttons.
        if (g.overview) w -= 30;
        if (OwnScrollBar(s)) {
            if (g.horizontal)
                h -= GetSystemMetrics(SM_CYVTHUMB);
            else
                w -= GetSystemMetrics(SM_CXHTHUMB);
        }
        if (g.namesCheckBox) h -= CharHeight();
        if (g.listMode) {
            int a, b;
            ColorGridDefaults(g.paletteKind, &a, &b);
            // List mode replaces configured rows and columns with the default page length and one
            // column.
            g.rows = rows = std::min(b, kMaxCells);
            g.columns = columns = 1;
            g.cellHeight = Round(double(h) / rows);
            g.cellWidth = w - 2;
        } else {
            // One pixel is held back for the border. A height of 200 with 8 rows gives 199 / 8 =
            // 24.875, so 25. Rounding up can make the cells slightly larger than the frame
            // together.
            g.cellHeight = Round(double(h - 1) / rows);
            g.cellWidth = Round(double(w - 1) / columns);
        }
        // The bar is 15 pixels wide and leaves 17 at each end for the arrows: 8 rows of 25 put its
        // bottom at 200 - 17 = 183.
        g.bar = {size->cx - 24, 17, size->cx - 9, rows * g.cellHeight - 17};
    }
    const bool vertical = !g.horizontal;
    // A grid with an overview keeps its full width, because the bar is placed from the right edge;
    // others shrink to their columns plus a scroll bar.
    size->cx = g.overview ? size->cx
                          : columns * g.cellWidth +
                                (vertical && OwnScrollBar(s) ? GetSystemMetrics(SM_CYVTHUMB) : 0);
    size->cy = rows * g.cellHeight + (g.horizontal && OwnScrollBar(s) ? GetSystemMetrics(SM_CXHTHUMB) : 0) +
               (g.listMode ? 1 : 0);
}

// Reads the entry count again and derives the largest first position and the scroll range from it.
// It does not pull the first position back into range, so callers that remove entries must do that
// afterwards.
void ColorGridRefresh(ColorCtrlState* s) {
    ColorGridFields& g = s->grid;
    g.count = g.holder ? PalGetCount(g.holder, g.paletteKind) : 0;
    const int n = g.count;
    if (g.horizontal) {
        // The number of columns needed, rounded up, less those visible: 50 entries in 2 rows need
        // 25 columns, and with 10 visible the maximum is 15.
        const int e = std::max(0, (n + g.rows - 1) / std::max(g.rows, 1) - g.columns);
        if (OwnScrollBar(s)) {
            EnableScrollBar(s->window, SB_HORZ, e > 0 ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
            // Windows hides a scroll bar whose range is empty. A range of at least 1 keeps the
            // disabled bar in place and the client area unchanged.
            SetScrollRange(s->window, SB_HORZ, 0, std::max(e, 1), FALSE);
        }
        g.maximum = e;
    } else {
        // The index of the last row: 100 entries in 8 columns give 99 / 8 = 12. With a scroll bar
        // and 8 visible rows the maximum is 12 - 8 + 1 = 5. Without a bar it stays 12, so the last
        // row can be scrolled to the top.
        const int c = std::max(0, (n - 1) / std::max(g.columns, 1));
        if (OwnScrollBar(s)) {
            if (g.rows - 1 >= c) {
                EnableScrollBar(s->window, SB_VERT, ESB_DISABLE_BOTH);
                SetScrollRange(s->window, SB_VERT, 0, 1, FALSE);
                g.maximum = 0;
            } else {
                EnableScrollBar(s->window, SB_VERT, ESB_ENABLE_BOTH);
                SetScrollRange(s->window, SB_VERT, 0, c - g.rows + 1, FALSE);
                g.maximum = c - g.rows + 1;
            }
        } else {
            g.maximum = c;
        }
    }
    SetScrollPosition(s);
}

// Sets up the grid in dependent steps: palette, flags, cell sizes, count, selection, first
// position, then check box and cell images. A refused kind, a missing own context or kind 5
// without a caller's context returns false with the grid unchanged.
bool ColorGridConfigure(ColorCtrlState* s, const ColorGridConfig* config, SIZE* size) {
    ColorGridFields& g = s->grid;
    const int kind = config->paletteKind;
    if (!ShownKind(kind) || !s->own) return false;
    if (kind == 5) {
        if (!config->context) return false;
        // The caller's context is used directly, not copied, so edits in the grid change it and it
        // must outlive the grid's use of it.
        g.holder = config->context;
    } else {
        g.holder = s->own;
        if (kind == 6) {
            // A relayout after the check box is toggled keeps the colours already loaded, so the
            // caller's array is not read again at that point.
            if (!s->relayout) {
                PalLoadFixedPalette(s->own, 6);
                if (config->callerColours && config->callerCount > 0)
                    PalAddColors(s->own, config->callerColours, config->callerCount);
            }
        } else {
            PalLoadFixedPalette(s->own, kind);
        }
    }
    // The stored copy answers kColorCtrlGetConfig and is the starting point when the check box
    // switches the mode.
    s->config = *config;
    g.paletteKind = kind;
    int a, b;
    ColorGridDefaults(kind, &a, &b);
    g.listMode = config->listMode;
    g.rows =
        config->rows > 0 ? std::clamp(config->rows, 1, kMaxCells) : std::min(g.listMode ? b : a, kMaxCells);
    g.columns = config->columns > 0 ? std::clamp(config->columns, 1, kMaxCells)
                : g.listMode        ? 1
                                    : std::min(b, kMaxCells);
    // A picked entry becomes the current colour in its own model, not converted to the previous
    // one's.
    s->convertOnSet = 0;
    g.hideSelection = config->hideSelection;
    g.namesCheckBox = config->namesCheckBox;
    g.noScrollBar = config->noScrollBar;
    g.horizontal = config->horizontal;
    g.overview = config->noScrollBar ? config->overview : 0;
    ColorUiDropCheckBox(s->checkBox);
    s->checkBox = g.namesCheckBox ? ColorUiCreateCheckBox(s->window, s) : nullptr;
    // ColorGridCellSizes overwrites size, and the check box below still needs the original width.
    const SIZE frame = *size;
    ColorGridCellSizes(s, config, size, 1);
    ColorGridRefresh(s);
    g.selected = config->selected >= 0 ? config->selected : g.selected;
    // Limits the selection to existing entries; an empty palette gives 0, because the lower bound
    // is applied last.
    g.selected = std::max(0, std::min(g.selected, g.count - 1));
    if (config->firstVisible < 0) {
        // Into view without centring.
        const int step = std::max(PerStep(g), 1);
        const int at = g.selected / step;
        const int span = g.horizontal ? g.columns : g.rows;
        // The first position moves just far enough. With 8 per step and 8 visible rows, entry 75
        // lies in row 9, so a first row of 0 becomes 9 - 8 + 1 = 2 and the entry shows in the last
        // row.
        if (at < g.first) g.first = at;
        if (at >= g.first + span) g.first = at - span + 1;
        g.first = std::clamp(g.first, 0, std::max(g.maximum, 0));
        if (g.listMode && g.rows > 0) g.first = g.first / g.rows * g.rows;
    } else {
        // This call changes nothing unless the state's kind is already 4, so the host must set the
        // kind before configuring.
        ColorGridSetFirstVisible(s, config->firstVisible);
    }
    SetScrollPosition(s);
    RefreshOverview(s);
    if (s->checkBox) {
        const int charHeight = CharHeight();
        // The check box is a sibling of the grid, placed on the bottom line of the creation
        // rectangle in the same coordinates. ColorGridCellSizes took that line's height off the
        // grid.
        SetWindowPos(s->checkBox, nullptr, s->created.left, s->created.bottom - charHeight, frame.cx,
                     charHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageA(s->checkBox, BM_SETCHECK, g.listMode ? BST_CHECKED : BST_UNCHECKED, 0);
        ShowWindow(s->checkBox, SW_SHOWNA);
    }
    ResetCellImages(s, g.cellWidth, g.cellHeight);
    return true;
}

// Returns an entry index, -1 for no entry, or count for a point below the last row whatever its x,
// which callers read as the position after the end. With 8 rows of 25, y = 201 is already below.
// Empty cells inside the grid give -1, not count.
int ColorGridHitTest(const ColorCtrlState* s, int x, int y) {
    const ColorGridFields& g = s->grid;
    const int yy = y - 1;
    if (yy < 0 || g.cellHeight <= 0) return -1;
    const int row = yy / g.cellHeight;
    if (row >= g.rows) return g.count;
    if (x <= 0 || g.cellWidth == 0) return -1;
    const int column = (x - 1) / g.cellWidth;
    if (column >= g.columns) return -1;
    const int index = IndexAt(g, row, column);
    return index >= g.count ? -1 : index;
}

// Selects from code, without notifying the parent or asking for a redraw; the message handlers
// invalidate the window afterwards.
void ColorGridSelect(ColorCtrlState* s, int index) {
    ColorGridFields& g = s->grid;
    if (index < 0 || index >= g.count) return;
    // Selecting the same entry again does nothing, except for entry 0 or after an import result in
    // the palette, when the colour is read anew.
    if (index == g.selected && index != 0 && !(g.holder && g.holder->custom.importResult)) return;
    g.selected = index;
    ColorRecord c = s->current;
    EntryAt(s, index, &c, nullptr);
    ColorCtrlSetColor(s, &c, 0, 0, 0, 1);
    if (!g.listMode) {
        // The selected entry is brought to the middle: entry 75 in 8 columns is row 9, and with 8
        // visible rows the first becomes 9 - 4 = 5, limited to the maximum.
        const int at = g.horizontal ? index / std::max(g.rows, 1) : index / std::max(g.columns, 1);
        const int half = g.horizontal ? g.columns / 2 : g.rows / 2;
        g.first = std::clamp(at - half, 0, std::max(g.maximum, 0));
    } else {
        g.first = index / std::max(g.columns, 1);
        if (g.rows > 0) g.first = g.first / g.rows * g.rows;
    }
    SetScrollPosition(s);
    RefreshOverview(s);
}

void ColorGridScrollStep(ColorCtrlState* s, bool forward) {
    ColorGridFields& g = s->grid;
    // With an overview the limit is the last row of entries, whatever maximum holds.
    const int maximum = g.overview ? std::max(0, (g.count - 1) / std::max(g.columns, 1)) : g.maximum;
    if (forward) {
        // In list mode a step is a whole page, which keeps the first position a multiple of the
        // row count.
        if (g.listMode) {
            if (g.first + g.rows >= maximum) return;
            g.first += g.rows;
        } else {
            if (g.first >= maximum) return;
            ++g.first;
        }
    } else {
        if (g.first == 0) return;
        g.first = std::max(0, g.first - (g.listMode ? g.rows : 1));
    }
    RefreshOverview(s);
    InvalidateRect(s->window, nullptr, FALSE);
    // Paints at once, so the repeated steps of a held arrow or a drag past the edge show one by
    // one.
    UpdateWindow(s->window);
    SetScrollPosition(s);
}

void ColorGridScroll(ColorCtrlState* s, int code, int position, bool fixPalette) {
    ColorGridFields& g = s->grid;
    int first = g.first;
    // The swatch grid window keeps one step of the old page in view; the colour control does so
    // only when horizontal. With 8 rows, a page is 7 in the former and 8 in the latter.
    const int page = fixPalette     ? (g.horizontal ? g.columns : g.rows) - 1
                     : g.horizontal ? g.columns - 1
                                    : g.rows;
    switch (code) {
    case SB_LINEUP:
        ColorGridScrollStep(s, false);
        return;
    case SB_LINEDOWN:
        ColorGridScrollStep(s, true);
        return;
    case SB_PAGEUP:
        if (first == 0) return;
        // A page is at least one step, so a grid with a single row or column still moves.
        first = std::max(0, first - std::max(page, 1));
        break;
    case SB_PAGEDOWN:
        if (first >= g.maximum) return;
        first = std::min(g.maximum, first + std::max(page, 1));
        break;
    // Only the thumb's final position is used; tracking messages reach the default branch, so the
    // grid does not follow the thumb while it is dragged.
    case SB_THUMBPOSITION:
        first = std::clamp(position, 0, std::max(g.maximum, 0));
        if (!fixPalette && g.listMode && g.rows > 0) first = first / g.rows * g.rows;
        break;
    case SB_ENDSCROLL:
        if (!fixPalette) StopRepeat(s);
        return;
    default:
        return;
    }
    g.first = first;
    RefreshOverview(s);
    SetScrollPosition(s);
    InvalidateRect(s->window, nullptr, FALSE);
}

int ColorGridFirstVisibleIndex(const ColorCtrlState* s) {
    if (s->kind != 4) return -1;
    return s->grid.first * PerStep(s->grid);
}

// Returns the first visible index from before the change, or -1 when the kind is not 4. The index
// is rounded down to its step: 20 in 8 columns gives row 2. A negative index only asks for the
// current value.
int ColorGridSetFirstVisible(ColorCtrlState* s, int index) {
    const int result = ColorGridFirstVisibleIndex(s);
    if (s->kind != 4) return result;
    ColorGridFields& g = s->grid;
    if (index < 0) return result;
    g.first = index / std::max(PerStep(g), 1);
    if (!g.horizontal && g.listMode && g.rows > 0) g.first = g.first / g.rows * g.rows;
    SetScrollPosition(s);
    InvalidateRect(s->window, nullptr, FALSE);
    return result;
}

// Moves the selected entry of a custom palette to the cell under the point, which is in client
// coordinates. Points outside the cell area do nothing.
void ColorGridMoveSelected(ColorCtrlState* s, int x, int y) {
    ColorGridFields& g = s->grid;
    if (g.paletteKind != 5 || g.selected < 0) return;
    RECT area = {1, 1, 1 + g.columns * g.cellWidth, 1 + g.rows * g.cellHeight};
    if (!PtInRect(&area, POINT{x, y})) return;
    int target = ColorGridHitTest(s, x, y);
    // A drop on an empty cell after the entries means the last place. An empty palette gives -1
    // and is turned away by the next test.
    if (target < 0 || target >= g.count) target = g.count - 1;
    if (target == g.selected || target < 0) return;
    PalMoveEntry(g.holder, g.selected, target);
    g.selected = target;
    g.overviewPos = g.count - target;
    ColorGridRefresh(s);
    InvalidateRect(s->window, nullptr, FALSE);
}

// Takes a colour dropped from elsewhere, given in screen coordinates. The parent is asked for the
// entry, and a colour already there under the same name is moved instead of added twice.
void ColorGridDrop(ColorCtrlState* s, int screenX, int screenY) {
    ColorGridFields& g = s->grid;
    POINT p = {screenX, screenY};
    ScreenToClient(s->window, &p);
    RECT client;
    GetClientRect(s->window, &client);
    if (!PtInRect(&client, p)) return;
    PaletteEntry entry = {};
    SendMessageA(GetParent(s->window), kColorCtrlGetEntry, 0, reinterpret_cast<LPARAM>(&entry));
    entry.colour.paletteKind = 5;
    const int existing = PalFindColorAndName(g.holder, 5, &entry.colour, entry.name);
    const int at = ColorGridHitTest(s, p.x, p.y);
    if (at < 0 || at >= g.count) {
        if (existing < 0) {
            // Appending is left to the message handler, which asks the parent for the entry again.
            SendMessageA(s->window, kColorCtrlAppend, 0, 0);
            return;
        }
        g.selected = existing;
        RECT area = {1, 1, 1 + g.columns * g.cellWidth, 1 + g.rows * g.cellHeight};
        // The end position: the last cell of the grid area.
        ColorGridMoveSelected(s, area.right - 2, area.bottom - 2);
        // When the grid is scrolled up, its last cell is not the end of the palette; this takes
        // the entry the rest of the way.
        if (g.selected != g.count - 1 && g.count > 0) {
            PalMoveEntry(g.holder, g.selected, g.count - 1);
            g.selected = g.count - 1;
            InvalidateRect(s->window, nullptr, FALSE);
        }
        return;
    }
    if (existing < 0) {
        PalInsertEntry(g.holder, &entry.colour, entry.name, at);
        g.selected = at;
        // The count still excludes the new entry here, hence the extra 1. ColorGridRefresh follows
        // and updates it.
        g.overviewPos = g.count + 1 - at;
        ColorGridRefresh(s);
        InvalidateRect(s->window, nullptr, FALSE);
        return;
    }
    // MoveSelected works on the selection, so the existing entry has to be selected first.
    g.selected = existing;
    ColorGridMoveSelected(s, p.x, p.y);
}

namespace {

// Drawing a grid into one image and one transfer: the swatches of RGB colours and every frame
// as pixels, the same pixels as the cell-by-cell drawing; colours the display must convert
// from CMYK are drawn cell by cell afterwards.
struct GridImage {
    // Only borrowed: DrawGridImage creates the image and frees it.
    RasterImage* image;
    void Put(int x, int y, const ColorRecord& rgb) {
        if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
        // Image rows are stored from the bottom up, so in an image 202 high, y = 0 lies in row
        // 201. The test above drops pixels outside, so the drawing helpers need no clipping of
        // their own.
        uint8_t* p = image->pixels + size_t(image->height - 1 - y) * image->stride + size_t(x) * 3;
        p[0] = rgb.value[0];
        p[1] = rgb.value[1];
        p[2] = rgb.value[2];
    }
    // A line as GDI draws it: the end point is left out.
    void Line(POINT a, POINT b, const ColorRecord& rgb) {
        // The steps are -1, 0 or 1 in each direction, so the line must be horizontal, vertical or
        // at 45 degrees; with another slope the loop would miss its end point.
        const int dx = b.x > a.x ? 1 : b.x < a.x ? -1 : 0, dy = b.y > a.y ? 1 : b.y < a.y ? -1 : 0;
        for (POINT p = a; p.x != b.x || p.y != b.y; p.x += dx, p.y += dy)
            Put(p.x, p.y, rgb);
    }
    // The second line starts at the middle point, so the corner left out by the first is drawn;
    // the last point is not.
    void Edge(int x0, int y0, int x1, int y1, int x2, int y2, COLORREF colour) {
        ColorRecord rgb;
        ClrMakeRgb(&rgb, GetRValue(colour), GetGValue(colour), GetBValue(colour));
        Line({x0, y0}, {x1, y1}, rgb);
        Line({x1, y1}, {x2, y2}, rgb);
    }
    // Matches GDI's Rectangle, with right and bottom left out. The two halves each skip their last
    // point, which the other half draws, so the outline closes.
    void Outline(const RECT& r, COLORREF colour) {
        Edge(r.left, r.top, r.right - 1, r.top, r.right - 1, r.bottom - 1, colour);
        Edge(r.right - 1, r.bottom - 1, r.left, r.bottom - 1, r.left, r.top, colour);
    }
    void Fill(const RECT& r, const ColorRecord& rgb) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                Put(x, y, rgb);
    }
};

// False when the grid cannot be drawn as one image (list mode, no screen, no memory).
bool DrawGridImage(ColorCtrlState* s, HDC dc, const PaletteEntry* entries, int columns) {
    const ColorGridFields& g = s->grid;
    // Returning false makes ColorGridDraw go cell by cell instead. Nothing has reached the screen
    // by then.
    if (g.listMode || !s->screen) return false;
    GridImage grid = {
        RasterImageCreate(RIMG_RGB24, 2 + columns * g.cellWidth, 2 + g.rows * g.cellHeight, 0, 0)};
    if (!grid.image) return false;
    const COLORREF faceRef = GetSysColor(COLOR_BTNFACE);
    ColorRecord face;
    ClrMakeRgb(&face, GetRValue(faceRef), GetGValue(faceRef), GetBValue(faceRef));
    // The fill provides the border, the gaps and the cells without entries, which the loop skips.
    grid.Fill({0, 0, grid.image->width, grid.image->height}, face);
    std::vector<std::pair<RECT, ColorRecord>> converted;
    for (int row = 0; row < g.rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const int index = IndexAt(g, row, column);
            if (index < 0 || index >= g.count) continue;
            const RECT cell = CellRect(g, row, column);
            const RECT sw = {cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
            ColorRecord colour = entries[index].colour;
            if (g.paletteKind != 5 && g.paletteKind != 6 && g.paletteKind != 4)
                colour.paletteKind = int16_t(g.paletteKind);
            if (ThroughCmyk(colour)) {
                converted.emplace_back(sw, colour);
            } else {
                ColorRecord rgb;
                // The colour is converted once to the image's own format, and the pixels are then
                // plain copies.
                RasterColorForImage(&rgb, grid.image, &colour);
                grid.Fill(sw, rgb);
            }
            grid.Edge(sw.right + 1, sw.top - 2, sw.right + 1, sw.bottom + 1, sw.left - 3, sw.bottom + 1,
                      GetSysColor(COLOR_BTNHIGHLIGHT));
            grid.Edge(sw.left - 2, sw.bottom + 1, sw.left - 2, sw.top - 2, sw.right + 2, sw.top - 2,
                      GetSysColor(COLOR_BTNSHADOW));
            grid.Edge(sw.right, sw.top - 1, sw.right, sw.bottom, sw.left - 2, sw.bottom, faceRef);
            grid.Edge(sw.left - 1, sw.bottom, sw.left - 1, sw.top - 1, sw.right + 1, sw.top - 1,
                      GetSysColor(COLOR_BTNTEXT));
            if (index == g.selected && !g.hideSelection) {
                grid.Outline({sw.left - 2, sw.top - 2, sw.right + 2, sw.bottom + 2}, RGB(0, 0, 0));
                grid.Outline({sw.left - 1, sw.top - 1, sw.right + 1, sw.bottom + 1}, RGB(255, 255, 255));
                grid.Outline(sw, RGB(0, 0, 0));
            }
        }
    const RasterRect window = {0, 0, grid.image->width - 1, grid.image->height - 1};
    RasterDrawToWindow(s->screen, dc, grid.image, &window, nullptr);
    RasterImageFree(grid.image);
    // These must wait until the image is on the screen, or the transfer would paint over them.
    for (const auto& [sw, colour] : converted)
        FillSwatch(s, dc, sw, colour);
    return true;
}

} // namespace

void ColorGridDraw(ColorCtrlState* s, HDC dc) {
    ColorGridFields& g = s->grid;
    if (!g.paletteKind || !g.holder) return;
    // Counted again on each drawing, since a custom palette belongs to the caller and can change
    // between paints.
    g.count = PalGetCount(g.holder, g.paletteKind);
    PaletteEntry* entries = PalLockEntries(g.holder, g.paletteKind);
    // Leaving here needs no clean-up, because nothing is locked or selected yet. An empty palette
    // without entries to lock carries on and shows an empty grid.
    if (!entries && g.count > 0) return;
    HGDIOBJ oldFont = SelectObject(dc, DlgGetFont());
    HPALETTE oldPalette = s->conversion ? PalSelectPalette(s->conversion, dc) : nullptr;
    RECT clip;
    GetClipBox(dc, &clip);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    // Columns past the configured ones show the strip's partial cell.
    const int columns = g.columns + (IsFixPalette(s) && g.horizontal && g.noScrollBar ? 1 : 0);
    const bool drawn = DrawGridImage(s, dc, entries, columns);
    for (int row = 0; row < g.rows && !drawn; ++row)
        for (int column = 0; column < columns; ++column) {
            const RECT cell = CellRect(g, row, column);
            RECT visible;
            // The clip box saves drawing cells that the current paint does not touch.
            if (!IntersectRect(&visible, &cell, &clip)) continue;
            const int index = IndexAt(g, row, column);
            if (index >= g.count || index < 0) {
                // The cell rectangle stops short of the gap, so the fill is widened by a pixel to
                // remove what an earlier layout left there. List rows touch each other and need no
                // extra height.
                RECT whole = cell;
                whole.right += 1;
                whole.bottom += g.listMode ? 0 : 1;
                FillRect(dc, &whole, face);
                continue;
            }
            DrawCell(s, dc, cell, index, entries[index]);
        }
    const RECT area = {0, 0, 2 + g.columns * g.cellWidth, 2 + g.rows * g.cellHeight - (g.listMode ? 0 : 0)};
    HGDIOBJ oldPen = SelectObject(dc, CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE)));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, area.left, area.top, area.right, area.bottom);
    SelectObject(dc, oldBrush);
    // Selecting the old pen back returns the one created above, which can then be deleted.
    DeleteObject(SelectObject(dc, oldPen));
    if (g.overview) DrawOverview(s, dc, entries);
    if (entries) PalUnlockEntries(g.holder, g.paletteKind);
    if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
    SelectObject(dc, oldFont);
}

namespace {

// Draws a strip with one colour line per pixel row, then the thumb and the arrows. With few
// entries the strip is left out, while the frame, the thumb and the disabled arrows still appear.
void DrawOverview(ColorCtrlState* s, HDC dc, const PaletteEntry* entries) {
    ColorGridFields& g = s->grid;
    const RECT& bar = g.bar;
    const int height = bar.bottom - bar.top;
    RECT around = {bar.left - 1, bar.top - 1, bar.right + 1, bar.bottom + 1};
    // Clears everything right of the cells first, since the thumb moves outside the bar and would
    // leave traces.
    RECT clear = {bar.left - 4, 0, s->clientWidth, s->clientHeight};
    FillRect(dc, &clear, GetSysColorBrush(COLOR_BTNFACE));
    if (OverviewNeeded(s) && entries && height > 0 && s->screen) {
        RasterImage* image = RasterImageCreate(RIMG_CMYK32, bar.right - bar.left, height, 0, 0);
        if (image) {
            for (int y = 0; y < height; ++y) {
                // Row y from the top shows entry y x count / height.
                const ColorRecord& c = entries[std::min(g.count - 1, y * g.count / height)].colour;
                ColorRecord cmyk;
                ClrInitCmykBlack(&cmyk);
                ClrConvert(s->conversion, &cmyk, kModelCmyk255, &c);
                // Rows are stored bottom up, so the line for the top of the bar goes into the last
                // row.
                uint8_t* p = image->pixels + size_t(height - 1 - y) * image->stride;
                for (int x = 0; x < image->width; ++x)
                    std::memcpy(p + 4 * x, cmyk.value, 4);
            }
            const RasterRect window = {bar.left, bar.top, bar.right - 1, bar.bottom - 1};
            RasterDrawToWindow(s->screen, dc, image, &window, nullptr);
            RasterImageFree(image);
        }
    }
    Frame(dc, around, BLACK_PEN);
    // The thumb: a black triangle pointing left at the bar.
    const int y = ThumbY(s, g.overviewPos);
    POINT triangle[3] = {{bar.right + 2, y}, {bar.right + 11, y - 4}, {bar.right + 11, y + 7 - 3}};
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Polygon(dc, triangle, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    const UINT disabled = OverviewNeeded(s) ? 0u : UINT(kLook3dDisabled);
    RECT up = ArrowButton(g, true), down = ArrowButton(g, false);
    Look3dDrawFrame(dc, &up,
                    UINT(kLook3dArrowUp) | (s->tracking == 3 ? UINT(kLook3dLatched) : 0u) | disabled);
    Look3dDrawFrame(dc, &down,
                    UINT(kLook3dArrowDown) | (s->tracking == 4 ? UINT(kLook3dLatched) : 0u) | disabled);
}

} // namespace

// The overview is tested before the cells. Setting tracking here is what makes the window
// procedure capture the mouse.
void ColorGridPress(ColorCtrlState* s, POINT p, int keys) {
    ColorGridFields& g = s->grid;
    if (g.overview && OverviewNeeded(s)) {
        const RECT up = ArrowButton(g, true), down = ArrowButton(g, false);
        if (PtInRect(&up, p) || PtInRect(&down, p)) {
            s->tracking = PtInRect(&up, p) ? 3 : 4;
            s->repeatTicks = 0;
            // Tracking must be set before this call, because the repeat stops itself otherwise.
            // The first step is taken at once, not after a delay.
            ColorGridRepeat(s);
            return;
        }
        // The 12 pixels on either side include the thumb, which is drawn to the right of the bar.
        const RECT bar = {g.bar.left - 12, g.bar.top, g.bar.right + 12, g.bar.bottom};
        if (PtInRect(&bar, p)) {
            const int thumb = ThumbY(s, g.overviewPos);
            // A press inside the bar within 4 pixels of the thumb's line starts a drag without a
            // jump; other presses move the position there first.
            if (std::abs(p.y - thumb) > 4 || p.x < g.bar.left || p.x > g.bar.right) OverviewMap(s, p.y);
            s->tracking = 2;
            return;
        }
    }
    const int index = ColorGridHitTest(s, p.x, p.y);
    if (index < 0) return;
    g.lastClicked = index;
    if (index != g.selected) {
        // A press below the last row reports count, which is not an entry; the selection goes to
        // the last one instead.
        g.selected = std::min(index, g.count - 1);
        InvalidateCell(s, index);
    }
    ColorRecord c = s->current;
    // The position after the last entry has no entry: the current colour stays.
    if (index < g.count) EntryAt(s, index, &c, nullptr);
    ColorCtrlSetColor(s, &c, 1, keys, 1, 0);
    // A press after the end of a custom palette notifies the parent but starts no drag, as there
    // is no entry to carry.
    if (!(index == g.count && g.paletteKind == 5)) s->tracking = 1;
}

void ColorGridMove(ColorCtrlState* s, POINT p) {
    ColorGridFields& g = s->grid;
    if (s->tracking == 2) {
        OverviewMap(s, p.y);
        return;
    }
    if (s->tracking == 3 || s->tracking == 4) {
        const RECT button = ArrowButton(g, s->tracking == 3);
        // Leaving the arrow stops the repeat but keeps tracking, so the release is still taken as
        // an arrow's. Coming back does not start the repeat again.
        if (!PtInRect(&button, p)) StopRepeat(s);
        return;
    }
    if (s->tracking != 1) return;
    if (g.paletteKind != 5) {
        SetCursor(s->handleCursor);
        return;
    }
    SetCursor(ColorUiDragCursor());
    RECT client;
    GetClientRect(s->window, &client);
    // Dragging above or below the window scrolls one step for each mouse move, so entries can be
    // carried to places out of view.
    if (p.y >= client.bottom) ColorGridScrollStep(s, true);
    if (p.y < 0) ColorGridScrollStep(s, false);
}

void ColorGridHover(ColorCtrlState* s, POINT p) {
    const ColorGridFields& g = s->grid;
    if (g.overview) {
        const RECT up = ArrowButton(g, true), down = ArrowButton(g, false);
        if (PtInRect(&up, p) || PtInRect(&down, p)) return;
    }
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    SendMessageA(GetParent(s->window), kColorCtrlHover, static_cast<WPARAM>(GetDlgCtrlID(s->window)), 0);
}

void ColorGridRelease(ColorCtrlState* s, POINT p, LPARAM lParam) {
    (void)lParam;
    if (s->tracking == 3 || s->tracking == 4) {
        StopRepeat(s);
        InvalidateRect(s->window, nullptr, FALSE);
        return;
    }
    if (s->tracking != 1) return;
    RECT client;
    GetClientRect(s->window, &client);
    // A release inside rearranges the custom palette first. The parent gets the drop message in
    // either case and can judge from the screen position.
    if (PtInRect(&client, p) && s->grid.paletteKind == 5) ColorGridMoveSelected(s, p.x, p.y);
    POINT screen = p;
    ClientToScreen(s->window, &screen);
    SendMessageA(GetParent(s->window), kColorCtrlDrop, static_cast<WPARAM>(screen.x),
                 static_cast<LPARAM>(screen.y));
}

void ColorGridRepeat(ColorCtrlState* s) {
    if (s->tracking != 3 && s->tracking != 4) {
        StopRepeat(s);
        return;
    }
    // Sent as a scroll message so that the step goes through the same path as the scroll bar's
    // line buttons.
    SendMessageA(s->window, WM_VSCROLL, s->tracking == 3 ? SB_LINEUP : SB_LINEDOWN, 0);
    // The second tick waits 400 ms, later ones 50 ms.
    SetTimer(s->window, kRepeatTimer, s->repeatTicks == 0 ? 400 : 50, nullptr);
    // SetTimer with the same identifier replaces the running timer, which is how each tick sets
    // its own delay.
    ++s->repeatTicks;
}

// Handles the grid's editing and query messages. Append, delete and replace work only on a custom
// palette, and the entry for append and replace is fetched from the parent, which must answer
// kColorCtrlGetEntry.
LRESULT ColorGridMessage(ColorCtrlState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
    ColorGridFields& g = s->grid;
    if (s->kind != 4) return 0;
    const bool custom = g.paletteKind == 5 && g.holder;
    switch (msg) {
    case kColorCtrlAppend: {
        if (!custom) return 0;
        PaletteEntry entry = {};
        SendMessageA(GetParent(s->window), kColorCtrlGetEntry, 0, reinterpret_cast<LPARAM>(&entry));
        entry.colour.paletteKind = 5;
        // An entry with the same colour and name is not added again, though the selection still
        // moves to the last entry.
        if (PalFindColorAndName(g.holder, 5, &entry.colour, entry.name) < 0)
            PalAppendEntry(g.holder, &entry.colour, entry.name);
        ColorGridRefresh(s);
        g.selected = g.count - 1;
        if (!g.listMode) {
            const int at = g.selected / std::max(PerStep(g), 1);
            g.first = std::clamp(at - (g.horizontal ? g.columns : g.rows) / 2, 0, std::max(g.maximum, 0));
        } else {
            g.first = g.selected / g.rows * g.rows;
        }
        SetScrollPosition(s);
        // Positions count from the end, so 1 stands for the last entry.
        if (g.overview) g.overviewPos = 1;
        InvalidateRect(s->window, nullptr, FALSE);
        return 0;
    }
    case kColorCtrlDelete:
        if (!custom || g.selected < 0 || g.count == 0) return 0;
        PalDeleteEntry(g.holder, g.selected);
        // The count must be refreshed before the selection and the first position are limited,
        // since both limits come from it.
        ColorGridRefresh(s);
        g.selected = std::max(0, std::min(g.selected, g.count - 1));
        if (g.overview) g.overviewPos = g.count - g.selected;
        if (g.first > g.maximum) g.first = g.maximum;
        SetScrollPosition(s);
        InvalidateRect(s->window, nullptr, FALSE);
        return 0;
    case kColorCtrlGetEntry: {
        auto* out = reinterpret_cast<PaletteEntry*>(lParam);
        if (!out) return 0;
        // The answer is cleared first, so a grid without entries gives back an empty record.
        std::memset(out, 0, sizeof *out);
        g.count = g.holder ? PalGetCount(g.holder, g.paletteKind) : 0;
        if (g.selected < 0 || g.count == 0) return 0;
        g.selected = std::min(g.selected, g.count - 1);
        // The name is read into a larger buffer and cut to the record's size; lstrcpynA ends the
        // shortened text with a zero.
        char name[kPalNameSize + 64] = {};
        PalGetEntry(g.holder, g.paletteKind, g.selected, &out->colour, name);
        lstrcpynA(out->name, name, kPalNameSize);
        return 0;
    }
    case kColorCtrlReplace: {
        if (!custom || g.selected < 0 || g.selected >= g.count) return 0;
        PaletteEntry entry = {};
        SendMessageA(GetParent(s->window), kColorCtrlGetEntry, 0, reinterpret_cast<LPARAM>(&entry));
        PalSetEntry(g.holder, g.selected, &entry.colour, entry.name);
        InvalidateRect(s->window, nullptr, FALSE);
        return 0;
    }
    case kColorCtrlCheckChanged: {
        if (!s->checkBox) return 0;
        const int checked = SendMessageA(s->checkBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
        // Without this test a message that changes nothing would lay the grid out again.
        if (checked == g.listMode) return 0;
        ColorGridConfig config = s->config;
        config.listMode = checked;
        // The current position and selection replace the configured ones, so switching between
        // names and swatches keeps the user's place.
        config.firstVisible = ColorGridFirstVisibleIndex(s);
        config.selected = g.selected;
        s->relayout = 1;
        RECT r = s->created;
        // Starts from the creation rectangle, not the window's present size, so repeated switching
        // does not shrink the layout.
        SIZE size = {r.right - r.left, r.bottom - r.top};
        ColorGridConfigure(s, &config, &size);
        s->relayout = 0;
        InvalidateRect(s->window, nullptr, TRUE);
        return 0;
    }
    case kColorCtrlSelect:
        ColorGridSelect(s, static_cast<int>(wParam));
        InvalidateRect(s->window, nullptr, FALSE);
        return 0;
    case kColorCtrlEntryAt: {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(s->window, &p);
        // Uses the cursor's position at this moment, not one from the message. Returns 1 only when
        // an entry is under it and was written.
        const int index = ColorGridHitTest(s, p.x, p.y);
        if (index < 0 || index >= g.count || !lParam) return 0;
        auto* out = reinterpret_cast<PaletteEntry*>(lParam);
        PalGetEntry(g.holder, g.paletteKind, index, &out->colour, out->name);
        return 1;
    }
    default:
        return 0;
    }
}

// Messages both hosts answer alike. True means handled, with the answer in result; false leaves
// the message to the caller.
bool ColorGridCommonMessage(ColorCtrlState* s, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (msg) {
    case kColorCtrlGetColor:
        if (lParam) *reinterpret_cast<ColorRecord*>(lParam) = s->current;
        return true;
    case kColorCtrlGetConfig:
        if (lParam) {
            ColorGridConfig copy = s->config;
            // The caller gets the settings but not the pointer to the palette context in use.
            copy.context = nullptr;
            *reinterpret_cast<ColorGridConfig*>(lParam) = copy;
        }
        return true;
    case kColorCtrlSetFirst:
        *result = ColorGridSetFirstVisible(s, static_cast<int>(wParam));
        return true;
    case kColorCtrlLineUp:
    case kColorCtrlLineDown:
    case kColorCtrlPageUp:
    case kColorCtrlPageDown: {
        // Indexed by the distance from kColorCtrlLineUp, so the order must follow the message
        // numbers 2039 to 2042.
        static constexpr int kCodes[] = {SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN};
        // Sending the scroll message to the own window lets each host apply its own page size.
        SendMessageA(s->window, WM_VSCROLL, static_cast<WPARAM>(kCodes[msg - kColorCtrlLineUp]), 0);
        return true;
    }
    case kColorCtrlGetFirst:
        *result = ColorGridFirstVisibleIndex(s);
        return true;
    default:
        return false;
    }
}

// ---- the swatch grid window ----------------------------------------------------------------

namespace {

ColorCtrlState* FixState(HWND hwnd) {
    return static_cast<ColorCtrlState*>(ColorUiRecordGet(hwnd, kFixStateWord));
}

// Configures the swatch grid window from its present rectangle, which is read anew each time.
// After success the kind is set to 4, which the position functions require.
void FixConfigure(HWND hwnd, ColorCtrlState* s, int kind, const ColorGridConfig* config) {
    s->kind = kind;
    RECT r;
    GetWindowRect(hwnd, &r);
    if (!(GetWindowLongA(hwnd, GWL_STYLE) & WS_POPUP))
        MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    s->created = r;
    SIZE size = {r.right - r.left, r.bottom - r.top};
    s->clientWidth = size.cx;
    s->clientHeight = size.cy;
    if (!ColorGridConfigure(s, config, &size)) return;
    s->kind = 4;
    // A horizontal strip without a bar keeps its window size; the last, partly visible column
    // fills the rest.
    if (s->grid.horizontal && s->grid.noScrollBar) {
        InvalidateRect(hwnd, nullptr, TRUE);
        return;
    }
    const RECT placed = ColorCtrlCentre(r, size.cx, size.cy, false);
    const int bar = s->grid.horizontal ? SB_HORZ : SB_VERT;
    // Starts with an empty range; ColorGridRefresh below sets the real one when the grid has a
    // scroll bar.
    SetScrollRange(hwnd, bar, 0, 0, FALSE);
    SetScrollPos(hwnd, bar, 0, FALSE);
    SetWindowPos(hwnd, nullptr, placed.left, placed.top, placed.right - placed.left,
                 placed.bottom - placed.top + 1, SWP_NOZORDER | SWP_NOACTIVATE);
    ColorGridRefresh(s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void FixRelease(HWND hwnd, ColorCtrlState* s, int button, LPARAM lParam) {
    // A release without a press in this window is ignored. The flag is cleared before anything
    // else can send messages.
    if (!GetWindowLongA(hwnd, kFixHeldWord)) return;
    SetWindowLongA(hwnd, kFixHeldWord, 0);
    ReleaseCapture();
    POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (GetWindowLongA(hwnd, GWL_STYLE) & WS_POPUP) {
        POINT screen = p;
        ClientToScreen(hwnd, &screen);
        RECT window;
        GetWindowRect(hwnd, &window);
        if (!PtInRect(&window, screen)) {
            // Destroying the window frees the state record, so nothing may use s after this.
            DestroyWindow(hwnd);
            return;
        }
    }
    RECT client;
    GetClientRect(hwnd, &client);
    if (!PtInRect(&client, p)) return;
    const int index = ColorGridHitTest(s, p.x, p.y);
    // A release below the last row passes this test: the owner is notified, the selection goes to
    // the last entry and the current colour stays.
    if (index < 0) return;
    ColorGridFields& g = s->grid;
    g.lastClicked = index;
    if (index != g.selected) {
        g.selected = std::min(index, g.count - 1);
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    if (index < g.count) {
        ColorRecord c = s->current;
        EntryAt(s, index, &c, nullptr);
        s->current = s->previous = c;
    }
    // Stored before the notification, so the owner can ask for the button with
    // kColorCtrlLastButton while handling it.
    SetWindowLongA(hwnd, kFixButtonWord, button);
    // The owner runs inside this call and may even close the window, so the state is not touched
    // afterwards.
    SendMessageA(Owner(hwnd), WM_COMMAND, MAKEWPARAM(0, kColorCtrlChanged), reinterpret_cast<LPARAM>(hwnd));
}

} // namespace

LRESULT CALLBACK FixPaletteWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        void* block = ColorUiRecordAttach(hwnd, kFixStateWord, sizeof(ColorCtrlState));
        // Returning -1 from WM_CREATE makes the window creation fail, so this window does not go
        // on without a record.
        if (!block) return -1;
        auto* s = new (block) ColorCtrlState;
        s->window = hwnd;
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        const auto* data = static_cast<const FixPaletteCreate*>(cs->lpCreateParams);
        // The creation data can name an owner; without it the parent receives the WM_COMMAND
        // notifications.
        SetWindowLongA(hwnd, kFixOwnerWord,
                       static_cast<LONG>(reinterpret_cast<uintptr_t>(data ? data->owner : cs->hwndParent)));
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        ClrMakeRgb(&s->background, GetRValue(face), GetGValue(face), GetBValue(face));
        s->own = PalContextAlloc("", 7);
        if (s->own) {
            s->own->window = hwnd;
            PalResetFixedPalettes(s->own);
        }
        s->cellContext = DrawContextCreate();
        if (s->cellContext) DrawContextSetScale(s->cellContext, 1, 1, 1, -1);
        return 0;
    }
    ColorCtrlState* s = FixState(hwnd);
    if (msg == WM_DESTROY) {
        if (s) {
            if (s->cellContext) DrawContextFree(s->cellContext);
            RasterImageFree(s->cellRgb);
            RasterImageFree(s->cellCmyk);
            if (s->own) PalContextFree(s->own);
            s->~ColorCtrlState();
            ColorUiRecordFree(hwnd, kFixStateWord);
        }
        return 0;
    }
    if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_SIZE:
        // Sizes that arrive before the window is attached and configured are ignored.
        if (s->attached && s->grid.paletteKind) ColorGridRefresh(s);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // Painting waits for ColorCtrlAttach, which supplies the screen and conversion context
        // that drawing uses. BeginPaint and EndPaint still run, so the window is validated.
        if (s->attached) {
            ColorGridDraw(s, dc);
            s->paintedOnce = 1;
        }
        EndPaint(hwnd, &ps);
        return 1;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        ColorGridScroll(s, LOWORD(wParam), HIWORD(wParam), true);
        return 0;
    case WM_MOUSEMOVE:
        SendMessageA(Owner(hwnd), WM_COMMAND, MAKEWPARAM(0, kColorCtrlHover), reinterpret_cast<LPARAM>(hwnd));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // Both buttons pick a colour, and capture brings the release here even when it happens
        // outside, where a pop-up closes.
        SetCapture(hwnd);
        SetWindowLongA(hwnd, kFixHeldWord, 1);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        FixRelease(hwnd, s, msg == WM_LBUTTONUP ? 1 : 2, lParam);
        return 0;
    case kColorCtrlSelect:
        ColorGridSelect(s, static_cast<int>(wParam));
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case kColorCtrlGetSelected:
        return s->grid.selected;
    case kColorCtrlEntryAt:
        return ColorGridMessage(s, msg, wParam, lParam);
    case kColorCtrlConfigure:
        if (!lParam) return 0;
        FixConfigure(hwnd, s, static_cast<int>(wParam), reinterpret_cast<const ColorGridConfig*>(lParam));
        return 1;
    case kColorCtrlLastButton:
        return LOWORD(GetWindowLongA(hwnd, kFixButtonWord));
    default: {
        LRESULT result;
        if (ColorGridCommonMessage(s, msg, wParam, lParam, &result)) return result;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    }
}
