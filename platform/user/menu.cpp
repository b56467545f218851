// Menus: menu objects and their API (creating, loading from MENU and MENUEX templates, changing
// items by command or by position, states), the system menu, the menu bar's layout and drawing.
#include "detail/raise.h"
#include "menu.h"

#include "detail/resources.h"
#include "tmpltext.h"
#include "win32/standin.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace standin::user {
namespace {

// Deeper nesting than any menu has marks a damaged template.
constexpr int kMaxMenuDepth = 16;
// Bits of an extended template item's last word.
constexpr WORD kExItemPopup = 0x01;
// Checked after the item has been inserted, so the item carrying this bit still becomes part of
// the menu.
constexpr WORD kExItemLast = 0x80;

// The map is allocated on first use and not freed, so no destructor runs for it at exit.
// BarSelection adds entries and DestroyWindowMenus removes them.
std::map<HWND, int>& BarSelections() {
    static auto* m = new std::map<HWND, int>;
    return *m;
}

// Keeps the bits that describe an item and drops those that describe the call. MF_BYPOSITION, for
// one, is masked out, so InsertMenuA can hand the same flags word to the lookup and to MakeItem.
UINT TypeStateFlags(UINT flags) {
    return flags &
           (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_BITMAP | MF_OWNERDRAW | MF_POPUP | MF_MENUBARBREAK |
            MF_MENUBREAK | MF_HILITE | MF_SEPARATOR | MF_DEFAULT | MF_HELP | MFT_RADIOCHECK);
}

// Builds an item from the classic flags, id and text triple shared by AppendMenuA, InsertMenuA and
// ModifyMenuA. For MF_POPUP the second argument is a submenu handle. Its low 32 bits also go into
// id, which is what lets FindItem find a pop-up by its handle.
MenuItem MakeItem(UINT flags, UINT_PTR idOrSub, LPCSTR text) {
    MenuItem it;
    it.flags = TypeStateFlags(flags);
    if (flags & MF_POPUP) {
        it.sub = reinterpret_cast<HMENU>(idOrSub);
        it.id = static_cast<UINT>(idOrSub);
    } else {
        it.id = static_cast<UINT>(idOrSub);
    }
    // The text argument has three meanings: a bitmap handle under MF_BITMAP, a string for plain
    // items, or the program's own value under MF_OWNERDRAW. It must not be read as a string before
    // the flags are tested. A null string leaves the text empty.
    if (flags & MF_BITMAP)
        it.bitmap = reinterpret_cast<HBITMAP>(const_cast<char*>(text));
    else if (!(flags & (MF_SEPARATOR | MF_OWNERDRAW)) && text)
        it.text = text;
    else if (flags & MF_OWNERDRAW)
        it.data = reinterpret_cast<ULONG_PTR>(text);
    if (flags & MF_SEPARATOR) it.id = 0;
    return it;
}

// Items of a menu template up to the one marked last; false for a damaged template.
bool LoadItems(HMENU menu, support::ByteReader& in, int depth) {
    // The top level is depth 0, so depth 16 is still accepted and depth 17 fails. This bounds the
    // recursion whatever the template holds.
    if (depth > kMaxMenuDepth) return false;
    for (;;) {
        UINT flags = in.U16();
        // A pop-up item has no id word in this format. Reading one would take the first character
        // of its text.
        UINT id = (flags & MF_POPUP) ? 0 : in.U16();
        std::string text = ReadTemplateText(in);
        // One check covers the three reads above, so an item cut short by the end of the data is
        // not added.
        if (!in.ok()) return false;
        // MF_END has the same value as MF_HILITE, 0x80. It must be noted and cleared here, or the
        // last item of each menu would be stored as highlighted.
        bool end = flags & MF_END;
        flags &= ~MF_END;
        if (flags & MF_POPUP) {
            HMENU sub = CreatePopupMenu();
            // The submenu is filled before it is attached to its parent. If loading fails, the
            // parent doesn't know it yet, so it has to be destroyed here. The parent is left for
            // its own caller to destroy.
            if (!LoadItems(sub, in, depth + 1)) {
                DestroyMenu(sub);
                return false;
            }
            AppendMenuA(menu, flags, reinterpret_cast<UINT_PTR>(sub), text.c_str());
        } else if (!flags && !id && text.empty()) {
            // An item with no flags, no id and no text is how a template writes a separator.
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuA(menu, flags, id, text.c_str());
        }
        if (end) return true;
    }
}

// The same for an extended (version 1) template.
bool LoadItemsEx(HMENU menu, support::ByteReader& in, int depth) {
    if (depth > kMaxMenuDepth) return false;
    for (;;) {
        // Extended items start on a DWORD boundary, while the text before them can end on any
        // WORD. The same holds for the help id that follows a pop-up's text.
        AlignTemplate(in);
        UINT type = in.U32(), state = in.U32(), id = in.U32();
        WORD info = in.U16();
        std::string text = ReadTemplateText(in);
        if (!in.ok()) return false;
        MENUITEMINFOA mii{};
        mii.cbSize = sizeof mii;
        // MIIM_TYPE makes SetMenuItemInfoA take both the type bits and the string. The string
        // points into the local text, which lives until the insert below has copied it.
        mii.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID;
        mii.fType = type;
        mii.fState = state;
        mii.wID = id;
        mii.dwTypeData = text.data();
        if (info & kExItemPopup) {
            AlignTemplate(in);
            // The help id is stepped over and not kept, but it must be consumed because the
            // submenu's items begin right after it.
            in.Skip(4); // help id
            HMENU sub = CreatePopupMenu();
            if (!LoadItemsEx(sub, in, depth + 1)) {
                DestroyMenu(sub);
                return false;
            }
            mii.fMask |= MIIM_SUBMENU;
            mii.hSubMenu = sub;
        }
        // Position 0xFFFFFFFF means append, so items keep the template's order.
        InsertMenuItemA(menu, 0xFFFFFFFF, TRUE, &mii);
        if (info & kExItemLast) return true;
    }
}

// Destroys a menu with all menus below it. The submenu handles are copied out first, because the
// item list can't be used once its handle is destroyed. A handle that no longer names a menu is
// skipped.
void DestroyTree(HMENU h) {
    Menu* m = MenuFrom(h);
    if (!m) return;
    std::vector<HMENU> subs;
    for (MenuItem& it : m->items)
        if (it.sub) subs.push_back(it.sub);
    HandleDestroy(HandleValue(h));
    for (HMENU s : subs)
        DestroyTree(s);
}

// Puts an item before the one named by pos. By command, the named item may sit in a nested
// submenu, and the new item then goes into that submenu. If no item has the id, the new one is
// appended to hMenu itself.
bool Insert(HMENU hMenu, UINT pos, UINT flags, const MenuItem& item) {
    HMENU target = hMenu;
    int at = -1;
    if (flags & MF_BYPOSITION) {
        at = static_cast<int>(pos);
    } else if (!FindItem(hMenu, pos, MF_BYCOMMAND, &target, &at)) {
        at = -1;
        target = hMenu;
    }
    Menu* m = MenuFrom(target);
    if (!m) return false;
    // Positions outside the list become an append: with 3 items, position 7 turns into 3. Values
    // of 0x80000000 and up turn negative in the cast and end here too.
    if (at < 0 || at > static_cast<int>(m->items.size()) || pos == 0xFFFFFFFF)
        at = static_cast<int>(m->items.size());
    m->items.insert(m->items.begin() + at, item);
    return true;
}

// Bar items of bitmaps: a maximised MDI child's icon (its window in the item's data) and its
// buttons, or a bitmap of the program's.
int BarBitmapWidth(const MenuItem& it) {
    // The 6 extra pixels are 3 on each side of the icon, matching the offset DrawBarBitmap uses.
    // Change the two together; the same goes for the other cases below.
    if (it.bitmap == HBMMENU_SYSTEM) return GetSystemMetrics(SM_CXSMICON) + 6;
    if (it.bitmap == HBMMENU_MBAR_RESTORE || it.bitmap == HBMMENU_MBAR_MINIMIZE ||
        it.bitmap == HBMMENU_MBAR_CLOSE)
        return GetSystemMetrics(SM_CXMENUSIZE);
    BITMAP bm{};
    // A handle that GetObjectA can't describe still gets 16 pixels, so the layout goes on.
    // DrawBarBitmap draws nothing for it.
    if (!GetObjectA(it.bitmap, sizeof bm, &bm)) return 16;
    // 4 pixels of margin on each side, so a bitmap 20 wide takes 28.
    return bm.bmWidth + 8;
}

// Draws one bitmap item centred vertically in r. The cases mirror those of BarBitmapWidth, and the
// horizontal offsets rely on the widths it gave out.
void DrawBarBitmap(HDC dc, const MenuItem& it, RECT r, bool pressed) {
    int h = r.bottom - r.top;
    if (it.bitmap == HBMMENU_SYSTEM) {
        // The item's data holds the child's window handle as a 32-bit value. The window may not be
        // found, in which case a null icon is passed on.
        Window* child = Get(HandleFrom<HWND>(static_cast<uint32_t>(it.data)));
        HICON icon = child ? CaptionIcon(child) : nullptr;
        int size = GetSystemMetrics(SM_CXSMICON);
        DrawIconAt(dc, r.left + 3, r.top + (h - size) / 2, icon, size, size);
        return;
    }
    bool button = it.bitmap == HBMMENU_MBAR_CLOSE || it.bitmap == HBMMENU_MBAR_MINIMIZE ||
                  it.bitmap == HBMMENU_MBAR_RESTORE;
    if (button) {
        UINT kind = it.bitmap == HBMMENU_MBAR_CLOSE      ? DFCS_CAPTIONCLOSE // 0
                    : it.bitmap == HBMMENU_MBAR_MINIMIZE ? DFCS_CAPTIONMIN
                                                         : DFCS_CAPTIONRESTORE;
        // The button is 2 pixels narrower than its item and 4 lower than the row, but at least 4
        // high. For h = 18 it is 14 high and starts 2 below the top.
        int bw = GetSystemMetrics(SM_CXMENUSIZE) - 2, bh = std::max(4, h - 4);
        RECT b{r.left + 1, r.top + (h - bh) / 2, r.left + 1 + bw, r.top + (h - bh) / 2 + bh};
        DrawFrameControl(dc, &b, DFC_CAPTION, kind | (pressed ? DFCS_PUSHED : 0));
        return;
    }
    BITMAP bm{};
    if (!GetObjectA(it.bitmap, sizeof bm, &bm)) return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, it.bitmap);
    BitBlt(dc, r.left + 4, r.top + (h - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    // The bitmap must be selected out before the memory DC is deleted. The bitmap belongs to the
    // item and is not deleted here.
    SelectObject(mem, old);
    DeleteDC(mem);
}

} // namespace

Menu* MenuFrom(HMENU h) {
    return HandleGet<Menu>(h);
}

// Finds an item by position in this menu alone, or by id through the whole tree, depth first in
// item order. MF_BYCOMMAND is 0, so a missing MF_BYPOSITION means by id. Owner and position are
// optional and are written on success, naming the menu that really holds the item. The result
// points into that menu's vector, so inserting or erasing there makes it invalid.
MenuItem* FindItem(HMENU menu, UINT item, UINT flags, HMENU* owner, int* position) {
    Menu* m = MenuFrom(menu);
    if (!m) return nullptr;
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return nullptr;
        if (owner) *owner = menu;
        if (position) *position = static_cast<int>(item);
        return &m->items[item];
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        // Pop-ups are passed over in this loop, so within one menu a command wins over a pop-up
        // with the same id. Separators are left out because they normally carry id 0.
        if (!it.sub && it.id == item && !it.Separator()) {
            if (owner) *owner = menu;
            if (position) *position = static_cast<int>(i);
            return &it;
        }
        if (it.sub)
            if (MenuItem* found = FindItem(it.sub, item, flags, owner, position)) return found;
    }
    // A pop-up may be named by its handle too.
    for (size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].sub && m->items[i].id == item) {
            if (owner) *owner = menu;
            if (position) *position = static_cast<int>(i);
            return &m->items[i];
        }
    return nullptr;
}

