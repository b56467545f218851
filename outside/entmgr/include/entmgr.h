// What the parser and the entity manager agree on beyond the program's interface: how an input
// entity's text travels as tokens, and how the parser asks for an external entity.
#pragma once

#include <cstdint>

// A run of the entity's text: counted units, one per byte of the file (code page 1252).
constexpr uint16_t kTokEntityTextRun = 0x1FF0;

// The first token of an input: the file's path (terminated units, one per byte).
constexpr uint16_t kTokEntityPath = 0x2FF1;

// Kind of kvqCreateInput for an external parameter entity (the only kind the parser loads);
// word a points to the request, word b is 0.
constexpr uint16_t kEntityKindExternal = 1;
// Kind of kvqCreateInput for the SGML declaration that the catalogs give the DTD (DTDDECL of
// its public identifier, else SGMLDECL); word a points to a request whose system identifier is
// the DTD's file, word b is 0. Without one the input is empty.
constexpr uint16_t kEntityKindDeclaration = 2;

struct KvqEntityRequest {
    const char* name;     // the entity's name, for messages
    const char* publicId; // null when none
    const char* systemId; // null when none
    const char* base;     // the file that declared the entity: relative system ids start there
};
