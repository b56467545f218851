// Pictures painted as the editors show them: any bytes opened as a KVX picture and played onto a
// small DIB device, smooth or aliased, 24-bit or of 236 colours by the first byte, the colour
// model configured as in the editors. The seeds are fountain fills of every kind, whose bands the
// device paints one by one; mutated corners and centres reach the world range's ends. Nothing may
// crash, hang or grow without bound.
#include "colour_setup.h"
#include "fuzz_support.h"

#include "kvxdraw.h"
#include "kvxplayer.h"
#include "udxdib.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kPixels = 40;
constexpr int kUnit = 100; // world units a pixel

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput(fuzz::SetUpColour);
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    KvxPlayerHandle* handle = KvxPlayerCreateFromBytes(data + 1, size - 1, nullptr);
    if (!handle) return 0;
    UdxDibDesc desc{};
    desc.newImage = 1;
    desc.format = mode & 2 ? kDibFormatStd236 : kDibFormatRgb;
    desc.width = desc.height = kPixels;
    desc.world = {0, kPixels * kUnit - 1, kPixels * kUnit - 1, 0};
    desc.smoothEdges = mode & 1;
    desc.fountainSteps = 1 + (mode >> 2);
    if (UdxFront* device = UdxCreateDevice(kUdxDib, &desc)) {
        KvxPlayerPlay(handle, device);
        UdxDestroyDevice(device);
        RasterImageFree(desc.image);
    }
    KvxPlayerDestroy(handle);
    return 0;
}

// A page of fountain-filled shapes (a curve, a rectangle, an ellipse) of each kind, with centres
// off the middle, edge pads and turns, smooth and aliased.
void FuzzSeeds() {
    for (int type = kFountainLinear; type <= kFountainSquare; ++type) {
        UdxFill fill{};
        fill.kind = kFillFountain;
        fill.fountain.type = static_cast<int16_t>(type);
        fill.fountain.angle = 30000000 * type;
        fill.fountain.edgePad = static_cast<int16_t>(5 * type);
        fill.fountain.centreX = 10 * type;
        fill.fountain.centreY = -15 * type;
        fill.fountain.stopCount = 2;
        fill.fountain.stops[0] = {{5, 5, 0, {200, 20, 20, 0}}, 0, {}};
        fill.fountain.stops[1] = {{5, 5, 0, {20, 20, 200, 0}}, 100, {}};
        const UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
        UdxKvxWriterDesc desc{};
        desc.coords32 = 1;
        desc.extent = {0, kPixels * kUnit, kPixels * kUnit, 0};
        const DrawnPicture drawn = DrawPicture(
            desc,
            [&style](UdxFront* d) {
                const WorldPoint p[7] = {{200, 200},  {1800, 300}, {1900, 900}, {1500, 1900},
                                         {900, 1800}, {300, 1300}, {200, 200}};
                const PathNodeType t[7] = {kNodeStart,
                                           kNodeLine,
                                           kNodeControl,
                                           kNodeControl,
                                           kNodeCurve,
                                           kNodeLine,
                                           static_cast<PathNodeType>(kNodeLine | kNodeClose)};
                const WorldRect b = {200, 1900, 1900, 200};
                const WorldRect r = {2100, 3800, 3800, 2100}, e = {200, 3800, 1900, 2100};
                UdxBeginPage(d);
                UdxPolyCurve(d, &style, 7, p, t, &b, nullptr);
                UdxRectangle(d, &style, 2950, 2950, 1700, 1700, 300, 0, &r, nullptr);
                UdxEllipse(d, &style, 1050, 2950, 1700, 1500, 0, 0, 0, 0, &e, nullptr);
                UdxEndPage(d);
            },
            true);
        if (drawn.finish != 0) continue;
        for (uint8_t mode : {0, 1, 2, 3, 4 * 19 + 1}) {
            std::vector<uint8_t> input(drawn.form.size() + 1, mode);
            std::copy(drawn.form.begin(), drawn.form.end(), input.begin() + 1);
            fuzz::Seed("fountain" + std::to_string(type) + "_" + std::to_string(mode), input);
        }
    }
}
