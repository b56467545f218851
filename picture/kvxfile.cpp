/*
 * Writes and reads pictures kept as a RIFF-style form of nested chunks, in little-endian (RIFF) or
 * big-endian (RIFX) order. On output a chunk is opened with an empty size, filled, and closed by
 * Ascend, which measures it by the position it finds; chunks therefore close in reverse order, and
 * a patch must put the position back. Small writes can be gathered in memory between Hold and
 * Release or Lend. On input the whole form is loaded first, then a reader walks it with a stack of
 * entered chunks, the innermost bounding each read. The header functions at the end use both
 * streams and must agree on one field layout.
 */
#include "kvxfile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Five characters give each id a terminator, so the table's strings can be returned as they are.
struct FourccEntry {
    int number;
    char fourcc[5];
};

// Lookups in both directions stop at the first match, so the order matters where an id appears
// twice: "KVX1" stands for 10 and 11, and looking it up by id gives 10.
constexpr FourccEntry kFourccs[] = {
    {10, "KVX1"},  {11, "KVX1"},  {50, "cont"},  {75, "INFO"},  {76, "IKEY"},  {77, "ICMT"},  {101, "imag"},
    {102, "info"}, {103, "data"}, {104, "mask"}, {110, "ccmm"}, {200, "proc"}, {211, "pcnt"}, {212, "pvtr"},
    {213, "plns"}, {300, "page"}, {600, "ref "}, {605, "rbmp"}, {606, "rarw"}, {607, "rfnt"}, {608, "rdsk"},
    {614, "rlst"}, {615, "rotl"}, {616, "rott"}, {617, "rota"}, {618, "rscr"}, {619, "rpen"}, {620, "rdot"},
    {621, "rclr"}, {700, "indx"}, {701, "ixmr"}, {702, "ixpg"}, {703, "ixpl"}, {704, "ixpc"}, {705, "ixbm"},
    {706, "ixaw"}, {707, "ixft"}, {708, "ixef"}, {709, "ixlr"}, {800, "ixtl"}, {900, "DISP"}, {901, "xtnt"},
};

struct TechEntry {
    const char* name;
    int code;
};

// The native name stands here twice, with codes 0 and 2. The first entry also serves as the native
// name in KvxTechCodeByName, so it has to stay first.
constexpr TechEntry kTechs[] = {{"Windows 3.1", 0}, {"Unknown", 1}, {"Windows 3.1", 2}, {"Macintosh", 4}};

constexpr char kIdentification[] = "Zelta Binary Meta File";
constexpr char kFormType[] = "KVX1";

// A zero-terminated decimal number filling part of its field; false for anything else.
bool DecimalField(const uint8_t* field, size_t width, int* value) {
    // The widths in use are 4 at most, so at most three digits pass and the value cannot overflow.
    size_t n = 0;
    long v = 0;
    while (n < width && field[n] >= '0' && field[n] <= '9') {
        v = v * 10 + (field[n] - '0');
        ++n;
    }
    // At least one digit is needed and a zero must follow inside the field. In a field of width 4,
    // "12" with a zero gives 12, while "1234" fills the field and is refused.
    if (n == 0 || n == width || field[n] != 0) return false;
    *value = static_cast<int>(v);
    return true;
}

// Copies a text into a zero-padded field, keeping the terminator inside it.
void TextField(uint8_t* field, size_t width, const std::string& text) {
    // Clearing the whole field first supplies both the padding and the terminator. Text longer
    // than width - 1 is cut short without an error.
    std::memset(field, 0, width);
    // Byte by byte: g++ -O2 misjudges the bounds of a memcpy from a short string inlined here.
    const size_t n = std::min(text.size(), width - 1);
    for (size_t i = 0; i < n; ++i)
        field[i] = static_cast<uint8_t>(text[i]);
}

support::Endian EndianOfCode(int techCode) {
    // Anything that is not a native code counts as big-endian, unknown codes included.
    return KvxTechIsNative(techCode) ? support::Endian::Little : support::Endian::Big;
}

} // namespace

// A number outside the table gives "err " and not null, so callers can copy or compare four bytes
// without checking.
const char* KvxChunkFourcc(int number) {
    for (const FourccEntry& e : kFourccs)
        if (e.number == number) return e.fourcc;
    return "err ";
}

// Compares exactly four bytes, so the id may come straight from a chunk head without a terminator.
// An unknown id gives -1.
int KvxChunkNumber(const char fourcc[4]) {
    for (const FourccEntry& e : kFourccs)
        if (std::memcmp(e.fourcc, fourcc, 4) == 0) return e.number;
    return -1;
}

// The search runs on past a match, so the last entry of a name wins: "Windows 3.1" gives 2, not 0.
// A null name gives the unknown code and clears the native flag.
int KvxTechCodeByName(const char* name, bool* native) {
    int code = kKvxTechUnknown;
    for (const TechEntry& e : kTechs)
        if (name && std::strcmp(e.name, name) == 0) code = e.code;
    if (native) *native = name && std::strcmp(name, kTechs[0].name) == 0;
    return code;
}

// Null stands for the unknown code as well as for a code outside the table; KvxWriteHeader then
// leaves its system field empty.
const char* KvxTechNameByCode(int code) {
    if (code == kKvxTechUnknown) return nullptr;
    for (const TechEntry& e : kTechs)
        if (e.code == code) return e.name;
    return nullptr;
}

// Code 0 is a second spelling of native. It is replaced before it reaches a header, because
// KvxCheckHeader refuses a stored "0".
int KvxTechNormalizeCode(int code) {
    return code == 0 ? kKvxTechNative : code;
}

bool KvxTechIsNative(int code) {
    return code == 0 || code == kKvxTechNative;
}

int KvxByteOrderFlag(int code) {
    return KvxTechIsNative(code) ? 1 : 0;
}

// The result is in units of a ten-millionth of a metre. One inch at factor 1 gives 0.0254 *
// 10000000 = 254000, and the factor 0.001 of a 16-bit header gives 254.
double KvxUnitsToInternal(int unit, double factor) {
    return factor * (unit == kKvxUnitInches ? 0.0254 : 1.0) * 10000000.0;
}

