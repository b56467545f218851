// The deliverables' resource scripts compiled as the build compiles them, and their menus and
// dialog templates read back from the compiled bytes, for the tests that check what a person
// meets in every menu and dialog.
#pragma once

#include "rc.h"

#include "support/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rc_test {

inline const std::string kRoot = SUITE_SOURCE_DIR;

struct Script {
    std::string path;                  // from the source root
    std::vector<std::string> includes; // folders, from the source root
};

// The resource scripts of the deliverables, with the folders their builds search.
inline const std::vector<Script>& Scripts() {
    static const std::vector<Script> scripts = {
        {"clipwright/cwedintl.rc",
         {"controls", "foundation", "fonts", "udx", "colour", "clipwright", "editor"}},
        {"clipwright/clipwright.rc", {"clipwright", "editor"}},
        {"pixwright/pwedintl.rc",
         {"controls", "foundation", "fonts", "udx", "colour", "editor", "pixwright"}},
        {"pixwright/pixwright.rc", {"editor", "pixwright"}},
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

constexpr uint16_t kTypeMenu = 4, kTypeDialog = 5;

inline std::string Name(const rc::Id& id) {
    return id.numeric ? std::to_string(id.number) : id.text;
}

// Each compiled resource of numeric type of every deliverable's script, with "<script> <name>"
// to say where it is. A script that does not compile fails the test and is passed over.
inline void ForEachResource(const std::function<void(const rc::Resource&, const std::string&)>& visit) {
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
        for (const rc::Resource& res : compiled.resources)
            if (res.type.numeric) visit(res, s.path + " " + Name(res.name));
    }
}

// A UTF-16 text ended by 0, as cp1252-ish narrow text (mnemonics are ASCII letters and digits).
inline std::string Text(support::ByteReader& r) {
    std::string s;
    for (uint16_t c = r.U16(); r.ok() && c != 0; c = r.U16())
        s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

// A name or an ordinal: the text, or "#n" for an ordinal.
inline std::string NameOrOrdinal(support::ByteReader& r) {
    uint16_t first = r.U16();
    if (first == 0) return "";
    if (first == 0xFFFF) return "#" + std::to_string(r.U16());
    std::string s(1, first < 0x80 ? static_cast<char>(first) : '?');
    return s + Text(r);
}

struct Control {
    std::string cls, text; // the class is "#n" for the predefined ones (0x80 button, 0x82 static)
    uint32_t style = 0;
    uint32_t id = 0;
};

// The controls of a dialog template (DLGTEMPLATE or DLGTEMPLATEEX), in the template's order.
inline std::vector<Control> DialogControls(const rc::Resource& dialog, std::string& caption) {
    constexpr uint32_t kSetFont = 0x40;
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
            c.id = r.U32();
        } else {
            c.style = r.U32();
            r.U32();
            r.Skip(8);
            c.id = r.U16();
        }
        c.cls = NameOrOrdinal(r);
        c.text = NameOrOrdinal(r);
        r.Skip(r.U16());
        controls.push_back(c);
    }
    EXPECT_TRUE(r.ok()) << caption << ": " << r.error();
    return controls;
}

// The class in lower case.
inline std::string ClassOf(const Control& c) {
    std::string cls;
    for (char ch : c.cls)
        cls += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return cls;
}

// The low bits of a button's style say which kind of button it is.
constexpr uint32_t kButtonKindMask = 0x0F;

inline bool IsButton(const Control& c) {
    std::string cls = ClassOf(c);
    return cls == "#128" || cls == "button";
}

inline bool IsStatic(const Control& c) {
    std::string cls = ClassOf(c);
    return cls == "#130" || cls == "static";
}

} // namespace rc_test
