// The GDI call journal: a DC can record every GDI call made on it, with its arguments and, for
// drawing calls, the state that decides the result (pen, brush, raster operation, colours,
// mapping). Off by default; a DC that is not journalled pays one flag test per call.
// Nothing of the system calls these; they have no Windows counterpart.
#pragma once

#include "win32/gdi_types.h"

#include <string>
#include <vector>

namespace standin {

struct GdiCall {
    uint32_t dc = 0;          // the HDC value
    std::string name;         // "LineTo"
    std::string args;         // "10, 20" (handles and colours in hex, rectangles as {l, t, r, b})
    std::string state;        // drawing calls only: "pen=... brush=... rop2=... bk=... text=... map=..."
    std::string Text() const; // "LineTo(10, 20)"
};

// Journals one DC from now on (or stops).
void JournalDC(HDC dc, bool on);
// Journals every DC, those that exist and those made from now on (or stops; DCs switched on
// one by one stay on).
void JournalAllDCs(bool on);
// Every call recorded so far, oldest first; the journal is emptied.
std::vector<GdiCall> TakeGdiJournal();

} // namespace standin
