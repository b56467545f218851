// The display tree: expansion of references into their definitions' content (once per tree and
// never into an ancestor showing the same definition), elision markers, and hit tests.
#include "displaynode.h"

#include "programtext.h"
#include "treeview.h"

#include <new>
#include <vector>

// A display tree mirrors model nodes: each display node points to the model node it shows without
// owning it, and owns its display children. Expand hangs a copy of a definition's content under a
// node and Collapse deletes it again, while elision only sets flags. Layout measures a node,
// places its children, then sets its box from theirs, working in depth (away from the root) and
// breadth (across siblings), which the orientation turns into x and y. Hit tests and the neighbour
// search read those rectangles, so they need a finished layout.
DisplayNode::DisplayNode(NodeType type, int orientation) : ProxyNode(type), orientation_(orientation) {}

void DisplayNode::DeleteChildren() {
    while (TreeNode* child = FirstChild()) {
        // Detaching first makes the next child the first one, which moves the loop on and leaves
        // no link to a deleted node.
        child->Detach();
        delete child;
    }
}

DisplayNode* DisplayNode::Root() {
    DisplayNode* node = this;
    while (node->Up())
        node = node->Up();
    return node;
}

DefNode* DisplayNode::ShownDefinition() const {
    // Null comes back for connectors, indicators and other nodes that stand for no definition, so
    // callers test the result.
    if (!target) return nullptr;
    if (IsReference()) return static_cast<RefNode*>(target)->Definition();
    if (IsDefinition() && target->IsDefinition()) return static_cast<DefNode*>(target);
    return nullptr;
}

DisplayNode* MakeDisplayNode(ContentNode* shown, int orientation) {
    // The cast gives both arms of the conditional a common pointer type. A failed allocation is
    // passed on as null, not thrown.
    DisplayNode* node = orientation == 1
                            ? static_cast<DisplayNode*>(new (std::nothrow) VerticalDisplayNode(shown->Type()))
                            : new (std::nothrow) HorizontalDisplayNode(shown->Type());
    if (node) node->target = shown;
    return node;
}

bool DisplayNode::ExpandContent(int orientation) {
    // Stopping at references keeps this finite even when definitions refer to each other: only the
    // groups written inside one definition are copied. Having nothing to copy counts as success,
    // so false means that memory ran out.
    if (IsReference() || FirstChild() || !target || Type() != target->Type() || !target->FirstChild())
        return true;
    for (ContentNode* child = target->FirstContent(); child; child = child->NextContent()) {
        DisplayNode* node = MakeDisplayNode(child, orientation);
        if (!node) {
            DeleteChildren();
            return false;
        }
        AppendChild(node);
        // Each level that fails removes its own children, so no half-built content remains.
        if (!node->ExpandContent(orientation)) {
            DeleteChildren();
            return false;
        }
    }
    return true;
}

DisplayNode* DisplayNode::RootUnlessRecursive() {
    DefNode* definition = ShownDefinition();
    // A node that is not a reference gets itself back, not the root, which is why Expand asks
    // Root() for those.
    if (!IsReference()) return this;
    DisplayNode* node = Up();
    DisplayNode* root = this;
    for (; node; node = node->Up()) {
        // If a contains b and b contains a, the inner reference to a meets the outer a on its way
        // up and gets null, which stops an endless expansion.
        if (node->ShownDefinition() == definition) return nullptr;
        root = node;
    }
    return root;
}

DisplayNode* DisplayNode::FindExpandedReference(DisplayNode* start, const DefNode* definition) {
    // Children are searched before the node itself, so the innermost match is returned first. A
    // reference without children is not expanded and does not match.
    for (DisplayNode* child = start->First(); child; child = child->After())
        if (DisplayNode* found = FindExpandedReference(child, definition)) return found;
    if (start->IsReference() && start->FirstChild() && start->ShownDefinition() == definition) return start;
    return nullptr;
}

