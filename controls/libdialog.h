// What the library's own Win32 dialogs (the about box, System Information) share: the notice to
// their owner and the handling of help requests and control colours.
#pragma once

#include "win32/win32.h"

#include <string>

// Sent to a dialog's parent when it is filled and around a dialog it opens (lParam: the help
// context), and when it goes (lParam 0).
constexpr UINT kLibDialogNotify = 0x5090;

void LibDialogNotifyParent(HWND dialog, LPARAM helpContext);
// The application's help file.
std::string LibHelpFile();
// F1 and the right-button help request with the resource library's help-id table, and the
// control colours in the 3-D look; true when the message was one of these (with its answer).
bool LibDialogCommonMessage(UINT message, WPARAM wParam, LPARAM lParam, UINT helpTable, BOOL look3d,
                            INT_PTR* answer);
