// Picture documents: any bytes opened as the editors open a picture (played whole into a writer
// device, the copy in memory), then the copy as the editors use it. Whatever the bytes, the copy
// and a 16-bit copy of it walk as plain RIFF or RIFX, and the copy opens and replays with
// nothing missed, its page pre-pass included.
#include "fuzz_support.h"

#include "kvxcopy.h"
#include "kvxdamage.h"
#include "kvxdraw.h"
#include "kvxplayer.h"
#include "riffwalk.h"
#include "udx2cb.h"
#include "udxlensrec.h"
#include "testlayers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A device layer standing for the record filter of the pre-pass, over the engine's transform and
// mapping layers: a pre-pass that leaves one pushed keeps the page recording.
class RecordLayer : public UdxDevice {};
const UdxLayerMakers kLayers = RecordingInto<RecordLayer>(OnRequestLayers());

void Fail(const char* what, const std::string& why) {
    std::fprintf(stderr, "kvxcopy: %s: %s\n", what, why.c_str());
    std::abort();
}

// The form a writer put into a memory stream (none when it wrote no whole form).
std::vector<uint8_t> FormOf(ByteStream* s) {
    const auto* data = static_cast<const uint8_t*>(GlobalLock(s->memory));
    std::vector<uint8_t> form = RiffFormAt(data, data ? GlobalSize(s->memory) : 0);
    if (data) GlobalUnlock(s->memory);
    return form;
}

// The picture copied whole as the editors copy it → the copy's form, or empty with the status.
std::vector<uint8_t> CopyOf(KvxPlayerHandle* player, bool coords32, int* status) {
    ByteStream s;
    int unused = 0;
    if (StreamOpen(&unused, kStreamMmio | kStreamMemory, 0, &s) != 1) return {};
    UdxKvxWriterDesc desc{};
    desc.target = &s;
    desc.coords32 = coords32 ? 1 : 0;
    *status = KvxCopyPicture(player, desc, nullptr, kKvxCopyAllowWrap, nullptr);
    StreamClose(&s);
    std::vector<uint8_t> form = FormOf(&s);
    if (s.memory) GlobalFree(s.memory);
    return form;
}

bool Copied(int status) {
    return status == kUdxOk || status == kKvxCopyIncomplete;
}

// What a replay of a picture onto a drawing device missed.
KvxPlayReport Replayed(const uint8_t* data, size_t size) {
    KvxPlayReport report{};
    KvxPlayerHandle* player = KvxPlayerCreateFromBytes(data, size, nullptr);
    if (!player) return report;
    UdxClientCallbacks table{};
    table.wantsPagePrepass = [](void*) { return 1; };
    // Transforms and mappings are the front's layers, as on the screen and DIB devices.
    table.queryCapability = [](void*, int, const void*) { return 0; };
    if (UdxFront* device = UdxCreateDevice(kUdxCallback, &table, &kLayers)) {
        KvxPlayerPlay(player, device);
        KvxPlayerGetReport(player, &report);
        UdxDestroyDevice(device);
    }
    KvxPlayerDestroy(player);
    return report;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    KvxPlayerHandle* source = KvxPlayerCreateFromBytes(data, size, nullptr);
    if (!source) return 0;
    int status = -1;
    const std::vector<uint8_t> copy = CopyOf(source, true, &status);
    KvxPlayerDestroy(source);
    if (!Copied(status)) return 0;
    if (const std::string why = RiffWalkError(copy); !why.empty()) Fail("the copy", why);
    KvxPlayerHandle* opened = KvxPlayerCreateFromBytes(copy.data(), copy.size(), nullptr);
    if (!opened) Fail("the copy", "does not open");
    // A copy misses nothing the picture itself replays: what a device refuses in the picture
    // (an instruction it has no way to draw) it refuses in the copy too.
    const KvxPlayReport original = Replayed(data, size);
    const KvxPlayReport copied = Replayed(copy.data(), copy.size());
    if (copied.damaged > original.damaged || copied.refused > original.refused)
        Fail("the copy", "replays with something missed");
    const std::vector<uint8_t> copy16 = CopyOf(opened, false, &status);
    if (Copied(status))
        if (const std::string why = RiffWalkError(copy16); !why.empty()) Fail("the 16-bit copy", why);
    KvxPlayerDestroy(opened);
    return 0;
}

