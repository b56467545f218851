// The font dialog: the faces of the screen or of the caller's printer DC (filtered as the flags
// ask) in cmb1, their styles in cmb2 and point sizes in cmb3 (typed sizes too), with effects
// (strike-out chx1, underline chx2, colour cmb4) and a sample in stc5. It works on whatever
// template holds those ids. OK checks the size (a number, within nSizeMin..nSizeMax with
// CF_LIMITSIZE) and fills the caller's LOGFONT, point size, colour, style name and font type.
#include "comdlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace standin::comdlg {
namespace {

// The index of a Face in FontDialog::faces is stored as item data in cmb1, so the vector must keep
// its order and length while the dialog is up. Of lf, only the character set and the pitch and
// family are read back later, in Current.
struct Face {
    std::string name;
    LOGFONTA lf{};  // of its regular style
    DWORD type = 0; // TRUETYPE_FONTTYPE, DEVICE_FONTTYPE, RASTER_FONTTYPE
    bool printer = false;
    // Read only with CF_NOSIMULATIONS. The same pair may turn up several times, which does no harm
    // as the list is only searched for a match.
    std::vector<std::pair<LONG, BYTE>> styles; // weight, italic of each style it has
};

// Every face is offered the same whole sizes; a typed size need not be among them.
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct NamedColor {
    const char* name;
    COLORREF color;
};
// Init walks this table with a literal count of 16, so a colour added or removed here means
// changing that loop as well.
const NamedColor kColors[] = {
    {"Black", RGB(0, 0, 0)},       {"Maroon", RGB(128, 0, 0)},    {"Green", RGB(0, 128, 0)},
    {"Olive", RGB(128, 128, 0)},   {"Navy", RGB(0, 0, 128)},      {"Purple", RGB(128, 0, 128)},
    {"Teal", RGB(0, 128, 128)},    {"Gray", RGB(128, 128, 128)},  {"Silver", RGB(192, 192, 192)},
    {"Red", RGB(255, 0, 0)},       {"Lime", RGB(0, 255, 0)},      {"Yellow", RGB(255, 255, 0)},
    {"Blue", RGB(0, 0, 255)},      {"Fuchsia", RGB(255, 0, 255)}, {"Aqua", RGB(0, 255, 255)},
    {"White", RGB(255, 255, 255)},
};

struct Style {
    const char* name;
    LONG weight;
    BYTE italic;
};
// The index in this table is the item data of cmb2, and FillStyles and Current both use a literal
// 4 for its length. The names must stay equal to those StyleName returns, because Init looks the
// style up by its text.
const Style kStyles[] = {
    {"Regular", FW_NORMAL, 0}, {"Italic", FW_NORMAL, 1}, {"Bold", FW_BOLD, 0}, {"Bold Italic", FW_BOLD, 1}};

// Reduces any weight to the four names of kStyles, with the line at FW_SEMIBOLD (600): weight 500
// gives "Regular", 600 gives "Bold", and 700 with italic gives "Bold Italic".
const char* StyleName(LONG weight, BYTE italic) {
    bool bold = weight >= FW_SEMIBOLD;
    return bold ? (italic ? "Bold Italic" : "Bold") : (italic ? "Italic" : "Regular");
}

// The controls themselves hold the current choice: Current reads it out of them whenever the
// sample, OK or a message needs it. The caller must set cf and fill faces before the dialog runs,
// since Init lists them.
struct FontDialog : CommonDialog {
    // Borrowed from the caller. Its flags are read afresh at each use, so WM_CHOOSEFONT_SETFLAGS
    // alters what later steps do.
    CHOOSEFONTA* cf = nullptr;
    std::vector<Face> faces;
    // Owned here: the font stc5 is drawing with, replaced by UpdateSample and deleted on
    // WM_DESTROY.
    HFONT sample = nullptr;

