// The automation object of the COM tests, served in-process, by a test module and by the test
// server program. Members: Echo(any) -> the argument; Twice(long by reference) doubles it;
// Append(text by reference) appends "!"; Fail() raises the server's exception; Join(First,
// Second) -> "First,Second", positional or named; Value, a long property; Pid() -> the process id.
#pragma once

#include "win32/ole.h"

namespace ole_test {

inline constexpr CLSID kTestClass = {
    0x7A3D1C20, 0x5B1E, 0x4C3A, {0x9E, 0x11, 0x20, 0x26, 0x12, 0x14, 0x00, 0x01}};
inline constexpr DISPID kEcho = 1, kTwice = 2, kAppend = 3, kFail = 4, kJoin = 5, kValue = 6, kPid = 7;
inline constexpr DISPID kFirst = 1000, kSecond = 1001; // Join's parameters
inline constexpr WORD kFailCode = 1001;
inline constexpr const char* kFailSource = "TestServer";
inline constexpr const char* kFailText = "The test server refuses.";

// Objects and server locks alive in this process; `onIdle` runs when both drop to 0.
long LiveTestObjects();
void SetTestIdleHandler(void (*onIdle)());
// A new class object (one reference).
IClassFactory* NewTestFactory();

} // namespace ole_test
