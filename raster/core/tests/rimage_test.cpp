// The image record: creation and ownership, strides, size limits, duplication, row clipping,
// channel copies and wrapped device-independent bitmaps.
#include "raster_test.h"

#include "support/bytes.h"
#include "win32/kernel.h"

#include <cstring>

namespace {

using RasterImageTest = RasterTest;

// Rows round up to 4 bytes: three 24-bit pixels take 9 bytes and get 12, 33 one-bit pixels take 5
// and get 8, and nine 4-bit pixels take 5 and get 8.
TEST_F(RasterImageTest, StridesAndLayouts) {
    struct Case {
        int type, width, bits, stride;
    } cases[] = {{RIMG_BITS1, 1, 1, 4},    {RIMG_RGB24, 3, 24, 12}, {RIMG_GREY8, 5, 8, 8},
                 {RIMG_CMYK32, 3, 32, 12}, {RIMG_BITS1, 33, 1, 8},  {RIMG_STD16, 9, 4, 8}};
    for (const Case& c : cases) {
        ImagePtr image = MakeImage(c.type, c.width, 3);
        ASSERT_TRUE(image) << c.type;
        EXPECT_EQ(image->bitsPerPixel, c.bits);
        EXPECT_EQ(image->stride, c.stride);
        EXPECT_EQ(image->pixelBytes, 3u * c.stride);
        EXPECT_EQ(image->storage, kStoragePlain);
        EXPECT_EQ(image->planes, 1);
    }
    for (int code : {2, 4, 7, 10, 11, 0, -1})
        EXPECT_EQ(RasterImageCreate(code, 4, 4, 0, 0), nullptr) << code;
    ImagePtr image = MakeImage(RIMG_RGB24, 4, 4);
    // Rows follow one another in memory by the stride: three rows of 12 bytes, then two pixels of
    // 3 bytes.
    EXPECT_EQ(RasterImagePixelAddress(image.get(), 2, 3), image->pixels + 3 * 12 + 6);
    ImagePtr bits = MakeImage(RIMG_BITS1, 40, 2);
    // For one-bit images the address is that of the byte holding the pixel: 17 / 8 is 2, and the
    // caller must work out bit 1 within it. 40 pixels need 5 bytes, so the row before takes 8.
    EXPECT_EQ(RasterImagePixelAddress(bits.get(), 17, 1), bits->pixels + 8 + 2);
}

// The bytes past each row's pixels are zero whatever the memory held before (a file writer puts
// whole rows out): the memory is dirtied and given back first, so that the image is likely made
// in it.
TEST_F(RasterImageTest, RowPaddingIsClearedWhateverTheMemoryHeld) {
    struct Case {
        int type, width;
    } cases[] = {{RIMG_RGB24, 3}, {RIMG_RGB24, 5}, {RIMG_GREY8, 5}, {RIMG_BITS1, 9}, {RIMG_STD16, 3}};
    for (const Case& c : cases) {
        constexpr int kHeight = 4;
        // The bit depth is worked out by hand because the stride is needed before an image exists
        // to ask.
        const int64_t stride = RasterStrideFor(c.width, c.type == RIMG_STD16   ? 4
                                                        : c.type == RIMG_BITS1 ? 1
                                                        : c.type == RIMG_GREY8 ? 8
                                                                               : 24);
        // The block is as large as the one creation asks for, record and pixels together, which
        // makes it likely that the heap hands the same memory back.
        void* dirty = RasterAlloc(sizeof(RasterImage) + static_cast<size_t>(stride * kHeight));
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xA5, sizeof(RasterImage) + static_cast<size_t>(stride * kHeight));
        RasterFree(dirty);
        // The image is created directly, since MakeImage writes its fill pattern over the pixels
        // and could hide what creation left there.
        ImagePtr image(RasterImageCreate(c.type, c.width, kHeight, 0, 0));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->stride, stride);
        // The division rounds down, so a partly used byte is checked as well: 9 one-bit pixels
        // give 1, and byte 1, which holds the ninth pixel, must be zero too.
        const int used = c.width * image->bitsPerPixel / 8;
        for (int y = 0; y < kHeight; ++y)
            for (int64_t x = used; x < stride; ++x)
                EXPECT_EQ(image->pixels[y * stride + x], 0) << c.type << " row " << y << " byte " << x;
    }
    // A mask's weights likewise.
    void* dirty = RasterAlloc(sizeof(AlphaMask) + 16);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xA5, sizeof(AlphaMask) + 16);
    RasterFree(dirty);
    // Five weights round up to 8 bytes a row, so two rows fill the 16 bytes allowed for above, and
    // bytes 5 to 7 of a row are padding.
    AlphaMask* mask = AlphaMaskCreate(5, 2);
    ASSERT_NE(mask, nullptr);
    for (int y = 0; y < 2; ++y)
        for (int x = 5; x < 8; ++x)
            EXPECT_EQ(mask->data[y * 8 + x], 0) << "mask row " << y << " byte " << x;
    AlphaMaskFree(mask);
}

