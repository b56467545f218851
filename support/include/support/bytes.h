// Bounds-checked byte reader and writer: every file format and record of outside bytes is read
// and written field by field through these, little- or big-endian as the format says.
//
// The reader's error is sticky: the first failure (a field past the end, a count larger than the
// bytes left, a reason the caller gives through Fail) is kept with its reason, every later read
// returns zero and reads nothing, so a decoder can read a whole record and check ok() once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace support {

enum class Endian { Little, Big };

class ByteReader {
  public:
    ByteReader() = default;
    ByteReader(const void* data, size_t size, Endian endian = Endian::Little)
        : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0), endian_(endian) {}
    ByteReader(const std::vector<uint8_t>& bytes, Endian endian = Endian::Little)
        : ByteReader(bytes.data(), bytes.size(), endian) {}

    bool ok() const { return error_ == nullptr; }
    // The reason of the first failure, or nullptr while none happened.
    const char* error() const { return error_; }
    // Where the first failure happened (the offset of the field that did not fit).
    size_t errorOffset() const { return errorOffset_; }

    size_t size() const { return size_; }
    size_t offset() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ == size_; }
    const uint8_t* data() const { return data_; }
    Endian endian() const { return endian_; }
    void setEndian(Endian endian) { endian_ = endian; }

    // Records a failure found by the caller (a value out of range); the first one is kept.
    // Always returns false so a decoder can write `return r.Fail("...")`.
    bool Fail(const char* reason) {
        if (!error_) {
            error_ = reason;
            errorOffset_ = pos_;
        }
        return false;
    }

    uint8_t U8() { return static_cast<uint8_t>(Field(1, "field past the end")); }
    uint16_t U16() { return static_cast<uint16_t>(Field(2, "field past the end")); }
    uint32_t U32() { return static_cast<uint32_t>(Field(4, "field past the end")); }
    uint64_t U64() { return Field(8, "field past the end"); }
    int8_t I8() { return static_cast<int8_t>(U8()); }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    int64_t I64() { return static_cast<int64_t>(U64()); }
    // A 24-bit field (some formats keep sizes in three bytes).
    uint32_t U24() { return static_cast<uint32_t>(Field(3, "field past the end")); }

    // Whether n more bytes are there; a failure if not.
    bool Need(size_t n, const char* reason = "data past the end") {
        if (!ok()) return false;
        if (n > remaining()) return Fail(reason);
        return true;
    }

    // A pointer to the next n bytes, which the reader steps over; nullptr (and a failure) if
    // they are not all there.
    const uint8_t* Take(size_t n, const char* reason = "data past the end") {
        if (!Need(n, reason)) return nullptr;
        const uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }

    bool Bytes(void* out, size_t n) {
        const uint8_t* p = Take(n);
        if (!p) {
            if (n) std::memset(out, 0, n);
            return false;
        }
        if (n) std::memcpy(out, p, n);
        return true;
    }

    // n bytes as a string (may hold NULs).
    std::string Text(size_t n) {
        const uint8_t* p = Take(n);
        return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
    }

    // A NUL-terminated string of at most maxLen characters before the NUL; the NUL is consumed.
    std::string CString(size_t maxLen) {
        if (!ok()) return {};
        size_t limit = remaining() < maxLen + 1 ? remaining() : maxLen + 1;
        const void* nul = std::memchr(data_ + pos_, 0, limit);
        if (!nul) {
            Fail(limit == remaining() ? "string without its terminator" : "string too long");
            return {};
        }
        size_t n = static_cast<const uint8_t*>(nul) - (data_ + pos_);
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n + 1;
        return s;
    }

    bool Skip(size_t n) { return Take(n) != nullptr || n == 0; }

    // Moves to an absolute offset (at most the size).
    bool Seek(size_t pos) {
        if (!ok()) return false;
        if (pos > size_) return Fail("offset past the end");
        pos_ = pos;
        return true;
    }

    // A count of records of at least minRecordBytes each must fit in what is left: refuses
    // oversize counts before anything is allocated for them.
    bool CountFits(uint64_t count, size_t minRecordBytes, const char* reason = "count exceeds the data") {
        if (!ok()) return false;
        if (minRecordBytes == 0) return true;
        if (count > remaining() / minRecordBytes) return Fail(reason);
        return true;
    }

    // A reader over the next n bytes (a chunk or a record), stepped over in this reader. A
    // failure here gives an empty, failed reader.
    ByteReader Sub(size_t n, const char* reason = "record past the end") {
        const uint8_t* p = Take(n, reason);
        ByteReader sub(p, p ? n : 0, endian_);
        if (!p) sub.Fail(reason);
        return sub;
    }

    // A reader over [offset, offset + n) of the whole data, without moving this reader.
    ByteReader At(size_t offset, size_t n, const char* reason = "offset past the end") {
        if (!ok() || offset > size_ || n > size_ - offset) {
            Fail(reason);
            ByteReader bad;
            bad.Fail(reason);
            return bad;
        }
        return ByteReader(data_ + offset, n, endian_);
    }

  private:
    uint64_t Field(size_t n, const char* reason) {
        const uint8_t* p = Take(n, reason);
        if (!p) return 0;
        uint64_t v = 0;
        if (endian_ == Endian::Little) {
            for (size_t i = n; i-- > 0;)
                v = (v << 8) | p[i];
        } else {
            for (size_t i = 0; i < n; ++i)
                v = (v << 8) | p[i];
        }
        return v;
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    Endian endian_ = Endian::Little;
    const char* error_ = nullptr;
    size_t errorOffset_ = 0;
};

