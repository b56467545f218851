// The scrolling tree view of one model: owns the display forest, lays it out only when an update
// is flushed (at most three measuring passes and a final one), maps the diagram onto the window
// with zoom and scrolling, keeps the selection and follows the model's change notices.
#include "viewbase.h"
#include "treeview.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>
#include <vector>

// Model notices come in through SyncWithModel, which edits the display trees, matches the roots to
// the reachable definitions and marks an update as pending; FlushUpdate later lays out, picks the
// visible extent and scrolls, while ExpandNode lays out at once. Three rectangles carry the
// geometry: LayoutAll writes diagram, limits is the range scrolling may cover, and visible is the
// part mapped onto device. Nodes are held by raw pointer in selected, tracked, pinnedRoot,
// dropNode and history, so code that deletes nodes must redirect or clear these first, or the
// pointer must pass InForest before it is used.
int32_t g_trackSelection = 1;

// --- the list of display roots ----------------------------------------------------------------------

DisplayRootList::~DisplayRootList() {
    // The list owns its roots. Remove moves head_ on, so the loop ends once the last root has been
    // deleted.
    while (DisplayNode* root = head_) {
        Remove(root);
        delete root;
    }
}

// Without `after` the cursor decides the place. With roots A, B, C and the cursor on C, `after`
// becomes B and the new root lands between B and C; a cursor on the first root puts it in front,
// and no cursor puts it at the end.
void DisplayRootList::Insert(DisplayNode* root, DisplayNode* after) {
    if (!root) return;
    if (!after && cursor && cursor != head_) after = static_cast<DisplayNode*>(cursor->PrevSibling());
    if (!after && !cursor) {
        after = head_;
        while (after && after->After())
            after = after->After();
    }
    if (!after) {
        InsertFirst(root);
        return;
    }
    root->SetSiblingLink(after->After());
    after->SetSiblingLink(root);
}

// Unlinks the root without deleting it, so the caller owns it afterwards. False means null or not
// in this list.
bool DisplayRootList::Remove(DisplayNode* root) {
    if (!root || !Contains(root)) return false;
    // Both successors are read before Detach takes the root out of the sibling chain.
    if (cursor == root) cursor = root->After();
    if (head_ == root) head_ = root->After();
    root->Detach();
    return true;
}

bool DisplayRootList::Contains(const DisplayNode* root) const {
    for (DisplayNode* r = head_; r; r = r->After())
        if (r == root) return true;
    return false;
}

void DisplayRootList::InsertFirst(DisplayNode* root) {
    root->SetSiblingLink(head_);
    head_ = root;
}

// Hands over the whole chain still linked, and the caller must delete it. SetOrientation relies on
// this to walk the old trees while it fills the list anew.
DisplayNode* DisplayRootList::Release() {
    DisplayNode* head = head_;
    head_ = nullptr;
    cursor = nullptr;
    return head;
}

// --- the view ----------------------------------------------------------------------------------------

namespace {

// The largest signed 16-bit value. Conversions whose result falls outside plus or minus this range
// are refused.
constexpr int kCoordinateLimit = 32767;
// The far edge the aspect correction of the layout extent may push out to.
constexpr int kAspectEdgeCap = 31767;

bool Fits(long long value) {
    return value >= -kCoordinateLimit && value <= kCoordinateLimit;
}

// Every display node of a tree, parents before children.
template <class Visit> void ForEachNode(DisplayNode* root, Visit visit) {
    // An explicit stack instead of recursion. The children are read after the visit, so a visitor
    // must not delete the node it is given, and siblings come out last to first.
    std::vector<DisplayNode*> pending{root};
    while (!pending.empty()) {
        DisplayNode* n = pending.back();
        pending.pop_back();
        visit(n);
        for (DisplayNode* c = n->First(); c; c = c->After())
            pending.push_back(c);
    }
}

DisplayNode* PreviousOf(DisplayNode* node) {
    return static_cast<DisplayNode*>(node->PrevSibling());
}

// Moves a rectangle inside the limits, its size kept (the far edges first).
void MoveWithin(RECT& r, const RECT& limits) {
    // With a rectangle larger than the limits the near edges win, because they are corrected last:
    // 50..200 in limits 0..100 first moves to -50..100, then to 0..150.
    if (r.right > limits.right) OffsetRect(&r, limits.right - r.right, 0);
    if (r.bottom > limits.bottom) OffsetRect(&r, 0, limits.bottom - r.bottom);
    if (r.left < limits.left) OffsetRect(&r, limits.left - r.left, 0);
    if (r.top < limits.top) OffsetRect(&r, 0, limits.top - r.top);
}

// The node whose box an indicator shares, else the node.
DisplayNode* PastIndicator(DisplayNode* node) {
    if (node && node->Kind() == kKindOccurrence && node->First() && !node->First()->ownBox)
        return node->First();
    return node;
}

} // namespace

IMPLEMENT_DYNAMIC(ViewPort, QvxCView)

BEGIN_MESSAGE_MAP(ViewPort, QvxCView)
ON_WM_SIZE()
ON_WM_KEYDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

ViewPort::ViewPort() : QvxCView(true) {
    RegisterDisplayNodes();
    fitMode = Prefs().fullView;
    orientation = Prefs().verticalTree ? 1 : 0;
    if (model_) {
        model_->AddView(this);
        viewNumber = model_->AllocViewNumber();
    }
}

ViewPort::~ViewPort() {
    // A drag of this view's node ends with the view (its proxies only: the model keeps its nodes).
    if (dragging && host_ && host_->CurrentDrag().item == dragItem) host_->EndDrag(false, nullptr, false);
    // BeginDrag leaves the item with its caller, so the view frees it, and does so after the drag
    // that refers to it has ended.
    delete dragItem;
    dragItem = nullptr;
    if (model_) {
        // The view leaves the model's list first, so the counts tested below are those of the
        // views that remain.
        model_->RemoveView(this);
        if (model_->ViewCount() == 1)
            model_->NotifyModified(); // the other view's title loses its number
        else if (model_->ViewCount() == 0)
            delete model_; // the last view of a model deletes it
    }
    selected = tracked = pinnedRoot = nullptr;
    while (DisplayNode* root = roots.Head()) {
        root->Collapse(nullptr);
        roots.Remove(root);
        delete root;
    }
}

void ViewPort::SetDevice(int width, int height) {
    // At least one pixel each way, since the conversions and the zoom font divide by these sizes.
    device = {0, 0, std::max(width, 1), std::max(height, 1)};
    deviceWidth = device.right;
    deviceHeight = device.bottom;
    deviceHalfWidth = deviceWidth / 2;
    deviceHalfHeight = deviceHeight / 2;
}

