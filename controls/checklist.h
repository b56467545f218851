// The check list: an owner-drawn list box whose rows carry check cells left and right of a label,
// an optional preview box and text columns; rows can be dragged and labels edited in place.
#pragma once

#include "classlib/controls.h"
#include "look3d.h"

#include "win32/win32.h"

#include <memory>
#include <vector>

// Messages (WM_APP + offset).
enum : UINT {
    CLB_TOGGLECHECK = WM_APP + 14,
    CLB_ADDITEM = WM_APP + 15,
    CLB_DELETEITEM = WM_APP + 16,
    CLB_GETCOUNT = WM_APP + 19,
    CLB_GETCURSEL = WM_APP + 20,
    CLB_GETHORIZONTALEXTENT = WM_APP + 21,
    CLB_GETITEMHEIGHT = WM_APP + 22,
    CLB_GETITEMRECT = WM_APP + 23,
    CLB_GETSEL = WM_APP + 24,
    CLB_GETTEXT = WM_APP + 25,
    CLB_GETTEXTLEN = WM_APP + 26,
    CLB_GETTOPINDEX = WM_APP + 27,
    CLB_INSERTITEM = WM_APP + 28,
    CLB_RESETALL = WM_APP + 29,
    CLB_SETCURSEL = WM_APP + 31,
    CLB_SETHORIZONTALEXTENT = WM_APP + 32,
    CLB_SETTOPINDEX = WM_APP + 33,
    CLB_SETCHECK = WM_APP + 34,
    CLB_ENABLECHECK = WM_APP + 35,
    CLB_ADDITEMS = WM_APP + 36,
    CLB_SETRADIOCOLUMN = WM_APP + 37,
    CLB_GETCHECK = WM_APP + 38,
    CLB_GETCHECKENABLED = WM_APP + 39,
    CLB_SETITEMBLOB = WM_APP + 40,
    CLB_GETITEMBLOB = WM_APP + 41,
    CLB_SETTEXT = WM_APP + 42,
    CLB_GETCOLUMNWIDTH = WM_APP + 44,
    CLB_SETPREVIEWWIDTH = WM_APP + 45,
    CLB_GETPREVIEWWIDTH = WM_APP + 46,
    CLB_SETPREVIEWHEIGHT = WM_APP + 47,
    CLB_GETPREVIEWHEIGHT = WM_APP + 48,
    CLB_SETITEMDATA = WM_APP + 49,
    CLB_GETITEMDATA = WM_APP + 50,
    CLB_SETSTYLE = WM_APP + 51,
    CLB_GETSTYLE = WM_APP + 52,
    CLB_DELETEALLITEMS = WM_APP + 53,
    CLB_SETCOLUMNTEXT = WM_APP + 54,
    CLB_GETCOLUMNTEXT = WM_APP + 55,
    CLB_GETCOLUMNTEXTLEN = WM_APP + 56,
    CLB_EDITITEM = WM_APP + 57,
    CLB_SETEDITABLE = WM_APP + 58,
    CLB_GETEDITABLE = WM_APP + 59,
    CLB_SETSEL = WM_APP + 60,
    CLB_GETCARETINDEX = WM_APP + 61,
    CLB_SETCARETINDEX = WM_APP + 62,
    CLB_GETSELCOUNT = WM_APP + 63,
    CLB_GETSELITEMS = WM_APP + 64,
    CLB_SELITEMRANGE = WM_APP + 65,
    CLB_SETANCHORINDEX = WM_APP + 66,
    CLB_GETANCHORINDEX = WM_APP + 67,
    CLB_GETITEMBLOBSIZE = WM_APP + 68,
    CLB_ITEMFROMPOINT = WM_APP + 69,
    CLB_SETCOLUMNSEPARATOR = WM_APP + 70,
    CLB_REDRAW = WM_APP + 71,
};

// Notification codes (WM_NOTIFY with a CheckListNotify).
enum : UINT {
    CLBN_PREVIEWCLICK = 0x8008,
    CLBN_SETSELECTEDCHECKS = 0x8009,
    CLBN_CHECKCHANGE = 0x800A,
    CLBN_MOVEITEM = 0x800B,
    CLBN_GETCHECKBITMAP = 0x800C,
    CLBN_ENDEDIT = 0x800D,
    CLBN_CHECKSCHANGED = 0x805A,
    CLBN_SELECTEDCHECKSCHANGED = 0x805B,
};

// Style flags (low 16 bits of the creation style).
enum : DWORD {
    kClbEditLabels = 0x0001,
    kClbGridLines = 0x0002,
    kClbDragRows = 0x0004,
    kClbPreview = 0x0008,
    kClbTextLines = 0x0010,
    kClbPreviewLine = 0x0020,
    kClbHighlightExtras = 0x0040,
    kClbMultiSel = 0x0080,
    kClbExtendedSel = 0x0100,
    kClbKeepScrollBar = 0x0200,
};

// The check-cell menu and its commands.
enum : UINT {
    kClbMenu = 21583,
    kClbCmdToggle = 21789,
    kClbCmdSetAll = 21790,
    kClbCmdSetSelected = 21791,
    kClbEditId = 1359,
};

