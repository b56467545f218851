/*
 * Exercises the editor's image operations on small generated images: which conversions are
 * offered, what they produce, flips, turns, resampling, cropping, undo, zoom and resolution units.
 * `Make` builds a patterned source of a given kind, the operation under test returns a new image
 * held in a `RipPtr`, and `SameColours` or `RgbAt` compares colours through RGB copies, so that
 * images of different depths can be set side by side. Row 0 is the bottom row throughout, so "top"
 * in the expectations means the highest y. The undo tests drive a `RipImageSlots` through
 * sequences in which each step relies on the state left by the one before.
 */
#include "ripimage.h"

#include "ripfile.h"

#include "raster_test.h"
#include "ripptr.h"

#include <cstring>

namespace {

// 300 pixels per inch is 300 / 25.4 pixels per millimetre, times 1,000,000 millimetres in a
// kilometre: 11811023.6, rounded up.
constexpr int kDpi300 = 11811024; // pixels per kilometre

// Distinct pixels; indices stay below the palette's count.
RipPtr Make(int kind, int width, int height) {
    RipPtr image(RasterImageCreate(kind, width, height, kDpi300, kDpi300));
    // An image without a palette may use the full byte range. With one, the count bounds the 8-bit
    // indices below, since an index past the palette would have no defined colour to compare.
    const int count = image->palette ? image->palette->count : 256;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Below 8 bits per pixel this is the address of a byte shared with neighbouring
            // pixels, so the 1-bit and 4-bit cases must change their own bits and keep the rest.
            uint8_t* p = RasterImagePixelAddress(image.get(), x, y);
            // The unequal steps for x and y make a mirrored or transposed result differ from the
            // source: (1, 0) gives 7, while (0, 1) gives 13.
            const int v = x * 7 + y * 13;
            switch (image->bitsPerPixel) {
            case 1:
                // The leftmost pixel is the highest bit of its byte: x = 9 is bit 0x40 of the
                // row's second byte. Clearing is explicit, so the pattern does not depend on what
                // a new image contains.
                if ((x + y) % 3 == 0)
                    *p |= static_cast<uint8_t>(0x80 >> (x % 8));
                else
                    *p &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
                break;
            // Two pixels share a byte, the even column in the high half and the odd one in the low
            // half. Each write masks in the other half, or it would wipe out its neighbour.
            case 4:
                *p = static_cast<uint8_t>(x % 2 ? (*p & 0xF0) | (v % 16) : (*p & 0x0F) | ((v % 16) << 4));
                break;
            case 8:
                *p = static_cast<uint8_t>(v % count);
                break;
            default:
                // Each channel gets a different multiple, cut to a byte, so that swapped channels
                // show up. Pixel (1, 2) has v = 33 and is stored as 33, 66, 99.
                for (int c = 0; c < image->bitsPerPixel / 8; ++c)
                    p[c] = static_cast<uint8_t>(v * (c + 1));
            }
        }
    return image;
}

// Both images as RGB, compared pixel for pixel.
bool SameColours(RasterImage* a, RasterImage* b) {
    // A conversion that fails counts as a difference instead of crashing the comparison. Rows are
    // compared over width * 3 bytes, which leaves out any padding at their ends.
    RipPtr ra(RasterImageToRgbCopy(a)), rb(RasterImageToRgbCopy(b));
    if (!ra || !rb || ra->width != rb->width || ra->height != rb->height) return false;
    for (int y = 0; y < ra->height; ++y)
        if (std::memcmp(RasterImagePixelAddress(ra.get(), 0, y), RasterImagePixelAddress(rb.get(), 0, y),
                        static_cast<size_t>(ra->width) * 3) != 0)
            return false;
    return true;
}

// Returns red, green, blue, although the copy stores blue first. The whole image is converted for
// each call, which is affordable at these sizes; x and y must lie inside the image, and the
// conversion must succeed, as neither is checked here.
std::array<uint8_t, 3> RgbAt(RasterImage* image, int x, int y) {
    RipPtr rgb(RasterImageToRgbCopy(image));
    const uint8_t* p = RasterImagePixelAddress(rgb.get(), x, y);
    return {p[2], p[1], p[0]};
}