// Splits the text at its first tab: "&Close\tAlt+F4" gives the label "&Close" and the shortcut
// "Alt+F4". The ampersand stays in the label. Without a tab the whole text is the label and the
// shortcut is set to empty.
std::string ItemLabel(const MenuItem& item, std::string* shortcut) {
    size_t tab = item.text.find('\t');
    if (shortcut) *shortcut = tab == std::string::npos ? std::string() : item.text.substr(tab + 1);
    return tab == std::string::npos ? item.text : item.text.substr(0, tab);
}

// Returns the index of the first item whose mnemonic is ch, or -1. The comparison is exact, so ch
// must be in the form StripPrefix reports. Items without a mnemonic leave mn at 0 and can't match.
int FindMnemonic(Menu* m, char ch) {
    if (!m) return -1;
    for (size_t i = 0; i < m->items.size(); ++i) {
        char mn = 0;
        StripPrefix(ItemLabel(m->items[i]), &mn);
        if (mn && mn == ch) return static_cast<int>(i);
    }
    return -1;
}

// Returns the slot for the window's selected bar item, created as -1, which matches no index. The
// reference survives insertions for other windows, as std::map nodes don't move, but ends when
// DestroyWindowMenus erases the entry.
int& BarSelection(Window* w) {
    auto& m = BarSelections();
    auto it = m.find(w->hwnd);
    if (it == m.end()) it = m.emplace(w->hwnd, -1).first;
    return it->second;
}

