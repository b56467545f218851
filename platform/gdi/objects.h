// GDI object records behind the handles: pens, brushes, bitmaps, regions, palettes, fonts and
// metafiles. Pen, brush and font contents never change after creation and are shared with the
// DCs that select them, so deleting a selected object leaves those DCs sound.
#pragma once

#include "detail/handles.h"
#include "region.h"
#include "surface.h"

#include <memory>
#include <string>
#include <vector>

namespace standin::gdi {

struct GdiObject : Object {
    bool stock = false; // stock objects ignore DeleteObject
    virtual DWORD Type() const = 0;
    ObjectFamily Family() const final { return ObjectFamily::Gdi; }
};

struct PenData {
    DWORD style = PS_SOLID; // style, and for extended pens type, end cap and join
    bool extended = false;  // made by ExtCreatePen
    int width = 0;          // logical units; 0 = one pixel
    COLORREF color = 0;
    UINT brushStyle = BS_SOLID;
    ULONG_PTR hatch = 0;
    std::vector<DWORD> userStyle;

    int Kind() const { return static_cast<int>(style & PS_STYLE_MASK); }
    bool Geometric() const { return extended && (style & PS_TYPE_MASK) == PS_GEOMETRIC; }
    DWORD EndCap() const { return extended ? (style & PS_ENDCAP_MASK) : PS_ENDCAP_ROUND; }
    DWORD Join() const { return extended ? (style & PS_JOIN_MASK) : PS_JOIN_ROUND; }
};

struct PenObject : GdiObject {
    std::shared_ptr<const PenData> data;
    DWORD Type() const override { return data->extended ? OBJ_EXTPEN : OBJ_PEN; }
};

// A decoded DIB: its pixels as a surface and its colour table as COLORREFs, which are plain RGB
// for DIB_RGB_COLORS and PALETTEINDEX values for DIB_PAL_COLORS.
struct DibImage {
    std::shared_ptr<Surface> surface;
    std::vector<COLORREF> colors;
    bool paletteIndices = false;
};

struct BrushData {
    UINT style = BS_SOLID;
    COLORREF color = 0;
    ULONG_PTR hatch = 0;
    std::shared_ptr<const Surface> bitmap; // BS_PATTERN: a copy of the bitmap
    DibImage dib;                          // BS_DIBPATTERN(PT)
    std::vector<uint8_t> packedDib;        // the packed DIB as given (metafiles, GetObject)
    UINT dibUsage = DIB_RGB_COLORS;
    HBITMAP bitmapHandle = nullptr; // BS_PATTERN: the handle given, for GetObject
};

struct BrushObject : GdiObject {
    std::shared_ptr<const BrushData> data;
    DWORD Type() const override { return OBJ_BRUSH; }
};

struct BitmapObject : GdiObject {
    std::shared_ptr<Surface> surface;
    bool dibSection = false;
    BITMAPINFOHEADER info{}; // DIB sections: the header as created
    DWORD bitfields[3] = {0, 0, 0};
    void* dibBits = nullptr;  // DIB sections: the bits as the caller sees them
    HDC selectedIn = nullptr; // a bitmap is selected into one memory DC at most
    SIZE dimension{0, 0};
    DWORD Type() const override { return OBJ_BITMAP; }
};

struct RegionObject : GdiObject {
    Region region;
    DWORD Type() const override { return OBJ_REGION; }
};

struct PaletteData {
    std::vector<PALETTEENTRY> entries;
    std::vector<uint8_t> systemIndex; // per entry, after realisation on a palette display
    bool realized = false;
};

struct PaletteObject : GdiObject {
    std::shared_ptr<PaletteData> data;
    DWORD Type() const override { return OBJ_PAL; }
};

struct FontObject : GdiObject {
    std::shared_ptr<const LOGFONTA> logfont;
    DWORD Type() const override { return OBJ_FONT; }
};

struct MetaFileObject : GdiObject {
    std::vector<uint8_t> bits; // header and records, as in a memory metafile
    bool enhanced = false;
    DWORD Type() const override { return enhanced ? OBJ_ENHMETAFILE : OBJ_METAFILE; }
};

template <class T> T* ObjectFrom(const void* handle) {
    return HandleGet<T>(handle);
}
GdiObject* AnyObject(const void* handle);

// The stock object i (lazily created, never freed), or null for an unknown index.
HGDIOBJ Stock(int i);
std::shared_ptr<PaletteData> DefaultPaletteData();
// The 1x1 monochrome bitmap every new memory DC starts with (shared, never freed).
HBITMAP DefaultBitmap();

// Helpers shared by the object files.
HBITMAP NewBitmap(std::shared_ptr<Surface> surface);
std::shared_ptr<const BrushData> SolidBrushData(COLORREF color);
// A DIB pattern brush from a packed DIB of at most `available` bytes; null (and
// ERROR_INVALID_PARAMETER) when the DIB does not fit in them.
HBRUSH MakeDibPatternBrush(const void* packed, size_t available, UINT usage);

} // namespace standin::gdi
