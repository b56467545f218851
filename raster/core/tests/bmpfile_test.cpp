/*
 * Tests the conversion of bitmap files between three layouts, told apart by their signatures, and
 * the calls that write, identify, measure and store them. Input bytes are built in memory, put
 * into a fresh stream, converted into a second one and read back whole, so that results can be
 * compared byte by byte at known offsets. The fixture owns the streams it opens and closes them
 * when a test ends. Pseudo-random data comes from fixed seeds, so a failure can be repeated. One
 * test checks the results against Python's imaging library, and the last one sets up the temporary
 * store before it uses it.
 */
#include "bmpfile.h"
#include "raster_test.h"
#include "suite_test.h"

#include "tempfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps the handles of all streams a test opens, so that a test can drop a handle, or reuse its
// variable for the next stream, without closing it.
class BitmapFiles : public RasterTest {
  protected:
    // The streams close before the base class tears down what it set up for them.
    void TearDown() override {
        for (HMMIO h : open_)
            mmioClose(h, 0);
        RasterTest::TearDown();
    }

    // A new file of the data root holding `bytes`, positioned at its start.
    HMMIO Stream(const Bytes& bytes = {}) {
        // The number of streams opened so far makes the name unique within a test; MMIO_CREATE
        // empties a file left under the same name.
        const std::string name = "C:\\bmp" + std::to_string(open_.size()) + ".bin";
        HMMIO h = mmioOpenA(const_cast<char*>(name.c_str()), nullptr, MMIO_CREATE | MMIO_READWRITE);
        EXPECT_NE(h, nullptr);
        if (!bytes.empty()) {
            EXPECT_EQ(
                mmioWrite(h, reinterpret_cast<const char*>(bytes.data()), static_cast<LONG>(bytes.size())),
                static_cast<LONG>(bytes.size()));
        }
        // Writing left the position at the end, while the readers under test start from the
        // current position.
        mmioSeek(h, 0, SEEK_SET);
        open_.push_back(h);
        return h;
    }

    // Reads the whole stream whatever its position, then puts the position back, so a check does
    // not disturb the stream.
    static Bytes Contents(HMMIO h) {
        const LONG at = mmioSeek(h, 0, SEEK_CUR);
        const LONG size = mmioSeek(h, 0, SEEK_END);
        Bytes out(static_cast<size_t>(size));
        mmioSeek(h, 0, SEEK_SET);
        if (size > 0) mmioRead(h, reinterpret_cast<HPSTR>(out.data()), size);
        mmioSeek(h, at, SEEK_SET);
        return out;
    }

    // Converts `bytes` of one kind into another; the result's bytes, or the code in `code`.
    Bytes Convert(const Bytes& bytes, uint16_t from, uint16_t to, unsigned flags, int* code) {
        // The source carries its byte count, whereas the target starts at 0 and is expected to
        // hold the written count after a successful conversion.
        BitmapStream source{from, Stream(bytes), static_cast<LONG>(bytes.size())};
        BitmapStream target{to, Stream(), 0};
        *code = BitmapFileConvert(&source, &target, flags);
        Bytes out = Contents(target.handle);
        // The count is checked only on success; after a failure the bytes are still returned, so a
        // test can assert that nothing was written.
        if (*code == 0) {
            EXPECT_EQ(target.count, static_cast<LONG>(out.size()));
        }
        return out;
    }

    // Owns the handles until TearDown; its size also numbers the next file.
    std::vector<HMMIO> open_;
};

// The top byte is widened to unsigned before its shift, since a byte of 128 or more moved up by 24
// would not fit a signed int. The caller must make sure that four bytes exist at the offset.
uint32_t Le32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint32_t Be32(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}
uint16_t Be16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

