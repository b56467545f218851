/*
 * Checks that bitmaps keep their pixels, palettes, masks and regions on the way into and out of a
 * KVX picture, and that damaged ones are refused with the expected code. Small images and DIBs are
 * built in memory, encoded as 'RI', 'BM' or 'PM' bytes, wrapped in a form by WriteForm or
 * StoredFile, then read back and compared with the source. The code 2 or 4 given to a form and to
 * KvxImageReader::SetByteOrder must agree, as it picks the byte order and whether stored kinds are
 * kept. Two tests lean on shared state: the temporary-file store lives between TempInit and
 * TempTerm, and the record of raises is emptied by UdxTakeRaises.
 */
#include "kvximage.h"
#include "kvxbuild.h"
#include "kvxtest.h"

#include "namedimg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Lets unique_ptr free images through the raster library's own function, so a failed ASSERT that
// leaves a test early still releases them.
struct ImageFree {
    void operator()(RasterImage* image) const { RasterImageFree(image); }
};
using ImagePtr = std::unique_ptr<RasterImage, ImageFree>;

// Fills the whole pixel block, row padding included, with i * 7 + 3 cut to a byte: 3, 10, 17 and
// so on. As 7 is odd, 256 bytes pass before the sequence repeats, so shifted or swapped rows show
// up in a comparison. The result is null when the image cannot be created.
ImagePtr Pattern(int type, int width, int height) {
    ImagePtr image(RasterImageCreate(type, width, height, 3780000, 3780000));
    if (image)
        for (uint32_t i = 0; i < image->pixelBytes; ++i)
            image->pixels[i] = static_cast<uint8_t>(i * 7 + 3);
    return image;
}

// Builds the 20 x 3 image that the 'RI' offsets in these tests are worked out from. Its two
// palette entries take 10 bytes in the file, so changing their number moves the pixel offset and
// the mask offset.
ImagePtr TwoColours() {
    RasterPalette* palette = RasterPaletteCreate(kPaletteCustomColors, 2);
    RasterPaletteSetEntry(palette, 0, 0, 0, 0);
    RasterPaletteSetEntry(palette, 1, 255, 128, 0);
    ImagePtr image(RasterImageCreateIndexed(palette, 20, 3, 1, 1, 0, 0));
    // Nothing here frees the palette, so the flag that marks it as foreign is cleared and the
    // returned image carries it as its own.
    image->flags &= ~kImageForeignPalette;
    for (uint32_t i = 0; i < image->pixelBytes; ++i)
        image->pixels[i] = static_cast<uint8_t>(0xA5 ^ i);
    return image;
}

