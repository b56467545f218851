// The presenter's bridge between the clipboard's CF_TEXT and the X11 CLIPBOARD selection.
#pragma once

#include <X11/Xlib.h>

namespace standin {

void StartClipboardBridge(Display* display, Window window);
void StopClipboardBridge();
// Takes the X selection when the clipboard got new text (called whenever the queue looks for
// events: a cheap check while nothing changed).
void PollClipboardBridge();
// Before the clipboard is read: a client not ours that took the X selection has its text
// brought in first (waiting a bounded time for it).
void RefreshClipboardBridge();
// Handles the selection events; false for any other event.
bool ClipboardBridgeEvent(XEvent& e);

} // namespace standin
