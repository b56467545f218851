// Editing in a tree view of a small imported book: drop zones, insert positions beside elision
// markers and for exceptions, the delete question, the double click, the clipboard commands and
// their undo groups.
#include "objdlgs.h"
#include "shell_fixture.h"

#include "undo.h"

#include "win32/standin_present.h"
#include "xserver.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using shell_test::Text;

TEST(DropZones, TrianglesOnTheShortSidesHalvesOnTheLongOnes) {
    // The nearer edge wins near the short sides. In the 100 by 20 box the point (9, 10) is 9 from
    // the left and 10 from the top, so it is left; (9, 2) is only 2 from the top, so it is top.
    // Between the triangles the middle line decides: in the 20 wide box, x = 15 lies past 10 and
    // gives right.
    struct Case {
        RECT box;
        POINT point;
        int side;
    } cases[] = {
        // 100 wide, 20 high: the left and right triangles reach 10 inside.
        {{0, 0, 100, 20}, {2, 10}, kSideLeft},
        {{0, 0, 100, 20}, {9, 10}, kSideLeft},
        {{0, 0, 100, 20}, {9, 2}, kSideTop},
        {{0, 0, 100, 20}, {50, 18}, kSideBottom},
        {{0, 0, 100, 20}, {95, 10}, kSideRight},
        {{0, 0, 100, 20}, {95, 1}, kSideTop},
        // 20 wide, 100 high: the top and bottom triangles.
        {{0, 0, 20, 100}, {10, 3}, kSideTop},
        {{0, 0, 20, 100}, {2, 50}, kSideLeft},
        {{0, 0, 20, 100}, {15, 50}, kSideRight},
        {{0, 0, 20, 100}, {10, 97}, kSideBottom},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DropSide(c.box, c.point), c.side) << c.point.x << "," << c.point.y;
    EXPECT_EQ(DropCursor(kSideLeft), 151);
    EXPECT_EQ(DropCursor(kSideRight), 152);
    EXPECT_EQ(DropCursor(kSideTop), 153);
    EXPECT_EQ(DropCursor(kSideBottom), 154);
}

using shell_test::HostFile;
using shell_test::Shell;

// Gives the tests a hand on the imported book: clicks and drags aimed at display nodes, and a way
// to save, export and have the result judged. Tests in a derived class can swap the way the mouse
// is moved and keep the rest.
class TreeEditTest : public shell_test::ImportedModelTest {
  protected:
    // The base class has to be set up first, because the import needs its running program. Each
    // test then starts from a fresh import of find.dtd and cannot see another test's edits.
    void SetUp() override {
        ImportedModelTest::SetUp();
        Import(std::string(SCHEMORA_TEST_SOURCE_DIR) + "/find.dtd");
    }

    // Node boxes are in diagram coordinates and must be turned into window ones before the click.
    // A failed ASSERT leaves only this helper, not the test that called it.
    void ClickOn(DisplayNode* node) {
        POINT middle{(node->box.left + node->box.right) / 2, (node->box.top + node->box.bottom) / 2};
        ASSERT_TRUE(view->LogicalToDevice(middle));
        standin::ClickWindow(view->m_hWnd, middle.x, middle.y);
        Pump();
    }

    // The screen point of a diagram point of the view.
    POINT OnScreen(POINT diagram) {
        // EXPECT and not ASSERT, because the fatal form cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(view->LogicalToDevice(diagram));
        ::ClientToScreen(view->m_hWnd, &diagram);
        return diagram;
    }

    // As a hand would: press on a node, move off it in a few steps, over the drop point, release
    // (with Ctrl held for a copy).
    virtual void DragTo(DisplayNode* node, POINT screen, bool ctrl = false) {
        // DragEndToEnd goes through this method, so a class that overrides it runs the same
        // scenario with another source of mouse events.
        DragMouse(OnScreen(Middle(node->box)), screen, ctrl);
    }

    // The reference to `name` inside a display node's subtree.
    DisplayNode* ShownIn(DisplayNode* top, const char* name) {
        // The node that follows the whole subtree in preorder marks the end of the walk. For the
        // last subtree of the tree it is null, and the loop ends there as well. The top node
        // itself is also looked at.
        TreeNode* end = top->NextSkippingChildren();
        for (TreeNode* n = top; n && n != end; n = n->NextPreorder())
            if (auto* d = static_cast<DisplayNode*>(n);
                d->target && d->target->IsReference() &&
                static_cast<RefNode*>(d->target)->Definition() == Element(name))
                return d;
        return nullptr;
    }

