// The text form of a colour: model name, values and palette-kind name separated by commas.
// Names are resource texts of at most 9 characters, compared exactly.
#include "clrmain.h"

#include "loadstr.h"

#include "win32/win32.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr UINT kStrKindBase = 14452; // + kind 1-11

struct ModelName {
    int model;
    UINT id;
};
constexpr ModelName kModelNames[] = {
    {kModelSpot, 14464}, {kModelCmyk100, 14465}, {kModelCmyk255, 14466}, {kModelCmy, 14467},
    {kModelRgb, 14468},  {kModelHsb, 14469},     {kModelHls, 14470},     {kModelBlackWhite, 14471},
    {kModelGrey, 14472}, {kModelYiq, 14473},     {kModelLab, 14474},
};

// Room for 9 characters and the terminator.
struct Name {
    char text[10];
};

// Longer resource texts are cut to 9 characters here, both for writing and for comparing, so a
// name that was written cut is still recognised when read back.
Name LoadName(UINT id) {
    Name n;
    lstrcpynA(n.text, LoadStr(id), sizeof n.text);
    return n;
}

// A model that isn't in the table gives an empty name.
Name ModelNameOf(int model) {
    for (const ModelName& m : kModelNames)
        if (m.model == model) return LoadName(m.id);
    return Name{};
}

Name KindName(int kind) {
    return LoadName(kStrKindBase + kind);
}

// Kind written for models 2 and 5: the record's own when it names a fixed or caller palette.
int WrittenKind(int kind) {
    return (kind >= 1 && kind <= 11 && kind != 5) ? kind : 5;
}

// The first digit run of a token as an unsigned number (wrapping); a minus sign right before
// it counts only for signed fields. A token without digits, or none, gives 0.
long TokenValue(const char* token, bool isSigned = false) {
    if (!token) return 0;
    const char* p = token;
    while (*p && !std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    uint32_t v = 0;
    // The test p > token keeps p[-1] inside the token when it starts with a digit. "-12" gives -12
    // for a signed field and 12 for an unsigned one.
    const bool negative = isSigned && p > token && p[-1] == '-';
    while (std::isdigit(static_cast<unsigned char>(*p)))
        v = v * 10 + static_cast<uint32_t>(*p++ - '0');
    return negative ? -static_cast<long>(v) : static_cast<long>(v);
}

// Keeps the caller's present colour if ClrNormalize accepts it, and otherwise falls back to white.
void UseDefault(ColorRecord* record) {
    if (!ClrNormalize(record)) ClrInitRgbWhite(record);
}

} // namespace

// Needs room for kClrTextSize bytes in out. A record without a model is changed to CMYK
// percentages in the caller's copy too, not just in the text. For a model that isn't handled, out
// is left untouched.
void ClrColorToText(ColorRecord* record, char* out) {
    if (record->model == kModelNone) record->model = kModelCmyk100;
    const int model = record->model;
    const uint8_t* v = record->value;
    const Name name = ModelNameOf(model);
    const Name plain = KindName(5);
    switch (model) {
    case kModelSpot:
        // The first number is signed and the second unsigned, both 16 bits wide. Spot colours are
        // written with kind 3 whatever the record says.
        std::snprintf(out, kClrTextSize, "%s,%d,%d,%s", name.text, ClrGetS16(record, 0),
                      static_cast<uint16_t>(ClrGetS16(record, 2)), KindName(3).text);
        break;
    case kModelCmyk100:
        std::snprintf(out, kClrTextSize, "%s,%d,%d,%d,%d,%s", name.text, v[0], v[1], v[2], v[3],
                      KindName(WrittenKind(record->paletteKind)).text);
        break;
    case kModelCmyk255:
        std::snprintf(out, kClrTextSize, "%s,%d,%d,%d,%d,%s", name.text, v[0], v[1], v[2], v[3], plain.text);
        break;
    case kModelCmy:
    case kModelYiq:
        std::snprintf(out, kClrTextSize, "%s,%d,%d,%d,%s", name.text, v[0], v[1], v[2], plain.text);
        break;
    case kModelRgb:
        // The RGB bytes are written in reverse, value[2] first; ClrColorFromText reverses them
        // again, so the two must change together.
        std::snprintf(out, kClrTextSize, "%s,%d,%d,%d,%s", name.text, v[2], v[1], v[0],
                      KindName(WrittenKind(record->paletteKind)).text);
        break;
    case kModelHsb:
    case kModelHls:
        // The hue takes up value bytes 0 and 1 as one 16-bit number, which is why the other two
        // parts come from bytes 2 and 3.
        std::snprintf(out, kClrTextSize, "%s,%d,%d,%d,%s", name.text, ClrGetS16(record, 0), v[2], v[3],
                      plain.text);
        break;
    case kModelBlackWhite:
        std::snprintf(out, kClrTextSize, "%s,%d,%s", name.text, static_cast<int>(ClrGetS32(record)),
                      plain.text);
        break;
    case kModelGrey:
        std::snprintf(out, kClrTextSize, "%s,%d,%s", name.text, v[0], plain.text);
        break;
    case kModelLab:
        // The second and third values are signed: a byte of 246 is written as -10, and reading -10
        // back gives 246.
        std::snprintf(out, kClrTextSize, "%s,%d,%d,%d,%s", name.text, v[0], static_cast<int8_t>(v[1]),
                      static_cast<int8_t>(v[2]), plain.text);
        break;
    default:
        break;
    }
}

