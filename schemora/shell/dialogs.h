// The preferences sheet with its colour dialog, the program's file and print dialogs.
#pragma once

#include "resource.h"

#include "classlib/app.h"
#include "classlib/classlib.h"
#include "classlib/dialog.h"
#include "classlib/docview.h"
#include "classlib/gdiobj.h"

#include "model.h"
#include "text/kitdlg.h"
#include "text/xstring.h"

#include "settings.h"

#include "classlib/commondlg.h"
#include "classlib/propsheet.h"

// --- preferences -----------------------------------------------------------------------------------

class CPrefPageView : public CPropertyPage {
  public:
    CPrefPageView() : CPropertyPage(IDD_PREF_VIEW) {}
    void DoDataExchange(CDataExchange* pDX) override;
    int frameMaximized = 0, savePrefs = 1, showShelf = 1, vertical = 0, childMaximized = 0, fullView = 0;
};

class CPrefPageText : public CPropertyPage {
  public:
    CPrefPageText() : CPropertyPage(IDD_PREF_TEXT) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Inverts the unit and converts the two margins shown.
    void SwitchUnit();
    double margins[2] = {0.5, 0.5};
    int textSizeMin = 6, textSizeMax = 12;
    int inches = 1;
    COLORREF treeColours[kTreeColourCount] = {};
    COLORREF customColours[kCustomColourCount] = {};
};

class CPrefPageEntity : public CPropertyPage {
  public:
    CPrefPageEntity() : CPropertyPage(IDD_PREF_GENERAL) {}
    void DoDataExchange(CDataExchange* pDX) override;
    // The omitted-tag code from the two checks, and the checks from a code.
    static int OmitCode(int start, int end);
    static void OmitChecks(int code, int& start, int& end);
    int omitStart = 0, omitEnd = 1, caseGeneral = 0, caseEntity = 0;
};

class CPrefPageFile : public CPropertyPage {
  public:
    CPrefPageFile() : CPropertyPage(IDD_PREF_FILE) {}
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int adoptExternal = 0, firstComment = 1, exportProlog = 1, exportUnreferenced = 1, suppressComments = 0;
    int userDefinedChar = 0;
    CString userChar;
};

class CPrefTabDlgs : public CPropertySheet {
  public:
    explicit CPrefTabDlgs(CWnd* parent);
    // The pages go before the sheet that lists them.
    ~CPrefTabDlgs() override;
    // Applies the pages to the preferences in the order Text, View, General, File I/O and writes
    // what Save Preferences asks for.
    void Apply();
    CPrefPageView view;
    CPrefPageText text;
    CPrefPageEntity general;
    CPrefPageFile file;
};

// The eleven tree colours on the common colour dialog, one chosen by name.
class TreeColourDlg : public CColorDialog {
  public:
    TreeColourDlg(COLORREF* treeColours, COLORREF* customColours, CWnd* owner);
    INT_PTR DoModal() override;
    COLORREF tree[kTreeColourCount] = {};
    COLORREF custom[kCustomColourCount] = {};
    int current = 0;

  private:
    static UINT_PTR CALLBACK HookProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    COLORREF EditColour() const;
    void ShowColour(COLORREF colour);
    HWND dialog_ = nullptr;
    COLORREF* pageTree_;
    COLORREF* pageCustom_;
};

// --- file and print dialogs -----------------------------------------------------------------------

// The program's file dialog: the initial folder kept in the settings, a "File Info..." button.
class ModelFileDlg : public CFileDialog {
  public:
    ModelFileDlg(UINT templateId, UINT helpTopic, const char* title, char* fileBuffer, const char* initialDir,
                 BOOL open);
    INT_PTR DoModal() override;
    // The name was accepted: FALSE keeps it; TRUE refuses it (the dialog stays).
    virtual BOOL AcceptName();
    virtual void InitChild() {}
    virtual bool ChildCommand(int id, int code);
    void FileInfo();

    UINT helpTopic;
    std::string filter;
    std::string initialDir;
    std::string title;
    HWND child = nullptr;
    char* fileBuffer;

  protected:
    static UINT_PTR CALLBACK HookProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
};

// The report export's save dialog with its field delimiter (g_reportDelimiter).
class CReportExportFileDlg : public ModelFileDlg {
  public:
    CReportExportFileDlg(const char* title, char* fileBuffer, const char* initialDir);
    BOOL AcceptName() override;
    void InitChild() override;
    bool ChildCommand(int id, int code) override;
};

class CPrintModelDlg : public CPrintDialog {
  public:
    explicit CPrintModelDlg(CWnd* parent);
    INT_PTR DoModal() override;
    static UINT_PTR CALLBACK HookProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    void EnableTiling(HWND dlg);
    bool report = false;
};

class CPrintReportDlg : public CPrintModelDlg {
  public:
    explicit CPrintReportDlg(CWnd* parent);
};
