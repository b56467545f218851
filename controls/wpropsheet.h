// Property sheets and pages of the library: a sheet with a chosen button row that broadcasts to
// its pages, pages with context help from their template's help-id table, and the product forms
// whose sheet can take its frame, extra controls and caption from a dialog template.
#pragma once

#include "classlib/propsheet.h"

// Bits of m_nButtons: the buttons of the sheet's row that stay shown.
enum : int {
    kSheetButtonOk = 0x1,
    kSheetButtonCancel = 0x2,
    kSheetButtonHelp = 0x4,
    kSheetButtonApplyNow = 0x8,
};
// The platform's sheet numbers its Help and Apply Now buttons itself.
constexpr UINT kSheetHelpId = IDHELP;
constexpr UINT kSheetApplyNowId = ID_APPLY_NOW;
// A control of a sheet template with exactly this text marks the area of the tabs and pages.
inline constexpr char kSheetPlaceholderText[] = "ZeltaPage";

class WPropertySheet : public CPropertySheet {
  public:
    explicit WPropertySheet(LPCSTR caption = nullptr, CWnd* parent = nullptr, UINT selectPage = 0);

    INT_PTR DoModal() override;
    BOOL Create(CWnd* parent = nullptr, DWORD style = static_cast<DWORD>(-1), DWORD exStyle = 0) override;
    // Sends the message to every page that has a window, in page order. For WM_DESTROY, WM_MOVE,
    // WM_SIZE, WM_CLOSE, WM_COMMAND and the private messages 0x5000-0x5FFF: the AND of the
    // answers (1 without pages); otherwise 0.
    LRESULT BroadcastToPages(UINT message, WPARAM wParam, LPARAM lParam);

    int m_nButtons = kSheetButtonOk | kSheetButtonCancel | kSheetButtonHelp | kSheetButtonApplyNow;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The sheet's window exists with its pages' tab row: what the sheet adds at its creation.
    virtual void OnSheetCreated(HWND sheet);
    void ShowButtons(HWND sheet);
    // Lays the shown buttons out again, right-aligned in the row's order (OK, Cancel, Apply Now,
    // Help) at the margins from the right and bottom edges that the sheet first gave the row.
    void LayOutButtons(HWND sheet);

  private:
    int m_rowRight = -1, m_rowBottom = -1; // the row's margins, once known

  private:
    static int CALLBACK SheetCallback(HWND sheet, UINT message, LPARAM lParam);
    void PrepareCallback();
    BOOL AskActivePageToLetGo();
};

class WPropertyPage : public CPropertyPage {
  public:
    explicit WPropertyPage(UINT templateId, UINT captionId = 0);
    UINT TemplateId() const { return m_nTemplateId; }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    UINT m_nTemplateId;
};

class WProdSheet : public WPropertySheet {
  public:
    explicit WProdSheet(UINT templateId = 0, BOOL dialogHelpItem = FALSE, LPCSTR caption = nullptr,
                        CWnd* parent = nullptr);
    // The sheet's frame, caption and extra controls from the template; the tab row and the
    // first page go where its placeholder is. 0 when a control could not be copied.
    BOOL BuildFromTemplate(UINT templateId);
    // The tab control over the placeholder, its row of tabs at the top, and the first page below
    // the row, inside the frame.
    void PlacePages(HWND placeholder);
    virtual BOOL OnContextMenu(HWND window, LPARAM screenPoint);

    UINT m_nHelpId = 0;
    HWND m_hContextCtrl = nullptr;
    BOOL m_bDialogHelpItem;
    UINT m_nTemplateId;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSheetCreated(HWND sheet) override;
};

class WProdPage : public WPropertyPage {
  public:
    explicit WProdPage(UINT templateId, UINT captionId = 0);
    virtual BOOL OnContextMenu(HWND window, LPARAM screenPoint);

    UINT m_nHelpId;
    HWND m_hContextCtrl = nullptr;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
