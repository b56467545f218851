/*
 * Streams arrays of strings or object pointers through an archive in its current direction, and
 * hashes C strings.
 */
#include "classlib/collections.h"

void SerializeElements(CArchive& ar, CString* pElements, INT_PTR nCount) {
    for (INT_PTR i = 0; i < nCount; ++i) {
        if (ar.IsStoring()) {
            ar << pElements[i];
        } else {
            ar >> pElements[i];
        }
    }
}

void SerializeElements(CArchive& ar, CObject** pElements, INT_PTR nCount) {
    for (INT_PTR i = 0; i < nCount; ++i) {
        if (ar.IsStoring()) {
            ar << pElements[i];
        } else {
            ar >> pElements[i];
        }
    }
}

// Multiplies by 33 and adds each unsigned byte; null hashes to 0, and "ab" gives 97 * 33 + 98 =
// 3299.
UINT HashKey(LPCSTR key) {
    UINT hash = 0;
    for (const char* p = key; p && *p; ++p)
        hash = (hash << 5) + hash + static_cast<unsigned char>(*p);
    return hash;
}
