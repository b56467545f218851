// Moving about a tree view: the navigation keys with their history ring, the rubber band of
// Zoom In, the shortcut menu, the validation of content models with the problem shown, and the
// menu state that follows the selection.
#include "viewbase.h"
#include "treeview.h"

#include "validate.h"

#include "classlib/menu.h"

#include <cstdio>
#include <vector>

namespace {

DisplayNode* Governing(DisplayNode* node) {
    return static_cast<DisplayNode*>(node->WithOccurrence());
}

DisplayNode* Past(DisplayNode* node) {
    return static_cast<DisplayNode*>(node->SkipOccurrence());
}

// Looks past an indicator, so a connector with an occurrence indicator is recognised as well.
bool IsConnector(DisplayNode* node) {
    return Past(node)->Kind() == kKindConnector;
}

// The nearest child along the breadth axis, or null (an elided node shows none).
DisplayNode* NearestChild(DisplayNode* node) {
    if (node->elided) return nullptr;
    return node->FindNeighbour(kDirInto, node, 0, true);
}

// The next leaf after `node` in pre-order within `root` that shows: not hidden, not an
// exception, not below an elided, hidden or exception node.
DisplayNode* NextShownLeaf(DisplayNode* node, DisplayNode* root) {
    // Walks in pre-order with a stack of its own. The result is null if no leaf follows, and also
    // if the walk never reaches node because it lies in a branch that is skipped.
    std::vector<DisplayNode*> pending;
    bool passed = false;
    pending.push_back(root);
    while (!pending.empty()) {
        DisplayNode* n = pending.back();
        pending.pop_back();
        if (n->hidden || n->Kind() == kKindException) continue;
        // Tested before passed is set, so that node itself is not returned when it is a leaf. If
        // it has children that show, the first leaf below it is found.
        if (passed && !n->First()) return n;
        if (n == node) passed = true;
        if (n->elided) continue;
        std::vector<DisplayNode*> children;
        for (DisplayNode* c = n->First(); c; c = c->After())
            children.push_back(c);
        // Pushed in reverse, so that the first child is popped first: children A, B, C go on as C,
        // B, A and come off as A, B, C.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return nullptr;
}

// The format may use up to two string conversions; a text that needs only one is given an empty
// second name. Results over 1023 characters are cut off.
std::string FormatName(UINT id, const std::string& first, const std::string& second) {
    std::string format = LoadProgramString(id);
    char text[1024] = "";
    std::snprintf(text, sizeof text, format.c_str(), first.c_str(), second.c_str());
    return text;
}

bool IsElement(int type) {
    return type == kTypeElementRef || type == kTypeElementDef;
}

bool IsParameterEntity(int type) {
    return type == kTypeParamRef || type == kTypeParamDef;
}

} // namespace

// --- keys ----------------------------------------------------------------------------------------

DisplayNode* DisplayNode::Navigate(ViewPort* view, DisplayNode* root, UINT key) {
    // Moves downward start from the inner node, moves upward and sideways from the outer one, so
    // an indicator and its node act as one stop. If there is nowhere to go, the outer node itself
    // is returned.
    DisplayNode* from = Past(this);
    DisplayNode* stay = Governing(this);
    LogicalDirection direction = kDirOnBox;
    bool farMove = true;
    switch (key) {
    case VK_HOME:
        direction = kDirParent;
        break;
    case VK_END:
        direction = kDirInto;
        break;
    case VK_PRIOR:
        direction = kDirPrevious;
        break;
    case VK_NEXT:
        direction = kDirNext;
        break;
    default:
        // Arrow keys name a side of the screen, and MapDirection turns that into a direction in
        // the tree according to the orientation. A key other than left, up and right is taken as
        // down.
        farMove = false;
        direction = view->MapDirection(key == VK_LEFT    ? kSideLeft
                                       : key == VK_UP    ? kSideTop
                                       : key == VK_RIGHT ? kSideRight
                                                         : kSideBottom);
        break;
    }
    DisplayNode* target = nullptr;
    if (direction == kDirParent) {
        // Home goes straight to the root, an arrow only one level up.
        target = farMove ? root : stay->Up();
    } else if (direction == kDirInto) {
        // End goes to the next leaf that shows, so pressing it repeatedly visits the leaves one
        // after another; an arrow goes to the nearest child.
        target = farMove ? NextShownLeaf(from, root) : NearestChild(from);
    } else if (farMove && direction == kDirNext) {
        // Down through connectors to the first node that is not one.
        for (DisplayNode* n = NearestChild(from); n; n = NearestChild(Past(n))) {
            // An elided connector ends the descent as well, since nothing is shown below it. If
            // only connectors are met, target stays null and the selection does not move.
            if (!IsConnector(n) || n->elided) {
                target = n;
                break;
            }
        }
    } else if (farMove) {
        // Page Up climbs past connectors to the first ancestor that is not one, or to the topmost
        // node if they are connectors all the way.
        target = stay->Up();
        while (target && IsConnector(target) && Governing(target)->Up())
            target = Governing(target)->Up();
    } else {
        // Back and forth retraces the path first.
        if (DisplayNode* back = view->HistoryStep(direction)) return back;
        for (DisplayNode* s = direction == kDirPrevious ? static_cast<DisplayNode*>(stay->PrevSibling())
                                                        : stay->After();
             s; s = direction == kDirPrevious ? static_cast<DisplayNode*>(s->PrevSibling()) : s->After())
            if (!s->hidden) {
                target = s;
                break;
            }
        // With no sibling left that shows, the search goes over the whole tree from the root, at
        // the depth remembered in depthPosition, and can end in another branch.
        if (!target) target = root->FindNeighbour(direction, from, view->depthPosition, true);
        if (!target) return stay;
        target = Governing(target);
        // Sideways moves are entered in the ring together with their direction, so that the
        // opposite key can lead back. Moves up and down call NoteVisited instead.
        view->PushHistory(direction, target);
        return target;
    }
    if (!target) return stay;
    target = Governing(target);
    view->NoteVisited(target);
    return target;
}

// Returns the selected node, or null when the view has no roots.
DisplayNode* ViewPort::KeyNavigate(UINT key) {
    if (!roots.Head()) return nullptr;
    // Without a usable selection the key only selects the first root; the direction takes effect
    // from the next key on.
    if (!selected || !InForest(selected)) return SelectAndRedraw(roots.Head());
    DisplayNode* to = selected->Navigate(this, selected->Root(), key);
    if (to && to != selected) {
        DisplayNode* old = selected;
        selected = to; // not SelectNode: the history ring stays
        // Only the node left and the node reached are redrawn, not the whole diagram.
        BeginDraw(nullptr, false);
        DrawNode(old, 1);
        DrawNode(to, 0);
        EndDraw(false);
    }
    if (g_trackSelection || scrollToSelection) ScrollToSelection();
    return selected;
}

void ViewPort::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    // Ctrl counts if either the view's own flag or the keyboard state reports it.
    bool ctrl = ctrlHeld || ::GetKeyState(VK_CONTROL) < 0;
    bool handled = true;
    switch (key) {
    // Without Ctrl, Page Up and Page Down scroll vertically, and Home and End scroll horizontally
    // by a page. With Ctrl all four move the selection.
    case VK_PRIOR:
    case VK_NEXT:
        if (ctrl)
            KeyNavigate(key);
        else
            OnScroll(true, key == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN, 0);
        break;
    case VK_HOME:
    case VK_END:
        if (ctrl)
            KeyNavigate(key);
        else
            OnScroll(false, key == VK_HOME ? SB_PAGEUP : SB_PAGEDOWN, 0);
        break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        KeyNavigate(key);
        break;
    default:
        handled = false;
        break;
    }
    if (handled && host_) {
        host_->UpdateMenus();
        host_->FlushTreeViews();
    }
    // The base class receives each key, including those already used for moving.
    QvxCView::OnKeyDown(key, repeat, flags);
}

