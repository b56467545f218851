// Pieces of the rule editing form that hold no window: where each control goes when the form is
// resized, and the ring of the last ten deleted rules.
#pragma once

#include "ruleset.h"
#include "win32/win32.h"

#include <array>

namespace rulesmith {

// Control ids of the form.
namespace form {
enum Control : int {
    kRuleList = 1000,
    kContentEdit = 1002,
    kElementCombo = 1003,
    kTagCombo = 1004,
    kRoleCombo = 1005,
    kElementEdit = 1006,
    kContainerCombo = 1017,
    kAttributeCombo = 1018,
    kFilterContaining = 1019,
    kFilterAll = 1020,
    kContextList = 1021,
    kRuleFrame = 1022,
    kTagLabel = 1024,
    kRoleLabel = 1025,
    kContentLabel = 1026,
    kContextFrame = 1027,
    kContainerLabel = 1028,
    kAttributeLabel = 1029,
    kPacketFrame = 1030,
    kBeginLabel = 1031,
    kEndLabel = 1032,
    kElementLabel = 1033,
    kBeginList = 1043,
    kEndList = 1044,
};
} // namespace form

// The rectangle of control `id` laid out as `recorded` in the template, for a form grown by
// `grownX` and `grownY` (negative growth counts as none).
RECT LayoutControl(int id, const RECT& recorded, int grownX, int grownY);

// The last ten deleted rules: deleting an eleventh frees the oldest.
class DeletedRuleRing {
  public:
    static constexpr int kSlots = 10;

    explicit DeletedRuleRing(HANDLE heap) : heap_(heap) {}
    ~DeletedRuleRing() { Clear(); }
    DeletedRuleRing(const DeletedRuleRing&) = delete;
    DeletedRuleRing& operator=(const DeletedRuleRing&) = delete;

    // Takes ownership of the record.
    void Put(RuleRecord* rule);
    bool CanRestore() const { return slots_[Before() - 1] != nullptr; }
    // The most recently deleted rule, handed back to the caller; null when the ring is empty.
    RuleRecord* Restore();
    void Clear();

  private:
    int Before() const { return index_ == 1 ? kSlots : index_ - 1; }

    HANDLE heap_;
    std::array<RuleRecord*, kSlots> slots_{};
    int index_ = 1;
};

} // namespace rulesmith
