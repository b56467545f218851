// XString: storage and its one growth rule, type switching, assignment, token tests,
// comparisons and rewriting. Windows (append, remove) are in xwindow.cpp, number and date
// setters in xformat.cpp, string-table loading in xresource.cpp.
#include "text/xstring.h"
#include "syntax.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <typeinfo>

namespace {

// Empty strings without storage point here; never written.
const uint16_t kSharedZero = 0;
uint16_t* SharedZero() {
    return const_cast<uint16_t*>(&kSharedZero);
}

// Buffers come from the thread's pool as pooled objects do (larger ones from the heap): a large
// model's many names and titles of 15 characters or more then neither search the heap when made
// nor leave it fragments to merge when the model goes.
uint16_t* NewUnits(uint32_t units) {
    return static_cast<uint16_t*>(PooledObject::operator new(units * 2, std::nothrow));
}

// `units`: the count the buffer was made with, which picks its pool block or the heap.
void DeleteUnits(uint16_t* buffer, uint32_t units) {
    PooledObject::operator delete(buffer, units * 2);
}

// Length of terminated 16-bit text; kMaxUnits + 1 when it is longer than a string may be.
uint32_t UnitLength(const uint16_t* text) {
    if (!text) return 0;
    uint32_t n = 0;
    while (n <= XString::kMaxUnits && text[n])
        ++n;
    return n;
}

} // namespace

// --- XText helpers ----------------------------------------------------------------------------

bool XText::Assign(const XText& other) {
    if (&other == this) return true;
    uint32_t bytes = other.ByteSize();
    uint16_t length = other.Length();
    uint16_t* data = Reserve(bytes);
    if (!data) return false;
    std::memmove(data, other.Data(), bytes);
    SetLength(length);
    return true;
}

bool XText::AssignText(const XSFormat* type, const void* text) {
    Clear();
    SetType(type);
    uint32_t length, bytes;
    if (type) {
        length = text ? type->length(type, text) : 0;
        bytes = type->byteSize(type, text, static_cast<uint16_t>(length));
    } else {
        length = UnitLength(static_cast<const uint16_t*>(text));
        bytes = length * 2 + 2;
    }
    uint16_t* data = length <= XString::kMaxUnits ? Reserve(bytes) : nullptr;
    if (!data) {
        SetType(nullptr);
        Clear();
        return false;
    }
    if (length) std::memcpy(data, text, bytes);
    SetLength(static_cast<uint16_t>(length));
    SetType(nullptr);
    return true;
}

bool XText::AssignCounted(const XSFormat* type, const void* text, uint16_t count) {
    Clear();
    SetType(type);
    if (!text) count = 0;
    // Only the run itself is read: the terminator, if any, is written here.
    uint32_t runBytes, terminator;
    if (type) {
        terminator = type->byteSize(type, text, 0);
        runBytes = type->byteSize(type, text, count) - terminator;
    } else {
        terminator = 2;
        runBytes = uint32_t(count) * 2;
    }
    auto* data = reinterpret_cast<unsigned char*>(Reserve(runBytes + terminator));
    if (!data) {
        SetType(nullptr);
        Clear();
        return false;
    }
    if (runBytes) std::memcpy(data, text, runBytes);
    std::memset(data + runBytes, 0, terminator);
    SetLength(count);
    SetType(nullptr);
    return true;
}

// --- XString storage ----------------------------------------------------------------------------

bool XString::AssignUnits(const uint16_t* units, uint16_t count) {
    if (typeid(*this) != typeid(XString)) return AssignCounted(nullptr, units, count);
    if (!units) count = 0;
    XString::Clear();
    if (!Grow(uint32_t(count) + 1)) {
        XString::Clear();
        return false;
    }
    if (count) std::memcpy(units_, units, uint32_t(count) * 2);
    units_[count] = 0;
    length_ = count;
    return true;
}

XString::XString() : units_(SharedZero()) {}

