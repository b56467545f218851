// Structural edit operations with undo and redo: every edit, undone and redone, gives back the
// model it started from and the one it made; groups, marks and joins; what the log owns; the
// read-only redirect of a rename; copies with their redefinition warnings; the refusals.
#include "model_fixture.h"

#include <functional>

namespace {

// Runs structural edits on a small grammar and compares text dumps, subtree text and node pointers
// before the edit, after it, and after undo or redo. The set-up builds the definitions, empties
// the undo log and only then attaches a recording view, so a test starts with nothing to undo and
// no notifications from the set-up. Edits go through the model, which returns 0 or null when it
// refuses one, and the model's undo recorder replays them. Tests look nodes up by definition name,
// node type and, where needed, reference name or index, since a rebuilt model has new nodes.
class EditOps : public ModelFixture {
  public:
    void SetUp() override {
        ModelFixture::SetUp();
        doc = Def("doc", "((title, %mix)*, (sect | app)+) -(foot) +(note)");
        ParamDef("mix", "(para | list)");
        Def("sect", "(title, (para | list | (a, b, c))*, sect*)");
        Def("list", "(item+)");
        Def("item", "para");
        Def("para", "(#PCDATA | emph)*");
        Def("app", "ANY");
        Def("title", "#PCDATA");
        Def("unused", "(para, emph)");
        model->SetRoot(N("doc"));
        model->Undo()->SuspendAndClear(); // the set-up is not an edit
        model->Undo()->Resume();
        model->AddView(&view);
    }
    void TearDown() override {
        // The view is a member of the fixture, so it is unregistered before the base class tears
        // down while the model still exists.
        model->RemoveView(&view);
        ModelFixture::TearDown();
    }

