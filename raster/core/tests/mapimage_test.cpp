/*
 * Exercises image buffers whose pixels live in mapped temporary files, from creation and filtering
 * to drawing, copying, wrapping and resizing. Buffers and filter lists are held by smart pointers
 * with their own free functions, and objects that a buffer borrows, such as palettes and wrapped
 * images, are declared before it so that they outlive it. Most tests fill the pixels with a known
 * value, run one operation and then check both the changed pixels and those that had to stay.
 * Filters are attached to a source buffer first and take effect when it is drawn into a target.
 * The last test checks the bitmap headers made for each pixel type.
 */
#include "mapimage.h"
#include "raster_test.h"

#include "clrinks.h"
#include "win32/kernel.h"

#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <string>

namespace {

class MappedImages : public RasterTest {};

struct BufferDeleter {
    // Freeing a buffer also deletes its backing file, which the first test checks.
    void operator()(MappedImage* b) const { MappedImageFree(b); }
};
using BufferPtr = std::unique_ptr<MappedImage, BufferDeleter>;

struct ListDeleter {
    void operator()(ColorFilterList* l) const { ClrFilterListFree(l); }
};
using ListPtr = std::unique_ptr<ColorFilterList, ListDeleter>;

// The backing files in the temporary folder.
std::set<std::string> BackingFiles() {
    char folder[MAX_PATH + 1];
    GetTempPathA(sizeof folder, folder);
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    // GetTempPathA returns the folder with its closing backslash, so the pattern can be appended
    // directly.
    HANDLE h = FindFirstFileA((std::string(folder) + "qbt*").c_str(), &found);
    // With no match there is no search handle to close, and the result is the empty set.
    if (h == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileA has already delivered the first match, so it is stored before the next one is
    // asked for.
    do
        names.insert(found.cFileName);
    while (FindNextFileA(h, &found));
    FindClose(h);
    return names;
}

// Builds a list with a single filter. In these tests kind 3 inverts a channel, while kind 5 cannot
// be expressed as channel tables. The filter pointer is not kept here, so the list is what the
// test has to free.
ListPtr Filters(int kind) {
    ListPtr list(ClrFilterListCreate());
    ClrFilterListPush(list.get(), ClrFilterCreate(nullptr, 500, kind, nullptr));
    return list;
}

TEST_F(MappedImages, BuffersLiveInTemporaryFilesDeletedOnFree) {
    const std::set<std::string> before = BackingFiles();
    // The indexed buffer refers to this palette without owning it, as the foreign flag below
    // shows, so the palette must live longer than the buffer.
    PalettePtr palette(RasterPaletteCreate(kPaletteStd16, 16));
    BufferPtr indexed(MappedImageCreate(RIMG_INDEXED, palette.get(), 30, 7, 0, 0));
    ASSERT_TRUE(indexed);
    EXPECT_EQ(MappedImageGetBitCount(indexed.get()), 8);
    EXPECT_EQ(indexed->image->palette, palette.get());
    EXPECT_NE(indexed->image->flags & kImageForeignPalette, 0u);
    // A living buffer accounts for exactly one more file.
    EXPECT_EQ(BackingFiles().size(), before.size() + 1);
    // The view holds the pixels: writes stay.
    indexed->image->pixels[indexed->image->pixelBytes - 1] = 9;
    // The last byte is the one to test: a view mapped too short would fail there first.
    EXPECT_EQ(indexed->image->pixels[indexed->image->pixelBytes - 1], 9);

    BufferPtr standard(MappedImageCreate(RIMG_STD16, nullptr, 5, 5, 0, 0));
    ASSERT_TRUE(standard);
    EXPECT_EQ(MappedImageGetBitCount(standard.get()), 4);
    EXPECT_EQ(standard->image->flags & kImageForeignPalette, 0u); // owns its standard palette
    RasterRect bounds;
    ASSERT_TRUE(MappedImageGetBounds(standard.get(), &bounds));
    // Bounds are inclusive: 5 rows and 5 columns give a top and a right of 4.
    EXPECT_EQ(bounds.top, 4);
    EXPECT_EQ(bounds.right, 4);

    // Both buffers must be gone before the folder is listed again, as each holds its file until it
    // is freed.
    indexed.reset();
    standard.reset();
    EXPECT_EQ(BackingFiles(), before);
    // Creation is refused for an indexed buffer without a palette and for a width of zero.
    EXPECT_EQ(MappedImageCreate(RIMG_INDEXED, nullptr, 3, 3, 0, 0), nullptr);
    EXPECT_EQ(MappedImageCreate(RIMG_RGB24, nullptr, 0, 3, 0, 0), nullptr);
    EXPECT_EQ(MappedImageGetType(nullptr), 0);
}

TEST_F(MappedImages, FiltersByChannelTablesOrRowByRow) {
    BufferPtr rgb(MappedImageCreate(RIMG_RGB24, nullptr, 4, 4, 0, 0));
    ListPtr invert = Filters(3), tint = Filters(5);
    // The call returns the list that was attached before, here none.
    EXPECT_EQ(MappedImageSetColorFilters(rgb.get(), invert.get()), nullptr);
    EXPECT_TRUE(rgb->tablesValid);
    // Inversion maps 10 to 255 - 10 = 245.
    EXPECT_EQ(rgb->redTable[10], 245);
    // The earlier list is handed back and not freed; it still belongs to its ListPtr and is used
    // again further down.
    EXPECT_EQ(MappedImageSetColorFilters(rgb.get(), tint.get()), invert.get());
    // Tables left valid from the inverting list would apply the wrong filter, so a list that needs
    // row-by-row work must mark them invalid.
    EXPECT_FALSE(rgb->tablesValid);
    MappedImageSetColorFilters(rgb.get(), nullptr);
    // Detaching the filters also drops the channel tables.
    EXPECT_EQ(rgb->redTable, nullptr);

    // Indexed buffers get a filtered copy of their palette.
    PalettePtr palette = MakePalette({{10, 20, 30}, {200, 100, 0}});
    BufferPtr indexed(MappedImageCreate(RIMG_INDEXED, palette.get(), 2, 1, 0, 0));
    MappedImageSetColorFilters(indexed.get(), invert.get());
    ASSERT_TRUE(indexed->filteredPalette);
    // Palette entries are stored blue first, so byte 2 is the red of 10, inverted to 245.
    EXPECT_EQ(indexed->filteredPalette->entries[2], 245); // red of entry 0
    EXPECT_EQ(palette->entries[2], 10);                   // the buffer's own palette is untouched
}

TEST_F(MappedImages, DrawingAppliesFiltersToTheWrittenRectangleOnly) {
    BufferPtr source(MappedImageCreate(RIMG_RGB24, nullptr, 3, 2, 0, 0));
    RasterImageFill(source->image, 100);
    ListPtr invert = Filters(3);
    MappedImageSetColorFilters(source.get(), invert.get());
    // The target takes its pixel type from the source buffer but has its own size.
    ImagePtr target(MappedImageCreateTarget(source.get(), 40, 40));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->type, RIMG_RGB24);
    RasterImageFill(target.get(), 7);
    ASSERT_TRUE(MappedImageDrawInto(target.get(), 10, 20, 3, 2, source.get(), 0, 0));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            // The written rectangle is half-open: columns 10 to 12 and rows 20 to 21 for a size of
            // 3 x 2.
            const bool inside = x >= 10 && x < 13 && y >= 20 && y < 22;
            // Inside, the source's 100 arrives inverted as 155. Outside, a filter that ran too far
            // would turn the 7 into 248.
            EXPECT_EQ(target->pixels[y * target->stride + 3 * x], inside ? 155 : 7) << x << "," << y;
        }
}