XString::XString(const XString& other) : XText(), units_(SharedZero()) {
    Assign(other);
}

XString::XString(const XText& other) : units_(SharedZero()) {
    Assign(other);
}

XString::XString(const XSFormat* type, const void* text) : units_(SharedZero()) {
    AssignText(type, text);
}

XString::XString(const XSFormat* type, const void* text, uint16_t count) : units_(SharedZero()) {
    AssignCounted(type, text, count);
}

XString::XString(const XSFormat* type, unsigned int resourceId) : units_(SharedZero()) {
    LoadResource(type, resourceId);
}

XString::~XString() {
    FreeBuffer();
}

XString& XString::operator=(const XString& other) {
    Assign(other);
    return *this;
}

void XString::FreeBuffer() {
    if (capacity_ && !Inline()) DeleteUnits(units_, capacity_);
    units_ = SharedZero();
    capacity_ = 0;
}

bool XString::Resize(uint32_t n) {
    if (n > kMaxUnits) return false;
    if (n == capacity_) return true;
    if (n == 0) {
        FreeBuffer();
        length_ = 0;
        return true;
    }
    // Computed in 32 bits and capped: 16-bit arithmetic would wrap for large texts.
    uint32_t fresh = n > capacity_ ? std::min<uint32_t>(n + n / 4 + 8, kMaxUnits) : n;
    if (fresh <= kInlineUnits && Inline()) { // the units stay where they are
        capacity_ = static_cast<uint16_t>(fresh);
        return true;
    }
    auto* units = fresh <= kInlineUnits ? inline_ : NewUnits(fresh);
    if (!units) return false;
    if (capacity_)
        std::memcpy(units, units_, std::min<uint32_t>(capacity_, fresh) * 2);
    else
        units[0] = 0;
    FreeBuffer();
    units_ = units;
    capacity_ = static_cast<uint16_t>(fresh);
    return true;
}

uint16_t* XString::Reserve(uint32_t bytes) {
    if (uint32_t(capacity_) * 2 >= bytes) return units_;
    return Resize((bytes + 1) / 2) ? units_ : nullptr;
}

XString& XString::Clear() {
    if (length_) {
        units_[0] = 0;
        length_ = 0;
    }
    type_ = nullptr;
    return *this;
}

XString& XString::Truncate(uint16_t n) {
    if (n >= length_) return *this;
    length_ = n;
    if (type_)
        reinterpret_cast<unsigned char*>(units_)[n] = 0; // encoded: characters are bytes
    else
        units_[n] = 0;
    return *this;
}

XString& XString::Compact() {
    if (type_)
        Resize((ByteSize() + 1) / 2);
    else
        Resize(length_ ? length_ + 1 : 0);
    return *this;
}

uint32_t XString::ByteSize() const {
    if (type_) return type_->byteSize(type_, units_, length_);
    return uint32_t(length_) * 2 + 2;
}

XString& XString::SetType(const XSFormat* type) {
    if (type == type_) return *this;
    // A refused growth leaves the buffer as it is; the conversion then truncates to fit.
    if (type_) {
        uint32_t bytes = 0;
        type_->measureDecode(type_, &bytes, units_, length_);
        Grow((bytes + 1) / 2);
        length_ = type_->decode(type_, units_, length_, Capacity());
        type_ = nullptr;
    }
    if (type) {
        uint32_t bytes = 0;
        type->measureEncode(type, &bytes, units_, length_);
        Grow((bytes + 1) / 2);
        type_ = type;
        length_ = type->encode(type, units_, length_, Capacity());
    }
    return *this;
}

uint16_t XString::Resync() {
    if (capacity_ == 0) {
        length_ = 0;
        return 0;
    }
    if (type_) {
        reinterpret_cast<unsigned char*>(units_)[Capacity() - 1] = 0;
        length_ = type_->length(type_, units_);
        return length_;
    }
    units_[capacity_ - 1] = 0;
    uint16_t n = 0;
    while (units_[n])
        ++n;
    length_ = n;
    units_[n] = 0;
    return n;
}

