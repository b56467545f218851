// schemora's shell: the application object with the program's settings, the splash window, the
// document and view window frame, the main frame with its command dispatch and view lists, and
// the status panel.
#pragma once

#include "resource.h"

#include "classlib/app.h"
#include "classlib/classlib.h"
#include "classlib/dialog.h"
#include "classlib/docview.h"
#include "classlib/gdiobj.h"

#include "displaynode.h"
#include "io/pump.h"
#include "model.h"
#include "text/inifile.h"
#include "text/kitdlg.h"
#include "text/rectpart.h"
#include "text/xstring.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class QvxCMDIFrameWnd;
class QvxCView;
class TreeWindow;
class DisplayNode;
class ReportWindow;
class StatusPanel;
class ModelBuilder;
class ShelfPanel;

// What a drop target learns of the drag under way: the drag's serial number, the point on the
// screen, the dragged item, and the source model and move flag the drag started with.
struct DragRecord {
    uint32_t serial = 0;
    POINT screen{};
    ProxyNode* item = nullptr;
    Model* source = nullptr;
    int move = 0;
};
// Kinds of the areas of the drop-target partition.
constexpr uint16_t kDropAreaTree = 1;
constexpr uint16_t kDropAreaShelf = 2;

// --- settings ------------------------------------------------------------------------------------

constexpr int kTreeColourCount = 11;
constexpr int kCustomColourCount = 16;

struct Preferences {
    int32_t savePrefs = 1;
    int32_t frameMaximized = 0;
    int32_t childMaximized = 0;
    int32_t fullView = 0;
    int32_t showShelf = 1;
    int32_t caseGeneral = 0;
    int32_t caseEntity = 0;
    int16_t omitTagDefault = 1;
    int32_t exportProlog = 1;
    int32_t exportUnreferenced = 1;
    int32_t suppressComments = 0;
    int32_t adoptExternal = 0;
    int32_t firstComment = 1;
    int32_t verticalTree = 0;
    int32_t exportFormat = 0;
    int32_t importFormat = 0;
    int32_t textSizeMin = 6;
    int32_t textSizeMax = 12;
    int32_t userDefinedChar = 0;
    RECT windowRect{10, 10, 630, 470};
    COLORREF customColours[kCustomColourCount] = {};
    COLORREF treeColours[kTreeColourCount] = {};
    int32_t treeSpacing[4] = {100, 100, 20, 20};
    int32_t measureInInches = 1;
    double margins[2] = {0.5, 0.5};
    int32_t printTilePage = 1;
    int32_t printAllPages = 1;
    int32_t printLayout = IDC_PRINT_SCREEN;
    int32_t printPointSize = 12;
    int32_t printFrom = 1;
    int32_t printTo = 1;
    std::string configDir;
    std::string startDir;
    std::string helpFile;
    std::string lastDtdPath;

    // Every field to its default (the folders and files are left to the settings load).
    void SetDefaults();
};
extern Preferences g_prefs;

// The program's default tree colours, in the order of the colour names (strings 4600-4610).
extern const COLORREF kDefaultTreeColours[kTreeColourCount];

// The settings file's texts by string id, and its typed values; a missing key gives false.
bool ReadSetting(IniValue& value, UINT sectionId, UINT keyId, int index = -1);
void WriteSetting(const IniValue& value, UINT sectionId, UINT keyId, int index = -1);
// A text value without its terminating zero; empty when missing.
std::string ReadSettingText(UINT sectionId, UINT keyId, int index = -1);
void WriteSettingText(const std::string& text, UINT sectionId, UINT keyId, int index = -1);
// Texts of the program's 8-bit text type.
std::string ToText(const XText& text);
XString FromText(const std::string& text);
// An 8-bit string-table entry.
std::string LoadShellString(UINT id);

// The configuration folder from the registry's ConfigDir and Dizizare.ini's SchemoraDir: the
// parent of ConfigDir, then SchemoraDir without its first part (else "Schemora").
std::string ConfigDirFrom(const std::string& configDir, const std::string& schemoraDir);
// The folder used when the registry names none: the folder cut before the word "programs"
// (any case), else the folder itself, then "\schemora".
std::string FallbackConfigDir(const std::string& folder);
// The words of a command line: separated by blanks outside double quotes, the quotes taken off;
// empty words are skipped.
std::vector<std::string> SplitCommandLine(const std::string& line);

