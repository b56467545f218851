// The shelf: button indexes by type, the panel's geometry, the fragments of the current types,
// slots (move and Ctrl copy), the wastebasket, scrolling, and an insert from the shelf named at
// once or taken back.
#include "shelf.h"
#include "shell_fixture.h"

#include "undo.h"

namespace {

using shell_test::Text;

TEST(Shelf, ButtonIndexesByType) {
    const int cases[][2] = {{19, 0},  {4, 1},   {2, 2},   {3, 3},   {9, 4},  {8, 4},   {20, 5},
                            {21, 5},  {5, 6},   {7, 7},   {6, 8},   {17, 9}, {16, 10}, {12, 11},
                            {14, 12}, {11, 13}, {15, 14}, {13, 15}, {99, 0}, {1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ShelfButtonOfType(c[0]), c[1]) << c[0];
    EXPECT_EQ(ShelfImageOfType(kTypeSequence, true), 848);
    EXPECT_EQ(ShelfImageOfType(kTypeSequence, false), 844);
}

TEST(Shelf, LayoutOfAPanelWithTheStrip) {
    ShelfPanel panel(1016, kShelfSlotsWithStrip);
    panel.Layout(530, 64); // margin 4, button side 28
    EXPECT_EQ(panel.buttons[0].rect.left, 4);
    EXPECT_EQ(panel.buttons[3].rect.right, 4 + 4 * 28);
    EXPECT_EQ(panel.buttons[4].rect.left, 20 + 4 * 28) << "a gap of four margins before the objects";
    EXPECT_EQ(panel.buttons[9].rect.left, 24 + 9 * 28);
    EXPECT_EQ(panel.buttons[11].rect.left, 28 + 11 * 28);
    EXPECT_EQ(panel.wastebasket.left, 530 - 4 - 42);
    EXPECT_EQ(panel.wastebasket.right, 526);
    EXPECT_EQ(panel.rightArrow.left, 530 + 4 - 28);
    EXPECT_EQ(panel.stripRect.top, 32);
    EXPECT_EQ(panel.stripRect.right, panel.leftArrow.left - 4);
    int visible = panel.lastVisible - panel.firstVisible + 1;
    EXPECT_GE(visible, 1);
    EXPECT_LT(visible, kShelfSlotsWithStrip);
    EXPECT_EQ(panel.Scroll(true), 0) << "nothing left of the first slot";
    int moves = 0;
    while (panel.Scroll(false))
        ++moves;
    EXPECT_EQ(moves, kShelfSlotsWithStrip - visible);
    EXPECT_EQ(panel.lastVisible, kShelfSlotsWithStrip - 1);

    ShelfPanel bare(1017, 0);
    EXPECT_EQ(bare.slotCount, 1);
    EXPECT_FALSE(bare.strip);
}

TEST(Shelf, FragmentsAreWrappedByTheOccurrenceButExceptionsAndTerminals) {
    ShelfPanel panel(1016, kShelfSlotsWithStrip);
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
        DeleteSkeleton(fragment);
    }
    EXPECT_EQ(panel.SelectNodeType(kTypeInclusion), 0) << "an unchanged type changes nothing";
}

class ShelfTest : public shell_test::ImportedModelTest {
  protected:
    void SetUp() override {
        ImportedModelTest::SetUp();
        Import(std::string(SCHEMORA_TEST_SOURCE_DIR) + "/find.dtd");
        panel.Layout(530, 64);
        g_frame->shelf = &panel;
    }
    void TearDown() override {
        if (g_frame) g_frame->shelf = nullptr;
        ImportedModelTest::TearDown();
    }
    POINT InSlot(int slot) {
        return {panel.firstSlot.left +
                    (slot - panel.firstVisible) * (panel.firstSlot.right - panel.firstSlot.left) + 3,
                (panel.stripRect.top + panel.stripRect.bottom) / 2};
    }
    ShelfPanel panel{1016, kShelfSlotsWithStrip};
};

TEST_F(ShelfTest, SlotsMoveOrCopyAndTheWastebasketDeletes) {
    ProxyNode* fragment = panel.CreateObject();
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
    ASSERT_EQ(panel.CanDrop(&item, InSlot(0)), kDropCursor);
    ASSERT_EQ(panel.Drop(&item, model), 1);
    delete item.target;
    item.target = nullptr;
    EXPECT_EQ(panel.slots[0].label, "CHAPTER");
    EXPECT_EQ(panel.slots[0].image, 836);

    // Moved to slot 1 without Ctrl, copied on to slot 2 with it.
    ProxyNode* kept = panel.slots[0].skeleton;
    EXPECT_EQ(panel.CanDrop(kept, InSlot(0)), 0) << "a full slot takes nothing";
    ASSERT_EQ(panel.CanDrop(kept, InSlot(1)), kDropCursor);
    ASSERT_EQ(panel.Drop(kept, nullptr), 1);
    panel.EndSlotDrag(0, true, true);
    EXPECT_EQ(panel.slots[0].skeleton, nullptr);
    ASSERT_NE(panel.slots[1].skeleton, nullptr);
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
    definition.target = nullptr;
    EXPECT_EQ(Element("loose"), nullptr);
}

TEST_F(ShelfTest, AnInsertedElementIsNamedAtOnceOrTakenBack) {
    DisplayNode* title = nullptr;
    for (DisplayNode* n = view->Roots(); n && !title; n = static_cast<DisplayNode*>(n->NextPreorder()))
        if (n->target && n->target->Type() == kTypeElementRef) title = n;
    ASSERT_NE(title, nullptr);
    size_t elements = model->Elements().Count();
    UINT insertAfter = view->orientation ? CMD_INSERT_RIGHT : CMD_INSERT_DOWN;
    for (bool name : {false, true}) {
        view->SelectNode(title);
        Answer([name](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (!name) return IDCANCEL;
            if (d.templateName == "#1031") {
                ::SetDlgItemTextA(d.dialog, 303, "note");
                standin::PressDialogButton(d.dialog, IDOK);
                return std::nullopt;
            }
            if (d.templateName == "#1030") {
                standin::PressDialogButton(d.dialog, IDOK);
                return std::nullopt;
            }
            return IDCANCEL;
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

} // namespace
