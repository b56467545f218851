// The bytes of calls on objects of another process: requests, answers and the VARIANTs in them.
// Little-endian, field by field. Every reader checks its counts and sizes against the bytes
// there and refuses damage.
#pragma once

#include "support/bytes.h"
#include "win32/ole_auto.h"

#include <vector>

namespace standin_ole::wire {

constexpr uint32_t kMagic = 0x4D4F435Au; // "ZCOM"

enum Op : uint32_t {
    kHello = 1,   // clsid -> S_OK when the class is registered here for other processes
    kCreate = 2,  // clsid -> object id of a new instance
    kLock = 3,    // clsid, lock flag -> the class object's LockServer
    kQuery = 4,   // object, iid -> whether the object has the interface
    kRelease = 5, // object -> the caller's reference is gone
    kNames = 6,   // object, lcid, names -> DISPIDs
    kInvoke = 7,  // object, DISPID, lcid, flags, arguments -> result, by-reference values, exception
};

// Every request starts with the magic, the operation and the serving process's id (a slot may
// pass to another process once its holder ends).
void WriteHeader(support::ByteWriter& out, Op op, uint32_t serverPid);
bool ReadHeader(support::ByteReader& in, Op* op, uint32_t* serverPid);

void WriteGuid(support::ByteWriter& out, const GUID& g);
GUID ReadGuid(support::ByteReader& in);

// Text as a count of units and the units; a null BSTR has a count of 0xFFFFFFFF.
void WriteText(support::ByteWriter& out, const OLECHAR* text, uint32_t units);
void WriteBstr(support::ByteWriter& out, BSTR b);
// A new BSTR (null for the null text); false on damage or when out of memory.
bool ReadBstr(support::ByteReader& in, BSTR* out);

// A VARIANT by value; a VT_BYREF one as the type with the flag and the value pointed at.
// DISP_E_BADVARTYPE for what cannot cross (objects, arrays, unknown types).
HRESULT WriteVariant(support::ByteWriter& out, const VARIANT& v);
// Reads what WriteVariant wrote into a by-value VARIANT (the caller clears it); `sent` is the type
// as written (with VT_BYREF, and VT_VARIANT for a reference to a VARIANT). False on damage
// (nothing is left to free).
bool ReadVariant(support::ByteReader& in, VARIANT* out, VARTYPE* sent);
// Writes into the place a VT_BYREF VARIANT points at: a by-value VARIANT of its base type
// (VT_VARIANT places take any type). The old text in a BSTR place is freed; `value` is moved
// (left VT_EMPTY). False when the types do not match.
bool StoreByRef(const VARIANT& place, VARIANT* value);

} // namespace standin_ole::wire
