// Every set of radio buttons of every deliverable's dialogs is one group of the dialog manager:
// a control with WS_GROUP starts a group (text statics carry it by the compiler's default), and
// the buttons of one set must share a group, or choosing one leaves the other checked and the
// arrow keys stop at the set's first button. Read from the compiled templates.
#include "templates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace rc_test;

constexpr uint32_t kGroup = 0x00020000, kDisabled = 0x08000000;
constexpr uint32_t kRadio = 4, kAutoRadio = 9, kGroupBox = 7;

bool IsRadio(const Control& c) {
    const uint32_t kind = c.style & kButtonKindMask;
    return IsButton(c) && (kind == kRadio || kind == kAutoRadio);
}

// A control the arrow keys of a group would stop at: enabled and neither a label nor a frame.
bool TakesFocus(const Control& c) {
    if (c.style & kDisabled) return false;
    if (IsStatic(c)) return false;
    return !(IsButton(c) && (c.style & kButtonKindMask) == kGroupBox);
}

// The faults of one dialog's groups: a radio button alone in its group, and a control that takes
// the focus between two radio buttons of one group.
std::vector<std::string> GroupFaults(const std::vector<Control>& controls) {
    std::vector<std::string> faults;
    size_t start = 0;
    while (start < controls.size()) {
        size_t end = start + 1;
        while (end < controls.size() && !(controls[end].style & kGroup))
            ++end;
        std::vector<size_t> radios;
        for (size_t i = start; i < end; ++i)
            if (IsRadio(controls[i])) radios.push_back(i);
        if (radios.size() == 1)
            faults.push_back("radio button \"" + controls[radios[0]].text + "\" (" +
                             std::to_string(controls[radios[0]].id) + ") is alone in its group");
        for (size_t k = 1; k < radios.size(); ++k)
            for (size_t i = radios[k - 1] + 1; i < radios[k]; ++i)
                if (TakesFocus(controls[i]))
                    faults.push_back("control " + std::to_string(controls[i].id) +
                                     " sits among the radio buttons " +
                                     std::to_string(controls[radios[k - 1]].id) + " and " +
                                     std::to_string(controls[radios[k]].id));
        start = end;
    }
    return faults;
}

TEST(ResourceScripts, EveryRadioSetIsOneGroup) {
    int sets = 0;
    ForEachResource([&](const rc::Resource& res, const std::string& where) {
        if (res.type.number != kTypeDialog) return;
        std::string caption;
        std::vector<Control> controls = DialogControls(res, caption);
        for (const Control& c : controls)
            if (IsRadio(c) && (c.style & kGroup)) ++sets;
        for (const std::string& fault : GroupFaults(controls))
            ADD_FAILURE() << "dialog " << where << " \"" << caption << "\": " << fault;
    });
    EXPECT_GT(sets, 10);
}

// The check itself on small templates: the Scale dialog's old order (a label with its default
// WS_GROUP between the two buttons), a set broken by a focusable control, and sound sets.
TEST(ResourceScripts, RadioGroupFaultsAreFound) {
    const Control absolute{"#128", "A&bsolute", kAutoRadio | kGroup, 4003};
    const Control proportional{"#128", "&Proportional", kAutoRadio, 4004};
    const Control label{"#130", "&Width :", kGroup, 0xFFFF};
    const Control box{"JRX60_Numbox", "", 0, 4005};
    const Control picture{"#128", "", 0x0B | kDisabled, 500};
    const Control ok{"#128", "OK", 1 | kGroup, 1};
    struct Case {
        const char* name;
        std::vector<Control> controls;
        size_t faults;
    } cases[] = {
        {"label between", {absolute, label, box, proportional, ok}, 2},
        {"box between", {absolute, box, proportional, ok}, 1},
        {"together", {absolute, proportional, label, box, ok}, 0},
        {"disabled picture between", {absolute, picture, proportional, ok}, 0},
        {"no radios", {label, box, ok}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroupFaults(c.controls).size(), c.faults) << c.name;
}

} // namespace
