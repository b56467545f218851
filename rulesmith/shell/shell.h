// rulesmith's windows: the application, the document template, the rules document, the main
// frame with its status panes and run-time menus, the rule editing form view and the dialogs.
#pragma once

#include "formlayout.h"
#include "loadrules.h"
#include "logicmodel.h"
#include "ruleset.h"

#include "classlib/app.h"
#include "classlib/bars.h"
#include "classlib/classlib.h"
#include "classlib/commondlg.h"
#include "classlib/controls.h"
#include "classlib/dialog.h"
#include "classlib/docview.h"
#include "classlib/gdiobj.h"
#include "classlib/menu.h"
#include "classlib/ole.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CLayout2View;

// --- application ------------------------------------------------------------------------------
class CLayout2App : public CWinApp {
  public:
    CLayout2App();

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    std::string profileName;
    HINSTANCE resources = nullptr;
    RECT maximized{};
    std::string defaultDirectory;
    std::unique_ptr<CRecentFileList> recentLogic;
    UINT styleMessage = 0;
    int started = 0;
    int importing = 0;
    COleTemplateServer server;
    CSingleDocTemplate* docTemplate = nullptr;

    // The style announcement: asks once however often it arrives while being handled.
    void OnStyleMessage(HWND target);
    bool handlingStyles = false;

    // The most recent rules file, or "" with none.
    std::string RecentRulesFile() const;
    void AddRecentLogic(const std::string& path);
    void RemoveRecentLogic(const std::string& path);

    void OnAppAbout();
    void OnFileOpen();
    void OnFileImport();
    void OnDefaultDirectory();
    void OnFilePrintSetupCmd() { OnFilePrintSetup(); }

    DECLARE_MESSAGE_MAP()
};

CLayout2App* RulesApp();
// A string of the resource library.
std::string ResString(UINT id);
void ShowMessageId(UINT id, UINT type = MB_OK | MB_ICONEXCLAMATION);

// --- document template and document -----------------------------------------------------------
class CTGMDTmplt : public CSingleDocTemplate {
  public:
    CTGMDTmplt(UINT id, CRuntimeClass* doc, CRuntimeClass* frame, CRuntimeClass* view)
        : CSingleDocTemplate(id, doc, frame, view) {}
    CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
};

// The rules document's dispatch interface; its class is the program's automation class.
extern const IID IID_ILayout2;
extern const CLSID CLSID_Layout2;

class CLayout2Doc : public CDocument {
    DECLARE_DYNCREATE(CLayout2Doc)
  public:
    CLayout2Doc();
    ~CLayout2Doc() override;
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCSTR lpszPathName) override;
    BOOL OnSaveDocument(LPCSTR lpszPathName) override;
    void SetPathName(LPCSTR lpszPathName, BOOL bAddToMRU = TRUE) override;
    // A change of the flag shows in the frame's caption.
    void SetModifiedFlag(BOOL bModified = TRUE) override;
    // Empties the path name and title and takes the default title.
    void ForgetFile();
    CLayout2View* View() const;

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()
};

// --- main frame -------------------------------------------------------------------------------
class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
  public:
    CStatusBar statusBar;
    CToolBar toolBar;
    int iconized = 0;
    RECT placement{};
    long publicationId = -1;
    std::string publicationName;
    bool limitsApplied = false;

    void SetPane(int pane, const std::string& text);
    void RestorePlacement();
    CLayout2View* View() const;

    int OnCreate(LPCREATESTRUCTA lpcs);
    void OnSize(UINT nType, int cx, int cy);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnDestroy();
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    LRESULT OnReloadTags(WPARAM wParam, LPARAM lParam);
    // "* " before the document's title while the rules hold changes not saved.
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;

    DECLARE_MESSAGE_MAP()
};

CMainFrame* RulesFrame();

// Run-time submenus: submenu `index` of `popup` gets one item per condition of the view's
// selected context entry (commands from `first`), or per publication open in the
// desktop-publishing application (the current one checked). True when anything was listed.
bool FillConditionMenu(CMenu* popup, int index, UINT first, CLayout2View* view);
bool FillPublicationMenu(CMenu* popup, int index, const std::string& current);

// --- the form view ----------------------------------------------------------------------------
class CLayout2View : public CFormView {
    DECLARE_DYNCREATE(CLayout2View)
  public:
    CLayout2View();
    ~CLayout2View() override;