// Appends the low byte first, the order in which Windows bitmaps store their fields.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// A bottom-up Windows bitmap file with a full colour table and pseudo-random pixels.
Bytes MakeBm(int width, int height, int bits, uint32_t seed) {
    // A full table has 2, 16 or 256 entries; 24-bit pixels carry their own colours and need none.
    const int entries = bits <= 8 ? 1 << bits : 0;
    // Rows are rounded up to whole 32-bit words: 5 pixels of 4 bits are 20 bits, and (20 + 31) /
    // 32 * 4 gives 4 bytes.
    const uint32_t rowBytes = static_cast<uint32_t>((width * bits + 31) / 32 * 4);
    // The pixels follow a 14-byte file header, a 40-byte info header and four bytes for each
    // colour, so an 8-bit file has them at 1078.
    const uint32_t offset = 54 + 4 * entries;
    Bytes b;
    Put16(b, kBitmapSignatureBm);
    Put32(b, offset + rowBytes * height);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(width));
    Put32(b, static_cast<uint32_t>(height));
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(bits));
    Put32(b, 0);
    // The image size is filled in rather than left 0, because the packed bitmap test reads it back
    // from byte 20 of the info header.
    Put32(b, rowBytes * height);
    Put32(b, 3780);
    Put32(b, 3780);
    Put32(b, 0);
    Put32(b, 0);
    std::mt19937 rng(seed);
    // The fourth byte of a table entry is reserved and stays 0.
    for (int i = 0; i < entries; ++i)
        for (int c = 0; c < 4; ++c)
            b.push_back(c == 3 ? 0 : static_cast<uint8_t>(rng()));
    for (int y = 0; y < height; ++y) {
        // Only the bytes that hold pixels are random. Padding is zero, so a file that went through
        // another layout can still be compared with this one byte by byte.
        const size_t used = static_cast<size_t>((width * bits + 7) / 8);
        for (uint32_t x = 0; x < rowBytes; ++x)
            b.push_back(x < used ? static_cast<uint8_t>(rng()) : 0);
    }
    // The unused bits of the last byte of a row are not part of the image.
    if (const int spare = (width * bits) % 8) {
        // Keeps the leading bits that belong to pixels: 7 pixels of 1 bit leave a spare of 7, and
        // 0xFF shifted by 1 is 0xFE, which clears just the last bit.
        for (int y = 0; y < height; ++y)
            b[offset + y * rowBytes + (width * bits) / 8] &= static_cast<uint8_t>(0xFF << (8 - spare));
    }
    return b;
}

TEST_F(BitmapFiles, RasterImageFileLayout) {
    ImagePtr rgb = MakeImage(RIMG_RGB24, 2, 2);
    HMMIO h = Stream();
    ASSERT_TRUE(RasterImageWriteFile(h, rgb.get()));
    Bytes b = Contents(h);
    // 98 bytes are a 14-byte file header, a 68-byte record and two rows of 6 bytes padded to 8.
    ASSERT_EQ(b.size(), 98u);
    EXPECT_EQ(b[0], 'R');
    EXPECT_EQ(b[1], 'I');
    EXPECT_EQ(Le32(b, 2), 98u);
    EXPECT_EQ(Le32(b, 10), 82u);
    // Offsets stored in the record count from the record's start, hence the 14 added to reach them
    // in the file.
    EXPECT_EQ(Le32(b, 14 + 44), 0u);  // no palette
    EXPECT_EQ(Le32(b, 14 + 48), 68u); // pixels right behind the record
    // The size leaves out the 14-byte file header: 98 - 14.
    EXPECT_EQ(RasterImageFileSize(rgb.get()), 84u);
    EXPECT_EQ(Bytes(b.begin() + 82, b.end()), Bytes(rgb->pixels, rgb->pixels + 16));

    // Indexed, 16 entries, with a 4 x 1 mask and a region.
    PalettePtr palette(RasterPaletteCreate(kPaletteCustomColors, 16));
    for (int i = 0; i < 48; ++i)
        palette->entries[i] = static_cast<uint8_t>(i);
    // Releasing the pointer ends its ownership, so the palette is not freed here while the image
    // still uses it.
    ImagePtr indexed(RasterImageCreateIndexed(palette.release(), 4, 1, 4, 1, 0, 0));
    ASSERT_TRUE(indexed);
    RasterImageSetMask(indexed.get(), AlphaMaskCreate(4, 1));
    std::memset(indexed->mask->data, 0x77, indexed->mask->dataBytes);
    ASSERT_TRUE(indexed->mask);
    RasterImageSetRegion(indexed.get(), ClipRegionCreate(4, 1));
    ASSERT_TRUE(indexed->region);
    h = Stream();
    ASSERT_TRUE(RasterImageWriteFile(h, indexed.get()));
    b = Contents(h);
    // A 4-byte head with kind and count, then 16 entries of 3 bytes. The pixels therefore move
    // from 68 to 120.
    EXPECT_EQ(RasterPaletteStoredSize(indexed->palette), 52u);
    EXPECT_EQ(Le32(b, 14 + 44), 68u);
    EXPECT_EQ(Le32(b, 14 + 48), 120u);
    const uint32_t maskAt = Le32(b, 14 + 56);
    EXPECT_EQ(maskAt, 120u + indexed->pixelBytes);
    // The region follows the mask, which takes a 20-byte record and then its data.
    EXPECT_EQ(Le32(b, 14 + 60), maskAt + 20 + indexed->mask->dataBytes);
    EXPECT_EQ(Le32(b, 14 + maskAt + 16), 4u); // the data pointer's place
    EXPECT_EQ(b[14 + 68], 4);                 // palette kind
    EXPECT_EQ(b[14 + 70], 16);                // and count
    EXPECT_EQ(b.size(), 14u + RasterImageFileSize(indexed.get()));
    EXPECT_EQ(Le32(b, 2), b.size());
    EXPECT_EQ(RasterImageStoredSize(indexed.get(), true), RasterImageFileSize(indexed.get()) - 4);

    // The head alone: header, record and palette block.
    h = Stream();
    ASSERT_TRUE(RasterImageWriteHead(h, indexed.get()));
    EXPECT_EQ(Contents(h).size(), 14u + 68u + 52u);
}