bool DisplayNode::Expand(ViewPort* view) {
    // False covers every case where nothing was added: already expanded, no definition, a
    // recursive reference, an empty definition or no memory.
    if (FirstChild()) return false;
    DefNode* definition = ShownDefinition();
    if (!definition) return false;
    DisplayNode* root = IsReference() ? RootUnlessRecursive() : Root();
    if (!root) return false;
    if (!definition->FirstChild()) return false;
    for (ContentNode* child = definition->FirstContent(); child; child = child->NextContent()) {
        DisplayNode* node = MakeDisplayNode(child, orientation_);
        // The node is appended before its content is built, so DeleteChildren also frees the one
        // that failed.
        if (!node || (AppendChild(node), !node->ExpandContent(orientation_))) {
            DeleteChildren();
            return false;
        }
    }
    // One expansion of a definition per tree: an earlier one collapses.
    TreeNode* children = FirstChild();
    // The new children are unhooked for the search, so that this node looks unexpanded and does
    // not find and collapse itself. They stay alive in the local pointer until they are put back.
    SetUnownedChild(nullptr);
    // The search restarts from the root after each collapse, because nodes have been deleted. For
    // a reference, no ancestor can be hit: RootUnlessRecursive has ruled out one with the same
    // definition.
    while (DisplayNode* earlier = FindExpandedReference(root, definition))
        earlier->Collapse(view);
    SetUnownedChild(children);
    return true;
}

bool DisplayNode::ExpandAllLevels(ViewPort* view, std::set<const DefNode*>* seen) {
    bool shows = IsReference() || IsDefinition();
    std::set<const DefNode*> expanded;
    // Only the outermost call has no set. It refuses a node that is already open or has no
    // definition to show, then shares its set with the whole descent.
    if (!seen) {
        if (!shows || FirstChild()) return false;
        seen = &expanded;
    }
    if (shows && !FirstChild() && RootUnlessRecursive()) {
        DefNode* definition = ShownDefinition();
        // The set lets each definition be opened once. For the content b, c, b the first b opens
        // and the second stays closed; otherwise opening the second would collapse the first
        // again.
        if (definition && definition->FirstChild() && seen->insert(definition).second && !Expand(view))
            return false;
    }
    // Children added just above are walked as well, which carries the expansion down level by
    // level. Exceptions are left as they are.
    for (DisplayNode* child = First(); child; child = child->After())
        if (child->Kind() != kKindException && !child->ExpandAllLevels(view, seen)) return false;
    return true;
}

bool DisplayNode::Collapse(ViewPort* view, bool inner) {
    if (!FirstChild()) return false;
    // A selection inside the part to be deleted is dropped first, or the view would keep a pointer
    // to a freed node. The outermost call checks all depths, so inner calls skip this; a selection
    // on the node itself stays.
    if (!inner && view && view->selected && view->selected != this && Contains(view->selected))
        view->SelectNode(nullptr);
    while (DisplayNode* child = First()) {
        child->Collapse(view, true);
        child->Detach();
        delete child;
    }
    return true;
}

DisplayNode* DisplayNode::Elide() {
    if (elided) return nullptr;
    elided = 1;
    DisplayNode* marker = this;
    // Neighbouring elided siblings form one run, in which the first carries the marker and the
    // rest are hidden. If b is elided and then a before it, a takes over the marker and b becomes
    // hidden.
    if (DisplayNode* next = After(); next && next->elided) {
        next->elided = 0;
        next->hidden = 1;
    }
    DisplayNode* previous = static_cast<DisplayNode*>(PrevSibling());
    // Hidden siblings belong to a run, so its marker is found by stepping back over them. Eliding
    // c after b leaves b as the marker and hides c.
    while (previous && previous->hidden)
        previous = static_cast<DisplayNode*>(previous->PrevSibling());
    if (previous && previous->elided) {
        elided = 0;
        hidden = 1;
        marker = previous;
    }
    // The result is a node still in view to move to: the sibling before the marker, else the next
    // one not hidden, else the parent, else the marker itself.
    if (DisplayNode* before = static_cast<DisplayNode*>(marker->PrevSibling())) return before;
    for (DisplayNode* next = marker->After(); next; next = next->After())
        if (!next->hidden) return next;
    if (marker->Up()) return marker->Up();
    return marker;
}

