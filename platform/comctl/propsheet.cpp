// Property sheets: a dialog with a tab control, the pages (child dialogs made when first shown)
// and the OK, Cancel, Apply and Help buttons. Pages hear PSN_SETACTIVE when shown,
// PSN_KILLACTIVE before they are left (TRUE keeps them), PSN_APPLY on OK and Apply (every page
// made so far, the current one first having let go), PSN_QUERYCANCEL and PSN_RESET on Cancel,
// PSN_HELP on Help. PSM_CHANGED enables Apply. Modal sheets run the dialog manager's modal loop
// (a test's dialog responder answers them); modeless ones are left to the program's loop.
#include "comctl.h"

#include "detail/dlgtemplate.h"

#include <algorithm>
#include <memory>

namespace standin::comctl {
namespace {

// Turns page descriptions into Page objects, lays out a dialog around them and routes its messages
// until the window dies. PropertySheetA gathers the pages into a Sheet, which SheetProc takes over
// at WM_INITDIALOG; from then on the window owns it, reached through DWLP_USER, and WM_NCDESTROY
// deletes it. Tab clicks, keys and PSM_ messages end in Activate, normally after LetGo has asked
// the current page, while the buttons go through Command to ApplyAll or the cancel path. Layout
// has to run before Activate, because pages are placed in the pageArea it computes.
constexpr short kMargin = 7, kButtonW = 50, kButtonH = 14, kGap = 4, kTabTop = 7;
constexpr int kTabId = 0x3020;

struct Page {
    // The page window and the page callback are handed a pointer into this buffer, so it must not
    // be resized once MakePage has filled it. The copy is shallow: strings and pcRefParent still
    // point at the caller's memory.
    std::vector<uint8_t> psp;     // the caller's PROPSHEETPAGE, dwSize bytes, kept for WM_INITDIALOG
    std::vector<uint16_t> dialog; // the page's template, made a child
    std::string title;
    short cx = 0, cy = 0;
    HWND hwnd = nullptr;
    // Set when MakePage raised *pcRefParent, so that ReleasePage lowers it for exactly those
    // pages.
    bool refCounted = false;
    PROPSHEETPAGEA& Info() { return *reinterpret_cast<PROPSHEETPAGEA*>(psp.data()); }
};

// What an HPROPSHEETPAGE points at. The caller owns it until it goes to PropertySheetA or
// PSM_ADDPAGE, which move the page out and delete the handle, or to DestroyPropertySheetPage.
struct PageHandle {
    std::unique_ptr<Page> page;
};

struct Sheet {
    std::vector<std::unique_ptr<Page>> pages;
    DWORD flags = 0;
    HINSTANCE instance = nullptr;
    std::string caption;
    // Index into pages, or -1 before the first page is shown and while a removed current page is
    // being replaced.
    int current = -1;
    HWND tab = nullptr;
    // Pages that reported PSM_CHANGED, without duplicates. Apply is enabled while this is not
    // empty.
    std::vector<HWND> changed;
    // Set by the first ApplyAll that succeeds and not cleared again, so Cancel after a successful
    // Apply still yields 1 from Result.
    bool applied = false;
    bool finished = false; // a modeless sheet whose OK or Cancel ran
    INT_PTR restart = 0;   // ID_PSRESTARTWINDOWS / ID_PSREBOOTSYSTEM asked for
    PFNPROPSHEETCALLBACK callback = nullptr;
    // Where pages go, in pixels of the sheet's client area, as Layout worked it out.
    RECT pageArea{};
};

// --- pages ----------------------------------------------------------------------------------

// A string of a template, or 0xFFFF and an ordinal.
void SkipSzOrOrd(support::ByteReader& r) {
    // An empty string is a single zero word, so it is already consumed here and the loop below
    // does not run.
    uint16_t first = r.U16();
    if (first == 0xFFFF) {
        r.U16();
        return;
    }
    // The ok() test ends the walk in damaged data that has no terminator.
    while (first && r.ok())
        first = r.U16();
}

// Reads the size and caption of a dialog template; false for a damaged one.
bool ReadTemplate(const uint8_t* data, size_t size, Page& page) {
    support::ByteReader r(data, size);
    // An extended template begins with version 1 and signature 0xFFFF, bytes 01 00 FF FF. Its
    // style is at offset 12 instead of 0 and its fixed header is 26 bytes instead of 18.
    bool ex = size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0xFF && data[3] == 0xFF;
    size_t styleAt = ex ? 12 : 0;
    r.Skip(ex ? 26 : 18);
    if (!r.ok()) return false;
    // A second reader fetches the size from inside the fixed header, while r already stands behind
    // it at the menu, class and caption strings. The size is the last two words of the header: 26
    // - 4 = 22, or 18 - 4 = 14.
    support::ByteReader head(data, size);
    head.Skip(ex ? 22 : 14);
    page.cx = head.I16();
    page.cy = head.I16();
    SkipSzOrOrd(r); // menu
    SkipSzOrOrd(r); // class
    std::string caption;
    for (uint16_t c = r.U16(); c && r.ok(); c = r.U16()) {
        unsigned char b = UnicodeToCp1252(c);
        // A character with no code page 1252 equivalent becomes a question mark, so the title
        // keeps its length and gets no embedded zero.
        caption += static_cast<char>(b ? b : '?');
    }
    if (!r.ok()) return false;
    // A title from PSP_USETITLE was stored before this call and wins over the template's caption.
    if (page.title.empty()) page.title = caption;
    // The page as a child of the sheet: no caption or frame of its own.
    page.dialog.assign((size + 1) / 2, 0);
    // The word buffer is rounded up to hold an odd byte count: 51 bytes need 26 words. The edits
    // below go to this copy, since the source may be a read-only resource.
    std::memcpy(page.dialog.data(), data, size);
    auto* bytes = reinterpret_cast<uint8_t*>(page.dialog.data());
    DWORD style = static_cast<DWORD>(bytes[styleAt]) | static_cast<DWORD>(bytes[styleAt + 1]) << 8 |
                  static_cast<DWORD>(bytes[styleAt + 2]) << 16 | static_cast<DWORD>(bytes[styleAt + 3]) << 24;
    // Page templates are often disabled (so that they are not used alone); a page is not.
    style = (style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE |
                       WS_DISABLED)) |
            WS_CHILD | DS_CONTROL;
    // The style goes back byte by byte, lowest first, as it was read. Without WS_VISIBLE the page
    // stays hidden until Activate shows it, and DS_CONTROL lets the dialog manager treat its
    // controls as part of the sheet.
    for (int k = 0; k < 4; ++k)
        bytes[styleAt + static_cast<size_t>(k)] = static_cast<uint8_t>(style >> (8 * k));
    return true;
}

// The length of a template in memory, which carries no size of its own: its header, strings and
// items walked as the dialog manager reads them (0 when that takes implausibly long).
size_t TemplateLength(const uint8_t* data) {
    constexpr size_t kMost = 0x10000;
    support::ByteReader r(data, kMost);
    bool ex = r.U16() == 1 && r.U16() == 0xFFFF;
    // The two words above were read just to tell the formats apart, so reading starts again from
    // the beginning.
    r = support::ByteReader(data, kMost);
    DWORD style = 0;
    // The extended header has version, signature, help id and extended style before the style, 12
    // bytes in total. The plain one starts with the style, followed by the extended style.
    if (ex) {
        r.Skip(12);
        style = r.U32();
    } else {
        style = r.U32();
        r.Skip(4);
    }
    uint16_t count = r.U16();
    // Position and size, four words that do not affect the length.
    r.Skip(8);
    SkipSzOrOrd(r); // menu
    SkipSzOrOrd(r); // class
    SkipSzOrOrd(r); // caption
    // The font block exists only with this style bit: point size, weight, italic and charset (6
    // bytes) in an extended template, the point size alone (2 bytes) in a plain one, then the face
    // name.
    if (style & DS_SETFONT) {
        r.Skip(ex ? 6 : 2);
        SkipSzOrOrd(r);
    }
    for (uint16_t i = 0; i < count && r.ok(); ++i) {
        // Items start on 4-byte boundaries counted from the start of the template: at offset 50
        // two bytes are skipped to reach 52, at offset 52 none.
        r.Skip((4 - r.offset() % 4) % 4);
        r.Skip(ex ? 24 : 18);
        SkipSzOrOrd(r); // class
        SkipSzOrOrd(r); // text
        // Each item ends with a count of creation data bytes, followed by the data itself.
        r.Skip(r.U16());
    }
    return r.ok() ? r.offset() : 0;
}

// Builds a Page from the caller's structure, or returns null when the structure is too short, the
// template cannot be found or read, or the page's callback refuses. The parent's count is touched
// only after the template has proved readable.
std::unique_ptr<Page> MakePage(LPCPROPSHEETPAGEA info) {
    if (!info || info->dwSize < offsetof(PROPSHEETPAGEA, pfnCallback)) return nullptr;
    auto page = std::make_unique<Page>();
    // The buffer is never smaller than the full structure, so Info() can be used on a page
    // described by a shorter one, whose missing tail reads as zeros. A larger dwSize keeps the
    // caller's own data behind the structure.
    size_t size = std::max<size_t>(info->dwSize, sizeof(PROPSHEETPAGEA));
    page->psp.assign(size, 0);
    std::memcpy(page->psp.data(), info, info->dwSize);
    PROPSHEETPAGEA& p = page->Info();
    // A short structure may end between these two fields, so both are cleared rather than one
    // being used from a partial copy.
    if (info->dwSize < sizeof(PROPSHEETPAGEA)) p.pfnCallback = nullptr, p.pcRefParent = nullptr;
    if ((p.dwFlags & PSP_USETITLE) && p.pszTitle) {
        if (IS_INTRESOURCE(p.pszTitle)) {
            char buf[256] = {};
            LoadStringA(p.hInstance, static_cast<UINT>(reinterpret_cast<uintptr_t>(p.pszTitle)), buf,
                        sizeof buf);
            page->title = buf;
        } else {
            page->title = p.pszTitle;
        }
    }
    const uint8_t* data = nullptr;
    size_t bytes = 0;
    if (p.dwFlags & PSP_DLGINDIRECT) {
        // A template in memory comes without a size, so it is measured first. A length of 0 makes
        // ReadTemplate fail below.
        data = reinterpret_cast<const uint8_t*>(p.pResource);
        bytes = data ? TemplateLength(data) : 0;
    } else {
        HRSRC res = FindResourceA(p.hInstance, p.pszTemplate, RT_DIALOG);
        HGLOBAL mem = res ? LoadResource(p.hInstance, res) : nullptr;
        data = mem ? static_cast<const uint8_t*>(LockResource(mem)) : nullptr;
        bytes = res ? SizeofResource(p.hInstance, res) : 0;
    }
    if (!data || !ReadTemplate(data, bytes, *page)) return nullptr;
    if ((p.dwFlags & PSP_USEREFPARENT) && p.pcRefParent) {
        ++*p.pcRefParent;
        page->refCounted = true;
    }
    if ((p.dwFlags & PSP_USECALLBACK) && p.pfnCallback && !p.pfnCallback(nullptr, PSPCB_CREATE, &p))
        return nullptr;
    return page;
}

// Counterpart of MakePage for a page that was completed. The callback runs while psp is still
// alive and before the parent's count drops; the caller frees the Page afterwards.
void ReleasePage(Page& page) {
    PROPSHEETPAGEA& p = page.Info();
    if ((p.dwFlags & PSP_USECALLBACK) && p.pfnCallback) p.pfnCallback(nullptr, PSPCB_RELEASE, &p);
    if (page.refCounted && p.pcRefParent) --*p.pcRefParent;
}

Sheet* SheetOf(HWND dlg) {
    return reinterpret_cast<Sheet*>(GetWindowLongPtrA(dlg, DWLP_USER));
}

// A notification to a page; its DWLP_MSGRESULT.
LRESULT Tell(HWND dlg, HWND page, UINT code, LPARAM param = 0) {
    // A page that was not made yet gives 0, which counts as consent: it lets go, accepts PSN_APPLY
    // and does not object to Cancel.
    if (!page) return 0;
    PSHNOTIFY nm{};
    nm.hdr.hwndFrom = dlg;
    nm.hdr.idFrom = 0;
    nm.hdr.code = code;
    nm.lParam = param;
    return SendMessageA(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
}

HWND CurrentPage(const Sheet* s) {
    return s->current >= 0 ? s->pages[static_cast<size_t>(s->current)]->hwnd : nullptr;
}

// Makes the page's window once; later calls return at once. The page's dialog procedure gets the
// stored PROPSHEETPAGE as the lParam of WM_INITDIALOG.
bool CreatePage(HWND dlg, Sheet* s, Page& page) {
    if (page.hwnd) return true;
    PROPSHEETPAGEA& p = page.Info();
    page.hwnd = CreateDialogIndirectParamA(p.hInstance, reinterpret_cast<LPCDLGTEMPLATEA>(page.dialog.data()),
                                           dlg, p.pfnDlgProc, reinterpret_cast<LPARAM>(&p));
    if (!page.hwnd) return false;
    // The page is a child dialog, and this style lets Tab and the dialog manager's searches go
    // into its controls.
    SetWindowLongA(page.hwnd, GWL_EXSTYLE, GetWindowLongA(page.hwnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    // The page is a sibling of the tab control, not its child, so it must lie above it in the Z
    // order. It is stretched or cut to pageArea whatever its own template says.
    SetWindowPos(page.hwnd, HWND_TOP, s->pageArea.left, s->pageArea.top, s->pageArea.right - s->pageArea.left,
                 s->pageArea.bottom - s->pageArea.top, SWP_NOACTIVATE);
    return true;
}

// Shows page i (made when first shown); false when it cannot be made.
bool Activate(HWND dlg, Sheet* s, int i) {
    if (i < 0 || i >= static_cast<int>(s->pages.size())) return false;
    Page& page = *s->pages[static_cast<size_t>(i)];
    // Made before current changes, so that a failure leaves the old page current and visible.
    if (!CreatePage(dlg, s, page)) return false;
    HWND old = CurrentPage(s);
    // Set before PSN_SETACTIVE goes out, so a page that asks for the current page while handling
    // it gets itself.
    s->current = i;
    // Help is there for the pages that have it.
    EnableWindow(GetDlgItem(dlg, IDHELP), (page.Info().dwFlags & PSP_HASHELP) != 0);
    // TCM_SETCURSEL sends no TCN_SELCHANGING or TCN_SELCHANGE, so this does not come back into
    // Activate.
    SendMessageA(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(i), 0);
    Tell(dlg, page.hwnd, PSN_SETACTIVE);
    if (old && old != page.hwnd) ShowWindow(old, SW_HIDE);
    ShowWindow(page.hwnd, SW_SHOW);
    HWND first = GetNextDlgTabItem(page.hwnd, nullptr, FALSE);
    // While the sheet is still hidden, as during WM_INITDIALOG, the focus is left alone.
    if (first && GetFocus() != first && IsWindowVisible(dlg)) SetFocus(first);
    return true;
}

// The current page lets go (PSN_KILLACTIVE answered FALSE).
bool LetGo(HWND dlg, Sheet* s) {
    return Tell(dlg, CurrentPage(s), PSN_KILLACTIVE) == 0;
}

void SetApplyEnabled(HWND dlg, Sheet* s) {
    if (HWND apply = GetDlgItem(dlg, ID_APPLY_NOW)) EnableWindow(apply, !s->changed.empty());
}

// PSN_APPLY to every page made; false when one refuses (it is shown).
bool ApplyAll(HWND dlg, Sheet* s, bool ok) {
    if (!LetGo(dlg, s)) return false;
    for (size_t i = 0; i < s->pages.size(); ++i) {
        HWND page = s->pages[i]->hwnd;
        LRESULT r = Tell(dlg, page, PSN_APPLY, ok ? TRUE : FALSE);
        if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
            // PSNRET_INVALID brings the refusing page to the front; PSNRET_INVALID_NOCHANGEPAGE
            // leaves the current one there.
            if (r == PSNRET_INVALID) Activate(dlg, s, static_cast<int>(i));
            return false;
        }
    }
    s->applied = true;
    s->changed.clear();
    SetApplyEnabled(dlg, s);
    return true;
}

// A modeless sheet is not destroyed here. PSM_GETCURRENTPAGEHWND returns 0 once finished is set,
// which is the sign for the program's loop to destroy the window.
void Finish(HWND dlg, Sheet* s, INT_PTR result) {
    if (s->flags & PSH_MODELESS) {
        s->finished = true;
        return;
    }
    EndDialog(dlg, result);
}

INT_PTR Result(const Sheet* s) {
    // A requested restart outranks the plain 1 or 0, even when the sheet is cancelled.
    if (s->restart) return s->restart;
    return s->applied ? 1 : 0;
}

// --- the sheet's dialog ---------------------------------------------------------------------

void Layout(HWND dlg, Sheet* s) {
    RECT tab{kMargin, kTabTop, 0, 0};
    short maxCx = 0, maxCy = 0;
    for (auto& p : s->pages) {
        maxCx = std::max(maxCx, p->cx);
        maxCy = std::max(maxCy, p->cy);
    }
    RECT units{0, 0, maxCx, maxCy};
    // Dialog units become pixels through the sheet's own font, which is why this needs the
    // finished dialog window.
    MapDialogRect(dlg, &units);
    RECT margin{kMargin, kTabTop, 0, 0};
    MapDialogRect(dlg, &margin);
    s->tab = CreateWindowExA(0, WC_TABCONTROLA, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP,
                             margin.left, margin.top, units.right + 8, units.bottom + 40, dlg,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(kTabId)), nullptr, nullptr);
    SendMessageA(s->tab, WM_SETFONT, SendMessageA(dlg, WM_GETFONT, 0, 0), FALSE);
    // The labels go in before the tab is measured, since the space it needs for them is part of
    // TCM_ADJUSTRECT's answer.
    for (size_t i = 0; i < s->pages.size(); ++i) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = s->pages[i]->title.data();
        SendMessageA(s->tab, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
    // The tab is as big as the largest page needs.
    RECT area{0, 0, units.right, units.bottom};
    // TRUE turns the wanted display area into the size of the whole control. The call with FALSE
    // further down goes the other way, from the placed control to the area inside it.
    SendMessageA(s->tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&area));
    int tabW = area.right - area.left, tabH = area.bottom - area.top;
    SetWindowPos(s->tab, nullptr, margin.left, margin.top, tabW, tabH, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT display{margin.left, margin.top, margin.left + tabW, margin.top + tabH};
    SendMessageA(s->tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    s->pageArea = display;
    (void)tab;
    // Buttons along the bottom, right-aligned to the tab.
    RECT button{0, 0, kButtonW, kButtonH};
    MapDialogRect(dlg, &button);
    RECT gap{0, 0, kGap, kGap};
    MapDialogRect(dlg, &gap);
    int y = margin.top + tabH + gap.bottom * 2;
    int x = margin.left + tabW;
    struct B {
        int id;
        const char* text;
        bool show;
    } buttons[] = {{IDHELP, "Help", (s->flags & PSH_HASHELP) != 0},
                   {ID_APPLY_NOW, "&Apply", !(s->flags & PSH_NOAPPLYNOW)},
                   {IDCANCEL, "Cancel", true},
                   {IDOK, "OK", true}};
    // Placed from right to left, so Help ends up rightmost and OK leftmost. A hidden button takes
    // no room: with a right edge of 400, buttons 75 wide, gaps of 6 and no Help, Apply is at 325,
    // Cancel at 244 and OK at 163.
    for (const B& b : buttons) {
        HWND w = GetDlgItem(dlg, b.id);
        if (!b.show) {
            ShowWindow(w, SW_HIDE);
            continue;
        }
        x -= button.right;
        SetWindowPos(w, nullptr, x, y, button.right, button.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(w, SW_SHOW);
        x -= gap.right;
    }
    RECT win{0, 0, margin.left * 2 + tabW, y + button.bottom + gap.bottom * 2};
    // The sum above is the client area; this adds the frame and caption for the window's actual
    // styles.
    AdjustWindowRectEx(&win, static_cast<DWORD>(GetWindowLongA(dlg, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(dlg, GWL_EXSTYLE)));
    SetWindowPos(dlg, nullptr, 0, 0, win.right - win.left, win.bottom - win.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Has the dialog manager move the resized window back if it now reaches off the screen.
    SendMessageA(dlg, DM_REPOSITION, 0, 0);
    SetApplyEnabled(dlg, s);
}

void Init(HWND dlg, Sheet* s, int start) {
    // Comes first because pages may send PSM_ messages while they are made or activated, and
    // SheetProc ignores those until it finds the sheet here.
    SetWindowLongPtrA(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
    std::string caption = (s->flags & PSH_PROPTITLE) ? "Properties for " + s->caption : s->caption;
    SetWindowTextA(dlg, caption.c_str());
    Layout(dlg, s);
    if (s->callback) s->callback(dlg, PSCB_INITIALIZED, 0);
    // The start index can be out of range when pages were dropped during construction, or its page
    // may fail to be made. The first page is tried instead.
    if (!Activate(dlg, s, start)) Activate(dlg, s, 0);
}

void Command(HWND dlg, Sheet* s, int id) {
    switch (id) {
    case IDOK:
        if (ApplyAll(dlg, s, true)) Finish(dlg, s, Result(s));
        return;
    case IDCANCEL:
        // A nonzero answer from the current page keeps the sheet open. PSN_KILLACTIVE is not sent
        // on this path.
        if (Tell(dlg, CurrentPage(s), PSN_QUERYCANCEL)) return;
        for (auto& p : s->pages)
            Tell(dlg, p->hwnd, PSN_RESET);
        Finish(dlg, s, Result(s));
        return;
    case ID_APPLY_NOW:
        ApplyAll(dlg, s, false);
        return;
    case IDHELP:
        Tell(dlg, CurrentPage(s), PSN_HELP);
        return;
    default:
        return;
    }
}

int IndexOfHandle(const Sheet* s, HPROPSHEETPAGE h) {
    auto* handle = reinterpret_cast<PageHandle*>(h);
    for (size_t i = 0; handle && i < s->pages.size(); ++i)
        if (s->pages[i].get() == handle->page.get()) return static_cast<int>(i);
    return -1;
}

// The way to change pages from code: the current page is asked first, and its refusal leaves
// everything as it is. Tab clicks do not come here, as their two notifications do the same steps
// in SheetProc.
bool SwitchTo(HWND dlg, Sheet* s, int i) {
    if (i < 0 || i >= static_cast<int>(s->pages.size())) return false;
    if (i == s->current) return true;
    if (!LetGo(dlg, s)) return false;
    return Activate(dlg, s, i);
}

LRESULT SheetMessage(HWND dlg, Sheet* s, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case PSM_SETCURSEL: {
        int i =
            lParam ? IndexOfHandle(s, reinterpret_cast<HPROPSHEETPAGE>(lParam)) : static_cast<int>(wParam);
        return SwitchTo(dlg, s, i) ? TRUE : FALSE;
    }
    case PSM_SETCURSELID:
        for (size_t i = 0; i < s->pages.size(); ++i)
            if (s->pages[i]->Info().pszTemplate == reinterpret_cast<LPCSTR>(lParam))
                return SwitchTo(dlg, s, static_cast<int>(i)) ? TRUE : FALSE;
        return FALSE;
    case PSM_CHANGED: {
        HWND page = reinterpret_cast<HWND>(wParam);
        if (std::find(s->changed.begin(), s->changed.end(), page) == s->changed.end())
            s->changed.push_back(page);
        SetApplyEnabled(dlg, s);
        return 0;
    }
    case PSM_UNCHANGED: {
        HWND page = reinterpret_cast<HWND>(wParam);
        s->changed.erase(std::remove(s->changed.begin(), s->changed.end(), page), s->changed.end());
        SetApplyEnabled(dlg, s);
        return 0;
    }
    case PSM_APPLY:
        return ApplyAll(dlg, s, false) ? TRUE : FALSE;
    case PSM_PRESSBUTTON: {
        static const int ids[] = {0, 0, IDOK, IDOK, ID_APPLY_NOW, IDCANCEL, IDHELP};
        // Indexed by the PSBTN_ values: Finish and OK both press OK, while Back and Next have no
        // button here and do nothing. The command is posted, so the sender gets its return before
        // the button takes effect.
        if (wParam < 7 && ids[wParam]) PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(ids[wParam], BN_CLICKED), 0);
        return 0;
    }
    case PSM_ADDPAGE: {
        auto* handle = reinterpret_cast<PageHandle*>(lParam);
        if (!handle || !handle->page) return FALSE;
        // The sheet takes over the page and frees the emptied handle, which the caller must not
        // use again. The tab control and pageArea keep the size Layout gave them.
        s->pages.push_back(std::move(handle->page));
        delete handle;
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = s->pages.back()->title.data();
        SendMessageA(s->tab, TCM_INSERTITEMA, s->pages.size() - 1, reinterpret_cast<LPARAM>(&item));
        return TRUE;
    }
    case PSM_REMOVEPAGE: {
        int i =
            lParam ? IndexOfHandle(s, reinterpret_cast<HPROPSHEETPAGE>(lParam)) : static_cast<int>(wParam);
        if (i < 0 || i >= static_cast<int>(s->pages.size())) return 0;
        Page& page = *s->pages[static_cast<size_t>(i)];
        // The window goes before the release callback and the erase, because its procedure may
        // still use the stored PROPSHEETPAGE while it is destroyed.
        if (page.hwnd) DestroyWindow(page.hwnd);
        ReleasePage(page);
        s->pages.erase(s->pages.begin() + i);
        SendMessageA(s->tab, TCM_DELETEITEM, static_cast<WPARAM>(i), 0);
        if (s->current == i) {
            // Cleared so that Activate does not look up an old page at an index that now means
            // another one. The next page moves into the gap, or the new last one is taken:
            // removing page 2 of 0..2 shows page 1. With no pages left the index is -1 and
            // Activate declines.
            s->current = -1;
            Activate(dlg, s, std::min(i, static_cast<int>(s->pages.size()) - 1));
        } else if (s->current > i) {
            // Keeps the same page current after the shift: with page 2 current, removing page 0
            // makes it page 1.
            --s->current;
        }
        return 0;
    }
    case PSM_CANCELTOCLOSE:
        EnableWindow(GetDlgItem(dlg, IDCANCEL), FALSE);
        SetDlgItemTextA(dlg, IDOK, "Close");
        return 0;
    case PSM_QUERYSIBLINGS:
        // Pages already made are asked in order until one returns nonzero, and that answer goes
        // back to the sender.
        for (auto& p : s->pages)
            if (p->hwnd)
                if (LRESULT r = SendMessageA(p->hwnd, PSM_QUERYSIBLINGS, wParam, lParam)) return r;
        return 0;
    case PSM_RESTARTWINDOWS:
        s->restart |= ID_PSRESTARTWINDOWS;
        return 0;
    case PSM_REBOOTSYSTEM:
        // ID_PSREBOOTSYSTEM contains the bit of ID_PSRESTARTWINDOWS, so with OR the reboot wins
        // whichever request comes first.
        s->restart |= ID_PSREBOOTSYSTEM;
        return 0;
    case PSM_SETTITLEA: {
        std::string text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        if (wParam & PSH_PROPTITLE) text = "Properties for " + text;
        SetWindowTextA(dlg, text.c_str());
        return 0;
    }
    case PSM_GETTABCONTROL:
        return reinterpret_cast<LRESULT>(s->tab);
    case PSM_GETCURRENTPAGEHWND:
        return s->finished ? 0 : reinterpret_cast<LRESULT>(CurrentPage(s));
    case PSM_ISDIALOGMESSAGE: {
        auto* m = reinterpret_cast<MSG*>(lParam);
        return m ? IsDialogMessageA(dlg, m) : FALSE;
    }
    default:
        return 0;
    }
}

// Ctrl+Tab and Ctrl+Page keys move between the pages, in the modal loop and in a program's own.
bool SheetKeys(HWND dlg, MSG& m) {
    Sheet* s = SheetOf(dlg);
    if (!s || m.message != WM_KEYDOWN || GetKeyState(VK_CONTROL) >= 0) return false;
    if (m.wParam != VK_TAB && m.wParam != VK_NEXT && m.wParam != VK_PRIOR) return false;
    bool back = m.wParam == VK_PRIOR || (m.wParam == VK_TAB && GetKeyState(VK_SHIFT) < 0);
    int n = static_cast<int>(s->pages.size());
    // Wraps at both ends. Of three pages, back from 0 gives (-1 % 3 + 3) % 3 = 2 and forward from
    // 2 gives 0; the added n is needed because % keeps the minus sign.
    if (n) SwitchTo(dlg, s, ((s->current + (back ? -1 : 1)) % n + n) % n);
    // The key counts as used even when the current page refuses to let go, so it does not reach
    // the focused control.
    return true;
}

// What WM_INITDIALOG gets: the sheet, handed over to the window, and the first page.
struct InitParams {
    // Frees the sheet if the dialog never gets as far as WM_INITDIALOG; after that the window owns
    // it and this is empty.
    std::unique_ptr<Sheet> sheet;
    int start = 0;
};

INT_PTR CALLBACK SheetProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        auto* init = reinterpret_cast<InitParams*>(lParam);
        Init(dlg, init->sheet.release(), init->start);
        SetDialogKeyFilter(dlg, SheetKeys);
        // FALSE tells the dialog manager not to set the default focus itself.
        return FALSE;
    }
    Sheet* s = SheetOf(dlg);
    // Messages that arrive before WM_INITDIALOG, or after WM_NCDESTROY cleared the pointer, find
    // no sheet.
    if (!s) return FALSE;
    if (msg >= PSM_SETCURSEL && msg <= PSM_GETCURRENTPAGEHWND) {
        // A dialog procedure's return value just says whether the message was handled; the real
        // result travels in DWLP_MSGRESULT.
        SetWindowLongPtrA(dlg, DWLP_MSGRESULT, SheetMessage(dlg, s, msg, wParam, lParam));
        return TRUE;
    }
    switch (msg) {
    case WM_COMMAND:
        // BN_CLICKED is 0, so the IDCANCEL that the dialog manager sends for Esc passes this test
        // too.
        if (HIWORD(wParam) == BN_CLICKED) Command(dlg, s, LOWORD(wParam));
        return TRUE;
    case WM_NOTIFY: {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        if (!nm || nm->hwndFrom != s->tab) return FALSE;
        if (nm->code == TCN_SELCHANGING) {
            // TRUE as the result forbids the change, so the tab control stays on its page. When
            // the change is allowed, TCN_SELCHANGE follows with the new selection already in
            // place.
            SetWindowLongPtrA(dlg, DWLP_MSGRESULT, LetGo(dlg, s) ? FALSE : TRUE);
            return TRUE;
        }
        if (nm->code == TCN_SELCHANGE)
            Activate(dlg, s, static_cast<int>(SendMessageA(s->tab, TCM_GETCURSEL, 0, 0)));
        return TRUE;
    }
    case WM_DESTROY:
        // Page windows go while the sheet and their PROPSHEETPAGE data still exist; release and
        // deletion wait for WM_NCDESTROY.
        for (auto& p : s->pages) {
            if (p->hwnd) DestroyWindow(p->hwnd);
            p->hwnd = nullptr;
        }
        return FALSE;
    case WM_NCDESTROY:
        for (auto& p : s->pages)
            ReleasePage(*p);
        SetWindowLongPtrA(dlg, DWLP_USER, 0);
        delete s;
        return FALSE;
    default:
        return FALSE;
    }
}

// The buttons get their ids and tab order here but no positions; Layout moves them and hides the
// unwanted ones.
const DLGTEMPLATE* SheetTemplate(DialogTemplateWriter& w) {
    w.Item("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, 0, kButtonW, kButtonH)
        .Item("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 0, kButtonW, kButtonH)
        .Item("Button", "&Apply", ID_APPLY_NOW, BS_PUSHBUTTON | WS_TABSTOP, 0, 0, kButtonW, kButtonH)
        .Item("Button", "Help", IDHELP, BS_PUSHBUTTON | WS_TABSTOP, 0, 0, kButtonW, kButtonH);
    return w.Get();
}

} // namespace
} // namespace standin::comctl

using namespace standin;
using namespace standin::comctl;

HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA lppsp) {
    std::unique_ptr<Page> page = MakePage(lppsp);
    if (!page) return nullptr;
    auto* handle = new PageHandle{std::move(page)};
    return reinterpret_cast<HPROPSHEETPAGE>(handle);
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE hPSPage) {
    auto* handle = reinterpret_cast<PageHandle*>(hPSPage);
    if (!handle) return FALSE;
    if (handle->page) ReleasePage(*handle->page);
    delete handle;
    return TRUE;
}

INT_PTR PropertySheetA(LPCPROPSHEETHEADERA h) {
    // A header from before pfnCallback was added is accepted, and the callback is read below only
    // when dwSize covers the full structure.
    if (!h || h->dwSize < offsetof(PROPSHEETHEADERA, pfnCallback) || h->nPages == 0) return -1;
    auto sheet = std::make_unique<Sheet>();
    sheet->flags = h->dwFlags;
    sheet->instance = h->hInstance;
    if (h->pszCaption) {
        if (IS_INTRESOURCE(h->pszCaption)) {
            char buf[256] = {};
            LoadStringA(h->hInstance, static_cast<UINT>(reinterpret_cast<uintptr_t>(h->pszCaption)), buf,
                        sizeof buf);
            sheet->caption = buf;
        } else {
            sheet->caption = h->pszCaption;
        }
    }
    if ((h->dwFlags & PSH_USECALLBACK) && h->dwSize >= sizeof(PROPSHEETHEADERA))
        sheet->callback = h->pfnCallback;
    for (UINT i = 0; i < h->nPages; ++i) {
        if (h->dwFlags & PSH_PROPSHEETPAGE) {
            // Pages follow one another by their own dwSize.
            auto* base = reinterpret_cast<const uint8_t*>(h->ppsp);
            size_t offset = 0;
            // The offset is summed afresh for each page: with sizes of 52, 40 and 40 bytes the
            // third page starts at 92.
            for (UINT k = 0; k < i; ++k)
                offset += reinterpret_cast<LPCPROPSHEETPAGEA>(base + offset)->dwSize;
            std::unique_ptr<Page> page = MakePage(reinterpret_cast<LPCPROPSHEETPAGEA>(base + offset));
            if (page) sheet->pages.push_back(std::move(page));
        } else {
            auto* handle = reinterpret_cast<PageHandle*>(h->phpage[i]);
            // The handles are used up here, as with PSM_ADDPAGE. Null entries are skipped.
            if (handle && handle->page) sheet->pages.push_back(std::move(handle->page));
            delete handle;
        }
    }
    if (sheet->pages.empty()) return -1;
    // A sheet has its Help button when one of the pages it starts with asks for one.
    for (const auto& page : sheet->pages)
        if (page->Info().dwFlags & PSP_HASHELP) sheet->flags |= PSH_HASHELP;
    int start =
        (h->dwFlags & PSH_USEPSTARTPAGE) ? 0 : static_cast<int>(std::min<UINT>(h->nStartPage, h->nPages - 1));
    DialogTemplateWriter w(DS_MODALFRAME | DS_3DLOOK | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU |
                               ((h->dwFlags & PSH_MODELESS) ? WS_VISIBLE : 0),
                           sheet->caption, 0, 0, 100, 100);
    const DLGTEMPLATE* tmpl = SheetTemplate(w);
    InitParams init{std::move(sheet), start};
    if (h->dwFlags & PSH_MODELESS) {
        HWND dlg = CreateDialogIndirectParamA(h->hInstance, tmpl, h->hwndParent, SheetProc,
                                              reinterpret_cast<LPARAM>(&init));
        // Returns the window itself, whereas the modal path returns what Finish passed to
        // EndDialog.
        return dlg ? reinterpret_cast<INT_PTR>(dlg) : -1;
    }
    return DialogBoxIndirectParamA(h->hInstance, tmpl, h->hwndParent, SheetProc,
                                   reinterpret_cast<LPARAM>(&init));
}
