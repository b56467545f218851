// The metafile generator: device type 10 reduces whatever is drawn on it to the primitives a
// client of limited abilities can take (paths, shapes, text, images), and hands them through
// the operation table to a client table of 45 callbacks: a caller's own, or the text metafile
// writer, which writes one text line per callback into an mmio file.
//
// Units given to a client: thousandths of an inch for coordinates, tenths of a degree for
// angles, CMYK 0-255 for colours. One generator at a time: the installed client, the text
// writer's output and the hidden-part buffers are process-wide.
#pragma once

#include "fontmgr.h"
#include "udxdrv.h"

#include "win32/mmio.h"

#include <cstdint>

// --- options -----------------------------------------------------------------------------------
// The 35 words a caller gives to say what its client can take; "set" means not 0.
enum JvfOption : int {
    kJvfFountainSteps = 0,
    kJvfNibPens = 1,
    kJvfImages1 = 2,
    kJvfImages8 = 3,
    kJvfImages24 = 4,
    kJvfPackedImages = 5,
    kJvfBitmapFills = 6,
    kJvfFountainFills = 7,
    kJvfPatternFills = 8,
    kJvfCurves = 9,
    kJvfCompoundPaths = 10,
    kJvfShapes = 11,
    kJvfTextChars = 17,
    kJvfTextRuns = 18,
    kJvfRotatedRuns = 19,
    kJvfTextBoxes = 20, // 20, 21 and 22; skewed text only with 21 or 22
    kJvfPositionedText = 23,
    kJvfSeparateOutline = 24,
    kJvfRawImages = 25,
    kJvfWeldMode = 26,
    kJvfPathLimit = 27,
    kJvfJoinParameter = 28,
    kJvfFlatteningLevel = 29,
    kJvfWeldOverlaps = 30,
    kJvfRemoveHidden = 31,
    kJvfHatch = 32,       // low 16 bits mode (0-3), high 16 bits spacing in thousandths of an inch
    kJvfHatchAngles = 33, // two angles, tenths of a degree
    kJvfTolerance = 34,   // low 16 bits, thousandths of an inch
    kJvfOptionCount = 35,
};

struct JvfOptions {
    int32_t words[kJvfOptionCount];
};

// --- the client table ----------------------------------------------------------------------------
// A colour as a client gets it: CMYK 0-255, and for a spot colour its ink name and tint (empty
// name and 0 otherwise).
struct JvfClientColor {
    int32_t c, m, y, k;
    char ink[33];
    int32_t tint;
};

// One stop of a fountain fill as slot 33 gets it.
struct JvfClientStop {
    JvfClientColor colour;
    int32_t position; // percent
};

// Slot 6's operands: the tile (world units, not converted), the two pattern colours (CMYK
// only) and the bitmap: its size in pixels and rows of ((width + 31) / 32) * 4 bytes, bottom
// row first, valid during the call.
struct JvfBitmapFill {
    int32_t tileWidth, tileHeight, xOffset, yOffset, flag, stagger;
    int32_t first[4];
    int32_t second[4];
    int32_t width, height;
    const uint8_t* rows;
};

// Data kinds of image rows (slots 42-44).
enum JvfDataKind : int32_t {
    kJvfDataBinary = 0,
    kJvfDataHex = 1,
    kJvfDataPackedHex = 2,
};

// Results of the text writer's callbacks (0 success).
enum JvfClientResult : uint16_t {
    kJvfClientOk = 0,
    kJvfShortWrite = 0x6114,
    kJvfBitmapLocked = 0x6111,
    kJvfBadDepth = 0x6117,
};

