// The mmio core: opening and closing through an I/O procedure, the I/O buffer, memory files,
// direct buffer access (mmioGetInfo/mmioSetInfo/mmioAdvance) and the table of installed
// procedures. Chunks are in chunks.cpp, the built-in procedures in procs.cpp.
//
// Buffer model: the buffer holds the file bytes [lBufOffset, lBufOffset + pchEndRead -
// pchBuffer); pchNext is the current position. Written bytes stay in the buffer (MMIO_DIRTY)
// until it is full, flushed, or moved by a seek outside it or a refill; the procedure then gets
// one MMIOM_WRITE (MMIOM_WRITEFLUSH from mmioFlush and mmioClose) for the whole valid range.
// A refill is one MMIOM_READ of cchBuffer bytes. The core seeks the procedure (MMIOM_SEEK)
// only when lDiskOffset, which the procedure keeps, is not where the transfer must happen.
//
// A memory file's buffer is the file itself: pchEndRead marks its end, writes past
// pchEndWrite grow the global block by whole steps of adwInfo[0] bytes.
#include "mmio-private.h"

#include "win32/kernel.h"
#include "win32/standin.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace standin::mmio {

Stream* StreamFrom(HMMIO h) {
    return HandleGet<Stream>(h);
}

namespace {

struct Installed {
    FOURCC fcc;
    LPMMIOPROC proc;
};

// Installed procedures, newest last; the system has one task, so task-local and global
// procedures share the list.
std::vector<Installed>& InstalledProcs() {
    static auto* list = new std::vector<Installed>;
    return *list;
}

LPMMIOPROC FindProc(FOURCC fcc) {
    auto& list = InstalledProcs();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->fcc == fcc) return it->proc;
    if (fcc == FOURCC_DOS) return DosIOProc;
    if (fcc == FOURCC_MEM) return MemIOProc;
    return nullptr;
}

LPMMIOPROC ChooseProc(const MMIOINFO& given) {
    if (given.pIOProc) return given.pIOProc;
    if (given.fccIOProc) return FindProc(given.fccIOProc);
    return DosIOProc;
}

bool Within(const char* p, const char* lo, const char* hi) {
    auto v = reinterpret_cast<uintptr_t>(p);
    return v >= reinterpret_cast<uintptr_t>(lo) && v <= reinterpret_cast<uintptr_t>(hi);
}

LONG Span(const char* from, const char* to) {
    return static_cast<LONG>(to - from);
}

// File offset of pchNext (buffered and memory files).
LONG Position(const Stream& s) {
    return s.info.lBufOffset + Span(s.info.pchBuffer, s.info.pchNext);
}

void SetBuffer(Stream& s, char* buffer, LONG size) {
    s.info.cchBuffer = buffer ? size : 0;
    s.info.pchBuffer = buffer;
    s.info.pchNext = buffer;
    s.info.pchEndRead = buffer;
    s.info.pchEndWrite = buffer ? buffer + size : nullptr;
}

void ReleaseStorage(Stream& s) {
    if (s.ownsBlock && s.block) {
        GlobalUnlock(s.block);
        GlobalFree(s.block);
    }
    s.block = nullptr;
    s.ownsBlock = false;
    s.ownBuffer.reset();
}

std::unique_ptr<char[]> AllocateBuffer(LONG size) {
    if (size <= 0 || !AllocationAllowed(static_cast<size_t>(size))) return nullptr;
    return std::unique_ptr<char[]>(new (std::nothrow) char[size]);
}

// The address a global block locks to, leaving its lock count as it was.
char* BlockAddress(HGLOBAL block) {
    char* p = static_cast<char*>(GlobalLock(block));
    if (p) GlobalUnlock(block);
    return p;
}

