// A memory file growing to N bytes by small writes, in steps of 4 KB as a stream over a global
// block grows: the time per byte should stay flat as N grows (the block grows in place while it
// has room). The peer is a std::string appended the same chunks.
#include "interleaved.h"

#include "win32/win32.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

constexpr LONG kChunk = 1024;
constexpr DWORD kStep = 4096;

void ReportBytes(benchmark::State& state, int64_t total) {
    state.SetBytesProcessed(state.iterations() * total);
    state.counters["ns_per_byte"] =
        benchmark::Counter(static_cast<double>(state.iterations() * total),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MemoryFile(benchmark::State& state) {
    const int64_t total = state.range(0);
    char chunk[kChunk] = {1};
    for (auto _ : state) {
        MMIOINFO info{};
        info.fccIOProc = FOURCC_MEM;
        info.cchBuffer = kStep;
        info.adwInfo[0] = kStep;
        HMMIO file = mmioOpenA(nullptr, &info, MMIO_CREATE | MMIO_READWRITE);
        if (!file) {
            state.SkipWithError("mmioOpen failed");
            break;
        }
        for (int64_t done = 0; done < total; done += kChunk)
            if (mmioWrite(file, chunk, kChunk) != kChunk) {
                state.SkipWithError("mmioWrite failed");
                break;
            }
        benchmark::DoNotOptimize(mmioSeek(file, 0, SEEK_CUR));
        mmioClose(file, 0);
    }
    ReportBytes(state, total);
}

void BM_StringPeer(benchmark::State& state) {
    const int64_t total = state.range(0);
    char chunk[kChunk] = {1};
    for (auto _ : state) {
        std::string text;
        for (int64_t done = 0; done < total; done += kChunk)
            text.append(chunk, kChunk);
        benchmark::DoNotOptimize(text.data());
    }
    ReportBytes(state, total);
}

// Sizes of 1, 4 and 16 MB.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1 << 20)->Arg(4 << 20)->Arg(16 << 20)->Repetitions(3)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_MemoryFile)->Apply(Sizes);
BENCHMARK(BM_StringPeer)->Apply(Sizes);

} // namespace

int main(int argc, char** argv) {
    OwnDataRoot root("memstream_bench");
    RunInterleaved(argc, argv);
}
