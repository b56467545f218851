// A library with its own copy of the platform that reads its own strings, as the drivers do.
#include "win32/module_exports.h"
#include "win32/resources.h"

SUITE_EXPORT int SelfString(char* buffer, int size) {
    return LoadStringA(SUITE_THIS_MODULE(), 7, buffer, size);
}
SUITE_EXPORT HMODULE SelfModule() {
    return SUITE_THIS_MODULE();
}
