// The font registry: the TrueType fonts GDI sees, found through fontconfig and opened with
// FreeType; the Windows faces that stand in for them; fonts added by AddFontResource; and GDI's
// face mapping from a LOGFONT to a family and a style.
//
// The installed set is fixed so that metrics and mappings are the same on every machine: the
// files of the Liberation 2 and DejaVu core packages, wherever fontconfig finds them, plus the
// files a program adds. A face that is not installed is mapped through the Windows names GDI
// knows, then fontconfig's aliases for the name, then fontconfig's list for the generic family
// (sans serif, serif or monospace) that the LOGFONT's pitch and family ask for.
#include "text.h"

#include "win32/standin.h"

#include <fontconfig/fontconfig.h>
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_SFNT_NAMES_H
#include FT_FONT_FORMATS_H
#include FT_TYPE1_TABLES_H

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>

namespace standin::gdi::text {

namespace {

// Compared exactly, case included, with the last component of the paths fontconfig reports. The
// order here does not matter: StandardFiles sorts what it finds by path, and a file that is not
// installed is simply left out.
constexpr const char* kStandardFiles[] = {
    "LiberationSans-Regular.ttf",
    "LiberationSans-Bold.ttf",
    "LiberationSans-Italic.ttf",
    "LiberationSans-BoldItalic.ttf",
    "LiberationSerif-Regular.ttf",
    "LiberationSerif-Bold.ttf",
    "LiberationSerif-Italic.ttf",
    "LiberationSerif-BoldItalic.ttf",
    "LiberationMono-Regular.ttf",
    "LiberationMono-Bold.ttf",
    "LiberationMono-Italic.ttf",
    "LiberationMono-BoldItalic.ttf",
    "DejaVuSans.ttf",
    "DejaVuSans-Bold.ttf",
    "DejaVuSansMono.ttf",
    "DejaVuSansMono-Bold.ttf",
    "DejaVuSerif.ttf",
    "DejaVuSerif-Bold.ttf",
};

// Windows faces that stand in for installed families; they are enumerated under these names.
struct StandIn {
    // The name the family gets in the registry. FamilyIn finds it like any real family, so an
    // exact request for it never reaches the substitutes or fontconfig.
    const char* face;
    // Must equal the family name read from the font file. Load drops the whole row when no such
    // family was loaded.
    const char* family;
    // Replaces the flag derived from the font's own character maps, so a Unicode font can serve as
    // a symbol family.
    bool symbol;
};
constexpr StandIn kStandIns[] = {
    {"Arial", "Liberation Sans", false},
    {"Courier New", "Liberation Mono", false},
    {"Times New Roman", "Liberation Serif", false},
    {"Symbol", "DejaVu Sans", true},
};

// Further Windows names (raster and vector fonts, substitutes) that map to a face without being
// enumerated.
struct Substitute {
    // Tried only after no family of this name is found, so an added font that really bears the
    // name wins over its row.
    const char* name;
    // Looked up directly as a registered family. It is not run through this table again, so a row
    // cannot point to another row's name.
    const char* face;
};
constexpr Substitute kSubstitutes[] = {
    {"System", "Arial"},          {"MS Sans Serif", "Arial"},      {"Microsoft Sans Serif", "Arial"},
    {"MS Shell Dlg", "Arial"},    {"MS Shell Dlg 2", "Arial"},     {"Helv", "Arial"},
    {"Small Fonts", "Arial"},     {"MS Serif", "Times New Roman"}, {"Tms Rmn", "Times New Roman"},
    {"Roman", "Times New Roman"}, {"Courier", "Courier New"},      {"Fixedsys", "Courier New"},
    {"Terminal", "Courier New"},  {"Modern", "Courier New"},
};

// The symbol encoding's characters from 0x20 to 0xFF (0: none).
constexpr char32_t kSymbol[224] = {
    0x0020,
    0x0021,
    0x2200,
    0x0023,
    0x2203,
    0x0025,
    0x0026,
    0x220B,
    0x0028,
    0x0029,
    0x2217,
    0x002B,
    0x002C,
    0x2212,
    0x002E,
    0x002F,
    0x0030,
    0x0031,
    0x0032,
    0x0033,
    0x0034,
    0x0035,
    0x0036,
    0x0037,
    0x0038,
    0x0039,
    0x003A,
    0x003B,
    0x003C,
    0x003D,
    0x003E,
    0x003F,
    0x2245,
    0x0391,
    0x0392,
    0x03A7,
    0x0394,
    0x0395,
    0x03A6,
    0x0393,
    0x0397,
    0x0399,
    0x03D1,
    0x039A,
    0x039B,
    0x039C,
    0x039D,
    0x039F,
    0x03A0,
    0x0398,
    0x03A1,
    0x03A3,
    0x03A4,
    0x03A5,
    0x03C2,
    0x03A9,
    0x039E,
    0x03A8,
    0x0396,
    0x005B,
    0x2234,
    0x005D,
    0x22A5,
    0x005F,
    0x203E,
    0x03B1,
    0x03B2,
    0x03C7,
    0x03B4,
    0x03B5,
    0x03C6,
    0x03B3,
    0x03B7,
    0x03B9,
    0x03D5,
    0x03BA,
    0x03BB,
    0x03BC,
    0x03BD,
    0x03BF,
    0x03C0,
    0x03B8,
    0x03C1,
    0x03C3,
    0x03C4,
    0x03C5,
    0x03D6,
    0x03C9,
    0x03BE,
    0x03C8,
    0x03B6,
    0x007B,
    0x007C,
    0x007D,
    0x223C,
    0,
    // 0x80-0x9F
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    // 0xA0-0xFF
    0x20AC,
    0x03D2,
    0x2032,
    0x2264,
    0x2044,
    0x221E,
    0x0192,
    0x2663,
    0x2666,
    0x2665,
    0x2660,
    0x2194,
    0x2190,
    0x2191,
    0x2192,
    0x2193,
    0x00B0,
    0x00B1,
    0x2033,
    0x2265,
    0x00D7,
    0x221D,
    0x2202,
    0x2022,
    0x00F7,
    0x2260,
    0x2261,
    0x2248,
    0x2026,
    0x23D0,
    0x23AF,
    0x21B5,
    0x2135,
    0x2111,
    0x211C,
    0x2118,
    0x2297,
    0x2295,
    0x2205,
    0x2229,
    0x222A,
    0x2283,
    0x2287,
    0x2284,
    0x2282,
    0x2286,
    0x2208,
    0x2209,
    0x2220,
    0x2207,
    0x00AE,
    0x00A9,
    0x2122,
    0x220F,
    0x221A,
    0x22C5,
    0x00AC,
    0x2227,
    0x2228,
    0x21D4,
    0x21D0,
    0x21D1,
    0x21D2,
    0x21D3,
    0x25CA,
    0x2329,
    0x00AE,
    0x00A9,
    0x2122,
    0x2211,
    0x239B,
    0x239C,
    0x239D,
    0x23A1,
    0x23A2,
    0x23A3,
    0x23A7,
    0x23A8,
    0x23A9,
    0x23AA,
    0,
    0x232A,
    0x222B,
    0x2320,
    0x23AE,
    0x2321,
    0x239E,
    0x239F,
    0x23A0,
    0x23A4,
    0x23A5,
    0x23A6,
    0x23AB,
    0x23AC,
    0x23AD,
    0,
};

// The size check comes first so that the bounded comparison covers both names whole. Without it
// "Courier" would match "Courier New". It also matters because a string_view need not end in a
// zero byte.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// With a null buffer and a length of 0, FreeType copies nothing and only reports the table's size.
// A table that exists but is empty counts as absent.
bool HasTable(FT_Face face, FT_ULong tag) {
    FT_ULong length = 0;
    return FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) == 0 && length > 0;
}

// A name-table entry (Windows platform, US English preferred) as cp1252.
std::string NameEntry(FT_Face face, FT_UShort id) {
    FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    int best = -1, bestRank = 0;
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName n;
        if (FT_Get_Sfnt_Name(face, i, &n) || n.name_id != id || n.platform_id != TT_PLATFORM_MICROSOFT)
            continue;
        // US English ranks 2, any other Microsoft language 1. Since only a higher rank replaces
        // the choice, the first entry of equal rank stays, and a font without an English name
        // still yields one.
        int rank = n.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 2 : 1;
        if (rank > bestRank) best = static_cast<int>(i), bestRank = rank;
    }
    if (best < 0) return std::string();
    FT_SfntName n;
    FT_Get_Sfnt_Name(face, static_cast<FT_UInt>(best), &n);
    std::string out;
    // The string is big-endian with two bytes to a character and has no terminator: bytes 00 41
    // give 0x0041, "A". An odd last byte is ignored, and a character for which the conversion
    // gives 0 is dropped from the name.
    for (FT_UInt k = 0; k + 1 < n.string_len; k += 2) {
        char32_t c = static_cast<char32_t>(n.string[k] << 8 | n.string[k + 1]);
        unsigned char b = UnicodeToCp1252(c);
        if (b) out.push_back(static_cast<char>(b));
    }
    return out;
}

