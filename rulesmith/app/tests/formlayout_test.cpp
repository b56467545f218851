#include "formlayout.h"

#include <gtest/gtest.h>

#include <vector>

using namespace rulesmith;

namespace {

// Deleting eleven rules loses the first; restoring gives back the last ten, most recent first.
TEST(DeletedRules, RingKeepsTheLastTen) {
    RuleSet rules;
    DeletedRuleRing ring(rules.Heap());
    EXPECT_FALSE(ring.CanRestore());
    EXPECT_EQ(ring.Restore(), nullptr);
    for (int16_t i = 1; i <= 11; ++i) {
        RuleRecord* rule = NewRuleRecord(rules.Heap());
        ASSERT_NE(rule, nullptr);
        rule->element = i;
        ring.Put(rule);
    }
    std::vector<int16_t> restored;
    while (ring.CanRestore()) {
        RuleRecord* rule = ring.Restore();
        ASSERT_NE(rule, nullptr);
        restored.push_back(rule->element);
        FreeRuleRecord(rules.Heap(), rule);
    }
    EXPECT_EQ(restored, (std::vector<int16_t>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
    EXPECT_EQ(ring.Restore(), nullptr);

    // After restoring, deleting again reuses the freed slots.
    RuleRecord* rule = NewRuleRecord(rules.Heap());
    rule->element = 42;
    ring.Put(rule);
    ASSERT_TRUE(ring.CanRestore());
    rule = ring.Restore();
    EXPECT_EQ(rule->element, 42);
    FreeRuleRecord(rules.Heap(), rule);
    // What stays in the ring is freed with it.
    ring.Put(NewRuleRecord(rules.Heap()));
}

// With the window 300 pixels wider (and 240 taller) than the form.
TEST(FormLayout, ResizeTableForX300) {

    const RECT r{10, 20, 110, 40}; // 100 wide, 20 high
    struct Case {
        int id;
        RECT expected;
    };
    const Case cases[] = {
        {form::kRuleList, {10, 20, 410, 100}},
        {form::kElementCombo, {10, 20, 210, 40}},
        {form::kTagCombo, {110, 20, 310, 40}},
        {form::kTagLabel, {110, 20, 210, 40}},
        {form::kRoleCombo, {210, 20, 410, 40}},
        {form::kRoleLabel, {210, 20, 310, 40}},
        {form::kContentEdit, {10, 80, 260, 100}},
        {form::kElementEdit, {160, 80, 410, 100}},
        {form::kContextList, {10, 80, 260, 280}},
        {form::kContainerCombo, {10, 80, 185, 100}},
        {form::kAttributeCombo, {85, 80, 260, 100}},
        {form::kPacketFrame, {160, 80, 410, 280}},
        {form::kBeginList, {160, 80, 410, 190}},
        {form::kEndList, {160, 170, 410, 280}},
        {form::kFilterContaining, {10, 260, 110, 280}},
        {form::kFilterAll, {85, 260, 185, 280}},
        {1024 + 1000, r},
    };
    for (const Case& c : cases) {
        RECT got = LayoutControl(c.id, r, 300, 240);
        EXPECT_EQ(got.left, c.expected.left) << c.id;
        EXPECT_EQ(got.top, c.expected.top) << c.id;
        EXPECT_EQ(got.right, c.expected.right) << c.id;
        EXPECT_EQ(got.bottom, c.expected.bottom) << c.id;
    }
    // A form smaller than its design keeps the design.
    RECT same = LayoutControl(form::kRuleList, r, -50, -20);
    EXPECT_EQ(same.right, r.right);
    EXPECT_EQ(same.bottom, r.bottom);
}

} // namespace
