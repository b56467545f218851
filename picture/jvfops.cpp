// The metafile operation table: each of the 19 operations turns the generator's values into the
// client's units (thousandths of an inch, tenths of a degree, CMYK 0-255) and calls the client's
// slots, one per line of a text metafile. The first failing slot ends the operation with -1.
#include "jvf.h"

#include "clrcms.h"
#include "clrinks.h"
#include "mapimage.h"
#include "namedimg.h"
#include "optpal.h"
#include "rconvert.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Client pointer and slot table set together by JvfSetClient. A null table means that no client is
// installed and the text writer takes over. Both pointers are kept as given, so the table must
// stay alive while operations may use it.
void* g_installedUser = nullptr;
const JvfClientTable* g_installed = nullptr;
// Shared by all contexts. It takes the return value of the slot called last, zero included, and
// codes that operations here set themselves, such as kJvfBitmapLocked and kJvfBadDepth.
uint16_t g_lastError = 0;

// The next double above 2.55: 50 percent gives 128.
constexpr double kPercentToByte = 2.5500000000000003;
// The bits of the bitmap start at this offset: 40 bytes of header and two 4-byte colour entries.
constexpr int kMonoHeaderBytes = 48; // BITMAPINFOHEADER and a two-entry colour table

// Calls one slot; an empty slot is a success.
template <class Slot, class... Args> int Call(JvfContext* c, Slot JvfClientTable::*slot, Args... args) {
    // Slots return zero for success, the reverse of the 1 and -1 used by the operations, and this
    // is where one becomes the other. An empty slot leaves g_lastError as it was.
    const Slot fn = c->client->*slot;
    if (!fn) return 1;
    g_lastError = fn(c->user, args...);
    return g_lastError ? -1 : 1;
}

bool Welding(const JvfContext* c) {
    return c->options.words[kJvfWeldMode] != 0;
}

POINT ToClient(POINT p) {
    return {JvfToClientUnits(p.x), JvfToClientUnits(p.y)};
}

// --- outline and fill state ----------------------------------------------------------------------

int OutlineState(JvfContext* c, const UdxFill* fill, const UdxOutline* outline) {
    // When welding, a shape with no visible outline gets one made from its fill, because FillState
    // sends no fill in that mode. If JvfOutlineFromFill declines, the outline stays as the caller
    // gave it.
    UdxOutline made{};
    bool fromFill = false;
    if (Welding(c) && (!outline || (outline->flags & kOutlineNone)) && JvfOutlineFromFill(fill, &made)) {
        outline = &made;
        fromFill = true;
    }
    if (!outline) return Call(c, &JvfClientTable::noOutline);
    // The order goes out before the test for an invisible outline, so an outline record marked
    // kOutlineNone still sends it, while a null outline sends noOutline alone.
    if (Call(c, &JvfClientTable::outlineOrder, (outline->flags & kOutlineBehind) ? 0 : 1) < 0) return -1;
    if (outline->flags & kOutlineNone) return Call(c, &JvfClientTable::noOutline);
    JvfClientColor colour;
    JvfClientColorOf(&outline->colour, &colour);
    // An outline made from the fill is sent with width 0, whatever width the made record holds.
    if (Call(c, &JvfClientTable::outlineColour, static_cast<const JvfClientColor*>(&colour)) < 0 ||
        Call(c, &JvfClientTable::join, int32_t(outline->join)) < 0 ||
        Call(c, &JvfClientTable::cap, int32_t(outline->cap)) < 0 ||
        Call(c, &JvfClientTable::width, fromFill ? 0 : JvfToClientUnits(outline->width)) < 0)
        return -1;
    // The dashes slot is called for solid outlines too, with a count of 0, so that dashes sent for
    // an earlier object don't carry over to this one.
    int32_t lengths[kOutlineMaxDashes] = {};
    int32_t count = 0;
    if (!(outline->flags & kOutlineSolid)) {
        // Dashes are pen widths; the client gets their lengths.
        count = std::clamp<int32_t>(outline->dashCount, 0, kOutlineMaxDashes);
        // The product is formed in 64 bits and clamped, since dash times width can pass the 32-bit
        // range. A dash of 3 on a pen 100 wide is 300 before conversion to the client's units.
        for (int32_t i = 0; i < count; ++i)
            lengths[i] = JvfToClientUnits(static_cast<int32_t>(
                std::clamp<int64_t>(int64_t(outline->dashes[i]) * outline->width, INT32_MIN, INT32_MAX)));
    }
    if (Call(c, &JvfClientTable::dashes, count, static_cast<const int32_t*>(lengths)) < 0) return -1;
    // A made outline gets a round pen: aspect 100 and no nib angle.
    return fromFill
               ? Call(c, &JvfClientTable::pen, int32_t(100), int32_t(0))
               : Call(c, &JvfClientTable::pen, int32_t(outline->aspect), JvfToClientAngle(outline->nibAngle));
}

