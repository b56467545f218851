// Window longs and words (styles, procedure, identifier, instance, owner, user data, dialog
// words, extra bytes at any offset), window properties and window text.
#include "detail/raise.h"
#include "wnd.h"

#include "dialog.h"
#include "win32/kernel.h"

#include <algorithm>
#include <cstring>

namespace standin::user {
namespace {

// Reads and writes the values attached to a window, by index or by name. The window long calls
// meet in Access, which tries the dialog words, then the extra bytes, then the negative indices,
// and returns the value held before any store. Properties are kept in the window's list under
// atoms; PropAtom turns a name into its atom and tells whether a reference was taken. Text is not
// touched directly but goes through WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH.
bool ExtraFits(const Window* w, int offset, size_t size) {
    // The sign test comes first, since a negative offset cast to size_t would become huge. With 8
    // extra bytes, offset 4 takes a 4-byte value but not an 8-byte one.
    return offset >= 0 && static_cast<size_t>(offset) + size <= w->extra.size();
}

// The dialog words live in the dialog record, not in the extra bytes.
bool DialogWord(Window* w, int index, bool wide, LONG_PTR** slot) {
    if (!w->dialog) return false;
    // The same index can name different words by width: with the standard 64-bit Win32 values,
    // index 8 is the procedure for the Ptr calls but the user word for the plain ones.
    int result = 0, proc = wide ? DWLP_DLGPROC : DWL_DLGPROC, user = wide ? DWLP_USER : DWL_USER;
    if (index == result) {
        *slot = &w->dlgMsgResult;
        return true;
    }
    if (index == user) {
        *slot = &w->dlgUser;
        return true;
    }
    if (index == proc) {
        *slot = reinterpret_cast<LONG_PTR*>(&w->dialog->proc);
        return true;
    }
    // Other offsets of a dialog window fall through to its extra bytes.
    return false;
}

void ChangeStyle(Window* w, int index, DWORD value) {
    STYLESTRUCT ss{index == GWL_STYLE ? w->style : w->exStyle, value};
    // The handler gets a pointer to ss and may rewrite styleNew, so the stores below read it back
    // from ss instead of using value.
    Send(w, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    // The handler may also have destroyed the window; then neither the store nor WM_STYLECHANGED
    // follows.
    if (w->destroyed) return;
    if (index == GWL_STYLE)
        w->style = ss.styleNew;
    else
        w->exStyle = ss.styleNew;
    Send(w, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
}

LONG_PTR Access(HWND hWnd, int index, bool set, LONG_PTR value, bool wide) {
    Window* w = Get(hWnd);
    if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    if (index >= 0) {
        LONG_PTR* slot = nullptr;
        if (DialogWord(w, index, wide, &slot)) {
            LONG_PTR old = *slot;
            if (set) *slot = wide ? value : static_cast<LONG>(value);
            return wide ? old : static_cast<LONG>(old);
        }
        size_t size = wide ? sizeof(LONG_PTR) : sizeof(LONG);
        if (!ExtraFits(w, index, size)) return Fail(ERROR_INVALID_INDEX);
        if (wide) {
            LONG_PTR old;
            // Copied bytewise because an offset may be any byte and need not be aligned. The old
            // value is read before the store so that a set can return it.
            std::memcpy(&old, w->extra.data() + index, sizeof old);
            if (set) std::memcpy(w->extra.data() + index, &value, sizeof value);
            return old;
        }
        LONG old, v = static_cast<LONG>(value);
        std::memcpy(&old, w->extra.data() + index, sizeof old);
        if (set) std::memcpy(w->extra.data() + index, &v, sizeof v);
        return old;
    }
    switch (index) {
    case GWLP_WNDPROC: {
        LONG_PTR old = reinterpret_cast<LONG_PTR>(w->proc);
        if (set) w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    }
    case GWLP_HINSTANCE: {
        LONG_PTR old = reinterpret_cast<LONG_PTR>(w->instance);
        if (set) w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    }
    case GWLP_HWNDPARENT: {
        // A child returns its parent before `set` is looked at, so a store through this index
        // changes only the owner of a window that is not a child.
        if (w->IsChild()) return reinterpret_cast<LONG_PTR>(w->parent->hwnd);
        LONG_PTR old = reinterpret_cast<LONG_PTR>(w->owner);
        if (set) w->owner = reinterpret_cast<HWND>(value);
        return old;
    }
    case GWLP_ID: {
        // One index serves two fields: the identifier of a child, the menu handle of any other
        // window.
        LONG_PTR old = w->IsChild() ? static_cast<LONG_PTR>(w->id) : reinterpret_cast<LONG_PTR>(w->menu);
        if (set) {
            if (w->IsChild())
                w->id = static_cast<UINT_PTR>(value);
            else
                w->menu = reinterpret_cast<HMENU>(value);
        }
        return wide ? old : static_cast<LONG>(old);
    }
    case GWLP_USERDATA: {
        LONG_PTR old = w->userData;
        // A plain store is sign-extended over the whole field: 0xFFFFFFFF becomes -1, with the
        // upper bits set too.
        if (set) w->userData = wide ? value : static_cast<LONG>(value);
        return wide ? old : static_cast<LONG>(old);
    }
    case GWL_STYLE:
    case GWL_EXSTYLE: {
        DWORD old = index == GWL_STYLE ? w->style : w->exStyle;
        if (set) ChangeStyle(w, index, static_cast<DWORD>(value));
        // This is the style from before the messages, whatever the handlers did. One with the top
        // bit set, such as WS_POPUP, comes back negative.
        return static_cast<LONG>(old);
    }
    default:
        return Fail(ERROR_INVALID_INDEX);
    }
}

} // namespace
} // namespace standin::user

using namespace standin;
using namespace standin::user;

LONG GetWindowLongA(HWND hWnd, int nIndex) {
    return static_cast<LONG>(Access(hWnd, nIndex, false, 0, false));
}
LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    return static_cast<LONG>(Access(hWnd, nIndex, true, dwNewLong, false));
}
LONG_PTR GetWindowLongPtrA(HWND hWnd, int nIndex) {
    return Access(hWnd, nIndex, false, 0, true);
}
LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    return Access(hWnd, nIndex, true, dwNewLong, true);
}