void ViewPort::OnInitialUpdate() {
    QvxCView::OnInitialUpdate();
    if (m_hWnd) {
        // Scroll positions are ten-thousandths of the scrollable range; OnScroll and
        // UpdateScrollBars count on this 0 to 10000 scale.
        SetScrollRange(SB_HORZ, 0, 10000, FALSE);
        SetScrollRange(SB_VERT, 0, 10000, FALSE);
    }
    // A provisional range: while there are no roots SetVisibleExtent leaves it in place, and the
    // first flush replaces it with the diagram's.
    limits = {-4000, -3000, 4000, 3000};
    CRect client(0, 0, 1, 1);
    if (m_hWnd) GetClientRect(&client);
    SetDevice(client.Width(), client.Height());
    SetVisibleExtent(device.left, device.top, device.right, device.bottom);
    orientation = Prefs().verticalTree ? 1 : 0;
    if (model_) viewNumber = model_->CurrentViewNumber();
}

void ViewPort::OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
    QvxCView::OnActivateView(activate, activated, deactivated);
    if (activate && host_) host_->SetCheck(CMD_BLACK_WHITE, blackAndWhite);
    if (!activate && zoom_.armed) { // Zoom In ends with the view's turn
        if (zoom_.active) ::ReleaseCapture();
        zoom_ = ZoomBand{};
        if (host_) host_->RestoreCursor();
    }
}

void ViewPort::OnSize(UINT type, int cx, int cy) {
    QvxCView::OnSize(type, cx, cy);
    if (!created_) return;
    int width = std::max(cx, 1), height = std::max(cy, 1);
    // The extent grows with the window so that the scale stays the same. If 800 pixels show 1600
    // units, a window of 1000 pixels adds 200 * 1600 / 800 = 400 units. This needs the old device
    // size, so SetDevice must come later.
    int right = visible.right + (width - deviceWidth) * visibleWidth / deviceWidth;
    int bottom = visible.bottom + (height - deviceHeight) * visibleHeight / deviceHeight;
    visible.right = right;
    visible.bottom = bottom;
    visibleWidth = std::max(visible.right - visible.left, 1);
    visibleHeight = std::max(visible.bottom - visible.top, 1);
    SetDevice(width, height);
    RequestUpdate(false);
    if (host_) host_->FlushTreeViews();
}

void ViewPort::OnHScroll(UINT code, UINT position, CScrollBar*) {
    OnScroll(false, static_cast<int>(code), static_cast<int>(position));
}

void ViewPort::OnVScroll(UINT code, UINT position, CScrollBar*) {
    OnScroll(true, static_cast<int>(code), static_cast<int>(position));
}

// --- coordinates -------------------------------------------------------------------------------------

bool ViewPort::DeviceToLogical(POINT& point) const {
    // Adding half the divisor rounds to the nearest unit, and the 64-bit product cannot overflow.
    // With 800 pixels showing 1600 units from 100 on, pixel 10 gives 100 + (16000 + 400) / 800 =
    // 120.
    long long x =
        visible.left +
        ((static_cast<long long>(point.x) - device.left) * visibleWidth + deviceWidth / 2) / deviceWidth;
    long long y =
        visible.top +
        ((static_cast<long long>(point.y) - device.top) * visibleHeight + deviceHeight / 2) / deviceHeight;
    // On failure the caller's point is left as it was.
    if (!Fits(x) || !Fits(y)) return false;
    point = {static_cast<LONG>(x), static_cast<LONG>(y)};
    return true;
}

bool ViewPort::DeviceRectToLogical(RECT& rect) const {
    // Works on copies of the two corners, so the rectangle changes only when both of them convert.
    POINT a{rect.left, rect.top}, b{rect.right, rect.bottom};
    if (!DeviceToLogical(a) || !DeviceToLogical(b)) return false;
    rect = {a.x, a.y, b.x, b.y};
    return true;
}