// --- the application ---------------------------------------------------------------------------

class DtdEditorApp : public CWinApp {
  public:
    DtdEditorApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

    void InitServices();
    void LoadSettings();
    void SaveSettings();
    int FindConfigDir();
    static int ReadRegistryString(std::string& out, UINT valueNameId, UINT keyId);
    // A new view window on the model; the view constructed last.
    QvxCView* OpenView(Model* model, const XString& title, int report);
    static void DrainMessageQueue();
    void StartSnapwell();
    void CloseSnapwell();
    void CloseSplash();

    HWND splash = nullptr;
    HWND snapwell = nullptr;
    WINDOWPLACEMENT placement{};
    CMultiDocTemplate* treeTemplate = nullptr;
    CMultiDocTemplate* reportTemplate = nullptr;
    EnvObject* environment = nullptr;
};

// "Check printer connection."
constexpr UINT kStrCheckPrinter = 5251;

// Application-wide values.
extern DtdEditorApp* g_app;
extern QvxCMDIFrameWnd* g_frame;
extern QvxCView* g_activeView;   // the view constructed last
extern Model* g_pendingModel;    // for the next view's constructor
extern XString g_pendingTitle;   // the title it takes
extern int32_t g_trackSelection; // the tree views' track-selection flag
extern int32_t g_headerTextSize; // page furniture, in points
extern int g_screenWidth, g_screenHeight;
// Remembered positions of the program's dialogs, one (top, left) pair each.
int32_t* DialogPosition(UINT templateId);

// --- splash window, document and view window frame -----------------------------------------------

ATOM RegisterStartupClass(HINSTANCE instance);
LRESULT CALLBACK StartupWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A logical palette for a packed DIB: its colour table up to 15 bits per pixel, else the fixed
// 168 colours.
HPALETTE CreateDibPalette(const BITMAPINFOHEADER* dib);
HBITMAP CreateDibBitmap(const BITMAPINFOHEADER* dib, HPALETTE palette);
constexpr int kFixedPaletteSize = 168;

class QvxCDocument : public CDocument {
    DECLARE_DYNCREATE(QvxCDocument)
  public:
    BOOL OnNewDocument() override;
};

class QvxCMDIChildWnd : public CMDIChildWnd {
    DECLARE_DYNCREATE(QvxCMDIChildWnd)
  public:
    void OnClose();
    void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};

// --- views (the base the tree and report views stand on) ---------------------------------------

class QvxCView : public CView {
    DECLARE_DYNAMIC(QvxCView)
  public:
    QvxCView(bool tree);
    ~QvxCView() override;
    bool IsTree() const { return tree_; }
    Model* GetModel() const { return model_; }
    // Whether the view's window may close (a modified model's last view asks to save it).
    virtual bool CanCloseView();
    // A command for the view itself; nonzero when the view handled it.
    virtual int OnViewCommand(UINT /*command*/, LPARAM /*argument*/) { return 0; }
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void PostNcDestroy() override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    virtual void SetPrintRange(int /*first*/, int /*last*/) {}
    virtual void EndPrintLayout() {}

    // The drawing bracket: only the outermost BeginDraw takes a context (the window's, or the
    // printer's given one); EndDraw gives the depth left.
    void BeginDraw(CDC* dc, bool forPrinter);
    int EndDraw(bool keepContext);
    // Point size -1 keeps the size.
    void SetFontSize(int pointSize, int weight);
    void SetFontFace(const char* face);
    // Brush colour -1 is a hollow brush. The setters call GDI only on a change.
    void SetPenBrush(COLORREF penColour, int penWidth, COLORREF brushColour);
    void SetPenStyle(int style);
    void SetTextColor(COLORREF colour);
    // Between points and device pixels by the vertical resolution in use.
    void PointsToPixels(int& value) const;
    void PixelsToPoints(int& value) const;

    CDC* DrawContext() const { return dc_; }
    int DrawDepth() const { return depth_; }
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    bool IsPrinting() const { return printing_; }

    int32_t ctrlHeld = 0;
    int32_t blackAndWhite = 0;
    RECT printArea{};
    int firstPage = 0;
    int lastPage = 0;
    AppString printDate;
    // Metrics of the current font, in device pixels (point size in points).
    int ascent = 0, descent = 0, textHeight = 0, pointSize = 0, externalLeading = 0, fontWeight = 0;
    int requestedPointSize = 0;
    int penStyle = PS_SOLID, penWidth = 1;
    COLORREF brushColour = 0, penColour = 0, textColour = 0;
    double printerDpiX = 0, printerDpiY = 0, screenDpiX = 0, screenDpiY = 0;