// Places the bar's items in rows, stores each rectangle in its item and returns the height of all
// rows. Coordinates are relative to the window's top left corner, not its client area. A window
// without a menu still gets the height of one row.
int LayoutMenuBar(Window* w) {
    Menu* m = MenuFrom(w->menu);
    int rowHeight = GetSystemMetrics(SM_CYMENU);
    if (!m) return rowHeight;
    Frame f = FrameOf(w->style, w->exStyle, false);
    int left = f.left, right = (w->rcWindow.right - w->rcWindow.left) - f.right;
    int top = f.top + f.caption;
    int x = left, y = top;
    HFONT font = UiFont(false);
    for (MenuItem& it : m->items) {
        int width = it.Separator()           ? 8
                    : (it.flags & MF_BITMAP) ? BarBitmapWidth(it)
                                             : TextExtent(font, StripPrefix(ItemLabel(it), nullptr)).cx + 16;
        // The x > left test keeps the first item of a row where it is, even if it is wider than
        // the bar or has a break flag; without it an empty row would appear. With right at 204, an
        // item 40 wide at x = 180 would end at 220 and so wraps.
        if (x > left && (x + width > right || (it.flags & MF_MENUBARBREAK) || (it.flags & MF_MENUBREAK))) {
            x = left;
            y += rowHeight;
        }
        // The rectangle stops one pixel short of the row, leaving a line free beneath the items.
        it.rect = RECT{x, y, x + width, y + rowHeight - 1};
        x += width;
    }
    // Items flagged MF_HELP go to the right edge of their row.
    for (size_t i = 0; i < m->items.size(); ++i) {
        if (!(m->items[i].flags & MF_HELP)) continue;
        // In a bar of one row with right at 300 and the last item ending at 220, the shift is 80.
        // The flagged item and those after it in the row move together, so their order and spacing
        // stay. A negative shift is raised to 0.
        int shift = right - m->items.back().rect.right;
        for (size_t j = i; j < m->items.size() && m->items[j].rect.top == m->items[i].rect.top; ++j)
            OffsetRect(&m->items[j].rect, std::max(0, shift), 0);
        break;
    }
    // y is the top of the last row, so one row is added: with rows of 19, three rows give 38 + 19
    // = 57.
    return y - top + rowHeight;
}

