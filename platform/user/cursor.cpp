// Cursors: the standard cursors as shared objects, and the current cursor.
#include "win32/user.h"
#include "win32/standin_user.h"
#include "detail/handles.h"

#include <map>

namespace standin {
namespace {
struct Cursor : Object {
    unsigned standardId = 0;  // 32512.. for the system's cursors
    bool shared = false;      // standard cursors are never destroyed
};

HCURSOR g_current = nullptr;

HCURSOR Standard(unsigned id) {
    static std::map<unsigned, HCURSOR> cursors;
    auto it = cursors.find(id);
    if (it != cursors.end()) return it->second;
    auto cursor = std::make_unique<Cursor>();
    cursor->standardId = id;
    cursor->shared = true;
    HCURSOR h = HandleNew<HCURSOR>(std::move(cursor));
    cursors[id] = h;
    return h;
}
} // namespace

unsigned StandardCursorId(HCURSOR cursor) {
    Cursor* c = HandleGet<Cursor>(cursor);
    return c ? c->standardId : 0;
}
} // namespace standin

using namespace standin;

HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
    if (!hInstance && IS_INTRESOURCE(lpCursorName)) {
        unsigned id = static_cast<unsigned>(reinterpret_cast<uintptr_t>(lpCursorName));
        bool known = (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651);
        if (known) return Standard(id);
    }
    // Program cursors come from resource libraries once those are loaded through here.
    return nullptr;
}

HCURSOR SetCursor(HCURSOR hCursor) {
    HCURSOR previous = g_current;
    g_current = hCursor;
    return previous;
}

HCURSOR GetCursor() { return g_current; }

BOOL DestroyCursor(HCURSOR hCursor) {
    Cursor* c = HandleGet<Cursor>(hCursor);
    if (!c) return FALSE;
    if (c->shared) return TRUE;
    if (g_current == hCursor) g_current = nullptr;
    HandleDestroy(HandleValue(hCursor));
    return TRUE;
}
