// The installed-font table: the faces GDI reports for the screen (and, with an outside Type 1
// rasteriser, the faces it renders), merged by name; conversions between GDI weights and style
// bits; and the creation of the GDI fonts of a realisation.
#include "fontmgr-private.h"

#include "loadstr.h"
#include "zeltaime.h"

#include "win32/win32.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// The block holds count InstalledFont records back to back. An entry that serves both as symbol
// and as text face is counted in both textCount and symbolCount, so their sum can exceed count.
struct Table {
    MemHandle block = 0;
    int count = 0;
    int textCount = 0;
    int symbolCount = 0;
};
Table table;
// At 0, FMCreateGdiFonts measures a probe font and sets an explicit width; at other values lfWidth
// stays 0 and GDI picks the width.
int widthMode = 1;

// The pointer holds only until the block grows, since reallocation may move it; callers fetch it
// anew after adding.
InstalledFont* Entries() {
    return table.block ? static_cast<InstalledFont*>(MemLock(table.block, 2)) : nullptr;
}

// The prefixes are the 77 consecutive string ids 25248 to 25324.
constexpr UINT kExclusionFirst = 25248;
constexpr int kExclusionCount = 77;

// The face begins with one of the exclusion prefixes (ignoring case; empty texts match nothing).
bool IsExcludedName(const char* face) {
    for (int i = 0; i < kExclusionCount; i++) {
        const char* prefix = LoadStr(kExclusionFirst + i);
        size_t n = std::strlen(prefix);
        // Without the n > 0 test an empty prefix would exclude all faces, because a comparison
        // over zero characters reports equality.
        if (n > 0 && strncasecmp(face, prefix, n) == 0) return true;
    }
    return false;
}

bool IsFarEast(BYTE charSet) {
    // The zero test matters because ANSI_CHARSET is also 0: without it, plain ANSI faces would
    // count as Far Eastern whenever no such charset is active.
    int farEast = ImeGetCharset();
    return farEast != 0 && charSet == farEast;
}

struct StyleCollector {
    uint32_t styles = 0;
    bool anyMember;
};

// Runs once per member of a family and ORs its weight and slant into the collector. Returning 1
// even for a skipped member keeps the enumeration going.
int CALLBACK CollectStyle(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM data) {
    auto* c = reinterpret_cast<StyleCollector*>(data);
    bool trueType = (type & TRUETYPE_FONTTYPE) && !(type & RASTER_FONTTYPE);
    if (!trueType && !c->anyMember) return 1;
    c->styles |= FMWeightToStyle(font);
    // Underline and strikeout are three-bit fields at bits 18 and 24, above the 18 weight/slant
    // bits. The field is cleared before 1 is stored, so repeated members leave the same value.
    if (font->lfUnderline) c->styles = (c->styles & ~(7u << 18)) | 1u << 18;
    if (font->lfStrikeOut) c->styles = (c->styles & ~(7u << 24)) | 1u << 24;
    return 1;
}

// The Type 1 rasteriser's configuration: whether it is in use, and the key names of its fonts.
constexpr const char* kType1Ini = "atm.ini";
constexpr DWORD kType1ListBytes = 32700;
constexpr int kType1ListNames = 1000;

// An empty "ATM" setting yields an empty list, and then no face counts as the rasteriser's.
std::vector<std::string> Type1ListedNames() {
    char setting[10] = {};
    GetPrivateProfileStringA("Settings", "ATM", "", setting, sizeof setting, kType1Ini);
    if (!setting[0]) return {};
    std::vector<char> keys(kType1ListBytes);
    // A null key name makes the call return all key names of the section, each ending in a null,
    // with one more null after the last.
    DWORD n = GetPrivateProfileStringA("Fonts", nullptr, "", keys.data(), kType1ListBytes, kType1Ini);
    std::vector<std::string> names;
    for (DWORD at = 0; at < n && keys[at] && int(names.size()) < kType1ListNames;) {
        names.emplace_back(&keys[at]);
        // Steps over the name and its null: after "Arial" at 0 the next name starts at 6.
        at += DWORD(names.back().size()) + 1;
    }
    return names;
}