void ReadTables(FT_Face face, FontTables& t) {
    // The default strokes further down are derived from this figure, so it must be set first and
    // must not be zero.
    t.unitsPerEm = face->units_per_EM ? face->units_per_EM : 2048;
    // These pointers lead into memory owned by the face. They must not be freed, and they are
    // valid only while the face is open, which is why the values are copied out.
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    if (hhea) {
        t.hheaAscender = hhea->Ascender;
        t.hheaDescender = hhea->Descender;
        t.hheaLineGap = hhea->Line_Gap;
        t.advanceWidthMax = hhea->advance_Width_Max;
    }
    // FreeType marks a missing OS/2 table with version 0xFFFF. The hhea values have to be read
    // before this point because the other branch falls back on them.
    if (os2 && os2->version != 0xFFFF) {
        t.winAscent = os2->usWinAscent;
        t.winDescent = os2->usWinDescent;
        t.xAvgCharWidth = os2->xAvgCharWidth;
        t.weightClass = os2->usWeightClass ? os2->usWeightClass : 400;
        t.firstCharIndex = os2->usFirstCharIndex;
        t.lastCharIndex = os2->usLastCharIndex;
        std::memcpy(t.panose, os2->panose, sizeof t.panose);
        t.familyClass = os2->sFamilyClass;
        t.strikeoutPosition = os2->yStrikeoutPosition;
        t.strikeoutSize = os2->yStrikeoutSize;
        t.unicodeRange[0] = static_cast<DWORD>(os2->ulUnicodeRange1);
        t.unicodeRange[1] = static_cast<DWORD>(os2->ulUnicodeRange2);
        t.unicodeRange[2] = static_cast<DWORD>(os2->ulUnicodeRange3);
        t.unicodeRange[3] = static_cast<DWORD>(os2->ulUnicodeRange4);
        t.codePageRange[0] = static_cast<DWORD>(os2->ulCodePageRange1);
        t.codePageRange[1] = static_cast<DWORD>(os2->ulCodePageRange2);
    } else {
        t.winAscent = std::max(0, t.hheaAscender);
        // hhea counts the descender as negative below the baseline while the Windows figure is a
        // positive distance, so -434 becomes 434. A descender above the baseline gives 0.
        t.winDescent = std::max(0, -t.hheaDescender);
        t.weightClass = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    }
    // When neither table gives any height, the bounding box does. The ascent is kept at 1 or more
    // so that the total height is never zero.
    if (t.winAscent + t.winDescent <= 0) {
        t.winAscent = static_cast<int>(std::max<FT_Pos>(face->bbox.yMax, 1));
        t.winDescent = static_cast<int>(std::max<FT_Pos>(-face->bbox.yMin, 0));
    }
    if (t.strikeoutSize <= 0)
        t.strikeoutSize = std::max(1, t.unitsPerEm / 20), t.strikeoutPosition = t.winAscent / 3;
    if (post) {
        t.fixedPitch = post->isFixedPitch != 0;
        t.underlinePosition = post->underlinePosition;
        t.underlineThickness = post->underlineThickness;
    }
    // A missing or useless thickness becomes a twentieth of the em, at least one unit: 2048 / 20
    // gives 102. The strikeout above uses the same rule.
    if (t.underlineThickness <= 0) t.underlineThickness = std::max(1, t.unitsPerEm / 20);
    bool symbol = false, unicode = false;
    for (int i = 0; i < face->num_charmaps; ++i) {
        const FT_CharMap m = face->charmaps[i];
        if (m->platform_id != TT_PLATFORM_MICROSOFT) continue;
        if (m->encoding_id == TT_MS_ID_SYMBOL_CS) symbol = true;
        if (m->encoding_id == TT_MS_ID_UNICODE_CS || m->encoding_id == TT_MS_ID_UCS_4) unicode = true;
    }
    // A font that offers both a symbol and a Unicode map is treated as an ordinary text font. Only
    // one with the symbol map alone is a symbol font.
    t.symbolCmap = symbol && !unicode;
}

