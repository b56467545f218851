// The resource library and string loading.
#pragma once

#include "win32/wintypes.h"

// The resource library's module handle: every text, dialog, bitmap and cursor that the graphics
// library names by number comes from it. Set by the start-up (CommonLibLoadResources).
extern HINSTANCE LibResourceModule;

// Loads the resource library by file name; on failure warns the user and returns null.
HINSTANCE CommonLibLoadResources(const char* fileName);
// The string of that id in a shared ring of 2560 characters (at most 255 characters; empty for
// a missing id). It stays valid until at least 2304 further characters have been loaded.
const char* LoadStr(UINT id);
