// The state record of a control whose window has only 4 extra bytes: the record is a fixed
// local-memory block and the window's first extra word holds its 32-bit handle.
#pragma once

#include "win32/win32.h"

// A zeroed record of the size, attached to the window; null without memory.
void* CtlRecordAttach(HWND window, size_t size);
// The window's record, or null.
void* CtlRecordGet(HWND window);
// Detaches and frees the window's record.
void CtlRecordFree(HWND window);

template <class T> T* CtlRecordAttach(HWND window) {
    return static_cast<T*>(CtlRecordAttach(window, sizeof(T)));
}
template <class T> T* CtlRecordGet(HWND window) {
    return static_cast<T*>(CtlRecordGet(window));
}
