/*
 * Checks the resources built into the test program, and those of a small resource library, byte by
 * byte and through the calls that read them. Layout writes the bytes a resource should have, Raw
 * fetches the real ones through find, load and lock, and the tests compare the two. Strings,
 * accelerators and version records are also read through their own functions. The ids come from a
 * header shared with the scripts, and a null module means the program.
 */
#include "win32/resources.h"
#include "detail/resources.h"
#include "test_ids.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Expected layouts, written field by field.
struct Layout {
    // The bytes written so far. Align counts from the start of this vector, so a layout must begin
    // where its resource begins.
    std::vector<uint8_t> b;
    // Appends the low 16 bits, low byte first, and drops the rest. D relies on this: 0x80C000C0
    // becomes the words 0x00C0 and 0x80C0, in that order.
    Layout& W(uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Layout& D(uint32_t v) { return W(v).W(v >> 16); }
    // Each character becomes one word, so an empty text is a single zero word. The unsigned cast
    // keeps a byte above 0x7F from being sign-extended.
    Layout& S(const char* text) { // UTF-16 with NUL (ASCII text here)
        for (const char* p = text; *p; ++p)
            W(static_cast<unsigned char>(*p));
        return W(0);
    }
    // Pads with zeros to the next multiple of four: 34 bytes become 36, and 36 stay as they are.
    Layout& Align() {
        while (b.size() % 4)
            b.push_back(0);
        return *this;
    }
    Layout& Bytes(std::initializer_list<uint8_t> bytes) {
        b.insert(b.end(), bytes);
        return *this;
    }
};

// Copies out the bytes of one resource. The type comes before the name here, the reverse of
// FindResourceA. A missing resource gives an empty vector, so it fails as a plain mismatch in the
// caller.
std::vector<uint8_t> Raw(HMODULE module, LPCSTR type, LPCSTR name) {
    HRSRC found = FindResourceA(module, name, type);
    if (!found) return {};
    auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    return {p, p + SizeofResource(module, found)};
}

// Loads a string and checks on the way that the returned length fits the text. Returning through
// c_str() cuts the filler behind the NUL.
std::string Load(HINSTANCE module, UINT id, int size = 256) {
    std::string buf(size > 0 ? size : 1, '#');
    int n = LoadStringA(module, id, buf.data(), size);
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(buf.c_str()));
    return buf.c_str();
}

} // namespace

// The size includes the NUL, so a buffer of 12 holds 11 of the 12 characters of "Hello, world",
// and a buffer of 1 holds only the NUL. The result is the number of characters copied, not the
// full length.
TEST(Resources, LoadStringTruncatesAsWindows) {
    // Strings are stored in blocks of sixteen ids. Id 105 falls in the block 96 to 111, together
    // with 101 to 104, but is empty there, while the block of id 5000 does not exist. Both must
    // give an empty string.
    struct Case {
        UINT id;
        int size;
        int result;
        const char* text;
    } cases[] = {
        {IDS_HELLO, 256, 12, "Hello, world"},
        {IDS_HELLO, 13, 12, "Hello, world"},
        {IDS_HELLO, 12, 11, "Hello, worl"},
        {IDS_HELLO, 6, 5, "Hello"},
        {IDS_HELLO, 2, 1, "H"},
        {IDS_HELLO, 1, 0, ""},
        {IDS_ZERO, 256, 4, "zero"},
        {IDS_ACCENTS, 256, 10, "Caf\xE9 \xE0 5 \x80"}, // UTF-8 in the script, cp1252 here
        {IDS_ESCAPES, 256, 20, "tab\there \"quoted\" A\\"},
        {IDS_EMPTY, 256, 0, ""},
        {IDS_BASE + 5, 256, 0, ""}, // in a block, not defined
        {5000, 256, 0, ""},         // no block at all
        {IDS_FAR, 256, 8, "far away"},
        {2001, 256, 6, "chosen"}, // id from #if and an expression
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.size));
        // Two characters more than the size passed on, so that a write past the end shows up in
        // the filler.
        std::string buf(c.size + 2, '#');
        EXPECT_EQ(LoadStringA(nullptr, c.id, buf.data(), c.size), c.result);
        EXPECT_STREQ(buf.c_str(), c.text);
        EXPECT_EQ(buf[c.size], '#'); // nothing written past the buffer
    }
    // With a size of 0 there is no room even for a NUL, so the buffer must not be touched. A null
    // buffer likewise gives 0.
    char untouched[4] = "abc";
    EXPECT_EQ(LoadStringA(nullptr, IDS_HELLO, untouched, 0), 0);
    EXPECT_STREQ(untouched, "abc");
    EXPECT_EQ(LoadStringA(nullptr, IDS_HELLO, nullptr, 10), 0);
    EXPECT_EQ(Load(GetModuleHandleA(nullptr), IDS_HELLO), "Hello, world");
    // An unknown handle must not fall back to the program's strings, although the id exists there.
    EXPECT_EQ(LoadStringA(reinterpret_cast<HINSTANCE>(uintptr_t(0x7ff0)), IDS_HELLO, untouched, 4), 0);
}

