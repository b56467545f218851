// The printers of the print spooler, for the common print dialog too: WIN.INI's [Devices] list
// with [windows] device= as the default; without any, one file printer is installed.
#pragma once

#include "win32/gdi.h"

#include <string>
#include <vector>

namespace standin::print {

struct Printer {
    std::string name, driver, port;
    bool isDefault = false;
};

std::vector<Printer> Printers();
// False when there is no such printer (names compared without case).
bool FindPrinter(const std::string& name, Printer& out);
// A printer's current settings as a DEVMODE.
DEVMODEA DefaultDevMode(const Printer& p);
// The driver file's path ("<system folder>\<driver>.DRV").
std::string DriverPath(const Printer& p);

} // namespace standin::print
