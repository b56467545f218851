// A person at a tool dialog of the picture editors: keys typed into the dialog, which its own
// modal loop delivers through the dialog manager, the control that has the focus afterwards, and
// the dialog as the screen shows it, against its reference picture.
#pragma once

#include "suite_test.h"

#include "win32/standin.h"
#include "win32/standin_present.h"
#include "win32/standin_user.h"
#include "win32/win32.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dialog_keys {

// The id of the dialog's control that holds the focus; a window inside a control (a numeric
// box's edit field) counts as the control. 0 when the focus is elsewhere.
inline int FocusedControl(HWND dialog) {
    for (HWND w = GetFocus(); w; w = GetParent(w))
        if (GetParent(w) == dialog) return GetDlgCtrlID(w);
    return 0;
}

using Step = std::function<void(HWND dialog)>;

// Runs `open`, which shows a modal dialog. Each time that dialog's loop has nothing left to do,
// the next step acts on it; a step types keys, which the loop then delivers. Once the steps are
// done the dialog is cancelled. Any other dialog (a message) is answered by its default button.
// No responder is left set: the caller sets its own again.
inline void TypeInto(const std::function<void()>& open, std::vector<Step> steps) {
    // A quit that an earlier program of this process left queued would end the dialog's loop.
    MSG quit;
    while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    HWND target = nullptr;
    size_t next = 0;
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        if (!target) target = d.dialog;
        if (d.dialog != target) {
            LRESULT def = SendMessageA(d.dialog, DM_GETDEFID, 0, 0);
            standin::PressDialogButton(d.dialog, HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK);
            return std::nullopt;
        }
        if (next < steps.size()) {
            steps[next++](d.dialog);
            return std::nullopt;
        }
        return IDCANCEL;
    });
    open();
    standin::SetDialogResponder(nullptr);
    EXPECT_EQ(next, steps.size()) << "the dialog ended before every step ran";
}

// Steps that take the focus once round `count` controls with Tab, noting the focused control
// before each press into `forward`, run `atTurn` (the focus is back at the start), then go round
// backwards with Shift+Tab, noting into `backward`. The step after these notes the last one.
inline std::vector<Step> TabRound(int count, std::vector<int>* forward, std::vector<int>* backward,
                                  const Step& atTurn) {
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i)
        steps.push_back([=](HWND d) {
            forward->push_back(FocusedControl(d));
            standin::PressKey(VK_TAB);
        });
    steps.push_back([=](HWND d) {
        forward->push_back(FocusedControl(d));
        atTurn(d);
        backward->push_back(FocusedControl(d));
        standin::PressKey(VK_TAB, true);
    });
    for (int i = 1; i < count; ++i)
        steps.push_back([=](HWND d) {
            backward->push_back(FocusedControl(d));
            standin::PressKey(VK_TAB, true);
        });
    return steps;
}

// The dialog's window on the virtual screen against golden/<name>.png beside the test.
inline void ExpectDialogScreen(HWND dialog, const std::string& goldenFolder, const std::string& name) {
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT r;
    ASSERT_TRUE(GetWindowRect(dialog, &r));
    std::string shot = suite_test::MakeTempFolder("dialog") + "/" + name + ".png";
    ASSERT_TRUE(standin::WriteScreenAreaPng(shot, r.left, r.top, r.right - r.left, r.bottom - r.top));
    std::string golden = goldenFolder + "/" + name + ".png";
    suite_test::Golden result = suite_test::CompareWithGolden(shot, golden);
    if (result == suite_test::Golden::Written) return;
    ASSERT_NE(result, suite_test::Golden::Missing) << "missing " << golden;
    EXPECT_EQ(result, suite_test::Golden::Matches)
        << name << " differs from " << golden << " (shot " << shot << ")";
}

} // namespace dialog_keys
