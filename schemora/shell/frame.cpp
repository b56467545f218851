// The main frame: its state, window messages, the command sets and their update pass, command
// dispatch, the view lists, messages and busy cursors.
#include "settings.h"
#include "app.h"
#include "viewbase.h"
#include "statuspanel.h"
#include "mainframe.h"
#include "confirmdlgs.h"
#include "treeview.h"

#include "objdlgs.h"
#include "shelf.h"

#include "report.h"

#include "io/clipboard.h"
#include "undo.h"

#include "win32/win32.h"

#include <algorithm>

// Keeps the frame's command state in two bit arrays, one for disabled ids and one for ticked ids,
// which UpdateMenus recomputes from the open views, the clipboard and the status panel. OnCommand
// drops disabled ids, offers the rest to the active view and then to Execute, and afterwards
// refreshes the menus and tree views; OnCmdMsg reads the same bits to answer MFC's update
// requests. Activating a view moves it to the front of its list, and the front tree view is what
// most commands act on. The panels are made in OnCreate and taken down by CloseAll, which must
// succeed before the frame is destroyed.
IMPLEMENT_DYNCREATE(QvxCMDIFrameWnd, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(QvxCMDIFrameWnd, CMDIFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_MOVE()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_DROPFILES()
ON_WM_PALETTECHANGED()
ON_WM_QUERYNEWPALETTE()
END_MESSAGE_MAP()

namespace {

// The commands a tree view enables (the rest of the frame's rules are by hand).
constexpr UINT kTreeCommands[] = {
    CMD_NEW_VIEW,       CMD_MODEL,
    CMD_OTHER_ENTITIES, CMD_NOTATIONS,
    CMD_EXTERNAL_PE,    CMD_ZOOM_IN,
    CMD_FULL_VIEW,      CMD_FIT_SUBTREE,
    CMD_TRACK,          CMD_BLACK_WHITE,
    CMD_HORIZONTAL,     CMD_VERTICAL,
    CMD_EXPAND,         CMD_EXPAND_ALL,
    CMD_CONTRACT,       CMD_SHOW_PATH,
    CMD_HIDE_STRUCTURE, CMD_FIND,
    CMD_CHOOSE,         CMD_ELEMENT,
    CMD_ATTLIST,        CMD_SAVE,
    CMD_SAVE_AS,        CMD_REPORTS,
    CMD_VALIDATE_MODEL, CMD_VALIDATE_ELEMENT,
    CMD_CLEAR_ERRORS,   CMD_CUT,
    CMD_COPY,           CMD_INSERT_RIGHT,
    CMD_INSERT_LEFT,    CMD_INSERT_UP,
    CMD_INSERT_DOWN,    CMD_REMOVE,
    CMD_POPULATE,
};

constexpr UINT kShelfCommands[] = {CMD_OCC_ONE,       CMD_OCC_ZERO_ONE, CMD_OCC_ONE_MORE, CMD_OCC_ZERO_MORE,
                                   CMD_OBJ_ELEMENT,   CMD_OBJ_PARAM,    CMD_OBJ_ORDERED,  CMD_OBJ_UNORDERED,
                                   CMD_OBJ_SELECTION, CMD_INCLUSION,    CMD_EXCLUSION,    CMD_TERMINAL};

// The commands that need a model, and those that open a window.
bool NeedsModel(UINT id) {
    // Execute uses the model or the tree without a null test for undo, redo, validation and
    // clearing errors, so those ids must stay in this list. OnCommand refuses them beforehand when
    // no tree view is active.
    switch (id) {
    case CMD_UNDO:
    case CMD_REDO:
    case CMD_ATTLIST:
    case CMD_VALIDATE_MODEL:
    case CMD_VALIDATE_ELEMENT:
    case CMD_CLEAR_ERRORS:
    case CMD_POPUP_ATTLIST:
        return true;
    default:
        return false;
    }
}

// OnCommand tests these ids against kWindowLimit before it runs them. A new command that opens a
// view through Execute belongs here too.
bool OpensWindow(UINT id) {
    return id == CMD_NEW || id == CMD_OPEN || id == CMD_IMPORT || id == CMD_REPORTS || id == CMD_NEW_VIEW;
}

// Walks the menu depth first and appends the ids it finds, with repeats and in menu order; the
// caller sorts them.
void CollectMenuIds(HMENU menu, std::vector<UINT>& ids) {
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            CollectMenuIds(sub, ids);
        } else {
            UINT id = GetMenuItemID(menu, i);
            // Separators carry id 0 and -1 means that there is no usable id, so neither may enter
            // the list.
            if (id != 0 && id != static_cast<UINT>(-1)) ids.push_back(id);
        }
    }
}

} // namespace

