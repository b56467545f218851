// The colour dialog: 48 basic colours and 16 custom ones in the areas of the static controls 720
// and 721, and, opened fully, the hue and saturation field (710), the luminosity bar (702), the
// current colour (709) and the hue, saturation, luminosity, red, green and blue edits (703-708).
// It works on whatever template holds those ids: ours or the caller's. A hook sees the messages
// first, may refuse OK (COLOROKSTRING) and sets the colour with SETRGBSTRING.
#include "comdlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace standin::comdlg {
namespace {

constexpr int kHslMax = 240; // hue, saturation and luminosity run 0-240 as in Windows
// Both grids must match their data: 8 * 6 gives the 48 entries of kBasic, and 8 * 2 gives the 16
// of `custom`.
constexpr int kBasicCols = 8, kBasicRows = 6, kCustomRows = 2;

// Listed row by row from the top left, since Paint and Click both turn an index into a box through
// Swatch; entry 8, pure red, starts the second row. Reordering the table moves the boxes on
// screen.
const COLORREF kBasic[kBasicCols * kBasicRows] = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),   RGB(128, 255, 255),
    RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255), RGB(255, 0, 0),     RGB(255, 255, 0),
    RGB(128, 255, 0),   RGB(0, 255, 64),    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192),
    RGB(255, 0, 255),   RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),   RGB(128, 0, 0),
    RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),    RGB(0, 0, 255),     RGB(0, 0, 160),
    RGB(128, 0, 128),   RGB(128, 0, 255),   RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),
    RGB(0, 64, 64),     RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128), RGB(64, 128, 128),
    RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255),
};

// Lives on ChooseColorA's stack while the modal dialog runs. `current` is the colour OK returns;
// hue, sat and lum are kept beside it, because black, white and the greys cannot be turned back
// into the hue and saturation the user picked. Code that changes one side must update the other
// and then the edits.
struct ColorDialog : CommonDialog {
    // The caller's record, not owned. It must be set before the dialog runs, as Hook, Record and
    // Owner read it without a check.
    CHOOSECOLORA* cc = nullptr;
    COLORREF current = 0;
    // A working copy of lpCustColors, written back when OK is accepted, so Cancel leaves the
    // caller's array as it was.
    COLORREF custom[16] = {};
    int customNext = 0; // the custom box "Add to Custom Colors" fills next
    int hue = 0, sat = 0, lum = 0;
    bool updating = false; // the dialog itself writes the edits
    // Registered message numbers, known at run time and 0 until Setup has run.
    UINT okMsg = 0, setMsg = 0;

