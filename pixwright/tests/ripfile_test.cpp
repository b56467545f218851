#include "ripfile.h"

#include "bmpfile.h"
#include "raster_test.h"
#include "ripptr.h"

#include "support/bytes.h"
#include "win32/standin.h"
#include "win32/win32.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t Le32(const Bytes& b, size_t at) {
    return support::ByteReader(b.data() + at, 4).U32();
}

void PutLe32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Pixels that differ from byte to byte, padding included.
void Pattern(RasterImage* image, int seed) {
    for (uint32_t i = 0; i < image->pixelBytes; ++i)
        image->pixels[i] = static_cast<uint8_t>(i * 37 + seed);
}

RipPtr Indexed(int bits, int count, int width, int height) {
    RasterPalette* palette = RasterPaletteCreate(kPaletteCustomColors, count);
    for (int i = 0; i < count; ++i)
        RasterPaletteSetEntry(palette, i, i * 3, 255 - i, i * 5);
    RipPtr image(RasterImageCreateIndexed(palette, width, height, bits, 1, 11811024, 7874016));
    // As pixwright's own images: the palette is the image's (the file stores the flag word).
    image->flags &= ~kImageForeignPalette;
    // Indices within the palette.
    for (uint32_t i = 0; i < image->pixelBytes; ++i)
        image->pixels[i] = static_cast<uint8_t>(bits == 8 ? i % count : 0x10 * (i % 2) + (i % 2));
    return image;
}

