// Printing the tree diagram: what the window shows, the whole diagram on one page, or the diagram
// over tiles (optionally after an overview page with the tile grid), each page with the page
// furniture. The screen's mapping and colours are kept aside for the job and put back after it.
#include "viewbase.h"
#include "treeview.h"

#include "pagefurn.h"

#include "classlib/commondlg.h"

#include <algorithm>

namespace {

// Drives a print job by pointing the view's own drawing code at the printer. PreparePrintLayout
// saves the screen's mapping and colours, works out page area, font size and diagram extent for
// the chosen scope, and installs them as device and visible. OnPrint then draws through that
// mapping, and for tiles NextTile shifts visible between pages. Drawing with drawEnabled at 0 is a
// dry run that only reports, through somethingDrawn and g_drawnRect, what would appear.
// EndPrintLayout must run between two layouts, otherwise the second would save the printer's
// mapping as the screen's.
constexpr COLORREF kSilver = RGB(192, 192, 192);
constexpr double kInchesPerCentimetre = 0.3937;

// FILETIME counts 100-nanosecond ticks from 1601 and time_t seconds from 1970: the subtraction
// moves the epoch, the division drops the fraction of a second.
time_t NowFromClock() {
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<time_t>((ticks - 116444736000000000ULL) / 10000000ULL);
}

} // namespace

// Swaps the view's own dialog into info and remembers the one it replaced. On success the view
// keeps owning its dialog until OnEndPrinting; on failure or cancel the swap is undone here,
// before the delete, so that info never points to a deleted dialog.
BOOL TreeWindow::OnPreparePrinting(CPrintInfo* info) {
    if (!host_) return FALSE;
    printDialog = host_->NewPrintDialog(this, false);
    replacedDialog = info->m_pPD;
    info->m_pPD = printDialog;
    if (DoPreparePrinting(info)) return TRUE;
    info->m_pPD = replacedDialog;
    delete printDialog;
    printDialog = nullptr;
    replacedDialog = nullptr;
    return FALSE;
}

void TreeWindow::OnBeginPrinting(CDC* dc, CPrintInfo* info) {
    // All pages: the job runs until the last tile stops it.
    if (info && info->m_pPD && Prefs().printAllPages) info->m_pPD->m_pd.Flags &= ~PD_PAGENUMS;
    // The point size the screen's boxes correspond to; the layout scales fonts by its ratio to
    // this value and divides by it, so the fallbacks keep it above zero.
    screenPointSize = zoomFontSize > 0 ? zoomFontSize : (Prefs().textSizeMax > 0 ? Prefs().textSizeMax : 12);
    QvxCView::OnBeginPrinting(dc, info);
    pagePrinted = 0;
    pagesPrinted = 0;
    onePageServed_ = 0;
    Prefs().printPointSize = std::clamp(Prefs().printPointSize, 1, 99);
    // The page with the tile grid is a variant of the tiled layout only; with another layout
    // printTilePage has no effect.
    printScope = Prefs().printLayout;
    if (printScope == kScopeTiled && Prefs().printTilePage) printScope = kScopeTilePage;
    PreparePrintLayout(info);
}

// Ends a job of one page: the first call only sets onePageServed_, the second stops the print
// loop. Tiled jobs return early because NextTile decides when they end, and this also covers a
// grid page whose scope OnPrint has changed to tiled.
void TreeWindow::OnPrepareDC(CDC* dc, CPrintInfo* info) {
    CView::OnPrepareDC(dc, info);
    if (!info || printScope == kScopeTiled) return;
    if (onePageServed_) info->m_bContinuePrinting = FALSE;
    onePageServed_ = 1;
}

// Puts the replaced dialog back before deleting the view's own, and deletes only while info still
// carries that dialog.
void TreeWindow::OnEndPrinting(CDC* dc, CPrintInfo* info) {
    QvxCView::OnEndPrinting(dc, info);
    if (info && printDialog && info->m_pPD == printDialog) {
        info->m_pPD = replacedDialog;
        delete printDialog;
    }
    printDialog = nullptr;
    replacedDialog = nullptr;
}

