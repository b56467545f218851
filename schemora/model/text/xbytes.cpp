// Byte buffers: ByteString, its gap window and the encoded view of an XString.
#include "text/xbytes.h"

#include <algorithm>
#include <cstring>
#include <new>

// Fills byte buffers by one protocol: Reserve makes room and gives the pointer, the caller writes
// there, SetLength records how many bytes count. ByteString owns its storage. A ByteStringWindow
// splits that storage into prefix, window, gap and tail, with the tail pushed to the end so that
// the window can grow in place; until Close joins the parts again, the ByteString's own length is
// out of date. EncodedView applies the protocol to the units of an XString and hands them back
// decoded when it is destroyed.
bool XBytes::Assign(const XBytes& other) {
    if (&other == this) return true;
    uint16_t length = other.Length();
    uint8_t* data = Reserve(length);
    // Null is a refusal only when bytes were wanted: an empty buffer without storage gives null
    // for a length of 0.
    if (!data && length) return false;
    if (length) std::memmove(data, other.Data(), length);
    SetLength(length);
    return true;
}

bool XBytes::AssignBytes(const void* data, uint16_t count) {
    if (!data) count = 0;
    uint8_t* target = Reserve(count);
    if (!target && count) return false;
    if (count) std::memmove(target, data, count);
    SetLength(count);
    return true;
}

// --- ByteString ---------------------------------------------------------------------------------

ByteString::~ByteString() {
    delete[] data_;
}

// Growth leaves spare room and shrinking rounds up: n = 10 gives 20 from capacity 0, but 12 from
// capacity 20. When allocation fails, the old storage and length stay.
bool ByteString::Resize(uint32_t n) {
    if (n > kMaxBytes) return false;
    // 32-bit arithmetic, capped: in 16 bits the growth would wrap for large buffers.
    uint32_t fresh = n > capacity_ ? std::min<uint32_t>((n + n / 4 + 11) & ~3u, kMaxBytes) : (n + 3) & ~3u;
    if (fresh == capacity_) return true;
    if (fresh == 0) {
        delete[] data_;
        data_ = nullptr;
        capacity_ = 0;
        length_ = 0;
        return true;
    }
    auto* data = new (std::nothrow) uint8_t[fresh];
    if (!data) return false;
    // Copies the old capacity rather than length_ bytes, because an open window keeps its tail at
    // the very end of the storage and looks for it there after growth.
    if (data_) std::memcpy(data, data_, std::min<uint32_t>(capacity_, fresh));
    delete[] data_;
    data_ = data;
    capacity_ = static_cast<uint16_t>(fresh);
    length_ = std::min(length_, capacity_);
    return true;
}

ByteString& ByteString::Truncate(uint16_t length) {
    if (length < length_) length_ = length;
    return *this;
}

ByteString& ByteString::Compact() {
    // With 3 or fewer spare bytes, rounding up to 4 would give the same capacity: length 9 stays
    // at 12, length 8 shrinks to 8.
    if (length_ + 3u < capacity_) Resize(length_);
    return *this;
}

uint8_t* ByteString::Reserve(uint32_t bytes) {
    if (capacity_ >= bytes) return data_;
    return Resize(bytes) ? data_ : nullptr;
}

uint16_t ByteString::SetLength(uint16_t length) {
    length_ = std::min(length, capacity_);
    return length_;
}

// --- ByteStringWindow ---------------------------------------------------------------------------

ByteStringWindow::ByteStringWindow(ByteString& buffer, uint16_t start, uint16_t count) : buffer_(buffer) {
    uint16_t length = buffer.length_;
    start = std::min(start, length);
    count = std::min<uint16_t>(count, length - start);
    prefix_ = start;
    length_ = count;
    tail_ = length - start - count;
    Open();
}

ByteStringWindow::~ByteStringWindow() {
    Close();
}

void ByteStringWindow::Open() {
    window_ = buffer_.data_ ? buffer_.data_ + prefix_ : nullptr;
    if (!buffer_.data_) {
        free_ = 0;
        return;
    }
    // With 8 bytes in a capacity of 12, start 2 and count 3, the last 3 bytes move from offset 5
    // to 9, and free_ becomes 12 - 2 - 3 = 7, the window's own bytes included.
    std::memmove(End() - tail_, buffer_.data_ + prefix_ + length_, tail_);
    free_ = buffer_.capacity_ - prefix_ - tail_;
}