// Gives null while there is no shelf, which is the case before CreateShelf succeeds and after
// CloseAll.
ProxyNode* QvxCMDIFrameWnd::CreateShelfObject() {
    return shelf ? shelf->CreateObject() : nullptr;
}

// The list is built on the first call and kept for the rest of the run, so the reference stays
// valid. If the menu can't be loaded, it holds just the extra ids below.
const std::vector<UINT>& FrameCommandIds() {
    static std::vector<UINT> ids = [] {
        std::vector<UINT> all;
        if (HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(IDR_SCHEMORA))) {
            CollectMenuIds(menu, all);
            DestroyMenu(menu);
        }
        // Ids added by hand because they must be answered in OnCmdMsg whether or not the menu
        // holds them. One that is also in the menu does no harm, since duplicates are removed
        // below.
        for (UINT extra : {UINT(CMD_SNAPWELL), UINT(CMD_HELP_INDEX), UINT(CMD_HELP_TOPIC5), 40003u, 40004u,
                           UINT(CMD_PASTE)})
            all.push_back(extra);
        // The order matters twice: unique only drops neighbouring duplicates, and OnCmdMsg looks
        // ids up with a binary search.
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }();
    return ids;
}

QvxCMDIFrameWnd::QvxCMDIFrameWnd() = default;

QvxCMDIFrameWnd::~QvxCMDIFrameWnd() {
    ClearClipboardScratch();
    delete dropTargets;
    // The globals are cleared only if they still point here, so that destroying one frame can't
    // take away another that has replaced it.
    if (g_frame == this) g_frame = nullptr;
    if (g_pendingHost == this) g_pendingHost = nullptr;
}

// --- command sets ------------------------------------------------------------------------------

bool QvxCMDIFrameWnd::IsDisabled(UINT id) const {
    // One bit per id: id 100 is in byte 12 (100 / 8), bit 4 (100 % 8). An id outside the set
    // counts as enabled.
    return id < kCommandSetSize && (disabledCommands[id / 8] & (1u << (id % 8)));
}

bool QvxCMDIFrameWnd::IsChecked(UINT id) const {
    return id < kCommandSetSize && (checkMarks[id / 8] & (1u << (id % 8)));
}

// The bit is stored the other way round from the argument: a set bit means disabled. An array of
// zeros therefore means that everything is enabled, which is how OnCreate starts.
void QvxCMDIFrameWnd::EnableCommand(UINT id, int enable) {
    if (id >= kCommandSetSize) return;
    if (enable)
        disabledCommands[id / 8] = static_cast<uint8_t>(disabledCommands[id / 8] & ~(1u << (id % 8)));
    else
        disabledCommands[id / 8] = static_cast<uint8_t>(disabledCommands[id / 8] | (1u << (id % 8)));
}

void QvxCMDIFrameWnd::SetCheck(UINT id, int check) {
    // Here a set bit means ticked, unlike in the disabled set. Ids outside the set are ignored and
    // so never show a tick.
    if (id >= kCommandSetSize) return;
    if (check)
        checkMarks[id / 8] = static_cast<uint8_t>(checkMarks[id / 8] | (1u << (id % 8)));
    else
        checkMarks[id / 8] = static_cast<uint8_t>(checkMarks[id / 8] & ~(1u << (id % 8)));
}

TreeWindow* QvxCMDIFrameWnd::FrontTree() const {
    // The cast relies on AddView, which puts a view in this list only if IsTree holds. The front
    // tree may exist while a report is the active window, so callers that want the active one also
    // test activeIsTree.
    return treeViews.empty() ? nullptr : static_cast<TreeWindow*>(treeViews.front());
}

ReportWindow* QvxCMDIFrameWnd::FrontReport() const {
    return reportViews.empty() ? nullptr : static_cast<ReportWindow*>(reportViews.front());
}

bool QvxCMDIFrameWnd::IsModelOnClipboard() const {
    return IsClipboardFormatAvailable(kClipboardFormat) != 0;
}