bool DisplayNode::Unelide() {
    if (!elided) return false;
    elided = 0;
    // The whole run opens at once; which of its members were elided separately is not remembered.
    for (DisplayNode* next = After(); next && next->hidden; next = next->After())
        next->hidden = 0;
    return true;
}

// While this is nonzero, IsRepeatedReference trusts the definition's expandedHere flag and does
// not search the tree for each reference.
int g_layoutPass = 0;

bool DisplayNode::IsRepeatedReference() {
    if (!IsReference()) return false;
    DefNode* definition = ShownDefinition();
    if (!definition) return false;
    DisplayNode* root = Root();
    // The root already shows this definition, so each reference to it in the tree is a repeat.
    if (root->target == definition) return true;
    if (g_layoutPass) return definition->expandedHere && !FirstChild();
    DisplayNode* found = FindExpandedReference(root, definition);
    // The expanded reference itself is not a repeat, and if none is expanded, no reference is.
    return found && found != this;
}

bool DisplayNode::InSubtree(POINT p) const {
    // Edges count as inside. Layout starts a sibling where the previous one ends, so a point on
    // that line lies in both subtrees.
    return p.x >= subtree.left && p.x <= subtree.right && p.y >= subtree.top && p.y <= subtree.bottom;
}

bool DisplayNode::NearBox(POINT p, ViewPort* view, bool grow) const {
    int dx = grow ? view->metrics.horizontalSpacing : 0;
    int dy = grow ? view->metrics.verticalSpacing : 0;
    return p.x >= box.left - dx && p.x <= box.right + dx && p.y >= box.top - dy && p.y <= box.bottom + dy;
}

int DisplayNode::HitTest(POINT p) const {
    if (!InSubtree(p)) return kHitOutside;
    // Each side sets its own bit. A point both left of and above the box combines two of them,
    // matches none of the single directions and is reported as outside.
    int code = 0;
    if (p.x < box.left) code |= kHitLeft;
    if (p.x > box.right) code |= kHitRight;
    if (p.y > box.bottom) code |= kHitBelow;
    if (p.y < box.top) code |= kHitAbove;
    switch (code) {
    case kHitInside:
    case kHitAbove:
    case kHitBelow:
    case kHitRight:
    case kHitLeft:
        return code;
    default:
        return kHitOutside; // a corner
    }
}

bool DisplayNode::Contains(const DisplayNode* node) const {
    // A node contains itself, and null is contained in nothing.
    for (; node; node = node->Up())
        if (node == this) return true;
    return false;
}

namespace {

ProxyNode* MakeVertical(NodeType type) {
    return new (std::nothrow) VerticalDisplayNode(type);
}
ProxyNode* MakeHorizontal(NodeType type) {
    return new (std::nothrow) HorizontalDisplayNode(type);
}
int ExpandService(ProxyNode* node, ModelView* view) {
    // A view that is not a ViewPort becomes null here. Expand and Collapse accept that and leave
    // the selection alone.
    return static_cast<DisplayNode*>(node)->Expand(dynamic_cast<ViewPort*>(view)) ? 1 : 0;
}
void CollapseService(ProxyNode* node, ModelView* view, int inner) {
    static_cast<DisplayNode*>(node)->Collapse(dynamic_cast<ViewPort*>(view), inner != 0);
}

const DisplayNodeServices kServices{MakeVertical, MakeHorizontal, ExpandService, CollapseService};

} // namespace

void RegisterDisplayNodes() {
    // Each tree window calls this, but only the first call installs the table.
    if (!GetDisplayNodeServices()) SetDisplayNodeServices(&kServices);
}

// --- labels, boxes and layout ---------------------------------------------------------------------

int LabelIndex(int type) {
    // Types 11 to 18 map to labels 1 to 8, and everything else shares label 0.
    return type >= 11 && type <= 18 ? type - 10 : 0;
}

