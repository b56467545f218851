// Window classes: registration per module, lookup (the module's own classes, then global ones,
// then the system's), class information and class longs.
#include "detail/raise.h"
#include "wnd.h"

#include "detail/modules.h"
#include "detail/user_classes.h"
#include "win32/kernel.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace standin::user {
namespace {

// Allocated once and never deleted, so the list can still be used while static objects are being
// destroyed at exit.
std::vector<std::shared_ptr<WndClass>>& Classes() {
    static auto* list = new std::vector<std::shared_ptr<WndClass>>;
    return *list;
}

// A static inside a function exists from the first call, so registrars can be added by static
// initialisers in any order.
std::vector<void (*)()>& Registrars() {
    static std::vector<void (*)()> list;
    return list;
}
bool g_builtinsDone = false;

HINSTANCE Normal(HINSTANCE h) {
    return h ? h : ProgramModule();
}

// A class can be asked for by atom, by "#number" or by name without regard to case. The atom test
// must come first, since such a value is not a pointer that can be read.
bool NameMatches(const WndClass& c, LPCSTR name) {
    if (IS_INTRESOURCE(name)) return c.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    // Only system classes answer to this form: "#32770" is 0x8002, the dialog class registered
    // below.
    if (name[0] == '#' && c.system) return c.atom == static_cast<ATOM>(std::atoi(name + 1));
    return strcasecmp(c.name.c_str(), name) == 0;
}

// Searches in three passes: the module's own classes, global ones, then the system's. A program's
// own "Button" is therefore found before the built-in one. With `localOnly` the search stops after
// the first pass.
std::shared_ptr<WndClass> Lookup(LPCSTR name, HINSTANCE instance, bool localOnly) {
    if (!name) return nullptr;
    HINSTANCE inst = Normal(instance);
    for (auto& c : Classes())
        if (!c->global && c->instance == inst && NameMatches(*c, name)) return c;
    if (localOnly) return nullptr;
    for (auto& c : Classes())
        if (c->global && !c->system && NameMatches(*c, name)) return c;
    for (auto& c : Classes())
        if (c->system && NameMatches(*c, name)) return c;
    return nullptr;
}

ATOM Register(const WNDCLASSEXA& wc, bool system) {
    if (!wc.lpszClassName || wc.cbClsExtra < 0 || wc.cbWndExtra < 0) return Fail(ERROR_INVALID_PARAMETER);
    EnsureInit();
    HINSTANCE inst = Normal(wc.hInstance);
    bool global = system || (wc.style & CS_GLOBALCLASS);
    for (auto& c : Classes()) {
        if (!NameMatches(*c, wc.lpszClassName)) continue;
        if (c->system && !system) continue; // a program may register its own "Button"
        // Global classes clash with each other, local ones only within the same module. Two
        // modules may each have a local "View", and a local class may share its name with a global
        // one.
        if (global ? c->global : (!c->global && c->instance == inst)) return Fail(ERROR_CLASS_ALREADY_EXISTS);
    }
    auto c = std::make_shared<WndClass>();
    c->instance = inst;
    c->global = global;
    c->system = system;
    c->style = wc.style;
    c->proc = wc.lpfnWndProc;
    c->wndExtra = wc.cbWndExtra;
    // Class bytes start as zeros and belong to the class, so all its windows share them.
    c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
    c->icon = wc.hIcon;
    c->iconSm = wc.hIconSm;
    c->cursor = wc.hCursor;
    c->background = wc.hbrBackground;
    // A resource number is kept as text, 101 as "#101", so one string field serves both forms.
    if (wc.lpszMenuName)
        c->menuName = IS_INTRESOURCE(wc.lpszMenuName)
                          ? "#" + std::to_string(reinterpret_cast<uintptr_t>(wc.lpszMenuName))
                          : std::string(wc.lpszMenuName);
    if (IS_INTRESOURCE(wc.lpszClassName)) {
        // The caller's atom is used as it is and none is added to the global table;
        // UnregisterClassA likewise deletes none when given an atom. The name becomes "#" and the
        // number, so GetClassNameA has text to return.
        c->atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(wc.lpszClassName));
        c->name = "#" + std::to_string(c->atom);
    } else {
        c->name = wc.lpszClassName;
        c->atom = GlobalAddAtomA(wc.lpszClassName);
    }
    Classes().push_back(c);
    return c->atom;
}

} // namespace

std::shared_ptr<WndClass> FindClass(LPCSTR name, HINSTANCE instance) {
    return Lookup(name, instance, false);
}

void RegisterSystemClass(const char* name, UINT style, WNDPROC proc, int wndExtra, HBRUSH background,
                         LPCSTR cursor) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = style | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = wndExtra;
    wc.hCursor = cursor ? LoadCursorA(nullptr, cursor) : nullptr;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    Register(wc, true);
}

bool ClassNameIs(const Window* w, const char* name) {
    return w && w->cls && NameMatches(*w->cls, name);
}