// The match on FreeType's format name is exact, so CID-keyed Type 1 and bare CFF fonts, which have
// names of their own, are not accepted.
bool IsType1(FT_Face face) {
    const char* format = FT_Get_Font_Format(face);
    return format && std::strcmp(format, "Type 1") == 0 && FT_IS_SCALABLE(face);
}

// The weight a Type 1 font's info names ("Bold", "Demi"...); its bold flag when it names none.
int Type1Weight(FT_Face face) {
    static const struct {
        const char* name;
        int weight;
    } kWeights[] = {{"Thin", 100},   {"ExtraLight", 200}, {"UltraLight", 200}, {"Light", 300},
                    {"Book", 400},   {"Regular", 400},    {"Roman", 400},      {"Normal", 400},
                    {"Medium", 500}, {"Demi", 600},       {"DemiBold", 600},   {"SemiBold", 600},
                    {"Bold", 700},   {"ExtraBold", 800},  {"Heavy", 800},      {"Black", 900}};
    // The weight in the font's info is free text and is compared whole, ignoring case. "demibold"
    // gives 600, while "Semi Bold" with a space matches nothing and falls through to the bold
    // flag.
    PS_FontInfoRec info;
    if (FT_Get_PS_Font_Info(face, &info) == 0 && info.weight)
        for (const auto& w : kWeights)
            if (strcasecmp(info.weight, w.name) == 0) return w.weight;
    return (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
}

// A Type 1 font has no TrueType tables: its figures come from its font dictionary.
void ReadType1Tables(FT_Face face, FontTables& t) {
    t.type1 = true;
    // 1000 units is the customary em of Type 1 fonts. The strikeout derived below is then 1000 /
    // 20 = 50 units thick.
    t.unitsPerEm = face->units_per_EM ? face->units_per_EM : 1000;
    t.hheaAscender = face->ascender;
    t.hheaDescender = face->descender;
    // The lower bounds keep the cell height positive even if the dictionary gives no ascender or a
    // descender above the baseline.
    t.winAscent = std::max<int>(face->ascender, 1);
    t.winDescent = std::max<int>(-face->descender, 0);
    t.advanceWidthMax = face->max_advance_width;
    t.weightClass = Type1Weight(face);
    t.fixedPitch = FT_IS_FIXED_WIDTH(face) != 0;
    t.underlinePosition = face->underline_position;
    t.underlineThickness = std::max<int>(face->underline_thickness, 1);
    t.strikeoutSize = std::max(1, t.unitsPerEm / 20);
    t.strikeoutPosition = t.winAscent / 3;
    // A font of its own encoding (no standard one) holds symbols.
    bool standard = false;
    // A Unicode map would prove nothing here, since FreeType can build one for a Type 1 font from
    // its glyph names. The Adobe standard encoding is therefore what is looked for.
    for (int i = 0; i < face->num_charmaps; ++i)
        standard = standard || face->charmaps[i]->encoding == FT_ENCODING_ADOBE_STANDARD;
    t.symbolCmap = !standard;
}

// Opens one face of a file; null when it is neither a TrueType nor a Type 1 outline font.
std::shared_ptr<FontFile> OpenFace(const std::string& path, long index) {
    FT_Face face = nullptr;
    // FreeType returns a nonzero code on failure, and then there is no face to close.
    if (FT_New_Face(Library(), path.c_str(), index, &face)) return nullptr;
    auto file = std::make_shared<FontFile>();
    // Every later return, the refusals included, relies on the FontFile destructor to close the
    // face, so none of them calls FT_Done_Face.
    file->face = face; // closed by the record from here on
    bool type1 = IsType1(face);
    // An SFNT wrapper is not enough: without a glyf table the font has no TrueType outlines, as
    // with OpenType fonts that hold CFF outlines.
    if (!type1 && (!FT_IS_SFNT(face) || !FT_IS_SCALABLE(face) || !HasTable(face, TTAG_glyf))) return nullptr;
    file->path = path;
    file->index = index;
    if (type1)
        ReadType1Tables(face, file->tables);
    else
        ReadTables(face, file->tables);
    // A Type 1 font has no name table, so this comes back empty and the name FreeType took from
    // the font is used instead. The same goes for the style.
    file->family = NameEntry(face, TT_NAME_ID_FONT_FAMILY);
    if (file->family.empty() && face->family_name) file->family = Utf8ToCp1252(face->family_name);
    file->style = NameEntry(face, TT_NAME_ID_FONT_SUBFAMILY);
    if (file->style.empty() && face->style_name) file->style = Utf8ToCp1252(face->style_name);
    // Families are found by name alone, so a face without one could not be registered or selected.
    if (file->family.empty()) return nullptr;
    file->weight = file->tables.weightClass;
    file->italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    return file;
}

// Upright styles come first, each group from light to bold: 400, 700, italic 400, italic 700.
// FixedFamily judges a family by the first entry, and MatchFont settles equal costs in favour of
// the earlier one.
void SortStyles(Family& f) {
    std::stable_sort(f.styles.begin(), f.styles.end(), [](const auto& a, const auto& b) {
        if (a->italic != b->italic) return !a->italic;
        return a->weight < b->weight;
    });
}

struct AddedFile {
    std::string path;
    // Counts successful AddFontFile calls for the path. The fonts leave the registry when
    // RemoveFontFile brings it down to 0.
    int refs = 0;
    // The same objects that the families hold. RemoveFontFile compares these pointers to find what
    // it has to take out.
    std::vector<std::shared_ptr<FontFile>> files;
};

struct Registry {
    std::vector<std::shared_ptr<Family>> families;
    std::vector<AddedFile> added;
    // Moves on when a file is first added or finally removed, not when only its reference count
    // changes. A caller can compare it with a stored value to learn that earlier matches may be
    // out of date.
    unsigned generation = 1;
};

// ByGeneric's last fallbacks take the first suitable family, so this order affects mapping as well
// as enumeration.
void SortFamilies(Registry& r) {
    std::stable_sort(r.families.begin(), r.families.end(), [](const auto& a, const auto& b) {
        return strcasecmp(a->name.c_str(), b->name.c_str()) < 0;
    });
}

// Matches whole names without regard to case and applies no substitutes. Returns null when nothing
// matches.
std::shared_ptr<Family> FamilyIn(Registry& r, std::string_view name) {
    for (const auto& f : r.families)
        if (SameName(f->name, name)) return f;
    return nullptr;
}

// Files of the standard set that fontconfig knows, in a fixed order.
std::vector<std::string> StandardFiles() {
    std::vector<std::string> out;
    // Without fontconfig the standard set is empty. The registry still works, but holds only what
    // a program adds.
    if (!FcInit()) return out;
    // Releasing fontconfig at exit also frees what its configuration parser keeps out of sight.
    std::atexit([] { FcFini(); });
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, static_cast<char*>(nullptr));
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        // The string belongs to the font set, which is destroyed below, so the path is copied
        // here.
        std::string path = reinterpret_cast<const char*>(file);
        // With no slash in the path find_last_of gives npos, and adding 1 wraps it to 0, so the
        // whole string is taken.
        std::string base = path.substr(path.find_last_of('/') + 1);
        bool wanted = std::any_of(std::begin(kStandardFiles), std::end(kStandardFiles),
                                  [&](const char* name) { return base == name; });
        if (wanted && index == 0) out.push_back(path);
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // One file per name (fontconfig may list copies in several folders).
    std::sort(out.begin(), out.end());
    std::vector<std::string> unique;
    for (const std::string& p : out) {
        std::string base = p.substr(p.find_last_of('/') + 1);
        bool seen = std::any_of(unique.begin(), unique.end(), [&](const std::string& u) {
            return u.substr(u.find_last_of('/') + 1) == base;
        });
        // The paths are sorted at this point, so of several copies the one that sorts first is
        // kept, whatever order fontconfig listed them in.
        if (!seen) unique.push_back(p);
    }
    return unique;
}