int KvxCheckHeader(const uint8_t* first62, KvxHeaderTexts* out) {
    // The comparison starts at the second byte because the writer puts a brace in front of the
    // name. The constant's own terminator is left out, as a closing brace follows in the field.
    if (std::memcmp(first62 + 1, kIdentification, sizeof kIdentification - 1) != 0)
        return UdxRaise(kUdxReadError);
    // One byte more than the field, all zero, so that a name filling all 16 bytes still ends.
    char os[17] = {};
    std::memcpy(os, first62 + 32, 16);
    // Collected in a local, so the caller's record stays as it was unless every check passes.
    KvxHeaderTexts t{};
    t.osCode = KvxTechCodeByName(os, nullptr);
    if (t.osCode == kKvxTechUnknown) return UdxRaise(kUdxReadError);
    // The four number fields lie end to end: 4 bytes at 48, 2 at 52, 4 at 54 and 4 at 58, which
    // uses up the 62 bytes. The coordinate size therefore has room for one digit and its
    // terminator.
    if (!DecimalField(first62 + 48, 4, &t.techCode) || !DecimalField(first62 + 52, 2, &t.coordSize) ||
        !DecimalField(first62 + 54, 4, &t.major) || !DecimalField(first62 + 58, 4, &t.minor))
        return UdxRaise(kUdxReadError);
    // Writers store the native code as "2"; a "0" would be taken as big-endian by the byte
    // order rule and native by the name, so it is refused.
    if (t.techCode != kKvxTechNative && t.techCode != kKvxTechBigEndian) return UdxRaise(kUdxReadError);
    if (t.coordSize != 2 && t.coordSize != 4) return UdxRaise(kUdxReadError);
    if (out) *out = t;
    return kUdxOk;
}

// ---- scratch block

uint8_t* KvxScratch::Lock(int32_t size) {
    // Null means a negative size, no memory, or a failed lock. The pointer holds until Release,
    // and the block is kept for later calls.
    if (size < 0) return nullptr;
    // Nothing below the minimum is allocated, so a run of small requests does not resize the block
    // again and again.
    const int32_t want = std::max(size, kMinimum);
    if (!handle_) {
        handle_ = MemAlloc(1, 0, want);
        size_ = handle_ ? want : 0;
    } else if (size_ < want) {
        // When growing fails, the handle and the recorded size stay as they were, and a later
        // smaller request can still use the old block.
        if (!MemReAlloc(handle_, want, 0)) return nullptr;
        size_ = want;
    }
    return handle_ ? static_cast<uint8_t*>(MemLock(handle_, 0)) : nullptr;
}

// Only unlocks. The block and its size remain for the next Lock; Free gives the memory back.
void KvxScratch::Release() {
    if (handle_) MemUnlock(handle_);
}

void KvxScratch::Free() {
    if (handle_) MemFree(handle_);
    // With handle and size cleared, a second Free does nothing and the next Lock allocates afresh.
    handle_ = 0;
    size_ = 0;
}

// ---- byte order

namespace {

// The value's bytes read in the other byte order than the machine's.
template <typename T> T Reversed(T value) {
    // The reader is told the order the machine does not use, so the bytes come back reversed on
    // either kind of machine: 0x1234 becomes 0x3412.
    constexpr support::Endian other =
        std::endian::native == std::endian::little ? support::Endian::Big : support::Endian::Little;
    support::ByteReader r(&value, sizeof value, other);
    if constexpr (sizeof(T) == 2)
        return r.U16();
    else if constexpr (sizeof(T) == 4)
        return r.U32();
    else
        return r.U64();
}

} // namespace

void KvxSwap16(uint16_t* value) {
    *value = Reversed(*value);
}

void KvxSwap32(uint32_t* value) {
    *value = Reversed(*value);
}

void KvxSwap64(uint64_t* value) {
    *value = Reversed(*value);
}

// Switches a borrowed stream to big-endian for the life of this object. The stream must outlive
// it, since the destructor puts the former order back.
KvxByteSwapper::KvxByteSwapper(KvxInputStream* in) : in_(in), wasBig_(in->bigEndian()) {
    in_->SetByteOrder(kKvxTechBigEndian);
}

KvxByteSwapper::KvxByteSwapper(KvxOutputStream* out) : out_(out), wasBig_(out->bigEndian()) {
    out_->SetBigEndian(true);
}

KvxByteSwapper::~KvxByteSwapper() {
    // The input stream takes a technology code where the output stream takes a flag, hence the
    // translation of the remembered order.
    if (in_) in_->SetByteOrder(wasBig_ ? kKvxTechBigEndian : kKvxTechNative);
    if (out_) out_->SetBigEndian(wasBig_);
}

// A swapper built on an output stream has no input, so its reads fail, as writes do on one built
// on an input stream.
int KvxByteSwapper::ReadWords(uint16_t* values, size_t count) {
    return in_ ? in_->ReadWords(values, count) : UdxRaise(kUdxReadError);
}

int KvxByteSwapper::ReadLongs(uint32_t* values, size_t count) {
    return in_ ? in_->ReadLongs(values, count) : UdxRaise(kUdxReadError);
}

int KvxByteSwapper::ReadDoubles(double* values, size_t count) {
    return in_ ? in_->ReadDoubles(values, count) : UdxRaise(kUdxReadError);
}

namespace {

// Whether an array of `count` values of `width` bytes fits one write.
bool Writable(size_t count, size_t width) {
    // Dividing the limit avoids overflow in count * width. For doubles the largest count is
    // 2147483647 / 8 = 268435455.
    return count <= static_cast<size_t>(INT32_MAX) / width;
}

} // namespace

int KvxByteSwapper::WriteWords(const uint16_t* values, size_t count) {
    // The missing stream is reported as a write error before the size is looked at; an array too
    // large for one write is reported as lack of memory.
    if (!out_) return UdxRaise(kUdxWriteError);
    return Writable(count, 2) ? out_->WriteWords(values, count) : UdxRaise(kUdxNoMemory);
}

int KvxByteSwapper::WriteLongs(const uint32_t* values, size_t count) {
    if (!out_) return UdxRaise(kUdxWriteError);
    return Writable(count, 4) ? out_->WriteLongs(values, count) : UdxRaise(kUdxNoMemory);
}

int KvxByteSwapper::WriteDoubles(const double* values, size_t count) {
    if (!out_) return UdxRaise(kUdxWriteError);
    return Writable(count, 8) ? out_->WriteDoubles(values, count) : UdxRaise(kUdxNoMemory);
}

// ---- output stream

KvxOutputStream::KvxOutputStream(ByteStream* stream, int techCode)
    : stream_(stream), endian_(EndianOfCode(techCode)), base_(stream->seek(stream->handle, 1, 0)) {
    // The mmio chunk calls are used only for technology code 0 exactly. Code 2 is native as well,
    // but on the same stream it has its chunk heads written by Open itself.
    if (techCode == 0 && (stream->flags & kStreamKindMask) == kStreamMmio)
        mmio_ = static_cast<HMMIO>(stream->handle);
}