    LPOFNHOOKPROC Hook() const override {
        return (cf->Flags & CF_ENABLEHOOK) ? reinterpret_cast<LPOFNHOOKPROC>(cf->lpfnHook) : nullptr;
    }
    LPARAM Record() const override { return reinterpret_cast<LPARAM>(cf); }
    HWND Owner() const override { return cf->hwndOwner; }
    void Init() override;
    void Command(int id, int code) override;
    bool Message(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

    HDC SizingDC() const; // the DC whose resolution turns points into pixels
    int DpiY() const;
    const Face* Selected() const;
    void FillStyles();
    void FillSizes();
    // The current choice as a LOGFONT; false when the size is not a number.
    bool Current(LOGFONTA& lf, int& tenths) const;
    void UpdateSample();
    bool Accept();
};

// --- the list of faces ----------------------------------------------------------------------

struct Collect {
    std::vector<Face>* faces;
    DWORD flags;
    bool printer;
};

// Returning 1 keeps the enumeration going, so a face that fails a filter is skipped without ending
// the list.
int CALLBACK AddFace(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM lp) {
    auto* c = reinterpret_cast<Collect*>(lp);
    std::string name = lf->lfFaceName;
    DWORD f = c->flags;
    if ((f & CF_TTONLY) && !(type & TRUETYPE_FONTTYPE)) return 1;
    if ((f & CF_SCALABLEONLY) && (type & RASTER_FONTTYPE)) return 1;
    // The low two bits of lfPitchAndFamily are the pitch; the higher bits are the family and must
    // be masked off before comparing.
    if ((f & CF_FIXEDPITCHONLY) && (lf->lfPitchAndFamily & 3) != FIXED_PITCH) return 1;
    if ((f & CF_ANSIONLY) && lf->lfCharSet != ANSI_CHARSET) return 1;
    // A leading '@' marks the vertical variant of a face.
    if ((f & CF_NOVERTFONTS) && !name.empty() && name[0] == '@') return 1;
    // A name can come back once per character set, and again from the second DC; the first one
    // wins. The filters run earlier, so with CF_ANSIONLY a face first reported with another
    // character set can still be added by its ANSI entry.
    for (const Face& face : *c->faces)
        if (strcasecmp(face.name.c_str(), name.c_str()) == 0) return 1;
    Face face;
    face.name = name;
    face.lf = *lf;
    face.type = type;
    face.printer = c->printer;
    c->faces->push_back(face);
    return 1;
}

int CALLBACK AddStyle(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM lp) {
    reinterpret_cast<Face*>(lp)->styles.emplace_back(lf->lfWeight, lf->lfItalic);
    return 1;
}

// Works in two passes: an empty face name lists the families, then each new name is enumerated
// alone to collect its styles. The passes stay apart because AddFace grows the vector, which may
// move its elements, while AddStyle is handed a pointer to one of them.
void Enumerate(HDC dc, DWORD flags, bool printer, std::vector<Face>& faces) {
    LOGFONTA all{};
    all.lfCharSet = DEFAULT_CHARSET;
    Collect c{&faces, flags, printer};
    // Faces from an earlier call lie below this index and keep the styles they already have.
    size_t first = faces.size();
    EnumFontFamiliesExA(dc, &all, AddFace, reinterpret_cast<LPARAM>(&c), 0);
    for (size_t i = first; i < faces.size(); ++i) {
        LOGFONTA one{};
        one.lfCharSet = DEFAULT_CHARSET;
        lstrcpynA(one.lfFaceName, faces[i].name.c_str(), LF_FACESIZE);
        EnumFontFamiliesExA(dc, &one, AddStyle, reinterpret_cast<LPARAM>(&faces[i]), 0);
    }
}

// --- the dialog -----------------------------------------------------------------------------

HDC FontDialog::SizingDC() const {
    // Null stands for the screen. The printer DC counts only when printer fonts are asked for
    // without screen fonts; with both flags, sizes follow the screen.
    return (cf->Flags & CF_PRINTERFONTS) && !(cf->Flags & CF_SCREENFONTS) && cf->hDC ? cf->hDC : nullptr;
}

// A screen DC is fetched and released here, while the caller's DC is only read. The fallback of 96
// keeps the result above zero, which matters because Init divides by it.
int FontDialog::DpiY() const {
    HDC given = SizingDC();
    HDC dc = given ? given : GetDC(nullptr);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    if (!given) ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

// Goes through the item data because a sorted box orders names differently from faces. Gives null
// when nothing is picked; the pointer is into faces and is not the caller's to free.
const Face* FontDialog::Selected() const {
    LRESULT i = SendDlgItemMessageA(dlg, cmb1, CB_GETCURSEL, 0, 0);
    if (i < 0) return nullptr;
    LRESULT k = SendDlgItemMessageA(dlg, cmb1, CB_GETITEMDATA, static_cast<WPARAM>(i), 0);
    return k >= 0 && static_cast<size_t>(k) < faces.size() ? &faces[static_cast<size_t>(k)] : nullptr;
}

void FontDialog::FillStyles() {
    HWND box = GetDlgItem(dlg, cmb2);
    if (!box) return;
    // Read before the reset empties the box, so that a choice such as Bold survives a change of
    // face.
    std::string was = ItemText(dlg, cmb2);
    SendMessageA(box, CB_RESETCONTENT, 0, 0);
    const Face* face = Selected();
    if (!face) return;
    for (int k = 0; k < 4; ++k) {
        const Style& s = kStyles[k];
        // Without simulations only the styles the face has.
        if (cf->Flags & CF_NOSIMULATIONS) {
            // Compares only bold or not and italic or not, so a face with weight 900 counts as
            // having Bold.
            bool has = std::any_of(face->styles.begin(), face->styles.end(), [&](const auto& st) {
                return (st.first >= FW_SEMIBOLD) == (s.weight >= FW_SEMIBOLD) &&
                       (st.second != 0) == (s.italic != 0);
            });
            if (!has) continue;
        }
        LRESULT at = SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.name));
        // Skipped styles shift the positions in the box: for a face with only bold styles, "Bold"
        // sits at position 0 but carries k = 2.
        SendMessageA(box, CB_SETITEMDATA, static_cast<WPARAM>(at), k);
    }
    // The -1 starts the search at the top of the list. If the new face lacks the old style, the
    // first one listed is picked.
    LRESULT keep = SendMessageA(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>(was.empty() ? "Regular" : was.c_str()));
    SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(keep >= 0 ? keep : 0), 0);
}

