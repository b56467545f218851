// Dialogs from templates: reading DLGTEMPLATE and DLGTEMPLATEEX, creating the dialog and its
// controls in dialog units of the template's font, WM_INITDIALOG and its focus rule, modeless
// and modal dialogs (the modal loop disables the owner), EndDialog, and the test responder.
#include "detail/raise.h"
#include "dialog.h"

#include "detail/resources.h"
#include "detail/user_classes.h"
#include "tmpltext.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace standin::user {
namespace {

// More controls than any dialog has: a count beyond it marks a damaged template.
constexpr WORD kMaxDialogItems = 1000;

// Built on first use and never deleted, so it can still be reached while other statics are torn
// down. It starts empty, and callers test it as a bool before calling it.
DialogResponder& Responder() {
    static auto* r = new DialogResponder;
    return *r;
}

// Null for an unknown ordinal; the parser then keeps the class name that the reader gave.
const char* OrdinalClass(WORD n) {
    switch (n) {
    case 0x80:
        return "Button";
    case 0x81:
        return "Edit";
    case 0x82:
        return "Static";
    case 0x83:
        return "ListBox";
    case 0x84:
        return "ScrollBar";
    case 0x85:
        return "ComboBox";
    default:
        return nullptr;
    }
}

// Converts points to pixels at 96 per inch, rounding to nearest: 8 points give (768 + 36) / 72 =
// 11. The negative height asks for character height instead of cell height. A weight of 0 counts
// as 400.
HFONT MakeDialogFont(const DialogTemplate& t) {
    if (!t.hasFont) return nullptr;
    int height = -static_cast<int>((t.pointSize * 96 + 36) / 72);
    return CreateFontA(height, 0, 0, 0, t.weight ? t.weight : 400, t.italic, 0, 0, t.charset, 0, 0, 0, 0,
                       t.face.c_str());
}

// Rounds halves away from zero. Division truncates towards zero, so the added half must carry the
// sign of v: 7 units at 6 per 4 give 44 / 4 = 11, and -7 give -44 / 4 = -11.
int Scale(int v, int units, int per) {
    return (v * units + (v >= 0 ? per / 2 : -per / 2)) / per;
}

} // namespace

// Fills t in the order the bytes come, so no read may be moved. On false t can be partly filled
// and must not be used.
bool ParseDialogTemplate(const BYTE* data, size_t size, DialogTemplate& t) {
    support::ByteReader r(data, size);
    t = DialogTemplate{};
    // The signature is read on a copy. Without the match r still stands at the first byte, where
    // the same four bytes are the style of a plain template.
    support::ByteReader head = r;
    if (head.U16() == 1 && head.U16() == 0xFFFF) {
        r = head;
        t.extended = true;
        t.helpId = r.U32();
        t.exStyle = r.U32();
        t.style = r.U32();
    } else {
        t.style = r.U32();
        t.exStyle = r.U32();
    }
    WORD count = r.U16();
    t.x = r.I16();
    t.y = r.I16();
    t.cx = r.I16();
    t.cy = r.I16();
    t.menu = ReadTemplateNameOrOrdinal(r);
    t.className = ReadTemplateNameOrOrdinal(r);
    t.caption = ReadTemplateText(r);
    // The font fields are in the bytes just when this style bit is set, so reading them otherwise
    // would shift all that follows. A plain template has only size and face, and keeps the default
    // weight and character set.
    if (t.style & DS_SETFONT) {
        t.hasFont = true;
        t.pointSize = r.U16();
        if (t.extended) {
            t.weight = r.U16();
            t.italic = r.U8();
            t.charset = r.U8();
        }
        t.face = ReadTemplateText(r);
    }
    // Tested before the loop, so a damaged count cannot drive it: 1000 items pass, 1001 are
    // refused.
    if (!r.ok() || count > kMaxDialogItems) return false;
    for (WORD i = 0; i < count; ++i) {
        // Item records start on a DWORD boundary, while the texts and data before them can end
        // anywhere.
        AlignTemplate(r);
        ItemTemplate it;
        if (t.extended) {
            it.helpId = r.U32();
            it.exStyle = r.U32();
            it.style = r.U32();
        } else {
            it.style = r.U32();
            it.exStyle = r.U32();
        }
        it.x = r.I16();
        it.y = r.I16();
        it.cx = r.I16();
        it.cy = r.I16();
        it.id = t.extended ? r.U32() : r.U16();
        WORD cls = 0;
        it.className = ReadTemplateNameOrOrdinal(r, &cls);
        // A nonzero cls means the class came as an ordinal; otherwise className already holds the
        // name from the template.
        if (cls) {
            const char* name = OrdinalClass(cls);
            it.className = name ? name : it.className;
        }
        WORD textOrd = 0;
        it.text = ReadTemplateNameOrOrdinal(r, &textOrd);
        it.textIsOrdinal = textOrd != 0;
        it.textOrdinal = textOrd;
        WORD extra = r.U16();
        // The bytes are copied, so the item does not depend on the template's memory afterwards.
        // When too few are left, the ok() test below refuses the template.
        if (const uint8_t* bytes = r.Take(extra)) it.creationData.assign(bytes, bytes + extra);
        if (!r.ok()) return false;
        t.items.push_back(std::move(it));
    }
    return r.ok();
}