// Converts lengths, so the origin of the visible extent is not added. Height comes before width in
// the parameters.
bool ViewPort::DeviceToLogicalSize(int& height, int& width) const {
    long long w = (static_cast<long long>(width) * visibleWidth + deviceWidth / 2) / deviceWidth;
    long long h = (static_cast<long long>(height) * visibleHeight + deviceHeight / 2) / deviceHeight;
    if (!Fits(w) || !Fits(h)) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// --- the update cycle --------------------------------------------------------------------------------

void ViewPort::RequestUpdate(bool scroll) {
    updatePending = 1;
    // A scroll request stays until the flush; a later request without one does not cancel it.
    if (scroll) scrollToSelection = 1;
}

// Each node keeps two label sizes, labelUpdate for the layout font and labelDirect for the zoom
// font, and -1 marks a size as not measured. A change of font size makes just the matching one
// stale.
void ViewPort::ForgetLabelSizes(bool update) {
    for (DisplayNode* root = roots.Head(); root; root = root->After())
        ForEachNode(root, [update](DisplayNode* n) {
            int* cache = update ? n->labelUpdate : n->labelDirect;
            cache[0] = cache[1] = -1;
        });
}

// Sets one of two fonts. For layout it takes the zoom size found by the previous pass, or the
// largest preferred size when there is none; otherwise it works out the size at which the visible
// extent fits the window. Both record the point size really obtained, which FlushUpdate compares
// to see whether layout and zoom agree.
void ViewPort::SetZoomFont(bool forLayout) {
    // Keeps a nested layout call made during MeasureLabels from starting to measure again.
    static bool measuring = false;
    int maxSize = Prefs().textSizeMax > 0 ? Prefs().textSizeMax : 12;
    if (forLayout) {
        int size = std::max(zoomFontSize > 0 ? zoomFontSize : maxSize, 1);
        SetFontSize(size, FW_NORMAL);
        layoutFontSize = pointSize;
        if (!measuring) {
            measuring = true;
            MeasureLabels(false);
            measuring = false;
        }
        if (layoutFontSize != measuredLayoutSize_) ForgetLabelSizes(true);
        measuredLayoutSize_ = layoutFontSize;
        return;
    }
    // The tighter direction decides. A window of 800 by 600 showing 1600 by 900 units gives the
    // smaller of 0.67 and 0.5, so a layout font of 12 becomes 6.
    double scale = std::min(static_cast<double>(deviceHeight) / visibleHeight,
                            static_cast<double>(deviceWidth) / visibleWidth);
    int size = std::max(static_cast<int>(scale * (layoutFontSize > 0 ? layoutFontSize : maxSize)), 1);
    SetFontSize(size, FW_NORMAL);
    // The font obtained can be larger than the size asked for, so ever smaller sizes are tried
    // until it no longer exceeds the target or 1 is reached.
    for (int s = size; pointSize > size && s > 1;)
        SetFontSize(--s, FW_NORMAL);
    zoomFontSize = pointSize;
    if (zoomFontSize != measuredZoomSize_) ForgetLabelSizes(false);
    measuredZoomSize_ = zoomFontSize;
}

// Gives the tracked node after checking that it still can be followed, and drops the tracking
// otherwise, so a call may change `tracked`.
DisplayNode* ViewPort::TrackedNode() {
    if (!tracked) return nullptr;
    // The node may have been deleted since, so it must be found in the forest before it is
    // dereferenced.
    if (!InForest(tracked)) {
        tracked = nullptr;
        return nullptr;
    }
    // Moves up to the occurrence node, so that the subtree followed takes in its indicator.
    if (tracked->Up() && tracked->Up()->Kind() == kKindOccurrence) tracked = tracked->Up();
    for (DisplayNode* n = tracked; n; n = n->Up())
        if (n->hidden || n->elided) {
            tracked = nullptr;
            return nullptr;
        }
    return tracked;
}

// Compares addresses and never dereferences the argument, so a pointer to a deleted node may be
// passed. It walks whole trees, which makes it costly in a loop.
bool ViewPort::InForest(const DisplayNode* node) const {
    if (!node) return false;
    for (DisplayNode* root = roots.Head(); root; root = root->After()) {
        bool found = false;
        ForEachNode(root, [&](DisplayNode* n) { found = found || n == node; });
        if (found) return true;
    }
    return false;
}

void ViewPort::FlushUpdate() {
    // `updating` keeps a flush from starting inside another one, as the layout calls out to the
    // host and the nodes.
    if (!updatePending || updating) return;
    updating = 1;
    HCURSOR previousCursor = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    if (model_ && model_->IsModified()) model_->SetModified(true, false);
    if (!roots.Head()) {
        limits = diagram;
    } else {
        RECT chosen{};
        bool haveChosen = false;
        BeginDraw(nullptr, false);
        // With no size known, the first pass starts from the largest preferred size.
        zoomFontSize = layoutFontSize = -1;
        // The font sets the size of the layout, the layout sets the extent and the extent sets the
        // font, so the passes repeat until both sizes agree. If size 12 lays out 1600 units for an
        // 800 pixel window, the zoom font is 6; laid out at 6 the tree takes about 800, the scale
        // becomes 1 and the loop stops.
        for (int pass = 0; pass < 3; ++pass) {
            SetZoomFont(true);
            updatePass = 1;
            LayoutAll(0, 0);
            limits = diagram;
            RECT r = visible;
            bool apply = true, keep = false;
            if (fitMode) {
                r = diagram;
            } else if (DisplayNode* t = TrackedNode()) {
                DisplayNode* shown = PastIndicator(selected);
                POINT middle{shown ? (shown->box.left + shown->box.right) / 2 : 0,
                             shown ? (shown->box.top + shown->box.bottom) / 2 : 0};
                // When the selection has left the tracked subtree, tracking ends. This pass keeps
                // the extent as it is, and the next one treats the view as untracked.
                if (shown && !t->InSubtree(middle)) {
                    tracked = nullptr;
                    apply = false;
                } else {
                    r = t->subtree;
                }
            } else {
                // The current extent moved inside the limits with its size kept.
                int w = visible.right - visible.left, h = visible.bottom - visible.top;
                MoveWithin(r, limits);
                // MoveWithin has aligned the near edge by now, so cutting the far edge makes an
                // oversized extent equal to the limits in that direction.
                if (w > limits.right - limits.left) r.right = limits.right;
                if (h > limits.bottom - limits.top) r.bottom = limits.bottom;
                keep = true;
            }
            if (apply) {
                SetVisibleExtent(r.left, r.top, r.right, r.bottom);
                if (keep) {
                    FitSmallDiagram(r);
                    // Kept as it was before fitting, so that the same choice can be applied again
                    // to the final diagram.
                    chosen = r;
                    haveChosen = true;
                }
            }
            if (zoomPending_) ZoomToRect();
            SetZoomFont(false);
            if (layoutFontSize == zoomFontSize) break;
        }
        EndDraw(false);
        // The passes were for settling the font. The final layout can change the diagram once
        // more, so the extent is chosen again from its result.
        updatePass = 0;
        LayoutAll(0, 0);
        limits = diagram;
        if (fitMode) {
            SetVisibleExtent(diagram.left, diagram.top, diagram.right, diagram.bottom);
        } else if (DisplayNode* t = TrackedNode()) {
            SetVisibleExtent(t->subtree.left, t->subtree.top, t->subtree.right, t->subtree.bottom);
        } else {
            if (haveChosen) FitSmallDiagram(chosen);
            if (zoomPending_) ZoomToRect();
        }
        if (g_trackSelection || scrollToSelection) ScrollToSelection();
        UpdateScrollBars();
    }
    zoomPending_ = false;
    zoomRect = {};
    scrollToSelection = 0;
    if (m_hWnd) InvalidateRect(nullptr, FALSE);
    // Cleared last on purpose: ScrollToSelection may have requested another update above, and that
    // request is already met by the invalidation.
    updating = updatePending = 0;
    ::SetCursor(previousCursor);
    if (host_) host_->UpdateMenus();
}

// Places the visible roots one after another along the breadth axis and sets diagram to the area
// they cover. Depth runs to the right in orientation 0 and downwards in orientation 1, hence the
// swapped coordinates throughout.
bool ViewPort::LayoutAll(int depthStart, int breadthStart) {
    DisplayNode* first = roots.Head();
    while (first && first->hidden)
        first = first->After();
    if (!first) {
        diagram = {};
        return true;
    }
    BeginDraw(nullptr, false);
    bool failedOnce = false;
    std::vector<DefNode*> marked;
    for (bool again = true; again;) {
        again = false;
        diagram = orientation ? RECT{breadthStart, depthStart, breadthStart, depthStart}
                              : RECT{depthStart, breadthStart, depthStart, breadthStart};
        g_layoutPass = 1;
        int position = breadthStart;
        for (DisplayNode* root = first; root; root = root->After()) {
            if (root->hidden) continue;
            // The definitions shown expanded in this tree.
            for (DefNode* d : marked)
                d->expandedHere = 0;
            // The marks count per tree, so those of the previous root go before this root's are
            // set. A definition expanded in one tree can therefore be expanded again in the next.
            marked.clear();
            ForEachNode(root, [&marked](DisplayNode* n) {
                if (n->FirstChild() && (n->IsReference() || n->IsDefinition()))
                    if (DefNode* d = n->ShownDefinition(); d && !d->expandedHere) {
                        d->expandedHere = 1;
                        marked.push_back(d);
                    }
            });
            if (!root->Layout(depthStart + 10, position, this)) {
                // The first tree that does not fit is reported once, the selected node is
                // collapsed, and the layout starts over from the first root. From then on a tree
                // that still fails is collapsed itself and placed that way, so the loop runs at
                // most twice.
                if (!failedOnce) {
                    failedOnce = true;
                    if (host_) host_->ShowMessageId(kStrTreeTooLarge, 1);
                    overflowReported = 1;
                    if (DisplayNode* s = PastIndicator(selected)) s->Collapse(this);
                    again = true;
                    break;
                }
                root->Collapse(this);
                root->Layout(depthStart + 10, position, this);
            }
            diagram.right = std::max(diagram.right, root->subtree.right);
            diagram.bottom = std::max(diagram.bottom, root->subtree.bottom);
            // The next root starts where this subtree ends, to its right in orientation 1 and
            // below it in orientation 0.
            position = orientation ? root->subtree.right : root->subtree.bottom;
        }
    }
    // The marks sit on the model's definitions, which other views share, so the last tree's must
    // not stay set.
    for (DefNode* d : marked)
        d->expandedHere = 0;
    g_layoutPass = 0;
    // A node under an occurrence is selected through that occurrence. SelectNode also starts the
    // history over.
    if (selected && selected->Up() && selected->Up()->Kind() == kKindOccurrence) SelectNode(selected->Up());
    EndDraw(false);
    return true;
}

// --- visible extent, zoom and scrolling ----------------------------------------------------------------

void ViewPort::SetVisibleExtent(int left, int top, int right, int bottom) {
    if (roots.Head()) limits = diagram;
    // A far edge that is negative as a 16-bit number means the limit's edge. That holds for -1,
    // and also for 40000, which reads as -25536.
    if (static_cast<int16_t>(right) < 0) right = limits.right;
    if (static_cast<int16_t>(bottom) < 0) bottom = limits.bottom;
    // Changes the length about the middle: 100..300 set to 800 gives -200..600. It can shorten a
    // range as well, which the text size checks below use.
    auto widen = [](int& start, int& end, int size) {
        start = (start + end - size) / 2;
        end = start + size;
    };
    if (right - left < deviceWidth) widen(left, right, deviceWidth);
    if (bottom - top < deviceHeight) widen(top, bottom, deviceHeight);
    double v = layoutFontSize > 0 ? layoutFontSize : (Prefs().textSizeMax > 0 ? Prefs().textSizeMax : 12);
    double minimum = Prefs().textSizeMin > 0 ? Prefs().textSizeMin : 6;
    // Keeps text readable by showing less. With 800 pixels, an extent of 3200 and a layout font of
    // 12 the text would be 3; for a minimum of 6 the extent shrinks to 800 / (6 / 12) = 1600 units
    // about its middle.
    if (static_cast<int>(static_cast<double>(deviceWidth) / (right - left) * v) < minimum)
        widen(left, right, static_cast<int>(deviceWidth / (minimum / v)));
    if (static_cast<int>(v * deviceHeight / (bottom - top)) < minimum)
        widen(top, bottom, static_cast<int>(deviceHeight / (minimum / v) + 0.5));
    int width = right - left, height = std::max(bottom - top, 1);
    int dh = std::max(deviceHeight, 1);
    // Lengthens the side that is too short for the window's proportions. For 1600 by 900 units in
    // an 800 by 600 window, 1.78 exceeds 1.33, so the height becomes 1600 * 600 / 800 = 1200.
    if (static_cast<double>(width) / height > static_cast<double>(deviceWidth) / dh)
        bottom =
            std::min(top + static_cast<int>(static_cast<double>(width) * dh / deviceWidth), kAspectEdgeCap);
    else
        right =
            std::min(left + static_cast<int>(static_cast<double>(deviceWidth) / dh * height), kAspectEdgeCap);
    // The limits must cover the extent, or ScrollBy would pull it back at the next scroll.
    limits.left = std::min<LONG>(limits.left, left);
    limits.top = std::min<LONG>(limits.top, top);
    limits.right = std::max<LONG>(limits.right, right);
    limits.bottom = std::max<LONG>(limits.bottom, bottom);
    // Along the depth axis nothing is shown before 0, so the extent is moved as a whole with its
    // size kept: -200..600 becomes 0..800. The breadth axis may start below 0, which lets a small
    // diagram sit in the middle.
    if (orientation == 0 && left < 0) {
        right -= left;
        left = 0;
    }
    if (orientation == 1 && top < 0) {
        bottom -= top;
        top = 0;
    }
    visible = {left, top, right, bottom};
    visibleWidth = std::max(right - left, 1);
    visibleHeight = std::max(bottom - top, 1);
    visibleHalfWidth = visibleWidth / 2;
    visibleHalfHeight = visibleHeight / 2;
    lineStepH = visibleWidth / 10;
    lineStepV = visibleHeight / 10;
}

// Where the diagram is smaller than the extent, its own range is passed on, and SetVisibleExtent
// widens that about its middle. In orientation 0 a diagram 0..200 high in a window of 600 gives
// -200..400, which centres it; along the depth axis it stays at the start.
void ViewPort::FitSmallDiagram(RECT rect) {
    bool narrow = diagram.right - diagram.left < visibleWidth;
    bool low = diagram.bottom - diagram.top < visibleHeight;
    if (!narrow && !low) return;
    if (narrow) {
        rect.left = diagram.left;
        rect.right = diagram.right;
    }
    if (low) {
        rect.top = diagram.top;
        rect.bottom = diagram.bottom;
    }
    SetVisibleExtent(rect.left, rect.top, rect.right, rect.bottom);
}

void ViewPort::SetZoomRect(int left, int top, int right, int bottom) {
    // The corners may come in either order, as the band can be drawn in any direction.
    RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    if (!DeviceRectToLogical(r)) return;
    // The diagram's far edges at the time of drawing. The flush lays out again with another font,
    // and ZoomToRect needs them to carry the rectangle over.
    savedExtentWidth = diagram.right;
    savedExtentHeight = diagram.bottom;
    // The inner maximum keeps the upper bound from falling below 0, since std::clamp requires its
    // bounds in order.
    r.left = std::clamp<LONG>(r.left, 0, std::max<LONG>(diagram.right, 0));
    r.right = std::clamp<LONG>(r.right, 0, std::max<LONG>(diagram.right, 0));
    r.top = std::clamp<LONG>(r.top, 0, std::max<LONG>(diagram.bottom, 0));
    r.bottom = std::clamp<LONG>(r.bottom, 0, std::max<LONG>(diagram.bottom, 0));
    zoomRect = r;
    zoomPending_ = true;
}

void ViewPort::ZoomToRect() {
    RECT r = zoomRect;
    // An empty rectangle asks for the closest view: SetVisibleExtent widens the empty extent to
    // one unit per pixel, subject to its other rules.
    if (IsRectEmpty(&r)) {
        SetVisibleExtent(0, 0, 0, 0);
        return;
    }
    // Scales the rectangle with the diagram. If that was 2000 wide when the band was drawn and is
    // 1000 now, the factor is 0.5 and 400..800 becomes 200..400.
    double sx = savedExtentWidth ? static_cast<double>(diagram.right) / savedExtentWidth : 1.0;
    double sy = savedExtentHeight ? static_cast<double>(diagram.bottom) / savedExtentHeight : 1.0;
    SetVisibleExtent(static_cast<int>(r.left * sx), static_cast<int>(r.top * sy),
                     static_cast<int>(r.right * sx), static_cast<int>(r.bottom * sy));
}

// True when the extent already covers the limits in this direction, or when the limits leave no
// range to move in.
bool ViewPort::NoScrolling(bool vertical) const {
    if (vertical)
        return (visible.top <= 0 && visible.bottom >= limits.bottom) ||
               limits.top >= std::max<LONG>(limits.bottom, visible.bottom - visibleHeight);
    return (visible.left == 0 && visible.right >= limits.right) ||
           limits.left >= std::max<LONG>(limits.right, visible.right - visibleWidth);
}

void ViewPort::OnScroll(bool vertical, int code, int position) {
    if (NoScrolling(vertical)) return;
    int line = vertical ? lineStepV : lineStepH;
    int page = vertical ? visibleHeight : visibleWidth;
    int delta = 0;
    switch (code) {
    case SB_LINEUP:
        delta = -line;
        break;
    case SB_LINEDOWN:
        delta = line;
        break;
    case SB_PAGEUP:
        delta = -page;
        break;
    case SB_PAGEDOWN:
        delta = page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The thumb gives a place, not a distance, so the present start is subtracted. With limits
        // 0..3000 and 1000 units visible, position 5000 stands for 0.5 * 2000 = 1000, and from a
        // start of 400 the delta is 600.
        delta =
            vertical
                ? static_cast<int>(position *
                                   static_cast<double>(limits.bottom - visibleHeight - limits.top) * 0.0001) -
                      visible.top
                : static_cast<int>(position * static_cast<double>(limits.right - visibleWidth - limits.left) *
                                   0.0001) -
                      visible.left;
        break;
    default:
        return;
    }
    if (vertical)
        ScrollBy(0, delta);
    else
        ScrollBy(delta, 0);
}

// Cuts the step so that the extent stays inside the limits. With 100..900 visible in 0..1000, a
// step of 300 becomes 100. The near edges are checked last and win when the extent is larger than
// the limits. False means nothing moved.
bool ViewPort::ScrollBy(int dx, int dy) {
    if (visible.right + dx > limits.right) dx = limits.right - visible.right;
    if (visible.left + dx < limits.left) dx = limits.left - visible.left;
    if (visible.bottom + dy > limits.bottom) dy = limits.bottom - visible.bottom;
    if (visible.top + dy < limits.top) dy = limits.top - visible.top;
    if (!dx && !dy) return false;
    OffsetRect(&visible, dx, dy);
    UpdateScrollBars();
    if (m_hWnd) InvalidateRect(nullptr, TRUE);
    return true;
}

void ViewPort::UpdateScrollBars() {
    // The share of the scrollable range that lies before the extent. A range of zero or less gives
    // 0, which also avoids the division.
    auto position = [](int start, int range) {
        return range > 0 ? static_cast<int>(static_cast<double>(start) / range * 10000) : 0;
    };
    int h = position(visible.left, limits.right - limits.left - visibleWidth);
    // Position 1 stands both for the start and for a direction that cannot scroll.
    if (h == 0 || NoScrolling(false)) h = 1;
    int v = position(visible.top, limits.bottom - limits.top - visibleHeight);
    if (v == 0 || NoScrolling(true)) v = 1;
    // The bar is touched only when its position has changed, which spares a redraw.
    if (h != scrollPosH_) {
        scrollPosH_ = h;
        if (m_hWnd) SetScrollPos(SB_HORZ, h, TRUE);
    }
    if (v != scrollPosV_) {
        scrollPosV_ = v;
        if (m_hWnd) SetScrollPos(SB_VERT, v, TRUE);
    }
}

void ViewPort::ScrollToSelection() {
    DisplayNode* node = PastIndicator(selected);
    if (!node) return;
    const RECT& b = node->box;
    int midX = visible.left + visibleHalfWidth, midY = visible.top + visibleHalfHeight;
    int dx = 0, dy = 0;
    // Moves only for a box that sticks out on one side and lies wholly in that half, so a large
    // box reaching over the middle causes no scrolling. With 0..800 visible, a box at 780..860
    // gives 820 - 400 = 420, which brings it to the middle before ScrollBy cuts the step.
    if ((b.left < visible.left && b.right < midX) || (b.right > visible.right && b.left > midX))
        dx = (b.left + b.right) / 2 - midX;
    if ((b.top < visible.top && b.bottom < midY) || (b.bottom > visible.bottom && b.top > midY))
        dy = (b.top + b.bottom) / 2 - midY;
    if (!dx && !dy) return;
    ScrollBy(dx, dy);
    RequestUpdate(false);
}

// --- orientation ---------------------------------------------------------------------------------------

DisplayNode* ViewPort::CloneForOrientation(DisplayNode* node, int to) {
    // The orientation is part of a node's class, so turning the view means building a new tree.
    // The copy goes down recursively and shares the model nodes through `target`.
    DisplayNode* copy = to == 1 ? static_cast<DisplayNode*>(new VerticalDisplayNode(node->Type()))
                                : new HorizontalDisplayNode(node->Type());
    copy->target = node->target;
    copy->hidden = node->hidden;
    copy->elided = node->elided;
    copy->ownBox = node->ownBox;
    // The view's pointers follow from the old node to its copy, as the old trees are deleted right
    // after.
    if (selected == node) selected = copy;
    if (tracked == node) tracked = copy;
    if (pinnedRoot == node) pinnedRoot = copy;
    for (DisplayNode*& h : history)
        if (h == node) h = copy;
    for (DisplayNode* c = node->First(); c; c = c->After())
        copy->AppendChild(CloneForOrientation(c, to));
    return copy;
}

void ViewPort::SetOrientation(int to) {
    // Without roots the call does nothing at all, and the orientation stays unchanged.
    if (!roots.Head() || to == orientation) return;
    orientation = to;
    DisplayNode* old = roots.Release();
    DisplayNode* last = nullptr;
    for (DisplayNode* r = old; r; r = r->After()) {
        DisplayNode* copy = CloneForOrientation(r, to);
        // Release has cleared the cursor and the list, so the first copy becomes the head and the
        // others follow in the old order.
        roots.Insert(copy, last);
        last = copy;
    }
    // The old trees are deleted once the copying is complete. The next root is read before Detach
    // breaks the link.
    while (old) {
        DisplayNode* next = old->After();
        old->Detach();
        delete old;
        old = next;
    }
    ForgetLabelSizes(true);
    ForgetLabelSizes(false);
    RequestUpdate(false);
}

// --- selection, history and hit tests --------------------------------------------------------------------

DisplayNode* ViewPort::RootOf(const DefNode* definition) const {
    for (DisplayNode* r = roots.Head(); r; r = r->After())
        if (r->target == definition) return r;
    return nullptr;
}

void ViewPort::NoteVisited(DisplayNode* node) {
    // The history starts over with this node as its one entry, so a selection made directly cannot
    // be stepped back from.
    std::fill(std::begin(history), std::end(history), nullptr);
    historyIndex = 0;
    history[0] = node;
    if (node) depthPosition = DepthMiddle(node->box);
}

void ViewPort::SelectNode(DisplayNode* node) {
    // Null asks for the default: the tree of the model's root definition, else the first root. The
    // selection stays null when there are no trees.
    if (!node) {
        node = model_ ? RootOf(model_->Root()) : nullptr;
        if (!node) node = roots.Head();
    }
    selected = node;
    NoteVisited(node);
}

// Expands or contracts a node, lays out at once and adjusts the extent. The result tells whether
// anything changed; the window is not invalidated here.
bool ViewPort::ExpandNode(DisplayNode* node, ExpandMode mode) {
    if (!node) return false;
    // An elided node is taken as it is, since it is the marker itself that has to be opened.
    if (!node->elided) node = PastIndicator(node);
    const RECT before = node->box;
    bool namedNode = node->IsReference() || node->IsDefinition();
    bool changed = false;
    if (mode == ExpandMode::ExpandAll) {
        if (!namedNode) return false;
        // Collapsed first, so that the full expansion starts from a bare node.
        node->Collapse(this);
        if (node->ExpandAllLevels(this)) LayoutAll(0, 0);
        changed = true;
    } else {
        if (mode == ExpandMode::Expand || mode == ExpandMode::Toggle) {
            if (node->elided) {
                changed = node->Unelide();
                SelectNode(node);
                LayoutAll(0, 0);
            } else if (node->Expand(this)) {
                LayoutAll(0, 0);
                changed = true;
            }
        }
        // Toggle contracts only when the expansion above changed nothing.
        if ((mode == ExpandMode::Contract || (mode == ExpandMode::Toggle && !changed)) && namedNode &&
            node->Collapse(this)) {
            LayoutAll(0, 0);
            changed = true;
        }
    }
    if (!changed) return false;
    limits = diagram;
    if (fitMode) {
        SetVisibleExtent(diagram.left, diagram.top, diagram.right, diagram.bottom);
    } else if (DisplayNode* t = TrackedNode()) {
        SetVisibleExtent(t->subtree.left, t->subtree.top, t->subtree.right, t->subtree.bottom);
    } else {
        RECT r = visible;
        // The extent moves by as much as the node did, so the node keeps its place in the window.
        // If its left edge goes from 300 to 500, the extent moves 200 to the right, as far as the
        // limits allow.
        OffsetRect(&r, node->box.left - before.left, node->box.top - before.top);
        MoveWithin(r, limits);
        SetVisibleExtent(r.left, r.top, r.right, r.bottom);
    }
    return true;
}

DisplayNode* ViewPort::SelectAndRedraw(DisplayNode* node) {
    if (!roots.Head()) return node;
    if (node != selected) {
        DisplayNode* old = selected;
        SelectNode(node);
        // Draws just the two nodes concerned in one bracket instead of repainting the window.
        BeginDraw(nullptr, false);
        if (old) DrawNode(old, 1);
        if (selected) DrawNode(selected, 0);
        EndDraw(false);
    }
    return node;
}

// The history is a ring used in both directions. A move to the next node from slot 0 writes slot 1
// and clears slot 2, so stepping on ends there, while slot 0 still leads back. A move to the
// previous node from slot 0 wraps to the last slot. Other directions record nothing.
void ViewPort::PushHistory(LogicalDirection direction, DisplayNode* node) {
    if (direction == kDirNext) {
        historyIndex = (historyIndex + 1) % kHistorySize;
        history[historyIndex] = node;
        history[(historyIndex + 1) % kHistorySize] = nullptr;
    } else if (direction == kDirPrevious) {
        historyIndex = historyIndex == 0 ? kHistorySize - 1 : historyIndex - 1;
        history[historyIndex] = node;
        history[(historyIndex + kHistorySize - 1) % kHistorySize] = nullptr;
    }
}

DisplayNode* ViewPort::HistoryStep(LogicalDirection direction) {
    // The size is added before the modulo so that stepping back from slot 0 does not give a
    // negative index.
    int i = direction == kDirNext ? (historyIndex + 1) % kHistorySize
                                  : (historyIndex + kHistorySize - 1) % kHistorySize;
    if (!history[i]) return nullptr;
    if (!InForest(history[i])) { // gone with a collapse since
        history[i] = nullptr;
        return nullptr;
    }
    historyIndex = i;
    return history[i];
}

// Goes down from each root to the deepest node whose subtree holds the point, trying siblings in
// turn at each level. When no child holds it the last match stands, and the point must then lie
// near that node's own box. The first tree that holds the point decides, even if the result is
// null.
DisplayNode* ViewPort::HitTestNode(POINT point, bool strict) {
    for (DisplayNode* root = roots.Head(); root; root = root->After()) {
        DisplayNode* candidate = nullptr;
        for (DisplayNode* n = root; n;) {
            // A node without its own box is drawn with another, so the search passes through it to
            // its first child.
            if (!n->ownBox) {
                n = n->First();
                continue;
            }
            if (!n->hidden && n->InSubtree(point)) {
                candidate = n;
                if (n->elided) break;
                n = n->First();
            } else {
                // The root's siblings are left to the outer loop.
                n = n == root ? nullptr : n->After();
            }
        }
        if (candidate) return candidate->NearBox(point, this, !strict) ? candidate : nullptr;
    }
    return nullptr;
}

// Children lie to the right in orientation 0 and below in orientation 1, so the same side of a box
// means a different step: right leads into the children in the first case and to the next sibling
// in the second.
LogicalDirection ViewPort::MapDirection(int code) const {
    switch (code) {
    case kHitInside:
        return kDirOnBox;
    case kHitAbove:
        return orientation ? kDirParent : kDirPrevious;
    case kHitBelow:
        return orientation ? kDirInto : kDirNext;
    case kHitRight:
        return orientation ? kDirNext : kDirInto;
    case kHitLeft:
        return orientation ? kDirPrevious : kDirParent;
    default:
        return kDirNone;
    }
}

// --- keeping in step with the model ------------------------------------------------------------------------

void ViewPort::RemoveRoot(DisplayNode* root) {
    // The pointers are tested while the tree is whole, since Contains cannot find nodes that
    // Collapse has taken away. The selection may be left null, so the caller has to choose a new
    // one.
    if (pinnedRoot == root) pinnedRoot = nullptr;
    if (tracked && root->Contains(tracked)) tracked = nullptr;
    if (selected && root->Contains(selected)) selected = nullptr;
    if (dropNode && root->Contains(dropNode)) dropNode = nullptr;
    root->Collapse(this);
    roots.Remove(root);
    delete root;
}

// Moves the view's pointers off a node and repairs the elision while the node is still linked;
// afterwards its siblings could no longer be found from it.
void ViewPort::BeforeRemoval(DisplayNode* d, int code) {
    DisplayNode* next = d->After();
    DisplayNode* previous = PreviousOf(d);
    if (selected && d->Contains(selected)) {
        // The selection passes to what takes the node's place: its first child when the children
        // stay, else the next sibling, the previous one or the parent.
        if (code == kChangeRemoved && selected == d && !d->IsReference() && d->First())
            selected = d->First();
        else
            selected = next ? next : previous ? previous : d->Up();
    }
    if (tracked && d->Contains(tracked))
        tracked =
            code == kChangeRemoved && tracked == d && d->Kind() == kKindOccurrence ? d->First() : nullptr;
    if (pinnedRoot == d) pinnedRoot = nullptr;
    if (dropNode && d->Contains(dropNode)) dropNode = nullptr;
    // The reference loses the occurrence above it, so its cached label size no longer holds.
    if (code == kChangeRemoved && d->Kind() == kKindOccurrence)
        if (DisplayNode* child = d->First(); child && child->IsReference()) child->ForgetLabelSize();
    if (code == kChangeRemoved && d->First()) return; // its children stay in its place
    // Elision markers.
    bool moveBack = selected == d;
    // The first node of an elided run is its marker and the rest are hidden. If the marker goes,
    // the next hidden node becomes the marker.
    if (d->elided) {
        if (next && next->hidden) {
            next->hidden = 0;
            next->elided = 1;
        }
    } else if (!d->hidden && next && next->elided && previous && (previous->hidden || previous->elided)) {
        // Removing the last shown node between two runs joins them, and one marker is enough:
        // marker, hidden, d, marker, hidden becomes marker followed by three hidden nodes.
        next->elided = 0;
        next->hidden = 1;
        moveBack = moveBack || selected == next;
    }
    // If the selection landed on a sibling that is now hidden, it goes back to the nearest one not
    // hidden, else to the parent.
    if (selected && (moveBack || selected->hidden) && selected->Up() == d->Up()) {
        DisplayNode* back = previous;
        while (back && back->hidden)
            back = PreviousOf(back);
        selected = back ? back : d->Up();
    }
}

// Adds a display node for a new model node, where `at` is the parent if asChild is set and the
// sibling before it otherwise. The model is already changed, so its links tell whether the new
// node stands beside the existing ones or was put above them.
void ViewPort::InsertFor(DisplayNode* at, ContentNode* node, int changeCode, bool asChild) {
    DisplayNode* made = MakeDisplayNode(node, orientation);
    if (!made) return;
    // Display siblings whose model nodes the new node took under it follow it down.
    auto adoptRun = [made, node]() {
        // If the new node was put above a and b out of a, b, c, InsertAbove has taken a, this loop
        // moves b, and c ends it because its model parent is another.
        while (DisplayNode* next = made->After()) {
            if (!next->target || next->target->Parent() != node) break;
            next->Detach();
            made->AppendChild(next);
        }
    };
    if (asChild) {
        DisplayNode* first = at->First();
        if (!first) {
            at->AppendChild(made);
        } else if (node->Next() && node->Next() == first->target) {
            first->InsertBefore(made);
        } else {
            first->InsertAbove(made);
            adoptRun();
        }
    } else {
        DisplayNode* next = at->After();
        if (next && node->FirstChild() == next->target) {
            next->InsertAbove(made);
            adoptRun();
        } else {
            at->InsertAfter(made);
        }
    }
    if (changeCode == kChangeLinkedSubtree) made->ExpandContent(orientation);
    if (made->Kind() == kKindOccurrence)
        if (DisplayNode* child = made->First(); child && child->IsReference()) child->ForgetLabelSize();
    // A node put in front of a hidden one is hidden too, so that it does not split the run.
    if (DisplayNode* after = made->After(); after && after->hidden) made->hidden = 1;
}

int ViewPort::SyncSubtree(DisplayNode* root, ContentNode* node, int code) {
    // The nodes are collected first, because the steps below insert and delete nodes while going
    // through them. One model node may appear several times in a tree, so the search does not stop
    // at the first match.
    std::vector<DisplayNode*> nodes;
    ForEachNode(root, [&nodes](DisplayNode* n) { nodes.push_back(n); });
    int affected = 0;
    if (code == kChangeRedrawAll) {
        for (DisplayNode* d : nodes) {
            d->ForgetLabelSize();
            if (d->ShownDefinition() == node) {
                int state = d->target->ReadOnlyState();
                if (state >= 2 && state <= 4 && d->Up()) d->Collapse(this);
                affected = 1;
            }
        }
        return 1;
    }
    if (code == kChangeLinkedNode || code == kChangeLinkedSubtree) {
        // Definitions do not hang inside a tree; SyncRoots gives them trees of their own.
        if (node->IsDefinition()) return 0;
        for (DisplayNode* d : nodes) {
            ContentNode* t = d->target;
            if (!t) continue;
            if (d->Up() && t->Next() == node) {
                InsertFor(d, node, code, false);
                affected = 1;
            } else if (d->IsReference()) {
                DefNode* def = d->ShownDefinition();
                // A reference takes the new child when it is already expanded or is the selected
                // node. Other collapsed references stay collapsed.
                if (def && def->FirstChild() == node && (d->First() || d == selected)) {
                    InsertFor(d, node, code, true);
                    affected = 1;
                }
            } else if (t->HasOwnChildren() && t->FirstChild() == node) {
                InsertFor(d, node, code, true);
                affected = 1;
            }
        }
        return affected;
    }
    // Removals and changes in place: deepest nodes first, so that a subtree goes before its root.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        DisplayNode* d = *it;
        if (d->target != node) continue;
        affected = 1;
        switch (code) {
        case kChangeRemoved:
        case kChangeDetached:
            if (!d->Up()) break; // roots go with their definitions
            BeforeRemoval(d, code);
            // A detached node goes with its whole subtree. A removed one leaves its children in
            // its place where RemoveKeepChildren can do that, and otherwise takes them along.
            if (code == kChangeDetached || !d->First()) {
                d->Collapse(this, true);
                d->Detach();
                delete d;
            } else if (d->RemoveKeepChildren()) {
                delete d;
            } else {
                d->Collapse(this, true);
                d->Detach();
                delete d;
            }
            break;
        case kChangeRetargeted:
            // The children belong to the former target, so they go, and the label has to be
            // measured anew.
            d->Collapse(this);
            d->ForgetLabelSize();
            break;
        case kChangeInPlace:
            d->SetType(node->Type());
            // The types from kTypeCdata to kTypeEmpty are shown without children.
            if (d->Type() >= kTypeCdata && d->Type() <= kTypeEmpty) d->Collapse(this);
            // A node whose type has become none is shown as an element reference to its first
            // content instead.
            if (d->Type() == kTypeNone) {
                d->SetType(kTypeElementRef);
                d->target = node->FirstContent();
            }
            d->ForgetLabelSize();
            break;
        default:
            break;
        }
    }
    return affected;
}