void RegisterBuiltinClasses() {
    if (g_builtinsDone) return;
    // Set before the registrations, so a nested call returns at once instead of registering
    // everything twice.
    g_builtinsDone = true;
    RegisterSystemClass(MAKEINTATOM(0x8001), 0, DesktopProc, 0,
                        reinterpret_cast<HBRUSH>(COLOR_BACKGROUND + 1), IDC_ARROW);
    RegisterSystemClass(MAKEINTATOM(0x8002), CS_SAVEBITS | CS_DBLCLKS, DefDlgProcA, DLGWINDOWEXTRA, nullptr,
                        IDC_ARROW);
    RegisterControlClasses();
    for (auto fn : Registrars())
        fn();
}

} // namespace standin::user

namespace standin {
void AddClassRegistrar(void (*registrar)()) {
    user::Registrars().push_back(registrar);
    // A registrar added after the built-in classes are done would miss the loop in
    // RegisterBuiltinClasses, so it runs right away.
    if (user::g_builtinsDone) registrar();
}
ATOM RegisterSystemWindowClass(const WNDCLASSEXA& wc) {
    return user::Register(wc, true);
}
} // namespace standin

using namespace standin;
using namespace standin::user;

ATOM RegisterClassA(const WNDCLASSA* lpWndClass) {
    if (!lpWndClass) return 0;
    // Filled by position, so the order must follow WNDCLASSEXA; the last field, the small icon,
    // has no counterpart in WNDCLASSA and is null.
    WNDCLASSEXA wc{sizeof(WNDCLASSEXA),      lpWndClass->style,         lpWndClass->lpfnWndProc,
                   lpWndClass->cbClsExtra,   lpWndClass->cbWndExtra,    lpWndClass->hInstance,
                   lpWndClass->hIcon,        lpWndClass->hCursor,       lpWndClass->hbrBackground,
                   lpWndClass->lpszMenuName, lpWndClass->lpszClassName, nullptr};
    return Register(wc, false);
}

ATOM RegisterClassExA(const WNDCLASSEXA* lpwcx) {
    if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXA)) return Fail(ERROR_INVALID_PARAMETER);
    return Register(*lpwcx, false);
}

BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
    EnsureInit();
    // Looks only at the module's local classes, then at global ones it registered itself. System
    // classes are not matched, so a program cannot remove them.
    std::shared_ptr<WndClass> c = Lookup(lpClassName, hInstance, true);
    if (!c) {
        for (auto& g : Classes())
            if (g->global && !g->system && NameMatches(*g, lpClassName) && g->instance == Normal(hInstance))
                c = g;
    }
    if (!c) return Fail(ERROR_CLASS_DOES_NOT_EXIST);
    // A class stays as long as it counts any windows.
    if (c->windows > 0) return Fail(ERROR_CLASS_HAS_WINDOWS);
    auto& list = Classes();
    // `c` still holds a reference, so its atom can be read after the list has let go of the class.
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    if (!IS_INTRESOURCE(lpClassName)) GlobalDeleteAtom(c->atom);
    return TRUE;
}

BOOL GetClassInfoExA(HINSTANCE hInstance, LPCSTR lpszClass, LPWNDCLASSEXA lpwcx) {
    EnsureInit();
    std::shared_ptr<WndClass> c = FindClass(lpszClass, hInstance);
    if (!c || !lpwcx) return Fail(ERROR_CLASS_DOES_NOT_EXIST);
    lpwcx->cbSize = sizeof(WNDCLASSEXA);
    lpwcx->style = c->style;
    lpwcx->lpfnWndProc = c->proc;
    lpwcx->cbClsExtra = static_cast<int>(c->extra.size());
    lpwcx->cbWndExtra = c->wndExtra;
    lpwcx->hInstance = c->system ? nullptr : c->instance;
    lpwcx->hIcon = c->icon;
    lpwcx->hCursor = c->cursor;
    lpwcx->hbrBackground = c->background;
    // Points into the class record, so the caller may use it only while the class is registered.
    lpwcx->lpszMenuName = c->menuName.empty() ? nullptr : c->menuName.c_str();
    // The caller's own name or atom is handed back, not the stored spelling.
    lpwcx->lpszClassName = lpszClass;
    lpwcx->hIconSm = c->iconSm;
    return c->atom;
}

BOOL GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASSA lpWndClass) {
    WNDCLASSEXA ex{};
    if (!lpWndClass || !GetClassInfoExA(hInstance, lpClassName, &ex)) return FALSE;
    *lpWndClass = WNDCLASSA{ex.style, ex.lpfnWndProc, ex.cbClsExtra,    ex.cbWndExtra,   ex.hInstance,
                            ex.hIcon, ex.hCursor,     ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
    return TRUE;
}

int GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
    Window* w = Get(hWnd);
    if (!w || !w->cls || !lpClassName || nMaxCount <= 0) return 0;
    const std::string& n = w->cls->name;
    // Leaves room for the closing zero: "Button" with nMaxCount 4 copies 3 characters and gives
    // "But".
    int count = std::min<int>(static_cast<int>(n.size()), nMaxCount - 1);
    std::memcpy(lpClassName, n.data(), static_cast<size_t>(count));
    lpClassName[count] = 0;
    return count;
}

