// The check list, the check tree, the grid picker and the drop-down grids side by side in one
// host, a dozen items each, with cells painted in twelve colours: what the keyboard and screen
// tests work on.
#pragma once

#include "checklist.h"
#include "checktree.h"
#include "dropgrid.h"
#include "gridpick.h"

#include "win32/commctrl.h"
#include "win32/win32.h"

#include <string>
#include <vector>

namespace grid_controls {

enum : UINT { kListId = 301, kTreeId = 302, kPickerId = 303, kDropId = 304, kMruId = 305 };
// Also sizes the colour table in CellColour: a larger value leaves the added colours black, and a
// smaller one no longer compiles.
constexpr int kItems = 12;

// Values outside 0 to 11 give white, so a none cell or a bad index still paints: 11 is blue, while
// -1 and 12 are both white.
inline COLORREF CellColour(int value) {
    static const COLORREF colours[kItems] = {RGB(0, 0, 0),     RGB(128, 0, 0),     RGB(0, 128, 0),
                                             RGB(128, 128, 0), RGB(0, 0, 128),     RGB(128, 0, 128),
                                             RGB(0, 128, 128), RGB(192, 192, 192), RGB(255, 0, 0),
                                             RGB(0, 255, 0),   RGB(255, 255, 0),   RGB(0, 0, 255)};
    return value >= 0 && value < kItems ? colours[value] : RGB(255, 255, 255);
}

// The brush is made for each call and must be deleted here, or every painted cell would leak a GDI
// object.
inline void FillCell(HDC dc, const RECT& r, int value) {
    HBRUSH brush = CreateSolidBrush(CellColour(value));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// Has the signature that GridLayout::draw takes, so the picker can paint through a plain function;
// the last argument is ignored.
inline void DrawColourCell(HDC dc, const RECT* rect, int value, DWORD) {
    FillCell(dc, *rect, value);
}

// Paints through an override instead of GridLayout::draw, which Make leaves unset for the
// drop-down grids.
class ColourDrop : public WDropDnGrid {
  public:
    void DrawCell(HDC dc, int value, int left, int top, int right, int bottom) override {
        FillCell(dc, RECT{left, top, right, bottom}, value);
    }
};

class ColourMru : public WMruCtrl {
  public:
    void DrawCell(HDC dc, int value, int left, int top, int right, int bottom) override {
        FillCell(dc, RECT{left, top, right, bottom}, value);
    }
};

// Check boxes for the list (checked above unchecked) and the tree's state images (none, unchecked,
// checked, mixed, then the same pressed).
inline HBITMAP CheckPictures(int count, bool stacked) {
    // The screen's DC gives the bitmap its colour format; a bitmap made compatible with a fresh
    // memory DC would be monochrome.
    HDC screen = GetDC(nullptr);
    // Two stacked boxes make a 13 x 26 bitmap, seven state images a strip of 112 x 16.
    int w = stacked ? 13 : 16 * count, h = stacked ? 13 * count : 16;
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    // In state image order starting from image 1, so image i uses looks[i - 1]: image 2 is
    // checked, image 4 is unchecked and pressed.
    static const UINT looks[6] = {DFCS_BUTTONCHECK,
                                  DFCS_BUTTONCHECK | DFCS_CHECKED,
                                  DFCS_BUTTON3STATE | DFCS_CHECKED,
                                  DFCS_BUTTONCHECK | DFCS_PUSHED,
                                  DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_PUSHED,
                                  DFCS_BUTTON3STATE | DFCS_CHECKED | DFCS_PUSHED};
    for (int i = 0; i < count; ++i) {
        if (!stacked && i == 0) continue; // state image 0 is no image
        // In the strip each 13-pixel box sits inside its 16-pixel image: image 1 covers x 18 to 31
        // and y 2 to 15.
        RECT r = stacked ? RECT{0, 13 * i, 13, 13 * i + 13} : RECT{16 * i + 2, 2, 16 * i + 15, 15};
        UINT look =
            stacked ? (i == 0 ? DFCS_BUTTONCHECK | DFCS_CHECKED : DFCS_BUTTONCHECK) : looks[(i - 1) % 6];
        DrawFrameControl(dc, &r, DFC_BUTTON, look);
    }
    // The bitmap has to leave the DC before it is returned, since it cannot be deleted or added to
    // an image list while selected. The caller owns it.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bmp;
}

// The host answers the list's bitmap requests and records every WM_COMMAND its children send.
class Host : public CWnd {
  public:
    // Set by Make before the list is created and deleted by Destroy; the list is only lent the
    // handle.
    HBITMAP checks = nullptr;
    std::vector<std::pair<UINT, WORD>> commands; // control id, code

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NOTIFY) {
            // The cast is made for every WM_NOTIFY, but only the common header is read until the
            // id and code show that the sender is the list.
            auto* n = reinterpret_cast<CheckListNotify*>(lParam);
            if (n->hdr.idFrom == kListId && n->hdr.code == CLBN_GETCHECKBITMAP) n->bitmap = checks;
        }
        // Recorded before the base class handles it. Entries pile up until a test clears them.
        if (message == WM_COMMAND) commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

struct GridControls {
    Host host;
    WCheckListBox list;
    WCheckTree tree;
    WGridPicker picker;
    ColourDrop drop;
    ColourMru mru;
    HIMAGELIST images = nullptr;
    // In insertion order, each group followed by its three entries: group g (from 0) is at 4 * g,
    // so 0, 4 and 8 are groups and 5 is "Entry 2.1".
    std::vector<HTREEITEM> treeItems;

    // Stops with false at the first window that cannot be created; what was made before stays for
    // Destroy to release.
    bool Make() {
        if (!host.CreateEx(0, nullptr, "Grids", WS_POPUP | WS_VISIBLE, 50, 50, 400, 260, nullptr, nullptr))
            return false;
        host.checks = CheckPictures(2, true);

        CheckListColumn left[1], right[1];
        left[0].id = 1;
        left[0].width = 18;
        // Must match the stacked picture from CheckPictures(2, true): one box wide, two boxes
        // high.
        left[0].bitmap.bmWidth = 13;
        left[0].bitmap.bmHeight = 26;
        right[0].id = 2;
        right[0].width = 18;
        right[0].radio = 1;
        right[0].bitmap = left[0].bitmap;
        list.SetColumns(left, 1, right, 1);
        list.SetRowHeight(18);
        if (!list.Create(0, CRect(10, 10, 190, 130), &host, kListId)) return false;
        for (int i = 0; i < kItems; ++i) {
            std::string label = "Item " + std::to_string(i + 1);
            list.SendMessage(CLB_ADDITEM, 0, reinterpret_cast<LPARAM>(label.c_str()));
        }
        // Checks indexes 0, 3, 6 and 9 in the column with id 1, the left one; the right column is
        // left as it is.
        for (int i = 0; i < kItems; i += 3)
            list.SendMessage(CLB_TOGGLECHECK, MAKEWPARAM(1, i));

        if (!tree.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES |
                             TVS_LINESATROOT,
                         CRect(200, 10, 390, 130), &host, kTreeId))
            return false;
        images = ImageList_Create(16, 16, ILC_COLOR24, 7, 0);
        HBITMAP states = CheckPictures(7, false);
        // The image list copies the pixels, so the strip can be deleted straight away.
        ImageList_Add(images, states, nullptr);
        DeleteObject(states);
        tree.SendMessage(TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(images));
        for (int g = 0; g < 3; ++g) {
            HTREEITEM group = AddTreeItem(("Group " + std::to_string(g + 1)).c_str(), TVI_ROOT);
            for (int c = 0; c < 3; ++c)
                AddTreeItem(("Entry " + std::to_string(g + 1) + "." + std::to_string(c + 1)).c_str(), group);
            // Comes after the entries are added, because a tree item without children cannot be
            // expanded.
            tree.Expand(group, TVE_EXPAND);
        }
        tree.SetCheckState(treeItems[1], kCheckTreeChecked); // group 1 mixed
        tree.SetCheckState(treeItems[8], kCheckTreeChecked); // group 3 checked

        if (!picker.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 140, 190, 250), &host, kPickerId))
            return false;
        GridLayout layout;
        layout.draw = DrawColourCell;
        layout.cellSize = 20;
        layout.flags = kGrid3d | kGridNone;
        layout.count = kItems;
        // Ten places for twelve items and the none cell, so the picker has to scroll.
        layout.columns = 5;
        layout.rows = 2;
        picker.SetLayout(layout);

