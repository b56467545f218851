// Byte streams: one read/seek/write interface over a file opened by name through mmio, a
// caller's mmio handle, a movable global memory block (the "MEM " procedure) or a C run-time
// file stream. The picture reader and writer see only the callbacks.
#pragma once

#include "win32/wintypes.h"
#include "win32/mmio.h"

#include <cstdint>

// Kind flags: bits 0-3 select the kind; with the mmio kind, 0x80 means a global memory block
// and 0x100 a caller's mmio handle (neither: a file opened by name). 0x80 alone means 0x81.
enum ByteStreamFlags : DWORD {
    kStreamMmio = 0x1,
    kStreamFile = 0x2,
    kStreamKindMask = 0xF,
    kStreamMemory = 0x80,
    kStreamMmioHandle = 0x100,
};

// Callbacks take the stream's handle field. Counts and positions are bytes; -1 is an error.
// Seek origins: 0 from the start, 1 from the current position, 2 from the end; the answer is
// the new position from the start.
typedef LONG (*ByteStreamReadProc)(void* handle, void* buffer, LONG count);
typedef LONG (*ByteStreamSeekProc)(void* handle, int origin, LONG offset);
typedef LONG (*ByteStreamWriteProc)(void* handle, const void* buffer, LONG count);

// Owned by the caller (usually a member of a larger record); StreamOpen fills it, StreamClose
// empties its handle. A memory stream written to leaves its block in `memory` after the close
// (the caller frees it); a stream on a caller's handle leaves that handle in `detached`.
struct ByteStream {
    DWORD flags;
    void* handle;   // HMMIO or FILE*; null while closed
    HGLOBAL memory; // memory kind: the block (after closing: its current handle)
    HMMIO detached; // caller's handle kind: the handle, after closing
    ByteStreamReadProc read;
    ByteStreamSeekProc seek;
    ByteStreamWriteProc write;
    int32_t start; // position of the handle when the stream was opened
};

// Memory streams opened for writing start at this size and grow by it.
constexpr DWORD kStreamMemoryStep = 8192;

// `source` is a file name (kinds 1 and 2), an HMMIO (0x101) or an HGLOBAL (0x81 when reading;
// ignored when writing). `read` nonzero opens for reading, else the file is created or
// truncated (mmio by name, C stream) or a new block is made (memory). 1, or 0 on failure.
// Overwrites the record without closing what it held.
int StreamOpen(const void* source, DWORD flags, int read, ByteStream* stream);
// Closes by kind; nothing happens when the handle is null.
void StreamClose(ByteStream* stream);