namespace {

// Gathered bytes go to the stream once they reach this much. The room for them is taken whole
// and left unfilled: a small picture touches only the pages its bytes reach, and no growth
// copies what was gathered.
constexpr size_t kHeldBytes = 1 << 16;

} // namespace

// Starts gathering writes in memory. A second call while held changes nothing.
void KvxOutputStream::Hold() {
    // The mmio chunk calls move the handle themselves and would not know of gathered bytes, so
    // such a stream is not held.
    if (held_ || broken_ || mmio_) return;
    // The stream's seek takes the origin before the offset: 1 with offset 0 asks for the current
    // position, while 0 places the stream from its start.
    const LONG at = stream_->seek(stream_->handle, 1, 0);
    if (at < 0) return;
    at_ = at;
    used_ = end_ = 0;
    // Bytes kept by Lend are taken back if the stream still stands right at their end, so a later
    // patch among them stays in memory. With 40 bytes lent from 100 and the stream at 140,
    // gathering resumes with at_ 100 and used_ 40.
    if (lent_ && at == static_cast<LONG>(static_cast<uint32_t>(lentAt_) + lent_)) {
        at_ = lentAt_;
        used_ = end_ = lent_;
        // The stream stands after these bytes, not before them as usual, so Drain has to seek back
        // to at_ first.
        behind_ = true;
    }
    lent_ = 0;
    held_ = true;
}

// The room is taken once and whole, so a request beyond it cannot be met by growing. False makes
// Write fall back to passing bytes straight on.
bool KvxOutputStream::Room(size_t bytes) {
    if (bytes <= room_) return true;
    if (bytes > kHeldBytes || gathered_) return false;
    gathered_.reset(new (std::nothrow) uint8_t[kHeldBytes]);
    if (!gathered_) return false;
    room_ = kHeldBytes;
    return true;
}

int KvxOutputStream::PassOn(const void* data, size_t count) {
    const LONG n = stream_->write(stream_->handle, data, static_cast<LONG>(count));
    if (n != static_cast<LONG>(count)) {
        // After a short write the stream's position is no longer known. The flag is not cleared
        // again here, so later writes, seeks and Tell fail.
        broken_ = true;
        held_ = false;
        return UdxRaise(kUdxWriteError);
    }
    // As the stream counts it: its position is a LONG.
    at_ = static_cast<LONG>(static_cast<uint32_t>(at_) + static_cast<uint32_t>(count));
    return kUdxOk;
}

int KvxOutputStream::Drain() {
    if (broken_) return UdxRaise(kUdxWriteError);
    // at_ is the stream position of the first gathered byte, used_ the place of the next write,
    // and end_ the end of what was gathered. With at_ 100, end_ 50 and used_ 20, all 50 bytes are
    // written, at_ becomes 150, and the stream then goes back 30 to 120.
    const size_t n = end_, back = end_ - used_;
    // Emptied before writing, so a failure does not leave the same bytes to be sent a second time.
    used_ = end_ = 0;
    if (behind_) {
        // Bytes taken back: written again from their start, with whatever was patched in them.
        behind_ = false;
        if (n && stream_->seek(stream_->handle, 0, at_) != at_) {
            broken_ = true;
            held_ = false;
            return UdxRaise(kUdxWriteError);
        }
    }
    if (n && PassOn(gathered_.get(), n)) return UdxRaise(kUdxWriteError);
    if (back) {
        // A patch among the gathered bytes left the position before their end: the stream goes
        // back there too.
        const LONG at = static_cast<LONG>(static_cast<uint32_t>(at_) - static_cast<uint32_t>(back));
        if (stream_->seek(stream_->handle, 0, at) != at) {
            broken_ = true;
            held_ = false;
            return UdxRaise(kUdxWriteError);
        }
        at_ = at;
    }
    return kUdxOk;
}

// Ends the gathering and frees the room. The result has to be checked, since a failed write of
// gathered bytes may show only here.
int KvxOutputStream::Release() {
    // Whatever was lent can no longer be taken back once the holder has finished.
    lent_ = 0;
    if (!held_) return broken_ ? UdxRaise(kUdxWriteError) : kUdxOk;
    const int rc = Drain();
    held_ = false;
    gathered_.reset();
    room_ = 0;
    return rc;
}

// Sends the gathered bytes on and stops holding, but keeps the room with its copy of them, so that
// the next Hold can resume where this one left off. A plain write or a seek in between gives up
// that claim.
int KvxOutputStream::Lend() {
    // Only bytes written whole from the start of the room, the stream left at their end.
    if (!held_ || behind_ || end_ != used_) return Release();
    // Drain moves at_ past the bytes, so their start is remembered first.
    const LONG at = at_;
    const size_t n = end_;
    const int rc = Drain();
    held_ = false;
    // Nothing is lent after a failure, as the copy may then differ from what the stream holds.
    if (rc == kUdxOk && n) lent_ = n, lentAt_ = at;
    return rc;
}

// Positions count from where the stream stood at construction, so a form may begin in the middle
// of a file. While held, the answer is worked out from the gathered bytes without asking the
// stream.
int32_t KvxOutputStream::Tell() const {
    if (broken_) return -1;
    if (held_) return static_cast<LONG>(static_cast<uint32_t>(at_) + static_cast<uint32_t>(used_)) - base_;
    return stream_->seek(stream_->handle, 1, 0) - base_;
}

int KvxOutputStream::Seek(int32_t position) {
    lent_ = 0;
    if (position < 0 || broken_) return UdxRaise(kUdxWriteError);
    if (held_) {
        // Among the gathered bytes (a chunk's size, a begin record patched): moved there alone.
        const int64_t offset = int64_t{base_} + position - at_;
        // The end itself is included, so returning there after a patch also stays in memory. With
        // base_ 0, at_ 1000 and end_ 200, position 1100 only sets used_ to 100.
        if (offset >= 0 && static_cast<uint64_t>(offset) <= end_) {
            used_ = static_cast<size_t>(offset);
            return kUdxOk;
        }
        // Makes Drain see no distance to go back, which spares a seek that would be overridden at
        // once.
        used_ = end_; // the seek below places the stream
        if (Drain()) return UdxRaise(kUdxWriteError);
    }
    LONG at = stream_->seek(stream_->handle, 0, base_ + position);
    if (held_) {
        // Gathering goes on from the new place. If the seek missed, the stream is asked where it
        // really stands, so that at_ stays true.
        at_ = at == base_ + position ? at : stream_->seek(stream_->handle, 1, 0);
        // A stream that cannot tell where it stands is not held any longer.
        if (at_ < 0) held_ = false;
    }
    return at == base_ + position ? kUdxOk : UdxRaise(kUdxWriteError);
}

