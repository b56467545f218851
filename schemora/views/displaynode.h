// The display tree of a tree view: one display node per shown model node, deciding which
// references are expanded, which siblings are elided behind a marker, and where each box lies.
#pragma once

#include "treenode.h"

#include "win32/win32.h"

#include <set>
#include <string>

class ViewPort;
class TreeWindow;

// Layout metrics of a tree view in diagram units (TreeWindow::MeasureLabels).
struct TreeMetrics {
    int labelWidths[9] = {};
    int boxHeight = 1;
    int printBoxHeight = 1;
    int connectorSize = 1;
    int horizontalSpacing = 0;
    int verticalSpacing = 0;
};
// The tree label string of a node type: types 11 to 18 as 1 to 8, every other type 0.
int LabelIndex(int type);
constexpr unsigned kStrTreeLabelFirst = 4540;
constexpr unsigned kStrAttributesSuffix = 5278;

// Position codes of DisplayNode::HitTest.
enum HitCode : int {
    kHitOutside = -1,
    kHitInside = 0,
    kHitAbove = 1,
    kHitBelow = 2,
    kHitRight = 4,
    kHitLeft = 8,
};

// Logical directions relative to a display node. The four that name a side are the link modes
// of TreeNode::Link, handed to the model as they stand, so the numbers are the link modes'.
enum LogicalDirection : int32_t {
    kDirOnBox = 0,
    kDirParent = kLinkAbove,
    kDirInto = kLinkAppendChild,
    kDirPrevious = kLinkBefore,
    kDirNext = kLinkAfter,
    kDirNone = 9, // no direction: off the box's sides
};

class DisplayNode : public ProxyNode {
  public:
    DisplayNode(NodeType type, int orientation);

    DisplayNode* First() const { return static_cast<DisplayNode*>(FirstChild()); }
    DisplayNode* After() const { return static_cast<DisplayNode*>(Next()); }
    DisplayNode* Up() const { return static_cast<DisplayNode*>(Parent()); }
    DisplayNode* Root();
    int Orientation() const { return orientation_; }

    // The definition a reference or definition node stands for; null for other nodes.
    DefNode* ShownDefinition() const;
    bool Expand(ViewPort* view);
    // Deletes the display children; false when there were none.
    bool Collapse(ViewPort* view, bool inner = false);
    bool ExpandContent(int orientation);
    // Expands the references below the node, each definition once; `seen` is for the inner calls.
    bool ExpandAllLevels(ViewPort* view, std::set<const DefNode*>* seen = nullptr);
    // Returns the node to select next, or null when the node was elided already.
    DisplayNode* Elide();
    bool Unelide();
    // The first reference to `definition` with display children in `start`'s subtree, post-order.
    static DisplayNode* FindExpandedReference(DisplayNode* start, const DefNode* definition);
    // The display root, or null when a node on the way up already shows the same definition.
    DisplayNode* RootUnlessRecursive();
    bool IsRepeatedReference();
    int HitTest(POINT point) const;
    bool InSubtree(POINT point) const;
    // Whether the point is on the box, grown by the spacing around it when `grow` is set.
    bool NearBox(POINT point, ViewPort* view, bool grow) const;
    bool Contains(const DisplayNode* node) const;
    std::string GetLabel() const;
    // Height and width of the node's box.
    void MeasureBox(ViewPort* view, bool forPrinting, int* height, int* width);
    // Lays the subtree out with its corner at depth `depth` and breadth `breadth`; false when
    // the coordinates would reach the 16-bit limit.
    bool Layout(int depth, int breadth, ViewPort* view);
    void PlaceBox(ViewPort* view);
    // Hides everything off the path from the root to this node behind markers; false without
    // a parent.
    bool CollapseToPath();
    // The node for a keyboard move into, to the previous or to the next column or row from
    // `reference`, nearest to the depth position; `best` carries the search.
    DisplayNode* FindNeighbour(LogicalDirection direction, DisplayNode* reference, int position,
                               bool firstCall);
    // The node a navigation key moves to from this one (the selection) within its display root.
    DisplayNode* Navigate(ViewPort* view, DisplayNode* root, UINT key);
    // Expands every unexpanded definition node and parameter-entity reference of the subtree.
    bool ExpandUnexpanded(ViewPort* view);
    // Walks down along model nodes, expanding references on the way; the node at the end or null.
    DisplayNode* ExpandPath(ViewPort* view, ContentNode* const* path, int count);
    // Draws the node in a mode: 0 selected, 1 unselected, 2 as it is.
    void Draw(TreeWindow* view, int mode);
    // The box's size along each axis, as the last layout measured it.
    int DepthSize() const { return depthSize_; }
    int BreadthSize() const { return breadthSize_; }
    int DepthStart(const RECT& r) const { return orientation_ ? r.top : r.left; }
    int DepthEnd(const RECT& r) const { return orientation_ ? r.bottom : r.right; }
    int BreadthStart(const RECT& r) const { return orientation_ ? r.left : r.top; }
    int BreadthEnd(const RECT& r) const { return orientation_ ? r.right : r.bottom; }
    DisplayNode* LastVisible() const;

    int ownBox = 1;
    int elided = 0;
    int hidden = 0;
    int labelDirect[2] = {-1, -1}; // height, width
    int labelUpdate[2] = {-1, -1};
    // The label is measured again at its next layout, on the screen and in the update pass.
    void ForgetLabelSize() { labelDirect[0] = labelDirect[1] = labelUpdate[0] = labelUpdate[1] = -1; }
    RECT box{};
    RECT subtree{};

  private:
    void DeleteChildren();
    void SetRect(RECT& r, int depth0, int breadth0, int depth1, int breadth1) const;
    bool LayoutChildren(int depth, int breadth, int ownEnd, ViewPort* view, int* position, int* farEdge);
    int depthSize_ = 0, breadthSize_ = 0;
    int orientation_; // 1 vertical, 0 horizontal
};

class VerticalDisplayNode : public DisplayNode {
  public:
    explicit VerticalDisplayNode(NodeType type) : DisplayNode(type, 1) {}
};

class HorizontalDisplayNode : public DisplayNode {
  public:
    explicit HorizontalDisplayNode(NodeType type) : DisplayNode(type, 0) {}
};

// Set while a view lays its trees out: repeated references are then told by the definitions'
// expanded-here marks.
extern int g_layoutPass;

// Registers the display-node constructors with the model (once).
void RegisterDisplayNodes();
// A display node of the orientation's class for a model node, linked to it.
DisplayNode* MakeDisplayNode(ContentNode* shown, int orientation);