using RipImage = RasterTest;

TEST_F(RipImage, ConvertCommandsFollowTheImageAndTheMask) {
    RipPtr rgb = Make(RIMG_RGB24, 4, 4), grey = Make(RIMG_GREY8, 4, 4), bits = Make(RIMG_BITS1, 4, 4),
           sixteen = Make(RIMG_STD16, 4, 4), indexed = Make(RIMG_STD236, 4, 4);
    // The flags are the expected answers in the order in which the loop asks: black and white, 16
    // colours, grey, 256 colours, RGB. A command is on when the mask allows it and the image is
    // not already of that kind, so "rgb, all" turns off RGB alone, and a null image turns off the
    // lot.
    struct Case {
        const char* name;
        RasterImage* image;
        int mask;
        bool bw, c16, greyEnabled, c256, rgbEnabled;
    } cases[] = {
        // 145 = grayscale, RGB, black and white.
        {"rgb, 145", rgb.get(), 145, true, false, true, false, false},
        {"grey, 145", grey.get(), 145, true, false, false, false, true},
        {"rgb, all", rgb.get(), 0xFF, true, true, true, true, false},
        {"grey, all", grey.get(), 0xFF, true, true, false, true, true},
        {"1-bit, all", bits.get(), 0xFF, false, true, true, true, true},
        {"16 colours, all", sixteen.get(), 0xFF, true, false, true, true, true},
        {"256 colours, all", indexed.get(), 0xFF, true, true, true, false, true},
        {"rgb, none", rgb.get(), 0, false, false, false, false, false},
        {"16 colours, none", sixteen.get(), 0, false, false, false, false, false},
        {"no image", nullptr, 0xFF, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RipConvertEnabled(c.image, kRipKindBlackWhite, c.mask), c.bw) << c.name;
        EXPECT_EQ(RipConvertEnabled(c.image, kRipKind16, c.mask), c.c16) << c.name;
        EXPECT_EQ(RipConvertEnabled(c.image, kRipKindGrey, c.mask), c.greyEnabled) << c.name;
        EXPECT_EQ(RipConvertEnabled(c.image, kRipKind256, c.mask), c.c256) << c.name;
        EXPECT_EQ(RipConvertEnabled(c.image, kRipKindRgb, c.mask), c.rgbEnabled) << c.name;
    }
}

