// Helpers of the data-transfer pieces: copies of global blocks and the format enumerator.
#pragma once

#include "counted.h"
#include "win32/ole_data.h"

#include <cstring>

namespace standin_ole {

// A movable, shareable copy of a global block; null when out of memory or not a block.
inline HGLOBAL CopyGlobalBlock(HGLOBAL from) {
    SIZE_T size = GlobalSize(from);
    const void* src = GlobalLock(from);
    if (!src) return nullptr;
    HGLOBAL to = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size ? size : 1);
    if (to) {
        std::memcpy(GlobalLock(to), src, size);
        GlobalUnlock(to);
    }
    GlobalUnlock(from);
    return to;
}

inline HRESULT CopyFormat(const FORMATETC& f, FORMATETC& out) {
    out = f;
    return S_OK;
}
inline void DropFormat(FORMATETC&) {}

// IEnumFORMATETC over a list of formats.
inline IEnumFORMATETC* NewFormatList(std::vector<FORMATETC> formats) {
    return new ListEnumerator<IEnumFORMATETC, FORMATETC, FORMATETC>(std::move(formats), IID_IEnumFORMATETC,
                                                                    CopyFormat, DropFormat);
}

} // namespace standin_ole
