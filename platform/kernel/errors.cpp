// The last-error value (one per thread, as on Windows), the platform's raise point that sets it
// on failure and records where, and the mapping from errno.
#include "detail/raise.h"
#include "support/raise.h"
#include "win32/kernel.h"
#include "win32/standin.h"

#include <cerrno>
using standin::FailErrno;

namespace {
thread_local DWORD t_lastError = 0;
thread_local support::RaiseJournal t_raises;
} // namespace

DWORD GetLastError() {
    return t_lastError;
}
void SetLastError(DWORD dwErrCode) {
    t_lastError = dwErrCode;
}

namespace standin {

Failure Fail(DWORD code, std::source_location where) {
    t_lastError = code;
    t_raises.Record(code, where);
    return {};
}

Failure FailErrno(int err, std::source_location where) {
    return Fail(ErrorFromErrno(err), where);
}

std::vector<support::Raise> TakeRaises() {
    return t_raises.Take();
}

void ForgetRaises() {
    t_raises.Forget();
}

DWORD ErrorFromErrno(int err) {
    DWORD code;
    switch (err) {
    case 0:
        code = ERROR_SUCCESS;
        break;
    case ENOENT:
        code = ERROR_FILE_NOT_FOUND;
        break;
    case ENOTDIR:
        code = ERROR_PATH_NOT_FOUND;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        code = ERROR_ACCESS_DENIED;
        break;
    case EEXIST:
        code = ERROR_FILE_EXISTS;
        break;
    case EISDIR:
        code = ERROR_ACCESS_DENIED;
        break;
    case EMFILE:
    case ENFILE:
        code = ERROR_TOO_MANY_OPEN_FILES;
        break;
    case ENOSPC:
        code = ERROR_DISK_FULL;
        break;
    case ENOMEM:
        code = ERROR_NOT_ENOUGH_MEMORY;
        break;
    case EBADF:
        code = ERROR_INVALID_HANDLE;
        break;
    case ENOTEMPTY:
        code = ERROR_DIR_NOT_EMPTY;
        break;
    case ENAMETOOLONG:
        code = ERROR_FILENAME_EXCED_RANGE;
        break;
    case EINVAL:
        code = ERROR_INVALID_PARAMETER;
        break;
    case EXDEV:
        code = ERROR_NOT_SAME_DEVICE;
        break;
    case EBUSY:
        code = ERROR_SHARING_VIOLATION;
        break;
    default:
        code = ERROR_GEN_FAILURE;
        break;
    }
    return code;
}

} // namespace standin