// Measuring also refreshes the items' rectangles, as it is a full layout.
int MenuBarHeight(Window* w) {
    return LayoutMenuBar(w);
}

// Lays the bar out again before painting, so the rectangles fit the current text and window size.
// Passing -1 as selected draws no item as selected; pressed matters for the selected item alone.
void DrawBarItems(Window* w, HDC dc, int selected, bool pressed) {
    Menu* m = MenuFrom(w->menu);
    Frame f = FrameOf(w->style, w->exStyle, false);
    int height = LayoutMenuBar(w);
    RECT bar{f.left, f.top + f.caption, (w->rcWindow.right - w->rcWindow.left) - f.right,
             f.top + f.caption + height};
    // The background is painted before the null test, so a window without a menu still gets its
    // strip filled.
    FillSolid(dc, bar, GetSysColor(COLOR_MENU));
    if (!m) return;
    HGDIOBJ oldFont = SelectObject(dc, UiFont(false));
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        RECT r = it.rect;
        if (static_cast<int>(i) == selected)
            DrawEdge(dc, &r, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        COLORREF text = GetSysColor(it.Disabled() ? COLOR_GRAYTEXT : COLOR_MENUTEXT);
        // Moved after the edge is drawn, so the frame stays put while the content shifts by one
        // pixel and looks pushed in.
        if (static_cast<int>(i) == selected && pressed) OffsetRect(&r, 1, 1);
        if (it.flags & MF_BITMAP)
            DrawBarBitmap(dc, it, r, static_cast<int>(i) == selected && pressed);
        else
            DrawControlText(dc, ItemLabel(it), r, kTextCenter | kTextVCenter | kTextSingleLine, text);
    }
    SelectObject(dc, oldFont);
}

void DrawMenuBarNow(Window* w, HDC dc) {
    DrawBarItems(w, dc, BarSelection(w), true);
}

// Works in two passes, since the column width depends on the widest label and the widest shortcut
// of the whole menu. The rectangles start at 0,0 in the pop-up, and the returned size covers all
// columns.
SIZE LayoutPopup(Menu* m) {
    HFONT font = UiFont(false);
    int itemHeight = GetSystemMetrics(SM_CYMENU) - 2;
    int labelWidth = 0, shortcutWidth = 0;
    for (MenuItem& it : m->items) {
        std::string shortcut;
        std::string label = StripPrefix(ItemLabel(it, &shortcut), nullptr);
        labelWidth = std::max<int>(labelWidth, TextExtent(font, label).cx);
        if (!shortcut.empty()) shortcutWidth = std::max<int>(shortcutWidth, TextExtent(font, shortcut).cx);
    }
    // 18 pixels on each side leave room for the check mark and the submenu arrow. A label of 60
    // and a shortcut of 40 give 18 + 60 + 16 + 40 + 18 = 152; with no shortcuts the 16 gap goes
    // too.
    int width = 18 + labelWidth + (shortcutWidth ? 16 + shortcutWidth : 0) + 18;
    int x = 0, y = 0, columnWidth = width, tallest = 0;
    for (MenuItem& it : m->items) {
        // A break starts a new column, but y > 0 stops one on the first item from leaving an empty
        // column in front.
        if ((it.flags & (MF_MENUBREAK | MF_MENUBARBREAK)) && y > 0) {
            x += columnWidth;
            tallest = std::max(tallest, y);
            y = 0;
        }
        int h = it.Separator() ? 8 : itemHeight;
        it.rect = RECT{x, y, x + columnWidth, y + h};
        y += h;
    }
    // The last column ends without a break, so its height has to be counted here.
    tallest = std::max(tallest, y);
    return SIZE{x + columnWidth, tallest};
}

