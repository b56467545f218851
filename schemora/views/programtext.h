// Texts of the program's 8-bit text type, and entries of its string table.
#pragma once

#include "text/xstring.h"

#include "win32/win32.h"

#include <string>

std::string ToText(const XText& text);
XString FromText(const std::string& text);
// An 8-bit string-table entry (empty when there is none).
std::string LoadProgramString(UINT id);