// Stores the range in page numbers that count printed tiles. A first page of zero or less becomes
// 1, and a last page before the first becomes -1; (3, 2) gives 3 and -1. firstPage must be set
// first, since the second line compares with it.
void TreeWindow::SetPrintRange(int first, int last) {
    firstPage = first <= 0 || Prefs().printAllPages ? 1 : first;
    lastPage = last < firstPage || Prefs().printAllPages ? -1 : last;
}

// Does the restoring only if a layout was saved, and clears savedLayout_ so that a second call
// cannot restore stale values. It also clears printing_, which a caller that goes on printing has
// to set again.
void TreeWindow::EndPrintLayout() {
    if (savedLayout_) {
        SetMapping(savedDevice, savedVisible);
        std::copy(savedColours, savedColours + kTreeColourCount, Prefs().treeColours);
        savedLayout_ = 0;
    }
    if (dc_) printArea = {0, 0, dc_->GetDeviceCaps(HORZRES), dc_->GetDeviceCaps(VERTRES)};
    printing_ = false;
    drawEnabled = 1;
    RequestUpdate(false);
}

// Sets the device rectangle and the diagram extent shown in it together with their derived sizes.
// Width and height are kept at 1 or more because the layout divides by them.
void TreeWindow::SetMapping(const RECT& deviceRect, const RECT& extent) {
    SetDevice(deviceRect.right - deviceRect.left, deviceRect.bottom - deviceRect.top);
    device = deviceRect;
    visible = extent;
    visibleWidth = std::max<int>(extent.right - extent.left, 1);
    visibleHeight = std::max<int>(extent.bottom - extent.top, 1);
    visibleHalfWidth = visibleWidth / 2;
    visibleHalfHeight = visibleHeight / 2;
}

// Returns the size really obtained, which can differ from the one asked for; callers scale by the
// result, not by their request.
int TreeWindow::FitFont(int size) {
    size = std::max(size, 1);
    SetFontSize(size, FW_NORMAL);
    for (int s = size; pointSize > size && s > 1;)
        SetFontSize(--s, FW_NORMAL);
    return pointSize;
}