std::string DisplayNode::GetLabel() const {
    // This comes before the name, since a marker stands for a run of nodes and not just for this
    // one.
    if (elided) return LoadProgramString(kStrTreeLabelFirst + 8);
    DefNode* definition = ShownDefinition();
    if (!definition) return LoadProgramString(kStrTreeLabelFirst + LabelIndex(Type()));
    std::string label = ToText(definition->name);
    if (definition->attList && definition->attList->FirstAttribute())
        label += LoadProgramString(kStrAttributesSuffix);
    return label;
}

void DisplayNode::MeasureBox(ViewPort* view, bool forPrinting, int* height, int* width) {
    const TreeMetrics& m = view->metrics;
    // A square of the box height is the default; the cases below change only what differs.
    int h = m.boxHeight, w = m.boxHeight;
    DisplayNode* labelled = nullptr;
    bool occurrence = false;
    switch (static_cast<int>(Type())) {
    case kTypeGeneric:
    case kTypeSequence:
    case kTypeSelection:
    case kTypeAll:
        h = w = m.connectorSize;
        break;
    case kTypeElementRef:
    case kTypeElementDef:
    case kTypeParamDef:
    case kTypeParamRef:
        labelled = this;
        // An indicator and the reference under it are drawn as one box, so either of them must
        // measure the same label with the same extra room.
        occurrence = Up() && Up()->Kind() == kKindOccurrence;
        break;
    case kTypeOneOrMore:
    case kTypeZeroOrMore:
    case kTypeZeroOrOne:
        if (First() && (First()->IsReference() || First()->IsDefinition())) {
            labelled = First();
            occurrence = true;
        }
        break;
    case 10:
    case 18:
        w = m.labelWidths[LabelIndex(Type())];
        break;
    default: // declared content, PCDATA, exceptions: squares
        break;
    }
    if (elided) {
        h = m.boxHeight;
        w = m.labelWidths[8];
        // A marker has a fixed width, so the label caches are neither read nor overwritten.
        labelled = nullptr;
    }
    if (labelled) {
        // The two caches hold different units: a width measured outside an update pass is
        // converted to logical units below, one measured inside is not. A negative height marks an
        // empty cache, and printing uses neither.
        int* cache = view->updatePass ? labelUpdate : labelDirect;
        if (!forPrinting && cache[0] >= 0) {
            h = cache[0];
            w = cache[1];
        } else {
            h = forPrinting ? m.printBoxHeight : m.boxHeight;
            view->BeginDraw(nullptr, false);
            std::string label = labelled->GetLabel();
            w = view->DrawContext()->GetTextExtent(label.c_str(), static_cast<int>(label.size())).cx +
                view->textHeight / 2;
            if (labelled->Kind() == kKindParamEntity) w += view->textHeight * 3 / 4;
            view->EndDraw(false);
            if (!view->updatePass && !forPrinting) {
                // The conversion takes a height as well, which is not needed here.
                int ignored = 0;
                view->DeviceToLogicalSize(ignored, w);
            }
            if (occurrence) w += h;
            if (!forPrinting) {
                cache[0] = h;
                cache[1] = w;
            }
        }
        // This is added after the cache, because expanding another reference can change it while
        // the label stays the same. With a box height of 24, a text height of 16 and a label 40
        // wide, the width is 40 + 8 = 48, 72 with an indicator and 84 for a repeat.
        if (labelled->IsRepeatedReference() || labelled->target == view->GetModel()->Root()) w += h / 2;
    }
    *height = h > 1 ? h : 1;
    *width = w > 1 ? w : 1;
}

DisplayNode* DisplayNode::LastVisible() const {
    DisplayNode* last = nullptr;
    // The result is null when there are no children or all are hidden; layout then treats the node
    // as a leaf.
    for (DisplayNode* c = First(); c; c = c->After())
        if (!c->hidden) last = c;
    return last;
}

void DisplayNode::SetRect(RECT& r, int depth0, int breadth0, int depth1, int breadth1) const {
    // Depth runs down the page in a vertical tree and to the right in a horizontal one.
    if (orientation_)
        r = {breadth0, depth0, breadth1, depth1};
    else
        r = {depth0, breadth0, depth1, breadth1};
}

