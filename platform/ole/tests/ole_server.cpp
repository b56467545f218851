// The local server of the COM tests: registers the test class for other processes and serves
// it until its last object and lock are gone. "single" registers it for one use.
#include "test_object.h"

#include "win32/win32.h"

#include <cstring>

int main(int argc, char** argv) {
    bool single = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "single") == 0) single = true;
    if (FAILED(OleInitialize(nullptr))) return 2;
    ole_test::SetTestIdleHandler([] { PostQuitMessage(0); });
    IClassFactory* factory = ole_test::NewTestFactory();
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(ole_test::kTestClass, factory, CLSCTX_LOCAL_SERVER,
                                     single ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE, &cookie)))
        return 3;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    CoRevokeClassObject(cookie);
    factory->Release();
    OleUninitialize();
    return 0;
}
