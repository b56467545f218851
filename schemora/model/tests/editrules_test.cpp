// Structural edit rules: one minimal tree per message, the occurrence rules, the structure grammar
// in its strict and lenient forms, and LinkNode, which refuses by leaving the model as it was.
#include "model_fixture.h"

namespace {

// Adds a node factory to the model fixture so that the link table can describe each tree with
// plain numbers.
class EditRules : public ModelFixture {
  protected:
    // Special nodes to link.
    enum : int {
        kNodeSameRoot = -1,      // a definition named like the existing doc
        kNodePopulated = -2,     // a sequence that has a child
        kNodeParamRef = -3,      // a reference to %mix
        kNodeInnerGroup = -4,    // the first group inside doc's content
        kNodeElementRef = -5,    // a reference to x
        kNodeNewDefinition = -6, // a definition with a new name
    };

    // Negative kinds select the special nodes, and any other number is cast to a NodeType and
    // gives a bare content node, so a row can name a type directly. The caller owns the result,
    // except for kNodeInnerGroup, which hands out a node that already sits in doc's tree.
    ContentNode* MakeNode(int kind, DefNode* doc) {
        switch (kind) {
        case kNodeSameRoot:
            return new DefNode(N("doc"));
        case kNodeNewDefinition:
            return new DefNode(N("fresh"));
        case kNodePopulated: {
            ContentNode* seq = model->NewGroupNode(kTypeSequence);
            // The child is what sets this node apart: row 4701 tries to put the filled group above
            // a and expects a refusal.
            seq->AppendChild(model->NewContentNode(kTypePcdata));
            return seq;
        }
        case kNodeParamRef:
            return model->NewElementRef(N("%mix"));
        case kNodeElementRef:
            return model->NewElementRef(N("x"));
        case kNodeInnerGroup:
            // In ((a, b), c) the outer sequence is match 0, so index 1 selects (a, b).
            return Node(doc, kTypeSequence, "", 1);
        default:
            return model->NewContentNode(static_cast<NodeType>(kind));
        }
    }
};

// One row describes a whole trial: build doc, find the target, make the node, then ask CheckLink
// and compare its message number.
struct LinkCase {
    int message;
    const char* doc;
    int targetType; // 9: doc itself, 20: %mix itself, else a node of doc (or %mix) of this type
    const char* targetName;
    // Looks the target up in %mix instead of doc. With doc as (%mix), the reference to a exists in
    // the parameter definition, not in doc's own tree.
    bool inMix;
    // One of the negative kNode values or a NodeType, as MakeNode takes it.
    int node;
    int mode;
    bool linkRefused; // LinkNode refuses it too, leaving the model unchanged
};

TEST_F(EditRules, EveryMessageHasItsTree) {
    const LinkCase cases[] = {
        {4700, "(a)", 9, "", false, kTypePcdata, kLinkAppendChild, true},
        {4701, "(a, b)", kTypeElementRef, "a", false, -2, kLinkAbove, true},
        {4702, "(a, b)", kTypeElementRef, "a", false, kTypeExclusion, kLinkAbove, true},
        {4703, "(a, b)", kTypeElementRef, "a", false, -5, kLinkAbove, true},
        {4704, "(a, b)", kTypeElementRef, "a", false, -3, kLinkAbove, true},
        {4705, "((a, b), c)", kTypeElementRef, "a", false, -4, kLinkAfter, false},
        {4706, "(a)", 9, "", false, kTypeSequence, kLinkAfter, true},
        {4707, "(a)", 9, "", false, kTypeZeroOrMore, kLinkAbove, true},
        {4708, "(a)", 9, "", false, -1, kLinkAfter, true},
        {4709, "(%mix)", kTypeElementRef, "a", true, -3, kLinkAfter, true},
        {4710, "(a) -(b)", kTypeElementRef, "b", false, kTypePcdata, kLinkAfter, true},
        {4711, "(a*)", kTypeElementRef, "a", false, -5, kLinkAfter, true},
        {4712, "(a*, b)", kTypeZeroOrMore, "", false, kTypeZeroOrOne, kLinkAbove, false},
        {4713, "(#PCDATA | a)", kTypePcdata, "", false, kTypeZeroOrMore, kLinkAbove, false},
        {4714, "(%mix)", kTypeSelection, "", true, -5, kLinkAfter, true},
        {4715, "(a)", kTypeSequence, "", false, kTypeExclusion, kLinkBefore, true},
        {4716, "(a) +(b)", kTypeInclusion, "", false, kTypeExclusion, kLinkAfter, true},
        {4717, "(a)", kTypeSequence, "", false, kTypeInclusion, kLinkBefore, true},
        {4718, "(a) -(b)", kTypeExclusion, "", false, kTypeInclusion, kLinkBefore, true},
        {4719, "(a)", kTypeSequence, "", false, kTypePcdata, kLinkAfter, true},
        {4720, "(a) +(b)", kTypeInclusion, "", false, kTypeInclusion, kLinkAfter, true},
        {4721, "(a) -(b)", kTypeExclusion, "", false, kTypeExclusion, kLinkAfter, true},
        {4722, "CDATA", kTypeCdata, "", false, kTypeExclusion, kLinkAfter, true},
        {4723, "(a) -(b)", kTypeExclusion, "", false, kTypeSequence, kLinkAfter, true},
        {4724, "(a, b)", kTypeElementRef, "a", false, kTypeEmpty, kLinkAfter, true},
        {4725, "(a, b)", kTypeElementRef, "a", false, kTypeExclusion, kLinkAfter, true},
        {4726, "(#PCDATA | a)", kTypePcdata, "", false, kTypeSequence, kLinkAppendChild, true},
        {4727, "EMPTY", kTypeEmpty, "", false, kTypeSequence, kLinkAppendChild, true},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.message);
        // Each row needs its own model, since mix and doc are defined again under the same names.
        // The node of the previous row has been deleted by then.
        model.reset(new Model);
        DefNode* mix = ParamDef("mix", "(a | b)");
        DefNode* doc = Def("doc", c.doc);
        DefNode* holder = c.inMix ? mix : doc;
        // The two special numbers are tested before the search by type, because a definition is
        // its own target and not a node inside its content.
        ContentNode* target = c.targetType == 9    ? doc
                              : c.targetType == 20 ? mix
                                                   : Node(holder, c.targetType, c.targetName);
        ASSERT_NE(target, nullptr);
        ContentNode* node = MakeNode(c.node, doc);
        ASSERT_NE(node, nullptr);
        // Starting from -1 shows that CheckLink wrote the number itself, as -1 is not an expected
        // message.
        int message = -1;
        EXPECT_EQ(model->CheckLink(target, node, c.mode, true, &message), 0);
        EXPECT_EQ(message, c.message);
        if (c.linkRefused) {
            // Taken after CheckLink has run, so a difference can come from LinkNode alone.
            std::string before = Dump(*model);
            EXPECT_EQ(model->LinkNode(target, node, c.mode), 0);
            EXPECT_EQ(Dump(*model), before) << "a refused link leaves the model as it was";
        }
        // The inner group still belongs to doc's tree and must not be freed here. The other nodes
        // were never attached, because LinkNode either refused them or was not called, so the test
        // still owns them.
        if (c.node != kNodeInnerGroup) delete node;
    }
}

