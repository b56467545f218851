// One million records through the KVX writer device into a file, against reading the same file
// back (loading the form and decoding every instruction of its page). Reported as bytes and
// items (records) per second; the goal is writing within twice the time of reading.
// A varied picture too: 100 to 100 000 shapes, each with a fill and an outline that change from
// shape to shape, written, against reading the file and playing it into a callback device; the
// small pictures show what a save costs beyond its records.
// The counter "fnv" is a hash of the file written, to show that a change kept its bytes.
// SaveVaried writes the varied picture's finished bytes through the same durable save (aside,
// flushed, replaced, the folder flushed) without the writer: what any save of that file costs.
// The files go to a folder of the run's own, as a picture goes to its folder: a save sweeps its
// folder for what killed saves left, which costs by the folder's entries, and a shared /tmp
// holds what every earlier run left there.
#include "interleaved.h"
#include "kvxwdev.h"

#include "kvxfile.h"
#include "kvxplayer.h"
#include "udx2cb.h"
#include "win32/kernel_save.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 1000000;
constexpr int kVariedShapes[] = {100, 1000, 10000, 100000};

// The run's own folder (its data root too), made before anything reads the data root.
const OwnDataRoot* g_folder = nullptr;

std::string FilePath(const char* what = "") {
    return g_folder->path() + "/" + std::string(what) + "picture.kvx";
}

int DrawMillion(UdxFront* device, void*) {
    UdxFill fill{};
    fill.kind = kFillUniform;
    fill.uniform.colour = {5, 5, 0, {10, 20, 30, 0}};
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    const PathNodeType t[4] = {kNodeStart, kNodeLine, kNodeLine, kNodeLine | kNodeClose};
    for (int i = 0; i < kRecords; ++i) {
        const int x = (i % 1000) * 200, y = (i / 1000) * 200;
        const WorldPoint p[4] = {{x, y}, {x + 150, y}, {x + 150, y + 150}, {x, y + 150}};
        const WorldRect b = {x, y + 150, x + 150, y};
        if (int rc = UdxPolyCurve(device, &style, 4, p, t, &b, nullptr)) return rc;
    }
    return 0;
}

// Shape i of the varied picture of `*shapes` shapes: a curve, a rectangle or an ellipse, filled with one of
// 50 colours (every fifth a two-stop fountain) and outlined 2 to 41 units wide in one of 7 colours, with caps
// and joins in turn; a tenth of the outlines dashed.
int DrawVaried(UdxFront* device, void* shapes) {
    auto colour = [](int n) {
        return ColorRecord{5, 5, 0, {uint8_t(n * 37), uint8_t(n * 91), uint8_t(n * 13), 0}};
    };
    const PathNodeType t[7] = {kNodeStart, kNodeLine, kNodeControl,          kNodeControl,
                               kNodeCurve, kNodeLine, kNodeLine | kNodeClose};
    UdxFill fill{};
    UdxOutline outline{};
    UdxStyle style{&fill, &outline, nullptr, nullptr, nullptr};
    const int count = *static_cast<const int*>(shapes);
    for (int i = 0; i < count; ++i) {
        fill = {};
        if (i % 5 == 4) {
            fill.kind = kFillFountain;
            fill.fountain.type = kFountainLinear;
            fill.fountain.angle = (i % 8) * 45000000;
            fill.fountain.stopCount = 2;
            fill.fountain.stops[0] = {colour(i % 50), 0, {}};
            fill.fountain.stops[1] = {colour(i % 50 + 1), 100, {}};
        } else {
            fill.kind = kFillUniform;
            fill.uniform.colour = colour(i % 50);
        }
        outline = {};
        outline.flags = i % 10 == 3 ? kOutlineDashed : kOutlineSolid;
        outline.cap = static_cast<uint16_t>(i % 3);
        outline.join = static_cast<uint16_t>(i / 3 % 3);
        outline.width = 2 + i % 40;
        outline.aspect = 100;
        outline.colour = colour(i % 7 + 100);
        outline.dashCount = outline.flags == kOutlineDashed ? 2 : 0;
        outline.dashes[0] = 3;
        outline.dashes[1] = 2;
        const int x = (i % 300) * 200, y = (i / 300) * 200;
        const WorldRect b = {x, y + 150, x + 150, y};
        int rc;
        if (i % 3 == 0) {
            const WorldPoint p[7] = {{x, y},
                                     {x + 150, y},
                                     {x + 150, y + 50},
                                     {x + 100, y + 150},
                                     {x + 60, y + 150},
                                     {x + 20, y + 100},
                                     {x, y + 40}};
            rc = UdxPolyCurve(device, &style, 7, p, t, &b, nullptr);
        } else if (i % 3 == 1) {
            rc = UdxRectangle(device, &style, x + 75, y + 75, 150, 150, i % 4 == 1 ? 20 : 0, 0, &b, nullptr);
        } else {
            rc = UdxEllipse(device, &style, x + 75, y + 75, 150, 150, 0, 0, 0, 0, &b, nullptr);
        }
        if (rc) return rc;
    }
    return 0;
}

long FileSize(const std::string& path = FilePath()) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes(static_cast<size_t>(FileSize(path)));
    FILE* f = std::fopen(path.c_str(), "rb");
    size_t got = f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
    if (f) std::fclose(f);
    if (got != bytes.size()) bytes.clear();
    return bytes;
}

// FNV-1a of the file's bytes (32 bits: a counter holds it exactly).
double Fnv(const std::string& path) {
    uint32_t h = 2166136261u;
    for (uint8_t b : FileBytes(path))
        h = (h ^ b) * 16777619u;
    return h;
}

