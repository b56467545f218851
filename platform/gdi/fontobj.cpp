// Realised fonts: the font selected in a DC, taken at the DC's device size, with the metrics
// Windows derives from a TrueType font's own tables (the TEXTMETRIC, advance widths of the 256
// codes, underline and strike-out strokes). Realisations are cached by request.
//
// Sizes: a negative height is the em (character height), a positive one the cell height
// usWinAscent + usWinDescent; the pixels per em are whole numbers. Every figure is the font-unit
// value scaled by pixels per em / units per em and rounded, except the advances of aliased text:
// those are the hinted advances at the pixel size, as the glyphs are drawn hinted. Simulated bold
// adds one pixel to each advance. A bold style whose hinted stems come out no wider than the
// regular style's at a small size (UI captions at 11 pixels) is emboldened as well, so that bold
// text reads as bold there.
#include "text.h"

#include "win32/standin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace standin::gdi::text {

namespace {

int Round(double v) {
    return static_cast<int>(std::floor(v + 0.5));
}

// round(num / den), halves away from zero; 0 for den 0.
int RoundDiv(int64_t num, int64_t den) {
    if (den == 0) return 0;
    if (den < 0) num = -num, den = -den;
    int64_t q = num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
    return static_cast<int>(q);
}

// The TEXTMETRIC family nibble: from the PANOSE number when it has a family, else from the
// IBM font class.
BYTE FamilyOf(const FontTables& t) {
    const BYTE* p = t.panose;
    switch (p[0]) {
    case 2: // Latin text: monospaced proportion, sans serif styles
        if (p[3] == 9) return FF_MODERN;
        return (p[1] >= 11 && p[1] <= 13) ? FF_SWISS : FF_ROMAN;
    case 3:
        return FF_SCRIPT;
    case 4:
    case 5:
        return FF_DECORATIVE;
    default:
        break;
    }
    switch (t.familyClass >> 8) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
        return FF_ROMAN;
    case 8:
        return FF_SWISS;
    case 10:
        return FF_SCRIPT;
    case 12:
        return FF_DECORATIVE;
    default:
        return t.fixedPitch ? FF_MODERN : FF_DONTCARE;
    }
}

bool FixedPitch(const FontTables& t) {
    return t.fixedPitch || (t.panose[0] == 2 && t.panose[3] == 9);
}

// The range of byte codes: two below the first character (the default and break characters of
// a TrueType font come first), up to the last character that has a byte.
void CharRange(const FontTables& t, TEXTMETRICA& tm) {
    unsigned first = t.firstCharIndex, last = t.lastCharIndex;
    if (t.symbolCmap && first >= 0xF000) first -= 0xF000;
    if (t.symbolCmap && last >= 0xF000) last -= 0xF000;
    first = first > 0xFF ? 0x1E : (first >= 2 ? first - 2 : 0);
    last = std::min(last, 0xFFu);
    if (last < first) last = 0xFF;
    tm.tmFirstChar = static_cast<BYTE>(first);
    tm.tmLastChar = static_cast<BYTE>(last);
    tm.tmDefaultChar = static_cast<BYTE>(std::min(first + 1, last));
    tm.tmBreakChar = static_cast<BYTE>(first <= 0x20 && last >= 0x20 ? 0x20 : first);
}

