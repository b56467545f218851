/*
 * Builds a run's warnings as one heap string; each added line moves the text to a larger block and
 * frees the old one, so no copy of the pointer may be kept across a call.
 */
#include "fltmessages.h"

#include "win32/kernel.h"

#include <cstring>

std::string FltCounted(uint32_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void FltAddMessage(char*& messages, const std::string& line) {
    size_t old = messages ? std::strlen(messages) : 0;
    // The 2 extra bytes hold the line end and the closing zero: 5 old characters and a line of 3
    // take 10.
    auto* grown = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, old + line.size() + 2));
    if (!grown) return;
    if (old) std::memcpy(grown, messages, old);
    std::memcpy(grown + old, line.data(), line.size());
    grown[old + line.size()] = '\n';
    grown[old + line.size() + 1] = 0;
    FltFreeMessages(messages);
    messages = grown;
}

void FltFreeMessages(char*& messages) {
    if (messages) HeapFree(GetProcessHeap(), 0, messages);
    messages = nullptr;
}