namespace {

// A picture drawn into the writer device as a user would: a comment first, a mapping pushed
// before any page, a group with a clip and a global transform, two pages, and an embedding
// around the second as the player makes one.
std::vector<uint8_t> Drawn(int techCode, bool coords32) {
    UdxKvxWriterDesc desc{};
    desc.techCode = techCode;
    desc.coords32 = coords32 ? 1 : 0;
    auto draw = [](UdxFront* d) {
        SeedPaint paint;
        const UdxStyle* style = &paint.style;
        const WorldRect b = {0, 2540, 2540, 0}, to = {0, 5080, 5080, 0};
        int index = 0;
        UdxComment(d, "first", 0);
        UdxPushMappingMode(d, &b, &to);
        UdxBeginGroup(d);
        UdxAddClippingRegion(d, &paint.clip, 0);
        UdxAddGlobalTransfo(d, &paint.move);
        UdxRectangle(d, style, 1270, 1270, 2540, 2540, 200000, 0, &b, nullptr);
        UdxRestoreLastGlobalTransfo(d);
        UdxRemoveLastClippingRegion(d);
        UdxEndGroup(d);
        UdxPopMappingMode(d);
        UdxEndPage(d);
        UdxBeginEmbedded(d, 0, &index);
        UdxBeginPage(d);
        UdxEllipse(d, style, 0, 0, 2540, 1270, 0, 9000000, 1, 0, &b, nullptr);
        UdxEndPage(d);
        UdxEndEmbedded(d, index);
    };
    return DrawPicture(desc, draw, true).form;
}

// Two pages of two named layers, and a magnifying lens after clips that the page opens and
// clears: what a copy must keep and what a lens replay must leave as it found it.
std::vector<uint8_t> LayersAndLens() {
    UdxKvxWriterDesc desc{};
    desc.coords32 = 1;
    auto draw = [](UdxFront* d) {
        SeedPaint paint;
        const WorldRect b = {0, 2540, 2540, 0};
        for (int page = 0; page < 2; ++page) {
            UdxBeginPage(d);
            for (const char* name : {"ink", "paper"}) {
                UdxBeginLayer(d, const_cast<char*>(name));
                UdxAddGlobalTransfo(d, &paint.move);
                UdxRectangle(d, &paint.style, 1270, 1270, 2540, 2540, 0, 0, &b, nullptr);
                UdxRestoreLastGlobalTransfo(d);
                UdxEndLayer(d);
            }
            UdxEndPage(d);
        }
        UdxBeginPage(d);
        UdxAddClippingRegion(d, &paint.clip, 0);
        UdxRemoveLastClippingRegion(d);
        UdxAddClippingRegion(d, &paint.clip, 0);
        UdxClearClipping(d);
        UdxLensRecord magnify{};
        magnify.kind = kLensMagnify;
        magnify.key = 1;
        magnify.lens.value = 20;
        const UdxStyle lens{nullptr, nullptr, &magnify, nullptr, nullptr};
        const WorldPoint over[4] = {{0, 0}, {2540, 0}, {0, 2540}, {0, 0}};
        const PathNodeType types[4] = {kNodeStart, kNodeLine, kNodeLine,
                                       static_cast<PathNodeType>(kNodeLine | kNodeClose)};
        UdxPolyCurve(d, &lens, 4, over, types, &b, nullptr);
        UdxRectangle(d, &paint.style, 1270, 1270, 2540, 2540, 0, 0, &b, nullptr);
        UdxEndPage(d);
    };
    return DrawPicture(desc, draw, true).form;
}

} // namespace

void FuzzSeeds() {
    fuzz::Seed("drawn-le", Drawn(kKvxTechNative, true));
    fuzz::Seed("drawn-be", Drawn(kKvxTechBigEndian, true));
    fuzz::Seed("drawn16-le", Drawn(kKvxTechNative, false));
    fuzz::Seed("drawn16-be", Drawn(kKvxTechBigEndian, false));
    fuzz::Seed("layers-and-lens", LayersAndLens());
    int n = 0;
    for (KvxDamage damage : kKvxDamages)
        fuzz::Seed("damaged-" + std::to_string(++n), KvxDamagedPicture(damage));
}
