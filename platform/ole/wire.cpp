/*
 * Turns GUIDs, text and VARIANTs into bytes and back for calls between processes. Readers take the
 * fields in the order the writers put them, so a change to one side needs the same change to the
 * other. A VT_BYREF VARIANT travels as its type and the value it points at; ReadVariant hands it
 * back by value with the sent type beside it, and StoreByRef moves such a value into the place a
 * reference names.
 */
#include "wire.h"

#include "vartypes.h"

#include <cstring>

namespace standin_ole::wire {

using support::ByteReader;
using support::ByteWriter;

namespace {

constexpr uint32_t kNullText = 0xFFFFFFFFu;

// What crosses by value: plain values and text.
bool Scalar(VARTYPE base) {
    // VT_EMPTY and VT_NULL pass here with 0 bytes: the type alone crosses.
    return PlainBytes(base) >= 0 || base == VT_BSTR;
}

// The value of type `base` held at `p`.
void WriteScalar(ByteWriter& out, VARTYPE base, const void* p) {
    if (base == VT_BSTR) {
        WriteBstr(out, *static_cast<const BSTR*>(p));
        return;
    }
    uint64_t bits = 0;
    int n = PlainBytes(base);
    // Copies just the value's own bytes into the low end of `bits`, so a VT_I2 of 0x1234 goes out
    // as 34 12.
    if (n > 0) std::memcpy(&bits, p, static_cast<size_t>(n)); // little-endian host
    for (int i = 0; i < n; ++i)
        out.U8(static_cast<uint8_t>(bits >> (8 * i)));
}

} // namespace

void WriteHeader(ByteWriter& out, Op op, uint32_t serverPid) {
    out.U32(kMagic);
    out.U32(op);
    out.U32(serverPid);
}

bool ReadHeader(ByteReader& in, Op* op, uint32_t* serverPid) {
    if (in.U32() != kMagic) return in.Fail("not a call");
    *op = static_cast<Op>(in.U32());
    *serverPid = in.U32();
    // Both outputs are assigned even when the input ran out, so they count only on true.
    return in.ok();
}

void WriteGuid(ByteWriter& out, const GUID& g) {
    out.U32(g.Data1);
    out.U16(g.Data2);
    out.U16(g.Data3);
    out.Bytes(g.Data4, 8);
}

GUID ReadGuid(ByteReader& in) {
    GUID g = GUID_NULL;
    g.Data1 = in.U32();
    g.Data2 = in.U16();
    g.Data3 = in.U16();
    in.Bytes(g.Data4, 8);
    // A short read gives GUID_NULL, not a half-filled id; in.ok() tells it from a GUID_NULL that
    // was sent.
    return in.ok() ? g : GUID_NULL;
}

void WriteText(ByteWriter& out, const OLECHAR* text, uint32_t units) {
    if (!text) {
        out.U32(kNullText);
        return;
    }
    out.U32(units);
    for (uint32_t i = 0; i < units; ++i)
        out.U16(text[i]);
}

void WriteBstr(ByteWriter& out, BSTR b) {
    // The length comes from the BSTR itself, so embedded zero units cross; a null BSTR becomes the
    // null marker, an empty one a count of 0.
    WriteText(out, b, SysStringLen(b));
}

bool ReadBstr(ByteReader& in, BSTR* out) {
    *out = nullptr;
    uint32_t units = in.U32();
    if (!in.ok()) return false;
    if (units == kNullText) return true;
    // Checked before the allocation, so a damaged count cannot ask for a huge string.
    if (!in.CountFits(units, 2, "text past the end")) return false;
    BSTR b = SysAllocStringLen(nullptr, units);
    if (!b) return in.Fail("out of memory");
    for (uint32_t i = 0; i < units; ++i)
        b[i] = in.U16();
    *out = b;
    return true;
}

HRESULT WriteVariant(ByteWriter& out, const VARIANT& v) {
    VARTYPE base = v.vt & VT_TYPEMASK;
    if (v.vt & (VT_ARRAY | VT_RESERVED)) return DISP_E_BADVARTYPE;
    if (v.vt & VT_BYREF) {
        if (!v.byref) return E_INVALIDARG;
        if (base == VT_VARIANT) {
            // One level only, as the reader demands. A reference to a VARIANT holding VT_I4 7
            // takes 8 bytes: outer type, inner type, four of value.
            if (v.pvarVal->vt & VT_BYREF) return DISP_E_BADVARTYPE;
            out.U16(v.vt);
            return WriteVariant(out, *v.pvarVal);
        }
        if (!Scalar(base) || base == VT_EMPTY || base == VT_NULL) return DISP_E_BADVARTYPE;
        out.U16(v.vt);
        WriteScalar(out, base, v.byref);
        return S_OK;
    }
    if (!Scalar(base)) return DISP_E_BADVARTYPE;
    out.U16(v.vt);
    // The union's members share one address, so &v.lVal serves text and doubles too.
    WriteScalar(out, base, &v.lVal);
    return S_OK;
}

namespace {

// A reference to a VARIANT holds a value: one level only.
bool ReadVariantLevel(ByteReader& in, VARIANT* out, VARTYPE* sent, bool inner) {
    VariantInit(out);
    VARTYPE vt = in.U16();
    if (!in.ok()) return false;
    *sent = vt;
    bool byref = (vt & VT_BYREF) != 0;
    VARTYPE base = vt & VT_TYPEMASK;
    if (vt & ~(VT_TYPEMASK | VT_BYREF)) return in.Fail("variant type");
    if (inner && byref) return in.Fail("variant by reference to a reference");
    if (byref && base == VT_VARIANT) {
        VARTYPE value = 0;
        // The inner type goes to a local, so `sent` keeps the outer VT_BYREF | VT_VARIANT.
        return ReadVariantLevel(in, out, &value, true);
    }
    if (!Scalar(base) || (byref && (base == VT_EMPTY || base == VT_NULL))) return in.Fail("variant type");
    if (base == VT_BSTR) {
        if (!ReadBstr(in, &out->bstrVal)) return false;
    } else {
        uint64_t bits = 0;
        int n = PlainBytes(base);
        for (int i = 0; i < n; ++i)
            bits |= uint64_t(in.U8()) << (8 * i);
        if (n > 0) std::memcpy(&out->lVal, &bits, static_cast<size_t>(n));
    }
    if (!in.ok()) return false;
    // Set last: until here `out` is VT_EMPTY, so a failed read leaves nothing to clear.
    out->vt = base;
    return true;
}

} // namespace

bool ReadVariant(ByteReader& in, VARIANT* out, VARTYPE* sent) {
    return ReadVariantLevel(in, out, sent, false);
}

bool StoreByRef(const VARIANT& place, VARIANT* value) {
    VARTYPE base = place.vt & VT_TYPEMASK;
    if (!(place.vt & VT_BYREF) || !place.byref) return false;
    if (base == VT_VARIANT) {
        VariantClear(place.pvarVal);
        *place.pvarVal = *value;
        // The BSTR now belongs to the place; emptying `value` keeps it from being freed twice.
        VariantInit(value);
        return true;
    }
    // `base` carries no flags, so a by-reference value is refused here as well as a VT_I4 for a
    // VT_I2 place.
    if (value->vt != base || !Scalar(base)) return false;
    if (base == VT_BSTR) {
        SysFreeString(*place.pbstrVal);
        *place.pbstrVal = value->bstrVal;
    } else {
        std::memcpy(place.byref, &value->lVal, static_cast<size_t>(PlainBytes(base)));
    }
    VariantInit(value);
    return true;
}

} // namespace standin_ole::wire
