// Text that a device cannot draw as asked: glyph outlines through PolyCurve, bars for text too
// small to read, capitals emulated with two sizes; and the measures that choose among them.
#include "udxgdi.h"

#include "walctl.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// Low three flag bits equal to 1 mean the same as a null pointer; the other flag bits play no part
// in the test.
bool OutlineAbsent(const UdxOutline* outline) {
    return !outline || (outline->flags & 7) == 1;
}

} // namespace

// Returns 0 with no node count when the font gives no outline. On success the points and types lie
// inside the locked block, so they live only until TextFreeGlyph, which must be called even for a
// glyph of zero nodes.
int TextGetPlacedGlyph(FontHandle font, uint16_t code, int32_t angle, const TransfoMatrix* matrix,
                       POINT position, PlacedGlyph* glyph) {
    *glyph = PlacedGlyph{};
    void* address = nullptr;
    if (!FMGetGlyphOutline(font, code, &glyph->block, &address) || !address) return 0;
    uint16_t n;
    // The block holds a 2-byte count, 2 bytes that are skipped, n points of 8 bytes, then n node
    // types. With n = 3 the points begin at byte 4 and the types at byte 28.
    std::memcpy(&n, address, 2);
    glyph->count = n;
    glyph->points = reinterpret_cast<POINT*>(static_cast<uint8_t*>(address) + 4);
    glyph->types = reinterpret_cast<PathNodeType*>(static_cast<uint8_t*>(address) + 4 + 8 * n);
    if (n == 0) return 1;
    // Bit 0x02 is left on the first node alone, so that NodeGlyphRun can tell where one glyph ends
    // when several stand in a row.
    glyph->types[0] |= 0x02;
    for (int k = 1; k < n; ++k)
        glyph->types[k] &= static_cast<PathNodeType>(~0x02);
    // The turn comes before the placing, while the points are still relative to the glyph's own
    // origin; done later it would swing the position round as well.
    if (angle) {
        TransfoMatrix turn;
        TransfoIdentity(&turn);
        TransfoRotate(&turn, angle);
        TransfoApply(glyph->points, &turn, n);
    }
    // The position goes through the matrix without its offset, because the offset is applied with
    // the points below and must count once. With scale 2 and offset 100, a position of 10 becomes
    // 20, not 120.
    TransfoMatrix linear = *matrix;
    TransfoSetOffset(&linear, 0, 0);
    TransfoApply(&position, &linear, 1);
    TransfoMatrix placed = *matrix;
    TransfoTranslate(&placed, position.x, position.y);
    TransfoApply(glyph->points, &placed, n);
    return 1;
}

// The zeroed handle makes a second call harmless, as is a call on a glyph that never got a block.
// The points and types keep their old addresses and must not be read afterwards.
void TextFreeGlyph(PlacedGlyph* glyph) {
    if (!glyph->block) return;
    MemUnlock(glyph->block);
    MemFree(glyph->block);
    glyph->block = 0;
}

