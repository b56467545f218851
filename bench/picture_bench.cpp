// Playing KVX pictures into the callback device: the record reader and the player alone, at
// 10 000, 100 000 and 1 000 000 records (the growth must be linear), against decoding the same
// instructions through the record layouts without playing them (the floor under the player);
// and the same pictures drawn through the GDI device.
#include "kvxbuild.h"
#include "kvxplayer.h"
#include "udx2cb.h"
#include "udx_engine.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

// A page of n shapes: filled rectangles and four-node curves, every hundredth a group of them.
// The records are made one at a time as the builder writes them.
const std::vector<uint8_t>& Picture(int n) {
    static std::map<int, std::vector<uint8_t>> made;
    auto found = made.find(n);
    if (found != made.end()) return found->second;
    KvxPictureBuilder b;
    b.memoryStep = static_cast<DWORD>(n) * 128;
    int red = b.Colour(200, 0, 0);
    KvxBuildSection page;
    const size_t last = static_cast<size_t>(n) - 1;
    KvxInstructionRecord begin = PageRecord(1, {0, 100000, 100000, 0});
    KvxInstructionRecord group = Rec(kKvxBeginGroup, KvxBeginGroupLayout{{0, 100000, 100000, 0}, 1, 1, 0});
    KvxInstructionRecord endGroup = Rec(kKvxEndGroup), end = Rec(kKvxEndPage);
    KvxInstructionRecord box = Box(FillStyle(red), {0, 50, 80, 0});
    KvxInstructionRecord curve = Curve(FillStyle(red), {{0, 0}, {10, 30}, {40, 5}, {0, 0}});
    // Record k of the page: k = 0 the page, then shape i at k = i + 1, and after a group's
    // BeginGroup (i % 100 == 0) its EndGroup; so each hundred shapes take 101 records.
    page.count = static_cast<size_t>(n);
    page.make = [&](size_t k) -> const KvxInstructionRecord& {
        if (k == 0) return begin;
        if (k == last) return end;
        size_t i = (k - 1) / 101 * 100 + ((k - 1) % 101 == 0 ? 0 : (k - 1) % 101 - 1);
        if (i % 100 == 0) return (k - 1) % 101 == 0 ? group : endGroup;
        int x = static_cast<int>((i * 37) % 90000), y = static_cast<int>((i * 91) % 90000);
        if (i % 2) {
            auto& r = std::get<KvxRectangleLayout>(box.body);
            r.bounds = {x, y + 50, x + 80, y};
            r.centre = {x + 40, y + 25};
            return box;
        }
        auto& c = std::get<KvxPolyCurveLayout>(curve.body);
        c.path.points = {{x, y}, {x + 10, y + 30}, {x + 40, y + 5}, {x, y}};
        c.bounds = {x, y + 30, x + 40, y};
        return curve;
    };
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

// The same pictures played into the GDI device over a memory bitmap of 1000 pixels square.
void BM_PlayIntoGdiDevice(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<uint8_t>& file = Picture(n);
    UdxBenchTarget target(1000, 100);
    KvxPlayerHandle* handle = KvxPlayerCreateFromBytes(file.data(), file.size(), nullptr);
    if (!handle || !target.device) {
        state.SkipWithError("picture or device not made");
        if (handle) KvxPlayerDestroy(handle);
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(KvxPlayerPlay(handle, target.device));
    state.SetItemsProcessed(state.iterations() * n);
    KvxPlayerDestroy(handle);
}
BENCHMARK(BM_PlayIntoGdiDevice)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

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