    // As a person would with the mouse: APPENDIX dragged out of BOOK into CHAPTER's content model,
    // after CHAPTER's TITLE; undo and redo take the move back and bring it again as one step; saved
    // and exported, onsgmls judges a document that uses the new model.
    void DragEndToEnd() {
        // With the clock standing still, the two presses of a double click belong together, and
        // only AdvanceClock separates one gesture from the next.
        standin::SetManualClock(true, 1000);
        // The layout has to be brought up to date before the first click, since the click is aimed
        // at the middle of a node's box.
        view->RequestUpdate(false);
        view->FlushUpdate();
        DisplayNode* chapter = static_cast<DisplayNode*>(Shown("chapter")->SkipOccurrence());
        DoubleClick(chapter);
        view->FlushUpdate();
        DisplayNode* title = ShownIn(chapter, "title");
        ASSERT_NE(title, nullptr) << "CHAPTER expanded by the double click";
        // Five seconds put the next press far beyond the double-click time, so the start of the
        // drag is not taken for another click on the same spot.
        standin::AdvanceClock(5000);
        ASSERT_TRUE(InContent("book", "appendix"));

        // The lower half of TITLE's box, away from the end triangles: the side after it.
        RECT box = title->box;
        // With orientation set, siblings stand side by side and "after" is the right edge;
        // otherwise they are stacked and it is the bottom edge. Two units inside the edge keeps
        // the point within the box.
        POINT after = view->orientation ? POINT{box.right - 2, (box.top + box.bottom) / 2}
                                        : POINT{(box.left + box.right) / 2, box.bottom - 2};
        DragTo(static_cast<DisplayNode*>(Shown("appendix")->WithOccurrence()), OnScreen(after));
        EXPECT_TRUE(InContent("chapter", "appendix")) << LastMessage();
        EXPECT_FALSE(InContent("book", "appendix")) << "a drag without Ctrl moves";
        // A finished drag must leave neither its cursor nor its item behind in the frame.
        EXPECT_EQ(g_frame->busyCursorId, 0u) << "the normal cursor is back";
        EXPECT_EQ(g_frame->drag.item, nullptr);

        Key('Z', false, true);
        EXPECT_TRUE(InContent("book", "appendix"));
        EXPECT_FALSE(InContent("chapter", "appendix")) << "one undo takes the whole move back";
        Key('R', false, true);
        EXPECT_TRUE(InContent("chapter", "appendix"));
        EXPECT_FALSE(InContent("book", "appendix"));

        std::string dtd = SaveAndExport();
        ASSERT_GT(dtd.size(), 100u) << LastMessage();
        // The document has APPENDIX inside CHAPTER and none in BOOK, so it is valid only if the
        // exported DTD carries both halves of the move.
        EXPECT_EQ(Judge("<book><title>t</title><chapter><title>c</title><appendix><title>a</title>"
                        "</appendix></chapter></book>"),
                  "")
            << dtd;
    }

    // Saves the model as book.mdl and exports it as book.dtd in the work folder; the DTD's text.
    std::string SaveAndExport() {
        // The file name is handed over before each command, because the file dialog comes up while
        // the command runs. A failed check here does not stop the method, so callers test the size
        // of the returned text.
        std::string saved = work + "/book.mdl";
        AnswerFiles({saved});
        Command(CMD_SAVE_AS);
        EXPECT_GT(HostFile(saved).size(), 100u) << LastMessage();
        EXPECT_FALSE(model->IsModified());
        AnswerFiles({work + "/book.dtd"});
        Command(CMD_EXPORT);
        // Takes the answering function away again, so that later dialogs do not get the export's
        // file name.
        Answer(nullptr);
        return HostFile(work + "/book.dtd");
    }
    // What onsgmls says of a document on the exported DTD (nothing when it is valid). An export
    // with the document type declaration ("Include Doctype", the default) is the document's prolog.
    std::string Judge(const std::string& body) {
        // Works on the file that SaveAndExport left in the work folder, so that has to run first.
        std::string doc = work + "/doc.sgm", dtd = HostFile(work + "/book.dtd");
        // rfind with position 0 asks whether the text starts with the word. If it does, the DTD
        // itself becomes the top of the document; if not, a DOCTYPE line refers to the file.
        if (dtd.rfind("<!DOCTYPE", 0) == 0)
            std::ofstream(doc) << dtd << body << "\n";
        else
            std::ofstream(doc) << "<!DOCTYPE book SYSTEM \"" << work << "/book.dtd\">\n" << body << "\n";
        // With -s only error messages are printed, and 2>&1 brings them into the returned text. An
        // empty string therefore means that the document is valid.
        return Shell("SGML_CATALOG_FILES=/etc/sgml/catalog onsgmls -s " + doc + " 2>&1");
    }

