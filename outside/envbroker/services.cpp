// envbroker services: string formats, token types, comparers, metrics, seekers and mutators,
// and the table that names them by formal public identifier.
//
// Characters are the cp1252 repertoire held as Unicode units. The SGML syntax types follow the
// reference concrete syntax (ASCII letters, digits, "." and "-"); case rules cover ASCII and the
// cp1252 letters. The object model that hands these out is in broker.cpp.
#include "broker-private.h"

#include <cstdio>
#include <string>
#include <vector>

namespace envbroker {
namespace {

// --- characters ---------------------------------------------------------------------------------

// Unicode of the cp1252 bytes 0x80-0x9F; the five unassigned bytes stand for themselves.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Inverse of UnitToByte: 0x80-0x9F go through the table and the other bytes equal their unit, so
// 0x80 gives U+20AC while 0xE9 stays U+00E9.
uint16_t ByteToUnit(unsigned char b) {
    return (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : b;
}

// The cp1252 byte of a unit, or -1.
int UnitToByte(uint16_t u) {
    // Units 0x80-0x9F must not pass straight through, since as bytes they mean other characters.
    // They fall to the table search, where just the five unassigned ones find themselves. U+0080
    // gets -1, for example, because byte 0x80 is taken by U+20AC.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == u) return 0x80 + i;
    return -1;
}

bool IsSpace(uint16_t u) {
    return u == 0x20 || u == 0x09 || u == 0x0A || u == 0x0D;
}
bool IsLetter(uint16_t u) {
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}
bool IsDigit(uint16_t u) {
    return u >= '0' && u <= '9';
}
bool IsNameChar(uint16_t u) {
    return IsLetter(u) || IsDigit(u) || u == '.' || u == '-';
}
// Excludes the controls below 0x20, DEL and 0x80-0x9F. Everything from 0xA0 up passes, including
// units outside cp1252, so a title may hold characters the byte formats can only write as
// references or '?'.
bool IsPrintable(uint16_t u) {
    return u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0);
}

// --- string formats -----------------------------------------------------------------------------

enum class Rules {
    NumericReferences, // cp1252 bytes; other units as "&#n;"
    Standard,          // the same, and control characters as references too
    PathName,          // cp1252 bytes; other units as '?'
};

// Serves twice: as the limit on an encoded length, which is returned in 16 bits, and as the
// largest value a numeric reference may carry, since a unit is 16 bits too.
constexpr uint32_t kMaxLength = 0xFFFF;

// The encoded form of units[i] (one character; pieces keep truncation on whole characters):
// its byte count, written to `piece` (room for "&#65535;").
size_t EncodePiece(Rules rules, const uint16_t* units, uint16_t i, uint16_t length, char* piece) {
    uint16_t u = units[i];
    bool withRefs = rules != Rules::PathName;
    // "&#" would read back as a reference: write the ampersand as one.
    bool ampersandHash = u == '&' && i + 1 < length && units[i + 1] == '#';
    // Tab, line feed and carriage return are left out, so the Standard rules write them as plain
    // bytes.
    bool control = (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0x7F;
    // A zero unit is treated as having no byte. It would otherwise end the encoded text early, and
    // as a reference it could not be read back, because ReadReference refuses the value 0. It
    // therefore becomes '?' under every rule set.
    int b = u == 0 ? -1 : UnitToByte(u);
    if (withRefs && (ampersandHash || (rules == Rules::Standard && control) || b < 0) && u != 0)
        return static_cast<size_t>(std::snprintf(piece, 9, "&#%u;", static_cast<unsigned>(u)));
    // Reached with b < 0 for a zero unit, or under the PathName rules for a unit outside cp1252.
    // An ampersand is written raw here unless a '#' follows it and references are in use.
    piece[0] = b < 0 ? '?' : static_cast<char>(b);
    return 1;
}

// A numeric reference at text[i]: its unit and its byte length, or 0.
size_t ReadReference(const unsigned char* text, size_t i, size_t length, uint16_t* unit) {
    // The shortest reference is four bytes, "&#n;", so index i + 3 must exist before the bytes
    // ahead are looked at.
    if (i + 3 >= length || text[i] != '&' || text[i + 1] != '#' || !IsDigit(text[i + 2])) return 0;
    uint32_t value = 0;
    size_t j = i + 2;
    // Stopping once the value passes 65535 keeps the arithmetic in range however many digits
    // follow: the largest value reachable is 65535 * 10 + 9 = 655359.
    while (j < length && IsDigit(text[j]) && value <= kMaxLength)
        value = value * 10 + (text[j++] - '0');
    // Rejects a missing semicolon, zero and anything above 65535. "&#99999;" stops at its
    // semicolon with 99999 and is refused, so the caller reads it as eight ordinary characters.
    if (j >= length || text[j] != ';' || value == 0 || value > kMaxLength) return 0;
    *unit = static_cast<uint16_t>(value);
    // The length counts the ampersand through the semicolon: for "&#65;" at i = 0, j ends at 4 and
    // the result is 5.
    return j + 1 - i;
}

// Calls take(unit) for every unit the bytes decode to.
template <class Take> void DecodeBytes(Rules rules, const unsigned char* text, size_t length, Take take) {
    for (size_t i = 0; i < length;) {
        uint16_t unit = 0;
        // Path names never go through ReadReference, so "&#65;" in a path stays five characters,
        // matching EncodePiece, which writes no references under those rules.
        size_t used = rules == Rules::PathName ? 0 : ReadReference(text, i, length, &unit);
        if (used) {
            take(unit);
            i += used;
        } else {
            // After a failed reference only the one byte is consumed, so the scan can still find a
            // real reference starting at the next byte.
            take(ByteToUnit(text[i++]));
        }
    }
}

// Conversions run for every text a program reads or writes: the working copies are kept.
thread_local std::vector<uint16_t> t_units;
// One pair of buffers per thread, shared by every format. Each conversion overwrites them, so
// nothing may point into them once the next conversion on the same thread begins.
thread_local std::vector<unsigned char> t_bytes;

// Converts in place: `buffer` holds `length` units on entry and terminated bytes on return. A null
// buffer or zero capacity gives 0 and writes nothing, not even a terminator.
template <Rules R> uint16_t Encode(const XSFormat*, void* buffer, uint16_t length, uint32_t byteCapacity) {
    if (!buffer || byteCapacity == 0) return 0;
    // The units must be copied out first, because one two-byte unit can grow to an eight-byte
    // reference and the output would overrun units not yet read.
    t_units.assign(static_cast<const uint16_t*>(buffer), static_cast<const uint16_t*>(buffer) + length);
    t_bytes.clear();
    char piece[9];
    for (uint16_t i = 0; i < length; ++i) {
        size_t n = EncodePiece(R, t_units.data(), i, length, piece);
        // The extra 1 keeps a byte for the terminator. With "ab" written and a seven-byte
        // reference next, 2 + 7 + 1 = 10 bytes are needed; at capacity 8 the text ends at "ab"
        // rather than inside the reference.
        if (t_bytes.size() + n + 1 > byteCapacity || t_bytes.size() + n > kMaxLength) break;
        t_bytes.insert(t_bytes.end(), piece, piece + n);
    }
    if (!t_bytes.empty()) std::memcpy(buffer, t_bytes.data(), t_bytes.size());
    static_cast<char*>(buffer)[t_bytes.size()] = 0;
    return static_cast<uint16_t>(t_bytes.size());
}

// In-place counterpart of Encode. `length` counts bytes here, while the result counts units. Below
// two bytes there is no room even for the terminator, so the buffer is left alone.
template <Rules R> uint16_t Decode(const XSFormat*, void* buffer, uint16_t length, uint32_t byteCapacity) {
    if (!buffer || byteCapacity < 2) return 0;
    // Each byte can widen to two, so writing units directly over the source would destroy bytes
    // still to be decoded.
    t_bytes.assign(static_cast<const unsigned char*>(buffer),
                   static_cast<const unsigned char*>(buffer) + length);
    // Whole units that fit, less one for the terminator: capacity 9 gives 9 / 2 - 1 = 3 units. The
    // check above keeps this from going below zero.
    size_t room = byteCapacity / 2 - 1;
    auto* out = static_cast<uint16_t*>(buffer);
    size_t n = 0;
    DecodeBytes(R, t_bytes.data(), t_bytes.size(), [&](uint16_t unit) {
        // Units beyond the room are dropped while the scan runs on to the end; `n` stays at
        // `room`, which keeps the terminator inside the buffer.
        if (n < room) out[n++] = unit;
    });
    out[n] = 0;
    return static_cast<uint16_t>(n);
}

// Runs the same EncodePiece steps as Encode without storing anything, so the size it reports is
// enough for the whole encoding. Units that need references make the size depend on the content,
// not just on the length.
template <Rules R>
int32_t MeasureEncode(const XSFormat*, uint32_t* bytes, const void* buffer, uint16_t length) {
    const auto* units = static_cast<const uint16_t*>(buffer);
    char piece[9];
    uint32_t total = 0;
    for (uint16_t i = 0; i < length; ++i) {
        size_t n = EncodePiece(R, units, i, length, piece);
        // Same cut-off as in Encode, so both stop before the same character when the text would
        // pass 65535 bytes.
        if (total + n > kMaxLength) break;
        total += static_cast<uint32_t>(n);
    }
    if (bytes) *bytes = total + 1;
    return static_cast<int32_t>(total);
}

// Counts by decoding with a callback that discards the units. Each unit uses up at least one byte,
// so the count cannot exceed the 16-bit `length`; "&#65;" counts as one unit and needs 4 bytes
// with the terminator.
template <Rules R>
int32_t MeasureDecode(const XSFormat*, uint32_t* bytes, const void* buffer, uint16_t length) {
    uint32_t count = 0;
    DecodeBytes(R, static_cast<const unsigned char*>(buffer), length, [&](uint16_t) { ++count; });
    if (bytes) *bytes = count * 2 + 2;
    return static_cast<int32_t>(count);
}

// The scan stops at 65535 even if no zero byte has turned up, so the result fits its 16 bits. Null
// counts as empty.
uint16_t EncodedLength(const XSFormat*, const void* text) {
    if (!text) return 0;
    const char* p = static_cast<const char*>(text);
    size_t n = 0;
    while (n < kMaxLength && p[n])
        ++n;
    return static_cast<uint16_t>(n);
}

// The encodings use single bytes, and a reference already counts as its separate characters in
// `length`, so the text need not be read. Widening first keeps 65535 + 1 from wrapping.
uint32_t EncodedByteSize(const XSFormat*, const void*, uint16_t length) {
    return uint32_t(length) + 1;
}

// One constant table per rule set. The functions hold no state in it, which is why they ignore
// their `self` argument.
template <Rules R>
constexpr XSFormat kFormat = {Encode<R>,        Decode<R>,     MeasureEncode<R>,
                              MeasureDecode<R>, EncodedLength, EncodedByteSize};

// --- token types --------------------------------------------------------------------------------

uint16_t MatchWhiteSpace(const XSType*, const uint16_t* units, uint16_t count) {
    return count && IsSpace(units[0]) ? 1 : 0;
}

uint16_t MatchLineEnd(const XSType*, const uint16_t* units, uint16_t count) {
    if (!count) return 0;
    // CR LF is taken as one line end of two units. A CR that is the last unit supplied counts as
    // 1, so a caller passing text in chunks gets 1 for a pair split between them.
    if (units[0] == 0x0D) return count > 1 && units[1] == 0x0A ? 2 : 1;
    return units[0] == 0x0A ? 1 : 0;
}

// Returns the end index of the run, which is also the token length because tokens start at index
// 0. Callers pass `from` = 1 once they have checked the first unit by a stricter rule.
uint16_t RunOf(bool (*part)(uint16_t), const uint16_t* units, uint16_t count, uint16_t from) {
    uint16_t n = from;
    while (n < count && part(units[n]))
        ++n;
    return n;
}

// The first unit must be a letter, after which digits, '.' and '-' are accepted too: "para.1-x y"
// gives 8, "1para" gives 0.
uint16_t MatchName(const XSType*, const uint16_t* units, uint16_t count) {
    return count && IsLetter(units[0]) ? RunOf(IsNameChar, units, count, 1) : 0;
}
uint16_t MatchNumber(const XSType*, const uint16_t* units, uint16_t count) {
    return RunOf(IsDigit, units, count, 0);
}
uint16_t MatchNameToken(const XSType*, const uint16_t* units, uint16_t count) {
    return RunOf(IsNameChar, units, count, 0);
}
uint16_t MatchNumberToken(const XSType*, const uint16_t* units, uint16_t count) {
    return count && IsDigit(units[0]) ? RunOf(IsNameChar, units, count, 1) : 0;
}
// Ends at the first control character, so a title cannot run past a line end or a tab.
uint16_t MatchTitle(const XSType*, const uint16_t* units, uint16_t count) {
    return RunOf(IsPrintable, units, count, 0);
}

constexpr XSType kWhiteSpace = {MatchWhiteSpace, 1};
constexpr XSType kLineEnd = {MatchLineEnd, 1};
constexpr XSType kName = {MatchName, 1};
constexpr XSType kNumber = {MatchNumber, 1};
constexpr XSType kNameToken = {MatchNameToken, 1};
constexpr XSType kNumberToken = {MatchNumberToken, 1};
constexpr XSType kTitle = {MatchTitle, 1};

uint16_t MatchCaseless(const XSType* self, const uint16_t* units, uint16_t count) {
    // Depends on the type being the first thing in CaselessInstance, so that the payload address a
    // client passes back as `self` is also the address of the instance.
    auto* instance = reinterpret_cast<const CaselessInstance*>(self);
    uint16_t n = instance->length;
    // An instance without text matches nothing; without this test it would report a successful
    // match of length 0, indistinguishable from failure by value but reached through a null text
    // pointer.
    if (n == 0 || count < n) return 0;
    for (uint16_t i = 0; i < n; ++i)
        if (UpperUnit(units[i]) != UpperUnit(instance->text[i])) return 0;
    return n;
}

// --- comparers ----------------------------------------------------------------------------------

uint16_t SameUnit(uint16_t u) {
    return u;
}

// Compares folded units by numeric value, not by any language's alphabet. When one string is a
// prefix of the other, the shorter sorts first: "ab" before "abc".
int16_t CompareBy(uint16_t (*fold)(uint16_t), const uint16_t* a, const uint16_t* b, uint16_t na,
                  uint16_t nb) {
    uint16_t n = na < nb ? na : nb;
    for (uint16_t i = 0; i < n; ++i) {
        uint16_t x = fold(a[i]), y = fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

int16_t CompareExact(const XSCmp*, const uint16_t* a, const uint16_t* b, uint16_t na, uint16_t nb) {
    return CompareBy(SameUnit, a, b, na, nb);
}
int16_t CompareCaseless(const XSCmp*, const uint16_t* a, const uint16_t* b, uint16_t na, uint16_t nb) {
    return CompareBy(UpperUnit, a, b, na, nb);
}
// Reading order: letters without regard to case first, then case decides.
int16_t CompareVisual(const XSCmp*, const uint16_t* a, const uint16_t* b, uint16_t na, uint16_t nb) {
    // The caseless pass covers the whole strings, lengths included, before case is considered.
    // "apple" sorts before "Banana" although 'a' is above 'B', and "Apple" before "apple" because
    // the second pass compares 65 with 97.
    int16_t primary = CompareBy(UpperUnit, a, b, na, nb);
    return primary ? primary : CompareBy(SameUnit, a, b, na, nb);
}

constexpr XSCmp kCaseSensitive = {CompareExact};
constexpr XSCmp kCaseless = {CompareCaseless};
constexpr XSCmp kVisualOrder = {CompareVisual};
constexpr XSCmp kTitleMatch = {CompareCaseless};

// --- metrics and seekers ------------------------------------------------------------------------

// One atom: a CR LF pair, a surrogate pair, or one unit.
uint16_t AtomLength(const XSMetric*, const uint16_t* units, uint16_t count) {
    if (!count) return 0;
    if (count > 1 && units[0] == 0x0D && units[1] == 0x0A) return 2;
    // Only a high surrogate followed by a low one counts as a pair. A lone surrogate falls through
    // and is one atom, so a caller stepping by atoms still advances.
    if (count > 1 && units[0] >= 0xD800 && units[0] < 0xDC00 && units[1] >= 0xDC00 && units[1] < 0xE000)
        return 2;
    return 1;
}
uint16_t StringLength(const XSMetric*, const uint16_t*, uint16_t count) {
    return count;
}

constexpr XSMetric kAtomLength = {AtomLength};
constexpr XSMetric kStringLength = {StringLength};

// The last place at or before `position` where a line may end: after white space or a hyphen,
// or before white space; `position` itself when there is none.
uint16_t BestBreak(const XSSeeker*, const uint16_t* units, uint16_t count, uint16_t position) {
    // The whole text fits before the wanted position, so its end is the break. This also keeps
    // units[position] below within bounds.
    if (position >= count) return count;
    if (IsSpace(units[position])) return position;
    // Looks at the unit before p, so the break falls after the space or hyphen. In "hello
    // big-world" from 12, the hyphen at index 9 gives 10. The search ends before p = 0, which
    // would leave an empty line.
    for (uint16_t p = position; p > 0; --p)
        if (IsSpace(units[p - 1]) || units[p - 1] == '-') return p;
    return position;
}

constexpr XSSeeker kBestBreak = {BestBreak};

// --- mutators -----------------------------------------------------------------------------------

template <uint16_t (*Map)(uint16_t)>
uint16_t Rewrite(const XSMut*, uint16_t* units, uint16_t length, uint32_t byteLimit) {
    // All or nothing: if the units do not fit the limit, none is changed. The terminator is not
    // touched and so not counted here, though MeasureSame does include it.
    if (!units || uint32_t(length) * 2 > byteLimit) return length;
    for (uint16_t i = 0; i < length; ++i)
        units[i] = Map(units[i]);
    return length;
}

// Case mapping is one unit to one unit, so the length never changes. The sum is done in 32 bits
// because 65535 units need 131072 bytes.
uint16_t MeasureSame(const XSMut*, const uint16_t*, uint16_t length, uint32_t* bytes) {
    if (bytes) *bytes = uint32_t(length) * 2 + 2;
    return length;
}

constexpr XSMut kLowerCase = {Rewrite<LowerUnit>, MeasureSame};
constexpr XSMut kUpperCase = {Rewrite<UpperUnit>, MeasureSame};

// --- names --------------------------------------------------------------------------------------

template <class P> constexpr ServiceInfo Fixed(const char* fpi, bool inContext, const P& payload) {
    // Keeps the address of `payload`, so the argument must be an object with static lifetime, as
    // the namespace constants passed below are; a temporary would leave the table pointing at
    // nothing.
    return ServiceInfo{fpi, ServiceKind::Payload, inContext, &payload, sizeof(P)};
}

// The flag after each name marks services that exist in a declaration context. The last three rows
// carry no fixed payload and are told apart by their kind.
const ServiceInfo kServices[] = {
    Fixed("+//Quorvex//XSFORMAT ISO 8859 with Standard Numeric References//EN", false,
          kFormat<Rules::NumericReferences>),
    Fixed("+//Quorvex//XSFORMAT Standard Representation in Context//EN", true, kFormat<Rules::Standard>),
    Fixed("+//Quorvex//XSFORMAT Operating System Path Name//EN", false, kFormat<Rules::PathName>),
    Fixed("+//Quorvex//XSTYPE White Space Character in Context//EN", true, kWhiteSpace),
    Fixed("+//Quorvex//XSTYPE Line Termination String//EN", false, kLineEnd),
    Fixed("+//Quorvex//XSTYPE SGML Name in Context//EN", true, kName),
    Fixed("+//Quorvex//XSTYPE SGML Number in Context//EN", true, kNumber),
    Fixed("+//Quorvex//XSTYPE SGML Name Token in Context//EN", true, kNameToken),
    Fixed("+//Quorvex//XSTYPE SGML Number Token in Context//EN", true, kNumberToken),
    Fixed("+//Quorvex//XSTYPE Tessary Title//EN", false, kTitle),
    Fixed("+//Quorvex//XSCMP Case Sensitive Match in Context//EN", true, kCaseSensitive),
    Fixed("+//Quorvex//XSCMP Caseless Match in Context//EN", true, kCaseless),
    Fixed("+//Quorvex//XSCMP Visual Sort Order in Context//EN", true, kVisualOrder),
    Fixed("+//Quorvex//XSCMP Tessary Title Match//EN", false, kTitleMatch),
    Fixed("+//Quorvex//XSMETRIC Atom Length in Context//EN", true, kAtomLength),
    Fixed("+//Quorvex//XSMETRIC Standard String Length in Context//EN", true, kStringLength),
    Fixed("+//Quorvex//XSSEEKER Best Breaking Position in Context//EN", true, kBestBreak),
    Fixed("+//Quorvex//XSMUT Lower Case in Context//EN", true, kLowerCase),
    Fixed("+//Quorvex//XSMUT Upper Case in Context//EN", true, kUpperCase),
    {"+//Quorvex//ENVCLASS Caseless Matching XSTypes in Context//EN", ServiceKind::CaselessClass, true,
     nullptr, 0},
    {"+//Quorvex//CONTEXT SGML Declaration in Context//EN", ServiceKind::Context, false, nullptr, 0},
    {"+//Quorvex//ENVPTR Default 1.0 Concrete Syntax in Context//EN", ServiceKind::SyntaxPointer, true,
     nullptr, 0},
};

} // namespace

// Maps single units only and returns anything without a one-unit capital unchanged, such as 0xDF.
// Matching, comparing and the upper-case mutator all fold through here, so a change affects them
// together.
uint16_t UpperUnit(uint16_t u) {
    if (u >= 'a' && u <= 'z') return u - 32;
    // The Latin-1 small letters sit 32 above their capitals; 0xF7 is the division sign in the
    // middle of that range.
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return u - 32;
    switch (u) {
    // 0xFF cannot use the offset, since 0xFF - 32 is 0xDF, a different small letter. Its capital
    // lies outside Latin-1.
    case 0xFF:
        return 0x178;
    case 0x161:
        return 0x160;
    case 0x153:
        return 0x152;
    case 0x17E:
        return 0x17D;
    default:
        return u;
    }
}

uint16_t LowerUnit(uint16_t u) {
    if (u >= 'A' && u <= 'Z') return u + 32;
    // Mirrors the range in UpperUnit, with the multiplication sign 0xD7 left out, so each letter
    // mapped by one function is mapped back by the other.
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return u + 32;
    switch (u) {
    case 0x178:
        return 0xFF;
    case 0x160:
        return 0x161;
    case 0x152:
        return 0x153;
    case 0x17D:
        return 0x17E;
    default:
        return u;
    }
}

const ServiceInfo* FindServiceInfo(const char* fpi) {
    if (!fpi) return nullptr;
    // Names are compared byte for byte, case included. The result points into the static table, so
    // callers must not free it.
    for (const ServiceInfo& info : kServices)
        if (std::strcmp(info.fpi, fpi) == 0) return &info;
    return nullptr;
}

void InitCaselessInstance(CaselessInstance* instance) {
    instance->type = XSType{MatchCaseless, 0};
    instance->text = nullptr;
    instance->length = 0;
}

// The length word stays below a full match, so that a caller testing "more than the word"
// accepts exactly the full matches.
void SetCaselessText(CaselessInstance* instance, const uint16_t* stored, uint16_t length) {
    // Only the pointer is kept, so the units must outlive the instance or the next call that sets
    // its text.
    instance->text = stored;
    instance->length = length;
    // Three units give 2 and one unit gives 0. Empty text is handled apart, because 0 - 1 would
    // wrap to 65535 in the 16-bit field.
    instance->type.minimum = length ? length - 1 : 0;
}

} // namespace envbroker