// 45 slots in slot order; an empty slot is skipped and counts as success. Every callback gets
// the client context first and answers a 16-bit result, 0 for success. Addresses are valid
// during the call only.
struct JvfClientTable {
    void* slot0;
    uint16_t (*begin)(void* user, const int32_t* bounds); // null bounds: 0 0 0 0
    uint16_t (*outlineOrder)(void* user, int32_t order);
    uint16_t (*mapping)(void* user, int32_t value);
    uint16_t (*noFill)(void* user);
    uint16_t (*uniformFill)(void* user, const JvfClientColor* colour);
    uint16_t (*bitmapFill)(void* user, const JvfBitmapFill* fill);
    uint16_t (*noOutline)(void* user);
    uint16_t (*outlineColour)(void* user, const JvfClientColor* colour);
    uint16_t (*dashes)(void* user, int32_t count, const int32_t* lengths);
    uint16_t (*miterLimit)(void* user, int32_t value);
    uint16_t (*join)(void* user, int32_t join);
    uint16_t (*cap)(void* user, int32_t cap);
    uint16_t (*width)(void* user, int32_t width);
    uint16_t (*clip)(void* user, int32_t left, int32_t top, int32_t right, int32_t bottom);
    uint16_t (*rectangle)(void* user, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius,
                          int32_t angle);
    uint16_t (*ellipse)(void* user, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t start,
                        int32_t end, int32_t pie, int32_t angle);
    // A nonzero `upper` selects "@C" / "@L", 0 "@c" / "@l".
    uint16_t (*curve)(void* user, const POINT* three, int32_t upper);
    uint16_t (*line)(void* user, int32_t x, int32_t y, int32_t upper);
    uint16_t (*move)(void* user, int32_t x, int32_t y);
    uint16_t (*close)(void* user);
    uint16_t (*paint)(void* user);
    // bits 1, 8 or 24 selects the keyword; the palette (768 bytes red, green, blue) for 8 bits.
    uint16_t (*imageHeader)(void* user, int32_t bits, const int32_t* placement, int32_t width, int32_t height,
                            int32_t packed, const uint8_t* palette);
    uint16_t (*font)(void* user, const char* face, int32_t weight, int32_t italic);
    uint16_t (*text)(void* user, int32_t x, int32_t y, int32_t size, int32_t angle, const int32_t* words,
                     const char* text);
    uint16_t (*textInBox)(void* user, const POINT* corners, const char* text);
    uint16_t (*character)(void* user, int32_t x, int32_t y, int32_t size, int32_t angle, int32_t character);
    uint16_t (*beginGroup)(void* user);
    uint16_t (*endGroup)(void* user);
    uint16_t (*beginBody)(void* user);
    uint16_t (*endBody)(void* user);
    void* slot31;
    uint16_t (*endContour)(void* user);
    uint16_t (*fountainFill)(void* user, const int32_t* eight, const JvfClientStop* stops);
    void* slot34;
    uint16_t (*pen)(void* user, int32_t stretch, int32_t angle);
    uint16_t (*positionedText)(void* user, int32_t size, const int32_t* box, const char* text, int32_t count,
                               const int32_t* angles, const POINT* positions);
    uint16_t (*beginVectorFill)(void* user, const int32_t* ten);
    uint16_t (*endVectorFill)(void* user);
    // A client may take whole paths (converted points) here instead of the path lines.
    uint16_t (*wholePath)(void* user, int32_t count, const POINT* points, const PathNodeType* types);
    uint16_t (*beginTextGroup)(void* user, int32_t left, int32_t top, int32_t right, int32_t bottom);
    uint16_t (*endTextGroup)(void* user);
    uint16_t (*beginImageData)(void* user, int32_t kind);
    uint16_t (*imageRow)(void* user, int32_t kind, const uint8_t* bytes, int32_t count);
    uint16_t (*endImageData)(void* user, int32_t kind);
};
static_assert(sizeof(JvfClientTable) == 45 * sizeof(void*));

// --- units -----------------------------------------------------------------------------------------
// Internal units to thousandths of an inch, truncated toward zero.
inline int32_t JvfToClientUnits(int32_t value) {
    return value / 254;
}
// Millionths to tenths of a degree, truncated.
inline int32_t JvfToClientAngle(int32_t angle) {
    return static_cast<int32_t>(angle * 0.00001);
}
// CMYK 0-255 with the grey part moved to black; a spot colour keeps its ink name and tint.
void JvfClientColorOf(const ColorRecord* record, JvfClientColor* out);

// --- the operation table -----------------------------------------------------------------------------
struct JvfContext;
class UdxDevice;

// The 19 operations that turn the generator's values into client calls: 1 on success, -1 on
// failure (the client's result kept by JvfLastError).
struct JvfOperationTable {
    int (*begin)(JvfContext* context, const int32_t* bounds);
    int (*end)(JvfContext* context);
    int (*mapping)(JvfContext* context, int32_t value);
    int (*miterLimit)(JvfContext* context, int32_t value);
    int (*beginVectorFill)(JvfContext* context, const UdxFill* fill);
    int (*endVectorFill)(JvfContext* context);
    int (*beginGroup)(JvfContext* context);
    int (*endGroup)(JvfContext* context);
    int (*path)(JvfContext* context, int32_t count, const POINT* points, const PathNodeType* types,
                const UdxFill* fill, const UdxOutline* outline);
    // The image at its full level, converted to `bits` (0: as it is) first.
    int (*image)(JvfContext* context, void* image, const WorldRect* placement, int bits);
    int (*imageInColor)(JvfContext* context, void* image, const WorldRect* placement, const UdxFill* fill,
                        const UdxFill* pen);
    int (*text)(JvfContext* context, FontHandle font, int32_t x, int32_t y, int32_t size, const char* text,
                int32_t count, int32_t angle, const int32_t* words, const UdxFill* fill,
                const UdxOutline* outline);
    int (*textPositioned)(JvfContext* context, FontHandle font, const WorldRect* box, int32_t size,
                          const char* text, int32_t count, const POINT* positions, const int32_t* angles,
                          const UdxFill* fill, const UdxOutline* outline);
    int (*ellipse)(JvfContext* context, const int32_t* shape, const UdxFill* fill, const UdxOutline* outline);
    int (*rectangle)(JvfContext* context, const int32_t* shape, const UdxFill* fill,
                     const UdxOutline* outline);
    int (*beginTextGroup)(JvfContext* context, const WorldRect* box);
    int (*endTextGroup)(JvfContext* context);
    int (*textInBox)(JvfContext* context, FontHandle font, const char* text, int32_t count,
                     const POINT* corners, const UdxFill* fill, const UdxOutline* outline);
    int (*character)(JvfContext* context, FontHandle font, int32_t x, int32_t y, int32_t size,
                     int32_t character, int32_t angle, const UdxFill* fill, const UdxOutline* outline);
};

