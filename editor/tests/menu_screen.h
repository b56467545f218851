// Every command of a picture editor's menu bar chosen as a person chooses it, Alt and the
// mnemonics down to the item, and the screen it leaves compared with the screen after the whole
// frame has been painted again: what a menu covered must not stay unpainted.
#pragma once

#include "suite_test.h"

#include "win32/standin_user.h"
#include "win32/win32.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace menu_screen {

struct Command {
    std::string keys; // the mnemonics from the menu bar down, upper case
    UINT id = 0;
    std::string path; // the items' texts, for messages
};

// The character after the first single "&", upper case; 0 for none.
inline char Mnemonic(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size() && text[i] != '\t'; ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

inline void Collect(HMENU menu, const std::string& keys, const std::string& path, std::vector<Command>& out) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[128] = "";
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        const char key = Mnemonic(text);
        if (!key) continue; // a separator
        const std::string here = path.empty() ? text : path + " > " + text;
        if (HMENU sub = GetSubMenu(menu, i))
            Collect(sub, keys + key, here, out);
        else
            out.push_back(Command{keys + key, GetMenuItemID(menu, i), here});
    }
}

// The commands of the frame's menu bar, in menu order.
inline std::vector<Command> Commands(HWND frame) {
    std::vector<Command> out;
    if (HMENU bar = GetMenu(frame)) Collect(bar, "", "", out);
    return out;
}

// Types the command's keys, and lets it run with everything it queues.
inline void Choose(const Command& c) {
    standin::PressKey(static_cast<UINT>(c.keys[0]), false, false, true);
    for (size_t i = 1; i < c.keys.size(); ++i)
        standin::PressKey(static_cast<UINT>(c.keys[i]));
    standin::PumpMessages();
}

inline std::vector<uint32_t> FramePixels(HWND frame) {
    standin::PumpMessages();
    RECT r;
    GetWindowRect(frame, &r);
    return suite_test::ScreenPixels(r.left, r.top, r.right, r.bottom);
}

// Pixels of the frame that differ from what painting the frame and all it holds again shows.
inline int DifferenceFromARepaint(HWND frame) {
    const std::vector<uint32_t> shown = FramePixels(frame);
    RedrawWindow(frame, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return suite_test::DifferingPixels(shown, FramePixels(frame));
}

// Chooses every command of the frame's menu bar but Return in turn, each leaving the screen as a
// repaint shows it; at least `least` commands are there.
inline void ExpectEveryCommandLeavesTheScreenAsARepaint(HWND frame, UINT exitId, size_t least) {
    const std::vector<Command> commands = Commands(frame);
    EXPECT_GE(commands.size(), least);
    for (const Command& c : commands) {
        if (c.id == exitId) continue;
        SCOPED_TRACE(c.path);
        Choose(c);
        EXPECT_EQ(DifferenceFromARepaint(frame), 0);
    }
}

} // namespace menu_screen
