// What USER and GDI need of the resource component: a module's raw resource bytes (menu and
// dialog templates, packed DIBs, icon and cursor groups and images) and the entries behind an
// accelerator handle.
#pragma once

#include "win32/resources.h"
#include "handles.h"

#include <vector>

namespace standin {

// The bytes of a module's resource (NULL = the program), found as FindResourceA finds it; false
// when there is none. The bytes stay valid while the module is loaded.
bool ResourceBytes(HMODULE module, LPCSTR type, LPCSTR name, const BYTE** data, DWORD* size);

// The object behind an HACCEL. USER's CreateAcceleratorTable may make these too.
struct AcceleratorTable : Object {
    std::vector<ACCEL> entries;
};
AcceleratorTable* AcceleratorsFromHandle(HACCEL accel);

// Decodes an accelerator resource (8-byte entries, the last flagged 0x80) into ACCEL records;
// stops at the end of the bytes when the flag is missing.
std::vector<ACCEL> DecodeAccelerators(const BYTE* data, DWORD size);

} // namespace standin