// Cuts the text up in place, so the caller's string is changed. The record is replaced only at the
// end, once all values are read, except where the text is unusable and UseDefault decides.
void ClrColorFromText(ColorRecord* record, char* text) {
    std::vector<const char*> t; // t[0] is the model token
    // strtok treats a run of commas as one, so an empty field doesn't count and the fields after
    // it move forward. The tokens point into text.
    for (char* token = std::strtok(text, ","); token; token = std::strtok(nullptr, ","))
        t.push_back(token);
    if (t.empty()) {
        UseDefault(record);
        return;
    }
    int model;
    bool named;
    if (std::isupper(static_cast<unsigned char>(t[0][0]))) {
        named = true;
        // A capitalised name that matches no model is read as CMYK percentages.
        model = kModelCmyk100;
        for (const ModelName& m : kModelNames)
            if (std::strcmp(LoadName(m.id).text, t[0]) == 0) model = m.model;
    } else if (const char* x = std::strchr(t[0], 'x')) {
        // The numeric form gives the model number after an x, so "x5" means model 5. Without a
        // digit right after the x, the model is CMYK percentages.
        named = false;
        model = std::isdigit(static_cast<unsigned char>(x[1])) ? static_cast<int>(TokenValue(x + 1))
                                                               : kModelCmyk100;
    } else {
        UseDefault(record);
        return;
    }
    auto at = [&](size_t i) -> const char* { return i < t.size() ? t[i] : nullptr; };
    // Missing fields read as 0, and larger numbers keep their low 8 bits, so 300 becomes 44.
    auto byte = [&](size_t i) { return static_cast<uint8_t>(TokenValue(at(i)) & 0xFF); };

    ColorRecord r{};
    r.model = static_cast<uint16_t>(model);
    // Index of the field holding the palette kind, one past the model's values; 0 means that the
    // model has none.
    size_t kindToken = 0;
    switch (model) {
    case kModelSpot:
        ClrSetS16(&r, 0, static_cast<int16_t>(TokenValue(at(1), true)));
        ClrSetS16(&r, 2, static_cast<int16_t>(TokenValue(at(2))));
        kindToken = 3;
        break;
    case kModelCmyk100:
    case kModelCmyk255:
        for (int i = 0; i < 4; ++i)
            r.value[i] = byte(1 + i);
        kindToken = 5;
        break;
    case kModelCmy:
    case kModelYiq:
        for (int i = 0; i < 3; ++i)
            r.value[i] = byte(1 + i);
        kindToken = 4;
        break;
    case kModelLab:
        r.value[0] = byte(1);
        r.value[1] = static_cast<uint8_t>(TokenValue(at(2), true) & 0xFF);
        r.value[2] = static_cast<uint8_t>(TokenValue(at(3), true) & 0xFF);
        kindToken = 4;
        break;
    case kModelRgb:
        // Undoes the reversed order in which ClrColorToText writes these bytes.
        r.value[2] = byte(1);
        r.value[1] = byte(2);
        r.value[0] = byte(3);
        kindToken = 4;
        break;
    case kModelHsb:
    case kModelHls:
        ClrSetS16(&r, 0, static_cast<int16_t>(TokenValue(at(1), true)));
        r.value[2] = byte(2);
        r.value[3] = byte(3);
        kindToken = 4;
        break;
    case kModelBlackWhite:
        ClrSetS32(&r, static_cast<int32_t>(TokenValue(at(1), true)));
        kindToken = 2;
        break;
    case kModelGrey:
        r.value[0] = byte(1);
        kindToken = 2;
        break;
    default:
        break;
    }
    // Kind 5 stands unless a named model is followed by a kind name that matches. The numeric form
    // doesn't look for a kind, and an unknown kind name is ignored.
    r.paletteKind = 5;
    if (named && kindToken && at(kindToken)) {
        for (int kind = 1; kind <= 11; ++kind)
            if (std::strcmp(KindName(kind).text, at(kindToken)) == 0)
                r.paletteKind = static_cast<uint16_t>(kind);
    }
    *record = r;
}