int KvxOutputStream::Write(const void* data, size_t count) {
    if (count == 0) return kUdxOk;
    // The stream's write takes a LONG, so a larger count could not be passed or compared with its
    // result.
    if (count > INT32_MAX || broken_) return UdxRaise(kUdxWriteError);
    if (held_) {
        // used_ does not exceed kHeldBytes, so the subtraction cannot wrap. With 65000 bytes used,
        // 536 are left; 1000 more first drain the room and then start it anew.
        if (count <= kHeldBytes - used_) [[likely]] {
            if (used_ + count <= room_ || Room(used_ + count)) [[likely]] {
                std::memcpy(gathered_.get() + used_, data, count);
                used_ += count;
                // Writing over earlier bytes must not shorten what was gathered, so the end only
                // moves forward.
                end_ = std::max(end_, used_);
                return kUdxOk;
            }
            // No room to be had: what was gathered goes on, and these bytes straight after.
            if (Drain()) return UdxRaise(kUdxWriteError);
            return PassOn(data, count);
        }
        if (Drain()) return UdxRaise(kUdxWriteError);
        // What the room cannot take goes straight on.
        return count < kHeldBytes ? Write(data, count) : PassOn(data, count);
    }
    // An unheld write moves the stream away from the lent bytes or changes them, so they cannot be
    // taken back.
    lent_ = 0;
    LONG n = stream_->write(stream_->handle, data, static_cast<LONG>(count));
    return n == static_cast<LONG>(count) ? kUdxOk : UdxRaise(kUdxWriteError);
}

int KvxOutputStream::WriteZeros(size_t count) {
    // A count of zero is harmless here, because Write returns before it looks at the pointer.
    std::vector<uint8_t> zeros(count, 0);
    return Write(zeros.data(), count);
}

int KvxOutputStream::Put(const support::ByteWriter& fields) {
    // The fields were laid out in memory in the stream's byte order. If any of them failed there,
    // none of them is written.
    return fields.ok() ? Write(fields.bytes().data(), fields.size()) : UdxRaise(kUdxWriteError);
}

int KvxOutputStream::WriteI16(int32_t value) {
    support::ByteWriter w(endian_);
    w.I16(value);
    return Put(w);
}

int KvxOutputStream::WriteI32(int32_t value) {
    support::ByteWriter w(endian_);
    w.I32(value);
    return Put(w);
}

int KvxOutputStream::WriteDouble(double value) {
    return WriteDoubles(&value, 1);
}

int KvxOutputStream::WriteWords(const uint16_t* values, size_t count) {
    support::ByteWriter w(endian_);
    for (size_t i = 0; i < count; ++i)
        w.U16(values[i]);
    return Put(w);
}

int KvxOutputStream::WriteLongs(const uint32_t* values, size_t count) {
    support::ByteWriter w(endian_);
    for (size_t i = 0; i < count; ++i)
        w.U32(values[i]);
    return Put(w);
}

int KvxOutputStream::WriteDoubles(const double* values, size_t count) {
    support::ByteWriter w(endian_);
    for (size_t i = 0; i < count; ++i) {
        uint64_t bits;
        // The bits are carried over as a 64-bit integer, so the byte order applies to the double
        // as a whole.
        std::memcpy(&bits, &values[i], sizeof bits);
        w.U64(bits);
    }
    return Put(w);
}

// Copies n bytes from the source's current position to this stream, through the shared scratch
// block.
int KvxOutputStream::CopyFromMmio(HMMIO source, int32_t n) {
    if (!source || n < 0) return UdxRaise(kUdxWriteError);
    uint8_t* scratch = LockScratch(KvxScratch::kMinimum);
    if (!scratch) return UdxRaise(kUdxWriteError);
    int rc = kUdxOk;
    while (rc == kUdxOk && n > 0) {
        const LONG got =
            mmioRead(source, reinterpret_cast<HPSTR>(scratch), std::min(n, KvxScratch::kMinimum));
        // A short read is accepted and the loop asks for the rest, but the source ending before n
        // bytes is a failure.
        if (got <= 0 || Write(scratch, static_cast<size_t>(got))) rc = UdxRaise(kUdxWriteError);
        n -= got;
    }
    ReleaseScratch();
    return rc;
}

// Writes the head of a chunk and remembers it for Ascend. A type is given for forms and lists
// only.
int KvxOutputStream::Open(const char id[4], const char* type) {
    int32_t at = Tell();
    if (at < 0) return UdxRaise(kUdxWriteError);
    // The data begins after the id and the size, 8 bytes on. In a form or list the type is the
    // first part of the data, so the size later counts it too.
    OpenChunk chunk{at + 8, {}};
    if (mmio_) {
        bool form = std::memcmp(id, "RIFF", 4) == 0, list = std::memcmp(id, "LIST", 4) == 0;
        // mmio writes the head itself and needs this same record again in mmioAscend to fill in
        // the size, so it is kept on the stack of open chunks.
        chunk.info.ckid = mmioFOURCC(id[0], id[1], id[2], id[3]);
        if (type) chunk.info.fccType = mmioFOURCC(type[0], type[1], type[2], type[3]);
        UINT how = form ? MMIO_CREATERIFF : list ? MMIO_CREATELIST : 0;
        if (mmioCreateChunk(mmio_, &chunk.info, how) != MMSYSERR_NOERROR) return UdxRaise(kUdxWriteError);
        // mmio reports the offset from the start of its file, while positions here count from
        // base_.
        chunk.data = static_cast<int32_t>(chunk.info.dwDataOffset) - base_;
    } else {
        support::ByteWriter w(endian_);
        w.Bytes(id, 4);
        // Holds the place of the size, which is known only when Ascend runs.
        w.U32(0);
        if (type) w.Bytes(type, 4);
        if (int rc = Put(w)) return rc;
    }
    // Pushed only once the head has been written, so a failed Open leaves no chunk that would have
    // to be closed.
    open_.push_back(chunk);
    return kUdxOk;
}

int KvxOutputStream::CreateForm() {
    return Open(bigEndian() ? "RIFX" : "RIFF", kFormType);
}

int KvxOutputStream::CreateList(int number) {
    return Open("LIST", KvxChunkFourcc(number));
}