// Recomputes the bits from scratch, so it can be called at any time and as often as needed. It
// must run after changes to the views, the undo state or the clipboard for OnCommand to judge ids
// correctly.
void QvxCMDIFrameWnd::UpdateMenus() {
    bool tree = activeIsTree && !treeViews.empty();
    // An active report can be exported only while some tree view still shows the same model; this
    // looks for such a view.
    bool reportShown = false;
    if (!tree && !reportViews.empty()) {
        Model* shown = reportViews.front()->GetModel();
        for (QvxCView* v : treeViews)
            reportShown = reportShown || v->GetModel() == shown;
    }
    for (UINT id : kTreeCommands)
        EnableCommand(id, tree);
    EnableCommand(CMD_CLOSE_WINDOW, windowCount != 0);
    EnableCommand(CMD_PRINT, windowCount != 0);
    EnableCommand(CMD_HISTORY, statusPanel && statusPanel->historyCount > 0);
    EnableCommand(CMD_EXPORT, tree || reportShown);
    // Undo and redo follow the model of the active tree; with a report in front both are off,
    // whatever the models could undo.
    Model* front = tree ? treeViews.front()->GetModel() : nullptr;
    EnableCommand(CMD_UNDO, front && front->Undo()->CanUndo());
    EnableCommand(CMD_REDO, front && front->Undo()->CanRedo());
    bool clip = IsModelOnClipboard();
    for (UINT id : {CMD_PASTE_RIGHT, CMD_PASTE_LEFT, CMD_PASTE_UP, CMD_PASTE_DOWN})
        EnableCommand(id, tree && clip);
    // Without a shelf panel the shelf commands keep their bits.
    SetCheck(CMD_HORIZONTAL, horizontal);
    // The two orientation marks come from one flag, so exactly one of them is ticked.
    SetCheck(CMD_VERTICAL, !horizontal);

    // These entries are greyed by position, not by id, so the numbers below must follow the order
    // of the menu resource. Inserting or moving an item there means changing them here.
    HMENU bar = m_hWnd ? ::GetMenu(m_hWnd) : nullptr;
    if (bar) {
        // A maximised view window puts its system menu first.
        HMENU first = GetSubMenu(bar, 0);
        // If the first popup has no CMD_OPEN, it is the child window's system menu and the others
        // have moved one place: the popup normally at 1 is then at 2, and the one at 4 is at 5.
        int shift = first && GetMenuState(first, CMD_OPEN, MF_BYCOMMAND) == static_cast<UINT>(-1) ? 1 : 0;
        auto grey = [](bool on) { return static_cast<UINT>(MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED)); };
        if (HMENU edit = GetSubMenu(bar, 1 + shift)) {
            EnableMenuItem(edit, 4, grey(tree && clip));
            EnableMenuItem(edit, 6, grey(tree));
        }
        if (HMENU tools = GetSubMenu(bar, 4 + shift)) {
            EnableMenuItem(tools, 0, grey(tree));
            EnableMenuItem(tools, 3, grey(tree));
            EnableMenuItem(tools, 4, grey(tree));
        }
    }
    if (tree) FrontTree()->UpdateSelectionMenus();
    // Windows doesn't repaint the bar by itself after its items change.
    if (bar) ::DrawMenuBar(m_hWnd);
}

void QvxCMDIFrameWnd::RefreshToolChecks() {
    // Frame-wide marks: no call into a view, which may still be under construction here.
    if (shelf && !treeViews.empty()) ViewPort::CheckToolMenus(this, shelf->occurrenceType, shelf->objectType);
}

void QvxCMDIFrameWnd::SetHorizontal(int flag) {
    // The flag is compared as it is, so callers pass exactly 0 or 1. Equal values return early,
    // which spares the shelf a repaint on each activation of a view with the same orientation.
    if (horizontal == flag) return;
    horizontal = flag;
    if (shelf) {
        shelf->SelectBitmapSet(flag != 0);
        if (shelf->m_hWnd) shelf->Invalidate(FALSE);
    }
}

// The template and slot count are fixed when the panel is made, so a changed showShelf preference
// needs a new panel. The member is set only after the window exists; on failure it keeps its
// former value.
void QvxCMDIFrameWnd::CreateShelf() {
    bool full = g_prefs.showShelf != 0;
    auto* panel = new ShelfPanel(full ? IDD_SHELF : IDD_SHELF_SMALL, full ? kShelfSlotsWithStrip : 0);
    if (!panel->CreatePanel(this)) return; // the panel is gone
    shelf = panel;
    shelf->SelectBitmapSet(horizontal != 0);
}

void QvxCMDIFrameWnd::FlushTreeViews() {
    for (QvxCView* v : treeViews)
        static_cast<TreeWindow*>(v)->FlushUpdate();
}

// --- window messages -----------------------------------------------------------------------------