// A face is the rasteriser's when one of its key names begins with the face name.
bool ListedByType1(const std::vector<std::string>& names, const char* face) {
    size_t n = std::strlen(face);
    // The comparison is case-sensitive and covers the length of the face: "Times" matches the key
    // "Times New", but the key "Tim" does not match "Times".
    for (const std::string& name : names)
        if (name.compare(0, n, face) == 0) return true;
    return false;
}

struct FaceEnum {
    HDC dc;
    int deviceFlag;
    int deviceOnly;
    std::vector<std::string> type1Names;
    bool failed = false;
};

// Called once per family. With deviceFlag 0 only TrueType faces pass; otherwise the others pass
// too, and those not listed by the rasteriser are marked as device faces. deviceOnly narrows the
// result to these.
int CALLBACK AddFace(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD type, LPARAM data) {
    auto* e = reinterpret_cast<FaceEnum*>(data);
    bool trueType = (type & TRUETYPE_FONTTYPE) && !(type & RASTER_FONTTYPE);
    bool device = !trueType && e->deviceFlag && !ListedByType1(e->type1Names, font->lfFaceName);
    if (e->deviceOnly && !device) return 1;
    if (!trueType && !e->deviceFlag) return 1;
    StyleCollector styles{0, e->deviceFlag != 0};
    // The outer enumeration gives one member per family, so a second one by face name gathers the
    // styles of its members.
    EnumFontFamiliesA(e->dc, font->lfFaceName, CollectStyle, reinterpret_cast<LPARAM>(&styles));
    if (styles.styles == 0) return 1;
    int farEast = metrics && IsFarEast(metrics->tmCharSet);
    bool symbol = font->lfCharSet == SYMBOL_CHARSET;
    // A symbol face is added twice, first as symbol, then as text. The second call finds the entry
    // just made and merges, so one record ends up with both bits.
    if (!FMAddInstalledFont(font, styles.styles, symbol, farEast, device, 1, 1) ||
        (symbol && !FMAddInstalledFont(font, styles.styles, 0, farEast, device, 1, 1))) {
        // Returning 0 stops the enumeration; the flag tells FMEnumGdiFonts that it was stopped by
        // a failed addition.
        e->failed = true;
        return 0;
    }
    return 1;
}

} // namespace

// Forgets the handle without freeing it; a table that owns a block is released through
// FMTableFree.
void FMTableReset() {
    table = Table{};
}

int FMTableFree() {
    if (table.block) MemFree(table.block);
    table = Table{};
    return 1;
}

int FMGetFontCount() {
    return table.count;
}
int FMGetTextFontCount() {
    return table.textCount;
}

// Entries are keyed by face name, ignoring case, together with the device bit, so a device face
// and a non-device face of the same name stay separate. A match is updated in place; otherwise one
// record is appended. Returns 0 on a null font or when memory runs out.
int FMAddInstalledFont(const LOGFONTA* font, uint32_t styles, int symbol, int farEast, int device,
                       int technology, int available) {
    if (!font) return 0;
    InstalledFont record{};
    lstrcpynA(record.faceName, font->lfFaceName, 32);
    record.styles = styles;
    record.technology = technology;
    record.available = available;
    // Flag bits: 1 symbol, 2 text, 4 Far East, 8 device; 16 is added below for an excluded name.
    record.flags = (symbol ? 1u : 2u) | (farEast ? 4u : 0u) | (device ? 8u : 0u);
    if (IsExcludedName(record.faceName)) record.flags |= 16;
    record.charSet = font->lfCharSet;
    record.pitchAndFamily = font->lfPitchAndFamily;

    InstalledFont* entries = Entries();
    for (int i = 0; i < table.count; i++) {
        InstalledFont& e = entries[i];
        if (strcasecmp(e.faceName, record.faceName) != 0 || (e.flags & 8) != (record.flags & 8)) continue;
        // Counters rise only when an entry gains the bit for the first time, so enumerating the
        // same face again does not inflate them.
        if ((record.flags & 2) && !(e.flags & 2)) {
            e.flags |= 2;
            table.textCount++;
        }
        if ((record.flags & 1) && !(e.flags & 1)) {
            e.flags |= 1;
            table.symbolCount++;
        }
        e.flags |= record.flags & 4;
        // Technology 0, the Type 1 rasteriser, takes over an existing entry and adds its weights.
        // Merging another technology leaves the entry's technology and styles unchanged.
        if (technology == 0) {
            e.technology = 0;
            e.styles |= styles & kFontWeightMask;
        }
        e.available = available;
        return 1;
    }
    MemHandle grown = table.block
                          ? MemReAlloc(table.block, int32_t(sizeof(InstalledFont)) * (table.count + 1), 0)
                          : MemAlloc(0, 0, int32_t(sizeof(InstalledFont)));
    // The handle and count are stored only after success, so a failed growth leaves the table's
    // fields as they were.
    if (!grown) return 0;
    table.block = grown;
    Entries()[table.count] = record;
    table.count++;
    if (symbol)
        table.symbolCount++;
    else
        table.textCount++;
    return 1;
}

