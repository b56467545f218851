// The GDI wrappers: CDC and its kinds, and the drawing objects, each a handle as an object.
#pragma once

#include "classlib/geometry.h"
#include "classlib/object.h"
#include "classlib/strings.h"
#include "win32/gdi.h"

class CWnd;

class CDC : public CObject {
    DECLARE_DYNCREATE(CDC)
  public:
    CDC() = default;
    ~CDC() override; // deletes a device context still attached
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;       // where output goes
    HDC m_hAttribDC = nullptr; // where attributes are read
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    static CDC* FromHandle(HDC hDC);
    static void DeleteTempMap();
    BOOL Attach(HDC hDC);
    HDC Detach();
    BOOL DeleteDC();
};
