// Content-model validation: a table of content models with the nodes they flag or the syntax
// error they give; parameter entities, including one that contains itself; stepping through the
// model; clearing the marks.
#include "model_fixture.h"
#include "validate.h"

#include <string>

namespace {

using Validation = ModelFixture;

// The flagged nodes of a definition's content, in pre-order, as text.
std::string Flagged(DefNode* d) {
    std::string s;
    // The walk starts after d, so d's own mark is never part of the text. Each name is followed by
    // a space, which is why the expected strings end in one: "@a @a ".
    for (ContentNode* n = NextInContent(d, d); n; n = NextInContent(n, d))
        if (!n->errorFree) s += NodeText(n) + " ";
    return s;
}

// Most of the problem rows are ambiguities. In "(a?, a)" a leading a could match either reference,
// so both are flagged; in "(a, a)" the first is required and nothing is in doubt. The last two
// rows do the same through a repetition: after "(a, b?)*" a b may close the group or begin the
// next one.
TEST_F(Validation, ContentModels) {
    struct Case {
        const char* content;
        const char* flagged; // empty: no problem
        bool syntaxError;
    } cases[] = {
        {"(a, a)", "", false},
        {"(a?, a)", "@a @a ", false},
        {"(a | a)", "@a @a ", false},
        {"(#PCDATA | #PCDATA)", "t12 t12 ", false},
        {"(a*, b?, a)", "@a @a ", false},
        {"(#PCDATA | a | b)*", "", false},
        {"((a, b) | (a, c))", "@a @a ", false},
        {"(a, (b | c)*, b)", "@b @b ", false},
        {"(a & b)", "", false},
        {"(a? & a)", "@a @a ", false},
        {"((a | b)+, c)", "", false},
        {"(a, b) -(a)", "", false},
        {"a", "", false},
        {"((a))", "", true},
        {"CDATA -(a)", "", true},
        {"(a, d) +(b) -(c)", "", true},
        {"((a, b?)*, (b | c)+)", "@b @b ", false},
        {"((a | b)*, (b, c)*)+", "@b @b ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // A fresh model for each row keeps marks and the earlier definition of "d" out of the next
        // case.
        model.reset(new Model);
        DefNode* d = Def("d", c.content);
        ContentCheck* check = model->CheckElement(d, true);
        // The first character of flagged is zero for an empty string, so a row expects a check
        // object exactly when it names flagged nodes or a syntax error.
        bool problem = c.syntaxError || *c.flagged;
        ASSERT_EQ(check != nullptr, problem);
        // A null result means the content has no problem; there is then nothing to compare or
        // delete.
        if (!check) continue;
        EXPECT_EQ(check->syntaxError != nullptr, c.syntaxError);
        // The flagged text of a syntax-error row is not compared here, since such a check marks
        // the node at fault and the table does not name it.
        if (!c.syntaxError) {
            EXPECT_EQ(Flagged(d), c.flagged);
        }
        // The caller owns the check. The marks live in the content nodes and outlast it, so
        // Flagged can still read them once a check is deleted.
        delete check;
        // The same check again gives the same marks; clearing them leaves none.
        delete model->CheckElement(d, true);
        if (!c.syntaxError) {
            EXPECT_EQ(Flagged(d), c.flagged);
        }
        model->ClearErrorMarks();
        EXPECT_EQ(Flagged(d), "");
        // The definition's own mark is tested apart because Flagged leaves it out.
        EXPECT_EQ(d->errorFree, 1);
    }
}

TEST_F(Validation, ProblemsListEachNodeOnce) {
    // The two a references compete both at the start and after the first a has matched, so the
    // same pair is met more than once; the list must still hold two entries.
    DefNode* d = Def("d", "(a*, b?, a)");
    // With false the syntax check is off, yet ambiguous nodes are still looked for and reported.
    ContentCheck* check = model->CheckElement(d, false);
    ASSERT_NE(check, nullptr);
    ASSERT_NE(check->problems, nullptr);
    EXPECT_EQ(check->problems->Count(), 2u);
    EXPECT_EQ(check->definition, d);
    delete check;
}

// Repeated choices as wide as a generated DTD's, where every position follows every other: a name
// given twice is flagged at both places and listed once each, in pre-order; nothing else is.
TEST_F(Validation, WideRepeatedChoices) {
    // -1 repeats no name; 0, 57 and 119 repeat the first, a middle and the last of the 120 names.
    for (int twice : {-1, 0, 57, 119}) {
        SCOPED_TRACE(twice);
        model.reset(new Model);
        std::string content = "(a0";
        for (int i = 1; i < 120; ++i)
            content += " | a" + std::to_string(i);
        // The repeated name goes at the end, so its second place is the last node in pre-order
        // whichever name was chosen.
        if (twice >= 0) content += " | a" + std::to_string(twice);
        DefNode* d = Def("d", content + ")*");
        ContentCheck* check = model->CheckElement(d, true);
        if (twice < 0) {
            EXPECT_EQ(check, nullptr);
            continue;
        }
        ASSERT_NE(check, nullptr);
        ASSERT_NE(check->problems, nullptr);
        std::string name = "@a" + std::to_string(twice);
        EXPECT_EQ(Flagged(d), name + " " + name + " ");
        std::string listed;
        // The list is compared in order, and a node listed twice would add a third word. Any node
        // but the first reference reads as "second "; the comparison of Flagged above has already
        // shown that only the two references carry marks. substr(1) drops the "@" to get the bare
        // name.
        for (auto* c = check->problems->FirstCell(); c; c = check->problems->NextCell(c))
            listed += (c->data == Node(d, kTypeElementRef, name.substr(1), 0) ? "first " : "second ");
        EXPECT_EQ(listed, "first second ");
        delete check;
    }
}

TEST_F(Validation, SyntaxErrorsNameTheNode) {
    // A definition with no content at all has no child to blame, so the error names the definition
    // itself.
    DefNode* empty = Def("empty");
    ContentCheck* check = model->CheckElement(empty, true);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->syntaxError, empty) << "an element without content";
    delete check;
    EXPECT_EQ(model->CheckElement(empty, false), nullptr) << "no defined result is asked; no failure";

    // The inner group "(a)" is the faulty one. Index 1 picks it, as the outer sequence is number
    // 0.
    DefNode* single = Def("single", "((a), b)");
    check = model->CheckElement(single, true);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->syntaxError, Node(single, kTypeSequence, "", 1)) << "a connector with one child";
    // A syntax error sets the node's mark as well as the pointer in the check.
    EXPECT_EQ(check->syntaxError->errorFree, 0);
    delete check;
}

