// The grid picker: items shown as square owner-drawn cells in a grid that scrolls by whole rows,
// with an optional leading none cell; the user picks a cell with the mouse or the keys.
#pragma once

#include "classlib/wnd.h"

#include "win32/win32.h"

class CMenu;

// The class library's standard window class name "AfxWnd", registered when nobody has yet.
bool RegisterAfxWnd();

using GridDrawProc = void (*)(HDC dc, const RECT* rect, int value, DWORD user);

struct GridLayout {
    GridDrawProc draw = nullptr;
    DWORD user = 0;
    int cellSize = 0;
    DWORD flags = 0;
    int count = 0;
    int rows = 0;    // 0: as many as fit
    int columns = 0; // 0: as many as fit
    int first = 0;
    CMenu* menu = nullptr;
};

enum : DWORD {
    kGridNumbers = 0x0001,
    kGridFlat = 0x0004,
    kGrid3d = 0x0008,
    kGridNone = 0x0010,
    kGridMagnify = 0x0020,
    kGridDrag = 0x0080,
    kGridButton = 0x0400,
    kGridRightActions = 0x0800,
};

enum : WORD { GPN_CHOOSE = 1, GPN_HOVER = 2, GPN_DBLCLK = 3 };
enum : UINT {
    GPM_NOTIFY = WM_USER + 10,
    GPN_CELLMOVED = 1035,
    GPN_CELLHOVER = 1036,
    GPN_CELLCLICK = 1037,
    kGridScrollId = 201,
};

// The button-colour pens that cell frames and the none cell are drawn with; made anew when the
// system colours change.
struct GridPens {
    HPEN shadow = nullptr, text = nullptr, highlight = nullptr, face = nullptr, face2 = nullptr;
    GridPens() { Make(); }
    ~GridPens() { Free(); }
    GridPens(const GridPens&) = delete;
    GridPens& operator=(const GridPens&) = delete;
    void Make();
    void Free();
    // A cell's sunken bevel: shadow and button text top and left, face and highlight bottom and right.
    void Bevel(HDC dc, const RECT& r) const;
    // The none value: a white box crossed by the lines a0-a1 and b0-b1, first two pixels wide in
    // the face colour, then one pixel wide in the button text colour.
    void NoneCross(HDC dc, const RECT& box, POINT a0, POINT a1, POINT b0, POINT b1) const;
};

class WGridPicker;

// The pressed cell shown enlarged in a bordered pop-up that never takes the activation.
class WGridMagnifier : public CWnd {
  public:
    explicit WGridMagnifier(WGridPicker* picker) : m_picker(picker) {}
    BOOL Open(const RECT& screen, int value);
    void Follow(const RECT& screen, int value);
    int Value() const { return m_value; }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    WGridPicker* m_picker;
    int m_value = -1;
};

class WGridPicker : public CWnd {
    DECLARE_DYNCREATE(WGridPicker)
  public:
    WGridPicker();
    ~WGridPicker() override;

    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int SetLayout(const GridLayout& layout);
    virtual void SetItemCount(int n);
    void SelectValue(int value);
    void SetMagnifier(BOOL enabled, int percent);
    void SetAutoDelete(BOOL autoDelete) { m_autoDelete = autoDelete; }

    virtual void DrawCell(HDC dc, int value, int left, int top, int right, int bottom);
    virtual BOOL MoveCell(int from, int to);
    virtual void GetGridRect(RECT* rect);
    virtual void OnChoose(int value);
    virtual void OnHover(int value);
    virtual void OnDoubleClick(int value);
    virtual void OnRightChoose(int value);
    virtual void OnRightNone();
    virtual void OnChooseNone();
    virtual void FitGrid(RECT* rect);
    virtual int HitTest(int x, int y);
    virtual void GetCellRect(int position, RECT* rect);
    // One value's picture in a rectangle: the none cell for -1 with the none cell shown, else DrawCell.
    void PaintValue(HDC dc, int value, const RECT& rect);

    // State, for the owner and its checks.
    int Current() const { return m_current; }
    int First() const { return m_first; }
    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    int Count() const { return m_count; }
    int ScrollPos() const { return m_scrollPos; }
    int ScrollMax() const;
    bool Tracking() const { return m_tracking != 0; }
    HWND ScrollBar() const { return m_scrollBar; }
    bool MagnifierShown() const { return m_magnifierShown; }
    HWND MagnifierWindow() const { return m_magnifier ? m_magnifier->m_hWnd : nullptr; }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    virtual void PaintCells(HDC dc, const RECT& area);
    virtual void DrawSelection(HDC dc, int index, bool on);
    void Notify(WORD code);
    int Value(int index) const { return index - m_noneOffset; }
    void UpdateScrollRange();
    void Scroll(int code, int thumb);
    void DrawNone(HDC dc, const RECT& rc);
    void Frame(bool on);
    void FocusRect();
    bool CreateScrollBar();
    int ScrollBarWidth() const;
    int PositionOf(int index) const;
    void KeyDown(UINT key);
    bool MagnifierRect(int index, RECT* rect);
    void OpenMagnifier(int index);
    void FollowMagnifier(int index);
    void CloseMagnifier();
    void Relayout(WINDOWPOS* pos);
    SIZE FittedSize() const;
    RECT CellAt(int position) const;
    void DrawCellFrame(HDC dc, const RECT& cell);
    void PaintDisabled(HDC dc);

    HWND m_notify = nullptr;
    int m_cellW = 0, m_cellH = 0, m_rows = 0, m_columns = 0, m_count = 0, m_first = 0;
    DWORD m_flags = 0;
    int m_frame = 0, m_noneOffset = 0, m_noneFlag = 0;
    int m_margin = 0, m_margin2 = 0;
    int m_current = -1, m_rightClicked = -1, m_hovered = -1;
    int m_button = 0, m_tracking = 0, m_buttonDown = 0, m_noneChosen = 0, m_moveCursor = 0;
    int m_dragged = 0;
    int m_scrollPos = 0, m_scrollNeeded = 0;
    RECT m_grid{};
    HWND m_scrollBar = nullptr;
    GridDrawProc m_draw = nullptr;
    DWORD m_user = 0;
    CMenu* m_menu = nullptr;
    int m_magnify = 0, m_percent = 100;
    WGridMagnifier* m_magnifier = nullptr;
    bool m_magnifierShown = false;
    bool m_layingOut = false, m_relaidOut = false;
    GridPens m_pens;
    bool m_focus = false;
    BOOL m_autoDelete = FALSE;
};
