// Character data of code page 1252 (case, letter classes) and of OEM page 850, shared by the
// string, comparison and conversion code. Private to the kernel.
#pragma once

#include <cstdint>

namespace standin::charset {

unsigned char Upper(unsigned char c);
unsigned char Lower(unsigned char c);
bool IsUpper(unsigned char c);
bool IsLower(unsigned char c);
bool IsAlpha(unsigned char c);
bool IsDigit(unsigned char c);

// OEM page 850 byte -> Unicode, and back (0 when the character is not on the page).
char16_t Oem850ToUnicode(unsigned char c);
unsigned char UnicodeToOem850(char32_t c);

} // namespace standin::charset