    rulesmith::LogicModel model;
    rulesmith::RuleSet rules;
    rulesmith::DeletedRuleRing ring{rules.Heap()};
    int activePackets = rulesmith::kPacketBeginHead;
    int containerFilter = 1;
    bool recorded = false;
    bool tagsFilled = false;
    SIZE designSize{};
    std::map<int, RECT> designRects;
    int printedLines = 0;

    CListBox ruleList, contextList, beginList, endList;
    CComboBox elementCombo, tagCombo, roleCombo, containerCombo, attributeCombo;

    // What the document asks of the view.
    int OpenFile(const std::string& path, bool import);
    // Whether the file reads as what its name says (a logic file or rules file); when not, the
    // user has been told which file and why, and nothing has changed.
    bool Openable(const std::string& path);
    int Save(const std::string& path);
    void EmptyRuleSet();
    void FillTagList();
    int RefreshDetails();
    void EnableEditing(bool enable);
    void FillElementCombo();

    // The selected rule, or null.
    rulesmith::RuleRecord* SelectedRule() const;
    // Every rule in list order.
    std::vector<rulesmith::RuleRecord*> Rules() const;
    std::string RuleLineText(const rulesmith::RuleRecord& rule) const;
    int AddRuleLine(rulesmith::RuleRecord* rule, const std::string& text, int at = -1);
    // The selected line's text, and the line replaced in place with the same record.
    std::string SelectedRuleText() const;
    void ReplaceSelectedRuleLine(rulesmith::RuleRecord* rule, const std::string& text);
    void AddRuleForElement(int element, int flags);
    void SetTag(int line);
    void SetRole(int line);
    void ChoosePublication(int index);

    void AttachControls();
    void OnInitialUpdate() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;

    void OnSize(UINT nType, int cx, int cy);
    void OnContextMenu(CWnd* pWnd, CPoint point);
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // The context menu of a control of the form, at a screen point.
    void ShowControlMenu(HWND control, POINT screen);
    LRESULT OnReloadTags(WPARAM, LPARAM);
    void OnRuleSelChange();
    void OnElementSelChange();
    void OnElementOk();
    void OnTagOk();
    void OnRoleOk();
    void OnContainerOk();
    void OnAttributeOk();
    void OnFilterContaining();
    void OnFilterAll();
    void OnContextSelChange();
    void OnContextFocus();
    void OnBeginFocus();
    void OnEndFocus();
    void OnBeginKillFocus();
    void OnEndKillFocus();
    void OnPacketDblClk();

    void OnDeleteRule();
    void OnRestoreRule();
    void OnDuplicateRule();
    void OnChangeElement();
    void OnRoles();
    void OnRemoveContext();
    void OnInsertMarker();
    void OnInsertAttribute();
    void OnInsertText();
    void OnDeletePacket();
    void OnEditPacket();
    void OnPacketUp();
    void OnPacketDown();
    void OnExportReport();
    void OnUpdateHasRules(CCmdUI* ui);
    void OnUpdateRuleFocus(CCmdUI* ui);
    void OnUpdateRestore(CCmdUI* ui);
    void OnUpdateLogicLoaded(CCmdUI* ui);
    void OnUpdateRemoveContext(CCmdUI* ui);
    void OnUpdatePacketFocus(CCmdUI* ui);
    void OnUpdatePacketLines(CCmdUI* ui);
    void OnUpdateEditPacket(CCmdUI* ui);
    void OnUpdatePacketUp(CCmdUI* ui);
    void OnUpdatePacketDown(CCmdUI* ui);

    // Condition i of the selected context entry: remove or edit its value.
    void RemoveCondition(int i);
    void EditCondition(int i);
    rulesmith::ContextEntry* SelectedEntry(int* index = nullptr) const;
    void RecomputeFlags(rulesmith::RuleRecord& rule) const;
    void FillContextList(const rulesmith::RuleRecord& rule);
    void FillPacketList(CListBox& list, const rulesmith::BlockDesc& block);
    void RefillContainerCombo();
    void RefillAttributeCombo();
    void UpdateContextButtons();
    rulesmith::BlockDesc& ActiveBlock(rulesmith::RuleRecord& rule);
    CListBox& ActiveList();
    void RefreshPackets(rulesmith::RuleRecord& rule);
    void InsertPacket(const std::vector<uint8_t>& packet);
    void Modified();

    DECLARE_MESSAGE_MAP()
};

