// Reading input files at checked offsets.
#include "rfile.h"

namespace rulesmith {

bool SharedReadFile::Open(const char* path) {
    Close();
    if (!path || !*path) return false;
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    DWORD low = GetFileSize(h, &high);
    // INVALID_FILE_SIZE is also the low half of a file one byte short of 4 GB, so that length is
    // refused along with real failures.
    if (high != 0 || low == INVALID_FILE_SIZE) {
        CloseHandle(h);
        return false;
    }
    // Set only after every check, so a failed Open leaves the object closed.
    handle_ = h;
    size_ = low;
    return true;
}

void SharedReadFile::Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    size_ = 0;
}

bool SharedReadFile::ReadAt(uint64_t offset, uint32_t count, std::vector<uint8_t>& out) const {
    out.clear();
    if (!IsOpen() || !Within(offset, count)) return false;
    out.resize(count);
    if (count == 0) return true;
    LONG high = static_cast<LONG>(offset >> 32);
    // The invalid value can also be a genuine low half of a position, so GetLastError decides
    // whether the seek failed.
    if (SetFilePointer(handle_, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR) {
        out.clear();
        return false;
    }
    DWORD got = 0;
    // ReadFile reports success for a short read too, so the byte count is compared as well.
    if (!ReadFile(handle_, out.data(), count, &got, nullptr) || got != count) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace rulesmith