void AddToFamily(Registry& r, const std::shared_ptr<FontFile>& file, bool added) {
    std::shared_ptr<Family> f = FamilyIn(r, file->family);
    if (!f) {
        f = std::make_shared<Family>();
        f->name = file->family;
        // Set by the file that creates the family. Files that join later change neither this flag
        // nor the added flag.
        f->symbol = file->tables.symbolCmap;
        f->added = added;
        r.families.push_back(f);
    }
    f->styles.push_back(file);
    SortStyles(*f);
}

void Load(Registry& r) {
    for (const std::string& path : StandardFiles())
        if (auto file = OpenFace(path, 0)) AddToFamily(r, file, false);
    for (const StandIn& s : kStandIns) {
        std::shared_ptr<Family> real = FamilyIn(r, s.family);
        if (!real) continue;
        auto f = std::make_shared<Family>();
        f->name = s.face;
        f->styles = real->styles;
        f->symbol = s.symbol;
        f->standIn = true;
        r.families.push_back(f);
    }
    SortFamilies(r);
}

// Built on the first call. Load and its helpers take the registry as a parameter because calling
// Reg() from inside this initialiser would enter it again before it has finished.
Registry& Reg() {
    static Registry* registry = [] {
        auto* r = new Registry; // lives to the end: realised fonts may outlast static destruction
        Load(*r);
        return r;
    }();
    return *registry;
}

