// Numbers as text (SetInteger, SetFixed) and message placeholders (TextSubstitution).
// Dates and times are in xdate.cpp.
#include "text/xformat.h"
#include "syntax.h"
#include "text/xtext-private.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// Turns numbers and other program bytes into string text, and replaces placeholders in messages.
// SetInteger and SetFixed build 8-bit text and pass it through AssignProgramBytes, which leaves
// the target empty when the text is too long. TextSubstitution works in two steps driven by
// XString::Substitute: Measure tells how many bytes the result needs, then Rewrite changes the
// units in place. Both search again with Find, so the binding must not change between them.
void AssignProgramBytes(XString& target, const char* bytes, size_t count) {
    if (count >= XString::kMaxUnits) {
        target.Clear();
        return;
    }
    if (const XSFormat* type = TextServices::ProgramTextType()) {
        target.AssignCounted(type, bytes, static_cast<uint16_t>(count));
        return;
    }
    target.Clear();
    if (!target.Reserve(uint32_t(count) * 2 + 2)) return;
    uint16_t* units = target.Data();
    for (size_t i = 0; i < count; ++i)
        units[i] = static_cast<unsigned char>(bytes[i]);
    target.SetLength(static_cast<uint16_t>(count));
}

XString& XString::SetInteger(int32_t value, uint16_t minDigits) {
    // Negated as unsigned, since the lowest int32_t has no positive counterpart.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    uint32_t digits = 0, v = magnitude;
    for (; v > 999; v /= 10000)
        digits += 4;
    for (; v > 9; v /= 100)
        digits += 2;
    for (; v; v /= 10)
        digits += 1;
    // A value of 0 has counted no digits, so minDigits 0 gives empty text and 1 gives "0". The cap
    // leaves room for the sign below the limit of AssignProgramBytes.
    digits = std::min<uint32_t>(std::max<uint32_t>(digits, minDigits), kMaxUnits - 2);
    // The sign comes on top of the digits: -5 with minDigits 3 starts as "0000", gets its 5 at the
    // end and becomes "-005".
    std::string text(digits + (value < 0 ? 1 : 0), '0');
    size_t at = text.size();
    for (uint32_t rest = magnitude; rest && at > 0; rest /= 10)
        text[--at] = static_cast<char>('0' + rest % 10);
    if (value < 0) text[0] = '-';
    AssignProgramBytes(*this, text.data(), text.size());
    return *this;
}

XString& XString::SetFixed(double value, int precision, int width) {
    // This first call writes nothing and just measures. Width covers sign and point too: 3.14159
    // with precision 2 and width 8 gives "00003.14".
    int n = std::snprintf(nullptr, 0, "%0*.*f", width, precision, value);
    if (n < 0 || uint32_t(n) >= kMaxUnits) {
        Clear();
        return *this;
    }
    std::string text(size_t(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%0*.*f", width, precision, value);
    AssignProgramBytes(*this, text.data(), size_t(n));
    return *this;
}

// --- TextSubstitution ---------------------------------------------------------------------------

TextSubstitution::TextSubstitution() : TextSubstitution(TextServices::Instance()) {}

TextSubstitution::TextSubstitution(const TextServices* services) {
    // Set before the early return: without services the mutator can still be called, but Find
    // reports no match and the text stays unchanged.
    operations_ = Operations{XSMut{Rewrite, Measure}, this};
    if (!services) return;
    placeholder_ = services->NewCaselessInstance();
    atoms_ = services->atomLength;
}

TextSubstitution::~TextSubstitution() {
    EnvRelease(placeholder_);
}

// The result points into this object and is the same on each call, so apply it before binding the
// next placeholder and while the object lives.
const XSMut* TextSubstitution::Bind(const char* placeholder, const XString& replacement) {
    AppString text(placeholder);
    EnvSetText(placeholder_, text.Data(), text.Length());
    replacement_ = replacement;
    return &operations_.mutator;
}

int32_t TextSubstitution::Find(const uint16_t* units, uint16_t length, uint16_t* matched) const {
    const auto* type = static_cast<const XSType*>(EnvPayload(placeholder_));
    if (!type || type->minimum == 0 || length == 0) return -1;
    for (uint16_t pos = 0; pos < length;) {
        uint16_t rest = length - pos;
        uint16_t n = type->match(type, units + pos, rest);
        if (n > type->minimum && n <= rest) {
            *matched = n;
            return pos;
        }
        // Steps by whole atoms so that no match starts inside one. Without a metric, the start of
        // the text is the one place tested.
        uint16_t step = atoms_ ? atoms_->measure(atoms_, units + pos, rest) : 0;
        if (step == 0 || step >= rest) break;
        pos += step;
    }
    return -1;
}

uint16_t TextSubstitution::Rewrite(const XSMut* self, uint16_t* units, uint16_t length, uint32_t byteLimit) {
    const TextSubstitution& s = *reinterpret_cast<const Operations*>(self)->owner;
    uint16_t matched = 0;
    int32_t at = s.Find(units, length, &matched);
    if (at < 0) return length;
    uint32_t added = s.replacement_.Length();
    uint32_t result = uint32_t(length) - matched + added;
    if (result * 2 + 2 > byteLimit) return length; // would not fit: unchanged
    // The rest moves before the replacement is written, or a longer replacement would overwrite
    // it. In "Open %s?" with a 5-unit replacement, the "?" moves from 7 to 10 and the length
    // becomes 8 - 2 + 5 = 11. Substitute writes the terminator afterwards through SetLength.
    std::memmove(units + at + added, units + at + matched, (length - at - matched) * 2);
    std::memcpy(units + at, s.replacement_.Data(), added * 2);
    return static_cast<uint16_t>(result);
}

uint16_t TextSubstitution::Measure(const XSMut* self, const uint16_t* units, uint16_t length,
                                   uint32_t* bytes) {
    const TextSubstitution& s = *reinterpret_cast<const Operations*>(self)->owner;
    uint16_t matched = 0;
    uint32_t result = length;
    if (s.Find(units, length, &matched) >= 0) result = uint32_t(length) - matched + s.replacement_.Length();
    // Not capped, unlike the returned count, so that Reserve refuses a result that is too long.
    if (bytes) *bytes = result * 2 + 2;
    return static_cast<uint16_t>(std::min<uint32_t>(result, XString::kMaxUnits));
}
