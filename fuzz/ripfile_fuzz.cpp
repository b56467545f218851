// pixwright's raster image files: what loads is an image the library can hold, and saving it and
// loading the saved file gives the same file again.
#include "fuzz_support.h"

#include "ripfile.h"

#include "win32/win32.h"

#include <cstdlib>

namespace {

// Reads a whole file into memory. The callers have just saved it, so failing to open it aborts; an
// empty file skips the read and gives an empty vector.
std::vector<uint8_t> Contents(const std::string& path) {
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) std::abort();
    std::vector<uint8_t> bytes(GetFileSize(file, nullptr));
    DWORD read = 0;
    if (!bytes.empty() && !ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        std::abort();
    CloseHandle(file);
    return bytes;
}

// The rules a loaded image must meet: positive sides, the exact stride for its width and depth, no
// mask or region, and a palette exactly when it is indexed. The byte count is multiplied in 64
// bits so a large image cannot wrap to a matching value, and the height is known to be positive by
// then.
bool Sound(const RasterImage* image) {
    const int64_t stride = RasterStrideFor(image->width, image->bitsPerPixel);
    return image->width > 0 && image->height > 0 && image->stride == stride &&
           image->pixelBytes == static_cast<uint64_t>(stride) * image->height && !image->mask &&
           !image->region && (image->type == RIMG_INDEXED) == (image->palette != nullptr) &&
           (!image->palette || RasterPaletteFitsBits(image->palette, image->bitsPerPixel, image->planes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    const std::string path = fuzz::InputFile("image.ri", data, size);
    RasterImage* image = nullptr;
    const int code = RipReadImageFile(path.c_str(), &image);
    if (code != kRipFileOk) {
        // A failed load must leave the pointer null, and only two failure codes are accepted,
        // since the input file was written just above.
        if (image || (code != kRipFileDamaged && code != kRipFileNoMemory)) std::abort();
        return 0;
    }
    if (!image || !Sound(image)) std::abort();
    // Touch every pixel byte the record claims.
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < image->pixelBytes; ++i)
        sum = static_cast<uint8_t>(sum + image->pixels[i]);
    const std::string saved = "C:\\fuzz\\saved.ri";
    if (!RipWriteImageFile(saved.c_str(), image)) std::abort();
    // Kept in memory because the second save goes over the same path. The comparison is between
    // the two saves, not with the input, which may spell the same image differently.
    const std::vector<uint8_t> first = Contents(saved);
    RasterImage* again = nullptr;
    if (RipReadImageFile(saved.c_str(), &again) != kRipFileOk) std::abort();
    if (!RipWriteImageFile(saved.c_str(), again) || Contents(saved) != first) std::abort();
    RipImageFree(again);
    RipImageFree(image);
    return 0;
}

void FuzzSeeds() {
    // Images pixwright edits, written by its own save.
    auto seed = [](const char* name, RasterImage* image) {
        // 29 leaves 1 when divided by 7, so the bytes simply cycle through 0 to 6.
        for (uint32_t i = 0; i < image->pixelBytes; ++i)
            image->pixels[i] = static_cast<uint8_t>(i * 29 % 7);
        const std::string path = "C:\\seed.ri";
        if (!RipWriteImageFile(path.c_str(), image)) std::abort();
        fuzz::Seed(name, Contents(path));
        // The lambda frees the image it is given, so a caller must not use it afterwards.
        RipImageFree(image);
    };
    seed("rgb", RasterImageCreate(RIMG_RGB24, 5, 3, 11811024, 11811024));
    seed("grey", RasterImageCreate(RIMG_GREY8, 3, 2, 0, 0));
    // Nine one-bit pixels spill one bit into a second byte, so each row carries unused bits.
    seed("black-and-white", RasterImageCreate(RIMG_BITS1, 9, 2, 0, 0));
    seed("16-colours", RasterImageCreate(RIMG_STD16, 3, 3, 0, 0));
    seed("256-colours", RasterImageCreate(RIMG_STD236, 2, 2, 0, 0));
    RasterPalette* palette = RasterPaletteCreate(kPaletteCustomColors, 3);
    RasterImage* custom = RasterImageCreateIndexed(palette, 4, 2, 8, 1, 0, 0);
    // Cleared before seed saves and frees the image; this function has no separate free for the
    // palette.
    custom->flags &= ~kImageForeignPalette;
    seed("custom-palette", custom);
}
