// What the mmio files share: the record behind an HMMIO and the built-in I/O procedures.
#pragma once

#include "win32/mmio.h"
#include "detail/handles.h"

#include <limits>
#include <memory>

namespace standin::mmio {

// File positions are LONGs (32 bits): nothing may lie past this.
constexpr int64_t kLastPosition = std::numeric_limits<LONG>::max();

enum class ByteOrder { Unknown, Little, Big };

struct Stream : Object {
    MMIOINFO info{}; // the procedure's view; its address is the procedure's argument
    LPMMIOPROC proc = nullptr;
    bool memory = false;                  // built-in "MEM ": the buffer is the whole file
    HGLOBAL block = nullptr;              // memory file's global block; null: it cannot grow
    bool ownsBlock = false;               // allocated by mmioOpen, freed by mmioClose
    std::unique_ptr<char[]> ownBuffer;    // I/O buffer allocated by mmio (MMIO_ALLOCBUF)
    ByteOrder order = ByteOrder::Unknown; // of chunk sizes; set by the first form seen

    LRESULT Send(UINT msg, LPARAM a, LPARAM b) { return proc(reinterpret_cast<LPSTR>(&info), msg, a, b); }
    bool Buffered() const { return info.pchBuffer != nullptr && info.cchBuffer > 0; }
};

Stream* StreamFrom(HMMIO h);

LRESULT CALLBACK DosIOProc(LPSTR lpmmioinfo, UINT uMsg, LPARAM lParam1, LPARAM lParam2);
LRESULT CALLBACK MemIOProc(LPSTR lpmmioinfo, UINT uMsg, LPARAM lParam1, LPARAM lParam2);

} // namespace standin::mmio