int QvxCMDIFrameWnd::OnCreate(LPCREATESTRUCTA lpcs) {
    // Both sets must be cleared before the base class runs, since update requests may read them
    // once the window exists. All ids start enabled and unticked until UpdateMenus below.
    std::fill(std::begin(disabledCommands), std::end(disabledCommands), 0);
    std::fill(std::begin(checkMarks), std::end(checkMarks), 0);
    if (CMDIFrameWnd::OnCreate(lpcs) == -1) return -1;
    splashTimer = SetTimer(kSplashTimerId, kSplashMilliseconds, nullptr);
    // Returning -1 makes the creation of the window fail, so the frame can't come up without its
    // splash timer.
    if (!splashTimer) return -1;
    // Until this is set, move, size and timer messages leave the stored window rectangle, the
    // panels and the splash alone. Messages sent during the base class's creation are thus
    // ignored.
    ready = 1;
    statusPanel = new StatusPanel(this);
    CreateShelf();
    UpdateMenus();
    return 0;
}

void QvxCMDIFrameWnd::OnClose() {
    // CloseAll gives 0 when the user cancels; the close message then ends here and the window
    // stays open.
    if (CloseAll() == 1) DestroyWindow();
}

void QvxCMDIFrameWnd::OnDestroy() {
    // The timer and the help call need the window handle, so they come before the base class
    // finishes.
    if (splashTimer) KillTimer(splashTimer);
    splashTimer = 0;
    ClearClipboardScratch();
    ::WinHelpA(m_hWnd, g_prefs.helpFile.c_str(), HELP_QUIT, 0);
    CMDIFrameWnd::OnDestroy();
}

void QvxCMDIFrameWnd::StoreWindowRect() {
    RECT r;
    ::GetWindowRect(m_hWnd, &r);
    g_prefs.windowRect = r;
}

void QvxCMDIFrameWnd::OnMove(int, int) {
    if (ready) StoreWindowRect();
}

void QvxCMDIFrameWnd::OnSize(UINT nType, int cx, int cy) {
    CMDIFrameWnd::OnSize(nType, cx, cy);
    if (ready && !IsIconic() && !IsZoomed()) {
        StoreWindowRect();
        if (m_hWndMDIClient) ::SendMessageA(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0);
    }
    // Comes after the base class, which sizes the MDI client to fill the frame; this then makes
    // room for the panels.
    LayoutPanels();
}

void QvxCMDIFrameWnd::OnTimer(UINT_PTR id) {
    if (ready && id == splashTimer && splashTimer) {
        // The timer would repeat, so it is stopped at its first tick. Clearing the id also keeps
        // OnDestroy from killing it a second time.
        KillTimer(splashTimer);
        splashTimer = 0;
        if (g_app) g_app->CloseSplash();
    }
}

void QvxCMDIFrameWnd::OnPaint() {
    // The child windows do the drawing. The area must still be marked valid, or Windows would keep
    // sending WM_PAINT.
    ValidateRect(nullptr);
}

BOOL QvxCMDIFrameWnd::OnEraseBkgnd(CDC*) {
    // Claims the background as erased, which avoids a flash before the child windows paint over
    // it.
    return TRUE;
}

namespace {
// Sends the active view's window handle in wParam to each window it is called for. Returning TRUE
// keeps the enumeration going.
BOOL CALLBACK TellPalette(HWND window, LPARAM view) {
    ::SendMessageA(window, WM_USER, static_cast<WPARAM>(view), 0);
    return TRUE;
}
} // namespace

void QvxCMDIFrameWnd::OnPaletteChanged(CWnd* focus) {
    CMDIFrameWnd::OnPaletteChanged(focus);
    CMDIChildWnd* child = MDIGetActive();
    CView* view = child ? child->GetActiveView() : nullptr;
    // EnumChildWindows also visits nested children, so views inside their MDI child frames are
    // reached from the main frame.
    if (view) ::EnumChildWindows(m_hWnd, TellPalette, reinterpret_cast<LPARAM>(view->m_hWnd));
}

BOOL QvxCMDIFrameWnd::OnQueryNewPalette() {
    CMDIChildWnd* child = MDIGetActive();
    CView* view = child ? child->GetActiveView() : nullptr;
    // FALSE tells Windows that no palette was realized, as there is no view to do it.
    if (!view) return FALSE;
    view->SendMessage(WM_USER, reinterpret_cast<WPARAM>(view->m_hWnd));
    return TRUE;
}

void QvxCMDIFrameWnd::OnDropFiles(HDROP drop) {
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        char path[MAX_PATH] = "";
        DragQueryFileA(drop, i, path, sizeof path);
        OpenModelFile(path, this);
    }
    // Frees the drop data, so it has to come after the last DragQueryFileA.
    DragFinish(drop);
    UpdateMenus();
}

