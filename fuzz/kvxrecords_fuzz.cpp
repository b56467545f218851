// KVX instruction and resource records. The first byte chooses the byte order (bit 0), the record
// form (bit 1: the 16-bit form) and what follows (the rest): a run of instructions, or one
// resource record of a kind. Whatever reads is written again and reads back; in the tagged form
// what that writes is the same bytes once more.
#include "fuzz_support.h"

#include "cliparea.h"
#include "kvx16.h"
#include "kvx16records.h"
#include "kvximage.h"
#include "kvxrecords.h"
#include "udxfill.h"

#include "win32/win32.h"

#include <cstdlib>

namespace {

// The numbers are part of the input format: the first byte shifted right by two, modulo
// kKindCount, picks the kind. Moving a kind, or adding one and so changing the modulus, gives
// stored inputs another meaning.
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
    kStoredBitmap,
    kKindCount,
};

// An empty answer stands for a record the encoder refused; callers have no other sign of it.
std::vector<uint8_t> Reencode(const KvxInstructionRecord& record, bool big, bool coords16) {
    std::vector<uint8_t> bytes;
    if (coords16 ? Kvx16EncodeInstruction(record, big, &bytes) : KvxEncodeInstruction(record, big, &bytes))
        return {};
    return bytes;
}

// Answers nonzero on failure in both forms; the 16-bit decoder also takes the scale that brings
// its coordinates to world units.
int Decode(const uint8_t* data, size_t size, bool big, bool coords16, KvxInstructionRecord* record) {
    return coords16 ? Kvx16DecodeInstruction(data, size, big, kKvx16Scale, record)
                    : KvxDecodeInstruction(data, size, big, record);
}

// Reads, writes, reads and writes again: the two writes agree (in the 16-bit form a transform's
// offsets pass through a division and may move by their last bit, so only the reading is held).
void CheckInstruction(const uint8_t* data, size_t size, bool big, bool coords16) {
    KvxInstructionRecord record;
    // Input that does not decode is an ordinary outcome, not a failure.
    if (Decode(data, size, big, coords16, &record)) return;
    std::vector<uint8_t> first = Reencode(record, big, coords16);
    if (first.empty()) return; // a value the writer refuses to store
    KvxInstructionRecord again;
    // These bytes come from the encoder itself, so here a refusal is an error.
    if (Decode(first.data(), first.size(), big, coords16, &again)) std::abort();
    // The first write is compared with the second and not with the input, which may spell the same
    // record in another way. A refusal of the second write gives an empty vector and so differs
    // too.
    if (!coords16 && Reencode(again, big, false) != first) std::abort();
}

// Binds the scale to a 16-bit reader that wants one, which gives it the two-argument shape
// CheckResource calls.
template <typename T, void (*Read)(KvxLayoutReader*, double, T*)> void Scaled(KvxLayoutReader* r, T* value) {
    Read(r, kKvx16Scale, value);
}

// The round trip for one resource type: read, write, read, write, with the two writes compared.
// The first read and the first write may refuse the value; after that any difference or refusal
// aborts.
template <typename T, typename W, typename R>
void CheckResource(const uint8_t* data, size_t size, bool big, W write, R read, bool sameBytes = true) {
    KvxLayoutReader r(data, size, big);
    T value{};
    read(&r, &value);
    if (!r.ok()) return;
    KvxLayoutWriter w(big);
    write(&w, value);
    // A value may be readable and still have no stored form; that is accepted, as in
    // CheckInstruction.
    if (!w.ok()) return;
    KvxLayoutReader back(w.bytes().data(), w.bytes().size(), big);
    T again{};
    read(&back, &again);
    if (!back.ok()) std::abort();
    // Without sameBytes the check ends here, with the written record known to read back but its
    // bytes not compared.
    if (!sameBytes) return;
    KvxLayoutWriter w2(big);
    write(&w2, again);
    if (w2.bytes() != w.bytes()) std::abort();
}

