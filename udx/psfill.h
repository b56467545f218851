// The catalogue of PostScript fill and screen procedures: a text file of named procedures, each
// with a display name and up to five numeric parameters. Fills and screens name a procedure by
// the global atom of its kind letter ("S" screen, "F" fill) followed by its name.
//
// The file: a procedure begins with a header line starting "%@" (third character S or s for a
// screen); the next line starts with the procedure's name and carries, after a "%", its
// description: display name, parameter count, then name=default per parameter.
#pragma once

#include "walctl.h"

#include <cstddef>
#include <cstdint>

constexpr int kPsFillMaxEntries = 100;
constexpr int kPsFillNameLength = 20;
constexpr int kPsFillMaxParams = 5;
constexpr int kPsFillMaxLine = 150;

struct PsFillEntry {
    uint16_t atom;
    int16_t paramCount;
    int16_t defaults[kPsFillMaxParams];
    char displayName[kPsFillNameLength + 1];
    char paramNames[kPsFillMaxParams][kPsFillNameLength + 1];
};

// Why a procedure file is refused: it is not text (a zero byte).
constexpr const char* kPsFillNotText = "not a text file";

// Builds the catalogue from the procedure file once per process; a file that cannot be opened
// or is refused gives an empty catalogue.
void PsFillInitTable();
// Reads the procedure file (resource string 13138 in the custom folder) into the catalogue:
// the number of procedures, 0 for a file that cannot be opened or is refused.
int PsFillReadTable();
// Reads a catalogue from the bytes of a procedure file: the procedures found (at most
// `capacity`), sorted by display name; -1 when the bytes are refused, with the reason.
int PsFillParseCatalogue(const uint8_t* data, size_t size, PsFillEntry* entries, int capacity,
                         const char** reason);
// Parses a description (blanks already removed) into the entry's names, count and defaults.
void PsFillParseHeader(const char* description, PsFillEntry* entry);
// The atom of a kind letter plus name when the catalogue holds it, else 0.
uint16_t PsFillFindAtom(const char* name);
// The atom's text (at most 150 characters) and its length; 0 for atom 0.
int PsFillGetName(uint16_t atom, char* output, int size);
// The parameter count with the defaults and names (unused ones cleared); 0 for an unknown atom.
int PsFillGetParams(uint16_t atom, int16_t defaults[kPsFillMaxParams],
                    char names[kPsFillMaxParams][kPsFillNameLength + 1]);
// A block holding the procedure's PostScript text after a 16-bit length word, line ends as
// CR LF; 0 when the file cannot be opened, the procedure is not there or memory runs out.
MemHandle PsFillLoadBody(uint16_t atom);
// The same from the bytes of a procedure file.
MemHandle PsFillLoadBodyFrom(const uint8_t* data, size_t size, uint16_t atom);
// Removes blanks, tabs and line ends in place.
void PsFillStripBlanks(char* text);
// Upper-cases in place (the sort key).
void PsFillUpper(char* text);
// The catalogue as it stands, and how many entries it holds.
const PsFillEntry* PsFillTable(int* count);
// Forgets the catalogue so that the next use reads the file again (a new process starts this
// way; tests call it).
void PsFillResetTable();