TEST_F(Validation, ParameterEntitiesAreCheckedAsTheirContent) {
    ParamDef("mix", "(a | b)");
    // Seen through the entity this is "((a | b) | a)". The two clashing references lie in
    // different definitions, so one mark lands in the content of %mix and the other in that of d.
    DefNode* d = Def("d", "(%mix | a)");
    ContentCheck* check = model->CheckElement(d, true);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(Flagged(Find("%mix")), "@a ");
    EXPECT_EQ(Flagged(d), "@a ");
    delete check;

    // Nothing defines %none, so the reference in e is what the error points at.
    DefNode* e = Def("e", "(x, %none)");
    check = model->CheckElement(e, true);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->syntaxError, Node(e, kTypeParamRef)) << "an entity without content";
    delete check;
}

TEST_F(Validation, AParameterEntityThatContainsItselfIsASyntaxError) {
    // Only a damaged model holds this: the editor refuses to nest parameter entities.
    DefNode* loop = ParamDef("loop", "(a | b)");
    // The reference goes inside the choice group, which makes the content (a | b | %loop). A name
    // that begins with "%" gives a parameter reference node, the kind looked up below.
    loop->FirstContent()->AppendChild(model->NewElementRef(N("%loop")));
    DefNode* d = Def("d", "(%loop, c)");
    for (bool syntax : {true, false}) {
        ContentCheck* check = model->CheckElement(d, syntax);
        ASSERT_NE(check, nullptr);
        // The node named is the reference inside loop, where the circle closes, and not the one in
        // d that led there.
        EXPECT_EQ(check->syntaxError, Node(loop, kTypeParamRef))
            << "reported with or without the syntax check";
        delete check;
    }
}

// Of the five definitions only a and c are ambiguous, so successive calls must stop at a, at c and
// then at a again, passing over doc, b and single.
TEST_F(Validation, StepsThroughTheModel) {
    Def("doc", "(a, b)");
    model->SetRoot(N("doc"));
    Def("a", "(x | x)");
    Def("b", "#PCDATA");
    Def("c", "(y?, y)");
    Def("single", "z");
    ContentCheck* check = model->CheckNextElement(true);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(Narrow(check->definition->name), "a");
    ASSERT_NE(check->referencePath, nullptr);
    EXPECT_EQ(check->referencePath->Count(), 2u) << "the reference to a, then doc";
    // The copied ring belongs to the caller and is deleted apart from the check.
    PtrRing<ContentNode>* copy = check->CopyReferencePath();
    EXPECT_EQ(copy->Count(), 2u);
    delete copy;
    delete check;
    check = model->CheckNextElement(true);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(Narrow(check->definition->name), "c");
    delete check;
    // The mark left on a by the first call does not hide it from a later round.
    check = model->CheckNextElement(true);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(Narrow(check->definition->name), "a") << "the walk goes round once from the first";
    delete check;
    // One call clears the marks of every definition the walk flagged, here both a and c.
    model->ClearErrorMarks();
    EXPECT_EQ(g_refreshPending, 1);
    EXPECT_EQ(Flagged(Find("a")), "");
    EXPECT_EQ(Flagged(Find("c")), "");
}

TEST_F(Validation, AValidModelGivesNoCheck) {
    Def("doc", "(a, (b | c)*)");
    Def("a", "(#PCDATA | b)*");
    // EMPTY is content in its own right, unlike a definition given no content, which is a syntax
    // error.
    Def("b", "EMPTY");
    Def("c", "b");
    EXPECT_EQ(model->CheckNextElement(true), nullptr);
    // Once a whole round has found nothing, the cursor points at no definition.
    EXPECT_EQ(model->ValidationCursor(), nullptr);
}

TEST_F(Validation, AnEmptyExclusionIsASyntaxError) {
    DefNode* d = Def("d", "(a, b)");
    // The group is built by hand and gets no children, which gives an exclusion that lists no
    // names.
    ContentNode* exclusion = model->NewGroupNode(kTypeExclusion);
    d->AppendChild(exclusion);
    ContentCheck* check = model->CheckElement(d, true);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->syntaxError, exclusion);
    delete check;
}

} // namespace
