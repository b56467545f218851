// A picture of one million instruction records (paths, texts, images) written through the KVX
// container and record layouts and read back, against memcpy of the same bytes and against one
// read() of the file. The goal: reading costs less than three plain reads of the file.
#include "kvxfile.h"
#include "kvxrecords.h"
#include "udxfill.h"

#include "win32/win32.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRecords = 1000000;

KvxStyleLayout Style() {
    KvxStyleLayout s{};
    s.flags = kKvxStyleFill | kKvxStyleOutline;
    s.fill.kind = kFillFountain;
    s.fill.type = kFountainLinear;
    s.fill.screen = 1;
    s.fill.steps = 32;
    s.fill.stops = {{1, 0}, {2, 100}};
    s.outline = 1;
    return s;
}

// The three kinds of record, changed a little for each record written.
struct Templates {
    // The body must hold the layout that belongs to the record's code: the constructor and Next
    // take it out with std::get, which throws on any other.
    KvxInstructionRecord path{kKvxPolyCurve, KvxPolyCurveLayout{}};
    KvxInstructionRecord text{kKvxSimpleWideText, KvxSimpleWideTextLayout{}};
    KvxInstructionRecord image{kKvxDrawImage, KvxDrawImageLayout{}};

    Templates() {
        auto& p = std::get<KvxPolyCurveLayout>(path.body);
        p.style = Style();
        // Twelve points 1000 apart reach x = 11000 and y = 1400, within the 11000 by 2100 bounds
        // that Next sets. The first node has type 0, the others 1.
        for (int i = 0; i < 12; ++i) {
            p.path.points.push_back({i * 1000, (i % 3) * 700});
            p.path.types.push_back(static_cast<uint8_t>(i == 0 ? 0 : 1));
        }
        auto& t = std::get<KvxSimpleWideTextLayout>(text.body);
        t.style.flags = kKvxStyleFill;
        t.style.fill.kind = kFillUniform;
        t.style.fill.colour = 1;
        t.style.fill.screen = 1;
        t.font = {1, 120000, 0};
        TransfoIdentity(&t.transform);
        // The letters 'a' to 'p', 600 apart; the last starts at 9000, so the line fills the 9600
        // width of its bounds.
        for (int i = 0; i < 16; ++i) {
            t.chars.codes.push_back(static_cast<int16_t>('a' + i));
            t.chars.positions.push_back({i * 600, 0});
        }
        auto& m = std::get<KvxDrawImageLayout>(image.body);
        m.placement = {2.0, 0.0, 500.0, 0.0, 2.0, 800.0};
        m.imageKind = 3;
        m.image = 1;
    }

    // Paths, texts and images take turns, and only the bounds change with i. The result refers to
    // a member that is changed again three records later, so it has to be encoded before then.
    const KvxInstructionRecord& Next(int i) {
        switch (i % 3) {
        case 0:
            std::get<KvxPolyCurveLayout>(path.body).bounds = {i, i + 2100, i + 11000, i};
            return path;
        case 1:
            std::get<KvxSimpleWideTextLayout>(text.body).bounds = {i, i + 900, i + 9600, i};
            return text;
        default:
            std::get<KvxDrawImageLayout>(image.body).bounds = {i, i + 5000, i + 5000, i};
            return image;
        }
    }
};

// Writes the picture (a form holding one page chunk of the records) into a memory file that
// grows in large steps, as a file on disk would.
std::vector<uint8_t> WritePicture(bool big) {
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    // The least the memory file grows by, 256 MB, so that a million small writes seldom make it
    // reallocate.
    info.adwInfo[0] = 256 << 20;
    HMMIO h = mmioOpenA(nullptr, &info, MMIO_CREATE | MMIO_READWRITE);
    ByteStream s;
    // StreamOpen reports success with 1, while the output stream's calls below report it with 0.
    if (!h || StreamOpen(h, kStreamMmio | kStreamMmioHandle, 0, &s) != 1) std::abort();
    // The stream's 4 or 2 and the record encoding below follow the same flag, so container and
    // records agree.
    KvxOutputStream out(&s, big ? 4 : 2);
    Templates templates;
    std::vector<uint8_t> bytes;
    bool ok = out.CreateForm() == 0 && out.CreateChunk(kKvxChunkPage) == 0;
    // The first failure ends the loop, and `ok` then skips the later steps as far as the check
    // before the return.
    for (int i = 0; ok && i < kRecords; ++i)
        ok = KvxEncodeInstruction(templates.Next(i), big, &bytes) == 0 &&
             out.Write(bytes.data(), bytes.size()) == 0;
    // Closes the page chunk first and then the form around it. The length is taken after both,
    // when the position stands at the end of the picture.
    ok = ok && out.Ascend() == 0 && out.Ascend() == 0;
    int32_t length = out.Tell();
    std::vector<uint8_t> file(static_cast<size_t>(length));
    ok = ok && mmioSeek(h, 0, SEEK_SET) == 0 &&
         mmioRead(h, reinterpret_cast<HPSTR>(file.data()), length) == length;
    // The stream works on the handle, so it is closed before the handle is.
    StreamClose(&s);
    mmioClose(h, 0);
    if (!ok) std::abort();
    return file;
}

