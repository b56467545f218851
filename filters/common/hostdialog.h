// What the filters' "Create Frame" dialogs share: how they run and open, and what they tell the
// host window of the request.
#pragma once

#include "win32/user_dialogs.h"
#include "win32/wintypes.h"

// Runs the dialog modally with the owner's popups hidden meanwhile; the dialog's result.
INT_PTR RunFrameDialog(HWND owner, HINSTANCE instance, int templateId, DLGPROC proc, LPARAM parameter);

// At the lower right of the owner's client area, inside the owner's frame and on the screen;
// left where it is without an owner.
void PlaceInOwnersCorner(HWND dialog, HWND owner);

// Opening: the context-help style, and the host is told the dialog and the filter's module.
void TellHostOpened(HWND dialog, HWND host, int templateId, HMODULE module);
// The Help button's request to the host.
void TellHostHelp(HWND host, int templateId);
// Window help and context-menu requests go on to the host with their parameters; false for
// other messages.
bool PassHelpToHost(HWND host, UINT message, WPARAM wParam, LPARAM lParam);