// --- mapping a missing face through fontconfig -----------------------------------------------

enum class Generic { None, Sans, Serif, Mono };

std::vector<std::string> SubstitutedFamilies(const char* name) {
    std::vector<std::string> out;
    FcPattern* p = FcPatternCreate();
    if (!p) return out;
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
    // A null configuration means fontconfig's current one. The substitution rewrites the pattern's
    // family list in place, typically the requested name followed by aliases and fallbacks. The
    // strings belong to the pattern and are copied before it is destroyed.
    if (FcConfigSubstitute(nullptr, p, FcMatchPattern)) {
        FcChar8* s = nullptr;
        for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &s) == FcResultMatch; ++i)
            out.emplace_back(reinterpret_cast<const char*>(s));
    }
    FcPatternDestroy(p);
    return out;
}

// What fontconfig says about a name: its own aliases (before the generic fallback list begins)
// and the generic class of that list.
struct FcAnswer {
    std::vector<std::string> aliases;
    // Stays None when no generic list was recognised. All the names fontconfig gave, other than
    // the requested one, are then in aliases.
    Generic generic = Generic::None;
};

// fontconfig's fallback lists of the generic families, in its order of preference.
struct GenericList {
    Generic generic;
    // Kept in UTF-8 as fontconfig gives them, so they need converting to cp1252 before a lookup in
    // the registry.
    std::vector<std::string> families;
};

