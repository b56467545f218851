// Packet layouts by kind, and the packet codec over the field codec.
#include "packets.h"

#include "fieldcodec.h"
#include "ruleset.h"

#include "support/bytes.h"

#include <array>
#include <cstring>

namespace rulesmith {

namespace {

// One field of a packet: codec type, offsets in the file and in memory, count of an array.
struct PacketField {
    uint8_t type;
    uint16_t file;
    uint16_t mem;
    // 0 for a single value. For R it counts bytes and for WA it counts 16-bit elements: the 36
    // elements at 19 in k279 take 72 bytes and end at 91, the fixed size of that layout.
    uint16_t count;
};

// A variable tail after the fixed fields; its length comes from a field of the packet.
enum class Tail : uint8_t {
    None,
    Text16, // 271, 310, 323: word at 5 = n bytes, n/2 16-bit characters at 7
    Pairs,  // 281: byte at 6 = n items of (byte, word) at 7
    Items,  // 312: word at 5 = n items of (word, word, byte) at 14
    Text8,  // 346, 347: word at 6 = n bytes at 8
};

// Both sizes include the 5-byte head, but `fields` starts after it, because Descriptors adds the
// head itself. A new layout must keep its last field within both sizes.
struct Layout {
    uint16_t fileSize; // fixed part in the file
    uint16_t memSize;  // fixed part in memory
    const PacketField* fields;
    size_t fieldCount;
    Tail tail;
};

constexpr uint8_t B = kFieldByte, W = kFieldUint16, D = kFieldUint32, SD = kFieldInt32, R = kFieldBytes,
                  WA = kFieldUint16Array;

constexpr PacketField kHead[] = {{W, 5, 5, 0}, {W, 7, 7, 0}, {B, 9, 9, 0}};
// The payload of 261, which 297, 298, 311 and 322 begin with: its words widen to 32-bit slots
// and what follows them moves up by 10 in memory.
constexpr PacketField k261[] = {{W, 5, 5, 0},   {W, 7, 9, 0},   {W, 9, 13, 0},  {W, 11, 17, 0},
                                {W, 13, 21, 0}, {R, 15, 25, 8}, {R, 23, 33, 32}};
// Offsets are absolute, so this list goes on where k261 ends, at 55 in the file and 65 in memory.
// No field covers file byte 56. The memory size of 87 is one more than the shift of 10 gives, so
// memory byte 86 has no field either.
constexpr PacketField k297Own[] = {{B, 55, 65, 0}, {R, 57, 67, 6}, {W, 63, 73, 0}, {B, 65, 75, 0},
                                   {B, 66, 76, 0}, {W, 67, 77, 0}, {W, 69, 79, 0}, {W, 71, 81, 0},
                                   {W, 73, 83, 0}, {B, 75, 85, 0}};
constexpr PacketField k311Own[] = {{W, 55, 65, 0}, {W, 57, 67, 0}, {B, 59, 69, 0}};
constexpr PacketField k322Own[] = {
    {B, 55, 65, 0}, {R, 57, 67, 6}, {W, 63, 73, 0}, {B, 65, 75, 0}, {B, 66, 76, 0}};

// Joins the shared k261 fields and a kind's own fields at compile time, keeping their order and
// leaving the offsets as they are.
template <size_t N, size_t M>
constexpr std::array<PacketField, N + M> Join(const PacketField (&a)[N], const PacketField (&b)[M]) {
    std::array<PacketField, N + M> joined{};
    for (size_t i = 0; i < N; ++i)
        joined[i] = a[i];
    for (size_t i = 0; i < M; ++i)
        joined[N + i] = b[i];
    return joined;
}

constexpr auto k297 = Join(k261, k297Own);
constexpr auto k311 = Join(k261, k311Own);
constexpr auto k322 = Join(k261, k322Own);
constexpr PacketField kWord5[] = {{W, 5, 5, 0}};
constexpr PacketField kByte5[] = {{B, 5, 5, 0}};
constexpr PacketField k266[] = {{B, 5, 5, 0}, {D, 6, 6, 0}};
constexpr PacketField k275[] = {{R, 5, 5, 4}};
constexpr PacketField k277[] = {{W, 5, 5, 0}, {W, 7, 7, 0}, {W, 9, 9, 0}, {R, 11, 11, 101}};
constexpr PacketField k279[] = {{R, 5, 5, 5},   {W, 10, 10, 0}, {W, 12, 12, 0},  {W, 14, 14, 0},
                                {W, 16, 16, 0}, {B, 18, 18, 0}, {WA, 19, 19, 36}};
constexpr PacketField k281[] = {{B, 5, 5, 0}, {B, 6, 6, 0}};
constexpr PacketField k284[] = {{R, 5, 5, 4}, {W, 9, 9, 0}, {W, 11, 11, 0}};
constexpr PacketField k289[] = {{B, 5, 5, 0}, {W, 6, 6, 0}, {W, 8, 8, 0}};
constexpr PacketField k293[] = {{B, 5, 5, 0}, {W, 6, 6, 0}};
constexpr PacketField k294[] = {{B, 5, 5, 0}, {B, 6, 6, 0},   {W, 7, 7, 0},
                                {W, 9, 9, 0}, {W, 11, 11, 0}, {W, 13, 13, 0}};
constexpr PacketField k299[] = {{B, 5, 5, 0}, {B, 6, 6, 0}, {W, 7, 7, 0}};
constexpr PacketField k303[] = {{W, 5, 5, 0}, {W, 7, 7, 0}};
constexpr PacketField k312[] = {{W, 5, 5, 0}, {B, 7, 7, 0}, {W, 8, 8, 0}, {SD, 10, 10, 0}};
constexpr PacketField k314[] = {{B, 5, 5, 0}, {B, 6, 6, 0}, {W, 7, 7, 0}, {WA, 9, 9, 16}};
constexpr PacketField k344[] = {{B, 5, 5, 0}, {B, 6, 6, 0},      {W, 7, 7, 0},
                                {W, 9, 9, 0}, {WA, 11, 11, 101}, {WA, 213, 213, 16}};
constexpr PacketField k346[] = {{B, 5, 5, 0}, {W, 6, 6, 0}};

template <size_t N>
constexpr Layout Fixed(uint16_t fileSize, uint16_t memSize, const PacketField (&fields)[N],
                       Tail tail = Tail::None) {
    return Layout{fileSize, memSize, fields, N, tail};
}
template <size_t N>
constexpr Layout Fixed(uint16_t fileSize, uint16_t memSize, const std::array<PacketField, N>& fields) {
    // Keeps only a pointer into the array, which therefore has to outlive the layout; k297, k311
    // and k322 are namespace constants for that reason.
    return Layout{fileSize, memSize, fields.data(), N, Tail::None};
}

// Each value is the row number in kLayouts, so both lists must change together and in the same
// order: k297Id is 15 and picks the row with sizes 76 and 87. Swapped rows would still compile and
// give packets the wrong layout.
enum LayoutId : uint8_t {
    kHeadOnly, // "every other kind": the 5-byte head alone
    kBlockHead,
    k261Id,
    kWord5Id,
    k266Id,
    kByte5Id,
    kText16Id,
    k275Id,
    k277Id,
    k279Id,
    k281Id,
    k284Id,
    k289Id,
    k293Id,
    k294Id,
    k297Id,
    k299Id,
    k303Id,
    k311Id,
    k312Id,
    k314Id,
    k322Id,
    k344Id,
    k346Id,
    kLayoutCount,
};

constexpr Layout kLayouts[kLayoutCount] = {
    Layout{5, 5, nullptr, 0, Tail::None},
    Fixed(10, 10, kHead),
    Fixed(55, 65, k261),
    Fixed(7, 7, kWord5),
    Fixed(10, 10, k266),
    Fixed(6, 6, kByte5),
    Fixed(7, 7, kWord5, Tail::Text16),
    Fixed(9, 9, k275),
    Fixed(112, 112, k277),
    Fixed(91, 91, k279),
    Fixed(7, 7, k281, Tail::Pairs),
    Fixed(13, 13, k284),
    Fixed(10, 10, k289),
    Fixed(8, 8, k293),
    Fixed(15, 15, k294),
    Fixed(76, 87, k297),
    Fixed(9, 9, k299),
    Fixed(9, 9, k303),
    Fixed(60, 70, k311),
    Fixed(14, 14, k312, Tail::Items),
    Fixed(41, 41, k314),
    Fixed(67, 77, k322),
    Fixed(245, 245, k344),
    Fixed(8, 8, k346, Tail::Text8),
};

constexpr size_t kKindCount = kLastPacketKind - kFirstPacketKind + 1;

// The defaults hold for a kind that kKinds does not name: 269, for example, is kept, but only its
// 5-byte head is carried over.
struct KindRow {
    LayoutId layout = kHeadOnly;
    PacketFate fate = PacketFate::Keep;
};

// Indexed by kind minus 256. It is filled during compilation, so a kind outside 256-347 in one of
// these lists indexes past the array and stops the build. A kind listed twice takes the later
// layout.
constexpr std::array<KindRow, kKindCount> kKinds = [] {
    std::array<KindRow, kKindCount> rows{};
    auto set = [&rows](std::initializer_list<int> kinds, LayoutId layout) {
        for (int k : kinds)
            rows[k - kFirstPacketKind].layout = layout;
    };
    set({256, 257, 259}, kBlockHead);
    set({261}, k261Id);
    set({262, 264, 265, 282, 283, 274, 288, 290, 324, 296, 302, 305, 306}, kWord5Id);
    set({266}, k266Id);
    set({267, 268, 270, 285, 334, 286, 333, 287, 301, 321, 325}, kByte5Id);
    set({271, 310, 323}, kText16Id);
    set({275}, k275Id);
    set({277}, k277Id);
    set({279}, k279Id);
    set({281}, k281Id);
    set({284}, k284Id);
    set({289}, k289Id);
    set({293}, k293Id);
    set({294, 295}, k294Id);
    set({297, 298}, k297Id);
    set({299, 300, 307}, k299Id);
    set({303}, k303Id);
    set({311}, k311Id);
    set({312}, k312Id);
    set({314, 315, 316, 317, 318, 319, 320}, k314Id);
    set({322}, k322Id);
    set({344, 345}, k344Id);
    set({346, 347}, k346Id);
    // These kinds still have the head-only layout, so a layout from LayoutOf does not mean that
    // the packet is kept; the fate has to be asked separately.
    for (int k : {258, 263, 272, 276, 278, 327, 328, 329, 343})
        rows[k - kFirstPacketKind].fate = PacketFate::Drop;
    rows[kPacketSkipped - kFirstPacketKind].fate = PacketFate::Skip;
    return rows;
}();

// Null only for a kind out of range. FateOfKind gives Drop for the same kinds, so a caller that
// has seen Keep may dereference the result.
const Layout* LayoutOf(uint16_t kind) {
    if (kind < kFirstPacketKind || kind > kLastPacketKind) return nullptr;
    return &kLayouts[kKinds[kind - kFirstPacketKind].layout];
}

// Bytes of the tail given its length field's value.
uint32_t TailBytes(Tail tail, uint32_t n) {
    switch (tail) {
    case Tail::Pairs:
        return 3 * n;
    case Tail::Items:
        return 5 * n;
    // Text counts are already in bytes, and a layout without a tail comes here with the 0 from
    // TailCount.
    default:
        return n;
    }
}

// The length field of a tail, read by `word(offset)` / `byte(offset)` of the packet's form.
template <typename Word, typename Byte> uint32_t TailCount(Tail tail, Word word, Byte byte) {
    // One set of offsets serves both forms, because in the layouts with a tail nothing before the
    // count is widened. Callers first check that the packet covers its fixed part, which holds the
    // count.
    switch (tail) {
    case Tail::Text16:
    case Tail::Items:
        return word(5);
    case Tail::Pairs:
        return byte(6);
    case Tail::Text8:
        return word(6);
    default:
        return 0;
    }
}

// The descriptors of a packet whose tail holds n: the common head, the fixed fields, the tail.
std::vector<FieldDesc> Descriptors(uint16_t kind, const Layout& layout, uint32_t n, uint8_t* mem) {
    // The list points into `mem` and copies nothing, so it must not outlive that buffer. `n` has
    // to be the count TailCount read from the same packet, with the sizes already checked, since
    // nothing here tests bounds.
    std::vector<FieldDesc> list;
    list.push_back({W, 0, mem, 0});
    list.push_back({W, 2, mem + 2, 0});
    list.push_back({B, 4, mem + 4, 0});
    for (size_t i = 0; i < layout.fieldCount; ++i) {
        const PacketField& f = layout.fields[i];
        list.push_back({f.type, f.file, mem + f.mem, f.count});
    }
    uint16_t at = layout.fileSize; // tails have the same offsets in file and memory
    switch (layout.tail) {
    case Tail::Text16:
        // `n` counts bytes but the codec wants characters: 6 bytes become 3 elements.
        list.push_back({WA, at, mem + at, n / 2});
        break;
    case Tail::Text8:
        list.push_back({R, at, mem + at, n});
        break;
    case Tail::Pairs:
        // Each item needs two descriptors. With n = 2 the bytes lie at 7 and 10 and the words at 8
        // and 11, ending at 13, which matches 7 + 3 * 2.
        for (uint32_t i = 0; i < n; ++i, at = static_cast<uint16_t>(at + 3)) {
            list.push_back({B, at, mem + at, 0});
            list.push_back({W, static_cast<uint32_t>(at + 1), mem + at + 1, 0});
        }
        break;
    case Tail::Items:
        // With n = 2 the items start at 14 and 19 and end at 24, which matches 14 + 5 * 2.
        for (uint32_t i = 0; i < n; ++i, at = static_cast<uint16_t>(at + 5)) {
            list.push_back({W, at, mem + at, 0});
            list.push_back({W, static_cast<uint32_t>(at + 2), mem + at + 2, 0});
            list.push_back({B, static_cast<uint32_t>(at + 4), mem + at + 4, 0});
        }
        break;
    case Tail::None:
        break;
    }
    (void)kind;
    // The codec gets only a pointer to the list and no length, so this entry is what ends it.
    list.push_back({kFieldEnd, 0, nullptr, 0});
    return list;
}

} // namespace

PacketFate FateOfKind(uint16_t kind) {
    if (kind < kFirstPacketKind || kind > kLastPacketKind) return PacketFate::Drop;
    return kKinds[kind - kFirstPacketKind].fate;
}

bool FilePacketMemorySize(const uint8_t* file, size_t available, uint16_t& memSize) {
    support::ByteReader r(file, available);
    uint16_t kind = r.U16();
    uint16_t size = r.U16();
    // The size word covers the head too, so less than 5 cannot be a packet, and more than
    // `available` would run past the buffer.
    if (!r.ok() || size < kPacketHeadSize || size > available) return false;
    memSize = 0;
    // True with a size of 0 means that the packet is well formed but its kind is not loaded, which
    // differs from damage.
    if (FateOfKind(kind) != PacketFate::Keep) return true;
    const Layout& layout = *LayoutOf(kind);
    // Must come before the count is read, so that the count field lies inside the packet.
    if (size < layout.fileSize) return false;
    // Limited to the packet's own size, so that nothing is taken from the bytes that follow it.
    support::ByteReader p(file, size);
    uint32_t n = TailCount(
        layout.tail, [&p](size_t at) { return p.At(at, 2).U16(); },
        [&p](size_t at) { return p.At(at, 1).U8(); });
    // For kind 312 with 3 items this is 14 + 15 = 29. A size word above that is accepted, and the
    // surplus bytes are not counted in the memory size. The sum is 32-bit, so a large count cannot
    // wrap before it is compared.
    uint32_t whole = layout.fileSize + TailBytes(layout.tail, n);
    if (whole > size || layout.memSize + TailBytes(layout.tail, n) > 0xFFFF) return false;
    memSize = static_cast<uint16_t>(layout.memSize + TailBytes(layout.tail, n));
    return true;
}

bool DecodePacket(const uint8_t* file, size_t available, uint8_t* mem, uint16_t memSize) {
    support::ByteReader r(file, available);
    uint16_t kind = r.U16();
    uint16_t size = r.U16();
    const Layout* layout = LayoutOf(kind);
    if (!r.ok() || !layout || size > available) return false;
    support::ByteReader p(file, size);
    uint32_t n = TailCount(
        layout->tail, [&p](size_t at) { return p.At(at, 2).U16(); },
        [&p](size_t at) { return p.At(at, 1).U8(); });
    // Works the size out again, so `memSize` must be the value FilePacketMemorySize gave for this
    // packet. The 0 it gives for a dropped kind fails here, as no layout is smaller than 5.
    if (layout->memSize + TailBytes(layout->tail, n) != memSize) return false;
    std::vector<FieldDesc> list = Descriptors(kind, *layout, n, mem);
    if (DecodeFields(file, size, list.data()) != 0) return false;
    // Has to follow decoding, which brought the file size along with the head: a 261 packet
    // arrives with 55 and must say 65 in memory.
    SetMemoryWord(mem, 2, memSize);
    return true;
}

bool MemoryPacketFileSize(const uint8_t* mem, size_t available, uint16_t& fileSize) {
    if (available < kPacketHeadSize) return false;
    uint16_t kind = PacketKindOf(mem);
    // Skip is refused here just like Drop, so a writer that wants to leave out a skipped packet
    // without an error must ask FateOfKind first.
    if (FateOfKind(kind) != PacketFate::Keep) return false;
    const Layout& layout = *LayoutOf(kind);
    uint16_t size = PacketSizeOf(mem);
    if (size < layout.memSize || size > available) return false;
    uint32_t n = TailCount(
        layout.tail, [mem](size_t at) { return MemoryWord(mem, at); }, [mem](size_t at) { return mem[at]; });
    uint32_t tail = TailBytes(layout.tail, n);
    // The packet may be longer than its layout and tail need; the surplus does not count towards
    // the file size.
    if (layout.memSize + tail > size || layout.fileSize + tail > 0xFFFF) return false;
    fileSize = static_cast<uint16_t>(layout.fileSize + tail);
    return true;
}

bool EncodePacket(const uint8_t* mem, size_t available, std::vector<uint8_t>& out) {
    uint16_t fileSize = 0;
    if (!MemoryPacketFileSize(mem, available, fileSize)) return false;
    uint16_t kind = PacketKindOf(mem);
    const Layout& layout = *LayoutOf(kind);
    uint32_t n = TailCount(
        layout.tail, [mem](size_t at) { return MemoryWord(mem, at); }, [mem](size_t at) { return mem[at]; });
    // The descriptor type is shared with decoding and so holds a writable pointer, hence the cast.
    std::vector<FieldDesc> list = Descriptors(kind, layout, n, const_cast<uint8_t*>(mem));
    // Kept as an offset, not a pointer, because the resize may move the buffer.
    size_t at = out.size();
    out.resize(at + fileSize, 0);
    if (EncodeFields(out.data() + at, fileSize, list.data()) != 0) {
        // Cuts off the failed packet, so that `out` holds just what it held before the call.
        out.resize(at);
        return false;
    }
    // The head was encoded with the memory size, so the size word is overwritten afterwards: a 297
    // packet says 87 in memory and 76 in the file.
    support::ByteWriter size;
    size.U16(fileSize);
    std::memcpy(out.data() + at + 2, size.bytes().data(), 2);
    return true;
}

} // namespace rulesmith