void MapGlyphs(Realized& f) {
    FT_Face face = f.file->face;
    const bool symbolCodes = f.family->symbol;
    if (f.file->tables.symbolCmap && FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0) {
        for (int c = 0; c < 256; ++c) {
            f.glyphs[c] = FT_Get_Char_Index(face, 0xF000u + c);
            if (!f.glyphs[c]) f.glyphs[c] = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
        }
        return;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    for (int c = 0; c < 256; ++c) {
        char32_t u = symbolCodes ? SymbolToUnicode(static_cast<BYTE>(c))
                                 : Cp1252ToUnicode(static_cast<unsigned char>(c));
        f.glyphs[c] = u ? FT_Get_Char_Index(face, u) : 0;
    }
}

// Sets a face to a pixel size through the file's record of it (setting it runs the hinting set-up).
bool SizeFace(FontFile& file, int emX, int emY) {
    if (!file.face) return false;
    if (file.sizedX == emX && file.sizedY == emY) return true;
    if (FT_Set_Pixel_Sizes(file.face, static_cast<FT_UInt>(emX), static_cast<FT_UInt>(emY))) return false;
    file.sizedX = emX;
    file.sizedY = emY;
    return true;
}

// The width in pixels of the stem of "l" drawn hinted and aliased at a pixel size (its widest
// run of ink); 0 when it cannot be drawn.
int StemWidth(FontFile& file, int emX, int emY) {
    if (!SizeFace(file, emX, emY)) return 0;
    FT_Select_Charmap(file.face, FT_ENCODING_UNICODE);
    FT_UInt glyph = FT_Get_Char_Index(file.face, 'l');
    if (!glyph || FT_Load_Glyph(file.face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_RENDER | FT_LOAD_TARGET_MONO))
        return 0;
    const FT_Bitmap& b = file.face->glyph->bitmap;
    if (b.pixel_mode != FT_PIXEL_MODE_MONO) return 0;
    int widest = 0;
    for (unsigned y = 0; y < b.rows; ++y) {
        const unsigned char* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
        int run = 0;
        for (unsigned x = 0; x < b.width; ++x) {
            run = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? run + 1 : 0;
            widest = std::max(widest, run);
        }
    }
    return widest;
}

// Whether a bold style drawn aliased at this size is too thin to tell from the family's regular
// style, and wants the simulated bold on top.
bool BoldTooThin(const Match& m, int emX, int emY) {
    if (m.boldSim || m.file->weight < FW_SEMIBOLD) return false;
    std::shared_ptr<FontFile> regular;
    for (const auto& s : m.family->styles)
        if (s->italic == m.file->italic && s->weight < FW_SEMIBOLD &&
            (!regular || std::abs(s->weight - FW_NORMAL) < std::abs(regular->weight - FW_NORMAL)))
            regular = s;
    if (!regular) return false;
    int bold = StemWidth(*m.file, emX, emY), normal = StemWidth(*regular, emX, emY);
    return bold > 0 && normal > 0 && bold <= normal;
}

std::shared_ptr<const Realized> Build(const LOGFONTA& lf, int height, int width, int dpiY) {
    Match m;
    if (!MatchFont(lf, m) || !m.file->face) return nullptr;
    auto f = std::make_shared<Realized>();
    const FontTables& t = m.file->tables;
    f->face = m.family->name;
    f->family = m.family;
    f->file = m.file;
    f->boldSim = m.boldSim;
    f->italicSim = m.italicSim;
    f->gray = lf.lfQuality == ANTIALIASED_QUALITY || lf.lfQuality == CLEARTYPE_QUALITY;
    f->underline = lf.lfUnderline != 0;
    f->strikeOut = lf.lfStrikeOut != 0;
    f->escapement = lf.lfEscapement % 3600;

    const int upm = t.unitsPerEm, cell = t.winAscent + t.winDescent;
    if (height == 0) height = -RoundDiv(12LL * dpiY, 72); // twelve points
    int64_t em = height < 0 ? -static_cast<int64_t>(height) : Round(static_cast<double>(height) * upm / cell);
    f->emY = static_cast<int>(std::clamp<int64_t>(em, 1, 32767));
    f->emX = f->emY;
    if (width > 0 && t.xAvgCharWidth > 0)
        f->emX = std::clamp(Round(static_cast<double>(width) * upm / t.xAvgCharWidth), 1, 32767);
    const double sx = f->ScaleX(), sy = f->ScaleY();
    if (lf.lfWeight >= FW_SEMIBOLD && !f->gray && BoldTooThin(m, f->emX, f->emY))
        f->boldSim = m.boldSim = true;
    const int bold = m.boldSim ? 1 : 0;

    MapGlyphs(*f);
    for (int c = 0; c < 256; ++c)
        f->widths[c] = GlyphAdvance(*f, f->glyphs[c]);

    TEXTMETRICA& tm = f->tm;
    tm.tmAscent = Round(t.winAscent * sy);
    tm.tmDescent = Round(t.winDescent * sy);
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = tm.tmHeight - f->emY;
    tm.tmExternalLeading =
        std::max(0, Round((t.hheaLineGap - (cell - (t.hheaAscender - t.hheaDescender))) * sy));
    if (t.xAvgCharWidth > 0) {
        tm.tmAveCharWidth = Round(t.xAvgCharWidth * sx) + bold;
    } else {
        int sum = 0;
        for (int c = 'a'; c <= 'z'; ++c)
            sum += f->widths[c];
        tm.tmAveCharWidth = Round(sum / 26.0);
    }
    tm.tmMaxCharWidth = Round(t.advanceWidthMax * sx) + bold;
    tm.tmWeight = m.boldSim ? FW_BOLD : m.file->weight;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = dpiY;
    CharRange(t, tm);
    tm.tmItalic = (m.file->italic || m.italicSim) ? 255 : 0;
    tm.tmUnderlined = f->underline ? 255 : 0;
    tm.tmStruckOut = f->strikeOut ? 255 : 0;
    BYTE family = m.family->symbol ? FF_DECORATIVE : FamilyOf(t);
    tm.tmPitchAndFamily = static_cast<BYTE>(family | TMPF_VECTOR | (t.type1 ? TMPF_DEVICE : TMPF_TRUETYPE) |
                                            (FixedPitch(t) ? 0 : TMPF_FIXED_PITCH));
    tm.tmCharSet = m.family->symbol ? SYMBOL_CHARSET : ANSI_CHARSET;

    f->underlineTop = Round(t.underlinePosition * sy);
    f->underlineSize = std::max(1, Round(t.underlineThickness * sy));
    f->strikeoutTop = Round(t.strikeoutPosition * sy);
    f->strikeoutSize = std::max(1, Round(t.strikeoutSize * sy));
    return f;
}

} // namespace

