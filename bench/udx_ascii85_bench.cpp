// Images written as ASCII85 PostScript: a 1024 x 1024 grey image through the PostScript
// engine's bitmap writer (row by row, into a stream that only counts the bytes), against a
// plain base-85 loop written for speed encoding the same bytes with the same line ends into a
// buffer. Both report MB/s of image data.
#include "interleaved.h"
#include "udx_engine.h"
#include "udxps.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kSide = 1024;

// The bytes are made once, from a fixed seed, so both benchmarks encode the same image. Random
// bytes make a group of four zeros very unlikely; ASCII85 has a one-character short form for it,
// which the plain loop does not write.
const std::vector<uint8_t>& Pixels() {
    static const std::vector<uint8_t> bytes = [] {
        std::mt19937 random(5);
        std::vector<uint8_t> v(size_t(kSide) * kSide);
        for (auto& b : v)
            b = static_cast<uint8_t>(random());
        return v;
    }();
    return bytes;
}

void BM_PostScriptImageAscii85(benchmark::State& state) {
    static UdxBenchEngine engine;
    RasterImage* pixels = RasterImageCreate(RIMG_GREY8, kSide, kSide, 0, 0);
    // Rows are copied one at a time, each to the address the image gives for it, so the code does
    // not assume that rows lie next to each other.
    for (int y = 0; y < kSide; ++y)
        std::copy_n(Pixels().data() + size_t(y) * kSide, kSide, RasterImagePixelAddress(pixels, 0, y));
    NamedImage* image = NamedImageFromRasterImage(pixels);
    const WorldRect box{0, 0, 254000, -254000};
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    size_t bytes = 0;
    for (auto _ : state) {
        PsJobState jobState{};
        PrintJob job{};
        job.state = &jobState;
        job.outputFlags = kPsDestinationFile;
        job.options2 = kPsOpt2Level2;
        MMIOINFO info{};
        info.pIOProc = UdxCountingProc;
        char name[] = "count";
        job.file = mmioOpenA(name, &info, MMIO_WRITE | MMIO_CREATE);
        // The count is cleared after the open and read after the close, so bytes written out only
        // by the close are counted too.
        UdxCountedBytes() = 0;
        PsWriteBitmap(&job, image, 254001, -254001, &box, &identity, nullptr, nullptr);
        mmioClose(job.file, 0);
        bytes = UdxCountedBytes();
    }
    NamedImageRelease(image);
    RasterImageFree(pixels);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide);
}

// Base 85 of whole groups, 24 groups a line, the tail group short, "~>" at the end.
size_t PlainBase85(const uint8_t* in, size_t n, char* out) {
    char* p = out;
    int groups = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // The first byte is the most significant. The digits come out as remainders, the last one
        // first, hence p[4] down to p[0]. The first digit needs no remainder: the largest value,
        // 4294967295, divided by 85 four times leaves 82, which is below 85.
        uint32_t v = uint32_t(in[i]) << 24 | uint32_t(in[i + 1]) << 16 | uint32_t(in[i + 2]) << 8 | in[i + 3];
        p[4] = char(v % 85 + 33), v /= 85;
        p[3] = char(v % 85 + 33), v /= 85;
        p[2] = char(v % 85 + 33), v /= 85;
        p[1] = char(v % 85 + 33), v /= 85;
        p[0] = char(v + 33);
        p += 5;
        if (++groups == 24) {
            *p++ = '\r', *p++ = '\n';
            groups = 0;
        }
    }
    // A tail of 1 to 3 bytes is padded with zeros and written as one digit more than it has bytes,
    // so 1 byte gives 2 digits. The 1024 x 1024 image divides evenly by four and does not come
    // here.
    if (i < n) {
        uint8_t tail[4] = {};
        std::copy(in + i, in + n, tail);
        uint32_t v = uint32_t(tail[0]) << 24 | uint32_t(tail[1]) << 16 | uint32_t(tail[2]) << 8 | tail[3];
        char group[5];
        for (int k = 4; k >= 0; --k, v /= 85)
            group[k] = char(v % 85 + 33);
        p = std::copy(group, group + (n - i) + 1, p);
    }
    *p++ = '~', *p++ = '>';
    return size_t(p - out);
}

void BM_PlainBase85Loop(benchmark::State& state) {
    const auto& pixels = Pixels();
    // Five characters for four bytes, two for the line end after 96 bytes, and some slack for the
    // tail and end mark. For 1048576 bytes that is 1310720 + 21845 + 16 = 1332581, and the loop
    // writes 1332566.
    std::vector<char> out(pixels.size() / 4 * 5 + pixels.size() / 48 + 16);
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = PlainBase85(pixels.data(), pixels.size(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(state.iterations() * int64_t(pixels.size()));
}

BENCHMARK(BM_PostScriptImageAscii85)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBase85Loop)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    RunInterleaved(argc, argv);
    return 0;
}