// Computed once and kept. Every call of AskFontconfig compares against these lists, and asking
// fontconfig each time would repeat three substitutions.
const std::vector<GenericList>& GenericLists() {
    static const std::vector<GenericList> lists = {
        {Generic::Sans, SubstitutedFamilies("sans-serif")},
        {Generic::Serif, SubstitutedFamilies("serif")},
        {Generic::Mono, SubstitutedFamilies("monospace")},
    };
    return lists;
}

FcAnswer AskFontconfig(const std::string& name) {
    FcAnswer answer;
    std::string utf8 = Cp1252ToUtf8(name);
    std::vector<std::string> list = SubstitutedFamilies(utf8.c_str());
    auto startsTail = [&](size_t i, const std::vector<std::string>& tail) {
        // Three names in a row must agree, because a single family of a generic list may also be a
        // genuine alias. The second test keeps the comparison inside the list.
        if (tail.size() < 3 || i + 3 > list.size()) return false;
        return std::equal(tail.begin(), tail.begin() + 3, list.begin() + static_cast<ptrdiff_t>(i));
    };
    // Suppose the list is X, Y, A, B, C and the serif list begins A, B, C. For the name X,
    // position 0 is skipped as the name itself, Y becomes an alias, and position 2 ends the search
    // with Serif.
    for (size_t i = 0; i < list.size(); ++i) {
        for (const GenericList& g : GenericLists())
            if (startsTail(i, g.families)) {
                answer.generic = g.generic;
                return answer;
            }
        if (!SameName(list[i], utf8)) answer.aliases.push_back(Utf8ToCp1252(list[i]));
    }
    return answer;
}

// The key is in lower case because face names are matched without regard to case. The answers do
// not depend on the registry, so adding or removing fonts need not clear them. The returned
// reference stays valid, as a map does not move its entries and none is erased.
const FcAnswer& CachedAnswer(const std::string& name) {
    static std::map<std::string, FcAnswer> cache;
    std::string key = name;
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, AskFontconfig(name)).first;
    return it->second;
}

bool FixedFamily(const Family& f) {
    if (f.styles.empty()) return false;
    const FontTables& t = f.styles.front()->tables;
    // Some fixed-pitch fonts do not set the post table's flag. In PANOSE, a first digit of 2 means
    // Latin text and a fourth digit of 9 means monospaced.
    return t.fixedPitch || (t.panose[0] == 2 && t.panose[3] == 9);
}