int FountainState(JvfContext* c, const FillFountain& f) {
    // Indexed by the fountain type: 1 gives 0, 2 gives 1, while 3 and 4 stay as they are. Entry 0
    // is a filler, and a type outside 1 to 4 is sent as 0.
    static constexpr int32_t kTypes[5] = {0, 0, 1, 3, 4};
    // The clamp keeps the loop below inside the fixed array of stops. The client learns the
    // clamped count from the last of the eight values and must read no further, because later
    // stops are not filled in.
    const int32_t count = std::clamp<int32_t>(f.stopCount, 0, kFountainMaxStops);
    const int32_t eight[8] = {JvfToClientAngle(f.angle),
                              f.centreX,
                              f.centreY,
                              f.edgePad,
                              f.type >= 1 && f.type <= 4 ? kTypes[f.type] : 0,
                              f.steps,
                              f.blend,
                              count};
    JvfClientStop stops[kFountainMaxStops];
    for (int32_t i = 0; i < count; ++i) {
        JvfClientColorOf(&f.stops[i].colour, &stops[i].colour);
        stops[i].position = f.stops[i].position;
    }
    return Call(c, &JvfClientTable::fountainFill, static_cast<const int32_t*>(eight),
                static_cast<const JvfClientStop*>(stops));
}

// Checks the locked device-independent bitmap, copies its rows into a buffer of its own, unlocks
// the block and only then calls the client. Each return after a successful lock must pass through
// MemUnlock. A missing bitmap, a failed lock and a malformed header all report kJvfBitmapLocked.
int BitmapState(JvfContext* c, const FillMonoBitmap& mono) {
    const int32_t size = mono.bitmap ? MemSize(mono.bitmap) : 0;
    auto* block = static_cast<const uint8_t*>(mono.bitmap ? MemLock(mono.bitmap, 0) : nullptr);
    if (!block) {
        g_lastError = kJvfBitmapLocked;
        return -1;
    }
    BITMAPINFOHEADER header{};
    // A block too small for the header leaves it zeroed, and the check below then refuses it.
    if (size >= kMonoHeaderBytes) std::memcpy(&header, block, sizeof header);
    // Row sizes are worked out in 64 bits so that a large width or height can't wrap and slip past
    // the size check. A width of 33 gives 6 bytes a row here and 8 in the client's layout.
    const int64_t stride = (int64_t(header.biWidth) + 15) / 16 * 2;
    // Only positive heights pass, and the last row must end within the block. The copy below
    // relies on both.
    const bool sound = size >= kMonoHeaderBytes && header.biWidth > 0 && header.biHeight > 0 &&
                       header.biBitCount == 1 && kMonoHeaderBytes + stride * header.biHeight <= size;
    if (!sound) {
        MemUnlock(mono.bitmap);
        g_lastError = kJvfBitmapLocked;
        return -1;
    }
    // Word-aligned rows become the client's double-word rows.
    const int64_t out = (int64_t(header.biWidth) + 31) / 32 * 4;
    std::vector<uint8_t> rows(static_cast<size_t>(out * header.biHeight));
    // The client's row is at least as long as the source row, and the bytes left over stay zero
    // from the vector. Rows keep their order.
    for (int64_t y = 0; y < header.biHeight; ++y)
        std::memcpy(rows.data() + y * out, block + kMonoHeaderBytes + y * stride,
                    static_cast<size_t>(stride));
    MemUnlock(mono.bitmap);
    JvfBitmapFill f{};
    f.tileWidth = mono.tile.width;
    f.tileHeight = mono.tile.height;
    f.xOffset = mono.tile.xOffset;
    f.yOffset = mono.tile.yOffset;
    f.flag = mono.tile.flags ? 1 : 0;
    f.stagger = mono.tile.stagger;
    JvfClientColor first, second;
    JvfClientColorOf(&mono.first, &first);
    JvfClientColorOf(&mono.second, &second);
    // Only the four process components fit in this structure, so the ink name and tint of a spot
    // colour are not passed on here.
    const int32_t a[4] = {first.c, first.m, first.y, first.k},
                  b[4] = {second.c, second.m, second.y, second.k};
    std::memcpy(f.first, a, sizeof a);
    std::memcpy(f.second, b, sizeof b);
    f.width = header.biWidth;
    f.height = header.biHeight;
    // Points into the local vector, so the client may read the rows only during the call.
    f.rows = rows.data();
    return Call(c, &JvfClientTable::bitmapFill, static_cast<const JvfBitmapFill*>(&f));
}

