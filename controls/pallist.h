// The palette list window JRX60_PALCLASS: the entries of one palette kind of a palette context
// as a scrolling grid of framed cells drawn with the colour model's brushes; clicks are reported
// to the parent and entries can be reordered by dragging.
#pragma once

#include "palmain.h"

#include "win32/win32.h"

// The creation data, copied into a memory-manager block at WM_CREATE.
struct PalListConfig {
    PaletteContext* context;
    int32_t paletteKind;
    int32_t rows; // visible rows
    int32_t columns;
    int32_t selected;
    int32_t count; // refreshed at every message
    int32_t first; // first visible row
    int32_t scrollLimit;
    int32_t cellWidth;
    int32_t cellHeight;
    int32_t reorder;
};

enum PalListMessage : UINT {
    kPalListSelectColour = 1025,
    kPalListChanged = 1026,
    kPalListClicked = 0x4800, // to the parent: wParam the index, lParam the list window
};

LRESULT CALLBACK PalListWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The window's configuration block, or none.
PalListConfig* PalListOf(HWND window);

// The largest first visible row.
int PalListScrollMaximum(const PalListConfig* list);
// The first visible row that shows the selection.
int PalListShownFirst(const PalListConfig* list);
// The entry under a client point, -1 for none.
int PalListHitTest(HWND window, PalListConfig* list, int x, int y, bool notify);