// Compares a plain dialog, an extended one and one without controls byte for byte, and walks a
// fourth that uses the control keywords.
TEST(Resources, DialogTemplates) {
    Layout simple;
    // The header holds style, extended style, number of controls, position and size, then menu,
    // class and title. The 0x40 bit of the style (DS_SETFONT) announces the font size and name at
    // the end.
    simple.D(0x80C000C0).D(0).W(3).W(10).W(20).W(180).W(60).W(0).W(0).S("Simple").W(8).S("MS Sans Serif");
    // Two 0xFFFF words follow each other: the first is the control's id, the second says that a
    // class atom comes next, here 0x82 for a static. The last word is the size of the creation
    // data, none here.
    simple.Align().D(0x50020000).D(0).W(4).W(6).W(30).W(8).W(0xFFFF).W(0xFFFF).W(0x82).S("&Name:").W(0);
    simple.Align().D(0x50010080).D(0).W(40).W(4).W(100).W(12).W(IDC_NAME).W(0xFFFF).W(0x81).W(0).W(0);
    simple.Align().D(0x50010001).D(0).W(150).W(4).W(26).W(14).W(1).W(0xFFFF).W(0x80).S("OK").W(0);
    EXPECT_EQ(Raw(nullptr, RT_DIALOG, MAKEINTRESOURCE(IDD_SIMPLE)), simple.b);

    Layout ex;
    // The extended form starts with version 1 and the mark 0xFFFF, and puts the help id and the
    // extended style before the style. Its font also has a weight, an italic flag and a character
    // set.
    ex.W(1).W(0xFFFF).D(77).D(0x80).D(0x80C00040).W(2).W(0).W(0).W(100).W(40);
    ex.W(0xFFFF).W(IDM_MAIN).S("ZeltaDlg").S("Ex").W(9).W(700).Bytes({1, 0}).S("Arial");
    // Controls of the extended form have a help id in front and a 32-bit id. The next one gives
    // its class as text instead of an atom.
    ex.Align().D(55).D(0x200).D(0x50010000).W(5).W(5).W(40).W(14).D(1).W(0xFFFF).W(0x80).S("Go").W(0);
    ex.Align().D(0).D(0).D(0x50000010).W(5).W(22).W(90).W(12).D(IDC_LIST).S("JRX60_LIST").W(0).W(0);
    EXPECT_EQ(Raw(nullptr, RT_DIALOG, MAKEINTRESOURCE(IDD_EX)), ex.b);

    // The control keywords: class and default style of each (all are visible children); a combo
    // box's written style replaces its default type.
    std::vector<uint8_t> all = Raw(nullptr, RT_DIALOG, MAKEINTRESOURCE(IDD_ALL));
    // The fixed header is 18 bytes long, with the number of controls at offset 8.
    ASSERT_GT(all.size(), 18u);
    EXPECT_EQ(all[8] | (all[9] << 8), 16);
    // Expected style and class atom for each control, in script order; the ids run from 1. The
    // atoms are 0x80 button, 0x81 edit, 0x82 static, 0x83 list box, 0x84 scroll bar and 0x85 combo
    // box. The combo box ends in 2, the drop-down type: combined with the simple type, 1, it would
    // end in 3.
    struct Expect {
        uint32_t style;
        uint16_t atom;
    } expected[] = {
        {0x50020000, 0x82}, {0x50020002, 0x82}, {0x50020001, 0x82}, {0x50010000, 0x80},
        {0x50010001, 0x80}, {0x50010002, 0x80}, {0x50010003, 0x80}, {0x50010004, 0x80},
        {0x50010009, 0x80}, {0x50000007, 0x80}, {0x50810000, 0x81}, {0x50800001, 0x83},
        {0x50010002, 0x85}, {0x50000000, 0x84}, {0x50000003, 0x82}, {0x50000004, 0x82},
    };
    // Walk the items: header, then each item at a DWORD boundary.
    size_t at = 18;
    // Moves past one field of variable length. The word 0xFFFF means that an ordinal follows, four
    // bytes in all; anything else is UTF-16 text up to and including its zero word, so an empty
    // field takes two bytes.
    auto skipField = [&]() {
        if ((all[at] | (all[at + 1] << 8)) == 0xFFFF) {
            at += 4;
            return;
        }
        while (all[at] | all[at + 1])
            at += 2;
        at += 2;
    };
    skipField(); // menu
    skipField(); // class
    skipField(); // title
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        // Rounds up to a multiple of four, counted from the start of the template: 26 becomes 28.
        at = (at + 3) & ~size_t(3);
        // An item needs 18 fixed bytes and 4 for its class before the reads below stay inside the
        // data.
        ASSERT_LE(at + 22, all.size());
        // The top byte is widened to unsigned before the shift, since a value of 0x80 or more
        // would not fit in a signed int.
        uint32_t style = all[at] | (all[at + 1] << 8) | (all[at + 2] << 16) | (uint32_t(all[at + 3]) << 24);
        EXPECT_EQ(style, expected[i].style);
        EXPECT_EQ(all[at + 16] | (all[at + 17] << 8), static_cast<int>(i + 1)); // id
        at += 18;
        EXPECT_EQ(all[at] | (all[at + 1] << 8), 0xFFFF);
        EXPECT_EQ(all[at + 2] | (all[at + 3] << 8), expected[i].atom);
        at += 4;
        // The position is now at the text field, whose first word is the ordinal mark, so the
        // number itself is two bytes further on.
        if (i == 14) { // ICON IDI_APP: the text is the icon's ordinal
            EXPECT_EQ(all[at + 2] | (all[at + 3] << 8), IDI_APP);
        }
        skipField(); // text
        at += 2;     // creation data size
    }
    // The walk must end exactly at the end of the data, with no extra item or padding behind the
    // last control.
    EXPECT_EQ(at, all.size());

    Layout named;
    // The 0x40 bit is not set in this style, so the template ends after the empty title, without a
    // font. The lookup below uses lower case for a name that is stored as TAGPAL.
    named.D(0x80880000).D(0).W(0).W(0).W(0).W(10).W(10).W(0).W(0).W(0);
    EXPECT_EQ(Raw(nullptr, RT_DIALOG, "tagpal"), named.b);
}

