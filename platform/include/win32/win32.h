// Umbrella header of the Win32 stand-in: kernel, registry, profile, mmio, GDI and USER.
#pragma once

#include "kernel.h"
#if __has_include("registry.h")
#include "registry.h"
#endif
#if __has_include("profile.h")
#include "profile.h"
#endif
#if __has_include("mmio.h")
#include "mmio.h"
#endif
#if __has_include("resources.h")
#include "resources.h"
#endif
#if __has_include("gdi.h")
#include "gdi.h"
#endif
#if __has_include("user.h")
#include "user.h"
#endif
