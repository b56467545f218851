// Printing: the print job that the print manager hands to the print and PostScript devices, its
// separation plates, and the PostScript engine that writes page content for it (output, paths,
// fills, colours, screens, outlines, arrowheads and text). The prolog that defines the
// operators the content uses and the document header belong to the print manager.
#pragma once

#include "fontmgr.h"
#include "namedimg.h"
#include "tempfile.h"
#include "udxdrv.h"
#include "udxfilt.h"
#include "win32/mmio.h"

#include <cstdarg>
#include <cstdint>

struct PaletteContext;

// --- the job ---------------------------------------------------------------------------------

// One plate of the plate table (laid out like an entry of the ink list).
struct PsInkEntry {
    uint32_t flags; // bit 0 used
    int32_t word;
    double angle;     // screen angle, degrees
    double frequency; // screen frequency, lines per inch
    ColorRecord colour;
};
static_assert(sizeof(PsInkEntry) == 40);

struct PsInkList {
    int32_t count;
    int32_t free;
    PsInkEntry* entries;
};

// One font of the job: what the resource scan found (the characters used) and what the print
// manager decided (its kind and PostScript name).
constexpr int kPsFontMaxCodes = 320;
enum : uint32_t {
    kPsFontUsed = 0x100,
    kPsFontAboveBlank = 0x400,
};
struct PsFontEntry {
    int32_t size;
    int32_t font;
    uint32_t style;
    int32_t printerFont; // the entry names a printer font
    uint8_t kind;        // 1 glyph paths, 2 scaled by name, 3 by name with blank runs
    char psName[64];     // the PostScript name the font is selected by
    int32_t charCount;
    uint32_t flags;
    int32_t needsOutline;
    uint16_t codes[kPsFontMaxCodes];
};

struct PsFontList {
    int32_t capacity;
    int32_t count;
    PsFontEntry* entries; // sorted by font, size and the low 18 style bits
};
// The entry of the font (index, size and the low 18 style bits), or null.
const PsFontEntry* PsFontListFind(const PsFontList* list, int font, int32_t size, uint32_t style);
// Binary search: 1 with the entry's index, or 0 with the index where it would go.
int PsFontListFindIndex(const PsFontList* list, int font, int32_t size, uint32_t style, int* index);

// The names of the files a job places (260 characters each).
struct PsFileList {
    int32_t free;
    int32_t count;
    char** names;
};

// Text flags of the engine state.
enum : uint32_t {
    kPsFontDirty = 0x1,
    kPsRotatedText = 0x2,
    kPsInGlyphFill = 0x4,
};

struct PsJobState {
    HWND progressDialog;
    uint32_t dialogFlags; // bit 1 hidden
    int32_t pageNumber;
    PsInkList* inkList;
    PsFontList* fontList;
    PsFileList* fileList;
    PsInkList* plates; // the plate table; the job's plate number picks the entry
    // text
    int32_t fontSize;
    int32_t fontIndex; // -1: none selected
    uint32_t fontStyle;
    uint32_t textFlags;
    int32_t angle; // millionths of a degree
    int32_t fontKind;
    int32_t spaceWidth;
    int32_t runOpen;
    int32_t runX, runY;
    int32_t strings;
    ColorRecord currentPlate;
    int32_t patternNesting;
    int32_t overprintBlackThreshold; // K 0-255 of calibrated CMYK
    int32_t wrap;                    // nonzero: wrap mode
    // progress lines last shown
    int32_t lastPage;
    ColorRecord lastPlate;
    // bytes of an image's ASCII85 data left over from its last row
    uint8_t a85Carry[4];
    int32_t a85CarryCount;
    // characters written since the last line end, so that text runs keep their lines within
    // kPsMaxLine
    int32_t column;
};

// The longest line of page content the engine writes (document structuring conventions).
constexpr int kPsMaxLine = 255;

// Progress of a job: the callback gets the percentage and its record; nonzero asks to stop.
struct PsProgressCallback {
    int (*callback)(int percent, PsProgressCallback* self);
};

