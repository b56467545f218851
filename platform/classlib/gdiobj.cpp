/*
 * Keeps CDC objects and device context handles matched through one HandleMap; m_hAttribDC is set
 * and cleared along with m_hDC.
 */
#include "classlib/gdiobj.h"

#include "handlemap.h"

IMPLEMENT_DYNCREATE(CDC, CObject)

namespace {
HandleMap<HDC, CDC>& Dcs() {
    static HandleMap<HDC, CDC> map;
    return map;
}
} // namespace

CDC::~CDC() {
    if (m_hDC) DeleteDC();
}

CDC* CDC::FromHandle(HDC hDC) {
    CDC* dc = Dcs().FromHandle(hDC, &CDC::m_hDC);
    if (dc && !dc->m_hAttribDC) dc->m_hAttribDC = hDC;
    return dc;
}

void CDC::DeleteTempMap() {
    Dcs().DeleteTemporary(&CDC::m_hDC);
}

BOOL CDC::Attach(HDC hDC) {
    if (!Dcs().Attach(this, &CDC::m_hDC, hDC)) return FALSE;
    m_hAttribDC = hDC;
    return TRUE;
}

HDC CDC::Detach() {
    m_hAttribDC = nullptr;
    return Dcs().Detach(this, &CDC::m_hDC);
}

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    // Detach goes first, so the map drops the handle before the system can reuse its value.
    return ::DeleteDC(Detach());
}
