// The binary layouts of resources as Windows keeps them in memory, built from parsed records.
#pragma once

#include "rc.h"

#include <array>

namespace rc {

// A name-or-ordinal field: absent (one 0 word), 0xFFFF and a number, or a UTF-16 string.
struct NameOrOrdinal {
    bool present = false;
    bool ordinal = false;
    uint16_t id = 0;
    std::u32string text;
};

struct DialogControl {
    uint32_t style = 0, exStyle = 0, helpId = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t id = 0;
    NameOrOrdinal cls; // predefined classes as ordinals 0x80 button .. 0x85 combo box
    NameOrOrdinal text;
};

struct Dialog {
    bool ex = false;
    uint32_t style = 0, exStyle = 0, helpId = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu, cls;
    std::u32string caption;
    uint16_t pointSize = 0, weight = 0;
    uint8_t italic = 0, charset = 1;
    std::u32string face;
    std::vector<DialogControl> controls;
};
// DLGTEMPLATE + DLGITEMTEMPLATEs, or DLGTEMPLATEEX + DLGITEMTEMPLATEEXs; items DWORD-aligned.
std::vector<uint8_t> EncodeDialog(const Dialog& d);

struct MenuItem {
    std::u32string text;
    uint32_t id = 0;
    uint32_t flags = 0;  // MENU: MF_ option bits; MENUEX: the MFT_ type
    uint32_t state = 0;  // MENUEX: MFS_ state
    uint32_t helpId = 0; // MENUEX popups
    bool popup = false;
    std::vector<MenuItem> children;
};
// MENUITEMTEMPLATEHEADER and items (MF_POPUP items carry no id; MF_END marks each level's last).
std::vector<uint8_t> EncodeMenu(const std::vector<MenuItem>& items);
// MENUEX_TEMPLATE_HEADER and DWORD-aligned MENUEX_TEMPLATE_ITEMs (popups add a help id).
std::vector<uint8_t> EncodeMenuEx(const std::vector<MenuItem>& items);

struct AccelEntry {
    uint16_t flags = 0, key = 0, id = 0;
};
// 8-byte entries: flags (0x80 on the last), key, command, padding.
std::vector<uint8_t> EncodeAccelerators(const std::vector<AccelEntry>& entries);

struct VersionFixed {
    uint32_t fileMS = 0, fileLS = 0, productMS = 0, productLS = 0;
    uint32_t flagsMask = 0x3F, flags = 0, os = 0x00040004, type = 1, subtype = 0;
};
struct VersionNode {
    std::u32string key;
    bool block = false;       // BLOCK: children only
    bool text = false;        // VALUE with a string
    std::u32string textValue; // without the NUL, which the layout adds
    std::vector<uint8_t> binaryValue;
    std::vector<VersionNode> children;
};
// VS_VERSIONINFO with the VS_FIXEDFILEINFO and the StringFileInfo/VarFileInfo blocks.
std::vector<uint8_t> EncodeVersion(const VersionFixed& fixed, const std::vector<VersionNode>& blocks);

// One block of 16 counted UTF-16 strings (absent ones have length 0).
std::vector<uint8_t> EncodeStringBlock(const std::array<std::u32string, 16>& strings);

// The class library's toolbar: version 1, width, height, count, ids (0 for a separator).
std::vector<uint8_t> EncodeToolbar(uint16_t width, uint16_t height, const std::vector<uint16_t>& ids);

// Files named by BITMAP, ICON and CURSOR.
// A .bmp file as a packed DIB: header, colour table, then the bits (the file header dropped).
std::vector<uint8_t> ReadBitmapFile(const std::string& path, const Location& at);
struct IconImage {
    std::vector<uint8_t> data; // a cursor's image starts with its hot spot
};
struct IconGroup {
    std::vector<IconImage> images;
    // The group directory, its entries' ids filled in from `firstId` on.
    std::vector<uint8_t> Directory(uint16_t firstId) const;
    bool cursor = false;
    struct Entry {
        uint8_t width, height, colors;
        uint16_t planes, bitCount;
    };
    std::vector<Entry> entries;
};
IconGroup ReadIconFile(const std::string& path, bool cursor, const Location& at);

} // namespace rc