MMRESULT SetUpMemory(Stream& s, const MMIOINFO& given, DWORD flags) {
    LONG size = std::max<LONG>(given.cchBuffer, 0);
    char* buffer = given.pchBuffer;
    if (buffer) {
        // Used in place; it can grow only when it is the start of a global block.
        HGLOBAL block = GlobalHandle(buffer);
        if (block && BlockAddress(block) == buffer) s.block = block;
    } else {
        s.block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(size));
        if (!s.block) return MMIOERR_OUTOFMEMORY;
        s.ownsBlock = true;
        buffer = static_cast<char*>(GlobalLock(s.block));
        s.info.dwFlags |= MMIO_ALLOCBUF;
    }
    SetBuffer(s, buffer, size);
    if (!(flags & MMIO_CREATE)) s.info.pchEndRead = buffer + size; // the block's bytes are the file
    s.info.lBufOffset = 0;
    s.info.lDiskOffset = 0;
    return 0;
}

MMRESULT SetUpBuffer(Stream& s, const MMIOINFO& given, DWORD flags) {
    if (given.pchBuffer && given.cchBuffer > 0) {
        s.info.dwFlags &= ~MMIO_ALLOCBUF;
        SetBuffer(s, given.pchBuffer, given.cchBuffer);
        return 0;
    }
    if (!(flags & MMIO_ALLOCBUF) && given.cchBuffer <= 0) return 0; // unbuffered
    LONG size = given.cchBuffer > 0 ? given.cchBuffer : MMIO_DEFAULTBUFFER;
    s.ownBuffer = AllocateBuffer(size);
    if (!s.ownBuffer) return MMIOERR_OUTOFMEMORY;
    s.info.dwFlags |= MMIO_ALLOCBUF;
    SetBuffer(s, s.ownBuffer.get(), size);
    return 0;
}

// Writes the dirty buffer at lBufOffset; `message` is MMIOM_WRITE or MMIOM_WRITEFLUSH.
MMRESULT FlushBuffer(Stream& s, UINT message) {
    if (!(s.info.dwFlags & MMIO_DIRTY)) return 0;
    LONG extent = Span(s.info.pchBuffer, s.info.pchEndRead);
    if (extent > 0) {
        if (s.info.lDiskOffset != s.info.lBufOffset && s.Send(MMIOM_SEEK, s.info.lBufOffset, SEEK_SET) == -1)
            return MMIOERR_CANNOTWRITE;
        if (s.Send(message, reinterpret_cast<LPARAM>(s.info.pchBuffer), extent) != extent)
            return MMIOERR_CANNOTWRITE;
    }
    s.info.dwFlags &= ~MMIO_DIRTY;
    return 0;
}

// Empties the (clean) buffer and places it at the current position.
void Rebase(Stream& s) {
    s.info.lBufOffset = Position(s);
    s.info.pchNext = s.info.pchBuffer;
    s.info.pchEndRead = s.info.pchBuffer;
}

MMRESULT FillBuffer(Stream& s) {
    if (MMRESULT r = FlushBuffer(s, MMIOM_WRITE)) return r;
    Rebase(s);
    if (s.info.lDiskOffset != s.info.lBufOffset && s.Send(MMIOM_SEEK, s.info.lBufOffset, SEEK_SET) == -1)
        return MMIOERR_CANNOTREAD;
    LRESULT n = s.Send(MMIOM_READ, reinterpret_cast<LPARAM>(s.info.pchBuffer), s.info.cchBuffer);
    if (n < 0 || n > s.info.cchBuffer) return MMIOERR_CANNOTREAD;
    s.info.pchEndRead = s.info.pchBuffer + n;
    return 0;
}

