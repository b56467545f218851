// The album host's command line "%u %d %d %s": the host's window (the low 16 bits of the first
// number), a number that enables Update, a number clipwright keeps but never uses, then the
// quoted path of the picture and the quoted title. The quoted strings may hold blanks.
#pragma once

#include "win32/win32.h"

#include <string>

// The buffer the host's line was made for: each quoted string must fit in it.
constexpr size_t kHostPathLimit = 260;

struct HostCommandLine {
    HWND hostWindow = nullptr;
    int updateAllowed = 1;
    int thirdNumber = 0;
    std::string filePath;
    std::string title;
};

// Reads a non-empty command line. FALSE when the numbers do not scan, or when either quoted
// string is missing, unterminated or longer than kHostPathLimit - 1 characters: start-up is
// then refused as a connection error.
BOOL ParseHostCommandLine(const char* line, HostCommandLine* out);

// The application's profile: the album folder, a backslash unless it is a drive root of three
// characters or fewer (or already ends in one), then "ZELTAVW.INI".
std::string ProfilePathFor(const std::string& albumFolder);