  protected:
    int OnCreate(LPCREATESTRUCT create);
    void OnDestroy();
    void OnSize(UINT type, int cx, int cy);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKeyUp(UINT key, UINT repeat, UINT flags);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    LRESULT OnUserMessage(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    // What the drawing bracket holds. A paint during a print job sets the print's aside and puts it
    // back after, so neither frees nor loses the objects of the other.
    struct DrawingState {
        int depth = 0;
        CDC* dc = nullptr;
        bool ownDc = false;
        CFont* font = nullptr;
        LOGFONTA logFont{};
        CPen* pen = nullptr;
        CBrush* brush = nullptr;
        CGdiObject *previousFont = nullptr, *previousPen = nullptr, *previousBrush = nullptr;
        int ascent = 0, descent = 0, textHeight = 0, pointSize = 0, externalLeading = 0, fontWeight = 0;
        int requestedPointSize = 0, penStyle = PS_SOLID, penWidth = 1;
        COLORREF brushColour = 0, penColour = 0, textColour = 0;
    };
    // Takes the state out and leaves none: the next BeginDraw starts afresh.
    DrawingState SetDrawingAside();
    // Ends what was drawn since (its font included) and takes the state back.
    void PutDrawingBack(const DrawingState& saved);
    void DeleteFont();
    void RebuildFont();
    void ReadMetrics();
    void CheckMargins();
    // Selects a new pen and deletes the one it replaces.
    void ReplacePen(int style, int width, COLORREF colour);

    Model* model_;
    XString title_;
    bool tree_;
    bool created_ = false;
    bool printing_ = false;
    int depth_ = 0;
    int clientWidth_ = 1, clientHeight_ = 1;
    CFont* font_ = nullptr;
    LOGFONTA logFont_{};
    CPen* pen_ = nullptr;
    CBrush* brush_ = nullptr;
    CGdiObject* previousFont_ = nullptr;
    CGdiObject* previousPen_ = nullptr;
    CGdiObject* previousBrush_ = nullptr;
    CDC* dc_ = nullptr;
    bool ownDc_ = false; // the window's context, released at the end
};

#include "treeview.h"

// --- the status panel ----------------------------------------------------------------------------

constexpr int kStatusHistoryLimit = 100;
constexpr int kBusyCursorFirst = 100;
constexpr int kBusyCursorLast = 118;
constexpr UINT_PTR kStatusTimerId = 4038;

class StatusPanel : public CDialog {
  public:
    explicit StatusPanel(QvxCMDIFrameWnd* frame);
    ~StatusPanel() override;
    void Show(bool keepFocus);
    void ShowMessage(const XString& message, bool error);
    void ShowText(const XString& text);
    void BeginProgress();
    void StepProgress(int done, int total, int errorsSeen);
    void EndProgress();
    void ShowHistory();
    void SetBar(COLORREF colour, int done, int total);
    void DrawMessage(COLORREF colour, const std::string& text, int alignment);
    bool SetMessageTimeout(int ticks);
    void EnableTimer(bool on);
    void Tick();
    int LineHeight() const { return lineHeight_; }

    // State, read by the tests.
    int mode = 0; // 0 empty, 1 message, 2 bar
    std::string text;
    COLORREF colour = 0;
    int alignment = -1;
    bool highlight = false;
    uint32_t ticks = 1;
    uint32_t deadline = 0;
    uint32_t expiry = 0;
    uint16_t fraction = 0;
    uint16_t busyCursor = kBusyCursorFirst;
    UINT_PTR timer = static_cast<UINT_PTR>(-1);
    PtrRing<XString> history;
    int historyCount = 0;

    void OnPaint();
    void OnTimer(UINT_PTR id);
    int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);
    void OnDestroy();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    void OnOK() override {}
    void OnCancel() override {}

  private:
    void PaintLine(CDC& dc);
    QvxCMDIFrameWnd* frame_;
    int lineHeight_ = 20;
    CRect client_;
    DECLARE_MESSAGE_MAP()
};