TEST_F(EditRules, AllowedLinks) {
    DefNode* doc = Def("doc", "(a, b) -(c)");
    // Accepts a link when the answer is 1 and the message is 0. Asking does not attach the node,
    // so it is deleted at once and the same doc serves all the calls.
    auto allowed = [this](ContentNode* target, ContentNode* node, int mode) {
        int message = -1;
        int answer = model->CheckLink(target, node, mode, true, &message);
        delete node;
        return answer == 1 && message == 0;
    };
    EXPECT_TRUE(allowed(doc, new DefNode(N("fresh")), kLinkAfter)) << "a new top-level definition";
    // An element without an occurrence may be wrapped, unlike the target of row 4712, which is
    // already a*.
    EXPECT_TRUE(allowed(Node(doc, kTypeElementRef, "a"), model->NewContentNode(kTypeZeroOrOne), kLinkAbove));
    // An inclusion may follow an exclusion, while row 4718 refuses one placed before it: the order
    // is exclusion, then inclusion.
    EXPECT_TRUE(allowed(Node(doc, kTypeExclusion), model->NewContentNode(kTypeInclusion), kLinkAfter));
    // An exclusion list takes another element reference, where row 4710 refuses #PCDATA in the
    // same place.
    EXPECT_TRUE(allowed(Node(doc, kTypeElementRef, "c"), model->NewElementRef(N("d")), kLinkAfter));
    EXPECT_TRUE(allowed(Node(doc, kTypeSequence), model->NewContentNode(kTypeGeneric), kLinkAfter));
    // A null target is answered with 0, and the message argument may be left out.
    EXPECT_EQ(model->CheckLink(nullptr, doc, kLinkAfter, false), 0);
}

