// The album-host protocol: the three messages an editor sends to the host window named on its
// command line, the three the host sends to the editor's main frame, and the host's part of
// Update and of the close question. The view's handlers call these.
#pragma once

#include "win32/win32.h"

class CImageDoc;
class CView;

// All sent with SendMessage, lParam 0; wParam the editor's main frame for the first three.
constexpr UINT HostMsgViewerReady = 0xFCC;  // the view was updated for the first time
constexpr UINT HostMsgUpdated = 0xFCD;      // Update wrote the file; nonzero: the host took it
constexpr UINT HostMsgViewerClosed = 0xFCE; // the editor's frame is closing
constexpr UINT HostMsgMinimize = 0xFB8;     // host -> editor: close the tool dialog, minimise
constexpr UINT HostMsgRestore = 0xFB9;      // host -> editor: restore
constexpr UINT HostMsgClose = 0xFBA;        // host -> editor: close without HostMsgViewerClosed

// The host window of the command line, when it exists now; null otherwise.
HWND HostWindow();

// The first update of a view: the main frame records the view (only under a host) and the host
// hears HostMsgViewerReady; the application is running from here on.
void HostViewerReady(CView* view);

// Update after the view saved its picture into the document: unless the host has gone, checks
// that the title's file can be written ("Unable to open" and the title when not), sends
// HostMsgUpdated and tells the user what the host answered: the file changed, and the host
// took it (28673) or could not read it (28742).
void HostAfterUpdate();

// The close question: when the picture opened, is modified and Update is allowed, asks "Would
// you like to update <name> ?" (Yes, No, Cancel). Yes runs `update`; FALSE only for Cancel.
// The application's closing flag is 1 on the way and 0 again after Cancel.
BOOL HostQueryUpdateOnClose(CImageDoc* doc, BOOL modified, void (*update)(void* context), void* context);