// Each row converts one source kind by a numeric command kind and states the layout that must come
// out. The same target can have two layouts: black and white from RGB is a plain 1-bit image,
// while from 16 colours it is an indexed one with a two-colour palette.
TEST_F(RipImage, ConversionOutcomes) {
    struct Case {
        const char* name;
        int from, kind;
        int type, bits, paletteKind; // 0: no palette
        // False merely skips the colour comparison; it does not demand a difference. RGB to 256
        // can be exact here because 9 x 5 pixels hold at most 45 colours, which fit in the
        // palette.
        bool sameColours;            // the conversion loses nothing
    } cases[] = {
        {"rgb to black and white", RIMG_RGB24, 6, RIMG_BITS1, 1, 0, false},
        {"rgb to 16", RIMG_RGB24, 9, RIMG_INDEXED, 4, kPaletteStd16, false},
        {"rgb to grey", RIMG_RGB24, 5, RIMG_GREY8, 8, 0, false},
        {"rgb to 256", RIMG_RGB24, 8, RIMG_INDEXED, 8, kPaletteCustomColors, true},
        {"grey to rgb", RIMG_GREY8, 1, RIMG_RGB24, 24, 0, true},
        {"grey to 256", RIMG_GREY8, 8, RIMG_INDEXED, 8, kPaletteCustomColors, true},
        {"1-bit to 256", RIMG_BITS1, 8, RIMG_INDEXED, 8, kPaletteGreyRamp, true},
        {"1-bit to 16", RIMG_BITS1, 9, RIMG_INDEXED, 4, kPaletteStd16, true},
        {"1-bit to rgb", RIMG_BITS1, 1, RIMG_RGB24, 24, 0, true},
        {"16 to black and white", RIMG_STD16, 6, RIMG_INDEXED, 1, kPaletteBlackWhite, false},
        {"16 to 256", RIMG_STD16, 8, RIMG_INDEXED, 8, kPaletteStd16, true},
        {"16 to indexed", RIMG_STD16, 10, RIMG_INDEXED, 8, kPaletteStd16, true},
        {"16 to grey", RIMG_STD16, 5, RIMG_GREY8, 8, 0, false},
        {"16 to rgb", RIMG_STD16, 1, RIMG_RGB24, 24, 0, true},
        {"256 to grey", RIMG_STD236, 5, RIMG_GREY8, 8, 0, false},
        {"256 to black and white", RIMG_STD236, 6, RIMG_BITS1, 1, 0, false},
        {"256 to 16", RIMG_STD236, 9, RIMG_INDEXED, 4, kPaletteStd16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The odd width matters for packed kinds: 9 pixels at 1 bit spill into a second byte, and
        // at 4 bits they end in half a byte, so a slip at the row's end would show.
        RipPtr source = Make(c.from, 9, 5);
        RipPtr result(RipConvertImage(source.get(), c.kind));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->type, c.type);
        EXPECT_EQ(result->bitsPerPixel, c.bits);
        EXPECT_EQ(result->width, 9);
        EXPECT_EQ(result->height, 5);
        EXPECT_EQ(result->xResolution, kDpi300);
        if (c.paletteKind) {
            // The assertion has to come before the palette is read, since a missing palette would
            // otherwise crash the run instead of failing this row.
            ASSERT_NE(result->palette, nullptr);
            // A palette built from a 16-colour image is a copy of its palette.
            EXPECT_EQ(result->palette->kind, c.paletteKind);
            EXPECT_LE(result->palette->count, 256);
        } else {
            EXPECT_EQ(result->palette, nullptr);
        }
        if (c.sameColours) {
            EXPECT_TRUE(SameColours(source.get(), result.get()));
        }
    }
    EXPECT_EQ(RipConvertImage(nullptr, 1), nullptr);
}

TEST_F(RipImage, FlipMirrorsAndKeepsTheKind) {
    RipPtr sixteen = Make(RIMG_STD16, 5, 3);
    // Starts out true so that the check below proves the successful call cleared it.
    bool outOfMemory = true;
    RipPtr flipped(RipFlipImage(sixteen.get(), 1, &outOfMemory));
    ASSERT_NE(flipped, nullptr);
    EXPECT_FALSE(outOfMemory);
    EXPECT_EQ(flipped->bitsPerPixel, 4);
    EXPECT_EQ(RasterPaletteGetCount(flipped->palette), 16);
    EXPECT_EQ(flipped->xResolution, kDpi300);
    // Direction 1 mirrors left to right: column 0 of the result comes from column 4 of the source,
    // and the middle column 2 stays in place. The odd width puts the source's last pixel in half a
    // byte, so whole bytes cannot simply be swapped.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(RgbAt(flipped.get(), x, y), RgbAt(sixteen.get(), 4 - x, y));

    RipPtr rgb = Make(RIMG_RGB24, 4, 3);
    RipPtr upside(RipFlipImage(rgb.get(), 0, &outOfMemory));
    ASSERT_NE(upside, nullptr);
    // Direction 0 swaps rows instead, row 0 with row 2. The 12 bytes are 4 pixels of 3 bytes each,
    // so padding is left out.
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(0, std::memcmp(RasterImagePixelAddress(upside.get(), 0, y),
                                 RasterImagePixelAddress(rgb.get(), 0, 2 - y), 12));

    // With an allocation made to fail, the flip must return null and report the cause through the
    // flag, which lets a caller tell lack of memory from other failures.
    standin::FailAllocation(1);
    EXPECT_EQ(RipFlipImage(rgb.get(), 1, &outOfMemory), nullptr);
    EXPECT_TRUE(outOfMemory);
}

