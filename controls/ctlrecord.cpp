/*
 * Keeps a control's record in a local-memory block whose handle sits in the window's first extra
 * word; zero there means no record.
 */
#include "ctlrecord.h"

#include <cstdint>

namespace {

HLOCAL HandleOf(HWND window) {
    // Going through uint32_t stops sign extension: 0x80001000 stays that value in a 64-bit
    // pointer.
    return reinterpret_cast<HLOCAL>(static_cast<uintptr_t>(static_cast<uint32_t>(GetWindowLongA(window, 0))));
}

} // namespace

void* CtlRecordAttach(HWND window, size_t size) {
    HLOCAL block = LocalAlloc(LPTR, size);
    if (!block) return nullptr;
    SetWindowLongA(window, 0, static_cast<LONG>(reinterpret_cast<uintptr_t>(block)));
    // A fixed block stays where it is: the pointer holds without keeping it locked.
    void* record = LocalLock(block);
    LocalUnlock(block);
    return record;
}

void* CtlRecordGet(HWND window) {
    HLOCAL block = HandleOf(window);
    if (!block) return nullptr;
    void* record = LocalLock(block);
    LocalUnlock(block);
    return record;
}

void CtlRecordFree(HWND window) {
    HLOCAL block = HandleOf(window);
    // The word is cleared before the block goes, so later lookups get null.
    SetWindowLongA(window, 0, 0);
    if (block) LocalFree(block);
}
