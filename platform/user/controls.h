// What the standard control classes share: telling the parent, the parent's colours, owner-drawn
// item records, the scroll-bar geometry and tracking, and the class registrations.
#pragma once

#include "wnd.h"

#include "detail/user_classes.h"

#include <functional>

namespace standin::user {

// A control's own record, made on first use.
template <class T> T* ControlRecord(HWND h) {
    Window* w = Get(h);
    if (!w) return nullptr;
    if (!w->control) w->control = std::make_unique<T>();
    return static_cast<T*>(w->control.get());
}

// WM_COMMAND (id, code) to the control's parent.
void NotifyParent(HWND control, WORD code);
// The brush (and text colours set on `dc`) that the parent gives for a WM_CTLCOLORxxx message;
// DefWindowProc's when the parent gives none.
HBRUSH ControlBrush(HWND control, HDC dc, UINT ctlColorMsg);
// The font a control draws with: its own, else the system font.
HFONT ControlFont(HFONT own);
// Height of a line of text in `font` (the tmHeight of the font).
int FontHeight(HFONT font);
// Whether `ch` (cp1252) is part of a word for double-click and Ctrl+arrow.
bool IsWordChar(char ch);

// Where owner-draw requests of a list go: the list box itself, or the combo box that owns it.
struct ItemOwner {
    HWND parent = nullptr; // receives WM_DRAWITEM, WM_MEASUREITEM, WM_COMPAREITEM, WM_DELETEITEM
    UINT ctlType = ODT_LISTBOX;
    UINT ctlId = 0;
    HWND ctl = nullptr;
};

// --- scroll-bar geometry and tracking, for window scroll bars and SCROLLBAR controls ---------
enum ScrollPart {
    kScrollNone,
    kScrollArrowUp,
    kScrollPageUp,
    kScrollThumb,
    kScrollPageDown,
    kScrollArrowDown
};
struct ScrollLayout {
    RECT bar{}, up{}, down{}, thumb{};
    int track0 = 0, track1 = 0; // along the bar
    bool hasThumb = false;
};
// Positions a thumb can take: max - min - (page - 1), 0 when the bar cannot scroll.
int ScrollRange(const ScrollBarState& s);
int ClampScrollPos(const ScrollBarState& s, int pos);
// SetScrollInfo's and GetScrollInfo's work on a bar's state.
void ApplyScrollInfo(ScrollBarState& s, const SCROLLINFO& si);
void ReadScrollInfo(const ScrollBarState& s, SCROLLINFO& si);
ScrollLayout LayoutScrollBar(const RECT& bar, const ScrollBarState& s, bool vertical);
ScrollPart ScrollPartAt(const ScrollLayout& l, bool vertical, POINT pt);
// Draws a bar laid out in `dc`'s coordinates (`offset` is subtracted from the layout's), with
// the part held down by the mouse drawn pressed.
void DrawScrollBar(HDC dc, const ScrollLayout& l, const ScrollBarState& s, bool vertical, POINT offset,
                   ScrollPart pressed);
// The timer id that repeats arrows and pages while the mouse button is held.
constexpr UINT_PTR kScrollRepeatTimer = 0xFFFE;
// Follows the mouse from a button press on a bar until the button is released: arrows and page
// areas repeat on the timer of `timerWnd`, the thumb sends SB_THUMBTRACK. `layout` gives the
// bar's current layout in the coordinates of the points (screen). Messages go to `target` as
// `msg` with `lParam`.
struct ScrollTracking {
    HWND timerWnd = nullptr;
    HWND target = nullptr;
    UINT msg = WM_VSCROLL;
    LPARAM lParam = 0;
    bool vertical = true;
    std::function<ScrollLayout()> layout;
    std::function<ScrollBarState*()> state;  // null once the bar has gone
    std::function<void(ScrollPart)> pressed; // the part held down, kScrollNone when released
};
void TrackScroll(const ScrollTracking& t, POINT start);

// --- registrations ----------------------------------------------------------------------------
void RegisterButtonClass();
void RegisterStaticClass();
void RegisterListBoxClasses(); // "ListBox" and the combo box's "ComboLBox"
void RegisterComboBoxClass();
void RegisterEditClass();
void RegisterScrollBarClass();
void RegisterMdiClientClass(); // mdi.cpp

// Private notifications from a combo box's list to its combo box (WM_COMMAND codes that no
// list box sends to a parent).
constexpr WORD kLbnComboPick = 0x7F01;   // the mouse button went up over an item
constexpr WORD kLbnComboCancel = 0x7F02; // the mouse button went up outside the list

// The list box procedure, for the combo box's list.
LRESULT CALLBACK ListBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace standin::user
