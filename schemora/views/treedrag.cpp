// Drag and drop in a tree view: a node dragged out of the view (moved, or copied with Ctrl)
// through the frame's drag service, and the feedback and drop of whatever the frame drags over
// the view (the drop zones of the box under the pointer, or an occurrence set on it).
#include "viewbase.h"
#include "treeview.h"
#include "dragrecord.h"

namespace {

DisplayNode* Governing(DisplayNode* node) {
    return static_cast<DisplayNode*>(node->WithOccurrence());
}

DisplayNode* Past(DisplayNode* node) {
    return static_cast<DisplayNode*>(node->SkipOccurrence());
}

// All four edges count as inside, unlike Win32's PtInRect, which leaves out the right and bottom
// ones: a box from 0 to 10 holds the point (10, 10).
bool InBox(const RECT& r, POINT p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

RECT Union(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

} // namespace

// Called for each move of a drag over the view; returns the cursor to show, or 0 for no drop. What
// it finds stays in the drop members, and DropShelfItem acts on them without working them out
// again.
int ViewPort::TrackShelfDrop(const DragRecord& record) {
    // A new serial means a new drag, so everything remembered from the last one is dropped, and
    // the window's screen origin is taken once.
    if (record.serial != dropSerial) {
        dropSerial = record.serial;
        POINT origin{0, 0};
        if (m_hWnd) ::ClientToScreen(m_hWnd, &origin);
        dropOrigin = origin;
        dropNode = nullptr;
        dropBox = RECT{};
        dropCursor = 0;
        dragError = 0;
        dropDirection.reset();
        ContentNode* top = record.item ? record.item->target : nullptr;
        // An occurrence with nothing below it is set on the target node instead of being inserted
        // beside it.
        occurrenceDrop = top && top->Kind() == kKindOccurrence && !record.item->FirstChild();
    }
    if (!record.item) return 0;
    POINT at{record.screen.x - dropOrigin.x, record.screen.y - dropOrigin.y};
    if (!DeviceToLogical(at)) return 0;
    // The tree is searched only when the pointer leaves the remembered box. The box covers the
    // node and its governing node, so moving between the two keeps the same target.
    if (!dropNode || !InBox(dropBox, at)) {
        dropNode = HitTestNode(at, false);
        dropBox = dropNode ? Union(dropNode->box, Governing(dropNode)->box) : RECT{};
        dropDirection.reset();
        dropCursor = 0;
        dragError = 0;
    }
    if (!dropNode || !dropNode->target) return 0;
    DisplayNode* node = Governing(dropNode);

    if (occurrenceDrop) {
        // The model is asked once per target node, but the cursor below is worked out on each
        // move, since only the inner node's own box accepts the occurrence and the root never
        // does.
        if (!dropDirection) {
            int state = Past(node)->target ? Past(node)->target->ReadOnlyState() : 0;
            int id = 0;
            if (node->elided || node->hidden || state > 1)
                dropDirection = kDirNone;
            else
                dropDirection = model_->CanSetOccurrence(Past(node)->target, record.item->target->Type(), &id)
                                    ? kDirOnBox
                                    : kDirNone;
            dragError = static_cast<UINT>(id);
        }
        bool root = !node->Up();
        dropCursor = !root && InBox(Past(node)->box, at) && dropDirection == kDirOnBox ? kDropCursor : 0;
        return dropCursor;
    }

    int side = DropSide(dropBox, at);
    LogicalDirection direction = MapDirection(side);
    // The insert check runs only when the direction changes. After a new target the direction is
    // unset, which differs from any value, so the check is then sure to run.
    if (direction != dropDirection) {
        dropDirection = direction;
        UINT message = 0;
        bool allowed = CheckInsert(node, record.item, direction, &message);
        dragError = allowed ? 0 : message;
        dropCursor = allowed ? DropCursor(side) : 0;
    }
    return dropCursor;
}

bool ViewPort::DropShelfItem(ProxyNode* item, Model*) {
    bool done = false;
    // The tree may have changed since the last move, so InForest must pass before the remembered
    // node is followed. A cursor of 0 means the last check refused the drop.
    if (item && dropNode && InForest(dropNode) && dropCursor) {
        DisplayNode* node = Governing(dropNode);
        if (occurrenceDrop) {
            ContentNode* shown = Past(node)->target;
            if (model_->CanSetOccurrence(shown, item->target->Type())) {
                SelectNode(node);
                done = model_->SetOccurrence(shown, item->target->Type()) != 0;
            }
        } else if (dropDirection && *dropDirection != kDirOnBox && *dropDirection != kDirNone) {
            done = InsertItem(node, item, *dropDirection);
        }
    }
    dropNode = nullptr;
    if (!done) ::MessageBeep(MB_ICONEXCLAMATION);
    return done;
}

// --- a node dragged out of the view --------------------------------------------------------------

void ViewPort::OnMouseMove(UINT flags, CPoint point) {
    if (ZoomMouseMove(point)) return QvxCView::OnMouseMove(flags, point);
    if (pressed_ && !dragging && host_) {
        POINT at{point.x, point.y};
        // A drag starts only when the pointer has left both boxes of the pressed node, so a small
        // slip during a click does nothing.
        bool outside = DeviceToLogical(at) && !InBox(pressedBox, at) && !InBox(pressedInner, at);
        // The pressed node is followed only once it is known to be still shown.
        if (outside && InForest(pressed_) && !pressed_->elided && pressed_->target) {
            int state = Past(pressed_)->target ? Past(pressed_)->target->ReadOnlyState() : 0;
            // A node with a state above 1 may leave only with Ctrl held.
            if ((flags & MK_CONTROL) || state <= 1) {
                // The clone belongs to this view: it is deleted at once if the frame refuses the
                // drag, otherwise by FinishNodeDrag.
                dragItem = pressed_->CloneShape();
                dragged = pressed_->target;
                dragShownCursor = 0;
                dragging = dragItem && host_->BeginDrag(dragItem, model_, dragMove ? 1 : 0);
                if (!dragging) {
                    delete dragItem;
                    dragItem = nullptr;
                }
            }
        }
    }
    if (dragging && host_) {
        POINT screen{point.x, point.y};
        ::ClientToScreen(m_hWnd, &screen);
        int cursor = host_->TrackDrag(screen.y, screen.x);
        if (!cursor) cursor = kNoDropCursor;
        // The cursor is set only when it changes, not on every move.
        if (cursor != dragShownCursor) {
            dragShownCursor = cursor;
            host_->SetBusyCursor(static_cast<UINT>(cursor));
        }
    }
    QvxCView::OnMouseMove(flags, point);
}

// Ends the drag with or without a drop. The flag is cleared first, so a second call during EndDrag
// returns at once, and the members are copied because the drop can change the view.
void ViewPort::FinishNodeDrag(bool drop) {
    if (!dragging) return;
    dragging = false;
    Model* model = model_;
    ContentNode* node = dragged;
    bool move = dragMove;
    if (host_) host_->RestoreCursor();
    // Only a successful move of a node that is not a definition detaches the original; each other
    // outcome goes to RecordStep.
    int dropped = host_ ? host_->EndDrag(drop, model, false) : 0;
    // The view may have lost the node's display meanwhile; the model node stays until detached.
    if (dropped && move && node && !node->IsDefinition())
        model->DetachSubtree(node);
    else
        model->RecordStep();
    delete dragItem; // the proxies only: the model's nodes stay
    dragItem = nullptr;
    dragged = nullptr;
    dragShownCursor = 0;
}