TEST_F(RipImage, RotateTurnsCounterClockwiseWithWhiteCorners) {
    // Unequal sides make the quarter turn visible in the size: 3 x 2 must become 2 x 3. The angles
    // -90 and 270 name the same turn and must give the same pixels.
    RipPtr rgb = Make(RIMG_RGB24, 3, 2);
    RipPtr clockwise(RipRotateImage(rgb.get(), -90)), turned(RipRotateImage(rgb.get(), 270));
    ASSERT_NE(clockwise, nullptr);
    ASSERT_NE(turned, nullptr);
    ASSERT_EQ(clockwise->width, 2);
    ASSERT_EQ(clockwise->height, 3);
    EXPECT_TRUE(SameColours(clockwise.get(), turned.get()));
    // Clockwise: the top-left pixel (0, 1) goes to the top right, (1, 2).
    EXPECT_EQ(RgbAt(clockwise.get(), 1, 2), RgbAt(rgb.get(), 0, 1));
    // The bottom-right pixel comes to the bottom left. Together with the corner above, this rules
    // out a mirror image or a turn the other way.
    EXPECT_EQ(RgbAt(clockwise.get(), 0, 0), RgbAt(rgb.get(), 2, 0));

    // A black source makes the uncovered area stand out. Turned by 45 degrees, a 20-pixel square
    // spans about 28 pixels, so the canvas has to grow, its corners fall outside the square and
    // its middle stays black.
    RipPtr black(RasterImageCreate(RIMG_RGB24, 20, 20, 0, 0));
    RasterImageFill(black.get(), 0);
    RipPtr diagonal(RipRotateImage(black.get(), 45));
    ASSERT_NE(diagonal, nullptr);
    EXPECT_GT(diagonal->width, 20);
    const std::array<uint8_t, 3> white{255, 255, 255}, dark{0, 0, 0};
    EXPECT_EQ(RgbAt(diagonal.get(), 0, 0), white);
    EXPECT_EQ(RgbAt(diagonal.get(), diagonal->width - 1, diagonal->height - 1), white);
    EXPECT_EQ(RgbAt(diagonal.get(), diagonal->width / 2, diagonal->height / 2), dark);

    // Indexed images keep a palette of their own, 4-bit ones through RGB.
    for (int kind : {RIMG_STD236, RIMG_STD16}) {
        RipPtr source = Make(kind, 5, 3);
        RipPtr result(RipRotateImage(source.get(), 90));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->bitsPerPixel, source->bitsPerPixel);
        ASSERT_NE(result->palette, nullptr);
        // Each image frees its palette with itself, so two images sharing one pointer would leave
        // the survivor with a dangling palette once the source is reset below.
        EXPECT_NE(result->palette, source->palette);
        // Counter-clockwise: the top-left corner comes to the bottom left, the bottom right to the
        // top right.
        EXPECT_EQ(RgbAt(result.get(), 0, 0), RgbAt(source.get(), 0, 2));
        EXPECT_EQ(RgbAt(result.get(), 2, 4), RgbAt(source.get(), 4, 0));
        source.reset(); // the result does not lean on the source's palette
        EXPECT_EQ(result->palette->count, kind == RIMG_STD16 ? 16 : 236);
    }
}