// Grows a memory file so that it holds `need` bytes, in whole steps of adwInfo[0].
MMRESULT GrowMemory(Stream& s, int64_t need) {
    int64_t size = s.info.cchBuffer;
    if (need <= size) return 0;
    DWORD step = s.info.adwInfo[0];
    if (step == 0 || !s.block) return MMIOERR_CANNOTEXPAND;
    int64_t steps = (need - size + step - 1) / step;
    int64_t grown = size + steps * static_cast<int64_t>(step);
    if (grown > kLastPosition) return MMIOERR_OUTOFMEMORY;
    LONG next = Span(s.info.pchBuffer, s.info.pchNext);
    LONG end = Span(s.info.pchBuffer, s.info.pchEndRead);
    if (!GlobalReAlloc(s.block, static_cast<SIZE_T>(grown), GMEM_MOVEABLE | GMEM_ZEROINIT))
        return MMIOERR_OUTOFMEMORY;
    char* buffer = BlockAddress(s.block);
    if (!buffer) return MMIOERR_OUTOFMEMORY;
    SetBuffer(s, buffer, static_cast<LONG>(grown));
    s.info.pchNext = buffer + next;
    s.info.pchEndRead = buffer + end;
    return 0;
}

bool WriteAllowed(const Stream& s) {
    return (s.info.dwFlags & MMIO_RWMODE) != MMIO_READ;
}

// Takes pchNext and MMIO_DIRTY from a caller's copy (mmioSetInfo, mmioAdvance).
MMRESULT TakeCallerInfo(Stream& s, const MMIOINFO& given) {
    if (!s.memory && !s.Buffered()) return 0;
    if (!Within(given.pchNext, s.info.pchBuffer, s.info.pchEndWrite)) return MMSYSERR_INVALPARAM;
    s.info.pchNext = given.pchNext;
    if (given.dwFlags & MMIO_DIRTY) {
        if (!s.memory) s.info.dwFlags |= MMIO_DIRTY;
        if (s.info.pchNext > s.info.pchEndRead) s.info.pchEndRead = s.info.pchNext;
    }
    return 0;
}

LONG MemoryRead(Stream& s, char* out, LONG cch) {
    LONG n = std::min(cch, Span(s.info.pchNext, s.info.pchEndRead));
    std::memcpy(out, s.info.pchNext, static_cast<size_t>(n));
    s.info.pchNext += n;
    return n;
}

LONG MemoryWrite(Stream& s, const char* in, LONG cch) {
    int64_t need = static_cast<int64_t>(Span(s.info.pchBuffer, s.info.pchNext)) + cch;
    if (GrowMemory(s, need) != 0) return -1;
    std::memcpy(s.info.pchNext, in, static_cast<size_t>(cch));
    s.info.pchNext += cch;
    if (s.info.pchNext > s.info.pchEndRead) s.info.pchEndRead = s.info.pchNext;
    return cch;
}

LONG MemorySeek(Stream& s, LONG offset, int origin) {
    int64_t base = origin == SEEK_SET   ? 0
                   : origin == SEEK_CUR ? Position(s)
                   : origin == SEEK_END ? Span(s.info.pchBuffer, s.info.pchEndRead)
                                        : -1;
    if (base < 0) return -1;
    int64_t target = base + offset;
    if (target < 0 || target > Span(s.info.pchBuffer, s.info.pchEndRead)) return -1;
    s.info.pchNext = s.info.pchBuffer + target;
    return static_cast<LONG>(target);
}

} // namespace
} // namespace standin::mmio

using namespace standin;
using namespace standin::mmio;

