// The shelf panel's buttons, slots and wastebasket: which type a button stands for, the fragments
// it gives, the geometry of a panel of a given size, and what may be dropped where.
#include "shelf.h"
#include "settings.h"

#include <algorithm>

namespace {

// One row per node type, with its image base in each of the two bitmap sets; most types use the
// same base in both.
struct ShelfRow {
    int type;
    int horizontal;
    int vertical;
};

// The shelf type table; the row numbers are what ShelfButtonOfType works from.
constexpr ShelfRow kRows[18] = {
    {kTypeExactlyOne, 820, 820}, {kTypeZeroOrOne, 824, 824},  {kTypeOneOrMore, 828, 828},
    {kTypeZeroOrMore, 832, 832}, {kTypeElementDef, 836, 836}, {kTypeElementRef, 836, 836},
    {kTypeParamDef, 840, 840},   {kTypeParamRef, 840, 840},   {kTypeSequence, 848, 844},
    {kTypeAll, 856, 852},        {kTypeSelection, 864, 860},  {kTypeInclusion, 868, 868},
    {kTypeExclusion, 872, 872},  {kTypePcdata, 876, 876},     {kTypeRcdata, 810, 810},
    {kTypeCdata, 811, 811},      {kTypeAny, 812, 812},        {kTypeEmpty, 813, 813},
};
// The table row behind each button. Buttons 4 and 5 point at the reference rows 5 and 7, so
// pressing them selects a reference, not a definition.
constexpr int kButtonRows[kShelfButtons] = {0, 1, 2, 3, 5, 7, 8, 9, 10, 11, 12, 13};
// The gap multiple before each button: groups of occurrences, objects, exceptions, PCDATA.
constexpr int kButtonGap[kShelfButtons] = {1, 1, 1, 1, 5, 5, 5, 5, 5, 6, 6, 7};

// Gives -1 for an unlisted type, which callers must test before indexing kRows.
int RowOfType(int type) {
    for (int row = 0; row < 18; ++row)
        if (kRows[row].type == type) return row;
    return -1;
}

bool IsOccurrence(int type) {
    return type == kTypeExactlyOne || type == kTypeZeroOrOne || type == kTypeOneOrMore ||
           type == kTypeZeroOrMore;
}

// The edges do not count as inside, so a point exactly on the border misses.
bool Inside(const RECT& r, POINT p) {
    return p.x > r.left && p.x < r.right && p.y > r.top && p.y < r.bottom;
}

} // namespace

// Rows 4 and 5 share button 4, and rows 6 and 7 share button 5, hence the two offsets: row 8
// (sequence) gives button 6. An unlisted type gives 0, the same as kTypeExactlyOne, so the result
// alone cannot tell them apart.
int ShelfButtonOfType(int type) {
    int row = RowOfType(type);
    if (row < 0) return 0;
    if (row <= 4) return row;
    if (row <= 6) return row - 1;
    return row - 2;
}

int ShelfImageOfType(int type, bool horizontal) {
    int row = RowOfType(type);
    return row < 0 ? 0 : horizontal ? kRows[row].horizontal : kRows[row].vertical;
}

ShelfPanel::ShelfPanel(UINT id, int count)
    : templateId(id), strip(id == 1016), slotCount(std::max(count, 1)),
      slots(static_cast<size_t>(slotCount)) {
    // Cleared first because SelectBitmapSet returns early when the set is unchanged, and the
    // buttons would then stay unfilled.
    horizontalSet = false;
    SelectBitmapSet(true);
}

ShelfPanel::~ShelfPanel() {
    for (int i = slotCount - 1; i >= 0; --i)
        ClearSlot(i);
    DeleteSkeleton(buttonFragment);
}

// An occurrence type replaces only the current occurrence and any other type only the current
// object, so one of each stays selected.
int ShelfPanel::SelectNodeType(int type) {
    int& current = IsOccurrence(type) ? occurrenceType : objectType;
    if (current == type) return 0;
    DrawButton(ShelfButtonOfType(current), 1);
    DrawButton(ShelfButtonOfType(type), 2);
    current = type;
    return 1;
}