// Welding sends noFill whatever the fill is, the counterpart of the outline made in OutlineState.
int FillState(JvfContext* c, const UdxFill* fill) {
    if (Welding(c) || !fill || fill->kind == kFillNone) return Call(c, &JvfClientTable::noFill);
    switch (fill->kind) {
    case kFillUniform: {
        JvfClientColor colour;
        JvfClientColorOf(&fill->uniform.colour, &colour);
        return Call(c, &JvfClientTable::uniformFill, static_cast<const JvfClientColor*>(&colour));
    }
    case kFillFountain:
        return FountainState(c, fill->fountain);
    case kFillMonoBitmap1:
        return BitmapState(c, fill->mono);
    // These kinds fail the whole operation before any path or text is sent.
    case kFillPostScript:
    case kFillMonoBitmap2:
        return -1;
    // Any other kind counts as a success without a slot call, so the client keeps the fill state
    // it already had.
    default:
        return 1;
    }
}

// The outline goes first, then the fill. A failure in the outline keeps the fill from being sent.
int States(JvfContext* c, const UdxFill* fill, const UdxOutline* outline) {
    return OutlineState(c, fill, outline) < 0 || FillState(c, fill) < 0 ? -1 : 1;
}

// --- paths -----------------------------------------------------------------------------------------

int NodeKind(PathNodeType t) {
    // The top two bits of the node byte: 0 starts a subpath, 3 belongs to a curve, and PathLines
    // draws 1 and 2 as lines.
    return t >> 6;
}

bool Upper(PathNodeType t) {
    return !(t & kNodeAttrMask);
}

// Draws the line back to the start only if the last point differs from it, then closes. The points
// are already converted, so two that rounding brought together count as equal. The closing line
// takes its flag from the start node.
int CloseSubpath(JvfContext* c, const POINT* p, const PathNodeType* types, int32_t start, int32_t last) {
    if ((p[last].x != p[start].x || p[last].y != p[start].y) &&
        Call(c, &JvfClientTable::line, p[start].x, p[start].y, int32_t(Upper(types[start]))) < 0)
        return -1;
    return Call(c, &JvfClientTable::close);
}

// Sends a path node by node. Closing is delayed: the close flag is looked at on the node before
// each new move and on the last node, so it has no effect in the middle of a subpath. With move,
// line, line with close, move, line, the first subpath is closed at index 3, just before the
// second move. Needs at least one node, which OpPath ensures.
int PathLines(JvfContext* c, int32_t count, const POINT* p, const PathNodeType* types) {
    auto closes = [&](int32_t i) { return NodeKind(types[i]) != 0 && (types[i] & kNodeClose); };
    int32_t start = 0;
    for (int32_t i = 0; i < count; ++i) {
        const PathNodeType t = types[i];
        switch (NodeKind(t)) {
        case 0:
            if (i > 0) {
                // The close must come before endContour and the move, as it belongs to the subpath
                // that is ending and still needs the old start index.
                if (closes(i - 1) && CloseSubpath(c, p, types, start, i - 1) < 0) return -1;
                if ((t & kNodeFigureEnd) && Call(c, &JvfClientTable::endContour) < 0) return -1;
            }
            if (Call(c, &JvfClientTable::move, p[i].x, p[i].y) < 0) return -1;
            start = i;
            break;
        case 3:
            // A curve takes three nodes, two controls and the end point, and its flag comes from
            // the end point. With fewer than three nodes left, each is drawn as a line, so the
            // client never gets a pointer to points past the end.
            if (i + 2 < count) {
                if (Call(c, &JvfClientTable::curve, p + i, int32_t(Upper(types[i + 2]))) < 0) return -1;
                i += 2;
                break;
            }
            [[fallthrough]];
        default:
            if (Call(c, &JvfClientTable::line, p[i].x, p[i].y, int32_t(Upper(t))) < 0) return -1;
            break;
        }
    }
    if (closes(count - 1) && CloseSubpath(c, p, types, start, count - 1) < 0) return -1;
    return Call(c, &JvfClientTable::paint);
}