// The generic family a missing face is taken from: the LOGFONT's pitch and family decide, and
// when they leave it open, the class fontconfig knows for the name.
Generic GenericFor(const LOGFONTA& lf, Generic named) {
    // The low two bits hold the pitch and the high four the family. FF_ROMAN with FIXED_PITCH is
    // 0x11 and gives Mono, since pitch is tested first. FF_MODERN with VARIABLE_PITCH is 0x32 and
    // ends up as Sans.
    int pitch = lf.lfPitchAndFamily & 3, family = lf.lfPitchAndFamily & 0xF0;
    if (pitch == FIXED_PITCH || (family == FF_MODERN && pitch != VARIABLE_PITCH)) return Generic::Mono;
    if (family == FF_ROMAN) return Generic::Serif;
    if (family != FF_DONTCARE) return Generic::Sans;
    // Reached only when the family is FF_DONTCARE. A name that fontconfig calls monospaced is
    // still refused if the program explicitly asked for variable pitch.
    if (named == Generic::Serif || (named == Generic::Mono && pitch != VARIABLE_PITCH)) return named;
    return Generic::Sans;
}

// The first installed family of fontconfig's list for the generic family, of the right pitch;
// without one, the Windows face of that kind.
std::shared_ptr<Family> ByGeneric(Registry& r, Generic generic) {
    const bool fixed = generic == Generic::Mono;
    for (const GenericList& g : GenericLists()) {
        if (g.generic != generic) continue;
        for (const std::string& name : g.families)
            if (auto f = FamilyIn(r, Utf8ToCp1252(name)); f && !f->symbol && FixedFamily(*f) == fixed)
                return f;
    }
    // From here the demands loosen step by step: the usual Windows face, any text family of the
    // right pitch, any text family, then whatever comes first. The result is null only if the
    // registry is empty.
    const char* face = fixed ? "Courier New" : generic == Generic::Serif ? "Times New Roman" : "Arial";
    if (auto f = FamilyIn(r, face)) return f;
    for (const auto& f : r.families)
        if (!f->symbol && FixedFamily(*f) == fixed) return f;
    for (const auto& f : r.families)
        if (!f->symbol) return f;
    return r.families.empty() ? nullptr : r.families.front();
}

std::shared_ptr<Family> SymbolFamily(Registry& r) {
    // The flag is checked too, because an added font may bear the name "Symbol" without being a
    // symbol font.
    if (auto f = FamilyIn(r, "Symbol"); f && f->symbol) return f;
    for (const auto& f : r.families)
        if (f->symbol) return f;
    return nullptr;
}

std::shared_ptr<Family> ResolveFamily(Registry& r, const LOGFONTA& lf) {
    // lfFaceName may fill its whole array without a terminator, so the length is bounded by
    // LF_FACESIZE.
    std::string name(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    std::shared_ptr<Family> named = name.empty() ? nullptr : FamilyIn(r, name);
    if (!named && !name.empty()) {
        for (const Substitute& s : kSubstitutes)
            if (SameName(name, s.name)) named = FamilyIn(r, s.face);
    }
    // The symbol character set outranks the face name: "Arial" with SYMBOL_CHARSET gets a symbol
    // family. If there is none, the name is mapped as usual.
    if (lf.lfCharSet == SYMBOL_CHARSET && !(named && named->symbol)) {
        if (auto f = SymbolFamily(r)) return f;
    }
    if (named) return named;
    Generic generic = Generic::None;
    if (!name.empty()) {
        // Aliases name particular replacements for this face, so they are tried in fontconfig's
        // order before the class is used. An empty name skips this, and the LOGFONT's pitch and
        // family alone decide.
        const FcAnswer& answer = CachedAnswer(name);
        for (const std::string& alias : answer.aliases)
            if (auto f = FamilyIn(r, alias)) return f;
        generic = answer.generic;
    }
    return ByGeneric(r, GenericFor(lf, generic));
}

} // namespace

FontFile::~FontFile() {
    // Runs when the last holder lets go, which may be long after RemoveFontFile if a Match or a
    // realised font still shares the file.
    if (face) FT_Done_Face(face);
}

// Opened on first use and null if FreeType cannot start. It is not closed here, because closing
// the library would also destroy faces that are still held.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib)) lib = nullptr;
        return lib;
    }();
    return library;
}

// This is the live list, not a copy. AddFontFile and RemoveFontFile change it, so iterators must
// not be kept across those calls.
const std::vector<std::shared_ptr<Family>>& Families() {
    return Reg().families;
}

