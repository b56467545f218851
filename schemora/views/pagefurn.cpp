// The caption line, the model information lines and the hexagon band of printed pages and of the
// report's preamble, in the device units of the view's current context.
#include "pagefurn.h"

#include "programtext.h"
#include "viewbase.h"

#include <cmath>
#include <string>

// Draws the text lines and the hexagon row that frame a page, through whatever device context the
// view returns at the moment of the call. PageCaption and ModelInfoBlock switch to the header font
// under a KeptFont, measure the texts, and put the second at the right edge or just after the
// first. HexagonBand works out its size once, on construction, so it has to be built while the
// view has the device it will draw on. Without a context, widths count as 0 and nothing is drawn.
int32_t g_headerTextSize = 12;

namespace {

// Width tests leave this much room between two texts on one line.
constexpr const char* kSeparatorSample = "mm";
constexpr COLORREF kBandGrey = RGB(192, 192, 192);
// The hexagon's vertices in thousandths of the unit, drawn in this order.
constexpr int kHexagonShape[7][2] = {{250, 0},   {750, 0}, {1000, 434}, {750, 867},
                                     {250, 867}, {0, 434}, {250, 0}};

int Width(QvxCView* view, const std::string& text) {
    CDC* dc = view->DrawContext();
    if (!dc || text.empty()) return 0;
    return dc->GetTextExtent(text.c_str(), static_cast<int>(text.size())).cx;
}

void Draw(QvxCView* view, int x, int y, const std::string& text) {
    if (CDC* dc = view->DrawContext()) dc->TextOut(x, y, text.c_str(), static_cast<int>(text.size()));
}

// Places `text` beside a first text of width w1 on a line from left to right: right-aligned when
// both fit with the separator between them, else just after the first text.
int BesideX(QvxCView* view, int left, int right, int w1, const std::string& text) {
    // From 0 to 500 with w1 = 300 and w3 = 20, a text 100 wide starts at 400; one 200 wide starts
    // at 320 and runs past the right edge.
    int w2 = Width(view, text), w3 = Width(view, kSeparatorSample);
    if (w2 + w1 + w3 < right - left) return right - w2;
    return left + w1 + w3;
}

} // namespace

KeptFont::KeptFont(QvxCView* view)
    : view_(view), size_(view->requestedPointSize), weight_(view->fontWeight) {}

KeptFont::~KeptFont() {
    // The view is used here once more, so it must outlive this object.
    view_->SetFontSize(size_, weight_);
}

int TextWidth(QvxCView* view, const XText& text) {
    return Width(view, ToText(text));
}

void DrawTextAt(QvxCView* view, int x, int y, const XText& text) {
    Draw(view, x, y, ToText(text));
}

void PageCaption::SetTotal(int pages) {
    totalKnown = pages > 0;
    total = pages;
}

void PageCaption::Draw(QvxCView* view, int16_t left, int16_t top, int right, int page, int row,
                       int column) const {
    // Has to come before SetFontSize, because it records the size and weight in force when it is
    // constructed.
    KeptFont keep(view);
    view->SetFontSize(g_headerTextSize, FW_NORMAL);
    int y = top + view->externalLeading;
    std::string caption = LoadProgramString(kStrPageCaption);
    ::Draw(view, left, y, caption);
    // Page 0 with row 0 means there is no position to show, so the caption stands alone.
    if (page == 0 && row == 0) return;
    std::string text;
    // A known total gives "Page # 3 of 12"; otherwise the tile position follows, as in "Page # 3
    // Row: 1  Column: 2".
    if (totalKnown) {
        text = LoadProgramString(kStrPageNumber) + std::to_string(page) + LoadProgramString(kStrPageOf) +
               std::to_string(total);
    } else {
        if (page > 0) text = LoadProgramString(kStrPageNumber) + std::to_string(page) + "  ";
        text += LoadProgramString(kStrTileRow) + std::to_string(row) + "  " +
                LoadProgramString(kStrTileColumn) + std::to_string(column);
    }
    ::Draw(view, BesideX(view, left, right, Width(view, caption), text), y, text);
}

ModelInfoBlock::ModelInfoBlock(const XString& modelTitle, const XString& rootName, const XString& date)
    : dateTime(date), root(rootName), title(modelTitle) {}

void ModelInfoBlock::Draw(QvxCView* view, int16_t left, int16_t top, int right) const {
    KeptFont keep(view);
    view->SetFontSize(g_headerTextSize, FW_NORMAL);
    int step = view->textHeight + view->externalLeading;
    int y = top + view->externalLeading;
    std::string titleLine = LoadProgramString(kStrModelTitle) + ToText(title);
    ::Draw(view, left, y, titleLine);
    ::Draw(view, left, y + step, LoadProgramString(kStrModelRoot) + ToText(root));
    std::string date = ToText(dateTime);
    int w1 = Width(view, titleLine), w2 = Width(view, date), w3 = Width(view, kSeparatorSample);
    // Same rule as BesideX; at an exact fit both branches give the same x.
    int x = (w3 + w1 + w2 > right - left) ? left + w1 + w3 : right - w2;
    ::Draw(view, x, y, date);
}

HexagonBand::HexagonBand(QvxCView* view, int& outUnit) {
    {
        // The inner block ends the font change as soon as the bold line step has been read.
        KeptFont keep(view);
        view->SetFontSize(g_headerTextSize + 2, FW_BOLD);
        unit = view->textHeight + view->externalLeading;
    }
    // For a unit of 20 the vertex (750, 867) becomes (15, 17): 17.34 is rounded down.
    for (int i = 0; i < 7; ++i)
        for (int k = 0; k < 2; ++k)
            vertices[i][k] = static_cast<int32_t>(std::lround(unit * 0.001 * kHexagonShape[i][k]));
    outUnit = unit;
}

int HexagonBand::SnapRight(int left, int limit) const {
    int x = left;
    // Without this exit the loop would not end for a unit of 0.
    if (unit <= 0) return x;
    // From 100 with limit 175 and unit 20, x stops at 160.
    while (x + unit <= limit)
        x += unit;
    return x;
}

void HexagonBand::Draw(QvxCView* view, int16_t left, int16_t top, int right) const {
    CDC* dc = view->DrawContext();
    if (!dc || unit <= 0) return;
    // Taken before SetPenBrush changes it, so that the last call can put the brush back.
    COLORREF previous = view->brushColour;
    view->SetPenBrush(view->penColour, view->penWidth, kBandGrey);
    // Same bound as SnapRight, so a snapped right edge is met exactly and no partial hexagon is
    // drawn.
    for (int16_t x = left; x + unit <= right; x = static_cast<int16_t>(x + unit)) {
        POINT points[7];
        for (int i = 0; i < 7; ++i)
            points[i] = {x + vertices[i][0], top + vertices[i][1]};
        dc->Polygon(points, 7);
    }
    view->SetPenBrush(view->penColour, view->penWidth, previous);
}