bool Realized::Activate() const {
    return file && SizeFace(*file, emX, emY);
}

// Glyphs drawn hinted (not smoothed) take the hinted advance at the pixel size, so that the
// spacing fits the shapes drawn; smoothed ones keep the scaled design advance.
int GlyphAdvance(const Realized& f, FT_UInt glyph) {
    const int bold = f.boldSim ? 1 : 0;
    FT_Face face = f.file->face;
    if (!f.gray && f.Activate() && FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) == 0)
        return static_cast<int>((face->glyph->advance.x + 32) >> 6) + bold;
    FT_Fixed advance = 0;
    FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance);
    return Round(advance * f.ScaleX()) + bold;
}

FT_UInt UnicodeGlyph(const Realized& f, char32_t c) {
    FT_Face face = f.file->face;
    if (!face) return 0;
    if (f.file->tables.symbolCmap && FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0) {
        FT_UInt glyph = FT_Get_Char_Index(face, c);
        if (!glyph && c < 0x100) glyph = FT_Get_Char_Index(face, 0xF000u + c);
        return glyph;
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE)) return 0;
    return FT_Get_Char_Index(face, c);
}

std::shared_ptr<const Realized> Realize(const LOGFONTA& lf, int deviceHeight, int deviceWidth, int dpiY) {
    static std::map<std::string, std::shared_ptr<const Realized>> cache;
    static unsigned generation = 0;
    if (generation != Generation()) {
        cache.clear();
        generation = Generation();
    }
    LOGFONTA key = lf;
    key.lfHeight = deviceHeight;
    key.lfWidth = deviceWidth;
    size_t faceLength = strnlen(key.lfFaceName, LF_FACESIZE);
    std::memset(key.lfFaceName + faceLength, 0, LF_FACESIZE - faceLength);
    std::string bytes(reinterpret_cast<const char*>(&key), sizeof key);
    if (deviceHeight == 0) bytes += std::to_string(dpiY);
    auto it = cache.find(bytes);
    if (it != cache.end()) return it->second;
    std::shared_ptr<const Realized> f = Build(key, deviceHeight, deviceWidth, dpiY);
    if (!f) return nullptr;
    if (cache.size() >= 256) cache.clear();
    cache.emplace(std::move(bytes), f);
    return f;
}

int DeviceDpiY(DCObject* dc) {
    return dc->followsDisplay ? DisplayDevice().dpiY : dc->device.dpiY;
}

std::shared_ptr<const Realized> FontOf(DCObject* dc) {
    const DCState& st = dc->st;
    if (!st.fontData) return nullptr;
    const LOGFONTA& lf = *st.fontData;
    int height = 0, width = 0;
    if (lf.lfHeight != 0) {
        int h =
            std::max(1, DeviceY(st, static_cast<int>(std::min<int64_t>(std::llabs(lf.lfHeight), 1 << 24))));
        height = lf.lfHeight < 0 ? -h : h;
    }
    if (lf.lfWidth != 0)
        width =
            std::max(1, DeviceX(st, static_cast<int>(std::min<int64_t>(std::llabs(lf.lfWidth), 1 << 24))));
    return Realize(lf, height, width, DeviceDpiY(dc));
}

int LogicalX(const DCState& st, int d) {
    return RoundDiv(static_cast<int64_t>(d) * std::abs(st.winExt.cx), std::abs(st.vpExt.cx));
}
int LogicalY(const DCState& st, int d) {
    return RoundDiv(static_cast<int64_t>(d) * std::abs(st.winExt.cy), std::abs(st.vpExt.cy));
}
int DeviceX(const DCState& st, int l) {
    return RoundDiv(static_cast<int64_t>(l) * std::abs(st.vpExt.cx), std::abs(st.winExt.cx));
}
int DeviceY(const DCState& st, int l) {
    return RoundDiv(static_cast<int64_t>(l) * std::abs(st.vpExt.cy), std::abs(st.winExt.cy));
}

double DeviceXExact(const DCState& st, double l) {
    if (st.winExt.cx == 0) return 0;
    return l * std::abs(st.vpExt.cx) / std::abs(st.winExt.cx);
}

} // namespace standin::gdi::text
