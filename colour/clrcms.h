// Colour management: the calibration profile behind the transform slots. The profile is one
// RIFF file with a header chunk and one lookup-table chunk per slot 0-22; a slot's table is
// copied out into a file of its own in the calibration folder on first use and loaded from
// there. Slots 23 and 24 are plain table files in that folder.
//
// The folder and the profile's name are main-INI settings whose section and key names, like
// the FOURCCs and file names, are texts of the resource library.
#pragma once

#include "clrmain.h"
#include "clut.h"

#include "win32/wintypes.h"
#include "win32/mmio.h"

constexpr int kCmsSlotCount = 26;

// Profile results.
enum CmsProfileStatus {
    kCmsOk = 0,
    kCmsNoMemory = -3,
    kCmsReadFailed = -5,  // no handle, chunk missing, or the profile ends early
    kCmsWriteFailed = -6, // the target file cannot be created or written
    kCmsMissing = -13,
    kCmsNotAProfile = -17, // the first chunk is not a RIFF form of the profile's type
};

// Loads a slot's table (it becomes the slot's table): 1, or 0.
int CmsLoadSlotTable(int slot);
// The slot's loaded table, or null.
ColorLookupTable* CmsSlotTable(int slot);
// Frees every loaded slot table.
void CmsFreeSlotTables();

// 1 when the calibration folder is configured; the profile path into `path` (MAX_PATH).
int CmsGetProfilePath(char* path);
// Opens the profile for reading. 0 when open (or when it cannot be opened at all: then
// *handle stays null), -13 when it does not exist, -17 when it is not a profile.
int CmsProfileOpen(const char* path, HMMIO* handle, int* readOnly);
// The first 120 bytes of the header chunk: 0, or -5.
int CmsProfileReadHeader(HMMIO handle, BYTE* header);
// Copies the data of the chunk with that id (FOURCC text) into the target file, saved whole: 0,
// -5, -6 or -3. On failure the target is as it was (none when there was none).
int CmsProfileExtract(HMMIO handle, const char* chunkId, const char* targetPath);

// Header facts, read on first request and kept until CmsResetProfileFacts.
int CmsProfileHasDirectTables();
int CmsDisplayTablesAvailable();
int CmsPrinterTablesAvailable();
void CmsResetProfileFacts();

// The calibration folder (with a backslash) and the name, in a buffer shared by all calls;
// just the name when no folder is configured.
const char* CmsCalibrationFilePath(const char* name);
// Deletes the extracted table files from the calibration folder.
void CmsDeleteTableFiles();

// ---- conversion contexts, row conversions and colour conversions ----

// The transform slots' states of one user: 0 off, 1 direct through the slot's table, 2 through
// its 32-step grid. Slots 2-8 and 21 have a second-bank partner (9-15, 22) chosen by `bank`.
struct ColorConversionContext {
    int32_t slotState[kCmsSlotCount];
    int32_t displayKind;  // 0 colours as they are; 1 as the printer will print them
    int32_t bank;         // 0 first bank, 1 second bank
    int32_t gamutWarning; // nonzero: the conversions to display mark colours outside the printer's gamut
};

// New context: every slot off but 23 (Lab to RGB, never off); null when memory fails. The
// first one sets up the process-wide state, freeing the last releases it (tables, extracted
// files, grids) and writes the gamut colour back to the main INI file.
ColorConversionContext* CmsContextCreate();
int CmsContextFree(ColorConversionContext* context);
int CmsSetSlotState(ColorConversionContext* context, int slot, int state);
void CmsSetDisplayKind(ColorConversionContext* context, int kind);
int CmsSetBank(ColorConversionContext* context, int bank);
// 1 for the second bank: the override's choice, else the context's bank, else 1.
int CmsGetBank(const ColorConversionContext* context);
int CmsSetGamutWarning(ColorConversionContext* context, int value);
void CmsSetBankOverride(int value);
int CmsResetBankOverride();
// The two global contexts: plain (every slot off) and calibrated (the printer slots direct).
const ColorConversionContext* CmsPlainContext();
const ColorConversionContext* CmsCalibratedContext();

// Row conversions (context or null, target rows, source rows, pixels per row, rows). RGB rows
// are n x 3 bytes blue, green, red padded to a multiple of 4; CMYK rows n x 4 bytes. Target may
// be the source. A null context uses every slot directly when its table is there.
int CmsRowsRgbToDisplay(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n, int r);
int CmsRowsRgbToPrinter(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n, int r);
int CmsRowsRgbToCmyk(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n, int r);
int CmsRowsRgbToDisplayViaPrinter(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n,
                                  int r);
int CmsRowsRgbToDisplayViaCmyk(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n, int r);
int CmsRowsPrinterToRgb(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n, int r);
int CmsRowsCmykToRgb(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n, int r);
int CmsRowsCmykToDisplay(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n, int r);
int CmsRowsPrinterToDisplay(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n, int r);
// Lab rows hold L, a, b in bytes 0-2 of 3-byte pixels: 1, or 0 when the table is missing.
int CmsRowsLabToRgb(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n, int r);
int CmsRowsRgbToLab(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n, int r);
int CmsRowsNone(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n, int r);
// RGB (0-1) to Lab (direction 0) and back (100): 0, or -1 when the Lab table is missing.
int ProfLibRcsColor(int direction, const float in[3], float out[3]);

struct PaletteContext;
// One colour through a context; targets 1005 printer RGB, 1006 display RGB, 1007 calibrated
// CMYK (results in model 2) besides the models. 1, or 0 for an unsupported pair.
int ClrConvertWithContext(ColorRecord* out, const ColorConversionContext* context, int target,
                          const ColorRecord* in);
// As above through the palette context's choice of context (the plain one without).
int ClrConvert(const PaletteContext* palette, ColorRecord* out, int target, const ColorRecord* in);
// Display RGB as a COLORREF, 0x02000000 added when paletteRelative; 0 (with the bit) on failure.
uint32_t ClrToColorRef(const PaletteContext* palette, const ColorRecord* record, int paletteRelative);
uint32_t ClrToColorRefDefault(const ColorRecord* record, int paletteRelative);
uint32_t ClrToDeviceColorRef(const PaletteContext* palette, HDC dc, const ColorRecord* record,
                             int paletteRelative);
// Rows of CMYK (3) or RGB (5) pixels to 3, 5, 1005, 1006 or 1007; 0 for another pair.
int ClrConvertPixelRows(const PaletteContext* palette, const uint8_t* source, int sourceModel,
                        uint8_t* target, int targetModel, int n, int rows);

// The monitor profile every picture file carries; files hold the 18 words, not the text.
struct ColorProfileRecord {
    uint32_t signature;
    uint32_t second;
    uint32_t size;
    uint32_t fourth;
    uint32_t fifth;
    int32_t matrix[9]; // X, Y, Z of the red, green and blue primaries, 1.31 fixed point
    uint32_t gamma[3]; // red, green, blue, 16.16 fixed point
    char text[260];
    uint32_t last;
};
int CmsInitDefaultProfile(ColorProfileRecord* record);

// The colour system's two global contexts while it runs (null: the built-in plain and
// calibrated settings).
void CmsSetGlobalContexts(ColorConversionContext* plain, ColorConversionContext* calibrated);
