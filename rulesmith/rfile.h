// The one way rulesmith reads its input files: opened for reading with writes by others denied
// for as long as the reader holds them, and read in pieces at checked offsets, so that a count
// or offset from a damaged file never reads past its end.
#pragma once

#include "win32/kernel.h"

#include <cstdint>
#include <vector>

namespace rulesmith {

class SharedReadFile {
  public:
    SharedReadFile() = default;
    ~SharedReadFile() { Close(); }
    SharedReadFile(const SharedReadFile&) = delete;
    SharedReadFile& operator=(const SharedReadFile&) = delete;

    // False when the path is empty, the file cannot be opened or is 4 GB or more.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    uint32_t Size() const { return size_; }

    // Whether [offset, offset + count) lies within the file.
    bool Within(uint64_t offset, uint64_t count) const { return offset <= size_ && count <= size_ - offset; }
    // Reads exactly `count` bytes at `offset` into `out`; false (out empty) when they are not all
    // there or the read fails.
    bool ReadAt(uint64_t offset, uint32_t count, std::vector<uint8_t>& out) const;

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    uint32_t size_ = 0;
};

} // namespace rulesmith
