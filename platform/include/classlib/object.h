// The root of the class library: CObject with run-time class records, dynamic creation by
// class name and the archive hooks of serialisable classes.
#pragma once

#include "win32/wintypes.h"

#include <cstddef>

class CObject;
class CArchive;

// What the library knows of a class at run time. Every class declared dynamic has one; those
// declared DYNCREATE or SERIAL can be made by name.
struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema; // 0xFFFF for classes that do not serialise
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;
    const CRuntimeClass* m_pNextClass; // every registered class, newest first

    // A new object of the class, or null when the class cannot be made dynamically.
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

    // The registered class of that name (case matters), or null.
    static const CRuntimeClass* FromName(const char* lpszClassName);
    // A new object of the class of that name, or null.
    static CObject* CreateObject(const char* lpszClassName);
};

// Adds a class record to the process's list; the IMPLEMENT_ macros do it at start-up.
struct ClassRegistration {
    explicit ClassRegistration(CRuntimeClass* pClass);
};

class CObject {
  public:
    virtual ~CObject() = default;
    virtual CRuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const CRuntimeClass* pClass) const;
    BOOL IsSerializable() const;
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const {}

    static CRuntimeClass classCObject;

  protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                                                                          \
  public:                                                                                                    \
    static CRuntimeClass class##class_name;                                                                  \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                                                                        \
    DECLARE_DYNAMIC(class_name)                                                                              \
    static CObject* CreateObject();

#define DECLARE_SERIAL(class_name)                                                                           \
    DECLARE_DYNCREATE(class_name)                                                                            \
    friend CArchive& operator>>(CArchive& ar, class_name*& pOb);

#define CLASSLIB_RUNTIME(class_name, base_class_name, schema, create)                                        \
    CRuntimeClass class_name::class##class_name = {                                                          \
        #class_name, sizeof(class_name), schema, create, RUNTIME_CLASS(base_class_name), nullptr};           \
    static ClassRegistration register##class_name(&class_name::class##class_name);                           \
    CRuntimeClass* class_name::GetRuntimeClass() const {                                                     \
        return RUNTIME_CLASS(class_name);                                                                    \
    }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                                       \
    CLASSLIB_RUNTIME(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                                     \
    CObject* class_name::CreateObject() {                                                                    \
        return new class_name;                                                                               \
    }                                                                                                        \
    CLASSLIB_RUNTIME(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                               \
    CObject* class_name::CreateObject() {                                                                    \
        return new class_name;                                                                               \
    }                                                                                                        \
    CLASSLIB_RUNTIME(class_name, base_class_name, wSchema, class_name::CreateObject)                         \
    CArchive& operator>>(CArchive& ar, class_name*& pOb) {                                                   \
        pOb = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));                            \
        return ar;                                                                                           \
    }

// Whether a pointer's object is of the class or derived from it (null is not).
#define DYNAMIC_DOWNCAST(class_name, object)                                                                 \
    (static_cast<class_name*>(ClasslibDynamicDowncast(RUNTIME_CLASS(class_name), object)))
CObject* ClasslibDynamicDowncast(const CRuntimeClass* pClass, CObject* pObject);
#define STATIC_DOWNCAST(class_name, object) (static_cast<class_name*>(object))

// Where the library loads its resources from (the program's own module until set) and the
// program's instance handle.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstResource);
HINSTANCE AfxGetInstanceHandle();
void AfxSetInstanceHandle(HINSTANCE hInstance);
