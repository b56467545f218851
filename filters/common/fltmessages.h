// What both filters share of field data and of a run's messages: the bytes no output may take
// from data, and the warnings that FltGetMessages hands the host, one a line.
#pragma once

#include <cstdint>
#include <string>

// A control byte of data: C0 but tab and the line ends, and DEL. They would switch the output
// stream's own codes, so data never passes them on.
inline bool FltIsDataControl(uint8_t b) {
    return (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F;
}

// "1 byte", "2 bytes".
std::string FltCounted(uint32_t n, const char* one, const char* many);

// Appends one line to a run's message text, held on the process heap (null for none). Nothing is
// added when memory runs out: the run goes on without that warning.
void FltAddMessage(char*& messages, const std::string& line);
void FltFreeMessages(char*& messages);
