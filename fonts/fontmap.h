// The font-mapping database's matching core: classification numbers (10 digits), name keys and
// their hash, style codes and style suffixes, the penalty between two classifications, the
// nearest installed classification, and the record lists that hold names and answers.
#pragma once

#include "fontmgr.h"

#include <cstdint>

constexpr int kClassificationSize = 10;

// Database error codes, which are also resource string ids.
enum FontMapError : int {
    kMapOutOfMemory = 25000,
    kMapCancelled = 25001,
    kMapUnknownTag = 25006,
    kMapEmptyArguments = 25007,
    kMapNotSaved = 25017,
    kMapFailure = 25018,
};
// Record-list errors.
constexpr int kListEmptyName = 1, kListAlreadyMapped = 3, kListNoMemory = 9, kListFull = 11;
constexpr int kListMaxRecords = 1024;

// Name without blanks and '-', upper-cased; at most outSize-1 characters.
void FMNormalizeName(const char* name, char* out, int outSize);
uint16_t FMNameHash(const char* key);

uint16_t FMStyleCode(uint32_t style, int technology);
uint32_t FMStyleFromCode(uint16_t code, uint32_t word);
// The style-text id of a weight class and slant.
UINT FMStyleTextOfClass(int weightClass, int italic);
// Cuts a recognised style suffix off the name: 1 with its class and slant, else 0.
int FMParseStyleSuffix(char* name, int* weightClass, int* italic);

// Matching context: penalty limit 30 unless changed; the no-limit flag lifts it to 0x7FFF.
struct FontMatchContext {
    uint32_t magic;
    int16_t limit;
    int16_t noLimit;
};
int FMMatchContextInit(FontMatchContext* context);
// The penalty database (constant data read in place) and its size.
const uint8_t* FMPenaltyDatabase(int* size);
// Penalty between two classifications for a family, -1 for no match.
int FMClassificationPenalty(const FontMatchContext* context, const uint8_t* wanted, const uint8_t* candidate,
                            int family);
// Index of the candidate with the smallest penalty within the limit (later equals win), or -1.
int FMFindNearestClassification(FontMatchContext* context, const uint8_t* wanted,
                                const uint8_t (*candidates)[10], int count, int* penalty);

// Classification read from a TrueType font's own "OS/2" table (versions 0 and 1 only).
int FMReadFontClassification(const char* name, int weightClass, int italic, uint8_t out[10]);

// A list of fixed-size records in at most 4 movable blocks, 1024 records in all.
struct FontRecordList;
FontRecordList* FMRecordListCreate(int type, int recordSize, int capacity);
// 0 with the new record's index, or kListFull / kListNoMemory.
int FMRecordListAppend(FontRecordList* list, const void* record, int* index);
void* FMRecordListAt(FontRecordList* list, int index);
int FMRecordListCount(const FontRecordList* list);
int FMRecordListModified(const FontRecordList* list);
void FMRecordListFree(FontRecordList* list);

// Blocks of a record list: used and allocated records of block 0..3 (for storing the list).
int FMRecordListBlock(const FontRecordList* list, int block, int* used, int* allocated);
void FMRecordListClearModified(FontRecordList* list);

// The mapping table file: settings, remembered mappings and aliases. Reading checks every
// field and count; a failed write deletes the file.
struct FontMapTable;
FontMapTable* FMMapTableCreate();
void FMMapTableFree(FontMapTable* table);
int FMMapTableRead(FontMapTable* table, const char* path);
int FMMapTableWrite(const FontMapTable* table, const char* path);
// Fills a new table from the resource defaults (settings, mapping pairs, alias pairs).
int FMMapTableFromResources(FontMapTable* table);
// Record-list codes: 0, kListEmptyName, kListAlreadyMapped, kListFull, kListNoMemory.
int FMMapTableAddMapping(FontMapTable* table, const char* missing, const char* substitute, int kind);
int FMMapTableAddAlias(FontMapTable* table, const char* first, const char* second);
int FMMapTableMappingCount(const FontMapTable* table);
int FMMapTableAliasCount(const FontMapTable* table);
int FMMapTableModified(const FontMapTable* table);

// The read-only font classification index file: a hash table of buckets of named entries.
struct FontIndexFile;
// Null when the file is missing or its header does not check.
FontIndexFile* FMIndexFileOpen(const char* path);
void FMIndexFileClose(FontIndexFile* index);
// The first entry of the name's bucket with the same key, weight class (when nonzero) and
// style (when not -1): 1 with its classification, else 0.
int FMIndexFileLookup(FontIndexFile* index, const char* name, int weightClass, int style, uint8_t out[10]);

// --- the database -----------------------------------------------------------------------------
// One open database: the mapping table, the classification sources and the matching context.
struct FontMapDb;
// Close codes of FMMapDbDestroy.
constexpr int kMapSaveAlways = 16, kMapSaveChanged = 17;
// Field tags of map lists; a tag list ends with kMapTagEnd.
constexpr int kMapTagName = 1, kMapTagClassification = 2, kMapTagValue = 4, kMapTagMark = 5, kMapTagShort = 6,
              kMapTagMatchKind = 7, kMapTagSubstitute = 12, kMapTagEnd = 254;

// Opens the table at the path (none: the Windows folder and string 27907), creating it from the
// resources when it is missing or damaged: 0, kMapOutOfMemory or kMapFailure.
int FMMapDbCreate(FontMapDb** out, const char* tablePath, int openMode);
// Saves as the close code says and frees: 0, kMapNotSaved, or kMapFailure for a bad handle.
int FMMapDbDestroy(FontMapDb* db, int closeCode);
// Appends one work record from tag/value pairs (1 name, 2 classification, 4 value) ended by
// kMapTagEnd, creating the list when *list is null; a record without a classification gets its
// name's. 0, kMapUnknownTag, kMapEmptyArguments, kMapOutOfMemory, kMapFailure or a list error.
int FMMapListAdd(FontMapDb* db, FontRecordList** list, ...);
// Copies fields of record index by tag/pointer pairs ended by kMapTagEnd: the next index, or -1
// (no such record, an unknown tag, or the last record).
int FMMapListGet(FontMapDb* db, FontRecordList* list, int index, ...);
int FMMapListFree(FontMapDb* db, FontRecordList* list);
// The classification of a name (kind 2): 10 when one was found, else 0 with the global default.
int FMMapDbGetClassification(FontMapDb* db, int kind, const char* name, uint8_t out[10]);

// --- the mapping dialog -------------------------------------------------------------------------
// What the dialog works on: the answer rows (edited in place, in the order of the missing list),
// the installed candidates, the missing names as the picture gave them, the mapping table (its
// default substitute; remembered mappings are added to it) and the global default font.
struct FontMapTable;
struct FontMapDialogStart {
    FontRecordList* answers;
    FontRecordList* installed;
    FontRecordList* missing;
    FontMapTable* table;
    char globalName[64];
    char globalDisplay[64];
    uint8_t globalClassification[10];
    int modified; // set when a row was changed
};
// 0 when closed with OK, kMapCancelled, kMapFailure when the dialog could not be created.
int FMShowMappingDialog(HWND parent, FontMapDialogStart* start);
// The text with runs of blanks made one, cut before an ellipsis until its extent on the context
// is below the width; returns the length written.
int FMFitText(HDC dc, const char* text, int width, char* out, int outSize);
