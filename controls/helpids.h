// Help-id tables: custom resources of type 0x1000 numbered by a dialog's help id.
#pragma once

#include "win32/win32.h"

#include <vector>

// Two forms: the WinHelp pair array alone (the dialog's own context is then the table's id), or
// a leading 0 word, the dialog's own context and then the pair array.
struct HelpIdTable {
    bool found = false;
    DWORD dialogContext = 0;
    // (control id, help context) pairs, always ended by a zero pair: ready for HELP_WM_HELP.
    std::vector<DWORD> pairs;
    ULONG_PTR WinHelpData() const { return reinterpret_cast<ULONG_PTR>(pairs.data()); }
};

// From the module (null: the class library's current resource module). A table without its
// closing pair is closed at its last whole pair.
HelpIdTable LoadHelpIdTable(HINSTANCE module, UINT helpId);
// Decodes the words of a table resource.
HelpIdTable ParseHelpIdTable(const void* data, size_t size, UINT helpId);