// Paints from the rectangles stored in the items, so LayoutPopup must have run since the menu last
// changed.
void DrawPopupItems(HDC dc, Menu* m, int selected) {
    HGDIOBJ oldFont = SelectObject(dc, UiFont(false));
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        RECT r = it.rect;
        if (it.Separator()) {
            int mid = (r.top + r.bottom) / 2 - 1;
            RECT line{r.left + 1, mid, r.right - 1, mid + 2};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
            continue;
        }
        bool sel = static_cast<int>(i) == selected;
        FillSolid(dc, r, GetSysColor(sel ? COLOR_HIGHLIGHT : COLOR_MENU));
        // Disabled is tested first, so a selected disabled item gets the highlight background but
        // keeps grey text.
        COLORREF text = GetSysColor(it.Disabled() ? COLOR_GRAYTEXT
                                    : sel         ? COLOR_HIGHLIGHTTEXT
                                                  : COLOR_MENUTEXT);
        SetTextColor(dc, text);
        if (it.flags & MF_CHECKED) {
            RECT mark{r.left, r.top, r.left + 18, r.bottom};
            DrawFrameControl(dc, &mark, DFC_MENU,
                             (it.flags & MFT_RADIOCHECK) ? DFCS_MENUBULLET : DFCS_MENUCHECK);
        }
        if (it.sub) {
            RECT arrow{r.right - 16, r.top, r.right, r.bottom};
            DrawFrameControl(dc, &arrow, DFC_MENU, DFCS_MENUARROW);
        }
        std::string shortcut;
        std::string label = ItemLabel(it, &shortcut);
        // Label and shortcut share one rectangle, aligned left and right. The width from
        // LayoutPopup keeps them from meeting.
        RECT lr{r.left + 18, r.top, r.right - 18, r.bottom};
        DrawControlText(dc, label, lr, kTextLeft | kTextVCenter | kTextSingleLine, text);
        if (!shortcut.empty())
            DrawControlText(dc, shortcut, lr, kTextRight | kTextVCenter | kTextSingleLine, text);
    }
    SelectObject(dc, oldFont);
}

// Frees the menus a window owns and its selection entry. A child window has no menu bar, and its
// menu field holds the child id instead, so that value must not go to DestroyTree. Both fields are
// cleared so that no stale handle remains.
void DestroyWindowMenus(Window* w) {
    if (!w->IsChild() && w->menu) DestroyTree(w->menu);
    w->menu = nullptr;
    if (w->sysMenu) DestroyTree(w->sysMenu);
    w->sysMenu = nullptr;
    BarSelections().erase(w->hwnd);
}

// Builds the system menu on first request and keeps it in the window. Later calls return the same
// menu, with any changes the program made to it.
HMENU SystemMenuOf(Window* w) {
    if (w->sysMenu) return w->sysMenu;
    HMENU m = CreatePopupMenu();
    Menu* menu = MenuFrom(m);
    menu->system = true;
    AppendMenuA(m, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenuA(m, MF_STRING, SC_MOVE, "&Move");
    AppendMenuA(m, MF_STRING, SC_SIZE, "&Size");
    AppendMenuA(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenuA(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(m, MF_STRING | MF_DEFAULT, SC_CLOSE, "&Close\tAlt+F4");
    w->sysMenu = m;
    return m;
}

HMENU LoadMenuTemplate(const BYTE* data, size_t size) {
    support::ByteReader in(data, size);
    // The header is a version and the number of bytes between it and the first item. Version 1
    // selects the extended format; other values are read as the classic one.
    WORD version = in.U16(), offset = in.U16();
    if (!in.ok() || !in.Skip(offset)) return nullptr;
    HMENU menu = CreateMenu();
    bool ok = version == 1 ? LoadItemsEx(menu, in, 0) : LoadItems(menu, in, 0);
    if (!ok) {
        // Items loaded before the error are already attached, so destroying the top menu frees
        // their submenus as well.
        DestroyMenu(menu);
        return nullptr;
    }
    return menu;
}

} // namespace standin::user

using namespace standin;
using namespace standin::user;

HMENU CreateMenu() {
    return HandleNew<HMENU>(std::make_unique<Menu>());
}

HMENU CreatePopupMenu() {
    auto m = std::make_unique<Menu>();
    m->popup = true;
    return HandleNew<HMENU>(std::move(m));
}

// Submenus go along with the menu. To keep one, detach it with RemoveMenu first.
BOOL DestroyMenu(HMENU hMenu) {
    if (!MenuFrom(hMenu)) return FALSE;
    DestroyTree(hMenu);
    return TRUE;
}

BOOL IsMenu(HMENU hMenu) {
    return MenuFrom(hMenu) != nullptr;
}

HMENU LoadMenuIndirectA(const void* lpMenuTemplate) {
    if (!lpMenuTemplate) return nullptr;
    // Without a size, a template is trusted to be well formed up to 64 KB.
    return LoadMenuTemplate(static_cast<const BYTE*>(lpMenuTemplate), 0x10000);
}

HMENU LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName) {
    const BYTE* data;
    DWORD size;
    // A size below 4 can't hold the header's two words.
    if (!ResourceBytes(hInstance, RT_MENU, lpMenuName, &data, &size) || size < 4)
        return Fail(ERROR_RESOURCE_NAME_NOT_FOUND);
    return LoadMenuTemplate(data, size);
}

// Adds to this very menu without a lookup, so position flags have no effect. A submenu attached
// here is later destroyed with its parent.
BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
    Menu* m = MenuFrom(hMenu);
    if (!m) return FALSE;
    m->items.push_back(MakeItem(uFlags, uIDNewItem, lpNewItem));
    return TRUE;
}

BOOL InsertMenuA(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
    return Insert(hMenu, uPosition, uFlags, MakeItem(uFlags, uIDNewItem, lpNewItem));
}

