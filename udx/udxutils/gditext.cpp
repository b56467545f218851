// A run of characters with a fill and an outline on a device context: as glyph paths through the
// path renderer, or as GDI text with a brush, tiny glyphs as placeholder boxes.
#include "udxgdi.h"

#include "palmain.h"
#include "udxpath.h"
#include "walctl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Draws placed characters with a fill and an outline, choosing for the whole call between glyph
// paths and GDI text. GdiDrawTextFilled saves the context, makes the choice and restores the
// context at the end. DrawTextAsPaths fetches the glyphs one at a time and hands each to
// GdiDrawPath, while DrawGlyphRuns collects characters into runs for FMDrawGlyphs under one brush.
// Both ask GlyphPlaceholder whether a glyph is too small to draw. GdiDrawTextRunsSaved gives
// callers that already have a brush the run drawing alone.
CgiContext* ContextOf(const UdxGdiDesc* desc) {
    return static_cast<CgiContext*>(desc->context);
}

bool IsComplexKind(int kind) {
    // The range test relies on the order of the fill kinds: those numbered from kFillMonoBitmap1
    // to kFillTexture must all be pattern fills.
    return kind == kFillFountain || (kind >= kFillMonoBitmap1 && kind <= kFillTexture);
}

// Holds a 64-bit sum to the 32-bit range, so that a glyph near the edge of the world does not wrap
// round to the other side.
LONG Clamp32(int64_t v) {
    return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The placeholder of a glyph, and whether the glyph is too small to draw.
bool GlyphPlaceholder(const UdxGdiDesc* desc, int32_t em, POINT position, const TransfoMatrix* matrix,
                      POINT out[5]) {
    // The box is a third of an em wide and two thirds high, 10 by 20 for an em of 30, and its
    // fifth point closes it. It is filled in whatever the answer, and a metafile's answer is no at
    // any size.
    const int64_t x = position.x, y = position.y;
    out[0] = {Clamp32(x), Clamp32(y)};
    out[1] = {Clamp32(x), Clamp32(y + 2 * int64_t(em) / 3)};
    out[2] = {Clamp32(x + em / 3), Clamp32(y + 2 * int64_t(em) / 3)};
    out[3] = {Clamp32(x + em / 3), Clamp32(y)};
    out[4] = out[0];
    TransfoApply(out, matrix, 5);
    CgiContext* context = ContextOf(desc);
    if (GdiTechnology(context) == DT_METAFILE) return false;
    // An em along each axis goes through the text matrix and then the device mapping. Both must
    // end less than the threshold away in x and in y: with a threshold of 4, ems of 3 pixels are
    // too small and ems of 4 are drawn.
    POINT p[3] = {{0, 0}, {0, em}, {em, 0}};
    TransfoApply(p, matrix, 3);
    CgiWorldToDevice(context, p, p, 3);
    const int t = desc->greekingThreshold;
    auto below = [&](POINT q) {
        return std::llabs(int64_t{q.x} - p[0].x) < t && std::llabs(int64_t{q.y} - p[0].y) < t;
    };
    return below(p[1]) && below(p[2]);
}

// Runs of glyphs of one character angle with the brush; tiny glyphs as placeholders when a
// descriptor is given.
int DrawGlyphRuns(CgiContext* context, const UdxGdiDesc* desc, FontHandle font,
                  const UdxTextAttributes* attributes, const uint16_t* characters, int count,
                  const POINT* positions, const TransfoMatrix* matrix, const int32_t* angles, HBRUSH brush) {
    HDC dc = context->dc;
    // The null pen keeps the placeholder polygons free of an edge. Pen, brush and fill mode are
    // put back at the end, also after a failure.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    const int oldMode = SetPolyFillMode(dc, ALTERNATE);
    int result = 1;
    int runStart = 0, runCount = 0;
    uint16_t codes[256];
    POINT at[256];
    // Draws the waiting run and empties it; an empty run counts as success.
    auto flush = [&]() {
        if (runCount == 0) return true;
        const bool ok = FMDrawGlyphs(font, runCount, codes, at) != 0;
        runCount = 0;
        return ok;
    };
    for (int i = 0; i < count && result; ++i) {
        POINT box[5];
        if (desc && GlyphPlaceholder(desc, attributes->size, positions[i], matrix, box)) {
            // The waiting glyphs go out before the box, so that the characters are painted in
            // their given order.
            if (!flush()) result = 0;
            CgiPolygon(context, box, 5);
            continue;
        }
        // A run ends when the angle differs from that of its first character or when the arrays
        // hold 256. Angles 0, 0, 90 give a run of two and a run of one.
        if (runCount > 0 && ((angles && angles[i] != angles[runStart]) || runCount == 256))
            if (!flush()) result = 0;
        if (runCount == 0) runStart = i;
        codes[runCount] = characters[i];
        at[runCount++] = positions[i];
    }
    // The last run is still waiting when the loop ends; after a failure it is dropped.
    if (result && !flush()) result = 0;
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SetPolyFillMode(dc, oldMode);
    return result;
}

int DrawTextAsPaths(UdxGdiDesc* desc, FontHandle font, const UdxTextAttributes* attributes,
                    const uint16_t* characters, int count, const POINT* positions,
                    const TransfoMatrix* matrix, const int32_t* angles, const UdxFill* fill,
                    const UdxOutline* outline, UdxWord word, const WorldRect* box) {
    CgiContext* context = ContextOf(desc);
    const bool metafile = GdiTechnology(context) == DT_METAFILE;
    // Zero when there is no outline, so that only the allowance widens the cell.
    const int64_t reach = GdiOutlineExtent(outline);
    int64_t allowance = 1;
    if (!metafile) {
        // Two device pixels in world units, and at least 1: where a pixel spans 10 units the
        // allowance is 20. It covers rounding at the edge of the visible area. A metafile has no
        // such pixels and keeps 1.
        POINT p[2] = {{0, 0}, {2, 2}};
        CgiDeviceToWorld(context, p, p, 2);
        allowance = std::max<int64_t>(
            1, std::max(std::llabs(int64_t(p[1].x) - p[0].x), std::llabs(int64_t(p[1].y) - p[0].y)));
    }
    const int64_t grow = reach + allowance;
    for (int i = 0; i < count; ++i) {
        const int64_t m = attributes->size, x = positions[i].x, y = positions[i].y;
        // A generous cell around the glyph for the visibility test: one em to the left and below,
        // two to the right, one and a half above, each widened by grow. An em of 100 with grow 5
        // spans -105 to 205 in x and -105 to 155 in y. The matrix may turn the cell, so the
        // bounding box of its corners is what gets tested.
        POINT cell[4] = {{Clamp32(x - m - grow), Clamp32(y - m - grow)},
                         {Clamp32(x + 2 * m + grow), Clamp32(y - m - grow)},
                         {Clamp32(x + 2 * m + grow), Clamp32(y + m + (m >> 1) + grow)},
                         {Clamp32(x - m - grow), Clamp32(y + m + (m >> 1) + grow)}};
        TransfoApply(cell, matrix, 4);
        WorldRect bounds;
        GeoBoundingBox(cell, 4, &bounds);
        if (!metafile && !CgiRectVisible(context, &bounds)) continue;
        POINT placeholder[5];
        if (GlyphPlaceholder(desc, attributes->size, positions[i], matrix, placeholder)) {
            if (outline) {
                const PathNodeType types[5] = {0x08, 0x48, 0x48, 0x48, 0x48};
                GdiRenderOutline(context, types, placeholder, 5, outline, desc->flatteningLevel, desc->miter,
                                 nullptr, desc);
            }
            continue;
        }
        PlacedGlyph glyph;
        if (!TextGetPlacedGlyph(font, characters[i], angles ? angles[i] : 0, matrix, positions[i], &glyph))
            return 0;
        int drawn = 1;
        if (glyph.count > 0)
            drawn =
                GdiDrawPath(desc, glyph.count, glyph.points, glyph.types, fill, outline, word, box, nullptr);
        // The glyph's points belong to this loop and are freed before the result is looked at, so
        // a failed draw does not leak them. A glyph without points, such as a space, counts as
        // drawn.
        TextFreeGlyph(&glyph);
        if (!drawn) return 0;
    }
    return 1;
}

// Whether the context's mapping mirrors the world (x against the device's x, or y along the
// device's downward y): GDI text cannot show glyphs mirrored.
bool MappingMirrors(CgiContext* context) {
    SIZE window{}, viewport{};
    CgiGetWindowExt(context, &window);
    CgiGetViewportExt(context, &viewport);
    const bool x = (window.cx < 0) != (viewport.cx < 0);
    // Device y runs downward, so an upright mapping has window and viewport heights of opposite
    // sign: 1000 with -500 is upright, 1000 with 500 is mirrored.
    const bool y = (window.cy < 0) == (viewport.cy < 0);
    return x || y;
}

} // namespace

