#include "kvximage.h"
#include "kvxtest.h"

#include "namedimg.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct ImageFree {
    void operator()(RasterImage* image) const { RasterImageFree(image); }
};
using ImagePtr = std::unique_ptr<RasterImage, ImageFree>;

ImagePtr Pattern(int type, int width, int height) {
    ImagePtr image(RasterImageCreate(type, width, height, 3780000, 3780000));
    if (image)
        for (uint32_t i = 0; i < image->pixelBytes; ++i)
            image->pixels[i] = static_cast<uint8_t>(i * 7 + 3);
    return image;
}

ImagePtr TwoColours() {
    RasterPalette* palette = RasterPaletteCreate(kPaletteCustomColors, 2);
    RasterPaletteSetEntry(palette, 0, 0, 0, 0);
    RasterPaletteSetEntry(palette, 1, 255, 128, 0);
    ImagePtr image(RasterImageCreateIndexed(palette, 20, 3, 1, 1, 0, 0));
    image->flags &= ~kImageForeignPalette;
    for (uint32_t i = 0; i < image->pixelBytes; ++i)
        image->pixels[i] = static_cast<uint8_t>(0xA5 ^ i);
    return image;
}

void ExpectSameImage(const RasterImage* a, const RasterImage* b) {
    for (auto field : {&RasterImage::type, &RasterImage::storage, &RasterImage::width, &RasterImage::height,
                       &RasterImage::planes, &RasterImage::bitsPerPixel, &RasterImage::stride,
                       &RasterImage::xResolution, &RasterImage::yResolution})
        EXPECT_EQ(a->*field, b->*field);
    EXPECT_EQ(a->pixelBytes, b->pixelBytes);
    EXPECT_EQ(a->packedBytes, b->packedBytes);
    uint32_t d = a->storage == kStoragePlain ? a->pixelBytes : a->packedBytes;
    EXPECT_EQ(0, std::memcmp(a->pixels, b->pixels, d));
    ASSERT_EQ(!a->palette, !b->palette);
    if (a->palette) {
        EXPECT_EQ(a->palette->kind, b->palette->kind);
        ASSERT_EQ(a->palette->count, b->palette->count);
        EXPECT_EQ(0, std::memcmp(a->palette->entries, b->palette->entries, 3 * a->palette->count));
    }
    ASSERT_EQ(!a->mask, !b->mask);
    if (a->mask) {
        EXPECT_EQ(a->mask->dataBytes, b->mask->dataBytes);
        EXPECT_EQ(0, std::memcmp(a->mask->data, b->mask->data, a->mask->dataBytes));
    }
    ASSERT_EQ(!a->region, !b->region);
    if (a->region) {
        EXPECT_EQ(a->region->dataBytes, b->region->dataBytes);
        EXPECT_EQ(0, std::memcmp(a->region->data, b->region->data, a->region->dataBytes));
    }
}

ImagePtr RoundTrip(const RasterImage* image, std::vector<uint8_t>* file) {
    EXPECT_EQ(KvxEncodeRasterImage(image, file), 0);
    RasterImage* back = nullptr;
    EXPECT_EQ(KvxDecodeRasterImage(file->data(), file->size(), &back), 0);
    return ImagePtr(back);
}

TEST(KvxImage, RiFileOfATwoEntryPaletteHasItsPixelsAtOffset88) {
    ImagePtr image = TwoColours();
    std::vector<uint8_t> file;
    ImagePtr back = RoundTrip(image.get(), &file);
    support::ByteReader r(file);
    EXPECT_EQ(r.U16(), kBitmapSignatureRi);
    EXPECT_EQ(r.U32(), 14u + 64 + 10 + image->pixelBytes);
    r.U32();
    EXPECT_EQ(r.U32(), 88u);
    EXPECT_EQ(file.size(), 14u + 64 + 10 + image->pixelBytes);
    ASSERT_TRUE(back);
    ExpectSameImage(image.get(), back.get());
}

TEST(KvxImage, RiFilesKeepMasksRegionsAndPackedRows) {
    ImagePtr rgb = Pattern(RIMG_RGB24, 5, 4);
    AlphaMask* mask = AlphaMaskCreate(5, 4);
    for (uint32_t i = 0; i < mask->dataBytes; ++i)
        mask->data[i] = static_cast<uint8_t>(i * 13);
    RasterImageSetMask(rgb.get(), mask);
    RasterImageSetRegion(rgb.get(), ClipRegionCreate(5, 4));
    std::vector<uint8_t> file;
    ImagePtr back = RoundTrip(rgb.get(), &file);
    ASSERT_TRUE(back);
    ExpectSameImage(rgb.get(), back.get());

    ImagePtr bits = Pattern(RIMG_BITS1, 2048, 16);
    std::memset(bits->pixels, 0, bits->pixelBytes);
    std::memset(bits->pixels, 0xFF, bits->pixelBytes / 2);
    ImagePtr packed(RasterImagePackRuns(bits.get()));
    ASSERT_TRUE(packed);
    ASSERT_EQ(packed->storage, kStoragePacked);
    back = RoundTrip(packed.get(), &file);
    ASSERT_TRUE(back);
    ExpectSameImage(packed.get(), back.get());
    EXPECT_EQ(file.size(), 14u + 64 + packed->packedBytes);
    ImagePtr plain(RasterImageUnpackRuns(back.get()));
    ASSERT_TRUE(plain);
    EXPECT_EQ(0, std::memcmp(plain->pixels, bits->pixels, bits->pixelBytes));
}