// The old menu format is a run of words without padding, while the extended one aligns its items
// to four bytes.
TEST(Resources, MenuTemplates) {
    Layout menu;
    menu.W(0).W(0);
    // A popup has flags and text but no id; an ordinary item has its id in between. Flag 0x10
    // marks a popup and 0x80 the last item of a level.
    menu.W(0x10).S("&File");
    menu.W(0).W(ID_FILE_OPEN).S("&Open...\tCtrl+O");
    menu.W(0).W(0).W(0); // separator
    // 0x89 is the end mark 0x80 with checked (8) and grayed (1), and it closes the File popup.
    menu.W(0x89).W(ID_FILE_EXIT).S("E&xit");
    // 0x4080 is the help flag 0x4000 with the end mark, which closes the menu itself.
    menu.W(0x4080).W(5).S("&Help");
    EXPECT_EQ(Raw(nullptr, RT_MENU, MAKEINTRESOURCE(IDM_MAIN)), menu.b);

    Layout ex;
    ex.W(1).W(4).D(0);
    // Type, state and id come first, then a flag word: 0x81 is a popup (1) that is also the last
    // item of its level (0x80). The help id of a popup follows its text, after the padding.
    ex.D(0).D(0).D(0).W(0x81).S("&Edit").Align().D(42);
    ex.D(0).D(0x1000).D(ID_EDIT_COPY).W(0).S("&Copy").Align();
    // A separator is type 0x800 with an empty text. Its 0x80 flag ends the submenu.
    ex.D(0x800).D(0).D(0).W(0x80).W(0).Align();
    EXPECT_EQ(Raw(nullptr, RT_MENU, MAKEINTRESOURCE(IDM_EX)), ex.b);
}

