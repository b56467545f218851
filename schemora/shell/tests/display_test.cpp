// The display tree: expansion into definitions (never recursive, once per tree), elision
// markers and hit tests.
#include "shell_fixture.h"

#include "displaynode.h"

#include <memory>

namespace shell_test {
namespace {

// Builds small content models by name and checks what the display nodes over them show, select and
// measure. The usual path is Define for the definitions, MakeDisplayNode for a contracted root,
// Expand to create the nodes below it, and Refs to reach the references past the group node.
// Expansion, elision and selection work on the view the fixture shares, so the order of calls
// within a test matters. The layout tests add fixed metrics and label sizes, which have to be set
// between Expand and Layout.
class DisplayTest : public ModelWindowTest {
  protected:
    // Gives the element `name` a sequence of references to `refs`.
    DefNode* Define(const char* name, std::initializer_list<const char*> refs) {
        // The definition is fetched by name and one more sequence is appended to it, so a test
        // calls this once per name; a second call for the same name would leave two sequences
        // under one definition.
        DefNode* def = model->GetElementDef(AppString(name));
        ContentNode* sequence = model->NewGroupNode(kTypeSequence);
        for (const char* r : refs)
            sequence->AppendChild(model->NewElementRef(AppString(r)));
        def->AppendChild(sequence);
        return def;
    }
    // The references below a display node's sequence.
    static std::vector<DisplayNode*> Refs(DisplayNode* node) {
        // The node must already be expanded: its first child is taken to be the group and is
        // followed without a null check.
        std::vector<DisplayNode*> refs;
        for (DisplayNode* r = node->First()->First(); r; r = r->After())
            refs.push_back(r);
        return refs;
    }
};

TEST_F(DisplayTest, ARecursiveReferenceIsRefusedAndMarkedRepeated) {
    DefNode* a = Define("a", {"b", "a"});
    Define("b", {"c"});
    std::unique_ptr<DisplayNode> root(MakeDisplayNode(a, 1));
    ASSERT_TRUE(root->Expand(view));
    EXPECT_FALSE(root->Expand(view)); // already expanded
    std::vector<DisplayNode*> refs = Refs(root.get());
    // An assertion that stops the test, because the lines below index into the vector.
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0]->Type(), kTypeElementRef);
    EXPECT_FALSE(refs[0]->IsRepeatedReference());
    EXPECT_TRUE(refs[1]->IsRepeatedReference());
    EXPECT_EQ(refs[1]->RootUnlessRecursive(), nullptr);
    EXPECT_FALSE(refs[1]->Expand(view));
    EXPECT_EQ(refs[1]->FirstChild(), nullptr);

    // Deeper down: b's content refers to a again, and that stays contracted too.
    Define("c", {"a"});
    // c gets its content only after the root was expanded. That is early enough, since c's
    // definition is not needed until c itself is expanded two lines on.
    ASSERT_TRUE(refs[0]->Expand(view));
    DisplayNode* c = Refs(refs[0])[0];
    ASSERT_TRUE(c->Expand(view));
    // The path is now a, b, c, a. The refusal therefore has to look at all the ancestors, not just
    // at the parent, which is c.
    DisplayNode* innerA = Refs(c)[0];
    EXPECT_FALSE(innerA->Expand(view));
    EXPECT_TRUE(innerA->IsRepeatedReference());

    // A definition without content expands into nothing.
    std::unique_ptr<DisplayNode> empty(MakeDisplayNode(model->GetElementDef(AppString("none")), 0));
    EXPECT_FALSE(empty->Expand(view));
}

