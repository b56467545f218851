// The tree views: ViewPort lays a model's display forest out, maps the diagram onto the window
// with zoom and scrolling, keeps the selection and follows the model's changes; TreeWindow paints
// the diagram and prints it on one page or over tiles.
#pragma once

#include "displaynode.h"
#include "dragrecord.h"
#include "programtext.h"
#include "viewbase.h"
#include "viewcommands.h"
#include "viewprefs.h"
#include "viewport.h"

#include "win32/win32.h"

#include <optional>
#include <string>

class ContentCheck;
class CPrintDialog;

// The display roots, chained through their next-sibling links, with a cursor.
class DisplayRootList {
  public:
    DisplayRootList() = default;
    ~DisplayRootList();
    DisplayRootList(const DisplayRootList&) = delete;
    DisplayRootList& operator=(const DisplayRootList&) = delete;

    DisplayNode* Head() const { return head_; }
    // Behind `after`; without one, in front of the cursor's node (at the end without a cursor).
    void Insert(DisplayNode* root, DisplayNode* after);
    // Unlinks the root (the cursor moves on when it named it); false when it is not listed.
    bool Remove(DisplayNode* root);
    bool Contains(const DisplayNode* root) const;
    void InsertFirst(DisplayNode* root);
    // Takes every root out without deleting them; the head of the former chain.
    DisplayNode* Release();
    DisplayNode* cursor = nullptr;

  private:
    DisplayNode* head_ = nullptr;
};

constexpr int kHistorySize = 20;

// What ViewPort::ExpandNode does to a node: Expand unelides an elided node, Toggle expands or
// else contracts.
enum class ExpandMode { Expand, ExpandAll, Contract, Toggle };

// Geometric sides of a box (the position codes of DisplayNode::HitTest).
enum BoxSide : int {
    kSideTop = kHitAbove,
    kSideBottom = kHitBelow,
    kSideRight = kHitRight,
    kSideLeft = kHitLeft
};
// The drop zone of a point in a box: triangles from 45-degree lines at the corners on the short
// sides, the halves of the rest on the long ones.
int DropSide(const RECT& box, POINT point);
// The drag cursor of a side: 151 left, 152 right, 153 up, 154 down.
int DropCursor(int side);
// The question before deleting a definition with references, some of them read-only.
std::string DeleteQuestion(int regular, int readOnly);

// Texts of the tree view's editing.
enum TreeEditString : unsigned {
    kStrReadOnlyOperation = 4662,
    kStrContracted = 4728,
    kStrCopied = 4749,
    kStrSelectObject = 4872,
    kStrPasteDirection = 4873,
    kStrDeleteAll = 4886,
    kStrDeleteRegularAll = 4887,
    kStrDeleteOne = 5272,
    kStrDeleteRegularOne = 5273,
    kStrReadOnlyNode = 5310,
    kStrHiddenNode = 5311,
    kStrDeleteCaption = 5330,
    kStrChooseConnector = 4678,
    kStrChooseElement = 4679,
    kStrChooseParameter = 4680,
    kStrChooseTerminal = 4681,
    kStrChooseAny = 4682,
    kStrElementItem = 4683,
    kStrParameterItem = 4684,
    kStrElementOrParameter = 4685,
    kStrSyntaxError = 4784,
    kStrAmbiguous = 4785,
    kStrNotAnElement = 4822,
    kStrNoContentModel = 4823,
};

// Where an insertion goes: the display node asked for and the model node and link mode it
// resolves to.
struct InsertPlace {
    DisplayNode* display;
    ContentNode* model;
    int direction;
};
constexpr unsigned kStrTreeTooLarge = 4783;
// The cursor of Zoom In while it waits for its rectangle.
constexpr UINT kZoomCursor = 160;

class ViewPort : public QvxCView, public ModelView {
    DECLARE_DYNAMIC(ViewPort)
  public:
    ViewPort();
    ~ViewPort() override;

    // Diagram and device coordinates; false (target unchanged) beyond 16 bits.
    bool DeviceToLogical(POINT& point) const;
    bool DeviceRectToLogical(RECT& rect) const;
    bool DeviceToLogicalSize(int& height, int& width) const;