void WriteFile(benchmark::State& state) {
    UdxKvxWriterDesc desc{};
    desc.coords32 = 1;
    for (auto _ : state) {
        if (KvxWritePictureFile(FilePath().c_str(), desc, DrawMillion, nullptr))
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * FileSize());
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["fnv"] = Fnv(FilePath());
}

void ReadFile(benchmark::State& state) {
    UdxKvxWriterDesc desc{};
    desc.coords32 = 1;
    if (FileSize() == 0) KvxWritePictureFile(FilePath().c_str(), desc, DrawMillion, nullptr);
    for (auto _ : state) {
        FILE* f = std::fopen(FilePath().c_str(), "rb");
        std::vector<uint8_t> bytes(static_cast<size_t>(FileSize()));
        size_t got = f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
        if (f) std::fclose(f);
        std::vector<uint8_t> form;
        if (got != bytes.size() || KvxInputStream::LoadBytes(bytes.data(), bytes.size(), &form)) {
            state.SkipWithError("read failed");
            break;
        }
        // The page chunk follows the header, profile and extent chunks.
        size_t at = 12;
        while (at + 8 <= form.size() && std::memcmp(form.data() + at, "page", 4) != 0) {
            uint32_t size;
            std::memcpy(&size, form.data() + at + 4, 4);
            at += 8 + size + (size & 1);
        }
        uint32_t size;
        std::memcpy(&size, form.data() + at + 4, 4);
        size_t q = at + 8;
        const size_t end = q + size;
        long records = 0;
        KvxInstructionRecord record;
        while (q < end) {
            int16_t s16;
            std::memcpy(&s16, form.data() + q, 2);
            if (KvxDecodeInstruction(form.data() + q, static_cast<size_t>(s16), false, &record)) break;
            q += static_cast<size_t>(s16);
            ++records;
        }
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(state.iterations() * FileSize());
    state.SetItemsProcessed(state.iterations() * kRecords);
}

std::string VariedPath(int shapes) {
    return FilePath(("varied" + std::to_string(shapes) + "_").c_str());
}

// The varied picture's file, written first when the writer's bench has not left it.
std::string VariedFile(int shapes) {
    const std::string path = VariedPath(shapes);
    if (FileSize(path) == 0) {
        UdxKvxWriterDesc desc{};
        desc.coords32 = 1;
        KvxWritePictureFile(path.c_str(), desc, DrawVaried, &shapes);
    }
    return path;
}

void WriteVaried(benchmark::State& state) {
    UdxKvxWriterDesc desc{};
    desc.coords32 = 1;
    int shapes = static_cast<int>(state.range(0));
    const std::string path = VariedPath(shapes);
    for (auto _ : state) {
        if (KvxWritePictureFile(path.c_str(), desc, DrawVaried, &shapes)) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * FileSize(path));
    state.SetItemsProcessed(state.iterations() * shapes);
    state.counters["fnv"] = Fnv(path);
}

// The picture's bytes alone through the save the writer uses.
void SaveVaried(benchmark::State& state) {
    const int shapes = static_cast<int>(state.range(0));
    const std::string path = VariedFile(shapes);
    const std::vector<uint8_t> bytes = FileBytes(path);
    for (auto _ : state) {
        SaveAside save(path.c_str(), "kvx");
        if (!save.CommitBytes(bytes.data(), static_cast<DWORD>(bytes.size())))
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    state.SetItemsProcessed(state.iterations() * shapes);
}

// Read from the file and played into a device that takes every shape and draws nothing.
void ReadAndPlayVaried(benchmark::State& state) {
    const int shapes = static_cast<int>(state.range(0));
    const std::string path = VariedFile(shapes);
    UdxClientCallbacks sink{};
    sink.isRectVisible = [](void*, const WorldRect*) { return 1; };
    sink.beginPage = [](void*) { return 0; };
    sink.endPage = [](void*) { return 0; };
    sink.rectangle = [](void*, const UdxStyle*, int, int, int, int, int, int, const WorldRect*, WorldRect*) {
        return 0;
    };
    sink.ellipse = [](void*, const UdxStyle*, int, int, int, int, int, int, int, int, const WorldRect*,
                      WorldRect*) { return 0; };
    sink.polyCurve = [](void*, const UdxStyle*, int, const WorldPoint*, const PathNodeType*, const WorldRect*,
                        WorldRect*) { return 0; };
    sink.queryCapability = [](void*, int, const void*) { return 1; }; // draws every style itself
    UdxFront* device = UdxCreateDevice(kUdxCallback, &sink);
    for (auto _ : state) {
        std::vector<uint8_t> bytes = FileBytes(path);
        KvxPlayerHandle* handle = KvxPlayerCreateFromBytes(bytes.data(), bytes.size(), nullptr);
        if (!device || !handle || KvxPlayerPlay(handle, device)) state.SkipWithError("read failed");
        if (handle) KvxPlayerDestroy(handle);
    }
    if (device) UdxDestroyDevice(device);
    state.SetBytesProcessed(state.iterations() * FileSize(path));
    state.SetItemsProcessed(state.iterations() * shapes);
}

} // namespace

BENCHMARK(WriteFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReadFile)->Unit(benchmark::kMillisecond)->Iterations(3);
void VariedSizes(benchmark::internal::Benchmark* b) {
    for (int shapes : kVariedShapes)
        b->Arg(shapes);
}

BENCHMARK(WriteVaried)->Unit(benchmark::kMillisecond)->Apply(VariedSizes);
BENCHMARK(SaveVaried)->Unit(benchmark::kMillisecond)->Apply(VariedSizes);
BENCHMARK(ReadAndPlayVaried)->Unit(benchmark::kMillisecond)->Apply(VariedSizes);

int main(int argc, char** argv) {
    const OwnDataRoot folder("kvxwriter_bench");
    if (folder.path().empty()) return 1;
    g_folder = &folder;
    PictureRegisterDevices();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