// The result points into the table block and must not be kept across an FMAddInstalledFont call,
// which may move it.
const InstalledFont* FMTableEntry(int index) {
    if (!FMIsValidFontIndex(index)) return nullptr;
    return &Entries()[index];
}

int FMIsValidFontIndex(int index) {
    return index >= 0 && index < table.count ? 1 : 0;
}
int FMIsFontAvailable(int index) {
    const InstalledFont* e = FMTableEntry(index);
    return e && e->available == 1 ? 1 : 0;
}
int FMIsSymbolFont(int index) {
    const InstalledFont* e = FMTableEntry(index);
    return e && (e->flags & 1) ? 1 : 0;
}

int FMTableGetInfo(int index, FontInfo* info) {
    const InstalledFont* e = FMTableEntry(index);
    if (!e || !info) return 0;
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->faceName, e->faceName, 32);
    info->faceName[31] = 0;
    info->index = index;
    info->styles = e->styles;
    info->technology = e->technology;
    // Symbol and text keep bits 1 and 2, device moves from 8 to 4 and excluded from 16 to 8; the
    // Far East bit is not reported. Entry flags 26 (2 + 8 + 16) thus become 14, plus the
    // availability bit.
    info->flags = (e->flags & 1) | (e->flags & 2) | ((e->flags >> 3) & 1) << 2 | ((e->flags >> 4) & 1) << 3 |
                  (e->available == 1 ? kFontInfoAvailable : 0);
    return 1;
}

int FMTableGetStyles(int index, uint32_t* styles) {
    const InstalledFont* e = FMTableEntry(index);
    if (!e) {
        // 64 is the bit FMWeightToStyle gives for weight 400 upright, so the caller gets a usable
        // style even on failure.
        if (styles) *styles = 64;
        return 0;
    }
    if (styles) *styles = e->styles;
    return 1;
}

int FMIsSingleStyle(const uint32_t* style) {
    uint32_t bits = *style & kFontWeightMask;
    // bits & (bits - 1) clears the lowest set bit: 64 leaves 0 and passes, 96 leaves 64 and fails.
    return bits != 0 && (bits & (bits - 1)) == 0 ? 1 : 0;
}

// Returns the first entry with both the name and the style, so where entries share a name, a later
// one can be found if the earlier lacks the style. -1 means no match or a style that is not
// single.
int FMTableFindStyled(const char* name, const uint32_t* style) {
    if (!name || !style || !FMIsSingleStyle(style)) return -1;
    InstalledFont* entries = Entries();
    for (int i = 0; i < table.count; i++)
        if (strcasecmp(entries[i].faceName, name) == 0 && (entries[i].styles & *style & kFontWeightMask))
            return i;
    return -1;
}

// Each weight has two bits, upright then italic. Weight 700 italic gives k = 6 and bit 13, or
// 8192; 450 rounds down to 400; 900 and above share k = 8. Below 100 the result is bit 0, whatever
// the slant.
uint32_t FMWeightToStyle(const LOGFONTA* font) {
    LONG w = font->lfWeight;
    if (w < 100) return 1;
    int k = w >= 900 ? 8 : int(w / 100) - 1;
    return 1u << (2 * k + (font->lfItalic ? 1 : 0));
}

