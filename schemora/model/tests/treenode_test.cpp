// Tree nodes: the link primitives and their refusals, splicing children in, bounded walks, deep
// copies, read-only marks, omitted-tag codes, proxies, pointer rings and definition lists.
#include "model_fixture.h"

namespace {

using Tree = ModelFixture;

// Checks the back-link invariants of a whole subtree.
void ExpectLinked(const TreeNode* node) {
    // The first child's back link leads to the parent, that of a later child to the sibling before
    // it. Nodes that do not own their children are not entered, because the back links of such
    // children lead to their real place in the tree.
    for (const TreeNode* c = node->FirstChild(); c && node->OwnsChildren(); c = c->Next()) {
        EXPECT_EQ(c->Parent(), node);
        if (c == node->FirstChild())
            EXPECT_EQ(c->Back(), node);
        else
            EXPECT_EQ(c->Back()->Next(), c);
        ExpectLinked(c);
    }
}

// Writes each node as its type number, its children in parentheses and a blank. The blank follows
// the last node as well, which is why the expected strings read like "4(6 ) 1 7 ".
std::string Chain(const TreeNode* first) {
    std::string s;
    for (const TreeNode* n = first; n; n = n->Next())
        s += std::to_string(n->Type()) + (n->FirstChild() ? "(" + Chain(n->FirstChild()) + ")" : "") + " ";
    return s;
}

TEST(TreeNode, LinkModesAndTheirRefusals) {
    TreeNode parent(kTypeSequence);
    auto* a = new TreeNode(kTypeSelection);
    auto* b = new TreeNode(kTypeAll);
    // The steps build 6, then 6 7, then 6 1 7, and last put a 4 above the 6, which takes over its
    // place among the siblings.
    EXPECT_EQ(parent.Link(a, kLinkAppendChild), 1);
    EXPECT_EQ(a->Link(b, kLinkAfter), 1);
    EXPECT_EQ(b->Link(new TreeNode(kTypeGeneric), kLinkBefore), 1);
    EXPECT_EQ(a->Link(new TreeNode(kTypeZeroOrOne), kLinkAbove), 1);
    EXPECT_EQ(Chain(parent.FirstChild()), "4(6 ) 1 7 ");
    ExpectLinked(&parent);

    // A node without back link has no place to insert before or after.
    TreeNode alone(kTypeGeneric);
    // These nodes live on the stack because a refused link leaves the node with the caller. Had
    // one been linked after all, the tree would later try to delete it.
    TreeNode other(kTypeGeneric);
    EXPECT_EQ(alone.InsertBefore(&other), 0);
    EXPECT_EQ(alone.InsertAfter(&other), 0);
    EXPECT_EQ(other.Back(), nullptr);
    EXPECT_EQ(alone.Next(), nullptr);
    // A new parent that already has children is refused.
    TreeNode populated(kTypeSequence);
    populated.AppendChild(new TreeNode(kTypePcdata));
    EXPECT_EQ(a->InsertAbove(&populated), 0);
    // 9 is not a link mode. Like the null node below, it has to be refused without touching the
    // tree, which the repeated chain confirms.
    EXPECT_EQ(a->Link(&other, 9), 0);
    EXPECT_EQ(a->Link(nullptr, kLinkAppendChild), 0);
    EXPECT_EQ(Chain(parent.FirstChild()), "4(6 ) 1 7 ");
}

TEST(TreeNode, ParentAndSiblings) {
    TreeNode parent(kTypeSequence);
    auto* first = new TreeNode(kTypePcdata);
    auto* second = new TreeNode(kTypeGeneric);
    parent.AppendChild(first);
    parent.AppendChild(second);
    EXPECT_EQ(second->Parent(), &parent) << "the back links lead through the first child";
    EXPECT_EQ(second->PrevSibling(), first);
    // The first child's back link is its parent, so PrevSibling has to tell the two meanings apart
    // and answer null here.
    EXPECT_EQ(first->PrevSibling(), nullptr);
    EXPECT_EQ(parent.LastChild(), second);
    EXPECT_EQ(TreeNode::KindOfType(kTypeExactlyOne), kKindOccurrence);
    EXPECT_EQ(TreeNode::KindOfType(10), kKindNone);
}

TEST(TreeNode, RemoveKeepChildren) {
    // A sequence of three under a selection gives way to its children, in order.
    TreeNode selection(kTypeSelection);
    auto* sequence = new TreeNode(kTypeSequence);
    auto* after = new TreeNode(kTypeAny);
    selection.AppendChild(sequence);
    selection.AppendChild(after);
    for (NodeType t : {kTypeCdata, kTypePcdata, kTypeEmpty})
        sequence->AppendChild(new TreeNode(t));
    EXPECT_EQ(sequence->RemoveKeepChildren(), &selection);
    EXPECT_EQ(Chain(selection.FirstChild()), "11 12 13 15 ");
    // The removed node has to let go of its children and siblings; otherwise deleting it below
    // would take nodes that are now part of the selection.
    EXPECT_EQ(sequence->FirstChild(), nullptr);
    EXPECT_EQ(sequence->Next(), nullptr);
    ExpectLinked(&selection);
    delete sequence;

    // The same under an occurrence is refused.
    TreeNode occurrence(kTypeOneOrMore);
    auto* group = new TreeNode(kTypeSequence);
    occurrence.AppendChild(group);
    group->AppendChild(new TreeNode(kTypePcdata));
    group->AppendChild(new TreeNode(kTypeAny));
    // An occurrence holds a single child, so the two children of the group cannot take its place.
    // The refusal is a null result and an unchanged tree.
    EXPECT_EQ(group->RemoveKeepChildren(), nullptr);
    EXPECT_EQ(Chain(occurrence.FirstChild()), "5(12 15 ) ");

    // One child takes the node's place and keeps its next sibling.
    auto* single = new TreeNode(kTypeZeroOrOne);
    // Wraps the first child in an occurrence, which the removal below undoes. The 15 must stay
    // next to it both times.
    group->FirstChild()->InsertAbove(single);
    EXPECT_EQ(Chain(group->FirstChild()), "4(12 ) 15 ");
    EXPECT_EQ(single->RemoveKeepChildren(), group);
    EXPECT_EQ(Chain(group->FirstChild()), "12 15 ");
    delete single;
    ExpectLinked(&occurrence);
}

TEST_F(Tree, RemovingAReferenceKeepsItsDefinition) {
    DefNode* doc = Def("doc", "(a, b)");
    Def("a", "#PCDATA");
    ContentNode* ref = Node(doc, kTypeElementRef, "a");
    ASSERT_NE(ref, nullptr);
    ref->RemoveKeepChildren();
    DefNode* a = Find("a");
    EXPECT_EQ(static_cast<RefNode*>(ref)->Definition(), a) << "kept so that the reference can be linked back";
    // Only the link is cut: the definition's content is not spliced into doc as the children of an
    // ordinary node would be, and the definition stays in the model.
    EXPECT_EQ(TreeText(a->FirstContent()), "t12");
    EXPECT_TRUE(model->Elements().Contains(a));
    // A removed node belongs to whoever removed it, so the test deletes it.
    delete ref;
    EXPECT_EQ(TreeText(doc->FirstContent()), "t5(@b)");
}

TEST_F(Tree, BoundedWalksStopAtTheSubtree) {
    DefNode* doc = Def("doc", "(a, (b | #PCDATA))");
    Def("a", "#PCDATA");
    // Unbounded, pre-order from the last node of doc's content runs on into the next definition.
    ContentNode* last = Node(doc, kTypePcdata);
    EXPECT_EQ(last->NextPreorder(), doc->Next());
    EXPECT_EQ(doc->NextSkippingChildren(), doc->Next());
    std::string walked;
    // The end is the node after doc's whole subtree, which serves as a limit and is not visited.
    // References are stepped over, because a plain pre-order step could lead through them into the
    // definition they refer to.
    for (TreeNode* n = doc->NextPreorder(); n != doc->NextSkippingChildren();
         n = n->IsReference() ? n->NextSkippingChildren() : n->NextPreorder())
        walked += NodeText(static_cast<ContentNode*>(n)) + " ";
    EXPECT_EQ(walked, "t5 @a t6 @b t12 ");
    walked.clear();
    // NextInContent keeps both rules itself and returns null at the end of doc's content, so the
    // caller needs no limit node.
    for (ContentNode* n = NextInContent(doc, doc); n; n = NextInContent(n, doc))
        walked += NodeText(n) + " ";
    EXPECT_EQ(walked, "t5 @a t6 @b t12 ");
}

TEST(TreeNode, PostOrderWalkOverASubtree) {
    // 5(1(12 13) 6(14)) 15: the walk over the 5 ends where NextPostorder of the 5 begins.
    TreeNode root(kTypeGeneric);
    auto* top = new TreeNode(kTypeSequence);
    root.AppendChild(top);
    root.AppendChild(new TreeNode(kTypeAny));
    auto* g = new TreeNode(kTypeGeneric);
    auto* s = new TreeNode(kTypeSelection);
    top->AppendChild(g);
    top->AppendChild(s);
    g->AppendChild(new TreeNode(kTypePcdata));
    g->AppendChild(new TreeNode(kTypeEmpty));
    s->AppendChild(new TreeNode(kTypeRcdata));
    std::string walked;
    // The walk starts at the leaf 12 and reaches each parent after its children, so top comes
    // last. The limit is the 15 beside it, which is not visited.
    for (TreeNode* n = top->FirstLeaf(); n != top->NextPostorder(); n = n->NextPostorder())
        walked += std::to_string(n->Type()) + " ";
    EXPECT_EQ(walked, "12 13 1 14 6 5 ");
}

TEST(TreeNode, DeepTreesAreFreedWithoutRecursion) {
    auto* root = new TreeNode(kTypeGeneric);
    TreeNode* node = root;
    // Each level gets the next level and a leaf beside it, 400000 nodes under the root. Freeing
    // them has to cope with siblings as well as depth, not just with one long chain.
    for (int i = 0; i < 200000; ++i) {
        auto* child = new TreeNode(kTypeGeneric);
        node->AppendChild(child);
        node->AppendChild(new TreeNode(kTypePcdata));
        node = child;
    }
    delete root; // a recursive destructor would exhaust the stack here
}

TEST_F(Tree, DeepCopyKeepsShapeAndReferences) {
    DefNode* doc = Def("doc", "((a, b)*, (#PCDATA | c)) -(d)");
    ContentNode* content = doc->FirstContent();
    // A value that does not show in the tree text, so its copying is checked separately.
    content->spare = 7;
    ContentNode* copy = content->DeepCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(TreeText(copy), TreeText(content));
    EXPECT_EQ(copy->spare, 7u);
    // The path leads through the occurrence and the inner sequence to the first reference. The
    // copy refers to the same definition as the original; definitions are not copied along.
    EXPECT_EQ(static_cast<RefNode*>(copy->FirstContent()->FirstContent()->FirstContent())->Definition(),
              Find("a"));
    ExpectLinked(copy);
    delete copy;
    // A definition's clone carries its data but no content.
    doc->title = N("Document");
    auto* clone = static_cast<DefNode*>(doc->Clone());
    EXPECT_EQ(Narrow(clone->name), "doc");
    EXPECT_EQ(clone->FirstChild(), nullptr);
    // The name is taken over but the title is not, so the clone starts with an empty one.
    EXPECT_EQ(clone->title.Length(), 0);
    delete clone;
}

TEST_F(Tree, ReadOnlyMarksAndStates) {
    DefNode* doc = Def("doc", "(a, #PCDATA)");
    DefNode* a = Def("a", "(b)");
    // Only the address matters, as the identity of the mark; the value is never read.
    static const int kMarker = 0;
    doc->FirstContent()->MarkReadOnly(&kMarker, false);
    EXPECT_EQ(doc->FirstContent()->readOnly, nullptr) << "only a definition starts a marking";
    doc->MarkReadOnly(&kMarker, false);
    ContentNode* refA = Node(doc, kTypeElementRef, "a");
    ContentNode* pcdata = Node(doc, kTypePcdata);
    // The states checked here are 1 for the marked definition, 2 for a marked node inside it and 4
    // for marked nodes at the end of a branch.
    EXPECT_EQ(doc->ReadOnlyState(), 1);
    EXPECT_EQ(refA->ReadOnlyState(), 4) << "a marked reference to an unmarked definition";
    EXPECT_EQ(pcdata->ReadOnlyState(), 4) << "a marked node without a first child";
    EXPECT_EQ(doc->FirstContent()->ReadOnlyState(), 2);
    EXPECT_EQ(a->readOnly, nullptr) << "referenced definitions are not marked";
    a->MarkReadOnly(&kMarker, false);
    // The same reference goes from 4 to 3 merely because its definition is now marked. The state
    // is worked out when asked for and not stored with the mark.
    EXPECT_EQ(refA->ReadOnlyState(), 3);
    ContentNode* refB = Node(a, kTypeElementRef, "b");
    EXPECT_EQ(refB->ReadOnlyState(), 4);
    DefNode* c = Def("c", "a");
    EXPECT_EQ(c->FirstContent()->ReadOnlyState(), 1) << "an unmarked reference to a marked definition";
}

TEST_F(Tree, OmittedTagCodes) {
    struct Case {
        const char* content;
        int code;
        // What is left of the code after SetOmitTag. The part worth 2 is lost for EMPTY, where 3
        // becomes 1, and for CDATA, where 2 becomes 0, while "(a)" keeps its 2.
        int stored;
    } cases[] = {
        {"EMPTY", 3, 1}, {"CDATA", 2, 0}, {"RCDATA", 1, 1}, {"ANY", 3, 3}, {"", 3, 3}, {"(a)", 2, 2},
    };
    for (const Case& c : cases) {
        DefNode* d = Def(std::string("e") + std::to_string(&c - cases), c.content);
        d->SetOmitTag(c.code);
        EXPECT_EQ(d->omitTag, c.stored) << c.content;
    }
    DefNode* d = Def("req", "(a)");
    AttList list;
    list.required = 1;
    d->attList = &list;
    d->SetOmitTag(3);
    EXPECT_EQ(d->omitTag, 1) << "a REQUIRED attribute withdraws start-tag omission";
    // The list is a local variable while the definition stays in the model, so the link has to go
    // before the list does.
    d->attList = nullptr;
}

TEST_F(Tree, ProxiesCloneAndMaterialize) {
    DefNode* doc = Def("doc", "(a*, #PCDATA)");
    // A proxy tree over doc's content: seq(occurrence(ref a), pcdata).
    ContentNode* seq = doc->FirstContent();
    // A proxy tree mirrors the shape of the content, and each proxy points at the node it stands
    // for. The targets still belong to the model.
    auto* root = new ProxyNode(seq->Type());
    root->target = seq;
    auto* occ = new ProxyNode(kTypeZeroOrMore);
    occ->target = seq->FirstContent();
    root->AppendChild(occ);
    auto* ref = new ProxyNode(kTypeElementRef);
    ref->target = occ->target->FirstContent();
    occ->AppendChild(ref);
    auto* pc = new ProxyNode(kTypePcdata);
    pc->target = seq->FirstContent()->NextContent();
    root->AppendChild(pc);

    // WithOccurrence steps up to an occurrence around the node and SkipOccurrence steps down
    // through one. A node without an occurrence answers with itself.
    EXPECT_EQ(ref->WithOccurrence(), occ);
    EXPECT_EQ(occ->SkipOccurrence(), ref);
    EXPECT_EQ(pc->SkipOccurrence(), pc);
    // The clone has proxies of its own but shares the targets with root until it is materialised.
    ProxyNode* shape = root->CloneShape();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(Chain(shape), Chain(root));
    EXPECT_EQ(shape->FirstProxy()->FirstProxy()->target, ref->target);

    // Puts new nodes in place of the shared targets. The reference gets a private definition, also
    // named "a", which is not entered in the model's list.
    shape->MaterializeSkeleton();
    ContentNode* made = shape->FirstProxy()->FirstProxy()->target;
    ASSERT_TRUE(made->IsReference());
    DefNode* copyA = static_cast<RefNode*>(made)->Definition();
    EXPECT_NE(copyA, Find("a"));
    EXPECT_EQ(Narrow(copyA->name), "a");
    EXPECT_FALSE(model->Elements().Contains(copyA));
    EXPECT_EQ(shape->target->Type(), kTypeSequence);
    EXPECT_NE(shape->target, seq);
    // Has to run before shape is deleted, since the copies belong to no model. It must not be
    // called on root, whose targets are the model's own content.
    shape->DeleteTargets(); // ASan: the copies and their private definitions go
    EXPECT_EQ(shape->target, nullptr);
    delete shape;
    delete root;
}

TEST(PtrRing, OrderAndInsertion) {
    int a = 1, b = 2, c = 3;
    PtrRing<int> ring;
    ring.Append(&a);
    ring.Append(&b);
    ring.Insert(&c); // no position: first
    std::string order;
    // The caller holds the position, so the ring itself keeps no state for a walk.
    PtrRing<int>::Cell* cursor = nullptr;
    for (int* p = ring.First(cursor); p; p = ring.Next(cursor))
        order += std::to_string(*p);
    EXPECT_EQ(order, "312");
    EXPECT_EQ(ring.Insert(nullptr), nullptr) << "a null would end every walk";
    // Find gives the cell and RemoveCell gives back the pointer it held. The numbers are locals of
    // the test, and the ring never deletes them.
    EXPECT_EQ(ring.RemoveCell(ring.Find(&a)), &a);
    EXPECT_EQ(ring.Find(&a), nullptr);
    EXPECT_EQ(ring.Count(), 2u);
}

TEST_F(Tree, DefListCursorAndMembership) {
    DefNode* a = Def("a");
    DefNode* b = Def("b");
    ModelDefList& list = model->Elements();
    // A local definition that is not in the list. Removing it, or null, answers 0 and leaves the
    // model's dump as it was.
    DefNode stranger(N("x"));
    std::string before = Dump(*model);
    EXPECT_EQ(list.Remove(&stranger), 0);
    EXPECT_EQ(list.Remove(nullptr), 0);
    EXPECT_EQ(Dump(*model), before);
    // First and Next move a cursor kept in the list itself, and a null ends the walk after the
    // second definition.
    EXPECT_EQ(list.First(), list.Head());
    DefNode* second = list.Next();
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(list.MoveToHead(second), 1);
    EXPECT_EQ(list.Head(), second);
    EXPECT_TRUE(list.Contains(a) && list.Contains(b));
    // A definition that is not yet a member is inserted at the head. It has to be removed again
    // before the test ends, because it lives on the stack and the list must not keep it.
    EXPECT_EQ(list.MoveToHead(&stranger), 1);
    EXPECT_EQ(list.Head(), &stranger);
    EXPECT_EQ(list.Remove(&stranger), 1);
    EXPECT_EQ(list.Count(), 2u);
}

// Deleting every definition at once: the lists they were members of are told unless the caller
// asks otherwise; a lifted definition is not the list's to delete but stops being filed; the
// list then files new definitions of the same names and titles afresh.
TEST_F(Tree, DefListDeletesEverythingAndStaysUsable) {
    const XSCmp* names = model->Syntax()->generalNames;
    const XSCmp* titles = model->Syntax()->titles;
    for (bool forget : {false, true}) {
        SCOPED_TRACE(forget ? "lists not told" : "lists told");
        ModelDefList list;
        AttList members;
        DefNode* kept = nullptr;
        for (const char* name : {"a", "b", "c"}) {
            auto* d = new DefNode(N(name));
            d->title = N(std::string("T") + name);
            list.Insert(d, list.Head());
            members.AddMember(d);
            d->attList = &members;
            // After the loop this is the last definition, "c", the one lifted out below.
            kept = d;
        }
        kept->title.Append(N("x")); // filed again only at the next lookup
        list.Lift(kept);
        list.DeleteAll(forget);
        EXPECT_EQ(list.Head(), nullptr);
        EXPECT_EQ(list.Count(), 0u);
        EXPECT_EQ(list.FindByName(N("a"), names), nullptr);
        // When told, the member list loses a and b and keeps only the lifted c. When not told it
        // still has 3 entries, two of which point to deleted definitions, so they may be counted
        // but not followed.
        EXPECT_EQ(members.members.Count(), forget ? 3u : 1u);
        // The name and title must no longer report changes to the list; the lifted definition is
        // used and deleted on its own from here on.
        EXPECT_EQ(kept->name.Watcher(), nullptr);
        EXPECT_EQ(kept->title.Watcher(), nullptr);
        // Cut the link first, so that deleting the definition does not involve the member list.
        kept->attList = nullptr;
        delete kept;
        members.members.Clear();
        auto* again = new DefNode(N("a"));
        again->title = N("Ta");
        list.Insert(again, nullptr);
        EXPECT_EQ(list.FindByName(N("a"), names), again);
        EXPECT_EQ(list.FindByTitle(N("Ta"), titles), again);
        // No new "b" was inserted, so an entry left over from the deleted one would be found here.
        EXPECT_EQ(list.FindByName(N("b"), names), nullptr);
    }
}

} // namespace