    void RequestUpdate(bool scrollToSelection);
    void FlushUpdate();
    bool LayoutAll(int depthStart, int breadthStart);
    void SetZoomFont(bool forLayout);
    void SetVisibleExtent(int left, int top, int right, int bottom);
    void SetZoomRect(int left, int top, int right, int bottom);
    void ZoomToRect();
    void FitSmallDiagram(RECT rect);
    void OnScroll(bool vertical, int code, int position);
    bool ScrollBy(int dx, int dy);
    void UpdateScrollBars();
    void ScrollToSelection();
    DisplayNode* TrackedNode();
    void SetOrientation(int orientation);

    void SelectNode(DisplayNode* node);
    // The node stays where it was on the screen. Whether the display changed.
    bool ExpandNode(DisplayNode* node, ExpandMode mode);

    // Editing (treeedit.cpp). The view's own commands; 0 for those it leaves to the frame.
    int OnViewCommand(UINT id, LPARAM argument) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // The target and direction an item at a display node resolves to; false with the refusal's
    // message id (or 0).
    bool ResolveInsert(InsertPlace& place, ProxyNode* item, UINT* message) const;
    bool CheckInsert(DisplayNode* target, ProxyNode* item, int direction, UINT* message);
    bool InsertItem(DisplayNode* target, ProxyNode* item, int direction);
    // Check and insert as one undo group; a refusal beeps and shows its message.
    void CheckedInsert(DisplayNode* target, ProxyNode* item, int direction);
    // A new element or parameter entity from the shelf is named at once; Cancel takes the
    // insertion back (false).
    bool NameNewObject(ProxyNode* made);
    // Delete on the selection: a definition after the question, when it has references.
    void DeleteSelection();
    DisplayNode* SelectAndRedraw(DisplayNode* node);
    void NoteVisited(DisplayNode* node);
    // The history ring moves with kDirPrevious and kDirNext; other directions leave it.
    void PushHistory(LogicalDirection direction, DisplayNode* node);
    DisplayNode* HistoryStep(LogicalDirection direction);
    DisplayNode* HitTestNode(POINT point, bool strict);
    // Navigation, zoom, validation and menu state (treenav.cpp).
    // Moves the selection by a navigation key; the new selection.
    DisplayNode* KeyNavigate(UINT key);
    // The message of the element's problem (empty when none); the problem is shown and selected.
    void ValidateElement(XString& text, DisplayNode* node, bool syntax);
    void ValidateNextElement(XString& text, bool syntax);
    // Every element without content gets a terminal of the type the user chooses.
    void PopulateUndefined();
    static void CheckToolMenus(ViewHost* host, int occurrenceType, int objectType);
    // Names, enables and checks the commands that depend on the selection and the view.
    virtual void UpdateSelectionMenus() {}
    // The rubber band of Zoom In, in client pixels; drawn twice it is gone.
    void DrawTrackRect(const RECT& rect);
    // Whether Zoom In waits for its rectangle.
    bool Zooming() const { return zoom_.armed; }
    // A position code of DisplayNode::HitTest as a logical direction by the tree's orientation
    // (kDirOnBox on the box, kDirNone for any other code).
    LogicalDirection MapDirection(int code) const;

    // Drops from the frame's drag: the feedback at the record's point (a cursor id, 0 refused,
    // with the refusal's message id left in dragError) and the drop where tracking found it.
    int TrackShelfDrop(const DragRecord& record);
    bool DropShelfItem(ProxyNode* item, Model* source);
    // Ends a drag this view started; a drop moves the node when the drag was a move.
    void FinishNodeDrag(bool drop);

    int SyncWithModel(ContentNode* node, int changeCode) override;
    int SyncSubtree(DisplayNode* root, ContentNode* node, int changeCode);
    void UpdateTitle() override;
    bool CanCloseView() override;
    void OnInitialUpdate() override;
    void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override;

