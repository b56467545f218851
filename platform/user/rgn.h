// A region value over GDI's HRGN, for the window manager's update and visible areas.
// Copies are deep; an empty region holds no handle.
#pragma once

#include "win32/gdi.h"

#include <utility>

namespace standin::user {

class Rgn {
  public:
    Rgn() = default;
    explicit Rgn(const RECT& r) {
        if (r.right > r.left && r.bottom > r.top) h_ = CreateRectRgnIndirect(&r);
    }
    // A copy of a GDI region (the handle stays the caller's).
    static Rgn FromHandle(HRGN h) {
        Rgn out;
        if (h) {
            out.h_ = CreateRectRgn(0, 0, 0, 0);
            CombineRgn(out.h_, h, nullptr, RGN_COPY);
            out.Normalise();
        }
        return out;
    }
    Rgn(const Rgn& o) { *this = o; }
    Rgn(Rgn&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Rgn& operator=(const Rgn& o) {
        if (this == &o) return *this;
        Clear();
        if (o.h_) {
            h_ = CreateRectRgn(0, 0, 0, 0);
            CombineRgn(h_, o.h_, nullptr, RGN_COPY);
        }
        return *this;
    }
    Rgn& operator=(Rgn&& o) noexcept {
        if (this != &o) {
            Clear();
            h_ = std::exchange(o.h_, nullptr);
        }
        return *this;
    }
    ~Rgn() { Clear(); }

    void Clear() {
        if (h_) DeleteObject(h_);
        h_ = nullptr;
    }
    bool Empty() const { return h_ == nullptr; }
    HRGN Handle() const { return h_; }
    RECT Box() const {
        RECT r{0, 0, 0, 0};
        if (h_) GetRgnBox(h_, &r);
        return r;
    }
    bool Contains(int x, int y) const { return h_ && PtInRegion(h_, x, y); }
    bool Intersects(const RECT& r) const { return h_ && RectInRegion(h_, &r); }
    void Offset(int dx, int dy) {
        if (h_) OffsetRgn(h_, dx, dy);
    }
    Rgn& operator|=(const Rgn& o) { return Combine(o, RGN_OR); }
    Rgn& operator&=(const Rgn& o) {
        if (o.Empty()) {
            Clear();
            return *this;
        }
        return Combine(o, RGN_AND);
    }
    Rgn& operator-=(const Rgn& o) { return Combine(o, RGN_DIFF); }
    Rgn& operator|=(const RECT& r) { return *this |= Rgn(r); }
    Rgn& operator&=(const RECT& r) { return *this &= Rgn(r); }
    Rgn& operator-=(const RECT& r) { return *this -= Rgn(r); }
    friend Rgn operator&(Rgn a, const Rgn& b) { return std::move(a &= b); }
    friend Rgn operator-(Rgn a, const Rgn& b) { return std::move(a -= b); }
    friend Rgn operator|(Rgn a, const Rgn& b) { return std::move(a |= b); }
    bool operator==(const Rgn& o) const {
        if (Empty() || o.Empty()) return Empty() == o.Empty();
        return EqualRgn(h_, o.h_) != 0;
    }

  private:
    Rgn& Combine(const Rgn& o, int mode) {
        if (o.Empty()) return *this;
        if (!h_) {
            if (mode != RGN_OR) return *this;
            *this = o;
            return *this;
        }
        CombineRgn(h_, h_, o.h_, mode);
        Normalise();
        return *this;
    }
    void Normalise() {
        RECT r;
        if (h_ && GetRgnBox(h_, &r) == NULLREGION) Clear();
    }
    HRGN h_ = nullptr;
};

} // namespace standin::user