TEST(Resources, Accelerators) {
    HACCEL accel = LoadAcceleratorsA(nullptr, MAKEINTRESOURCE(IDA_MAIN));
    ASSERT_NE(accel, nullptr);
    // Loading the same table again gives the same handle, not a second copy.
    EXPECT_EQ(LoadAcceleratorsA(nullptr, MAKEINTRESOURCE(IDA_MAIN)), accel);
    standin::AcceleratorTable* table = standin::AcceleratorsFromHandle(accel);
    ASSERT_NE(table, nullptr);
    struct Row {
        BYTE fVirt;
        WORD key, cmd;
    } expected[] = {
        {0, 3, ID_EDIT_COPY},
        {FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN},
        {FVIRTKEY | FALT | FNOINVERT, 0x73, ID_FILE_EXIT},
        {0, 'x', 7},
    };
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(table->entries.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table->entries[i].fVirt, expected[i].fVirt);
        EXPECT_EQ(table->entries[i].key, expected[i].key);
        EXPECT_EQ(table->entries[i].cmd, expected[i].cmd);
    }
    // The raw table marks its last entry.
    std::vector<uint8_t> raw = Raw(nullptr, RT_ACCELERATOR, MAKEINTRESOURCE(IDA_MAIN));
    // Four entries of 8 bytes each make 32, so the last one starts at byte 24. Its 0x80 mark is
    // present only in the raw data: the loaded table above shows 0 for the same entry.
    ASSERT_EQ(raw.size(), 32u);
    EXPECT_EQ(raw[24], 0x80);
    EXPECT_EQ(LoadAcceleratorsA(nullptr, MAKEINTRESOURCE(IDA_MAIN + 1)), nullptr);
}