// Null for a dead handle and for a window that is no dialog. The window owns the record, so fetch
// it again after anything that may have destroyed the window.
DialogInfo* DialogOf(HWND hwnd) {
    Window* w = Get(hwnd);
    return w ? w->dialog.get() : nullptr;
}

// The outer max lets the top left corner win when the window is too large. With a work area from 0
// to 1000, w = 1200 and x = 50, min gives -200 and max brings it back to 0.
POINT InsideWorkArea(int x, int y, int w, int h) {
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return POINT{std::max<int>(work.left, std::min<int>(x, work.right - w)),
                 std::max<int>(work.top, std::min<int>(y, work.bottom - h))};
}

// Cuts the text at 511 characters, as the buffer also holds the terminator. A failed read gives an
// empty string.
std::string WindowTextOf(HWND hwnd) {
    char buf[512];
    int n = GetWindowTextA(hwnd, buf, sizeof buf);
    return std::string(buf, static_cast<size_t>(n > 0 ? n : 0));
}

// Measures in the font's units, creates the window hidden, attaches its record, adds the controls,
// runs WM_INITDIALOG and shows the window last. Null means that no dialog is left, also when the
// dialog procedure destroyed it during WM_INITDIALOG.
HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc,
                              LPARAM param, const std::string& name) {
    EnsureInit();
    HFONT font = MakeDialogFont(t);
    SIZE units =
        font ? FontBaseUnits(font) : SIZE{LOWORD(GetDialogBaseUnits()), HIWORD(GetDialogBaseUnits())};
    DWORD style = t.style, exStyle = t.exStyle;
    if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
    if (style & DS_CONTEXTHELP) exStyle |= WS_EX_CONTEXTHELP;
    // A page inside another dialog becomes a child without a caption. The control-parent bit is
    // what makes TabOrder go into it.
    if (style & DS_CONTROL) {
        style = (style & ~(WS_CAPTION | WS_SYSMENU)) | WS_CHILD;
        exStyle |= WS_EX_CONTROLPARENT;
    }
    // With units of 6 by 13, a template size of 200 by 100 becomes 300 by 163 pixels of client
    // area. The call below then widens this to the whole window, a menu bar included.
    RECT r{0, 0, Scale(t.cx, units.cx, 4), Scale(t.cy, units.cy, 8)};
    AdjustWindowRectEx(&r, style & ~WS_VISIBLE, !t.menu.empty(), exStyle);
    int x = Scale(t.x, units.cx, 4), y = Scale(t.y, units.cy, 8);
    int w = r.right - r.left, h = r.bottom - r.top;
    bool child = (style & WS_CHILD) != 0;
    if (style & DS_CENTER) {
        const DisplayProfile& p = GetDisplayProfile();
        x = (p.width - w) / 2;
        y = (p.height - h) / 2;
    } else {
        // The template places the client area; the frame goes around it.
        x += r.left;
        // The rectangle began at 0, 0, so left and top are now minus the frame's thickness. A left
        // of -3 moves the window 3 pixels left and keeps the client area where the template wants
        // it.
        y += r.top;
        // Template positions count from the owner's client area. A child is already relative to
        // its parent, and DS_ABSALIGN means screen coordinates, so neither is shifted.
        if (!child && owner && !(style & DS_ABSALIGN)) {
            POINT o{0, 0};
            ClientToScreen(owner, &o);
            x += o.x;
            y += o.y;
        }
    }
    if (!child) {
        POINT at = InsideWorkArea(x, y, w, h);
        x = at.x;
        y = at.y;
    }
    std::string cls = t.className.empty() ? std::string() : t.className;
    LPCSTR className = cls.empty() ? WC_DIALOG : cls.c_str();
    // WS_VISIBLE is held back so that the dialog does not appear before its controls exist and
    // WM_INITDIALOG has run.
    HWND dlg = CreateWindowExA(exStyle, className, t.caption.c_str(), style & ~WS_VISIBLE, x, y, w, h, owner,
                               nullptr, instance, nullptr);
    if (!dlg) {
        if (font) DeleteObject(font);
        return nullptr;
    }
    Window* win = Get(dlg);
    // The record is attached after creation, so messages sent by CreateWindowExA find none and do
    // not reach the dialog procedure. From here the record owns the font, and WM_NCDESTROY in
    // DefDlgProcA deletes it.
    win->dialog = std::make_unique<DialogInfo>();
    DialogInfo* d = win->dialog.get();
    d->proc = proc;
    d->font = font;
    d->ownsFont = font != nullptr;
    d->baseUnits = units;
    d->templateName = name;
    if (!t.menu.empty()) {
        // "#101" becomes the integer resource 101; other text is used as a resource name.
        LPCSTR menuName = t.menu[0] == '#' ? MAKEINTRESOURCEA(std::atoi(t.menu.c_str() + 1)) : t.menu.c_str();
        if (HMENU m = LoadMenuA(instance, menuName)) SetMenu(dlg, m);
    }
    if (font) SendMessageA(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (const ItemTemplate& it : t.items) {
        // Creating a control runs window procedures that may destroy the dialog, so its handle is
        // tested again on each turn.
        if (!Get(dlg)) return nullptr;
        std::string text = it.text;
        LPCSTR itemClass = it.className.c_str();
        // The three-dimensional look every dialog has: a bordered control gets the sunken
        // client edge in place of its flat border.
        DWORD itemStyle = it.style | WS_CHILD, itemExStyle = it.exStyle | WS_EX_NOPARENTNOTIFY;
        if (itemStyle & WS_BORDER) {
            itemStyle &= ~WS_BORDER;
            itemExStyle |= WS_EX_CLIENTEDGE;
        }
        // The low 16 bits of the id travel in the menu argument, as for any child window. The
        // creation data still belongs to the template, so a control that needs it later must copy
        // it.
        HWND c =
            CreateWindowExA(itemExStyle, itemClass, text.c_str(), itemStyle, Scale(it.x, units.cx, 4),
                            Scale(it.y, units.cy, 8), Scale(it.cx, units.cx, 4), Scale(it.cy, units.cy, 8),
                            dlg, reinterpret_cast<HMENU>(static_cast<uintptr_t>(it.id & 0xFFFF)), instance,
                            it.creationData.empty() ? nullptr : const_cast<BYTE*>(it.creationData.data()));
        // One failed control takes the whole dialog down unless the template has DS_NOFAILCREATE,
        // which leaves that control out.
        if (!c) {
            if (t.style & DS_NOFAILCREATE) continue;
            DestroyWindow(dlg);
            return nullptr;
        }
        // These style bits mean other things in other classes, hence the class test. The last such
        // button wins; without one defId stays IDOK.
        if ((it.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && it.className == "Button")
            d->defId = static_cast<int>(it.id);
        if (font) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    // Nonzero asks for the focus to be set here; zero means that the procedure has placed it. A
    // dialog still hidden just remembers the control, and RestoreFocus uses it on activation.
    if (SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && Get(dlg)) {
        HWND focus = first;
        if (Get(dlg)->Visible())
            DialogSetFocus(dlg, focus);
        else if (DialogInfo* di = DialogOf(dlg))
            di->lastFocus = focus;
    }
    if (!Get(dlg)) return nullptr;
    // Asks the template's own style, as WS_VISIBLE was removed for creation. WM_INITDIALOG may
    // already have shown the window.
    if ((t.style & WS_VISIBLE) && !IsWindowVisible(dlg)) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        UpdateWindow(dlg);
    }
    return dlg;
}

bool DialogResponderSet() {
    return static_cast<bool>(Responder());
}

} // namespace standin::user

// The filter runs in IsDialogMessageA ahead of the key handling, for every message of the dialog
// or its children; true swallows the message. Null removes it.
void standin::SetDialogKeyFilter(HWND dialog, bool (*filter)(HWND dialog, MSG& m)) {
    if (user::DialogInfo* d = user::DialogOf(dialog)) d->keyFilter = filter;
}

namespace standin::user {

// Runs until EndDialog marks the record or the window is gone, then destroys the dialog and
// returns its result; -1 if dlg is no dialog.
INT_PTR RunModal(HWND dlg, HWND owner, INT_PTR fallback) {
    DialogInfo* d = DialogOf(dlg);
    if (!d) return -1;
    d->modal = true;
    bool disabledOwner = false;
    // An owner that was already disabled, perhaps by an outer dialog, is left so and is not
    // enabled at the end.
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        disabledOwner = true;
    }
    d->ownerDisabled = disabledOwner;
    d->owner = owner;
    if (!IsWindowVisible(dlg)) ShowWindow(dlg, SW_SHOWNORMAL);
    UpdateWindow(dlg);
    ModalDialog info{dlg, owner, WindowTextOf(dlg), d->templateName};
    // No answer leaves the dialog running. The responder may itself have ended or destroyed the
    // dialog, by pressing a button for example, so the state is tested again before its answer is
    // used.
    auto ask = [&]() {
        if (!Responder()) return false;
        std::optional<INT_PTR> answer = Responder()(info);
        if (answer && DialogOf(dlg) && !DialogOf(dlg)->ended) EndDialog(dlg, *answer);
        return answer.has_value();
    };
    ask();
    int quietRounds = 0;
    while (Get(dlg) && DialogOf(dlg) && !DialogOf(dlg)->ended) {
        ModalStep step = ModalPump([&](MSG& m) { return IsDialogMessageA(dlg, &m) != 0; });
        if (step == ModalStep::Quit) break;
        if (step == ModalStep::Dispatched) {
            quietRounds = 0;
            continue;
        }
        if (owner && !(GetWindowLongA(dlg, GWL_STYLE) & DS_NOIDLEMSG))
            SendMessageA(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dlg));
        // The owner's WM_ENTERIDLE handler can end or destroy the dialog.
        if (!Get(dlg) || DialogOf(dlg)->ended) break;
        // Each quiet stretch gives the responder one more chance: the first quiet round asks, the
        // second falls through to the fallback. A dispatched message sets the count back to 0.
        if (Responder() && quietRounds++ < 1) {
            ask();
            continue;
        }
        if (Interactive() && !Responder()) {
            WaitForEvents();
            continue;
        }
        if (!Responder())
            std::fprintf(stderr, "dialog \"%s\" has nobody to answer it\n", info.caption.c_str());
        EndDialog(dlg, fallback);
    }
    // Read before DestroyWindow, because the record goes with the window. A dialog that is already
    // gone gives 0.
    INT_PTR result = DialogOf(dlg) ? DialogOf(dlg)->result : 0;
    if (Get(dlg)) {
        // Reached after a quit: EndDialog enables the owner again before the dialog is destroyed.
        if (DialogOf(dlg) && !DialogOf(dlg)->ended) EndDialog(dlg, result);
        DestroyWindow(dlg);
    }
    return result;
}

} // namespace standin::user