// Stacks the shelf at the top, the MDI client in the middle and the status panel at the bottom.
// With a client height of 600, a shelf of 40 and a status line of 20, the MDI client gets top 40
// and height 540, and the status panel starts at 580.
void QvxCMDIFrameWnd::LayoutPanels() {
    if (!ready || !m_hWndMDIClient) return;
    CRect client;
    GetClientRect(&client);
    // A panel that is missing or has no window counts as height 0, and the MDI client takes its
    // room. The height passed on is held at 0 or more for frames too small for the panels.
    int statusHeight = statusPanel && statusPanel->m_hWnd ? statusPanel->LineHeight() : 0;
    int shelfHeight = shelf && shelf->m_hWnd ? shelf->PanelHeight() : 0;
    ::MoveWindow(m_hWndMDIClient, 0, shelfHeight, client.Width(),
                 std::max(0, client.Height() - statusHeight - shelfHeight), TRUE);
    if (shelfHeight) shelf->MoveWindow(0, 0, client.Width(), shelfHeight, TRUE);
    if (statusHeight) {
        statusPanel->MoveWindow(0, client.Height() - statusHeight, client.Width(), statusHeight, TRUE);
        statusPanel->Invalidate();
    }
    FlushTreeViews();
}

// --- dispatch ------------------------------------------------------------------------------------

BOOL QvxCMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // The base class goes first, so a handler in the active view or the frame's message map wins.
    // What is left are update requests for ids that Execute handles without a map entry; MFC would
    // grey those if nobody answered TRUE.
    if (CMDIFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (static_cast<UINT>(nCode) != CN_UPDATE_COMMAND_UI || !pExtra) return FALSE;
    if (g_app && g_app->splash) g_app->CloseSplash();
    const std::vector<UINT>& ids = FrameCommandIds();
    if (!std::binary_search(ids.begin(), ids.end(), nID)) return FALSE;
    auto* ui = static_cast<CCmdUI*>(pExtra);
    bool enable = !IsDisabled(nID);
    // The clipboard can be changed by another program between two calls of UpdateMenus, so it is
    // asked afresh here.
    if (nID == CMD_PASTE) enable = enable && IsModelOnClipboard();
    ui->Enable(enable);
    ui->SetCheck(IsChecked(nID) ? 1 : 0);
    return TRUE;
}

// The order of the tests matters: disabled ids are swallowed, then the active view has its chance,
// and only then do the model check, the window limit and the frame's own commands apply.
BOOL QvxCMDIFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam);
    // The sets cover ids 0-4095 only; an id above them is never taken for a disabled one.
    if (id < kCommandSetSize && IsDisabled(id)) return TRUE;
    if (g_app && g_app->splash) g_app->CloseSplash();
    if (CMDIChildWnd* child = MDIGetActive()) {
        if (CView* view = child->GetActiveView()) {
            auto* own = dynamic_cast<QvxCView*>(view);
            // A view of this program gets the id through OnViewCommand first and then through its
            // message map; other views only through the map. An id taken here never reaches
            // Execute.
            if ((own && own->OnViewCommand(id, lParam)) || view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) {
                UpdateMenus();
                FlushTreeViews();
                return TRUE;
            }
        }
    }
    if (NeedsModel(id) && !(activeIsTree && FrontTree())) {
        ShowMessageId(IDS_NO_MODEL, 1);
        return TRUE;
    }
    // Tree and report views count together towards the limit.
    if (OpensWindow(id) && windowCount >= kWindowLimit) {
        ++windowLimitShown;
        CDialog limit(IDD_WINDOW_LIMIT, this);
        limit.DoModal();
        return TRUE;
    }
    if (id == CMD_EXIT) {
        // The frame is gone once destroyed: nothing of it is touched afterwards.
        if (CloseAll() == 1) DestroyWindow();
        return TRUE;
    }
    // An id that Execute doesn't know goes to the base class, which deals with the standard window
    // commands and child window ids.
    BOOL handled = Execute(id) ? TRUE : CMDIFrameWnd::OnCommand(wParam, lParam);
    UpdateMenus();
    FlushTreeViews();
    return handled;
}

