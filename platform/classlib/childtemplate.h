// Dialog templates made children: a form view or a dialog bar lives inside its frame.
#pragma once

#include "win32/kernel.h"
#include "win32/resources.h"
#include "win32/user.h"

#include <cstdint>
#include <vector>

// The template's bytes with a child window's style (no caption, frame or pop-up, not visible);
// empty when the resource is missing or damaged.
std::vector<uint8_t> AfxChildTemplate(HINSTANCE module, LPCSTR name);