// The picture is written on the first call and later calls return the same path. It uses the small
// layout, which is why BM_KvxRead decodes with `false`. The process number in the name keeps two
// runs at once apart.
const std::string& PicturePath() {
    static const std::string path = [] {
        std::string p = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/kvx_bench_" +
                        std::to_string(getpid()) + ".kvx";
        std::vector<uint8_t> file = WritePicture(false);
        FILE* f = std::fopen(p.c_str(), "wb");
        if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size()) std::abort();
        std::fclose(f);
        std::atexit([] { std::remove(PicturePath().c_str()); });
        return p;
    }();
    return path;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) std::abort();
    off_t size = lseek(fd, 0, SEEK_END);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // The lseek above left the position at the end; pread takes its own offset and so reads from
    // the start. A short read aborts, so that no benchmark measures part of a file.
    if (pread(fd, bytes.data(), bytes.size(), 0) != size) std::abort();
    close(fd);
    return bytes;
}

void BM_KvxWrite(benchmark::State& state) {
    const bool big = state.range(0) != 0;
    size_t size = 0;
    for (auto _ : state) {
        // The time covers building the records, writing them and copying the finished picture out
        // of the memory file.
        std::vector<uint8_t> file = WritePicture(big);
        size = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_KvxWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_KvxRead(benchmark::State& state) {
    // Fetched before the loop, so that writing the picture is not part of the time.
    const std::string& path = PicturePath();
    size_t size = 0;
    for (auto _ : state) {
        std::vector<uint8_t> file = ReadFile(path);
        // Taken now because the bytes are moved away into LoadBytes below.
        size = file.size();
        std::vector<uint8_t> form;
        if (KvxInputStream::LoadBytes(std::move(file), &form)) std::abort();
        KvxInputStream in(std::move(form));
        if (in.EnterChunk(kKvxChunkPage, 12)) std::abort();
        KvxInstructionRecord record;
        int n = 0;
        while (in.Remaining() > 0) {
            // Looks at the header to learn the record's size, then steps back, as the size counts
            // from the header's first byte. For a 60-byte record at 100, the view moves the
            // position to 108, Seek returns it to 100 and the next view ends at 160, where the
            // following record begins. The minimum keeps the look within the bytes that remain.
            support::ByteReader head = in.View(std::min<size_t>(in.Remaining(), 8));
            KvxInstructionHeader h;
            if (KvxReadInstructionHeader(&head, &h)) std::abort();
            in.Seek(in.Tell() - static_cast<int32_t>(head.size()));
            support::ByteReader bytes = in.View(static_cast<size_t>(h.size));
            if (KvxDecodeInstruction(bytes.data(), bytes.size(), false, &record)) std::abort();
            ++n;
        }
        // A walk that lost its place could end early with a good time; the count rules that out.
        if (n != kRecords) std::abort();
        benchmark::DoNotOptimize(record.code);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_KvxRead)->Unit(benchmark::kMillisecond);

// The peers: one read() of the file, and memcpy of its bytes.
void BM_PlainRead(benchmark::State& state) {
    const std::string& path = PicturePath();
    size_t size = 0;
    for (auto _ : state) {
        // The same ReadFile as in BM_KvxRead, so the difference between the two is the cost of
        // loading and decoding.
        std::vector<uint8_t> file = ReadFile(path);
        size = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> file = ReadFile(PicturePath());
    // Both buffers are allocated and filled before the loop, which leaves just the copy in the
    // time.
    std::vector<uint8_t> copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
