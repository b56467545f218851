// The platform's one raise point. Every call that fails with a last error sets it here, which
// also records the code and where it was raised (read by tests through standin::TakeRaises).
// Successful calls that leave a note in the last error (ERROR_ALREADY_EXISTS, or 0 so a caller
// can tell a real 0xFFFFFFFF from a failure) still call SetLastError: they raise nothing.
#pragma once

#include "win32/kernel.h"

#include <cstddef>
#include <cstddef>
#include <source_location>
#include <type_traits>

namespace standin {

// What a failing call returns when its failure value is zero (FALSE, NULL, 0, an empty smart
// pointer): converts to the function's own return type, so `return Fail(code);` fits any of them.
struct Failure {
    template <class T>
    requires std::is_scalar_v<T> || std::is_constructible_v<T, std::nullptr_t>
    constexpr operator T() const { return T{}; }
};

// Sets the thread's last error to `code` and records where.
Failure Fail(DWORD code, std::source_location where = std::source_location::current());

// For calls whose failure value is not zero (INVALID_HANDLE_VALUE, HFILE_ERROR, WAIT_FAILED).
template <class T>
T Fail(DWORD code, T failed, std::source_location where = std::source_location::current()) {
    Fail(code, where);
    return failed;
}

// The last error for a host errno (ENOENT -> ERROR_FILE_NOT_FOUND...), raised here.
Failure FailErrno(int err, std::source_location where = std::source_location::current());
template <class T>
T FailErrno(int err, T failed, std::source_location where = std::source_location::current()) {
    FailErrno(err, where);
    return failed;
}
DWORD ErrorFromErrno(int err);

} // namespace standin
