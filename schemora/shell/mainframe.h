// The main frame: command sets and menus, the lists of tree and report views, models in and out
// (open, import, save, export, clipboard), the status panel and the drag between shelf and trees.
#pragma once

#include "dragrecord.h"
#include "viewhost.h"

#include "classlib/docview.h"

#include "io/pump.h"
#include "model.h"
#include "text/rectpart.h"
#include "text/xstring.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class QvxCView;
class TreeWindow;
class ReportWindow;
class StatusPanel;
class ShelfPanel;
class EntityManagerBinding;

constexpr int kCommandSetSize = 4096;
constexpr int kWindowLimit = 9;
constexpr UINT_PTR kSplashTimerId = 6968;
constexpr UINT kSplashMilliseconds = 8000;
constexpr int kMaxFormats = 20;

class QvxCMDIFrameWnd : public CMDIFrameWnd, public MainFramePort, public ViewHost {
    DECLARE_DYNCREATE(QvxCMDIFrameWnd)
  public:
    QvxCMDIFrameWnd();
    ~QvxCMDIFrameWnd() override;

    // Command sets.
    bool IsDisabled(UINT id) const override;
    bool IsChecked(UINT id) const;
    void EnableCommand(UINT id, int enable) override;
    void SetCheck(UINT id, int check) override;
    void UpdateMenus() override;
    void SetHorizontal(int flag);
    void RefreshToolChecks();
    void LayoutPanels();
    // A shelf panel of the kind the preferences ask for (with or without its slot strip).
    void CreateShelf();
    int CloseAll();
    void CloseModelViews(Model* model);
    int RunPreferences();
    void FlushTreeViews() override;

    // Views, messages and cursors.
    void AddView(QvxCView* view) override;
    void ActivateTreeView(QvxCView* view, bool activating) override;
    void RemoveView(QvxCView* view) override;
    TreeWindow* FrontTree() const;
    ReportWindow* FrontReport() const;
    int ShowMessage(const XString& text, int error) override;
    int ShowMessageId(UINT id, int error) override;
    int ShowStatusText(const char* text, int error) override;
    void ShowRedefinitionNotice(int kind, int error) override;
    void SetBusyCursor(UINT id) override;
    void RestoreCursor() override;
    bool IsModelOnClipboard() const override;
    void BeginProgress() override;
    void StepProgress(int done, int total, int errorsSeen) override;
    void EndProgress() override;

    // Models in and out.
    void NewModel();
    void OpenCommand();
    int OpenModelFile(const char* path, MainFramePort* progress);
    // A tree view on a new model; the model is deleted when the window cannot be made.
    TreeWindow* OpenModelWindow(Model* model, const XString& caption);
    // "I/O Error reading from " (or writing to) and the path, as an error.
    void ShowPathError(UINT id, const char* path);
    int RunPump(MainFramePort* progress, ParseEngine* engine, TokenSource* source, TokenSink* sink,
                EntityManagerBinding* entities, const SyntaxServices* syntax, int* errorsSeen,
                int* warningsSeen = nullptr, bool* stopped = nullptr);
    // The counts of errors and warnings the last pump run entered in the history, in the status
    // line (red with errors).
    void ShowRunReport();
    int ImportCommand();
    int ImportDtd(Model* model, MainFramePort* progress, const char* path, const std::string& parserSpec,
                  const std::string& entitySpec, int adoptExternal, int option, int firstComment);
    int SaveModelAs(Model* model, QvxCView* view, UINT titleId, int force);
    // False when the model's import left declarations out and the user does not want it saved.
    bool ConfirmIncompleteModel(Model* model);
    int SaveModelFile(Model* model, MainFramePort* progress, const char* path);
    void ExportCommand();
    // The report selection, then a report view of the chosen kind on the front tree's model.
    void ReportsCommand(TreeWindow* tree);
    // The model properties dialog on the front tree's model.
    void ModelPropertiesCommand(TreeWindow* tree);
    int ExportDtd(Model* model, MainFramePort* progress, const char* path, const std::string& parserSpec,
                  const std::string& entitySpec, int unreferenced, int doctype, int titlesAndComments);
    // The statement of a DOCTYPE file; the document type name is the one entered for the model
    // (model properties), else "Untitled ".
    std::string DoctypeStatement(Model* model) const;
    void SetDoctypeName(Model* model, const std::string& name);
    void WriteDoctypeFile(Model* model, const char* dtdPath);
    int CopyTreeToClipboard(ProxyNode* tree, UINT* messageId) override;
    ProxyNode* ReadClipboardTree(UINT* messageId) override;
    void ClearClipboardScratch();
    // The import and export formats of the settings file.
    void LoadFormats(bool import);
    // A new fragment of the shelf's current types (the caller deletes it with DeleteSkeleton),
    // or null without a shelf.
    ProxyNode* CreateShelfObject() override;

