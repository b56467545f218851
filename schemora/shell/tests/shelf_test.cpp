// The shelf: button indexes by type, the panel's geometry, the fragments of the current types,
// slots (move and Ctrl copy), the wastebasket, scrolling, and an insert from the shelf named at
// once or taken back.
#include "shelf.h"
#include "shell_fixture.h"

#include "undo.h"

namespace {

using shell_test::Text;

// Names a new element "note" in Choose Element and takes Edit Element as it stands.
std::optional<INT_PTR> NameItNote(const standin::ModalDialog& d) {
    // Returning nullopt leaves the dialog running, so the pressed OK goes through the dialog's own
    // handling and the typed name is really read.
    if (d.templateName == "#1031") {
        ::SetDlgItemTextA(d.dialog, 303, "note");
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    }
    if (d.templateName == "#1030") {
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    }
    // An unexpected dialog is cancelled, so it can't be taken for one of the two steps of naming.
    return IDCANCEL;
}

TEST(Shelf, ButtonIndexesByType) {
    // Each pair is a node type and the button expected for it. Types can share a button, as 9 and
    // 8 share button 4, and the types 99 and 1 fall back to button 0, which is also the button of
    // type 19.
    const int cases[][2] = {{19, 0},  {4, 1},   {2, 2},   {3, 3},   {9, 4},  {8, 4},   {20, 5},
                            {21, 5},  {5, 6},   {7, 7},   {6, 8},   {17, 9}, {16, 10}, {12, 11},
                            {14, 12}, {11, 13}, {15, 14}, {13, 15}, {99, 0}, {1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ShelfButtonOfType(c[0]), c[1]) << c[0];
    // The flag picks the connector's picture by the tree's direction: true gives the 848 of a
    // horizontal tree, false the 844 of a vertical one.
    EXPECT_EQ(ShelfImageOfType(kTypeSequence, true), 848);
    EXPECT_EQ(ShelfImageOfType(kTypeSequence, false), 844);
}

TEST(Shelf, LayoutOfAPanelWithTheStrip) {
    ShelfPanel panel(1016, kShelfSlotsWithStrip);
    panel.Layout(530, 64); // margin 4, button side 28
    EXPECT_EQ(panel.buttons[0].rect.left, 4);
    EXPECT_EQ(panel.buttons[3].rect.right, 4 + 4 * 28);
    EXPECT_EQ(panel.buttons[4].rect.left, 20 + 4 * 28) << "a gap of four margins before the objects";
    // Buttons 4 to 8 start at 132 and end at 20 + 9 * 28 = 272, so button 9 at 276 stands one
    // margin further on. Button 11 is set off from button 10 in the same way, at 336 after 332.
    EXPECT_EQ(panel.buttons[9].rect.left, 24 + 9 * 28);
    EXPECT_EQ(panel.buttons[11].rect.left, 28 + 11 * 28);
    // The wastebasket is one and a half button sides wide (42) and ends one margin short of the
    // panel's right edge.
    EXPECT_EQ(panel.wastebasket.left, 530 - 4 - 42);
    EXPECT_EQ(panel.wastebasket.right, 526);
    EXPECT_EQ(panel.rightArrow.left, 530 + 4 - 28);
    EXPECT_EQ(panel.stripRect.top, 32);
    EXPECT_EQ(panel.stripRect.right, panel.leftArrow.left - 4);
    // Both ends of the visible range are inclusive, hence the + 1.
    int visible = panel.lastVisible - panel.firstVisible + 1;
    EXPECT_GE(visible, 1);
    EXPECT_LT(visible, kShelfSlotsWithStrip);
    EXPECT_EQ(panel.Scroll(true), 0) << "nothing left of the first slot";
    int moves = 0;
    // The loop ends because Scroll returns 0 once the last slot is in view. Each success moves the
    // strip by one slot, so with 5 of 12 slots visible there would be 7 moves.
    while (panel.Scroll(false))
        ++moves;
    EXPECT_EQ(moves, kShelfSlotsWithStrip - visible);
    EXPECT_EQ(panel.lastVisible, kShelfSlotsWithStrip - 1);

    // A panel asked for no slots still has one, but no strip to scroll.
    ShelfPanel bare(1017, 0);
    EXPECT_EQ(bare.slotCount, 1);
    EXPECT_FALSE(bare.strip);
}

TEST(Shelf, FragmentsAreWrappedByTheOccurrenceButExceptionsAndTerminals) {
    ShelfPanel panel(1016, kShelfSlotsWithStrip);
    // Here top is the type expected of the fragment's own target and inner that of its first
    // child, with -1 for no child. "One or more" with an element reference gives the occurrence
    // holding the reference; with PCDATA it gives the bare PCDATA.
    struct Case {
        int occurrence, object;
        int top, inner;
    } cases[] = {
        {kTypeExactlyOne, kTypeElementRef, kTypeElementRef, -1},
        {kTypeOneOrMore, kTypeElementRef, kTypeOneOrMore, kTypeElementRef},
        {kTypeZeroOrMore, kTypeParamRef, kTypeZeroOrMore, kTypeParamRef},
        {kTypeZeroOrOne, kTypeSequence, kTypeZeroOrOne, kTypeSequence},
        {kTypeOneOrMore, kTypePcdata, kTypePcdata, -1},
        {kTypeOneOrMore, kTypeInclusion, kTypeInclusion, -1},
    };
    for (const Case& c : cases) {
        // The panel keeps an occurrence type and an object type side by side: the second selection
        // doesn't undo the first, and CreateObject combines the two.
        panel.SelectNodeType(c.occurrence);
        panel.SelectNodeType(c.object);
        ProxyNode* fragment = panel.CreateObject();
        ASSERT_NE(fragment->target, nullptr);
        EXPECT_EQ(fragment->target->Type(), c.top) << c.occurrence << " " << c.object;
        if (c.inner >= 0) {
            ASSERT_NE(fragment->FirstProxy(), nullptr);
            EXPECT_EQ(fragment->FirstProxy()->target->Type(), c.inner);
        } else {
            EXPECT_EQ(fragment->FirstChild(), nullptr);
        }
        // The fragment belongs to the caller, who must delete it before the next round makes
        // another.
        DeleteSkeleton(fragment);
    }
    // This relies on the loop's last case, which left the inclusion as the current object type.
    EXPECT_EQ(panel.SelectNodeType(kTypeInclusion), 0) << "an unchanged type changes nothing";
}

// Tests the panel's logic without the mouse: a panel held by the fixture is laid out by hand and
// stands in the frame's pointer, and the tests call its drop methods directly.
class ShelfTest : public shell_test::ImportedModelTest {
  protected:
    void SetUp() override {
        ImportedModelTest::SetUp();
        Import(std::string(SCHEMORA_TEST_SOURCE_DIR) + "/find.dtd");
        panel.Layout(530, 64);
        g_frame->shelf = &panel;
    }
    void TearDown() override {
        // The panel is a member of the fixture, so the frame must let go of it before the base
        // class closes the frame. The check covers a start-up that left no frame.
        if (g_frame) g_frame->shelf = nullptr;
        ImportedModelTest::TearDown();
    }
    // A point three pixels inside the slot's left edge, halfway down the strip. firstSlot is the
    // rectangle of the first visible slot, so the index counts from firstVisible: with slots 30
    // wide and none scrolled away, slot 2 gives firstSlot.left + 63.
    POINT InSlot(int slot) {
        return {panel.firstSlot.left +
                    (slot - panel.firstVisible) * (panel.firstSlot.right - panel.firstSlot.left) + 3,
                (panel.stripRect.top + panel.stripRect.bottom) / 2};
    }
    ShelfPanel panel{1016, kShelfSlotsWithStrip};
};

TEST_F(ShelfTest, SlotsMoveOrCopyAndTheWastebasketDeletes) {
    ProxyNode* fragment = panel.CreateObject();
    // These two fields put the panel in the state of a drag begun on one of its buttons. They are
    // reset before the fragment is deleted, so that no pointer to it stays behind and the later
    // drops count as coming from elsewhere.
    panel.buttonFragment = fragment;
    panel.buttonDrag = true;
    EXPECT_EQ(panel.CanDrop(fragment, InSlot(0)), 0) << "a button's own fragment stays off the shelf";
    POINT basket{(panel.wastebasket.left + panel.wastebasket.right) / 2, 10};
    EXPECT_EQ(panel.CanDrop(fragment, basket), 0);
    panel.buttonFragment = nullptr;
    panel.buttonDrag = false;
    DeleteSkeleton(fragment);

    // A reference to CHAPTER from the view, kept in slot 0.
    DefNode* chapter = Element("chapter");
    ProxyNode item;
    item.target = new RefNode(chapter);
    // Drop takes no point: it acts on the target found by the CanDrop before it, so the two must
    // be called as a pair and in this order.
    ASSERT_EQ(panel.CanDrop(&item, InSlot(0)), kDropCursor);
    ASSERT_EQ(panel.Drop(&item, model), 1);
    // The slot is read and dragged from after this, so it must hold a copy of its own and not the
    // reference made here.
    delete item.target;
    item.target = nullptr;
    EXPECT_EQ(panel.slots[0].label, "CHAPTER");
    EXPECT_EQ(panel.slots[0].image, 836);

    // Moved to slot 1 without Ctrl, copied on to slot 2 with it.
    ProxyNode* kept = panel.slots[0].skeleton;
    EXPECT_EQ(panel.CanDrop(kept, InSlot(0)), 0) << "a full slot takes nothing";
    ASSERT_EQ(panel.CanDrop(kept, InSlot(1)), kDropCursor);
    ASSERT_EQ(panel.Drop(kept, nullptr), 1);
    // Drop only fills the target; EndSlotDrag then settles the slot the drag came from. Its last
    // argument true empties that slot (a move), false leaves it full (a copy).
    panel.EndSlotDrag(0, true, true);
    EXPECT_EQ(panel.slots[0].skeleton, nullptr);
    ASSERT_NE(panel.slots[1].skeleton, nullptr);
    // The skeleton is read from slot 1 again, since the earlier pointer was that of slot 0, which
    // has been emptied.
    ASSERT_EQ(panel.CanDrop(panel.slots[1].skeleton, InSlot(2)), kDropCursor);
    ASSERT_EQ(panel.Drop(panel.slots[1].skeleton, nullptr), 1);
    panel.EndSlotDrag(1, true, false);
    EXPECT_NE(panel.slots[1].skeleton, nullptr);
    EXPECT_NE(panel.slots[2].skeleton, nullptr);

    // An unreferenced definition dropped on the wastebasket leaves the model.
    DefNode* loose = model->GetElementDef(FromText("loose"));
    ProxyNode definition;
    definition.target = loose;
    ASSERT_EQ(panel.CanDrop(&definition, basket), kDropCursor);
    EXPECT_EQ(panel.Drop(&definition, model), 1);
    // The definition left the model with the drop, so the proxy must not go on pointing to it.
    definition.target = nullptr;
    EXPECT_EQ(Element("loose"), nullptr);
}

TEST_F(ShelfTest, AnInsertedElementIsNamedAtOnceOrTakenBack) {
    DisplayNode* title = nullptr;
    // Takes the first element reference in pre-order; the test on title in the loop's condition
    // stops the walk there.
    for (DisplayNode* n = view->Roots(); n && !title; n = static_cast<DisplayNode*>(n->NextPreorder()))
        if (n->target && n->target->Type() == kTypeElementRef) title = n;
    ASSERT_NE(title, nullptr);
    size_t elements = model->Elements().Count();
    // The next sibling lies to the right in a vertical tree and below in a horizontal one, so the
    // command that inserts after the node depends on the orientation.
    UINT insertAfter = view->orientation ? CMD_INSERT_RIGHT : CMD_INSERT_DOWN;
    // The cancelled round comes first: if it left a definition behind, the count after the named
    // round would be more than one above the start.
    for (bool name : {false, true}) {
        view->SelectNode(title);
        Answer([name](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            return name ? NameItNote(d) : std::optional<INT_PTR>(IDCANCEL);
        });
        Command(insertAfter);
        Answer(nullptr);
        if (!name) {
            EXPECT_EQ(model->Elements().Count(), elements) << "Cancel leaves the model as it was";
            EXPECT_EQ(model->Elements().CountReferences(Element("title")), 3);
        }
    }
    ASSERT_NE(Element("note"), nullptr) << LastMessage();
    EXPECT_EQ(model->Elements().CountReferences(Element("note")), 1);
    EXPECT_EQ(model->Elements().Count(), elements + 1) << "no unnamed definition is left behind";
}

// Drags with the mouse between the frame's own shelf panel and a tree view of the small book.
class ShelfDragTest : public shell_test::ImportedModelTest {
  protected:
    void SetUp() override {
        ImportedModelTest::SetUp();
        Import(std::string(SCHEMORA_TEST_SOURCE_DIR) + "/find.dtd");
        shelf = g_frame->shelf;
        ASSERT_NE(shelf, nullptr);
        ASSERT_NE(shelf->m_hWnd, nullptr);
        // The clock moves only when told to, so the time between two gestures doesn't depend on
        // the speed of the machine.
        standin::SetManualClock(true, 1000);
        // The tests aim at the boxes of display nodes, so the layout must be done before one is
        // read.
        view->RequestUpdate(false);
        view->FlushUpdate();
    }

    POINT OnShelf(POINT client) {
        ::ClientToScreen(shelf->m_hWnd, &client);
        return client;
    }
    POINT OnView(POINT diagram) {
        // The point is converted in place, from the diagram to the view's client area and from
        // there to the screen, where the mouse input is injected.
        EXPECT_TRUE(view->LogicalToDevice(diagram));
        ::ClientToScreen(view->m_hWnd, &diagram);
        return diagram;
    }
    // The side after a box: its lower half in a horizontal tree, its right half in a vertical one.
    POINT After(DisplayNode* node) {
        // Two pixels inside the edge, to stay on the box: for a box from (100, 40) to (180, 60)
        // this is (140, 58) in a horizontal tree and (178, 50) in a vertical one.
        const RECT& b = node->box;
        return OnView(view->orientation ? POINT{b.right - 2, (b.top + b.bottom) / 2}
                                        : POINT{(b.left + b.right) / 2, b.bottom - 2});
    }
    POINT Slot(int slot) {
        // A copy is shifted, so the panel's own firstSlot stays where it is.
        RECT r = shelf->firstSlot;
        OffsetRect(&r, (slot - shelf->firstVisible) * (r.right - r.left), 0);
        return OnShelf(Middle(r));
    }

    void Drag(POINT from, POINT to, bool ctrl = false) {
        // Cleared first, so that cursors.back() is the cursor over the target just before this
        // drag's release.
        cursors.clear();
        DragMouse(from, to, ctrl, &cursors);
        // Five seconds pass, well over the usual double-click time, before a later drag can press
        // at the same place.
        standin::AdvanceClock(5000);
    }

    // Hides the base class's method of the same name. The node returned belongs to the display of
    // the moment, so the tests look it up again after a drop has changed the tree.
    DisplayNode* Shown(const char* name) {
        for (DisplayNode* n = view->Roots(); n; n = static_cast<DisplayNode*>(n->NextPreorder()))
            if (n->target && n->target->IsReference() &&
                static_cast<RefNode*>(n->target)->Definition() == Element(name))
                return n;
        return nullptr;
    }

    ShelfPanel* shelf = nullptr;
    std::vector<int> cursors;
};

TEST_F(ShelfDragTest, AnElementButtonDraggedIntoAViewIsNamedAndInserted) {
    Answer(NameItNote);
    DisplayNode* title = Shown("title");
    ASSERT_NE(title, nullptr);
    Drag(OnShelf(Middle(shelf->buttons[4].rect)), After(title));
    Answer(nullptr);
    ASSERT_NE(Element("note"), nullptr) << LastMessage();
    EXPECT_TRUE(InContent("book", "note"));
    EXPECT_EQ(cursors.back(), view->orientation ? 152 : 154) << "the cursor of the side after the box";
    EXPECT_EQ(shelf->buttonFragment, nullptr) << "the fragment goes with the drag";
    EXPECT_EQ(g_frame->busyCursorId, 0u);

    // The "one or more" button dropped on TITLE's box gives it that occurrence.
    title = Shown("title");
    Drag(OnShelf(Middle(shelf->buttons[2].rect)), OnView(Middle(title->box)));
    EXPECT_EQ(cursors.back(), kDropCursor);
    // The drop puts the occurrence around the reference, so it is the parent's type that tells
    // whether it worked.
    ContentNode* reference = Shown("title")->target;
    ASSERT_NE(reference->Parent(), nullptr);
    EXPECT_EQ(static_cast<ContentNode*>(reference->Parent())->Type(), kTypeOneOrMore) << LastMessage();
    EXPECT_EQ(shelf->occurrenceType, kTypeOneOrMore) << "pressing a button makes its type current";
}

// The steps build on each other through the slots. APPENDIX is picked up by the box of its
// occurrence where it has one, otherwise by its own, so that the occurrence goes along with it.
TEST_F(ShelfDragTest, ANodeGoesToASlotAndBackAndADefinitionToTheWastebasket) {
    // APPENDIX out of BOOK onto the first slot: moved there.
    Drag(OnView(Middle(Shown("appendix")->WithOccurrence() == Shown("appendix")
                           ? Shown("appendix")->box
                           : static_cast<DisplayNode*>(Shown("appendix")->WithOccurrence())->box)),
         Slot(0));
    ASSERT_NE(shelf->slots[0].skeleton, nullptr) << LastMessage();
    EXPECT_EQ(shelf->slots[0].label, "APPENDIX");
    EXPECT_FALSE(InContent("book", "appendix")) << "a drag without Ctrl moves the node out";

    // From the slot into CHAPTER's place after BOOK's TITLE; the slot is emptied.
    Drag(Slot(0), After(Shown("title")));
    EXPECT_TRUE(InContent("book", "appendix")) << LastMessage();
    EXPECT_EQ(shelf->slots[0].skeleton, nullptr);
    EXPECT_EQ(shelf->slots[0].image, 0);

    // With Ctrl the view keeps its node and the slot gets a copy; with Ctrl the slot keeps it.
    Drag(OnView(Middle(Shown("chapter")->box)), Slot(1), true);
    ASSERT_NE(shelf->slots[1].skeleton, nullptr);
    EXPECT_TRUE(InContent("book", "chapter"));
    Drag(Slot(1), Slot(2), true);
    EXPECT_NE(shelf->slots[1].skeleton, nullptr);
    EXPECT_NE(shelf->slots[2].skeleton, nullptr);

    // An unreferenced definition shown as a root goes to the wastebasket and leaves the model.
    model->NotifyViews(model->GetElementDef(FromText("loose")), kChangeLinkedNode);
    // RootShowing and the box used below read the display tree, so the update asked for by the
    // notification must have run first.
    view->RequestUpdate(false);
    view->FlushUpdate();
    DisplayNode* loose = RootShowing("loose");
    ASSERT_NE(loose, nullptr);
    Drag(OnView(Middle(loose->box)), OnShelf(Middle(shelf->wastebasket)));
    EXPECT_EQ(Element("loose"), nullptr) << LastMessage();
}

TEST_F(ShelfDragTest, ARefusalIsHintedOnceAndAViewOverTheShelfTakesTheDrop) {
    // Into a contracted CHAPTER with content: refused, the reason on the message line but not in
    // the history, and shown once however often the pointer moves over it.
    DisplayNode* chapter = static_cast<DisplayNode*>(Shown("chapter")->SkipOccurrence());
    // A precondition: with no child shown, CHAPTER is contracted, which is the reason for the
    // refusal.
    ASSERT_EQ(chapter->First(), nullptr);
    int history = g_frame->statusPanel->historyCount;
    // One fragment serves both drags. Neither ends in a drop, so it stays with the test, which
    // deletes it after the second EndDrag.
    ProxyNode* item = g_frame->CreateShelfObject();
    g_frame->BeginDrag(item, nullptr, 0);
    const RECT& b = chapter->box;
    // The edge facing the children, one pixel inside, means "into" the node: for a box from (100,
    // 40) to (180, 60) this is (179, 50) in a horizontal tree and (140, 59) in a vertical one.
    POINT into = OnView(view->orientation ? POINT{(b.left + b.right) / 2, b.bottom - 1}
                                          : POINT{b.right - 1, (b.top + b.bottom) / 2});
    // TrackDrag takes y before x, and 0 stands for a place that refuses the drop.
    EXPECT_EQ(g_frame->TrackDrag(into.y, into.x), 0);
    EXPECT_EQ(g_frame->dragHint, static_cast<UINT>(kStrContracted));
    EXPECT_NE(g_frame->statusPanel->text.find("Cannot insert into contracted element."), std::string::npos);
    // The text serves as a marker: showing the hint a second time would overwrite it.
    g_frame->statusPanel->text = "cleared by hand";
    EXPECT_EQ(g_frame->TrackDrag(into.y, into.x + 1), 0);
    EXPECT_EQ(g_frame->statusPanel->text, "cleared by hand") << "an unchanged hint is not shown again";
    EXPECT_EQ(g_frame->EndDrag(false, nullptr, true), 0);
    EXPECT_EQ(g_frame->statusPanel->historyCount, history);

    // The shelf moved over the view: where both lie the view is the target.
    RECT client;
    view->GetClientRect(&client);
    POINT corner{0, 0};
    ::ClientToScreen(view->m_hWnd, &corner);
    // The view's corner is turned into the frame's client coordinates for MoveWindow, while
    // TrackDrag below takes the same corner in screen coordinates.
    POINT inFrame = corner;
    ::ScreenToClient(g_frame->m_hWnd, &inFrame);
    shelf->MoveWindow(inFrame.x, inFrame.y, 200, 40, TRUE);
    g_frame->BeginDrag(item, nullptr, 0);
    // Five pixels in from the corner lies inside both the view and the shelf of 200 by 40 now over
    // it.
    g_frame->TrackDrag(corner.y + 5, corner.x + 5);
    ASSERT_NE(g_frame->dragArea, nullptr);
    EXPECT_EQ(RectPartition::Tag(g_frame->dragArea), kDropAreaTree);
    g_frame->EndDrag(false, nullptr, false);
    DeleteSkeleton(item);
}

// The arrows scroll the strip one slot a press and show disabled at its ends; the small shelf
// chosen in the preferences replaces the full one at once and the views' area grows by the
// difference.
TEST_F(ShelfDragTest, ArrowsScrollTheStripAndThePreferencesSwapTheShelf) {
    int visible = shelf->lastVisible - shelf->firstVisible + 1;
    ASSERT_LT(visible, kShelfSlotsWithStrip);
    POINT right = Middle(shelf->rightArrow), left = Middle(shelf->leftArrow);
    standin::ClickWindow(shelf->m_hWnd, left.x, left.y);
    Pump();
    EXPECT_EQ(shelf->firstVisible, 0) << "nothing left of the first slot";
    // More presses than the strip has steps, since at least one slot is visible from the start;
    // the surplus ones must change nothing.
    for (int i = 0; i < kShelfSlotsWithStrip; ++i)
        standin::ClickWindow(shelf->m_hWnd, right.x, right.y);
    Pump();
    EXPECT_EQ(shelf->lastVisible, kShelfSlotsWithStrip - 1);
    EXPECT_EQ(shelf->firstVisible, kShelfSlotsWithStrip - visible);
    standin::ClickWindow(shelf->m_hWnd, left.x, left.y);
    Pump();
    EXPECT_EQ(shelf->lastVisible, kShelfSlotsWithStrip - 2);

    CRect before, after;
    ::GetWindowRect(g_frame->m_hWndMDIClient, &before);
    // Read before the command, because the frame then has another panel: from there on the test
    // goes through g_frame->shelf and no longer through its own pointer.
    int fullHeight = shelf->PanelHeight();
    // The preference is set directly and the command makes the frame act on it; the responder left
    // by Import cancels a dialog opened on the way.
    g_prefs.showShelf = 0;
    Command(CMD_PREFERENCES);
    ASSERT_NE(g_frame->shelf, nullptr);
    EXPECT_EQ(g_frame->shelf->templateId, static_cast<UINT>(IDD_SHELF_SMALL));
    EXPECT_EQ(g_frame->shelf->slotCount, 1);
    ::GetWindowRect(g_frame->m_hWndMDIClient, &after);
    // If a panel 64 high gave way to one of 34, the views' area would have to grow by 30.
    EXPECT_EQ(after.Height() - before.Height(), fullHeight - g_frame->shelf->PanelHeight());
    EXPECT_LT(g_frame->shelf->PanelHeight(), fullHeight);
}

// A vertical tree switches the shelf to the pictures of downward connectors, buttons and slots.
TEST_F(ShelfDragTest, AVerticalTreeSwitchesTheConnectorPictures) {
    Drag(OnView(Middle(Shown("chapter")->box)), Slot(0), true);
    // The first child of BOOK's root is its top connector. The drag before this one held Ctrl, so
    // BOOK's content is still whole.
    DisplayNode* sequence = RootShowing("book")->First();
    Drag(OnView(Middle(sequence->box)), Slot(1), true);
    ASSERT_EQ(shelf->slots[1].image, 848) << LastMessage();
    Command(CMD_VERTICAL);
    // The switch must reach the buttons as well as the fragments already kept in slots, whose
    // pictures were chosen when they were dropped.
    EXPECT_EQ(shelf->buttons[ShelfButtonOfType(kTypeSequence)].image, 844);
    EXPECT_EQ(shelf->buttons[ShelfButtonOfType(kTypeAll)].image, 852);
    EXPECT_EQ(shelf->buttons[ShelfButtonOfType(kTypeSelection)].image, 860);
    EXPECT_EQ(shelf->slots[1].image, 844);
    EXPECT_EQ(shelf->slots[0].image, 836) << "element icons are the same in both sets";
    Command(CMD_HORIZONTAL);
    EXPECT_EQ(shelf->slots[1].image, 848);
}

} // namespace
