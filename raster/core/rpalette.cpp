// Raster palettes: the colour table of indexed images and of the standard palettes, with its
// kind, entries and classification. The inverse colour map that answers nearest-colour
// questions is invmap.cpp; the standard entries are built by stdpal.cpp.
#include "raster.h"

#include <cstring>

namespace {

// The entries follow the struct in the same block at three bytes each, with one byte more at the
// end, so 256 entries need the struct plus 769 bytes.
size_t PaletteBlockSize(int count) {
    return sizeof(RasterPalette) + 3 * static_cast<size_t>(count) + 1;
}

// Sets the header only and leaves the entry bytes unwritten, so the caller must fill them. The
// count has to fit the 16-bit field; RasterPaletteCreate checks this for the kinds that take a
// free count.
RasterPalette* PaletteAlloc(int kind, int count) {
    auto* palette = static_cast<RasterPalette*>(RasterAlloc(PaletteBlockSize(count)));
    if (!palette) return nullptr;
    palette->kind = static_cast<int16_t>(kind);
    palette->count = static_cast<int16_t>(count);
    palette->inverseMode = 0;
    palette->reserved = 0;
    palette->inverseMap = nullptr;
    return palette;
}

bool IsGrey(const uint8_t* e) {
    return e[0] == e[1] && e[1] == e[2];
}

// Whether the palette's entries equal those of the standard palette of a kind.
bool EqualsStandard(const RasterPalette* palette, int kind) {
    // A temporary standard palette is built for each comparison and freed again. If it can't be
    // allocated the answer is false, and the palette is then classed as custom colours.
    RasterPalette* standard = RasterPaletteCreate(kind, 0);
    if (!standard) return false;
    const bool equal =
        standard->count == palette->count &&
        std::memcmp(standard->entries, palette->entries, 3 * static_cast<size_t>(palette->count)) == 0;
    RasterPaletteFree(standard);
    return equal;
}

// Derives the kind from the entries alone, ignoring the kind stored in the palette. Grey tests
// come before the standard ones, so an all-grey palette of 16 or 236 entries never reaches the
// comparison.
int ClassifyEntries(const RasterPalette* palette) {
    const int count = palette->count;
    const uint8_t* e = palette->entries;
    if (count == 2) {
        if (!IsGrey(e) || !IsGrey(e + 3)) return kPaletteCustomColors;
        // Order matters: 0 then 255 is black and white, while 255 then 0 is only greys.
        return e[0] == 0 && e[3] == 255 ? kPaletteBlackWhite : kPaletteGreys;
    }
    bool allGrey = true;
    bool ramp = true;
    for (int i = 0; i < count && allGrey; ++i) {
        allGrey = IsGrey(e + 3 * i);
        // A ramp needs each entry equal to its own index, and it need not have 256 entries: greys
        // 0, 1, 2, 3 make a ramp of four, but 0, 85, 170, 255 are plain greys.
        ramp = ramp && e[3 * i] == static_cast<uint8_t>(i);
    }
    if (allGrey) return ramp ? kPaletteGreyRamp : kPaletteGreys;
    if (count == 236 && EqualsStandard(palette, kPaletteStd236)) return kPaletteStd236;
    if (count == 16 && EqualsStandard(palette, kPaletteStd16)) return kPaletteStd16;
    return kPaletteCustomColors;
}

} // namespace

// The standard kinds have fixed sizes and ignore count. Greys and custom colours take their size
// from it and come back with unset entries.
RasterPalette* RasterPaletteCreate(int kind, int count) {
    RasterPalette* palette = nullptr;
    switch (kind) {
    case kPaletteBlackWhite:
        if ((palette = PaletteAlloc(kind, 2))) StdPaletteBuild2(palette);
        return palette;
    case kPaletteGreyRamp:
        if ((palette = PaletteAlloc(kind, 256))) StdPaletteBuildGreyRamp(palette);
        return palette;
    case kPaletteStd236:
        if ((palette = PaletteAlloc(kind, 236))) StdPaletteBuild236(palette);
        return palette;
    case kPaletteStd16:
        if ((palette = PaletteAlloc(kind, 16))) StdPaletteBuild16(palette);
        return palette;
    case kPaletteGreys:
    case kPaletteCustomColors:
        if (count <= 0 || count > INT16_MAX) return nullptr;
        return PaletteAlloc(kind, count);
    default:
        return nullptr;
    }
}

int RasterPaletteFree(RasterPalette* palette) {
    if (!palette) return 1;
    // The inverse map hangs off the palette, so it is detached while the palette still exists.
    RasterPaletteDetachInverseMap(palette);
    return RasterFree(palette);
}

int RasterPaletteGetKind(const RasterPalette* palette) {
    return palette ? palette->kind : 0;
}

int RasterPaletteGetCount(const RasterPalette* palette) {
    return palette ? palette->count : -1;
}

bool RasterPaletteSetEntry(RasterPalette* palette, int index, int red, int green, int blue) {
    // The cast turns a negative index into a large one, so -1 becomes 65535 and fails the count
    // test, as a count is at most 32767.
    const int i = static_cast<uint16_t>(index);
    if (!palette || i >= palette->count) return false;
    // Entries are stored blue, green, red. Changing one leaves the stored kind as it was until
    // RasterPaletteClassify is called.
    uint8_t* e = palette->entries + 3 * i;
    e[0] = static_cast<uint8_t>(blue);
    e[1] = static_cast<uint8_t>(green);
    e[2] = static_cast<uint8_t>(red);
    return true;
}

bool RasterPaletteGetEntry(const RasterPalette* palette, uint8_t* red, uint8_t* green, uint8_t* blue,
                           int index) {
    const int i = static_cast<uint16_t>(index);
    if (!palette || i >= palette->count) return false;
    const uint8_t* e = palette->entries + 3 * i;
    if (blue) *blue = e[0];
    if (green) *green = e[1];
    if (red) *red = e[2];
    return true;
}

// The copy has the same kind and entries but starts without an inverse map, so the two palettes
// never share one.
RasterPalette* RasterPaletteCopy(const RasterPalette* palette) {
    if (!palette || palette->count <= 0) return nullptr;
    RasterPalette* copy = PaletteAlloc(palette->kind, palette->count);
    if (!copy) return nullptr;
    std::memcpy(copy->entries, palette->entries, 3 * static_cast<size_t>(palette->count));
    return copy;
}

int RasterPaletteClassify(RasterPalette* palette) {
    if (!palette) return 0;
    palette->kind = static_cast<int16_t>(ClassifyEntries(palette));
    return 1;
}
