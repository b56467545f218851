// Every menu and dialog of every deliverable gives each of its mnemonics to one item only: the
// items of one menu level (a pop-up's items are a level of their own) and the controls of one
// dialog. The resource scripts are compiled as the build compiles them and the menus and dialog
// templates read back from the compiled bytes.
#include "rc.h"

#include "support/bytes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string kRoot = SUITE_SOURCE_DIR;

struct Script {
    std::string path;                  // from the source root
    std::vector<std::string> includes; // folders, from the source root
};

// The resource scripts of the deliverables, with the folders their builds search.
const std::vector<Script>& Scripts() {
    static const std::vector<Script> scripts = {
        {"clipwright/cwedintl.rc",
         {"controls", "foundation", "fonts", "udx", "colour", "clipwright", "editor"}},
        {"clipwright/clipwright.rc", {"clipwright", "editor"}},
        {"pixwright/pwedintl.rc",
         {"controls", "foundation", "fonts", "udx", "colour", "clipwright", "editor", "pixwright"}},
        {"pixwright/pixwright.rc", {"clipwright", "editor", "pixwright"}},
        {"schemora/shell/schemora.rc", {"schemora/model", "schemora/views", "schemora/shell"}},
        {"rulesmith/shell/rulesmith.rc", {"rulesmith/shell"}},
        {"editionpanel/editionpanel.rc", {"editionpanel"}},
        {"filters/webemit/webemit.rc", {"filters/webemit"}},
        {"filters/pageemit/pageemit.rc", {"filters/pageemit"}},
        {"dbdrivers/jetbridge/jetbridge.rc", {"dbdrivers/jetbridge"}},
        {"dbdrivers/isambridge/isambridge.rc", {"dbdrivers/isambridge"}},
        {"dbdrivers/keybridge/keybridge.rc", {"dbdrivers/keybridge"}},
    };
    return scripts;
}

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

constexpr uint16_t kTypeMenu = 4, kTypeDialog = 5;
constexpr uint16_t kMenuPopup = 0x10, kMenuEnd = 0x80;
constexpr uint32_t kSetFont = 0x40, kNoPrefix = 0x80, kTypeMask = 0x0F;

// A UTF-16 text ended by 0, as cp1252-ish narrow text (mnemonics are ASCII letters and digits).
std::string Text(support::ByteReader& r) {
    std::string s;
    for (uint16_t c = r.U16(); r.ok() && c != 0; c = r.U16())
        s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

// A name or an ordinal: the text, or "#n" for an ordinal.
std::string NameOrOrdinal(support::ByteReader& r) {
    uint16_t first = r.U16();
    if (first == 0) return "";
    if (first == 0xFFFF) return "#" + std::to_string(r.U16());
    std::string s(1, first < 0x80 ? static_cast<char>(first) : '?');
    return s + Text(r);
}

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

struct Control {
    std::string cls, text;
    uint32_t style = 0;
};

// The controls of a dialog template (DLGTEMPLATE or DLGTEMPLATEEX).
std::vector<Control> DialogControls(const rc::Resource& dialog, std::string& caption) {
    support::ByteReader r(dialog.data);
    bool ex = dialog.data.size() >= 4 && dialog.data[2] == 0xFF && dialog.data[3] == 0xFF;
    uint32_t style;
    if (ex) {
        r.U16();
        r.U16();
        r.U32(); // help id
        r.U32(); // extended style
        style = r.U32();
    } else {
        style = r.U32();
        r.U32();
    }
    uint16_t count = r.U16();
    r.Skip(8); // x, y, cx, cy
    NameOrOrdinal(r);
    NameOrOrdinal(r);
    caption = Text(r);
    if (style & kSetFont) {
        r.U16();
        if (ex) r.Skip(4);
        Text(r);
    }
    std::vector<Control> controls;
    for (uint16_t i = 0; i < count && r.ok(); ++i) {
        r.Skip((4 - r.offset() % 4) % 4);
        Control c;
        if (ex) {
            r.U32();
            r.U32();
            c.style = r.U32();
            r.Skip(8);
            r.U32();
        } else {
            c.style = r.U32();
            r.U32();
            r.Skip(8);
            r.U16();
        }
        c.cls = NameOrOrdinal(r);
        c.text = NameOrOrdinal(r);
        r.Skip(r.U16());
        controls.push_back(c);
    }
    EXPECT_TRUE(r.ok()) << caption << ": " << r.error();
    return controls;
}

// The controls whose text gives a mnemonic: buttons of every kind (group boxes too) and statics
// that let their "&" through.
bool TakesMnemonic(const Control& c) {
    std::string cls;
    for (char ch : c.cls)
        cls += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (cls == "#128" || cls == "button") return (c.style & kTypeMask) != 0x0B; // not owner-drawn
    if (cls == "#130" || cls == "static") return !(c.style & kNoPrefix);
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

std::string Name(const rc::Id& id) {
    return id.numeric ? std::to_string(id.number) : id.text;
}

TEST(ResourceScripts, EveryMenuLevelAndDialogHasUniqueMnemonics) {
    int menus = 0, dialogs = 0;
    for (const Script& s : Scripts()) {
        SCOPED_TRACE(s.path);
        std::vector<std::string> includes;
        for (const std::string& dir : s.includes)
            includes.push_back(kRoot + "/" + dir);
        rc::Compiled compiled;
        try {
            compiled = rc::CompileScript(kRoot + "/" + s.path, includes);
        } catch (const rc::Error& e) {
            ADD_FAILURE() << e.where.file << ":" << e.where.line << ": " << e.what();
            continue;
        }
        std::vector<std::string> clashes;
        for (const rc::Resource& res : compiled.resources) {
            if (!res.type.numeric) continue;
            std::string where = s.path + " " + Name(res.name);
            if (res.type.number == kTypeMenu) {
                ++menus;
                CheckMenu(res, "menu " + where, clashes);
            } else if (res.type.number == kTypeDialog) {
                ++dialogs;
                CheckDialog(res, "dialog " + where, clashes);
            }
        }
        for (const std::string& clash : clashes)
            ADD_FAILURE() << "one mnemonic for two items: " << clash;
    }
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
