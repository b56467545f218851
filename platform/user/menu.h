// Menu records shared by the menu API, the menu bar and the menu loop.
#pragma once

#include "wnd.h"

#include <string>
#include <vector>

namespace standin::user {

struct MenuItem {
    UINT flags = 0; // MF_ type and state bits, as GetMenuState reports them (MF_POPUP for pop-ups)
    UINT id = 0;
    HMENU sub = nullptr;
    std::string text; // cp1252; '&' marks the mnemonic, '\t' starts the shortcut text
    HBITMAP bitmap = nullptr;
    HBITMAP checked = nullptr, unchecked = nullptr;
    ULONG_PTR data = 0;
    RECT rect{}; // layout: bar items in window coordinates, pop-up items in the pop-up's client

    bool Separator() const { return (flags & MF_SEPARATOR) != 0; }
    bool Disabled() const { return (flags & (MF_GRAYED | MF_DISABLED)) != 0; }
};

struct Menu : Object {
    bool popup = false;
    std::vector<MenuItem> items;
    UINT defaultItem = 0xFFFFFFFF;
    bool system = false;
};

Menu* MenuFrom(HMENU h);
// An item by command (searching pop-ups too) or by position; `owner` is the menu holding it.
MenuItem* FindItem(HMENU menu, UINT item, UINT flags, HMENU* owner = nullptr, int* position = nullptr);
// Lays the bar out for a window (rows of SM_CYMENU); returns the bar's height.
int LayoutMenuBar(Window* w);
// The pop-up's size, laying out its items.
SIZE LayoutPopup(Menu* m);
void DrawPopupItems(HDC dc, Menu* m, int selected);
void DrawBarItems(Window* w, HDC windowDC, int selected, bool pressed);
// The item's text without the shortcut, and the shortcut text.
std::string ItemLabel(const MenuItem& item, std::string* shortcut = nullptr);
// The first item whose mnemonic is `ch` (lower case), or -1.
int FindMnemonic(Menu* m, char ch);
// Highlighted bar item of a window while its menu loop runs (-1: none).
int& BarSelection(Window* w);

// A menu from the bytes of a menu template (standard or extended); null for a damaged one.
HMENU LoadMenuTemplate(const BYTE* data, size_t size);

} // namespace standin::user
