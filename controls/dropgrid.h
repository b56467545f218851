// The drop-down grid: a face showing recently used values and an arrow that opens a popup with
// the full grid; the chosen value joins the recent row and every step is reported to the owner.
#pragma once

#include "gridpick.h"

#include "classlib/controls.h"

#include <map>
#include <vector>

enum : WORD {
    DGN_CHOOSE = 1,
    DGN_HOVER = 2,
    DGN_DBLCLK = 3,
    DGN_CLOSEUP = 4,
    DGN_DROPDOWN = 5,
    DGN_RIGHTCHOOSE = 8,
    DGN_RIGHTNONE = 9,
    DGN_CHOOSENONE = 10,
    DGN_MORE = 11,
    DGN_VALUEDROPPED = 12,
};

enum : int { kDropNoValue = -1, kDropNone = -2, kDropMore = -3 };
enum : UINT {
    kDropCmdMore = 11,
    kDropCmdGone = 12,
    kDropGridId = 154,
    kDropButtonId = 177,
    kDropMoreText = 21807
};

class WMruDropDn;

class WDropDnGrid : public CWnd {
    DECLARE_DYNCREATE(WDropDnGrid)
  public:
    WDropDnGrid();
    ~WDropDnGrid() override;

    BOOL Create(LPCSTR className, LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    virtual BOOL CreateControl(const RECT& rect, CWnd* parent, UINT id);

    // The owner's settings.
    void SetLayout(const GridLayout& layout) { m_layout = layout; }
    void SetGridFlags(DWORD flags) { m_gridFlags = flags; }
    void SetMaxPopupRows(int rows) { m_maxRows = rows; }
    std::map<int, DWORD>& ValueData() { return m_valueData; }
    int DroppedValue() const { return m_dropped; }
    void SetAutoDelete(BOOL autoDelete) { m_autoDelete = autoDelete; }

    int SetRecentValues(const int* values, int count);
    const std::vector<int>& RecentValues() const { return m_recent; }
    int ChosenValue() const { return m_chosen; }
    void Push(int value, BOOL notify);
    void SetHover(int value);
    void OnRightValue(int value);
    void OpenPopup();
    void ClosePopup();
    // The program's open popup (at most one), null when closed.
    static WMruDropDn* OpenPopupWindow();
    // Where a popup of the given size opens for a control at the screen rectangle.
    static RECT PopupRect(const RECT& control, int width, int height, int screenWidth, int screenHeight);

    virtual void GetArrowRect(RECT* rect);
    virtual void GetPressRect(RECT* rect);
    virtual void OnChoose();
    virtual void OnRightChoose();
    virtual void OnHover();
    virtual void OnDoubleClick();
    virtual void OnCloseUp();
    virtual void OnDropDown();
    virtual void OnRightNone();
    virtual void OnChooseNone();
    virtual void OnValueDropped();
    virtual void DrawCell(HDC dc, int value, int left, int top, int right, int bottom);
    virtual void DrawFaceCell(HDC dc, int value, int left, int top, int right, int bottom);
    virtual void OnMore();

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    void Notify(WORD code);
    virtual void FaceRect(RECT* rect);
    virtual void Paint(HDC dc);
    virtual void TrackMenu(POINT screen);
    int ValueAt(int x, int y);
    int ArrowWidth() const;
    void DrawArrow(HDC dc, const RECT& arrow, bool pressed);
    void DrawFocus();

    HWND m_notify = nullptr;
    UINT m_id = 0;
    GridLayout m_layout;
    DWORD m_gridFlags = 0;
    int m_maxRows = 8;
    std::vector<int> m_recent{0};
    int m_chosen = kDropNoValue, m_right = kDropNoValue, m_hover = kDropNoValue;
    int m_dropped = kDropNoValue;
    int m_notifying = 0;
    int m_chosenOnce = 0;
    std::map<int, DWORD> m_valueData;
    bool m_pressed = false;
    bool m_focus = false;
    BOOL m_autoDelete = FALSE;
};

// The variant with a raised panel of fixed-size cells, as many as its width holds; only the arrow
// button opens the popup.
class WMruCtrl : public WDropDnGrid {
    DECLARE_DYNCREATE(WMruCtrl)
  public:
    void GetPressRect(RECT* rect) override;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void FaceRect(RECT* rect) override;
    void Paint(HDC dc) override;
    void TrackMenu(POINT screen) override;

    SIZE m_sized{0, 0};
};

// The popup's extra button: Tab and the arrows move on, any other key closes the popup.
class WDropDnButton : public CButton {
  public:
    WMruDropDn* m_popup = nullptr;
    BOOL PreTranslateMessage(MSG* msg) override;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// The grid inside the popup: reports to the control and closes the popup.
class WGridDropDn : public WGridPicker {
    DECLARE_DYNCREATE(WGridDropDn)
  public:
    WDropDnGrid* m_owner = nullptr;
    WMruDropDn* m_popup = nullptr;
    int CurrentValue() const { return m_current - m_noneOffset; }
    void NextTabStop();
    void ChooseCurrent();
    BOOL PreTranslateMessage(MSG* msg) override;

    void DrawCell(HDC dc, int value, int left, int top, int right, int bottom) override;
    void OnChoose(int value) override;
    void OnHover(int value) override;
    void OnDoubleClick(int value) override;
    void OnRightChoose(int value) override;
    void OnRightNone() override;
    void OnChooseNone() override;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class WMruDropDn : public CWnd {
    DECLARE_DYNCREATE(WMruDropDn)
  public:
    WMruDropDn();
    ~WMruDropDn() override;
    BOOL CreatePopup(const GridLayout& layout, DWORD gridFlags, const RECT& rect, WDropDnGrid* owner);
    void SelectValue(int value);
    void Close();
    WGridDropDn* Grid() const { return m_grid; }
    HWND Button() const { return m_button.m_hWnd; }
    BOOL PreTranslateMessage(MSG* msg) override;

    int m_closeOnDeactivate = 1;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void GiveFocusBack();

  private:
    GridLayout m_layout;
    DWORD m_gridFlags = 0;
    WDropDnGrid* m_owner = nullptr;
    WGridDropDn* m_grid = nullptr;
    WDropDnButton m_button;
};