int KvxOutputStream::CreateChunk(int number) {
    return Open(KvxChunkFourcc(number), nullptr);
}

// Gives the data position of the innermost open chunk, or -1 when none is open.
int32_t KvxOutputStream::OpenChunkData() const {
    return open_.empty() ? -1 : open_.back().data;
}

// Closes the innermost chunk. Its size comes from the current position, so the caller must stand
// at the end of the data, not at some earlier field.
int KvxOutputStream::Ascend() {
    if (open_.empty()) return UdxRaise(kUdxWriteError);
    OpenChunk chunk = open_.back();
    // Removed before anything can fail, so the chunk counts as closed even when an error is
    // returned.
    open_.pop_back();
    if (mmio_)
        return mmioAscend(mmio_, &chunk.info, 0) == MMSYSERR_NOERROR ? kUdxOk : UdxRaise(kUdxWriteError);
    int32_t data = chunk.data;
    int32_t end = Tell();
    if (end < data) return UdxRaise(kUdxWriteError);
    int32_t size = end - data;
    // Chunks start at even distances, but the size leaves the pad out: 5 bytes of data are stored
    // as size 5 plus one zero, and the next chunk begins 6 bytes after the data.
    if (size % 2) {
        const uint8_t pad = 0;
        if (Write(&pad, 1)) return UdxRaise(kUdxWriteError);
        ++end;
    }
    // The size word is the four bytes before the data. The last seek returns to the end, where the
    // next chunk is to be written.
    if (Seek(data - 4) || WriteI32(size) || Seek(end)) return UdxRaise(kUdxWriteError);
    return kUdxOk;
}

// ---- input stream

KvxInputStream::KvxInputStream(std::vector<uint8_t> form)
    : bytes_(std::move(form)),
      endian_(bytes_.size() >= 4 && std::memcmp(bytes_.data(), "RIFX", 4) == 0 ? support::Endian::Big
                                                                               : support::Endian::Little) {}

namespace {

// The whole length of a form from its 12-byte head, or 0 when the head is not a KVX form.
size_t FormLength(const uint8_t* head) {
    support::Endian endian;
    if (std::memcmp(head, "RIFF", 4) == 0)
        endian = support::Endian::Little;
    else if (std::memcmp(head, "RIFX", 4) == 0)
        endian = support::Endian::Big;
    else
        return 0;
    if (std::memcmp(head + 8, kFormType, 4) != 0) return 0;
    support::ByteReader r(head + 4, 4, endian);
    uint32_t size = r.U32();
    // The form holds its type and at least the header chunk.
    if (size < 4 + 8 + kKvxHeaderSize || size > INT32_MAX - 8) return 0;
    // The size word counts neither the id nor itself, hence the 8. The upper limit above keeps the
    // sum within INT32_MAX, as positions are int32_t.
    return size + 8;
}

} // namespace

namespace {

// A native form on an mmio stream is found with the mmio chunk call, which reads the header at
// the position only; its bytes are then read through the same handle. 1 when it was read that
// way, 0 when the stream is not such a form (and stands where it stood), -1 on a failure.
int LoadThroughMmio(ByteStream* stream, std::vector<uint8_t>* form) {
    if ((stream->flags & kStreamKindMask) != kStreamMmio) return 0;
    HMMIO h = static_cast<HMMIO>(stream->handle);
    LONG start = mmioSeek(h, 0, SEEK_CUR);
    MMCKINFO ck{};
    if (start < 0 || mmioDescend(h, &ck, nullptr, 0) != MMSYSERR_NOERROR ||
        ck.ckid != mmioFOURCC('R', 'I', 'F', 'F') || ck.fccType != mmioFOURCC('K', 'V', 'X', '1')) {
        // Puts the handle back, so that the general reader, which also accepts RIFX, can start
        // from the same head.
        mmioSeek(h, start, SEEK_SET);
        return 0;
    }
    // The form has been recognised by now, so a bad size is a failure and not a reason to try the
    // other reader. The limit also keeps cksize + 8 from wrapping below.
    if (ck.cksize < 4 + 8 + kKvxHeaderSize || ck.cksize > INT32_MAX - 8) return -1;
    support::ByteWriter head;
    // Descending has already moved past the 12 bytes of the head, so they are built again and the
    // buffer starts as it would with the general reader.
    head.Bytes("RIFF", 4);
    head.U32(ck.cksize);
    head.Bytes(kFormType, 4);
    std::vector<uint8_t> bytes = head.Take();
    while (bytes.size() < ck.cksize + 8) {
        size_t piece = std::min<size_t>(ck.cksize + 8 - bytes.size(), 1 << 20);
        size_t at = bytes.size();
        bytes.resize(at + piece);
        if (mmioRead(h, reinterpret_cast<HPSTR>(bytes.data() + at), static_cast<LONG>(piece)) !=
            static_cast<LONG>(piece))
            return -1;
    }
    *form = std::move(bytes);
    return 1;
}

} // namespace

int KvxInputStream::Load(ByteStream* stream, std::vector<uint8_t>* form) {
    // Zero means that mmio does not apply and the stream has not moved; any other result is final.
    if (int mmio = LoadThroughMmio(stream, form)) return mmio > 0 ? kUdxOk : UdxRaise(kUdxReadError);
    uint8_t head[12];
    if (stream->read(stream->handle, head, 12) != 12) return UdxRaise(kUdxReadError);
    size_t total = FormLength(head);
    if (total == 0) return UdxRaise(kUdxReadError);
    std::vector<uint8_t> bytes(head, head + 12);
    // Read in pieces so that a size that lies costs no more memory than the bytes that come.
    while (bytes.size() < total) {
        size_t piece = std::min<size_t>(total - bytes.size(), 1 << 20);
        size_t at = bytes.size();
        bytes.resize(at + piece);
        LONG n = stream->read(stream->handle, bytes.data() + at, static_cast<LONG>(piece));
        if (n != static_cast<LONG>(piece)) return UdxRaise(kUdxReadError);
    }
    *form = std::move(bytes);
    return kUdxOk;
}

int KvxInputStream::LoadBytes(const uint8_t* data, size_t size, std::vector<uint8_t>* form) {
    // FormLength reads 12 bytes, so shorter input is refused first. Bytes after the form are
    // allowed and left out.
    size_t total = size >= 12 ? FormLength(data) : 0;
    if (total == 0 || total > size) return UdxRaise(kUdxReadError);
    form->assign(data, data + total);
    return kUdxOk;
}

