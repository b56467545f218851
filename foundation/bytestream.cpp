// Byte streams: opening and closing by kind, and the callbacks of the mmio and C stream kinds.
// Memory streams run on the platform's "MEM " procedure, which grows the block itself.
#include "bytestream.h"

#include "win32/kernel.h"
#include "win32/mmio.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

LONG MmioReadProc(void* handle, void* buffer, LONG count) {
    return mmioRead(static_cast<HMMIO>(handle), static_cast<HPSTR>(buffer), count);
}

LONG MmioWriteProc(void* handle, const void* buffer, LONG count) {
    return mmioWrite(static_cast<HMMIO>(handle), static_cast<const char*>(buffer), count);
}

LONG MmioSeekProc(void* handle, int origin, LONG offset) {
    return mmioSeek(static_cast<HMMIO>(handle), offset, origin);
}

// A read that cannot be met in full is an error, not a short count.
LONG FileReadProc(void* handle, void* buffer, LONG count) {
    if (count < 0) return -1;
    if (count == 0) return 0;
    return std::fread(buffer, static_cast<size_t>(count), 1, static_cast<FILE*>(handle)) == 1 ? count : -1;
}

LONG FileWriteProc(void* handle, const void* buffer, LONG count) {
    if (count < 0) return -1;
    if (count == 0) return 0;
    return std::fwrite(buffer, static_cast<size_t>(count), 1, static_cast<FILE*>(handle)) == 1 ? count : -1;
}

LONG FileSeekProc(void* handle, int origin, LONG offset) {
    FILE* file = static_cast<FILE*>(handle);
    switch (origin) {
    case 0:
        return std::fseek(file, offset, SEEK_SET) == 0 ? offset : -1;
    case 1: {
        long here = std::ftell(file);
        // Asking where the stream stands must not flush it: writers ask after every record.
        if (here < 0 || (offset != 0 && std::fseek(file, offset, SEEK_CUR) != 0)) return -1;
        return static_cast<LONG>(here + offset);
    }
    case 2: {
        if (std::fseek(file, offset, SEEK_END) != 0) return -1;
        long here = std::ftell(file);
        return here < 0 ? -1 : static_cast<LONG>(here);
    }
    default:
        return -1;
    }
}

void UseMmioCallbacks(ByteStream* stream) {
    stream->read = MmioReadProc;
    stream->seek = MmioSeekProc;
    stream->write = MmioWriteProc;
}

bool OpenByName(const char* name, int read, ByteStream* stream) {
    if (!name) return false;
    std::string path = name; // whole: a name cut short would open another file
    HMMIO h = mmioOpenA(path.data(), nullptr, read ? MMIO_READ : MMIO_CREATE | MMIO_READWRITE);
    if (!h) return false;
    stream->handle = h;
    UseMmioCallbacks(stream);
    return true;
}

bool OpenOnHandle(HMMIO h, ByteStream* stream) {
    MMIOINFO info;
    if (!h || mmioGetInfo(h, &info, 0) != 0) return false;
    stream->handle = h;
    UseMmioCallbacks(stream);
    return true;
}

// Reading exposes the caller's whole block and never grows it; writing makes a block of its
// own that grows by kStreamMemoryStep and is handed to the caller at the close.
bool OpenOnMemory(HGLOBAL given, int read, ByteStream* stream) {
    HGLOBAL block = read ? given : GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, kStreamMemoryStep);
    if (!block) return false;
    auto release = [&] {
        GlobalUnlock(block);
        if (!read) GlobalFree(block);
    };
    char* buffer = static_cast<char*>(GlobalLock(block));
    if (!buffer) {
        if (!read) GlobalFree(block);
        return false;
    }
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = buffer;
    info.cchBuffer = static_cast<LONG>(GlobalSize(block));
    info.adwInfo[0] = read ? 0 : kStreamMemoryStep;
    HMMIO h = mmioOpenA(nullptr, &info, MMIO_READWRITE);
    if (!h) {
        release();
        return false;
    }
    stream->handle = h;
    stream->memory = block;
    UseMmioCallbacks(stream);
    return true;
}

bool OpenFileStream(const char* name, int read, ByteStream* stream) {
    if (!name) return false;
    FILE* file = WinFopen(name, read ? "rb" : "w+b");
    if (!file) return false;
    stream->handle = file;
    stream->read = FileReadProc;
    stream->seek = FileSeekProc;
    stream->write = FileWriteProc;
    return true;
}

} // namespace

int StreamOpen(const void* source, DWORD flags, int read, ByteStream* stream) {
    if (!stream) return 0;
    std::memset(stream, 0, sizeof *stream);
    if (flags == kStreamMemory) flags = kStreamMemory | kStreamMmio;
    stream->flags = flags;

    bool opened = false;
    switch (flags & kStreamKindMask) {
    case kStreamMmio:
        if ((flags & kStreamMemory) && (flags & kStreamMmioHandle)) break; // two sources at once
        if (flags & kStreamMemory)
            opened = OpenOnMemory(const_cast<void*>(source), read, stream);
        else if (flags & kStreamMmioHandle)
            opened = OpenOnHandle(static_cast<HMMIO>(const_cast<void*>(source)), stream);
        else
            opened = OpenByName(static_cast<const char*>(source), read, stream);
        break;
    case kStreamFile:
        opened = OpenFileStream(static_cast<const char*>(source), read, stream);
        break;
    default:
        break;
    }
    if (!opened) {
        std::memset(stream, 0, sizeof *stream);
        stream->flags = flags;
        return 0;
    }
    stream->start = stream->seek(stream->handle, 1, 0);
    return 1;
}

void StreamClose(ByteStream* stream) {
    if (!stream || !stream->handle) return;
    if ((stream->flags & kStreamKindMask) == kStreamFile) {
        FILE* file = static_cast<FILE*>(stream->handle);
        std::fflush(file);
        std::fclose(file);
        stream->handle = nullptr;
        return;
    }
    HMMIO h = static_cast<HMMIO>(stream->handle);
    mmioFlush(h, 0);
    if (stream->flags & kStreamMmioHandle) {
        stream->detached = h;
    } else if (stream->flags & kStreamMemory) {
        // The block may have moved while it grew: take the one behind the current buffer.
        MMIOINFO info;
        HGLOBAL block = stream->memory;
        if (mmioGetInfo(h, &info, 0) == 0 && info.pchBuffer) block = GlobalHandle(info.pchBuffer);
        mmioClose(h, 0);
        if (block) GlobalUnlock(block);
        stream->memory = block;
    } else {
        mmioClose(h, 0);
    }
    stream->handle = nullptr;
}
