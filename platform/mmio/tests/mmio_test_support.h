// Test support: a spy I/O procedure over an in-memory "disk" that logs every message, and a
// small RIFF sample with nested lists and odd-sized chunks, with its exact expected bytes.
#pragma once

#include "win32/kernel.h"
#include "win32/mmio.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace mmio_test {

// The spy's disk and its log; one per test program, reset by each test that uses it.
struct SpyDisk {
    std::string bytes;
    std::vector<std::string> log; // "READ 8192", "SEEK 0 0", "WRITEFLUSH 3616", ...
    LRESULT openResult = 0;       // nonzero: MMIOM_OPEN fails with this
    bool failWrites = false;
    bool logData = true; // false: log only OPEN, CLOSE and SEEK
};

inline SpyDisk& Spy() {
    static SpyDisk disk;
    return disk;
}

inline void ResetSpy() {
    Spy() = SpyDisk{};
}

inline LRESULT CALLBACK SpyProc(LPSTR lpmmioinfo, UINT msg, LPARAM a, LPARAM b) {
    auto* info = reinterpret_cast<MMIOINFO*>(lpmmioinfo);
    SpyDisk& d = Spy();
    auto note = [&](const std::string& text) { d.log.push_back(text); };
    switch (msg) {
    case MMIOM_OPEN:
        note("OPEN");
        if (d.openResult) return d.openResult;
        if (info->dwFlags & MMIO_CREATE) d.bytes.clear();
        info->lDiskOffset = 0;
        return 0;
    case MMIOM_CLOSE:
        note("CLOSE");
        return 0;
    case MMIOM_READ: {
        if (d.logData) note("READ " + std::to_string(b));
        LONG pos = info->lDiskOffset;
        LONG n = std::clamp<LONG>(static_cast<LONG>(d.bytes.size()) - pos, 0, static_cast<LONG>(b));
        std::memcpy(reinterpret_cast<char*>(a), d.bytes.data() + pos, static_cast<size_t>(n));
        info->lDiskOffset += n;
        return n;
    }
    case MMIOM_WRITE:
    case MMIOM_WRITEFLUSH: {
        if (d.logData) note((msg == MMIOM_WRITE ? "WRITE " : "WRITEFLUSH ") + std::to_string(b));
        if (d.failWrites) return -1;
        size_t pos = static_cast<size_t>(info->lDiskOffset);
        if (d.bytes.size() < pos + static_cast<size_t>(b)) d.bytes.resize(pos + static_cast<size_t>(b));
        std::memcpy(d.bytes.data() + pos, reinterpret_cast<const char*>(a), static_cast<size_t>(b));
        info->lDiskOffset += static_cast<LONG>(b);
        return b;
    }
    case MMIOM_SEEK: {
        note("SEEK " + std::to_string(a) + " " + std::to_string(b));
        LONG base = b == SEEK_SET ? 0 : b == SEEK_CUR ? info->lDiskOffset : static_cast<LONG>(d.bytes.size());
        LONG target = base + static_cast<LONG>(a);
        if (target < 0) return -1;
        info->lDiskOffset = target;
        return target;
    }
    case MMIOM_RENAME:
        note(std::string("RENAME ") + reinterpret_cast<const char*>(a) + " " +
             reinterpret_cast<const char*>(b));
        return 0;
    default:
        note("MSG " + std::to_string(msg));
        return a + b;
    }
}

constexpr FOURCC kRifx = mmioFOURCC('R', 'I', 'F', 'X');

// form "TEST" { "abcd" "xyz", LIST "lst1" { "data" 01 02 03 04, "odd " 7F }, "tail" (empty) }
inline bool WriteSample(HMMIO h, FOURCC formId) {
    MMCKINFO form{}, list{}, ck{};
    form.ckid = formId;
    form.fccType = mmioFOURCC('T', 'E', 'S', 'T');
    bool ok = mmioCreateChunk(h, &form, MMIO_CREATERIFF) == 0;
    auto plain = [&](const char* id, const char* data, LONG n) {
        ck = MMCKINFO{};
        ck.ckid = mmioStringToFOURCC(id, 0);
        ok =
            ok && mmioCreateChunk(h, &ck, 0) == 0 && mmioWrite(h, data, n) == n && mmioAscend(h, &ck, 0) == 0;
    };
    plain("abcd", "xyz", 3);
    list.fccType = mmioFOURCC('l', 's', 't', '1');
    ok = ok && mmioCreateChunk(h, &list, MMIO_CREATELIST) == 0;
    plain("data", "\x01\x02\x03\x04", 4);
    plain("odd ", "\x7F", 1);
    ok = ok && mmioAscend(h, &list, 0) == 0;
    plain("tail", "", 0);
    return ok && mmioAscend(h, &form, 0) == 0;
}

inline std::string Size32(DWORD v, bool big) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(big ? 3 - i : i)] = static_cast<char>(v >> (8 * i));
    return s;
}

// The bytes WriteSample must produce.
inline std::string SampleBytes(bool big) {
    std::string out;
    out += big ? "RIFX" : "RIFF";
    out += Size32(58, big) + "TEST";
    out += "abcd" + Size32(3, big) + std::string("xyz\0", 4);
    out += "LIST" + Size32(26, big) + "lst1";
    out += "data" + Size32(4, big) + std::string("\x01\x02\x03\x04", 4);
    out += "odd " + Size32(1, big) + std::string("\x7F\0", 2);
    out += "tail" + Size32(0, big);
    return out;
}

// All bytes of an open mmio file, from its start; the position is left at the end.
inline std::string ReadAll(HMMIO h) {
    LONG size = mmioSeek(h, 0, SEEK_END);
    std::string out(static_cast<size_t>(std::max<LONG>(size, 0)), '\0');
    if (mmioSeek(h, 0, SEEK_SET) != 0 || mmioRead(h, out.data(), size) != size) return "<unreadable>";
    return out;
}

inline std::string Pattern(size_t n, unsigned seed = 7) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed) % 251);
    return s;
}

} // namespace mmio_test