int OpPath(JvfContext* c, int32_t count, const POINT* points, const PathNodeType* types, const UdxFill* fill,
           const UdxOutline* outline) {
    // A path of fewer than two nodes is a success that calls no slot, not even for outline and
    // fill.
    if (count < 2) return 1;
    if (States(c, fill, outline) < 0) return -1;
    std::unique_ptr<POINT[]> converted(new (std::nothrow) POINT[static_cast<size_t>(count)]);
    if (!converted) return -1;
    for (int32_t i = 0; i < count; ++i)
        converted[i] = ToClient(points[i]);
    // A client with a wholePath slot gets the path in one call with the node types unchanged, and
    // the single move, line, curve and close slots are not used. The converted points are freed on
    // return.
    if (c->client->wholePath)
        return Call(c, &JvfClientTable::wholePath, count, static_cast<const POINT*>(converted.get()), types);
    return PathLines(c, count, converted.get(), types);
}

// --- images ---------------------------------------------------------------------------------------

// The image at `bits` (1, 8 or 24) with an optimised palette for 8; null without memory.
RasterImage* ConvertTo(RasterImage* source, int bits) {
    const int w = source->width, h = source->height;
    RasterImagePtr made;
    if (bits == 8) {
        // Until an image has taken the palette, each failure path must free it by hand.
        RasterPalette* palette = RasterOptimizedPalette(source, kPaletteOctree, 256);
        if (!palette || !RasterPaletteAttachInverseMap(palette, 1)) {
            if (palette) RasterPaletteFree(palette);
            return nullptr;
        }
        made.reset(RasterImageCreateIndexed(palette, w, h, 8, 1, source->xResolution, source->yResolution));
        if (!made) {
            RasterPaletteFree(palette);
            return nullptr;
        }
        // With the foreign mark cleared the palette belongs to the image and goes with it, so
        // nothing below frees it separately.
        made->flags &= ~kImageForeignPalette;
    } else {
        made.reset(RasterImageCreate(bits == 1 ? RIMG_BITS1 : RIMG_RGB24, w, h, source->xResolution,
                                     source->yResolution));
    }
    if (!made || !RasterConvert(nullptr, made.get(), 0, 0, source, 0, 0, w, h)) return nullptr;
    // The caller owns the result. On a failed conversion the smart pointer has already disposed of
    // it.
    return made.release();
}

// Sends one image in fixed order: header, start of data, rows, end of data. Depths other than 1, 8
// and 24 are refused before any slot is called.
int ImageLines(JvfContext* c, RasterImage* image, const WorldRect* placement) {
    const int bits = image->bitsPerPixel;
    if (bits != 1 && bits != 8 && bits != 24) {
        g_lastError = kJvfBadDepth;
        return -1;
    }
    uint8_t palette[768] = {};
    if (bits == 8) {
        const int n = image->palette ? RasterPaletteGetCount(image->palette) : 0;
        for (int i = 0; i < 256; ++i) {
            uint8_t r = static_cast<uint8_t>(i), g = r, b = r; // a grey image: the ramp
            // Entries past the palette's count, or that can't be read, become black. The grey ramp
            // is left only for an image with no palette.
            if (image->palette && (i >= n || !RasterPaletteGetEntry(image->palette, &r, &g, &b, i)))
                r = g = b = 0;
            palette[3 * i] = r, palette[3 * i + 1] = g, palette[3 * i + 2] = b;
        }
    }
    const int32_t place[4] = {JvfToClientUnits(placement->left), JvfToClientUnits(placement->top),
                              JvfToClientUnits(placement->right), JvfToClientUnits(placement->bottom)};
    const int32_t packed = c->options.words[kJvfPackedImages] ? 1 : 0;
    if (Call(c, &JvfClientTable::imageHeader, int32_t(bits), static_cast<const int32_t*>(place), image->width,
             image->height, packed, static_cast<const uint8_t*>(palette)) < 0)
        return -1;
    // Raw output wins over packed for the data kind, although the header above still carries the
    // packed flag from its own option.
    const int32_t kind = c->options.words[kJvfRawImages] ? kJvfDataBinary
                         : packed                        ? kJvfDataPackedHex
                                                         : kJvfDataHex;
    if (Call(c, &JvfClientTable::beginImageData, kind) < 0) return -1;
    // Whole bytes that hold pixels, without the padding of the stored row: 10 pixels take 2 bytes
    // at 1 bit and 30 bytes at 24 bits.
    const int32_t bytes = static_cast<int32_t>((int64_t(bits) * image->width + 7) / 8);
    std::vector<uint8_t> row(static_cast<size_t>(bytes));
    // Rows go out from the highest index down to 0. Each is copied first, because the swap below
    // must not alter the caller's image.
    for (int32_t y = image->height - 1; y >= 0; --y) {
        const uint8_t* source = RasterImagePixelAddress(image, 0, y);
        std::memcpy(row.data(), source, static_cast<size_t>(bytes));
        // Exchanges the first and third byte of each pixel, turning round the order of red and
        // blue.
        if (bits == 24)
            for (int32_t x = 0; x + 2 < bytes; x += 3)
                std::swap(row[static_cast<size_t>(x)], row[static_cast<size_t>(x + 2)]);
        if (Call(c, &JvfClientTable::imageRow, kind, static_cast<const uint8_t*>(row.data()), bytes) < 0)
            return -1;
    }
    return Call(c, &JvfClientTable::endImageData, kind);
}