void ByteStringWindow::Close() {
    if (!buffer_.data_) {
        buffer_.length_ = 0;
        return;
    }
    std::memmove(buffer_.data_ + prefix_ + length_, End() - tail_, tail_);
    buffer_.length_ = prefix_ + length_ + tail_;
}

ByteStringWindow& ByteStringWindow::Truncate(uint16_t length) {
    length_ = std::min(length, length_);
    return *this;
}

ByteStringWindow& ByteStringWindow::Compact() {
    if (!buffer_.data_ || length_ + 3u >= free_) return *this;
    // The parts must be joined first: a shrinking Resize keeps the front of the storage and would
    // cut off a tail parked at the end.
    Close();
    buffer_.Compact();
    Open();
    return *this;
}

uint8_t* ByteStringWindow::Reserve(uint32_t bytes) {
    if (free_ >= bytes) return window_;
    uint32_t total = bytes + prefix_ + tail_;
    uint16_t oldCapacity = buffer_.capacity_;
    if (total > ByteString::kMaxBytes || !buffer_.Reserve(total)) return nullptr;
    // The tail was copied at its old offset, so it moves on to the new end before the gap is
    // measured. Data pointers taken earlier are stale after this growth.
    if (oldCapacity && tail_) std::memmove(End() - tail_, buffer_.data_ + oldCapacity - tail_, tail_);
    window_ = buffer_.data_ + prefix_;
    free_ = buffer_.capacity_ - prefix_ - tail_;
    return window_;
}

uint16_t ByteStringWindow::SetLength(uint16_t length) {
    length_ = std::min(length, free_);
    return length_;
}

uint16_t ByteStringWindow::Advance(uint16_t skip, uint16_t extend) {
    if (!window_) return length_;
    // A skip beyond the window draws the missing bytes from the tail first. With 3 bytes in the
    // window and 3 in the tail, skip 4 takes 1, then moves all 4 into the prefix and leaves an
    // empty window.
    uint16_t needed = skip > length_ ? skip - length_ : 0;
    uint16_t take = std::min(std::max(extend, needed), tail_);
    if (take) {
        std::memmove(window_ + length_, End() - tail_, take);
        tail_ -= take;
        length_ += take;
    }
    skip = std::min(skip, length_);
    prefix_ += skip;
    window_ += skip;
    length_ -= skip;
    free_ = buffer_.capacity_ - prefix_ - tail_;
    return length_;
}

uint16_t ByteStringWindow::Retreat(uint16_t back, uint16_t give) {
    if (!window_) return length_;
    back = std::min(back, prefix_);
    prefix_ -= back;
    window_ -= back;
    length_ += back;
    // Limited after the prefix bytes have joined, so the window may give away bytes it has just
    // taken back.
    give = std::min(give, length_);
    if (give) {
        std::memmove(End() - tail_ - give, window_ + length_ - give, give);
        tail_ += give;
        length_ -= give;
    }
    free_ = buffer_.capacity_ - prefix_ - tail_;
    return length_;
}

uint16_t ByteStringWindow::SetWindowLength(uint16_t length) {
    // Moves the border between window and tail, so growth brings in real tail bytes and stops when
    // the tail is empty. SetLength instead grows into the gap and leaves the tail alone.
    return length > length_ ? Advance(0, length - length_) : Retreat(0, length_ - length);
}

// --- EncodedView --------------------------------------------------------------------------------

EncodedView::EncodedView(XString& string, const XSFormat* type) : string_(string) {
    string.SetType(type);
    // Read after SetType, which may grow the string and so move its units.
    data_ = reinterpret_cast<uint8_t*>(string.Data());
    capacity_ = string.Capacity();
    length_ = string.Length();
}

EncodedView::~EncodedView() {
    // Must come before the switch back: the length is counted in encoded bytes, and decoding
    // relies on it.
    string_.Resync();
    string_.SetType(nullptr);
}

EncodedView& EncodedView::Truncate(uint16_t length) {
    if (length < length_) {
        length_ = length;
        if (capacity_) data_[length] = 0;
    }
    return *this;
}

uint8_t* EncodedView::Reserve(uint32_t bytes) {
    if (capacity_ >= bytes) return data_;
    if (!string_.Reserve(bytes)) return nullptr;
    data_ = reinterpret_cast<uint8_t*>(string_.Data());
    capacity_ = string_.Capacity();
    return data_;
}

uint16_t EncodedView::SetLength(uint16_t length) {
    length_ = static_cast<uint16_t>(std::min<uint32_t>(length, capacity_));
    if (length_ < capacity_) data_[length_] = 0; // Resync reads the terminator
    return length_;
}
