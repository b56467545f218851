// "Select Table" lists the user tables of a database (no system or hidden objects), the first
// selected, a double click acting as OK. "Select Cell Range" lists a spreadsheet's tables in a
// combo box whose text must open as a recordset before the dialog ends; a name that does not
// open is reported in a message box and the dialog stays.
#include "jetdialogs.h"

#include "win32/user.h"

#include <cstdio>

namespace {

constexpr int kDialogSelectTable = 129, kDialogSelectRange = 130;
constexpr int kList = 1000, kSourceText = 1001, kRangeCombo = 1002;
constexpr int kRangeLimit = 63;
constexpr long kHiddenOrSystem = 0x80000003; // attribute bits 0, 1 and 31
constexpr UINT kStrInvalidRange = 3849, kStrDaoError = 3851;

struct Selection {
    HINSTANCE module;
    CDaoDatabase* database;
    CDaoRecordset* recordset;
    std::string source; // the name shown above the list
    std::string chosen;
};

// Adds the database's user tables to a list or combo box; a failure stops the listing there.
void ListTables(HWND control, UINT addMessage, CDaoDatabase& database) {
    try {
        short count = database.GetTableDefCount();
        for (short i = 0; i < count; ++i) {
            std::string name;
            long attributes = 0;
            database.GetTableDefInfo(i, name, attributes);
            if (attributes & kHiddenOrSystem) continue;
            SendMessageA(control, addMessage, 0, reinterpret_cast<LPARAM>(name.c_str()));
        }
    } catch (CDaoException* e) {
        e->Delete();
    }
}

Selection* Of(HWND dlg) {
    return reinterpret_cast<Selection*>(GetWindowLongPtrA(dlg, DWLP_USER));
}

// Keeps the selection with the dialog, shows its source and fills the control with the tables,
// selecting the first.
void StartDialog(HWND dlg, LPARAM selection, int control, UINT addMessage, UINT selectMessage) {
    SetWindowLongPtrA(dlg, DWLP_USER, selection);
    Selection* s = Of(dlg);
    SetDlgItemTextA(dlg, kSourceText, s->source.c_str());
    HWND c = GetDlgItem(dlg, control);
    ListTables(c, addMessage, *s->database);
    SendMessageA(c, selectMessage, 0, 0);
}

INT_PTR CALLBACK SelectTableProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        StartDialog(dlg, lParam, kList, LB_ADDSTRING, LB_SETCURSEL);
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    Selection* s = Of(dlg);
    int id = LOWORD(wParam);
    if (id == IDOK || (id == kList && HIWORD(wParam) == LBN_DBLCLK)) {
        HWND list = GetDlgItem(dlg, kList);
        LRESULT sel = SendMessageA(list, LB_GETCURSEL, 0, 0);
        s->chosen.clear();
        if (sel >= 0) {
            std::string text(
                static_cast<size_t>(SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0)) + 1,
                '\0');
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text.data()));
            s->chosen = text.c_str();
        }
        EndDialog(dlg, IDOK);
        return TRUE;
    }
    if (id == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

std::string LoadText(HINSTANCE module, UINT id) {
    char buf[512] = {};
    LoadStringA(module, id, buf, sizeof buf);
    return buf;
}

// Whether a recordset opens over the name; the failure is shown when it does not.
bool RangeOpens(HWND dlg, Selection* s, const std::string& name) {
    try {
        s->recordset->Open(dbOpenTable, name.c_str());
        s->recordset->Close();
        return true;
    } catch (CDaoException* e) {
        std::string text;
        if (e->m_pErrorInfo && e->m_pErrorInfo->m_lErrorCode == kDaoItemNotFound) {
            text = LoadText(s->module, kStrInvalidRange);
        } else if (e->m_pErrorInfo) {
            char buf[512];
            std::snprintf(buf, sizeof buf, "%s   (%ld)\n\n", e->m_pErrorInfo->m_strDescription.c_str(),
                          e->m_pErrorInfo->m_lErrorCode);
            text = buf;
        }
        e->Delete();
        MessageBoxA(dlg, text.c_str(), LoadText(s->module, kStrDaoError).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
}

INT_PTR CALLBACK SelectRangeProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        SendDlgItemMessageA(dlg, kRangeCombo, CB_LIMITTEXT, kRangeLimit, 0);
        StartDialog(dlg, lParam, kRangeCombo, CB_ADDSTRING, CB_SETCURSEL);
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    Selection* s = Of(dlg);
    switch (LOWORD(wParam)) {
    case IDOK: {
        char text[kRangeLimit + 1] = {};
        GetDlgItemTextA(dlg, kRangeCombo, text, sizeof text);
        if (RangeOpens(dlg, s, text)) {
            s->chosen = text;
            EndDialog(dlg, IDOK);
        }
        return TRUE;
    }
    case IDCANCEL:
        EndDialog(dlg, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

bool SelectTable(HINSTANCE module, CDaoDatabase& database, std::string& name) {
    Selection s{module, &database, nullptr, database.GetName(), {}};
    INT_PTR r = DialogBoxParamA(module, MAKEINTRESOURCEA(kDialogSelectTable), GetActiveWindow(),
                                SelectTableProc, reinterpret_cast<LPARAM>(&s));
    if (r != IDOK) return false;
    name = s.chosen;
    return true;
}

bool SelectCellRange(HINSTANCE module, CDaoDatabase& database, CDaoRecordset& recordset,
                     const std::string& path, std::string& name) {
    Selection s{module, &database, &recordset, path, {}};
    INT_PTR r = DialogBoxParamA(module, MAKEINTRESOURCEA(kDialogSelectRange), GetActiveWindow(),
                                SelectRangeProc, reinterpret_cast<LPARAM>(&s));
    if (r != IDOK) return false;
    name = s.chosen;
    return true;
}
