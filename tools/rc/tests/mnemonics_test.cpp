// Every menu and dialog of every deliverable gives each of its mnemonics to one item only: the
// items of one menu level (a pop-up's items are a level of their own) and the controls of one
// dialog. The resource scripts are compiled as the build compiles them and the menus and dialog
// templates read back from the compiled bytes.
#include "templates.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace rc_test;

// Pairs of texts that share a mnemonic in one dialog and are both given as they stand by the
// design (or by the common dialog whose controls the dialog keeps): the system's own texts.
const std::vector<std::pair<std::string, std::string>>& GivenPairs() {
    static const std::vector<std::pair<std::string, std::string>> pairs = {
        {"&Sat:", "Re&store Default Colors"}, // schemora's tree colours over the colour dialog
        {"All On &One Page", "C&ollate"},     // schemora's Print Model
        {"&Entity Name:", "&Edit..."},        // schemora's Edit Other Entities
        {"S&cope", "New &Copy"},              // schemora's parameter entity
        {"T&ext", "H&eight:"},                // webemit's frame
    };
    return pairs;
}

bool Given(const std::string& first, const std::string& second) {
    for (const auto& [a, b] : GivenPairs())
        if ((a == first && b == second) || (a == second && b == first)) return true;
    return false;
}

constexpr uint16_t kMenuPopup = 0x10, kMenuEnd = 0x80;
constexpr uint32_t kNoPrefix = 0x80;

// The mnemonic of a text: the character after the first single "&", lower case; 0 for none. An
// accelerator after a tab does not count.
char Mnemonic(const std::string& text) {
    for (size_t i = 0; i < text.size() && text[i] != '\t'; ++i) {
        if (text[i] != '&') continue;
        if (i + 1 < text.size() && text[i + 1] == '&') {
            ++i;
            continue;
        }
        return i + 1 < text.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])))
                                   : 0;
    }
    return 0;
}

// The items of one menu level and, in turn, of the pop-ups in it; `where` names the level.
void CheckMenuLevel(support::ByteReader& r, const std::string& where, std::vector<std::string>& clashes) {
    std::map<char, std::string> taken;
    for (;;) {
        uint16_t flags = r.U16();
        if (!(flags & kMenuPopup)) r.U16(); // the command id
        std::string text = Text(r);
        if (!r.ok()) return;
        if (char m = Mnemonic(text)) {
            auto [at, fresh] = taken.emplace(m, text);
            if (!fresh) clashes.push_back(where + ": \"" + at->second + "\" and \"" + text + "\"");
        }
        if (flags & kMenuPopup) CheckMenuLevel(r, where + " > " + text, clashes);
        if (flags & kMenuEnd) return;
    }
}

void CheckMenu(const rc::Resource& menu, const std::string& where, std::vector<std::string>& clashes) {
    support::ByteReader r(menu.data);
    r.U16(); // version
    r.Skip(r.U16());
    CheckMenuLevel(r, where, clashes);
    EXPECT_TRUE(r.ok()) << where << ": " << r.error();
}

// The controls whose text gives a mnemonic: buttons of every kind (group boxes too) and statics
// that let their "&" through.
bool TakesMnemonic(const Control& c) {
    if (IsButton(c)) return (c.style & kButtonKindMask) != 0x0B; // not owner-drawn
    if (IsStatic(c)) return !(c.style & kNoPrefix);
    return false;
}

void CheckDialog(const rc::Resource& dialog, const std::string& where, std::vector<std::string>& clashes) {
    std::string caption;
    std::map<char, std::string> taken;
    for (const Control& c : DialogControls(dialog, caption)) {
        if (!TakesMnemonic(c)) continue;
        if (char m = Mnemonic(c.text)) {
            auto [at, fresh] = taken.emplace(m, c.text);
            if (!fresh && !Given(at->second, c.text))
                clashes.push_back(where + " \"" + caption + "\": \"" + at->second + "\" and \"" + c.text +
                                  "\"");
        }
    }
}

TEST(ResourceScripts, EveryMenuLevelAndDialogHasUniqueMnemonics) {
    int menus = 0, dialogs = 0;
    std::vector<std::string> clashes;
    ForEachResource([&](const rc::Resource& res, const std::string& where) {
        if (res.type.number == kTypeMenu) {
            ++menus;
            CheckMenu(res, "menu " + where, clashes);
        } else if (res.type.number == kTypeDialog) {
            ++dialogs;
            CheckDialog(res, "dialog " + where, clashes);
        }
    });
    for (const std::string& clash : clashes)
        ADD_FAILURE() << "one mnemonic for two items: " << clash;
    EXPECT_GT(menus, 10);
    EXPECT_GT(dialogs, 30);
}

// The reader itself: a clash is found at each level, and "&&" is no mnemonic.
TEST(ResourceScripts, MnemonicsFollowTheFirstSingleAmpersand) {
    EXPECT_EQ(Mnemonic("&Return"), 'r');
    EXPECT_EQ(Mnemonic("P&rint Setup..."), 'r');
    EXPECT_EQ(Mnemonic("Save && &Close\tCtrl+S"), 'c');
    EXPECT_EQ(Mnemonic("Copy\tCtrl+&C"), 0);
    EXPECT_EQ(Mnemonic("Plain"), 0);
}

} // namespace
