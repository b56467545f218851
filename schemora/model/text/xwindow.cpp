// String windows (gap buffer over an XString) and the XString operations built on them.
#include "text/xwindow.h"

#include <algorithm>
#include <cstring>

XStringWindow::XStringWindow(XString& string, uint16_t start, uint16_t count)
    : string_(string), window_(string.units_) {
    string.SetType(nullptr);
    uint16_t length = string.length_;
    start = std::min(start, length);
    count = std::min<uint16_t>(count, length - start);
    string.Reserve(uint32_t(length) * 2 + 2);
    prefix_ = start;
    length_ = count;
    tail_ = length - start - count;
    Open();
}

XStringWindow::~XStringWindow() {
    Close();
}

void XStringWindow::Open() {
    uint16_t* units = string_.units_;
    uint16_t capacity = string_.capacity_;
    window_ = units + prefix_;
    if (capacity == 0) {
        free_ = 0;
        return;
    }
    std::memmove(End() - tail_, units + prefix_ + length_, tail_ * 2);
    free_ = capacity - prefix_ - tail_;
    Terminate();
}

void XStringWindow::Close() {
    if (type_) SetType(nullptr);
    if (string_.capacity_ == 0) {
        string_.length_ = 0;
        return;
    }
    uint16_t* units = string_.units_;
    std::memmove(units + prefix_ + length_, End() - tail_, tail_ * 2);
    uint16_t total = prefix_ + length_ + tail_;
    units[total] = 0;
    string_.length_ = total;
}

void XStringWindow::Terminate() {
    if (free_ == 0) return;
    if (type_)
        reinterpret_cast<unsigned char*>(window_)[length_] = 0;
    else
        window_[length_] = 0;
}

bool XStringWindow::GrowWindow(uint32_t units) {
    uint32_t total = units + prefix_ + tail_;
    if (total > XString::kMaxUnits) return false;
    uint16_t oldCapacity = string_.capacity_;
    if (!string_.Reserve(total * 2)) return false;
    uint16_t* buffer = string_.units_;
    // The string kept its whole old buffer: the tail is still at the old end.
    if (oldCapacity && string_.capacity_ != oldCapacity)
        std::memmove(End() - tail_, buffer + oldCapacity - tail_, tail_ * 2);
    window_ = buffer + prefix_;
    free_ = string_.capacity_ - prefix_ - tail_;
    return true;
}

XStringWindow& XStringWindow::Clear() {
    if (length_) {
        window_[0] = 0;
        length_ = 0;
    }
    type_ = nullptr;
    return *this;
}

XStringWindow& XStringWindow::Truncate(uint16_t length) {
    if (length < length_) {
        length_ = length;
        Terminate();
    }
    return *this;
}

XStringWindow& XStringWindow::Compact() {
    if (type_ || length_ + 1 >= free_) return *this;
    uint16_t* units = string_.units_;
    std::memmove(units + prefix_ + length_, End() - tail_, tail_ * 2);
    uint16_t total = prefix_ + length_ + tail_;
    units[total] = 0;
    string_.length_ = total;
    string_.Compact();
    string_.Reserve(uint32_t(total) * 2 + 2);
    Open();
    return *this;
}

uint32_t XStringWindow::ByteSize() const {
    if (type_) return type_->byteSize(type_, window_, length_);
    return uint32_t(length_) * 2 + 2;
}

XStringWindow& XStringWindow::SetType(const XSFormat* type) {
    if (type == type_) return *this;
    if (type_) {
        uint32_t bytes = 0;
        type_->measureDecode(type_, &bytes, window_, length_);
        if (Capacity() < bytes) GrowWindow((bytes + 1) / 2);
        length_ = type_->decode(type_, window_, length_, Capacity());
        type_ = nullptr;
    }
    if (type) {
        uint32_t bytes = 0;
        type->measureEncode(type, &bytes, window_, length_);
        if (Capacity() < bytes) GrowWindow((bytes + 1) / 2);
        type_ = type;
        length_ = type->encode(type, window_, length_, Capacity());
    }
    return *this;
}

uint16_t* XStringWindow::Reserve(uint32_t bytes) {
    if (Capacity() >= bytes) return window_;
    return GrowWindow((bytes + 1) / 2) ? window_ : nullptr;
}

uint16_t XStringWindow::Resync() {
    if (free_ == 0) {
        length_ = 0;
        return 0;
    }
    if (type_) {
        reinterpret_cast<unsigned char*>(window_)[Capacity() - 1] = 0;
        length_ = type_->length(type_, window_);
        return length_;
    }
    window_[free_ - 1] = 0;
    uint16_t n = 0;
    while (window_[n])
        ++n;
    length_ = n;
    return n;
}

uint16_t XStringWindow::SetLength(uint16_t length) {
    if (free_ == 0) {
        length_ = 0;
        return 0;
    }
    uint32_t limit = type_ ? Capacity() - 1 : free_ - 1u;
    length_ = static_cast<uint16_t>(std::min<uint32_t>(length, limit));
    Terminate();
    return length_;
}

uint16_t XStringWindow::AtomLength(const XSMetric* metric) const {
    return metric ? metric->measure(metric, window_, length_) : length_;
}

uint16_t XStringWindow::Advance(uint16_t skip, uint16_t extend) {
    if (free_ == 0) return length_;
    uint16_t needed = skip > length_ ? skip - length_ : 0;
    uint16_t take = std::min(std::max(extend, needed), tail_);
    if (take) {
        std::memmove(window_ + length_, End() - tail_, take * 2);
        tail_ -= take;
        length_ += take;
    }
    skip = std::min(skip, length_);
    prefix_ += skip;
    window_ += skip;
    length_ -= skip;
    free_ = string_.capacity_ - prefix_ - tail_;
    Terminate();
    return length_;
}

uint16_t XStringWindow::Retreat(uint16_t back, uint16_t give) {
    if (free_ == 0) return length_;
    back = std::min(back, prefix_);
    prefix_ -= back;
    window_ -= back;
    length_ += back;
    give = std::min(give, length_);
    if (give) {
        std::memmove(End() - tail_ - give, window_ + length_ - give, give * 2);
        tail_ += give;
        length_ -= give;
    }
    free_ = string_.capacity_ - prefix_ - tail_;
    Terminate();
    return length_;
}

uint16_t XStringWindow::SetWindowLength(uint16_t length) {
    return length > length_ ? Advance(0, length - length_) : Retreat(0, length_ - length);
}

uint16_t XStringWindow::SetBounds(uint16_t start, uint16_t length) {
    Retreat(prefix_, 0xFFFF);
    return Advance(start, static_cast<uint16_t>(std::min<uint32_t>(uint32_t(start) + length, 0xFFFF)));
}

// --- XString operations built on windows -----------------------------------------------------

bool XString::Append(const XText& other) {
    XStringWindow window(*this, length_, 0);
    return window.Assign(other);
}

bool XString::AppendText(const XSFormat* type, const void* text) {
    XStringWindow window(*this, length_, 0);
    return window.AssignText(type, text);
}

void XString::Remove(uint16_t start, uint16_t count) {
    XStringWindow window(*this, start, count);
    window.Clear();
}