// --- Zoom In -------------------------------------------------------------------------------------

void ViewPort::DrawTrackRect(const RECT& rect) {
    if (!m_hWnd) return;
    HDC dc = ::GetDC(m_hWnd);
    if (!dc) return;
    // Drawing with XOR makes the operation its own inverse: the same rectangle drawn twice
    // restores the picture. The callers rely on this to erase the band without a repaint.
    int mode = ::SetROP2(dc, R2_XORPEN);
    HPEN pen = ::CreatePen(PS_DOT, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, rect.left, rect.top, std::max<LONG>(rect.right, rect.left + 3),
                std::max<LONG>(rect.bottom, rect.top + 3));
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
    ::SetROP2(dc, mode);
    ::ReleaseDC(m_hWnd, dc);
}

// This and the two functions after it return true while Zoom In is armed, which tells the caller
// that the mouse event belongs to the band.
bool ViewPort::ZoomButtonDown(CPoint point) {
    if (!zoom_.armed) return false;
    zoom_.anchor = zoom_.last = {point.x, point.y};
    zoom_.rect = {point.x, point.y, point.x, point.y};
    zoom_.active = true;
    // No rectangle is on screen yet, so the first move must not try to erase one.
    zoom_.drawn = false;
    SetCapture();
    return true;
}

