// The picture editors load the resources of their libraries (texts, unit names, dialogs, menus,
// bitmaps, cursors) from their own resource library: every resource that a library's script
// defines is in each editor's resource library, dialogs, menus and bitmaps with the same bytes.
#include "rc.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kSourceRoot = SUITE_SOURCE_DIR;
constexpr uint16_t kStringBlock = 6, kCursorImage = 1, kIconImage = 3, kCursorGroup = 12, kIconGroup = 14;
const std::vector<std::string> kFolders = {"controls", "foundation", "fonts", "udx", "colour", "editor"};

rc::Compiled Compile(const std::string& script) {
    std::vector<std::string> includes;
    for (const std::string& dir : kFolders)
        includes.push_back(kSourceRoot + "/" + dir);
    return rc::CompileScript(kSourceRoot + "/" + script, includes);
}

// The strings of a string-table block by id (the block's name is id / 16 + 1); absent ones left out.
std::map<int, std::u16string> Strings(const rc::Resource& block) {
    std::map<int, std::u16string> out;
    size_t at = 0;
    const std::vector<uint8_t>& d = block.data;
    auto u16 = [&]() -> uint16_t {
        uint16_t v = at + 1 < d.size() ? static_cast<uint16_t>(d[at] | d[at + 1] << 8) : 0;
        at += 2;
        return v;
    };
    for (int i = 0; i < 16 && at < d.size(); ++i) {
        uint16_t length = u16();
        std::u16string text;
        for (uint16_t k = 0; k < length; ++k)
            text += static_cast<char16_t>(u16());
        if (length) out[(block.name.number - 1) * 16 + i] = text;
    }
    return out;
}

std::string Key(const rc::Resource& r) {
    auto id = [](const rc::Id& i) { return i.numeric ? std::to_string(i.number) : i.text; };
    return id(r.type) + "/" + id(r.name);
}

TEST(ResourceLibraries, EachEditorCarriesEveryResourceOfItsLibraries) {
    // The libraries' own scripts: the foundation's (error box, warnings, unit names from 20854),
    // the common controls', the font manager's, the output engine's, the colour model's and the
    // editors' base's (the views' among them).
    const std::vector<std::string> libraries = {
        "foundation/rdlutils.rc", "controls/controls.rc", "fonts/fonts.rc",    "udx/udx.rc",
        "colour/clrcms.rc",       "colour/clrinks.rc",    "colour/clrtext.rc", "colour/palfile.rc",
        "colour/clrconv.rc",      "editor/editor.rc"};
    for (const std::string editor : {"clipwright/cwedintl.rc", "pixwright/pwedintl.rc"}) {
        SCOPED_TRACE(editor);
        std::map<std::string, std::vector<uint8_t>> carried;
        std::map<int, std::u16string> strings;
        for (const rc::Resource& r : Compile(editor).resources) {
            carried[Key(r)] = r.data;
            if (r.type.numeric && r.type.number == kStringBlock) strings.merge(Strings(r));
        }
        for (const std::string& library : libraries) {
            int count = 0;
            for (const rc::Resource& r : Compile(library).resources) {
                ++count;
                // A string block of the library may share its sixteen ids with the editor's own:
                // each string is looked for.
                if (r.type.numeric && r.type.number == kStringBlock) {
                    for (const auto& [id, text] : Strings(r)) {
                        // A program may give a few texts itself (the message box's caption).
                        if (!strings.count(id))
                            ADD_FAILURE()
                                << library << ": string " << id << " is not in the resource library";
                    }
                    continue;
                }
                // Cursor and icon images are numbered by the compiler; their groups name them.
                if (r.type.numeric && (r.type.number == kCursorImage || r.type.number == kIconImage))
                    continue;
                auto it = carried.find(Key(r));
                if (it == carried.end())
                    ADD_FAILURE() << library << ": " << Key(r) << " is not in the resource library";
                else if (!(r.type.numeric && (r.type.number == kCursorGroup || r.type.number == kIconGroup)))
                    EXPECT_EQ(it->second, r.data) << library << ": " << Key(r) << " differs";
            }
            EXPECT_GT(count, 0) << library;
        }
    }
}

} // namespace
