// The font-mapping dialog: one row per missing font with the substitute the database chose and
// the row's mark; the user changes substitutes and marks, and on OK may have the changed rows
// remembered in the mapping table. The rows are the answer list, edited in place.
#include "fontmap-private.h"

#include "config.h"
#include "loadstr.h"
#include "rdlutils.h"
#include "winutils.h"

#include "win32/win32.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UINT kDialogTemplate = 27915;
constexpr int kRowList = 28124, kSubstituteList = 28123, kMarkOn = 28144, kMarkOff = 28127;
// The tab stops also size the text: the first column gets 104 units and the second 196 - 104 = 92,
// each less the tenth that ColumnWidth takes off.
constexpr int kFirstTab = 104, kSecondTab = 196; // dialog units
constexpr UINT kMarkOffLabel = 27922, kMarkOnLabel = 27923, kQuestion = 27924, kQuestionCaption = 27925;
constexpr UINT kEllipsis = 27927;
// Item data of the two default entries in the substitute list. Installed entries carry their index
// in the installed list instead, so the values stay distinct only while those indexes are below
// 0xFFFE.
constexpr LPARAM kTableDefaultItem = 0xFFFF, kGlobalDefaultItem = 0xFFFE;
constexpr int kMaxEllipsis = 15;

// The start record of the dialog that is open (one at a time).
FontMapDialogStart* g_start = nullptr;

// Takes a record index, not a position in the sorted list box. Callers dereference the result
// untested, so the index must come from the item data or from a loop bounded by the answer count.
FontWorkRecord* Row(int index) {
    return static_cast<FontWorkRecord*>(FMRecordListAt(g_start->answers, index));
}

// The missing and answer lists run in parallel, record i of one belonging to record i of the
// other. The name has to come from the missing list because the answer's own name field holds the
// substitute.
const char* MissingName(int index) {
    auto* r = static_cast<FontWorkRecord*>(FMRecordListAt(g_start->missing, index));
    return r ? r->name : "";
}

// The substitute as the second column shows it (unfitted).
std::string SubstituteText(const FontWorkRecord& row) {
    // The default texts must be the same strings FillSubstitutes adds, since ShowRow finds the
    // combo box entry by its text.
    if (row.flags & kWorkTableDefault) return g_start->table->defaultDisplay;
    if (row.flags & kWorkGlobalDefault) return g_start->globalDisplay;
    return row.name;
}

// The record indexes sorted by missing name: shell sort, gaps halved from n/2, bytes compared.
std::vector<int> SortedRows() {
    // Only indexes are sorted; moving the records would break the pairing of answers with missing
    // names.
    const int n = FMRecordListCount(g_start->answers);
    std::vector<int> order(n);
    for (int i = 0; i < n; i++)
        order[i] = i;
    // Five rows use gaps 2 and 1, and the last pass is a plain insertion sort that settles the
    // order. With fewer than two rows the gap starts at 0 and nothing runs. Equal names are not
    // swapped, which also ends the inner loop.
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; i++)
            for (int j = i - gap;
                 j >= 0 && std::strcmp(MissingName(order[j]), MissingName(order[j + gap])) > 0; j -= gap)
                std::swap(order[j], order[j + gap]);
    return order;
}

// MapDialogRect scales by the dialog's font, so the result is in pixels. A tenth is held back so
// that a full column does not touch the next tab stop: 200 pixels leave 180 for text.
int ColumnWidth(HWND dialog, int units) {
    RECT r{0, 0, units, 0};
    MapDialogRect(dialog, &r);
    return (r.right - r.left) * 9 / 10;
}

std::string Fit(HWND dialog, const std::string& text, int width) {
    HDC dc = GetDC(dialog);
    // Text extents depend on the font in the device context, so the dialog's font must be selected
    // before measuring. The old one goes back before the context is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
    char out[256];
    FMFitText(dc, text.c_str(), width, out, sizeof out);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    return out;
}