namespace {

// A negative offset is refused before the cast, which would make it huge. With 8 class bytes and a
// size of 4, offsets 0 to 4 pass and 5 fails.
bool ExtraRange(const std::vector<uint8_t>& bytes, int offset, size_t size) {
    return offset >= 0 && static_cast<size_t>(offset) + size <= bytes.size();
}

// Copies bytes instead of casting the pointer, because the offset need not be aligned. The caller
// must have checked it with ExtraRange.
template <class V> V ReadLE(const std::vector<uint8_t>& b, int offset) {
    V v{};
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}
template <class V> V WriteLE(std::vector<uint8_t>& b, int offset, V v) {
    V old = ReadLE<V>(b, offset);
    std::memcpy(b.data() + offset, &v, sizeof v);
    return old;
}

// One path for reading and writing; either way the value from before the call is returned. The
// predefined indexes are negative and name fields; other values are byte offsets into the class
// bytes.
ULONG_PTR ClassValue(WndClass& c, int index, bool set, LONG_PTR value, bool wide) {
    // The fields are handles, a function pointer and the like, hence the C-style casts to and from
    // an integer.
    auto swap = [&](auto& field) {
        ULONG_PTR old = (ULONG_PTR)(field);
        if (set) field = (std::remove_reference_t<decltype(field)>)(value);
        return old;
    };
    switch (index) {
    case GCLP_HBRBACKGROUND:
        return swap(c.background);
    case GCLP_HCURSOR:
        return swap(c.cursor);
    case GCLP_HICON:
        return swap(c.icon);
    case GCLP_HICONSM:
        return swap(c.iconSm);
    case GCLP_HMODULE:
        return swap(c.instance);
    case GCLP_WNDPROC:
        return swap(c.proc);
    case GCL_CBWNDEXTRA: {
        ULONG_PTR old = static_cast<ULONG_PTR>(c.wndExtra);
        if (set) c.wndExtra = static_cast<int>(value);
        return old;
    }
    case GCL_CBCLSEXTRA:
        // Read only, even when `set` is true, as are the atom and the menu name below.
        return c.extra.size();
    case GCL_STYLE: {
        ULONG_PTR old = c.style;
        if (set) c.style = static_cast<UINT>(value);
        return old;
    }
    case GCW_ATOM:
        return c.atom;
    case GCLP_MENUNAME:
        return 0;
    default:
        break;
    }
    size_t size = wide ? sizeof(LONG_PTR) : sizeof(LONG);
    if (!ExtraRange(c.extra, index, size)) return Fail(ERROR_INVALID_INDEX);
    if (wide) return set ? WriteLE<LONG_PTR>(c.extra, index, value) : ReadLE<LONG_PTR>(c.extra, index);
    // The cast to DWORD stops sign extension: a stored LONG of -1 comes back as 0xFFFFFFFF, not as
    // a 64-bit value of all ones.
    return static_cast<DWORD>(set ? WriteLE<LONG>(c.extra, index, static_cast<LONG>(value))
                                  : ReadLE<LONG>(c.extra, index));
}

WndClass* ClassOf(HWND hWnd) {
    Window* w = Get(hWnd);
    return w && w->cls ? w->cls.get() : nullptr;
}

} // namespace

DWORD GetClassLongA(HWND hWnd, int nIndex) {
    WndClass* c = ClassOf(hWnd);
    return c ? static_cast<DWORD>(ClassValue(*c, nIndex, false, 0, false)) : 0;
}
DWORD SetClassLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    WndClass* c = ClassOf(hWnd);
    return c ? static_cast<DWORD>(ClassValue(*c, nIndex, true, dwNewLong, false)) : 0;
}
ULONG_PTR GetClassLongPtrA(HWND hWnd, int nIndex) {
    WndClass* c = ClassOf(hWnd);
    return c ? ClassValue(*c, nIndex, false, 0, true) : 0;
}
ULONG_PTR SetClassLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    WndClass* c = ClassOf(hWnd);
    return c ? ClassValue(*c, nIndex, true, dwNewLong, true) : 0;
}
WORD GetClassWord(HWND hWnd, int nIndex) {
    WndClass* c = ClassOf(hWnd);
    if (!c) return 0;
    // GCW_ATOM is negative and would fail the range check, so it is answered first.
    if (nIndex == GCW_ATOM) return c->atom;
    return ExtraRange(c->extra, nIndex, 2) ? ReadLE<WORD>(c->extra, nIndex) : 0;
}
WORD SetClassWord(HWND hWnd, int nIndex, WORD wNewWord) {
    WndClass* c = ClassOf(hWnd);
    // The atom cannot be set here: its negative index fails the range check and gives 0.
    if (!c || !ExtraRange(c->extra, nIndex, 2)) return 0;
    return WriteLE<WORD>(c->extra, nIndex, wNewWord);
}