// A depth of 0 keeps the image's own. An image already at the wanted depth is sent directly;
// otherwise a temporary copy is made, which is freed on return. The full image is only borrowed
// from the named image.
int DrawImageAt(JvfContext* c, void* image, const WorldRect* placement, int bits) {
    MappedImage* full = image ? NamedImageGetFull(static_cast<NamedImage*>(image)) : nullptr;
    if (!full || !full->image) return -1;
    if (!bits || bits == full->image->bitsPerPixel) return ImageLines(c, full->image, placement);
    RasterImagePtr converted(ConvertTo(full->image, bits));
    if (!converted) return -1;
    return ImageLines(c, converted.get(), placement);
}

int OpImage(JvfContext* c, void* image, const WorldRect* placement, int bits) {
    return DrawImageAt(c, image, placement, bits);
}

int OpImageInColor(JvfContext* c, void* image, const WorldRect* placement, const UdxFill* fill,
                   const UdxFill* pen) {
    if (FillState(c, fill) < 0) return -1;
    if (!pen || pen->kind == kFillNone) return Call(c, &JvfClientTable::noOutline);
    JvfClientColor colour;
    JvfClientColorOf(&pen->uniform.colour, &colour);
    if (Call(c, &JvfClientTable::outlineColour, static_cast<const JvfClientColor*>(&colour)) < 0) return -1;
    // Both colours are client state by now, so the image itself is brought to one bit per pixel
    // whatever its depth.
    return DrawImageAt(c, image, placement, 1);
}

// --- text --------------------------------------------------------------------------------------------

int FontLine(JvfContext* c, FontHandle font) {
    int index = 0;
    uint32_t style = 0;
    char face[64] = "";
    char postScript[64] = "";
    int resident = 0;
    // The names are looked up only if the handle resolves to a font, but the font slot is called
    // either way. Of the names, only the face reaches the client.
    if (FMGetHandleFont(font, &index, &style))
        FMGetFontNames(index, style, face, sizeof face, postScript, sizeof postScript, &resident);
    constexpr uint32_t kBoldWeights = 0x3F000; // 700 and above, upright or italic
    return Call(c, &JvfClientTable::font, static_cast<const char*>(face),
                int32_t((style & kBoldWeights) ? 700 : 400), int32_t((style & kFontItalicMask) ? 1 : 0));
}

// Shared start of the four text operations: outline, fill and font must reach the client before
// the text slot that uses them.
int TextPrelude(JvfContext* c, FontHandle font, const UdxFill* fill, const UdxOutline* outline) {
    return States(c, fill, outline) < 0 || FontLine(c, font) < 0 ? -1 : 1;
}

