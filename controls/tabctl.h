// The tab control: a row of equal tabs over a 3-D frame, each tab owning a page of the parent
// dialog (a range of item identifiers or a list of windows) that it shows while it is current.
#pragma once

#include "win32/win32.h"

struct TabCtlTab {
    const char* label;
    UINT bitmap;   // resource id of a bitmap shown instead of the label, or 0
    int firstItem; // item-range pages
    int lastItem;
    HWND* windows; // window-list pages: null-terminated
    BOOL* savedVisible;
    BOOL* savedEnabled;
    LONG_PTR reserved;
};

struct TabCtlRecord {
    HINSTANCE module;
    HWND window;
    HWND parent;
    RECT stripRect;
    int32_t tabWidth;
    int32_t tabHeight;
    int count;
    int current;
    // Entries the tab array has room for; reads never go past it, whatever count says.
    int capacity;
    BOOL itemRangePages;
    BOOL windowListPages;
    HFONT font;
    TabCtlTab* tabs;
};

// The record of a tab control window; null for another window.
TabCtlRecord* TabCtlGetRecord(HWND window);
// Appends a tab, growing the tab array; its index, or -1 without memory. The label is the
// caller's until the tab gets a window list.
int TabCtlAddTab(HWND window, const char* label, UINT bitmap);
// The page of a tab as items first..last of the parent dialog.
BOOL TabCtlSetItemPage(HWND window, int index, int firstItem, int lastItem);
// The page of a tab as a list of windows, copied; the tab's label is copied too, and the control
// frees both at its destruction. The windows are shown with their page, enabled as they are now.
BOOL TabCtlSetWindowPage(HWND window, int index, const HWND* windows, int windowCount);
// Makes the tab current: hides the old page and shows the new one, notifies the parent (not at
// the first selection), repaints the strip when asked and takes the focus.
void TabCtlSelect(TabCtlRecord* record, int index, BOOL repaint);

// The prefix that defuses the mnemonic of a hidden static or button.
inline constexpr char kTabCtlMnemonicPrefix[] = "&^  ";
