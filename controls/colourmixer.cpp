/*
 * Blends four corner colours into a square table of colour records, draws the table as swatches
 * and turns clicks and messages into the control's current colour. MixerRecompute builds the cells
 * from the corners, size index and model held in s->mixer and s->mixerModel. Drawing, hit tests,
 * selection and the search and export messages then read those cells by one row-major index, with
 * row 0 at the top. Drawing builds a missing table itself, while the selecting code does nothing
 * until there is one.
 */
#include "colourmixer.h"

#include "clrcms.h"
#include "clrinks.h"
#include "palfile.h"
#include "rdlutils.h"
#include "rdraw.h"
#include "walctl.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The steps are even up to index 9; index 10 jumps to 25 rows, so 625 cells.
constexpr int kSizeRows[11] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 25};

// Corners are kept in one of three models; a mixer model other than HSB or CMYK100 gets RGB
// corners.
int CornerModel(int mixerModel) {
    return mixerModel == kModelHsb ? kModelHsb : mixerModel == kModelCmyk100 ? kModelCmyk100 : kModelRgb;
}

// A ramp of n steps from a to b, read out of the colour model's block.
bool Ramp(const ColorCtrlState* s, const ColorRecord& a, const ColorRecord& b, int n, ColorRecord* out) {
    // The caller provides room for n records. On false, out is left as it was; the ramp's memory
    // block is released here once it has been handed over.
    FillFountain fill = {};
    fill.steps = int16_t(n);
    fill.blend = int16_t(s->mixerModel == kModelHsb ? 2 : 0);
    fill.midPoint = 50;
    fill.stopCount = 2;
    fill.stops[0].colour = a;
    fill.stops[0].position = 0;
    fill.stops[1].colour = b;
    fill.stops[1].position = 100;
    MemHandle table = 0;
    const int ok = s->mixerModel == kModelCmyk100 ? ClrFountainRampCmyk(&fill, n, &table)
                                                  : ClrFountainRampInModel(0, &fill, n, &table);
    if (!ok || !table) return false;
    const auto* records = static_cast<const ColorRecord*>(MemLock(table, 0));
    if (records) std::memcpy(out, records, sizeof(ColorRecord) * size_t(n));
    MemUnlock(table);
    MemFreeHandle(&table);
    return records != nullptr;
}

// The grid starts one pixel in, leaving room for the frame. With 9 columns and 20 pixel cells,
// index 10 is row 1, column 1, and covers 21 up to but not including 41 both ways.
RECT CellRect(const ColorMixerFields& m, int index) {
    const int row = index / m.columns, column = index % m.columns;
    const int x = 1 + column * m.cellWidth, y = 1 + row * m.cellHeight;
    return {x, y, x + m.cellWidth, y + m.cellHeight};
}

// The off-screen image decides the size when there is one, otherwise the client area does.
void ViewSize(const ColorCtrlState* s, int* width, int* height) {
    RECT client;
    GetClientRect(s->window, &client);
    *width = s->view ? s->view->width : client.right;
    *height = s->view ? s->view->height : client.bottom;
}

} // namespace

// MixerRecompute divides by this result, so m.sizeIndex has to stay within 0 to 10; message 2052
// checks the range before storing it.
int MixerTableRows(int sizeIndex) {
    return sizeIndex >= 0 && sizeIndex <= 10 ? kSizeRows[sizeIndex] : 0;
}

// Index 6 is a 9 by 9 table. The corners run top left, top right, bottom left, bottom right:
// black, green, blue, white. The cells are not built here.
void MixerInitDefaults(ColorCtrlState* s) {
    ColorMixerFields& m = s->mixer;
    m.sizeIndex = 6;
    m.selected = 0;
    m.autoRecompute = 0;
    ClrMakeRgb(&m.corners[0], 0, 0, 0);
    ClrMakeRgb(&m.corners[1], 0, 255, 0);
    ClrMakeRgb(&m.corners[2], 0, 0, 255);
    ClrMakeRgb(&m.corners[3], 255, 255, 255);
}

