// Moving about a tree view by keys and commands, as the program's loop takes them: the navigation
// keys with Ctrl+Page Up/Down and the history ring, Zoom In's rubber band, Full View, Fit Subtree
// and Track Selected, Show Path and Hide Structure, validation, Populate, the menu state that
// follows the selection and the shortcut menu.
#include "objdlgs.h"
#include "shell_fixture.h"

#include "shelf.h"
#include "undo.h"

namespace {

using shell_test::Text;

class TreeNavTest : public shell_test::ImportedModelTest {
  protected:
    void SetUp() override {
        ImportedModelTest::SetUp();
        Import(std::string(SCHEMORA_TEST_SOURCE_DIR) + "/nav.dtd");
        Command(CMD_HORIZONTAL);
        view->RequestUpdate(false);
        view->FlushUpdate();
        view->SetFocus();
        Pump();
    }

    // The first display node (pre-order over the roots) whose model node is `node`.
    DisplayNode* Showing(const ContentNode* node) {
        for (DisplayNode* root = view->Roots(); root; root = root->After()) {
            TreeNode* end = root->NextSkippingChildren();
            for (TreeNode* n = root; n && n != end; n = n->NextPreorder())
                if (static_cast<DisplayNode*>(n)->target == node) return static_cast<DisplayNode*>(n);
        }
        return nullptr;
    }
    static DisplayNode* Governing(DisplayNode* node) {
        return static_cast<DisplayNode*>(node->WithOccurrence());
    }
    DisplayNode* Past(DisplayNode* node) { return static_cast<DisplayNode*>(node->SkipOccurrence()); }
    DisplayNode* Root() { return view->Roots(); }
    // The node the selection shows (past its occurrence indicator).
    ContentNode* SelectedModelNode() { return view->selected ? Past(view->selected)->target : nullptr; }

