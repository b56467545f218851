// The clipboard of the window system: one opener at a time, an owner that is told when its data
// goes, formats held as handles the clipboard frees, formats promised for delayed rendering
// (WM_RENDERFORMAT when asked for, WM_RENDERALLFORMATS when the owner goes), and registered
// formats from the table of registered window messages.
#include "detail/raise.h"
#include "wnd.h"

#include "win32/standin_user.h"

#include <algorithm>

namespace standin::user {
namespace {

struct Format {
    UINT id;
    HANDLE data; // null: promised, not yet rendered
};

struct Clipboard {
    bool open = false;
    HWND opener = nullptr;
    HWND owner = nullptr;
    bool ownerSet = false; // EmptyClipboard ran since the clipboard was opened with a window
    std::vector<Format> formats;
    bool rendering = false; // inside WM_RENDERFORMAT / WM_RENDERALLFORMATS
    bool failOpen = false;
};

Clipboard& Board() {
    static Clipboard c;
    return c;
}

void FreeData(UINT id, HANDLE data) {
    if (!data) return;
    switch (id) {
    case CF_BITMAP:
    case CF_DSPBITMAP:
    case CF_PALETTE:
        DeleteObject(data);
        return;
    case CF_ENHMETAFILE:
    case CF_DSPENHMETAFILE:
        DeleteEnhMetaFile(static_cast<HENHMETAFILE>(data));
        return;
    case CF_METAFILEPICT:
    case CF_DSPMETAFILEPICT: {
        auto* mfp = static_cast<METAFILEPICT*>(GlobalLock(data));
        if (mfp && mfp->hMF) DeleteMetaFile(mfp->hMF);
        GlobalUnlock(data);
        GlobalFree(data);
        return;
    }
    default:
        if (id >= CF_GDIOBJFIRST && id <= CF_GDIOBJLAST) {
            DeleteObject(data);
            return;
        }
        if (id >= CF_PRIVATEFIRST && id <= CF_PRIVATELAST) return; // the owner frees these
        GlobalFree(data);
    }
}

Format* Find(UINT id) {
    for (Format& f : Board().formats)
        if (f.id == id) return &f;
    return nullptr;
}

bool OpenedByCaller() {
    return Board().open;
}

} // namespace

void ClipboardWindowLeaving(HWND hwnd) {
    Clipboard& c = Board();
    if (c.owner == hwnd) {
        bool promised =
            std::any_of(c.formats.begin(), c.formats.end(), [](const Format& f) { return !f.data; });
        if (promised) {
            c.rendering = true;
            SendMessageA(hwnd, WM_RENDERALLFORMATS, 0, 0);
            c.rendering = false;
        }
        // What the owner did not render is gone.
        c.formats.erase(
            std::remove_if(c.formats.begin(), c.formats.end(), [](const Format& f) { return !f.data; }),
            c.formats.end());
        c.owner = nullptr;
    }
    if (c.open && c.opener == hwnd) {
        c.open = false;
        c.opener = nullptr;
    }
}

} // namespace standin::user

namespace standin {
void SetClipboardFailure(bool fail) {
    user::Board().failOpen = fail;
}
} // namespace standin

using namespace standin;
using namespace standin::user;

BOOL OpenClipboard(HWND hWndNewOwner) {
    Clipboard& c = Board();
    if (c.failOpen || (c.open && c.opener != hWndNewOwner) || (hWndNewOwner && !IsWindow(hWndNewOwner))) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    c.open = true;
    c.opener = hWndNewOwner;
    c.ownerSet = false;
    return TRUE;
}

BOOL CloseClipboard() {
    Clipboard& c = Board();
    if (!c.open) return Fail(ERROR_CLIPBOARD_NOT_OPEN);
    c.open = false;
    c.opener = nullptr;
    return TRUE;
}

BOOL EmptyClipboard() {
    Clipboard& c = Board();
    if (!OpenedByCaller()) return Fail(ERROR_CLIPBOARD_NOT_OPEN);
    if (c.owner && IsWindow(c.owner)) SendMessageA(c.owner, WM_DESTROYCLIPBOARD, 0, 0);
    std::vector<Format> old;
    old.swap(c.formats);
    for (const Format& f : old)
        FreeData(f.id, f.data);
    c.owner = c.opener;
    c.ownerSet = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem) {
    Clipboard& c = Board();
    if (!uFormat) return Fail(ERROR_INVALID_PARAMETER);
    // Outside rendering, the data goes in only between EmptyClipboard and CloseClipboard of a
    // window that owns the clipboard.
    if (!c.rendering && (!c.open || !c.owner || !c.ownerSet)) return Fail(ERROR_CLIPBOARD_NOT_OPEN);
    if (Format* f = Find(uFormat)) {
        if (f->data != hMem) FreeData(f->id, f->data);
        f->data = hMem;
    } else {
        c.formats.push_back(Format{uFormat, hMem});
    }
    return hMem;
}

HANDLE GetClipboardData(UINT uFormat) {
    Clipboard& c = Board();
    if (!c.open) return Fail(ERROR_CLIPBOARD_NOT_OPEN);
    Format* f = Find(uFormat);
    if (!f) return nullptr;
    if (!f->data && c.owner && IsWindow(c.owner) && !c.rendering) {
        c.rendering = true;
        SendMessageA(c.owner, WM_RENDERFORMAT, uFormat, 0);
        c.rendering = false;
        f = Find(uFormat);
    }
    return f ? f->data : nullptr;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    return Find(format) != nullptr;
}

UINT EnumClipboardFormats(UINT format) {
    Clipboard& c = Board();
    if (!c.open) return Fail(ERROR_CLIPBOARD_NOT_OPEN);
    SetLastError(ERROR_SUCCESS);
    if (format == 0) return c.formats.empty() ? 0 : c.formats.front().id;
    for (size_t i = 0; i + 1 < c.formats.size(); ++i)
        if (c.formats[i].id == format) return c.formats[i + 1].id;
    return 0;
}

int CountClipboardFormats() {
    return static_cast<int>(Board().formats.size());
}

UINT RegisterClipboardFormatA(LPCSTR lpszFormat) {
    return RegisterWindowMessageA(lpszFormat);
}

int GetClipboardFormatNameA(UINT format, LPSTR lpszFormatName, int cchMaxCount) {
    std::string name;
    if (!lpszFormatName || cchMaxCount <= 0 || !RegisteredMessageName(format, name)) return 0;
    int n = std::min<int>(static_cast<int>(name.size()), cchMaxCount - 1);
    std::copy(name.begin(), name.begin() + n, lpszFormatName);
    lpszFormatName[n] = 0;
    return n;
}

HWND GetClipboardOwner() {
    return Board().owner;
}

HWND GetOpenClipboardWindow() {
    return Board().open ? Board().opener : nullptr;
}