// Reverses FMWeightToStyle: 8192 is italic, shifts down to bit 12, and 12 / 2 + 1 gives 700. An
// empty style or a mix of weights falls back to 400.
void FMStyleToWeight(const uint32_t* style, LOGFONTA* font) {
    uint32_t bits = *style & kFontWeightMask;
    bool italic = (bits & kFontItalicMask) != 0;
    if (italic) bits >>= 1;
    LONG weight = 400;
    if (bits && !(bits & (bits - 1)) && !(bits & kFontItalicMask))
        weight = (__builtin_ctz(bits) / 2 + 1) * 100;
    font->lfWeight = weight;
    font->lfItalic = italic ? 1 : 0;
}

// Cuts the request to its lowest weight bit and returns 1 if the face has it. Otherwise it returns
// 0 and substitutes the normal style, or failing that the face's lowest bit; a face without
// weights leaves the reduced request.
int FMFitStyle(int index, uint32_t* style) {
    uint32_t bits = *style & kFontWeightMask;
    if (bits & (bits - 1)) *style = (*style & ~kFontWeightMask) | (bits & (0u - bits));
    uint32_t available = 0;
    FMTableGetStyles(index, &available);
    // Needed because FMTableGetStyles stores 64 for a bad index, which would pass as an available
    // normal weight.
    if (!FMIsValidFontIndex(index)) available = 0;
    if (*style & available & kFontWeightMask) return 1;
    uint32_t fonts = available & kFontWeightMask;
    if (fonts & kFontStyleNormal)
        *style = (*style & ~kFontWeightMask) | kFontStyleNormal;
    else if (fonts)
        *style = (*style & ~kFontWeightMask) | (fonts & (0u - fonts));
    return 0;
}

void FMSetWidthMode(int mode) {
    widthMode = mode;
}

int FMEnumGdiFonts(HDC dc, int deviceFlag, int deviceOnly) {
    FaceEnum e{dc, deviceFlag, deviceOnly, deviceFlag ? Type1ListedNames() : std::vector<std::string>()};
    EnumFontFamiliesA(dc, nullptr, AddFace, reinterpret_cast<LPARAM>(&e));
    return e.failed ? 0 : 1;
}

namespace {

// The weight/slant bits of a face's device members that the rasteriser renders; only weights of
// exactly 100, 200, ..., 900 count.
int CALLBACK CollectType1Style(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM data) {
    auto* styles = reinterpret_cast<uint32_t*>(data);
    // The type must equal DEVICE_FONTTYPE exactly, so members that also carry the TrueType or
    // raster bit are skipped.
    if (type != DEVICE_FONTTYPE || !FMType1FontAvailable(font)) return 1;
    LONG w = font->lfWeight;
    if (w >= 100 && w <= 900 && w % 100 == 0) *styles |= 1u << (2 * (w / 100 - 1) + (font->lfItalic ? 1 : 0));
    if (font->lfUnderline) *styles = (*styles & ~(7u << 18)) | 1u << 18;
    if (font->lfStrikeOut) *styles = (*styles & ~(7u << 24)) | 1u << 24;
    return 1;
}

struct Type1Enum {
    HDC dc;
    bool failed = false;
};

int CALLBACK AddType1Family(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD type, LPARAM data) {
    auto* e = reinterpret_cast<Type1Enum*>(data);
    if (type & RASTER_FONTTYPE) return 1;
    // The mask drops the pitch bits, leaving the family; decorative families count as symbol faces
    // besides those with the symbol charset.
    bool symbol = font->lfCharSet == SYMBOL_CHARSET || (font->lfPitchAndFamily & 0xF0) == FF_DECORATIVE;
    int farEast = metrics && IsFarEast(metrics->tmCharSet);
    uint32_t styles = 0;
    EnumFontFamiliesA(e->dc, font->lfFaceName, CollectType1Style, reinterpret_cast<LPARAM>(&styles));
    if (styles == 0) return 1;
    // Device 0 and technology 0 let this merge with a non-device entry of the same name and turn
    // it into a Type 1 entry.
    if (!FMAddInstalledFont(font, styles, symbol, farEast, 0, 0, 1) ||
        (symbol && !FMAddInstalledFont(font, styles, 0, farEast, 0, 0, 1))) {
        e->failed = true;
        return 0;
    }
    return 1;
}

} // namespace