    // Typed characters, for the accelerators that are characters ("!", ".").
    void Type(const char* text) {
        standin::TypeText(text);
        RunQueue();
    }
    void Select(DisplayNode* node) {
        view->SelectNode(Governing(node));
        g_frame->UpdateMenus();
    }
    std::string MenuText(UINT id) {
        char text[128] = "";
        ::GetMenuStringA(::GetMenu(g_frame->m_hWnd), id, text, sizeof text, MF_BYCOMMAND);
        return text;
    }
};

TEST_F(TreeNavTest, ArrowsMoveByOrientationAndRetraceTheirPath) {
    DisplayNode* book = Root();
    Select(book);
    // Horizontal: Right goes into the nearest child, Left to the parent.
    Key(VK_RIGHT);
    DisplayNode* sequence = view->selected;
    ASSERT_NE(sequence, book);
    EXPECT_EQ(Past(sequence)->Kind(), kKindConnector);
    EXPECT_EQ(sequence->Up(), book);
    // BOOK's three parts: TITLE, the repeated choice in the middle (nearest), INDEX.
    Key(VK_RIGHT);
    DisplayNode* middle = view->selected;
    ASSERT_EQ(middle->Up(), sequence);
    DisplayNode* first = static_cast<DisplayNode*>(middle->PrevSibling());
    DisplayNode* last = middle->After();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    // Up and Down walk the siblings; going back retraces the way.
    Key(VK_UP);
    EXPECT_EQ(view->selected, first);
    Key(VK_DOWN);
    EXPECT_EQ(view->selected, middle) << "back through the history";
    Key(VK_DOWN);
    EXPECT_EQ(view->selected, last);
    Key(VK_UP);
    EXPECT_EQ(view->selected, middle);
    Key(VK_UP);
    EXPECT_EQ(view->selected, first);
    Key(VK_LEFT);
    EXPECT_EQ(view->selected, sequence);
    // A move that finds nothing stays.
    Select(book);
    Key(VK_LEFT);
    EXPECT_EQ(view->selected, book);

    // Vertical: Down goes into, Up to the parent.
    Command(CMD_VERTICAL);
    view->FlushUpdate();
    Select(Root());
    Key(VK_DOWN);
    EXPECT_EQ(Past(view->selected)->Kind(), kKindConnector);
    Key(VK_UP);
    EXPECT_EQ(view->selected, Root());
}

TEST_F(TreeNavTest, CtrlPageKeysPassConnectorsAndWithoutCtrlTheyScroll) {
    DisplayNode* book = Root();
    Select(book);
    Key(VK_NEXT, false, true);
    DisplayNode* down = view->selected;
    ASSERT_NE(down, book);
    EXPECT_EQ(Past(down)->Kind(), kKindElement) << "connectors and indicators are passed";
    for (DisplayNode* n = down->Up(); n != book; n = n->Up()) {
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(Past(n)->Kind() == kKindConnector || n->Kind() == kKindOccurrence);
    }
    // Ctrl+Page Up goes up past the connectors again.
    Key(VK_PRIOR, false, true);
    EXPECT_EQ(view->selected, book);
    // Ctrl+End: the next leaf in pre-order; Ctrl+Home: back to the display root.
    Key(VK_END, false, true);
    DisplayNode* leaf = view->selected;
    EXPECT_EQ(Past(leaf)->FirstChild(), nullptr);
    EXPECT_NE(leaf, book);
    Key(VK_HOME, false, true);
    EXPECT_EQ(view->selected, book);

    // Without Ctrl, Page Down and End scroll a diagram larger than the window (a vertical tree
    // is deep enough).
    Command(CMD_VERTICAL);
    Command(CMD_EXPAND_ALL);
    view->FlushUpdate();
    RECT before = view->visible;
    ASSERT_LT(before.bottom - before.top, view->diagram.bottom - view->diagram.top);
    ASSERT_LT(before.right - before.left, view->diagram.right - view->diagram.left);
    Key(VK_NEXT);
    EXPECT_GT(view->visible.top, before.top);
    Key(VK_END);
    EXPECT_GT(view->visible.left, before.left);
    EXPECT_EQ(view->selected, Root()) << "the selection stays";
}

TEST_F(TreeNavTest, ZoomInFullViewFitSubtreeAndTrackSelected) {
    RECT client;
    ::GetClientRect(view->m_hWnd, &client);
    Select(Root());
    Command(CMD_EXPAND_ALL);
    // Full View shows the whole diagram and is checked.
    Key('U', false, true);
    view->FlushUpdate();
    EXPECT_EQ(view->fitMode, 1);
    EXPECT_TRUE(g_frame->IsChecked(CMD_FULL_VIEW));
    EXPECT_LE(view->visible.left, view->diagram.left);
    EXPECT_GE(view->visible.right, view->diagram.right);
    EXPECT_GE(view->visible.bottom, view->diagram.bottom);

    g_trackSelection = 1;
    Key('I', false, true);
    EXPECT_TRUE(view->Zooming());
    EXPECT_EQ(g_frame->busyCursorId, kZoomCursor);
    EXPECT_EQ(g_trackSelection, 0);
    EXPECT_EQ(view->fitMode, 0);
    // A drag from the top left quarter's corner to its middle shows that much of the diagram.
    RECT wanted{client.right / 8, client.bottom / 8, client.right / 2, client.bottom / 2};
    RECT logical = wanted;
    ASSERT_TRUE(view->DeviceRectToLogical(logical));
    POINT a{wanted.left, wanted.top}, b{wanted.right, wanted.bottom};
    ::ClientToScreen(view->m_hWnd, &a);
    ::ClientToScreen(view->m_hWnd, &b);
    standin::InjectMouseButton(0, true, a.x, a.y);
    standin::InjectMouseMove((a.x + b.x) / 2, (a.y + b.y) / 2);
    standin::InjectMouseMove(b.x, b.y);
    standin::InjectMouseButton(0, false, b.x, b.y);
    Pump();
    view->FlushUpdate();
    EXPECT_FALSE(view->Zooming()) << "one rectangle, then the mouse selects again";
    EXPECT_EQ(g_frame->busyCursorId, 0u);
    EXPECT_LT(view->visible.right - view->visible.left, view->diagram.right - view->diagram.left);
    EXPECT_LE(view->visible.left, logical.left + 2);
    EXPECT_GE(view->visible.right, logical.right - 2);
    EXPECT_FALSE(g_frame->IsChecked(CMD_FULL_VIEW));

    // Fit Subtree tracks the selection's subtree until it is given again.
    DisplayNode* chapter = Shown("chapter");
    Select(chapter);
    Key('B', false, true);
    view->FlushUpdate();
    EXPECT_EQ(view->fitMode, 0);
    EXPECT_EQ(view->TrackedNode(), Governing(chapter));
    EXPECT_TRUE(g_frame->IsChecked(CMD_FIT_SUBTREE));
    EXPECT_FALSE(g_frame->IsChecked(CMD_FULL_VIEW));
    Key('B', false, true);
    EXPECT_EQ(view->TrackedNode(), nullptr);
    EXPECT_FALSE(g_frame->IsChecked(CMD_FIT_SUBTREE));

    // Track Selected toggles the one option of all views.
    Key('T', false, true);
    EXPECT_EQ(g_trackSelection, 1);
    EXPECT_TRUE(g_frame->IsChecked(CMD_TRACK));
    Key('T', false, true);
    EXPECT_EQ(g_trackSelection, 0);
    EXPECT_FALSE(g_frame->IsChecked(CMD_TRACK));
    g_trackSelection = 1;

    // Zoom In waiting for its rectangle ends when another view takes over.
    Key('I', false, true);
    ASSERT_TRUE(view->Zooming());
    Command(CMD_NEW_VIEW);
    EXPECT_NE(g_frame->FrontTree(), view);
    EXPECT_FALSE(view->Zooming());
    EXPECT_EQ(g_frame->busyCursorId, 0u);
}

TEST_F(TreeNavTest, ShowPathAndHideStructure) {
    // Into the first CHAPTER reference, then its TITLE.
    DisplayNode* chapter = Past(Shown("chapter"));
    Select(chapter);
    Command(CMD_EXPAND);
    chapter = Past(Shown("chapter"));
    ASSERT_NE(chapter->First(), nullptr);
    DisplayNode* title = nullptr;
    for (TreeNode* n = chapter->First(); n && !title; n = n->NextPreorder())
        if (static_cast<DisplayNode*>(n)->target && static_cast<DisplayNode*>(n)->target->IsReference())
            title = static_cast<DisplayNode*>(n);
    ASSERT_NE(title, nullptr);
    Select(title);
    Type("!");
    view->FlushUpdate();
    EXPECT_EQ(view->selected, Governing(title));
    // Off the path every sibling is behind a marker: the book's TITLE before CHAPTER is one.
    DisplayNode* bookTitle = Shown("title");
    ASSERT_NE(bookTitle, nullptr);
    EXPECT_TRUE(Governing(bookTitle)->elided || Governing(bookTitle)->hidden);
    for (DisplayNode* n = Governing(title); n; n = n->Up())
        EXPECT_FALSE(n->elided || n->hidden) << "the path stays";

    // Hide Structure elides the selection and selects beside it; a second time does nothing.
    DisplayNode* hide = Governing(title);
    Select(hide);
    Type(".");
    EXPECT_TRUE(hide->elided);
    EXPECT_NE(view->selected, hide);
    Select(hide);
    Type(".");
    EXPECT_EQ(view->selected, hide) << "an elided node stays as it is";
}

TEST_F(TreeNavTest, ValidationShowsTheAmbiguousElementAndNamesIt) {
    // Import validated already: NOTE's problem was reported and the model marked modified.
    EXPECT_TRUE(model->IsModified());
    // Validate Element on a connector, on TITLE and on NOTE.
    Select(Root()->First());
    Key('E', false, true);
    EXPECT_EQ(LastMessage(), " Selected Node is not an Element ");
    Select(Shown("title"));
    Key('E', false, true);
    EXPECT_EQ(LastMessage(), "No errors found");

    standin::ClearUserRecords();
    Command(CMD_VALIDATE_MODEL);
    EXPECT_EQ(LastMessage(), "PARA,... - ambiguous occurrences in the content model of element: NOTE");
    EXPECT_FALSE(standin::Beeps().empty());
    // The problem element is shown expanded along the path from the root and selected.
    ASSERT_NE(view->selected, nullptr);
    ContentNode* selected = SelectedModelNode();
    ASSERT_NE(selected, nullptr);
    ASSERT_TRUE(selected->IsReference());
    EXPECT_EQ(static_cast<RefNode*>(selected)->Definition(), Element("note"));
    EXPECT_EQ(view->selected->Root(), Root()) << "reached from BOOK through PARA and %inline";
    EXPECT_NE(Past(view->selected)->First(), nullptr) << "its content shows";

    // The same through Validate Element on the selection.
    Key('E', false, true);
    EXPECT_EQ(LastMessage(), "PARA,... - ambiguous occurrences in the content model of element: NOTE");

    // Clear Errors (Ctrl+Y) leaves no node flagged.
    auto flagged = [&] {
        int count = 0;
        for (ModelDefList* list : {&model->Elements(), &model->ParamEntities()})
            for (DefNode* d = list->Head(); d; d = DefList::After(d))
                for (ContentNode* n = d; n; n = NextInContent(n, d))
                    count += n->errorFree == 0;
        return count;
    };
    EXPECT_GT(flagged(), 0);
    Key('Y', false, true);
    EXPECT_EQ(flagged(), 0);
}

TEST_F(TreeNavTest, PopulateGivesEveryEmptyElementTheChosenTerminal) {
    DefNode* entry = Element("entry");
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->FirstChild(), nullptr);
    // Cancel changes nothing.
    Command(CMD_POPULATE);
    EXPECT_EQ(entry->FirstChild(), nullptr);
    // CDATA chosen.
    Answer([](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        if (d.templateName != "#1033") return IDCANCEL;
        EXPECT_EQ(::IsDlgButtonChecked(d.dialog, 414), BST_CHECKED) << "PCDATA preselected";
        standin::PressDialogButton(d.dialog, 437);
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    });
    Command(CMD_POPULATE);
    Answer(nullptr);
    ASSERT_NE(entry->FirstContent(), nullptr);
    EXPECT_EQ(entry->FirstContent()->Type(), kTypeCdata);
    for (DefNode* d = model->Elements().Head(); d; d = DefList::After(d))
        EXPECT_NE(d->FirstChild(), nullptr) << Text(d->name);
    model->Undo()->Undo();
    EXPECT_EQ(Element("entry")->FirstChild(), nullptr) << "one undo step";
}

