// Font enumeration (EnumFontFamilies, EnumFontFamiliesEx, EnumFonts) and fonts added from files
// (AddFontResource, RemoveFontResource).
//
// Every installed face is a TrueType face: the callback gets an ENUMLOGFONTEX and a
// NEWTEXTMETRICEX with TRUETYPE_FONTTYPE, measured at twelve points on the DC. Type 1 faces
// added from files come as device fonts (DEVICE_FONTTYPE), as a Type 1 font manager shows them. Without a
// face name one entry per family comes (its regular style); with a face name, every style of it. Families
// come in name order.
#include "text.h"

#include "win32/gdi.h"
#include "win32/standin.h"

#include <cstring>
#include <strings.h>

using namespace standin::gdi;
using namespace standin::gdi::text;

namespace {

void CopyName(BYTE* out, size_t size, const std::string& s) {
    size_t n = std::min(s.size(), size - 1);
    std::memcpy(out, s.data(), n);
    out[n] = 0;
}

bool PlainStyle(const std::string& style) {
    return style.empty() || strcasecmp(style.c_str(), "Regular") == 0 ||
           strcasecmp(style.c_str(), "Book") == 0 || strcasecmp(style.c_str(), "Normal") == 0;
}

struct Entry {
    ENUMLOGFONTEXA elf{};
    NEWTEXTMETRICEXA ntm{};
};

// The records of one style of a family as the DC sees it; false when it cannot be realised.
bool Describe(DCObject* dc, const Family& family, const FontFile& file, Entry& e) {
    LOGFONTA lf{};
    lf.lfWeight = file.weight;
    lf.lfItalic = file.italic ? 1 : 0;
    lf.lfCharSet = family.symbol ? SYMBOL_CHARSET : ANSI_CHARSET;
    CopyName(reinterpret_cast<BYTE*>(lf.lfFaceName), LF_FACESIZE, family.name);
    std::shared_ptr<const Realized> f = Realize(lf, 0, 0, DeviceDpiY(dc));
    if (!f) return false;
    const DCState& st = dc->st;
    const TEXTMETRICA& tm = f->tm;
    const FontTables& t = file.tables;

    NEWTEXTMETRICA& n = e.ntm.ntmTm;
    n.tmHeight = LogicalY(st, tm.tmHeight);
    n.tmAscent = LogicalY(st, tm.tmAscent);
    n.tmDescent = LogicalY(st, tm.tmDescent);
    n.tmInternalLeading = LogicalY(st, tm.tmInternalLeading);
    n.tmExternalLeading = LogicalY(st, tm.tmExternalLeading);
    n.tmAveCharWidth = LogicalX(st, tm.tmAveCharWidth);
    n.tmMaxCharWidth = LogicalX(st, tm.tmMaxCharWidth);
    n.tmWeight = tm.tmWeight;
    n.tmOverhang = tm.tmOverhang;
    n.tmDigitizedAspectX = tm.tmDigitizedAspectX;
    n.tmDigitizedAspectY = tm.tmDigitizedAspectY;
    n.tmFirstChar = tm.tmFirstChar;
    n.tmLastChar = tm.tmLastChar;
    n.tmDefaultChar = tm.tmDefaultChar;
    n.tmBreakChar = tm.tmBreakChar;
    n.tmItalic = tm.tmItalic;
    n.tmUnderlined = 0;
    n.tmStruckOut = 0;
    n.tmPitchAndFamily = tm.tmPitchAndFamily;
    n.tmCharSet = tm.tmCharSet;
    n.ntmFlags = (file.italic ? NTM_ITALIC : 0) | (file.weight >= FW_SEMIBOLD ? NTM_BOLD : 0);
    if (!n.ntmFlags) n.ntmFlags = NTM_REGULAR;
    n.ntmSizeEM = static_cast<UINT>(t.unitsPerEm);
    n.ntmCellHeight = static_cast<UINT>(t.winAscent + t.winDescent);
    n.ntmAvgWidth = static_cast<UINT>(t.xAvgCharWidth);
    std::memcpy(e.ntm.ntmFontSig.fsUsb, t.unicodeRange, sizeof t.unicodeRange);
    std::memcpy(e.ntm.ntmFontSig.fsCsb, t.codePageRange, sizeof t.codePageRange);

    LOGFONTA& out = e.elf.elfLogFont;
    out = lf;
    out.lfHeight = n.tmHeight;
    out.lfWidth = n.tmAveCharWidth;
    out.lfWeight = tm.tmWeight;
    out.lfItalic = tm.tmItalic;
    out.lfOutPrecision = OUT_STROKE_PRECIS;
    out.lfClipPrecision = CLIP_STROKE_PRECIS;
    out.lfQuality = DRAFT_QUALITY;
    bool fixed = !(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);
    out.lfPitchAndFamily =
        static_cast<BYTE>((fixed ? FIXED_PITCH : VARIABLE_PITCH) | (tm.tmPitchAndFamily & 0xF0));
    std::string full = PlainStyle(file.style) ? family.name : family.name + " " + file.style;
    CopyName(e.elf.elfFullName, LF_FULLFACESIZE, full);
    CopyName(e.elf.elfStyle, LF_FACESIZE, file.style);
    CopyName(e.elf.elfScript, LF_FACESIZE, family.symbol ? "Symbol" : "Western");
    return true;
}

// The style a family is listed with when the whole list is asked for: the regular one.
const FontFile* RegularStyle(const Family& f) {
    const FontFile* best = nullptr;
    int bestCost = 0;
    for (const auto& s : f.styles) {
        int cost = (s->italic ? 10000 : 0) + std::abs(s->weight - FW_NORMAL);
        if (!best || cost < bestCost) best = s.get(), bestCost = cost;
    }
    return best;
}

// charset: DEFAULT_CHARSET for every family, else the families of that character set.
bool CharsetFits(const Family& f, int charset) {
    if (charset == DEFAULT_CHARSET) return true;
    return f.symbol ? charset == SYMBOL_CHARSET : charset == ANSI_CHARSET;
}

int Enumerate(HDC hdc, const char* name, const char* face, int charset, FONTENUMPROCA proc, LPARAM lp) {
    DCObject* dc = Enter(hdc, name, Str{face});
    if (!dc || !proc) return 0;
    // The callback may change the font set; enumerate a snapshot.
    std::vector<std::shared_ptr<Family>> families = Families();
    int result = 1;
    for (const auto& family : families) {
        if (!CharsetFits(*family, charset)) continue;
        std::vector<const FontFile*> styles;
        if (face && *face) {
            if (strcasecmp(family->name.c_str(), face) != 0) continue;
            for (const auto& s : family->styles)
                styles.push_back(s.get());
        } else if (const FontFile* regular = RegularStyle(*family)) {
            styles.push_back(regular);
        }
        for (const FontFile* style : styles) {
            Entry e;
            if (!Describe(dc, *family, *style, e)) continue;
            DWORD type = style->tables.type1 ? DEVICE_FONTTYPE : TRUETYPE_FONTTYPE;
            result = proc(&e.elf.elfLogFont, reinterpret_cast<const TEXTMETRICA*>(&e.ntm), type, lp);
            if (!result) return 0;
        }
    }
    return result;
}

} // namespace

int EnumFontFamiliesA(HDC hdc, LPCSTR family, FONTENUMPROCA proc, LPARAM lp) {
    return Enumerate(hdc, "EnumFontFamilies", family, DEFAULT_CHARSET, proc, lp);
}

int EnumFontsA(HDC hdc, LPCSTR face, FONTENUMPROCA proc, LPARAM lp) {
    return Enumerate(hdc, "EnumFonts", face, DEFAULT_CHARSET, proc, lp);
}

int EnumFontFamiliesExA(HDC hdc, LPLOGFONTA lf, FONTENUMPROCA proc, LPARAM lp, DWORD) {
    if (!lf) return 0;
    std::string face(lf->lfFaceName, strnlen(lf->lfFaceName, LF_FACESIZE));
    return Enumerate(hdc, "EnumFontFamiliesEx", face.c_str(), lf->lfCharSet, proc, lp);
}

int AddFontResourceA(LPCSTR file) {
    if (!file || !*file) return 0;
    return AddFontFile(standin::HostPath(file));
}

BOOL RemoveFontResourceA(LPCSTR file) {
    if (!file || !*file) return FALSE;
    return RemoveFontFile(standin::HostPath(file)) ? TRUE : FALSE;
}