uint16_t XString::SetLength(uint16_t n) {
    if (capacity_ == 0) {
        length_ = 0;
        return 0;
    }
    if (type_) {
        // Encoded characters are bytes for every type we hold; keep the terminator inside.
        n = static_cast<uint16_t>(std::min<uint32_t>(n, Capacity() - 1));
        reinterpret_cast<unsigned char*>(units_)[n] = 0;
    } else {
        n = std::min<uint16_t>(n, capacity_ - 1);
        units_[n] = 0;
    }
    length_ = n;
    return n;
}

// --- tests, comparisons, rewriting --------------------------------------------------------------

bool XString::Is(const XSType* type) const {
    if (!type || length_ == 0) return false;
    uint16_t n = type->match(type, units_, length_);
    return n == length_ && n >= type->minimum;
}

bool XString::IsAll(const XSType* type) const {
    if (!type) return false;
    if (length_ == 0) return type->minimum == 0;
    for (uint16_t pos = 0; pos < length_;) {
        uint16_t n = type->match(type, units_ + pos, length_ - pos);
        if (n == 0 || n < type->minimum || n > length_ - pos) return false;
        pos += n;
    }
    return true;
}

uint16_t XString::PrefixLength(const XSType* type) const {
    if (!type) return 0;
    return std::min(type->match(type, units_, length_), length_);
}

uint16_t XString::SpanLength(const XSType* type) const {
    if (!type) return 0;
    uint16_t pos = 0;
    while (pos < length_) {
        uint16_t n = type->match(type, units_ + pos, length_ - pos);
        if (n == 0 || n > length_ - pos) break;
        pos += n;
    }
    return pos;
}

uint16_t XString::FindType(const XSType* type, const XSMetric* metric) const {
    if (!type) return 0;
    uint16_t pos = 0;
    while (pos < length_) {
        uint16_t rest = length_ - pos;
        uint16_t n = type->match(type, units_ + pos, rest);
        if (n && n >= type->minimum) return pos;
        uint16_t step = metric ? metric->measure(metric, units_ + pos, rest) : 0;
        if (step == 0 || step >= rest) break;
        pos += step;
    }
    return length_;
}

int16_t XString::Compare(const XSCmp* comparer, const XText& other) const {
    if (!comparer) return 0;
    return comparer->compare(comparer, units_, other.Data(), length_, other.Length());
}

uint16_t XString::Seek(const XSSeeker* seeker, uint16_t position) const {
    return seeker ? seeker->seek(seeker, units_, length_, position) : 0;
}

bool XString::Substitute(const XSMut* rewrite) {
    if (!rewrite) return false;
    uint32_t bytes = 0;
    rewrite->measure(rewrite, units_, length_, &bytes);
    if (!Reserve(bytes) || capacity_ == 0) return false;
    SetLength(rewrite->rewrite(rewrite, units_, length_, Capacity()));
    return true;
}

void XString::TrimLeading(const XSType* type) {
    Remove(0, PrefixLength(type));
}

// --- AppString ----------------------------------------------------------------------------------

AppString::AppString(const char* text) {
    if (const XSFormat* type = TextServices::ProgramTextType()) {
        AssignText(type, text);
        return;
    }
    // No text services yet: bytes stand for themselves.
    size_t n = text ? std::strlen(text) : 0;
    if (n >= kMaxUnits || !Reserve(uint32_t(n) * 2 + 2)) return;
    for (size_t i = 0; i < n; ++i)
        Data()[i] = static_cast<unsigned char>(text[i]);
    SetLength(static_cast<uint16_t>(n));
}

AppString::AppString(unsigned int resourceId) {
    LoadResource(TextServices::ResourceTextType(), resourceId);
}