// The client gets the text without its length, and the words exactly as the caller passed them.
int OpText(JvfContext* c, FontHandle font, int32_t x, int32_t y, int32_t size, const char* text, int32_t,
           int32_t angle, const int32_t* words, const UdxFill* fill, const UdxOutline* outline) {
    if (TextPrelude(c, font, fill, outline) < 0) return -1;
    return Call(c, &JvfClientTable::text, JvfToClientUnits(x), JvfToClientUnits(y), JvfToClientUnits(size),
                JvfToClientAngle(angle), words, text);
}

int OpTextPositioned(JvfContext* c, FontHandle font, const WorldRect* box, int32_t size, const char* text,
                     int32_t count, const POINT* positions, const int32_t* angles, const UdxFill* fill,
                     const UdxOutline* outline) {
    if (TextPrelude(c, font, fill, outline) < 0) return -1;
    // A negative count would turn into a huge size, so it is raised to 0 for the allocation.
    std::vector<int32_t> tenths(static_cast<size_t>(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i)
        tenths[static_cast<size_t>(i)] = JvfToClientAngle(angles[i]);
    // Only the angles are converted in this operation. Size, box and positions go on as given, so
    // a client can't treat them like the converted values of the plain text slot.
    const int32_t b[4] = {box->left, box->top, box->right, box->bottom};
    return Call(c, &JvfClientTable::positionedText, size, static_cast<const int32_t*>(b), text, count,
                static_cast<const int32_t*>(tenths.data()), positions);
}

int OpTextInBox(JvfContext* c, FontHandle font, const char* text, int32_t, const POINT* corners,
                const UdxFill* fill, const UdxOutline* outline) {
    if (TextPrelude(c, font, fill, outline) < 0) return -1;
    // The caller must supply exactly four corners; no count comes with them.
    POINT converted[4];
    for (int i = 0; i < 4; ++i)
        converted[i] = ToClient(corners[i]);
    return Call(c, &JvfClientTable::textInBox, static_cast<const POINT*>(converted), text);
}

int OpChar(JvfContext* c, FontHandle font, int32_t x, int32_t y, int32_t size, int32_t character,
           int32_t angle, const UdxFill* fill, const UdxOutline* outline) {
    if (TextPrelude(c, font, fill, outline) < 0) return -1;
    return Call(c, &JvfClientTable::character, JvfToClientUnits(x), JvfToClientUnits(y),
                JvfToClientUnits(size), JvfToClientAngle(angle), character);
}

// --- shapes, groups and brackets ---------------------------------------------------------------------

int OpEllipse(JvfContext* c, const int32_t* s, const UdxFill* fill, const UdxOutline* outline) {
    // The shape array holds eight values: four lengths, two angles, one value passed on unchanged
    // and a last angle.
    if (States(c, fill, outline) < 0) return -1;
    return Call(c, &JvfClientTable::ellipse, JvfToClientUnits(s[0]), JvfToClientUnits(s[1]),
                JvfToClientUnits(s[2]), JvfToClientUnits(s[3]), JvfToClientAngle(s[4]),
                JvfToClientAngle(s[5]), s[6], JvfToClientAngle(s[7]));
}

int OpRectangle(JvfContext* c, const int32_t* s, const UdxFill* fill, const UdxOutline* outline) {
    // Six values are read here: five lengths and then an angle.
    if (States(c, fill, outline) < 0) return -1;
    return Call(c, &JvfClientTable::rectangle, JvfToClientUnits(s[0]), JvfToClientUnits(s[1]),
                JvfToClientUnits(s[2]), JvfToClientUnits(s[3]), JvfToClientUnits(s[4]),
                JvfToClientAngle(s[5]));
}

// Two slots in a fixed order, begin with the bounds unconverted and then beginBody, which OpEnd
// later matches with endBody.
int OpBegin(JvfContext* c, const int32_t* bounds) {
    if (Call(c, &JvfClientTable::begin, bounds) < 0) return -1;
    return Call(c, &JvfClientTable::beginBody);
}
int OpEnd(JvfContext* c) {
    return Call(c, &JvfClientTable::endBody);
}
int OpMapping(JvfContext* c, int32_t value) {
    return Call(c, &JvfClientTable::mapping, value);
}
int OpMiterLimit(JvfContext* c, int32_t value) {
    return Call(c, &JvfClientTable::miterLimit, value);
}
int OpBeginVectorFill(JvfContext* c, const UdxFill* fill) {
    // Reads the pattern member without looking at the fill's kind, so the caller must pass a
    // non-null pattern fill. The client gets the tile's six values first, with stagger before
    // flags, then the area, all unconverted.
    const FillPattern& p = fill->pattern;
    const int32_t ten[10] = {p.tile.width, p.tile.height, p.tile.xOffset, p.tile.yOffset, p.tile.stagger,
                             p.tile.flags, p.area.left,   p.area.top,     p.area.right,   p.area.bottom};
    return Call(c, &JvfClientTable::beginVectorFill, static_cast<const int32_t*>(ten));
}
int OpEndVectorFill(JvfContext* c) {
    return Call(c, &JvfClientTable::endVectorFill);
}
int OpBeginGroup(JvfContext* c) {
    return Call(c, &JvfClientTable::beginGroup);
}
int OpEndGroup(JvfContext* c) {
    return Call(c, &JvfClientTable::endGroup);
}
int OpBeginTextGroup(JvfContext* c, const WorldRect* box) {
    return Call(c, &JvfClientTable::beginTextGroup, JvfToClientUnits(box->left), JvfToClientUnits(box->top),
                JvfToClientUnits(box->right), JvfToClientUnits(box->bottom));
}
int OpEndTextGroup(JvfContext* c) {
    return Call(c, &JvfClientTable::endTextGroup);
}

// Filled by position, so the order must follow the fields of JvfOperationTable. Several operations
// share a signature, OpEnd and OpBeginGroup for example, and swapping two of those would still
// compile.
const JvfOperationTable kOperations = {
    OpBegin,          OpEnd,          OpMapping,        OpMiterLimit, OpBeginVectorFill,
    OpEndVectorFill,  OpBeginGroup,   OpEndGroup,       OpPath,       OpImage,
    OpImageInColor,   OpText,         OpTextPositioned, OpEllipse,    OpRectangle,
    OpBeginTextGroup, OpEndTextGroup, OpTextInBox,      OpChar,
};

} // namespace