    // Dragging between the shelf and the tree views. The item stays the caller's; the target
    // under a point answers the feedback (a cursor id, 0 when it refuses) and takes the drop.
    int BeginDrag(ProxyNode* item, Model* source, int move) override;
    int TrackDrag(int y, int x) override;
    int EndDrag(bool drop, Model* source, bool refresh) override;
    // The tree view whose window is `window`, or null (it may have closed meanwhile).
    TreeWindow* TreeOfWindow(HWND window) const;

    // The rest of what the views need of the frame (viewservices.cpp).
    HCURSOR BusyCursor() const override { return busyCursor; }
    HWND FrameWindow() const override { return m_hWnd; }
    const DragRecord& CurrentDrag() const override { return drag; }
    bool SelectShelfType(int type, int& occurrenceType, int& objectType) override;
    int ChooseNode(QvxCView* view, ContentNode* node) override;
    bool ConfirmDelete(const XString& question, const XString& name, const XString& title,
                       const XString& caption) override;
    void FindNodes(ViewPort* view) override;
    void EditElement(QvxCView* view, DefNode* definition) override;
    void EditOtherEntities(Model* model) override;
    void EditExternalParamEntities(Model* model) override;
    void EditAttributeList(QvxCView* view, ContentNode* selected) override;
    void EditNotations(QvxCView* view) override;
    bool ChooseTerminalType(ContentNode* choice) override;
    bool AskSaveChanges(Model* model) override;
    bool ChooseExportFile(const char* title, char* path) override;
    CPrintDialog* NewPrintDialog(CWnd* parent, bool report) override;
    ViewPreferences& Prefs() override;

    // State.
    uint8_t disabledCommands[kCommandSetSize / 8] = {};
    uint8_t checkMarks[kCommandSetSize / 8] = {};
    uint16_t windowCount = 0;
    uint16_t untitledNumbers = 0;
    UINT_PTR splashTimer = 0;
    int horizontal = 1;
    // What the last import or save command did: 0 when it did nothing (cancelled, failed, no model).
    int fileCommandResult = 0;
    StatusPanel* statusPanel = nullptr;
    ShelfPanel* shelf = nullptr;      // not owned
    std::vector<QvxCView*> treeViews; // front first
    std::vector<QvxCView*> reportViews;
    int activeIsTree = 0;
    uint16_t ready = 0;
    HCURSOR savedCursor = nullptr;
    bool cursorSaved = false; // savedCursor may itself be no cursor
    HCURSOR busyCursor = nullptr;
    UINT busyCursorId = 0;
    Model* clipModel = nullptr;
    ProxyNode* clipShape = nullptr;
    std::vector<std::string> formatNames;
    std::string parserSpecs[kMaxFormats];
    std::string entitySpecs[kMaxFormats];
    std::map<const Model*, std::string> doctypeNames;
    // Models imported with errors or warnings: their first save or export asks first.
    std::set<const Model*> incompleteImports;
    int lastRunErrors = 0, lastRunWarnings = 0;
    // The drag: the screen divided among the drop targets (made at the first drag), the area
    // found last with its rectangle, the record the targets see, and the hint shown for it.
    RectPartition* dropTargets = nullptr;
    RectPartition::Area* dragArea = nullptr;
    RECT dragAreaRect{};
    DragRecord drag;
    UINT dragHint = 0;
    // Dialog 1057 was shown (the window limit), for the tests.
    int windowLimitShown = 0;

    int OnCreate(LPCREATESTRUCTA lpcs);
    void OnClose();
    void OnDestroy();
    void OnMove(int x, int y);
    void OnSize(UINT nType, int cx, int cy);
    void OnTimer(UINT_PTR id);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnDropFiles(HDROP drop);
    void OnPaletteChanged(CWnd* focus);
    BOOL OnQueryNewPalette();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  private:
    // Carries out a command of the frame's table; false when the frame does not know it.
    bool Execute(UINT id);
    void StoreWindowRect();
    void ClearClipboardScratchModel();
    DECLARE_MESSAGE_MAP()
};

// A proxy tree of the same shape over a model subtree (the caller deletes it).
ProxyNode* ProxyTreeOf(ContentNode* top);

// The command ids the frame answers in the update pass.
const std::vector<UINT>& FrameCommandIds();
