// Small helpers of the shell's dialogs: control texts as 8-bit strings or XStrings, list box rows,
// selecting an edit's text, and the status panel's messages.
#pragma once

#include "resource.h"

#include "classlib/app.h"
#include "classlib/classlib.h"
#include "classlib/dialog.h"
#include "classlib/docview.h"
#include "classlib/gdiobj.h"

#include "model.h"
#include "text/kitdlg.h"
#include "text/xstring.h"

#include "settings.h"
#include "app.h"
#include "mainframe.h"

#include "win32/win32.h"

#include <string>

namespace dlgtext {

// At most `limit` characters of a control's text.
inline std::string ItemText(HWND dialog, int id, int limit = 255) {
    std::string text(static_cast<size_t>(limit) + 1, '\0');
    int n = ::GetDlgItemTextA(dialog, id, text.data(), limit + 1);
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    return text;
}

inline XString ItemXText(HWND dialog, int id, int limit = 255) {
    return FromText(ItemText(dialog, id, limit));
}

inline void SetItemText(HWND dialog, int id, const XText& text) {
    ::SetDlgItemTextA(dialog, id, ToText(text).c_str());
}

inline std::string ListText(HWND list, int row) {
    LRESULT n = ::SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
    if (n == LB_ERR || n < 0) return {};
    std::string text(static_cast<size_t>(n) + 1, '\0');
    ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    return text;
}

inline int ListCount(HWND list) {
    LRESULT n = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
    return n == LB_ERR ? 0 : static_cast<int>(n);
}

inline int ListSelection(HWND list) {
    LRESULT n = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    return n == LB_ERR ? -1 : static_cast<int>(n);
}

// The row added at the end, or -1.
inline int ListAdd(HWND list, const XText& text) {
    std::string bytes = ToText(text);
    LRESULT n = ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(bytes.c_str()));
    return n == LB_ERR || n == LB_ERRSPACE ? -1 : static_cast<int>(n);
}

inline void SelectText(HWND edit, int last = 32767) {
    ::SendMessageA(edit, EM_SETSEL, 0, last);
    ::SendMessageA(edit, EM_SCROLLCARET, 0, 0);
}

inline void CaretToStart(HWND dialog, int id) {
    HWND edit = ::GetDlgItem(dialog, id);
    ::SetFocus(edit);
    ::SendMessageA(edit, EM_SETSEL, 0, 0);
}

inline void Enable(HWND dialog, int id, bool on) {
    ::EnableWindow(::GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

// The status panel's messages (errors in red).
inline void Message(const XString& text, bool error) {
    if (g_frame) g_frame->ShowMessage(text, error ? 1 : 0);
}
inline void Plain(const char* text) {
    Message(AppString(text), false);
}
inline void Error(const char* text) {
    Message(AppString(text), true);
}
// A "%s" text with its placeholder filled, at most `limit` characters.
inline void ErrorWith(const char* format, const XText& value, size_t limit = 255) {
    std::string text = format;
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, ToText(value));
    if (text.size() > limit) text.resize(limit);
    Message(AppString(text.c_str()), true);
}
inline void ErrorId(UINT id) {
    if (g_frame) g_frame->ShowMessageId(id, 1);
}

// Empty or white space only.
inline bool Blank(const XString& text) {
    XString trimmed(text);
    if (const TextServices* services = TextServices::Instance())
        services->NormalizeWhiteSpace(trimmed, true, true, false);
    return trimmed.Length() == 0;
}

} // namespace dlgtext