// Converts to CMYK percentages, moves the part common to cyan, magenta and yellow into black, and
// scales to bytes. 60, 40, 20, 10 has a common part of 20 and becomes 40, 20, 0, 30, then 102, 51,
// 0, 77. The caller's structure is cleared first, so ink and tint stay zero for colours that are
// not spot colours.
void JvfClientColorOf(const ColorRecord* record, JvfClientColor* out) {
    *out = {};
    ColorRecord cmyk{};
    ClrConvert(nullptr, &cmyk, kModelCmyk100, record);
    int v[4] = {cmyk.value[0], cmyk.value[1], cmyk.value[2], cmyk.value[3]};
    const int grey = std::min({v[0], v[1], v[2]});
    for (int i = 0; i < 3; ++i)
        v[i] -= grey;
    // Black can pass 100 once the common part is added: 90 with 40 more is held at 100, which
    // keeps the byte at 255.
    v[3] = std::min(v[3] + grey, 100);
    out->c = static_cast<int32_t>(v[0] * kPercentToByte + 0.5);
    out->m = static_cast<int32_t>(v[1] * kPercentToByte + 0.5);
    out->y = static_cast<int32_t>(v[2] * kPercentToByte + 0.5);
    out->k = static_cast<int32_t>(v[3] * kPercentToByte + 0.5);
    if (record->model != kModelSpot) return;
    // In a spot record value 0 selects the ink and value 2 is the tint. They go out beside the
    // CMYK equivalent, so a client can use either.
    InkGetName(ClrGetS16(record, 0), out->ink, sizeof out->ink);
    out->tint = ClrGetS16(record, 2);
}

void JvfSetClient(void* context, const JvfClientTable* table) {
    g_installedUser = context;
    g_installed = table;
}

// The operations are the same for each client. The argument only decides whether the text writer
// has to be set up on the output, and it is not stored as the installed client.
const JvfOperationTable* JvfGetOperationTable(HMMIO output, const JvfClientTable* installed) {
    if (!installed) JvfTextWriterInit(output);
    return &kOperations;
}

uint16_t JvfLastError() {
    return g_lastError;
}

// Chooses the slot table and its matching user pointer. Without an installed client the user
// pointer is null and the text writer is initialised on the given output with each call.
const JvfClientTable* JvfCurrentClient(HMMIO output, void** user) {
    *user = g_installed ? g_installedUser : nullptr;
    return g_installed ? g_installed : JvfTextWriterInit(output);
}