// Replaces the whole item, keeping just its check mark bitmaps. The old submenu is destroyed after
// the replacement, unless the new item uses the same handle, which would otherwise be left dead.
BOOL ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
    MenuItem* it = FindItem(hMnu, uPosition, uFlags);
    if (!it) return FALSE;
    HMENU oldSub = it->sub;
    MenuItem fresh = MakeItem(uFlags, uIDNewItem, lpNewItem);
    fresh.checked = it->checked;
    fresh.unchecked = it->unchecked;
    *it = fresh;
    if (oldSub && oldSub != fresh.sub) DestroyMenu(oldSub);
    return TRUE;
}

BOOL InsertMenuItemA(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOA lpmi) {
    // Tested before anything is inserted, so a null lpmi doesn't leave a blank item behind.
    if (!lpmi || !MenuFrom(hmenu)) return FALSE;
    MenuItem it;
    // Inserts a blank item and then lets SetMenuItemInfoA fill it, so the meaning of the fMask
    // bits is coded once. The code below has to work out where Insert put the blank.
    if (!Insert(hmenu, item, fByPosition ? MF_BYPOSITION : MF_BYCOMMAND, it)) return FALSE;
    // Find what we inserted and fill it.
    Menu* m = MenuFrom(hmenu);
    int pos = -1;
    HMENU owner = hmenu;
    if (fByPosition) {
        // The list has already grown by one here. Inserting at 7 into 3 items gives size 4, and 7
        // >= 3 selects index 3, the last; inserting at 1 gives index 1.
        pos = item >= m->items.size() - 1 || item == 0xFFFFFFFF ? static_cast<int>(m->items.size()) - 1
                                                                : static_cast<int>(item);
    } else if (!FindItem(hmenu, item, MF_BYCOMMAND, &owner, &pos)) {
        pos = static_cast<int>(m->items.size()) - 1;
    } else {
        --pos; // the new item sits before the one named
    }
    return SetMenuItemInfoA(owner, static_cast<UINT>(pos), TRUE, lpmi);
}

// Changes the fields named in fMask and leaves the rest. Type and state share one flags word, so
// each group is masked out and replaced without touching the other.
BOOL SetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOA lpmi) {
    MenuItem* it = FindItem(hmenu, item, fByPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!it || !lpmi) return FALSE;
    UINT mask = lpmi->fMask;
    if (mask & (MIIM_TYPE | MIIM_FTYPE)) {
        it->flags = (it->flags & ~(MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR | MF_MENUBREAK | MF_MENUBARBREAK |
                                   MFT_RADIOCHECK | MF_HELP)) |
                    (lpmi->fType & (MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR | MF_MENUBREAK | MF_MENUBARBREAK |
                                    MFT_RADIOCHECK | MF_HELP));
        // MIIM_TYPE uses dwTypeData as a string for text items alone; for other types it is not
        // one and must not be copied. MIIM_FTYPE by itself leaves the text as it was.
        if ((mask & MIIM_TYPE) && !(lpmi->fType & (MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR)))
            it->text = lpmi->dwTypeData ? lpmi->dwTypeData : "";
    }
    if ((mask & MIIM_STRING) && lpmi->dwTypeData) it->text = lpmi->dwTypeData;
    if (mask & MIIM_STATE)
        it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT)) |
                    (lpmi->fState & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT));
    if (mask & MIIM_ID) it->id = lpmi->wID;
    if (mask & MIIM_SUBMENU) {
        it->sub = lpmi->hSubMenu;
        // MF_POPUP is kept in step with sub, set for a submenu and cleared for null.
        it->flags = lpmi->hSubMenu ? (it->flags | MF_POPUP) : (it->flags & ~MF_POPUP);
    }
    if (mask & MIIM_CHECKMARKS) {
        it->checked = lpmi->hbmpChecked;
        it->unchecked = lpmi->hbmpUnchecked;
    }
    if (mask & MIIM_DATA) it->data = lpmi->dwItemData;
    if (mask & MIIM_BITMAP) it->bitmap = lpmi->hbmpItem;
    // Comes last, when type and id are settled. A separator ends up with id 0 unless this same
    // call supplies one.
    if (it->Separator()) it->id = mask & MIIM_ID ? lpmi->wID : 0;
    return TRUE;
}