// Returns true for an id it knows, even if there was nothing to do, and false to let the base
// class try. Tree and model are null while a report is active, so cases that NeedsModel doesn't
// cover must test them.
bool QvxCMDIFrameWnd::Execute(UINT id) {
    TreeWindow* tree = activeIsTree ? FrontTree() : nullptr;
    Model* model = tree ? tree->GetModel() : nullptr;
    switch (id) {
    case CMD_NEW:
        NewModel();
        return true;
    case CMD_OPEN:
        OpenCommand();
        return true;
    case CMD_SAVE:
    case CMD_SAVE_AS:
        fileCommandResult = model
                                ? SaveModelAs(model, tree, id == CMD_SAVE ? IDS_SAVE_FILE : IDS_SAVE_FILE_AS,
                                              id == CMD_SAVE_AS)
                                : 0;
        return true;
    case CMD_IMPORT:
        fileCommandResult = ImportCommand();
        return true;
    case CMD_EXPORT:
        ExportCommand();
        return true;
    case CMD_PRINT: {
        QvxCView* view = FrontTree() ? static_cast<QvxCView*>(FrontTree()) : FrontReport();
        if (!view)
            ShowMessageId(IDS_NO_WINDOW_TO_PRINT, 1);
        else
            view->SendMessage(WM_COMMAND, ID_FILE_PRINT);
        return true;
    }
    case CMD_PRINT_SETUP:
        if (g_app) g_app->OnFilePrintSetup();
        return true;
    case CMD_UNDO:
    case CMD_REDO:
        if (id == CMD_UNDO)
            model->Undo()->Undo();
        else
            model->Undo()->Redo();
        return true;
    case CMD_HORIZONTAL:
    case CMD_VERTICAL:
        SetHorizontal(id == CMD_HORIZONTAL ? 1 : 0);
        // The tree counts the other way round from the frame: horizontal is 1 in the frame's flag
        // and 0 in the tree's orientation.
        if (tree) tree->SetOrientation(id == CMD_HORIZONTAL ? 0 : 1);
        return true;
    case CMD_HISTORY:
        if (statusPanel) statusPanel->ShowHistory();
        return true;
    case CMD_VALIDATE_MODEL:
    case CMD_VALIDATE_ELEMENT: {
        if (id == CMD_VALIDATE_ELEMENT && !tree->selected) {
            ShowMessageId(IDS_NO_MODEL, 1);
            return true;
        }
        XString message;
        if (id == CMD_VALIDATE_MODEL) {
            ShowMessageId(IDS_VALIDATING_MODEL, 0);
            tree->ValidateNextElement(message, false);
        } else {
            ShowMessageId(IDS_VALIDATING_ELEMENT, 0);
            tree->ValidateElement(message, tree->selected, false);
        }
        // Validation reports through the text: if it is left empty, nothing was found.
        if (message.Length())
            ShowMessage(message, 1);
        else
            ShowMessageId(IDS_NO_ERRORS, 0);
        return true;
    }
    case CMD_CLEAR_ERRORS:
        model->ClearErrorMarks();
        return true;
    case CMD_ATTLIST:
    case CMD_POPUP_ATTLIST:
        if (tree)
            RunAttributeListCommand(this, tree, tree->selected ? tree->selected->target : nullptr);
        else
            ShowMessageId(IDS_SELECT_ELEMENT, 1);
        return true;
    case CMD_FIND:
        if (tree) {
            CFindReplaceNodeDlg find(this, tree);
            find.DoModal();
        }
        return true;
    case CMD_NOTATIONS:
        if (tree) {
            CNotationsDlg notations(this, tree, XString());
            notations.DoModal();
        }
        return true;
    case CMD_OTHER_ENTITIES:
        if (model) {
            COtherEntitiesDlg entities(this, DialogPosition(IDD_OTHER_ENTITIES), model);
            entities.DoModal();
        }
        return true;
    case CMD_EXTERNAL_PE:
        if (model) {
            CExtParamEntitiesDlg entities(this, DialogPosition(IDD_EXT_PARAM_ENTITIES), model);
            entities.DoModal();
        }
        return true;
    case CMD_REPORTS:
        if (tree) ReportsCommand(tree);
        return true;
    case CMD_MODEL:
        if (tree) ModelPropertiesCommand(tree);
        return true;
    case CMD_NEW_VIEW:
        if (model) {
            XString caption;
            model->GetCaption(caption);
            // The new view shares the model with the existing one. OpenView may give null, and
            // only a real view is loaded.
            if (QvxCView* view = g_app ? g_app->OpenView(model, caption, 0) : nullptr)
                static_cast<TreeWindow*>(view)->LoadModel();
        }
        return true;
    case CMD_PREFERENCES:
        RunPreferences();
        // Replaces the shelf only if the preference no longer matches the template it was made
        // from. The heights differ between the two, so the layout must be redone.
        if (shelf && (shelf->templateId == IDD_SHELF) != (g_prefs.showShelf != 0)) {
            if (shelf->m_hWnd) shelf->DestroyWindow();
            shelf = nullptr;
            CreateShelf();
            LayoutPanels();
            if (shelf) shelf->Show(false);
        }
        if (TreeWindow* front = FrontTree()) SetHorizontal(front->orientation != 1 ? 1 : 0);
        return true;
    case CMD_SNAPWELL:
        if (g_app) g_app->StartSnapwell();
        return true;
    case CMD_HELP_TOPICS:
        ::WinHelpA(m_hWnd, g_prefs.helpFile.c_str(), HELP_FINDER, 0);
        return true;
    case CMD_HELP_INDEX:
        ::WinHelpA(m_hWnd, g_prefs.helpFile.c_str(), HELP_INDEX, 0);
        return true;
    case CMD_HELP_TOPIC5:
        ::WinHelpA(m_hWnd, g_prefs.helpFile.c_str(), HELP_CONTEXT, 5);
        return true;
    // In a WinHelp file name, the part after the > names the help window to use.
    case CMD_TUTORIAL:
        ::WinHelpA(m_hWnd, "schemora.hlp>tutorial", HELP_CONTEXT, 4);
        return true;
    case CMD_TECH_SUPPORT:
        ::WinHelpA(m_hWnd, "sch_tech.hlp", HELP_FINDER, 0);
        return true;
    case CMD_USING_HELP:
        ::WinHelpA(m_hWnd, g_prefs.helpFile.c_str(), HELP_HELPONHELP, 0);
        return true;
    case CMD_ABOUT: {
        std::string text = LoadProgramString(IDR_SCHEMORA);
        ::MessageBoxA(m_hWnd, text.c_str(), LoadProgramString(IDS_PRODUCT).c_str(),
                      MB_OK | MB_ICONINFORMATION);
        return true;
    }
    default:
        return false;
    }
}