bool ViewPort::ZoomMouseMove(CPoint point) {
    if (!zoom_.armed) return false;
    // Moves before the press, and repeated events at the same point, are consumed without drawing.
    if (!zoom_.active || (point.x == zoom_.last.x && point.y == zoom_.last.y)) return true;
    // Erases the previous rectangle, and so has to come before zoom_.rect is changed.
    if (zoom_.drawn) DrawTrackRect(zoom_.rect);
    zoom_.last = {point.x, point.y};
    // The band may be pulled in any direction. From an anchor at (100, 80) to a pointer at (40,
    // 120) the rectangle becomes 40, 80, 100, 120.
    zoom_.rect = {std::min<LONG>(zoom_.anchor.x, point.x), std::min<LONG>(zoom_.anchor.y, point.y),
                  std::max<LONG>(zoom_.anchor.x, point.x), std::max<LONG>(zoom_.anchor.y, point.y)};
    DrawTrackRect(zoom_.rect);
    zoom_.drawn = true;
    return true;
}

bool ViewPort::ZoomButtonUp(CPoint) {
    if (!zoom_.armed) return false;
    // A release without a press since arming is ignored, and Zoom In stays armed.
    if (!zoom_.active) return true;
    ::ReleaseCapture();
    // Takes the last rectangle off the screen; one that was never drawn must not be, or it would
    // appear instead.
    if (zoom_.drawn) DrawTrackRect(zoom_.rect);
    if (host_) host_->RestoreCursor();
    // Copied first, because resetting the band on the next line clears it. A click without
    // movement passes on a rectangle of zero size.
    RECT rect = zoom_.rect;
    zoom_ = ZoomBand{}; // done: the mouse selects again
    SetZoomRect(rect.left, rect.top, rect.right, rect.bottom);
    RequestUpdate(false);
    if (host_) host_->FlushTreeViews();
    return true;
}

// --- the shortcut menu ---------------------------------------------------------------------------

void ViewPort::OnRButtonDown(UINT flags, CPoint point) {
    QvxCView::OnRButtonDown(flags, point);
    CMenu menu;
    if (!menu.LoadMenu(IDR_VIEW_POPUP)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup) return;
    HMENU h = popup->GetSafeHmenu();
    auto grey = [](bool on) { return static_cast<UINT>(on ? MF_ENABLED : MF_GRAYED); };
    // Copies the state of a menu bar command to its counterpart here, so the rules in
    // UpdateSelectionMenus need not be repeated. Without a host the item stays enabled.
    auto follow = [&](UINT item, UINT command) {
        ::EnableMenuItem(h, item, MF_BYCOMMAND | grey(!host_ || !host_->IsDisabled(command)));
    };
    bool clip = host_ && host_->IsModelOnClipboard();
    follow(40003, CMD_CUT);
    for (UINT id = 40006; id <= 40009; ++id)
        ::EnableMenuItem(h, id, MF_BYCOMMAND | grey(clip));
    // Looks for the submenu that holds the paste directions: GetMenuState returns -1 where item
    // 40006 is absent. The entry that opens a submenu has no command id, so it is greyed by
    // position.
    for (int i = 0, n = ::GetMenuItemCount(h); i < n; ++i)
        if (HMENU sub = ::GetSubMenu(h, i);
            sub && ::GetMenuState(sub, 40006, MF_BYCOMMAND) != static_cast<UINT>(-1))
            ::EnableMenuItem(h, static_cast<UINT>(i), MF_BYPOSITION | grey(clip));
    follow(40015, CMD_ELEMENT);
    follow(CMD_POPUP_ATTLIST, CMD_ATTLIST);
    follow(40017, CMD_EXTERNAL_PE);
    follow(40018, CMD_OTHER_ENTITIES);
    follow(40019, CMD_NOTATIONS);
    // TrackPopupMenu expects screen coordinates, while the point arrives relative to the window.
    ClientToScreen(&point);
    CWnd* focus = CWnd::GetFocus();
    // The chosen command goes to the window with the focus, or to this view if there is none.
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, focus ? focus : this);
}