TEST_F(BitmapFiles, IdentifyKeepsThePosition) {
    // The size field, bytes 2 to 5 with the high byte first, says 256 although only 16 bytes
    // exist, so the expected size has to come from the header and not from the stream's length.
    Bytes pm = {'P', 'M', 0, 0, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 14, 9, 9};
    HMMIO h = Stream(pm);
    mmioSeek(h, 0, SEEK_SET);
    int kind = -1;
    LONG size = 0;
    EXPECT_EQ(BitmapFileIdentify(h, &kind, &size), 33);
    EXPECT_EQ(kind, kBitmapFilePm);
    // The reported size excludes the 14-byte file header.
    EXPECT_EQ(size, 256 - 14);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 0);

    Bytes bm = MakeBm(3, 2, 8, 1);
    h = Stream(bm);
    EXPECT_EQ(BitmapFileIdentify(h, &kind, &size), 9);
    EXPECT_EQ(size, static_cast<LONG>(bm.size()) - 14);

    kind = -1;
    // An unknown signature, a file shorter than its header and an empty one all give 0 and must
    // leave the kind as it was.
    for (const Bytes& other :
         {Bytes{'X', 'Y', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, Bytes{'B', 'M', 1}, Bytes{}}) {
        h = Stream(other);
        EXPECT_EQ(BitmapFileIdentify(h, &kind, &size), 0);
        EXPECT_EQ(kind, -1);
    }
}

TEST_F(BitmapFiles, SizeOfImagesAndPackedDibs) {
    ImagePtr rgb = MakeImage(RIMG_RGB24, 2, 2);
    uint32_t size = 0;
    EXPECT_EQ(BitmapFileSizeOf(rgb.get(), &size), kBitmapFileRi);
    EXPECT_EQ(size, 84u);
    const Bytes bm = MakeBm(5, 3, 4, 2);
    struct Case {
        int bits;
        // A used count of 0 stands for the full table, so 4 bits need 16 * 4 = 64 bytes; a count
        // of 3 needs only 12.
        uint32_t used, expectedTable;
    } cases[] = {{1, 0, 8}, {4, 0, 64}, {4, 3, 12}, {8, 0, 1024}, {24, 0, 0}};
    for (const Case& c : cases) {
        // Takes the info header alone, without table or pixels, so the size can only be worked out
        // from its fields.
        Bytes dib(bm.begin() + 14, bm.begin() + 54);
        // Byte 14 is the bit count and byte 32 the number of colours used. The image size at 20 is
        // not changed with them and stays 12, from three rows of 4 bytes.
        dib[14] = static_cast<uint8_t>(c.bits);
        dib[32] = static_cast<uint8_t>(c.used);
        const uint32_t imageBytes = Le32(dib, 20);
        EXPECT_EQ(BitmapFileSizeOf(dib.data(), &size), kBitmapFileBm);
        EXPECT_EQ(size, 40 + c.expectedTable + imageBytes) << c.bits << " bits, " << c.used << " used";
    }
    // Only four bytes stand behind this pointer, so the leading value alone has to decide that it
    // is neither an image nor a packed bitmap.
    const int32_t other = 99;
    EXPECT_EQ(BitmapFileSizeOf(&other, &size), 0);
    EXPECT_EQ(BitmapFileSizeOf(nullptr, &size), 0);
}

