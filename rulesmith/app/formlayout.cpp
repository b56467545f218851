/*
 * Computes control rectangles for a resized form and keeps deleted rules for restoring.
 * LayoutControl takes the share of the growth that ChangeFor assigns to a control and applies it
 * to the recorded rectangle, so repeated resizing adds up no rounding errors. The ring owns the
 * records between Put and Restore and frees them through its heap, so they must come from that
 * heap.
 */
#include "formlayout.h"

#include <algorithm>

namespace rulesmith {

namespace {

struct Change {
    int dx = 0, dy = 0, dw = 0, dh = 0;
};

Change ChangeFor(int id, int x, int y) {

    // The vertical shares must add up to the whole growth. For y = 80 the rule list grows 20, the
    // context list moves 20 and grows 60, and the filters move 80; the begin list moves 20 and
    // grows 30, so the end list starts 50 lower.
    int d = y / 4;
    switch (id) {
    case form::kRuleFrame:
    case form::kRuleList:
        return {0, 0, x, d};
    case form::kElementCombo:
        return {0, 0, x / 3, 0};
    case form::kTagLabel:
        return {x / 3, 0, 0, 0};
    case form::kTagCombo:
        return {x / 3, 0, x / 3, 0};
    case form::kRoleLabel:
        return {2 * x / 3, 0, 0, 0};
    case form::kRoleCombo:
        return {2 * x / 3, 0, x / 3, 0};
    case form::kContentLabel:
    case form::kContentEdit:
        return {0, d, x / 2, 0};
    case form::kElementLabel:
        return {x / 2, d, 0, 0};
    case form::kElementEdit:
        return {x / 2, d, x / 2, 0};
    case form::kContextFrame:
    case form::kContextList:
        return {0, d, x / 2, 3 * y / 4};
    case form::kContainerLabel:
        return {0, d, 0, 0};
    case form::kContainerCombo:
        return {0, d, x / 4, 0};
    case form::kAttributeLabel:
        return {x / 4, d, 0, 0};
    case form::kAttributeCombo:
        return {x / 4, d, x / 4, 0};
    case form::kPacketFrame:
        return {x / 2, d, x / 2, 3 * y / 4};
    case form::kBeginLabel:
        return {x / 2, d, 0, 0};
    case form::kBeginList:
        return {x / 2, d, x / 2, 3 * y / 8};
    case form::kEndLabel:
        return {x / 2, 15 * y / 24, 0, 0};
    case form::kEndList:
        return {x / 2, 15 * y / 24, x / 2, 3 * y / 8};
    case form::kFilterContaining:
        return {0, y, 0, 0};
    case form::kFilterAll:
        return {x / 4, y, 0, 0};
    default:
        return {};
    }
}

} // namespace

RECT LayoutControl(int id, const RECT& recorded, int grownX, int grownY) {
    Change c = ChangeFor(id, std::max(grownX, 0), std::max(grownY, 0));
    RECT out = recorded;
    out.left += c.dx;
    out.top += c.dy;
    out.right = out.left + (recorded.right - recorded.left) + c.dw;
    out.bottom = out.top + (recorded.bottom - recorded.top) + c.dh;
    return out;
}

void DeletedRuleRing::Put(RuleRecord* rule) {
    // The index counts from 1 and names the slot to write next, which holds the oldest rule once
    // the ring is full.
    RuleRecord*& slot = slots_[index_ - 1];
    if (slot) FreeRuleRecord(heap_, slot);
    slot = rule;
    index_ = index_ == kSlots ? 1 : index_ + 1;
}

RuleRecord* DeletedRuleRing::Restore() {
    int before = Before();
    RuleRecord* rule = slots_[before - 1];
    if (!rule) return nullptr;
    slots_[before - 1] = nullptr;
    // Stepping back makes the next Restore return the rule deleted before this one, and the next
    // Put reuse the emptied slot.
    index_ = before;
    return rule;
}

// The index may stay where it is, since an empty ring works from any position.
void DeletedRuleRing::Clear() {
    for (RuleRecord*& slot : slots_) {
        if (slot) FreeRuleRecord(heap_, slot);
        slot = nullptr;
    }
}

} // namespace rulesmith