BOOL GetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOA lpmii) {
    MenuItem* it = FindItem(hmenu, item, fByPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!it || !lpmii) return FALSE;
    UINT mask = lpmii->fMask;
    if (mask & (MIIM_TYPE | MIIM_FTYPE))
        lpmii->fType = it->flags & (MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR | MF_MENUBREAK | MF_MENUBARBREAK |
                                    MFT_RADIOCHECK | MF_HELP);
    // MFS_GRAYED is 3, so it covers both MF_GRAYED and MF_DISABLED.
    if (mask & MIIM_STATE) lpmii->fState = it->flags & (MFS_GRAYED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    if (mask & MIIM_ID) lpmii->wID = it->id;
    if (mask & MIIM_SUBMENU) lpmii->hSubMenu = it->sub;
    if (mask & MIIM_CHECKMARKS) {
        lpmii->hbmpChecked = it->checked;
        lpmii->hbmpUnchecked = it->unchecked;
    }
    if (mask & MIIM_DATA) lpmii->dwItemData = it->data;
    if (mask & MIIM_BITMAP) lpmii->hbmpItem = it->bitmap;
    if (mask & (MIIM_TYPE | MIIM_STRING)) {
        // On input cch is the buffer size with the terminator; on return it is the full text
        // length without it. For "Open" and cch 3, "Op" is copied and cch becomes 4. A null buffer
        // just asks for the length, and the caller then needs one character more.
        UINT n = static_cast<UINT>(it->text.size());
        if (lpmii->dwTypeData && lpmii->cch > 0) {
            UINT c = std::min(n, lpmii->cch - 1);
            std::memcpy(lpmii->dwTypeData, it->text.data(), c);
            lpmii->dwTypeData[c] = 0;
        }
        lpmii->cch = n;
    }
    return TRUE;
}

namespace {
// Shared by DeleteMenu and RemoveMenu, which differ in whether the submenu is destroyed. By
// command, the item may be found in a nested menu, so the erase is done on owner, not hMenu. The
// submenu handle is read first because the erase discards the item.
BOOL Remove(HMENU hMenu, UINT uPosition, UINT uFlags, bool destroy) {
    HMENU owner = nullptr;
    int pos = -1;
    if (!FindItem(hMenu, uPosition, uFlags, &owner, &pos)) return FALSE;
    Menu* m = MenuFrom(owner);
    HMENU sub = m->items[static_cast<size_t>(pos)].sub;
    m->items.erase(m->items.begin() + pos);
    if (destroy && sub) DestroyMenu(sub);
    return TRUE;
}
} // namespace

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    return Remove(hMenu, uPosition, uFlags, true);
}
BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    return Remove(hMenu, uPosition, uFlags, false);
}

// uCheck carries both the lookup mode and the new state. Returns the previous MF_CHECKED bit, or
// 0xFFFFFFFF if there is no such item, so 0 means it was unchecked.
DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
    MenuItem* it = FindItem(hMenu, uIDCheckItem, uCheck);
    if (!it) return 0xFFFFFFFF;
    DWORD old = it->flags & MF_CHECKED;
    it->flags = (uCheck & MF_CHECKED) ? (it->flags | MF_CHECKED) : (it->flags & ~MF_CHECKED);
    return old;
}

// Checks one item of a range and unchecks the others. The result is TRUE if the item to check was
// found in the range. MFT_RADIOCHECK stays on unchecked items, where it doesn't show, as
// DrawPopupItems looks at it for checked ones alone.
BOOL CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags) {
    Menu* m = MenuFrom(hmenu);
    if (!m) return FALSE;
    bool found = false;
    if (flags & MF_BYPOSITION) {
        if (last >= m->items.size() || first > last) return FALSE;
        for (UINT i = first; i <= last; ++i) {
            MenuItem& it = m->items[i];
            bool on = i == check;
            it.flags = on ? (it.flags | MF_CHECKED | MFT_RADIOCHECK) : (it.flags & ~MF_CHECKED);
            found |= on;
        }
        return found;
    }
    for (UINT id = first; id <= last; ++id) {
        MenuItem* it = FindItem(hmenu, id, MF_BYCOMMAND);
        if (!it) continue;
        bool on = id == check;
        it->flags = on ? (it->flags | MF_CHECKED | MFT_RADIOCHECK) : (it->flags & ~MF_CHECKED);
        found |= on;
        if (id == 0xFFFFFFFF) break;
    }
    return found;
}

// Returns the previous grey and disabled bits, or -1 if the item isn't found. MF_ENABLED is 0, so
// passing it clears both bits: a greyed item then returns 1 and becomes enabled.
BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
    MenuItem* it = FindItem(hMenu, uIDEnableItem, uEnable);
    if (!it) return -1;
    UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(old);
}

// The result tells whether the item was found; a window that DrawMenuBar declines to paint still
// gives TRUE.
BOOL HiliteMenuItem(HWND hWnd, HMENU hMenu, UINT uIDHiliteItem, UINT uHilite) {
    MenuItem* it = FindItem(hMenu, uIDHiliteItem, uHilite);
    if (!it) return FALSE;
    it->flags = (uHilite & MF_HILITE) ? (it->flags | MF_HILITE) : (it->flags & ~MF_HILITE);
    DrawMenuBar(hWnd);
    return TRUE;
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
    MenuItem* it = FindItem(hMenu, uId, uFlags);
    if (!it) return 0xFFFFFFFF;
    if (it->sub) {
        Menu* sub = MenuFrom(it->sub);
        UINT count = sub ? static_cast<UINT>(sub->items.size()) : 0;
        // For a pop-up the item count goes above the low byte of flags: 5 items and MF_POPUP alone
        // give 0x0510.
        return (count << 8) | (it->flags & 0xFF);
    }
    return it->flags & ~MF_POPUP;
}