// One definition supplies the node for each row. The definition itself, #PCDATA, EMPTY, the
// exclusion and the reference inside it refuse with a message of their own, while a and the
// sequence accept. The last row asks for kTypeSequence, which is no occurrence: the answer is 0
// and the message stays 0, so a caller cannot rely on a message to detect a refusal.
TEST_F(EditRules, OccurrenceRules) {
    DefNode* doc = Def("doc", "(a, #PCDATA, EMPTY) -(b)");
    struct Case {
        ContentNode* node;
        int type;
        int answer;
        int message;
    } cases[] = {
        {doc, kTypeZeroOrMore, 0, 4730},
        {Node(doc, kTypePcdata), kTypeZeroOrMore, 0, 4731},
        {Node(doc, kTypeEmpty), kTypeZeroOrOne, 0, 4732},
        {Node(doc, kTypeExclusion), kTypeOneOrMore, 0, 4733},
        {Node(doc, kTypeElementRef, "b"), kTypeOneOrMore, 0, 4734},
        {Node(doc, kTypeElementRef, "a"), kTypeExactlyOne, 1, 0},
        {Node(doc, kTypeSequence), kTypeZeroOrOne, 1, 0},
        {Node(doc, kTypeElementRef, "a"), kTypeSequence, 0, 0},
    };
    for (const Case& c : cases) {
        // The accepted rows expect 0, so the start value -1 shows that the message is written on
        // success too.
        int message = -1;
        EXPECT_EQ(model->CanSetOccurrence(c.node, c.type, &message), c.answer) << c.message;
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(EditRules, GrammarStrictAndLenient) {
    DefNode* doc = Def("doc", "(a, G(b))");
    // The last argument selects the lenient check, which accepts undefined elements and the
    // generic node. Null means that no error was found; otherwise the result is the offending
    // node.
    EXPECT_EQ(Model::FindStructureError(doc, kCategoryElementDef, true), nullptr);
    ContentNode* strict = Model::FindStructureError(doc, kCategoryElementDef, false);
    EXPECT_EQ(strict, Node(doc, kTypeElementRef, "a")) << "a reference to an element without content";
    // With a and b defined the references pass, so the strict check gets as far as the generic
    // node.
    Def("a", "#PCDATA");
    Def("b", "EMPTY");
    EXPECT_EQ(Model::FindStructureError(doc, kCategoryElementDef, false), Node(doc, kTypeGeneric))
        << "a generic node passes only the lenient check";

    DefNode* empty = Def("empty");
    EXPECT_EQ(Model::FindStructureError(empty, kCategoryElementDef, true), nullptr);
    // There is no child to blame in an empty definition, so the strict check returns the
    // definition itself.
    EXPECT_EQ(Model::FindStructureError(empty, kCategoryElementDef, false), empty);
    DefNode* mix = ParamDef("mix", "(a | %other)");
    EXPECT_EQ(Model::FindStructureError(mix, kCategoryElementDef, true), Node(mix, kTypeParamRef))
        << "parameter entities do not nest";
}

TEST_F(EditRules, LinkNodeRecordsAndNotifies) {
    DefNode* doc = Def("doc", "(a, b)");
    RecordingView view;
    model->AddView(&view);
    ContentNode* a = Node(doc, kTypeElementRef, "a");
    ContentNode* occurrence = model->NewOccurrenceNode(kTypeZeroOrOne);
    ASSERT_EQ(model->LinkNode(a, occurrence, kLinkAbove), 1);
    // The occurrence node has taken the place of a and holds it as a child, while b remains the
    // next item of the sequence.
    EXPECT_EQ(TreeText(doc->FirstContent()), "t5(t4(@a) @b)");
    // Must hold before back() is called, which is undefined on an empty vector.
    ASSERT_FALSE(view.changes.empty());
    EXPECT_EQ(view.changes.back(), std::make_pair(occurrence, int(kChangeLinkedNode)));
    EXPECT_TRUE(model->Undo()->CanUndo());

    // A second content model breaks the element: the link is undone and refused.
    std::string before = Dump(*model);
    ContentNode* second = model->NewGroupNode(kTypeSelection);
    second->AppendChild(model->NewContentNode(kTypePcdata));
    EXPECT_EQ(model->LinkNode(doc->FirstContent(), second, kLinkAfter), 0);
    EXPECT_EQ(Dump(*model), before);
    // A refused node stays with the test and must be deleted here, unlike the occurrence node,
    // which the model took over.
    delete second;
    // The view lives on the stack and the model in the fixture, so the model would otherwise keep
    // a pointer to a dead view.
    model->RemoveView(&view);
}

} // namespace
