// GDI of the Win32 stand-in: device contexts, objects and a software rasteriser.
// Controls for tests (display profiles, screenshots, the call journal) are in gdi_standin.h and
// gdi_journal.h; they have no Windows counterpart.
#pragma once

#include "gdi_types.h"
#include "gdi_objects.h"
#include "gdi_dc.h"
#include "gdi_draw.h"
#include "gdi_text.h"