struct PsProgressRecord {
    const char* pageFormat;
    const char* plateFormat;
    const char* compositeText;
    const char* copiesFormat;
    const char* countFormat;
    char line[256];
    int32_t total;
    int32_t done;
    int32_t lastDrawn; // the front's drawn count at the last step
    int32_t lastPercent;
};

// Output destinations (bits 7-8 of the output flags).
enum : uint32_t {
    kPsDestinationMask = 0x180,
    kPsDestinationPrinter = 0x080,
    kPsDestinationFile = 0x100,
    kPsSeparations = 0x200,
    kPsPlatesInColour = 0x400,
};

// Option word bits.
enum : uint32_t {
    kPsOptCopiesLine = 1u << 5,
    kPsOptPlateRule = 1u << 6,
    kPsOptGreyImagesToFile = 1u << 9,
    kPsOptAnglesAsGiven = 1u << 10,
    kPsOptSpotAsProcess = 1u << 11,
    kPsOptOverprintBlack = 1u << 12,
    kPsOptAutoSpread = 1u << 13,
    kPsOptPlateRule2 = 1u << 24,
    kPsOptNoCulling = 0x42a,
};

// Second option word bits.
enum : uint32_t {
    kPsOpt2ColourImagesInGrey = 1u << 5,
    kPsOpt2RgbImages = 1u << 7,
    kPsOpt2ImageReferences = 1u << 8,
    kPsOpt2SpotFountainsAsProcess = 1u << 6,
    kPsOpt2PreflightSeparations = 1u << 9,
    kPsOpt2PreflightFountains = 1u << 10,
    kPsOpt2Level2 = 1u << 11,
    kPsOpt2KeepFountainSteps = 1u << 12,
    kPsOpt2RemovePreflight = 1u << 14,
    kPsOpt2PrinterCapability9 = 1u << 22,
    kPsOpt2UnlockFonts = 1u << 23,
};

// The job record. It starts with its GDI descriptor's address (UdxPrintJobHead); the rest are
// the fields the devices read or write. Devices that build nested devices copy it whole.
struct PrintJob : UdxPrintJobHead {
    int32_t mapRefX;
    int32_t offsetY; // added to y before it becomes points
    int32_t offsetX;
    int32_t mapRefY;
    int32_t scaling[3]; // all 1 for plain printing
    uint32_t outputFlags;
    int32_t plateChannel;
    int32_t plateNumber;
    uint32_t options;
    uint32_t options2;
    int32_t fountainSteps;
    int32_t maxPathLength;
    int32_t screenFrequency; // lines per inch, 0 = by resolution
    int32_t maxSpreadWidth;
    int32_t minSpreadTextSize;
    int32_t copyCount;
    int32_t copyNumber;
    int32_t objectCount;
    WorldRect drawnExtent;
    int32_t objectTotal;
    uint32_t printerFlags; // bit 4 colour printer, bit 5 progress up to 99 and the count line
    int32_t resolution;    // device pixels per inch
    CgiContext* context;   // pass-through output
    HMMIO file;            // file output
    uint8_t aborted;
    PsJobState* state;
    UdxCallbackSet callbacks;
    UdxFront* front;
    PsProgressCallback* progress;
    PaletteContext* palette;
    PsProgressRecord* progressRecord;
};

inline int PsDestination(const PrintJob* job) {
    return (job->outputFlags & kPsDestinationMask) >> 7;
}
inline bool PsSeparating(const PrintJob* job) {
    return (job->outputFlags & kPsSeparations) != 0;
}
inline bool PsWrapMode(const PrintJob* job) {
    return job->state && job->state->wrap;
}