// Appends fields to a byte vector. With a limit, a write that would pass it writes nothing and
// fails (sticky, like the reader), so a fixed-size record or buffer is never overrun.
// The vector is kept as long as the room made so far, and fields are stored into it in place:
// a field costs one check, not a growth step a byte.
class ByteWriter {
  public:
    explicit ByteWriter(Endian endian = Endian::Little, size_t limit = SIZE_MAX)
        : endian_(endian), limit_(limit) {}

    bool ok() const { return error_ == nullptr; }
    const char* error() const { return error_; }
    size_t size() const { return size_; }
    // The bytes written; writing on after this is fine (the room is made again).
    const std::vector<uint8_t>& bytes() const {
        out_.resize(size_);
        Reroom();
        return out_;
    }
    // The bytes written (size() of them), in place: valid until the next write.
    const uint8_t* data() const { return out_.data(); }
    std::vector<uint8_t> Take() {
        out_.resize(size_);
        size_ = 0;
        std::vector<uint8_t> taken = std::move(out_);
        out_.clear();
        Reroom();
        return taken;
    }
    Endian endian() const { return endian_; }
    // Starts again, empty and without a failure, keeping the room of what was written.
    void Clear() {
        size_ = 0;
        error_ = nullptr;
        Reroom();
    }
    // Writes on into `storage`'s room (its bytes are dropped), so that records made one after
    // another in the same vector allocate nothing once it has grown.
    void Adopt(std::vector<uint8_t> storage) {
        out_ = std::move(storage);
        size_ = 0;
        Reroom();
    }

    bool Fail(const char* reason) {
        if (!error_) error_ = reason;
        room_ = 0;
        return false;
    }

    bool U8(uint32_t v) { return Field<1>(v); }
    bool U16(uint32_t v) { return Field<2>(v); }
    bool U24(uint32_t v) { return Field<3>(v); }
    bool U32(uint32_t v) { return Field<4>(v); }
    bool U64(uint64_t v) { return Field<8>(v); }
    bool I16(int32_t v) { return Field<2>(static_cast<uint16_t>(v)); }
    bool I32(int32_t v) { return Field<4>(static_cast<uint32_t>(v)); }

    bool Bytes(const void* p, size_t n) {
        if (!Room(n)) return false;
        Grow(n);
        if (n) std::memcpy(out_.data() + size_, p, n);
        size_ += n;
        return true;
    }
    bool Text(const std::string& s) { return Bytes(s.data(), s.size()); }
    // The string and its NUL.
    bool CString(const std::string& s) { return Text(s) && U8(0); }
    bool Fill(uint8_t byte, size_t n) {
        if (!Room(n)) return false;
        Grow(n);
        if (n) std::memset(out_.data() + size_, byte, n);
        size_ += n;
        return true;
    }
    // Pads with zeros to a multiple of `align` bytes.
    bool Align(size_t align) { return align == 0 || Fill(0, (align - size_ % align) % align); }

    // Overwrites a field written earlier (a size known only once its record is written).
    bool PatchU16(size_t at, uint32_t v) { return Patch(at, v, 2); }
    bool PatchU32(size_t at, uint32_t v) { return Patch(at, v, 4); }

  private:
    // Room for the first fields of a record at once, rather than a few bytes at a time.
    static constexpr size_t kFirstRoom = 64;

    bool Room(size_t n) {
        if (!ok()) return false;
        if (n > limit_ - size_) return Fail("record larger than its room");
        return true;
    }
    // Room for n more bytes after the size_ written.
    void Grow(size_t n) {
        if (out_.size() - size_ >= n) return;
        out_.resize(std::max({size_ + n, 2 * out_.size(), out_.capacity(), kFirstRoom}));
        Reroom();
    }
    // What a field may fill without a check: the room made, up to the limit; none after a
    // failure, so that every field of a failed writer takes the checked way.
    void Reroom() const { room_ = ok() ? std::min(out_.size(), limit_) : 0; }
    // The byte order is chosen once, so that a field of known size is stored whole.
    void Encode(uint8_t* p, uint64_t v, size_t n) const {
        if (endian_ == Endian::Little) {
            for (size_t i = 0; i < n; ++i)
                p[i] = static_cast<uint8_t>(v >> (8 * i));
        } else {
            for (size_t i = 0; i < n; ++i)
                p[n - 1 - i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    template <size_t N> [[gnu::always_inline]] bool Field(uint64_t v) {
        if (size_ + N <= room_) [[likely]] {
            Encode(out_.data() + size_, v, N);
            size_ += N;
            return true;
        }
        return CheckedField<N>(v);
    }
    // Kept out of line, so that the field above costs its callers a few instructions.
    template <size_t N> [[gnu::noinline]] bool CheckedField(uint64_t v) {
        if (!Room(N)) return false;
        Grow(N);
        Encode(out_.data() + size_, v, N);
        size_ += N;
        return true;
    }
    bool Patch(size_t at, uint64_t v, size_t n) {
        if (!ok()) return false;
        if (at > size_ || n > size_ - at) return Fail("patch past the end");
        Encode(out_.data() + at, v, n);
        return true;
    }

    mutable std::vector<uint8_t> out_; // as long as the room made; bytes() trims it to size_
    size_t size_ = 0;
    Endian endian_;
    size_t limit_;
    const char* error_ = nullptr;
    mutable size_t room_ = 0;
};

} // namespace support