bool DisplayNode::LayoutChildren(int depth, int breadth, int ownEnd, ViewPort* view, int* position,
                                 int* farEdge) {
    *position = breadth;
    *farEdge = depth;
    for (DisplayNode* c = First(); c; c = c->After()) {
        if (c->hidden) continue;
        int start = *position;
        // An exception starts beyond its parent's own breadth, so it stands beside the parent's
        // box and not under it.
        if (c->Kind() == kKindException && start < ownEnd) start = ownEnd;
        if (!c->Layout(depth, start, view)) return false;
        *position = BreadthEnd(c->subtree);
        if (DepthEnd(c->subtree) > *farEdge) *farEdge = DepthEnd(c->subtree);
    }
    return true;
}

bool DisplayNode::Layout(int depth, int breadth, ViewPort* view) {
    const TreeMetrics& m = view->metrics;
    bool merged = Kind() == kKindOccurrence && !elided;
    DisplayNode* first = First();
    DisplayNode* last = LastVisible();
    int h = 0, w = 0;
    MeasureBox(view, false, &h, &w);
    depthSize_ = orientation_ ? h : w;
    breadthSize_ = orientation_ ? w : h;
    int depthSpacing = orientation_ ? m.verticalSpacing : m.horizontalSpacing;
    int breadthSpacing = orientation_ ? m.horizontalSpacing : m.verticalSpacing;

    // An indicator over anything but a connector shares that child's box, and both then lie at the
    // same depth.
    bool shares = merged && first && first->Kind() != kKindConnector;
    // The flag is set afresh on every pass, since the first child may have changed since the last
    // one.
    for (DisplayNode* c = first; c; c = c->After())
        c->ownBox = 1;
    if (shares) first->ownBox = 0;
    // When the box is shared, the child reserves the spacing itself, so it is not counted twice.
    int ownEnd = shares ? breadth + breadthSize_ : breadth + breadthSpacing + breadthSize_;

    int childDepth = depth + depthSize_ + depthSpacing;
    // Most nodes leave a gap before their children. Connectors, and indicators above one, leave
    // none, so that the lines join up.
    if (merged && first)
        childDepth = shares ? depth : depth + depthSize_;
    else if (Kind() == kKindConnector)
        childDepth = depth + depthSize_;

    // Coordinates are kept well below 32767, the largest signed 16-bit value. With a depth size of
    // 24 and a spacing of 6, the limit is 32767 + 6 - 240 = 32533; past it the whole layout fails,
    // as each level passes false up.
    if (childDepth >= 32767 + depthSpacing - 10 * depthSize_ ||
        (shares ? breadth : ownEnd) >= 32767 + breadthSpacing - 10 * breadthSize_)
        return false;

    bool visible = !elided && last;
    int end = ownEnd, farEdge = childDepth;
    if (visible) {
        int position = 0;
        if (!LayoutChildren(childDepth, breadth, ownEnd, view, &position, &farEdge)) return false;
        // With ordinary children first and an exception last, only the first child decides the
        // centring, because the exception stands to the side.
        bool tail = first->Kind() != kKindException && last->Kind() == kKindException;
        int firstEnd = BreadthEnd(first->subtree);
        // A difference of one unit is ignored. If a node starting at 0 reserves 100 and its
        // children end at 60, they are laid out again from 20 and end at 80.
        if (position + 1 < ownEnd || (tail && firstEnd + 1 < ownEnd)) {
            // Children narrower than the node: centred under it.
            int narrow = tail ? firstEnd : position;
            if (!LayoutChildren(childDepth, breadth + (ownEnd - narrow) / 2, ownEnd, view, &position,
                                &farEdge))
                return false;
        }
        end = position > ownEnd ? position : ownEnd;
    }
    SetRect(subtree, depth, breadth, farEdge, end);
    // This comes last, because the box is placed from the children's boxes.
    PlaceBox(view);
    return true;
}