bool ViewPort::SyncRoots() {
    // Sets mark to 1 on the definitions that can be reached, which both loops below read.
    model_->MarkReachableDefinitions();
    DefNode* rootDefinition = model_->Root();
    for (DisplayNode* r = roots.Head(); r;) {
        DisplayNode* next = r->After();
        auto* d = r->target && r->target->IsDefinition() ? static_cast<DefNode*>(r->target) : nullptr;
        // A root stays if it is pinned, shows the model's root definition or shows a reachable
        // definition.
        if (r != pinnedRoot && d != rootDefinition && (!d || d->mark != 1)) {
            bool hadSelection = selected && r->Contains(selected);
            RemoveRoot(r);
            if (hadSelection) SelectNode(roots.Head());
        }
        r = next;
    }
    // Built after the removals and extended with each new root, so no definition gets a second
    // tree.
    std::unordered_set<const ContentNode*> shown;
    for (DisplayNode* r = roots.Head(); r; r = r->After())
        shown.insert(r->target);
    for (ModelDefList* list : {&model_->Elements(), &model_->ParamEntities()})
        for (DefNode* d = list->Head(); d; d = DefList::After(d)) {
            if (d->mark != 1 || shown.count(d)) continue;
            auto* root = static_cast<DisplayNode*>(d->MakeExpandedDisplayNode(this, orientation));
            // Roots added before the failure stay, and SyncWithModel then requests no update.
            if (!root) return false;
            if (d == rootDefinition) {
                roots.InsertFirst(root);
            } else {
                // Without a cursor Insert appends, so new trees come after the existing ones,
                // while the root definition's goes in front.
                roots.cursor = nullptr;
                roots.Insert(root, nullptr);
            }
            shown.insert(d);
        }
    return true;
}

