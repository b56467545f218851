// The picture player: any bytes opened as a KVX picture and played, page by page and whole, into
// a callback device whose shapes play their containers and whose pages ask for the pre-pass.
// Nothing may crash, hang or grow without bound; what opens must give its bounds.
#include "fuzz_support.h"

#include "kvxbuild.h"
#include "kvxdamage.h"
#include "kvxdraw.h"
#include "testlayers.h"
#include "kvxplayer.h"
#include "riffwalk.h"
#include "kvxwdev.h"
#include "udx2cb.h"

#include <cstring>
#include <string>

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
            c->procedures.lens(c->device, static_cast<const UdxLensRecord*>(style->lens)->key,
                               c->procedures.userData);
        return 0;
    };
    t.wantsPagePrepass = [](void*) { return 1; };
    t.queryCapability = [](void*, int code, const void*) { return code == kCapCallbackPlayer ? 1 : 0; };
    return t;
}

// A device layer standing for the record filter of the pre-pass, the device's only layer.
class RecordLayer : public UdxDevice {};
const UdxLayerMakers kLayers = RecordingInto<RecordLayer>({});

// A picture of 16-bit coordinates as the writer device makes it: two pages, a group, shapes with
// fills, a clip and a transform.
std::vector<uint8_t> Picture16(int techCode) {
    UdxKvxWriterDesc desc{};
    desc.techCode = techCode;
    desc.extent = {0, 254 * 100, 254 * 100, 0};
    int rc = -1;
    const DrawnPicture drawn = DrawPicture(
        desc,
        [&rc](UdxFront* d) {
            SeedPaint paint;
            const UdxStyle* style = &paint.style;
            const WorldPoint p[3] = {{0, 0}, {2540, 0}, {0, 2540}};
            const PathNodeType t[3] = {kNodeStart, kNodeLine,
                                       static_cast<PathNodeType>(kNodeLine | kNodeClose)};
            const WorldRect b = {0, 2540, 2540, 0};
            rc = UdxBeginPage(d) | UdxBeginGroup(d) | UdxPolyCurve(d, style, 3, p, t, &b, nullptr) |
                 UdxEndGroup(d) | UdxRectangle(d, style, 1270, 1270, 2540, 2540, 254, 0, &b, nullptr) |
                 UdxEndPage(d) | UdxBeginPage(d) | UdxAddClippingRegion(d, &paint.clip, 0) |
                 UdxAddGlobalTransfo(d, &paint.move) |
                 UdxEllipse(d, style, 0, 0, 2540, 1270, 0, 9000000, 1, 0, &b, nullptr) |
                 UdxRestoreLastGlobalTransfo(d) | UdxRemoveLastClippingRegion(d) | UdxEndPage(d);
        },
        true);
    return rc == 0 && drawn.finish == 0 ? drawn.form : std::vector<uint8_t>{};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    KvxPlayerHandle* handle = KvxPlayerCreateFromBytes(data, size, nullptr);
    if (!handle) return 0;
    Client client;
    UdxClientCallbacks table = Callbacks(&client);
    UdxFront* device = UdxCreateDevice(kUdxCallback, &table, &kLayers);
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
        fuzz::Seed(code == kKvxTechNative ? "picture16-le" : "picture16-be", Picture16(code));
    }

    {
        // A colour lens over the start of its page and a text stream with a paragraph and the
        // information of its characters (whose font the picture does not hold).
        KvxPictureBuilder b;
        int red = b.Colour(200, 0, 0);
        KvxStyleLayout lensed = FillStyle(red);
        lensed.flags |= kKvxStyleLens;
        lensed.lens = {1, 3,   40, static_cast<int16_t>(red), static_cast<int16_t>(red), 0, 0, 1, -5,
                       7, 100, 200};
        KvxParagraphLayout paragraph{};
        paragraph.style = FillStyle(red);
        paragraph.font = {1, 1200, 0};
        paragraph.tabs = {{1000, 1}};
        KvxCharInfoLayout info{};
        info.flags = 0x1 | 0x10;
        info.font = 1;
        info.style = FillStyle(red);
        KvxBuildSection page;
        page.records = {PageRecord(1, {0, 1000, 1000, 0}),
                        Box(FillStyle(red), {10, 90, 50, 20}),
                        Curve(lensed, {{0, 0}, {500, 0}, {250, 400}}),
                        Rec(kKvxBeginTextStream, KvxBeginTextStreamLayout{1, {0, 500, 800, 0}, 0, 0, 0}),
                        Rec(kKvxBeginParagraph, paragraph),
                        Rec(kKvxCharInfo, info),
                        Rec(kKvxCharacters, KvxCharactersLayout{{'a', 'b'}, {1, 2}}),
                        Rec(kKvxEndParagraph),
                        Rec(kKvxEndTextStream),
                        Rec(kKvxEndPage)};
        page.uses = {{1, 0, 0}, {2, kKvxRefLens, 1}};
        b.pages.push_back(page);
        KvxBuildSection lens;
        lens.kind = kKvxRefLens;
        b.procedures.push_back(lens);
        b.Build();
        // The positions of the lens instruction and of what lies under it, known once written.
        KvxPictureBuilder again(kKvxTechNative);
        again.Colour(200, 0, 0);
        again.pages = b.pages;
        again.pages[0].uses[0].value = b.pages[0].positions[2];
        again.procedures = b.procedures;
        again.procedures[0].lens = {kKvxRefPages,    -1, 1, b.pages[0].positions[1], b.pages[0].positions[2],
                                    {0, 400, 500, 0}};
        fuzz::Seed("lens-and-text-stream", again.Build());
    }
    {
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
    {
        // A 16-bit picture drawing a 1-bit 'BM' image of inverted colours and an 'RI' one.
        KvxPictureBuilder b(kKvxTechNative, true);
        const std::vector<uint8_t> rows = {0xA0, 0, 0, 0, 0x50, 0, 0, 0};
        b.images = {TestStoredFile(kBitmapFileBm, TestBmFile(1, 4, 2, {{255, 255, 255}, {0, 0, 0}}, rows)),
                    TestStoredFile(kBitmapFileRi, TestImageFile(false))};
        KvxBuildSection page;
        page.records = {PageRecord(1, {0, 1000, 1000, 0}), DrawImageRecord(1, 0, {0, 100, 100, 0}),
                        DrawImageRecord(2, 0, {0, 100, 100, 0}), Rec(kKvxEndPage)};
        b.pages.push_back(page);
        fuzz::Seed("images16", b.Build());
    }
    // Damage that still plays.
    int n = 0;
    for (KvxDamage damage : kKvxDamages)
        fuzz::Seed("damaged-" + std::to_string(++n), KvxDamagedPicture(damage));
}
