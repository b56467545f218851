// The rasteriser's fonts: on its first run it lists the URW Type 1 fonts it finds in section
// "Fonts" of atm.ini ("Family,STYLE=file"); each start opens the listed files with FreeType and
// makes them known to GDI, which shows them as device fonts.
#include "atm-private.h"

#include "win32/win32.h"

#include <fontconfig/fontconfig.h>
#include FT_TYPE1_TABLES_H
#include FT_FONT_FORMATS_H

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <strings.h>
#include <vector>

namespace atm {
namespace {

constexpr const char* kIniFile = "atm.ini";
// Where Debian's URW fonts live; only these are installed, so every machine lists the same set.
constexpr const char* kFontFolder = "/urw-base35/";

struct State {
    FT_Library library = nullptr;
    bool loaded = false;
    bool up = false;
    std::vector<std::unique_ptr<Type1Font>> fonts;
    std::map<HDC, std::pair<HFONT, const Type1Font*>> selected;
    // The module may be unloaded while the program goes on: its faces go with it.
    ~State() {
        for (const auto& f : fonts)
            FT_Done_Face(f->face);
        if (library) FT_Done_FreeType(library);
    }
};

State& S() {
    static State state;
    return state;
}

int WeightOf(FT_Face face) {
    static const struct {
        const char* name;
        int weight;
    } kWeights[] = {{"Thin", 100},     {"ExtraLight", 200}, {"Light", 300},     {"Book", 400},
                    {"Regular", 400},  {"Roman", 400},      {"Medium", 500},    {"Demi", 600},
                    {"SemiBold", 600}, {"Bold", 700},       {"ExtraBold", 800}, {"Black", 900}};
    PS_FontInfoRec info;
    if (FT_Get_PS_Font_Info(face, &info) == 0 && info.weight)
        for (const auto& w : kWeights)
            if (strcasecmp(info.weight, w.name) == 0) return w.weight;
    return (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
}

// The URW Type 1 files fontconfig knows, sorted.
std::vector<std::string> UrwFiles() {
    std::vector<std::string> files;
    // fontconfig's current configuration, made on first use; the program owns it.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("Type 1"));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, static_cast<char*>(nullptr));
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        std::string path = reinterpret_cast<const char*>(file);
        if (path.find(kFontFolder) != std::string::npos) files.push_back(path);
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

// "Family" for the regular style, else "Family,STYLE" with the style's letters upper-cased.
std::string KeyOf(FT_Face face) {
    std::string key = face->family_name ? face->family_name : "";
    std::string style = face->style_name ? face->style_name : "";
    if (style.empty() || strcasecmp(style.c_str(), "Regular") == 0 || strcasecmp(style.c_str(), "Roman") == 0)
        return key;
    key += ',';
    for (char c : style)
        if (c != ' ') key += char(c >= 'a' && c <= 'z' ? c - 32 : c);
    return key;
}

void Install(State& s) {
    WritePrivateProfileStringA("Settings", "ATM", "On", kIniFile);
    for (const std::string& path : UrwFiles()) {
        FT_Face face = nullptr;
        if (FT_New_Face(s.library, path.c_str(), 0, &face)) continue;
        std::string key = KeyOf(face);
        FT_Done_Face(face);
        if (!key.empty()) WritePrivateProfileStringA("Fonts", key.c_str(), path.c_str(), kIniFile);
    }
}

void Open(State& s, const std::string& key, const std::string& path) {
    auto font = std::make_unique<Type1Font>();
    if (FT_New_Face(s.library, path.c_str(), 0, &font->face)) return;
    FT_Face face = font->face;
    const char* format = FT_Get_Font_Format(face);
    if (!format || std::strcmp(format, "Type 1") != 0 || !face->family_name) {
        FT_Done_Face(face);
        return;
    }
    font->key = key;
    font->path = path;
    font->family = face->family_name;
    font->weight = WeightOf(face);
    font->italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    bool standard = false;
    for (int i = 0; i < face->num_charmaps; ++i)
        standard = standard || face->charmaps[i]->encoding == FT_ENCODING_ADOBE_STANDARD;
    font->symbol = !standard;
    // GDI shows the font from now on, as for every program of the session.
    AddFontResourceA(path.c_str());
    s.fonts.push_back(std::move(font));
}

void Load(State& s) {
    s.loaded = true;
    if (FT_Init_FreeType(&s.library)) return;
    char setting[16];
    const char* missing = "\x01";
    GetPrivateProfileStringA("Settings", "ATM", missing, setting, sizeof setting, kIniFile);
    if (std::strcmp(setting, missing) == 0) {
        Install(s);
        GetPrivateProfileStringA("Settings", "ATM", "", setting, sizeof setting, kIniFile);
    }
    s.up = setting[0] != 0 && strcasecmp(setting, "Off") != 0;
    if (!s.up) return;
    std::vector<char> keys(32768);
    DWORD n = GetPrivateProfileStringA("Fonts", nullptr, "", keys.data(), DWORD(keys.size()), kIniFile);
    for (DWORD at = 0; at < n && keys[at];) {
        std::string key = &keys[at];
        at += DWORD(key.size()) + 1;
        char path[MAX_PATH] = {};
        GetPrivateProfileStringA("Fonts", key.c_str(), "", path, sizeof path, kIniFile);
        // A value of ATM's own "metrics,outlines" form names the outline file last.
        std::string file = path;
        if (size_t comma = file.rfind(','); comma != std::string::npos) file = file.substr(comma + 1);
        if (!file.empty()) Open(s, key, file);
    }
}

} // namespace

bool Start() {
    State& s = S();
    if (!s.loaded) Load(s);
    return s.up;
}

const Type1Font* FindFont(const char* face, int weight, bool italic) {
    if (!face || !Start()) return nullptr;
    const Type1Font* best = nullptr;
    int bestCost = 0;
    for (const auto& f : S().fonts) {
        if (strcasecmp(f->family.c_str(), face) != 0) continue;
        int cost = (f->italic != italic ? 10000 : 0) + std::abs(f->weight - (weight > 0 ? weight : 400));
        if (!best || cost < bestCost) best = f.get(), bestCost = cost;
    }
    return best;
}

const Type1Font* SelectedFont(HDC dc) {
    auto& selected = S().selected;
    auto it = selected.find(dc);
    return it == selected.end() ? nullptr : it->second.second;
}

HFONT Select(HDC dc, HFONT font, const Type1Font* type1) {
    auto& entry = S().selected[dc];
    HFONT previous = entry.first;
    entry = {font, type1};
    return previous;
}

FT_UInt GlyphOf(const Type1Font& font, int code) {
    code &= 0xFF;
    if (font.symbol) {
        // The font's own encoding: the byte is the code.
        if (FT_Select_Charmap(font.face, FT_ENCODING_ADOBE_CUSTOM) == 0)
            return FT_Get_Char_Index(font.face, code);
        return 0;
    }
    if (FT_Select_Charmap(font.face, FT_ENCODING_UNICODE) != 0) return 0;
    char byte = char(code);
    WCHAR wide = 0;
    if (MultiByteToWideChar(1252, 0, &byte, 1, &wide, 1) != 1) return 0;
    return FT_Get_Char_Index(font.face, wide);
}

} // namespace atm