void TreeWindow::PreparePrintLayout(CPrintInfo* info) {
    printDate.SetDateTime(NowFromClock(), false, true, true);
    // This nested pass fills firstTile, the tile sizes, the overlaps and the row and column counts
    // that DrawTileGrid reads. EndPrintLayout then brings the screen's mapping back, so that the
    // save below does not pick up the tiled one.
    if (printScope == kScopeTilePage) {
        // The tile grid of the tiled print first.
        printScope = kScopeTiled;
        PreparePrintLayout(info);
        EndPrintLayout();
        printScope = kScopeTilePage;
    }
    savedDevice = device;
    savedVisible = visible;
    std::copy(Prefs().treeColours, Prefs().treeColours + kTreeColourCount, savedColours);
    savedLayout_ = 1;
    std::copy(kDefaultTreeColours, kDefaultTreeColours + kTreeColourCount, Prefs().treeColours);
    // The diagram's black parts turn silver so that the black tile frames and numbers stand out
    // over it.
    if (printScope == kScopeTilePage)
        for (COLORREF& c : Prefs().treeColours)
            if (c == RGB(0, 0, 0)) c = kSilver;
    pageNumber = row = column = 1;
    somethingDrawn = 0;
    printing_ = true;
    drawEnabled = 1;
    // The layout is already marked as saved here, so EndPrintLayout still restores the screen
    // after an empty job.
    if (!roots.Head()) {
        if (info) info->m_bContinuePrinting = FALSE;
        return;
    }
    // What the window shows: the drawn part of the visible extent.
    RECT shown = visible;
    int screenAreaWidth = deviceWidth, screenAreaHeight = deviceHeight;
    // A dry run collects the bounds of what the window shows. They grow by one device pixel,
    // converted to diagram units, but stay inside the visible extent; if nothing was drawn, the
    // whole window is used.
    if (printScope == kScopeScreen) {
        g_drawnRect = {-1, 0, 0, 0};
        drawEnabled = 0;
        for (DisplayNode* root = roots.Head(); root; root = root->After())
            DrawSubtree(root);
        drawEnabled = 1;
        if (g_drawnRect.left != -1) {
            int h = 1, w = 1;
            DeviceToLogicalSize(h, w);
            shown = g_drawnRect;
            shown.right = std::min(shown.right + w, visible.right);
            shown.bottom = std::min(shown.bottom + h, visible.bottom);
            int sh = shown.bottom - shown.top, sw = shown.right - shown.left;
            LogicalToDeviceSize(sh, sw);
            screenAreaWidth = std::max(std::min(sw, deviceWidth), 1);
            screenAreaHeight = std::max(std::min(sh, deviceHeight), 1);
        }
    }
    // The page less the margins and the furniture.
    double unit = Prefs().measureInInches ? 1.0 : kInchesPerCentimetre;
    double dpiX = printerDpiX > 0 ? printerDpiX : 1, dpiY = printerDpiY > 0 ? printerDpiY : 1;
    double sdpiX = screenDpiX > 0 ? screenDpiX : 96, sdpiY = screenDpiY > 0 ? screenDpiY : 96;
    // Margins become printer pixels, rounded down: 2.54 cm at 600 dpi is 2.54 * 0.3937 * 600 =
    // 599.99, so 599. The same value is taken off the opposite side.
    int left = static_cast<int>(Prefs().margins[1] * unit * dpiX);
    int top = static_cast<int>(Prefs().margins[0] * unit * dpiY);
    printable = {left, top, printArea.right - left, printArea.bottom - top};
    int u = 0;
    HexagonBand band(this, u);
    headerRight = band.SnapRight(printable.left, printable.right);
    printable.top += 4 * u;
    // Tiles carry their caption in the header space, between the info block and the band, and so
    // keep the full height below; the other scopes give up 3 * u at the bottom for it.
    if (printScope == kScopeTiled) {
        captionY = printable.top - 2 * u;
    } else {
        printable.bottom -= 3 * u;
        captionY = printable.bottom + u;
    }
    // captionY and headerRight are computed before this shrink and keep their positions.
    if (printScope == kScopeTilePage) InflateRect(&printable, -5, -5);
    double pageW = (printable.right - printable.left) / dpiX;
    double pageH = (printable.bottom - printable.top) / dpiY;
    double screenW = screenAreaWidth / sdpiX, screenH = screenAreaHeight / sdpiY;
    double q = screenPointSize;
    int size = 1;
    double tileW = 0, tileH = 0;
    // Page and screen are compared in inches, and the side that is too long is cut to the screen's
    // proportions. A 10 by 5 inch window on a 7 by 9 inch page gets 7 by 3.5; with q = 12 the font
    // is 12 * 0.7 = 8.4, so 8.
    if (printScope == kScopeScreen) {
        if (pageW / pageH > screenW / screenH)
            pageW = pageH * screenW / screenH;
        else
            pageH = pageW * screenH / screenW;
        size = std::min(static_cast<int>(q * (pageW / screenW)),
                        Prefs().textSizeMax > 0 ? Prefs().textSizeMax : 12);
    } else if (printScope == kScopeTiled) {
        // The user's point size fixes the scale here, and the tile is the diagram area a page
        // would cover at screen scale. With 1000 units over 10 screen inches, a 7 inch page covers
        // 700; printing at 8 points instead of 12 widens that below to 700 * 12 / 8 = 1050.
        size = Prefs().printPointSize;
        tileW = static_cast<double>(visibleWidth) / (deviceWidth / sdpiX) * pageW;
        tileH = static_cast<double>(visibleHeight) / (deviceHeight / sdpiY) * pageH;
    } else {
        double dw = std::max<double>(diagram.right - diagram.left, 1),
               dh = std::max<double>(diagram.bottom - diagram.top, 1);
        if (pageW / pageH > dw / dh)
            pageW = pageH * dw / dh;
        else
            pageH = pageW * dh / dw;
        // The font shrinks as much as the diagram does: 1000 units over 10 screen inches against
        // 2000 units over 7 page inches gives 0.7 / 2 * 12 = 4.2, so 4 points.
        size = static_cast<int>((pageW / (deviceWidth / sdpiX)) / (dw / visibleWidth) * q);
    }
    // Screen and tiled scopes use f, the size obtained, so that boxes and text keep their
    // proportions when the printer has no font of the size asked for. The one-page scopes fill the
    // page whatever f is.
    double f = FitFont(size);
    RECT extent{};
    int width = 0, height = 0;
    if (printScope == kScopeScreen) {
        width = static_cast<int>(f / q * screenW * dpiX);
        height = static_cast<int>(f / q * screenH * dpiY);
        extent = shown;
    } else if (printScope == kScopeTiled) {
        width = static_cast<int>(pageW * dpiX);
        height = static_cast<int>(pageH * dpiY);
        extent = {diagram.left, diagram.top, diagram.left + static_cast<int>(tileW * q / f),
                  diagram.top + static_cast<int>(tileH * q / f)};
    } else {
        width = static_cast<int>(pageW * dpiX);
        height = static_cast<int>(pageH * dpiY);
        extent = diagram;
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (printScope != kScopeScreen) {
        // One printer pixel more at the right and bottom.
        extent.right += std::max<int>((extent.right - extent.left) / width, 1);
        extent.bottom += std::max<int>((extent.bottom - extent.top) / height, 1);
    }
    RECT deviceRect{printable.left, printable.top, printable.left + width, printable.top + height};
    // Centres a diagram lower than the page vertically; it stays at the left margin.
    if ((printScope == kScopeScreen || printScope == kScopeOnePage) &&
        height < printable.bottom - printable.top)
        OffsetRect(&deviceRect, 0, (printable.bottom - printable.top - height) / 2);
    SetMapping(deviceRect, extent);
    clip = printable;
    if (printScope == kScopeTiled) {
        firstTile = visible;
        tileWidth = visibleWidth;
        tileHeight = visibleHeight;
        tileHalfWidth = tileWidth / 2;
        tileHalfHeight = tileHeight / 2;
        // Half an inch of paper in diagram units: at 600 dpi, with 1050 units over 4200 pixels,
        // 300 * 1050 / 4200 = 75.
        overlapH = static_cast<int>(0.5 * dpiX * visibleWidth / deviceWidth);
        overlapV = static_cast<int>(0.5 * dpiY * visibleHeight / deviceHeight);
        // Counts the tiles needed to reach the far edge, then widens the overlap to spread the
        // surplus evenly. Tile 1050, overlap 75 and far edge 2500 give edges 1050, 2025, 3000, so
        // 3 tiles; the overlap becomes (3150 - 2500) / 2 = 325 and the last tile ends at 2500.
        // Rounding down never leaves the last tile short of the edge, which NextTile relies on. An
        // overlap as large as the tile would never advance, hence the loop's second condition.
        auto count = [](int start, int end, int tile, int& overlap, int farEdge) {
            int n = 1;
            for (int edge = end; edge < farEdge && tile - overlap > 0; edge += tile - overlap)
                ++n;
            if (n > 1) overlap = (n * tile + start - farEdge) / (n - 1);
            return n;
        };
        tileColumns_ = count(diagram.left, firstTile.right, tileWidth, overlapH, diagram.right);
        tileRows_ = count(diagram.top, firstTile.bottom, tileHeight, overlapV, diagram.bottom);
    }
    // Label fit: the largest font in which every label fits its box.
    MeasureLabels(true);
    int fitting = pointSize;
    bool grow = true;
    int lastMWidth = 0;
    // Grows point by point while the labels fit; the first failure turns growing off, and the next
    // size that fits ends the search. Starting at 8 with 10 too large: 8, 9, 10, back to 9, done.
    // Labels are measured again after each change because LabelsFit depends on the current font.
    for (int guard = 0; guard < 200; ++guard) {
        if (!LabelsFit()) {
            grow = false;
            if (pointSize <= 1) break;
            FitFont(pointSize - 1);
            MeasureLabels(true);
            continue;
        }
        fitting = pointSize;
        if (!grow) break;
        int mWidth = DrawContext()->GetTextExtent("mmmm", 4).cx;
        // Above 30 points, text that no longer gets wider means the font has stopped scaling, so
        // further steps would gain nothing.
        if (pointSize > 30 && mWidth <= lastMWidth) break;
        lastMWidth = mWidth;
        int before = pointSize;
        FitFont(pointSize + 1);
        // FitFont may fall back to the old size when the next one comes out too large; asking
        // directly accepts that larger size. If this does not help either, there is no bigger font
        // to try.
        if (pointSize <= before) SetFontSize(before + 1, FW_NORMAL);
        if (pointSize <= before) break;
        MeasureLabels(true);
    }
    if (pointSize != fitting) {
        FitFont(fitting);
        MeasureLabels(true);
    }
}

// Walks each tree with its own stack instead of recursion and stops at the first label wider than
// its box; heights are not compared. Hidden nodes are skipped but their children are still
// checked. A node without its own box is measured against its parent's, and a box whose size does
// not convert to device pixels is passed over.
bool TreeWindow::LabelsFit() {
    for (DisplayNode* root = roots.Head(); root; root = root->After()) {
        std::vector<DisplayNode*> pending{root};
        while (!pending.empty()) {
            DisplayNode* n = pending.back();
            pending.pop_back();
            for (DisplayNode* c = n->First(); c; c = c->After())
                pending.push_back(c);
            if (n->hidden || (n->Kind() != kKindElement && n->Kind() != kKindParamEntity)) continue;
            int h = 0, w = 0;
            n->MeasureBox(this, true, &h, &w);
            int boxH = n->box.bottom - n->box.top, boxW = n->box.right - n->box.left;
            if (!n->ownBox && n->Up()) boxW = n->Up()->box.right - n->Up()->box.left;
            if (!LogicalToDeviceSize(boxH, boxW)) continue;
            if (w > boxW) return false;
        }
    }
    return true;
}

// Prints one page. For tiles it first moves on to the next tile with content, so blank tiles use
// up neither paper nor page numbers.
void TreeWindow::OnPrint(CDC*, CPrintInfo* info) {
    if (!roots.Head() || !dc_) return;
    COLORREF brush = brushColour;
    SetPenBrush(penColour, penWidth, RGB(255, 255, 255));
    // A clip region leaves out its right and bottom edge, hence the extra pixel.
    dc_->IntersectClipRect(clip.left, clip.top, clip.right + 1, clip.bottom + 1);
    somethingDrawn = 0;
    if (printScope == kScopeTiled && pageNumber < firstPage) drawEnabled = 0;
    while (!info || info->m_bContinuePrinting) {
        g_drawnRect = {-1, 0, 0, 0};
        for (DisplayNode* root = roots.Head(); root; root = root->After())
            DrawSubtree(root);
        if (printScope != kScopeTiled) break;
        // Tiles before firstPage are only counted, in dry runs. With firstPage 3, the first two
        // tiles with content raise pageNumber to 3, drawing is switched on, and the next tile with
        // content is printed as page 3.
        if (!drawEnabled) {
            if (somethingDrawn) {
                ++pageNumber;
                if (pageNumber >= firstPage) drawEnabled = 1;
            }
            somethingDrawn = 0;
            NextTile(info);
            continue;
        }
        if (somethingDrawn) break;
        NextTile(info);
    }
    // The furniture lies outside the clip rectangle, so the clip has to go before it is drawn.
    dc_->SelectClipRgn(nullptr);
    if (printScope == kScopeTilePage) DrawTileGrid();
    if (printScope != kScopeTiled || somethingDrawn) {
        // The furniture is black on the page, whatever colour the last node left its text in.
        COLORREF text = textColour;
        SetTextColor(RGB(0, 0, 0));
        SetFontFace("Times New Roman");
        int u = 0;
        HexagonBand band(this, u);
        ModelInfoBlock info2(model_->Title(), model_->RootName(), printDate);
        info2.Draw(this, static_cast<int16_t>(printable.left), static_cast<int16_t>(printable.top - 4 * u),
                   headerRight);
        band.Draw(this, static_cast<int16_t>(printable.left), static_cast<int16_t>(printable.top - u),
                  headerRight);
        PageCaption caption;
        caption.SetTotal(0);
        if (printScope == kScopeTiled)
            caption.Draw(this, static_cast<int16_t>(printable.left), static_cast<int16_t>(captionY),
                         headerRight, pageNumber, row, column);
        else
            caption.Draw(this, static_cast<int16_t>(printable.left), static_cast<int16_t>(captionY),
                         headerRight, 0, 0, 0);
        SetFontFace("Arial");
        SetTextColor(text);
        ++pageNumber;
        ++pagesPrinted;
        pagePrinted = 1;
    }
    SetPenBrush(penColour, penWidth, brush);
    // Moves on right after the page, so that the last tile ends the job here without a further
    // call.
    NextTile(info);
    // With printTo at 0 the grid page remains the whole job.
    if (printScope == kScopeTilePage && Prefs().printTo != 0 && info) {
        // The tiles follow in the same job.
        --info->m_nCurPage;
        // The screen's state has to be back before the next layout saves it. This call also clears
        // printing_, which is therefore set again at once.
        EndPrintLayout();
        printing_ = true;
        printScope = kScopeTiled;
        PreparePrintLayout(info);
    }
}

// Goes through the tiles row by row, left to right, by shifting visible while the device rectangle
// stays. Steps are the tile size less the overlap; after the last column the extent returns to the
// first tile's left edge, and after the last row the print loop is told to stop.
void TreeWindow::NextTile(CPrintInfo* info) {
    if (printScope != kScopeTiled) return;
    if (visible.right < diagram.right) {
        OffsetRect(&visible, tileWidth - overlapH, 0);
        ++column;
    } else if (visible.bottom < diagram.bottom) {
        visible.left = firstTile.left;
        visible.right = firstTile.left + tileWidth;
        OffsetRect(&visible, 0, tileHeight - overlapV);
        ++row;
        column = 1;
    } else if (info) {
        info->m_bContinuePrinting = FALSE;
    }
}

void TreeWindow::DrawTileGrid() {
    RECT page = visible;
    int tileDeviceH = tileHeight, tileDeviceW = tileWidth;
    LogicalToDeviceSize(tileDeviceH, tileDeviceW);
    int size = pointSize, weight = fontWeight;
    SetFontSize(12, FW_NORMAL);
    // Looks for the largest font, from 12 points down, in which a sample number with its padding
    // fits a tile; it gives up at 2 points or when the font gets no smaller.
    while (pointSize > 2) {
        CSize text = dc_->GetTextExtent("P188", 4);
        if (text.cx + ascent <= tileDeviceW && textHeight + externalLeading <= tileDeviceH) break;
        int before = pointSize;
        SetFontSize(pointSize - 1, FW_NORMAL);
        if (pointSize >= before) break;
    }
    COLORREF pen = penColour, brush = brushColour;
    int width = penWidth;
    int enabled = drawEnabled;
    int n = 0;
    // A dry run with visible set to the tile shows whether it has content. Blank tiles get no
    // frame and no number, and the order is that of NextTile, so the labels follow the page
    // numbers OnPrint counts.
    for (int r = 0; r < tileRows_; ++r)
        for (int c = 0; c < tileColumns_; ++c) {
            RECT tile{firstTile.left + c * (tileWidth - overlapH),
                      firstTile.top + r * (tileHeight - overlapV), 0, 0};
            tile.right = tile.left + tileWidth;
            tile.bottom = tile.top + tileHeight;
            drawEnabled = 0;
            somethingDrawn = 0;
            visible = tile;
            for (DisplayNode* root = roots.Head(); root; root = root->After())
                DrawSubtree(root);
            // The conversion to device pixels below needs the whole page's extent, not the tile's.
            visible = page;
            if (!somethingDrawn) continue;
            RECT d = tile;
            if (!LogicalToDeviceRect(d)) continue;
            SetPenBrush(RGB(0, 0, 0), 4, static_cast<COLORREF>(-1));
            dc_->Rectangle(d.left, d.top, d.right, d.bottom);
            std::string label = "P" + std::to_string(++n);
            CSize text = dc_->GetTextExtent(label.c_str(), static_cast<int>(label.size()));
            // The white filling covers the diagram behind the number; the box is wider than the
            // text by ascent, half of it on each side.
            SetPenBrush(RGB(0, 0, 0), 4, RGB(255, 255, 255));
            dc_->Rectangle(d.left, d.top, d.left + text.cx + ascent, d.top + textHeight + externalLeading);
            SetTextColor(RGB(0, 0, 0));
            dc_->TextOut(d.left + ascent / 2, d.top + externalLeading / 2, label.c_str(),
                         static_cast<int>(label.size()));
        }
    drawEnabled = enabled;
    // The loop leaves the result of its last tile here, which may have been blank although the
    // page is not.
    somethingDrawn = 1;
    SetPenBrush(pen, width, brush);
    SetFontSize(size, weight);
}