class RipFile : public RasterTest {
  protected:
    void SetUp() override {
        RasterTest::SetUp();
        dir_ = fs::temp_directory_path() / ("ripfile-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
        RasterTest::TearDown();
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    // The file the raster library's writer makes of an image.
    Bytes Written(const RasterImage* image) {
        const std::string path = Path("written.ri");
        EXPECT_TRUE(RipWriteImageFile(path.c_str(), image));
        return ReadBytes(path);
    }
    int Decode(const Bytes& bytes, RipPtr* out = nullptr) {
        RasterImage* image = nullptr;
        const int code = RipDecodeImageFile(bytes.data(), bytes.size(), &image);
        if (code != kRipFileOk) {
            EXPECT_EQ(image, nullptr);
        }
        if (out)
            out->reset(image);
        else
            RipImageFree(image);
        return code;
    }
    fs::path dir_;
};

// Every kind pixwright edits loads with its fields, palette and pixels, leaves the file as it
// was, and saves back byte for byte.
TEST_F(RipFile, LoadsAndSavesByteIdentical) {
    struct Case {
        const char* name;
        RipPtr image;
        int paletteCount; // -1: none
    };
    Case cases[] = {
        {"rgb", RipPtr(RasterImageCreate(RIMG_RGB24, 5, 3, 11811024, 11811024)), -1},
        {"grey", RipPtr(RasterImageCreate(RIMG_GREY8, 7, 2, 0, 0)), -1},
        {"black and white", RipPtr(RasterImageCreate(RIMG_BITS1, 33, 4, 3937008, 3937008)), -1},
        {"cmyk", RipPtr(RasterImageCreate(RIMG_CMYK32, 2, 2, 0, 0)), -1},
        {"16 colours", RipPtr(RasterImageCreate(RIMG_STD16, 5, 3, 0, 0)), 16},
        {"256 colours", RipPtr(RasterImageCreate(RIMG_STD236, 3, 5, 0, 0)), 236},
        {"custom 4-bit", Indexed(4, 9, 6, 2), 9},
        {"custom 1-bit", Indexed(1, 2, 9, 3), 2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.image, nullptr);
        if (c.paletteCount < 0 || c.paletteCount >= 16) Pattern(c.image.get(), 3);
        const std::string first = Path("first.ri"), second = Path("second.ri");
        ASSERT_TRUE(RipWriteImageFile(first.c_str(), c.image.get()));
        const Bytes before = ReadBytes(first);

        RasterImage* loaded = nullptr;
        ASSERT_EQ(RipReadImageFile(first.c_str(), &loaded), kRipFileOk);
        RipPtr image(loaded);
        EXPECT_EQ(ReadBytes(first), before);
        EXPECT_EQ(image->type, c.image->type);
        EXPECT_EQ(image->width, c.image->width);
        EXPECT_EQ(image->height, c.image->height);
        EXPECT_EQ(image->bitsPerPixel, c.image->bitsPerPixel);
        EXPECT_EQ(image->xResolution, c.image->xResolution);
        EXPECT_EQ(image->yResolution, c.image->yResolution);
        EXPECT_EQ(RasterPaletteGetCount(image->palette), c.paletteCount);
        if (c.paletteCount > 0) {
            EXPECT_EQ(0, std::memcmp(image->palette->entries, c.image->palette->entries,
                                     static_cast<size_t>(c.paletteCount) * 3));
        }
        ASSERT_EQ(image->pixelBytes, c.image->pixelBytes);
        EXPECT_EQ(0, std::memcmp(image->pixels, c.image->pixels, image->pixelBytes));
        // The loaded image is the document's own: its palette is freed with it.
        EXPECT_EQ(image->flags & kImageForeignPalette, 0u);

        ASSERT_TRUE(RipWriteImageFile(second.c_str(), image.get()));
        EXPECT_EQ(ReadBytes(second), before);
    }
}

// A smaller image saved over a larger one leaves no bytes of the old file behind, and no
// temporary file stays in the folder.
TEST_F(RipFile, SaveReplacesTheWholeFile) {
    RipPtr big(RasterImageCreate(RIMG_RGB24, 40, 40, 0, 0));
    RipPtr small(RasterImageCreate(RIMG_GREY8, 2, 2, 0, 0));
    Pattern(small.get(), 1);
    const std::string path = Path("image.ri");
    ASSERT_TRUE(RipWriteImageFile(path.c_str(), big.get()));
    ASSERT_TRUE(RipWriteImageFile(path.c_str(), small.get()));
    const Bytes bytes = ReadBytes(path);
    EXPECT_EQ(bytes.size(), 14u + 68 + 8);
    EXPECT_EQ(Le32(bytes, 2), bytes.size());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A failed write keeps the old file whole; without an image nothing is created.
TEST_F(RipFile, FailedSaveKeepsTheOldFile) {
    RipPtr old(RasterImageCreate(RIMG_GREY8, 3, 3, 0, 0));
    Pattern(old.get(), 5);
    RipPtr next(RasterImageCreate(RIMG_RGB24, 30, 30, 0, 0));
    const std::string path = Path("image.ri");
    ASSERT_TRUE(RipWriteImageFile(path.c_str(), old.get()));
    const Bytes before = ReadBytes(path);
    // Every file operation of the save in turn fails.
    unsigned failed = 0;
    for (unsigned nth = 1; nth <= 8; ++nth) {
        standin::FailFileOperation(nth);
        const bool saved = RipWriteImageFile(path.c_str(), next.get());
        standin::FailFileOperation(0);
        if (saved) break;
        ++failed;
        EXPECT_EQ(ReadBytes(path), before) << "failing operation " << nth;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    }
    EXPECT_GE(failed, 3u); // the temporary file, a write, the replacement
    // A folder that cannot be written.
    fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
    if (::access(dir_.c_str(), W_OK) != 0) {
        EXPECT_FALSE(RipWriteImageFile(path.c_str(), next.get()));
        EXPECT_EQ(ReadBytes(path), before);
    }
    fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add);

    EXPECT_FALSE(RipWriteImageFile(Path("none.ri").c_str(), nullptr));
    EXPECT_FALSE(fs::exists(Path("none.ri")));
}

TEST_F(RipFile, FilesThatCannotBeOpenedAreRefused) {
    RasterImage* image = nullptr;
    EXPECT_EQ(RipReadImageFile(Path("missing.ri").c_str(), &image), kRipFileUnreadable);
    RipPtr grey(RasterImageCreate(RIMG_GREY8, 2, 2, 0, 0));
    const std::string path = Path("readonly.ri");
    ASSERT_TRUE(RipWriteImageFile(path.c_str(), grey.get()));
    // The file is opened for writing too: without write access it does not open.
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::remove);
    if (::access(path.c_str(), W_OK) != 0) {
        EXPECT_EQ(RipReadImageFile(path.c_str(), &image), kRipFileUnreadable);
    }
    EXPECT_EQ(image, nullptr);
}

// Every field and offset of the record is checked against the file and the record.
TEST_F(RipFile, DamagedFilesAreRefused) {
    RipPtr indexed = Indexed(4, 9, 6, 2);
    const Bytes good = Written(indexed.get());
    ASSERT_EQ(Decode(good), kRipFileOk);
    constexpr size_t R = 14; // the record
    const uint32_t pixelsAt = Le32(good, R + 48);
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"magic", 0, 0x4D42},
        {"counted size past the file", 2, 0x10000},
        {"pixel offset of the header", 10, 14 + 68},
        {"type", R + 0, 2},
        {"storage", R + 4, kStoragePacked},
        {"width 0", R + 8, 0},
        {"negative height", R + 12, 0xFFFFFFFF},
        {"huge height", R + 12, 0x01000000},
        {"planes", R + 16, 2},
        {"bit count", R + 20, 2},
        {"stride", R + 24, 8},
        {"pixel bytes", R + 28, 1000},
        {"packed bytes", R + 32, 4},
        {"negative resolution", R + 36, 0x80000000},
        {"palette after the pixels", R + 44, pixelsAt},
        {"no palette", R + 44, 0},
        {"pixels inside the palette", R + 48, 68 + 4},
        {"pixels past the file", R + 48, pixelsAt + 8},
        {"extra block", R + 52, 4},
        {"mask past the file", R + 56, 0x7FFFFFF0},
        {"mask inside the pixels", R + 56, pixelsAt},
        {"region past the file", R + 60, 0x1000},
        {"palette count above 16", R + 68, 0x00110004},
        {"palette count 0", R + 68, 0x00000004},
        {"standard palette of another size", R + 68, 0x00090006},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        if (c.at == 0)
            bytes[0] = 'B', bytes[1] = 'M';
        else
            PutLe32(bytes, c.at, c.value);
        EXPECT_EQ(Decode(bytes), kRipFileDamaged) << c.name;
    }
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_EQ(Decode(Bytes(good.begin(), good.begin() + static_cast<long>(cut))), kRipFileDamaged)
            << "cut at " << cut;
    // Through the file path: "Unable to open" follows.
    const std::string path = Path("damaged.ri");
    WriteBytes(path, Bytes(good.begin(), good.begin() + 40));
    RasterImage* image = nullptr;
    EXPECT_EQ(RipReadImageFile(path.c_str(), &image), kRipFileDamaged);
}