TEST_F(RipImage, ResampleToASizeAndResolution) {
    RipPtr rgb = Make(RIMG_RGB24, 8, 6);
    // A size under one whole pixel is refused on either axis: 0.0 outright, and 0.9 because it
    // truncates to 0. A null image gives null as well.
    EXPECT_EQ(RipResampleImage(rgb.get(), 0.0, 3.0, 0.0, 1), nullptr);
    EXPECT_EQ(RipResampleImage(rgb.get(), 4.0, 0.9, 0.0, 1), nullptr);
    EXPECT_EQ(RipResampleImage(nullptr, 4.0, 3.0, 0.0, 1), nullptr);
    // Sizes are truncated, not rounded, so 4.7 x 3.2 becomes 4 x 3. A resolution of 0.0 means that
    // the source's own is kept.
    RipPtr half(RipResampleImage(rgb.get(), 4.7, 3.2, 0.0, 2));
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->width, 4);
    EXPECT_EQ(half->height, 3);
    EXPECT_EQ(half->xResolution, kDpi300);
    EXPECT_EQ(half->yResolution, kDpi300);
    // A resolution other than zero replaces both axes and is truncated as well: 3937008.9 is
    // stored as 3937008.
    RipPtr sharper(RipResampleImage(rgb.get(), 16.0, 12.0, 3937008.9, 1));
    ASSERT_NE(sharper, nullptr);
    EXPECT_EQ(sharper->xResolution, 3937008);
    EXPECT_EQ(sharper->yResolution, 3937008);
    // Twice the size by the default resampling repeats each pixel.
    EXPECT_EQ(RgbAt(sharper.get(), 3, 5), RgbAt(rgb.get(), 1, 2));

    RipPtr sixteen = Make(RIMG_STD16, 8, 6);
    // Resampling must keep the 4-bit indexed layout and its 16 entries, not hand back an RGB
    // image.
    RipPtr indexed(RipResampleImage(sixteen.get(), 16.0, 12.0, 0.0, 1));
    ASSERT_NE(indexed, nullptr);
    EXPECT_EQ(indexed->type, RIMG_INDEXED);
    EXPECT_EQ(indexed->bitsPerPixel, 4);
    EXPECT_EQ(RasterPaletteGetCount(indexed->palette), 16);
    EXPECT_EQ(RgbAt(indexed.get(), 3, 5), RgbAt(sixteen.get(), 1, 2));
}

TEST_F(RipImage, CropMapsWorldToPixels) {
    // World coordinates have their origin at the image's middle, with halves truncated: 5 / 2 = 2
    // and 3 / 2 = 1. The extent therefore runs from -2 to 2, and its width is 4, one less than the
    // 5 columns. An even size such as 6 x 4 loses nothing.
    RipPtr odd = Make(RIMG_RGB24, 5, 3);
    const RipExtent extent = RipImageExtent(odd.get());
    EXPECT_EQ(extent.left, -2);
    EXPECT_EQ(extent.right, 2);
    EXPECT_EQ(extent.width(), 4);
    EXPECT_EQ(extent.bottom, -1);
    EXPECT_EQ(extent.top, 1);
    // World x -2 is column 0; y -1 is the bottom row.
    RipPtr crop(RipCropImage(odd.get(), -2, -1, 0, 1));
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop->width, 2);
    EXPECT_EQ(crop->height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(RgbAt(crop.get(), x, y), RgbAt(odd.get(), x, y));
    // A selection reaching past the image is cut to the extent.
    RipPtr cut(RipCropImage(odd.get(), 1, 0, 50, 40));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->width, 1);
    EXPECT_EQ(cut->height, 1);
    EXPECT_EQ(RgbAt(cut.get(), 0, 0), RgbAt(odd.get(), 3, 1));
    // Nothing remains to crop in either call: the first starts at 3, right of the extent's edge at
    // 2, and the second has its bottom and top both at 1.
    EXPECT_EQ(RipCropImage(odd.get(), 3, -1, 9, 1), nullptr);
    EXPECT_EQ(RipCropImage(odd.get(), -2, 1, 2, 1), nullptr);

    RipPtr sixteen = Make(RIMG_STD16, 6, 4);
    // In a 6 x 4 image world x -1 is column -1 + 3 = 2 and world y -2 is row 0, the source pixel
    // checked at the end.
    RipPtr part(RipCropImage(sixteen.get(), -1, -2, 2, 0));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->bitsPerPixel, 4);
    EXPECT_EQ(RasterPaletteGetCount(part->palette), 16);
    EXPECT_EQ(RgbAt(part.get(), 0, 0), RgbAt(sixteen.get(), 2, 0));
}