HMMIO mmioOpenA(LPSTR pszFileName, LPMMIOINFO pmmioinfo, DWORD fdwOpen) {
    MMIOINFO given{};
    if (pmmioinfo) {
        given = *pmmioinfo;
        pmmioinfo->wErrorRet = 0;
    }
    auto fail = [&](LRESULT error) -> HMMIO {
        if (pmmioinfo) pmmioinfo->wErrorRet = static_cast<UINT>(error);
        return nullptr;
    };
    LPMMIOPROC proc = ChooseProc(given);
    if (!proc) return fail(MMIOERR_INVALIDFILE);
    if (fdwOpen & MMIO_GETTEMP) return fail(MMIOERR_CANNOTOPEN); // not supported
    if (!AllocationAllowed(sizeof(Stream))) return fail(MMIOERR_OUTOFMEMORY);

    auto stream = std::make_unique<Stream>();
    Stream& s = *stream;
    s.proc = proc;
    s.memory = proc == MemIOProc;
    s.info.dwFlags = fdwOpen & ~MMIO_DIRTY;
    s.info.fccIOProc = given.fccIOProc ? given.fccIOProc : given.pIOProc ? 0 : FOURCC_DOS;
    s.info.pIOProc = proc;
    // A procedure may be handed its starting state in the extra words and the disk offset.
    s.info.lDiskOffset = given.lDiskOffset;
    std::memcpy(s.info.adwInfo, given.adwInfo, sizeof s.info.adwInfo);
    s.info.dwReserved1 = given.dwReserved1;
    s.info.dwReserved2 = given.dwReserved2;

    // Delete, exist and parse ask the procedure and open nothing: TRUE or NULL.
    if (fdwOpen & (MMIO_DELETE | MMIO_EXIST | MMIO_PARSE)) {
        LRESULT r = s.Send(MMIOM_OPEN, reinterpret_cast<LPARAM>(pszFileName), 0);
        return r == 0 ? reinterpret_cast<HMMIO>(static_cast<uintptr_t>(TRUE)) : fail(r);
    }

    MMRESULT setup = s.memory ? SetUpMemory(s, given, fdwOpen) : SetUpBuffer(s, given, fdwOpen);
    if (setup != 0) {
        ReleaseStorage(s);
        return fail(setup);
    }
    uint32_t value = HandleInsert(std::move(stream));
    if (value == 0) {
        ReleaseStorage(s);
        return fail(MMIOERR_OUTOFMEMORY);
    }
    HMMIO h = HandleFrom<HMMIO>(value);
    s.info.hmmio = h;
    LRESULT opened = s.Send(MMIOM_OPEN, reinterpret_cast<LPARAM>(pszFileName), 0);
    if (opened != 0) {
        ReleaseStorage(s);
        HandleDestroy(value);
        return fail(opened);
    }
    if (!s.memory) s.info.lBufOffset = s.info.lDiskOffset;
    return h;
}

MMRESULT mmioClose(HMMIO hmmio, UINT fuClose) {
    Stream* s = StreamFrom(hmmio);
    if (!s) return MMSYSERR_INVALHANDLE;
    MMRESULT flushed = mmioFlush(hmmio, 0);
    LRESULT closed = s->Send(MMIOM_CLOSE, static_cast<LPARAM>(fuClose), 0);
    ReleaseStorage(*s);
    HandleDestroy(HandleValue(hmmio));
    return flushed != 0 ? flushed : static_cast<MMRESULT>(closed);
}

LONG mmioRead(HMMIO hmmio, HPSTR pch, LONG cch) {
    Stream* s = StreamFrom(hmmio);
    if (!s || cch < 0 || (!pch && cch > 0)) return -1;
    if (cch == 0) return 0;
    if (s->memory) return MemoryRead(*s, pch, cch);
    if (!s->Buffered()) return static_cast<LONG>(s->Send(MMIOM_READ, reinterpret_cast<LPARAM>(pch), cch));
    LONG total = 0;
    while (cch > 0) {
        LONG available = Span(s->info.pchNext, s->info.pchEndRead);
        if (available == 0) {
            if (FillBuffer(*s) != 0) return -1;
            available = Span(s->info.pchNext, s->info.pchEndRead);
            if (available == 0) break; // end of file
        }
        LONG n = std::min(available, cch);
        std::memcpy(pch, s->info.pchNext, static_cast<size_t>(n));
        s->info.pchNext += n;
        pch += n;
        cch -= n;
        total += n;
    }
    return total;
}

