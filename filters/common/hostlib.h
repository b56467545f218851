// The host's libraries that the filters import by ordinal, loaded on first use and kept loaded,
// and what both filters answer alike from their resources.
#pragma once

#include "win32/kernel.h"
#include "win32/resources.h"

#include <cstdint>

// The library `name` bound by `bind` into a record kept for the process; null while it cannot be
// loaded or lacks an entry (it is tried again at the next call).
template <class Library> const Library* HostLibrary(const char* name, bool (*bind)(HMODULE, Library&)) {
    static Library library;
    static bool bound = false;
    if (bound) return &library;
    HMODULE module = LoadLibraryA(name);
    if (!module) return nullptr;
    Library made{};
    if (!bind(module, made)) {
        FreeLibrary(module);
        return nullptr;
    }
    library = made;
    bound = true;
    return &library;
}

// Loads string resources first + i of `module` into the block's slots 0 .. count - 1; a missing
// resource stays empty. False when the block cannot hold them.
bool StringBlockLoad(struct StringBlockData*& block, HINSTANCE module, UINT first, uint16_t count);

// FltGetInfo's names: the long name (resource 1) and the short one (resource 0), cut to their
// buffers; the short name's length.
int FilterNames(HINSTANCE module, char* longName, char* shortName);
