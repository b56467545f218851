// One million records through the KVX writer device into a file, against reading the same file
// back (loading the form and decoding every instruction of its page). Reported as bytes and
// items (records) per second; the goal is writing within twice the time of reading.
#include "kvxwdev.h"

#include "kvxfile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRecords = 1000000;

std::string FilePath() {
    static const std::string path = "/tmp/kvxwriter_bench_" + std::to_string(getpid()) + ".kvx";
    return path;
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

long FileSize() {
    FILE* f = std::fopen(FilePath().c_str(), "rb");
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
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

} // namespace

BENCHMARK(WriteFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReadFile)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    PictureRegisterDevices();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(FilePath().c_str());
    return 0;
}
