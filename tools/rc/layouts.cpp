// Binary layouts of dialogs, menus, accelerators, version records, string blocks and toolbars.
#include "layouts.h"

namespace rc {
namespace {

// Writes exactly one of three forms, and the order of the tests matters: an absent field wins over
// the rest, and `ordinal` wins over `text`, so a record may carry both a number and a leftover
// name. A control class of 0x80 comes out as the two words 0xFFFF 0x0080.
void PutNameOrOrdinal(Bytes& b, const NameOrOrdinal& n) {
    if (!n.present) {
        b.U16(0);
    } else if (n.ordinal) {
        b.U16(0xFFFF);
        b.U16(n.id);
    } else {
        PutWString(b, n.text);
    }
}

constexpr uint32_t kSetFont = 0x40; // DS_SETFONT (also part of DS_SHELLFONT)

// The styles of a dialog or a control: the extended layout puts the help id first and the
// extended style before the style.
template <class Item> void PutStyles(Bytes& b, bool ex, const Item& item) {
    if (ex) {
        b.U32(item.helpId);
        b.U32(item.exStyle);
        b.U32(item.style);
    } else {
        b.U32(item.style);
        b.U32(item.exStyle);
    }
}

template <class Item> void PutBox(Bytes& b, const Item& item) {
    // The casts keep the 16-bit pattern of a signed coordinate, so -1 is stored as 0xFFFF.
    b.U16(static_cast<uint16_t>(item.x));
    b.U16(static_cast<uint16_t>(item.y));
    b.U16(static_cast<uint16_t>(item.cx));
    b.U16(static_cast<uint16_t>(item.cy));
}

void PutMenuItems(Bytes& b, const std::vector<MenuItem>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& m = items[i];
        // The popup and last-item bits are worked out here from the tree, so callers leave them
        // out of `flags`. A popup that closes its level gets 0x90. The end mark is how a reader
        // finds the end of a level, as no count is stored.
        uint32_t flags = m.flags | (m.popup ? 0x10u : 0u) | (i + 1 == items.size() ? 0x80u : 0u);
        b.U16(flags);
        if (!m.popup) b.U16(m.id);
        PutWString(b, m.text);
        // Children follow their popup directly, before its next sibling, and the recursion sets an
        // end mark of their own level.
        if (m.popup) PutMenuItems(b, m.children);
    }
}

void PutMenuExItems(Bytes& b, const std::vector<MenuItem>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& m = items[i];
        b.Align(4);
        b.U32(m.flags);
        b.U32(m.state);
        b.U32(m.id);
        // This word uses other bits than a plain menu: 0x01 for a popup and still 0x80 for the
        // last item, so a popup in last place gets 0x81.
        b.U16((i + 1 == items.size() ? 0x80u : 0u) | (m.popup ? 0x01u : 0u));
        PutWString(b, m.text);
        b.Align(4);
        if (m.popup) {
            // Only popups have this field. It sits between the aligned text and the first child,
            // so the child starts aligned too.
            b.U32(m.helpId);
            PutMenuExItems(b, m.children);
        }
    }
}

// One version node: length, value length, type, key, padding, value, then the children, each
// DWORD-aligned. The length covers the node up to the end of its last child.
void PutVersionNode(Bytes& b, const std::u32string& key, uint16_t type, uint16_t valueLength,
                    const std::vector<uint8_t>& value, const std::vector<VersionNode>& children) {
    size_t start = b.size();
    // The length is not known until the children are written; this zero holds its place and is
    // patched at the end through `start`, an offset that stays valid when the buffer grows.
    b.U16(0);
    b.U16(valueLength);
    b.U16(type);
    PutWString(b, key);
    b.Align(4);
    b.Bytes(value.data(), value.size());
    for (const VersionNode& c : children) {
        // Padding goes before a child and not after it, so a node's length includes the gaps
        // between its children but no padding behind the last one. After a child that ends at
        // offset 46 the next starts at 48.
        b.Align(4);
        if (c.block) {
            PutVersionNode(b, c.key, 1, 0, {}, c.children);
        } else if (c.text) {
            Bytes v;
            PutWString(v, c.textValue);
            // A text value's length counts characters with the NUL, not bytes: "1.0" gives 4. The
            // binary case below counts bytes.
            PutVersionNode(b, c.key, 1, static_cast<uint16_t>(c.textValue.size() + 1), v.bytes(), {});
        } else {
            PutVersionNode(b, c.key, 0, static_cast<uint16_t>(c.binaryValue.size()), c.binaryValue, {});
        }
    }
    b.PatchU16(start, static_cast<uint32_t>(b.size() - start));
}

} // namespace

