// GUIDs in their braced text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include "olestr.h"

#include <cstring>

namespace {

// 32 digits, 4 dashes and 2 braces, without the terminating 0, so buffers need 39.
constexpr int kGuidChars = 38;

// The 16 bytes in text order: Data1..Data3 big-endian as written, then Data4.
void GuidToText(REFGUID g, char out[kGuidChars + 1]) {
    static const char hex[] = "0123456789ABCDEF";
    // Shifting makes the order independent of how the machine stores integers: a Data1 of
    // 0x00020400 gives the bytes 00 02 04 00 and the text 00020400. Data4 is bytes already and is
    // copied as it is.
    BYTE bytes[16] = {BYTE(g.Data1 >> 24), BYTE(g.Data1 >> 16), BYTE(g.Data1 >> 8), BYTE(g.Data1),
                      BYTE(g.Data2 >> 8),  BYTE(g.Data2),       BYTE(g.Data3 >> 8), BYTE(g.Data3)};
    std::memcpy(bytes + 8, g.Data4, 8);
    int pos = 0;
    out[pos++] = '{';
    for (int i = 0; i < 16; ++i) {
        // Dashes fall before bytes 4, 6, 8 and 10, which gives groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) out[pos++] = '-';
        out[pos++] = hex[bytes[i] >> 4];
        out[pos++] = hex[bytes[i] & 15];
    }
    out[pos++] = '}';
    out[pos] = 0;
}

int HexValue(OLECHAR c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exactly the braced form, nothing before or after.
bool TextToGuid(LPCOLESTR text, GUID* g) {
    // The exact length keeps the fixed positions below inside the text: the loop reads indexes 1
    // to 36, and the closing brace is at 37.
    if (!text || standin_ole::OleLength(text) != kGuidChars) return false;
    if (text[0] != '{' || text[kGuidChars - 1] != '}') return false;
    BYTE bytes[16];
    int pos = 1;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            if (text[pos++] != '-') return false;
        }
        int hi = HexValue(text[pos++]);
        int lo = HexValue(text[pos++]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<BYTE>(hi << 4 | lo);
    }
    // Written only after every digit has passed, so a refused text leaves `g` untouched.
    g->Data1 = DWORD(bytes[0]) << 24 | DWORD(bytes[1]) << 16 | DWORD(bytes[2]) << 8 | bytes[3];
    g->Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
    g->Data3 = static_cast<WORD>(bytes[6] << 8 | bytes[7]);
    std::memcpy(g->Data4, bytes + 8, 8);
    return true;
}

HRESULT GuidToTaskText(REFGUID g, LPOLESTR* out) {
    if (!out) return E_INVALIDARG;
    char text[kGuidChars + 1];
    GuidToText(g, text);
    *out = standin_ole::AnsiToTaskOle(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

// The count returned includes the terminating 0, so it is 39. A smaller buffer is not written to
// and gives 0.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    if (!lpsz || cchMax < kGuidChars + 1) return 0;
    char text[kGuidChars + 1];
    GuidToText(rguid, text);
    for (int i = 0; i <= kGuidChars; ++i)
        lpsz[i] = static_cast<OLECHAR>(text[i]);
    return kGuidChars + 1;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
    return GuidToTaskText(rclsid, lplpsz);
}

HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) {
    return GuidToTaskText(rclsid, lplpsz);
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
    if (!pclsid) return E_INVALIDARG;
    if (TextToGuid(lpsz, pclsid)) return NOERROR;
    *pclsid = GUID_NULL;
    // A malformed text that starts with '{' is not tried as a ProgID. CLSIDFromProgID calls back
    // here only with text that does start with '{', so the two cannot call each other endlessly.
    if (lpsz && lpsz[0] != '{' && SUCCEEDED(CLSIDFromProgID(lpsz, pclsid))) return NOERROR;
    return CO_E_CLASSSTRING;
}

HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
    if (!lpiid) return E_INVALIDARG;
    if (TextToGuid(lpsz, lpiid)) return S_OK;
    *lpiid = GUID_NULL;
    return CO_E_IIDSTRING;
}