TEST_F(MappedImages, RectanglesNearTheIntegerLimitsTouchNoPixelOutsideTheImage) {
    BufferPtr source(MappedImageCreate(RIMG_RGB24, nullptr, 3, 2, 0, 0));
    RasterImageFill(source->image, 100);
    ListPtr invert = Filters(3);
    MappedImageSetColorFilters(source.get(), invert.get());
    ImagePtr target(RasterImageCreate(RIMG_RGB24, 8, 8, 0, 0));
    RasterImageFill(target.get(), 7);
    constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    // Several cases sit where 32-bit sums go wrong: kMax + kMax overflows, while kMin + kMax is -1
    // and ends just short of pixel 0.
    struct Case {
        int x, y, width, height;
    };
    // Empty, negative and wrapping rectangles: nothing is filtered.
    for (const Case c :
         {Case{kMin, 0, -1, 4}, Case{0, kMin, 4, -1}, Case{kMin, kMin, -2, -2}, Case{2, 2, 0, 3},
          Case{2, 2, 3, -5}, Case{kMax, 0, kMax, 1}, Case{kMin, 0, 5, 5}, Case{kMin, kMin, kMax, kMax}}) {
        // A rectangle that misses the image counts as success, not as an error.
        EXPECT_TRUE(MappedImageApplyFilters(source.get(), target.get(), c.x, c.y, c.width, c.height))
            << c.x << "," << c.y << " " << c.width << "x" << c.height;
        MappedImageDrawInto(target.get(), c.x, c.y, c.width, c.height, source.get(), c.x,
                            c.y); // nothing to draw
    }
    for (uint32_t i = 0; i < target->pixelBytes; ++i)
        ASSERT_EQ(target->pixels[i], 7) << i;
    // A rectangle reaching far past both corners filters exactly the image.
    EXPECT_TRUE(MappedImageApplyFilters(source.get(), target.get(), -1, -1, kMax, kMax));
    // 255 - 7 = 248. Each pixel must be filtered exactly once, as a second inversion would bring
    // back the 7.
    EXPECT_EQ(target->pixels[0], 248);
    // This is the red byte of the last pixel, at column 7 of row 7, so the far corner is reached
    // as well.
    EXPECT_EQ(target->pixels[7 * target->stride + 3 * 7 + 2], 248);

    // Conversions between types clip both corners together, in 64 bits.
    BufferPtr grey(MappedImageCreate(RIMG_GREY8, nullptr, 8, 8, 0, 0));
    RasterImageFill(grey->image, 9);
    // The filter call above changed the whole target, so it is reset to the known value.
    RasterImageFill(target.get(), 7);
    // The last case ends exactly at column 0: -kMax + kMax = 0, and as the end is exclusive, no
    // pixel is touched.
    for (const Case c : {Case{kMin, kMin, kMax, kMax}, Case{kMin, 0, kMax, 2}, Case{-kMax, 1, kMax, 1}}) {
        EXPECT_TRUE(MappedImageDrawInto(target.get(), c.x, c.y, c.width, c.height, grey.get(), kMin, kMin));
        EXPECT_TRUE(MappedImageCopyFrom(grey.get(), kMax, c.y, c.width, c.height, target.get(), c.x, c.y));
    }
    // Clipping the target's column -1 moves the source start on by one as well, to kMax + 1. In 32
    // bits that would wrap to a negative column.
    EXPECT_TRUE(MappedImageDrawInto(target.get(), -1, 0, 4, 4, grey.get(), kMax, 0));
    // The same clip in the other direction, now with the buffer as the destination and its start
    // beyond the right edge.
    EXPECT_TRUE(MappedImageCopyFrom(grey.get(), kMax, 0, 4, 4, target.get(), -1, 0));
    for (uint32_t i = 0; i < target->pixelBytes; ++i)
        ASSERT_EQ(target->pixels[i], 7) << i;
    for (uint32_t i = 0; i < grey->image->pixelBytes; ++i)
        ASSERT_EQ(grey->image->pixels[i], 9) << i;
}