// --- validation ----------------------------------------------------------------------------------

void ViewPort::ShowProblem(DisplayNode* node, ContentCheck* check, bool syntax, XString& text) {
    DisplayNode* shown = Past(node);
    // Collapsing and expanding again rebuilds the branch from its closed state before the rest of
    // it is opened.
    shown->Collapse(this);
    shown->Expand(this);
    shown->ExpandUnexpanded(this);
    // Laid out at once, so that the problem can be shown.
    BeginDraw(nullptr, false);
    SetZoomFont(true);
    // updatePass is raised for this one layout only and must be back at 0 before the update
    // requested below.
    updatePass = 1;
    fitMode = 0;
    LayoutAll(0, 0);
    updatePass = 0;
    EndDraw(false);
    limits = diagram;
    // The subtree rectangle is valid only after LayoutAll, so the extent cannot be set any
    // earlier.
    SetVisibleExtent(shown->subtree.left, shown->subtree.top, shown->subtree.right, shown->subtree.bottom);
    SelectNode(Governing(shown));
    RequestUpdate(true);

    // The text is built from check, so the callers may delete it only after this function has
    // returned.
    std::string element = ToText(check->definition->name);
    // A syntax error is reported only if the caller asked for syntax checks and one was found;
    // everything else is reported as an ambiguity.
    if (syntax && check->syntaxError) {
        text = FromText(FormatName(kStrSyntaxError, element, std::string()));
    } else {
        std::string first;
        // Only the first problem of the list is named: a reference by the name of its definition,
        // character data as PCDATA. Other kinds leave the name empty.
        ContentNode* problem =
            check->problems && check->problems->FirstCell() ? check->problems->FirstCell()->data : nullptr;
        if (problem && problem->IsReference()) {
            if (DefNode* d = static_cast<RefNode*>(problem)->Definition()) first = ToText(d->name);
        } else if (problem && problem->Type() == kTypePcdata) {
            first = "PCDATA";
        }
        text = FromText(FormatName(kStrAmbiguous, first, element));
    }
    ::MessageBeep(MB_ICONEXCLAMATION);
}

void ViewPort::ValidateElement(XString& text, DisplayNode* node, bool syntax) {
    // An empty text on return means that no problem was found, or that there was no node or model
    // to check.
    text = XString();
    if (!node || !model_) return;
    ContentNode* shown = Past(node)->target;
    DefNode* definition = nullptr;
    // Parameter entities have definitions as well, but only the two element types are accepted
    // here.
    if (shown && shown->Type() == kTypeElementRef) definition = static_cast<RefNode*>(shown)->Definition();
    if (shown && shown->Type() == kTypeElementDef) definition = static_cast<DefNode*>(shown);
    if (!definition) {
        text = FromText(LoadProgramString(kStrNotAnElement));
        return;
    }
    if (!definition->FirstChild()) {
        text = FromText(LoadProgramString(kStrNoContentModel));
        return;
    }
    // Cleared beforehand, so that a set flag after the check stems from this run.
    g_refreshPending = 0;
    ContentCheck* check = model_->CheckElement(definition, syntax);
    if (check) ShowProblem(node, check, syntax, text);
    delete check;
    if (g_refreshPending) {
        g_refreshPending = 0;
        // The views are told only after the check result has been shown and deleted, and only if a
        // refresh was asked for meanwhile.
        model_->NotifyViews(definition, kChangeInPlace);
    }
}

