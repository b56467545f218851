// Playing KVX pictures into the callback device: the record reader and the player alone, at
// 10 000, 100 000 and 1 000 000 records (the growth must be linear), against decoding the same
// instructions through the record layouts without playing them (the floor under the player).
#include "kvxbuild.h"
#include "kvxplayer.h"
#include "udx2cb.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

// A page of n shapes: filled rectangles and four-node curves, every hundredth a group of them.
const std::vector<uint8_t>& Picture(int n) {
    static std::map<int, std::vector<uint8_t>> made;
    auto found = made.find(n);
    if (found != made.end()) return found->second;
    KvxPictureBuilder b;
    int red = b.Colour(200, 0, 0);
    KvxBuildSection page;
    page.records.reserve(static_cast<size_t>(n) + 2);
    page.records.push_back(PageRecord(1, {0, 100000, 100000, 0}));
    for (int i = 0; page.records.size() < static_cast<size_t>(n) - 1; ++i) {
        int x = (i * 37) % 90000, y = (i * 91) % 90000;
        if (i % 100 == 0) {
            page.records.push_back(Rec(kKvxBeginGroup, KvxBeginGroupLayout{{0, 100000, 100000, 0}, 1, 1, 0}));
            page.records.push_back(Rec(kKvxEndGroup));
        } else if (i % 2) {
            page.records.push_back(Box(FillStyle(red), {x, y + 50, x + 80, y}));
        } else {
            page.records.push_back(
                Curve(FillStyle(red), {{x, y}, {x + 10, y + 30}, {x + 40, y + 5}, {x, y}}));
        }
    }
    page.records.push_back(Rec(kKvxEndPage));
    b.pages.push_back(std::move(page));
    return made[n] = b.Build();
}

struct Sink {
    UdxClientCallbacks table{};
    Sink() {
        table.isRectVisible = [](void*, const WorldRect*) { return 1; };
        table.beginPage = [](void*) { return 0; };
        table.endPage = [](void*) { return 0; };
        table.beginGroup = [](void*) { return 0; };
        table.endGroup = [](void*) { return 0; };
        table.rectangle = [](void*, const UdxStyle*, int, int, int, int, int, int, const WorldRect*,
                             WorldRect*) { return 0; };
        table.polyCurve = [](void*, const UdxStyle*, int, const WorldPoint*, const PathNodeType*,
                             const WorldRect*, WorldRect*) { return 0; };
        table.queryCapability = [](void*, int, const void*) { return 0; };
    }
};

void BM_PlayIntoCallbackDevice(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<uint8_t>& file = Picture(n);
    KvxPlayerHandle* handle = KvxPlayerCreateFromBytes(file.data(), file.size(), nullptr);
    Sink sink;
    UdxFront* device = UdxCreateDevice(kUdxCallback, &sink.table);
    if (!handle || !device) {
        state.SkipWithError("picture or device not made");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(KvxPlayerPlay(handle, device));
    state.SetItemsProcessed(state.iterations() * n);
    UdxDestroyDevice(device);
    KvxPlayerDestroy(handle);
}
BENCHMARK(BM_PlayIntoCallbackDevice)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The floor: each instruction of the page decoded through the layouts, nothing played.
void BM_DecodeLayoutsOnly(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<uint8_t>& file = Picture(n);
    KvxInputStream in(std::vector<uint8_t>(file.begin(), file.end()));
    KvxHeaderInfo header;
    KvxRefTables tables(true, false);
    int32_t master[24];
    if (KvxReadHeader(&in, &header) || KvxReadIndex(&in, header.masterIndex, &tables, master)) {
        state.SkipWithError("picture not made");
        return;
    }
    int32_t page = tables.pages.GetPageOffset(1);
    KvxInstructionRecord record;
    for (auto _ : state) {
        in.EnterChunk(kKvxChunkPage, page);
        support::ByteReader all = in.View(in.Remaining());
        size_t at = 0;
        while (at + 4 <= all.size()) {
            support::ByteReader r(all.data() + at, all.size() - at, all.endian());
            KvxInstructionHeader h;
            if (KvxReadInstructionHeader(&r, &h)) break;
            KvxDecodeInstruction(all.data() + at, static_cast<size_t>(h.size), in.bigEndian(), &record);
            at += static_cast<size_t>(h.size);
        }
        in.LeaveChunk(kKvxChunkPage);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DecodeLayoutsOnly)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
