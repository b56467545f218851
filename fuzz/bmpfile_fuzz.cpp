// Bitmap files: recognition and every conversion between 'BM', 'RI' and 'PM' from memory files.
// The first byte picks the pair and the option bits; the answer is always 0 or 259.
#include "fuzz_support.h"

#include "bmpfile.h"
#include "raster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A growable memory file holding a copy of the bytes.
HMMIO MemoryFile(std::vector<char>& buffer) {
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = buffer.empty() ? nullptr : buffer.data();
    info.cchBuffer = static_cast<LONG>(buffer.size());
    info.adwInfo[0] = 4096;
    return mmioOpenA(nullptr, &info, MMIO_READWRITE | MMIO_CREATE);
}

constexpr uint16_t kKinds[] = {kBitmapSignatureBm, kBitmapSignatureRi, kBitmapSignaturePm};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    // A memory file needs a buffer: at least one byte.
    std::vector<char> bytes(std::max<size_t>(size - 1, 1), 0);
    std::memcpy(bytes.data(), data + 1, size - 1);
    HMMIO source = MemoryFile(bytes);
    std::vector<char> out;
    HMMIO target = MemoryFile(out);
    if (!source || !target) std::abort();

    int kind = 0;
    LONG dataSize = 0;
    const LONG before = mmioSeek(source, 0, SEEK_CUR);
    const int found = BitmapFileIdentify(source, &kind, &dataSize);
    if (found != 0 && found != kind + 1) std::abort();
    if (mmioSeek(source, 0, SEEK_CUR) != before) std::abort(); // the position is kept

    BitmapStream from{kKinds[pick % 3], source, static_cast<LONG>(size - 1)};
    BitmapStream to{kKinds[(pick / 3) % 3], target, 0};
    const int code = BitmapFileConvert(&from, &to, (pick >> 4) & 0x0F);
    if (code != kBitmapConvertOk && code != kBitmapConvertFailed) std::abort();
    mmioClose(source, 0);
    mmioClose(target, 0);
    return 0;
}

void FuzzSeeds() {
    // A small image written by the raster image writer, then converted by the library itself.
    RasterImage* image = RasterImageCreate(RIMG_RGB24, 5, 3, 2835000, 2835000);
    for (uint32_t i = 0; i < image->pixelBytes; ++i)
        image->pixels[i] = static_cast<uint8_t>(i * 29);
    std::vector<char> none;
    HMMIO ri = MemoryFile(none);
    RasterImageWriteFile(ri, image);
    RasterImageFree(image);
    auto contents = [](HMMIO h) {
        const LONG end = mmioSeek(h, 0, SEEK_END);
        std::vector<uint8_t> b(static_cast<size_t>(end));
        mmioSeek(h, 0, SEEK_SET);
        mmioRead(h, reinterpret_cast<HPSTR>(b.data()), end);
        mmioSeek(h, 0, SEEK_SET);
        return b;
    };
    // A conversion into a new memory file (the library grows its own buffer).
    auto convert = [](HMMIO source, uint16_t from, uint16_t to, size_t size) {
        std::vector<char> none;
        HMMIO target = MemoryFile(none);
        BitmapStream a{from, source, static_cast<LONG>(size)};
        BitmapStream b{to, target, 0};
        BitmapFileConvert(&a, &b, kBitmapSourceHeader);
        return target;
    };
    std::vector<uint8_t> riBytes = contents(ri);
    HMMIO pm = convert(ri, kBitmapSignatureRi, kBitmapSignaturePm, riBytes.size());
    std::vector<uint8_t> pmBytes = contents(pm);
    HMMIO bm = convert(pm, kBitmapSignaturePm, kBitmapSignatureBm, pmBytes.size());
    std::vector<uint8_t> bmBytes = contents(bm);
    for (HMMIO h : {ri, pm, bm})
        mmioClose(h, 0);

    // The pick byte: source kind + 3 x target kind, option bits in the high nibble (2: header).
    auto seed = [](const char* name, uint8_t pick, const std::vector<uint8_t>& file) {
        std::vector<uint8_t> input(file.size() + 1);
        input[0] = pick;
        std::copy(file.begin(), file.end(), input.begin() + 1);
        fuzz::Seed(name, input);
    };
    seed("ri-to-pm", 1 + 3 * 2 + 0x20, riBytes);
    seed("pm-to-bm", 2 + 3 * 0 + 0x20, pmBytes);
    seed("pm-to-ri", 2 + 3 * 1 + 0x20, pmBytes);
    seed("bm-to-pm", 0 + 3 * 2 + 0x20, bmBytes);
    seed("bm-to-ri-copy", 0 + 3 * 1 + 0x30, bmBytes);
}
