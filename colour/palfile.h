// Palette entries and palette files: the binary files (0xCCCC fixed entries, 0xDCCC counted
// names), the two text imports of the custom palette, the ink palette and the entry edits of
// the custom palette. The system reads palette files and never writes them.
#pragma once

#include "palmain.h"

#include <vector>

constexpr uint16_t kPalMagicFixed = 0xCCCC;
constexpr uint16_t kPalMagicCounted = 0xDCCC;

// Outcome of reading a binary palette file.
enum PalFileStatus {
    kPalFileOk = 0,
    kPalFileCannotOpen = 1,
    kPalFileUnknownMagic = 2, // read as an empty palette
    kPalFileTruncated = 3,    // the entries end before the count says
};

// Reads a binary palette file into entries. Names of 0xDCCC entries longer than 31 bytes keep
// their first 31. `prefix` (or null) is cut from the front of 0xCCCC names.
PalFileStatus PalReadPaletteFile(const char* path, const char* prefix, std::vector<PaletteEntry>* entries);

// Reads a palette into its holder: kind 5 from path (binary or a text import by extension),
// kinds 1, 2, 7-11 from the data folder, kind 3 from the ink table. 1, or 0.
int PalLoadPalette(PaletteContext* context, int kind, const char* path);
// Frees the fixed palette, loads kinds 1-3 or 7-11 and records the kind as the fixed kind.
int PalLoadFixedPalette(PaletteContext* context, int kind);
// Forgets the fixed and kind-4 palettes.
void PalResetFixedPalettes(PaletteContext* context);

int PalGetCount(PaletteContext* context, int kind);
// The entry array of a kind (a fixed kind is loaded first; kind 4 without a block gives the
// custom palette's), or null. Pair with PalUnlockEntries.
PaletteEntry* PalLockEntries(PaletteContext* context, int kind);
void PalUnlockEntries(PaletteContext* context, int kind);
// Colour and display name (kPalNameSize + prefix) of an entry: 1, or 0 for a bad index.
int PalGetEntry(PaletteContext* context, int kind, int index, ColorRecord* record, char* name);
// The kind's prefix followed by name, or name.
void PalFormatEntryName(char* out, const char* name, int kind);

// Edits of the custom palette.
int PalSetEntry(PaletteContext* context, int index, const ColorRecord* record, const char* name);
int PalAppendEntry(PaletteContext* context, const ColorRecord* record, const char* name);
int PalInsertEntry(PaletteContext* context, const ColorRecord* record, const char* name, int index);
int PalDeleteEntry(PaletteContext* context, int index);
int PalMoveEntry(PaletteContext* context, int from, int to);
// Appends n colours to kind 6, each named "\"; the new count.
int PalAddColors(PaletteContext* context, const ColorRecord* records, int n);
