// The compiled form of a resource script: a table of resources whose bytes are already in the
// layouts Windows keeps in memory (string blocks, dialog and menu templates, accelerator entries,
// packed DIBs, version records). The resource compiler emits one table per script; a program
// registers its tables at start-up, a resource library exports its table by name.
#pragma once

#include "wintypes.h"

// One resource. A type or name given by number has a null string and the number in the id;
// a name given as text is upper case.
struct SuiteResource {
    const char* typeName;
    WORD typeId;
    const char* name;
    WORD nameId;
    WORD language;
    const BYTE* data;
    DWORD size;
};

struct SuiteResourceTable {
    DWORD count;
    const SuiteResource* entries;
};

// Adds a table to the program's own resources (GetModuleHandle(NULL)); tables registered in turn
// are searched in that order.
void SuiteRegisterProgramResources(const SuiteResourceTable* table);

// The symbol under which a shared library (a resource library, or a driver with resources)
// exports its table.
#define SUITE_RESOURCE_TABLE_SYMBOL "suite_resource_table"