TEST_F(DisplayTest, ASecondExpansionCollapsesTheFirstAndMovesTheSelectionOut) {
    DefNode* top = Define("top", {"x", "y"});
    Define("y", {"x"});
    Define("x", {"z"});
    std::unique_ptr<DisplayNode> root(MakeDisplayNode(top, 0));
    ASSERT_TRUE(root->Expand(view));
    std::vector<DisplayNode*> refs = Refs(root.get());
    DisplayNode* firstX = refs[0];
    ASSERT_TRUE(firstX->Expand(view));
    // Selects the z below the first x, a node that disappears when the second x is expanded.
    view->SelectNode(Refs(firstX)[0]);
    ASSERT_TRUE(refs[1]->Expand(view));
    DisplayNode* secondX = Refs(refs[1])[0];
    EXPECT_TRUE(secondX->IsRepeatedReference()); // x is shown expanded elsewhere
    // Unlike a recursive reference, a repeated one may be expanded: x is not an ancestor here,
    // only shown elsewhere. The expansion moves over, so the two nodes swap their repeated state.
    ASSERT_TRUE(secondX->Expand(view));
    EXPECT_EQ(firstX->FirstChild(), nullptr);
    EXPECT_NE(secondX->FirstChild(), nullptr);
    EXPECT_TRUE(firstX->IsRepeatedReference());
    EXPECT_FALSE(secondX->IsRepeatedReference());
    EXPECT_EQ(view->selected, view->roots.Head()); // out of the collapsed expansion to the first root

    view->SelectNode(secondX);
    EXPECT_TRUE(secondX->Collapse(view));
    EXPECT_EQ(view->selected, secondX); // the node itself stays selected
    EXPECT_FALSE(secondX->Collapse(view));
    // Leaves the view without a pointer into this tree before root is destroyed at the end of the
    // test.
    view->SelectNode(nullptr);
}

TEST_F(DisplayTest, ExpandingAllLevelsShowsEachDefinitionOnceAndSkipsRecursion) {
    DefNode* a = Define("a", {"b", "c", "a"});
    Define("b", {"c"});
    Define("c", {"d"});
    std::unique_ptr<DisplayNode> root(MakeDisplayNode(a, 1));
    // The walk goes depth first: b, then the c inside b, then that c's d, and only then the second
    // reference of a. That is why the deeper c gets the expansion and the shallower one stays
    // contracted.
    ASSERT_TRUE(root->ExpandAllLevels(view));
    std::vector<DisplayNode*> refs = Refs(root.get());
    ASSERT_EQ(refs.size(), 3u);
    ASSERT_NE(refs[0]->FirstChild(), nullptr);          // b
    EXPECT_NE(Refs(refs[0])[0]->FirstChild(), nullptr); // c inside b, met first
    EXPECT_EQ(refs[1]->FirstChild(), nullptr);          // c again: shown once
    EXPECT_TRUE(refs[1]->IsRepeatedReference());
    EXPECT_EQ(refs[2]->FirstChild(), nullptr); // a inside a
    EXPECT_FALSE(root->ExpandAllLevels(view)); // only from a node without children
}

TEST_F(DisplayTest, AdjacentElidedSiblingsShareOneMarker) {
    // Five references, of which the middle three are elided, leave a visible sibling on either
    // side of the run.
    DefNode* top = Define("top", {"r0", "r1", "r2", "r3", "r4"});
    for (bool backwards : {false, true}) {
        SCOPED_TRACE(backwards);
        std::unique_ptr<DisplayNode> root(MakeDisplayNode(top, 1));
        ASSERT_TRUE(root->Expand(view));
        std::vector<DisplayNode*> r = Refs(root.get());
        // The selection goes to the sibling before the marker that remains.
        if (backwards) {
            // Going backwards the marker moves: r[3] carries it first, then r[2] with r[3] hidden,
            // then r[1] with both hidden. Each call selects the sibling just before the new
            // marker.
            EXPECT_EQ(r[3]->Elide(), r[2]);
            EXPECT_EQ(r[2]->Elide(), r[1]);
            EXPECT_EQ(r[1]->Elide(), r[0]);
        } else {
            for (int i : {1, 2, 3})
                EXPECT_EQ(r[i]->Elide(), r[0]) << i;
        }
        EXPECT_EQ(r[1]->elided, 1);
        EXPECT_EQ(r[2]->elided + r[3]->elided, 0);
        EXPECT_EQ(r[2]->hidden + r[3]->hidden, 2);
        EXPECT_EQ(r[1]->Elide(), nullptr);
        // Undoing the marker brings back the whole run, the hidden siblings included.
        EXPECT_TRUE(r[1]->Unelide());
        for (DisplayNode* n : r)
            EXPECT_EQ(n->elided + n->hidden, 0);
        EXPECT_FALSE(r[1]->Unelide());
    }
    // The first child elided: the next visible sibling is selected; an only child gives its parent.
    std::unique_ptr<DisplayNode> root(MakeDisplayNode(top, 1));
    ASSERT_TRUE(root->Expand(view));
    std::vector<DisplayNode*> r = Refs(root.get());
    EXPECT_EQ(r[0]->Elide(), r[1]);
    EXPECT_EQ(root->First()->Elide(), root.get());
}