    // The two clicks follow each other with no message loop and no step of the clock between them,
    // so they count as one double click.
    void DoubleClick(DisplayNode* node) {
        POINT middle{(node->box.left + node->box.right) / 2, (node->box.top + node->box.bottom) / 2};
        ASSERT_TRUE(view->LogicalToDevice(middle));
        standin::ClickWindow(view->m_hWnd, middle.x, middle.y);
        standin::ClickWindow(view->m_hWnd, middle.x, middle.y);
        Pump();
    }
};

TEST_F(TreeEditTest, DeleteAsksWithTheRegularAndReadOnlyCounts) {
    // The first number counts the copies that can be deleted, the second those that cannot. With a
    // second number of 0 the word "regular" disappears, and one copy gets the singular wording:
    // "Delete it?" instead of "Delete them all?".
    EXPECT_EQ(DeleteQuestion(2, 1),
              "There are 2 regular copies of this object, and 1 that cannot be modified.  "
              "Delete all regular copies?");
    EXPECT_EQ(
        DeleteQuestion(1, 1),
        "There is 1 regular copy of this object, and 1 that cannot be modified.  Delete the regular copy?");
    EXPECT_EQ(DeleteQuestion(1, 0), "There is 1 copy of this object.  Delete it?");
    EXPECT_EQ(DeleteQuestion(3, 0), "There are 3 copies of this object.  Delete them all?");

    // A read-only APPENDIX makes the TITLE reference inside it the one that cannot be modified.
    // That gives the counts 2 and 1 in the question checked below.
    Element("appendix")->MarkReadOnly(this, false);
    DisplayNode* title = Shown("title");
    ASSERT_NE(title, nullptr);
    view->SelectNode(title);
    g_frame->UpdateMenus(); // as a click would: Delete follows the selection
    std::string asked, caption;
    // Cancel comes first because it must leave the model as it was; the second round then deletes
    // from the same state. The texts kept for the checks after the loop are those of the last
    // round.
    for (INT_PTR answer : {IDCANCEL, IDOK}) {
        Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            char text[512] = "";
            ::GetDlgItemTextA(d.dialog, IDC_MESSAGE, text, sizeof text);
            asked = text;
            caption = d.caption;
            return answer;
        });
        Command(CMD_DELETE);
        Answer(nullptr);
        if (answer == IDCANCEL) {
            EXPECT_NE(Element("title")->FirstChild(), nullptr) << "Cancel deletes nothing";
        }
    }
    EXPECT_EQ(asked, DeleteQuestion(2, 1));
    EXPECT_EQ(caption, "Delete Elements");
    DefNode* title2 = Element("title");
    ASSERT_NE(title2, nullptr) << "a referenced definition keeps its place";
    EXPECT_EQ(title2->FirstChild(), nullptr) << "its content goes";
    // References and content went in one command, so a single undo has to bring the content back.
    model->Undo()->Undo();
    EXPECT_NE(Element("title")->FirstChild(), nullptr) << "one undo takes the delete back";
}