LONG mmioWrite(HMMIO hmmio, const char* pch, LONG cch) {
    Stream* s = StreamFrom(hmmio);
    if (!s || cch < 0 || (!pch && cch > 0) || !WriteAllowed(*s)) return -1;
    if (cch == 0) return 0;
    if (s->memory) return MemoryWrite(*s, pch, cch);
    if (!s->Buffered()) return static_cast<LONG>(s->Send(MMIOM_WRITE, reinterpret_cast<LPARAM>(pch), cch));
    LONG total = 0;
    while (cch > 0) {
        LONG room = Span(s->info.pchNext, s->info.pchEndWrite);
        if (room == 0) {
            if (FlushBuffer(*s, MMIOM_WRITE) != 0) return -1;
            Rebase(*s);
            room = s->info.cchBuffer;
        }
        LONG n = std::min(room, cch);
        std::memcpy(s->info.pchNext, pch, static_cast<size_t>(n));
        s->info.pchNext += n;
        if (s->info.pchNext > s->info.pchEndRead) s->info.pchEndRead = s->info.pchNext;
        s->info.dwFlags |= MMIO_DIRTY;
        pch += n;
        cch -= n;
        total += n;
    }
    return total;
}

LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin) {
    Stream* s = StreamFrom(hmmio);
    if (!s) return -1;
    if (s->memory) return MemorySeek(*s, lOffset, iOrigin);
    if (!s->Buffered()) return static_cast<LONG>(s->Send(MMIOM_SEEK, lOffset, iOrigin));
    if (iOrigin != SEEK_SET && iOrigin != SEEK_CUR && iOrigin != SEEK_END) return -1;
    if (iOrigin == SEEK_CUR) {
        int64_t target = static_cast<int64_t>(Position(*s)) + lOffset;
        if (target < 0 || target > kLastPosition) return -1;
        lOffset = static_cast<LONG>(target);
        iOrigin = SEEK_SET;
    }
    if (iOrigin == SEEK_SET) {
        if (lOffset < 0) return -1;
        int64_t inBuffer = static_cast<int64_t>(lOffset) - s->info.lBufOffset;
        if (inBuffer >= 0 && inBuffer <= Span(s->info.pchBuffer, s->info.pchEndRead)) {
            s->info.pchNext = s->info.pchBuffer + inBuffer;
            return lOffset;
        }
    }
    if (FlushBuffer(*s, MMIOM_WRITE) != 0) return -1;
    LRESULT pos = s->Send(MMIOM_SEEK, lOffset, iOrigin);
    if (pos == -1) return -1;
    s->info.lBufOffset = static_cast<LONG>(pos);
    s->info.pchNext = s->info.pchBuffer;
    s->info.pchEndRead = s->info.pchBuffer;
    return static_cast<LONG>(pos);
}

MMRESULT mmioFlush(HMMIO hmmio, UINT fuFlush) {
    Stream* s = StreamFrom(hmmio);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (s->memory || !s->Buffered()) return 0;
    if (MMRESULT r = FlushBuffer(*s, MMIOM_WRITEFLUSH)) return r;
    if (fuFlush & MMIO_EMPTYBUF) Rebase(*s);
    return 0;
}

MMRESULT mmioGetInfo(HMMIO hmmio, LPMMIOINFO pmmioinfo, UINT) {
    Stream* s = StreamFrom(hmmio);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (!pmmioinfo) return MMSYSERR_INVALPARAM;
    *pmmioinfo = s->info;
    return 0;
}

MMRESULT mmioSetInfo(HMMIO hmmio, LPCMMIOINFO pmmioinfo, UINT) {
    Stream* s = StreamFrom(hmmio);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (!pmmioinfo) return MMSYSERR_INVALPARAM;
    return TakeCallerInfo(*s, *pmmioinfo);
}

MMRESULT mmioAdvance(HMMIO hmmio, LPMMIOINFO pmmioinfo, UINT fuAdvance) {
    Stream* s = StreamFrom(hmmio);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (!s->memory && !s->Buffered()) return MMIOERR_UNBUFFERED;
    if (pmmioinfo)
        if (MMRESULT r = TakeCallerInfo(*s, *pmmioinfo)) return r;
    bool writing = (fuAdvance & MMIO_WRITE) != 0;
    MMRESULT r = 0;
    if (s->memory) {
        // Writing at the end of a memory file makes room for at least one more step.
        if (writing && s->info.pchNext == s->info.pchEndWrite)
            r = GrowMemory(*s, static_cast<int64_t>(s->info.cchBuffer) + 1);
    } else if (writing) {
        r = FlushBuffer(*s, MMIOM_WRITE);
        if (r == 0) Rebase(*s);
    } else {
        r = FillBuffer(*s);
    }
    if (pmmioinfo) *pmmioinfo = s->info;
    return r;
}