void Put32(std::vector<uint8_t>& file, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        file[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(KvxImage, DamagedRiFilesAreRefused) {
    ImagePtr image = TwoColours();
    AlphaMask* mask = AlphaMaskCreate(20, 3);
    RasterImageSetMask(image.get(), mask);
    std::vector<uint8_t> good;
    ASSERT_EQ(KvxEncodeRasterImage(image.get(), &good), 0);
    RasterImage* out = nullptr;
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(KvxDecodeRasterImage(good.data(), n, &out), kKvxReadError) << n;
    const size_t record = 14;
    const uint32_t maskAt = 64 + 10 + image->pixelBytes;
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"pixel bytes larger than the rows", record + 28, 1u << 30},
        {"stride of another width", record + 24, 64},
        {"pixel data past the file", record + 48, 1u << 31},
        {"owned block word", record + 52, 4},
        {"palette offset elsewhere", record + 44, 70},
        {"palette count past the file", record + 64, 0x7FFF0004},
        {"mask data size past the file", record + maskAt + 12, 0x7FFFFFFF},
        {"mask of another width", record + maskAt, 19},
        {"mask offset inside the record", record + 56, 8},
        {"storage code", record + 4, 3},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        Put32(bad, c.at, c.value);
        EXPECT_EQ(KvxDecodeRasterImage(bad.data(), bad.size(), &out), kKvxReadError) << c.what;
    }
}

TEST(KvxImage, BmFilesOfPackedDibsAndTheKindsStored) {
    std::vector<uint8_t> dib(40 + 1024 + 8, 0);
    Put32(dib, 0, 40);
    Put32(dib, 4, 2);
    Put32(dib, 8, 2);
    dib[12] = 1;
    dib[14] = 8;
    Put32(dib, 20, 8);
    std::vector<uint8_t> file;
    ASSERT_EQ(KvxEncodeDibFile(dib.data(), dib.size(), &file), 0);
    support::ByteReader r(file);
    EXPECT_EQ(r.U16(), kBitmapSignatureBm);
    EXPECT_EQ(r.U32(), file.size());
    r.U32();
    EXPECT_EQ(r.U32(), 54u + 1024);
    std::vector<uint8_t> back;
    ASSERT_EQ(KvxDecodeDibFile(file.data(), file.size(), &back), 0);
    EXPECT_EQ(back, dib);
    EXPECT_EQ(KvxEncodeDibFile(dib.data(), 40 + 100, &file), kKvxWriteError); // table past the DIB
    file[0] = 'X';
    EXPECT_EQ(KvxDecodeDibFile(file.data(), file.size(), &back), kKvxReadError);

    EXPECT_EQ(KvxOutputBitmapKind(true, 8), 8);
    EXPECT_EQ(KvxOutputBitmapKind(true, 32), 32);
    EXPECT_EQ(KvxOutputBitmapKind(false, 8), 32);
    EXPECT_EQ(KvxOutputBitmapKind(false, 16), 32);
    EXPECT_EQ(KvxOutputBitmapKind(false, 32), 0);
}

TEST(KvxImage, ImageListsReadBackInBothByteOrders) {
    KvxStoredImage named{};
    named.info = {16, 1, 200, 200};
    named.data.assign(200, 7);
    named.hasMask = true;
    named.maskInfo = {16, 255, 30, 12};
    named.mask.assign(30, 9);
    KvxStoredImage bitmap{};
    bitmap.info = {8, 0, 5, 5};
    bitmap.data = {'B', 'M', 1, 2, 3};
    for (int code : {2, 4}) {
        int32_t at1 = -1, at2 = -1;
        std::vector<uint8_t> file = WriteForm(code, [&](KvxOutputStream& out) {
            ASSERT_EQ(KvxWriteImageList(&out, named, &at1), 0);
            ASSERT_EQ(KvxWriteImageList(&out, bitmap, &at2), 0);
        });
        KvxInputStream in(file);
        KvxStoredImage back;
        ASSERT_EQ(KvxReadImageList(&in, at1, &back), 0);
        EXPECT_EQ(back.info, named.info);
        EXPECT_EQ(back.data, named.data);
        EXPECT_TRUE(back.hasMask);
        EXPECT_EQ(back.maskInfo, named.maskInfo);
        EXPECT_EQ(back.mask, named.mask);
        ASSERT_EQ(KvxReadImageList(&in, at2, &back), 0);
        EXPECT_EQ(back.data, bitmap.data);
        EXPECT_FALSE(back.hasMask);
        EXPECT_EQ(in.depth(), 0u);
        // The list is not where the offset says.
        EXPECT_EQ(KvxReadImageList(&in, at2 + 2, &back), kKvxReadError);
        EXPECT_EQ(in.depth(), 0u);
    }
    // A mask needs a tagged data chunk.
    KvxStoredImage untaggedMask = named;
    untaggedMask.info.storage = 0;
    WriteForm(2, [&](KvxOutputStream& out) {
        EXPECT_EQ(KvxWriteImageList(&out, untaggedMask, nullptr), kKvxWriteError);
    });
}

} // namespace
