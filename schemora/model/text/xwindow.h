// A window over a range of an XString, edited in place as a gap buffer: while the window is
// open the units after it (the tail) sit at the very end of the string's buffer, so the window
// can grow into the gap without moving them again. Closing the window (its destructor) moves the
// tail back and sets the string's length. The string is plain while a window is open on it.
#pragma once

#include "text/xstring.h"

class XStringWindow : public XText {
  public:
    // start is clamped to the length, count to the rest.
    XStringWindow(XString& string, uint16_t start, uint16_t count);
    ~XStringWindow() override;
    XStringWindow(const XStringWindow&) = delete;

    XStringWindow& Clear() override;
    XStringWindow& Truncate(uint16_t length) override;
    XStringWindow& Compact() override;
    uint16_t Length() const override { return length_; }
    uint32_t ByteSize() const override;
    uint32_t Capacity() const override { return uint32_t(free_) * 2; }
    XStringWindow& SetType(const XSFormat* type) override;
    uint16_t* Data() const override { return window_; }
    uint16_t* Reserve(uint32_t bytes) override;
    uint16_t* ReserveAgain(uint32_t bytes) override { return Reserve(bytes); }
    uint16_t Resync() override;
    uint16_t SetLength(uint16_t length) override;

    // Length of the first atom in the window by the metric (the window length without one).
    uint16_t AtomLength(const XSMetric* metric) const;
    uint16_t Start() const { return prefix_; }
    uint16_t Remaining() const { return length_ + tail_; }
    // Takes up to `extend` units (at least enough to skip) from the tail, then moves the start
    // forward by `skip` (at most window + tail). Gives the window length.
    uint16_t Advance(uint16_t skip, uint16_t extend);
    // Moves the start back by up to `back` units, then gives up to `give` units from the end
    // back to the tail. Gives the window length.
    uint16_t Retreat(uint16_t back, uint16_t give);
    uint16_t SetWindowLength(uint16_t length);
    uint16_t ExtendToEnd() { return Advance(0, tail_); }
    uint16_t SetBounds(uint16_t start, uint16_t length);

  private:
    bool GrowWindow(uint32_t units);
    void Open();
    void Close();
    uint16_t* End() const { return string_.units_ + string_.capacity_; }
    void Terminate();

    XString& string_;
    uint16_t prefix_ = 0; // units before the window
    uint16_t tail_ = 0;   // units after it, kept at the end of the buffer
    uint16_t* window_;
    uint16_t free_ = 0; // the window's capacity: string capacity - prefix - tail
    uint16_t length_ = 0;
    const XSFormat* type_ = nullptr;
};