// The metrics of a panel's font in its window's context.
TEXTMETRICA PanelTextMetrics(CWnd* panel);
// A bevel two pixels wide just inside the rectangle, raised or sunken, in the button colours.
void DrawBevel(CDC& dc, const CRect& r, bool raised);

// Lines shown read-only under a caption.
class MessageHistoryDlg : public KitDialog {
  public:
    MessageHistoryDlg(CWnd* parent, int32_t* position, const XString& caption, const PtrRing<XString>& lines);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    XString caption_;
    const PtrRing<XString>& lines_;
};

// Edits a ring of comment lines.
class SummaryTextDlg : public KitDialog {
  public:
    SummaryTextDlg(CWnd* parent, int32_t* position, PtrRing<XString>* lines, const XString& caption,
                   bool readOnly);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

  private:
    PtrRing<XString>* lines_;
    XString caption_;
    bool readOnly_;
};

// --- the main frame ------------------------------------------------------------------------------

constexpr int kCommandSetSize = 4096;
constexpr int kWindowLimit = 9;
constexpr UINT_PTR kSplashTimerId = 6968;
constexpr UINT kSplashMilliseconds = 8000;
constexpr int kMaxFormats = 20;

class QvxCMDIFrameWnd : public CMDIFrameWnd, public MainFramePort {
    DECLARE_DYNCREATE(QvxCMDIFrameWnd)
  public:
    QvxCMDIFrameWnd();
    ~QvxCMDIFrameWnd() override;

    // Command sets.
    bool IsDisabled(UINT id) const;
    bool IsChecked(UINT id) const;
    void EnableCommand(UINT id, int enable);
    void SetCheck(UINT id, int check);
    void UpdateMenus();
    void SetHorizontal(int flag);
    void RefreshToolChecks();
    void LayoutPanels();
    // A shelf panel of the kind the preferences ask for (with or without its slot strip).
    void CreateShelf();
    int CloseAll();
    void CloseModelViews(Model* model);
    int RunPreferences();
    void FlushTreeViews();

    // Views, messages and cursors.
    void AddView(QvxCView* view);
    void ActivateTreeView(QvxCView* view, bool activating);
    void RemoveView(QvxCView* view);
    TreeWindow* FrontTree() const;
    ReportWindow* FrontReport() const;
    int ShowMessage(const XString& text, int error) override;
    int ShowMessageId(UINT id, int error);
    int ShowStatusText(const char* text, int error);
    void ShowRedefinitionNotice(int kind, int error);
    void SetBusyCursor(UINT id);
    void RestoreCursor();
    bool IsModelOnClipboard() const;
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
                int* warningsSeen = nullptr);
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
    int CopyTreeToClipboard(ProxyNode* tree, UINT* messageId);
    ProxyNode* ReadClipboardTree(UINT* messageId);
    void ClearClipboardScratch();
    // The import and export formats of the settings file.
    void LoadFormats(bool import);
    // A new fragment of the shelf's current types (the caller deletes it with DeleteSkeleton),
    // or null without a shelf.
    ProxyNode* CreateShelfObject();

    // Dragging between the shelf and the tree views. The item stays the caller's; the target
    // under a point answers the feedback (a cursor id, 0 when it refuses) and takes the drop.
    int BeginDrag(ProxyNode* item, Model* source, int move);
    int TrackDrag(int y, int x);
    int EndDrag(bool drop, Model* source, bool refresh);
    // The tree view whose window is `window`, or null (it may have closed meanwhile).
    TreeWindow* TreeOfWindow(HWND window) const;

    // State.
    uint8_t disabledCommands[kCommandSetSize / 8] = {};
    uint8_t checkMarks[kCommandSetSize / 8] = {};
    uint16_t windowCount = 0;
    uint16_t untitledNumbers = 0;
    UINT_PTR splashTimer = 0;
    int horizontal = 1;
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

// Confirmations.
class CNameTitleDlg : public KitDialog {
  public:
    CNameTitleDlg(CWnd* parent, int32_t* position, const XString& message, const XString& name,
                  const XString& title, const XString& caption);
    BOOL OnInitDialog() override;

  private:
    XString message_, name_, title_, caption_;
};

class CSaveChangesDlg : public KitDialog {
  public:
    CSaveChangesDlg(CWnd* parent, int32_t* position, Model* model);
    BOOL OnInitDialog() override;
    int ValidateBindings() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    Model* model_;
    QvxCView* view_;
};