TEST_F(TreeNavTest, MenusFollowTheSelection) {
    struct Case {
        const char* what;
        std::function<DisplayNode*()> node;
        const char* choose;
        const char* element;
        bool chooseOn, elementOn, attlistOn, deleteOn, removeOn;
    } cases[] = {
        {"root", [this] { return Root(); }, "C&hoose Element...\tEnter", "&Element...\tCtrl+Enter", false,
         true, true, false, false},
        {"connector", [this] { return Root()->First(); }, "C&hoose Connector...\tEnter",
         "&Element/Parameter Entities...\tCtrl+Enter", true, false, false, false, true},
        {"element", [this] { return Shown("title"); }, "C&hoose Element...\tEnter", "&Element...\tCtrl+Enter",
         true, true, true, true, true},
    };
    for (const Case& c : cases) {
        Select(c.node());
        EXPECT_EQ(MenuText(CMD_CHOOSE), c.choose) << c.what;
        EXPECT_EQ(MenuText(CMD_ELEMENT), c.element) << c.what;
        EXPECT_EQ(!g_frame->IsDisabled(CMD_CHOOSE), c.chooseOn) << c.what;
        EXPECT_EQ(!g_frame->IsDisabled(CMD_CUT), c.chooseOn) << c.what;
        EXPECT_EQ(!g_frame->IsDisabled(CMD_ELEMENT), c.elementOn) << c.what;
        EXPECT_EQ(!g_frame->IsDisabled(CMD_ATTLIST), c.attlistOn) << c.what;
        EXPECT_EQ(!g_frame->IsDisabled(CMD_DELETE), c.deleteOn) << c.what;
        EXPECT_EQ(!g_frame->IsDisabled(CMD_REMOVE), c.removeOn) << c.what;
    }
    // A terminal beside other content cannot be chosen: #PCDATA in PARA's choice.
    Select(Shown("chapter"));
    Command(CMD_EXPAND);
    Select(Shown("para"));
    Command(CMD_EXPAND);
    DisplayNode* pcdata = nullptr;
    for (TreeNode* n = Past(Shown("para")); n && !pcdata; n = n->NextPreorder())
        if (static_cast<DisplayNode*>(n)->Type() == kTypePcdata) pcdata = static_cast<DisplayNode*>(n);
    ASSERT_NE(pcdata, nullptr);
    Select(pcdata);
    EXPECT_EQ(MenuText(CMD_CHOOSE), "C&hoose Terminal...\tEnter");
    EXPECT_TRUE(g_frame->IsDisabled(CMD_CHOOSE));
    // A disabled command is swallowed: Choose on the root opens nothing.
    Select(Root());
    size_t seen = templates.size();
    Key(VK_RETURN);
    EXPECT_EQ(templates.size(), seen);

    // The orientation's check marks and the shelf's types.
    EXPECT_TRUE(g_frame->IsChecked(CMD_HORIZONTAL));
    EXPECT_FALSE(g_frame->IsChecked(CMD_VERTICAL));
    // The shelf's types through their alternative ids: the shelf takes them, the menus check them.
    ShelfPanel shelf(1017, 0);
    g_frame->shelf = &shelf;
    Command(40032);
    Command(40024);
    g_frame->shelf = nullptr;
    EXPECT_EQ(shelf.occurrenceType, kTypeZeroOrMore);
    EXPECT_EQ(shelf.objectType, kTypeSelection);
    for (UINT id : {CMD_OCC_ONE, CMD_OCC_ZERO_ONE, CMD_OCC_ONE_MORE, CMD_OBJ_ELEMENT, CMD_OBJ_PARAM,
                    CMD_OBJ_ORDERED, CMD_OBJ_UNORDERED, CMD_INCLUSION, CMD_EXCLUSION, CMD_TERMINAL})
        EXPECT_FALSE(g_frame->IsChecked(id)) << id;
    EXPECT_TRUE(g_frame->IsChecked(CMD_OCC_ZERO_MORE));
    EXPECT_TRUE(g_frame->IsChecked(CMD_OBJ_SELECTION));
}