void ShelfPanel::SelectBitmapSet(bool horizontal) {
    if (horizontalSet == horizontal) return;
    horizontalSet = horizontal;
    for (int i = 0; i < kShelfButtons; ++i) {
        const ShelfRow& row = kRows[kButtonRows[i]];
        buttons[i].image = horizontal ? row.horizontal : row.vertical;
        buttons[i].type = static_cast<uint16_t>(row.type);
        buttons[i].kind = static_cast<uint16_t>(TreeNode::KindOfType(row.type));
    }
    // Storing each skeleton again in its own slot picks its image from the new set; StoreNode
    // reads horizontalSet, so that must already be updated.
    for (int i = 0; i < slotCount; ++i)
        if (ProxyNode* skeleton = slots[static_cast<size_t>(i)].skeleton) StoreNode(i, skeleton);
}

ProxyNode* ShelfPanel::CreateIndicator(int type) {
    auto* proxy = new ProxyNode(static_cast<NodeType>(type));
    proxy->target = new ContentNode(static_cast<NodeType>(type));
    return proxy;
}

// The occurrence indicator becomes the outer proxy with the object as its child: one-or-more with
// a sequence gives an indicator holding a sequence. PCDATA, inclusions, exclusions and exactly-one
// objects come back without an indicator.
ProxyNode* ShelfPanel::CreateObject() const {
    ContentNode* node = nullptr;
    int type = objectType;
    bool bare = type == kTypePcdata || type == kTypeExclusion || type == kTypeInclusion;
    if (type == kTypeSequence || type == kTypeSelection || type == kTypeAll || bare) {
        node = new ContentNode(static_cast<NodeType>(type));
    } else if (type == kTypeParamDef || type == kTypeParamRef) {
        auto* definition = new DefNode(AppString("%"));
        definition->SetType(kTypeParamDef);
        node = new RefNode(definition);
    } else {
        node = new RefNode(new DefNode());
    }
    auto* proxy = new ProxyNode(node->Type());
    proxy->target = node;
    if (bare || occurrenceType == kTypeExactlyOne) return proxy;
    ProxyNode* indicator = CreateIndicator(occurrenceType);
    indicator->AppendChild(proxy);
    return indicator;
}

// Overwrites the slot without deleting the skeleton it held; a caller that replaces one must deal
// with the old pointer itself.
int ShelfPanel::SetSlot(int index, int image, const std::string& label, ProxyNode* skeleton) {
    if (index < 0 || index >= slotCount) return 0;
    ShelfSlot& slot = slots[static_cast<size_t>(index)];
    slot.skeleton = skeleton;
    slot.image = image;
    slot.label = label;
    if (m_hWnd) InvalidateRect(&stripRect, FALSE);
    return 1;
}

// On success the slot holds the skeleton; on 0 the slot is unchanged and the skeleton is still the
// caller's to delete, as Drop does.
int ShelfPanel::StoreNode(int index, ProxyNode* skeleton) {
    ContentNode* shown = skeleton ? skeleton->target : nullptr;
    // An indicator with a child is shown by that child's image and name, not its own.
    if (shown && shown->Kind() == kKindOccurrence && skeleton->FirstProxy())
        shown = skeleton->FirstProxy()->target;
    if (!shown) return 0;
    std::string label;
    if (shown->IsDefinition()) label = ToText(static_cast<DefNode*>(shown)->name);
    if (shown->IsReference())
        if (DefNode* definition = static_cast<RefNode*>(shown)->Definition())
            label = ToText(definition->name);
    int button = ShelfButtonOfType(shown->Type());
    // Button 5 gives row 6 and button 6 gives row 8. For buttons 4 and 5 the definition and
    // reference rows hold equal images, so either row serves.
    int row = button == 4 || button == 5 ? button + 1 : button + 2;
    if (RowOfType(shown->Type()) < 0) return 0;
    int image = horizontalSet ? kRows[row].horizontal : kRows[row].vertical;
    if (!image) return 0;
    return SetSlot(index, image, label, skeleton);
}

void ShelfPanel::ClearSlot(int index) {
    if (index < 0 || index >= slotCount) return;
    ProxyNode* skeleton = slots[static_cast<size_t>(index)].skeleton;
    // The slot is emptied before the skeleton is deleted, so it never holds a dangling pointer.
    SetSlot(index, 0, std::string(), nullptr);
    DeleteSkeleton(skeleton);
}