        GridLayout dropLayout;
        dropLayout.cellSize = 16;
        dropLayout.count = kItems;
        // Twelve items in four columns make three rows; Right and then Down from cell 0 lands on
        // 5.
        dropLayout.columns = 4;
        // Gives the popup the extra button that the keyboard test reaches with Tab.
        dropLayout.flags = kGridButton;
        if (!drop.Create("", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(200, 140, 330, 164), &host,
                         kDropId))
            return false;
        drop.SetLayout(dropLayout);
        drop.SetGridFlags(kGrid3d);
        drop.SetMaxPopupRows(3);
        // kDropNone puts an empty value between real ones.
        const int recent[4] = {2, 5, kDropNone, 11};
        drop.SetRecentValues(recent, 4);

        // The same twelve cells for the second control, now without the extra button.
        dropLayout.flags = 0;
        mru.SetLayout(dropLayout);
        mru.SetGridFlags(kGridFlat);
        if (!mru.Create("", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(200, 180, 320, 204), &host, kMruId))
            return false;
        // The width goes from 120 to 130, so this is a real size change; SWP_NOMOVE makes the zero
        // position ignored.
        mru.SetWindowPos(nullptr, 0, 0, 130, 24, SWP_NOMOVE | SWP_NOZORDER); // it sizes itself while visible
        return true;
    }

    HTREEITEM AddTreeItem(const char* text, HTREEITEM parent) {
        HTREEITEM item = tree.InsertItem(text, parent);
        // State image 1 is the unchecked box; with image 0 the item would show no box at all.
        tree.SetItemState(item, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
        treeItems.push_back(item);
        return item;
    }

    // Popups close first, then the host takes its children down with it, and only then are the
    // images they draw with freed. The handles are cleared so that a second call does not free
    // them twice.
    void Destroy() {
        WDropDnGrid* open[] = {&drop, &mru};
        for (WDropDnGrid* d : open)
            d->ClosePopup();
        if (host.m_hWnd) host.DestroyWindow();
        if (images) ImageList_Destroy(images);
        images = nullptr;
        if (host.checks) DeleteObject(host.checks);
        host.checks = nullptr;
    }
};

} // namespace grid_controls
