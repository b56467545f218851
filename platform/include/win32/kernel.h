// The kernel part of the stand-in: memory, files, synchronisation, modules and resources,
// process and system services, strings and code pages, C run-time functions with Windows results.
#pragma once

#include "wintypes.h"
#include "winerror.h"
#include "kernel_memory.h"
#include "kernel_files.h"
#if __has_include("kernel_sync.h")
#include "kernel_sync.h"
#endif
#if __has_include("kernel_modules.h")
#include "kernel_modules.h"
#endif
#if __has_include("kernel_system.h")
#include "kernel_system.h"
#endif
#if __has_include("kernel_strings.h")
#include "kernel_strings.h"
#endif
#if __has_include("kernel_network.h")
#include "kernel_network.h"
#endif
#include "kernel_crt.h"

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
