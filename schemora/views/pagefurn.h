// Page furniture drawn on a view's current drawing context: the caption line with the page
// number (PageCaption), the two model information lines (ModelInfoBlock) and the band of grey
// hexagons (HexagonBand). Callers decide where each goes; each keeps the caller's font.
#pragma once

#include "text/xstring.h"

#include <cstdint>

class QvxCView;

// The point size of the furniture's text.
extern int32_t g_headerTextSize;

// String-table texts of the furniture.
enum PageFurnitureStringId : unsigned {
    kStrPageNumber = 5173,  // "Page # "
    kStrPageOf = 5174,      // " of "
    kStrModelTitle = 5178,  // "Model Title: "
    kStrModelRoot = 5179,   // "Model Root: "
    kStrPageCaption = 5180, // the caption
    kStrTileRow = 5257,     // "Row: "
    kStrTileColumn = 5258,  // "Column: "
};

class PageCaption {
  public:
    // A total of 0 or less: unknown.
    void SetTotal(int total);
    void Draw(QvxCView* view, int16_t left, int16_t top, int right, int page, int row, int column) const;

    int32_t totalKnown = 0;
    int32_t total = 0;
};

class ModelInfoBlock {
  public:
    ModelInfoBlock(const XString& title, const XString& root, const XString& dateTime);
    void Draw(QvxCView* view, int16_t left, int16_t top, int right) const;

    XString dateTime;
    XString root;
    XString title;
};

class HexagonBand {
  public:
    // The outline for the view's current device; `unit` receives the line step of 14-point bold.
    HexagonBand(QvxCView* view, int& unit);
    // The right edge at a whole number of hexagons from `left`, not beyond `limit`.
    int SnapRight(int left, int limit) const;
    void Draw(QvxCView* view, int16_t left, int16_t top, int right) const;

    int32_t unit = 0;
    int32_t vertices[7][2] = {}; // (across, down) from the hexagon's top-left corner
};

// Puts the view's point size and weight of the moment back when it goes.
class KeptFont {
  public:
    explicit KeptFont(QvxCView* view);
    ~KeptFont();
    KeptFont(const KeptFont&) = delete;
    KeptFont& operator=(const KeptFont&) = delete;

  private:
    QvxCView* view_;
    int size_, weight_;
};

// The width of a text of the program's text type in the view's current font.
int TextWidth(QvxCView* view, const XText& text);
void DrawTextAt(QvxCView* view, int x, int y, const XText& text);