TEST_F(RipImage, UndoTogglesAndUpdateEndsIt) {
    RipPtr document = Make(RIMG_RGB24, 4, 4);
    RipImageSlots slots;
    bool outOfMemory = false;
    ASSERT_TRUE(slots.TakeFrom(document.get()));
    // The slots work on a copy, so editing leaves the document's image alone and the test goes on
    // owning `document`.
    EXPECT_NE(slots.current(), document.get());
    EXPECT_FALSE(slots.CanUndo());
    // A command's result can be passed straight in: null, meaning that it failed, is refused and
    // must leave the current image as it was.
    EXPECT_FALSE(slots.Install(nullptr));

    RasterImage* original = slots.current();
    ASSERT_TRUE(slots.Install(RipFlipImage(slots.current(), 1, &outOfMemory)));
    RasterImage* flipped = slots.current();
    EXPECT_TRUE(slots.modified());
    EXPECT_TRUE(slots.CanUndo());
    // Undo exchanges the current and previous images, so a second call acts as redo. The pointers
    // are compared to show that the same objects come back, not copies.
    EXPECT_TRUE(slots.Undo());
    EXPECT_EQ(slots.current(), original);
    EXPECT_TRUE(slots.Undo());
    EXPECT_EQ(slots.current(), flipped);

    // A second command drops the oldest image.
    ASSERT_TRUE(slots.Install(RipRotateImage(slots.current(), 90)));
    EXPECT_EQ(slots.previous(), flipped);

    // Saving ends the undo history as well as the modified state: the previous image goes and the
    // current one stays.
    slots.Saved();
    EXPECT_FALSE(slots.CanUndo());
    EXPECT_FALSE(slots.modified());
    EXPECT_EQ(slots.previous(), nullptr);
    EXPECT_TRUE(slots.Undo()); // nothing to swap, but there is an image
    EXPECT_EQ(slots.previous(), nullptr);

    // The return value tells whether there is an image, not whether a swap took place, so it is
    // false just for slots that hold none.
    RipImageSlots empty;
    EXPECT_FALSE(empty.Undo());
}

TEST_F(RipImage, KeepAndRestoreAroundTheResampleDialog) {
    RipPtr document = Make(RIMG_RGB24, 8, 8);
    bool outOfMemory = false;
    // Stands for the dialog's Apply: it resamples whatever is current, so repeated calls build on
    // each other. The widths 8, 4 and 2 then tell which image is in which slot.
    auto apply = [](RipImageSlots& slots, double size) {
        RasterImage* current = slots.current();
        return slots.Install(RipResampleImage(current, size, size, 0.0, 1));
    };
    {
        SCOPED_TRACE("cancelled after two applies");
        RipImageSlots slots;
        ASSERT_TRUE(slots.TakeFrom(document.get()));
        // The flip gives the slots something to undo before the dialog opens. Two applies would
        // push it out of the single undo step, so `Keep` has to save both images and
        // `Restore(false)` has to bring both back.
        ASSERT_TRUE(slots.Install(RipFlipImage(slots.current(), 1, &outOfMemory)));
        ASSERT_TRUE(slots.Keep());
        ASSERT_TRUE(apply(slots, 4));
        ASSERT_TRUE(apply(slots, 2));
        slots.Restore(false);
        EXPECT_EQ(slots.current()->width, 8);
        EXPECT_TRUE(slots.CanUndo());
        ASSERT_TRUE(slots.Undo());
        EXPECT_TRUE(SameColours(slots.current(), document.get()));
    }
    {
        SCOPED_TRACE("cancelled with nothing to undo before");
        RipImageSlots slots;
        ASSERT_TRUE(slots.TakeFrom(document.get()));
        ASSERT_TRUE(slots.Keep());
        ASSERT_TRUE(apply(slots, 4));
        // Cancelling must also bring back the absence of an undo step; otherwise the user could
        // undo into a size that was cancelled.
        slots.Restore(false);
        EXPECT_EQ(slots.current()->width, 8);
        EXPECT_FALSE(slots.CanUndo());
    }
    {
        SCOPED_TRACE("accepted: undo goes past every apply");
        RipImageSlots slots;
        ASSERT_TRUE(slots.TakeFrom(document.get()));
        ASSERT_TRUE(slots.Keep());
        ASSERT_TRUE(apply(slots, 4));
        ASSERT_TRUE(apply(slots, 2));
        // Accepting keeps the last result and makes the kept image its undo step. Undo thus goes
        // from width 2 straight to 8, not to the 4 in between, and the image still counts as
        // modified.
        slots.Restore(true);
        EXPECT_EQ(slots.current()->width, 2);
        ASSERT_TRUE(slots.Undo());
        EXPECT_EQ(slots.current()->width, 8);
        EXPECT_TRUE(slots.modified());
    }
    {
        SCOPED_TRACE("a copy that cannot be made");
        RipImageSlots slots;
        ASSERT_TRUE(slots.TakeFrom(document.get()));
        // When the copy fails nothing has been kept, and a later `Restore(false)` must leave the
        // current image in place instead of replacing it with nothing.
        standin::FailAllocation(1);
        EXPECT_FALSE(slots.Keep());
        slots.Restore(false);
        EXPECT_EQ(slots.current()->width, 8);
    }
}

