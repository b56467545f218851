// Binary layouts of dialogs, menus, accelerators, version records, string blocks and toolbars.
#include "layouts.h"

namespace rc {
namespace {

void PutNameOrOrdinal(Bytes& b, const NameOrOrdinal& n) {
    if (!n.present) {
        b.Word(0);
    } else if (n.ordinal) {
        b.Word(0xFFFF);
        b.Word(n.id);
    } else {
        b.WString(n.text);
    }
}

constexpr uint32_t kSetFont = 0x40; // DS_SETFONT (also part of DS_SHELLFONT)

// The styles of a dialog or a control: the extended layout puts the help id first and the
// extended style before the style.
template <class Item> void PutStyles(Bytes& b, bool ex, const Item& item) {
    if (ex) {
        b.Dword(item.helpId);
        b.Dword(item.exStyle);
        b.Dword(item.style);
    } else {
        b.Dword(item.style);
        b.Dword(item.exStyle);
    }
}

template <class Item> void PutBox(Bytes& b, const Item& item) {
    b.Word(static_cast<uint16_t>(item.x));
    b.Word(static_cast<uint16_t>(item.y));
    b.Word(static_cast<uint16_t>(item.cx));
    b.Word(static_cast<uint16_t>(item.cy));
}

void PutMenuItems(Bytes& b, const std::vector<MenuItem>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& m = items[i];
        uint32_t flags = m.flags | (m.popup ? 0x10u : 0u) | (i + 1 == items.size() ? 0x80u : 0u);
        b.Word(flags);
        if (!m.popup) b.Word(m.id);
        b.WString(m.text);
        if (m.popup) PutMenuItems(b, m.children);
    }
}

void PutMenuExItems(Bytes& b, const std::vector<MenuItem>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& m = items[i];
        b.Align(4);
        b.Dword(m.flags);
        b.Dword(m.state);
        b.Dword(m.id);
        b.Word((i + 1 == items.size() ? 0x80u : 0u) | (m.popup ? 0x01u : 0u));
        b.WString(m.text);
        b.Align(4);
        if (m.popup) {
            b.Dword(m.helpId);
            PutMenuExItems(b, m.children);
        }
    }
}

// One version node: length, value length, type, key, padding, value, then the children, each
// DWORD-aligned. The length covers the node up to the end of its last child.
void PutVersionNode(Bytes& b, const std::u32string& key, uint16_t type, uint16_t valueLength,
                    const std::vector<uint8_t>& value, const std::vector<VersionNode>& children) {
    size_t start = b.Size();
    b.Word(0);
    b.Word(valueLength);
    b.Word(type);
    b.WString(key);
    b.Align(4);
    b.data.insert(b.data.end(), value.begin(), value.end());
    for (const VersionNode& c : children) {
        b.Align(4);
        if (c.block) {
            PutVersionNode(b, c.key, 1, 0, {}, c.children);
        } else if (c.text) {
            Bytes v;
            v.WString(c.textValue);
            PutVersionNode(b, c.key, 1, static_cast<uint16_t>(c.textValue.size() + 1), v.data, {});
        } else {
            PutVersionNode(b, c.key, 0, static_cast<uint16_t>(c.binaryValue.size()), c.binaryValue, {});
        }
    }
    b.PatchWord(start, static_cast<uint32_t>(b.Size() - start));
}

} // namespace

std::vector<uint8_t> EncodeDialog(const Dialog& d) {
    Bytes b;
    bool font = (d.style & kSetFont) != 0;
    if (d.ex) {
        b.Word(1);
        b.Word(0xFFFF);
    }
    PutStyles(b, d.ex, d);
    b.Word(static_cast<uint32_t>(d.controls.size()));
    PutBox(b, d);
    PutNameOrOrdinal(b, d.menu);
    PutNameOrOrdinal(b, d.cls);
    b.WString(d.caption);
    if (font) {
        b.Word(d.pointSize);
        if (d.ex) {
            b.Word(d.weight);
            b.Byte(d.italic);
            b.Byte(d.charset);
        }
        b.WString(d.face);
    }
    for (const DialogControl& c : d.controls) {
        b.Align(4);
        PutStyles(b, d.ex, c);
        PutBox(b, c);
        if (d.ex)
            b.Dword(c.id);
        else
            b.Word(c.id);
        PutNameOrOrdinal(b, c.cls);
        PutNameOrOrdinal(b, c.text);
        b.Word(0); // no creation data
    }
    return b.data;
}

std::vector<uint8_t> EncodeMenu(const std::vector<MenuItem>& items) {
    Bytes b;
    b.Word(0); // version
    b.Word(0); // header size
    PutMenuItems(b, items);
    return b.data;
}

std::vector<uint8_t> EncodeMenuEx(const std::vector<MenuItem>& items) {
    Bytes b;
    b.Word(1);  // version
    b.Word(4);  // offset of the items from here
    b.Dword(0); // help id of the menu
    PutMenuExItems(b, items);
    return b.data;
}

std::vector<uint8_t> EncodeAccelerators(const std::vector<AccelEntry>& entries) {
    Bytes b;
    for (size_t i = 0; i < entries.size(); ++i) {
        b.Word(entries[i].flags | (i + 1 == entries.size() ? 0x80u : 0u));
        b.Word(entries[i].key);
        b.Word(entries[i].id);
        b.Word(0);
    }
    return b.data;
}

std::vector<uint8_t> EncodeVersion(const VersionFixed& f, const std::vector<VersionNode>& blocks) {
    Bytes fixed;
    for (uint32_t v : {0xFEEF04BDu, 0x00010000u, f.fileMS, f.fileLS, f.productMS, f.productLS, f.flagsMask,
                       f.flags, f.os, f.type, f.subtype, 0u, 0u})
        fixed.Dword(v);
    Bytes b;
    PutVersionNode(b, U"VS_VERSION_INFO", 0, static_cast<uint16_t>(fixed.Size()), fixed.data, blocks);
    return b.data;
}

std::vector<uint8_t> EncodeStringBlock(const std::array<std::u32string, 16>& strings) {
    Bytes b;
    for (const std::u32string& s : strings) {
        b.Word(static_cast<uint32_t>(s.size()));
        for (char32_t c : s)
            b.Word(static_cast<uint32_t>(c));
    }
    return b.data;
}

std::vector<uint8_t> EncodeToolbar(uint16_t width, uint16_t height, const std::vector<uint16_t>& ids) {
    Bytes b;
    b.Word(1);
    b.Word(width);
    b.Word(height);
    b.Word(static_cast<uint32_t>(ids.size()));
    for (uint16_t id : ids)
        b.Word(id);
    return b.data;
}

} // namespace rc
