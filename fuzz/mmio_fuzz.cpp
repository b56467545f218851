// RIFF files through the mmio calls, as a reader walks them: every chunk and list at every level,
// searches for a chunk that is not there, and reads inside each chunk. Each step moves forward.
#include "fuzz_support.h"

#include "win32/kernel.h"
#include "win32/mmio.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Enough chunks to cover the seeds many times over; a walk stops there.
constexpr int kMostSteps = 512;
constexpr int kDeepest = 6;

// The searched-for id may still be in the input by chance: then finding it is no fault.
bool absentIdInInput = false;

LONG Here(HMMIO h) {
    return mmioSeek(h, 0, SEEK_CUR);
}

void Walk(HMMIO h, const MMCKINFO* parent, int depth, int& steps) {
    // A chunk id the file does not hold: the search ends (at the parent's end) without finding it.
    LONG start = Here(h);
    MMCKINFO absent{};
    absent.ckid = mmioFOURCC('n', 'o', 'n', 'e');
    if (mmioDescend(h, &absent, parent, MMIO_FINDCHUNK) == 0 && !absentIdInInput) std::abort();
    if (mmioSeek(h, start, SEEK_SET) != start) return;

    while (++steps < kMostSteps) {
        MMCKINFO ck{};
        if (mmioDescend(h, &ck, parent, 0) != 0) return;
        const LONG data = static_cast<LONG>(ck.dwDataOffset);
        if (data <= start) std::abort();
        if ((ck.ckid == FOURCC_RIFF || ck.ckid == FOURCC_LIST) && depth < kDeepest) {
            Walk(h, &ck, depth + 1, steps);
        } else {
            char buffer[64];
            LONG want = static_cast<LONG>(ck.cksize < sizeof buffer ? ck.cksize : sizeof buffer);
            LONG got = mmioRead(h, buffer, want);
            if (got > want) std::abort();
        }
        if (mmioAscend(h, &ck, 0) != 0) return;
        // Past the chunk's data: a size can never take the position backwards.
        if (Here(h) < data) std::abort();
        start = Here(h);
    }
}

std::string WholeFile(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    absentIdInInput = bytes.find("none") != std::string_view::npos;
    std::string path = fuzz::InputFile("input.riff", data, size);
    HMMIO h = mmioOpenA(path.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (!h) return 0;
    int steps = 0;
    Walk(h, nullptr, 0, steps);
    mmioClose(h, 0);
    return 0;
}

void FuzzSeeds() {
    // A form with a plain chunk, an odd-sized one (its pad byte), a list and an empty chunk, as
    // the mmio calls write them; then a second form behind it.
    char name[] = "C:\\seed.riff";
    HMMIO h = mmioOpenA(name, nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    for (const char* type : {"TEST", "PROF"}) {
        MMCKINFO form{}, list{}, ck{};
        form.fccType = mmioStringToFOURCCA(type, 0);
        mmioCreateChunk(h, &form, MMIO_CREATERIFF);
        ck.ckid = mmioFOURCC('h', 'e', 'a', 'd');
        mmioCreateChunk(h, &ck, 0);
        mmioWrite(h, "header bytes", 12);
        mmioAscend(h, &ck, 0);
        ck.ckid = mmioFOURCC('o', 'd', 'd', ' ');
        mmioCreateChunk(h, &ck, 0);
        mmioWrite(h, "xyz", 3);
        mmioAscend(h, &ck, 0);
        list.fccType = mmioFOURCC('l', 's', 't', '1');
        mmioCreateChunk(h, &list, MMIO_CREATELIST);
        ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
        mmioCreateChunk(h, &ck, 0);
        mmioWrite(h, "\x01\x02\x03\x04", 4);
        mmioAscend(h, &ck, 0);
        mmioAscend(h, &list, 0);
        ck.ckid = mmioFOURCC('t', 'a', 'i', 'l');
        mmioCreateChunk(h, &ck, 0);
        mmioAscend(h, &ck, 0);
        mmioAscend(h, &form, 0);
    }
    mmioClose(h, 0);
    fuzz::Seed("forms", WholeFile(name));
}