void CheckColour(const uint8_t* data, size_t size, bool big) {
    // The lambda hands no result back, so CheckResource goes by the state of the writer alone.
    auto write = [](KvxLayoutWriter* w, const ColorRecord& c) { KvxEncodeColor(w, c); };
    CheckResource<ColorRecord>(data, size, big, write, KvxReadColor);
}

// One resource record of the 16-bit form → false for the kinds both forms share.
bool Check16(int kind, const uint8_t* data, size_t size, bool big) {
    switch (kind) {
    case kColour:
        CheckResource<ColorRecord>(
            data, size, big, [](KvxLayoutWriter* w, const ColorRecord& c) { Kvx16EncodeColor(w, c); },
            Kvx16ReadColor);
        return true;
    case kScreen:
        CheckResource<KvxScreenLayout>(data, size, big, Kvx16WriteScreen, Kvx16ReadScreen);
        return true;
    case kPen:
        // The only kind here checked without comparing bytes: a written pen must read back, but
        // its second write may differ from the first.
        CheckResource<KvxPenLayout>(data, size, big, Kvx16WritePen, Scaled<KvxPenLayout, Kvx16ReadPen>,
                                    false);
        return true;
    case kLineStyle:
        CheckResource<KvxLineStyleKey>(data, size, big, Kvx16WriteLineStyle, Kvx16ReadLineStyle);
        return true;
    case kDash:
        CheckResource<std::vector<int16_t>>(data, size, big, Kvx16WriteDash, Kvx16ReadDash);
        return true;
    case kOutline:
        CheckResource<std::array<int16_t, 6>>(data, size, big, Kvx16WriteOutlineRecord,
                                              Kvx16ReadOutlineRecord);
        return true;
    case kArrowhead:
        // The reader scales the points, yet the bytes are compared, so scaling up and storing
        // again has to give the same numbers; the lens procedure below is held to the same.
        CheckResource<KvxArrowheadLayout>(data, size, big, Kvx16WriteArrowhead,
                                          Scaled<KvxArrowheadLayout, Kvx16ReadArrowhead>);
        return true;
    case kFont:
        CheckResource<KvxFontLayout>(data, size, big, Kvx16WriteFont, Kvx16ReadFont);
        return true;
    case kLensProcedure:
        CheckResource<KvxLensProcedureLayout>(data, size, big, Kvx16WriteLensProcedure,
                                              Scaled<KvxLensProcedureLayout, Kvx16ReadLensProcedure>);
        return true;
    case kImageInfo:
        CheckResource<KvxImageInfoLayout>(data, size, big, Kvx16WriteImageInfo, Kvx16ReadImageInfo);
        return true;
    // Arrow pairs, raster images, DIBs and stored bitmaps end here and go on to the caller's
    // switch. Instructions are held back by the caller before the call.
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    if (size < 1) return 0;
    const bool big = data[0] & 1;
    const bool coords16 = data[0] & 2;
    // As an example, 0x0B sets both low bits, so big-endian and 16-bit, and 0x0B >> 2 is 2,
    // kScreen. The shifted value reaches 63, so the modulo folds it onto the 15 kinds.
    const int kind = (data[0] >> 2) % kKindCount;
    ++data;
    --size;
    // A kind with a 16-bit form is finished in Check16. Instructions skip it because their loop
    // below handles both forms, and a false answer leads into the shared cases.
    if (coords16 && kind != kInstructions && Check16(kind, data, size, big)) return 0;
    switch (kind) {
    case kInstructions: {
        // One instruction after another, each by its own size, as the player steps.
        size_t at = 0;
        while (at < size) {
            // The reader sees only what is left of the input, so a header cut short at the end
            // fails to read and stops the run.
            support::ByteReader r(data + at, size - at, big ? support::Endian::Big : support::Endian::Little);
            KvxInstructionHeader h;
            // The size is compared with what remains, which cannot wrap as a sum with the position
            // could. A negative size becomes a huge size_t and stops the loop as well.
            if (KvxReadInstructionHeader(&r, &h) || static_cast<size_t>(h.size) > size - at) break;
            // An instruction that does not decode does not end the run: the header's size still
            // leads to the next one.
            CheckInstruction(data + at, static_cast<size_t>(h.size), big, coords16);
            // This is the only step forward, so the loop relies on the header reader to turn down
            // a size of zero.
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
        // Also reached with the 16-bit bit set, as Check16 leaves this kind to the common code.
        CheckResource<std::array<int16_t, 2>>(data, size, big, KvxWriteArrowPair, KvxReadArrowPair);
        break;
    case kRasterImage: {
        // An embedded 'RI' file: what reads is written again to the same bytes' image.
        RasterImage* image = nullptr;
        if (KvxDecodeRasterImage(data, size, &image)) break;
        std::vector<uint8_t> file;
        // Stricter than for the resource records: an image that was read has to be writable, so a
        // refusal aborts.
        if (KvxEncodeRasterImage(image, &file)) std::abort();
        RasterImage* again = nullptr;
        if (KvxDecodeRasterImage(file.data(), file.size(), &again)) std::abort();
        RasterImageFree(again);
        RasterImageFree(image);
        break;
    }
    case kStoredBitmap: {
        // A stored bitmap read as each kind and copied out, kinds kept or converted by order.
        for (int asked : {8, 16, 32}) {
            // Each size asked for gets its own stream and reader, so that no position or state is
            // left over from the read before.
            KvxInputStream in(std::vector<uint8_t>(data, data + size));
            KvxImageReader reader(&in);
            // The order is given as a code, 4 for big-endian and 2 for little-endian, the same
            // numbers that the header seeds use for RIFX and RIFF.
            reader.SetByteOrder(big ? 4 : 2);
            KvxImageResult result;
            if (reader.ReadImage(static_cast<int32_t>(size), 8, asked, &result) == 0) {
                // After a successful read the result belongs to the caller, and its two parts are
                // released by different calls.
                if (result.dib) MemFree(result.dib);
                RasterImageFree(result.image);
            }
        }
        KvxInputStream in(std::vector<uint8_t>(data, data + size));
        KvxImageReader reader(&in);
        reader.SetByteOrder(big ? 4 : 2);
        // A memory file with no buffer given: the multimedia library allocates it, lets it grow in
        // steps of 8192 bytes and releases it at mmioClose.
        MMIOINFO info{};
        info.fccIOProc = FOURCC_MEM;
        info.adwInfo[0] = 8192;
        HMMIO target = mmioOpenA(nullptr, &info, MMIO_CREATE | MMIO_READWRITE);
        int32_t written;
        // Neither the result nor the written count is checked; the copy only has to come through
        // whatever bytes it is given.
        reader.CopyImage(target, static_cast<int32_t>(size), &written);
        mmioClose(target, 0);
        break;
    }
    case kDib: {
        std::vector<uint8_t> dib, file;
        // The byte order and the 16-bit bit play no part here. A DIB that decodes is encoded
        // again, but the encoder may refuse it and nothing is compared.
        if (KvxDecodeDibFile(data, size, &dib)) break;
        KvxEncodeDibFile(dib.data(), dib.size(), &file);
        break;
    }
    }
    return 0;
}

namespace {

// Packs the first byte the way the entry point takes it apart: kFont, 16-bit and big-endian give 8
// * 4 + 2 + 1 = 35, and 35 >> 2 is 8 again.
std::vector<uint8_t> Input(uint8_t kind, bool big, const std::vector<uint8_t>& bytes, bool coords16 = false) {
    std::vector<uint8_t> input = {static_cast<uint8_t>(kind << 2 | (coords16 ? 2 : 0) | (big ? 1 : 0))};
    input.insert(input.end(), bytes.begin(), bytes.end());
    return input;
}

std::vector<uint8_t> Instructions(bool big) {
    TransfoMatrix m = {2.0, 0.0, 100.0, 0.0, 2.0, -100.0};
    KvxStyleLayout style{};
    // The flags name the three parts of the style that are filled in below.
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
    clip.area.kind = kClipAreaPolygon;
    // Three points with one node type each: the start of the outline and two that continue it.
    clip.area.polygon = {{{0, 0}, {10, 0}, {0, 10}}, {0, 1, 1}};
    // The records follow the order of a real page, but each is checked by itself, so the nesting
    // has no bearing on the result.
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
        // A record that cannot be encoded is a mistake in the seed, so it aborts instead of
        // leaving a shorter run unnoticed.
        if (KvxEncodeInstruction(record, big, &bytes)) std::abort();
        // The records lie back to back without padding, because the loop that reads them steps by
        // each header's size.
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

std::vector<uint8_t> Instructions16(bool big) {
    // Coordinates are given as multiples of the scale, which makes them whole numbers in the
    // 16-bit form: 10 * u stands for 10 there.
    const int32_t u = static_cast<int32_t>(kKvx16Scale);
    // Only the offsets carry the scale; the factors of 2 are ratios and stay the same in both
    // forms.
    TransfoMatrix m = {2.0, 0.0, 100.0 * u, 0.0, 2.0, -100.0 * u};
    KvxStyleLayout style{};
    style.flags = kKvxStyleFill | kKvxStyleOutline | kKvxStyleLens;
    style.fill.kind = kFillMonoBitmap1;
    style.fill.id = 1;
    style.fill.tile = {50, 25, 0, 0, 0, 0x4};
    style.outline = 1;
    style.lens.kind = 2;
    style.lens.procedure = 1;
    // A second style brings in the other fill: the curve below is filled with the bitmap pattern,
    // while the ellipse, the paragraph and the character information use the fountain.
    KvxStyleLayout fountain{};
    fountain.flags = kKvxStyleFill;
    fountain.fill.kind = kFillFountain;
    fountain.fill.type = kFountainConical;
    fountain.fill.stops = {{1, 0}, {2, 100}};
    KvxParagraphLayout paragraph{};
    paragraph.style = fountain;
    paragraph.tabs = {{100 * u, 1}};
    paragraph.bullet = 1;
    KvxAddClipLayout clip{};
    clip.area.kind = kClipAreaPolygon;
    clip.area.polygon = {{{0, 0}, {10 * u, 0}, {0, 10 * u}}, {0, 1, 1}};
    KvxCharInfoLayout info{};
    info.flags = 0xFF;
    info.style = fountain;
    // Compared with the tagged run, this one adds an ellipse, character information and an image,
    // and has no characters record.
    KvxInstructionRecord records[] = {
        {kKvxBeginPage, KvxBeginPageLayout{1, 0, {0, 10 * u, 10 * u, 0}, 400, 2, 5, m, {true, {}, {}}}},
        {kKvxBeginLayer, KvxBeginLayerLayout{1, 1, 0, 0, "Layer 1", m, {}}},
        {kKvxPolyCurve, KvxPolyCurveLayout{style, {{{0, 0}, {5 * u, 5 * u}}, {0, 1}}, {0, 5 * u, 5 * u, 0}}},
        {kKvxEllipse,
         KvxEllipseLayout{fountain, {u, u}, 4 * u, 2 * u, 0, 900000, 0, 1, {0, 2 * u, 2 * u, 0}}},
        {kKvxBeginParagraph, paragraph},
        {kKvxCharInfo, info},
        {kKvxAddClippingRegion, clip},
        {kKvxDrawImage, KvxDrawImageLayout{{}, {u, 3 * u, 3 * u, u}, {u, 3 * u, 3 * u, u}, m, 0, 1, 0}},
        {kKvxPushTint, KvxPushTintLayout{3, {1, 2, 3, 0, 0, 0, 7, 8, 9}, 11}},
        {kKvxEndLayer, {}},
        {kKvxEndPage, {}},
    };
    std::vector<uint8_t> all;
    for (const KvxInstructionRecord& record : records) {
        std::vector<uint8_t> bytes;
        if (Kvx16EncodeInstruction(record, big, &bytes)) std::abort();
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

} // namespace

void FuzzSeeds() {
    for (bool big : {false, true}) {
        std::string order = big ? "-rifx" : "-riff";
        fuzz::Seed("instructions" + order, Input(kInstructions, big, Instructions(big)));
        // One writer serves all the seeds of a byte order. It must be cleared before each record,
        // or the bytes of the one before would stand in front of it.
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
        // The last argument sets bit 1 of the first byte; without it the 16-bit bytes would be
        // read as the tagged form.
        fuzz::Seed("16-instructions" + order, Input(kInstructions, big, Instructions16(big), true));
        w.Clear();
        Kvx16EncodeColor(&w, {5, 1, 0, {1, 2, 3, 0}});
        fuzz::Seed("16-colour" + order, Input(kColour, big, w.bytes(), true));
        w.Clear();
        Kvx16WriteScreen(&w, {3, 60, 1, 45000000, 1, "Dot"});
        fuzz::Seed("16-screen" + order, Input(kScreen, big, w.bytes(), true));
        w.Clear();
        Kvx16WritePen(&w, {254, 100, 0, {1, 0, 254, 0, 1, 0}});
        fuzz::Seed("16-pen" + order, Input(kPen, big, w.bytes(), true));
        w.Clear();
        Kvx16WriteFont(&w, {"Serif", 0x10000001u, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}});
        fuzz::Seed("16-font" + order, Input(kFont, big, w.bytes(), true));
        w.Clear();
        // The same shape as the tagged arrowhead in world units: 5 * 254 here for the 5 there.
        Kvx16WriteArrowhead(&w, {{{{0, 0}, {-5 * 254, 5 * 254}}, {0, 1}}, 254});
        fuzz::Seed("16-arrowhead" + order, Input(kArrowhead, big, w.bytes(), true));
        w.Clear();
        Kvx16WriteLensProcedure(&w, {9, 1, 2, 300, 400, {0, 254, 254, 0}});
        fuzz::Seed("16-lens-procedure" + order, Input(kLensProcedure, big, w.bytes(), true));
    }
    RasterPalette* palette = RasterPaletteCreate(kPaletteCustomColors, 2);
    RasterImage* image = RasterImageCreateIndexed(palette, 9, 3, 1, 1, 0, 0);
    // With the flag cleared the palette goes with the image, and nothing below frees it
    // separately.
    image->flags &= ~kImageForeignPalette;
    // The mask is made in the image's own size, 9 by 3.
    RasterImageSetMask(image, AlphaMaskCreate(9, 3));
    std::vector<uint8_t> file;
    if (KvxEncodeRasterImage(image, &file)) std::abort();
    RasterImageFree(image);
    // The same file feeds two paths: the raster image decoder directly, and the stored bitmap
    // reader, which has to find out the kind itself.
    fuzz::Seed("raster-image", Input(kRasterImage, false, file));
    fuzz::Seed("stored-raster-image", Input(kStoredBitmap, false, file));
    // A header of 40 bytes and 16 bytes of pixels: two pixels of 24 bits take 6 bytes, padded to
    // 8, for each of two rows.
    std::vector<uint8_t> dib(40 + 16, 0), bm;
    dib[0] = 40;
    // Width and height are 2, followed by one plane, 24 bits a pixel and an image size of 16; all
    // fit in the low byte of their little-endian fields.
    dib[4] = dib[8] = 2;
    dib[12] = 1;
    dib[14] = 24;
    dib[20] = 16;
    if (KvxEncodeDibFile(dib.data(), dib.size(), &bm)) std::abort();
    fuzz::Seed("stored-bm", Input(kStoredBitmap, false, bm));
    // The bitmap's bytes are the same as in the seed before; only the order given to the reader
    // changes.
    fuzz::Seed("stored-bm-rifx", Input(kStoredBitmap, true, bm));
}