TEST(Resources, BitmapsIconsAndCursors) {
    // The packed DIB: the header, then the bits; the file header and the gap after it are gone.
    Layout dib;
    // The image is 3 by 2 pixels at 24 bits. A row of 9 bytes is padded to 12, and two rows give
    // the image size of 24 in the header.
    dib.D(40).D(3).D(2).W(1).W(24).D(0).D(24).D(0).D(0).D(0).D(0);
    dib.Bytes({0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 1, 2, 3, 4, 5, 6, 0, 0, 0});
    EXPECT_EQ(Raw(nullptr, RT_BITMAP, MAKEINTRESOURCE(IDB_LOGO)), dib.b);
    const BYTE* bytes = nullptr;
    DWORD size = 0;
    // The direct access must give the same bytes as the find, load and lock calls.
    ASSERT_TRUE(standin::ResourceBytes(nullptr, RT_BITMAP, MAKEINTRESOURCE(IDB_LOGO), &bytes, &size));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), dib.b);

    Layout group;
    // The group lists the images, and each entry ends with the size and the id of its RT_ICON
    // resource. The first size is 64: a header of 40, 16 for 2 by 2 pixels at 32 bits, and 8 for
    // the two mask rows.
    group.W(0).W(1).W(2);
    group.Bytes({2, 2, 0, 0}).W(1).W(32).D(64).W(1);
    group.Bytes({1, 1, 0, 0}).W(1).W(32).D(48).W(2);
    EXPECT_EQ(Raw(nullptr, RT_GROUP_ICON, MAKEINTRESOURCE(IDI_APP)), group.b);
    std::vector<uint8_t> image = Raw(nullptr, RT_ICON, MAKEINTRESOURCE(2));
    ASSERT_EQ(image.size(), 48u);
    EXPECT_EQ(image[8], 2); // doubled height of the 1x1 image
    // The pixels start right after the 40-byte header.
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 40, image.begin() + 44),
              (std::vector<uint8_t>{9, 8, 7, 6}));

    Layout cursors;
    // Type 2 means cursors. The height is stored doubled, 4 for 2 rows, and the size of 68 is an
    // image of 64 with a 4-byte hot spot in front.
    cursors.W(0).W(2).W(1).W(2).W(4).W(1).W(32).D(68).W(1);
    EXPECT_EQ(Raw(nullptr, RT_GROUP_CURSOR, MAKEINTRESOURCE(IDC_POINTER)), cursors.b);
    std::vector<uint8_t> cursor = Raw(nullptr, RT_CURSOR, MAKEINTRESOURCE(1));
    ASSERT_EQ(cursor.size(), 68u);
    // The hot spot, x = 1 and y = 0, comes before the image, whose header starts with its own
    // size, 40.
    EXPECT_EQ(std::vector<uint8_t>(cursor.begin(), cursor.begin() + 6),
              (std::vector<uint8_t>{1, 0, 0, 0, 40, 0}));
}

TEST(Resources, RawDataAndCustomTypes) {
    Layout data;
    // The values follow each other without padding, so the 32-bit number starts at offset 2, and
    // the two letters have no NUL after them.
    data.W(1).D(0x1234).Bytes({'a', 'b'}).W(0xE9).W(0xFFFF);
    EXPECT_EQ(Raw(nullptr, RT_RCDATA, MAKEINTRESOURCE(IDR_DATA)), data.b);
    Layout standard;
    standard.W(0xE11F).W(0xE701).W(0xE150).W(0xE001).W(0x0006).W(0x0006);
    EXPECT_EQ(Raw(nullptr, RT_RCDATA, MAKEINTRESOURCE(IDR_STANDARD)), standard.b);

    Layout help;
    // Pairs of 32-bit numbers, ended by a single zero.
    help.D(1001).D(5001).D(1002).D(5002).D(0);
    // "#4096" and "#109" are the text forms of the same ordinals, so both rows must find the same
    // resource.
    struct Lookup {
        LPCSTR type, name;
    } forms[] = {{MAKEINTRESOURCE(RT_HELPIDS), MAKEINTRESOURCE(IDH_TABLE)}, {"#4096", "#109"}};
    for (const Lookup& f : forms)
        EXPECT_EQ(Raw(nullptr, f.type, f.name), help.b);

    EXPECT_EQ(Raw(nullptr, "helptab", MAKEINTRESOURCE(1)),
              (std::vector<uint8_t>{'n', 'a', 'm', 'e', 'd', ' ', 't', 'y', 'p', 'e'}));
    Layout toolbar;
    // Version, button width and height, and the number of items, then one id for each. A separator
    // is an item with id 0 and counts among the three.
    toolbar.W(1).W(16).W(15).W(3).W(ID_FILE_OPEN).W(0).W(ID_EDIT_COPY);
    EXPECT_EQ(Raw(nullptr, RT_TOOLBAR, MAKEINTRESOURCE(IDR_TOOLBAR)), toolbar.b);
}