// With the strip, height 160 gives margin m = 10 and button side s = 70; button 3 then ends at 290
// and button 4 starts at 5 * 10 + 4 * 70 = 330, leaving a group gap of 40.
void ShelfPanel::Layout(int width, int height) {
    int m = strip ? height / 16 : height / 8;
    int s = strip ? height / 2 - m : height - 2 * m;
    for (int i = 0; i < kShelfButtons; ++i) {
        int left = kButtonGap[i] * m + i * s;
        buttons[i].rect = {left, m, left + s, m + s};
    }
    wastebasket = {width - m - 3 * s / 2, m, width - m, m + s};
    if (strip) {
        rightArrow = {width + m - s, height - s, width - m, height - 2 * m};
        leftArrow = {width + 3 * m - 2 * s - 1, height - s, width + m - s - 1, height - 2 * m};
        // Ends one margin before the left arrow, so the arrows must be placed first; LayoutSlots
        // then divides this rectangle.
        stripRect = {m, s + m, leftArrow.left - m, height - m};
    }
    LayoutSlots();
}

// Fits as many slots of the minimum width as possible, then widens them to share the strip. With
// charWidth 6 the minimum is 82, so a strip of 469 shows 5 slots of 93 with a left margin of 2.
void ShelfPanel::LayoutSlots() {
    int minimum = 13 * charWidth + 2 * kBevel;
    int width = stripRect.right - stripRect.left;
    int visible = std::max(1, width / std::max(minimum, 1));
    slotWidth_ = std::max(1, width / visible);
    int margin = (width - visible * slotWidth_) / 2;
    firstSlot = {stripRect.left + margin, stripRect.top, stripRect.left + margin + slotWidth_,
                 stripRect.bottom};
    firstVisible = std::max(firstVisible, 0);
    lastVisible = firstVisible + visible - 1;
    // Keeps the last slot at the right end when more fit: with 25 slots, 5 visible and
    // firstVisible 22, the range becomes 20 to 24.
    if (lastVisible >= slotCount) {
        lastVisible = slotCount - 1;
        firstVisible = std::max(0, slotCount - visible);
    }
}

RECT ShelfPanel::SlotRect(int visibleIndex) const {
    RECT r = firstSlot;
    OffsetRect(&r, visibleIndex * slotWidth_, 0);
    return r;
}

// Looks at x only; CanDrop checks the height itself.
int ShelfPanel::SlotAt(int x) const {
    for (int i = firstVisible; i <= lastVisible; ++i) {
        RECT r = SlotRect(i - firstVisible);
        if (x >= r.left && x < r.right) return i;
    }
    return -1;
}

int ShelfPanel::Scroll(bool left) {
    if (left) {
        if (firstVisible == 0) return 0;
        --firstVisible;
        --lastVisible;
    } else {
        if (lastVisible + 1 >= slotCount) return 0;
        ++firstVisible;
        ++lastVisible;
    }
    if (m_hWnd) InvalidateRect(&stripRect, FALSE);
    return 1;
}

// Records the target in targetSlot and overWastebasket, which Drop relies on, so it must run for
// the final point before Drop. An indicator without a child is refused, as is the panel's own
// button fragment.
int ShelfPanel::CanDrop(ProxyNode* item, POINT point) {
    overWastebasket = false;
    targetSlot = -1;
    if (!item || !item->target) return 0;
    if ((item->target->Kind() == kKindOccurrence && !item->FirstChild()) || item == buttonFragment) return 0;
    if (strip) {
        targetSlot = SlotAt(point.x);
        // Only an empty slot takes a drop, and none does during a button drag. The test against
        // the strip's top lets a point over the wastebasket, which lies above the slots, fall
        // through to the next check.
        if (targetSlot >= 0 && (slots[static_cast<size_t>(targetSlot)].skeleton || point.y < stripRect.top ||
                                point.x > stripRect.right || buttonDrag))
            targetSlot = -1;
    }
    if (targetSlot < 0) overWastebasket = Inside(wastebasket, point);
    return overWastebasket || targetSlot >= 0 ? kDropCursor : 0;
}

int ShelfPanel::Drop(ProxyNode* item, Model* source) {
    if (overWastebasket) {
        // Only a definition is removed from the source model here; for other items the drop just
        // reports success.
        if (!item->target || !item->target->IsDefinition()) return 1;
        if (!source) return 0;
        source->RemoveNode(item->target);
        return 1;
    }
    if (targetSlot < 0) return 0;
    // The slot gets its own copy, so the dragged item stays intact and EndSlotDrag can delete the
    // original after a move.
    ProxyNode* copy = item->CloneShape();
    if (!copy) return 0;
    copy->MaterializeSkeleton();
    if (!StoreNode(targetSlot, copy)) {
        DeleteSkeleton(copy);
        ::MessageBeep(MB_ICONWARNING);
        return 0;
    }
    return 1;
}

void ShelfPanel::EndSlotDrag(int slot, bool dropped, bool move) {
    if (dropped && move) ClearSlot(slot);
}