int FMEnumType1Fonts() {
    if (!FMType1Start()) return 1; // no rasteriser: nothing to add
    HDC dc = GetDC(nullptr);
    if (!dc) return 0;
    Type1Enum e{dc};
    EnumFontFamiliesA(dc, nullptr, AddType1Family, reinterpret_cast<LPARAM>(&e));
    ReleaseDC(nullptr, dc);
    return e.failed ? 0 : 1;
}

// Builds the font from a table entry, or directly from the descriptor. With a descriptor, index,
// style, size, escapement and the width mode play no part, and no unit font is made.
int FMCreateGdiFonts(CgiContext* context, int index, uint32_t style, int32_t size, int32_t escapement,
                     HFONT* duplicate, HFONT* unitFont, const LOGFONTA* descriptor) {
    if (!context) return 0;
    LOGFONTA lf{};
    const InstalledFont* e = nullptr;
    if (descriptor) {
        lf = *descriptor;
    } else {
        e = FMTableEntry(index);
        if (!e) return 0;
        // A negative height asks GDI for character height, without internal leading, rather than
        // cell height.
        lf.lfHeight = -size;
        // GDI wants tenths of a degree and the argument is in millionths: 90000000 becomes 900.
        lf.lfEscapement = lf.lfOrientation = LONG(escapement * 0.000001 * 10);
        FMStyleToWeight(&style, &lf);
        // The symbol bit wins even when the entry also serves as text; next comes the current Far
        // East charset, then the charset recorded at enumeration.
        lf.lfCharSet = (e->flags & 1) ? SYMBOL_CHARSET : (e->flags & 4) ? BYTE(ImeGetCharset()) : e->charSet;
        lf.lfQuality = 2;
        lf.lfPitchAndFamily = e->pitchAndFamily;
        std::memcpy(lf.lfFaceName, e->faceName, 32);
        if (widthMode == 0) {
            HFONT probe = CreateFontIndirectA(&lf);
            CgiContext* display =
                probe ? CgiCreateInfoContext("DISPLAY", nullptr, nullptr, nullptr) : nullptr;
            TEXTMETRICA tm{};
            bool ok = false;
            if (display) {
                HGDIOBJ old = SelectObject(display->dc, probe);
                ok = GetTextMetricsA(display->dc, &tm) != 0;
                // The probe must leave the DC before it is deleted below, as a GDI object may not
                // be deleted while selected.
                SelectObject(display->dc, old);
                CgiDeleteContext(display);
            }
            if (probe) DeleteObject(probe);
            // The difference is the divisor of the width calculation, so zero is refused.
            if (!ok || tm.tmHeight - tm.tmInternalLeading == 0) return 0;
            // Scales the average width to the requested size: size 100, average 44, height 115 and
            // leading 15 give 100 * 44 / 100 = 44.
            lf.lfWidth = MulDiv(size, tm.tmAveCharWidth, tm.tmHeight - tm.tmInternalLeading);
        }
    }
    HFONT font = CreateFontIndirectA(&lf);
    if (!font) return 0;
    if (duplicate) {
        *duplicate = CreateFontIndirectA(&lf);
        if (!*duplicate) {
            DeleteObject(font);
            return 0;
        }
    }
    // A Type 1 entry's unit font: the face at height 1, the rasteriser's font on the context.
    if (e && e->technology == 0 && unitFont) {
        // Copying the descriptor keeps face, weight, slant and rotation; width 0 drops any width
        // computed for the full size.
        LOGFONTA unit = lf;
        unit.lfHeight = -1;
        unit.lfWidth = 0;
        *unitFont = CreateFontIndirectA(&unit);
        if (!*unitFont || !FMType1SelectFont(context->dc, *unitFont, nullptr)) {
            DeleteObject(font);
            return 0;
        }
    }
    // Selected last, so the failure paths above can delete the font while no DC holds it.
    SelectObject(context->dc, font);
    return 1;
}
