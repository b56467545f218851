// Temporary-file service: numbered, reference-counted pieces of scratch storage (temporary
// files it makes, files registered by name, mmio handles registered by their owner, and views
// of a byte range of another entry), read and written through ordinary mmio handles that run
// the service's "CTMP" I/O procedure. Also small mmio file helpers.
//
// The service is process-wide: TempInit/TempTerm pairs start and end it. Entry operations
// answer 0 (null for handles) while it is not running or for an id that is not registered.
#pragma once

#include "win32/wintypes.h"
#include "win32/mmio.h"

#include <cstdint>

// 1..65534, the lowest free id first; 0 = none.
typedef uint32_t TempStreamId;

// 1 when the service runs afterwards, 0 when it could not start (no usable folder).
int TempInit();
void TempTerm();

// A new empty temporary file in the first folder whose drive has at least `minimumFree` bytes
// free, open for reading and writing (buffered). Writes its id, 0 with a null handle on failure.
HMMIO TempStreamCreate(TempStreamId* id, DWORD minimumFree);
// Registers an existing file (the path is copied); read-only through the service.
TempStreamId TempStreamFromPath(const char* path);
// Registers an open mmio handle; it stays its owner's and is never closed by the service.
TempStreamId TempStreamFromMmio(HMMIO handle);
// A new entry over bytes [offset, offset + length) of the entry's data (a view's offset counts
// from the view's own start). The view shares the entry's storage, so that storage lives on
// while either is registered.
TempStreamId TempStreamCreateView(TempStreamId id, LONG offset, LONG length);
// The id, or 0 when it is not registered or already holds 65534 references.
TempStreamId TempStreamAddRef(TempStreamId id);
// Drops one reference; the last one removes the entry, and the last user of a temporary file
// deletes it. 1, or 0 for an id that is not registered.
int TempStreamRelease(TempStreamId id);

// A new buffered mmio handle on the entry: temporary files for reading (write 0) or reading
// and writing; registered files and handles for reading only (a write flag gives null). A
// view's handle starts at the view's start, which is its position 0.
HMMIO TempStreamOpen(TempStreamId id, int write);
// As TempStreamOpen; also writes the entry's size (0 when there is none) and, when the entry
// exists, 1 to `owned`: the handle is the caller's to close.
HMMIO TempStreamOpenEx(TempStreamId id, int write, LONG* size, int* owned);
// Temporary files: the full path; registered files: the registered path. Copies at most
// size - 1 characters and a terminator; 1, or 0 for a registered handle or an unknown id.
int TempStreamGetPath(TempStreamId id, char* output, int size);
// Bytes in the entry: a view's length; a file's size by name (-1 when it cannot be opened);
// a registered handle's file size. 0 for an unknown id.
LONG TempStreamGetSize(TempStreamId id);
// A 32-bit value kept with the entry (0 at creation). 1, or 0 for an unknown id.
int TempStreamSetTag(TempStreamId id, DWORD value);
int TempStreamGetTag(TempStreamId id, DWORD* value);

// Seek and close for handles of the service: they hold the service lock while mmio flushes.
LONG TempMmioSeek(HMMIO handle, LONG offset, int origin);
// 1 when closed.
int TempMmioClose(HMMIO handle);

// mmio file helpers (no lock; usable while the service does not run).
// The size of the open file; the position is kept.
LONG MmioGetSize(HMMIO handle);
// Copies `count` bytes from the current positions, in pieces of at most 8192 bytes. 1 when
// every byte was copied (also for 0 bytes), else 0.
int MmioCopyBytes(HMMIO destination, HMMIO source, LONG count);
// Rewinds both and copies the whole source.
int MmioCopyAll(HMMIO destination, HMMIO source);
// 1 when the file was deleted.
int MmioDeleteFile(const char* name);
// Nonzero when the file exists; 0 for a null or empty name.
int MmioFileExists(const char* name);
// -1 when the file cannot be opened.
LONG MmioGetFileSize(const char* name);
