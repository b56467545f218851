/*
 * Gives classes names and base links at run time, and holds the module handles used for resources
 * and windows. Each ClassRegistration puts its class at the head of one linked list, which
 * FromName searches so that objects can be created by name. IsKindOf and the downcast instead
 * follow the base-class links upwards from the object's own class.
 */
#include "classlib/object.h"

#include "classlib/archive.h"
#include "win32/kernel.h"

#include <cstring>

namespace {
const CRuntimeClass* g_classes = nullptr;
HINSTANCE g_resourceHandle = nullptr;
HINSTANCE g_instanceHandle = nullptr;
} // namespace

// Schema 0xFFFF marks a class that cannot be serialised; IsSerializable tests for it.
CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr, nullptr};

ClassRegistration::ClassRegistration(CRuntimeClass* pClass) {
    pClass->m_pNextClass = g_classes;
    g_classes = pClass;
}

CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

// A class counts as derived from itself.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == pBaseClass) return TRUE;
    return FALSE;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* lpszClassName) {
    if (!lpszClassName) return nullptr;
    for (const CRuntimeClass* c = g_classes; c; c = c->m_pNextClass)
        if (std::strcmp(c->m_lpszClassName, lpszClassName) == 0) return c;
    return nullptr;
}

CObject* CRuntimeClass::CreateObject(const char* lpszClassName) {
    const CRuntimeClass* c = FromName(lpszClassName);
    return c ? c->CreateObject() : nullptr;
}

CRuntimeClass* CObject::GetRuntimeClass() const {
    return &classCObject;
}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const {
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

BOOL CObject::IsSerializable() const {
    return GetRuntimeClass()->m_wSchema != 0xFFFF;
}

void CObject::Serialize(CArchive&) {}

CObject* ClasslibDynamicDowncast(const CRuntimeClass* pClass, CObject* pObject) {
    return pObject && pObject->IsKindOf(pClass) ? pObject : nullptr;
}

HINSTANCE AfxGetResourceHandle() {
    // Until a resource module is set, resources come from the program's instance, and failing that
    // from the executable.
    return g_resourceHandle ? g_resourceHandle : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE hInstResource) {
    g_resourceHandle = hInstResource;
}

HINSTANCE AfxGetInstanceHandle() {
    return g_instanceHandle ? g_instanceHandle : GetModuleHandleA(nullptr);
}

void AfxSetInstanceHandle(HINSTANCE hInstance) {
    g_instanceHandle = hInstance;
}