// How far the outline may spread beyond its shape, used by TextAsCurves to widen its visibility
// test. An aspect above 100 is a percentage that enlarges the width: width 10 with aspect 250
// gives 25.
int32_t OutlineReach(const UdxOutline* outline) {
    if (OutlineAbsent(outline)) return 0;
    double r = outline->width;
    if (outline->aspect > 100) r = std::trunc(r * outline->aspect / 100);
    if (outline->flags & kOutlineFollowsMatrix) {
        double a, b, c, d;
        TransfoGetLinear(&outline->matrix, &a, &b, &c, &d);
        // This is the length of the vector (r, r) after the matrix, so even an identity matrix
        // enlarges the reach: 10 becomes 14.
        r = std::hypot(a * r + c * r, b * r + d * r);
    }
    // A matrix read from a file may hold anything: a reach that cannot be told is the widest, so a
    // cull on it keeps the shape.
    if (std::isnan(r) || r >= 2147483647.0) return INT32_MAX;
    // Both ends are cut before the cast, since converting a double outside the range of int32_t is
    // undefined.
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

// Length of the first glyph in a row of nodes: the marked nodes at the front, then the unmarked
// ones up to the next mark. Marks 1,0,0,1,0 give 3; an empty row gives 0.
int NodeGlyphRun(const PathNodeType* types, int count) {
    int i = 0;
    while (i < count && (types[i] & 0x02))
        ++i;
    while (i < count && !(types[i] & 0x02))
        ++i;
    return i;
}

// Lower-casing leaves a lower-case letter unchanged, but a digit too, hence the isalpha test.
// Codes from 128 up are refused first, which keeps the value in range for both calls.
int IsLowerAsciiLetter(uint16_t code) {
    if (code >= 128) return 0;
    char text[2] = {static_cast<char>(code), 0};
    CharLowerA(text);
    return static_cast<unsigned char>(text[0]) == code && std::isalpha(code) ? 1 : 0;
}

int TextIsTiny(UdxDevice* device, const UdxTextAttributes* attributes, const TransfoMatrix* matrix,
               int threshold) {
    const double scaled = attributes->size * TransfoMaxScale(matrix);
    // Clamped before the cast, as a large size times a large scale can exceed 32 bits.
    const int32_t s = static_cast<int32_t>(std::clamp(scaled, -2147483647.0, 2147483647.0));
    POINT p[2] = {{0, 0}, {s, s}};
    device->WorldToDevice(2, p, p);
    // The diagonal (s, s) is measured on the device, and one side at or below the threshold is
    // enough. The subtraction is done in 64 bits because two far-apart device coordinates could
    // overflow a LONG.
    const int64_t dx = std::llabs(int64_t(p[1].x) - p[0].x), dy = std::llabs(int64_t(p[1].y) - p[0].y);
    return dx <= threshold || dy <= threshold ? 1 : 0;
}

// Draws glyph by glyph and stops with 0 at the first failure, leaving the earlier glyphs drawn. A
// glyph skipped as invisible does not count as a failure.
int TextAsCurves(UdxDevice* device, FontHandle font, const UdxTextAttributes* attributes,
                 const uint16_t* characters, int count, const POINT* positions, const TransfoMatrix* matrix,
                 int32_t angle, const UdxStyle* style, const WorldRect* bounds, WorldRect* extent) {
    const int32_t d = OutlineReach(style ? style->outline : nullptr);
    const int64_t g = attributes->size;
    for (int i = 0; i < count; ++i) {
        const int64_t x = positions[i].x, y = positions[i].y;
        auto clampPoint = [](int64_t px, int64_t py) {
            return POINT{static_cast<LONG>(std::clamp<int64_t>(px, INT32_MIN, INT32_MAX)),
                         static_cast<LONG>(std::clamp<int64_t>(py, INT32_MIN, INT32_MAX))};
        };
        // A generous cell round the character, in 64 bits because the reach may be INT32_MAX. For
        // size 100, reach 5 and position (0, 0) it spans -105 to 205 across and -105 to 155 down.
        POINT cell[4] = {clampPoint(x - g - d, y - g - d), clampPoint(x + 2 * g + d, y - g - d),
                         clampPoint(x + 2 * g + d, y + g + g / 2 + d),
                         clampPoint(x - g - d, y + g + g / 2 + d)};
        TransfoApply(cell, matrix, 4);
        WorldRect box;
        GeoBoundingBox(cell, 4, &box);
        if (!device->IsRectVisible(&box)) continue;
        PlacedGlyph glyph;
        if (!TextGetPlacedGlyph(font, characters[i], angle, matrix, positions[i], &glyph)) return 0;
        int result = kUdxOk;
        if (glyph.count > 0)
            result = device->PolyCurve(style, glyph.count, glyph.points, glyph.types, bounds, extent);
        // Freed before the result is tested, so a failed PolyCurve does not leak the block.
        TextFreeGlyph(&glyph);
        if (result != kUdxOk) return 0;
    }
    return 1;
}

// Joins neighbouring characters into bars, using their positions and widths, instead of drawing
// shapes. The angle is ignored.
int TextDrawGreekBars(UdxDevice* device, FontHandle font, const UdxTextAttributes* attributes,
                      const uint16_t* characters, int count, const POINT* positions,
                      const TransfoMatrix* matrix, int32_t, const UdxStyle* style) {
    const UdxFill* fill = style ? style->fill : nullptr;
    const UdxOutline* outline = style ? style->outline : nullptr;
    ColorRecord colour;
    bool filled = true;
    if (fill && fill->kind == kFillUniform) {
        colour = fill->uniform.colour;
    } else if (fill && fill->kind != kFillNone) {
        // A fill that is neither uniform nor none has no single colour to take, so its bars are
        // black.
        ClrInitRgbBlack(&colour);
    } else if (outline) {
        colour = outline->colour;
        filled = false;
    } else {
        return 1;
    }
    if (count <= 0) return 1;
    MemHandle block = 0;
    void* address = nullptr;
    if (!MemAllocLockChecked(&block, &address, count * int32_t(sizeof(int32_t)), "clstext", 394)) return 0;
    auto* widths = static_cast<int32_t*>(address);
    if (!FMGetCharWidths(font, characters, count, widths)) {
        MemUnlock(block);
        MemFree(block);
        return 0;
    }
    const int32_t size = attributes->size;
    auto paint = [&](int64_t c, int64_t e, int64_t y) {
        auto at = [](int64_t px, int64_t py) {
            return POINT{static_cast<LONG>(std::clamp<int64_t>(px, INT32_MIN, INT32_MAX)),
                         static_cast<LONG>(std::clamp<int64_t>(py, INT32_MIN, INT32_MAX))};
        };
        // The bar covers the middle third of the size: for size 30 at y = 0 it runs from 10 to 20.
        // The fifth point repeats the first to close the outline for PolylineSolid.
        POINT bar[5] = {at(c, y + size / 3), at(c, y + 2 * size / 3), at(e, y + 2 * size / 3),
                        at(e, y + size / 3), at(c, y + size / 3)};
        TransfoApply(bar, matrix, 5);
        if (filled)
            device->FillPolygonSolid(bar, 5, &colour);
        else
            device->PolylineSolid(bar, 5, &colour);
    };
    int64_t c = positions[0].x, y = positions[0].y, e = c + widths[0];
    for (int i = 1; i < count; ++i) {
        const int64_t x = positions[i].x;
        // A new bar starts on a step back before the bar's start, a change of line, or a gap wider
        // than the size. With size 10 and a bar ending at 50, a character at 60 joins it and one
        // at 61 does not.
        if (x < c || positions[i].y != y || x - e > size) {
            paint(c, e, y);
            c = x;
            y = positions[i].y;
        }
        e = x + widths[i];
    }
    // The loop paints a bar only when the next one begins, so the last is still pending here.
    paint(c, e, y);
    MemUnlock(block);
    MemFree(block);
    return 1;
}

int TextDrawCapitals(UdxDevice* device, const UdxTextAttributes* attributes, const uint16_t* characters,
                     int count, const POINT* positions, const TransfoMatrix* matrix, int32_t angle,
                     const UdxStyle* style) {
    const int mode = FontStyleCapitals(attributes->style);
    if (mode == 1) {
        // Two passes, so that the style changes once for all the small letters and not at each
        // switch of case. This first pass relies on the full-size style being already selected in
        // the device.
        for (int i = 0; i < count; ++i)
            if (!IsLowerAsciiLetter(characters[i])) device->DrawChars(1, &characters[i], &positions[i]);
        const int32_t reduced = FMAdjustSizeForStyle(attributes->style, attributes->size);
        device->SetTextStyle(style, attributes->font, attributes->style, reduced, angle);
        for (int i = 0; i < count; ++i) {
            if (!IsLowerAsciiLetter(characters[i])) continue;
            char text[2] = {static_cast<char>(characters[i]), 0};
            CharUpperA(text);
            const uint16_t upper = static_cast<unsigned char>(text[0]);
            device->DrawChars(1, &upper, &positions[i]);
        }
        // Puts the full size back, so that later drawing does not inherit the reduced one.
        device->SetTextStyle(style, attributes->font, attributes->style, attributes->size, angle);
    } else if (mode == 2) {
        for (int i = 0; i < count; ++i) {
            uint16_t code = characters[i];
            // Only single-byte codes can go through CharUpperA; higher codes are drawn unchanged.
            if (code < 256) {
                char text[2] = {static_cast<char>(code), 0};
                CharUpperA(text);
                code = static_cast<unsigned char>(text[0]);
            }
            device->DrawChars(1, &code, &positions[i]);
        }
    } else {
        device->DrawChars(count, characters, positions);
    }
    (void)matrix;
    return 1;
}