// A kind paired with itself and a pair with an unknown kind on either side must both fail without
// writing a byte.
TEST_F(BitmapFiles, PairsThatDoNothingFail) {
    const Bytes bm = MakeBm(2, 2, 24, 3);
    struct Case {
        uint16_t from, to;
    } cases[] = {{kBitmapSignatureRi, kBitmapSignatureRi},
                 {kBitmapSignatureBm, kBitmapSignatureBm},
                 {kBitmapSignatureBm, 0x5858},
                 {0x5858, kBitmapSignaturePm}};
    for (const Case& c : cases) {
        int code = 0;
        const Bytes out = Convert(bm, c.from, c.to, kBitmapSourceHeader, &code);
        EXPECT_EQ(code, kBitmapConvertFailed) << std::hex << c.from << " -> " << c.to;
        EXPECT_TRUE(out.empty());
    }
}

TEST_F(BitmapFiles, WindowsBitmapsRoundTripThroughPixelMaps) {
    for (int bits : {1, 4, 8, 24}) {
        // The widths give different padding: at 1 bit, 1 and 7 pixels fit one 4-byte row, while 33
        // pixels need 8 bytes.
        for (int width : {1, 7, 33}) {
            const Bytes bm = MakeBm(width, 5, bits, static_cast<uint32_t>(bits * 100 + width));
            int code = 0;
            const Bytes pm = Convert(bm, kBitmapSignatureBm, kBitmapSignaturePm, kBitmapSourceHeader, &code);
            ASSERT_EQ(code, 0) << bits << " bits";
            EXPECT_EQ(Be32(pm, 2), pm.size());
            // The top bit of the row field is not part of the length and is masked off. Pixels of
            // 24 bits widen to 32, so 7 of them take 28 bytes; other depths keep the padded row
            // length.
            EXPECT_EQ(Be16(pm, 14 + 4) & 0x7FFF, bits == 24 ? 4 * width : (width * bits + 31) / 32 * 4);
            EXPECT_EQ(Be16(pm, 14 + 12), width);
            EXPECT_EQ(Be16(pm, 14 + 10), 5);
            // 3780 pixels per metre are 96.012 per inch, and the fraction is rounded up to 97.
            EXPECT_EQ(Be32(pm, 14 + 24), 3780u * 254 / 10000 + 1);
            const Bytes back =
                Convert(pm, kBitmapSignaturePm, kBitmapSignatureBm, kBitmapSourceHeader, &code);
            ASSERT_EQ(code, 0);
            ASSERT_EQ(back.size(), bm.size());
            // Everything but the resolutions, which each direction's rounding moves by one.
            for (size_t i = 0; i < bm.size(); ++i)
                if (i < 38 || i >= 46) {
                    ASSERT_EQ(back[i], bm[i]) << bits << " bits, width " << width << ", byte " << i;
                }
        }
    }
}

