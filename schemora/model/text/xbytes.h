// Byte buffers: the XBytes interface, ByteString (growable, capacity a multiple of 4),
// ByteStringWindow (gap window over a ByteString, like XStringWindow without type or
// terminator) and EncodedView (the encoded bytes of an XString for the life of the view).
//
// Lengths are 16-bit; a ByteString holds at most kMaxBytes bytes and refuses more.
#pragma once

#include "text/xstring.h"

class XBytes {
  public:
    virtual ~XBytes() = default;
    virtual XBytes& Clear() = 0;
    virtual XBytes& Truncate(uint16_t length) = 0;
    virtual XBytes& Compact() = 0;
    virtual uint16_t Length() const = 0;
    virtual uint32_t Capacity() const = 0;
    virtual uint8_t* Data() const = 0;
    // Grow (never shrink) to hold `bytes`; the buffer, or null when refused.
    virtual uint8_t* Reserve(uint32_t bytes) = 0;
    virtual uint8_t* ReserveAgain(uint32_t bytes) = 0;
    virtual uint16_t SetLength(uint16_t length) = 0;

    bool Assign(const XBytes& other);
    bool AssignBytes(const void* data, uint16_t count);

    XBytes& operator=(const XBytes&) = delete;

  protected:
    XBytes() = default;
    XBytes(const XBytes&) = default;
};

class ByteString : public XBytes {
  public:
    static constexpr uint32_t kMaxBytes = 0xFFFC;

    ByteString() = default;
    ByteString(const ByteString& other) : XBytes() { Assign(other); }
    ~ByteString() override;
    ByteString& operator=(const ByteString& other) {
        Assign(other);
        return *this;
    }

    ByteString& Clear() override {
        length_ = 0;
        return *this;
    }
    ByteString& Truncate(uint16_t length) override;
    ByteString& Compact() override;
    uint16_t Length() const override { return length_; }
    uint32_t Capacity() const override { return capacity_; }
    uint8_t* Data() const override { return data_; }
    uint8_t* Reserve(uint32_t bytes) override;
    uint8_t* ReserveAgain(uint32_t bytes) override { return Reserve(bytes); }
    uint16_t SetLength(uint16_t length) override;

  private:
    friend class ByteStringWindow;
    // Grows to n + n/4 + 11 rounded down to a multiple of 4; shrinks to n rounded up.
    bool Resize(uint32_t bytes);

    uint8_t* data_ = nullptr; // null while there is no storage
    uint16_t capacity_ = 0;   // a multiple of 4
    uint16_t length_ = 0;
};

class ByteStringWindow : public XBytes {
  public:
    ByteStringWindow(ByteString& buffer, uint16_t start, uint16_t count);
    ~ByteStringWindow() override;
    ByteStringWindow(const ByteStringWindow&) = delete;

    ByteStringWindow& Clear() override {
        length_ = 0;
        return *this;
    }
    ByteStringWindow& Truncate(uint16_t length) override;
    ByteStringWindow& Compact() override;
    uint16_t Length() const override { return length_; }
    uint32_t Capacity() const override { return free_; }
    uint8_t* Data() const override { return window_; }
    uint8_t* Reserve(uint32_t bytes) override;
    uint8_t* ReserveAgain(uint32_t bytes) override { return Reserve(bytes); }
    uint16_t SetLength(uint16_t length) override;

    uint16_t Start() const { return prefix_; }
    uint16_t Remaining() const { return length_ + tail_; }
    uint16_t Advance(uint16_t skip, uint16_t extend);
    uint16_t Retreat(uint16_t back, uint16_t give);
    uint16_t SetWindowLength(uint16_t length);

  private:
    void Open();
    void Close();
    uint8_t* End() const { return buffer_.data_ + buffer_.capacity_; }

    ByteString& buffer_;
    uint16_t prefix_ = 0;
    uint16_t tail_ = 0;
    uint8_t* window_ = nullptr;
    uint16_t free_ = 0;
    uint16_t length_ = 0;
};

// Switches the string to `type` and exposes its encoded bytes; the destructor re-reads the
// length from the terminator and switches the string back to plain units.
class EncodedView : public XBytes {
  public:
    EncodedView(XString& string, const XSFormat* type);
    ~EncodedView() override;
    EncodedView(const EncodedView&) = delete;

    EncodedView& Clear() override { return Truncate(0); }
    EncodedView& Truncate(uint16_t length) override;
    EncodedView& Compact() override { return *this; }
    uint16_t Length() const override { return length_; }
    uint32_t Capacity() const override { return capacity_; }
    uint8_t* Data() const override { return data_; }
    uint8_t* Reserve(uint32_t bytes) override;
    uint8_t* ReserveAgain(uint32_t bytes) override { return Reserve(bytes); }
    uint16_t SetLength(uint16_t length) override;

    const char* Text() const { return reinterpret_cast<const char*>(data_); }

  private:
    XString& string_;
    uint8_t* data_;
    uint32_t capacity_;
    uint16_t length_;
};