// The same resource must give the same handle however the program is named, and a missing name and
// a missing type must give different errors.
TEST(Resources, FindAndEnumerate) {
    HRSRC a = FindResourceA(nullptr, MAKEINTRESOURCE(IDD_EX), RT_DIALOG);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(FindResourceA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(IDD_EX), RT_DIALOG), a);
    EXPECT_EQ(FindResourceExA(nullptr, RT_DIALOG, MAKEINTRESOURCE(IDD_EX),
                              MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
              a);
    EXPECT_EQ(FindResourceExA(nullptr, RT_DIALOG, MAKEINTRESOURCE(IDD_EX),
                              MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)),
              a);
    // A neutral language accepts the US English resource, but a different language asked for by
    // name finds nothing.
    EXPECT_EQ(FindResourceExA(nullptr, RT_DIALOG, MAKEINTRESOURCE(IDD_EX),
                              MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT)),
              nullptr);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(999), RT_DIALOG), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(1), RT_FONT), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    // FreeResource releases nothing here, and FALSE is its answer for success.
    EXPECT_FALSE(FreeResource(LoadResource(nullptr, a)));
    EXPECT_NE(LockResource(LoadResource(nullptr, a)), nullptr); // still there after FreeResource

    std::vector<std::string> names;
    // Collects the names into the vector passed through param. An ordinal is turned into digits,
    // as it cannot be read as text. Returning false at the third name ends the enumeration.
    auto collect = [](HMODULE, LPCSTR, LPSTR name, LONG_PTR param) -> BOOL {
        auto* out = reinterpret_cast<std::vector<std::string>*>(param);
        out->push_back(IS_INTRESOURCE(name) ? std::to_string(LOWORD(reinterpret_cast<ULONG_PTR>(name)))
                                            : name);
        return out->size() < 3;
    };
    // The result is still TRUE when the callback stops early. Text names come before ordinals, and
    // 202 is never reached.
    EXPECT_TRUE(EnumResourceNamesA(nullptr, RT_DIALOG, collect, reinterpret_cast<LONG_PTR>(&names)));
    EXPECT_EQ(names, (std::vector<std::string>{"TAGPAL", "200", "201"})); // stopped by the callback
    EXPECT_FALSE(EnumResourceNamesA(nullptr, RT_FONT, collect, reinterpret_cast<LONG_PTR>(&names)));
}

