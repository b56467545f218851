// Small operations on mmio files: size, copy, delete, existence. They take no lock and work
// whether or not the temporary-file service runs.
#include "tempfile.h"

#include "utils.h"

#include "win32/kernel.h"
#include "win32/mmio.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr LONG kCopyPiece = 8192;

// mmioOpen takes a writable name.
std::string Name(const char* name) {
    return name ? std::string(name) : std::string();
}

} // namespace

// Measures by seeking to the end and back, so the caller's position is kept. -1 means the position
// or the end could not be found.
LONG MmioGetSize(HMMIO handle) {
    LONG here = mmioSeek(handle, 0, SEEK_CUR);
    if (here == -1) return -1;
    LONG end = mmioSeek(handle, 0, SEEK_END);
    mmioSeek(handle, here, SEEK_SET);
    return end;
}

// Copies from the current position of both handles. Returns 1 only when all bytes went over. A
// short read or write gives 0, and pieces already written stay in the destination.
int MmioCopyBytes(HMMIO destination, HMMIO source, LONG count) {
    if (count == 0) return 1; // nothing to copy is a complete copy
    if (count < 0) return 0;
    DWORD piece = static_cast<DWORD>(std::min(count, kCopyPiece));
    // The size goes in by address and is read back into b, so the loop uses whatever size this
    // call leaves there.
    HGLOBAL block = UtilGlobalAllocShrink(GMEM_MOVEABLE, &piece);
    if (!block) return 0;
    char* buffer = static_cast<char*>(GlobalLock(block));
    int result = 0;
    LONG left = count;
    LONG b = static_cast<LONG>(piece);
    while (buffer && left != 0) {
        if (mmioRead(source, buffer, b) != b) break;
        if (mmioWrite(destination, buffer, b) != b) break;
        LONG rest = left - b;
        // The last piece is cut to what remains, since a short read counts as failure. With 20000
        // bytes and pieces of 8192, rest is 11808, then 3616, which becomes b, then 0, which sets
        // the result.
        if (rest < b) {
            if (rest == 0) {
                result = 1;
                break;
            }
            b = rest;
        }
        left = rest;
    }
    GlobalUnlock(block);
    GlobalFree(block);
    return result;
}

// Rewinds both handles first. An empty source succeeds, and a longer destination is not cut.
int MmioCopyAll(HMMIO destination, HMMIO source) {
    LONG size = mmioSeek(source, 0, SEEK_END);
    if (size == -1 || mmioSeek(source, 0, SEEK_SET) == -1 || mmioSeek(destination, 0, SEEK_SET) == -1)
        return 0;
    return MmioCopyBytes(destination, source, size);
}

int MmioDeleteFile(const char* name) {
    if (!name || !*name) return 0;
    std::string path = Name(name);
    // With MMIO_DELETE the result is a success flag, not an open handle, so there is nothing to
    // close.
    return mmioOpenA(path.data(), nullptr, MMIO_DELETE) ? 1 : 0;
}

int MmioFileExists(const char* name) {
    if (!name || !*name) return 0;
    std::string path = Name(name);
    return mmioOpenA(path.data(), nullptr, MMIO_EXIST) ? 1 : 0;
}

LONG MmioGetFileSize(const char* name) {
    if (!name || !*name) return -1;
    std::string path = Name(name);
    HMMIO h = mmioOpenA(path.data(), nullptr, MMIO_READ);
    if (!h) return -1;
    LONG size = mmioSeek(h, 0, SEEK_END);
    mmioClose(h, 0);
    return size;
}