int KvxInputStream::LoadBytes(std::vector<uint8_t> file, std::vector<uint8_t>* form) {
    size_t total = file.size() >= 12 ? FormLength(file.data()) : 0;
    if (total == 0 || total > file.size()) return UdxRaise(kUdxReadError);
    // Cuts off what follows the form and hands over the same buffer, which spares the copy made by
    // the other overload.
    file.resize(total);
    *form = std::move(file);
    return kUdxOk;
}

// Reports where the stream stands afterwards. A refused position leaves it where it was, so
// callers must compare the result with what they asked for. The end of the form is a valid
// position.
int32_t KvxInputStream::Seek(int32_t position) {
    if (position < 0 || static_cast<size_t>(position) > bytes_.size()) return Tell();
    pos_ = static_cast<size_t>(position);
    return Tell();
}

// Reads are bounded by the innermost entered chunk, or by the whole form when none is entered.
size_t KvxInputStream::Limit() const {
    if (entered_.empty()) return bytes_.size();
    return entered_.back().data + entered_.back().size;
}

support::ByteReader KvxInputStream::Take(size_t n) {
    size_t limit = Limit();
    // Seek is bounded by the form and not by the chunk, so the position may lie past the limit;
    // that is tested first because the subtraction would wrap. At position 96 with limit 100,
    // asking for 8 fails, and the position does not move.
    if (pos_ > limit || n > limit - pos_) {
        support::ByteReader bad;
        bad.Fail("read past the chunk");
        return bad;
    }
    support::ByteReader r(bytes_.data() + pos_, n, endian_);
    pos_ += n;
    return r;
}

int KvxInputStream::Read(void* buffer, size_t count) {
    support::ByteReader r = Take(count);
    return r.Bytes(buffer, count) ? kUdxOk : UdxRaise(kUdxReadError);
}

int KvxInputStream::Skip(size_t count) {
    return Take(count).ok() ? kUdxOk : UdxRaise(kUdxReadError);
}

int KvxInputStream::ReadI16(int16_t* value) {
    support::ByteReader r = Take(2);
    *value = r.I16();
    return r.ok() ? kUdxOk : UdxRaise(kUdxReadError);
}

int KvxInputStream::ReadI32(int32_t* value) {
    support::ByteReader r = Take(4);
    *value = r.I32();
    return r.ok() ? kUdxOk : UdxRaise(kUdxReadError);
}

int KvxInputStream::ReadDouble(double* value) {
    return ReadDoubles(value, 1);
}

template <typename T, typename Field> int KvxInputStream::ReadArray(T* values, size_t count, Field field) {
    // Keeps the product below from wrapping. With a 32-bit size_t, 0x40000001 four-byte values
    // would otherwise ask for only 4 bytes.
    if (count > SIZE_MAX / sizeof(T)) return UdxRaise(kUdxReadError);
    // The whole array is taken at once, so the position moves past all of it or not at all.
    support::ByteReader r = Take(count * sizeof(T));
    for (size_t i = 0; i < count; ++i)
        values[i] = field(r);
    return r.ok() ? kUdxOk : UdxRaise(kUdxReadError);
}

int KvxInputStream::ReadWords(uint16_t* values, size_t count) {
    return ReadArray(values, count, [](support::ByteReader& r) { return r.U16(); });
}

int KvxInputStream::ReadLongs(uint32_t* values, size_t count) {
    return ReadArray(values, count, [](support::ByteReader& r) { return r.U32(); });
}

int KvxInputStream::ReadDoubles(double* values, size_t count) {
    return ReadArray(values, count, [](support::ByteReader& r) {
        uint64_t bits = r.U64();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    });
}

// A string is a 16-bit count followed by that many bytes; a negative count is refused before it
// could turn into a huge size.
int KvxInputStream::ReadString(std::string* text) {
    int16_t length;
    if (ReadI16(&length) || length < 0) return UdxRaise(kUdxReadError);
    support::ByteReader r = Take(static_cast<size_t>(length));
    *text = r.Text(static_cast<size_t>(length));
    return r.ok() ? kUdxOk : UdxRaise(kUdxReadError);
}

int KvxInputStream::CopyToMmio(HMMIO target, size_t n) {
    // Taken before the target is touched, so the position moves past the n bytes even if writing
    // them fails.
    support::ByteReader r = Take(n);
    // A failed read and a null target both leave no scratch block, and so share the error below.
    uint8_t* scratch = r.ok() && target ? LockScratch(KvxScratch::kMinimum) : nullptr;
    if (!scratch) return UdxRaise(kUdxWriteError);
    int rc = kUdxOk;
    while (rc == kUdxOk && r.remaining() > 0) {
        const size_t piece = std::min<size_t>(r.remaining(), KvxScratch::kMinimum);
        r.Bytes(scratch, piece);
        if (mmioWrite(target, reinterpret_cast<const char*>(scratch), static_cast<LONG>(piece)) !=
            static_cast<LONG>(piece))
            rc = UdxRaise(kUdxWriteError);
    }
    ReleaseScratch();
    if (rc) return rc;
    return mmioFlush(target, 0) == MMSYSERR_NOERROR ? kUdxOk : UdxRaise(kUdxWriteError);
}

int KvxInputStream::Enter(int number, int32_t position, bool list) {
    // Position -1 means the chunk is expected right here.
    if (position != -1 && Seek(position) != position) return UdxRaise(kUdxReadError);
    size_t start = pos_;
    // The head itself has to fit in the enclosing chunk, because the new one is not entered yet.
    support::ByteReader r = Take(list ? 12 : 8);
    char id[4], type[4] = {};
    r.Bytes(id, 4);
    uint32_t size = r.U32();
    if (list) r.Bytes(type, 4);
    if (!r.ok()) {
        // A failed attempt goes back to the head, so the caller may try another number at the same
        // place.
        pos_ = start;
        return UdxRaise(kUdxReadError);
    }
    const char* want = KvxChunkFourcc(number);
    bool match = list ? std::memcmp(id, "LIST", 4) == 0 && std::memcmp(type, want, 4) == 0
                      : std::memcmp(id, want, 4) == 0;
    // For a list at 100 the data begins at 108 with the type and the first child stands at 112;
    // with size 20 the list ends at 128.
    size_t data = start + 8;
    // A list's size counts its type; its data offset is that of the type.
    if (!match || (list && size < 4) || size > Limit() - data) {
        pos_ = start;
        return UdxRaise(kUdxReadError);
    }
    entered_.push_back({number, data, size});
    return kUdxOk;
}