struct CheckListNotify {
    NMHDR hdr; // hwndFrom, idFrom, code
    int item;
    DWORD column;
    int value;
    int otherItem;
    int allow;
    const char* text;
    HBITMAP bitmap;
};

struct CheckListColumn {
    DWORD id = 0;
    DWORD radio = 0;
    UINT bitmapId = 0; // 0: asked from the parent at every drawing
    BITMAP bitmap{};   // width and height used for drawing
    int width = 0;
    int sourceX = 0;
    DWORD separator = 0;
};

struct CheckCell {
    int state;
    int enabled;
};

struct TextCell {
    int capacity; // a multiple of 33 bytes
    std::unique_ptr<char[]> text;
};

struct CheckListItem {
    std::unique_ptr<CheckCell[]> checks;
    std::unique_ptr<BYTE[]> blob;
    int blobLength = 0;
    char label[33] = {};
    DWORD user = 0;
    std::unique_ptr<TextCell[]> texts;
    DWORD editable = 1;
};

using CheckListPreviewProc = void (*)(HDC dc, const RECT* box, const BYTE* blob, int length, DWORD user);

class WCheckListBox;

// The in-place label editor.
class WCheckListEdit : public CEdit {
  public:
    int m_editedItem = -1;
    WCheckListBox* m_list = nullptr;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class WCheckListBox : public CListBox {
  public:
    WCheckListBox();
    ~WCheckListBox() override;

    // The owner defines the columns before rows are added: left check columns, right check
    // columns, text columns (widths and default texts, either may be null) and the preview.
    void SetColumns(const CheckListColumn* left, int leftCount, const CheckListColumn* right, int rightCount);
    void SetTextColumns(int count, const int* widths, const char* const* defaults);
    void SetPreviewLimit(int limit) { m_previewLimit = limit; }
    void SetPreviewCallback(CheckListPreviewProc proc, DWORD user) {
        m_previewProc = proc;
        m_previewUser = user;
    }
    void SetBitmapCache(Look3dCache cache) { m_bitmapCache = cache; }
    // The row height the list box measures its rows with; set before Create.
    void SetRowHeight(int height) { m_rowHeight = height; }

    // Derived widths.
    int LeftWidth() const;
    int RightWidth() const;
    int TextWidth() const;
    int PreviewWidthInUse() const;
    int LabelRight() const;
    int RowAtPoint(int y) const;
    int ColumnAtPoint(int x) const; // 1-based
    // The capacity of a text cell, for the owner's checks; -1 when missing.
    int TextCapacity(int item, int textColumn) const;
    int EditedItem() const { return m_edit.m_editedItem; }
    HWND EditWindow() const { return m_edit.m_hWnd; }
    // Ends an open edit: true when it ended, false when the parent refused the text.
    bool EndEdit();

    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    friend class WCheckListEdit;
    LRESULT OnListMessage(UINT message, WPARAM wParam, LPARAM lParam);
    CheckListItem* Row(int item) const;
    int ColumnIndex(DWORD id) const;
    int ColumnCount() const { return m_leftCount + m_rightCount; }
    int InsertRow(int index, const char* label);
    void FreeRows();
    void FreeAll();
    bool Notify(UINT code, int item, DWORD column, int value, int other = 0, const char* text = nullptr,
                HBITMAP* bitmap = nullptr);
    void ApplyCheck(int item, int col);
    void ToggleByUser(int item, int col);
    void SetColumnAll(int col, int value);
    void SetColumnSelected(int col, int value);
    void SelectRow(int item);
    void InvalidateRow(int item);
    int StartEdit(int item);
    void DrawDropMark(bool draw);
    void UpdateDropMark(int y);
    void Drop();
    void OpenCellMenu(POINT client);
    void OnCellCommand(UINT id);
    bool Highlight(bool selected) const;
    int PaintChecks(HDC dc, const RECT& row, int item, bool right);
    int PaintLabel(HDC dc, const RECT& row, int item, bool selected);
    int PaintPreview(HDC dc, const RECT& row, int item, int x, bool selected);
    int PaintTextColumns(HDC dc, const RECT& row, int item, int x, bool selected);
    void VerticalLine(HDC dc, int x);

    WCheckListEdit m_edit;
    std::vector<CheckListColumn> m_columns;
    int m_leftCount = 0;
    int m_rightCount = 0;
    int m_previewLimit = 0x7FFFFFFF;
    int m_pressCaret = -1;
    int m_dragSource = -1;
    bool m_dragging = false;
    bool m_buttonDown = false;
    int m_dropItem = -1;
    int m_dropTop = 0;
    DWORD m_style = 0;
    int m_previewWidth = 0;
    int m_previewHeight = 0;
    int m_textTotal = 0;
    int m_textCount = 0;
    std::vector<int> m_textWidths;
    std::vector<std::unique_ptr<char[]>> m_textDefaults;
    POINT m_menuPoint{};
    int m_multiple = 0;
    CheckListPreviewProc m_previewProc = nullptr;
    DWORD m_previewUser = 0;
    Look3dCache m_bitmapCache{};
    int m_rowHeight = 16;
    bool m_ending = false;
};
