// The environment object of envbroker, imported by ordinal 1. The library stays loaded for the
// rest of the process once found.
#include "text/envobj.h"
#include "win32/kernel.h"

EnvObject* EnvAcquireEnvironment() {
    static EnvBrokerEntry entry = [] {
        HMODULE module = LoadLibraryA("envbroker.dll");
        return module ? reinterpret_cast<EnvBrokerEntry>(
                            GetProcAddress(module, MAKEINTRESOURCE(ENVBROKER_ORDINAL_ENVIRONMENT)))
                      : nullptr;
    }();
    return entry ? entry() : nullptr;
}