int KvxInputStream::EnterChunk(int number, int32_t position) {
    return Enter(number, position, false);
}

int KvxInputStream::EnterList(int number, int32_t position) {
    return Enter(number, position, true);
}

int KvxInputStream::LeaveChunk(int number) {
    if (entered_.empty()) return UdxRaise(kUdxReadError);
    Entered chunk = entered_.back();
    // Removed before the number is compared, so a mismatch still drops the chunk. It also makes
    // Limit below speak of the parent.
    entered_.pop_back();
    if (chunk.number != number) return UdxRaise(kUdxReadError);
    size_t end = chunk.data + chunk.size;
    // The pad of an odd chunk at the very end of its parent may be missing.
    if (chunk.size % 2 && end < Limit()) ++end;
    // The position goes to the end however much was read, so callers may leave the rest of a chunk
    // unread.
    pos_ = end;
    return kUdxOk;
}

bool KvxInputStream::ChunksFillForm() const {
    // The first chunk follows the form's id, size and type, which take 12 bytes.
    return bytes_.size() >= 12 && ChunksFill(12, bytes_.size(), 0);
}

bool KvxInputStream::ChunksFill(size_t at, size_t end, int depth) const {
    // Pictures nest lists two deep; far deeper is damage, not a reason to walk the stack away.
    constexpr int kMostListDepth = 16;
    if (depth > kMostListDepth) return false;
    while (at < end) {
        // Each round needs a full head and moves on by at least those 8 bytes, so the loop ends
        // even when every size is zero.
        if (end - at < 8) return false;
        support::ByteReader head(bytes_.data() + at, 8, endian_);
        char id[4];
        head.Bytes(id, 4);
        const size_t size = head.U32(), data = at + 8;
        if (size > end - data) return false;
        // The children of a list start after its four-byte type, and they must fill the list
        // exactly as the outer chunks fill the form.
        if (std::memcmp(id, "LIST", 4) == 0 && (size < 4 || !ChunksFill(data + 4, data + size, depth + 1)))
            return false;
        at = data + size;
        if (size % 2 && at < end) ++at;
    }
    return true;
}

// Gives the size as stored, without the pad, or -1 when no chunk is entered.
int32_t KvxInputStream::ChunkSize() const {
    return entered_.empty() ? -1 : static_cast<int32_t>(entered_.back().size);
}

int KvxInputStream::SetByteOrder(int techCode) {
    endian_ = EndianOfCode(techCode);
    return kUdxOk;
}

// ---- header, profile and extent

int KvxWriteColorProfile(KvxOutputStream* out, const ColorProfileRecord& p) {
    // The 18 words are 5 leading ones, 9 of the matrix from index 5, 3 of gamma from 14, and the
    // last at 17. KvxReadColorProfile takes them apart in the same way, so a change has to be made
    // in both.
    uint32_t words[18] = {p.signature, p.second, p.size, p.fourth, p.fifth};
    for (int i = 0; i < 9; ++i)
        words[5 + i] = static_cast<uint32_t>(p.matrix[i]);
    for (int i = 0; i < 3; ++i)
        words[14 + i] = p.gamma[i];
    words[17] = p.last;
    return out->WriteLongs(words, 18);
}

int KvxWriteHeader(KvxOutputStream* out, const KvxHeaderLayout& layout, int32_t* fieldPosition,
                   int32_t* profilePosition) {
    // Any size other than 2 is written as a 4-byte picture. This choice also sets the major
    // number, the unit and the factor further down.
    const bool coords16 = layout.coordSize == 2;
    const int code = KvxTechNormalizeCode(layout.techCode);
    const char* os = KvxTechNameByCode(code);
    // The offsets and widths here are those KvxCheckHeader reads: 32 bytes of identification, 16
    // of system name, then four number fields.
    uint8_t texts[kKvxHeaderCheckedSize];
    TextField(texts, 32, std::string("{") + kIdentification + "}");
    TextField(texts + 32, 16, os ? os : "");
    TextField(texts + 48, 4, std::to_string(code));
    TextField(texts + 52, 2, coords16 ? "2" : "4");
    TextField(texts + 54, 4, coords16 ? "1" : "2");
    TextField(texts + 58, 4, "0");

    ColorProfileRecord profile{};
    // Made ready before the first chunk is created, so a failure here leaves the output untouched.
    if (!CmsInitDefaultProfile(&profile)) return UdxRaise(kUdxWriteError);

    int32_t field = 0;
    // After the 62 bytes of text come the unit at 62, the factor at 64 and three words at 72, 76
    // and 80. ReadHeaderFields expects the same order.
    bool ok = out->CreateChunk(kKvxChunkHeader) == kUdxOk && out->Write(texts, sizeof texts) == kUdxOk &&
              out->WriteI16(coords16 ? kKvxUnitInches : kKvxUnitMetres) == kUdxOk &&
              out->WriteDouble(coords16 ? 0.001 : 1e-7) == kUdxOk && out->WriteI32(0) == kUdxOk &&
              out->WriteI32(layout.headerWord) == kUdxOk && out->WriteI32(0) == kUdxOk;
    if (ok) {
        // These fields start 84 bytes into the data. Their values are not known yet, so
        // placeholders are written, and the position is returned for KvxPatchHeader to fill them
        // in later.
        field = out->Tell();
        ok = out->WriteI32(0) == kUdxOk && out->WriteI32(-1) == kUdxOk && out->WriteI32(-1) == kUdxOk &&
             out->WriteZeros(16 + 4 + 64) == kUdxOk && out->Ascend() == kUdxOk;
    }
    if (!ok) return UdxRaise(kUdxWriteError);
    if (fieldPosition) *fieldPosition = field;
    if (out->CreateChunk(kKvxChunkProfile)) return UdxRaise(kUdxWriteError);
    // The position handed out is that of the chunk's head, 8 bytes before its data, as EnterChunk
    // expects.
    if (profilePosition) *profilePosition = out->OpenChunkData() - 8;
    if (KvxWriteColorProfile(out, profile) || out->Ascend()) return UdxRaise(kUdxWriteError);
    return kUdxOk;
}