void FillRows(HWND dialog) {
    HWND list = GetDlgItem(dialog, kRowList);
    // Emptying the list also drops the selection, so a caller that wants to keep it has to restore
    // it, as RowChanged does.
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    const int first = ColumnWidth(dialog, kFirstTab), second = ColumnWidth(dialog, kSecondTab - kFirstTab);
    for (int index : SortedRows()) {
        const FontWorkRecord& row = *Row(index);
        // The tab characters line up with the stops that Open sets on the list box.
        std::string text = Fit(dialog, MissingName(index), first) + "\t" +
                           Fit(dialog, SubstituteText(row), second) + "\t" +
                           LoadStr((row.flags & kWorkMark) ? kMarkOnLabel : kMarkOffLabel);
        LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // The item data leads from the displayed position back to the record index. A negative
        // position means the string was not added, so there is no item to tag.
        if (at >= 0) SendMessageA(list, LB_SETITEMDATA, at, index);
    }
}

void AddSubstitute(HWND combo, const char* text, LPARAM data) {
    LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // The data goes to the position the combo box reports, which stays right even if the box
    // orders its own entries.
    if (at >= 0) SendMessageA(combo, CB_SETITEMDATA, at, data);
}

void FillSubstitutes(HWND dialog) {
    HWND combo = GetDlgItem(dialog, kSubstituteList);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    AddSubstitute(combo, g_start->table->defaultDisplay, kTableDefaultItem);
    AddSubstitute(combo, g_start->globalDisplay, kGlobalDefaultItem);
    for (int i = 0; i < FMRecordListCount(g_start->installed); i++)
        AddSubstitute(combo, static_cast<FontWorkRecord*>(FMRecordListAt(g_start->installed, i))->name, i);
}

// The record index of the selected row, or -1.
int SelectedRow(HWND dialog) {
    HWND list = GetDlgItem(dialog, kRowList);
    LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (at < 0) return -1;
    return static_cast<int>(SendMessageA(list, LB_GETITEMDATA, at, 0));
}

void ShowRow(HWND dialog) {
    const int index = SelectedRow(dialog);
    if (index < 0) return;
    const FontWorkRecord& row = *Row(index);
    HWND combo = GetDlgItem(dialog, kSubstituteList);
    std::string text = SubstituteText(row);
    // A start of -1 searches the whole list. When the text is not found the result is CB_ERR, and
    // passing that on to CB_SETCURSEL clears the selection.
    LRESULT at = SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageA(combo, CB_SETCURSEL, at, 0);
    // Setting the buttons and the combo box from code sends no click or selection notice, so
    // showing a row does not count as an edit.
    CheckDlgButton(dialog, kMarkOn, (row.flags & kWorkMark) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kMarkOff, (row.flags & kWorkMark) ? BST_UNCHECKED : BST_CHECKED);
}

// The row changed: the dialog is modified and the list shows it again, the same row selected.
void RowChanged(HWND dialog, FontWorkRecord& row) {
    row.flags |= kWorkChanged;
    g_start->modified = 1;
    HWND list = GetDlgItem(dialog, kRowList);
    // The position has to be read before FillRows empties the list. It still names the same record
    // afterwards, because rows are ordered by missing name and edits do not touch that.
    LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
    FillRows(dialog);
    SendMessageA(list, LB_SETCURSEL, at, 0);
}

// Exact, case-sensitive comparison; the first match wins and -1 means not installed.
int InstalledNamed(const char* name) {
    for (int i = 0; i < FMRecordListCount(g_start->installed); i++)
        if (std::strcmp(static_cast<FontWorkRecord*>(FMRecordListAt(g_start->installed, i))->name, name) == 0)
            return i;
    return -1;
}