// Compares two images down to their palette, mask and region blocks. The ASSERTs leave only this
// helper, not the calling test, and they stand before the lines that would otherwise read through
// a null pointer or past a shorter palette.
void ExpectSameImage(const RasterImage* a, const RasterImage* b) {
    // One loop can cover these fields because they share a type, which lets the braces deduce a
    // single pointer-to-member type. The two byte counts are compared on their own below.
    for (auto field : {&RasterImage::type, &RasterImage::storage, &RasterImage::width, &RasterImage::height,
                       &RasterImage::planes, &RasterImage::bitsPerPixel, &RasterImage::stride,
                       &RasterImage::xResolution, &RasterImage::yResolution})
        EXPECT_EQ(a->*field, b->*field);
    EXPECT_EQ(a->pixelBytes, b->pixelBytes);
    EXPECT_EQ(a->packedBytes, b->packedBytes);
    // A packed image holds packedBytes of run data in its pixel block, so pixelBytes is the right
    // length only for plain storage.
    uint32_t d = a->storage == kStoragePlain ? a->pixelBytes : a->packedBytes;
    EXPECT_EQ(0, std::memcmp(a->pixels, b->pixels, d));
    // Negating both pointers compares presence, not address: both images must have a palette or
    // both must lack one. The mask and the region are handled the same way.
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

// Encodes and decodes, leaving the encoded bytes in file so that the caller can check their layout
// too. It uses EXPECT because ASSERT cannot stand in a function that returns a value; callers
// therefore test the pointer before they use it.
ImagePtr RoundTrip(const RasterImage* image, std::vector<uint8_t>* file) {
    EXPECT_EQ(KvxEncodeRasterImage(image, file), 0);
    RasterImage* back = nullptr;
    EXPECT_EQ(KvxDecodeRasterImage(file->data(), file->size(), &back), 0);
    return ImagePtr(back);
}

// The offset is 14 bytes of file header, 64 of record and 10 of palette, the last being 4 bytes
// and two entries of 3: 14 + 64 + 10 = 88.
TEST(KvxImage, RiFileOfATwoEntryPaletteHasItsPixelsAtOffset88) {
    ImagePtr image = TwoColours();
    std::vector<uint8_t> file;
    ImagePtr back = RoundTrip(image.get(), &file);
    // The reads follow the file header in order: signature at 0, file size at 2, four bytes
    // skipped at 6, pixel offset at 10. Dropping the unused read would make the last check look at
    // the wrong word.
    support::ByteReader r(file);
    EXPECT_EQ(r.U16(), kBitmapSignatureRi);
    EXPECT_EQ(r.U32(), 14u + 64 + 10 + image->pixelBytes);
    r.U32();
    EXPECT_EQ(r.U32(), 88u);
    EXPECT_EQ(file.size(), 14u + 64 + 10 + image->pixelBytes);
    ASSERT_TRUE(back);
    ExpectSameImage(image.get(), back.get());
}

// Covers what the two-colour file lacks: first an image with a mask and a clip region, then one
// whose rows are stored as packed runs.
TEST(KvxImage, RiFilesKeepMasksRegionsAndPackedRows) {
    ImagePtr rgb = Pattern(RIMG_RGB24, 5, 4);
    AlphaMask* mask = AlphaMaskCreate(5, 4);
    for (uint32_t i = 0; i < mask->dataBytes; ++i)
        mask->data[i] = static_cast<uint8_t>(i * 13);
    // The mask and the region are handed to the image and not freed here.
    RasterImageSetMask(rgb.get(), mask);
    RasterImageSetRegion(rgb.get(), ClipRegionCreate(5, 4));
    std::vector<uint8_t> file;
    ImagePtr back = RoundTrip(rgb.get(), &file);
    ASSERT_TRUE(back);
    ExpectSameImage(rgb.get(), back.get());

    // A row of 2048 one-bit pixels is 256 bytes. The pattern is then overwritten by one half of
    // 0xFF and one half of zeros, long runs that make packing worthwhile; the storage check below
    // makes sure that it really happened.
    ImagePtr bits = Pattern(RIMG_BITS1, 2048, 16);
    std::memset(bits->pixels, 0, bits->pixelBytes);
    std::memset(bits->pixels, 0xFF, bits->pixelBytes / 2);
    ImagePtr packed(RasterImagePackRuns(bits.get()));
    ASSERT_TRUE(packed);
    ASSERT_EQ(packed->storage, kStoragePacked);
    back = RoundTrip(packed.get(), &file);
    ASSERT_TRUE(back);
    ExpectSameImage(packed.get(), back.get());
    // There is no palette here, so the 10 bytes of the two-colour file are absent, and the file
    // ends after the packed bytes instead of the full rows.
    EXPECT_EQ(file.size(), 14u + 64 + packed->packedBytes);
    // Unpacking the image that was read back, not the one that was written, shows that the runs in
    // the file still yield the original pixels.
    ImagePtr plain(RasterImageUnpackRuns(back.get()));
    ASSERT_TRUE(plain);
    EXPECT_EQ(0, std::memcmp(plain->pixels, bits->pixels, bits->pixelBytes));
}

// Stores the value low byte first whatever the machine's own order: 0x7FFF becomes FF 7F 00 00.
// The four bytes must already exist, as nothing is appended and the range is not checked.
void Put32(std::vector<uint8_t>& file, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        file[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A zeroed 2 x 2 packed DIB of that depth with room for its colour table and rows.
std::vector<uint8_t> Dib(int bits, size_t table, uint32_t imageBytes) {
    // Only the fields that matter are set after the 40-byte header size: width, height, planes,
    // bit count and image size. The rest stay zero, which in a DIB header means uncompressed rows
    // and a colour table of full length, so table must suit the depth, for example 256 * 4 = 1024
    // at 8 bits.
    std::vector<uint8_t> dib(40 + table + imageBytes, 0);
    Put32(dib, 0, 40);
    Put32(dib, 4, 2);
    Put32(dib, 8, 2);
    dib[12] = 1;
    dib[14] = static_cast<uint8_t>(bits);
    Put32(dib, 20, imageBytes);
    return dib;
}

// The 'RI' file of TwoColours with a mask; its record starts at kRiRecord, its mask block at
// kRiRecord + RiMaskAt().
constexpr size_t kRiRecord = 14;
std::vector<uint8_t> MaskedRiFile() {
    ImagePtr image = TwoColours();
    RasterImageSetMask(image.get(), AlphaMaskCreate(image->width, image->height));
    std::vector<uint8_t> file;
    EXPECT_EQ(KvxEncodeRasterImage(image.get(), &file), 0);
    return file;
}
// Counts from the start of the record, not of the file: 64 bytes of record, 10 of palette, then
// the pixels. Users add kRiRecord to get a file position. The sum holds only while MaskedRiFile is
// built from TwoColours.
uint32_t RiMaskAt() {
    return 64 + 10 + TwoColours()->pixelBytes;
}

// Starts from a file that is whole, so that a refusal can only come from the cut or the single
// changed word.
TEST(KvxImage, DamagedRiFilesAreRefused) {
    const std::vector<uint8_t> good = MaskedRiFile();
    ASSERT_FALSE(good.empty());
    RasterImage* out = nullptr;
    // Tries each shorter length, from nothing at all to one byte missing. The mask block ends the
    // file, so even the last cut takes something the reader needs.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(KvxDecodeRasterImage(good.data(), n, &out), kUdxReadError) << n;
    const size_t record = kRiRecord;
    const uint32_t maskAt = RiMaskAt();
    // Each case overwrites one 32-bit word at a file position. Some values are wildly large, to
    // catch sums that overflow or run past the file; others are only just wrong, such as a mask
    // width of 19 for an image 20 wide.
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
        // A fresh copy for each case keeps the damages apart; otherwise a later case could be
        // refused for an earlier one's change.
        std::vector<uint8_t> bad = good;
        Put32(bad, c.at, c.value);
        EXPECT_EQ(KvxDecodeRasterImage(bad.data(), bad.size(), &out), kUdxReadError) << c.what;
    }
    // A clip region whose first row claims more bytes than its block holds (its rows, three of
    // six bytes, end the file).
    ImagePtr clipped = TwoColours();
    RasterImageSetRegion(clipped.get(), ClipRegionCreate(clipped->width, clipped->height));
    std::vector<uint8_t> file;
    ImagePtr back = RoundTrip(clipped.get(), &file);
    ASSERT_TRUE(back && back->region);
    // With a height of 3 the write lands 18 bytes before the end, at the start of the first row.
    Put32(file, file.size() - 6 * static_cast<size_t>(clipped->height), 0x7FFF);
    EXPECT_EQ(KvxDecodeRasterImage(file.data(), file.size(), &out), kUdxReadError);
}

// An 8-bit DIB has 256 table entries of 4 bytes, so its pixels start at 14 + 40 + 1024 = 1078.
// Decoding must strip the 14-byte file header again and give back the very same DIB.
TEST(KvxImage, BmFilesOfPackedDibsAndTheKindsStored) {
    std::vector<uint8_t> dib = Dib(8, 1024, 8);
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
    EXPECT_EQ(KvxEncodeDibFile(dib.data(), 40 + 100, &file), kUdxWriteError); // table past the DIB
    file[0] = 'X';
    EXPECT_EQ(KvxDecodeDibFile(file.data(), file.size(), &back), kUdxReadError);

    // With true the kind asked about comes back as it is. With false, kinds 8 and 16 both turn
    // into 32, while 32 itself gives 0, which stands for no kind to store.
    EXPECT_EQ(KvxOutputBitmapKind(true, 8), 8);
    EXPECT_EQ(KvxOutputBitmapKind(true, 32), 32);
    EXPECT_EQ(KvxOutputBitmapKind(false, 8), 32);
    EXPECT_EQ(KvxOutputBitmapKind(false, 16), 32);
    EXPECT_EQ(KvxOutputBitmapKind(false, 32), 0);
}

// Writes a tagged list with a mask and a plain one without into the same form, then reads each by
// the offset its writer reported. Running with codes 2 and 4 shows that the fields survive either
// byte order.
TEST(KvxImage, ImageListsReadBackInBothByteOrders) {
    // Data and mask differ in length and fill, 200 bytes of 7 against 30 of 9, so a reader that
    // mixed up the two would be noticed.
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
        // The same KvxStoredImage is filled again, so this read also has to clear the mask flag
        // that the first list set.
        ASSERT_EQ(KvxReadImageList(&in, at2, &back), 0);
        EXPECT_EQ(back.data, bitmap.data);
        EXPECT_FALSE(back.hasMask);
        // Depth 0 means the reader has climbed out of the chunks it entered, which the next read
        // by offset relies on.
        EXPECT_EQ(in.depth(), 0u);
        // The list is not where the offset says.
        EXPECT_EQ(KvxReadImageList(&in, at2 + 2, &back), kUdxReadError);
        // A refused read must unwind in the same way, or the stream would be left standing inside
        // a chunk.
        EXPECT_EQ(in.depth(), 0u);
    }
    // A mask needs a tagged data chunk.
    KvxStoredImage untaggedMask = named;
    // Storage 0 makes the data chunk untagged while hasMask stays set, the combination that the
    // writer has to reject.
    untaggedMask.info.storage = 0;
    WriteForm(2, [&](KvxOutputStream& out) {
        EXPECT_EQ(KvxWriteImageList(&out, untaggedMask, nullptr), kUdxWriteError);
    });
}

// A 2 x 2 24-bit packed DIB.
std::vector<uint8_t> SmallDib() {
    // Two 24-bit pixels take 6 bytes and are padded to 8, so two rows need 16 bytes and the whole
    // DIB is 56.
    std::vector<uint8_t> dib = Dib(24, 0, 16);
    // Bytes 6 and 7 of each row are padding and stay zero, so that a converter which writes zero
    // padding still matches the source byte for byte. The largest pixel value is 10 * 13 + 5 =
    // 135, which fits a byte.
    for (int i = 0; i < 16; ++i)
        dib[40 + i] = static_cast<uint8_t>(i % 8 == 6 || i % 8 == 7 ? 0 : 10 * i + 5);
    return dib;
}

// A form holding one "data" chunk of the bytes; the stream stands at them.
struct StoredFile {
    // The order of these members matters: they are initialised as declared, and the stream is
    // built from the finished form.
    std::vector<uint8_t> form;
    KvxInputStream in;
    StoredFile(int code, const std::vector<uint8_t>& bytes)
        : form(WriteForm(code,
                         [&](KvxOutputStream& out) {
                             ASSERT_EQ(out.CreateChunk(kKvxChunkImageData), 0);
                             ASSERT_EQ(out.Write(bytes.data(), bytes.size()), 0);
                             ASSERT_EQ(out.Ascend(), 0);
                         })),
          in(form) {
        // Skips 12 bytes of form header and 8 of chunk header, because KvxImageReader reads from
        // where the stream stands.
        in.Seek(20);
    }
};

// Rewinds first, since a write leaves the position at the end. The count must not be negative, and
// bytes that a short read does not deliver stay zero.
std::vector<uint8_t> MemoryFileBytes(HMMIO h, int32_t n) {
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    mmioSeek(h, 0, SEEK_SET);
    mmioRead(h, reinterpret_cast<HPSTR>(bytes.data()), n);
    return bytes;
}

// With no buffer given, mmio allocates the memory itself and grows it by the amount in adwInfo[0].
// The caller closes the handle, which also frees that memory, so the contents must be read out
// before.
HMMIO MemoryFile() {
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.adwInfo[0] = 8192;
    return mmioOpenA(nullptr, &info, MMIO_CREATE | MMIO_READWRITE);
}

// Covers both answers of the reader: an image when the stored kind may be kept, and success with
// an empty result when it may not.
TEST(KvxImage, StoredBitmapsReadBackByTheKindAskedFor) {
    ImagePtr grey = Pattern(RIMG_GREY8, 6, 3);
    std::vector<uint8_t> ri;
    ASSERT_EQ(KvxEncodeRasterImage(grey.get(), &ri), 0);
    StoredFile stored(2, ri);
    KvxImageReader reader(&stored.in);
    ASSERT_EQ(reader.SetByteOrder(2), 0);
    KvxImageResult result;
    ASSERT_EQ(reader.ReadImage(static_cast<int32_t>(ri.size()), 16, 16, &result), 0);
    ASSERT_NE(result.image, nullptr);
    ExpectSameImage(grey.get(), result.image);
    // The result holds a plain pointer that the caller owns, so it is freed before the structure
    // is used for the next read.
    RasterImageFree(result.image);

    // A 'BM' from a file that does not keep kinds gives nothing; kind 64 is not a kind.
    std::vector<uint8_t> bm;
    ASSERT_EQ(KvxEncodeDibFile(SmallDib().data(), SmallDib().size(), &bm), 0);
    StoredFile big(4, bm);
    KvxImageReader bigReader(&big.in);
    ASSERT_EQ(bigReader.SetByteOrder(4), 0);
    EXPECT_FALSE(bigReader.keepKinds());
    // The return value alone does not say that a bitmap was delivered: here it is 0 and the handle
    // is 0 as well, so callers have to look at both.
    ASSERT_EQ(bigReader.ReadImage(static_cast<int32_t>(bm.size()), 8, 8, &result), 0);
    EXPECT_EQ(result.dib, 0u);
    EXPECT_EQ(bigReader.ReadImage(static_cast<int32_t>(bm.size()), 8, 64, &result), 259);
}

// Follows one bitmap through both directions: copied out of a code 4 picture it becomes a 'PM',
// and that 'PM' read as kind 32 must yield the DIB it began as.
TEST(KvxImage, BitmapsOfBigEndianPicturesTravelAsPixelMapsAndBack) {
    std::vector<uint8_t> dib = SmallDib(), bm;
    ASSERT_EQ(KvxEncodeDibFile(dib.data(), dib.size(), &bm), 0);
    // Copying out of a big-endian picture turns 'BM' into 'PM'.
    StoredFile asBm(4, bm);
    KvxImageReader reader(&asBm.in);
    reader.SetByteOrder(4);
    HMMIO target = MemoryFile();
    int32_t written = 0;
    // The converted file need not be as long as its source, so the count reported in written, not
    // bm.size(), decides how much is read back.
    ASSERT_EQ(reader.CopyImage(target, static_cast<int32_t>(bm.size()), &written), 0);
    std::vector<uint8_t> pm = MemoryFileBytes(target, written);
    mmioClose(target, 0);
    ASSERT_GE(pm.size(), 2u);
    EXPECT_EQ(pm[0], 'P');

    // The 'PM' read back as kind 32 is the bitmap again.
    StoredFile asPm(4, pm);
    KvxImageReader pmReader(&asPm.in);
    pmReader.SetByteOrder(4);
    KvxImageResult result;
    ASSERT_EQ(pmReader.ReadImage(static_cast<int32_t>(pm.size()), 8, 32, &result), 0);
    ASSERT_NE(result.dib, 0u);
    const uint8_t* back = static_cast<const uint8_t*>(MemLock(result.dib, 0));
    // The size is checked before the contents: 40 bytes of header and 16 of rows make 56, which
    // covers the ranges compared below.
    ASSERT_EQ(result.bytes, static_cast<int32_t>(dib.size()));
    EXPECT_EQ(0, std::memcmp(back + 4, dib.data() + 4, 8)); // width and height
    // At 24 bits there is no colour table, so the rows follow the 40-byte header directly.
    EXPECT_EQ(0, std::memcmp(back + 40, dib.data() + 40, 16));
    MemUnlock(result.dib);
    MemFree(result.dib);

    // A native picture copies a stored 'PM' byte for byte.
    StoredFile native(2, pm);
    KvxImageReader nativeReader(&native.in);
    nativeReader.SetByteOrder(2);
    target = MemoryFile();
    ASSERT_EQ(nativeReader.CopyImage(target, static_cast<int32_t>(pm.size()), &written), 0);
    EXPECT_EQ(MemoryFileBytes(target, written), pm);
    mmioClose(target, 0);
    // Neither letter pair of a known bitmap signature, so the copy has to fail instead of passing
    // the bytes through.
    std::vector<uint8_t> other = {'X', 'Y', 0, 0};
    StoredFile unknown(2, other);
    KvxImageReader unknownReader(&unknown.in);
    target = MemoryFile();
    EXPECT_EQ(unknownReader.CopyImage(target, 4, &written), 259);
    mmioClose(target, 0);
}

// A new item of the temporary-file store holding the bytes.
TempStreamId StoreItem(const std::vector<uint8_t>& bytes) {
    // Closing the handle leaves the item in the store, where the writers find it by its id until
    // TempStreamRelease. The store must have been set up by TempInit. An id of 0 is returned when
    // the item cannot be created.
    TempStreamId id = 0;
    HMMIO h = TempStreamCreate(&id, 0);
    EXPECT_NE(h, nullptr);
    if (!h) return 0;
    mmioWrite(h, reinterpret_cast<const char*>(bytes.data()), static_cast<LONG>(bytes.size()));
    TempMmioClose(h);
    return id;
}

// The same stored 'BM' is written twice, once kept and once converted, so the first write must
// leave the item readable for the second.
TEST(KvxImage, StoredItemsAndStreamsGoIntoImageListsAsTheyAreOrConverted) {
    ASSERT_EQ(TempInit(), 1);
    std::vector<uint8_t> dib = SmallDib(), bm;
    ASSERT_EQ(KvxEncodeDibFile(dib.data(), dib.size(), &bm), 0);
    std::vector<uint8_t> dirty = bm;
    dirty[8] = 0x55; // a reserved word
    const TempStreamId item = StoreItem(dirty);
    // The size field reads FF FF 00 00, that is 65535, while the item is only 16 bytes long.
    std::vector<uint8_t> junk = {'B', 'M', 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2};
    const TempStreamId damaged = StoreItem(junk);
    const std::vector<uint8_t> raw = {1, 2, 3, 4, 5};
    const TempStreamId stream = StoreItem(raw);
    int32_t kept = -1, converted = -1, plain = -1;
    std::vector<uint8_t> file = WriteForm(2, [&](KvxOutputStream& out) {
        EXPECT_EQ(KvxWriteStoredBitmapList(&out, item, kBitmapFileBm, true, &kept), 0);
        EXPECT_EQ(KvxWriteStoredBitmapList(&out, item, kBitmapFileBm, false, &converted), 0);
        EXPECT_EQ(KvxWriteStreamList(&out, stream, &plain), 0);
        // Stays at -1 through the three refused writes, showing that a failing writer reports no
        // list offset.
        int32_t none = -1;
        // A size past the item, an item that is not there, a kind converting cannot store.
        EXPECT_EQ(KvxWriteStoredBitmapList(&out, damaged, kBitmapFileBm, true, &none), kUdxWriteError);
        EXPECT_EQ(KvxWriteStoredBitmapList(&out, 999, kBitmapFileBm, true, &none), kUdxWriteError);
        EXPECT_EQ(KvxWriteStoredBitmapList(&out, item, kBitmapFilePm, false, &none), kUdxWriteError);
        EXPECT_EQ(none, -1);
    });
    KvxInputStream in(file);
    KvxStoredImage image;
    ASSERT_EQ(KvxReadImageList(&in, kept, &image), 0);
    EXPECT_EQ(image.info, (KvxImageInfoLayout{kBitmapFileBm, 0, static_cast<int32_t>(bm.size()),
                                              static_cast<int32_t>(bm.size())}));
    EXPECT_EQ(image.data, bm); // the reserved word cleared
    ASSERT_EQ(KvxReadImageList(&in, converted, &image), 0);
    EXPECT_EQ(image.info.kind, kBitmapFilePm);
    // The size in the info must describe the converted bytes; the 'BM' size of 70 would be left
    // over from the source.
    EXPECT_EQ(image.info.size, static_cast<int32_t>(image.data.size())); // the converted size
    ASSERT_GE(image.data.size(), 2u);
    EXPECT_EQ(image.data[0], 'P');
    ASSERT_EQ(KvxReadImageList(&in, plain, &image), 0);
    EXPECT_EQ(image.info, (KvxImageInfoLayout{0, 0, 5, 5}));
    EXPECT_EQ(image.data, raw);
    // The items are released while the store still exists, that is before TempTerm.
    for (TempStreamId id : {item, damaged, stream})
        TempStreamRelease(id);
    TempTerm();
}

// The three objects are written back to back without chunk headers, so each is found by adding the
// earlier counts to the 12 bytes of form header. The middle one shows that a raster image is
// stored as 'RI' even when kinds are not to be kept.
TEST(KvxImage, BitmapWriterKeepsOrConvertsKinds) {
    std::vector<uint8_t> dib = SmallDib(), bm;
    ASSERT_EQ(KvxEncodeDibFile(dib.data(), dib.size(), &bm), 0);
    ImagePtr grey = Pattern(RIMG_GREY8, 3, 3);
    std::vector<uint8_t> ri;
    ASSERT_EQ(KvxEncodeRasterImage(grey.get(), &ri), 0);
    int32_t n1 = 0, n2 = 0, n3 = 0;
    std::vector<uint8_t> file = WriteForm(2, [&](KvxOutputStream& out) {
        // The object is passed as an untyped pointer: a packed DIB comes with its byte count, a
        // RasterImage with 0. Bytes that are neither, like junk below, give 259.
        EXPECT_EQ(KvxWriteBitmapObject(&out, dib.data(), static_cast<uint32_t>(dib.size()), true, &n1), 0);
        EXPECT_EQ(KvxWriteBitmapObject(&out, grey.get(), 0, false, &n2), 0);
        EXPECT_EQ(KvxWriteBitmapObject(&out, dib.data(), static_cast<uint32_t>(dib.size()), false, &n3), 0);
        const uint8_t junk[4] = {9, 9, 9, 9};
        int32_t none;
        EXPECT_EQ(KvxWriteBitmapObject(&out, junk, 4, true, &none), 259);
    });
    ASSERT_EQ(static_cast<size_t>(n1), bm.size());
    EXPECT_TRUE(std::equal(bm.begin(), bm.end(), file.begin() + 12));
    ASSERT_EQ(static_cast<size_t>(n2), ri.size());
    EXPECT_TRUE(std::equal(ri.begin(), ri.end(), file.begin() + 12 + n1));
    EXPECT_EQ(file[12 + n1 + n2], 'P'); // converted to 'PM'

    // Files from an mmio handle: reserved words cleared when copied, 'PM' made into 'RI'.
    std::vector<uint8_t> dirty = bm;
    // Touches both reserved words of the header, the one at 6 and the high byte of the one at 8,
    // so clearing just one of them would not pass.
    dirty[6] = dirty[9] = 0x55;
    HMMIO source = MemoryFile();
    mmioWrite(source, reinterpret_cast<const char*>(dirty.data()), static_cast<LONG>(dirty.size()));
    // Copied out now because file is replaced by the next WriteForm.
    std::vector<uint8_t> pm(file.begin() + 12 + n1 + n2, file.begin() + 12 + n1 + n2 + n3);
    mmioWrite(source, reinterpret_cast<const char*>(pm.data()), static_cast<LONG>(pm.size()));
    // Both files are read from one handle in sequence. The first call must consume exactly its 70
    // bytes for the second to start at the 'PM'.
    mmioSeek(source, 0, SEEK_SET);
    int32_t m1 = 0, m2 = 0;
    file = WriteForm(2, [&](KvxOutputStream& out) {
        EXPECT_EQ(KvxWriteBitmapFile(&out, source, static_cast<int32_t>(dirty.size()), true, &m1), 0);
        EXPECT_EQ(KvxWriteBitmapFile(&out, source, static_cast<int32_t>(pm.size()), false, &m2), 0);
    });
    mmioClose(source, 0);
    EXPECT_TRUE(std::equal(bm.begin(), bm.end(), file.begin() + 12));
    EXPECT_EQ(file[12 + m1], 'R');
    RasterImage* back = nullptr;
    ASSERT_EQ(KvxDecodeRasterImage(file.data() + 12 + m1, static_cast<size_t>(m2), &back), 0);
    EXPECT_EQ(back->width, 2);
    RasterImageFree(back);
}

} // namespace

