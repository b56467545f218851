// What other stand-in components need of the kernel's files: the open-file object behind a
// file HANDLE (also used by HFILE, mmio's DOS procedure and file mappings).
#pragma once

#include "handles.h"

#include <cstdint>
#include <string>

namespace standin {

struct FileObject : KernelObject {
    int fd = -1;
    std::string hostPath;
    uint32_t access = 0; // GENERIC_READ / GENERIC_WRITE
    uint32_t share = 0;  // FILE_SHARE_*
    bool deleteOnClose = false;
    uint64_t openSerial = 0; // its key in the open-files table; 0: not in it
    ~FileObject() override;
};

// The file object behind a HANDLE or an HFILE value, or null.
FileObject* FileFromHandle(void* handle);

} // namespace standin