TEST_F(BitmapFiles, PixelMapRowsAndColours) {
    // 2 x 2 RGB: rows top first, pixels 0, red, green, blue.
    Bytes bm = MakeBm(2, 2, 24, 4);
    int code = 0;
    const Bytes pm = Convert(bm, kBitmapSignatureBm, kBitmapSignaturePm, kBitmapSourceHeader, &code);
    ASSERT_EQ(code, 0);
    // The pixel map's fixed part is 52 bytes behind the 14-byte header; direct pixels start right
    // there, while an indexed file has its colour table first.
    const size_t rows = 14 + 52;
    // The source stores its bottom row first, and its rows of 6 bytes are padded to 8, so the top
    // row starts at 62.
    const size_t bottomRow = 54, topRow = 54 + 8;
    EXPECT_EQ(pm[rows], 0);
    // Source pixels are stored blue, green, red, so red is at offset 2 and blue at offset 0.
    EXPECT_EQ(pm[rows + 1], bm[topRow + 2]);
    EXPECT_EQ(pm[rows + 3], bm[topRow]);
    // Two pixels of four bytes make a target row of 8, so the second row begins at rows + 8.
    EXPECT_EQ(pm[rows + 8 + 1], bm[bottomRow + 2]);
    EXPECT_EQ(Be16(pm, 14 + 32), 16);
    EXPECT_EQ(Be16(pm, 14 + 34), 32);

    // 1 bit: a two-entry table with colours as 16-bit values.
    bm = MakeBm(3, 1, 1, 5);
    const Bytes pm1 = Convert(bm, kBitmapSignatureBm, kBitmapSignaturePm, kBitmapSourceHeader, &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(Be16(pm1, rows + 6), 1);                            // count - 1
    // Skips the table's 8-byte head, the 8 bytes of entry 0 and the 2-byte value of entry 1.
    // Multiplying by 257 repeats the byte in both halves of the 16-bit colour, as 0xAB becomes
    // 0xABAB.
    EXPECT_EQ(Be16(pm1, rows + 8 + 8 + 2), bm[54 + 4 + 2] * 257); // entry 1's red

    // Without headers on either side.
    const Bytes bare(bm.begin() + 14, bm.end());
    const Bytes pmBare = Convert(bare, kBitmapSignatureBm, kBitmapSignaturePm, kBitmapNoHeader, &code);
    ASSERT_EQ(code, 0);
    // The result must equal the earlier file without its first 14 bytes, so leaving out headers
    // changes nothing else.
    EXPECT_EQ(pmBare, Bytes(pm1.begin() + 14, pm1.end()));
}

TEST_F(BitmapFiles, RasterFilesConvertBothWays) {
    ImagePtr image = MakeImage(RIMG_RGB24, 5, 3);
    // The padding byte is zero because the pixel block is compared whole after the round trip,
    // padding included.
    for (uint32_t i = 0; i < image->pixelBytes; ++i) // rows of 15 bytes and one of padding
        image->pixels[i] = i % 16 == 15 ? 0 : static_cast<uint8_t>(i * 13);
    HMMIO h = Stream();
    ASSERT_TRUE(RasterImageWriteFile(h, image.get()));
    const Bytes ri = Contents(h);
    int code = 0;
    const Bytes pm = Convert(ri, kBitmapSignatureRi, kBitmapSignaturePm, kBitmapSourceHeader, &code);
    ASSERT_EQ(code, 0);
    const Bytes back = Convert(pm, kBitmapSignaturePm, kBitmapSignatureRi, kBitmapSourceHeader, &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(back.size(), ri.size());
    // Only the pixel block from byte 82 on and the image type are compared, not the rest of the
    // header and record.
    EXPECT_EQ(Bytes(back.begin() + 82, back.end()), Bytes(ri.begin() + 82, ri.end()));
    EXPECT_EQ(Le32(back, 14), static_cast<uint32_t>(RIMG_RGB24));

    // RI and BM copy each other byte for byte.
    const Bytes copied = Convert(ri, kBitmapSignatureRi, kBitmapSignatureBm, 0, &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(copied, ri);
    // With these two flags together the copy leaves out the source's first 14 bytes.
    const Bytes skipped =
        Convert(ri, kBitmapSignatureRi, kBitmapSignatureBm, kBitmapNoHeader | kBitmapSourceHeader, &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(skipped, Bytes(ri.begin() + 14, ri.end()));
}

TEST_F(BitmapFiles, WidePixelMapsAreRefused) {
    // 24-bit rows of 8192 pixels would need 32 768 row bytes, past the 15-bit field.
    int code = 0;
    // 8191 pixels of four bytes make 32764, which still fits below the limit of 32767.
    const Bytes ok =
        Convert(MakeBm(8191, 1, 24, 6), kBitmapSignatureBm, kBitmapSignaturePm, kBitmapSourceHeader, &code);
    EXPECT_EQ(code, 0);
    Convert(MakeBm(8192, 1, 24, 6), kBitmapSignatureBm, kBitmapSignaturePm, kBitmapSourceHeader, &code);
    EXPECT_EQ(code, kBitmapConvertFailed);
}

// Every reader over truncated and bit-flipped copies: a failure code or a good conversion, never
// a read outside the data (the sanitizer build checks).
TEST_F(BitmapFiles, DamagedFilesAreRefused) {
    ImagePtr image = MakeImage(RIMG_RGB24, 4, 3);
    HMMIO h = Stream();
    ASSERT_TRUE(RasterImageWriteFile(h, image.get()));
    const Bytes ri = Contents(h);
    const Bytes bm = MakeBm(9, 4, 4, 7);
    int code = 0;
    const Bytes pm = Convert(bm, kBitmapSignatureBm, kBitmapSignaturePm, kBitmapSourceHeader, &code);
    ASSERT_EQ(code, 0);
    struct Source {
        const char* name;
        const Bytes* bytes;
        uint16_t from, to;
    } sources[] = {{"BM to PM", &bm, kBitmapSignatureBm, kBitmapSignaturePm},
                   {"RI to PM", &ri, kBitmapSignatureRi, kBitmapSignaturePm},
                   {"PM to BM", &pm, kBitmapSignaturePm, kBitmapSignatureBm},
                   {"PM to RI", &pm, kBitmapSignaturePm, kBitmapSignatureRi}};
    // One generator serves all sources in turn, so adding or reordering a source changes the
    // damage done to those after it.
    std::mt19937 rng(11);
    for (const Source& s : sources) {
        const Bytes& good = *s.bytes;
        // The cuts fall before and inside the file header, right behind it, inside the following
        // record, further on, and one byte before the end.
        for (size_t cut : {size_t{0}, size_t{10}, size_t{14}, size_t{40}, size_t{60}, good.size() - 1}) {
            // The smaller of cut and size keeps the end iterator inside the data if a source is
            // ever shorter than a cut.
            Convert(Bytes(good.begin(), good.begin() + static_cast<long>(std::min(cut, good.size()))), s.from,
                    s.to, kBitmapSourceHeader, &code);
            EXPECT_EQ(code, kBitmapConvertFailed) << s.name << " cut at " << cut;
        }
        for (int round = 0; round < 200; ++round) {
            Bytes damaged = good;
            // Damage stays within the first 200 bytes, where the headers and tables lie.
            const size_t at = rng() % std::min<size_t>(damaged.size(), 200);
            damaged[at] ^= static_cast<uint8_t>(1 << (rng() % 8));
            // Every third round also sets a byte among the first 120 to 0xFF, which tends to make
            // sizes and counts very large.
            if (round % 3 == 0) damaged[rng() % std::min<size_t>(damaged.size(), 120)] = 0xFF;
            Convert(damaged, s.from, s.to, kBitmapSourceHeader, &code);
            // Both outcomes are allowed, because a flipped pixel bit leaves a valid file while a
            // flipped header bit may not.
            EXPECT_TRUE(code == 0 || code == kBitmapConvertFailed) << s.name;
        }
    }
}

// Files written here open in another image library, and its files open here. Skipped when
// Python's imaging library is not installed.
TEST_F(BitmapFiles, AnotherLibraryReadsAndWritesTheSameFiles) {
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-pil not installed";
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bmpfile-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string ours = (dir / "ours.bmp").string(), theirs = (dir / "theirs.bmp").string();

    // Ours: a pixel map turned back into a Windows bitmap.
    const Bytes bm = MakeBm(6, 4, 24, 8);
    int code = 0;
    const Bytes pm = Convert(bm, kBitmapSignatureBm, kBitmapSignaturePm, kBitmapSourceHeader, &code);
    const Bytes out = Convert(pm, kBitmapSignaturePm, kBitmapSignatureBm, kBitmapSourceHeader, &code);
    ASSERT_EQ(code, 0);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(ours, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<long>(out.size()));
    // Top-left pixel as red, green, blue: the top row is stored last.
    const size_t topLeft = 54 + 3 * 20; // rows of 18 bytes padded to 20
    // A failed assert makes Python exit with a nonzero status, so a result of 0 means that size
    // and colour both matched.
    const std::string check = "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + ours +
                              "'); assert im.size == (6, 4); assert im.getpixel((0, 0)) == (" +
                              std::to_string(out[topLeft + 2]) + ", " + std::to_string(out[topLeft + 1]) +
                              ", " + std::to_string(out[topLeft]) + ")\"";
    EXPECT_EQ(std::system(check.c_str()), 0);

    // Theirs: an 8-bit palette image saved by the library, through a pixel map and back.
    const std::string save = "/usr/bin/python3 -c \"from PIL import Image; im = Image.new('P', (5, 3)); "
                             "im.putpalette([i % 256 for i in range(768)]); "
                             "im.putdata([i * 7 for i in range(15)]); im.save('" +
                             theirs + "')\"";
    // Stops the test on failure, since the following steps read the file this command saves.
    ASSERT_EQ(std::system(save.c_str()), 0);
    std::ifstream in(theirs, std::ios::binary);
    const Bytes saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Bytes viaPm = Convert(saved, kBitmapSignatureBm, kBitmapSignaturePm, kBitmapSourceHeader, &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(Be16(viaPm, 14 + 34), 8);
    const Bytes again = Convert(viaPm, kBitmapSignaturePm, kBitmapSignatureBm, kBitmapSourceHeader, &code);
    ASSERT_EQ(code, 0);
    // Each file's pixel offset is read from its own header, so the comparison does not depend on
    // equal table lengths.
    const uint32_t rowsAt = Le32(saved, 10), againRowsAt = Le32(again, 10);
    // 24 bytes are three rows of 5 pixels, each padded to 8.
    EXPECT_EQ(Bytes(again.begin() + againRowsAt, again.end()),
              Bytes(saved.begin() + rowsAt, saved.begin() + rowsAt + 24));
    std::filesystem::remove_all(dir);
}

TEST_F(BitmapFiles, StoreItems) {
    // The store has to be set up before items are created; TempTerm at the end is its counterpart.
    ASSERT_EQ(TempInit(), 1);
    const Bytes bm = MakeBm(3, 3, 8, 9);
    struct Case {
        const char* name;
        Bytes bytes;
        bool copied;
        size_t expected; // bytes written
    } cases[] = {
        {"bitmap", bm, true, bm.size()},
        {"other kind", Bytes{'X', 'Y', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, true, 17},
        {"size past the item", Bytes{'B', 'M', 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}, false, 0},
    };
    for (Case& c : cases) {
        // Marks a byte that copying must clear in a bitmap and keep in an item of another kind.
        c.bytes[8] = 0x55; // the second reserved word
        TempStreamId id = 0;
        HMMIO item = TempStreamCreate(&id, 0);
        ASSERT_NE(item, nullptr);
        mmioWrite(item, reinterpret_cast<const char*>(c.bytes.data()), static_cast<LONG>(c.bytes.size()));
        // Closing the handle ends the writing only; the item is still reached by its id until
        // TempStreamRelease.
        TempMmioClose(item);

        uint16_t kind = 0;
        LONG size = 0;
        EXPECT_TRUE(BitmapStoreGetInfo(id, &kind, &size)) << c.name;
        EXPECT_EQ(kind, c.bytes[0] | c.bytes[1] << 8);
        // The size is the one recorded in bytes 2 to 5, not the item's length: the second case
        // gives 0x04030201 for 17 bytes.
        EXPECT_EQ(size, static_cast<LONG>(Le32(c.bytes, 2)));

        HMMIO target = Stream();
        LONG written = -1;
        EXPECT_EQ(BitmapStoreCopyToStream(target, id, &written), c.copied) << c.name;
        if (c.copied) {
            EXPECT_EQ(written, static_cast<LONG>(c.expected)) << c.name;
            Bytes expected = c.bytes;
            // Only the item with the bitmap signature has its reserved word zeroed; everything
            // else has to arrive unchanged.
            if (c.bytes[0] == 'B') expected[8] = 0;
            EXPECT_EQ(Contents(target), expected) << c.name;
        }
        EXPECT_EQ(BitmapStoreNoOp(id), 0);
        TempStreamRelease(id);
    }
    uint16_t kind;
    LONG size;
    // An id that was not handed out must be refused.
    EXPECT_FALSE(BitmapStoreGetInfo(999, &kind, &size));
    TempTerm();
}

} // namespace
