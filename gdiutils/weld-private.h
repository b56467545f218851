// Helpers shared by the welding modules.
#pragma once

#include "bandclip-private.h"
#include "weld.h"

#include <cstring>

namespace weld {

// A memory-manager block of records that grows in steps; freed when it goes.
template <typename T> class GrowList {
  public:
    explicit GrowList(int32_t step) : step_(step) {}
    ~GrowList() {
        if (handle_) {
            MemUnlock(handle_);
            MemFree(handle_);
        }
    }
    GrowList(const GrowList&) = delete;
    GrowList& operator=(const GrowList&) = delete;

    // Room for at least n records. False when the block cannot be made or grown.
    bool Reserve(int32_t n) {
        if (n <= capacity_ && handle_) return true;
        const int32_t want = std::max(n, capacity_ + step_);
        const int64_t bytes = int64_t(want) * int64_t(sizeof(T));
        if (bytes > INT32_MAX) return false;
        if (!handle_) {
            handle_ = MemAlloc(1, 0, static_cast<int32_t>(bytes));
            if (!handle_) return false;
        } else {
            MemUnlock(handle_);
            if (!MemReAlloc(handle_, static_cast<int32_t>(bytes), 0)) {
                data_ = static_cast<T*>(MemLock(handle_, 2));
                return false;
            }
        }
        data_ = static_cast<T*>(MemLock(handle_, 2));
        if (!data_) return false;
        capacity_ = want;
        return true;
    }
    bool Add(const T& record) {
        if (!Reserve(count_ + 1)) return false;
        std::memcpy(static_cast<void*>(&data_[count_]), &record, sizeof(T));
        ++count_;
        return true;
    }
    T* data() const { return data_; }
    T& operator[](int32_t i) const { return data_[i]; }
    int32_t size() const { return count_; }
    void resize(int32_t n) { count_ = n; }

  private:
    int32_t step_;
    MemHandle handle_ = 0;
    T* data_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

// The point of a position (segment end node, parameter) on a path.
inline POINT PositionPoint(const POINT* points, const PathNodeType* types, int32_t node, double t) {
    return PathPointOnSegment(points, types, node, t);
}

} // namespace weld