    // The layout metrics from the current font (TreeWindow).
    virtual void MeasureLabels(bool forPrinting) = 0;
    // Draws one node in a mode of DisplayNode::Draw (TreeWindow).
    virtual void DrawNode(DisplayNode* node, int mode) = 0;
    // Whether the diagram is laid out for the printer (no conversion of label sizes).
    bool MeasuresInDiagramUnits() const { return updatePass || IsPrinting(); }
    DisplayNode* Roots() const { return roots.Head(); }
    // Every display node of the view forgets one kind of label size.
    void ForgetLabelSizes(bool update);
    // Whether the node lies in one of the display trees.
    bool InForest(const DisplayNode* node) const;
    // The depth axis runs down in vertical trees and right in horizontal ones.
    int DepthMiddle(const RECT& r) const {
        return orientation ? (r.top + r.bottom) / 2 : (r.left + r.right) / 2;
    }

    int viewNumber = 0;
    int scrollToSelection = 0;
    int lineStepV = 1, lineStepH = 1;
    int savedExtentHeight = 0, savedExtentWidth = 0;
    RECT zoomRect{};
    int zoomFontSize = -1;
    int layoutFontSize = -1;
    int depthPosition = 0;
    int historyIndex = 0;
    DisplayNode* pinnedRoot = nullptr;
    DisplayNode* history[kHistorySize] = {};
    int fitMode = 0;
    int updating = 0, updatePending = 0, updatePass = 0;
    DisplayNode* tracked = nullptr;
    DisplayNode* selected = nullptr;
    int orientation = 0; // 1 vertical
    DisplayRootList roots;
    RECT diagram{};
    RECT device{0, 0, 1, 1};
    RECT visible{0, 0, 1, 1};
    RECT limits{};
    int deviceHeight = 1, deviceWidth = 1, deviceHalfHeight = 0, deviceHalfWidth = 0;
    int visibleHeight = 1, visibleWidth = 1, visibleHalfHeight = 0, visibleHalfWidth = 0;
    TreeMetrics metrics;
    // Set by LayoutAll for the view's diagnostics: the layout overflowed once.
    int overflowReported = 0;
    // Drop tracking: the drag seen last, the view's origin on the screen then, the node under
    // the pointer with its box (grown by its occurrence indicator's), the direction (empty while
    // not yet known, kDirNone refused), the cursor and the message id of the last refusal.
    uint32_t dropSerial = 0;
    POINT dropOrigin{};
    DisplayNode* dropNode = nullptr;
    RECT dropBox{};
    std::optional<LogicalDirection> dropDirection;
    int dropCursor = 0;
    UINT dragError = 0;
    bool occurrenceDrop = false;
    // A drag of this view's own node: under way, moving (not copying), the cursor shown.
    bool dragging = false;
    bool dragMove = false;
    int dragShownCursor = 0;
    ProxyNode* dragItem = nullptr;     // a proxy copy of the pressed subtree's shape
    ContentNode* dragged = nullptr;    // the model node it stands for
    RECT pressedBox{}, pressedInner{}; // the pressed node's box and its node past the occurrence

  protected:
    void OnSize(UINT type, int cx, int cy);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    void OnVScroll(UINT code, UINT position, CScrollBar* bar);
    DECLARE_MESSAGE_MAP()

    void SetDevice(int width, int height);
    // Lays one root out, repairing an overflow as LayoutAll describes.
    bool LayoutRoot(DisplayNode* root, int depthStart, int breadth, bool* restarted);
    // Moves the selection away from a node that goes (next, previous sibling, then parent).
    void MoveSelectionFrom(DisplayNode* going);
    // The display root shown for a definition, or null.
    DisplayNode* RootOf(const DefNode* definition) const;
    void RemoveRoot(DisplayNode* root);
    // Roots for the definitions that nothing refers to, and none for the others; false when a
    // root cannot be made.
    bool SyncRoots();
    // Moves the selection and repairs elision markers before a display node goes.
    void BeforeRemoval(DisplayNode* node, int changeCode);
    bool NoScrolling(bool vertical) const;
    bool zoomPending_ = false;
    int measuredLayoutSize_ = -1, measuredZoomSize_ = -1;
    DisplayNode* CloneForOrientation(DisplayNode* node, int orientation);
    void InsertFor(DisplayNode* display, ContentNode* node, int changeCode, bool asChild);
    int scrollPosH_ = 0, scrollPosV_ = 0;
    // The mouse: the node pressed, the node of the first click and the time of the last release
    // (compared, never followed: the display may change between two messages).
    DisplayNode* pressed_ = nullptr;
    DisplayNode* firstClick_ = nullptr;
    LONG lastButtonUp_ = 0;

