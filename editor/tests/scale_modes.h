// The Scale dialog and its Resample sibling switched between Absolute and Proportional as a
// person switches them, each way by each means the dialog manager offers: Alt and the mnemonic,
// a click of the mouse, the arrow keys within the group and Space on the focused button.
#pragma once

#include "dialog_keys.h"
#include "scaledlg.h"

#include <string>
#include <vector>

namespace dialog_keys {

// What the dialog shows of its mode: "absolute" or "proportional" when one button is checked and
// only that mode's boxes take input, else what is wrong.
inline std::string ScaleMode(HWND d) {
    const bool absolute = IsDlgButtonChecked(d, kIdcScaleAbsolute) == BST_CHECKED;
    const bool proportional = IsDlgButtonChecked(d, kIdcScaleProportional) == BST_CHECKED;
    const bool sizes =
        IsWindowEnabled(GetDlgItem(d, kIdcScaleWidth)) && IsWindowEnabled(GetDlgItem(d, kIdcScaleHeight));
    const bool percents = IsWindowEnabled(GetDlgItem(d, kIdcScaleWidthPercent)) &&
                          IsWindowEnabled(GetDlgItem(d, kIdcScaleHeightPercent));
    if (absolute && !proportional && sizes && !percents) return "absolute";
    if (proportional && !absolute && percents && !sizes) return "proportional";
    return std::string("absolute ") + (absolute ? "checked" : "clear") + ", proportional " +
           (proportional ? "checked" : "clear") + ", sizes " + (sizes ? "on" : "off") + ", percentages " +
           (percents ? "on" : "off");
}

// The switches, in turn; `seen` gets the mode after each, which is to be ModeSwitchesExpected().
inline std::vector<Step> ModeSwitches(std::vector<std::string>* seen) {
    auto click = [](int id) {
        return [id](HWND d) {
            RECT r;
            HWND button = GetDlgItem(d, id);
            GetClientRect(button, &r);
            standin::ClickWindow(button, 4, r.bottom / 2);
        };
    };
    auto space = [](int id) {
        return [id](HWND d) {
            SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(d, id)), TRUE);
            standin::PressKey(VK_SPACE);
        };
    };
    const std::vector<Step> switches = {
        [](HWND) { standin::PressKey('P', false, false, true); }, // &Proportional
        [](HWND) { standin::PressKey('B', false, false, true); }, // A&bsolute
        click(kIdcScaleProportional),
        click(kIdcScaleAbsolute),
        [](HWND) { standin::PressKey(VK_DOWN); }, // from Absolute, which the click focused
        [](HWND) { standin::PressKey(VK_UP); },
        space(kIdcScaleProportional),
        space(kIdcScaleAbsolute),
    };
    std::vector<Step> steps;
    for (size_t i = 0; i <= switches.size(); ++i)
        steps.push_back([=](HWND d) {
            if (i > 0) seen->push_back(ScaleMode(d));
            if (i < switches.size()) switches[i](d);
        });
    return steps;
}

inline std::vector<std::string> ModeSwitchesExpected() {
    std::vector<std::string> modes;
    for (int i = 0; i < 4; ++i) {
        modes.push_back("proportional");
        modes.push_back("absolute");
    }
    return modes;
}

} // namespace dialog_keys