int GdiDrawTextFilled(UdxGdiDesc* desc, FontHandle font, const UdxTextAttributes* attributes,
                      const uint16_t* characters, int count, const POINT* positions,
                      const TransfoMatrix* matrix, const int32_t* angles, const UdxFill* fill,
                      const UdxOutline* outline, UdxWord word, const WorldRect* box, void*) {
    if (count == 0) return 1;
    CgiContext* context = ContextOf(desc);
    const bool metafile = GdiTechnology(context) == DT_METAFILE;
    const int level = CgiSave(context);
    if (!level) return 0;
    WorldRect textBox = box ? *box : WorldRect{};
    const bool outlined = outline && !(outline->flags & kOutlineNone);
    // Under a mirroring mapping the glyphs go as paths, which follow the mapping like any shape.
    const bool asPaths = outlined || UdxGetFontRasterizer() == 0 || desc->textAsPaths || desc->noCulling ||
                         metafile || MappingMirrors(context);
    // Stays 1 when no branch below applies, as for GDI text without a fill.
    int result = 1;
    if (asPaths) {
        if (!fill || !IsComplexKind(fill->kind)) {
            result = DrawTextAsPaths(desc, font, attributes, characters, count, positions, matrix, angles,
                                     fill, outline, word, &textBox);
        } else {
            // With a complex fill, outline and fill are separate passes over the whole text, so
            // that all outlines lie behind all fills or all in front. The outline pass takes no
            // fill and no box, the fill pass no outline, and a failed pass stops those after it.
            const bool behind = outlined && (outline->flags & kOutlineBehind);
            if (behind)
                result = DrawTextAsPaths(desc, font, attributes, characters, count, positions, matrix, angles,
                                         nullptr, outline, word, nullptr);
            if (result)
                result = DrawTextAsPaths(desc, font, attributes, characters, count, positions, matrix, angles,
                                         fill, nullptr, word, &textBox);
            if (result && outlined && !behind)
                result = DrawTextAsPaths(desc, font, attributes, characters, count, positions, matrix, angles,
                                         nullptr, outline, word, nullptr);
        }
    } else if (fill && fill->kind == kFillUniform) {
        HBRUSH brush = ClrCreateBrush(static_cast<const PaletteContext*>(desc->palette), context->dc,
                                      &fill->uniform.colour, desc->colourMode);
        result = brush ? DrawGlyphRuns(context, desc, font, attributes, characters, count, positions, matrix,
                                       angles, brush)
                       : 0;
        // This brush was made for the call and is deleted here; the PostScript brush below is only
        // borrowed and is left alone.
        if (brush) DeleteObject(brush);
    } else if (fill && fill->kind == kFillPostScript) {
        HBRUSH brush = UdxGetPostScriptBrush();
        result = brush ? DrawGlyphRuns(context, desc, font, attributes, characters, count, positions, matrix,
                                       angles, brush)
                       : 0;
    } else if (fill && IsComplexKind(fill->kind)) {
        // The fill covers the whole text box twice with black glyphs drawn in between. Where both
        // passes combine by exclusive or, a pixel outside the glyphs gets its old value back and a
        // blackened one takes the fill: 0x0F under fill 0x3C turns to 0x33 and back to 0x0F, while
        // 0 turns to 0x3C.
        POINT polygon[5];
        PathFromBox(textBox.left, textBox.top, textBox.right, textBox.bottom, polygon, nullptr);
        const int32_t counts[2] = {5, 0};
        GdiComplexFill(desc, polygon, 5, &textBox, &textBox, fill, 0, counts, 1, 1);
        result = DrawGlyphRuns(context, desc, font, attributes, characters, count, positions, matrix, angles,
                               static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        GdiComplexFill(desc, polygon, 5, &textBox, &textBox, fill, 0, counts, 1, 0);
    }
    CgiRestore(context, level);
    return result;
}

int GdiDrawTextRunsSaved(CgiContext* context, FontHandle font, UdxWord, const uint16_t* characters, int count,
                         const POINT* positions, const TransfoMatrix* matrix, const int32_t* angles, UdxWord,
                         UdxWord, HBRUSH brush) {
    if (count == 0) return 1;
    const int level = CgiSave(context);
    if (!level) return 0;
    // Without a descriptor no placeholder is tested, so the zero size in these attributes is not
    // read.
    UdxTextAttributes attributes{};
    const int result = DrawGlyphRuns(context, nullptr, font, &attributes, characters, count, positions,
                                     matrix, angles, brush);
    CgiRestore(context, level);
    return result;
}