int MixerRecompute(ColorCtrlState* s) {
    ColorMixerFields& m = s->mixer;
    // The bank override spans the whole rebuild, so each way out of this function has to reset it.
    if (s->conversion) CmsSetBankOverride(s->conversion->pickerBank == 0 ? 2 : 1);
    m.rows = m.columns = MixerTableRows(m.sizeIndex);
    m.cellCount = m.rows * m.columns;
    int width, height;
    ViewSize(s, &width, &height);
    // Whole pixels only: a width of 200 with 9 columns gives 22 pixel cells, and the 2 pixels left
    // over hold the frame. A window narrower than the table gives a cell width of 0, which the hit
    // test checks for.
    m.cellWidth = width / m.columns;
    m.cellHeight = height / m.rows;
    delete[] m.cells;
    // The records start out value-initialised, so cells whose ramp fails still hold defined
    // contents. A failed allocation leaves m.cells null, and readers test for that rather than for
    // cellCount.
    m.cells = new (std::nothrow) ColorRecord[size_t(m.cellCount)]();
    if (!m.cells) {
        if (s->conversion) CmsResetBankOverride();
        return 0;
    }
    const int rows = m.rows, columns = m.columns;
    // The top and bottom rows must come first, because each column ramp takes its two ends from
    // them.
    Ramp(s, m.corners[0], m.corners[1], columns, m.cells);
    Ramp(s, m.corners[2], m.corners[3], columns, m.cells + size_t(rows - 1) * columns);
    std::vector<ColorRecord> column(static_cast<size_t>(rows));
    for (int c = 0; c < columns; ++c) {
        if (!Ramp(s, m.cells[c], m.cells[size_t(rows - 1) * columns + c], rows, column.data())) continue;
        // Rows 0 and rows - 1 already hold the ends of the ramp and are left alone.
        for (int r = 1; r < rows - 1; ++r)
            m.cells[size_t(r) * columns + c] = column[size_t(r)];
    }
    // A smaller table may no longer reach the old selection: going from 81 cells to 9 moves index
    // 80 to 8.
    m.selected = std::min(m.selected, m.cellCount - 1);
    // The selected index may now hold another colour, so the control's colour is set again even if
    // the index stayed the same.
    ColorCtrlSetColor(s, &m.cells[m.selected], 1, 0, 1, 0);
    InvalidateRect(s->window, nullptr, TRUE);
    if (s->conversion) CmsResetBankOverride();
    return 1;
}

void MixerDraw(ColorCtrlState* s, HDC dc) {
    ColorMixerFields& m = s->mixer;
    if (!m.cells && !MixerRecompute(s)) return;
    RasterImageFree(s->cellRgb);
    RasterImageFree(s->cellCmyk);
    // One cell-sized image per colour model is refilled for each swatch. The lower bound of 1
    // keeps the image size valid when the cells have shrunk to 0.
    s->cellRgb = RasterImageCreate(RIMG_RGB24, std::max(m.cellWidth, 1), std::max(m.cellHeight, 1), 0, 0);
    s->cellCmyk = RasterImageCreate(RIMG_CMYK32, std::max(m.cellWidth, 1), std::max(m.cellHeight, 1), 0, 0);
    if (s->cellContext) {
        const RasterPoint offset = {0, m.cellHeight - 1};
        DrawContextSetOffset(nullptr, s->cellContext, &offset);
    }
    HGDIOBJ oldFont = SelectObject(dc, DlgGetFont());
    RECT clip;
    GetClipBox(dc, &clip);
    for (int i = 0; i < m.cellCount; ++i) {
        const RECT cell = CellRect(m, i);
        RECT visible;
        if (!IntersectRect(&visible, &cell, &clip)) continue;
        const ColorRecord& c = m.cells[i];
        const bool cmyk = c.model == kModelCmyk100 || c.model == kModelCmyk255;
        RasterImage* image = cmyk ? s->cellCmyk : s->cellRgb;
        if (image && s->screen) {
            RasterFillRect(s->cellContext, image, 0, 0, image->width, image->height, &c);
            // The raster rectangle names its last pixel, whereas a RECT ends one past it.
            const RasterRect window = {cell.left, cell.top, cell.right - 1, cell.bottom - 1};
            RasterDrawToWindow(s->screen, dc, image, &window, nullptr);
        }
    }
    if (m.selected >= 0 && m.selected < m.cellCount) {
        const RECT cell = CellRect(m, m.selected);
        // Inverting the pixels underneath spares choosing a frame colour for each swatch.
        const int oldRop = SetROP2(dc, R2_NOT);
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, cell.left, cell.top, cell.right, cell.bottom);
        SelectObject(dc, oldBrush);
        SetROP2(dc, oldRop);
    }
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, 2 + m.columns * m.cellWidth, 2 + m.rows * m.cellHeight);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
}

// With 9 columns and 20 pixel cells, (45, 30) is column 2, row 1, so index 11. The row is tested
// before x, so a point below the last row gives the last cell whatever its x; the top and left
// border and the space right of the last column give -1.
int MixerHitTest(const ColorCtrlState* s, int x, int y) {
    const ColorMixerFields& m = s->mixer;
    const int yy = y - 1;
    if (yy < 0 || m.cellHeight <= 0) return -1;
    const int row = yy / m.cellHeight;
    if (row >= m.rows) return m.cellCount - 1;
    if (x <= 0 || m.cellWidth == 0) return -1;
    const int column = (x - 1) / m.cellWidth;
    if (column >= m.columns) return -1;
    return column + row * m.columns;
}