TEST_F(TreeEditTest, InsertPositionsStepOverElidedRunsAndPlaceExceptions) {
    DisplayNode* title = Shown("title");
    ASSERT_NE(title, nullptr);
    // When TITLE's display node has another node around it for its occurrence, its siblings stand
    // beside that outer node. The walk has to start on that level.
    DisplayNode* first = title->WithOccurrence() == title ? title : static_cast<DisplayNode*>(title->Up());
    DisplayNode* marker = first->After();
    ASSERT_NE(marker, nullptr);
    DisplayNode* last = static_cast<DisplayNode*>(marker->Up()->LastChild());
    // The run needs two different nodes, one to stay visible as the marker and one to be hidden.
    // With a single node, "after the marker" and "after the run" would be the same place.
    ASSERT_NE(last, marker);
    marker->Elide();
    last->Elide(); // joins the marker's run
    ASSERT_TRUE(marker->elided);
    ASSERT_TRUE(last->hidden);

    auto* element = new ContentNode(kTypeElementRef);
    // The item stands for what would be inserted; here its target has just a type. ResolveInsert
    // changes the place it is given to the real position, or returns false and puts the reason
    // into message.
    ProxyNode item;
    item.target = element;
    UINT message = 0;
    InsertPlace after{marker, nullptr, kLinkAfter};
    ASSERT_TRUE(view->ResolveInsert(after, &item, &message));
    EXPECT_EQ(after.display, last) << "after the marker means after the whole hidden run";
    // The marker is the first node of its run, so the place before it needs no correction.
    InsertPlace before{marker, nullptr, kLinkBefore};
    ASSERT_TRUE(view->ResolveInsert(before, &item, &message));
    EXPECT_EQ(before.display, marker);
    InsertPlace into{marker, nullptr, kLinkAppendChild};
    EXPECT_FALSE(view->ResolveInsert(into, &item, &message));
    EXPECT_EQ(message, static_cast<UINT>(kStrHiddenNode));
    // ResolveInsert works out a place and inserts nothing, so the new node still belongs to the
    // test.
    delete element;

    // An inclusion asked before the expanded root goes into its definition, after the content.
    auto* inclusion = new ContentNode(kTypeInclusion);
    // The item still points at the deleted element and needs its new target before it is used
    // again.
    item.target = inclusion;
    DisplayNode* root = view->Roots();
    InsertPlace exception{root, nullptr, kLinkBefore};
    ASSERT_TRUE(view->ResolveInsert(exception, &item, &message)) << message;
    // Asked for was a place before the root; the answer is one after BOOK's first content. Both
    // the node and the direction have changed, so a caller must use the place as it comes back.
    EXPECT_EQ(exception.model, Element("book")->FirstContent());
    EXPECT_EQ(exception.direction, kLinkAfter);
    // Into a contracted reference with content: refused.
    DisplayNode* chapter = Shown("chapter");
    ASSERT_NE(chapter, nullptr);
    // The reference has to be closed for this check, since its content would otherwise be on view
    // and could take a child.
    chapter->Collapse(view);
    InsertPlace contracted{chapter, nullptr, kLinkAppendChild};
    EXPECT_FALSE(view->ResolveInsert(contracted, &item, &message));
    EXPECT_EQ(message, static_cast<UINT>(kStrContracted));
    delete inclusion;
}

TEST_F(TreeEditTest, ADoubleClickOnABoxTogglesItsExpansion) {
    standin::SetManualClock(true, 1000);
    // Laying out first gives the boxes their positions; the double click is aimed at the middle of
    // one.
    view->RequestUpdate(false);
    view->FlushUpdate();
    DisplayNode* chapter = Shown("chapter");
    ASSERT_NE(chapter, nullptr);
    DisplayNode* shown = static_cast<DisplayNode*>(chapter->SkipOccurrence());
    ASSERT_EQ(shown->FirstChild(), nullptr);
    DoubleClick(shown);
    // The node is looked up again after each toggle, so the checks do not rest on a pointer from
    // before the display changed.
    shown = static_cast<DisplayNode*>(Shown("chapter")->SkipOccurrence());
    EXPECT_NE(shown->FirstChild(), nullptr) << "expanded";
    view->FlushUpdate();
    // Without this pause the next two presses would follow the first two at the same moment and
    // could be taken as part of the same gesture.
    standin::AdvanceClock(5000);
    DoubleClick(shown);
    shown = static_cast<DisplayNode*>(Shown("chapter")->SkipOccurrence());
    EXPECT_EQ(shown->FirstChild(), nullptr) << "contracted again";
}