    // Points into the current model and is set again by each SetUp, so a copy taken before a
    // rebuild must not be used after it.
    DefNode* doc = nullptr;
    RecordingView view;
};

// One row of the edit table. The callable takes the fixture and finds its nodes when it runs,
// because the model is rebuilt between rows and captured pointers would dangle. It returns nonzero
// when the edit was accepted.
struct EditCase {
    const char* name;
    std::function<int(EditOps&)> edit;
};

// Sends each table row through edit, undo, redo and undo on a fresh model. To cover a new edit,
// add a row that makes exactly one undo step and visibly changes the dump.
TEST_F(EditOps, EveryEditUndoesAndRedoes) {
    const EditCase cases[] = {
        {"splice a sequence into its selection",
         [](EditOps& t) { return t.model->RemoveNode(t.Node(t.Find("sect"), kTypeSequence, "", 1)); }},
        {"remove an occurrence",
         [](EditOps& t) { return t.model->RemoveNode(t.Node(t.Find("list"), kTypeOneOrMore)); }},
        {"remove the only content node",
         [](EditOps& t) { return t.model->RemoveNode(t.Find("title")->FirstContent()); }},
        {"detach a subtree",
         [](EditOps& t) { return t.model->DetachSubtree(t.Node(t.Find("sect"), kTypeZeroOrMore)); }},
        {"remove a reference",
         [](EditOps& t) { return t.model->RemoveReference(t.Node(t.doc, kTypeElementRef, "foot")); }},
        {"add an occurrence",
         [](EditOps& t) {
             return t.model->SetOccurrence(t.Node(t.Find("item"), kTypeElementRef, "para"), kTypeZeroOrMore);
         }},
        {"drop an occurrence",
         [](EditOps& t) {
             return t.model->SetOccurrence(t.Node(t.Find("list"), kTypeElementRef, "item"), kTypeExactlyOne);
         }},
        {"change an occurrence",
         [](EditOps& t) {
             return t.model->SetOccurrence(t.Node(t.Find("list"), kTypeElementRef, "item"), kTypeZeroOrOne);
         }},
        {"sequence to selection",
         [](EditOps& t) {
             return t.model->ChangeNodeType(t.Node(t.Find("sect"), kTypeSequence), kTypeSelection);
         }},
        {"#PCDATA to an element reference",
         [](EditOps& t) {
             return t.model->ChangeNodeType(t.Node(t.Find("title"), kTypePcdata), kTypeElementRef);
         }},
        {"rename", [](EditOps& t) { return t.model->RenameElement(t.Find("para"), N("p"), false); }},
        {"retitle",
         [](EditOps& t) { return t.model->SetElementTitle(t.Find("para"), N("Paragraph"), false); }},
        {"retarget to a new element",
         [](EditOps& t) {
             return t.model->RetargetReference(t.Node(t.Find("item"), kTypeElementRef), N("fresh"));
         }},
        {"delete a used definition", [](EditOps& t) { return t.model->DeleteDefinition(t.Find("list")); }},
        {"remove an unused definition", [](EditOps& t) { return t.model->RemoveNode(t.Find("unused")); }},
        {"link a new subtree",
         [](EditOps& t) {
             // Creating the references to x and y also adds definitions, so without the group one
             // undo would not take back the whole edit and the last check of the loop would fail.
             t.model->Undo()->BeginGroup(); // with the definitions its references create
             ContentNode* group = t.model->NewGroupNode(kTypeSelection);
             group->AppendChild(t.model->NewElementRef(N("x")));
             group->AppendChild(t.model->NewElementRef(N("y")));
             int linked =
                 t.model->LinkNode(t.Node(t.Find("sect"), kTypeElementRef, "title"), group, kLinkAfter);
             t.model->Undo()->EndGroup();
             return linked;
         }},
        {"copy a subtree",
         [](EditOps& t) {
             ContentNode* list = t.Node(t.Find("list"), kTypeOneOrMore);
             // A proxy tree describes what to copy: each proxy repeats its target's type and
             // borrows the target without owning it. Here it mirrors the one-or-more node of list
             // and the item reference below it.
             ProxyNode source(list->Type());
             source.target = list;
             auto* child = new ProxyNode(kTypeElementRef);
             child->target = list->FirstContent();
             source.AppendChild(child);
             ProxyNode* made =
                 t.model->InsertCopy(t.Node(t.Find("sect"), kTypeElementRef, "title"), &source, kLinkAfter);
             delete made;
             return made != nullptr;
         }},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already called SetUp once, so each round first tears down the existing
        // model and then builds a new one. The last SetUp is matched by the framework's own
        // TearDown.
        TearDown();
        SetUp();
        std::string before = Dump(*model, true);
        ASSERT_TRUE(c.edit(*this));
        std::string after = Dump(*model, true);
        // Without this check an edit that reported success but changed nothing would pass the undo
        // and redo comparisons trivially.
        ASSERT_NE(after, before);
        ASSERT_TRUE(model->Undo()->CanUndo());
        model->Undo()->Undo();
        EXPECT_EQ(Dump(*model, true), before);
        ASSERT_TRUE(model->Undo()->CanRedo());
        model->Undo()->Redo();
        EXPECT_EQ(Dump(*model, true), after);
        // The second undo shows that redo left a usable undo record behind, not just the right
        // model.
        model->Undo()->Undo();
        EXPECT_EQ(Dump(*model, true), before);
        // The log was empty before the edit, so after undoing once it must be empty again; a
        // leftover record means the edit was split into several steps.
        EXPECT_FALSE(model->Undo()->CanUndo()) << "one edit is one undo step";
    }
}

// Removing the inner sequence moves a, b and c up into the selection at the place the sequence
// held, and undo must gather them back under it in the same order. Index 1 picks that inner
// sequence, as index 0 is the outer one of sect.
TEST_F(EditOps, SplicingAndItsUndoKeepTheOrder) {
    DefNode* sect = Find("sect");
    // This pointer is used after both the edit and the undo, so the selection must stay the same
    // object throughout.
    ContentNode* selection = Node(sect, kTypeSelection);
    ASSERT_EQ(model->RemoveNode(Node(sect, kTypeSequence, "", 1)), 1);
    EXPECT_EQ(TreeText(selection), "t6(@para @list @a @b @c)");
    model->Undo()->Undo();
    EXPECT_EQ(TreeText(selection), "t6(@para @list t5(@a @b @c))");
}

// An occurrence is a wrapper node around the content: setting zero-or-more turns @para into
// t3(@para), and setting exactly-one takes the wrapper away again.
TEST_F(EditOps, OccurrencesComeAndGo) {
    DefNode* item = Find("item");
    ContentNode* para = item->FirstContent();
    ASSERT_EQ(model->SetOccurrence(para, kTypeZeroOrMore), 1);
    EXPECT_EQ(TreeText(item->FirstContent()), "t3(@para)");
    // The call gets the wrapped reference, not the wrapper. The pointer from before the first edit
    // still serves, because wrapping moves the node and does not replace it.
    ASSERT_EQ(model->SetOccurrence(para, kTypeExactlyOne), 1);
    EXPECT_EQ(TreeText(item->FirstContent()), "@para");
    EXPECT_EQ(model->SetOccurrence(item, kTypeZeroOrMore), 0) << "a top-level definition";
}

TEST_F(EditOps, TypeChanges) {
    DefNode* title = Find("title");
    ASSERT_EQ(model->ChangeNodeType(title->FirstContent(), kTypeElementRef), 1) << "the view handled it";
    // The new reference needs some target, and the test expects the first definition in the
    // element list.
    EXPECT_EQ(TreeText(title->FirstContent()), "@" + Narrow(model->Elements().Head()->name));
    EXPECT_EQ(model->ChangeNodeType(title->FirstContent(), kTypeElementDef), 0);
    EXPECT_EQ(model->ChangeNodeType(title->FirstContent(), kTypeParamDef), 0);
    std::string before = Dump(*model);
    EXPECT_EQ(model->ChangeNodeType(Node(Find("sect"), kTypeSequence), kTypeEmpty), 0)
        << "breaks the element";
    EXPECT_EQ(Dump(*model), before);
    // The dump in before was taken after #PCDATA had become a reference. If this undo reached back
    // to that earlier edit, the dump would differ, so equality shows that it used up only the
    // refused change's group.
    model->Undo()->Undo(); // the refused change left a harmless group
    EXPECT_EQ(Dump(*model), before);
}

TEST_F(EditOps, RenamesAndTitles) {
    EXPECT_EQ(model->RenameElement(Find("para"), N("list"), false), 0) << "another element has the name";
    EXPECT_EQ(model->RenameElement(Find("para"), N("%mix"), false), 0)
        << "a parameter-entity rename of an element";
    // With true as the last argument the name is only checked, not applied: the lines below still
    // find the element as para.
    EXPECT_EQ(model->RenameElement(Find("para"), N("mix"), true), 1) << "only a parameter entity has it";
    // The title of list is its name here, so LIST collides with it once case is ignored.
    EXPECT_EQ(model->SetElementTitle(Find("para"), N("LIST"), false), 0) << "titles compare caselessly";

    // Undo, redo, undo: the old name again, each replay consuming the copy it took.
    ASSERT_EQ(model->RenameElement(Find("para"), N("p"), false), 1);
    model->Undo()->Undo();
    model->Undo()->Redo();
    model->Undo()->Undo();
    EXPECT_NE(Find("para"), nullptr);
    EXPECT_EQ(Find("p"), nullptr);

    // Cleared so that the count taken after the retitle can be compared with the count after its
    // undo.
    view.changes.clear();
    model->SetElementTitle(Find("para"), N("Paragraph"), false);
    size_t notified = view.changes.size();
    model->Undo()->Undo();
    EXPECT_EQ(view.changes.size(), notified) << "undoing a retitle tells no view";
    EXPECT_EQ(Narrow(Find("para")->title), "para");
}

// When an element is renamed, read-only content may not change, so a second definition is made
// under the old name and the read-only references are pointed at it. Writable references stay with
// the renamed object.
TEST_F(EditOps, RenamingMovesReadOnlyReferencesToTheOldName) {
    static const int kMarker = 0;
    DefNode* unused = Find("unused");
    unused->MarkReadOnly(&kMarker, false);
    DefNode* para = Find("para");
    // Set directly rather than through an edit, so it leaves no undo record. The length is chosen
    // to force truncation in the title checked below.
    para->title = N(std::string(60, 't'));
    ASSERT_EQ(model->RenameElement(para, N("p"), false), 1);
    DefNode* keeper = Find("para");
    ASSERT_NE(keeper, nullptr) << "read-only content keeps referring to the old name";
    EXPECT_NE(keeper, para);
    // The suffix has 9 characters and the title 60, which makes 69. The expected result keeps 55
    // of the title, giving 64, so the title is cut to make room and the suffix stays whole.
    EXPECT_EQ(Narrow(keeper->title), std::string(55, 't') + "Read-only");
    EXPECT_EQ(static_cast<RefNode*>(Node(unused, kTypeElementRef))->Definition(), keeper);
    EXPECT_EQ(static_cast<RefNode*>(Node(Find("item"), kTypeElementRef))->Definition(), para)
        << "writable references follow the rename";
    model->Undo()->Undo();
    EXPECT_EQ(Find("p"), nullptr);
    EXPECT_EQ(Find("para"), para);
    EXPECT_EQ(static_cast<RefNode*>(Node(unused, kTypeElementRef))->Definition(), para);
}

// Deleting a definition that read-only content uses succeeds but keeps the definition as an empty
// shell, so that the reference in unused still has a target.
TEST_F(EditOps, DeletingAReadOnlyUsedDefinition) {
    static const int kMarker = 0;
    Find("unused")->MarkReadOnly(&kMarker, false);
    DefNode* para = Find("para");
    ASSERT_EQ(model->DeleteDefinition(para), 1);
    EXPECT_EQ(Find("para"), para) << "still used by read-only content";
    EXPECT_EQ(para->FirstChild(), nullptr) << "emptied";
    // The references in sect, item and %mix are gone; the one left is in unused.
    EXPECT_EQ(model->Elements().CountReferences(para), 1);
}

TEST_F(EditOps, DefinitionsStillReferencedAreNotRemoved) {
    std::string before = Dump(*model);
    EXPECT_EQ(model->RemoveNode(Find("%mix")), 0) << "parameter-entity references count too";
    EXPECT_EQ(model->RemoveNode(Find("list")), 0);
    // No content model here refers to doc, so it is refused for being the root and not for being
    // in use.
    EXPECT_EQ(model->RemoveNode(doc), 0) << "the root";
    EXPECT_EQ(Dump(*model), before);
    // Once its references are gone the entity may go.
    ASSERT_EQ(model->RemoveReference(Node(doc, kTypeParamRef)), 1);
    EXPECT_EQ(model->RemoveNode(Find("%mix")), 1);
}

// Removal also takes the element out of its attribute list. Undo must bring back the same object,
// not a copy, after the same neighbour and with its membership, so the old pointers are compared
// directly.
TEST_F(EditOps, UndoingARemovedDefinitionRestoresPlaceAndList) {
    AttList* list = model->GetAttList(true, N("common"));
    DefNode* unused = model->AttachElementToAttList(N("unused"), list);
    DefNode* previous = static_cast<DefNode*>(unused->PrevSibling());
    ASSERT_EQ(model->RemoveNode(unused), 1);
    EXPECT_FALSE(list->FindMember(unused));
    model->Undo()->Undo();
    EXPECT_EQ(unused->PrevSibling(), previous);
    EXPECT_EQ(unused->attList, list);
    EXPECT_TRUE(list->FindMember(unused));
}

TEST_F(EditOps, GroupsMarksAndJoins) {
    UndoRecorder& log = *model->Undo();
    // An empty group leaves both stacks as they were, the redo records included.
    model->RemoveNode(Find("unused"));
    log.Undo();
    ASSERT_TRUE(log.CanRedo());
    log.BeginGroup();
    log.EndGroup();
    EXPECT_TRUE(log.CanRedo());
    EXPECT_FALSE(log.CanUndo());

    // Three links in a group go and come back together, in place and in order.
    std::string before = Dump(*model);
    log.BeginGroup();
    ContentNode* title = Node(Find("sect"), kTypeElementRef, "title");
    // Each new reference goes directly after title, so the result reads title, z, y, x. Undo has
    // to unlink them in reverse order and redo has to repeat the original order to get that
    // sequence back.
    for (const char* name : {"x", "y", "z"})
        ASSERT_EQ(model->LinkNode(title, model->NewElementRef(N(name)), kLinkAfter), 1);
    log.EndGroup();
    std::string after = Dump(*model);
    log.Undo();
    EXPECT_EQ(Dump(*model), before);
    EXPECT_FALSE(log.CanUndo());
    log.Redo();
    EXPECT_EQ(Dump(*model), after);

    // A move: a group taking a node out, a mark, a group putting it elsewhere, a join.
    before = Dump(*model, true);
    log.BeginGroup();
    ASSERT_EQ(model->DetachSubtree(Node(Find("sect"), kTypeElementRef, "x")), 1);
    log.EndGroup();
    // The mark separates the two halves, and the join after the second half ties them together so
    // that one undo covers both.
    log.RecordMark();
    log.BeginGroup();
    ASSERT_EQ(model->LinkNode(Node(Find("unused"), kTypeElementRef, "para"), model->NewElementRef(N("moved")),
                              kLinkAfter),
              1);
    log.EndGroup();
    log.RecordJoin();
    after = Dump(*model, true);
    log.Undo();
    // This dump still contains the x, y and z links, so the check also shows that the join did not
    // pull in the earlier group.
    EXPECT_EQ(Dump(*model, true), before) << "both halves of the move in one undo";
    log.Redo();
    EXPECT_EQ(Dump(*model, true), after);
}

TEST_F(EditOps, ANewChangeFreesWhatOnlyRedoOwned) {
    UndoRecorder& log = *model->Undo();
    log.BeginGroup();
    ASSERT_EQ(model->LinkNode(Node(Find("sect"), kTypeElementRef, "title"),
                              model->NewElementRef(N("brandnew")), kLinkAfter),
              1);
    log.EndGroup();
    // This second edit puts a different kind of record on the redo stack: once undone, its
    // definition is back in the model and must not be freed along with the record.
    model->RemoveNode(Find("unused"));
    log.Undo();
    log.Undo(); // the reference and its new definition now belong to redo records
    ASSERT_EQ(Find("brandnew"), nullptr);
    ASSERT_TRUE(log.CanRedo());
    // Any new edit would do; what matters is that it is recorded after the undos and so discards
    // the redo records.
    model->SetOccurrence(Node(Find("item"), kTypeElementRef), kTypeZeroOrMore);
    EXPECT_FALSE(log.CanRedo()); // LeakSanitizer checks that the records' objects were freed
}

// Copies come from a second model that has its own para, with different content. Where the name
// already exists with content here, the reference is copied but the incoming content is dropped;
// copying the definition itself to the top level is refused.
TEST_F(EditOps, CopiesAndRedefinitions) {
    Model other;
    std::vector<ContentNode*> nodes = ContentParser(other, "(para, extra)").ParseAll();
    DefNode* source = other.GetElementDef(N("para"));
    for (ContentNode* n : nodes)
        source->AppendChild(n);
    other.GetElementDef(N("extra"))->AppendChild(other.NewContentNode(kTypeEmpty));

    // A proxy for other's "para" definition, with its content.
    auto proxyFor = [](DefNode* d) {
        auto* root = new ProxyNode(d->Type());
        root->target = d;
        ContentNode* seq = d->FirstContent();
        auto* s = new ProxyNode(seq->Type());
        s->target = seq;
        root->AppendChild(s);
        for (ContentNode* c = seq->FirstContent(); c; c = c->NextContent()) {
            auto* p = new ProxyNode(c->Type());
            p->target = c;
            s->AppendChild(p);
        }
        return root;
    };
    ProxyNode* source_ = proxyFor(source);
    DefNode* para = Find("para");
    std::string paraContent = TreeText(para->FirstContent());
    ProxyNode* made = model->InsertCopy(Node(Find("unused"), kTypeElementRef, "para"), source_, kLinkAfter);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(model->RedefinitionWarning(), kRedefinitionContentDropped);
    EXPECT_EQ(TreeText(para->FirstContent()), paraContent) << "an element with content keeps it";
    delete made;

    // The same source tree is used again, so the first copy did not consume it. A refusal returns
    // null, which leaves no result to delete.
    made = model->InsertCopy(doc, source_, kLinkAfter);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(model->RedefinitionWarning(), kRedefinitionRefused);
    delete source_;

    // A copy whose link breaks the structure leaves no new definition behind.
    DefNode* extra = other.Elements().FindByName(N("extra"), other.Syntax()->generalNames);
    auto* lone = new ProxyNode(kTypeElementRef);
    // This reference is never linked into the other model, so no tree owns it, and the proxy does
    // not either; the test deletes it separately at the end.
    lone->target = other.NewElementRef(N("extra"));
    std::string before = Dump(*model);
    // The content of app is ANY, which cannot have a sibling, so the link fails after the copy has
    // needed a definition for extra. The next check confirms that this definition is gone.
    EXPECT_EQ(model->InsertCopy(Find("app")->FirstContent(), lone, kLinkAfter), nullptr);
    EXPECT_EQ(Find("extra"), nullptr);
    (void)extra;
    delete lone->target;
    delete lone;
}

} // namespace