TEST_F(MappedImages, IndexedTargetsAndNarrowIndexedSources) {
    // An RGB buffer drawn into an indexed image: colours are looked up in the target's palette.
    BufferPtr rgb(MappedImageCreate(RIMG_RGB24, nullptr, 2, 1, 0, 0));
    // Pixels are stored blue first, so the first one is red and the second blue.
    uint8_t* p = rgb->image->pixels;
    p[0] = 0, p[1] = 0, p[2] = 250; // red
    p[3] = 250, p[4] = 0, p[5] = 0; // blue
    PalettePtr palette = MakePalette({{0, 0, 255}, {255, 0, 0}});
    ImagePtr indexed(RasterImageCreateIndexed(palette.get(), 2, 1, 8, 1, 0, 0));
    ASSERT_TRUE(MappedImageDrawInto(indexed.get(), 0, 0, 2, 1, rgb.get(), 0, 0));
    // Neither 250 matches an entry exactly; the lookup takes the nearest, red at index 1 and blue
    // at index 0.
    EXPECT_EQ(indexed->pixels[0], 1);
    EXPECT_EQ(indexed->pixels[1], 0);

    // 4-bit indices: wrapped into an 8-bit buffer of its own, and copied into one.
    PalettePtr sixteen(RasterPaletteCreate(kPaletteStd16, 16));
    ImagePtr nibbles(RasterImageCreateIndexed(sixteen.get(), 5, 2, 4, 1, 0, 0));
    // Row 0 gets the bytes 0x12, 0x34, 0x56 and row 1 gets 0x92, 0xB4, 0xD6. The high half is the
    // left pixel, and the sixth half-byte lies past the width of 5.
    for (int y = 0; y < 2; ++y)
        for (int b = 0; b < 3; ++b)
            nibbles->pixels[y * nibbles->stride + b] = static_cast<uint8_t>(0x12 + 0x22 * b + 0x80 * y);
    BufferPtr wrapped(MappedImageWrap(nibbles.get()));
    ASSERT_TRUE(wrapped);
    // Two pixels per byte cannot be viewed as one per byte, so the wrapper has to expand them into
    // its own storage.
    EXPECT_FALSE(wrapped->sharedPixels);
    BufferPtr copied(MappedImageCreate(RIMG_INDEXED, sixteen.get(), 5, 2, 0, 0));
    ASSERT_TRUE(MappedImageCopyFrom(copied.get(), 0, 0, 5, 2, nibbles.get(), 0, 0));
    // Wrapping and copying must expand to the same indices. Row 1 starts with 9, which shows that
    // the full four bits are kept.
    for (MappedImage* b : {wrapped.get(), copied.get()}) {
        const uint8_t* row1 = b->image->pixels + b->image->stride;
        EXPECT_EQ(std::vector<uint8_t>(b->image->pixels, b->image->pixels + 5),
                  (std::vector<uint8_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(std::vector<uint8_t>(row1, row1 + 5), (std::vector<uint8_t>{9, 2, 11, 4, 13}));
    }

    // An 8-bit image is wrapped in place.
    ImagePtr grey = MakeImage(RIMG_GREY8, 3, 3);
    BufferPtr shared(MappedImageWrap(grey.get()));
    ASSERT_TRUE(shared);
    // Here the buffer borrows the image's pixels, so the image must outlive it.
    EXPECT_TRUE(shared->sharedPixels);
    EXPECT_EQ(shared->image->pixels, grey->pixels);
}

TEST_F(MappedImages, ResizeAndTargets) {
    BufferPtr bits(MappedImageCreate(RIMG_BITS1, nullptr, 8, 8, 0, 0));
    RasterImageFill(bits->image, 0xFF);
    BufferPtr half(MappedImageResize(bits.get(), 4, 4));
    ASSERT_TRUE(half);
    EXPECT_EQ(half->image->width, 4);
    // The four pixels occupy the high half of the byte; the rest lies past the width and is masked
    // off.
    EXPECT_EQ(half->image->pixels[0] & 0xF0, 0xF0);
    ImagePtr bitsTarget(MappedImageCreateRgbTarget(bits.get(), 2, 2));
    // Asking for an RGB target does not force RGB: a one-bit source keeps its type.
    EXPECT_EQ(bitsTarget->type, RIMG_BITS1);
    BufferPtr cmyk(MappedImageCreate(RIMG_CMYK32, nullptr, 2, 2, 0, 0));
    ImagePtr noCmyk(MappedImageCreateTargetNoCmyk(cmyk.get(), 2, 2));
    // The variant without CMYK falls back to 24-bit RGB.
    EXPECT_EQ(noCmyk->type, RIMG_RGB24);
    ImagePtr view(MappedImageView(cmyk.get()));
    // A view has no pixels of its own, so it must not be used after its buffer is freed.
    EXPECT_EQ(view->pixels, cmyk->image->pixels);
}

TEST_F(MappedImages, BitmapHeadersForTypes) {
    std::unique_ptr<BITMAPINFO, void (*)(BITMAPINFO*)> info(
        RasterBitmapInfoForType(RIMG_GREY8, 3, 2, nullptr),
        [](BITMAPINFO* b) { HeapFree(GetProcessHeap(), 0, b); });
    // The header comes from the process heap, hence HeapFree in the deleter and in the loops
    // below.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->bmiHeader.biBitCount, 8);
    // Rows are padded to 4 bytes: 3 grey pixels take 4, and two rows make 8.
    EXPECT_EQ(info->bmiHeader.biSizeImage, 8u);
    EXPECT_EQ(info->bmiHeader.biClrUsed, 256u);
    // The grey table is the identity, so index 200 shows as grey 200.
    EXPECT_EQ(info->bmiColors[200].rgbGreen, 200);
    struct Case {
        int type, bits, entries;
    } cases[] = {{RIMG_RGB24, 24, 0}, {RIMG_BITS1, 1, 2}, {RIMG_INDEXED, 8, 256}, {RIMG_STD236, 8, 256}};
    // 24-bit pixels need no colour table. The 236-colour type still gets all 256 entries, which an
    // 8-bit index can reach.
    for (const Case& c : cases) {
        BITMAPINFO* b = RasterBitmapInfoForType(c.type, 5, 5, nullptr);
        ASSERT_TRUE(b) << c.type;
        EXPECT_EQ(b->bmiHeader.biBitCount, c.bits);
        EXPECT_EQ(b->bmiHeader.biClrUsed, static_cast<DWORD>(c.entries));
        HeapFree(GetProcessHeap(), 0, b);
    }
    // There is no header for CMYK, so the caller must be ready for null.
    EXPECT_EQ(RasterBitmapInfoForType(RIMG_CMYK32, 5, 5, nullptr), nullptr);
    // A one-bit header says which colour each bit is: clear black, set white (as the raster
    // library keeps one-bit images); a zero table would show every image as a black block.
    BITMAPINFO* bits = RasterBitmapInfoForType(RIMG_BITS1, 5, 5, nullptr);
    ASSERT_TRUE(bits);
    const RGBQUAD black = bits->bmiColors[0], white = bits->bmiColors[1];
    // The OR is 0 only if all three channels are 0; in the same way the AND below is 255 only if
    // all three are 255.
    EXPECT_EQ(black.rgbRed | black.rgbGreen | black.rgbBlue, 0);
    EXPECT_EQ(white.rgbRed & white.rgbGreen & white.rgbBlue, 255);
    HeapFree(GetProcessHeap(), 0, bits);
}

} // namespace
