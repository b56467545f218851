// The main frame's drag service: the screen divided among the drop targets at every drag start
// (the shelf, then the tree views, so a view wins where they overlap), the target under the
// pointer asked for its feedback, and the drop handed to it inside one undo group.
#include "settings.h"
#include "viewbase.h"
#include "statuspanel.h"
#include "mainframe.h"
#include "treeview.h"
#include "dragrecord.h"

#include "shelf.h"
#include "undo.h"

namespace {

// Tags every area of the partition that lies inside the window's rectangle.
void CarveWindow(RectPartition& partition, const RECT& r, uint16_t kind, HWND window) {
    RECT area;
    for (auto* a = partition.FirstArea(&area); a; a = partition.NextArea(a, &area))
        if (partition.Carve(a, r.left, r.top, r.right, r.bottom, &area))
            RectPartition::SetTag(a, kind, window);
}

// The right and bottom edges lie outside, as in other Windows rectangles: with left 0 and right
// 100, x = 99 is inside and x = 100 is not. Mind the order of the arguments, y before x.
bool Contains(const RECT& r, int y, int x) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace

// The partition holds window handles, so the view is looked up again at each use. Null means that
// no listed view has this handle, and both callers then leave their result at 0.
TreeWindow* QvxCMDIFrameWnd::TreeOfWindow(HWND window) const {
    for (QvxCView* v : treeViews)
        if (v->m_hWnd == window) return static_cast<TreeWindow*>(v);
    return nullptr;
}

int QvxCMDIFrameWnd::BeginDrag(ProxyNode* item, Model* source, int move) {
    ++drag.serial;
    // dragArea points into the partition, so it is dropped before Reset divides the screen anew.
    dragArea = nullptr;
    dragAreaRect = RECT{};
    drag.item = item;
    drag.source = source;
    drag.move = move;
    dragHint = 0;
    int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
    if (!dropTargets)
        dropTargets = new RectPartition(0, 0, width, height);
    else
        dropTargets->Reset(0, 0, width, height);
    if (shelf && shelf->m_hWnd) {
        RECT r;
        shelf->GetWindowRect(&r);
        CarveWindow(*dropTargets, r, kDropAreaShelf, shelf->m_hWnd);
    }
    for (QvxCView* v : treeViews) {
        if (!v->m_hWnd) continue;
        RECT r;
        ::GetClientRect(v->m_hWnd, &r);
        // GetClientRect answers relative to the client area, while the partition is in screen
        // coordinates. A 300 by 200 client area at screen position (50, 80) becomes left 50, top
        // 80, right 350, bottom 280.
        POINT corner{0, 0};
        ::ClientToScreen(v->m_hWnd, &corner);
        OffsetRect(&r, corner.x, corner.y);
        CarveWindow(*dropTargets, r, kDropAreaTree, v->m_hWnd);
    }
    return 1;
}

int QvxCMDIFrameWnd::TrackDrag(int y, int x) {
    if (!dropTargets) return 0;
    // The area is searched for again only once the pointer has left the rectangle found last.
    if (!dragArea || !Contains(dragAreaRect, y, x))
        dragArea = dropTargets->FindAt(y, x, &dragAreaRect, dragArea);
    int result = 0;
    UINT hint = 0;
    drag.screen = POINT{x, y};
    uint16_t kind = dragArea ? RectPartition::Tag(dragArea) : 0;
    if (kind == kDropAreaTree) {
        if (TreeWindow* view = TreeOfWindow(RectPartition::Window(dragArea))) {
            result = view->TrackShelfDrop(drag);
            hint = result ? 0 : view->dragError;
        }
    } else if (kind == kDropAreaShelf && shelf && shelf->m_hWnd == RectPartition::Window(dragArea)) {
        POINT client{x, y};
        ::ScreenToClient(shelf->m_hWnd, &client);
        result = shelf->CanDrop(drag.item, client);
    }
    // The hint was chosen above, so a view that answers kNoDropCursor sets no message, yet the
    // caller still gets 0.
    if (result == kNoDropCursor) result = 0;
    // The panel is written only when the hint changes, not at each mouse move; a hint of 0 clears
    // it.
    if (hint != dragHint) {
        dragHint = hint;
        if (statusPanel) statusPanel->ShowText(hint ? FromText(LoadProgramString(hint)) : XString());
    }
    return result;
}

int QvxCMDIFrameWnd::EndDrag(bool drop, Model* source, bool refresh) {
    if (dragHint && statusPanel) statusPanel->ShowText(XString());
    dragHint = 0;
    int result = 0;
    // The target is the area the last TrackDrag found; the pointer's position is not asked for
    // again.
    uint16_t kind = dragArea ? RectPartition::Tag(dragArea) : 0;
    if (drop && kind == kDropAreaTree) {
        if (TreeWindow* view = TreeOfWindow(RectPartition::Window(dragArea))) {
            // The group belongs to the model that receives the item, which need not be the source.
            UndoRecorder* undo = view->GetModel()->Undo();
            undo->BeginGroup();
            result = view->DropShelfItem(drag.item, source) ? 1 : 0;
            undo->EndGroup();
            undo->RecordJoin();
            if (result)
                if (CFrameWnd* child = GetParentFrameOf(view)) MDIActivate(child);
        }
    } else if (drop && kind == kDropAreaShelf && shelf && shelf->m_hWnd == RectPartition::Window(dragArea)) {
        result = shelf->Drop(drag.item, source);
        if (source) source->RecordStep();
    }
    // The source gets its mark after a cancelled or refused drag too.
    if (source) source->Undo()->RecordMark();
    dragArea = nullptr;
    drag.item = nullptr;
    drag.source = nullptr;
    if (refresh) {
        UpdateMenus();
        FlushTreeViews();
    }
    return result;
}