TEST_F(RipImage, ZoomScalesStayWithinLimits) {
    RipZoom zoom;
    // The scale is image pixels per screen pixel: 200 / 400 across and 100 / 200 down, both 0.5.
    // The result is 1 for an accepted zoom, -1 for one outside the limits and 0 when no scale can
    // be worked out.
    ASSERT_EQ(RipZoomRect(400, 200, -100, 50, 100, -50, &zoom), 1);
    EXPECT_EQ(zoom.centreX, 0);
    EXPECT_EQ(zoom.centreY, 0);
    EXPECT_DOUBLE_EQ(zoom.scaleX, 0.5);
    EXPECT_DOUBLE_EQ(zoom.scaleY, 0.5);
    EXPECT_EQ(zoom.visibleWidth, 200);
    EXPECT_EQ(zoom.visibleHeight, 100);
    // A tall rectangle widens to the client's proportions.
    ASSERT_EQ(RipZoomRect(400, 200, 0, 100, 10, 0, &zoom), 1);
    EXPECT_EQ(zoom.visibleWidth, 200);
    EXPECT_EQ(zoom.centreX, 5);
    EXPECT_EQ(zoom.centreY, 50);

    // Past 30000 image pixels per screen pixel: refused, but the centre moves.
    EXPECT_EQ(RipZoomRect(10, 10, 1000, 400001, 300010, 100000, &zoom), -1);
    EXPECT_EQ(zoom.centreX, 150505);
    EXPECT_EQ(zoom.centreY, 250000);
    EXPECT_EQ(RipZoomRect(1000, 1000, 0, 5, 5, 0, &zoom), -1); // 0.005
    // Exactly 0.01 passes without being stored.
    ASSERT_EQ(RipZoomRect(1000, 1000, 0, 10, 10, 0, &zoom), 1);
    EXPECT_FALSE(zoom.storeX);
    EXPECT_FALSE(zoom.storeY);
    // A client area without width and a rectangle without width leave no ratio to compute, so both
    // give 0 rather than a refusal.
    EXPECT_EQ(RipZoomRect(0, 100, 0, 10, 10, 0, &zoom), 0);
    EXPECT_EQ(RipZoomRect(100, 100, 3, 10, 3, 0, &zoom), 0);
}

TEST_F(RipImage, ResolutionInPixelsPerInch) {
    EXPECT_EQ(RipDpiOfResolution(11811024), 300);
    EXPECT_EQ(RipDpiOfResolution(3779528), 96);
    EXPECT_EQ(RipDpiOfResolution(0), 0);
    // The exact value is 11811023.6, so the tolerance of 1 accepts a result that is either
    // truncated or rounded.
    EXPECT_NEAR(RipResolutionOfDpi(300), 11811024, 1);
}

} // namespace
