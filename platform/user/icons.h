// Icons and cursors: one record for both. The picture is an AND mask and a colour image (a
// monochrome one keeps both halves in the mask, AND above XOR, as Windows does).
#pragma once

#include "detail/handles.h"
#include "win32/gdi.h"
#include "win32/user.h"

#include <cstdint>
#include <vector>

namespace standin::user {

struct IconObject : Object {
    bool isIcon = true;
    int width = 0, height = 0;
    POINT hotspot{0, 0};
    HBITMAP mask = nullptr;  // monochrome; twice as high when there is no colour image
    HBITMAP color = nullptr; // null for monochrome pictures
    unsigned standardId = 0; // 32512.. for the system's own
    bool shared = false;     // standard and resource pictures: DestroyIcon/DestroyCursor keep them
    // 1-bit rows (top down, whole bytes) of the AND mask and of "pixel not black", for displays.
    std::vector<uint8_t> andBits, xorBits;
    ~IconObject() override;
};

IconObject* IconFrom(HICON h);
HICON NewIcon(std::unique_ptr<IconObject> icon);
// Builds a picture from a DIB in an icon or cursor resource (BITMAPINFOHEADER, colours, XOR bits,
// AND bits, the height counting both); null for a damaged one.
std::unique_ptr<IconObject> IconFromDib(const BYTE* data, size_t size, bool isIcon, POINT hotspot);
// A picture from a module's group resource (RT_GROUP_ICON / RT_GROUP_CURSOR), the entry closest
// to the wanted size.
HICON LoadGroupPicture(HINSTANCE module, LPCSTR name, bool isIcon, int cx, int cy);

} // namespace standin::user
