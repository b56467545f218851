// Page furniture of printed tree diagrams and reports: the caption line with the page number (or
// a tile's row and column), the model information block and the band of grey hexagons, drawn in
// the device units of a view's current drawing context.
#pragma once

#include "text/xstring.h"

#include <cstdint>

class QvxCView;

// Caption lines and information lines use this size at weight 400, the hexagon unit and titles
// two points more in bold.
extern int32_t g_headerTextSize;

constexpr unsigned kStrPageNumber = 5173; // "Page # "
constexpr unsigned kStrPageOf = 5174;     // " of "
constexpr unsigned kStrModelTitle = 5178; // "Model Title: "
constexpr unsigned kStrModelRoot = 5179;  // "Model Root: "
constexpr unsigned kStrCaption = 5180;
constexpr unsigned kStrRow = 5257;    // "Row: "
constexpr unsigned kStrColumn = 5258; // "Column: "

class PageCaption {
  public:
    // Total 0 or less: unknown.
    void SetTotal(int total);
    void Draw(QvxCView* view, int16_t left, int16_t top, int right, int page, int row, int column);

    int32_t totalKnown = 0;
    int32_t total = 0;
};

class ModelInfoBlock {
  public:
    ModelInfoBlock(const XText& title, const XText& root, const XText& dateTime);
    void Draw(QvxCView* view, int16_t left, int16_t top, int right);

  private:
    XString dateTime_;
    XString root_;
    XString title_;
};

class HexagonBand {
  public:
    HexagonBand(QvxCView* view, int* unit);
    // x from `left` by whole units while the next unit still ends at `limit`.
    int SnapRight(int left, int limit) const;
    void Draw(QvxCView* view, int16_t left, int16_t top, int right);

    int32_t unit = 0;
    int32_t vertices[7][2] = {};
};
