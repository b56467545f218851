// Helpers shared by the text modules only.
#pragma once

#include "text/xstring.h"

#include <cstddef>

// Replaces the text by 8-bit program text (through the program text type of the TextServices,
// or byte for byte before there is one).
void AssignProgramBytes(XString& target, const char* bytes, size_t count);