TEST_F(TreeEditTest, CopyAndPasteIsOneUndoStepAndRefusalsLeaveTheModel) {
    DisplayNode* title = Shown("title");
    ASSERT_NE(title, nullptr);
    view->SelectNode(title);
    Command(CMD_COPY);
    EXPECT_EQ(LastMessage(), "Copied onto the clipboard");
    // Pasting into the contracted CHAPTER reference is refused and changes nothing.
    DisplayNode* chapter = Shown("chapter");
    view->SelectNode(chapter);
    // References to TITLE are counted over the whole model, so a paste that ended up in the wrong
    // place would also change the number.
    int before = model->Elements().CountReferences(Element("title"));
    // Which arrow means "into" and which "beside" depends on the orientation. With it set,
    // children lie below, so down pastes into the node and right beside it; without it the two are
    // exchanged, as in the second paste.
    Command(view->orientation ? CMD_PASTE_DOWN : CMD_PASTE_RIGHT);
    EXPECT_EQ(LastMessage(), "Cannot insert into contracted element.");
    EXPECT_EQ(model->Elements().CountReferences(Element("title")), before);
    // The refused paste must not leave an empty undo step behind. This also shows that neither the
    // import nor the copy can be undone.
    EXPECT_FALSE(model->Undo()->CanUndo());
    // Beside the title: a second TITLE reference in BOOK's content, taken back by one undo.
    view->SelectNode(Shown("title"));
    Command(view->orientation ? CMD_PASTE_RIGHT : CMD_PASTE_DOWN);
    EXPECT_EQ(model->Elements().CountReferences(Element("title")), before + 1) << LastMessage();
    model->Undo()->Undo();
    EXPECT_EQ(model->Elements().CountReferences(Element("title")), before);
    model->Undo()->Redo();
    EXPECT_EQ(model->Elements().CountReferences(Element("title")), before + 1);
}

// The first node of a type in a definition's content.
ContentNode* FirstOfType(DefNode* definition, NodeType type) {
    // Passing the definition as both arguments starts the walk at its first content node, and the
    // second argument keeps it inside that definition. The result is null when the type does not
    // occur.
    for (ContentNode* n = NextInContent(definition, definition); n; n = NextInContent(n, definition))
        if (n->Type() == type) return n;
    return nullptr;
}

TEST_F(TreeEditTest, ATerminalWithNoOtherFittingTypeIsNotOffered) {
    ContentNode* pcdata = FirstOfType(Element("para"), kTypePcdata);
    ASSERT_NE(pcdata, nullptr);
    Answer([this](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        templates.push_back(d.templateName);
        return IDCANCEL;
    });
    // The size is taken just before the call, so the check after it sees only a dialog opened by
    // this very call.
    size_t shown = templates.size();
    EXPECT_EQ(RunChooseDialog(g_frame, view, pcdata), IDCANCEL);
    Answer(nullptr);
    EXPECT_EQ(templates.size(), shown) << "no dialog opens";
    EXPECT_EQ(LastMessage(), "This terminal cannot be modified.");
    EXPECT_EQ(pcdata->Type(), kTypePcdata);
}

TEST_F(TreeEditTest, ANewNameInChooseElementIsNamedFirstAndCancelTakesItBack) {
    ContentNode* reference = FirstOfType(Element("chapter"), kTypeElementRef);
    ASSERT_NE(reference, nullptr);
    size_t elements = model->Elements().Count();
    // One reference goes through both rounds. Cancelling the editor has to leave it pointing at
    // TITLE and the element count unchanged, or the second round would start from a changed model.
    for (INT_PTR editor : {IDCANCEL, IDOK}) {
        bool chooserOpen = false;
        int chooserShowings = 0;
        Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            // Dialog #1030 is the element editor, which comes up while OK is being pressed in the
            // chooser, #1031. This function is therefore entered a second time before that press
            // returns.
            if (d.templateName == "#1030") {
                ::SetDlgItemTextA(d.dialog, 317, "A heading");
                standin::PressDialogButton(d.dialog, editor);
                return std::nullopt;
            }
            // Only the first call for the chooser does any work. A later one answers Cancel, so a
            // chooser that stays open cannot hold up the test.
            if (d.templateName != "#1031" || chooserShowings++ > 0) return IDCANCEL;
            ::SetDlgItemTextA(d.dialog, 303, "heading");
            standin::PressDialogButton(d.dialog, IDOK);
            // This has to be read right after the press: after a cancelled editor the chooser must
            // still be on the screen, before anything else closes it.
            chooserOpen = ::IsWindowVisible(d.dialog) != FALSE;
            return std::nullopt;
        });
        RunChooseDialog(g_frame, view, reference);
        Answer(nullptr);
        if (editor == IDCANCEL) {
            EXPECT_TRUE(chooserOpen) << "the chooser stays for another name";
            EXPECT_EQ(Element("heading"), nullptr);
            EXPECT_EQ(model->Elements().Count(), elements);
            EXPECT_EQ(static_cast<RefNode*>(reference)->Definition(), Element("title"));
        } else {
            ASSERT_NE(Element("heading"), nullptr);
            EXPECT_EQ(Text(Element("heading")->title), "A heading");
            EXPECT_EQ(static_cast<RefNode*>(reference)->Definition(), Element("heading"));
        }
    }
}