namespace standin {
// Replaces the responder for all dialogs. An empty one removes it, and RunModal then waits for
// events or uses its fallback.
void SetDialogResponder(DialogResponder responder) {
    user::Responder() = std::move(responder);
}

// True means that the control exists and BM_CLICK was sent, not that the click had an effect.
bool PressDialogButton(HWND dialog, int id) {
    HWND b = GetDlgItem(dialog, id);
    if (!b) return false;
    SendMessageA(b, BM_CLICK, 0, 0);
    return true;
}
} // namespace standin

using namespace standin;
using namespace standin::user;

namespace {

bool TemplateBytes(HINSTANCE instance, LPCSTR name, const BYTE** data, DWORD* size, std::string& label) {
    // An integer resource name is not a pointer to text, so it must be told apart before a string
    // is built. 132 gives the label "#132".
    label =
        IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : std::string(name);
    if (ResourceBytes(instance, RT_DIALOG, name, data, size)) return true;
    return Fail(ERROR_RESOURCE_NAME_NOT_FOUND);
}

HWND Create(HINSTANCE instance, const BYTE* data, size_t size, HWND owner, DLGPROC proc, LPARAM param,
            const std::string& label) {
    DialogTemplate t;
    if (!ParseDialogTemplate(data, size, t)) return Fail(ERROR_INVALID_PARAMETER);
    return CreateDialogFromTemplate(instance, t, owner, proc, param, label);
}

// A template in memory carries no size: it is read up to what its counts say, within 64 KB.
constexpr size_t kIndirectLimit = 0x10000;

} // namespace

