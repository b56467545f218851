// KVX instruction and resource records of 16-bit pictures. The first byte chooses the byte order
// (bit 0) and what follows (the rest): a run of instructions, or one resource record of a kind.
// Nothing may read past the bytes; whatever reads and can be written again reads back.
#include "fuzz_support.h"

#include "kvx16.h"
#include "kvx16records.h"
#include "udxfill.h"

#include <cstdlib>

namespace {

// The order is part of the input format: the selector picks a kind by its number, so a kind put in
// the middle changes what stored inputs mean. kKindCount must stay last, as it is the divisor that
// folds the selector into range.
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
    kKindCount,
};

// The three calls return nonzero on refusal. A refused decode or encode ends the check quietly,
// but bytes the encoder did produce must decode, or the run aborts. The two records are not
// compared field by field, so a changed value passes unnoticed.
void CheckInstruction(const uint8_t* data, size_t size, bool big) {
    KvxInstructionRecord record;
    if (Kvx16DecodeInstruction(data, size, big, kKvx16Scale, &record)) return;
    std::vector<uint8_t> bytes;
    if (Kvx16EncodeInstruction(record, big, &bytes)) return; // a value the writer refuses
    KvxInstructionRecord again;
    if (Kvx16DecodeInstruction(bytes.data(), bytes.size(), big, kKvx16Scale, &again)) std::abort();
}

// T is named by the caller, while W and R are deduced from a write(writer, value) and a
// read(reader, value) callable. Failure is taken from ok() on the reader or writer, not from a
// return value. As with instructions, only the success of the second read is checked, not that
// `again` equals `value`.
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
}

