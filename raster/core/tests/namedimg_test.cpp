#include "namedimg.h"
#include "raster_test.h"

#include "win32/standin.h"

#include <cstring>
#include <string>

namespace {

class NamedImages : public RasterTest {};

TEST_F(NamedImages, ReferencesAndLevels) {
    PalettePtr palette(RasterPaletteCreate(kPaletteStd16, 16));
    NamedImage* object = NamedImageCreate(RIMG_INDEXED, palette.get(), 300, 200, 0, 0);
    ASSERT_TRUE(object);
    EXPECT_NE(object->palette, palette.get()); // a copy of its own
    EXPECT_EQ(object->first->width, 300);
    EXPECT_EQ(object->first->height, 200);
    EXPECT_EQ(NamedImageAddRef(object), object);
    NamedImageAddRef(object);
    NamedImageRelease(object);
    NamedImageRelease(object);
    EXPECT_EQ(object->references, 1);
    // The preview of an object with only the full-size level is that level, with the filters.
    ColorFilterList* list = ClrFilterListCreate();
    NamedImageSetColorFilters(object, list);
    MappedImage* preview = NamedImageGetPreview(object);
    EXPECT_EQ(preview, object->first->image);
    EXPECT_EQ(preview->filters, list);
    EXPECT_EQ(NamedImageGetFull(object), preview);
    NamedImageRelease(object);
    ClrFilterListFree(list);
}

TEST_F(NamedImages, NamesAndReferenceIds) {
    NamedImage* object = NamedImageCreate(RIMG_GREY8, nullptr, 4, 4, 0, 0);
    ASSERT_TRUE(object);
    const std::string longName(300, 'n');
    ASSERT_TRUE(NamedImageSetFileName(object, longName.c_str(), 300));
    EXPECT_EQ(std::strlen(object->fileName), 259u);
    EXPECT_TRUE(NamedImageHasFileName(object));

    char small[8];
    std::memset(small, 'x', sizeof small);
    ASSERT_TRUE(NamedImageGetFileName(object, small, sizeof small));
    EXPECT_STREQ(small, "nnnnnnn"); // cut and terminated

    EXPECT_EQ(NamedImageSetReference(object, 42, "linked.tif", 10), 1);
    EXPECT_FALSE(NamedImageHasFileName(object));
    uint32_t id = 0;
    char name[32];
    ASSERT_TRUE(NamedImageGetReference(object, &id, name, sizeof name));
    EXPECT_EQ(id, 42u);
    EXPECT_STREQ(name, "linked.tif");
    NamedImageSetReference(object, 0, nullptr, 0);
    EXPECT_FALSE(NamedImageGetReference(object, &id, name, sizeof name));
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(object->fileName[0], 0);
    NamedImageRelease(object);
}

TEST_F(NamedImages, MasksFromOtherImages) {
    NamedImage* object = NamedImageCreate(RIMG_RGB24, nullptr, 20, 10, 0, 0);
    ImagePtr picture = MakeImage(RIMG_RGB24, 40, 30);
    RasterImageFill(picture.get(), 255);
    NamedImage* source = NamedImageFromRasterImage(picture.get());
    ASSERT_TRUE(object && source);
    // A 24-bit image of another size: scaled to grey and dithered to the full level's size.
    MappedImage* old = reinterpret_cast<MappedImage*>(1);
    ASSERT_TRUE(NamedImageReplaceMask(object, source->first->image, &old));
    EXPECT_EQ(old, nullptr);
    MappedImage* mask = object->first->mask;
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->image->type, RIMG_BITS1);
    EXPECT_EQ(mask->image->width, 20);
    EXPECT_EQ(mask->image->height, 10);
    EXPECT_EQ(mask->image->pixels[0], 0xFF); // white stays set

    // A mask that cannot be made leaves the object with the one it had.
    standin::FailAllocation(1);
    EXPECT_FALSE(NamedImageSetMask(object, source));
    standin::ResetFailures();
    EXPECT_EQ(object->first->mask, mask);
    // Removing it.
    ASSERT_TRUE(NamedImageSetMask(object, nullptr));
    EXPECT_EQ(object->first->mask, nullptr);
    NamedImageRelease(source);
    NamedImageRelease(object);
}

TEST_F(NamedImages, RunLengthPacking) {
    // All white, wide enough that the encoding is smaller than the rows.
    ImagePtr white(RasterImageCreate(RIMG_BITS1, 1000, 100, 0, 0));
    RasterImageFill(white.get(), 0xFF);
    ImagePtr packed(RasterImagePackRuns(white.get()));
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->storage, kStoragePacked);
    EXPECT_EQ(packed->packedBytes, 4096u);
    int32_t length;
    std::memcpy(&length, packed->pixels, 4);
    EXPECT_EQ(length, 8); // runs 0 clear and 1000 set
    EXPECT_EQ(packed->pixels[4], 0);
    EXPECT_EQ(packed->pixels[6] | packed->pixels[7] << 8, 1000);
    ImagePtr back(RasterImageUnpackRuns(packed.get()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->storage, kStoragePlain);
    for (int y = 0; y < 100; ++y) // 125 bytes of image in each row, padding after
        ASSERT_EQ(std::memcmp(back->pixels + y * back->stride, white->pixels + y * white->stride, 125), 0)
            << y;

    // A pattern that does not pay, and an image under 4096 bytes, stay plain over their pixels.
    ImagePtr stripes(RasterImageCreate(RIMG_BITS1, 64, 64, 0, 0));
    RasterImageFill(stripes.get(), 0x55);
    ImagePtr plain(RasterImagePackRuns(stripes.get()));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->storage, kStoragePlain);
    EXPECT_EQ(plain->pixels, stripes->pixels);
    ImagePtr mixed = MakeImage(RIMG_BITS1, 333, 77);
    ImagePtr mixedPacked(RasterImagePackRuns(mixed.get()));
    ImagePtr mixedBack(RasterImageUnpackRuns(mixedPacked.get()));
    for (int y = 0; y < 77; ++y)
        for (int x = 0; x < 333; ++x) {
            const int a = (mixed->pixels[y * mixed->stride + x / 8] >> (7 - x % 8)) & 1;
            const int b = (mixedBack->pixels[y * mixedBack->stride + x / 8] >> (7 - x % 8)) & 1;
            ASSERT_EQ(a, b) << x << "," << y;
        }
}

TEST_F(NamedImages, ImageList) {
    EXPECT_TRUE(ImageListCreate());
    ImageListDestroy();
}

} // namespace