// --- dialogs ----------------------------------------------------------------------------------
// Dialog 102: a logic file.
class CLogicFileDlg : public CDialog {
  public:
    explicit CLogicFileDlg(CWnd* parent) : CDialog(102, parent) {}
    CString path;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnBrowse();
    DECLARE_MESSAGE_MAP()
};

// Dialog 154: a publication and a logic file for new rules.
class CNewRulesDlg : public CDialog {
  public:
    explicit CNewRulesDlg(CWnd* parent) : CDialog(154, parent) {}
    long publicationId = 0;
    CString publicationName;
    CString path;
    bool reachable = false;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnBrowse();
    void OnEditChange();
    DECLARE_MESSAGE_MAP()
};

// Dialog 153: a publication, when a rules file's is not open.
class CPublicationDlg : public CDialog {
  public:
    explicit CPublicationDlg(CWnd* parent) : CDialog(153, parent) {}
    long publicationId = 0;
    CString publicationName;
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// Dialog 155: an element of the logic model.
class CElementDlg : public CDialog {
  public:
    CElementDlg(CWnd* parent, const rulesmith::LogicModel& m, const rulesmith::RuleSet& r)
        : CDialog(155, parent), model(m), rules(r) {}
    const rulesmith::LogicModel& model;
    const rulesmith::RuleSet& rules;
    int element = 0;
    int flags = 0;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDblClk() { OnOK(); }
    DECLARE_MESSAGE_MAP()
};

// Dialog 150: an attribute of an element of a rule's context, as a 277 packet.
class CConditionDlg : public CDialog {
  public:
    CConditionDlg(CWnd* parent, const rulesmith::LogicModel& m, const rulesmith::RuleSet& r,
                  const rulesmith::RuleRecord& rule)
        : CDialog(150, parent), model(m), rules(r), rule(rule) {}
    const rulesmith::LogicModel& model;
    const rulesmith::RuleSet& rules;
    const rulesmith::RuleRecord& rule;
    uint8_t packet[112] = {};
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnContextChange();
    DECLARE_MESSAGE_MAP()
};

// Dialog 142: the element roles.
class CRolesDlg : public CDialog {
  public:
    CRolesDlg(CWnd* parent, const rulesmith::LogicModel& m, rulesmith::RuleSet& r)
        : CDialog(142, parent), model(m), rules(r) {}
    const rulesmith::LogicModel& model;
    rulesmith::RuleSet& rules;
    std::vector<rulesmith::RoleEntry> entries; // one per line, in list order
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSelChange();
    void OnRoleOk();
    void OnKind(UINT id);
    void ShowKind();
    DECLARE_MESSAGE_MAP()
};

// Dialogs 148 and 151: one text.
class CTextDlg : public CDialog {
  public:
    CTextDlg(UINT id, CWnd* parent) : CDialog(id, parent), edit(id == 148 ? 1045 : 1146) {}
    int edit;
    CString text;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};

// Dialog 152: one of an attribute's allowed values.
class CValueListDlg : public CDialog {
  public:
    CValueListDlg(CWnd* parent, const rulesmith::LogicModel& m, int attr)
        : CDialog(152, parent), model(m), attribute(attr) {}
    const rulesmith::LogicModel& model;
    int attribute;
    int value = 0;
    int flags = 0;
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// Dialog 156: the default directory.
class CDirectoryDlg : public CDialog {
  public:
    explicit CDirectoryDlg(CWnd* parent) : CDialog(156, parent) {}
    CString folder;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnBrowse();
    DECLARE_MESSAGE_MAP()
};

// The list fillers of the form and the dialogs. Each empties its list first and selects line 0
// when filled: 0, 13 without a logic model, 25 or 5 when the list refuses a line.
int FillElementList(CWnd& list, bool combo, const rulesmith::LogicModel& model, bool rootMark);
int FillContainerCombo(CComboBox& combo, const rulesmith::LogicModel& model, int element);
int FillAttributeCombo(CComboBox& combo, const rulesmith::LogicModel& model, int element);
int FillValueList(CListBox& list, const rulesmith::LogicModel& model, int attribute);

// Asks for a file name (offered after the most recent rules file), writes the rules report and,
// with `print`, prints it. 0 or 13.
int ExportRulesReport(CLayout2View& view, bool print);
// Prints a report file on the default printer across as many pages as it needs. 0 or 13.
int PrintRulesReport(const std::string& path);
