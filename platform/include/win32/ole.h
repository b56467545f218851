// Umbrella header of the OLE stand-in: COM base, automation, structured storage, data transfer.
#pragma once

#include "win32/win32.h"

#include "win32/ole_base.h"
#if __has_include("win32/ole_auto.h")
#include "win32/ole_auto.h"
#endif
#if __has_include("win32/ole_storage.h")
#include "win32/ole_storage.h"
#endif
#if __has_include("win32/ole_data.h")
#include "win32/ole_data.h"
#endif
