// Page furniture: every piece keeps the caller's font (and the band the caller's brush).
#include "pagecomp.h"

#include "shell.h"

#include <cmath>
#include <string>

namespace {

// Writes caption and information lines and fills a row of hexagons through the view's drawing
// context, taking positions from the caller and text measures from the view. The text pieces save
// the view's point size and weight, switch to the header size, measure and draw, then switch back.
// The hexagon band measures its unit once, on construction, under a larger bold font. Its later
// drawing and snapping rest on that stored unit, so a new header size needs a new band.
constexpr COLORREF kBandGrey = RGB(192, 192, 192);

int TextWidth(QvxCView* view, const std::string& text) {
    return view->DrawContext()->GetTextExtent(text.c_str(), static_cast<int>(text.size())).cx;
}

void Text(QvxCView* view, int x, int y, const std::string& text) {
    view->DrawContext()->TextOut(x, y, text.c_str(), static_cast<int>(text.size()));
}

// Beside a first text of width w1 from `left`: right-aligned when it fits, else one "mm" after.
int PlaceBeside(QvxCView* view, int left, int right, int w1, int w2) {
    // With left 0, right 500, w1 200 and "mm" 20 wide, a second text of 100 fits (320 < 500) and
    // starts at 400. One of 300 does not (520) and starts at 220, running past `right` rather than
    // over the first text.
    int w3 = TextWidth(view, "mm");
    return w1 + w2 + w3 < right - left ? right - w2 : left + w1 + w3;
}

} // namespace

void PageCaption::SetTotal(int count) {
    totalKnown = count > 0 ? 1 : 0;
    total = count;
}

void PageCaption::Draw(QvxCView* view, int16_t left, int16_t top, int right, int page, int row, int column) {
    int size = view->pointSize, weight = view->fontWeight;
    view->SetFontSize(g_headerTextSize, FW_NORMAL);
    int y = top + view->externalLeading;
    std::string caption = LoadShellString(kStrCaption);
    Text(view, left, y, caption);
    std::string text;
    // A known total gives "Page # 3 of 12" and drops row and column. Otherwise page 3, row 1,
    // column 2 give "Page # 3  Row: 1  Column: 2", and page 0 leaves the page part out.
    if (totalKnown) {
        text = LoadShellString(kStrPageNumber) + std::to_string(page) + LoadShellString(kStrPageOf) +
               std::to_string(total);
    } else {
        if (page > 0) text = LoadShellString(kStrPageNumber) + std::to_string(page) + "  ";
        text += LoadShellString(kStrRow) + std::to_string(row) + "  " + LoadShellString(kStrColumn) +
                std::to_string(column);
    }
    // With page and row both 0 the caption stands alone.
    if (page || row)
        Text(view, PlaceBeside(view, left, right, TextWidth(view, caption), TextWidth(view, text)), y, text);
    view->SetFontSize(size, weight);
}

ModelInfoBlock::ModelInfoBlock(const XText& title, const XText& root, const XText& dateTime) {
    title_.Assign(title);
    root_.Assign(root);
    dateTime_.Assign(dateTime);
}

void ModelInfoBlock::Draw(QvxCView* view, int16_t left, int16_t top, int right) {
    int size = view->pointSize, weight = view->fontWeight;
    view->SetFontSize(g_headerTextSize, FW_NORMAL);
    int step = view->textHeight + view->externalLeading;
    int y = top + view->externalLeading;
    std::string title = LoadShellString(kStrModelTitle) + ToText(title_);
    Text(view, left, y, title);
    Text(view, left, y + step, LoadShellString(kStrModelRoot) + ToText(root_));
    std::string date = ToText(dateTime_);
    int w1 = TextWidth(view, title), w2 = TextWidth(view, date), w3 = TextWidth(view, "mm");
    Text(view, w3 + w1 + w2 > right - left ? left + w1 + w3 : right - w2, y, date);
    view->SetFontSize(size, weight);
}

HexagonBand::HexagonBand(QvxCView* view, int* unitOut) {
    int size = view->pointSize, weight = view->fontWeight;
    view->SetFontSize(g_headerTextSize + 2, FW_BOLD);
    unit = view->textHeight + view->externalLeading;
    view->SetFontSize(size, weight);
    // Corners in thousandths of the unit, the last repeating the first to close the outline. A
    // unit of 20 turns 434 into 9 and 867 into 17 after rounding.
    static const int kPermille[7][2] = {{250, 0},   {750, 0}, {1000, 434}, {750, 867},
                                        {250, 867}, {0, 434}, {250, 0}};
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 2; ++j)
            vertices[i][j] = static_cast<int32_t>(std::lround(unit * 0.001 * kPermille[i][j]));
    if (unitOut) *unitOut = unit;
}

int HexagonBand::SnapRight(int left, int limit) const {
    int x = left;
    // A unit of 0 would keep the loop below from ending. With unit 20, left 10 and limit 75 the
    // result is 70.
    if (unit <= 0) return x;
    while (x + unit <= limit)
        x += unit;
    return x;
}

void HexagonBand::Draw(QvxCView* view, int16_t left, int16_t top, int right) {
    COLORREF brush = view->brushColour;
    view->SetPenBrush(view->penColour, view->penWidth, kBandGrey);
    for (int16_t x = left; unit > 0 && x + unit <= right; x = static_cast<int16_t>(x + unit)) {
        POINT points[7];
        for (int i = 0; i < 7; ++i)
            points[i] = {x + vertices[i][0], top + vertices[i][1]};
        view->DrawContext()->Polygon(points, 7);
    }
    view->SetPenBrush(view->penColour, view->penWidth, brush);
}