TEST_F(TreeEditTest, TheElementEditorRefusesATakenName) {
    std::string message;
    Answer([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        // The whole exchange takes place in the first call. Once the refusal has been stored, any
        // further call cancels.
        if (!message.empty()) return IDCANCEL;
        ::SetDlgItemTextA(d.dialog, 303, "chapter");
        standin::PressDialogButton(d.dialog, IDOK);
        // The message is kept before the second try, which could put another one in its place.
        // After the refusal the dialog stays open and takes the new name.
        message = LastMessage();
        ::SetDlgItemTextA(d.dialog, 303, "volume");
        ::SetDlgItemTextA(d.dialog, 317, "  ");
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    });
    CEditElementDlg editor(g_frame, nullptr, view, Element("appendix"), true);
    EXPECT_EQ(editor.DoModal(), IDOK);
    Answer(nullptr);
    EXPECT_EQ(message, "Element Name [chapter] already exists.");
    ASSERT_NE(Element("volume"), nullptr);
    EXPECT_EQ(Text(Element("volume")->title), "volume") << "a blank title takes the name";
    // New name and new title were accepted with one OK and have to come back together.
    model->Undo()->Undo();
    EXPECT_NE(Element("appendix"), nullptr) << "one undo takes the edit back";
}

// As a person would: click an element into another's content model (copy and paste beside),
// add an attribute through the dialogs, undo and redo, save, export; onsgmls judges the export.
TEST_F(TreeEditTest, EditSaveAndExportEndToEnd) {
    standin::SetManualClock(true, 1000);
    view->RequestUpdate(false);
    view->FlushUpdate();
    // APPENDIX goes into CHAPTER's content, after its TITLE.
    ClickOn(Shown("appendix"));
    Key('C', false, true);
    EXPECT_EQ(LastMessage(), "Copied onto the clipboard");
    standin::AdvanceClock(5000);
    DisplayNode* chapter = static_cast<DisplayNode*>(Shown("chapter")->SkipOccurrence());
    DoubleClick(chapter);
    view->FlushUpdate();
    DisplayNode* inner = nullptr;
    {
        // Looks for the TITLE reference inside CHAPTER only; the one in BOOK's own content would
        // be the wrong place for the paste. The walk stops at the node that follows CHAPTER's
        // subtree.
        TreeNode* end = chapter->NextSkippingChildren();
        for (TreeNode* n = chapter; n && n != end && !inner; n = n->NextPreorder())
            if (auto* d = static_cast<DisplayNode*>(n);
                d->target && d->target->IsReference() &&
                static_cast<RefNode*>(d->target)->Definition() == Element("title"))
                inner = d;
    }
    ASSERT_NE(inner, nullptr) << "CHAPTER expanded by the double click";
    standin::AdvanceClock(5000);
    ClickOn(inner);
    // The paste goes beside the selected node, so a click that missed would put APPENDIX elsewhere
    // and the later checks would mislead.
    ASSERT_EQ(view->selected, inner);
    // The arrow points along the row of siblings: right when they stand side by side, down when
    // they are stacked.
    Key(view->orientation ? VK_RIGHT : VK_DOWN, true, false);
    // CHAPTER and APPENDIX are looked up by name on each call, so the same check can be used after
    // the paste, the undo and the redo without holding old pointers.
    auto appendixInChapter = [this] {
        for (ContentNode* n = NextInContent(Element("chapter"), Element("chapter")); n;
             n = NextInContent(n, Element("chapter")))
            if (n->IsReference() && static_cast<RefNode*>(n)->Definition() == Element("appendix"))
                return true;
        return false;
    };
    ASSERT_TRUE(appendixInChapter()) << LastMessage();

    // An attribute for CHAPTER through the attribute list and attribute dialogs.
    standin::AdvanceClock(5000);
    ClickOn(static_cast<DisplayNode*>(Shown("chapter")->SkipOccurrence()));
    Answer([](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        // In the list dialog button 35 opens the attribute dialog, #1025, which is filled in and
        // closed before the press returns. Only then is OK pressed in the list.
        if (d.templateName == "#1024" && ::IsWindowEnabled(::GetDlgItem(d.dialog, 35))) {
            standin::PressDialogButton(d.dialog, 35);
            standin::PressDialogButton(d.dialog, IDOK);
            return std::nullopt;
        }
        if (d.templateName == "#1025") {
            ::SetDlgItemTextA(d.dialog, 311, "status");
            standin::PressDialogButton(d.dialog, 452);
            // Each value is typed into the same field and taken over with button 35 before the
            // next one is typed. The default entered further down, draft, is one of the two.
            for (const char* v : {"draft", "final"}) {
                ::SetDlgItemTextA(d.dialog, 314, v);
                standin::PressDialogButton(d.dialog, 35);
            }
            standin::PressDialogButton(d.dialog, 453);
            ::SetDlgItemTextA(d.dialog, 312, "draft");
            standin::PressDialogButton(d.dialog, IDOK);
            return std::nullopt;
        }
        return IDCANCEL;
    });
    Key('L', false, true);
    Answer(nullptr);
    ASSERT_NE(Element("chapter")->attList, nullptr) << LastMessage();
    EXPECT_NE(Element("chapter")->attList->FindAttribute(FromText("status"), model->Syntax()->generalNames),
              nullptr);

    // Undo takes the paste back, redo brings it again.
    Key('Z', false, true);
    // The attribute was entered after the paste, yet one undo is expected to reach the paste. The
    // attribute stays, as the search for it in the exported text shows.
    EXPECT_FALSE(appendixInChapter());
    Key('R', false, true);
    EXPECT_TRUE(appendixInChapter());

    std::string dtd = SaveAndExport();
    ASSERT_GT(dtd.size(), 100u) << LastMessage();
    EXPECT_NE(dtd.find("status"), std::string::npos) << dtd;
    // The document uses status=final and an APPENDIX inside CHAPTER, so onsgmls accepts it only if
    // both edits reached the DTD.
    EXPECT_EQ(Judge("<book><title>t</title><chapter status=final><title>c</title><appendix><title>a</title>"
                    "</appendix></chapter></book>"),
              "")
        << dtd;
}

