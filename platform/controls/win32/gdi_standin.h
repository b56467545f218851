// Controls of the GDI stand-in for tests and tools: the display profile of the virtual screen,
// the printer profile, the files of print jobs and screenshots as BMP files.
// Nothing of the system calls these; they have no Windows counterpart.
#pragma once

#include "win32/gdi_types.h"

#include <string>
#include <vector>

namespace standin {

// --- the virtual screen --------------------------------------------------------------------
// Depth 1, 4, 8 (palette-managed, 20 static colours), 15 (5-5-5), 16 (5-6-5), 24 or 32 bits.
struct DisplayProfile {
    int width = 1280;
    int height = 1024;
    int bitsPerPixel = 32;
    int dpi = 96;
};
// Replaces the screen surface (cleared to black) and resets the system palette. Display DCs
// already handed out draw on the new surface. False for an unsupported profile.
bool SetDisplayProfile(const DisplayProfile& profile);
const DisplayProfile& GetDisplayProfile();
// The colour of a screen pixel (through the system palette on palette displays); CLR_INVALID
// outside the screen.
COLORREF ScreenPixel(int x, int y);

// --- printers ------------------------------------------------------------------------------
// A printer DC renders each page at `dpi` on the page size of `paper` (DMPAPER_LETTER or
// DMPAPER_A4), in 24-bit colour, with an unprintable margin of `marginDots` on each side.
struct PrinterProfile {
    int dpi = 300;
    int paper = DMPAPER_LETTER;
    bool landscape = false;
    int marginDots = -1; // -1: a quarter inch
};
bool SetPrinterProfile(const PrinterProfile& profile);
const PrinterProfile& GetPrinterProfile();

// The files a print job wrote: the output file (PASSTHROUGH data; empty name when none was
// written) and one BMP file per page, in order.
struct PrintJobFiles {
    std::string document;
    std::string output;             // host path
    std::vector<std::string> pages; // host paths
    bool aborted = false;
};
// The most recently ended or aborted job of this process.
const PrintJobFiles& LastPrintJob();

// --- screenshots ---------------------------------------------------------------------------
// BMP files written field by field; palette surfaces keep their depth and colour table, deeper
// ones are written at 24 bits. Paths go through the path mapper. False on a write failure.
bool WriteScreenBmp(const std::string& path);
bool WriteBitmapBmp(HBITMAP bitmap, const std::string& path);
bool WriteDCBmp(HDC dc, const std::string& path);

} // namespace standin