// ---- 'BM' files as named images

namespace {

struct NamedFree {
    void operator()(NamedImage* image) const { NamedImageRelease(image); }
};
using NamedPtr = std::unique_ptr<NamedImage, NamedFree>;

using Colours = std::vector<std::array<uint8_t, 3>>;
// The order of the two colours decides how a 1-bit file loads: black first keeps the bits, as a
// set bit of the level means white, and white first needs them inverted.
const Colours kBlackWhite = {{0, 0, 0}, {255, 255, 255}};
const Colours kWhiteBlack = {{255, 255, 255}, {0, 0, 0}};

// Two rows of four pixels at a bit count, each padded to 4 bytes.
std::vector<uint8_t> Rows(std::vector<uint8_t> first, std::vector<uint8_t> second) {
    // Rounds the length up to a multiple of 4: one byte becomes 4, while 12 stays 12. The rows are
    // passed by value, so the caller's vectors keep their length and can serve as expected data
    // too.
    auto pad = [](std::vector<uint8_t>& row) { row.resize((row.size() + 3) / 4 * 4); };
    pad(first);
    pad(second);
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

// One table drives each supported bit count through the loader. The first row of the file is
// expected as row 0 of the level, so no flip takes place here.
TEST(KvxImage, BmFilesLoadAsNamedImagesOfTheirBitCount) {
    Colours sixteen(16);
    for (int i = 0; i < 16; ++i)
        sixteen[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i), static_cast<uint8_t>(3 * i)};
    std::vector<uint8_t> rgb(12), cmyk(16);
    for (int i = 0; i < 12; ++i)
        rgb[i] = static_cast<uint8_t>(10 + i);
    for (int i = 0; i < 16; ++i)
        cmyk[i] = static_cast<uint8_t>(100 + i);
    // The rows are given as file bytes and the expectations as level bytes. For an indexed level
    // each pixel becomes a byte: the 1-bit row 0xA0, binary 1010, turns into 1, 0, 1, 0, and the
    // 4-bit bytes 0x12 0x34 into 1, 2, 3, 4. A used count of 0 stands for the full table of that
    // depth.
    struct Case {
        const char* name;
        int bits;
        Colours colours;
        std::vector<uint8_t> rows;
        uint32_t used;
        int type;
        // The level's first bytes of rows 0 and 1 (the high nibble only for 1-bit levels).
        std::vector<uint8_t> first, second;
        int paletteCount;
    } cases[] = {
        {"white then black is inverted",
         1,
         kWhiteBlack,
         Rows({0xA0}, {0x50}),
         0,
         RIMG_BITS1,
         {0x50},
         {0xA0},
         2},
        {"black then white as it is", 1, kBlackWhite, Rows({0xA0}, {0x50}), 0, RIMG_BITS1, {0xA0}, {0x50}, 2},
        {"another colour makes it indexed",
         1,
         {{0, 0, 0}, {0, 0, 200}},
         Rows({0xA0}, {0x50}),
         0,
         RIMG_INDEXED,
         {1, 0, 1, 0},
         {0, 1, 0, 1},
         2},
        {"4 bits unpacked",
         4,
         sixteen,
         Rows({0x12, 0x34}, {0xF0, 0x0F}),
         0,
         RIMG_INDEXED,
         {1, 2, 3, 4},
         {15, 0, 0, 15},
         16},
        {"8 bits of the used colours",
         8,
         {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
         Rows({2, 1, 0, 2}, {0, 0, 1, 1}),
         3,
         RIMG_INDEXED,
         {2, 1, 0, 2},
         {0, 0, 1, 1},
         3},
        {"24 bits", 24, {}, Rows(rgb, rgb), 0, RIMG_RGB24, rgb, rgb, 0},
        {"32 bits", 32, {}, Rows(cmyk, cmyk), 0, RIMG_CMYK32, cmyk, cmyk, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = TestBmFile(c.bits, 4, 2, c.colours, c.rows, c.used);
        NamedImage* loaded = nullptr;
        ASSERT_EQ(KvxLoadBmpImage(file.data(), file.size(), &loaded), 0);
        // Takes ownership at once, so that the ASSERTs below can leave the test without leaking.
        // The loaded pointer is only borrowed from here on.
        NamedPtr image(loaded);
        MappedImage* level = NamedImageGetFull(loaded);
        ASSERT_NE(level, nullptr);
        const RasterImage* pixels = level->image;
        EXPECT_EQ(pixels->type, c.type);
        EXPECT_EQ(pixels->width, 4);
        EXPECT_EQ(pixels->height, 2);
        EXPECT_EQ(pixels->xResolution, 2835000);
        std::vector<uint8_t> first(pixels->pixels, pixels->pixels + c.first.size());
        std::vector<uint8_t> second(pixels->pixels + pixels->stride,
                                    pixels->pixels + pixels->stride + c.second.size());
        // Four pixels fill just the high nibble, and the rest is padding whose value does not
        // matter. Inverting 0xA0 gives 0x5F, which the mask reduces to the expected 0x50.
        if (c.type == RIMG_BITS1) {
            first[0] &= 0xF0;
            second[0] &= 0xF0;
        }
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        if (c.type != RIMG_INDEXED) continue;
        ASSERT_NE(pixels->palette, nullptr);
        ASSERT_EQ(pixels->palette->count, c.paletteCount);
        // Looks at the last entry because it is the first to go wrong when the table is read with
        // a bad start, length or entry size. With 16 colours it lies at byte 45 and must be 15,
        // 30, 45.
        const int last = c.paletteCount - 1;
        EXPECT_EQ(std::vector<uint8_t>(pixels->palette->entries + 3 * last,
                                       pixels->palette->entries + 3 * last + 3),
                  std::vector<uint8_t>(c.colours[last].begin(), c.colours[last].end()));
    }
}

// The intact file is 70 bytes: 54 of headers, 8 for two colours and 8 of rows. Cutting it at 58
// therefore leaves one colour, and cutting at 40 ends inside the headers. Byte 25 is the top byte
// of the height, so 0xFF makes it negative and 0x7F makes it enormous.
TEST(KvxImage, DamagedBmFilesAreRefused) {
    const std::vector<uint8_t> good = TestBmFile(1, 4, 2, kBlackWhite, Rows({0xA0}, {0x50}));
    auto changed = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> file = good;
        file[at] = value;
        return file;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"no 'BM'", changed(0, 'X')},
        {"compressed", changed(30, 1)},
        {"rows cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"colours past the file", std::vector<uint8_t>(good.begin(), good.begin() + 58)},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
        {"no width", changed(18, 0)},
        {"height below zero", changed(25, 0xFF)},
        {"a huge height", changed(25, 0x7F)},
        {"more than 256 colours", TestBmFile(8, 4, 2, Colours(300), Rows({0}, {0}), 300)},
        {"2-bit rows cannot be unpacked", TestBmFile(2, 4, 2, Colours(4), Rows({0}, {0}))},
    };
    for (const Case& c : cases) {
        // Starts as a non-null value that is not a real address, so the check below proves that a
        // refusing loader sets the result to null instead of leaving it alone.
        NamedImage* image = reinterpret_cast<NamedImage*>(1);
        EXPECT_EQ(KvxLoadBmpImage(c.file.data(), c.file.size(), &image), kUdxReadError) << c.name;
        EXPECT_EQ(image, nullptr) << c.name;
    }
}

// Every bitmap reader refuses damage through the raise point: the first raise stands in the
// check that refused (two damages of one reader, two checks), the last carries the code the
// reader answers.
TEST(KvxImage, RefusalsNameTheCheckThatRefused) {
    // Takes the file by value and returns the changed copy, which leaves the intact files usable
    // for the final check.
    auto put32 = [](std::vector<uint8_t> file, size_t at, uint32_t value) {
        Put32(file, at, value);
        return file;
    };
    const std::vector<uint8_t> ri = MaskedRiFile();
    const std::vector<uint8_t> badPalette = put32(ri, kRiRecord + 44, 70);
    const std::vector<uint8_t> badMask = put32(ri, kRiRecord + RiMaskAt(), 19);
    std::vector<uint8_t> bm;
    ASSERT_EQ(KvxEncodeDibFile(SmallDib().data(), SmallDib().size(), &bm), 0);
    const std::vector<uint8_t> named = TestBmFile(1, 4, 2, kBlackWhite, Rows({0xA0}, {0x50}));
    // A tagged image list whose data item claims more bytes than its chunk holds.
    KvxStoredImage stored{};
    stored.info = {16, 1, 8, 8};
    stored.data.assign(8, 7);
    int32_t listAt = -1;
    std::vector<uint8_t> list =
        WriteForm(2, [&](KvxOutputStream& out) { ASSERT_EQ(KvxWriteImageList(&out, stored, &listAt), 0); });
    // The literal's closing zero is left out of the search, since the chunk name in the file is
    // followed directly by its size.
    const auto data = std::search(list.begin(), list.end(), std::begin("data"), std::end("data") - 1);
    ASSERT_NE(data, list.end());
    // Steps over the 8 bytes of chunk name and size and one more byte to the length of the item.
    // The chunk's own size stays right, so the item check is what has to refuse.
    list = put32(list, static_cast<size_t>(data - list.begin()) + 8 + 1, 0x7FFFFF00);

    auto riImage = [](const std::vector<uint8_t>& file) {
        RasterImage* image = nullptr;
        int rc = KvxDecodeRasterImage(file.data(), file.size(), &image);
        RasterImageFree(image);
        return rc;
    };
    auto namedImage = [](const std::vector<uint8_t>& file) {
        NamedImage* image = nullptr;
        int rc = KvxLoadBmpImage(file.data(), file.size(), &image);
        NamedPtr owned(image);
        return rc;
    };
    // Hands the bytes over directly, so the reader needs no stream and is built on null. Both
    // possible results are released here, as the cases look only at the code.
    auto stored16 = [](const std::vector<uint8_t>& file, int storedKind, int askedKind) {
        KvxImageReader reader(nullptr);
        KvxImageResult result{};
        int rc = reader.ReadImageFrom(support::ByteReader(file), storedKind, askedKind, &result);
        RasterImageFree(result.image);
        if (result.dib) MemFree(result.dib);
        return rc;
    };
    // The code is what the outermost reader answers, while the check names where the damage was
    // first noticed. They can come from different functions: a damaged 'RI' read as a stored
    // bitmap is caught in KvxDecodeRasterImage but answered with kUdxBadConversion.
    struct Case {
        const char* what;
        std::function<int()> read;
        int code;
        const char* check; // the function whose check refused
    } cases[] = {
        {"'BM' file without its signature",
         [&] {
             std::vector<uint8_t> dib;
             std::vector<uint8_t> bad = bm;
             bad[0] = 'X';
             return KvxDecodeDibFile(bad.data(), bad.size(), &dib);
         },
         kUdxReadError, "KvxDecodeDibFile"},
        {"'RI' palette offset elsewhere", [&] { return riImage(badPalette); }, kUdxReadError,
         "KvxDecodeRasterImage"},
        {"'RI' mask of another width", [&] { return riImage(badMask); }, kUdxReadError,
         "KvxDecodeRasterImage"},
        {"'BM' image compressed", [&] { return namedImage(put32(named, 30, 1)); }, kUdxReadError,
         "KvxLoadBmpImage"},
        {"'BM' image of 300 colours",
         [&] { return namedImage(TestBmFile(8, 4, 2, Colours(300), Rows({0}, {0}), 300)); }, kUdxReadError,
         "KvxLoadBmpImage"},
        {"image list item past its chunk",
         [&] {
             KvxInputStream in(list);
             KvxStoredImage back;
             return KvxReadImageList(&in, listAt, &back);
         },
         kUdxReadError, "ReadItem"},
        {"stored 'PM' that is a 'BM'", [&] { return stored16(bm, kBitmapFileBm, kBitmapFilePm); },
         kUdxBadConversion, "ReadImageFrom"},
        {"stored 'RI' damaged", [&] { return stored16(badMask, kBitmapFileRi, kBitmapFileRi); },
         kUdxBadConversion, "KvxDecodeRasterImage"},
    };
    // Throws away whatever was recorded so far, so that the first raise taken in the loop belongs
    // to its own case.
    UdxTakeRaises();
    // Collects, for each function, the source lines that refused. Two damages caught by one
    // general check would share a line and be counted once.
    std::map<std::string, std::set<uint_least32_t>> lines;
    size_t checks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.read(), c.code);
        std::vector<support::Raise> raises = UdxTakeRaises();
        ASSERT_FALSE(raises.empty());
        // The compiler may put the full signature into function_name, so the expected name is
        // searched for within it.
        EXPECT_NE(std::string(raises.front().where.function_name()).find(c.check), std::string::npos)
            << raises.front().Text();
        EXPECT_EQ(raises.back().code, c.code);
        for (const support::Raise& r : raises)
            EXPECT_NE(r.Text().find("picture/kvximage.cpp:"), std::string::npos) << r.Text();
        // Adds 1 only when the line is new for that function. The eight cases must give 7, as the
        // last one meets the mask check already counted for the third.
        checks += lines[c.check].insert(raises.front().where.line()).second;
    }
    // The damaged mask is refused again through the stored-bitmap reader, by the same check.
    EXPECT_EQ(checks, std::size(cases) - 1);
    // A file that reads raises nothing.
    EXPECT_EQ(riImage(ri), kUdxOk);
    EXPECT_TRUE(UdxTakeRaises().empty());
}