// Returns 1 once everything is closed and 0 if the user cancels. Each model is listed once however
// many views show it, so views of A, B and A lead to one question for A and one for B. The list is
// a copy because closing views changes treeViews.
int QvxCMDIFrameWnd::CloseAll() {
    std::vector<Model*> models;
    for (QvxCView* v : treeViews)
        if (std::find(models.begin(), models.end(), v->GetModel()) == models.end())
            models.push_back(v->GetModel());
    for (Model* model : models) {
        if (model->IsModified()) {
            CSaveChangesDlg ask(this, DialogPosition(IDD_SAVE_CHANGES), model);
            // Models handled before the cancel are already closed; this one and those after it
            // stay open.
            if (ask.DoModal() == IDCANCEL) return 0;
        }
        CloseModelViews(model);
    }
    // Report views of models no tree view shows any more go with the frame.
    if (g_app) g_app->CloseSnapwell();
    if (statusPanel && statusPanel->m_hWnd) statusPanel->DestroyWindow();
    // The pointers are cleared at once, as size messages and status texts may still arrive while
    // the frame is being destroyed; the code that uses the panels tests for null.
    statusPanel = nullptr;
    if (shelf && shelf->m_hWnd) shelf->DestroyWindow();
    shelf = nullptr;
    return 1;
}

void QvxCMDIFrameWnd::CloseModelViews(Model* model) {
    // The count is read once before anything is destroyed, and afterwards the model is only
    // compared by address. This also bounds the loop if a view should stay in the list.
    for (int n = model->ViewCount(); n > 0; --n) {
        // Searches anew each time, since destroying a child window can change the list. Going from
        // the back closes the least recently activated view first.
        auto it = std::find_if(treeViews.rbegin(), treeViews.rend(),
                               [&](QvxCView* v) { return v->GetModel() == model; });
        if (it == treeViews.rend()) break;
        CFrameWnd* child = GetParentFrameOf(*it);
        if (!child) break;
        static_cast<CMDIChildWnd*>(child)->MDIDestroy();
    }
}

// --- views ---------------------------------------------------------------------------------------

void QvxCMDIFrameWnd::AddView(QvxCView* view) {
    (view->IsTree() ? treeViews : reportViews).push_back(view);
    // A new view joins at the back of its list and becomes the front one only when
    // ActivateTreeView is called for it.
    ++windowCount;
    RefreshToolChecks();
}

void QvxCMDIFrameWnd::ActivateTreeView(QvxCView* view, bool activating) {
    std::vector<QvxCView*>& ring = view->IsTree() ? treeViews : reportViews;
    if (activating) {
        auto it = std::find(ring.begin(), ring.end(), view);
        // Moves the view to the front and keeps the order of the others: with A, B, C in the list,
        // activating C gives C, A, B.
        if (it != ring.end()) std::rotate(ring.begin(), it, it + 1);
        activeIsTree = view->IsTree() ? 1 : 0;
        if (view->IsTree()) SetHorizontal(static_cast<TreeWindow*>(view)->orientation != 1 ? 1 : 0);
    }
    if (view->IsTree()) RefreshToolChecks();
}

