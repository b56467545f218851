// Dropped files: DragAcceptFiles, WM_DROPFILES with its HDROP, and the queries on it.
#include "wnd.h"

#include "win32/standin_user.h"

#include <cstring>

namespace standin::user {
namespace {
// What an HDROP refers to: its own copy of the file list, kept until DragFinish destroys the
// handle.
struct DropData : Object {
    std::vector<std::string> files;
    POINT pt{0, 0}; // client coordinates of the window that gets the drop
    bool client = true;
};
} // namespace
} // namespace standin::user

namespace standin {
// Climbs from the window under the point through its parents to the first that accepts files; a
// top-level window ends the climb. Returns false if none is found or it is the desktop.
bool DropFiles(const std::vector<std::string>& files, POINT screen) {
    HWND h = WindowFromPoint(screen);
    user::Window* w = user::Get(h);
    while (w && !(w->exStyle & WS_EX_ACCEPTFILES))
        w = w->IsChild() ? w->parent : nullptr;
    if (!w || user::IsDesktop(w)) return false;
    auto d = std::make_unique<user::DropData>();
    d->files = files;
    d->client = PtInRect(&w->rcClient, screen) != 0;
    // Relative to the client origin even when the drop hit the frame, so a coordinate may be
    // negative.
    d->pt = POINT{screen.x - w->rcClient.left, screen.y - w->rcClient.top};
    HDROP drop = HandleNew<HDROP>(std::move(d));
    return PostMessageA(w->hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0) != 0;
}
} // namespace standin

using namespace standin;
using namespace standin::user;

void DragAcceptFiles(HWND hWnd, BOOL fAccept) {
    Window* w = Get(hWnd);
    if (!w) return;
    if (fAccept)
        w->exStyle |= WS_EX_ACCEPTFILES;
    else
        w->exStyle &= ~WS_EX_ACCEPTFILES;
}

// Index 0xFFFFFFFF asks for the number of files, and a null buffer for the length without the
// terminator. With room for 4, "a.txt" is cut to "a.t" and 3 is returned.
UINT DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch) {
    DropData* d = HandleGet<DropData>(hDrop);
    if (!d) return 0;
    if (iFile == 0xFFFFFFFF) return static_cast<UINT>(d->files.size());
    if (iFile >= d->files.size()) return 0;
    const std::string& f = d->files[iFile];
    if (!lpszFile) return static_cast<UINT>(f.size());
    if (cch == 0) return 0;
    UINT n = std::min<UINT>(static_cast<UINT>(f.size()), cch - 1);
    std::memcpy(lpszFile, f.data(), n);
    lpszFile[n] = 0;
    return n;
}

// The point is stored in either case; the result tells whether it was in the client area.
BOOL DragQueryPoint(HDROP hDrop, LPPOINT lppt) {
    DropData* d = HandleGet<DropData>(hDrop);
    if (!d || !lppt) return FALSE;
    *lppt = d->pt;
    return d->client;
}

// The typed lookup comes first, so a handle that yields no DropData destroys nothing.
void DragFinish(HDROP hDrop) {
    if (HandleGet<DropData>(hDrop)) HandleDestroy(HandleValue(hDrop));
}