TEST_F(RasterImageTest, SizesPastTwoGigabytesAreRefused) {
    EXPECT_EQ(RasterImageCreate(RIMG_RGB24, 100000, 100000, 0, 0), nullptr);
    // 70000 * 70000 is 4900000000, which would wrap to 605032704 in 32 bits and look acceptable.
    // The size has to be computed wider than that.
    EXPECT_EQ(RasterImageCreate(RIMG_GREY8, 70000, 70000, 0, 0), nullptr);
    // Here a single row is too long: 2147483647 pixels of 4 bytes.
    EXPECT_EQ(RasterImageCreate(RIMG_CMYK32, 0x7FFFFFFF, 1, 0, 0), nullptr);
    EXPECT_EQ(RasterImageCreate(RIMG_GREY8, -1, 3, 0, 0), nullptr);
    // The limit also holds when the caller brings the pixels and only a record would be allocated.
    uint8_t pixels[4];
    EXPECT_EQ(RasterImageCreateOn(RIMG_RGB24, 100000, 100000, 0, 0, pixels), nullptr);
    EXPECT_EQ(AlphaMaskCreate(70000, 70000), nullptr);
    EXPECT_EQ(ClipRegionCreate(10, 0x7FFFFFFF), nullptr);
    // Zero by zero is a valid image with no pixel bytes, not an error.
    ImagePtr empty = MakeImage(RIMG_GREY8, 0, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->pixelBytes, 0u);
}

TEST_F(RasterImageTest, OneAllocationForRecordAndPixels) {
    standin::FailAllocation(2); // a second allocation would fail the creation
    ImagePtr image(RasterImageCreate(RIMG_RGB24, 10, 10, 11811000, 11811000));
    ASSERT_TRUE(image);
    // The pixels start right behind the record in the same block, so one free releases both and
    // the pixels can't be replaced or freed on their own.
    EXPECT_EQ(image->pixels, reinterpret_cast<uint8_t*>(image.get() + 1));
    EXPECT_EQ(image->xResolution, 11811000);
    // The armed second failure has not been used up, so it is cleared before the next count is
    // set.
    standin::ResetFailures();
    standin::FailAllocation(1);
    EXPECT_EQ(RasterImageCreate(RIMG_RGB24, 10, 10, 0, 0), nullptr);
}