TEST_F(DisplayTest, HitTestGivesTheSideOfTheBoxAndCornersAreOutside) {
    VerticalDisplayNode node(kTypeElementRef);
    node.box = {10, 10, 20, 20};
    node.subtree = {0, 0, 30, 30};
    // The box spans 10 to 20 both ways inside a subtree of 0 to 30. A point level with the box on
    // one axis gets a side, so {15, 5} is above; {5, 5} is level on neither axis and is outside
    // although the subtree contains it. {31, 15} is level with the box but beyond the subtree.
    struct Case {
        POINT p;
        int code;
    } cases[] = {{{15, 15}, kHitInside}, {{10, 20}, kHitInside},  {{15, 5}, kHitAbove},
                 {{15, 25}, kHitBelow},  {{25, 15}, kHitRight},   {{0, 15}, kHitLeft},
                 {{5, 5}, kHitOutside},  {{25, 25}, kHitOutside}, {{31, 15}, kHitOutside},
                 {{15, -1}, kHitOutside}};
    for (const Case& c : cases)
        EXPECT_EQ(node.HitTest(c.p), c.code) << c.p.x << "," << c.p.y;

    view->metrics.horizontalSpacing = 3;
    view->metrics.verticalSpacing = 2;
    // Two units left of the box is within the spacing of 3, yet is refused when the last argument
    // is false. With true the margin counts and its edge belongs to it: 10 - 3 = 7 is near and 6
    // is not; below, 20 + 2 = 22 is near and 23 is not.
    EXPECT_FALSE(node.NearBox({8, 15}, view, false));
    EXPECT_TRUE(node.NearBox({7, 12}, view, true));
    EXPECT_FALSE(node.NearBox({6, 12}, view, true));
    EXPECT_TRUE(node.NearBox({15, 22}, view, true));
    EXPECT_FALSE(node.NearBox({15, 23}, view, true));
}

TEST_F(DisplayTest, PositionCodesMapToLogicalDirectionsByOrientation) {
    // Only the single codes 0, 1, 2, 4 and 8 have a direction; the combination 3 and the negative
    // value both give 9. Code 8, for example, is 3 in the vertical orientation and 1 in the
    // horizontal one.
    const int codes[] = {0, 1, 2, 4, 8, 3, -1};
    const int vertical[] = {0, 1, 2, 4, 3, 9, 9};
    const int horizontal[] = {0, 3, 4, 2, 1, 9, 9};
    for (int i = 0; i < 7; ++i) {
        view->orientation = 1;
        EXPECT_EQ(view->MapDirection(codes[i]), vertical[i]) << codes[i];
        view->orientation = 0;
        EXPECT_EQ(view->MapDirection(codes[i]), horizontal[i]) << codes[i];
    }
}

} // namespace
} // namespace shell_test

namespace shell_test {
namespace {

// Boxes laid out from fixed label sizes (the measuring caches filled in), so that the tables hold
// whatever the fonts are.
class LayoutTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        view->metrics = TreeMetrics{};
        view->metrics.boxHeight = 10;
        view->metrics.connectorSize = 10;
        view->metrics.horizontalSpacing = 4;
        view->metrics.verticalSpacing = 4;
    }
    // Height comes first, as in the cache, though the tables below speak of widths.
    static void Size(DisplayNode* node, int height, int width) {
        node->labelDirect[0] = height;
        node->labelDirect[1] = width;
    }
    static std::string Box(const RECT& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }
};

