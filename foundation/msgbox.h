// The library's error box: a beep, then a system-modal box whose caption carries the error
// code, an optional message, the reporting module and the source line.
#pragma once

#include "support/raise.h"

#include <source_location>
#include <vector>

// Error codes reported through the box.
enum FoundationError {
    kErrNoMemory = 1000,
    kErrLock = 1001,
    kErrResize = 1002,
    kErrUnknownUnit = 5002,
};

// Loads the four texts of the box (strings 20848-20851 of the resource library).
void ErrLoadStrings();
// The foundation's raise point. `module` is the caller's source name with its extension
// ("listman.cpp", "psglue\udx2ps.cpp"); the box shows it cut at the first '.' and upper-cased
// with the reported `line`. Returns the message box's answer. Each report is also recorded with
// where in our source it was raised.
int ErrReport(int code, const char* module, int line, const char* message, int flag,
              std::source_location where = std::source_location::current());
// For tests: the reports of this thread since the last call (the newest 64), oldest first.
std::vector<support::Raise> ErrTakeRaises();