void ViewPort::ValidateNextElement(XString& text, bool syntax) {
    text = XString();
    if (!model_) return;
    g_refreshPending = 0;
    ContentCheck* check = model_->CheckNextElement(syntax);
    if (!check) return;
    // The path runs from the reference up to a definition with a display root of its own.
    std::vector<ContentNode*> path;
    // Each cell is inserted at the front, which reverses the list: the cells C, B, A become the
    // path A, B, C, with the topmost definition first.
    if (check->referencePath)
        for (auto* c = check->referencePath->FirstCell(); c; c = check->referencePath->NextCell(c))
            path.insert(path.begin(), c->data);
    // A path that is empty or does not begin with a definition cannot be followed from a root, so
    // the checked definition stands in as a path of one.
    if (path.empty() || !path.front()->IsDefinition()) path.assign(1, check->definition);
    auto* top = static_cast<DefNode*>(path.front());
    // A root that already shows the definition is used again; a new one is created and added only
    // if there is none.
    DisplayNode* root = RootOf(top);
    if (!root) {
        root = static_cast<DisplayNode*>(top->MakeExpandedDisplayNode(this, orientation));
        if (root) {
            roots.cursor = nullptr;
            roots.Insert(root, nullptr);
        }
    }
    if (root) {
        DisplayNode* node = root;
        if (path.size() > 1) {
            // The root is collapsed so that only the branch along the path is opened.
            root->Collapse(this);
            node = root->ExpandPath(this, path.data(), static_cast<int>(path.size()));
        }
        // If the path could not be followed, the problem is shown at the root instead.
        ShowProblem(node ? node : root, check, syntax, text);
    }
    // Kept in a local variable, because check is deleted before the views are notified.
    DefNode* definition = check->definition;
    delete check;
    if (g_refreshPending) {
        g_refreshPending = 0;
        model_->NotifyViews(definition, kChangeInPlace);
    }
}

// --- menu state ----------------------------------------------------------------------------------

void ViewPort::CheckToolMenus(ViewHost* host, int occurrenceType, int objectType) {
    if (!host) return;
    static constexpr struct {
        UINT id;
        int type;
    } kOccurrences[] = {{CMD_OCC_ONE, kTypeExactlyOne},
                        {CMD_OCC_ZERO_ONE, kTypeZeroOrOne},
                        {CMD_OCC_ONE_MORE, kTypeOneOrMore},
                        {CMD_OCC_ZERO_MORE, kTypeZeroOrMore}},
      kObjects[] = {{CMD_OBJ_ELEMENT, kTypeElementRef},  {CMD_OBJ_PARAM, kTypeParamRef},
                    {CMD_OBJ_ORDERED, kTypeSequence},    {CMD_OBJ_UNORDERED, kTypeAll},
                    {CMD_OBJ_SELECTION, kTypeSelection}, {CMD_INCLUSION, kTypeInclusion},
                    {CMD_EXCLUSION, kTypeExclusion},     {CMD_TERMINAL, kTypePcdata}};
    // Each group behaves like radio buttons: the entry whose type matches is checked and the
    // others are cleared. A type of 0 comes from no choice made so far.
    for (const auto& o : kOccurrences)
        host->SetCheck(o.id, o.type == occurrenceType);
    for (const auto& o : kObjects)
        host->SetCheck(o.id, o.type == objectType);
}

