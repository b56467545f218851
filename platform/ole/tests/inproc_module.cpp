// An in-process server of the COM tests: the test class through DllGetClassObject.
#include "test_object.h"

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid,
                                                                            LPVOID* ppv) {
    *ppv = nullptr;
    if (clsid != ole_test::kTestClass) return CLASS_E_CLASSNOTAVAILABLE;
    IClassFactory* factory = ole_test::NewTestFactory();
    HRESULT hr = factory->QueryInterface(iid, ppv);
    // The reference from NewTestFactory goes back here, whatever QueryInterface answered; after a
    // success the caller's own reference keeps the factory.
    factory->Release();
    return hr;
}

// S_FALSE keeps the module loaded while an object made here lives.
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return ole_test::LiveTestObjects() == 0 ? S_OK : S_FALSE;
}