void DisplayNode::PlaceBox(ViewPort* view) {
    int depth0 = DepthStart(subtree);
    int depth1 = depth0 + depthSize_;
    int s0 = BreadthStart(subtree), s1 = BreadthEnd(subtree);
    // The middle of the subtree is the starting point, and it stays for nodes without visible
    // children.
    int b0 = (s0 + s1) / 2 - breadthSize_ / 2;
    DisplayNode* first = First();
    DisplayNode* last = LastVisible();
    bool visible = !elided && last;
    auto around = [&](int from, int to) { b0 = (from + to) / 2 - breadthSize_ / 2; };
    if (!visible) {
        if (Kind() == kKindConnector && !elided) {
            SetRect(box, depth0, s0, depth1, s1);
            return;
        }
    } else if (Kind() == kKindConnector) {
        const RECT& fb = first->box;
        const RECT& lb = last->box;
        int end = DepthStart(fb) < DepthStart(lb) ? DepthStart(fb) : DepthStart(lb);
        // With several children the connector runs between the middles of the first and the last:
        // for boxes at 0 to 20 and 40 to 60 that is 10 to 50. A single child or an "all" group is
        // covered from edge to edge.
        if (Type() == kTypeAll || first == last)
            SetRect(box, depth0, BreadthStart(fb), end, BreadthEnd(lb));
        else
            SetRect(box, depth0, (BreadthStart(fb) + BreadthEnd(fb)) / 2, end,
                    (BreadthStart(lb) + BreadthEnd(lb)) / 2);
        return;
    } else if (Kind() == kKindOccurrence && !first->ownBox) {
        // The indicator takes over its child's box, so both report the same place.
        box = first->box;
        return;
    } else if (Kind() == kKindException) {
        around(BreadthStart(first->box), BreadthEnd(last->box));
    } else if (first->Kind() == kKindException) {
        // With nothing but an exception to show first, the box goes just before it. If the
        // exception starts at 80, with a spacing of 6 and a size of 24, the box starts at 80 - 3 -
        // 24 = 53.
        int horizontalOrVertical =
            orientation_ ? view->metrics.horizontalSpacing : view->metrics.verticalSpacing;
        b0 = BreadthStart(first->subtree) - horizontalOrVertical / 2 - breadthSize_;
    } else {
        // Only the first child counts here, so an exception after it does not pull the box aside.
        around(BreadthStart(first->box), BreadthEnd(first->box));
    }
    SetRect(box, depth0, b0, depth1, b0 + breadthSize_);
}

// --- paths, neighbours and expansion on demand ----------------------------------------------------

bool DisplayNode::CollapseToPath() {
    if (!Up()) return false;
    for (DisplayNode* node = this; node; node = node->Up()) {
        // At each level up to the root, the siblings on either side of the path fold into one
        // marker each, in the form Elide uses. For a, b, c, d, e with c on the path, a and d
        // become markers and b and e are hidden.
        if (DisplayNode* next = node->After()) {
            next->hidden = 0;
            next->elided = 1;
            for (DisplayNode* after = next->After(); after; after = after->After())
                after->hidden = 1;
        }
        DisplayNode* farthest = nullptr;
        for (auto* before = static_cast<DisplayNode*>(node->PrevSibling()); before;
             before = static_cast<DisplayNode*>(before->PrevSibling())) {
            before->hidden = 1;
            before->elided = 0;
            farthest = before;
        }
        // The last one reached is the first sibling, which has to carry the marker for the whole
        // run.
        if (farthest) {
            farthest->hidden = 0;
            farthest->elided = 1;
        }
    }
    return true;
}

namespace {
// The best match so far is shared by the recursive calls and reset by the first one, so only one
// search can run at a time.
int g_bestDistance = 0;
DisplayNode* g_bestNode = nullptr;
} // namespace