void QvxCMDIFrameWnd::RemoveView(QvxCView* view) {
    std::vector<QvxCView*>& ring = view->IsTree() ? treeViews : reportViews;
    auto it = std::find(ring.begin(), ring.end(), view);
    // An unknown view is ignored, so a second call for the same view can't lower windowCount
    // again.
    if (it == ring.end()) return;
    // The untitled number goes with the last window of its model.
    Model* model = view->GetModel();
    // The view being removed is still counted by its model here, so a count of 1 means the last
    // one. The entries keyed by the model's address go now, or a later model at that address would
    // find them.
    if (view->IsTree() && model && model->ViewCount() <= 1) {
        doctypeNames.erase(model);
        incompleteImports.erase(model);
        std::string title = ToText(model->Title());
        std::string prefix = "Untitled ";
        // Only one digit from 1 to 9 is accepted: "Untitled 3" clears bit 2 and frees the number
        // 3, while "Untitled 12" is too long and is skipped.
        if (title.size() == prefix.size() + 1 && title.compare(0, prefix.size(), prefix) == 0 &&
            title.back() >= '1' && title.back() <= '9')
            untitledNumbers = static_cast<uint16_t>(untitledNumbers & ~(1u << (title.back() - '1')));
    }
    if (view->IsTree() && model) {
        int number = model->CurrentViewNumber();
        // View numbers 1 to 9 map to bits 0 to 8, so number 4 sets bit 3. Other numbers have no
        // bit and are left out.
        if (number >= 1 && number <= 9) g_viewReleaseMask |= 1u << (number - 1);
    }
    ring.erase(it);
    if (windowCount) --windowCount;
    // With the last tree gone the tree commands must go off at once, as no command need follow
    // that would refresh the menus. Reports may still be open.
    if (treeViews.empty()) {
        activeIsTree = 0;
        UpdateMenus();
    }
    RefreshToolChecks();
}

// --- messages and cursors ---------------------------------------------------------------------

int QvxCMDIFrameWnd::ShowMessage(const XString& text, int error) {
    // An empty text counts as done and leaves the shown message in place; 1 is returned only when
    // there is a text but no panel to show it.
    if (!text.Length()) return 0;
    if (!statusPanel) return 1;
    statusPanel->ShowMessage(text, error != 0);
    return 0;
}

int QvxCMDIFrameWnd::ShowMessageId(UINT id, int error) {
    if (!id || !statusPanel) return 0;
    return ShowMessage(FromText(LoadProgramString(id)), error);
}

int QvxCMDIFrameWnd::ShowStatusText(const char* text, int error) {
    if (!text) return 0;
    return ShowMessage(AppString(text), error);
}

void QvxCMDIFrameWnd::ShowRedefinitionNotice(int kind, int error) {
    // Any kind other than 1 or 2 shows nothing.
    if (kind == 1) ShowMessageId(kStrRedefinitionsIgnored, error);
    if (kind == 2) ShowMessageId(kStrAttemptedRedefinition, error);
}

void QvxCMDIFrameWnd::SetBusyCursor(UINT id) {
    if (!id) return;
    HCURSOR cursor = LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
    // If the cursor can't be loaded, the one on screen stays and only the id is noted; nothing is
    // saved for RestoreCursor.
    if (!cursor) {
        busyCursorId = id;
        return;
    }
    HCURSOR previous = ::SetCursor(cursor);
    // Only the first call saves the cursor. After two calls in a row, RestoreCursor goes back to
    // the one shown before the first, not to the earlier busy cursor.
    if (!cursorSaved) {
        savedCursor = previous;
        cursorSaved = true;
    }
    if (busyCursor) DestroyCursor(busyCursor);
    busyCursor = cursor;
    busyCursorId = id;
}

void QvxCMDIFrameWnd::RestoreCursor() {
    // Also when no cursor was shown before: the busy cursor is freed below and must not stay.
    if (cursorSaved || busyCursor) ::SetCursor(savedCursor);
    savedCursor = nullptr;
    // Lets the next SetBusyCursor save the current cursor afresh.
    cursorSaved = false;
    if (busyCursor) DestroyCursor(busyCursor);
    busyCursor = nullptr;
    busyCursorId = 0;
}

void QvxCMDIFrameWnd::BeginProgress() {
    // Without a status panel the progress calls do nothing, so long operations can make them
    // without testing for it.
    if (statusPanel) statusPanel->BeginProgress();
}

void QvxCMDIFrameWnd::StepProgress(int done, int total, int errorsSeen) {
    if (statusPanel) statusPanel->StepProgress(done, total, errorsSeen);
}

void QvxCMDIFrameWnd::EndProgress() {
    if (statusPanel) statusPanel->EndProgress();
}