// Resetting the box also clears its edit field, so the text is saved first and put back last. A
// typed 13 therefore survives a change of face although it is not in the list.
void FontDialog::FillSizes() {
    HWND box = GetDlgItem(dlg, cmb3);
    if (!box) return;
    std::string was = ItemText(dlg, cmb3);
    SendMessageA(box, CB_RESETCONTENT, 0, 0);
    for (int size : kSizes) {
        // Both limits are inclusive: 10 to 12 leaves 10, 11 and 12.
        if ((cf->Flags & CF_LIMITSIZE) && (size < cf->nSizeMin || size > cf->nSizeMax)) continue;
        char text[16];
        std::snprintf(text, sizeof text, "%d", size);
        SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    SetWindowTextA(box, was.c_str());
}

// The size is parsed last, so on false lf already holds the face, style and effects, with lfHeight
// 0 and tenths untouched.
bool FontDialog::Current(LOGFONTA& lf, int& tenths) const {
    const Face* face = Selected();
    lf = LOGFONTA{};
    if (face) {
        lf.lfCharSet = face->lf.lfCharSet;
        lf.lfPitchAndFamily = face->lf.lfPitchAndFamily;
        lstrcpynA(lf.lfFaceName, face->name.c_str(), LF_FACESIZE);
    }
    lf.lfWeight = FW_NORMAL;
    LRESULT style = SendDlgItemMessageA(dlg, cmb2, CB_GETCURSEL, 0, 0);
    if (style >= 0) {
        LRESULT k = SendDlgItemMessageA(dlg, cmb2, CB_GETITEMDATA, static_cast<WPARAM>(style), 0);
        // Guards the index into kStyles; without a valid pick the weight stays FW_NORMAL and
        // italic stays 0.
        if (k >= 0 && k < 4) {
            lf.lfWeight = kStyles[k].weight;
            lf.lfItalic = kStyles[k].italic;
        }
    }
    lf.lfUnderline = IsDlgButtonChecked(dlg, chx2) == BST_CHECKED;
    lf.lfStrikeOut = IsDlgButtonChecked(dlg, chx1) == BST_CHECKED;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    // The size in points, tenths allowed ("10.5").
    std::string text = ItemText(dlg, cmb3);
    char* end = nullptr;
    // strtod stops at the first character it can't use, and trailing spaces are then passed over.
    // "10.5 " ends at the null and is accepted; "12pt" stops at the p and is refused.
    double points = std::strtod(text.c_str(), &end);
    while (end && *end == ' ')
        ++end;
    // Written as !(points > 0) so that "nan", which strtod accepts, is refused along with zero and
    // negative sizes.
    if (text.empty() || !end || *end || !(points > 0) || points > 1638) return false;
    tenths = static_cast<int>(std::lround(points * 10));
    // A negative height asks for character height rather than cell height. 720 is 72 points per
    // inch times ten: 12 points is 120 tenths, and 120 * 96 / 720 gives -16 at 96 dpi.
    lf.lfHeight = -MulDiv(tenths, DpiY(), 720);
    return true;
}

// While the size is half typed or empty, Current fails and the previous sample stays. The new font
// is set before the old one is deleted, so the control is not left with a deleted font.
void FontDialog::UpdateSample() {
    LOGFONTA lf;
    int tenths = 0;
    if (!Current(lf, tenths)) return;
    HFONT font = CreateFontIndirectA(&lf);
    if (HWND sampleBox = GetDlgItem(dlg, stc5)) {
        SendMessageA(sampleBox, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        InvalidateRect(sampleBox, nullptr, TRUE);
    }
    if (sample) DeleteObject(sample);
    sample = font;
}

// Runs again on WM_CHOOSEFONT_SETLOGFONT, which must empty cmb1 and cmb4 first because this only
// adds to them. A face has to be selected before FillStyles, which lists nothing without one.
void FontDialog::Init() {
    HWND owner = cf->hwndOwner;
    Centre(dlg, owner);
    // Faces: the screen's, the printer's, or both.
    for (const Face& face : faces) {
        LRESULT at =
            SendDlgItemMessageA(dlg, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face.name.c_str()));
        SendDlgItemMessageA(dlg, cmb1, CB_SETITEMDATA, static_cast<WPARAM>(at), &face - faces.data());
    }
    // Colours and effects only with CF_EFFECTS.
    bool effects = (cf->Flags & CF_EFFECTS) != 0;
    for (int id : {chx1, chx2, cmb4, stc4, grp1})
        if (HWND item = GetDlgItem(dlg, id)) ShowWindow(item, effects ? SW_SHOW : SW_HIDE);
    if (effects) {
        for (const NamedColor& c : kColors) {
            LRESULT at = SendDlgItemMessageA(dlg, cmb4, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.name));
            SendDlgItemMessageA(dlg, cmb4, CB_SETITEMDATA, static_cast<WPARAM>(at),
                                static_cast<LPARAM>(c.color));
        }
        // A caller's colour that is not in the table falls back to entry 0, Black. The mask drops
        // the top byte, which is not part of the red, green and blue values.
        int pick = 0;
        for (int k = 0; k < 16; ++k)
            if (kColors[k].color == (cf->rgbColors & 0xFFFFFF)) pick = k;
        SendDlgItemMessageA(dlg, cmb4, CB_SETCURSEL, static_cast<WPARAM>(pick), 0);
    }
    if (HWND apply = GetDlgItem(dlg, psh3)) ShowWindow(apply, (cf->Flags & CF_APPLY) ? SW_SHOW : SW_HIDE);
    if (HWND help = GetDlgItem(dlg, pshHelp)) ShowWindow(help, (cf->Flags & CF_SHOWHELP) ? SW_SHOW : SW_HIDE);

    // The first choice: the caller's LOGFONT and style when asked, else the first face.
    LRESULT face = 0;
    const LOGFONTA* lf = (cf->Flags & CF_INITTOLOGFONTSTRUCT) ? cf->lpLogFont : nullptr;
    if (lf && lf->lfFaceName[0]) {
        // A face that is not in the list leaves the selection on the first entry.
        LRESULT found = SendDlgItemMessageA(dlg, cmb1, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(lf->lfFaceName));
        if (found >= 0) face = found;
    }
    SendDlgItemMessageA(dlg, cmb1, CB_SETCURSEL, static_cast<WPARAM>(face), 0);
    std::string style = "Regular";
    if (lf) style = StyleName(lf->lfWeight, lf->lfItalic);
    // A style name given with CF_USESTYLE takes precedence over the weight and italic of the
    // LOGFONT.
    if ((cf->Flags & CF_USESTYLE) && cf->lpszStyle && cf->lpszStyle[0]) style = cf->lpszStyle;
    SetDlgItemTextA(dlg, cmb2, style.c_str());
    FillStyles();
    // Looked up again now that the list is filled: cmb2 is a drop-down list in the standard
    // template, with no edit field to carry the name through FillStyles.
    LRESULT at = SendDlgItemMessageA(dlg, cmb2, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(style.c_str()));
    if (at >= 0) SendDlgItemMessageA(dlg, cmb2, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    FillSizes();
    if (lf && lf->lfHeight) {
        // Pixels of the sizing DC back to whole points.
        char text[16];
        // The height may be negative (character) or positive (cell), hence the abs. At 96 dpi, -16
        // becomes 16 * 72 / 96 = 12.
        std::snprintf(text, sizeof text, "%d", MulDiv(std::abs(lf->lfHeight), 72, DpiY()));
        SetDlgItemTextA(dlg, cmb3, text);
    } else if (lf || cf->iPointSize > 0) {
        char text[16];
        // Reached when the LOGFONT has no height. iPointSize is in tenths, so 120 shows as 12, and
        // 10 is used when it is not set.
        std::snprintf(text, sizeof text, "%d", cf->iPointSize > 0 ? cf->iPointSize / 10 : 10);
        SetDlgItemTextA(dlg, cmb3, text);
    } else {
        SetDlgItemTextA(dlg, cmb3, "10");
    }
    if (lf && (cf->Flags & CF_EFFECTS)) {
        CheckDlgButton(dlg, chx1, lf->lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dlg, chx2, lf->lfUnderline ? BST_CHECKED : BST_UNCHECKED);
    }
    if (cf->Flags & CF_NOFACESEL) SetDlgItemTextA(dlg, cmb1, "");
    UpdateSample();
}

// All checks come before the first write, so a refused choice leaves the caller's record as it
// was. False keeps the dialog open.
bool FontDialog::Accept() {
    LOGFONTA lf;
    int tenths = 0;
    bool sized = Current(lf, tenths);
    bool limited = (cf->Flags & CF_LIMITSIZE) != 0;
    // The limits are whole points and are scaled to tenths: with a maximum of 10, a typed 10.5 is
    // 105 against 100 and is refused.
    if (!sized || (limited && (tenths < cf->nSizeMin * 10 || tenths > cf->nSizeMax * 10))) {
        char text[96];
        if (limited)
            std::snprintf(text, sizeof text, "Size must be between %d and %d points.", cf->nSizeMin,
                          cf->nSizeMax);
        else
            std::snprintf(text, sizeof text, "Size must be a number.");
        MessageBoxA(dlg, text, "Font", MB_OK | MB_ICONEXCLAMATION);
        SetFocus(GetDlgItem(dlg, cmb3));
        return false;
    }
    const Face* face = Selected();
    // Having no face picked is accepted only with CF_NOFACESEL; the returned lfFaceName is then
    // empty.
    if (!face && !(cf->Flags & CF_NOFACESEL)) {
        MessageBoxA(dlg, "There is no font with that name.\nChoose a font from the list of fonts.", "Font",
                    MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (cf->lpLogFont) *cf->lpLogFont = lf;
    cf->iPointSize = tenths;
    if (cf->Flags & CF_EFFECTS) {
        LRESULT c = SendDlgItemMessageA(dlg, cmb4, CB_GETCURSEL, 0, 0);
        if (c >= 0)
            cf->rgbColors = static_cast<COLORREF>(SendDlgItemMessageA(dlg, cmb4, CB_GETITEMDATA, c, 0));
    }
    bool bold = lf.lfWeight >= FW_SEMIBOLD;
    // Regular is set only when neither bold nor italic is. A bold italic printer face gives BOLD,
    // ITALIC and PRINTER together; with no face the source counts as the screen.
    WORD type = bold ? BOLD_FONTTYPE : 0;
    if (lf.lfItalic) type |= ITALIC_FONTTYPE;
    if (!bold && !lf.lfItalic) type |= REGULAR_FONTTYPE;
    type |= (face && face->printer) ? PRINTER_FONTTYPE : SCREEN_FONTTYPE;
    cf->nFontType = type;
    // The style box's text goes back in the caller's buffer (read at start only with CF_USESTYLE).
    if (cf->lpszStyle) {
        std::string style = ItemText(dlg, cmb2);
        // The caller's buffer must have room for LF_FACESIZE characters; a longer name is cut to
        // fit, with its null.
        lstrcpynA(cf->lpszStyle, style.c_str(), LF_FACESIZE);
    }
    return true;
}

void FontDialog::Command(int id, int code) {
    if (id == IDOK) {
        if (Accept()) EndDialog(dlg, TRUE);
        return;
    }
    // The lists are refilled before the sample is redrawn, because the new face may not offer the
    // old style.
    if (id == cmb1 && code == CBN_SELCHANGE) {
        FillStyles();
        FillSizes();
    }
    if ((id == cmb1 || id == cmb2 || id == cmb3) && (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)) {
        // A picked size is the box's text only after the change.
        if (id == cmb3 && code == CBN_SELCHANGE) {
            // Current reads the size from the box's text, which still holds the old value at this
            // point, so the picked entry is copied in before UpdateSample.
            LRESULT i = SendDlgItemMessageA(dlg, cmb3, CB_GETCURSEL, 0, 0);
            char text[16] = {};
            if (i >= 0 && SendDlgItemMessageA(dlg, cmb3, CB_GETLBTEXTLEN, i, 0) < 15) {
                SendDlgItemMessageA(dlg, cmb3, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                SetDlgItemTextA(dlg, cmb3, text);
            }
        }
        UpdateSample();
    }
    // The sample shows underline and strike-out but not the colour, so a pick in cmb4 needs no
    // redraw and is read only in Accept.
    if ((id == chx1 || id == chx2) && code == BN_CLICKED) UpdateSample();
}

// True means the message was dealt with and result is its answer; false leaves it to the caller.
bool FontDialog::Message(UINT msg, WPARAM, LPARAM lParam, INT_PTR& result) {
    switch (msg) {
    case WM_CHOOSEFONT_GETLOGFONT: {
        LOGFONTA lf;
        int tenths = 0;
        // The return value is not needed: with an unreadable size the caller still gets the face,
        // style and effects, with a height of 0.
        Current(lf, tenths);
        if (lParam) *reinterpret_cast<LOGFONTA*>(lParam) = lf;
        result = TRUE;
        return true;
    }
    case WM_CHOOSEFONT_SETLOGFONT:
        if (lParam) {
            // Init takes its start values from cf, so the record is pointed at a local copy for
            // the length of that call. Pointer and flags must both be put back before given goes
            // out of scope.
            const DWORD keep = cf->Flags;
            LOGFONTA* was = cf->lpLogFont;
            LOGFONTA given = *reinterpret_cast<const LOGFONTA*>(lParam);
            cf->lpLogFont = &given;
            cf->Flags |= CF_INITTOLOGFONTSTRUCT;
            SendDlgItemMessageA(dlg, cmb1, CB_RESETCONTENT, 0, 0);
            SendDlgItemMessageA(dlg, cmb4, CB_RESETCONTENT, 0, 0);
            Init();
            cf->lpLogFont = was;
            cf->Flags = keep;
        }
        result = TRUE;
        return true;
    case WM_CHOOSEFONT_SETFLAGS:
        // Controls already shown or hidden stay as they are, since only Init sets that; the new
        // flags count from the next time they are read.
        cf->Flags = static_cast<DWORD>(lParam);
        result = TRUE;
        return true;
    case WM_DESTROY:
        // The control lets go of the font before it is deleted.
        if (HWND sampleBox = GetDlgItem(dlg, stc5)) SendMessageA(sampleBox, WM_SETFONT, 0, FALSE);
        if (sample) DeleteObject(sample);
        sample = nullptr;
        return false;
    default:
        return false;
    }
}

// cmb1 is sorted and takes no typing, so a face has to be picked from the list, while cmb3 has an
// edit field for typed sizes. The caller keeps w alive until the dialog has ended.
const DLGTEMPLATE* StandardTemplate(DialogTemplateWriter& w) {
    w.Item("Static", "&Font:", stc1, SS_LEFT, 6, 3, 94, 9)
        .Item("ComboBox", "", cmb1, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 6, 13,
              94, 108)
        .Item("Static", "Font st&yle:", stc2, SS_LEFT, 108, 3, 64, 9)
        .Item("ComboBox", "", cmb2, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 108, 13, 64, 76)
        .Item("Static", "&Size:", stc3, SS_LEFT, 179, 3, 30, 9)
        .Item("ComboBox", "", cmb3, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 179, 13, 32, 76)
        .Item("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 218, 6, 40, 14)
        .Item("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 218, 23, 40, 14)
        .Item("Button", "&Apply", psh3, BS_PUSHBUTTON | WS_TABSTOP, 218, 40, 40, 14)
        .Item("Button", "&Help", pshHelp, BS_PUSHBUTTON | WS_TABSTOP, 218, 57, 40, 14)
        .Item("Button", "Effects", grp1, BS_GROUPBOX | WS_GROUP, 6, 72, 84, 64)
        .Item("Button", "Stri&keout", chx1, BS_AUTOCHECKBOX | WS_TABSTOP, 10, 84, 49, 10)
        .Item("Button", "&Underline", chx2, BS_AUTOCHECKBOX, 10, 98, 51, 10)
        .Item("Static", "&Color:", stc4, SS_LEFT, 10, 110, 30, 9)
        .Item("ComboBox", "", cmb4, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 10, 120, 74, 100)
        .Item("Button", "Sample", grp2, BS_GROUPBOX | WS_GROUP, 98, 72, 160, 49)
        .Item("Static", "AaBbYyZz", stc5, SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, 104, 82, 149, 34);
    return w.Get();
}

} // namespace
} // namespace standin::comdlg

using namespace standin;
using namespace standin::comdlg;

BOOL ChooseFontA(LPCHOOSEFONTA lpcf) {
    if (!lpcf || !CheckRecord(lpcf->lStructSize, sizeof(CHOOSEFONTA),
                              (lpcf->Flags & CF_ENABLEHOOK) && !lpcf->lpfnHook))
        return FALSE;
    // Equal limits are allowed and leave a single size.
    if ((lpcf->Flags & CF_LIMITSIZE) && lpcf->nSizeMax < lpcf->nSizeMin) {
        SetError(CFERR_MAXLESSTHANMIN);
        return FALSE;
    }
    FontDialog d;
    d.cf = lpcf;
    // Screen faces unless only the printer's are asked for; the printer's need its DC.
    bool printer = (lpcf->Flags & CF_PRINTERFONTS) && lpcf->hDC;
    if ((lpcf->Flags & CF_SCREENFONTS) || !(lpcf->Flags & CF_PRINTERFONTS)) {
        HDC screen = GetDC(nullptr);
        Enumerate(screen, lpcf->Flags, false, d.faces);
        ReleaseDC(nullptr, screen);
    }
    // Comes after the screen so that a face both devices have is kept as the screen's, and Accept
    // then reports SCREEN_FONTTYPE for it.
    if (printer) Enumerate(lpcf->hDC, lpcf->Flags, true, d.faces);
    // Also reached when only printer fonts are asked for but hDC is null, or when the filters
    // reject every face.
    if (d.faces.empty()) {
        SetError(CFERR_NOFONTS);
        return FALSE;
    }
    DialogTemplateWriter w(DS_MODALFRAME | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU, "Font", 0, 0, 264,
                           142);
    TemplateChoice choice;
    choice.useHandle = (lpcf->Flags & CF_ENABLETEMPLATEHANDLE) != 0;
    // hInstance does double duty: it is the template's memory handle with CF_ENABLETEMPLATEHANDLE
    // and the module holding the resource with CF_ENABLETEMPLATE.
    choice.handle = reinterpret_cast<HGLOBAL>(lpcf->hInstance);
    choice.useResource = (lpcf->Flags & CF_ENABLETEMPLATE) != 0;
    choice.instance = lpcf->hInstance;
    choice.name = lpcf->lpTemplateName;
    INT_PTR r = RunCommonDialog(d, lpcf->hwndOwner, choice, StandardTemplate(w));
    // Accept leads to EndDialog with TRUE; zero and negative results both become FALSE.
    return r > 0 ? TRUE : FALSE;
}
