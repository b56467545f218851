#include "io/tokens.h"

#include "syntax.h"

#include <cstring>
#include <string>

bool EncodeToken(const TokenEvent& event, std::vector<uint16_t>& out) {
    int payload = PayloadClass(event.code);
    if (payload < 0) return false;
    out.push_back(event.code);
    if (payload == 4) {
        out.push_back(event.Value());
    } else if (payload == 1) {
        // A counted token may arrive as terminated units; it is stored with its count.
        size_t n = event.UnitCount();
        if (n > 0xFFFF) return false;
        out.push_back(static_cast<uint16_t>(n));
        out.insert(out.end(), event.Units(), event.Units() + n);
    } else if (payload == 2) {
        size_t n = event.form == kFormCounted || event.form == kFormTerminated ? event.UnitCount() : 0;
        for (size_t i = 0; i < n; ++i)
            if (event.Units()[i] != 0) out.push_back(event.Units()[i]);
        out.push_back(0);
    }
    return true;
}

namespace {

// A unit that the standard representation does not hold as the same byte.
bool UnitNotPlain(uint16_t u) {
    return (uint16_t(u - 0x20) >= 0x5F) & (u != '\t') & (u != '\n') & (u != '\r');
}

// Whether a text of at least four units is printable ASCII without an ampersand: four units a
// turn in one word, the last four read again where the count is not a multiple of four. A lane's
// high bit tells: a unit from 0x8000 (looked at before the sums, so that none carries into the
// next lane), below 0x20, from 0x7F, or equal to '&'.
bool PrintableWithoutAmpersand(const uint16_t* units, size_t count) {
    constexpr uint64_t kOnes = 0x0001000100010001ull, kHigh = kOnes * 0x8000;
    uint64_t bad = 0;
    auto look = [&](const uint16_t* at) {
        uint64_t x;
        std::memcpy(&x, at, sizeof x);
        uint64_t amp = x ^ (kOnes * '&');
        bad |= x | ~(x + kOnes * (0x8000 - 0x20)) | (x + kOnes * (0x8000 - 0x7F)) | ((amp - kOnes) & ~amp);
    };
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
        look(units + i);
    if (i < count) look(units + count - 4);
    return (bad & kHigh) == 0;
}

} // namespace

bool TextUnitsAsTheyAre(const SyntaxServices* syntax, const XText& text) {
    if (!syntax || !syntax->standard) return true;
    // Most texts are printable ASCII, tabs and line ends, which the standard representation
    // holds as the same bytes; only an ampersand before '#' becomes a reference there. Each
    // unit looked at once, the last on its own.
    const uint16_t* units = text.Data();
    uint16_t length = text.Length();
    // Most are names: printable ASCII in a few words.
    if (length == 0 || (length >= 4 && PrintableWithoutAmpersand(units, length))) return true;
    if (UnitNotPlain(units[length - 1])) return false;
    return !AnyUnitAt(units, length - 1u, [](const uint16_t* at) {
        return UnitNotPlain(at[0]) | ((at[0] == '&') & (at[1] == '#'));
    });
}

void AppendTextUnits(const SyntaxServices* syntax, const XText& text, std::vector<uint16_t>& out) {
    if (TextUnitsAsTheyAre(syntax, text)) {
        out.insert(out.end(), text.Data(), text.Data() + text.Length());
        return;
    }
    XString encoded(text);
    encoded.SetType(syntax->standard);
    const auto* bytes = reinterpret_cast<const unsigned char*>(encoded.Data());
    uint32_t size = encoded.ByteSize();
    for (uint32_t i = 0; i + 1 < size && bytes[i]; ++i)
        out.push_back(bytes[i]);
}

bool DecodeTextUnits(const SyntaxServices* syntax, const uint16_t* units, size_t count, XString& out) {
    const XSFormat* standard = syntax ? syntax->standard : nullptr;
    if (!standard) {
        if (count > 0xFFFE) return false;
        return out.AssignUnits(units, static_cast<uint16_t>(count));
    }
    // Most texts are plain: every unit is a byte the standard representation reads back as
    // itself (no reference can start without '&'), so the units are taken as they are.
    bool odd = count > 0xFFFE || AnyUnitAt(units, count, [](const uint16_t* at) {
                   uint16_t u = *at;
                   return u == 0 || u == '&' || u > 0xFF || uint16_t(u - 0x80) < 0x20;
               });
    if (!odd) return out.AssignUnits(units, static_cast<uint16_t>(count));
    // A unit that no byte holds is carried as a numeric reference, which the format reads back.
    std::string bytes;
    bytes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (units[i] > 0 && units[i] < 0x100)
            bytes += static_cast<char>(units[i]);
        else if (units[i] != 0)
            bytes += "&#" + std::to_string(units[i]) + ";";
    }
    if (bytes.size() > 0xFFFE) return false;
    bytes += '\0';
    return out.AssignCounted(standard, bytes.data(), static_cast<uint16_t>(bytes.size() - 1));
}

bool TokenText(const SyntaxServices* syntax, const TokenEvent& event, XString& out) {
    if (event.form != kFormCounted && event.form != kFormTerminated) {
        out.Clear();
        return true;
    }
    return DecodeTextUnits(syntax, event.Units(), event.UnitCount(), out);
}
