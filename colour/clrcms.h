// Colour management: the calibration profile behind the transform slots. The profile is one
// RIFF file with a header chunk and one lookup-table chunk per slot 0-22; a slot's table is
// copied out into a file of its own in the calibration folder on first use and loaded from
// there. Slots 23 and 24 are plain table files in that folder.
//
// The folder and the profile's name are main-INI settings whose section and key names, like
// the FOURCCs and file names, are texts of the resource library.
#pragma once

#include "clut.h"

#include "win32/wintypes.h"
#include "win32/mmio.h"

constexpr int kCmsSlotCount = 26;

// Profile results.
enum CmsProfileStatus {
    kCmsOk = 0,
    kCmsNoMemory = -3,
    kCmsReadFailed = -5,     // no handle, chunk missing, or the profile ends early
    kCmsWriteFailed = -6,    // the target file cannot be created or written
    kCmsMissing = -13,
    kCmsNotAProfile = -17,   // the first chunk is not a RIFF form of the profile's type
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
// Copies the data of the chunk with that id (FOURCC text) into a new target file: 0, -5, -6
// or -3. On failure no target file is left.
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
