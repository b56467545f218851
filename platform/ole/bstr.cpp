// BSTRs: the byte length in the 32-bit word before the text, a 0 unit after it.
#include "win32/ole_auto.h"
#include "win32/standin.h"

#include <cstdlib>
#include <cstring>

namespace {

// Keeps each string in one malloc block: a 4-byte length, the text and a zero OLECHAR. Callers
// hold a pointer to the text, and Block steps back over the prefix to read the length or free the
// block. So the functions that take a BSTR accept only null or a pointer that Allocate gave out;
// for another one they would read or free a wrong address.
constexpr size_t kPrefix = sizeof(uint32_t);
constexpr size_t kMaxBytes = 0x7FFFFFF0u;

unsigned char* Block(BSTR b) {
    return reinterpret_cast<unsigned char*>(b) - kPrefix;
}

// A BSTR of `bytes` bytes, copied from `from` when given, else zeroed.
BSTR Allocate(const void* from, size_t bytes) {
    // The cap keeps the length within 32 bits and leaves room for the prefix and the end unit in
    // the sum below.
    if (bytes > kMaxBytes || !standin::AllocationAllowed(bytes)) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    uint32_t length = static_cast<uint32_t>(bytes);
    std::memcpy(block, &length, kPrefix);
    if (from)
        std::memcpy(block + kPrefix, from, bytes);
    else
        std::memset(block + kPrefix, 0, bytes);
    std::memset(block + kPrefix + bytes, 0, sizeof(OLECHAR));
    return reinterpret_cast<BSTR>(block + kPrefix);
}

} // namespace

BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    size_t n = 0;
    while (psz[n])
        ++n;
    return Allocate(psz, n * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    // ui counts units, and a null strIn gives that many zero units, not a null BSTR.
    return Allocate(strIn, size_t(ui) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) {
    return Allocate(psz, len);
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, unsigned int len) {
    if (!pbstr) return FALSE;
    BSTR fresh = Allocate(psz, size_t(len) * sizeof(OLECHAR)); // before the free: psz may lie in *pbstr
    if (!fresh) return FALSE;
    // Reached only with the new string in hand, so a failed allocation leaves the old one in
    // place.
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (!psz) {
        if (!pbstr) return FALSE;
        SysFreeString(*pbstr);
        *pbstr = nullptr;
        return TRUE;
    }
    size_t n = 0;
    while (psz[n])
        ++n;
    return SysReAllocStringLen(pbstr, psz, static_cast<unsigned>(n));
}

void SysFreeString(BSTR bstrString) {
    if (bstrString) std::free(Block(bstrString));
}

UINT SysStringByteLen(BSTR bstr) {
    if (!bstr) return 0;
    uint32_t length;
    std::memcpy(&length, Block(bstr), kPrefix);
    return length;
}

UINT SysStringLen(BSTR pbstr) {
    // A byte length that is no whole number of units rounds down.
    return SysStringByteLen(pbstr) / sizeof(OLECHAR);
}
