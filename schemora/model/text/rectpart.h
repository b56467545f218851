// RectPartition: divides a rectangle (the screen) into areas by straight cuts, so that each
// window of interest covers whole areas tagged with a code and the window; finds the area under
// a point by climbing from the last area found and descending.
//
// Areas are half-open: (x, y) lies in [left, right) x [top, bottom); y grows downwards.
#pragma once

#include "win32/wintypes.h"

#include <cstdint>

class RectPartition {
  public:
    struct Node;
    using Area = Node; // a leaf

    RectPartition(LONG left, LONG top, LONG right, LONG bottom);
    ~RectPartition();
    RectPartition(const RectPartition&) = delete;
    RectPartition& operator=(const RectPartition&) = delete;

    // Frees every node below the root, which becomes an untagged leaf of the new rectangle.
    void Reset(LONG left, LONG top, LONG right, LONG bottom);
    // Areas in order (first subtree before second); null after the last.
    Area* FirstArea(RECT* rect) const;
    Area* NextArea(const Area* area, RECT* rect) const;
    // Cuts the area along the target so that the part it keeps is either inside or outside the
    // target; new areas come later in the order. Gives whether the area now lies inside; rect is
    // the area after cutting.
    bool Carve(Area* area, LONG left, LONG top, LONG right, LONG bottom, RECT* rect);
    // The area holding (x, y), searching from `start` (or the root); null outside the partition.
    Area* FindAt(LONG y, LONG x, RECT* rect, const Area* start) const;

    static void SetTag(Area* area, uint16_t tag, HWND window);
    static uint16_t Tag(const Area* area);
    static HWND Window(const Area* area);

  private:
    void FreeChildren(Node* node);
    Node* root_;
};