// The readers that scale their coordinates, at the scale of 16-bit files.
template <typename T, void (*Read)(KvxLayoutReader*, double, T*)> void Scaled(KvxLayoutReader* r, T* value) {
    // The scale is supplied here because CheckResource calls its reader with two arguments only.
    Read(r, kKvx16Scale, value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    // An empty input has no selector byte to read.
    if (size < 1) return 0;
    const bool big = data[0] & 1;
    // For example 0x07 gives big-endian and 7 >> 1 = 3, kPen; 0x17 gives 11, which wraps to 0,
    // kInstructions.
    const int kind = (data[0] >> 1) % kKindCount;
    // From here data and size cover the record bytes alone, and size may be 0.
    ++data;
    --size;
    switch (kind) {
    case kInstructions: {
        size_t at = 0;
        while (at < size) {
            support::ByteReader r(data + at, size - at, big ? support::Endian::Big : support::Endian::Little);
            KvxInstructionHeader h;
            // Comparing with size - at, which cannot wrap while at < size, keeps the whole
            // instruction inside the input before its bytes are handed on.
            if (KvxReadInstructionHeader(&r, &h) || static_cast<size_t>(h.size) > size - at) break;
            CheckInstruction(data + at, static_cast<size_t>(h.size), big);
            // The step comes from the header, so an instruction that CheckInstruction could not
            // decode does not end the run.
            at += static_cast<size_t>(h.size);
        }
        break;
    }
    case kColour:
        CheckResource<ColorRecord>(
            data, size, big, [](KvxLayoutWriter* w, const ColorRecord& c) { Kvx16EncodeColor(w, c); },
            Kvx16ReadColor);
        break;
    case kScreen:
        CheckResource<KvxScreenLayout>(data, size, big, Kvx16WriteScreen, Kvx16ReadScreen);
        break;
    case kPen:
        CheckResource<KvxPenLayout>(data, size, big, Kvx16WritePen, Scaled<KvxPenLayout, Kvx16ReadPen>);
        break;
    case kLineStyle:
        CheckResource<KvxLineStyleKey>(data, size, big, Kvx16WriteLineStyle, Kvx16ReadLineStyle);
        break;
    case kDash:
        CheckResource<std::vector<int16_t>>(data, size, big, Kvx16WriteDash, Kvx16ReadDash);
        break;
    case kOutline:
        CheckResource<std::array<int16_t, 6>>(data, size, big, Kvx16WriteOutlineRecord,
                                              Kvx16ReadOutlineRecord);
        break;
    case kArrowhead:
        CheckResource<KvxArrowheadLayout>(data, size, big, Kvx16WriteArrowhead,
                                          Scaled<KvxArrowheadLayout, Kvx16ReadArrowhead>);
        break;
    case kFont:
        CheckResource<KvxFontLayout>(data, size, big, Kvx16WriteFont, Kvx16ReadFont);
        break;
    case kLensProcedure:
        CheckResource<KvxLensProcedureLayout>(data, size, big, Kvx16WriteLensProcedure,
                                              Scaled<KvxLensProcedureLayout, Kvx16ReadLensProcedure>);
        break;
    case kImageInfo:
        CheckResource<KvxImageInfoLayout>(data, size, big, Kvx16WriteImageInfo, Kvx16ReadImageInfo);
        break;
    }
    return 0;
}

namespace {

// The inverse of the selector split in LLVMFuzzerTestOneInput: kPen in big-endian becomes 3 << 1 |
// 1 = 7. The shift leaves bit 0 free for the byte order.
std::vector<uint8_t> Input(uint8_t kind, bool big, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> input = {static_cast<uint8_t>(kind << 1 | (big ? 1 : 0))};
    input.insert(input.end(), bytes.begin(), bytes.end());
    return input;
}

// Builds one run of encoded instructions, a page holding a layer with varied contents, in the
// given byte order.
std::vector<uint8_t> Instructions(bool big) {
    // Coordinates below are whole multiples of the scale that the decoder is also given.
    const int32_t u = static_cast<int32_t>(kKvx16Scale);
    TransfoMatrix m = {2.0, 0.0, 100.0 * u, 0.0, 2.0, -100.0 * u};
    KvxStyleLayout style{};
    // The flags name the parts of the style that are present, so they go together with the fill,
    // outline and lens set below.
    style.flags = kKvxStyleFill | kKvxStyleOutline | kKvxStyleLens;
    style.fill.kind = kFillMonoBitmap1;
    style.fill.id = 1;
    style.fill.tile = {50, 25, 0, 0, 0, 0x4};
    style.outline = 1;
    style.lens.kind = 2;
    style.lens.procedure = 1;
    // A second style with a fill only, shared by the ellipse, the paragraph and the character
    // record.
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
    clip.area.kind = 4;
    // Points and node types run in parallel: three of each here.
    clip.area.polygon = {{{0, 0}, {10 * u, 0}, {0, 10 * u}}, {0, 1, 1}};
    KvxCharInfoLayout info{};
    info.flags = 0xFF;
    info.style = fountain;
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
        // Unlike in CheckInstruction, a refusal is fatal here, since these records are meant to be
        // writable.
        if (Kvx16EncodeInstruction(record, big, &bytes)) std::abort();
        // Records are joined with nothing between them, which is the layout the instruction loop
        // expects when it steps by header size.
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

} // namespace

void FuzzSeeds() {
    // Each seed is written once per byte order, and the suffix keeps the two files from
    // overwriting each other.
    for (bool big : {false, true}) {
        std::string order = big ? "-rifx" : "-riff";
        fuzz::Seed("instructions" + order, Input(kInstructions, big, Instructions(big)));
        // The byte order is fixed when the writer is built, so each pass needs its own. Within a
        // pass it is reused, and Clear() must come before the next record, or that seed would
        // start with the previous record's bytes.
        KvxLayoutWriter w(big);
        Kvx16EncodeColor(&w, {5, 1, 0, {1, 2, 3, 0}});
        fuzz::Seed("colour" + order, Input(kColour, big, w.bytes()));
        w.Clear();
        Kvx16WriteScreen(&w, {3, 60, 1, 45000000, 1, "Dot"});
        fuzz::Seed("screen" + order, Input(kScreen, big, w.bytes()));
        w.Clear();
        Kvx16WritePen(&w, {254, 100, 0, {1, 0, 254, 0, 1, 0}});
        fuzz::Seed("pen" + order, Input(kPen, big, w.bytes()));
        w.Clear();
        Kvx16WriteFont(&w, {"Serif", 0x10000001u, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}});
        fuzz::Seed("font" + order, Input(kFont, big, w.bytes()));
        w.Clear();
        Kvx16WriteArrowhead(&w, {{{{0, 0}, {-5 * 254, 5 * 254}}, {0, 1}}, 254});
        fuzz::Seed("arrowhead" + order, Input(kArrowhead, big, w.bytes()));
        w.Clear();
        Kvx16WriteLensProcedure(&w, {9, 1, 2, 300, 400, {0, 254, 254, 0}});
        fuzz::Seed("lens-procedure" + order, Input(kLensProcedure, big, w.bytes()));
    }
}