// A palette on a non-indexed image, and a mask and a region, are checked and then left out.
TEST_F(RipFile, ExtraBlocksAreCheckedAndLeftOut) {
    RipPtr grey(RasterImageCreate(RIMG_GREY8, 4, 2, 0, 0));
    Pattern(grey.get(), 9);
    grey->mask = AlphaMaskCreate(4, 2);
    AlphaMaskFill(grey->mask, 7);
    RipPtr bits(RasterImageCreate(RIMG_BITS1, 4, 2, 0, 0));
    RasterImageFill(bits.get(), 0xF0);
    grey->region = ClipRegionFromBits(bits.get());
    ASSERT_NE(grey->region, nullptr);
    Bytes bytes = Written(grey.get());
    RipPtr loaded;
    ASSERT_EQ(Decode(bytes, &loaded), kRipFileOk);
    EXPECT_EQ(loaded->mask, nullptr);
    EXPECT_EQ(loaded->region, nullptr);
    EXPECT_EQ(0, std::memcmp(loaded->pixels, grey->pixels, grey->pixelBytes));

    // The region's data counted past the end of the file.
    const uint32_t regionAt = Le32(bytes, 14 + 60);
    Bytes longRegion = bytes;
    PutLe32(longRegion, 14 + regionAt + 12, 0x7FFFFFF0);
    EXPECT_EQ(Decode(longRegion), kRipFileDamaged);
    // The region inside the mask's data.
    Bytes overlapping = bytes;
    PutLe32(overlapping, 14 + 60, Le32(bytes, 14 + 56) + 20);
    EXPECT_EQ(Decode(overlapping), kRipFileDamaged);

    // A grey file whose record points at a palette block: it must lie in the file.
    RipPtr rgb(RasterImageCreate(RIMG_RGB24, 2, 1, 0, 0));
    Bytes plain = Written(rgb.get());
    Bytes withPalette(plain.begin(), plain.begin() + 14 + 68);
    const Bytes block = {2, 0, 1, 0, 10, 20, 30};
    withPalette.insert(withPalette.end(), block.begin(), block.end());
    withPalette.insert(withPalette.end(), plain.begin() + 14 + 68, plain.end());
    PutLe32(withPalette, 2, static_cast<uint32_t>(withPalette.size()));
    PutLe32(withPalette, 10, 14 + 68 + 7);
    PutLe32(withPalette, 14 + 44, 68);
    PutLe32(withPalette, 14 + 48, 68 + 7);
    ASSERT_EQ(Decode(withPalette, &loaded), kRipFileOk);
    EXPECT_EQ(loaded->palette, nullptr);
    PutLe32(withPalette, 14 + 68, 0x00050002); // five entries: past the pixels' start
    EXPECT_EQ(Decode(withPalette), kRipFileDamaged);
}

