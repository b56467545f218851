/*
 * Copies a module's string resources into storage the caller owns, a string block or two name
 * buffers.
 */
#include "hostlib.h"

#include "filter.h"
#include "strblock.h"

bool StringBlockLoad(StringBlock& block, HINSTANCE module, UINT first, uint16_t count) {
    char text[4096];
    for (uint16_t i = 0; i < count; ++i) {
        int n = LoadStringA(module, first + i, text, sizeof text);
        // A missing string skips its slot; a refused store ends the load, leaving the earlier
        // slots filled.
        if (n > 0 && !StringBlockStore(block, i, text)) return false;
    }
    return true;
}

int FilterNames(HINSTANCE module, char* longName, char* shortName) {
    if (longName) {
        longName[0] = 0;
        LoadStringA(module, 1, longName, kFltLongNameSize);
    }
    // Stays 0 when the caller passes no short name buffer.
    int length = 0;
    if (shortName) {
        shortName[0] = 0;
        length = LoadStringA(module, 0, shortName, kFltShortNameSize);
    }
    return length;
}