// The parent is passed on as it is, not raised to its top-level window, since a child dialog needs
// its real parent. The caller runs the message loop and destroys the dialog.
HWND CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
    const BYTE* data;
    DWORD size;
    std::string label;
    if (!TemplateBytes(hInstance, lpTemplateName, &data, &size, label)) return nullptr;
    return Create(hInstance, data, size, hWndParent, lpDialogFunc, dwInitParam, label);
}

HWND CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    if (!lpTemplate) return nullptr;
    return Create(hInstance, reinterpret_cast<const BYTE*>(lpTemplate), kIndirectLimit, hWndParent,
                  lpDialogFunc, dwInitParam, "");
}

INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
    const BYTE* data;
    DWORD size;
    std::string label;
    if (!TemplateBytes(hInstance, lpTemplateName, &data, &size, label)) return -1;
    // The modal loop must disable a whole top-level window, so a child passed as parent is
    // replaced by its root.
    HWND owner = hWndParent ? GetAncestor(hWndParent, GA_ROOT) : nullptr;
    HWND dlg = Create(hInstance, data, size, owner, lpDialogFunc, dwInitParam, label);
    return dlg ? RunModal(dlg, owner) : -1;
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA hDialogTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    if (!hDialogTemplate) return -1;
    HWND owner = hWndParent ? GetAncestor(hWndParent, GA_ROOT) : nullptr;
    HWND dlg = Create(hInstance, reinterpret_cast<const BYTE*>(hDialogTemplate), kIndirectLimit, owner,
                      lpDialogFunc, dwInitParam, "");
    return dlg ? RunModal(dlg, owner) : -1;
}

// Only marks the dialog as ended; RunModal sees the mark, leaves its loop and destroys the window.
// A modeless dialog is neither hidden nor destroyed here.
BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
    DialogInfo* d = DialogOf(hDlg);
    if (!d) return FALSE;
    d->ended = true;
    d->result = nResult;
    // The owner is enabled before the dialog is hidden, because a disabled window cannot take the
    // activation. Clearing the flag keeps a second call from enabling it again.
    if (d->ownerDisabled && Get(d->owner)) {
        d->ownerDisabled = false;
        EnableWindow(d->owner, TRUE);
    }
    if (d->modal) ShowWindow(hDlg, SW_HIDE);
    return TRUE;
}
