// The common dialogs as objects: the Windows structure in a member (m_ofn, m_cc, m_pd) that a
// program may adjust before DoModal, and virtual members the dialog's hook calls.
#pragma once

#include "classlib/dialog.h"
#include "win32/commdlg.h"

#include <string>

class CFileDialog : public CDialog {
    DECLARE_DYNAMIC(CFileDialog)
  public:
    // The filter is pairs separated by "|" and ended by "||" ("Text (*.txt)|*.txt||").
    explicit CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;

    CString GetPathName() const { return m_szFileName; }
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    // While the dialog is up: the folder it shows, and a control's text.
    CString GetFolderPath() const;
    void SetControlText(int nID, LPCSTR lpsz);

    OPENFILENAMEA m_ofn{};

  protected:
    // TRUE refuses the chosen name (the dialog stays).
    virtual BOOL OnFileNameOK() { return FALSE; }
    virtual void OnFolderChange() {}
    virtual void OnInitDone() {}
    virtual void OnFileNameChange() {}

  private:
    static UINT_PTR CALLBACK Hook(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL m_bOpenFileDialog;
    HWND m_hWndChild = nullptr; // the hook's dialog inside the file dialog
    char m_szFileName[MAX_HOST_PATH] = {};
    char m_szFileTitle[MAX_PATH] = {};
    std::string m_strFilter;
    CString m_strDefExt;
};

class CColorDialog : public CDialog {
    DECLARE_DYNAMIC(CColorDialog)
  public:
    explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    COLORREF GetColor() const { return m_cc.rgbResult; }
    // While the dialog is up: makes the colour the current one.
    void SetCurrentColor(COLORREF clr);

    CHOOSECOLORA m_cc{};
    static COLORREF clrSavedCustom[16];

  private:
    static UINT_PTR CALLBACK Hook(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND m_hWndDialog = nullptr;
};

class CPrintDialog : public CDialog {
    DECLARE_DYNAMIC(CPrintDialog)
  public:
    explicit CPrintDialog(BOOL bPrintSetupOnly,
                          DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS |
                                          PD_HIDEPRINTTOFILE | PD_NOSELECTION,
                          CWnd* pParentWnd = nullptr);
    ~CPrintDialog() override;
    INT_PTR DoModal() override;
    // The default printer without showing anything.
    BOOL GetDefaults();
    int GetFromPage() const { return PrintRange() ? m_pd.nFromPage : -1; }
    int GetToPage() const { return PrintRange() ? m_pd.nToPage : -1; }
    BOOL PrintAll() const { return !PrintRange() && !PrintSelection(); }
    BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
    BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) != 0; }
    int GetCopies() const;
    CString GetDeviceName() const;
    CString GetDriverName() const;
    CString GetPortName() const;
    HDC CreatePrinterDC();
    HDC GetPrinterDC() const { return m_pd.hDC; }

    PRINTDLGA m_pd{};
};

class CDC;

class CFontDialog : public CDialog {
    DECLARE_DYNAMIC(CFontDialog)
  public:
    // With a printer's DC its faces are offered (CF_PRINTERFONTS) and sizes are its points.
    explicit CFontDialog(LPLOGFONTA lplfInitial = nullptr, DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS,
                         CDC* pdcPrinter = nullptr, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    // While the dialog is up: the font it shows; after: the one chosen.
    void GetCurrentFont(LPLOGFONTA lplf);
    CString GetFaceName() const { return m_lf.lfFaceName; }
    CString GetStyleName() const { return m_szStyleName; }
    int GetSize() const { return m_cf.iPointSize; } // tenths of a point
    COLORREF GetColor() const { return m_cf.rgbColors; }
    int GetWeight() const { return static_cast<int>(m_lf.lfWeight); }
    BOOL IsStrikeOut() const { return m_lf.lfStrikeOut ? TRUE : FALSE; }
    BOOL IsUnderline() const { return m_lf.lfUnderline ? TRUE : FALSE; }
    BOOL IsBold() const { return m_lf.lfWeight >= FW_SEMIBOLD ? TRUE : FALSE; }
    BOOL IsItalic() const { return m_lf.lfItalic ? TRUE : FALSE; }

    CHOOSEFONTA m_cf{};
    LOGFONTA m_lf{};

  private:
    static UINT_PTR CALLBACK Hook(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND m_hWndDialog = nullptr;
    char m_szStyleName[LF_FACESIZE] = {};
};