TEST_F(LayoutTest, SmallTreesInBothOrientations) {
    DefNode* p = Define("p", {"a", "b"});
    // First row: each child takes 20 plus a spacing of 4, half on each side, so the pair is 48
    // wide and the root starts at (48 - 30) / 2 = 9. In the second the root needs 84, which shifts
    // the children by (84 - 48) / 2 = 18.
    struct Case {
        int orientation;
        int rootWidth;
        const char *root, *rootSubtree, *sequence, *a, *b;
    } cases[] = {
        {1, 30, "9,0,39,10", "0,0,48,38", "12,14,36,24", "2,24,22,34", "26,24,46,34"},
        // A parent wider than its children gets them centred below it.
        {1, 80, "2,0,82,10", "0,0,84,38", "30,14,54,24", "20,24,40,34", "44,24,64,34"},
        {0, 30, "0,9,30,19", "0,0,68,28", "34,7,44,21", "44,2,64,12", "44,16,64,26"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation * 1000 + c.rootWidth);
        std::unique_ptr<DisplayNode> root(MakeDisplayNode(p, c.orientation));
        ASSERT_TRUE(root->Expand(view));
        // The references exist only after Expand, and Layout reads the sizes, so they are filled
        // in between the two.
        Size(root.get(), 10, c.rootWidth);
        std::vector<DisplayNode*> refs = Refs(root.get());
        Size(refs[0], 10, 20);
        Size(refs[1], 10, 20);
        ASSERT_TRUE(root->Layout(0, 0, view));
        EXPECT_EQ(Box(root->box), c.root);
        EXPECT_EQ(Box(root->subtree), c.rootSubtree);
        EXPECT_EQ(Box(root->First()->box), c.sequence); // the bar from middle to middle
        EXPECT_EQ(Box(refs[0]->box), c.a);
        EXPECT_EQ(Box(refs[1]->box), c.b);
    }
}

TEST_F(LayoutTest, AnOccurrenceOverOneReferenceSharesItsBoxAndAnUnorderedBarSpansItsChildren) {
    DefNode* q = model->GetElementDef(AppString("q"));
    ContentNode* plus = model->NewGroupNode(kTypeOneOrMore);
    plus->AppendChild(model->NewElementRef(AppString("a")));
    q->AppendChild(plus);
    std::unique_ptr<DisplayNode> root(MakeDisplayNode(q, 1));
    ASSERT_TRUE(root->Expand(view));
    Size(root.get(), 10, 20);
    DisplayNode* occurrence = root->First();
    Size(occurrence, 10, 30);
    Size(occurrence->First(), 10, 30);
    ASSERT_TRUE(root->Layout(0, 0, view));
    EXPECT_EQ(occurrence->First()->ownBox, 0);
    EXPECT_EQ(Box(occurrence->box), Box(occurrence->First()->box));
    EXPECT_EQ(Box(occurrence->box), "2,14,32,24");

    DefNode* all = model->GetElementDef(AppString("all"));
    ContentNode* group = model->NewGroupNode(kTypeAll);
    group->AppendChild(model->NewElementRef(AppString("a")));
    group->AppendChild(model->NewElementRef(AppString("b")));
    all->AppendChild(group);
    std::unique_ptr<DisplayNode> tree(MakeDisplayNode(all, 1));
    ASSERT_TRUE(tree->Expand(view));
    Size(tree.get(), 10, 30);
    for (DisplayNode* r : Refs(tree.get()))
        Size(r, 10, 20);
    ASSERT_TRUE(tree->Layout(0, 0, view));
    // The bar runs from the outer edge of a to that of b, 2 to 46; a sequence over the same
    // children would run from 12 to 36.
    EXPECT_EQ(Box(tree->First()->box), "2,14,46,24");
}

TEST_F(LayoutTest, CoordinatesNearTheSixteenBitLimitFail) {
    DefNode* p = Define("p", {"a"});
    std::unique_ptr<DisplayNode> root(MakeDisplayNode(p, 1));
    ASSERT_TRUE(root->Expand(view));
    Size(root.get(), 10, 20);
    Size(Refs(root.get())[0], 10, 20);
    // This tree is at most 38 units in either direction, so starting at 32700 it would end by
    // 32738. That is still below 32767 and is refused all the same: the limit keeps some distance
    // from the largest 16-bit value.
    EXPECT_TRUE(root->Layout(32000, 0, view));
    EXPECT_FALSE(root->Layout(32700, 0, view));
    EXPECT_FALSE(root->Layout(0, 32700, view));
}

} // namespace
} // namespace shell_test
