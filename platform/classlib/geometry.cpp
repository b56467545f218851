/*
 * Stores the results of the system's rectangle functions in this object, and swaps sides that
 * stand in reverse order.
 */
#include "classlib/geometry.h"

#include "win32/user.h"

#include <utility>

void CRect::NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

BOOL CRect::IntersectRect(LPCRECT a, LPCRECT b) {
    return ::IntersectRect(this, a, b);
}

BOOL CRect::UnionRect(LPCRECT a, LPCRECT b) {
    return ::UnionRect(this, a, b);
}

BOOL CRect::SubtractRect(LPCRECT a, LPCRECT b) {
    return ::SubtractRect(this, a, b);
}