// BOOK's sequence dragged beside its own TITLE would leave the model with its copy: the drop is
// refused with the model's reason and BOOK keeps its content.
TEST_F(TreeEditTest, ANodeIsNotMovedIntoItsOwnSubtree) {
    standin::SetManualClock(true, 1000);
    view->RequestUpdate(false);
    view->FlushUpdate();
    DisplayNode* book = RootShowing("book");
    ASSERT_NE(book, nullptr);
    DisplayNode* sequence = book->First();
    ASSERT_NE(sequence, nullptr);
    // The dragged node has to be the sequence that holds TITLE. Only then does the drop point lie
    // inside the subtree being moved.
    ASSERT_EQ(sequence->target->Type(), kTypeSequence);
    DisplayNode* title = ShownIn(book, "title");
    ASSERT_NE(title, nullptr);
    RECT box = title->box;
    POINT after = view->orientation ? POINT{box.right - 2, (box.top + box.bottom) / 2}
                                    : POINT{(box.left + box.right) / 2, box.bottom - 2};

    // The clone belongs to the test. The frame works with it between BeginDrag and EndDrag, so it
    // may be deleted only after EndDrag.
    ProxyNode* item = sequence->CloneShape();
    g_frame->BeginDrag(item, model, 1);
    POINT screen = OnScreen(after);
    // TrackDrag takes the vertical position first. The result 0 means that nothing can be dropped
    // here, and the view keeps the reason in dragError.
    EXPECT_EQ(g_frame->TrackDrag(screen.y, screen.x), 0);
    EXPECT_EQ(view->dragError, 4705u) << "Cannot move an object into itself.";
    g_frame->EndDrag(false, model, false);
    delete item;

    // The same move again, this time by mouse and with the button released over the refused place.
    // All three parts of BOOK must still be there.
    DragTo(sequence, OnScreen(after));
    EXPECT_TRUE(InContent("book", "title"));
    EXPECT_TRUE(InContent("book", "chapter"));
    EXPECT_TRUE(InContent("book", "appendix"));
}

