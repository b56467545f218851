// Start and stop of the common controls library, and the registration of its control classes.
#pragma once

#include "win32/win32.h"

// The application's module; some control classes are registered under it rather than under the
// resource library (LibResourceModule). Set by the application before the first start.
extern HINSTANCE LibInstanceModule;

// Reference-counted: the first start sets up the foundation services and the classes, the last
// stop takes them down. 1 when started; 0 when the first start failed (count unchanged, and
// everything the failed start did is undone).
int CommonLibInit();
void CommonLibTerm();
// The current number of users (0 while stopped).
int CommonLibUseCount();

// The seven control classes, in table order; stops at the first failure. Nonzero only when all
// were registered.
int CommonLibRegisterClasses();
void CommonLibUnregisterClasses();