// The braces around a group of page content in wrap mode.
int PsPrintf(PrintJob* job, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void PsWrapOpen(PrintJob* job) {
    if (PsWrapMode(job)) PsPrintf(job, "{");
}
inline void PsWrapClose(PrintJob* job) {
    if (PsWrapMode(job)) PsPrintf(job, "}");
}

// --- plates (colsep) ---------------------------------------------------------------------------

enum PsPlateChannel : int {
    kPlateCyan = 0,
    kPlateMagenta = 1,
    kPlateYellow = 2,
    kPlateBlack = 3,
    kPlateSpot = 4,
    kPlateNone = 5,
};

int SepCurrentPlate(const PrintJob* job, const PsJobState* state);
// The plate's channel code of a plate colour (4 spot, 0-3 process).
int SepChannelOf(const ColorRecord* plate);
int SepPlateColor(const PrintJob* job, ColorRecord* out);
// English (ink name or "Cyan"...) and displayed names: 1, or 0 with error 5002 reported.
int PlateName(const ColorRecord* plate, char* out);
int PlateDisplayName(const ColorRecord* plate, char* out);
int PsWriteBlock(PrintJob* job, const uint8_t* block);
int PsParseDecimal(const char* text);
int PrintJobIsPlain(const PrintJob* job);
constexpr int kPlateNameSize = 33;

// --- output ------------------------------------------------------------------------------------

constexpr int kPsPieceSize = 1024; // a counted piece: 16-bit count, text, terminating zero
constexpr int kPsPieceText = 1021;

// Formats and writes page content (printf rules) in counted pieces: 1 written, 0 not (job
// aborted, or a short write that now aborts it). Picture text never goes through the format.
int PsVPrintf(PrintJob* job, const char* format, va_list args);
// Writes bytes as they are, in counted pieces.
int PsWriteData(PrintJob* job, const char* text, size_t length);
// Writes outside text (an ink name) as a PostScript string: "(", the characters, ")", with
// what cannot stand in a string as octal escapes.
int PsWriteString(PrintJob* job, const char* text, size_t length);
double PsToPointsX(const PrintJob* job, int32_t x, double scale);
double PsToPointsY(const PrintJob* job, int32_t y, double scale);
int PsWritePoint(PrintJob* job, POINT point, double scale);
int PsDefaultScreenFrequency(int resolution);

// --- overprint, spreads, progress --------------------------------------------------------------

int PsOverprintBlack(const PrintJob* job, const ColorRecord* colour);
void PsMarkOverprint(const PrintJob* job, UdxFill* fill, UdxOutline* outline);
void PsAutoSpread(const PrintJob* job, const UdxFill* fill, UdxOutline* outline, int text, int32_t size);
int PsProgressStep(PrintJob* job);
int PsProgressCount(PrintJob* job);
int PsProgressUpdate(PrintJob* job, int percent, int page, const char* text1, const char* text2,
                     const char* text3);

// --- paths and fills (polycurv, exfills) -------------------------------------------------------

// A screen record as the engine reads a HalftoneScreen.
struct PsScreen {
    int kind; // low 7 bits: 0 default, 1 dot, 2 line, 3 catalogue; bit 7 overprint
    double angle;
    int frequency;
    uint16_t atom;
};

struct PsPathRecord {
    int count;
    const POINT* points;
    const PathNodeType* types;
    const UdxFill* fill;
    const UdxOutline* outline;
};

bool PsOutlineIsNone(const UdxOutline* outline);
int PsDrawPath(PrintJob* job, int count, const POINT* points, const PathNodeType* types, const UdxFill* fill,
               const UdxOutline* outline, UdxWord ignored, const WorldRect* bounds, int mode);
int PsWritePath(PrintJob* job, int count, const POINT* points, const PathNodeType* types, int raw,
                int paintPerSubpath, const UdxFill* fill, const UdxOutline* outline);
const char* PsPaintOperator(const UdxFill* fill, const UdxOutline* outline, int closed, int text);
int PsWritePathPieces(PrintJob* job, const PsPathRecord* path);
int PsWriteClipPath(PrintJob* job, int count, const POINT* points, const PathNodeType* types,
                    const UdxFill* fill, const UdxOutline* outline, int raw);
int PsWriteFill(PrintJob* job, const UdxFill* fill);
// Whether the engine can write the fill. One it cannot (a fountain of an unknown type or without
// stops, a pattern over an empty picture area, a bitmap pattern without its bitmap, a procedure
// that is not in the catalogue, kinds without a meaning) is left out as the GDI devices leave it
// out: the shape is painted without a fill.
bool PsFillWritable(const PrintJob* job, const UdxFill* fill);
int PsWriteColor(PrintJob* job, const ColorRecord* colour, int withLetter, int fillSide);
void PsScreenFromRecord(const HalftoneScreen* screen, PsScreen* out);
int PsWriteScreen(PrintJob* job, const PsScreen* screen, char letter);
int PsWriteMatrix(PrintJob* job, const TransfoMatrix* matrix, int inPoints);
// A matrix term as it is written (finite, within what PostScript reads), and a diagonal term as
// text ("%.8f", never all zeros).
double PsMatrixValue(double value);
void PsMatrixDiagonal(double value, char text[32]);
int PsWriteFountain(PrintJob* job, int steps, const FillFountain* fountain);
int PsWritePostScriptFill(PrintJob* job, const UdxFill* fill);
int PsFillUsesOwnColor(const char* body);
int PsFillProcUsesOwnColor(uint16_t atom);

// --- images and patterns (polycurv, exfills) ------------------------------------------------

// Image kinds of DrawImage.
enum : int {
    kPsImageMono = 0,
    kPsImagePlaced = 1,
    kPsImageMonoNamed = 2,
    kPsImagePlacedNamed = 4,
    kPsImageLastKind = 6,
};

int PsWriteBitmap(PrintJob* job, NamedImage* image, int sourceWidth, int sourceHeight, const WorldRect* box,
                  const TransfoMatrix* matrix, const UdxFill* fill, const UdxOutline* outline);
int PsWriteMonoImage(PrintJob* job, NamedImage* image, int sourceWidth, int sourceHeight,
                     const WorldRect* box, const TransfoMatrix* matrix, const UdxFill* fill,
                     const UdxOutline* outline);
int PsWriteImageReference(PrintJob* job, NamedImage* image, int sourceWidth, int sourceHeight,
                          const WorldRect* box, const TransfoMatrix* matrix);
int PsWriteHex(PrintJob* job, const uint8_t* bytes, int count);
int PsWriteAscii85(PrintJob* job, const uint8_t* bytes, int count, int firstRow, int lastRow);
int PsWriteRowData(PrintJob* job, const uint8_t* bytes, int count, int ascii85, int firstRow, int lastRow);
// Encodes into `out` (which holds at least PsAscii85Capacity(count) characters) and answers the
// characters written; `column` is the position in the current line and is advanced.
size_t PsAscii85Encode(const uint8_t* bytes, size_t count, int finalGroup, char* out, int* column);
inline size_t PsAscii85Capacity(size_t count) {
    return (count + 3) / 4 * 5 + (count / 96 + 2) * 2 + 2;
}
void PsRowsToGrey(uint8_t* bytes, int count);
void PsRowsSwapRB(uint8_t* bytes, int count);
int PsWriteBBoxMatrix(PrintJob* job, const TransfoMatrix* matrix);
void PsImageFrame(POINT frame[5], PathNodeType types[5], const WorldRect* box);
// Whether an image of that kind prints on the job's current plate (grey: 8-bit grey rows).
bool PsImagePrintsOnPlate(const PrintJob* job, bool grey);

int PsBeginVectorPattern(PrintJob* job, const UdxFill* fill, const WorldRect* bounds);
int PsEndVectorPattern(PrintJob* job);
int PsWriteVectorPatternInfo(PrintJob* job, const FillTile* tile, const WorldRect* bounds);
int PsWriteBitmapPattern(PrintJob* job, const UdxFill* fill);
int PsWriteBitmapRows(PrintJob* job, const uint8_t* rows, int width, int height, int stride);
int PsWriteBitmapPatternInfo(PrintJob* job, const UdxFill* fill);

// --- placed EPS and DCS files (eps, dcs) ------------------------------------------------------

// The bounding box of a placed EPS file, in points; `found` clear when the file has none.
struct EpsBox {
    int32_t left, bottom, right, top;
    int32_t found;
};
constexpr int kEpsScanBytes = 8191;
constexpr int kDcsScanBytes = 4096;

// From the file's first and last kEpsScanBytes bytes (they overlap in a short file): 1, also
// without a box, or 0 when a deferred box is missing at the end.
int EpsParseBoundingBox(const uint8_t* head, size_t headSize, const uint8_t* tail, size_t tailSize,
                        EpsBox* box);
int EpsReadBoundingBox(HMMIO file, EpsBox* box);
// Copies `size` bytes of the file into the page content without the bytes that end a file or
// a transmission (26 and 4) and without zero bytes.
int EpsCopyData(PrintJob* job, HMMIO file, LONG size);
int EpsCopyBytes(PrintJob* job, const uint8_t* bytes, size_t count);
int PsWritePlacedEps(PrintJob* job, TempStreamId reference, int width, int height, const WorldRect* box,
                     const TransfoMatrix* matrix, const UdxFill* fill, const UdxOutline* outline,
                     const char* fileName);

// DCS kinds: 0 not DCS, 1 plate files per process plate, 2 plates inside the file, 3 plate
// files named by a plate-file comment.
int DcsKindOf(const uint8_t* head, size_t size);
int DcsIdentify(TempStreamId reference, int* kind);
// The plate's keyword (the plate name through the kind's format): 1, or 0 when the kind names
// no plate file for it.
int DcsPlateKeyword(const PrintJob* job, int kind, char* keyword, int size);
// The text after the keyword up to the next percent sign, cut at the first line end: 1 when
// the keyword is there.
int DcsPlateText(const uint8_t* head, size_t size, const char* keyword, char* text, int textSize);
void DcsCutLine(char* text);
// Opens the plate the text names: a file beside the placed one (only the text's name part is
// used), or a stretch of the placed file. 1 with a stream that the caller releases.
int DcsOpenPlate(const PrintJob* job, TempStreamId reference, int kind, const char* text,
                 TempStreamId* plate);
int DcsFindPlate(const PrintJob* job, TempStreamId reference, int kind, TempStreamId* plate);
int DcsWritePlate(PrintJob* job, TempStreamId reference, int width, int height, const WorldRect* box,
                  const TransfoMatrix* matrix, const UdxFill* fill, const UdxOutline* outline, int kind,
                  const char* fileName);

// DrawImage kinds 1 and 4: the placed file of the image's reference. Nonzero when written.
int PsWritePlacedFile(PrintJob* job, NamedImage* image, uint32_t reference, int width, int height,
                      const WorldRect* box, const TransfoMatrix* matrix, const UdxFill* fill,
                      const UdxOutline* outline, const char* fileName);

// --- preflight (psengine) ---------------------------------------------------------------------

constexpr int kPreflightFirstText = 12320; // ten lines per warning type, 16 apart

// The layer the PostScript device puts above itself to warn about objects that are likely to
// fail or to print badly.
class UdxPreflightFilter : public UdxFilter {
  public:
    UdxPreflightFilter(PrintJob* job, int frequency);

    int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) override;
    int EndTextGroup() override;
    int SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle) override;
    int DrawChar(uint32_t character, const WorldPoint* position) override;
    int DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) override;
    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect* extent) override;
    int DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                  UdxWord word2) override;
    int SetClippingRegion(const ClipArea* region) override;
    int ClearClipping() override;

    int resolution = 0;      // device pixels per inch
    int screenFrequency = 0; // lines per inch, 0 unknown
    int separationMode = 0;
    int fountainCheck = 0;
    PaletteContext* palette = nullptr;
    int clipSet = 0;
    int clipSeveral = 0; // the clip in force has more than one closed subpath
    int textAllowed = 1;
    PrintJob* job;

  private:
    // Classifies a fill (banding fountains give 1); a fountain whose steps are raised to what
    // the screen gives is copied into `adjusted`.
    int CheckFill(const UdxFill* fill, const WorldRect* bounds, int text, UdxFill* adjusted,
                  bool* useAdjusted, int* complex, int* bitmap);
};