  private:
    bool RunViewCommand(UINT id);
    // Shows a problem node of a check expanded and selected; the check's message.
    void ShowProblem(DisplayNode* node, ContentCheck* check, bool syntax, XString& text);
    // The rubber band of Zoom In (client pixels): armed by the command, active while dragged.
    struct ZoomBand {
        bool armed = false, active = false, drawn = false;
        POINT anchor{}, last{};
        RECT rect{};
    } zoom_;
    // Mouse steps of Zoom In; true when the zoom took the message.
    bool ZoomButtonDown(CPoint point);
    bool ZoomMouseMove(CPoint point);
    bool ZoomButtonUp(CPoint point);
};

class TreeWindow : public ViewPort {
    DECLARE_DYNCREATE(TreeWindow)
  public:
    TreeWindow();
    ~TreeWindow() override;
    void LoadModel();
    static void LoadLabelStrings();
    void UpdateSelectionMenus() override;

    void MeasureLabels(bool forPrinting) override;
    void DrawNode(DisplayNode* node, int mode) override;
    void OnDraw(CDC*) override {}
    void DrawSubtree(DisplayNode* node);
    void NoteDrawnBox(DisplayNode* node);

    // Diagram units to device pixels; false beyond 16 bits.
    bool LogicalToDevice(POINT& point) const;
    bool LogicalToDeviceRect(RECT& rect) const;
    bool LogicalToDeviceSize(int& height, int& width) const;
    // Drawing primitives in device pixels.
    void DrawLine(POINT from, POINT to);
    void DrawLabel(const RECT& rect, const char* text, int length);
    void DrawBox(DisplayNode* node, int shape, const RECT& rect, int mode);
    void SetNodeColours(DisplayNode* node, int mode, bool inner);
    void DrawOccurrenceSymbol(const RECT& rect, int type);
    void DrawContentSymbol(const RECT& rect, int type);
    void DrawExceptionSymbol(const RECT& rect, int type);
    void DrawArc(const RECT& rect, POINT start, POINT end);
    // The lines from a node to its children.
    void DrawLinks(DisplayNode* node);

    // Printing.
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    void OnPrepareDC(CDC* dc, CPrintInfo* info) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;
    void OnEndPrinting(CDC* dc, CPrintInfo* info) override;
    void SetPrintRange(int first, int last) override;
    void EndPrintLayout() override;
    void PreparePrintLayout(CPrintInfo* info);
    void NextTile(CPrintInfo* info);
    void DrawTileGrid();

    int spacing[6] = {};
    int labelWidths2[9] = {};
    int drawEnabled = 1;
    int somethingDrawn = 0;
    int pagePrinted = 0;
    int captionY = 0;
    int pageNumber = 1, row = 1, column = 1;
    int headerRight = 0;
    int printScope = kScopeScreen;
    int tileHeight = 0, tileWidth = 0, tileHalfHeight = 0, tileHalfWidth = 0;
    int overlapH = 0, overlapV = 0;
    RECT firstTile{};
    RECT printable{}, clip{};
    RECT savedDevice{}, savedVisible{};
    COLORREF savedColours[kTreeColourCount] = {};
    CPrintDialog* printDialog = nullptr;
    CPrintDialog* replacedDialog = nullptr;
    int screenPointSize = 0;
    // Pages handed to the printer in this job (for the tests).
    int pagesPrinted = 0;

  protected:
    int OnCreate(LPCREATESTRUCT create);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

  private:
    void ChooseColours(DisplayNode* node, int mode);
    // Sets the font to the size, then one point smaller while its size is larger than asked.
    int FitFont(int size);
    bool LabelsFit();
    void SetMapping(const RECT& deviceRect, const RECT& extent);
    int savedLayout_ = 0;
    int tileColumns_ = 0, tileRows_ = 0;
    int tileLayoutDone_ = 0;
    int onePageServed_ = 0;
};

// The drawn rectangle of the page or tile being printed (left -1: empty).
extern RECT g_drawnRect;
// The tree views' track-selection flag.
extern int32_t g_trackSelection;