void TreeWindow::UpdateSelectionMenus() {
    if (!host_) return;
    // The selected node may have left the tree since it was chosen, so it counts only while it is
    // still in the forest. Without one, shown and target are null and the tests below fall to
    // false.
    DisplayNode* node = selected && InForest(selected) ? selected : nullptr;
    DisplayNode* shown = node ? Past(node) : nullptr;
    ContentNode* target = shown ? shown->target : nullptr;
    int kind = shown ? shown->Kind() : kKindNone;
    bool terminal = kind == kKindTerminal || kind == kKindDeclared;
    bool connector = kind == kKindConnector;
    bool element = shown && IsElement(shown->Type()), parameter = shown && IsParameterEntity(shown->Type());

    UINT chooseText = terminal    ? kStrChooseTerminal
                      : connector ? kStrChooseConnector
                      : element   ? kStrChooseElement
                      : parameter ? kStrChooseParameter
                                  : kStrChooseAny;
    UINT elementText = element ? kStrElementItem : parameter ? kStrParameterItem : kStrElementOrParameter;

    bool choose = false;
    // Something else can be chosen only for a node that has a parent; a display root has no place
    // of its own in a content model.
    if (node && node->Up()) {
        if (terminal) {
            // Only a terminal alone among exceptions can become another terminal.
            choose = true;
            // Starts from the outer node, since the siblings are those of the indicator if there
            // is one. A single sibling that is not an exception is enough to rule the choice out.
            ContentNode* governing = Governing(node)->target;
            if (governing && governing->Parent())
                for (auto* s = static_cast<ContentNode*>(governing->Parent()->FirstChild()); s;
                     s = s->NextContent())
                    if (s != governing && s->Kind() != kKindException) choose = false;
        } else {
            choose = connector || element || parameter;
        }
    }
    bool deletable = false;
    if (shown && target) {
        // The definition that is the root of the model must not be deleted, nor may any reference
        // to it be used for that.
        deletable = !(model_ && shown->ShownDefinition() && shown->ShownDefinition() == model_->Root());
        DisplayNode* parent = Governing(shown)->Up();
        if (deletable && connector && parent) {
            int children = 0;
            for (TreeNode* c = target->FirstChild(); c; c = c->Next())
                ++children;
            // A connector with several children may go only if its parent is a connector too. One
            // with three children directly below an element stays; the same one inside another
            // connector, or one with a single child, can be deleted.
            deletable = IsConnector(parent) || children <= 1;
        }
    }
    bool clip = host_->IsModelOnClipboard();
    host_->EnableCommand(CMD_CHOOSE, choose);
    host_->EnableCommand(CMD_CUT, choose);
    host_->EnableCommand(CMD_ELEMENT, element || parameter);
    host_->EnableCommand(CMD_EXPAND_ALL, element || parameter);
    host_->EnableCommand(CMD_CONTRACT, element || parameter);
    // An elision marker can be expanded but neither contracted nor expanded completely, so it
    // counts in this line only.
    host_->EnableCommand(CMD_EXPAND, (node && node->elided) || element || parameter);
    host_->EnableCommand(CMD_ATTLIST, element);
    host_->EnableCommand(CMD_REMOVE, node && node->Up());
    host_->EnableCommand(CMD_DELETE, deletable);
    for (UINT id : {UINT(CMD_PASTE), UINT(CMD_PASTE_RIGHT), UINT(CMD_PASTE_LEFT), UINT(CMD_PASTE_UP),
                    UINT(CMD_PASTE_DOWN)})
        host_->EnableCommand(id, clip);
    host_->SetCheck(CMD_HORIZONTAL, orientation == 0);
    host_->SetCheck(CMD_VERTICAL, orientation == 1);
    host_->SetCheck(CMD_TRACK, g_trackSelection);
    host_->SetCheck(CMD_FULL_VIEW, fitMode);
    host_->SetCheck(CMD_FIT_SUBTREE, TrackedNode() != nullptr);

    HWND frame = host_->FrameWindow();
    // The two items are renamed to suit the selection. The command id is passed both to find the
    // item and as its new id, so that it keeps working, and the bar is redrawn because ModifyMenu
    // does not do that itself.
    if (HMENU bar = frame ? ::GetMenu(frame) : nullptr) {
        ::ModifyMenuA(bar, CMD_CHOOSE, MF_BYCOMMAND | MF_STRING, CMD_CHOOSE,
                      LoadProgramString(chooseText).c_str());
        ::ModifyMenuA(bar, CMD_ELEMENT, MF_BYCOMMAND | MF_STRING, CMD_ELEMENT,
                      LoadProgramString(elementText).c_str());
        ::DrawMenuBar(frame);
    }
}