// Installs a client for the generators made afterwards (null table: the text writer).
void JvfSetClient(void* context, const JvfClientTable* table);
// The operation table; without an installed client the text writer becomes the client, writing
// to `output`.
const JvfOperationTable* JvfGetOperationTable(HMMIO output, const JvfClientTable* installed);
// The text writer's table, writing to `output`. Slots 0, 31, 34 and 39 stay empty.
const JvfClientTable* JvfTextWriterInit(HMMIO output);
// The 16-bit result of the last client callback (0 = none).
uint16_t JvfLastError();
// The client the next generator hands its primitives to (the text writer on `output` when none
// is installed), and its context.
const JvfClientTable* JvfCurrentClient(HMMIO output, void** user);
// The outline a welding generator draws in place of a fill: solid, width 5, the uniform fill's
// colour or black. False for no fill.
bool JvfOutlineFromFill(const UdxFill* fill, UdxOutline* out);

// --- the generator ---------------------------------------------------------------------------------
constexpr int32_t kJvfHiddenNodes = 13000; // the shared outline of what has been drawn
constexpr int32_t kJvfWeldNodes = 13000;   // buffers made for one weld or subtraction
constexpr int32_t kJvfWeldLimit = 6500;    // the longest path welded
constexpr int32_t kJvfFlatPoints = 8191;   // a flattened path (its buffers hold 8192)

// The generator's state for one metafile (one at a time).
struct JvfContext {
    HMMIO output;
    JvfOptions options; // after the weld-mode clearing
    const JvfOperationTable* ops;
    void* user; // the client context
    const JvfClientTable* client;
    const UdxFill* fill; // the current fill and outline of the splitting callbacks
    const UdxOutline* outline;
    int fillReplaced;
    WorldRect textBox; // all 0: none
    int playing;       // a container or lens is being played
    UdxFill replacement;
};

// Null when the block cannot be had. With weld mode the caller's words 1-9 and 11-24 are
// cleared (the caller's record is changed).
JvfContext* JvfCreate(HMMIO output, JvfOptions* options);
int JvfBegin(JvfContext* context, const int32_t* bounds);
int JvfEnd(JvfContext* context);
void JvfDestroy(JvfContext* context);
int JvfBeginGroup(JvfContext* context);
int JvfEndGroup(JvfContext* context);
int JvfBeginVectorFill(JvfContext* context, const UdxFill* fill);
int JvfEndVectorFill(JvfContext* context);
int JvfBeginTextGroup(JvfContext* context, const WorldRect* box);
int JvfEndTextGroup(JvfContext* context);
// 1, or -1 on failure.
int JvfDrawPath(JvfContext* context, int32_t count, const POINT* points, const PathNodeType* types,
                const UdxFill* fill, const UdxOutline* outline);
// The hidden-part outline: the union of what has been drawn filled; its node count (0 without
// one). The arrays are valid until the next path is drawn.
int32_t JvfHiddenOutline(const POINT** points, const PathNodeType** types);

// --- device type 10 ---------------------------------------------------------------------------------
struct UdxJvfDesc {
    JvfOptions* options;
    const int32_t* bounds; // four values for the first line, or null
    const JvfClientTable* client;
    void* clientContext;
    HMMIO output; // when no client table is given
    uint16_t* status;
    UdxCallbackSet callbacks;
    int32_t fountainSteps;
};

constexpr int kUdxGeneratorFailed = 700;
constexpr int kUdxGeneratorClosed = 701;

// Installs the maker of device type 10.
void JvfRegisterDevice();