TEST_F(TreeEditTest, DragAnElementIntoAnotherContentModelEndToEnd) {
    DragEndToEnd();
}

// The same through the X server of the virtual display: the presenter's window gets the button
// and motion events as a person's hand would give them.
class TreeEditOnXTest : public TreeEditTest {
  protected:
    void SetUp() override {
        // GTEST_SKIP leaves SetUp at once but TearDown still runs, so display may be null there
        // and the presenter may not be running.
        if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
        standin::PresenterOptions options;
        options.display = server.Display();
        // The presenter starts before the base class brings up the program, so its window exists
        // by the time the tests send events to it.
        ASSERT_TRUE(standin::StartPresenter(options));
        display = XOpenDisplay(server.Display().c_str());
        ASSERT_NE(display, nullptr);
        TreeEditTest::SetUp();
    }
    void TearDown() override {
        // The program goes first, while presenter and X server are still there; the connection and
        // the presenter follow.
        TreeEditTest::TearDown();
        if (display) XCloseDisplay(display);
        if (standin::PresenterRunning()) standin::StopPresenter();
    }

    void Send(int type, POINT at) {
        // Motion events share the button events' leading fields.
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.display = display;
        e.xbutton.window = standin::PresenterWindow();
        e.xbutton.x = at.x;
        e.xbutton.y = at.y;
        e.xbutton.same_screen = True;
        // The button belongs to press and release only. In a motion event that place holds another
        // field, so it stays zero.
        if (type != MotionNotify) e.xbutton.button = Button1;
        long mask = type == MotionNotify  ? PointerMotionMask
                    : type == ButtonPress ? ButtonPressMask
                                          : ButtonReleaseMask;
        XSendEvent(display, e.xbutton.window, False, mask, &e);
        // Waits until the server has dealt with the event, so that press, motion and release
        // arrive in the order they were sent.
        XSync(display, False);
    }
    // The program's loop until `done`, waiting for what the X server brings.
    void PumpUntil(const std::function<bool()>& done) {
        // The number of rounds is limited, so a condition that is not met ends the loop without an
        // error. It is the checks that follow in the test that show it.
        for (int round = 0; round < 400 && !done(); ++round) {
            MSG m;
            if (::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE))
                app.PumpMessage();
            else
                ::WaitMessage();
        }
        Pump();
    }

    void DragTo(DisplayNode* node, POINT screen, bool) override {
        POINT from = OnScreen(Middle(node->box));
        Send(MotionNotify, from);
        Send(ButtonPress, from);
        // The view takes the mouse capture when it handles the press. Motion sent before that
        // would not count as part of a drag.
        PumpUntil([this] { return ::GetCapture() == view->m_hWnd; });
        for (int step = 1; step <= 4; ++step) {
            // The points lie at a quarter, a half, three quarters and the full way: from x = 100
            // to 300 they are 150, 200, 250 and 300. Multiplying before dividing makes the last
            // point exactly the target.
            POINT at{from.x + (screen.x - from.x) * step / 4, from.y + (screen.y - from.y) * step / 4};
            Send(MotionNotify, at);
            // The first three steps only let the program run; after the fourth the drag must have
            // begun, or the release would be a plain click.
            PumpUntil([this, step] { return step < 4 || view->dragging; });
        }
        Send(ButtonRelease, screen);
        PumpUntil([this] { return !view->dragging; });
    }

    // As a member the server is running before SetUp and stops only after TearDown, so it outlasts
    // the connection and the presenter that use it.
    suite_test::XServer server;
    Display* display = nullptr;
};

TEST_F(TreeEditOnXTest, DragAnElementIntoAnotherContentModelEndToEnd) {
    // The scenario is the base class's own; only the overridden DragTo makes the difference.
    DragEndToEnd();
}

} // namespace