void MixerSelect(ColorCtrlState* s, int index) {
    ColorMixerFields& m = s->mixer;
    if (!m.cells || index < 0 || index >= m.cellCount) return;
    // Selecting the current cell again does nothing, except for index 0, whose colour is set anew.
    // The caller repaints.
    if (index == m.selected && index != 0) return;
    m.selected = index;
    ColorCtrlSetColor(s, &m.cells[index], 0, 0, 0, 1);
}

void MixerPress(ColorCtrlState* s, POINT p, int keys) {
    ColorMixerFields& m = s->mixer;
    const int index = MixerHitTest(s, p.x, p.y);
    if (index < 0 || !m.cells) return;
    // Unlike MixerSelect, a press on the cell already selected sets the colour again.
    m.selected = index;
    InvalidateRect(s->window, nullptr, FALSE);
    ColorCtrlSetColor(s, &m.cells[index], 1, keys, 1, 0);
    s->tracking = 1;
}

LRESULT MixerMessage(ColorCtrlState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
    ColorMixerFields& m = s->mixer;
    // Depending on the message, wParam is a corner number from 1 to 4, a size index, a cell index
    // or a colour model.
    const int corner = static_cast<int>(wParam);
    switch (msg) {
    case 2050:
        if (corner < 1 || corner > 4 || !lParam) return 0;
        ClrInitRgbBlack(&m.corners[corner - 1]);
        ColorUiConvert(s->conversion, &m.corners[corner - 1], CornerModel(s->mixerModel),
                       reinterpret_cast<const ColorRecord*>(lParam));
        // Without automatic recomputing the cells keep their old colours until message 2058 or
        // another rebuild.
        if (m.autoRecompute) {
            SendMessageA(s->window, 2058, 0, 0);
            InvalidateRect(s->window, nullptr, FALSE);
        }
        return 0;
    case 2051:
        if (corner >= 1 && corner <= 4 && lParam)
            *reinterpret_cast<ColorRecord*>(lParam) = m.corners[corner - 1];
        return 0;
    case 2052:
        // Only the sizes of the table.
        if (corner < 0 || corner > 10) return 0;
        m.sizeIndex = corner;
        MixerRecompute(s);
        return 0;
    case 2053:
        return m.sizeIndex;
    case 2054:
    case 2055:
        // Rows and columns share one answer because the table is square.
        return MixerTableRows(corner);
    case 2056:
        if (s->kind != 13) return 0;
        MixerSelect(s, corner);
        InvalidateRect(s->window, nullptr, FALSE);
        return 0;
    case 2057: {
        if (s->kind != 13) return 0;
        const auto* colour = reinterpret_cast<const ColorRecord*>(lParam);
        if (!colour || !m.cells) return -1;
        // The whole record is compared byte by byte, so the same colour in another model does not
        // match. The first of several equal cells wins.
        for (int i = 0; i < m.cellCount; ++i)
            if (std::memcmp(&m.cells[i], colour, sizeof(ColorRecord)) == 0) return i;
        return -1;
    }
    case 2058:
        MixerRecompute(s);
        return 0;
    case 2059:
        m.autoRecompute = !m.autoRecompute;
        // Switching on rebuilds at once, to catch up with corners changed in the meantime.
        if (m.autoRecompute) {
            SendMessageA(s->window, 2058, 0, 0);
            InvalidateRect(s->window, nullptr, FALSE);
        }
        return 0;
    case 2060:
        if (lParam) *reinterpret_cast<int32_t*>(lParam) = m.autoRecompute;
        return 0;
    case 2061:
        s->mixerModel = corner;
        MixerRecompute(s);
        return 0;
    case 2062:
        return s->mixerModel;
    case 2063: {
        if (!s->conversion || !m.cells) return 0;
        WaitCursorBegin();
        for (int i = 0; i < m.cellCount; ++i) {
            // The palette kind is set on a copy, which keeps the cell's own bytes intact for the
            // comparison in message 2057.
            ColorRecord c = m.cells[i];
            c.paletteKind = 5;
            // The search before each append keeps entries it finds from being added a second time.
            if (PalFindColorAndName(s->conversion, 5, &c, "") < 0) PalAppendEntry(s->conversion, &c, "");
        }
        WaitCursorEnd();
        return 0;
    }
    default:
        return 0;
    }
}
