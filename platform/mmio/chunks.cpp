// RIFF chunks over an open mmio file: descending into, ascending out of and creating chunks,
// and FOURCCs from strings.
//
// A chunk is an id, a 32-bit size and the data, with a zero pad byte after odd-sized data that
// the size does not count. "RIFF", "RIFX" and "LIST" chunks begin their data with a type. Sizes
// are little-endian, big-endian in a "RIFX" file: a form id sets the handle's byte order, and
// a handle that has seen no form yet takes it from the id at file position 0.
#include "mmio-private.h"

namespace standin::mmio {
namespace {

constexpr FOURCC kRifx = mmioFOURCC('R', 'I', 'F', 'X');

bool IsForm(FOURCC id) {
    return id == FOURCC_RIFF || id == kRifx;
}
bool HasType(FOURCC id) {
    return IsForm(id) || id == FOURCC_LIST;
}

FOURCC Load32(const BYTE* p) {
    return static_cast<FOURCC>(p[0]) | static_cast<FOURCC>(p[1]) << 8 | static_cast<FOURCC>(p[2]) << 16 |
           static_cast<FOURCC>(p[3]) << 24;
}

void Store32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

DWORD Swap32(DWORD v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

DWORD SizeFromFile(DWORD stored, ByteOrder order) {
    return order == ByteOrder::Big ? Swap32(stored) : stored;
}
DWORD SizeToFile(DWORD size, ByteOrder order) {
    return order == ByteOrder::Big ? Swap32(size) : size;
}

void NoteForm(Stream& s, FOURCC id) {
    if (id == FOURCC_RIFF) s.order = ByteOrder::Little;
    if (id == kRifx) s.order = ByteOrder::Big;
}

// The byte order of chunks that are not forms. Unknown until a form is seen: then the id at
// position 0 decides, and the position is restored.
ByteOrder FileOrder(Stream& s, HMMIO h) {
    if (s.order != ByteOrder::Unknown) return s.order;
    LONG here = mmioSeek(h, 0, SEEK_CUR);
    if (here == -1) return ByteOrder::Little;
    BYTE id[4];
    ByteOrder found = ByteOrder::Unknown;
    if (mmioSeek(h, 0, SEEK_SET) == 0 && mmioRead(h, reinterpret_cast<HPSTR>(id), 4) == 4)
        found = Load32(id) == kRifx ? ByteOrder::Big : ByteOrder::Little;
    mmioSeek(h, here, SEEK_SET);
    if (found == ByteOrder::Unknown) return ByteOrder::Little; // nothing there yet; ask again later
    s.order = found;
    return found;
}

ByteOrder ChunkOrder(Stream& s, HMMIO h, FOURCC id) {
    if (IsForm(id)) {
        NoteForm(s, id);
        return s.order;
    }
    return FileOrder(s, h);
}

bool Matches(const MMCKINFO& found, FOURCC wantId, FOURCC wantType, UINT flags) {
    if (flags & MMIO_FINDCHUNK) return found.ckid == wantId;
    if (flags & MMIO_FINDRIFF) return IsForm(found.ckid) && found.fccType == wantType;
    if (flags & MMIO_FINDLIST) return found.ckid == FOURCC_LIST && found.fccType == wantType;
    return true;
}

// Reads the chunk header at the current position into `out`; false when it is not all there
// (or does not fit in the parent, which ends at `end`).
bool ReadHeader(Stream& s, HMMIO h, int64_t end, MMCKINFO& out) {
    LONG pos = mmioSeek(h, 0, SEEK_CUR);
    if (pos == -1 || static_cast<int64_t>(pos) + 8 > end) return false;
    BYTE header[8];
    if (mmioRead(h, reinterpret_cast<HPSTR>(header), 8) != 8) return false;
    out = MMCKINFO{};
    out.ckid = Load32(header);
    out.cksize = SizeFromFile(Load32(header + 4), ChunkOrder(s, h, out.ckid));
    out.dwDataOffset = static_cast<DWORD>(pos) + 8;
    if (!HasType(out.ckid)) return true;
    if (static_cast<int64_t>(pos) + 12 > end) return false;
    BYTE type[4];
    if (mmioRead(h, reinterpret_cast<HPSTR>(type), 4) != 4) return false;
    out.fccType = Load32(type);
    return true;
}

int64_t ChunkEnd(const MMCKINFO& ck) {
    return static_cast<int64_t>(ck.dwDataOffset) + ck.cksize + (ck.cksize & 1);
}

} // namespace
} // namespace standin::mmio

using namespace standin::mmio;

MMRESULT mmioDescend(HMMIO hmmio, LPMMCKINFO pmmcki, const MMCKINFO* pmmckiParent, UINT fuDescend) {
    Stream* s = StreamFrom(hmmio);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (!pmmcki) return MMSYSERR_INVALPARAM;
    const FOURCC wantId = pmmcki->ckid;
    const FOURCC wantType = pmmcki->fccType;
    const int64_t end =
        pmmckiParent ? static_cast<int64_t>(pmmckiParent->dwDataOffset) + pmmckiParent->cksize : INT64_MAX;
    for (;;) {
        MMCKINFO found;
        if (!ReadHeader(*s, hmmio, end, found)) return MMIOERR_CHUNKNOTFOUND;
        if (Matches(found, wantId, wantType, fuDescend)) {
            *pmmcki = found;
            return 0;
        }
        int64_t next = ChunkEnd(found);
        if (next > end || next > kLastPosition || mmioSeek(hmmio, static_cast<LONG>(next), SEEK_SET) == -1)
            return MMIOERR_CHUNKNOTFOUND;
    }
}

MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO pmmcki, UINT) {
    Stream* s = StreamFrom(hmmio);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (!pmmcki) return MMSYSERR_INVALPARAM;
    if (!(pmmcki->dwFlags & MMIO_DIRTY)) {
        int64_t end = ChunkEnd(*pmmcki);
        if (end > kLastPosition || mmioSeek(hmmio, static_cast<LONG>(end), SEEK_SET) == -1)
            return MMIOERR_CANNOTSEEK;
        return 0;
    }
    // A written chunk ends at the current position; its size is patched when it differs.
    LONG here = mmioSeek(hmmio, 0, SEEK_CUR);
    if (here == -1) return MMIOERR_CANNOTSEEK;
    int64_t size = static_cast<int64_t>(here) - pmmcki->dwDataOffset;
    if (size < 0 || pmmcki->dwDataOffset < 4) return MMIOERR_CANNOTSEEK;
    LONG end = here;
    if (size & 1) {
        if (mmioWrite(hmmio, "", 1) != 1) return MMIOERR_CANNOTWRITE;
        ++end;
    }
    if (static_cast<DWORD>(size) != pmmcki->cksize) {
        BYTE stored[4];
        Store32(stored, SizeToFile(static_cast<DWORD>(size), ChunkOrder(*s, hmmio, pmmcki->ckid)));
        if (mmioSeek(hmmio, static_cast<LONG>(pmmcki->dwDataOffset - 4), SEEK_SET) == -1)
            return MMIOERR_CANNOTSEEK;
        if (mmioWrite(hmmio, reinterpret_cast<const char*>(stored), 4) != 4) return MMIOERR_CANNOTWRITE;
        pmmcki->cksize = static_cast<DWORD>(size);
    }
    if (mmioSeek(hmmio, end, SEEK_SET) == -1) return MMIOERR_CANNOTSEEK;
    pmmcki->dwFlags &= ~MMIO_DIRTY;
    return 0;
}