int KvxPatchHeader(KvxOutputStream* out, const KvxHeaderPatch& patch) {
    // Remembered because enclosing chunks may still be open, and Ascend would measure them wrongly
    // from inside the header.
    int32_t back = out->Tell();
    if (back < 0) return UdxRaise(kUdxWriteError);
    int rc = kUdxWriteError;
    if (patch.fieldPosition < 0 || out->Seek(patch.fieldPosition)) {
        rc = UdxRaise(kUdxWriteError);
    } else {
        // Eight words in the order of the placeholders in KvxWriteHeader: 3 indexes, 4 sides of
        // the box and the instructions, 32 bytes in all.
        const int32_t words[8] = {patch.masterIndex, patch.info,      patch.thumbnail,  patch.box.left,
                                  patch.box.top,     patch.box.right, patch.box.bottom, patch.instructions};
        rc = kUdxOk;
        for (int32_t w : words)
            if (out->WriteI32(w)) rc = UdxRaise(kUdxWriteError);
    }
    // Done even after a failure, so the position does not stay in the header.
    if (out->Seek(back)) rc = UdxRaise(kUdxWriteError);
    return rc;
}

int KvxWriteExtent(KvxOutputStream* out, const WorldRect& extent, int32_t* position) {
    // The position of the head, taken before the chunk exists, is what KvxReadExtent needs later.
    int32_t at = out->Tell();
    if (out->CreateChunk(kKvxChunkExtent) || out->WriteI32(extent.left) || out->WriteI32(extent.top) ||
        out->WriteI32(extent.right) || out->WriteI32(extent.bottom) || out->Ascend())
        return UdxRaise(kUdxWriteError);
    if (position) *position = at;
    return kUdxOk;
}

namespace {

int ReadHeaderFields(KvxInputStream* in, KvxHeaderInfo* info) {
    KvxHeaderInfo& h = *info;
    uint8_t first[kKvxHeaderCheckedSize];
    // Taken before SetByteOrder below, which changes what bigEndian reports.
    const bool rifx = in->bigEndian();
    if (in->ChunkSize() < static_cast<int32_t>(kKvxHeaderSize) || in->Read(first, sizeof first) ||
        KvxCheckHeader(first, &h.texts))
        return UdxRaise(kUdxReadError);
    // The form's id and the technology code must tell the same byte order.
    if (rifx != (h.texts.techCode == kKvxTechBigEndian)) return UdxRaise(kUdxReadError);
    // Codes 0 and native count as equal here. A mismatch is only recorded and does not refuse the
    // picture.
    h.osMismatch = h.texts.osCode != h.texts.techCode &&
                   !(KvxTechIsNative(h.texts.osCode) && KvxTechIsNative(h.texts.techCode));
    h.coords16 = h.texts.coordSize == 2;
    // The texts above are single bytes and have no byte order; the binary fields from here on do.
    in->SetByteOrder(h.texts.techCode);
    int16_t unit;
    int32_t box[4];
    if (in->ReadI16(&unit) || in->ReadDouble(&h.factor) || in->ReadI32(&h.reserved72) ||
        in->ReadI32(&h.headerWord) || in->ReadI32(&h.reserved80) || in->ReadI32(&h.masterIndex) ||
        in->ReadI32(&h.info) || in->ReadI32(&h.thumbnail) ||
        in->ReadLongs(reinterpret_cast<uint32_t*>(box), 4) || in->ReadI32(&h.instructions) || in->Skip(64))
        return UdxRaise(kUdxReadError);
    h.unit = unit;
    h.scale = KvxUnitsToInternal(unit, h.factor);
    // A 16-bit picture's coordinates are multiplied by the scale; one whose largest coordinate
    // lands past a quarter of the 32-bit range cannot be drawn (sums of points would overflow).
    if (h.coords16 && !(std::fabs(h.scale) * 32767.0 <= kKvx16MaxReach)) return UdxRaise(kUdxReadError);
    // The box is cut toward zero and held within the 32-bit range: 100 at scale 254 gives 25400.
    // The negated test sends a NaN to the limits too, as converting one to an integer is
    // undefined.
    auto scaled = [&](int32_t v) {
        double s = v * h.scale;
        if (!(s > INT32_MIN && s < INT32_MAX)) return v < 0 ? INT32_MIN : INT32_MAX;
        return static_cast<int32_t>(s);
    };
    h.box = {scaled(box[0]), scaled(box[1]), scaled(box[2]), scaled(box[3])};
    return kUdxOk;
}

} // namespace

int KvxReadHeader(KvxInputStream* in, KvxHeaderInfo* info) {
    KvxHeaderInfo h{};
    // The header must be the first chunk, right after the 12-byte head of the form.
    if (in->EnterChunk(kKvxChunkHeader, 12)) return UdxRaise(kUdxReadError);
    int rc = ReadHeaderFields(in, &h);
    // Left even when the fields failed, so no chunk stays entered. The caller's record is filled
    // only if both steps succeed.
    if (in->LeaveChunk(kKvxChunkHeader)) rc = UdxRaise(kUdxReadError);
    if (rc) return rc;
    *info = h;
    return kUdxOk;
}

namespace {

// Reads the fixed 32-bit words of a chunk; on failure nothing stays entered.
int ReadWordChunk(KvxInputStream* in, int number, int32_t position, uint32_t* words, size_t count) {
    if (in->EnterChunk(number, position)) return UdxRaise(kUdxReadError);
    // Reads cannot leave the chunk, so one with fewer words fails, while extra words in a longer
    // one are skipped on leaving.
    int rc = in->ReadLongs(words, count);
    if (in->LeaveChunk(number)) rc = UdxRaise(kUdxReadError);
    return rc;
}

} // namespace

int KvxReadExtent(KvxInputStream* in, int32_t position, WorldRect* extent) {
    int32_t v[4];
    // The words are read as unsigned straight into the signed array, which keeps negative
    // coordinates bit for bit.
    if (ReadWordChunk(in, kKvxChunkExtent, position, reinterpret_cast<uint32_t*>(v), 4))
        return UdxRaise(kUdxReadError);
    *extent = {v[0], v[1], v[2], v[3]};
    return kUdxOk;
}

int KvxReadColorProfile(KvxInputStream* in, int32_t position, ColorProfileRecord* p) {
    uint32_t w[18];
    // The words are read into a local first, so a failure leaves the caller's profile unchanged.
    if (ReadWordChunk(in, kKvxChunkProfile, position, w, 18)) return UdxRaise(kUdxReadError);
    *p = {};
    p->signature = w[0];
    p->second = w[1];
    p->size = w[2];
    p->fourth = w[3];
    p->fifth = w[4];
    for (int i = 0; i < 9; ++i)
        p->matrix[i] = static_cast<int32_t>(w[5 + i]);
    for (int i = 0; i < 3; ++i)
        p->gamma[i] = w[14 + i];
    p->last = w[17];
    return kUdxOk;
}