// Shows warning `type` in dialog 12301: 1 to draw the object, 0 to leave it out.
int PreflightWarn(UdxPreflightFilter* filter, int type, int skip);
void PreflightFillTexts(HWND dialog, int type);
// 1 when a two-stop linear fountain will band; the steps it should be given, or -1.
int PreflightFountainBands(const UdxPreflightFilter* filter, const UdxFill* fill, const WorldRect* bounds,
                           int* adjustedSteps);

// --- outlines and arrowheads (polycurv) --------------------------------------------------------

int PsWriteOutline(PrintJob* job, const UdxOutline* outline);
int PsDrawPathWithArrows(PrintJob* job, const PsPathRecord* path);
void PsArrowMatrices(const UdxOutline* outline, TransfoMatrix* inverse, TransfoMatrix* forward);

// --- text --------------------------------------------------------------------------------------

// The font request of a character: what SetTextStyle asked for.
struct PsFontRequest {
    int32_t font;
    int32_t size;
    uint32_t style;
};

int PsBeginText(PrintJob* job, const TransfoMatrix* matrix, const UdxFill* fill, const UdxOutline* outline,
                const WorldRect* box);
int PsEndText(PrintJob* job);
int PsDrawChar(PrintJob* job, FontHandle font, const PsFontRequest* request, const UdxFill* fill,
               const UdxOutline* outline, uint16_t code, POINT position, int32_t angle);