void ChooseSubstitute(HWND dialog) {
    const int index = SelectedRow(dialog);
    HWND combo = GetDlgItem(dialog, kSubstituteList);
    LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    // Without both a selected row and a chosen entry there is nothing to change, and the row is
    // not marked as changed.
    if (index < 0 || at < 0) return;
    const LPARAM choice = SendMessageA(combo, CB_GETITEMDATA, at, 0);
    FontWorkRecord& row = *Row(index);
    if (choice == kGlobalDefaultItem) {
        lstrcpynA(row.name, g_start->globalName, sizeof row.name);
        std::memcpy(row.classification, g_start->globalClassification, kClassificationSize);
        // The two default flags exclude each other: setting one clears the other, and a named font
        // clears both. SubstituteText and RememberChangedRows rely on this to tell the three cases
        // apart.
        row.flags = (row.flags | kWorkGlobalDefault) & ~kWorkTableDefault;
        // -1 stands for no installed entry; FMMapDbNextAnswer then reports font index -1.
        row.substitute = -1;
        row.matchKind = 1;
    } else if (choice == kTableDefaultItem) {
        const FontMapTable& table = *g_start->table;
        lstrcpynA(row.name, table.defaultName, sizeof row.name);
        std::memcpy(row.classification, table.defaultClassification, kClassificationSize);
        row.flags = (row.flags | kWorkTableDefault) & ~kWorkGlobalDefault;
        // The table holds its default only by name, so the installed list has to supply the packed
        // font value. If the name is not installed, the row keeps the name but gets substitute -1.
        const int installed = InstalledNamed(table.defaultName);
        row.substitute =
            installed >= 0
                ? static_cast<FontWorkRecord*>(FMRecordListAt(g_start->installed, installed))->value
                : -1;
        row.matchKind = installed >= 0 ? 4 : 1;
    } else {
        auto* entry =
            static_cast<FontWorkRecord*>(FMRecordListAt(g_start->installed, static_cast<int>(choice)));
        if (!entry) return;
        lstrcpynA(row.name, entry->name, sizeof row.name);
        std::memcpy(row.classification, entry->classification, kClassificationSize);
        row.flags &= ~(kWorkTableDefault | kWorkGlobalDefault);
        row.substitute = entry->value;
    }
    RowChanged(dialog, row);
}

void PressMark(HWND dialog, int button) {
    const int index = SelectedRow(dialog);
    // Pressing the button that is already checked, or pressing with no row selected, must not
    // count as a change, so the button is just set again.
    if (IsDlgButtonChecked(dialog, button) == BST_CHECKED || index < 0) {
        CheckDlgButton(dialog, button, BST_CHECKED);
        return;
    }
    // The two buttons work as a pair, and the other one is cleared here by hand.
    CheckDlgButton(dialog, button, BST_CHECKED);
    CheckDlgButton(dialog, button == kMarkOn ? kMarkOff : kMarkOn, BST_UNCHECKED);
    FontWorkRecord& row = *Row(index);
    if (button == kMarkOn)
        row.flags |= kWorkMark;
    else
        row.flags &= ~kWorkMark;
    RowChanged(dialog, row);
}

// Every changed row as a mapping of its missing name; refused rows (empty or already mapped
// names) are skipped.
void RememberChangedRows() {
    for (int i = 0; i < FMRecordListCount(g_start->answers); i++) {
        const FontWorkRecord& row = *Row(i);
        if (!(row.flags & kWorkChanged)) continue;
        // The numbers are the kinds kept in the table's mapping records: 0 table default, 1 global
        // default, 2 the named font. A row flagged kWorkGlobalDefault is therefore stored with
        // kind 1.
        const int kind = (row.flags & kWorkTableDefault) ? 0 : (row.flags & kWorkGlobalDefault) ? 1 : 2;
        FMMapTableAddMapping(g_start->table, MissingName(i), row.name, kind);
    }
}

void Accept(HWND dialog) {
    // The question concerns only the mapping table. Yes and No both close with 0 and keep the
    // edits, which are already in the answers; Cancel returns to the open dialog. Without edits
    // the dialog closes unasked.
    if (g_start->modified) {
        std::string text = LoadStr(kQuestion), caption = LoadStr(kQuestionCaption);
        const int answer =
            MessageBoxA(dialog, text.c_str(), caption.c_str(), MB_ICONQUESTION | MB_YESNOCANCEL);
        if (answer == IDCANCEL) return;
        if (answer == IDYES) RememberChangedRows();
    }
    EndDialog(dialog, 0);
}

