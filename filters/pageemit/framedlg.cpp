// The "Create Frame" dialog: a frame field's tag, anchor position and size, with lengths shown and
// read by the host's measurement library, and the frame-tag palette of the publication the tag
// palette last read.
#include "pageemit.h"
#include "pageemit_res.h"
#include "hostdialog.h"

#include "win32/user.h"

#include <cstdio>
#include <cstring>

namespace pageemit {
namespace {

// String resource id of the first anchor name; InitFrameDialog reads on from here until a string
// of at most one character.
constexpr UINT kAnchorNameFirst = 1024;
// The value lies above WM_USER (1024), in the range left to applications, so no system message
// shares it.
constexpr UINT kPaletteChoice = 1152; // (palette, selection index) to the dialog

// Set by OpenPalette and cleared when the dialog is destroyed; a palette choice counts only if it
// names this window.
HWND g_palette = nullptr;

// Lives on the stack of FltCreateFrame; the dialog keeps a pointer to it in DWLP_USER, so it must
// outlast the dialog.
struct FrameDialog {
    FltFrameRequest* request;
    const RecFmtLibrary* fmt;
    const EmitCoreLibrary* ec;
    // The field's name without its table, offered as a tag by the field name button; a longer name
    // is cut to the tag size.
    char fieldName[kFrameTagSize + 1];
};

HWND Item(HWND dialog, int id) {
    return GetDlgItem(dialog, id);
}

// The size mode the buttons show: "T", "X" or "C".
char CheckedMode(HWND dialog) {
    if (IsDlgButtonChecked(dialog, IDC_FRAME_CUSTOM) == BST_CHECKED) return 'C';
    if (IsDlgButtonChecked(dialog, IDC_FRAME_TEXT_EXTENT) == BST_CHECKED) return 'X';
    return 'T';
}

// A negative reading means the box holds no usable length; zero passes.
bool ValidMeasure(HWND dialog, const FrameDialog& d, int box) {
    return d.ec->readValue(Item(dialog, IDC_FRAME_UNITS), Item(dialog, box)) >= 0;
}

void Enable(HWND dialog, std::initializer_list<int> ids, bool on) {
    for (int id : ids)
        EnableWindow(Item(dialog, id), on);
}

// Brings the controls and OK into line with the size mode, and must run after each change to a
// button, the unit, a length or the tag.
void UpdateEnabling(HWND dialog, const FrameDialog& d) {
    // The text extent mode is open to text fields only.
    bool textFrame = d.fmt->number(kPropKind, d.request->format) == kKindText;
    EnableWindow(Item(dialog, IDC_FRAME_TEXT_EXTENT), textFrame);
    // A disabled button could otherwise stay checked, so another kind of field falls back to the
    // tag mode before the mode is read.
    if (!textFrame && IsDlgButtonChecked(dialog, IDC_FRAME_TEXT_EXTENT) == BST_CHECKED)
        CheckRadioButton(dialog, IDC_FRAME_AS_TAG, IDC_FRAME_CUSTOM, IDC_FRAME_AS_TAG);
    char mode = CheckedMode(dialog);
    bool ok = false;
    switch (mode) {
    case 'C':
        Enable(dialog, {IDC_FRAME_UNITS, IDC_FRAME_WIDTH, IDC_FRAME_HEIGHT}, true);
        // Emptying a single-line box sends EN_CHANGE, which enters this function again. The length
        // test ends that: the nested call finds length 0 and doesn't set the text, where an
        // unconditional clear would recurse without end.
        if (GetWindowTextLengthA(Item(dialog, IDC_FRAME_TAG)) > 0) SetDlgItemTextA(dialog, IDC_FRAME_TAG, "");
        Enable(dialog, {IDC_FRAME_TAG_LABEL, IDC_FRAME_TAG, IDC_FRAME_FIELD_NAME}, false);
        ok = ValidMeasure(dialog, d, IDC_FRAME_WIDTH) && ValidMeasure(dialog, d, IDC_FRAME_HEIGHT);
        break;
    case 'X':
        Enable(dialog, {IDC_FRAME_UNITS, IDC_FRAME_WIDTH}, true);
        Enable(dialog, {IDC_FRAME_HEIGHT, IDC_FRAME_TAG_LABEL, IDC_FRAME_TAG, IDC_FRAME_FIELD_NAME}, false);
        // Only the width counts here; the height box is disabled and its content is not checked.
        ok = ValidMeasure(dialog, d, IDC_FRAME_WIDTH);
        break;
    default:
        Enable(dialog, {IDC_FRAME_UNITS, IDC_FRAME_WIDTH, IDC_FRAME_HEIGHT}, false);
        Enable(dialog, {IDC_FRAME_TAG_LABEL, IDC_FRAME_TAG, IDC_FRAME_FIELD_NAME}, true);
        // The tag carries the size in this mode, so an empty tag box keeps OK disabled.
        ok = GetWindowTextLengthA(Item(dialog, IDC_FRAME_TAG)) > 0;
        break;
    }
    EnableWindow(Item(dialog, IDOK), ok);
}

// Writes the stored lengths out in the unit selected in the list, so the list must be filled
// first.
void ShowMeasures(HWND dialog, const FrameDialog& d) {
    FieldFormat* format = d.request->format;
    HWND units = Item(dialog, IDC_FRAME_UNITS);
    d.ec->showValue(d.fmt->number(kPropWidth, format), units, Item(dialog, IDC_FRAME_WIDTH));
    d.ec->showValue(d.fmt->number(kPropHeight, format), units, Item(dialog, IDC_FRAME_HEIGHT));
}

INT_PTR CALLBACK PaletteProc(HWND palette, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // The palette keeps the dialog's handle, the target of its choice messages.
        SetWindowLongPtrA(palette, DWLP_USER, lParam);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_TAGPAL_LIST && HIWORD(wParam) == LBN_SELCHANGE) {
            auto dialog = reinterpret_cast<HWND>(GetWindowLongPtrA(palette, DWLP_USER));
            LRESULT at = SendDlgItemMessageA(palette, IDC_TAGPAL_LIST, LB_GETCURSEL, 0, 0);
            // LB_GETCURSEL gives -1 when nothing is selected, and such a change is not passed on.
            if (dialog && at >= 0)
                SendMessageA(dialog, kPaletteChoice, reinterpret_cast<WPARAM>(palette), at);
        }
        return TRUE;
    case WM_CLOSE:
        // Closing only hides the window; it is destroyed along with the dialog.
        ShowWindow(palette, SW_HIDE);
        return TRUE;
    default:
        return FALSE;
    }
}

