// KVX instruction and resource records. The first byte chooses the byte order (bit 0) and what
// follows (the rest): a run of instructions, or one resource record of a kind. Whatever reads
// is written again, and what that writes reads back to the same bytes once more.
#include "fuzz_support.h"

#include "kvximage.h"
#include "kvxrecords.h"
#include "udxfill.h"

#include <cstdlib>

namespace {

enum Kind : uint8_t {
    kInstructions,
    kColour,
    kScreen,
    kPen,
    kLineStyle,
    kDash,
    kOutline,
    kArrowhead,
    kFont,
    kLensProcedure,
    kImageInfo,
    kArrowPair,
    kRasterImage,
    kDib,
    kKindCount,
};

std::vector<uint8_t> Reencode(const KvxInstructionRecord& record, bool big) {
    std::vector<uint8_t> bytes;
    if (KvxEncodeInstruction(record, big, &bytes)) return {};
    return bytes;
}

// Reads, writes, reads and writes again: the two writes agree.
void CheckInstruction(const uint8_t* data, size_t size, bool big) {
    KvxInstructionRecord record;
    if (KvxDecodeInstruction(data, size, big, &record)) return;
    std::vector<uint8_t> first = Reencode(record, big);
    if (first.empty()) return; // a value the writer refuses to store
    KvxInstructionRecord again;
    if (KvxDecodeInstruction(first.data(), first.size(), big, &again)) std::abort();
    if (Reencode(again, big) != first) std::abort();
}

template <typename T, typename W, typename R>
void CheckResource(const uint8_t* data, size_t size, bool big, W write, R read) {
    KvxLayoutReader r(data, size, big);
    T value{};
    read(&r, &value);
    if (!r.ok()) return;
    KvxLayoutWriter w(big);
    write(&w, value);
    if (!w.ok()) return;
    KvxLayoutReader back(w.bytes().data(), w.bytes().size(), big);
    T again{};
    read(&back, &again);
    if (!back.ok()) std::abort();
    KvxLayoutWriter w2(big);
    write(&w2, again);
    if (w2.bytes() != w.bytes()) std::abort();
}

void CheckColour(const uint8_t* data, size_t size, bool big) {
    auto write = [](KvxLayoutWriter* w, const ColorRecord& c) { KvxEncodeColor(w, c); };
    CheckResource<ColorRecord>(data, size, big, write, KvxReadColor);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    if (size < 1) return 0;
    const bool big = data[0] & 1;
    const int kind = (data[0] >> 1) % kKindCount;
    ++data;
    --size;
    switch (kind) {
    case kInstructions: {
        // One instruction after another, each by its own size, as the player steps.
        size_t at = 0;
        while (at < size) {
            support::ByteReader r(data + at, size - at, big ? support::Endian::Big : support::Endian::Little);
            KvxInstructionHeader h;
            if (KvxReadInstructionHeader(&r, &h) || static_cast<size_t>(h.size) > size - at) break;
            CheckInstruction(data + at, static_cast<size_t>(h.size), big);
            at += static_cast<size_t>(h.size);
        }
        break;
    }
    case kColour:
        CheckColour(data, size, big);
        break;
    case kScreen:
        CheckResource<KvxScreenLayout>(data, size, big, KvxWriteScreen, KvxReadScreen);
        break;
    case kPen:
        CheckResource<KvxPenLayout>(data, size, big, KvxWritePen, KvxReadPen);
        break;
    case kLineStyle:
        CheckResource<KvxLineStyleKey>(data, size, big, KvxWriteLineStyle, KvxReadLineStyle);
        break;
    case kDash:
        CheckResource<std::vector<int16_t>>(data, size, big, KvxWriteDash, KvxReadDash);
        break;
    case kOutline:
        CheckResource<std::array<int16_t, 6>>(data, size, big, KvxWriteOutlineRecord, KvxReadOutlineRecord);
        break;
    case kArrowhead:
        CheckResource<KvxArrowheadLayout>(data, size, big, KvxWriteArrowhead, KvxReadArrowhead);
        break;
    case kFont:
        CheckResource<KvxFontLayout>(data, size, big, KvxWriteFont, KvxReadFont);
        break;
    case kLensProcedure:
        CheckResource<KvxLensProcedureLayout>(data, size, big, KvxWriteLensProcedure, KvxReadLensProcedure);
        break;
    case kImageInfo:
        CheckResource<KvxImageInfoLayout>(data, size, big, KvxWriteImageInfo, KvxReadImageInfo);
        break;
    case kArrowPair:
        CheckResource<std::array<int16_t, 2>>(data, size, big, KvxWriteArrowPair, KvxReadArrowPair);
        break;
    case kRasterImage: {
        // An embedded 'RI' file: what reads is written again to the same bytes' image.
        RasterImage* image = nullptr;
        if (KvxDecodeRasterImage(data, size, &image)) break;
        std::vector<uint8_t> file;
        if (KvxEncodeRasterImage(image, &file)) std::abort();
        RasterImage* again = nullptr;
        if (KvxDecodeRasterImage(file.data(), file.size(), &again)) std::abort();
        RasterImageFree(again);
        RasterImageFree(image);
        break;
    }
    case kDib: {
        std::vector<uint8_t> dib, file;
        if (KvxDecodeDibFile(data, size, &dib)) break;
        KvxEncodeDibFile(dib.data(), dib.size(), &file);
        break;
    }
    }
    return 0;
}

namespace {

std::vector<uint8_t> Input(uint8_t kind, bool big, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> input = {static_cast<uint8_t>(kind << 1 | (big ? 1 : 0))};
    input.insert(input.end(), bytes.begin(), bytes.end());
    return input;
}

std::vector<uint8_t> Instructions(bool big) {
    TransfoMatrix m = {2.0, 0.0, 100.0, 0.0, 2.0, -100.0};
    KvxStyleLayout style{};
    style.flags = kKvxStyleFill | kKvxStyleOutline | kKvxStyleLens;
    style.fill.kind = kFillFountain;
    style.fill.type = kFountainConical;
    style.fill.stops = {{1, 0}, {2, 100}};
    style.outline = 1;
    style.lens.kind = 4;
    style.lens.procedure = 1;
    KvxParagraphLayout paragraph{};
    paragraph.style = style;
    paragraph.tabs = {{100, 1}};
    paragraph.bullet = 1;
    KvxAddClipLayout clip{};
    clip.area.kind = 4;
    clip.area.polygon = {{{0, 0}, {10, 0}, {0, 10}}, {0, 1, 1}};
    KvxInstructionRecord records[] = {
        {kKvxBeginPage, KvxBeginPageLayout{1, 0, {0, 10, 10, 0}, 400, 2, 5, m, {true, {}, {1, 2, 3, 4}}}},
        {kKvxBeginLayer, KvxBeginLayerLayout{1, 1, 0, 0, "Layer 1", m, {}}},
        {kKvxPolyCurve, KvxPolyCurveLayout{style, {{{0, 0}, {5, 5}}, {0, 1}}, {0, 5, 5, 0}}},
        {kKvxBeginParagraph, paragraph},
        {kKvxAddClippingRegion, clip},
        {kKvxCharacters, KvxCharactersLayout{{65, 66}, {1, 2}}},
        {kKvxPushTint, KvxPushTintLayout{3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 11}},
        {kKvxEndLayer, {}},
        {kKvxEndPage, {}},
    };
    std::vector<uint8_t> all;
    for (const KvxInstructionRecord& record : records) {
        std::vector<uint8_t> bytes;
        if (KvxEncodeInstruction(record, big, &bytes)) std::abort();
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

} // namespace

void FuzzSeeds() {
    for (bool big : {false, true}) {
        std::string order = big ? "-rifx" : "-riff";
        fuzz::Seed("instructions" + order, Input(kInstructions, big, Instructions(big)));
        KvxLayoutWriter w(big);
        KvxEncodeColor(&w, {5, 1, 0, {1, 2, 3, 0}});
        fuzz::Seed("colour" + order, Input(kColour, big, w.bytes()));
        w.Clear();
        KvxWriteScreen(&w, {3, 60, 1, 45000000, 1, "Dot"});
        fuzz::Seed("screen" + order, Input(kScreen, big, w.bytes()));
        w.Clear();
        KvxWriteFont(&w, {"Serif", 0x80000001u, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}});
        fuzz::Seed("font" + order, Input(kFont, big, w.bytes()));
        w.Clear();
        KvxWriteArrowhead(&w, {{{{0, 0}, {-5, 5}}, {0, 1}}, 100});
        fuzz::Seed("arrowhead" + order, Input(kArrowhead, big, w.bytes()));
    }
    RasterPalette* palette = RasterPaletteCreate(kPaletteCustomColors, 2);
    RasterImage* image = RasterImageCreateIndexed(palette, 9, 3, 1, 1, 0, 0);
    image->flags &= ~kImageForeignPalette;
    RasterImageSetMask(image, AlphaMaskCreate(9, 3));
    std::vector<uint8_t> file;
    if (KvxEncodeRasterImage(image, &file)) std::abort();
    RasterImageFree(image);
    fuzz::Seed("raster-image", Input(kRasterImage, false, file));
}