// Bitmap files of another imaging library open through the bitmap-file conversion with the same
// pixels, and pixwright's files converted to bitmap files open there with the same pixels.
TEST_F(RipFile, BitmapFilesOfAnotherLibrary) {
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-pil not installed";
    auto convertOnce = [](const std::string& from, uint16_t fromKind, const std::string& to,
                          uint16_t toKind) {
        HMMIO in = mmioOpenA(const_cast<char*>(from.c_str()), nullptr, MMIO_READ);
        HMMIO out = mmioOpenA(const_cast<char*>(to.c_str()), nullptr, MMIO_CREATE | MMIO_WRITE);
        BitmapStream source{fromKind, in, MmioGetSize(in)}, target{toKind, out, 0};
        const int code = in && out ? BitmapFileConvert(&source, &target, kBitmapSourceHeader) : -1;
        if (in) mmioClose(in, 0);
        if (out) mmioClose(out, 0);
        return code;
    };
    // 'BM' and 'RI' meet through the pixel map ('PM').
    auto convert = [&](const std::string& from, uint16_t fromKind, const std::string& to, uint16_t toKind) {
        const std::string between = to + ".pm";
        const int code = convertOnce(from, fromKind, between, kBitmapSignaturePm);
        return code != kBitmapConvertOk ? code : convertOnce(between, kBitmapSignaturePm, to, toKind);
    };
    const std::string theirs = Path("theirs.bmp"), opened = Path("theirs.ri");
    // 5 x 3 RGB: pixel (x, y) from the top left is (10x + y, 40 + y, 200 - 9x).
    const std::string save =
        "/usr/bin/python3 -c \"from PIL import Image; im = Image.new('RGB', (5, 3)); "
        "im.putdata([(10 * x + y, 40 + y, 200 - 9 * x) for y in range(3) for x in range(5)]); "
        "im.save('" +
        theirs + "')\"";
    ASSERT_EQ(std::system(save.c_str()), 0);
    ASSERT_EQ(convert(theirs, kBitmapSignatureBm, opened, kBitmapSignatureRi), kBitmapConvertOk);
    RasterImage* loaded = nullptr;
    ASSERT_EQ(RipReadImageFile(opened.c_str(), &loaded), kRipFileOk);
    RipPtr image(loaded);
    ASSERT_EQ(image->type, RIMG_RGB24);
    ASSERT_EQ(image->width, 5);
    ASSERT_EQ(image->height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Rows from the bottom; blue, green, red.
            const uint8_t* p = RasterImagePixelAddress(image.get(), x, 2 - y);
            EXPECT_EQ(p[2], 10 * x + y);
            EXPECT_EQ(p[1], 40 + y);
            EXPECT_EQ(p[0], 200 - 9 * x);
        }

    // Ours: an indexed image saved by pixwright, as a bitmap file.
    RipPtr indexed = Indexed(8, 20, 7, 4);
    const std::string ours = Path("ours.ri"), bmp = Path("ours.bmp");
    ASSERT_TRUE(RipWriteImageFile(ours.c_str(), indexed.get()));
    ASSERT_EQ(convert(ours, kBitmapSignatureRi, bmp, kBitmapSignatureBm), kBitmapConvertOk);
    std::string expected = "[";
    for (int y = 3; y >= 0; --y)
        for (int x = 0; x < 7; ++x) {
            uint8_t r, g, b;
            RasterPaletteGetEntry(indexed->palette, &r, &g, &b,
                                  *RasterImagePixelAddress(indexed.get(), x, y));
            expected += "(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "),";
        }
    expected += "]";
    const std::string check =
        "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + bmp +
        "').convert('RGB'); assert im.size == (7, 4); assert list(im.getdata()) == " + expected + "\"";
    EXPECT_EQ(std::system(check.c_str()), 0);
}

} // namespace