std::vector<uint8_t> EncodeDialog(const Dialog& d) {
    Bytes b;
    bool font = (d.style & kSetFont) != 0;
    if (d.ex) {
        // The words 1 and 0xFFFF tell a reader that the extended layout follows; a plain template
        // starts with its style instead.
        b.U16(1);
        b.U16(0xFFFF);
    }
    PutStyles(b, d.ex, d);
    b.U16(static_cast<uint32_t>(d.controls.size()));
    PutBox(b, d);
    PutNameOrOrdinal(b, d.menu);
    PutNameOrOrdinal(b, d.cls);
    PutWString(b, d.caption);
    // The style bit alone tells a reader whether font fields are present, so it must also decide
    // here whether they are written.
    if (font) {
        b.U16(d.pointSize);
        if (d.ex) {
            b.U16(d.weight);
            b.U8(d.italic);
            b.U8(d.charset);
        }
        PutWString(b, d.face);
    }
    for (const DialogControl& c : d.controls) {
        // Each control starts on a DWORD boundary, measured from the start of the template;
        // nothing is padded after the last one.
        b.Align(4);
        PutStyles(b, d.ex, c);
        PutBox(b, c);
        if (d.ex)
            b.U32(c.id);
        else
            b.U16(c.id);
        PutNameOrOrdinal(b, c.cls);
        PutNameOrOrdinal(b, c.text);
        b.U16(0); // no creation data
    }
    return b.Take();
}

std::vector<uint8_t> EncodeMenu(const std::vector<MenuItem>& items) {
    Bytes b;
    b.U16(0); // version
    b.U16(0); // header size
    PutMenuItems(b, items);
    return b.Take();
}

std::vector<uint8_t> EncodeMenuEx(const std::vector<MenuItem>& items) {
    Bytes b;
    b.U16(1); // version
    b.U16(4); // offset of the items from here
    b.U32(0); // help id of the menu
    PutMenuExItems(b, items);
    return b.Take();
}

std::vector<uint8_t> EncodeAccelerators(const std::vector<AccelEntry>& entries) {
    Bytes b;
    for (size_t i = 0; i < entries.size(); ++i) {
        // The last-entry bit is the table's only end mark. An empty list yields no bytes at all.
        b.U16(entries[i].flags | (i + 1 == entries.size() ? 0x80u : 0u));
        b.U16(entries[i].key);
        b.U16(entries[i].id);
        b.U16(0);
    }
    return b.Take();
}

std::vector<uint8_t> EncodeVersion(const VersionFixed& f, const std::vector<VersionNode>& blocks) {
    Bytes fixed;
    // Thirteen DWORDs, 52 bytes: signature, structure version, the eleven-minus-two parsed fields
    // in their fixed order, and a file date left at zero.
    for (uint32_t v : {0xFEEF04BDu, 0x00010000u, f.fileMS, f.fileLS, f.productMS, f.productLS, f.flagsMask,
                       f.flags, f.os, f.type, f.subtype, 0u, 0u})
        fixed.U32(v);
    Bytes b;
    PutVersionNode(b, U"VS_VERSION_INFO", 0, static_cast<uint16_t>(fixed.size()), fixed.bytes(), blocks);
    return b.Take();
}

std::vector<uint8_t> EncodeStringBlock(const std::array<std::u32string, 16>& strings) {
    Bytes b;
    // A string's place in the block is part of its id, so empty slots must still be written, as a
    // single 0 word. No NUL is stored: "Hi" becomes 2, 'H', 'i'.
    for (const std::u32string& s : strings) {
        b.U16(static_cast<uint32_t>(s.size()));
        for (char32_t c : s)
            b.U16(static_cast<uint32_t>(c));
    }
    return b.Take();
}

std::vector<uint8_t> EncodeToolbar(uint16_t width, uint16_t height, const std::vector<uint16_t>& ids) {
    Bytes b;
    b.U16(1);
    b.U16(width);
    b.U16(height);
    b.U16(static_cast<uint32_t>(ids.size()));
    for (uint16_t id : ids)
        b.U16(id);
    return b.Take();
}

} // namespace rc
