// The Control Panel host: loads an applet module by name, drives its CPlApplet entry through the
// Control Panel's sequence, and shows each applet's icon and name in a window, where a double
// click opens the applet.
#pragma once

#include "win32/cpl.h"
#include "win32/win32.h"

#include <string>
#include <vector>

namespace controlpanel {

struct Applet {
    HICON icon = nullptr;
    std::string name;
    std::string info;
    LONG_PTR data = 0; // handed back with CPL_DBLCLK and CPL_STOP
    bool ownsIcon = false;
};

struct Panel {
    HMODULE module = nullptr;
    APPLET_PROC entry = nullptr;
    HWND window = nullptr;
    std::vector<Applet> applets;
    int selected = -1;
};

// Loads the module ("editionpanel", "editionpanel.cpl", or a path), finds CPlApplet (by name,
// else ordinal 1), makes the panel's window (hidden; the applets' owner window), sends CPL_INIT,
// CPL_GETCOUNT and, for each applet, CPL_NEWINQUIRE (CPL_INQUIRE when that is not answered).
// Null with a message in `error` when the module cannot be loaded, has no entry or refuses
// CPL_INIT.
Panel* OpenPanel(const std::string& moduleName, std::string& error);
// Shows the window listing the applets, the first one selected.
HWND ShowPanel(Panel* panel);
// Opens applet `index` (CPL_DBLCLK with its data); false for an index out of range.
bool OpenApplet(Panel* panel, int index);
// The applet at a point of the window's client area, or -1.
int AppletAt(const Panel* panel, POINT client);
// CPL_STOP for each applet, CPL_EXIT, then the window is destroyed and the module freed; the
// panel is gone. Closing the window (WM_CLOSE) does the same.
void ClosePanel(Panel* panel);

} // namespace controlpanel
