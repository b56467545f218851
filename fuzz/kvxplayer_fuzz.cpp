// The picture player: any bytes opened as a KVX picture and played, page by page and whole, into
// a callback device whose shapes play their containers and whose pages ask for the pre-pass.
// Nothing may crash, hang or grow without bound; what opens must give its bounds.
#include "fuzz_support.h"

#include "kvxbuild.h"
#include "kvxplayer.h"
#include "udx2cb.h"

namespace {

struct Client {
    UdxCallbackSet procedures{};
    UdxFront* device = nullptr;
    int depth = 0;
};

UdxClientCallbacks Callbacks(Client* client) {
    UdxClientCallbacks t{};
    t.user = client;
    t.exchangeCallbacks = [](void* u, const UdxCallbackSet* set, UdxCallbackSet* old) {
        auto* c = static_cast<Client*>(u);
        if (old) *old = c->procedures;
        c->procedures = *set;
        return 0;
    };
    t.polyCurve = [](void* u, const UdxStyle* style, int, const WorldPoint*, const PathNodeType*,
                     const WorldRect*, WorldRect*) {
        auto* c = static_cast<Client*>(u);
        if (style && style->container && c->procedures.container)
            c->procedures.container(c->device, style->container[0], c->procedures.userData);
        if (style && style->fill && style->fill->kind == kFillVector && c->procedures.pattern)
            c->procedures.pattern(c->device, style->fill->pattern.pattern, c->procedures.userData);
        if (style && style->lens && c->procedures.lens)
            c->procedures.lens(c->device, static_cast<const KvxLensLayout*>(style->lens)->procedure,
                               c->procedures.userData);
        return 0;
    };
    t.wantsPagePrepass = [](void*) { return 1; };
    t.queryCapability = [](void*, int code, const void*) { return code == kCapCallbackPlayer ? 1 : 0; };
    return t;
}

// A device layer standing for the record filter of the pre-pass.
class RecordLayer : public UdxDevice {};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    UdxLayerMakers makers{};
    makers.recordFilter = [](UdxRecordList*) -> UdxDevice* { return new RecordLayer; };
    makers.takeRecordList = [](UdxDevice*) -> UdxRecordList* { return nullptr; };
    UdxSetLayerMakers(&makers);
    KvxPlayerHandle* handle = KvxPlayerCreateFromBytes(data, size, nullptr);
    if (!handle) return 0;
    Client client;
    UdxClientCallbacks table = Callbacks(&client);
    UdxFront* device = UdxCreateDevice(kUdxCallback, &table);
    if (device) {
        client.device = device;
        KvxPlayerPlay(handle, device);
        KvxPlayerPlayPage(handle, 1, device);
        UdxDestroyDevice(device);
    }
    WorldRect bounds;
    KvxPlayerGetBounds(handle, &bounds);
    KvxPlayerDestroy(handle);
    return 0;
}

// Pictures of the builder: pages with groups, jumps, text and a pre-pass list, containers that
// use each other, a lens over a stretch of its page, in both byte orders.
void FuzzSeeds() {
    for (int code : {kKvxTechNative, kKvxTechBigEndian}) {
        KvxPictureBuilder b(code);
        int red = b.Colour(200, 0, 0);
        KvxStyleLayout filled = FillStyle(red);
        KvxStyleLayout boxed = filled;
        boxed.flags |= kKvxStyleContainer;
        boxed.container = 1;
        KvxBuildSection page;
        page.records = {PageRecord(1, {0, 1000, 1000, 0}),
                        Rec(kKvxBeginGroup, KvxBeginGroupLayout{{0, 100, 100, 0}, 1, 1, 0}),
                        Box(filled, {10, 90, 50, 20}),
                        Rec(kKvxEndGroup),
                        Rec(kKvxJumpAbsolute, KvxJumpLayout{0}),
                        Curve(boxed, {{1, 1}, {5, 5}, {9, 1}}),
                        Rec(kKvxBeginTextStream, KvxBeginTextStreamLayout{}),
                        Rec(kKvxEndTextStream),
                        Rec(kKvxBeginTextObject, KvxBeginTextObjectLayout{1}),
                        Rec(kKvxEndTextObject),
                        Rec(kKvxPushTint, KvxPushTintLayout{}),
                        Rec(kKvxPopTint),
                        Rec(kKvxPopMappingMode),
                        Rec(kKvxEndPage)};
        page.raw = {{5, {0, 0}}};
        page.fix = [](std::vector<KvxInstructionRecord>& r, const std::vector<int32_t>& at) {
            std::get<KvxBeginGroupLayout>(r[1].body).endOffset = at[4];
            std::get<KvxJumpLayout>(r[4].body).target = at[5] - 1;
        };
        page.uses = {{1, 0, 0}, {2, kKvxRefContainer, 1}};
        b.pages.push_back(page);
        KvxBuildSection procedure;
        procedure.kind = kKvxRefContainer;
        KvxStyleLayout again = filled;
        again.flags |= kKvxStyleContainer;
        again.container = 2;
        procedure.records = {Rec(kKvxBeginProcedure, KvxBeginProcedureLayout{0, {0, 100, 100, 0}, 0, 0, 1}),
                             Curve(again, {{1, 1}, {2, 2}}), Rec(kKvxEndSection)};
        b.procedures.push_back(procedure);
        again.container = 1;
        procedure.records[1] = Curve(again, {{1, 1}, {2, 2}});
        b.procedures.push_back(procedure);
        std::vector<uint8_t> file = b.Build();
        // The pre-pass list names the curve, known once the page is written.
        b.pages[0].uses[0].value = b.pages[0].positions[5];
        KvxPictureBuilder again2(code);
        again2.Colour(200, 0, 0);
        again2.pages = b.pages;
        again2.procedures = b.procedures;
        fuzz::Seed(code == kKvxTechNative ? "picture-le" : "picture-be", again2.Build());
        fuzz::Seed(code == kKvxTechNative ? "first-build-le" : "first-build-be", file);
    }
    // Named images with their masks, drawn twice, beside records naming images that are not.
    KvxPictureBuilder b;
    KvxStoredImage source{};
    source.info = {0, 0, 3, 0};
    source.data = {1, 2, 3};
    b.images = {TestNamedImage(), source};
    KvxBuildSection page;
    page.records = {PageRecord(1, {0, 1000, 1000, 0}), DrawImageRecord(1, 2, {0, 100, 100, 0}),
                    DrawImageRecord(1, 0, {0, 100, 100, 0}), DrawImageRecord(2, 1, {0, 100, 100, 0}),
                    Rec(kKvxEndPage)};
    b.pages.push_back(page);
    fuzz::Seed("images", b.Build());
}