void Open(HWND dialog) {
    const int tabs[2] = {kFirstTab, kSecondTab};
    SendDlgItemMessageA(dialog, kRowList, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(tabs));
    // Must come before FillRows, which measures its texts with the font the dialog has at that
    // moment.
    DlgApplyFont(dialog, 0, ConfigGet3DLook());
    FillRows(dialog);
    FillSubstitutes(dialog);
    if (FMRecordListCount(g_start->answers) > 0) {
        SendDlgItemMessageA(dialog, kRowList, LB_SETCURSEL, 0, 0);
        // LB_SETCURSEL sends no LBN_SELCHANGE, so the first row has to be shown by a direct call.
        ShowRow(dialog);
    }
    g_start->modified = 0;
    CheckDlgButton(dialog, kMarkOn, BST_CHECKED);
    CheckDlgButton(dialog, kMarkOff, BST_UNCHECKED);
    WinCenterOnParent(dialog);
}

INT_PTR CALLBACK MappingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        Open(dialog);
        return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORMSGBOX:
        // For the colour messages a dialog procedure returns the brush itself as its result.
        return reinterpret_cast<INT_PTR>(DlgCtlColor3d(message, wParam, lParam, ConfigGet3DLook()));
    case WM_CLOSE:
        // Edits made so far are not undone here; on this result FMMapDbMap throws the answer list
        // away.
        EndDialog(dialog, kMapCancelled);
        return TRUE;
    case WM_COMMAND:
        break;
    default:
        return FALSE;
    }
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kRowList && code == LBN_SELCHANGE)
        ShowRow(dialog);
    else if (id == kSubstituteList && code == CBN_SELENDOK)
        ChooseSubstitute(dialog);
    else if ((id == kMarkOn || id == kMarkOff) && code == BN_CLICKED)
        PressMark(dialog, id);
    else if (id == IDOK)
        Accept(dialog);
    else if (id == IDCANCEL)
        EndDialog(dialog, kMapCancelled);
    return TRUE;
}

} // namespace

// Shortens a text until it is strictly narrower than the width, and returns the length stored. The
// buffer size is a second limit, and lstrcpynA keeps the result terminated within it.
int FMFitText(HDC dc, const char* text, int width, char* out, int outSize) {
    if (!out || outSize <= 0) return 0;
    std::string fitted;
    // Runs of spaces shrink to one, so "A   B" becomes "A B" before it is measured. A null text
    // counts as empty.
    for (const char* p = text ? text : ""; *p; p++)
        if (!(*p == ' ' && !fitted.empty() && fitted.back() == ' ')) fitted += *p;
    auto extent = [dc](const std::string& s) {
        SIZE size{};
        GetTextExtentPoint32A(dc, s.c_str(), static_cast<int>(s.size()), &size);
        return size.cx;
    };
    if (extent(fitted) >= width) {
        std::string ellipsis = LoadStr(kEllipsis);
        if (ellipsis.empty()) ellipsis = "...";
        ellipsis.resize(std::min<size_t>(ellipsis.size(), kMaxEllipsis));
        std::string head = fitted;
        // One more character goes from the end on each turn: "Times" is tried as "Time...", then
        // "Tim...". If nothing fits, head ends up empty and the ellipsis alone is returned, even
        // when it is wider than the column.
        for (size_t cut = 1; !head.empty(); cut++) {
            head = fitted.substr(0, fitted.size() > cut ? fitted.size() - cut : 0);
            if (extent(head + ellipsis) < width) break;
        }
        fitted = head + ellipsis;
    }
    lstrcpynA(out, fitted.c_str(), outSize);
    return static_cast<int>(std::strlen(out));
}

int FMShowMappingDialog(HWND parent, FontMapDialogStart* start) {
    if (!start || !start->answers || !start->installed || !start->missing || !start->table)
        return kMapFailure;
    // The dialog procedure reaches its data through g_start, so it must be set before the modal
    // call and restored after it. Saving the old value keeps an outer dialog working if calls
    // nest.
    FontMapDialogStart* outer = g_start;
    g_start = start;
    INT_PTR result =
        DialogBoxParamA(LibResourceModule, MAKEINTRESOURCEA(kDialogTemplate), parent, MappingDialogProc, 0);
    g_start = outer;
    if (result == -1) return kMapFailure;
    // Zero comes only from Accept; other results besides the failure value -1 are reported as a
    // cancel.
    return result == 0 ? 0 : kMapCancelled;
}