std::shared_ptr<Family> FindFamily(std::string_view name) {
    return FamilyIn(Reg(), name);
}

unsigned Generation() {
    return Reg().generation;
}

bool MatchFont(const LOGFONTA& lf, Match& out) {
    Registry& r = Reg();
    std::shared_ptr<Family> family = ResolveFamily(r, lf);
    // On failure out is left untouched. Past this point there is at least one style, so best is
    // always set by the loop.
    if (!family || family->styles.empty()) return false;
    // A weight of 0 means the program does not care and is taken as 400. Larger values are capped
    // at 1000.
    int wanted = lf.lfWeight <= 0 ? FW_NORMAL : std::min<LONG>(lf.lfWeight, 1000);
    bool italic = lf.lfItalic != 0;
    std::shared_ptr<FontFile> best;
    int bestCost = 0;
    for (const auto& s : family->styles) {
        // The slant penalty outweighs ordinary weight differences. For italic 700, an italic 400
        // costs 300 and an upright 700 costs 10000, so the italic is chosen and its weight is
        // simulated. On a tie the earlier, lighter style wins: 550 lies 150 from both 400 and 700
        // and gets 400.
        int cost = (s->italic != italic ? 10000 : 0) + std::abs(s->weight - wanted);
        if (!best || cost < bestCost) best = s, bestCost = cost;
    }
    out.family = family;
    out.file = best;
    // Asking for 700 and getting 400 sets this. Asking for 700 and getting 600 does not, since the
    // font is already semibold.
    out.boldSim = wanted >= FW_SEMIBOLD && best->weight < FW_SEMIBOLD;
    out.italicSim = italic && !best->italic;
    return true;
}

char32_t SymbolToUnicode(BYTE code) {
    // The table starts at 0x20, so code 0x61 reads entry 0x41 and gives 0x03B1, alpha. The highest
    // code, 0xFF, reads entry 223, the last one. A result of 0 means the code has no character.
    return code < 0x20 ? 0 : kSymbol[code - 0x20];
}

int AddFontFile(const std::string& hostPath) {
    Registry& r = Reg();
    for (AddedFile& a : r.added)
        if (a.path == hostPath) {
            // The file is not opened again and the generation stays the same, since the set of
            // fonts has not changed. Each such call needs its own RemoveFontFile.
            ++a.refs;
            return static_cast<int>(a.files.size());
        }
    AddedFile entry;
    entry.path = hostPath;
    entry.refs = 1;
    FT_Face probe = nullptr;
    // A face index of -1 makes FreeType only examine the file and report how many faces it holds,
    // so a collection can be opened face by face below.
    if (!Library() || FT_New_Face(Library(), hostPath.c_str(), -1, &probe)) return 0;
    long faces = probe->num_faces;
    FT_Done_Face(probe);
    for (long i = 0; i < faces; ++i)
        if (auto file = OpenFace(hostPath, i)) entry.files.push_back(file);
    // Nothing has been registered yet, so a file without a usable face leaves the registry as it
    // was. In a collection the unusable faces are skipped: two good ones out of three give a
    // result of 2.
    if (entry.files.empty()) return 0;
    for (const auto& file : entry.files)
        AddToFamily(r, file, true);
    SortFamilies(r);
    r.added.push_back(std::move(entry));
    ++r.generation;
    // entry has been moved from, so the count is read from the stored record.
    return static_cast<int>(r.added.back().files.size());
}

bool RemoveFontFile(const std::string& hostPath) {
    Registry& r = Reg();
    auto it =
        std::find_if(r.added.begin(), r.added.end(), [&](const AddedFile& a) { return a.path == hostPath; });
    if (it == r.added.end()) return false;
    // Other additions of the same file are still outstanding, so its fonts stay available and the
    // call still succeeds.
    if (--it->refs > 0) return true;
    for (const auto& file : it->files)
        for (const auto& f : r.families)
            f->styles.erase(std::remove(f->styles.begin(), f->styles.end(), file), f->styles.end());
    // An empty family would still be found by name and make MatchFont fail, where the usual
    // mapping could have supplied another font.
    r.families.erase(
        std::remove_if(r.families.begin(), r.families.end(), [](const auto& f) { return f->styles.empty(); }),
        r.families.end());
    // Must come after the loop above, which reads the files from this record.
    r.added.erase(it);
    ++r.generation;
    return true;
}

} // namespace standin::gdi::text