TEST_F(RasterImageTest, CallerPixelsAreUsedAndNeverFreed) {
    // Three grey pixels take a 4-byte row, so the caller must supply 8 bytes for two rows, padding
    // included.
    std::vector<uint8_t> pixels(4 * 2, 0x33);
    ImagePtr image(RasterImageCreateOn(RIMG_GREY8, 3, 2, 0, 0, pixels.data()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, pixels.data());
    // Fill keeps the low byte of its value, 0xFE of 0x1FE, and writes whole rows: pixels[7], read
    // below, is the padding byte of the second row.
    RasterImageFill(image.get(), 0x1FE);
    // Only the record goes here. The vector must still be readable afterwards and still hold what
    // was filled in.
    image.reset();
    EXPECT_EQ(pixels[7], 0xFE);
    EXPECT_EQ(RasterImageCreateOn(RIMG_GREY8, 3, 2, 0, 0, nullptr), nullptr);
    EXPECT_EQ(RasterImageFill(nullptr, 0), 0);
    EXPECT_EQ(RasterImageFree(nullptr), 0);
}

TEST_F(RasterImageTest, StandardAndIndexedPaletteOwnership) {
    ImagePtr std236(RasterImageCreate(RIMG_STD236, 4, 4, 0, 0));
    ASSERT_TRUE(std236);
    // The standard code is a request, not a type that is stored: the image becomes an indexed one
    // with a palette made for it. The clear foreign flag means that the image owns this palette.
    EXPECT_EQ(std236->type, RIMG_INDEXED);
    EXPECT_EQ(std236->bitsPerPixel, 8);
    EXPECT_EQ(RasterPaletteGetKind(std236->palette), kPaletteStd236);
    EXPECT_EQ(std236->flags & kImageForeignPalette, 0u);
    ImagePtr std16(RasterImageCreate(RIMG_STD16, 4, 4, 0, 0));
    EXPECT_EQ(std16->bitsPerPixel, 4);
    EXPECT_EQ(RasterPaletteGetCount(std16->palette), 16);

    std::vector<std::array<uint8_t, 3>> colours(17, {1, 2, 3});
    PalettePtr seventeen = MakePalette(colours);
    // Four bits can index 16 colours, so a palette of 17 is refused.
    EXPECT_EQ(RasterImageCreateIndexed(seventeen.get(), 4, 4, 4, 1, 0, 0), nullptr);
    EXPECT_EQ(RasterImageCreateIndexed(seventeen.get(), 4, 4, 8, 2, 0, 0), nullptr); // planes
    ImagePtr indexed(RasterImageCreateIndexed(seventeen.get(), 4, 4, 8, 1, 0, 0));
    ASSERT_TRUE(indexed);
    // A palette passed in stays the caller's. The flag keeps the image from freeing it, and the
    // caller must keep it alive for as long as the image uses it.
    EXPECT_EQ(indexed->flags & kImageForeignPalette, kImageForeignPalette);
    indexed.reset();
    EXPECT_EQ(RasterPaletteGetCount(seventeen.get()), 17); // still alive

    EXPECT_FALSE(RasterPaletteFitsBits(seventeen.get(), 1, 1));
    EXPECT_TRUE(RasterPaletteFitsBits(seventeen.get(), 2, 1));
    EXPECT_FALSE(RasterPaletteFitsBits(nullptr, 8, 1));

    ImagePtr like(RasterImageCreateLike(std236.get(), 7, 2));
    ASSERT_TRUE(like);
    // The new image borrows the source's palette by pointer, so it must not outlive the source.
    // Here like is declared later and is therefore destroyed first.
    EXPECT_EQ(like->palette, std236->palette);
    EXPECT_EQ(like->flags & kImageForeignPalette, kImageForeignPalette);
    EXPECT_EQ(like->width, 7);
    // The source is a temporary that is gone after this statement, which is fine for an RGB image
    // because no palette is borrowed from it.
    ImagePtr rgbLike(RasterImageCreateLike(MakeImage(RIMG_RGB24, 1, 1).get(), 5, 5));
    EXPECT_EQ(rgbLike->type, RIMG_RGB24);
    EXPECT_EQ(rgbLike->stride, 16);

    // The standard palette is freed when the image cannot be made.
    standin::FailAllocation(2);
    EXPECT_EQ(RasterImageCreate(RIMG_STD236, 4, 4, 0, 0), nullptr);
}

// The duplicate must share nothing with its source, palette included, so that either can be freed
// first. That is the difference from RasterImageCreateLike, which borrows the palette.
TEST_F(RasterImageTest, DuplicateCopiesPixelsMaskRegionAndPalette) {
    ImagePtr image(RasterImageCreate(RIMG_STD16, 5, 3, 1, 2));
    RasterImageFill(image.get(), 0x37);
    AlphaMask* mask = AlphaMaskCreate(5, 3);
    AlphaMaskFill(mask, 9);
    // The mask and the region are handed over to the image, and the test keeps no duty to free
    // them.
    RasterImageSetMask(image.get(), mask);
    RasterImageSetRegion(image.get(), ClipRegionCreate(5, 3));
    ImagePtr copy(RasterImageDuplicate(image.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(std::memcmp(copy->pixels, image->pixels, image->pixelBytes), 0);
    ASSERT_NE(copy->mask, nullptr);
    EXPECT_NE(copy->mask, image->mask);
    // With 8 bytes a row, index 14 is byte 6 of the second row, past the five weights: both the
    // fill and the copy take in the padding.
    EXPECT_EQ(copy->mask->data[14], 9);
    ASSERT_NE(copy->region, nullptr);
    EXPECT_NE(copy->region, image->region);
    EXPECT_NE(copy->palette, image->palette);
    EXPECT_EQ(copy->flags & kImageForeignPalette, 0u);
    EXPECT_EQ(copy->yResolution, 2);
    // Freeing the copy first shows that the original's palette survives it.
    copy.reset();
    EXPECT_EQ(RasterPaletteGetCount(image->palette), 16);

    // Any failure frees what was made.
    for (unsigned nth = 1; nth <= 5; ++nth) {
        // The image with its pixels, the palette, the mask and the region take one allocation
        // each, so failures 1 to 4 strike in turn and the fifth is never reached.
        standin::FailAllocation(nth);
        RasterImage* attempt = RasterImageDuplicate(image.get());
        // An unused failure is cleared at once, so that it can't strike a later allocation.
        standin::ResetFailures();
        if (attempt) {
            EXPECT_EQ(nth, 5u); // all four allocations succeeded
            RasterImageFree(attempt);
        }
    }
}

TEST_F(RasterImageTest, ClipRows) {
    ImagePtr grey = MakeImage(RIMG_GREY8, 10, 5);
    uint8_t source[100];
    // The part left of and above the image is cut from the source too: 3 bytes and 2 rows of 12
    // are skipped. The width falls from 20 to 17 and then to the image's 10, the height from 4 to
    // 2.
    int x = -3, y = -2, width = 20, height = 4, bitOffset = 0;
    const uint8_t* s = source;
    RasterClipRows(&x, &y, &width, &height, &s, &bitOffset, grey.get(), 12);
    EXPECT_EQ(s, source + 3 + 2 * 12);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(bitOffset, 0);

    ImagePtr bits = MakeImage(RIMG_BITS1, 40, 5);
    // At one bit a pixel, 11 clipped columns are one whole byte and 3 bits, so the pointer moves
    // by 1 and the rest is returned as the bit offset. 30 - 11 leaves 19 columns, and from row 4
    // only one row fits.
    x = -11, y = 4, width = 30, height = 5, s = source;
    RasterClipRows(&x, &y, &width, &height, &s, &bitOffset, bits.get(), 4);
    EXPECT_EQ(s, source + 1);
    EXPECT_EQ(bitOffset, 3);
    EXPECT_EQ(width, 19);
    EXPECT_EQ(height, 1);

    // Column 12 lies beyond the 10 columns. The width must come out as 0, not as -2, so that loops
    // over it do nothing.
    x = 12, y = 0, width = 5, height = 5;
    RasterClipRows(&x, &y, &width, &height, &s, &bitOffset, grey.get(), 4);
    EXPECT_EQ(width, 0);
}

TEST_F(RasterImageTest, ChannelCopies) {
    ImagePtr cmyk = MakeImage(RIMG_CMYK32, 3, 2, 0);
    RasterImagePixelAddress(cmyk.get(), 1, 1)[2] = 40;
    ImagePtr grey = MakeImage(RIMG_GREY8, 4, 4, 0);
    // CMYK channels are inverted on the way to grey, as more ink means darker: 40 becomes 255 - 40
    // = 215, and no ink becomes 255.
    ASSERT_TRUE(RasterImageGetChannel(nullptr, grey.get(), 1, 1, 2, 1, cmyk.get(), 1, 1, 2));
    EXPECT_EQ(*RasterImagePixelAddress(grey.get(), 1, 1), 215);
    EXPECT_EQ(*RasterImagePixelAddress(grey.get(), 2, 1), 255);
    EXPECT_EQ(*RasterImagePixelAddress(grey.get(), 3, 1), 0); // outside the rectangle

    ImagePtr rgb = MakeImage(RIMG_RGB24, 2, 2, 0);
    // The grey rectangle starts at column 1, so its 215 at (1, 1) lands at (0, 1) of the RGB
    // image. Channel 2 is red, and the other channels keep their values.
    ASSERT_TRUE(RasterImageSetChannel(nullptr, rgb.get(), 0, 0, 2, 2, grey.get(), 1, 0, 2));
    EXPECT_EQ(RasterImagePixelAddress(rgb.get(), 0, 1)[2], 215); // red
    EXPECT_EQ(RasterImagePixelAddress(rgb.get(), 0, 1)[0], 0);
    ASSERT_TRUE(RasterImageGetChannel(nullptr, grey.get(), 0, 0, 2, 2, rgb.get(), 0, 0, 2));
    EXPECT_EQ(*RasterImagePixelAddress(grey.get(), 0, 1), 215); // RGB bytes are not inverted

    // Unlike RasterClipRows, the channel copies refuse what does not fit: a target running past
    // column 3, a source starting at its width, a negative start, and channels outside 0 to 2 for
    // an RGB image.
    struct Bad {
        int gx, sx, width, channel;
    } bad[] = {{3, 0, 2, 0}, {0, 2, 2, 0}, {-1, 0, 1, 0}, {0, 0, 1, 3}, {0, 0, 1, -1}};
    for (const Bad& b : bad)
        EXPECT_FALSE(
            RasterImageGetChannel(nullptr, grey.get(), b.gx, 0, b.width, 1, rgb.get(), b.sx, 0, b.channel));
    EXPECT_FALSE(RasterImageGetChannel(nullptr, rgb.get(), 0, 0, 1, 1, rgb.get(), 0, 0, 0));

    ContextPtr c(DrawContextCreate());
    // A callback that answers 0 cancels the copy, and the caller sees that as false, just like a
    // refused rectangle.
    c->progress = [](unsigned, unsigned, void*) { return 0; };
    EXPECT_FALSE(RasterImageGetChannel(c.get(), grey.get(), 0, 0, 2, 2, rgb.get(), 0, 0, 1));
}

// A packed DIB in a global block, as the clipboard and files hand them over.
struct Dib {
    // Comes from RasterAlloc. Whoever holds it must call RasterFree, unless an image made by
    // RasterImageWrapDib has taken it over.
    uint8_t* bytes = nullptr;
    size_t size = 0;
};

// The colour count in the header is passed apart from the table, so that a test can claim a count
// the table does not match.
Dib MakeDib(int width, int height, int bits, const std::vector<std::array<uint8_t, 3>>& table, uint32_t used,
            size_t extra = 0) {
    const size_t stride = static_cast<size_t>(RasterStrideFor(width, bits));
    const size_t size = 40 + 4 * table.size() + stride * static_cast<size_t>(height) + extra;
    // The wrapping functions are given only this pointer and no size, so their checks against the
    // end of the block depend on its coming from the library's allocator.
    auto* dib = static_cast<uint8_t*>(RasterAlloc(size));
    support::ByteWriter w;
    // The fields go out in the order of the 40-byte bitmap header. DamagedDibsAreRefused patches
    // them by offset: width at 4, height at 8, planes at 12, bits at 14, compression at 16,
    // colours used at 32.
    w.U32(40);
    w.I32(width);
    w.I32(height);
    w.U16(1);
    w.U16(static_cast<uint16_t>(bits));
    w.U32(0);
    w.U32(0);
    w.I32(11811);
    w.I32(11811);
    w.U32(used);
    w.U32(0);
    for (const auto& e : table) {
        // The table stores blue first and a zero fourth byte, while the colours are given as red,
        // green, blue.
        w.U8(e[2]);
        w.U8(e[1]);
        w.U8(e[0]);
        w.U8(0);
    }
    std::memcpy(dib, w.bytes().data(), w.bytes().size());
    std::memset(dib + w.bytes().size(), 0x5A, size - w.bytes().size());
    return {dib, size};
}

// The type depends on the colour table as well as the depth: black and white at one bit, in either
// order, and a full grey ramp at 8 bits need no palette, while other tables make an indexed image.
TEST_F(RasterImageTest, DibTypes) {
    struct Case {
        int bits;
        std::vector<std::array<uint8_t, 3>> table;
        int type, inverted;
        bool palette;
    };
    std::vector<std::array<uint8_t, 3>> ramp256, ramp16;
    for (int i = 0; i < 256; ++i)
        ramp256.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
    for (int i = 0; i < 16; ++i)
        ramp16.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
    // Starts like a black and white table, but at 4 bits the remaining entries count, so the image
    // must stay indexed.
    std::vector<std::array<uint8_t, 3>> bwThenColours(16, {9, 90, 200});
    bwThenColours[0] = {0, 0, 0};
    bwThenColours[1] = {255, 255, 255};
    const Case cases[] = {
        {1, {{0, 0, 0}, {255, 255, 255}}, RIMG_BITS1, 0, false},
        {1, {{255, 255, 255}, {0, 0, 0}}, RIMG_BITS1, 1, false},
        {1, {{255, 0, 0}, {0, 0, 0}}, RIMG_INDEXED, 0, true},
        {8, ramp256, RIMG_GREY8, 0, false},
        {8, ramp16, RIMG_INDEXED, 0, true}, // a short ramp keeps its palette
        {4, bwThenColours, RIMG_INDEXED, 0, true},
        {24, {}, RIMG_RGB24, 0, false},
        {32, {}, RIMG_CMYK32, 0, false},
    };
    for (const Case& c : cases) {
        Dib dib = MakeDib(5, 2, c.bits, c.table, static_cast<uint32_t>(c.table.size()));
        // inverted starts at -1, so a call that forgets to set it can't pass for the expected 0.
        int type = 0, inverted = -1;
        RasterPalette* palette = nullptr;
        ASSERT_TRUE(RasterImageTypeOfDib(dib.bytes, &type, &palette, &inverted)) << c.bits;
        EXPECT_EQ(type, c.type) << c.bits;
        EXPECT_EQ(inverted, c.inverted);
        EXPECT_EQ(palette != nullptr, c.palette);
        // The palette handed out belongs to the caller. For the types without one the pointer is
        // still null here, which the free has to accept.
        RasterPaletteFree(palette);
        RasterFree(dib.bytes);
    }
}

TEST_F(RasterImageTest, WrappedDibs) {
    // A 32-bit bitmap without a colour table: the bits follow the header.
    Dib deep = MakeDib(3, 2, 32, {}, 0);
    // The image takes over the whole block and points into it instead of copying, so the test must
    // not free the bitmap itself.
    ImagePtr image(RasterImageWrapDib(deep.bytes));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, deep.bytes + 40);
    EXPECT_EQ(image->ownedBlock, deep.bytes);
    // The header's 11811 pixels per metre are stored times 1000.
    EXPECT_EQ(image->xResolution, 11811000);
    EXPECT_EQ(image->pixelBytes, 24u);
    image.reset(); // frees the DIB too

    Dib grey = MakeDib(3, 2, 8, {{0, 0, 0}, {7, 7, 7}, {255, 0, 0}}, 3);
    // The shared form leaves the block with the caller. The bits follow the header and three table
    // entries of 4 bytes, at 40 + 12.
    ImagePtr shared(RasterImageWrapDibShared(grey.bytes));
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->type, RIMG_INDEXED);
    EXPECT_EQ(shared->pixels, grey.bytes + 40 + 12);
    EXPECT_EQ(RasterPaletteGetCount(shared->palette), 3);
    EXPECT_EQ(shared->flags, 0u);
    // The image goes before the block, because its pixels lie inside it. The palette was made for
    // the image and goes with it.
    shared.reset();
    RasterFree(grey.bytes);
}

TEST_F(RasterImageTest, DamagedDibsAreRefused) {
    struct Damage {
        const char* what;
        size_t offset;
        uint32_t value;
        int bytes;
    } damages[] = {{"header size", 0, 20, 4},      {"negative width", 4, 0xFFFFFFFF, 4},
                   {"top-down", 8, 0xFFFFFFFE, 4}, {"compressed", 16, 1, 4},
                   {"257 colours", 32, 257, 4},    {"bits beyond the block", 8, 1000, 4},
                   {"no planes", 12, 0, 2},        {"16 bits", 14, 16, 2}};
    // Each round builds a new bitmap, so that one damage is tested at a time.
    for (const Damage& d : damages) {
        Dib dib = MakeDib(4, 2, 8, {{0, 0, 0}, {1, 1, 1}}, 2);
        // The value is written low byte first, as the header stores it: 1000 becomes E8 03 00 00.
        // As a height it asks for 4000 bytes of rows, while the block has 56 bytes in total.
        for (int i = 0; i < d.bytes; ++i)
            dib.bytes[d.offset + i] = static_cast<uint8_t>(d.value >> (8 * i));
        EXPECT_EQ(RasterImageWrapDibShared(dib.bytes), nullptr) << d.what;
        RasterFree(dib.bytes);
    }
    // A table that runs past the block.
    auto* tiny = static_cast<uint8_t*>(RasterAlloc(44));
    // A colour count of 0 at 8 bits stands for the full 256 entries, so the table would end at 40
    // + 1024 = 1064 bytes. The 44 copied below hold the header and a single entry.
    Dib full = MakeDib(1, 1, 8, {{0, 0, 0}}, 0);
    std::memcpy(tiny, full.bytes, 44);
    int type = 0, inverted = 0;
    RasterPalette* palette = nullptr;
    EXPECT_FALSE(RasterImageTypeOfDib(tiny, &type, &palette, &inverted));
    RasterFree(tiny);
    RasterFree(full.bytes);
}

} // namespace