// Copies the raw text, with ampersand and tab included. A null buffer returns the full length;
// otherwise the count copied is returned, so "Open" with cchMax 3 gives "Op" and 2.
int GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags) {
    MenuItem* it = FindItem(hMenu, uIDItem, flags);
    if (!it) {
        if (lpString && cchMax > 0) lpString[0] = 0;
        return 0;
    }
    int n = static_cast<int>(it->text.size());
    if (!lpString) return n;
    if (cchMax <= 0) return 0;
    int c = std::min(n, cchMax - 1);
    std::memcpy(lpString, it->text.data(), static_cast<size_t>(c));
    lpString[c] = 0;
    return c;
}

int GetMenuItemCount(HMENU hMenu) {
    Menu* m = MenuFrom(hMenu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos) {
    Menu* m = MenuFrom(hMenu);
    if (!m || nPos < 0 || nPos >= static_cast<int>(m->items.size())) return 0xFFFFFFFF;
    const MenuItem& it = m->items[static_cast<size_t>(nPos)];
    // A pop-up reports 0xFFFFFFFF like a bad position, although its id field holds the low part of
    // the handle. GetSubMenu tells the two apart.
    return it.sub ? 0xFFFFFFFF : it.id;
}

HMENU GetSubMenu(HMENU hMenu, int nPos) {
    Menu* m = MenuFrom(hMenu);
    if (!m || nPos < 0 || nPos >= static_cast<int>(m->items.size())) return nullptr;
    return m->items[static_cast<size_t>(nPos)].sub;
}

BOOL SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos) {
    Menu* m = MenuFrom(hMenu);
    if (!m) return FALSE;
    // The old default is cleared first so that this menu doesn't end up with two. Passing
    // 0xFFFFFFFF stops after that and leaves no default.
    for (MenuItem& it : m->items)
        it.flags &= ~MF_DEFAULT;
    if (uItem == 0xFFFFFFFF) return TRUE;
    MenuItem* it = FindItem(hMenu, uItem, fByPos ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!it) return FALSE;
    it->flags |= MF_DEFAULT;
    return TRUE;
}

UINT GetMenuDefaultItem(HMENU hMenu, UINT fByPos, UINT) {
    Menu* m = MenuFrom(hMenu);
    if (!m) return 0xFFFFFFFF;
    for (size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].flags & MF_DEFAULT) return fByPos ? static_cast<UINT>(i) : m->items[i].id;
    return 0xFFFFFFFF;
}

BOOL GetMenuItemRect(HWND hWnd, HMENU hMenu, UINT uItem, LPRECT lprcItem) {
    Window* w = Get(hWnd);
    Menu* m = MenuFrom(hMenu);
    if (!m || !lprcItem || uItem >= m->items.size()) return FALSE;
    if (w && w->menu == hMenu) {
        // The stored rectangles may predate a change of text or window size, so they are worked
        // out anew. They are relative to the window, and adding its origin turns them into screen
        // coordinates.
        LayoutMenuBar(w);
        *lprcItem = m->items[uItem].rect;
        OffsetRect(lprcItem, w->rcWindow.left, w->rcWindow.top);
        return TRUE;
    }
    LayoutPopup(m);
    *lprcItem = m->items[uItem].rect;
    return TRUE;
}

BOOL SetMenuItemBitmaps(HMENU hMenu, UINT uPosition, UINT uFlags, HBITMAP hBitmapUnchecked,
                        HBITMAP hBitmapChecked) {
    MenuItem* it = FindItem(hMenu, uPosition, uFlags);
    if (!it) return FALSE;
    it->checked = hBitmapChecked;
    it->unchecked = hBitmapUnchecked;
    return TRUE;
}

LONG GetMenuCheckMarkDimensions() {
    return MAKELONG(GetSystemMetrics(SM_CXMENUCHECK), GetSystemMetrics(SM_CYMENUCHECK));
}

HMENU GetMenu(HWND hWnd) {
    Window* w = Get(hWnd);
    // A child's menu field is not a menu, so it is not handed out; SetMenu refuses children for
    // the same reason.
    return w && !w->IsChild() ? w->menu : nullptr;
}

// A null menu takes the bar away. The previous menu is not destroyed and stays with the caller.
// SWP_FRAMECHANGED has the frame worked out again, as the bar's height affects the client area,
// while the other flags keep size, place and order.
BOOL SetMenu(HWND hWnd, HMENU hMenu) {
    Window* w = Get(hWnd);
    if (!w || w->IsChild() || (hMenu && !MenuFrom(hMenu))) return FALSE;
    w->menu = hMenu;
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

BOOL DrawMenuBar(HWND hWnd) {
    Window* w = Get(hWnd);
    if (!w || w->IsChild() || !IsVisibleAll(w)) return FALSE;
    // A wParam of 1 asks for the whole frame to be painted, not a region of it.
    Send(w, WM_NCPAINT, 1, 0);
    return TRUE;
}

HMENU GetSystemMenu(HWND hWnd, BOOL bRevert) {
    Window* w = Get(hWnd);
    if (!w) return nullptr;
    if (bRevert) {
        // Reverting drops the window's own copy and returns null. The next request without bRevert
        // makes SystemMenuOf build the default menu afresh.
        if (w->sysMenu) DestroyMenu(w->sysMenu);
        w->sysMenu = nullptr;
        return nullptr;
    }
    return SystemMenuOf(w);
}