WORD GetWindowWord(HWND hWnd, int nIndex) {
    Window* w = Get(hWnd);
    if (!w) return 0;
    // GWLP_ID is negative, so it has to be handled before ExtraFits, which would refuse it.
    if (nIndex == GWLP_ID) return static_cast<WORD>(w->id);
    if (!ExtraFits(w, nIndex, 2)) return 0;
    WORD v;
    std::memcpy(&v, w->extra.data() + nIndex, 2);
    return v;
}

WORD SetWindowWord(HWND hWnd, int nIndex, WORD wNewWord) {
    Window* w = Get(hWnd);
    if (!w || !ExtraFits(w, nIndex, 2)) return 0;
    WORD old;
    std::memcpy(&old, w->extra.data() + nIndex, 2);
    std::memcpy(w->extra.data() + nIndex, &wNewWord, 2);
    return old;
}

// --- properties ----------------------------------------------------------------------------

namespace {
// An integer name is its own atom and holds no reference. A string is added with a reference when
// `add` is set, otherwise only looked up, which takes none. Zero means a null or unknown name, or
// a failed add.
ATOM PropAtom(LPCSTR name, bool add, bool* owns) {
    if (owns) *owns = false;
    if (!name) return 0;
    if (IS_INTRESOURCE(name)) return static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    if (!add) return GlobalFindAtomA(name);
    if (owns) *owns = true;
    return GlobalAddAtomA(name);
}
} // namespace

BOOL SetPropA(HWND hWnd, LPCSTR lpString, HANDLE hData) {
    Window* w = Get(hWnd);
    if (!w || !lpString) return FALSE;
    bool owns;
    ATOM atom = PropAtom(lpString, true, &owns);
    if (!atom) return FALSE;
    for (Prop& p : w->props) {
        if (p.atom != atom) continue;
        p.data = hData;
        if (owns) GlobalDeleteAtom(atom); // the property holds one reference already
        return TRUE;
    }
    w->props.push_back(Prop{atom, owns, hData});
    return TRUE;
}

HANDLE GetPropA(HWND hWnd, LPCSTR lpString) {
    Window* w = Get(hWnd);
    ATOM atom = w ? PropAtom(lpString, false, nullptr) : 0;
    if (!atom) return nullptr;
    for (Prop& p : w->props)
        if (p.atom == atom) return p.data;
    return nullptr;
}

HANDLE RemovePropA(HWND hWnd, LPCSTR lpString) {
    Window* w = Get(hWnd);
    ATOM atom = w ? PropAtom(lpString, false, nullptr) : 0;
    if (!atom) return nullptr;
    for (auto it = w->props.begin(); it != w->props.end(); ++it) {
        if (it->atom != atom) continue;
        // Taken out first, because the erase below invalidates the iterator.
        HANDLE data = it->data;
        if (it->ownsAtom) GlobalDeleteAtom(atom);
        w->props.erase(it);
        return data;
    }
    return nullptr;
}

int EnumPropsExA(HWND hWnd, PROPENUMPROCEXA lpEnumFunc, LPARAM lParam) {
    Window* w = Get(hWnd);
    if (!w || !lpEnumFunc) return -1;
    // Being a copy, the list lets the callback add or remove properties during the loop; one
    // removed meanwhile is still reported.
    std::vector<Prop> props(w->props.rbegin(), w->props.rend()); // newest first
    int result = -1;
    for (const Prop& p : props) {
        char name[256];
        LPSTR arg = MAKEINTRESOURCEA(p.atom);
        // If the name can't be fetched, as when an earlier callback dropped its last reference,
        // the callback gets the bare atom.
        if (p.ownsAtom && GlobalGetAtomNameA(p.atom, name, sizeof name)) arg = name;
        result = lpEnumFunc(hWnd, arg, p.data, static_cast<ULONG_PTR>(lParam));
        if (!result) break;
    }
    return result;
}

namespace {
// Carries the plain callback to PlainEnum, one per thread. EnumPropsA saves and restores it, so a
// callback may start another enumeration.
thread_local PROPENUMPROCA g_plainEnum = nullptr;
BOOL CALLBACK PlainEnum(HWND h, LPSTR name, HANDLE data, ULONG_PTR) {
    return g_plainEnum(h, name, data);
}
} // namespace

int EnumPropsA(HWND hWnd, PROPENUMPROCA lpEnumFunc) {
    PROPENUMPROCA saved = g_plainEnum;
    g_plainEnum = lpEnumFunc;
    int r = lpEnumFunc ? EnumPropsExA(hWnd, PlainEnum, 0) : -1;
    g_plainEnum = saved;
    return r;
}

// --- text ----------------------------------------------------------------------------------

BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    if (!Get(hWnd)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    // A null string is sent as an empty one, so the window procedure gets a valid pointer.
    return SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : "")) != 0;
}

int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    if (!lpString || nMaxCount <= 0) return 0;
    // Terminated up front, so the caller finds an empty string if the handle is unknown or the
    // procedure writes nothing.
    lpString[0] = 0;
    if (!Get(hWnd)) return 0;
    return static_cast<int>(
        SendMessageA(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLengthA(HWND hWnd) {
    if (!Get(hWnd)) return 0;
    return static_cast<int>(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0));
}
