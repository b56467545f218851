// The outside PostScript interpreter's client interface: the one entry a client binds by name
// from the module "jrxpsi60", and the block it is handed.
#pragma once

#include <cstdint>

class UdxFront;

// Fields of 32 bits, addresses pointer-sized; the client clears the block before filling it.
struct TKGImportBlock {
    UdxFront* device; // what the page paints is drawn into this front
    const char* file; // full path of the PostScript page
    int32_t word3;
    const char* folder; // the data folder
    int32_t word5;
    int32_t word6;
    int32_t words7to10[4];
    int32_t pageWidth; // world units; the page's centre is the world origin
    int32_t pageHeight;
    int32_t words13to15[3];
};

// 0 when the page was interpreted and what it painted drawn; one of the codes below otherwise.
typedef int (*TKGImportPostScriptProc)(TKGImportBlock* block);

constexpr const char* kTKGImportEntry = "TKGImportPostScript";

enum TKGImportResult : int {
    kTKGDone = 0,
    kTKGBadBlock = 1,      // no block, device or file, or a page size of zero
    kTKGNoPage = 2,        // the page file cannot be read or names no usable bounding box
    kTKGInterpreter = 3,   // the interpreter could not start or reported an error
    kTKGNoImage = 4,       // the rendered page could not be read back or made into an image
    kTKGDeviceRefused = 5, // the device refused the drawing
};
