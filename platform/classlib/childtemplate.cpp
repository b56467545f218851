#include "childtemplate.h"

#include "support/bytes.h"

// The template's bytes with a child window's style: a form lives inside its frame.
std::vector<uint8_t> AfxChildTemplate(HINSTANCE module, LPCSTR name) {
    HRSRC found = FindResourceA(module, name, RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return {};
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(bytes),
                              static_cast<const uint8_t*>(bytes) + SizeofResource(module, found));
    support::ByteReader r(copy);
    // An extended template starts with 1, 0xFFFF and keeps its style at 12; the plain one at 0.
    uint16_t version = r.U16();
    uint16_t signature = r.U16();
    size_t at = version == 1 && signature == 0xFFFF ? 12 : 0;
    support::ByteReader field = r.At(at, 4);
    uint32_t style = field.U32();
    if (!r.ok() || !field.ok()) return {};
    style &= ~static_cast<uint32_t>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME |
                                    WS_VISIBLE);
    style |= WS_CHILD;
    support::ByteWriter w;
    w.Bytes(copy.data(), at);
    w.U32(style);
    w.Bytes(copy.data() + at + 4, copy.size() - at - 4);
    return w.Take();
}