MMRESULT mmioSetBuffer(HMMIO hmmio, LPSTR pchBuffer, LONG cchBuffer, UINT) {
    Stream* s = StreamFrom(hmmio);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (cchBuffer < 0) return MMSYSERR_INVALPARAM;
    if (s->memory) return MMSYSERR_NOTSUPPORTED; // the buffer is the file
    if (MMRESULT r = FlushBuffer(*s, MMIOM_WRITE)) return r;
    LONG position = s->Buffered() ? Position(*s) : s->info.lDiskOffset;
    std::unique_ptr<char[]> own;
    if (!pchBuffer && cchBuffer > 0) {
        own = AllocateBuffer(cchBuffer);
        if (!own) return MMIOERR_OUTOFMEMORY;
        pchBuffer = own.get();
    }
    if (cchBuffer == 0) {
        // Unbuffered from here on: the procedure's own position must be the file position.
        if (s->info.lDiskOffset != position && s->Send(MMIOM_SEEK, position, SEEK_SET) == -1)
            return MMIOERR_CANNOTSEEK;
        pchBuffer = nullptr;
    }
    s->ownBuffer = std::move(own);
    if (s->ownBuffer)
        s->info.dwFlags |= MMIO_ALLOCBUF;
    else
        s->info.dwFlags &= ~MMIO_ALLOCBUF;
    SetBuffer(*s, pchBuffer, cchBuffer);
    s->info.lBufOffset = position;
    return 0;
}

LRESULT mmioSendMessage(HMMIO hmmio, UINT uMsg, LPARAM lParam1, LPARAM lParam2) {
    Stream* s = StreamFrom(hmmio);
    if (!s) return MMSYSERR_INVALHANDLE;
    return s->Send(uMsg, lParam1, lParam2);
}

MMRESULT mmioRenameA(LPCSTR pszFileName, LPCSTR pszNewFileName, LPCMMIOINFO pmmioinfo, DWORD fdwRename) {
    MMIOINFO info{};
    if (pmmioinfo) {
        info.fccIOProc = pmmioinfo->fccIOProc;
        info.pIOProc = pmmioinfo->pIOProc;
        std::memcpy(info.adwInfo, pmmioinfo->adwInfo, sizeof info.adwInfo);
    }
    LPMMIOPROC proc = ChooseProc(info);
    if (!proc) return MMIOERR_INVALIDFILE;
    info.pIOProc = proc;
    info.dwFlags = fdwRename;
    return static_cast<MMRESULT>(proc(reinterpret_cast<LPSTR>(&info), MMIOM_RENAME,
                                      reinterpret_cast<LPARAM>(pszFileName),
                                      reinterpret_cast<LPARAM>(pszNewFileName)));
}

LPMMIOPROC mmioInstallIOProcA(FOURCC fccIOProc, LPMMIOPROC pIOProc, DWORD dwFlags) {
    auto& list = InstalledProcs();
    switch (dwFlags & (MMIO_INSTALLPROC | MMIO_REMOVEPROC | MMIO_FINDPROC)) {
    case MMIO_INSTALLPROC:
        if (!fccIOProc || !pIOProc || !AllocationAllowed(sizeof(Installed))) return nullptr;
        list.push_back({fccIOProc, pIOProc});
        return pIOProc;
    case MMIO_REMOVEPROC:
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (it->fcc == fccIOProc && (!pIOProc || it->proc == pIOProc)) {
                LPMMIOPROC removed = it->proc;
                list.erase(std::next(it).base());
                return removed;
            }
        }
        return nullptr;
    case MMIO_FINDPROC:
        return FindProc(fccIOProc);
    default:
        return nullptr;
    }
}