void PsSetFontDirty(PrintJob* job);
int PsCloseRun(PrintJob* job);
// 1 with the character in the open run, 0 for a character the font's encoding lacks.
int PsEmitChar(PrintJob* job, FontHandle font, uint16_t code, POINT position, int32_t angle);
int PsSelectFont(PrintJob* job, FontHandle font, const PsFontRequest* request, const UdxFill* fill,
                 const UdxOutline* outline);
int PsDrawGlyphAsPath(PrintJob* job, FontHandle font, const PsFontRequest* request, const UdxFill* fill,
                      const UdxOutline* outline, uint16_t code, POINT position, int32_t angle);
int32_t PsSizeToDevice(const PrintJob* job, int32_t size);
// The font index of a printer font: negative, never an installed index, the same name always
// giving the same index (shared with the resource scan).
int32_t PsDeviceFontId(const char* name);

// --- resource lists (reslist) and the resource scan (udx2res) ----------------------------------

// Records a colour: a spot ink gets an entry of its own (tint 100), any other colour marks the
// process inks it uses. 1 recorded, 0 on a memory failure (reported).
int PsInkListAdd(PsInkList* list, const ColorRecord* colour, const PaletteContext* palette,
                 int* allProcessUsed);
// The entry's index, or -1.
int PsInkListFind(const PsInkList* list, const ColorRecord* colour);
int PsInkListGrow(PsInkList* list, int capacity);
// The largest screen frequency of the job's inks, rounded; 0 without an ink list.
int PsInkListMaxFrequency(const PrintJob* job);
int PsFontListAdd(PsFontList* list, const PsFontRequest* font, uint16_t code, int needsOutline,
                  int printerFont, const char* printerName);
int PsFileListFind(const PsFileList* list, const char* name);
int PsFileListGrow(PsFileList* list, int capacity);
int PsFileListAdd(PsFileList* list, const char* name);
// The lists' memory (the print manager's), freed.
void PsInkListFree(PsInkList* list);
void PsFontListFree(PsFontList* list);
void PsFileListFree(PsFileList* list);

UdxDevice* UdxResourceScanDeviceMake(UdxFront* front, void* descriptor);

// --- the devices -------------------------------------------------------------------------------

UdxDevice* UdxPostScriptDeviceMake(UdxFront* front, void* descriptor);
UdxDevice* UdxPrintJobDeviceMake(UdxFront* front, void* descriptor);
UdxDevice* UdxPrinterDeviceMake(UdxFront* front, void* descriptor);
UdxDevice* UdxGdiNoCullDeviceMake(UdxFront* front, void* descriptor);

// The plate colour mapping of the print drivers: `colour` rewritten as what the plate prints.
void SepMapColour(const PrintJob* job, const ColorRecord* plate, int inColour, ColorRecord* colour);