// Brings the display in line with one change of the model. A null node stands for a general change
// and checks just the roots. The result is 1 when the display was affected and the roots could be
// matched.
int ViewPort::SyncWithModel(ContentNode* node, int code) {
    if (!model_) return 0;
    bool affected = node == nullptr;
    if (node && code == kChangeRemoved && node->IsDefinition()) {
        if (DisplayNode* root = RootOf(static_cast<DefNode*>(node))) {
            if (selected && root->Contains(selected)) {
                // The neighbour is looked up before the root is deleted. If there is none,
                // SelectNode falls back to its default.
                DisplayNode* to = root->After() ? root->After() : PreviousOf(root);
                selected = nullptr;
                RemoveRoot(root);
                SelectNode(to);
            } else {
                RemoveRoot(root);
            }
            affected = true;
        }
    } else if (node) {
        // A changed definition can alter what is reachable, so the roots are checked even if no
        // tree shows it.
        if (node->IsDefinition() && code != kChangeRedrawAll) affected = true; // the roots follow
        for (DisplayNode* root = roots.Head(); root; root = root->After())
            if (SyncSubtree(root, node, code)) affected = true;
    }
    if (!affected) return 0;
    if (!SyncRoots()) return 0;
    if (!selected) SelectNode(nullptr);
    // With the model's refresh switched off the trees are still kept in step, but no update is
    // requested.
    if (model_->ViewRefresh()) RequestUpdate(true);
    return 1;
}

void ViewPort::UpdateTitle() {
    if (!roots.Head() || !model_) return;
    // A modified model named Sample gives "* Sample : 2" in view 2 when more than one view shows
    // it; with one view the number is left out.
    std::string title = model_->IsModified() ? "* " : "";
    title += ToText(model_->Title());
    if (model_->ViewCount() > 1) title += " : " + std::to_string(viewNumber);
    if (CDocument* doc = GetDocument()) doc->SetTitle(title.c_str());
}

bool ViewPort::CanCloseView() {
    // The question is put just for the last view of a modified model, and without a host the view
    // closes unasked.
    if (!model_ || !model_->IsModified() || model_->ViewCount() > 1) return true;
    return !host_ || host_->AskSaveChanges(model_);
}