TEST_F(TreeNavTest, TheShortcutMenuFollowsTheCommandsAndCarriesThemOut) {
    DisplayNode* title = Shown("title");
    Select(title);
    ::OpenClipboard(nullptr);
    ::EmptyClipboard();
    ::CloseClipboard();
    g_frame->UpdateMenus();
    POINT middle{(title->box.left + title->box.right) / 2, (title->box.top + title->box.bottom) / 2};
    ASSERT_TRUE(view->LogicalToDevice(middle));
    struct Seen {
        UINT cut, copy, paste, pasteRight, attlist;
    };
    std::vector<Seen> seen;
    standin::SetMenuResponder([&](const standin::TrackedMenu& m) -> UINT {
        UINT paste = 0;
        for (int i = 0; i < ::GetMenuItemCount(m.menu); ++i)
            if (HMENU sub = ::GetSubMenu(m.menu, i);
                sub && ::GetMenuState(sub, 40006, MF_BYCOMMAND) != UINT(-1))
                paste = ::GetMenuState(m.menu, static_cast<UINT>(i), MF_BYPOSITION);
        seen.push_back({::GetMenuState(m.menu, 40003, MF_BYCOMMAND),
                        ::GetMenuState(m.menu, 40004, MF_BYCOMMAND), paste,
                        ::GetMenuState(m.menu, 40006, MF_BYCOMMAND),
                        ::GetMenuState(m.menu, CMD_POPUP_ATTLIST, MF_BYCOMMAND)});
        return 40004; // Copy
    });
    standin::ClickWindow(view->m_hWnd, middle.x, middle.y, 1);
    Pump();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].cut & MF_GRAYED);
    EXPECT_FALSE(seen[0].copy & MF_GRAYED);
    EXPECT_TRUE(seen[0].paste & MF_GRAYED) << "nothing of ours on the clipboard";
    EXPECT_TRUE(seen[0].pasteRight & MF_GRAYED);
    EXPECT_FALSE(seen[0].attlist & MF_GRAYED);
    EXPECT_EQ(LastMessage(), "Copied onto the clipboard");

    // Now the clipboard holds a model; on the root Cut is greyed.
    Select(Root());
    standin::ClickWindow(view->m_hWnd, 2, 2, 1);
    Pump();
    standin::SetMenuResponder(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].cut & MF_GRAYED);
    EXPECT_FALSE(seen[1].paste & MF_GRAYED);
    EXPECT_FALSE(seen[1].pasteRight & MF_GRAYED);
}

} // namespace