MMRESULT mmioCreateChunk(HMMIO hmmio, LPMMCKINFO pmmcki, UINT fuCreate) {
    Stream* s = StreamFrom(hmmio);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (!pmmcki) return MMSYSERR_INVALPARAM;
    LONG pos = mmioSeek(hmmio, 0, SEEK_CUR);
    if (pos == -1) return MMIOERR_CANNOTSEEK;
    bool typed = (fuCreate & (MMIO_CREATERIFF | MMIO_CREATELIST)) != 0;
    // A form keeps a "RIFX" id that the caller set: that is how a big-endian file is made.
    if ((fuCreate & MMIO_CREATERIFF) && pmmcki->ckid != kRifx)
        pmmcki->ckid = FOURCC_RIFF;
    else if (fuCreate & MMIO_CREATELIST)
        pmmcki->ckid = FOURCC_LIST;
    BYTE header[12];
    Store32(header, pmmcki->ckid);
    Store32(header + 4, SizeToFile(pmmcki->cksize, ChunkOrder(*s, hmmio, pmmcki->ckid)));
    Store32(header + 8, pmmcki->fccType);
    LONG length = typed ? 12 : 8;
    if (mmioWrite(hmmio, reinterpret_cast<const char*>(header), length) != length) return MMIOERR_CANNOTWRITE;
    pmmcki->dwDataOffset = static_cast<DWORD>(pos) + 8;
    pmmcki->dwFlags = MMIO_DIRTY;
    return 0;
}

FOURCC mmioStringToFOURCCA(LPCSTR sz, UINT uFlags) {
    BYTE c[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; sz && i < 4 && sz[i]; ++i) {
        BYTE ch = static_cast<BYTE>(sz[i]);
        if ((uFlags & MMIO_TOUPPER) && ch >= 'a' && ch <= 'z') ch = static_cast<BYTE>(ch - 'a' + 'A');
        c[i] = ch;
    }
    return mmioFOURCC(c[0], c[1], c[2], c[3]);
}