    LPOFNHOOKPROC Hook() const override { return (cc->Flags & CC_ENABLEHOOK) ? cc->lpfnHook : nullptr; }
    LPARAM Record() const override { return reinterpret_cast<LPARAM>(cc); }
    HWND Owner() const override { return cc->hwndOwner; }
    void Init() override;
    void Command(int id, int code) override;
    bool Message(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
};

// --- colour models (0-240) ------------------------------------------------------------------

void ToHsl(COLORREF c, int& h, int& s, int& l) {
    double r = GetRValue(c) / 255.0, g = GetGValue(c) / 255.0, b = GetBValue(c) / 255.0;
    // For RGB(255, 128, 0) the extremes are 1 and 0, so L is 0.5 and S is 1; red is largest, so H
    // is 0.502 / 6. The result is hue 20, saturation 240, luminosity 120.
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double L = (mx + mn) / 2, S = 0, H = 0;
    // For black, white and greys the extremes are equal: hue and saturation stay 0, and the
    // divisions by d are skipped.
    if (mx != mn) {
        double d = mx - mn;
        S = L > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
        // The hue is counted in sixths of the circle. Red's part lies on both sides of 0, so a
        // negative difference gets 6 added: RGB(255, 0, 128) gives 5.498, which becomes hue 220.
        if (mx == r)
            H = (g - b) / d + (g < b ? 6 : 0);
        else if (mx == g)
            H = (b - r) / d + 2;
        else
            H = (r - g) / d + 4;
        H /= 6;
    }
    // A hue that rounds up to 240 is the same as 0, and the remainder folds it back: RGB(255, 0,
    // 1) comes to 239.84, rounds to 240 and is stored as 0. Saturation and luminosity do reach
    // 240.
    h = static_cast<int>(std::lround(H * kHslMax)) % kHslMax;
    s = static_cast<int>(std::lround(S * kHslMax));
    l = static_cast<int>(std::lround(L * kHslMax));
}

// Expects each value in 0-240; the callers scale or limit them first. Hue 0, saturation 240,
// luminosity 120 gives q = 1 and p = 0, hence RGB(255, 0, 0). Rounding to whole steps means that a
// trip through ToHsl and back may change a colour slightly.
COLORREF FromHsl(int h, int s, int l) {
    double H = h / static_cast<double>(kHslMax), S = s / static_cast<double>(kHslMax),
           L = l / static_cast<double>(kHslMax);
    // One channel at position t on the hue circle: it rises from p to q over the first sixth,
    // holds q up to a half, falls back by two thirds and then stays at p. Red and blue use the
    // same curve shifted by a third, so t is at most a third outside 0-1 and one wrap is enough.
    auto channel = [](double p, double q, double t) {
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t < 1.0 / 6) return p + (q - p) * 6 * t;
        if (t < 0.5) return q;
        if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    double r = L, g = L, b = L;
    if (S > 0) {
        // q is the highest channel and p the lowest, and their mean is L. The two forms for q keep
        // it at or below 1 in the light half too.
        double q = L < 0.5 ? L * (1 + S) : L + S - L * S, p = 2 * L - q;
        r = channel(p, q, H + 1.0 / 3);
        g = channel(p, q, H);
        b = channel(p, q, H - 1.0 / 3);
    }
    // Limited before the cast, since a value just outside 0-255 would otherwise wrap round in a
    // BYTE.
    auto byte = [](double v) { return static_cast<BYTE>(std::clamp<long>(std::lround(v * 255), 0, 255)); };
    return RGB(byte(r), byte(g), byte(b));
}

// --- areas ----------------------------------------------------------------------------------

RECT AreaOf(HWND dlg, int id) {
    RECT r{};
    HWND item = GetDlgItem(dlg, id);
    // A missing or hidden control gives an empty rectangle. Paint then draws nothing for it and
    // Click finds no point in it, which is how the right half stays inactive until ShowFull shows
    // its controls.
    if (!item || !IsWindowVisible(item)) return r;
    GetWindowRect(item, &r);
    // GetWindowRect answers in screen coordinates; painting and mouse messages use the dialog's
    // client area. The 2 converts both corners.
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The box of entry i. Cells have whole-pixel sizes, so left-over pixels stay blank at the right
// and bottom, and each box is drawn in by 2 on every side. In a 140 by 86 area at 0, 0 the cells
// are 17 by 14; entry 10 is column 2, row 1, and spans 36-49 across and 16-26 down.
RECT Swatch(const RECT& area, int cols, int rows, int i) {
    int w = (area.right - area.left) / cols, h = (area.bottom - area.top) / rows;
    int x = area.left + (i % cols) * w, y = area.top + (i / cols) * h;
    return RECT{x + 2, y + 2, x + w - 2, y + h - 2};
}

void ShowValues(ColorDialog* d) {
    // Setting an edit's text sends EN_CHANGE before the call returns. Without the flag EditChanged
    // would take it for typing and recompute the colour while some edits still show old values.
    d->updating = true;
    // In the order of the ids from COLOR_HUE to COLOR_BLUE, which the loop relies on being
    // consecutive.
    int values[] = {
        d->hue, d->sat, d->lum, GetRValue(d->current), GetGValue(d->current), GetBValue(d->current)};
    for (int k = 0; k < 6; ++k)
        if (GetDlgItem(d->dlg, COLOR_HUE + k))
            SetDlgItemInt(d->dlg, COLOR_HUE + k, static_cast<UINT>(values[k]), FALSE);
    d->updating = false;
    // The whole dialog is repainted, as the luminosity bar also depends on hue and saturation. The
    // background is not erased first, which avoids flicker.
    InvalidateRect(d->dlg, nullptr, FALSE);
}

// For colours that arrive as RGB: a box, the caller's record or the hook's message. The top byte
// is dropped, and hue, saturation and luminosity are derived afresh, so a grey resets the first
// two to 0.
void SetCurrent(ColorDialog* d, COLORREF c) {
    d->current = c & 0xFFFFFF;
    ToHsl(d->current, d->hue, d->sat, d->lum);
    ShowValues(d);
}

void Fill(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void Paint(ColorDialog* d, HDC dc) {
    RECT basic = AreaOf(d->dlg, COLOR_BOX1), custom = AreaOf(d->dlg, COLOR_CUSTOM1);
    for (int i = 0; i < kBasicCols * kBasicRows && basic.right > basic.left; ++i) {
        RECT s = Swatch(basic, kBasicCols, kBasicRows, i);
        // BF_ADJUST shrinks the rectangle to the inside of the edge, so the fill does not cover
        // the edge just drawn.
        DrawEdge(dc, &s, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        Fill(dc, s, kBasic[i]);
    }
    for (int i = 0; i < 16 && custom.right > custom.left; ++i) {
        RECT s = Swatch(custom, kBasicCols, kCustomRows, i);
        DrawEdge(dc, &s, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        Fill(dc, s, d->custom[i]);
    }
    RECT rainbow = AreaOf(d->dlg, COLOR_RAINBOW);
    // Drawn in blocks of 4 by 4 pixels, because each Fill creates and deletes a brush. The last
    // block is cut at the border when the size is not a multiple of 4.
    for (int x = rainbow.left; x < rainbow.right; x += 4)
        for (int y = rainbow.top; y < rainbow.bottom; y += 4) {
            int h = (x - rainbow.left) * kHslMax / std::max<int>(1, rainbow.right - rainbow.left);
            // Full saturation is at the top. In a field 116 high the last row gives 240 - 115 *
            // 240 / 116 = 3. Click uses the same formulas, and the two must change together.
            int s = kHslMax - (y - rainbow.top) * kHslMax / std::max<int>(1, rainbow.bottom - rainbow.top);
            Fill(dc, RECT{x, y, std::min<int>(x + 4, rainbow.right), std::min<int>(y + 4, rainbow.bottom)},
                 FromHsl(h, s, kHslMax / 2));
        }
    RECT lum = AreaOf(d->dlg, COLOR_LUMSCROLL);
    // The bar shows the current hue and saturation from light at the top to dark at the bottom, in
    // strips of 2 pixels.
    for (int y = lum.top; y < lum.bottom; y += 2) {
        int l = kHslMax - (y - lum.top) * kHslMax / std::max<int>(1, lum.bottom - lum.top);
        Fill(dc, RECT{lum.left, y, lum.right, std::min<int>(y + 2, lum.bottom)}, FromHsl(d->hue, d->sat, l));
    }
    RECT cur = AreaOf(d->dlg, COLOR_CURRENT);
    if (cur.right > cur.left) {
        DrawEdge(dc, &cur, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        Fill(dc, cur, d->current);
    }
}

// Takes a point in client coordinates and finds what Paint drew there; false when it hit none of
// the areas.
bool Click(ColorDialog* d, POINT p) {
    RECT basic = AreaOf(d->dlg, COLOR_BOX1), custom = AreaOf(d->dlg, COLOR_CUSTOM1);
    RECT rainbow = AreaOf(d->dlg, COLOR_RAINBOW), lum = AreaOf(d->dlg, COLOR_LUMSCROLL);
    // No check for a hidden area is needed here: Swatch turns an empty one into a rectangle whose
    // right lies left of its left, and no point is inside that.
    for (int i = 0; i < kBasicCols * kBasicRows; ++i) {
        RECT s = Swatch(basic, kBasicCols, kBasicRows, i);
        if (PtInRect(&s, p)) {
            SetCurrent(d, kBasic[i]);
            return true;
        }
    }
    for (int i = 0; i < 16; ++i) {
        RECT s = Swatch(custom, kBasicCols, kCustomRows, i);
        if (PtInRect(&s, p)) {
            // Clicking a custom box also makes it the one the add button fills next, even when it
            // is still black.
            d->customNext = i;
            SetCurrent(d, d->custom[i]);
            return true;
        }
    }
    if (PtInRect(&rainbow, p)) {
        d->hue = (p.x - rainbow.left) * kHslMax / std::max<int>(1, rainbow.right - rainbow.left);
        d->sat = kHslMax - (p.y - rainbow.top) * kHslMax / std::max<int>(1, rainbow.bottom - rainbow.top);
        // Not through SetCurrent: deriving the hue and saturation again from the RGB value would
        // lose them when the luminosity is 0 or 240, and the numbers would jump away from the
        // point clicked.
        d->current = FromHsl(d->hue, d->sat, d->lum);
        ShowValues(d);
        return true;
    }
    if (PtInRect(&lum, p)) {
        d->lum = kHslMax - (p.y - lum.top) * kHslMax / std::max<int>(1, lum.bottom - lum.top);
        d->current = FromHsl(d->hue, d->sat, d->lum);
        ShowValues(d);
        return true;
    }
    return false;
}

// An edit changed by the user: the other values follow it.
void EditChanged(ColorDialog* d, int id) {
    if (d->updating) return;
    BOOL ok = FALSE;
    UINT v = GetDlgItemInt(d->dlg, id, &ok, FALSE);
    // An empty edit or one without a number changes nothing, so the user can clear it and type
    // anew.
    if (!ok) return;
    // Hue, saturation and luminosity have the lowest ids and stop at 240, the channels at 255: 300
    // typed as red counts as 255.
    int value = static_cast<int>(std::min<UINT>(v, id <= COLOR_LUM ? kHslMax : 255));
    if (id <= COLOR_LUM) {
        (id == COLOR_HUE ? d->hue : id == COLOR_SAT ? d->sat : d->lum) = value;
        d->current = FromHsl(d->hue, d->sat, d->lum);
    } else {
        BYTE r = GetRValue(d->current), g = GetGValue(d->current), b = GetBValue(d->current);
        (id == COLOR_RED ? r : id == COLOR_GREEN ? g : b) = static_cast<BYTE>(value);
        d->current = RGB(r, g, b);
        ToHsl(d->current, d->hue, d->sat, d->lum);
    }
    d->updating = true;
    for (int k = COLOR_HUE; k <= COLOR_BLUE; ++k) {
        // The edit being typed in is left alone, since setting its text would move the caret under
        // the user's hands. A caller's template may lack some of the others.
        if (k == id || !GetDlgItem(d->dlg, k)) continue;
        int values[] = {
            d->hue, d->sat, d->lum, GetRValue(d->current), GetGValue(d->current), GetBValue(d->current)};
        SetDlgItemInt(d->dlg, k, static_cast<UINT>(values[k - COLOR_HUE]), FALSE);
    }
    d->updating = false;
    InvalidateRect(d->dlg, nullptr, FALSE);
}

// Without CC_FULLOPEN only the left half shows until "Define Custom Colors" opens the rest.
void ShowFull(ColorDialog* d, bool full) {
    static const int kRight[] = {COLOR_RAINBOW,
                                 COLOR_LUMSCROLL,
                                 COLOR_CURRENT,
                                 COLOR_HUE,
                                 COLOR_SAT,
                                 COLOR_LUM,
                                 COLOR_RED,
                                 COLOR_GREEN,
                                 COLOR_BLUE,
                                 COLOR_ADD,
                                 730,
                                 731,
                                 732,
                                 733,
                                 734,
                                 735,
                                 736};
    for (int id : kRight)
        if (HWND item = GetDlgItem(d->dlg, id)) ShowWindow(item, full ? SW_SHOW : SW_HIDE);
    // The button works once: it is disabled when the right half is open, and also when the caller
    // forbids opening it.
    if (HWND mix = GetDlgItem(d->dlg, COLOR_MIX))
        EnableWindow(mix, !full && !(d->cc->Flags & CC_PREVENTFULLOPEN));
    RECT r;
    GetWindowRect(d->dlg, &r);
    // Widths in dialog units, which MapDialogRect turns into pixels for the dialog's font. In our
    // template the left column ends at 144 and the right half at 288.
    RECT half{0, 0, 154, 0};
    MapDialogRect(d->dlg, &half);
    RECT whole{0, 0, 300, 0};
    MapDialogRect(d->dlg, &whole);
    // Only our own template is resized; a caller's template keeps the size it was designed with.
    if (!(d->cc->Flags & CC_ENABLETEMPLATE) && !(d->cc->Flags & CC_ENABLETEMPLATEHANDLE))
        SetWindowPos(d->dlg, nullptr, 0, 0,
                     (full ? whole.right : half.right) + 2 * GetSystemMetrics(SM_CXDLGFRAME),
                     r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Erased this time, so nothing of the earlier layout stays behind where controls were shown or
    // hidden.
    InvalidateRect(d->dlg, nullptr, TRUE);
}

void Setup(ColorDialog* d) {
    HWND dlg = d->dlg;
    d->okMsg = RegisterWindowMessageA(COLOROKSTRINGA);
    d->setMsg = RegisterWindowMessageA(SETRGBSTRINGA);
    if (d->cc->lpCustColors) std::copy(d->cc->lpCustColors, d->cc->lpCustColors + 16, d->custom);
    if (!(d->cc->Flags & CC_SHOWHELP))
        if (HWND help = GetDlgItem(dlg, pshHelp)) ShowWindow(help, SW_HIDE);
    ShowFull(d, (d->cc->Flags & CC_FULLOPEN) != 0);
    // After ShowFull, and before the hook gets WM_INITDIALOG, so the hook finds the starting
    // colour in place. Without CC_RGBINIT that colour is black.
    SetCurrent(d, (d->cc->Flags & CC_RGBINIT) ? d->cc->rgbResult : RGB(0, 0, 0));
}

void OnCommand(ColorDialog* d, int id, int code) {
    switch (id) {
    case IDOK: {
        // Set before the hook is asked, because the hook reads the colour from the record. A
        // nonzero answer keeps the dialog open.
        d->cc->rgbResult = d->current;
        if ((d->cc->Flags & CC_ENABLEHOOK) && d->cc->lpfnHook &&
            d->cc->lpfnHook(d->dlg, d->okMsg, 0, reinterpret_cast<LPARAM>(d->cc)))
            return;
        if (d->cc->lpCustColors) std::copy(d->custom, d->custom + 16, d->cc->lpCustColors);
        EndDialog(d->dlg, TRUE);
        return;
    }
    case COLOR_MIX:
        ShowFull(d, true);
        return;
    case COLOR_ADD:
        d->custom[d->customNext] = d->current;
        // After box 15 the next is box 0 again, so a seventeenth addition replaces the first.
        d->customNext = (d->customNext + 1) % 16;
        InvalidateRect(d->dlg, nullptr, FALSE);
        return;
    default:
        if (id >= COLOR_HUE && id <= COLOR_BLUE && code == EN_CHANGE) EditChanged(d, id);
        return;
    }
}

void ColorDialog::Init() {
    Setup(this);
}

void ColorDialog::Command(int id, int code) {
    OnCommand(this, id, code);
}

// Gets what the hook let pass. The SETRGBSTRING number is compared by hand as it is no
// compile-time constant, and the test for 0 keeps message 0 from matching before Setup has
// registered it.
bool ColorDialog::Message(UINT msg, WPARAM, LPARAM lParam, INT_PTR& result) {
    result = TRUE;
    if (msg == setMsg && setMsg) {
        SetCurrent(this, static_cast<COLORREF>(lParam));
        return true;
    }
    if (msg == WM_PAINT) {
        PaintControl(dlg, [&](HDC dc) { Paint(this, dc); });
        return true;
    }
    if (msg == WM_LBUTTONDOWN) return Click(this, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return false;
}

// The statics for the colour areas only reserve places: AreaOf reads their rectangles and the
// dialog draws there. `w` must outlive the dialog, as the returned template comes from it.
const DLGTEMPLATE* StandardTemplate(DialogTemplateWriter& w) {
    w.Item("Static", "&Basic colors:", 0xFFFF, SS_LEFT, 4, 4, 140, 9)
        .Item("Static", "", COLOR_BOX1, SS_SIMPLE | WS_GROUP | WS_TABSTOP, 4, 14, 140, 86)
        .Item("Static", "&Custom colors:", 0xFFFF, SS_LEFT, 4, 106, 140, 9)
        .Item("Static", "", COLOR_CUSTOM1, SS_SIMPLE | WS_GROUP | WS_TABSTOP, 4, 116, 140, 28)
        .Item("Button", "&Define Custom Colors >>", COLOR_MIX, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 4, 150,
              140, 14)
        .Item("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 4, 166, 44, 14)
        .Item("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 52, 166, 44, 14)
        .Item("Button", "&Help", pshHelp, BS_PUSHBUTTON | WS_TABSTOP, 100, 166, 44, 14)
        .Item("Static", "", COLOR_RAINBOW, SS_SIMPLE, 152, 4, 118, 116)
        .Item("Static", "", COLOR_LUMSCROLL, SS_SIMPLE, 280, 4, 8, 116)
        .Item("Static", "", COLOR_CURRENT, SS_SIMPLE, 152, 124, 40, 26)
        .Item("Static", "Hu&e:", 730, SS_RIGHT, 194, 126, 20, 9)
        .Item("Edit", "", COLOR_HUE, WS_BORDER | WS_GROUP | WS_TABSTOP | ES_NUMBER, 216, 124, 18, 12)
        .Item("Static", "&Sat:", 731, SS_RIGHT, 194, 140, 20, 9)
        .Item("Edit", "", COLOR_SAT, WS_BORDER | WS_GROUP | WS_TABSTOP | ES_NUMBER, 216, 138, 18, 12)
        .Item("Static", "&Lum:", 732, SS_RIGHT, 194, 154, 20, 9)
        .Item("Edit", "", COLOR_LUM, WS_BORDER | WS_GROUP | WS_TABSTOP | ES_NUMBER, 216, 152, 18, 12)
        .Item("Static", "&Red:", 733, SS_RIGHT, 243, 126, 24, 9)
        .Item("Edit", "", COLOR_RED, WS_BORDER | WS_GROUP | WS_TABSTOP | ES_NUMBER, 269, 124, 18, 12)
        .Item("Static", "&Green:", 734, SS_RIGHT, 243, 140, 24, 9)
        .Item("Edit", "", COLOR_GREEN, WS_BORDER | WS_GROUP | WS_TABSTOP | ES_NUMBER, 269, 138, 18, 12)
        .Item("Static", "Bl&ue:", 735, SS_RIGHT, 243, 154, 24, 9)
        .Item("Edit", "", COLOR_BLUE, WS_BORDER | WS_GROUP | WS_TABSTOP | ES_NUMBER, 269, 152, 18, 12)
        .Item("Button", "&Add to Custom Colors", COLOR_ADD, BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP, 152, 166,
              136, 14);
    return w.Get();
}

} // namespace
} // namespace standin::comdlg

using namespace standin;
using namespace standin::comdlg;

BOOL ChooseColorA(LPCHOOSECOLORA lpcc) {
    if (!lpcc || !CheckRecord(lpcc->lStructSize, sizeof(CHOOSECOLORA),
                              (lpcc->Flags & CC_ENABLEHOOK) && !lpcc->lpfnHook))
        return FALSE;
    ColorDialog d;
    d.cc = lpcc;
    DialogTemplateWriter w(DS_MODALFRAME | DS_3DLOOK | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                           "Color", 0, 0, 294, 184);
    // hInstance means a template handle or a module depending on the flags. Both readings are
    // filled in, and RunCommonDialog uses the one chosen, the handle first if both flags are set.
    TemplateChoice choice;
    choice.useHandle = (lpcc->Flags & CC_ENABLETEMPLATEHANDLE) != 0;
    choice.handle = reinterpret_cast<HGLOBAL>(lpcc->hInstance);
    choice.useResource = (lpcc->Flags & CC_ENABLETEMPLATE) != 0;
    choice.instance = reinterpret_cast<HINSTANCE>(lpcc->hInstance);
    choice.name = lpcc->lpTemplateName;
    INT_PTR r = RunCommonDialog(d, lpcc->hwndOwner, choice, StandardTemplate(w));
    // Cancel gives 0 and a failed start -1; both become FALSE, and CommDlgExtendedError tells them
    // apart.
    return r > 0 ? TRUE : FALSE;
}
