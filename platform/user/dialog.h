// The dialog manager's records: a dialog window's state, parsed templates, and the helpers that
// the dialog files, the message box and the controls share.
#pragma once

#include "wnd.h"

#include <string>
#include <vector>

namespace standin::user {

struct DialogInfo {
    DLGPROC proc = nullptr;
    HFONT font = nullptr;
    bool ownsFont = false;
    SIZE baseUnits{6, 13}; // pixels per 4 horizontal and 8 vertical dialog units
    int defId = IDOK;
    bool ended = false;
    INT_PTR result = 0;
    bool modal = false;
    bool ownerDisabled = false; // the modal loop disabled the owner; EndDialog enables it
    HWND owner = nullptr;
    HWND lastFocus = nullptr;                         // restored when the dialog is activated again
    std::string templateName;                         // "#123" or the name
    bool (*keyFilter)(HWND dialog, MSG& m) = nullptr; // see SetDialogKeyFilter
};

// A template parsed from its bytes (DLGTEMPLATE or DLGTEMPLATEEX).
struct ItemTemplate {
    DWORD style = 0, exStyle = 0, helpId = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    std::string className; // "Button", "Edit"... for the ordinals 0x80..0x85
    std::string text;      // "#n" for an ordinal (an icon or bitmap resource)
    bool textIsOrdinal = false;
    WORD textOrdinal = 0;
    std::vector<BYTE> creationData;
};

struct DialogTemplate {
    bool extended = false;
    DWORD style = 0, exStyle = 0, helpId = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string menu; // "#n" or the name; empty for none
    std::string className;
    std::string caption;
    bool hasFont = false;
    WORD pointSize = 0, weight = 400;
    BYTE italic = 0, charset = 1;
    std::string face;
    std::vector<ItemTemplate> items;
};

// False for a damaged template (counts and strings checked against `size`).
bool ParseDialogTemplate(const BYTE* data, size_t size, DialogTemplate& out);

// Creates the dialog and its controls and runs WM_INITDIALOG; null on failure.
HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc,
                              LPARAM param, const std::string& name);
// The modal loop shared by DialogBox and MessageBox; returns EndDialog's result.
// `fallback` ends a dialog that nobody can answer (no responder, no display).
INT_PTR RunModal(HWND dialog, HWND owner, INT_PTR fallback = IDCANCEL);
DialogInfo* DialogOf(HWND hwnd);

// Focus inside a dialog, keeping the default push button's look right.
void DialogSetFocus(HWND dialog, HWND control);
// What a test responder or a person sees of a modal dialog.
std::string WindowTextOf(HWND hwnd);
// Where a top-level window of w x h at (x, y) goes to keep its caption in reach: inside the work
// area as far as it fits, its top left corner first.
POINT InsideWorkArea(int x, int y, int w, int h);

} // namespace standin::user