// The frame tags of the publication the tag palette last read, over the host's window.
void OpenPalette(HWND dialog, HWND host) {
    // The palette is an extra: on each early return the dialog goes on without it.
    if (!host) return;
    g_palette = CreateDialogParamA(g_module, "TAGPAL", dialog, PaletteProc, reinterpret_cast<LPARAM>(dialog));
    if (!g_palette) return;
    RECT area;
    // The palette takes the host window's exact rectangle, and its list then fills the client
    // area.
    if (GetWindowRect(host, &area))
        SetWindowPos(g_palette, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    HWND list = GetDlgItem(g_palette, IDC_TAGPAL_LIST);
    RECT client;
    if (GetClientRect(g_palette, &client)) MoveWindow(list, 0, 0, client.right, client.bottom, TRUE);
    // The names come from the active publication, so the remembered source has to be made active
    // before the tags are counted.
    if (!g_tagsFromPublication || !g_tagSource[0] || FltSetActivePubEx(g_tagSource) == 0) return;
    long count = 0;
    int added = 0;
    // Tag positions run from 1 to count; a name that can't be read or added is skipped and not
    // counted.
    if (CallLong(kFrameTagCount, {}, count))
        for (long i = 1; i <= count; ++i) {
            std::string name;
            if (CallText(kFrameTagGetAt, {Arg::Long(i)}, name, kNameSize) &&
                SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str())) >= 0)
                ++added;
        }
    // Shown without activation, so the keyboard focus stays in the dialog.
    if (added > 0) ShowWindow(g_palette, SW_SHOWNOACTIVATE);
}