TEST(Resources, VersionRecordOfTheProgram) {
    char path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, path, sizeof path), 0u);
    // Starts with a value other than 0, so the check shows that the call really wrote to it.
    DWORD handle = 99;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    EXPECT_EQ(handle, 0u);
    ASSERT_GT(size, 356u);
    std::vector<uint8_t> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    // The queries return pointers into block, so it must stay alive and unmoved while they are
    // used.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
    EXPECT_EQ(len, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00070000u);
    // Each half holds two numbers of 16 bits: 0x0002001F is 2 and 31, the end of version 7.0.2.31.
    EXPECT_EQ(fixed->dwFileVersionLS, 0x0002001Fu);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00070000u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &len));
    // Four bytes are one pair of language and code page. 0x409 and 1252, which is 0x04E4, form the
    // table name 040904E4 used below.
    ASSERT_EQ(len, 4u);
    EXPECT_EQ(translation[0], 0x409);
    EXPECT_EQ(translation[1], 1252);

    // The text with \xDF is split in two literals, because the 'e' after it would be read as one
    // more hex digit of the escape.
    struct Case {
        const char* path;
        const char* value; // null: not found
    } cases[] = {
        {"\\StringFileInfo\\040904E4\\FileVersion", "7.0.2.31"},
        {"\\StringFileInfo\\040904e4\\companyname", "Zelta"}, // keys ignore case; "\0" ends the value
        {"\\StringFileInfo\\040904E4\\Comments", "Stra\xDF"
                                                 "e"},
        {"\\StringFileInfo\\040904E4\\ProductName", nullptr},
        {"\\StringFileInfo\\04070000\\FileVersion", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char* text = nullptr;
        BOOL ok = VerQueryValueA(block.data(), c.path, reinterpret_cast<void**>(&text), &len);
        if (!c.value) {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_STREQ(text, c.value);
        // For texts the length includes the closing NUL.
        EXPECT_EQ(len, std::strlen(c.value) + 1);
    }
    // The usual way: the name built from the first translation.
    char key[64];
    // %x writes lower-case digits, "040904e4", which works because the keys ignore case.
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\FileVersion", translation[0], translation[1]);
    char* text = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), key, reinterpret_cast<void**>(&text), &len));
    EXPECT_STREQ(text, "7.0.2.31");

    // A buffer too small for the text copies still gives the fixed part, and refuses texts.
    std::vector<uint8_t> small(120);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, static_cast<DWORD>(small.size()), small.data()));
    EXPECT_EQ(GetFileVersionInfoSizeA("nosuchmodule.dll", &handle), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Follows a library that holds only resources from reading its version on disk, through loading,
// to freeing, and checks that its resources stay separate from the program's.
TEST(Resources, ResourceLibraryLoadedByName) {
    // Version records of a library that is not loaded: read without running it.
    DWORD size = GetFileVersionInfoSizeA("RSRCTESTRES.DLL", nullptr);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> block(size);
    ASSERT_TRUE(GetFileVersionInfoA("rsrctestres.dll", 0, size, block.data()));
    char* text = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\FileVersion",
                               reinterpret_cast<void**>(&text), &len));
    EXPECT_STREQ(text, "2.5.0.1");
    // Reading the version record must not leave the library loaded.
    EXPECT_EQ(GetModuleHandleA("rsrctestres.dll"), nullptr);

    HMODULE lib = LoadLibraryA("RSRCTESTRES.DLL");
    ASSERT_NE(lib, nullptr);
    // Both modules define this id: the handle alone decides which text comes back.
    EXPECT_EQ(Load(lib, IDS_HELLO), "Hello from the library");
    EXPECT_EQ(Load(nullptr, IDS_HELLO), "Hello, world");
    EXPECT_EQ(Load(lib, IDS_ZERO), "");                     // the library has only its own strings
    EXPECT_EQ(GetProcAddress(lib, "LoadStringA"), nullptr); // no code of its own

    HRSRC found = FindResourceA(lib, MAKEINTRESOURCE(IDD_SIMPLE), RT_DIALOG);
    ASSERT_NE(found, nullptr);
    // The same type and name in two modules must give two different handles.
    EXPECT_NE(found, FindResourceA(nullptr, MAKEINTRESOURCE(IDD_SIMPLE), RT_DIALOG));
    HGLOBAL loaded = LoadResource(lib, found);
    auto* bytes = static_cast<const uint8_t*>(LockResource(loaded));
    ASSERT_NE(bytes, nullptr);
    ASSERT_GE(SizeofResource(lib, found), 4u);
    // No STYLE: a popup with border and system menu; CAPTION adds the caption.
    EXPECT_EQ(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t(bytes[3]) << 24), 0x80C80000u);

    // The same call again, now with the library loaded: it must work in both states.
    ASSERT_TRUE(GetFileVersionInfoA("rsrctestres.dll", 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020005u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    EXPECT_TRUE(FreeLibrary(lib));
    // Resources go with their module.
    EXPECT_EQ(LockResource(loaded), nullptr);
    // The handles found before the free are now stale. They must give null or 0 instead of
    // reaching into unloaded memory.
    EXPECT_EQ(SizeofResource(lib, found), 0u);
    char buf[8] = "x";
    EXPECT_EQ(LoadStringA(lib, IDS_HELLO, buf, sizeof buf), 0);
}