DisplayNode* DisplayNode::FindNeighbour(LogicalDirection direction, DisplayNode* reference, int position,
                                        bool firstCall) {
    if (firstCall) {
        g_bestDistance = INT32_MAX;
        g_bestNode = nullptr;
    }
    if (!reference) return nullptr;
    if (direction == kDirInto) {
        int middle = (BreadthStart(reference->box) + BreadthEnd(reference->box)) / 2;
        for (DisplayNode* c = reference->First(); c; c = c->After()) {
            if (c->hidden) continue;
            int d = std::abs((BreadthStart(c->box) + BreadthEnd(c->box)) / 2 - middle);
            // On a tie the earlier child wins.
            if (d < g_bestDistance) {
                g_bestDistance = d;
                g_bestNode = c;
            }
        }
        return g_bestNode;
    }
    if (direction != kDirPrevious && direction != kDirNext) return g_bestNode;
    for (DisplayNode* node = this; node; node = node->After()) {
        if (node->hidden || node == reference) continue;
        bool reaches = direction == kDirNext ? BreadthEnd(node->subtree) > BreadthEnd(reference->box)
                                             : BreadthStart(node->subtree) < BreadthStart(reference->box);
        // The subtree does not reach past the reference on the wanted side, so nothing inside it
        // can qualify and the whole branch is skipped.
        if (!reaches) continue;
        int gap = direction == kDirNext ? BreadthStart(node->box) - BreadthEnd(reference->box)
                                        : BreadthStart(reference->box) - BreadthEnd(node->box);
        // Halving makes a difference in depth weigh twice as much. A node 40 away at the same
        // depth scores 20 and beats one 10 away but 30 off in depth, which scores 35. Division
        // drops the fraction, so an overlap of one unit still passes as 0.
        gap /= 2;
        // A child drawn in its indicator's box is left out, so the indicator is chosen for both.
        if (gap >= 0 && node->ownBox) {
            int d = gap + std::abs(position - (DepthStart(node->box) + DepthEnd(node->box)) / 2);
            if (d < g_bestDistance) {
                g_bestDistance = d;
                g_bestNode = node;
            }
        }
        // Descendants are tried even if the node itself did not qualify. Their result arrives
        // through the shared variables, so the return value is not needed.
        if (!node->elided && node->First())
            node->First()->FindNeighbour(direction, reference, position, false);
        if (node == this && !Up() && firstCall) break; // a root: only its own tree
    }
    return g_bestNode;
}

bool DisplayNode::ExpandUnexpanded(ViewPort* view) {
    // Element references stay closed here; only definitions and parameter references are opened.
    if (!FirstChild() && (IsDefinition() || Type() == kTypeParamRef) && RootUnlessRecursive()) {
        DefNode* definition = ShownDefinition();
        if (definition && definition->FirstChild() && !Expand(view)) return false;
    }
    for (DisplayNode* c = First(); c; c = c->After())
        if (!c->ExpandUnexpanded(view)) return false;
    return true;
}

DisplayNode* DisplayNode::ExpandPath(ViewPort* view, ContentNode* const* path, int count) {
    DisplayNode* node = this;
    for (int i = 0; i < count && node; ++i) {
        // A path may begin with the node itself, which then needs no step.
        if (node->target == path[i]) continue;
        // The result is not checked: if nothing opens, the search below finds nothing and null is
        // returned. Opening may collapse the same definition elsewhere in the tree.
        if ((node->IsReference() || node->IsDefinition()) && !node->FirstChild()) node->Expand(view);
        // The next model node lies in this node's own content, under connectors and indicators
        // but not inside another reference's expansion.
        DisplayNode* found = nullptr;
        // The queue is worked from the front, so the match nearest to this node is found first.
        std::vector<DisplayNode*> pending;
        for (DisplayNode* c = node->First(); c; c = c->After())
            pending.push_back(c);
        while (!pending.empty() && !found) {
            DisplayNode* n = pending.front();
            pending.erase(pending.begin());
            if (n->target == path[i]) {
                found = n;
            } else if (!n->IsReference()) {
                for (DisplayNode* c = n->First(); c; c = c->After())
                    pending.push_back(c);
            }
        }
        // A missing step ends the loop with null, but what was opened on the way stays open.
        node = found;
    }
    return node;
}