// Fills the controls from the format. Setting texts can already send EN_CHANGE, so the enabling is
// worked out once more at the end, when all the controls hold their values.
void InitFrameDialog(HWND dialog, FrameDialog& d) {
    HWND host = d.request->host;
    TellHostOpened(dialog, host, IDD_CREATE_FRAME, g_module);
    FieldFormat* format = d.request->format;
    HWND anchors = Item(dialog, IDC_FRAME_ANCHOR);
    // The names are added in id order because the list position is the stored anchor number:
    // string 1024 is meant for position 0, 1025 for position 1.
    for (UINT id = kAnchorNameFirst;; ++id) {
        std::string name = Resource(id);
        if (name.size() <= 1) break;
        SendMessageA(anchors, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    SendMessageA(anchors, CB_SETCURSEL, static_cast<WPARAM>(d.fmt->number(kPropAnchor, format)), 0);
    d.ec->fillUnits(Item(dialog, IDC_FRAME_UNITS), d.fmt->number(kPropUnit, format));
    ShowMeasures(dialog, d);
    // Matches the buffer in Confirm, which holds this many characters and the terminator.
    SendDlgItemMessageA(dialog, IDC_FRAME_TAG, EM_LIMITTEXT, kFrameTagSize, 0);
    SetDlgItemTextA(dialog, IDC_FRAME_TAG, d.fmt->text(kPropFrameTag, format));
    // Any mode other than "C" and "X" is shown as the tag mode.
    char mode = d.fmt->character(kPropSizeMode, format);
    CheckRadioButton(dialog, IDC_FRAME_AS_TAG, IDC_FRAME_CUSTOM,
                     mode == 'C'   ? IDC_FRAME_CUSTOM
                     : mode == 'X' ? IDC_FRAME_TEXT_EXTENT
                                   : IDC_FRAME_AS_TAG);
    PlaceInOwnersCorner(dialog, GetParent(dialog));
    OpenPalette(dialog, host);
    UpdateEnabling(dialog, d);
}

// Stores a length the user is typing. Texts set by ShowMeasures arrive here too, but without the
// focus in the box they are ignored, so a change of unit can't write a rounded display value back
// over the stored number.
void MeasureChanged(HWND dialog, FrameDialog& d, int box, int property) {
    if (GetFocus() != Item(dialog, box)) return;
    int32_t value = d.ec->readValue(Item(dialog, IDC_FRAME_UNITS), Item(dialog, box));
    // An unreadable entry leaves the last good length in the format.
    if (value >= 0) d.fmt->setNumber(property, value, d.request->format);
}

// Mode, unit and lengths went into the format as they were changed; the tag, the anchor and the
// confirmation mark wait for OK.
void Confirm(HWND dialog, FrameDialog& d) {
    FieldFormat* format = d.request->format;
    char tag[kFrameTagSize + 1] = "";
    GetDlgItemTextA(dialog, IDC_FRAME_TAG, tag, sizeof tag);
    d.fmt->setText(kPropFrameTag, tag, format);
    d.fmt->setByte(kPropConfirmed, 42, format);
    LRESULT anchor = SendDlgItemMessageA(dialog, IDC_FRAME_ANCHOR, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 without a selection, which is stored as anchor 0.
    d.fmt->setNumber(kPropAnchor, anchor >= 0 ? static_cast<int32_t>(anchor) : 0, format);
    EndDialog(dialog, IDOK);
}

// The tag chosen in the palette goes into the tag box.
void TakePaletteChoice(HWND dialog, HWND palette, LPARAM index) {
    HWND list = GetDlgItem(palette, IDC_TAGPAL_LIST);
    // The length excludes the terminator, hence the extra character below; an index outside the
    // list gives a negative result.
    LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return;
    std::string name(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name.data()));
    SetDlgItemTextA(dialog, IDC_FRAME_TAG, name.c_str());
    SetFocus(Item(dialog, IDC_FRAME_TAG));
}

INT_PTR CALLBACK FrameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer, since a dialog gets some messages, such as
    // WM_SETFONT, before that.
    auto* d = reinterpret_cast<FrameDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        // Stored before the controls are filled, because filling them sends commands that come
        // back here and need the pointer.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        InitFrameDialog(dialog, *reinterpret_cast<FrameDialog*>(lParam));
        return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU:
        return PassHelpToHost(d ? d->request->host : nullptr, message, wParam, lParam);
    case kPaletteChoice:
        // Only the palette this dialog opened is listened to, so a message with another handle
        // does nothing.
        if (d && reinterpret_cast<HWND>(wParam) == g_palette && g_palette)
            TakePaletteChoice(dialog, g_palette, lParam);
        return TRUE;
    case WM_DESTROY:
        if (g_palette) DestroyWindow(g_palette);
        g_palette = nullptr;
        return FALSE;
    case WM_COMMAND: {
        if (!d) return FALSE;
        FieldFormat* format = d->request->format;
        int id = LOWORD(wParam);
        int code = HIWORD(wParam);
        switch (id) {
        case IDC_FRAME_AS_TAG:
        case IDC_FRAME_TEXT_EXTENT:
        case IDC_FRAME_CUSTOM:
            if (code == BN_CLICKED) {
                d->fmt->setByte(kPropSizeMode,
                                id == IDC_FRAME_CUSTOM        ? 'C'
                                : id == IDC_FRAME_TEXT_EXTENT ? 'X'
                                                              : 'T',
                                format);
                UpdateEnabling(dialog, *d);
            }
            break;
        case IDC_FRAME_UNITS:
            if (code == CBN_SELCHANGE) {
                LRESULT unit = SendDlgItemMessageA(dialog, IDC_FRAME_UNITS, CB_GETCURSEL, 0, 0);
                if (unit >= 0) d->fmt->setByte(kPropUnit, static_cast<int>(unit), format);
                // The stored lengths stay as they are and only their display changes with the
                // unit.
                ShowMeasures(dialog, *d);
                UpdateEnabling(dialog, *d);
            }
            break;
        case IDC_FRAME_WIDTH:
        case IDC_FRAME_HEIGHT:
            if (code == EN_CHANGE) {
                MeasureChanged(dialog, *d, id, id == IDC_FRAME_WIDTH ? kPropWidth : kPropHeight);
                UpdateEnabling(dialog, *d);
            }
            break;
        case IDC_FRAME_TAG:
            if (code == EN_CHANGE) UpdateEnabling(dialog, *d);
            break;
        case IDC_FRAME_FIELD_NAME:
            // Replaces the tag, then selects it whole so that typing overwrites it.
            SetDlgItemTextA(dialog, IDC_FRAME_TAG, d->fieldName);
            SetFocus(Item(dialog, IDC_FRAME_TAG));
            SendDlgItemMessageA(dialog, IDC_FRAME_TAG, EM_SETSEL, 0, -1);
            break;
        case IDOK:
            Confirm(dialog, *d);
            break;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            break;
        case IDC_FRAME_HELP:
            TellHostHelp(d->request->host, IDD_CREATE_FRAME);
            break;
        default:
            break;
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

} // namespace
} // namespace pageemit

using namespace pageemit;

// Runs the dialog on the caller's format and returns its result; a missing request, format or
// library counts as a cancel.
extern "C" INT_PTR FltCreateFrame(HWND owner, const char* fieldName, FltFrameRequest* request) {
    const RecFmtLibrary* fmt = RecFmt();
    const EmitCoreLibrary* ec = EmitCore();
    if (!request || !request->format || !fmt || !ec) return IDCANCEL;
    FrameDialog d{request, fmt, ec, ""};
    // The host's field name reads "table:field" or "table.field".
    if (fieldName && *fieldName) {
        // Cuts at whichever separator comes first: "orders:logo" gives "logo", "a.b:c" gives
        // "b:c", and "logo" stays whole.
        const char* cut = std::strpbrk(fieldName, ":.");
        std::snprintf(d.fieldName, sizeof d.fieldName, "%s", cut ? cut + 1 : fieldName);
    }
    // The dialog resource comes from the request's module if it names an instance, otherwise from
    // this library.
    HINSTANCE instance = request->module && request->module->instance ? request->module->instance : g_module;
    INT_PTR result =
        RunFrameDialog(owner, instance, IDD_CREATE_FRAME, FrameDialogProc, reinterpret_cast<LPARAM>(&d));
    g_palette = nullptr; // the palette went with the dialog
    return result;
}
