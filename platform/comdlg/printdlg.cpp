// The print and print set-up dialogs over the spooler's printers. The print dialog offers the
// printer (combo 1139), the range (All 1056, Selection 1057, Pages 1058 with From 1152 and To
// 1153), copies (1154), collate (1041) and print to file (1040); the set-up dialog the printer
// (1136), the paper (1137) and the orientation (1056, 1057). Both work by control ids, on our
// templates or the caller's, with hooks that see the messages first. The result comes back as
// DEVMODE and DEVNAMES blocks, and a printer DC when asked.
#include "comdlg.h"

#include "print/print.h"
#include "win32/winspool.h"

#include <cstdio>
#include <cstring>

namespace standin::comdlg {
namespace {

// Runs the print and set-up dialogs as one class whose setup flag picks the hook, the template,
// the controls to fill and the work done on OK. PrintDlgA lists the printers, settles the starting
// one and its settings, runs the dialog through RunOne and lets StoreResult write the answer back.
// Meanwhile OnCommand keeps printer and mode in step with the combos, and TakePrint or TakeSetup
// reads the other controls on OK. The shared state is an index into the printer list, so that list
// must stay non-empty and in the same order until the result is stored.
constexpr int kPrinterCombo = cmb4;
constexpr int kSetupPrinter = cmb1, kPaper = cmb2;
constexpr int kFrom = edt1, kTo = edt2, kCopies = edt3;
constexpr int kPrintToFile = chx1, kCollate = chx2;
constexpr int kSetupButton = psh1;

// The record pd belongs to the caller and must outlive the dialog. The settings in mode are those
// of the chosen printer, so code that changes printer must replace mode too, as OnCommand and
// RunSetup do.
struct PrintDialog : CommonDialog {
    PRINTDLGA* pd = nullptr;
    bool setup = false;
    std::vector<print::Printer> printers;
    int printer = 0;
    DEVMODEA mode{};

    // A hook counts only when its flag is set; a pointer left in the record without the flag gives
    // nullptr.
    LPOFNHOOKPROC Hook() const override {
        DWORD f = pd->Flags;
        if (setup) return (f & PD_ENABLESETUPHOOK) ? pd->lpfnSetupHook : nullptr;
        return (f & PD_ENABLEPRINTHOOK) ? pd->lpfnPrintHook : nullptr;
    }
    LPARAM Record() const override { return reinterpret_cast<LPARAM>(pd); }
    HWND Owner() const override { return pd->hwndOwner; }
    void Init() override;
    void Command(int id, int code) override;
};

// The printer the caller's DEVNAMES or DEVMODE names, else the default.
int StartPrinter(const PRINTDLGA& pd, const std::vector<print::Printer>& list) {
    std::string wanted;
    // DEVNAMES goes before DEVMODE: when both handles are there the name in DEVMODE is not read,
    // even if the one in DEVNAMES matches no printer.
    if (pd.hDevNames) {
        auto* dn = static_cast<const DEVNAMES*>(GlobalLock(pd.hDevNames));
        if (dn) wanted = reinterpret_cast<const char*>(dn) + dn->wDeviceOffset;
        GlobalUnlock(pd.hDevNames);
    } else if (pd.hDevMode) {
        auto* dm = static_cast<const DEVMODEA*>(GlobalLock(pd.hDevMode));
        // The device name is a fixed array that a long name can fill without a terminator, so the
        // length is bounded by CCHDEVICENAME.
        if (dm)
            wanted.assign(reinterpret_cast<const char*>(dm->dmDeviceName),
                          strnlen(reinterpret_cast<const char*>(dm->dmDeviceName), CCHDEVICENAME));
        GlobalUnlock(pd.hDevMode);
    }
    // Names match without regard to case. An unknown or empty name falls to the default printer,
    // and with none marked to index 0, which is a valid index only because PrintDlgA refuses an
    // empty list.
    for (size_t i = 0; i < list.size(); ++i)
        if (!wanted.empty() && lstrcmpiA(list[i].name.c_str(), wanted.c_str()) == 0)
            return static_cast<int>(i);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].isDefault) return static_cast<int>(i);
    return 0;
}

// Starts from the printer's defaults and lays the caller's orientation, paper and copies over
// them, each only when its dmFields bit says it is filled in. A DEVMODE naming another printer is
// ignored, since its settings may not suit this one. With only DM_ORIENTATION set, paper and
// copies stay at the defaults.
DEVMODEA StartMode(const PRINTDLGA& pd, const print::Printer& p) {
    DEVMODEA dm = print::DefaultDevMode(p);
    if (!pd.hDevMode) return dm;
    auto* in = static_cast<const DEVMODEA*>(GlobalLock(pd.hDevMode));
    if (in && lstrcmpiA(reinterpret_cast<const char*>(in->dmDeviceName), p.name.c_str()) == 0) {
        if (in->dmFields & DM_ORIENTATION) dm.dmOrientation = in->dmOrientation;
        if (in->dmFields & DM_PAPERSIZE) dm.dmPaperSize = in->dmPaperSize;
        if (in->dmFields & DM_COPIES) dm.dmCopies = in->dmCopies;
    }
    GlobalUnlock(pd.hDevMode);
    return dm;
}

// The caller's blocks hold the chosen printer and settings (made when it gave none).
bool StoreResult(PRINTDLGA& pd, const print::Printer& p, const DEVMODEA& dm) {
    // A block that is large enough keeps its handle. A smaller one is grown, which may give
    // another handle, so pd.hDevMode is assigned again.
    if (!pd.hDevMode) pd.hDevMode = GlobalAlloc(GHND, sizeof(DEVMODEA));
    if (!pd.hDevMode || GlobalSize(pd.hDevMode) < sizeof(DEVMODEA))
        pd.hDevMode = pd.hDevMode ? GlobalReAlloc(pd.hDevMode, sizeof(DEVMODEA), GMEM_MOVEABLE) : nullptr;
    // The 3 is one terminator for each string. With the 8-byte header, a driver of 8 characters, a
    // name of 6 and a port of 5 the block is 30 bytes, and the strings start at 8, 17 and 24.
    size_t size = sizeof(DEVNAMES) + p.driver.size() + p.name.size() + p.port.size() + 3;
    // The old names block is replaced, not refilled, so the caller must read the handle from the
    // record again afterwards.
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
    pd.hDevNames = GlobalAlloc(GHND, size);
    if (!pd.hDevMode || !pd.hDevNames) {
        SetError(CDERR_MEMALLOCFAILURE);
        return false;
    }
    std::memcpy(GlobalLock(pd.hDevMode), &dm, sizeof dm);
    GlobalUnlock(pd.hDevMode);
    auto* dn = static_cast<DEVNAMES*>(GlobalLock(pd.hDevNames));
    char* text = reinterpret_cast<char*>(dn);
    WORD at = sizeof(DEVNAMES);
    // Copies one string with its terminator to the running offset and returns where it began.
    // DEVNAMES keeps offsets from the start of the block, not pointers, so they still hold after
    // the movable block moves.
    auto put = [&](const std::string& s) {
        std::memcpy(text + at, s.c_str(), s.size() + 1);
        WORD offset = at;
        at = static_cast<WORD>(at + s.size() + 1);
        return offset;
    };
    dn->wDriverOffset = put(p.driver);
    dn->wDeviceOffset = put(p.name);
    dn->wOutputOffset = put(p.port);
    dn->wDefault = p.isDefault ? DN_DEFAULTPRN : 0;
    GlobalUnlock(pd.hDevNames);
    // PD_RETURNDC wins when both flags are set. The two blocks are already stored by now, so a
    // failure here still leaves them in the record for the caller to free.
    if (pd.Flags & (PD_RETURNDC | PD_RETURNIC)) {
        pd.hDC = (pd.Flags & PD_RETURNDC) ? CreateDCA(p.driver.c_str(), p.name.c_str(), p.port.c_str(), &dm)
                                          : CreateICA(p.driver.c_str(), p.name.c_str(), p.port.c_str(), &dm);
        if (!pd.hDC) {
            SetError(PDERR_CREATEICFAILURE);
            return false;
        }
    }
    return true;
}

// An id without a control is skipped, because a caller's template may leave controls out.
void ShowHide(HWND dlg, int id, bool show) {
    if (HWND item = GetDlgItem(dlg, id)) ShowWindow(item, show ? SW_SHOW : SW_HIDE);
}

void FillPrinters(PrintDialog* d, int id) {
    HWND combo = GetDlgItem(d->dlg, id);
    if (!combo) return;
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    // Rows must keep the order of d->printers: the row number serves as the printer index here, in
    // OnCommand and in RunSetup.
    for (const print::Printer& p : d->printers)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name.c_str()));
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(d->printer), 0);
}

void InitPrint(PrintDialog* d) {
    const PRINTDLGA& pd = *d->pd;
    HWND dlg = d->dlg;
    FillPrinters(d, kPrinterCombo);
    // Pages wins over Selection when both flags are set, and All is taken when neither is.
    int range = (pd.Flags & PD_PAGENUMS) ? rad3 : (pd.Flags & PD_SELECTION) ? rad2 : rad1;
    CheckRadioButton(dlg, rad1, rad3, range);
    if (pd.Flags & PD_NOSELECTION)
        if (HWND r = GetDlgItem(dlg, rad2)) EnableWindow(r, FALSE);
    if (pd.Flags & PD_NOPAGENUMS)
        for (int id : {rad3, kFrom, kTo})
            if (HWND r = GetDlgItem(dlg, id)) EnableWindow(r, FALSE);
    SetDlgItemInt(dlg, kFrom, pd.nFromPage, FALSE);
    SetDlgItemInt(dlg, kTo, pd.nToPage, FALSE);
    // A count of 0 is shown as 1, the lowest number TakePrint accepts.
    SetDlgItemInt(dlg, kCopies, pd.nCopies ? pd.nCopies : 1, FALSE);
    CheckDlgButton(dlg, kCollate, (pd.Flags & PD_COLLATE) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, kPrintToFile, (pd.Flags & PD_PRINTTOFILE) ? BST_CHECKED : BST_UNCHECKED);
    if (pd.Flags & PD_HIDEPRINTTOFILE) ShowHide(dlg, kPrintToFile, false);
    if (pd.Flags & PD_DISABLEPRINTTOFILE)
        if (HWND f = GetDlgItem(dlg, kPrintToFile)) EnableWindow(f, FALSE);
    ShowHide(dlg, pshHelp, (pd.Flags & PD_SHOWHELP) != 0);
}

// Needs printer and mode to be set already: the first gives the list, the second the row to
// select.
void FillPapers(PrintDialog* d) {
    HWND combo = GetDlgItem(d->dlg, kPaper);
    if (!combo) return;
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    const print::Printer& p = d->printers[static_cast<size_t>(d->printer)];
    char names[16 * 64] = {};
    WORD papers[16] = {};
    int n = DeviceCapabilitiesA(p.name.c_str(), p.port.c_str(), DC_PAPERNAMES, names, nullptr);
    DeviceCapabilitiesA(p.name.c_str(), p.port.c_str(), DC_PAPERS, reinterpret_cast<LPSTR>(papers), nullptr);
    for (int i = 0; i < n && i < 16; ++i) {
        LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names + 64 * i));
        // The paper's id goes with the row as item data, since a sorted combo in a caller's
        // template may place the row elsewhere than at i.
        SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), papers[i]);
        // The cast brings both sides to the same unsigned type: an id of 40000 is held as -25536
        // in the signed dmPaperSize and compares equal only after it.
        if (papers[i] == static_cast<WORD>(d->mode.dmPaperSize))
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
}

void InitSetup(PrintDialog* d) {
    FillPrinters(d, kSetupPrinter);
    FillPapers(d);
    // The same radio ids mean All and Selection in the print dialog, so they may be read only with
    // setup in mind.
    CheckRadioButton(d->dlg, rad1, rad2, d->mode.dmOrientation == DMORIENT_LANDSCAPE ? rad2 : rad1);
    ShowHide(d->dlg, pshHelp, (d->pd->Flags & PD_SHOWHELP) != 0);
}

// Selects the whole field after the message, so that typing replaces the refused value. TakePrint
// returns false after each call, which keeps the dialog open.
void Warn(HWND dlg, const std::string& text, int focus) {
    MessageBoxA(dlg, text.c_str(), "Print", MB_OK | MB_ICONEXCLAMATION);
    if (HWND item = GetDlgItem(dlg, focus)) {
        SetFocus(item);
        SendMessageA(item, EM_SETSEL, 0, -1);
    }
}

// The print dialog's OK: the range is checked against the document's pages.
bool TakePrint(PrintDialog* d) {
    PRINTDLGA& pd = *d->pd;
    HWND dlg = d->dlg;
    // The four answer bits are cleared in a copy and set again only from their controls; the other
    // flags, such as PD_RETURNDC, pass through for StoreResult.
    DWORD flags = pd.Flags & ~static_cast<DWORD>(PD_PAGENUMS | PD_SELECTION | PD_COLLATE | PD_PRINTTOFILE);
    if (IsDlgButtonChecked(dlg, rad3)) {
        BOOL okFrom = FALSE, okTo = FALSE;
        UINT from = GetDlgItemInt(dlg, kFrom, &okFrom, FALSE), to = GetDlgItemInt(dlg, kTo, &okTo, FALSE);
        char text[160];
        std::snprintf(text, sizeof text,
                      "This value is not within the page range.\nEnter a number between %u and %u.",
                      pd.nMinPage, pd.nMaxPage);
        // An empty From is refused as well, since okFrom is then FALSE. For a document of pages 1
        // to 10, both 0 and 11 end here.
        if (!okFrom || from < pd.nMinPage || from > pd.nMaxPage) {
            Warn(dlg, text, kFrom);
            return false;
        }
        // An empty To means a single page: From 3 gives 3 to 3. From 5 with To 3 fails the next
        // test, and the focus goes to To.
        if (!okTo) to = from;
        if (to < pd.nMinPage || to > pd.nMaxPage || to < from) {
            Warn(dlg, text, kTo);
            return false;
        }
        pd.nFromPage = static_cast<WORD>(from);
        pd.nToPage = static_cast<WORD>(to);
        flags |= PD_PAGENUMS;
    } else if (IsDlgButtonChecked(dlg, rad2)) {
        flags |= PD_SELECTION;
    }
    HWND copies = GetDlgItem(dlg, kCopies);
    // A template may drop or hide this field. The copies then stay as they were, and OK is not
    // refused over a field the user cannot see.
    if (copies && IsWindowVisible(copies)) {
        BOOL ok = FALSE;
        UINT n = GetDlgItemInt(dlg, kCopies, &ok, FALSE);
        if (!ok || n < 1 || n > 9999) {
            Warn(dlg, "The 'Number of copies' field must be between 1 and 9999.", kCopies);
            return false;
        }
        pd.nCopies = static_cast<WORD>(n);
        d->mode.dmCopies = static_cast<short>(n);
    }
    if (IsDlgButtonChecked(dlg, kCollate)) flags |= PD_COLLATE;
    if (IsDlgButtonChecked(dlg, kPrintToFile)) flags |= PD_PRINTTOFILE;
    // Written only after the last check, so a refused OK leaves the caller's flags unchanged.
    pd.Flags = flags;
    return true;
}

void TakeSetup(PrintDialog* d) {
    d->mode.dmOrientation = IsDlgButtonChecked(d->dlg, rad2) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    // With no row selected this is negative, and the paper size already in mode stays.
    LRESULT paper = SendDlgItemMessageA(d->dlg, kPaper, CB_GETCURSEL, 0, 0);
    if (paper >= 0)
        d->mode.dmPaperSize = static_cast<short>(
            SendDlgItemMessageA(d->dlg, kPaper, CB_GETITEMDATA, static_cast<WPARAM>(paper), 0));
}

INT_PTR RunSetup(PrintDialog& outer);

void OnCommand(PrintDialog* d, int id, int code) {
    switch (id) {
    case IDOK:
        // TakePrint may refuse, and returning before EndDialog keeps the dialog open. TRUE is the
        // positive result that RunSetup and PrintDlgA take as OK.
        if (d->setup)
            TakeSetup(d);
        else if (!TakePrint(d))
            return;
        EndDialog(d->dlg, TRUE);
        return;
    case kSetupButton:
        // The test keeps a set-up template that has this button from opening a further set-up
        // dialog over itself.
        if (!d->setup) RunSetup(*d);
        return;
    case kFrom:
    case kTo:
        // Filling the fields in InitPrint raises EN_CHANGE too. The focus test lets only typing in
        // the field switch the range to Pages, so the starting range survives.
        if (code == EN_CHANGE && GetFocus() == GetDlgItem(d->dlg, id))
            CheckRadioButton(d->dlg, rad1, rad3, rad3);
        return;
    case kPrinterCombo:
    case kSetupPrinter:
        if (code == CBN_SELCHANGE) {
            int i = static_cast<int>(SendDlgItemMessageA(d->dlg, id, CB_GETCURSEL, 0, 0));
            if (i >= 0 && i < static_cast<int>(d->printers.size())) {
                d->printer = i;
                // A new printer starts from its own defaults, which drops the orientation and
                // paper chosen before. This must come before FillPapers, which selects the row by
                // mode.
                d->mode = print::DefaultDevMode(d->printers[static_cast<size_t>(i)]);
                if (d->setup) FillPapers(d);
            }
        }
        return;
    default:
        return;
    }
}

void PrintDialog::Init() {
    if (setup)
        InitSetup(this);
    else
        InitPrint(this);
}

void PrintDialog::Command(int id, int code) {
    OnCommand(this, id, code);
}

// The ids are those InitPrint and TakePrint use, while 0xFFFF marks labels and frames that no code
// here addresses. The range buttons stand together with WS_GROUP on the first only, and the From
// edit's WS_GROUP closes their group; a control moved between them must keep that.
const DLGTEMPLATE* PrintTemplate(DialogTemplateWriter& w) {
    w.Item("Static", "&Name:", 0xFFFF, SS_LEFT, 8, 10, 30, 9)
        .Item("ComboBox", "", kPrinterCombo, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 40, 8,
              150, 80)
        .Item("Button", "&Setup...", kSetupButton, BS_PUSHBUTTON | WS_TABSTOP, 196, 7, 50, 14)
        .Item("Button", "Print range", 0xFFFF, BS_GROUPBOX, 8, 28, 120, 64)
        .Item("Button", "&All", rad1, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 16, 40, 60, 10)
        .Item("Button", "S&election", rad2, BS_AUTORADIOBUTTON, 16, 52, 60, 10)
        .Item("Button", "&Pages", rad3, BS_AUTORADIOBUTTON, 16, 64, 34, 10)
        .Item("Static", "&from:", 0xFFFF, SS_RIGHT, 50, 65, 18, 9)
        .Item("Edit", "", kFrom, ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 70, 63, 20, 12)
        .Item("Static", "&to:", 0xFFFF, SS_RIGHT, 92, 65, 12, 9)
        .Item("Edit", "", kTo, ES_NUMBER | WS_BORDER | WS_TABSTOP, 104, 63, 20, 12)
        .Item("Button", "Copies", 0xFFFF, BS_GROUPBOX, 136, 28, 110, 64)
        .Item("Static", "Number of &copies:", 0xFFFF, SS_LEFT, 144, 42, 64, 9)
        .Item("Edit", "", kCopies, ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 210, 40, 28, 12)
        .Item("Button", "C&ollate", kCollate, BS_AUTOCHECKBOX | WS_TABSTOP, 144, 60, 60, 10)
        .Item("Button", "Print to fi&le", kPrintToFile, BS_AUTOCHECKBOX | WS_TABSTOP, 8, 98, 80, 10)
        .Item("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 88, 114, 50, 14)
        .Item("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 142, 114, 50, 14)
        .Item("Button", "&Help", pshHelp, BS_PUSHBUTTON | WS_TABSTOP, 196, 114, 50, 14);
    return w.Get();
}

const DLGTEMPLATE* SetupTemplate(DialogTemplateWriter& w) {
    w.Item("Static", "&Name:", 0xFFFF, SS_LEFT, 8, 10, 30, 9)
        .Item("ComboBox", "", kSetupPrinter, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 40, 8,
              150, 80)
        .Item("Static", "Si&ze:", 0xFFFF, SS_LEFT, 8, 30, 30, 9)
        .Item("ComboBox", "", kPaper, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 40, 28, 150, 80)
        .Item("Button", "Orientation", 0xFFFF, BS_GROUPBOX, 8, 48, 182, 36)
        .Item("Button", "P&ortrait", rad1, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 16, 62, 60, 10)
        .Item("Button", "L&andscape", rad2, BS_AUTORADIOBUTTON, 90, 62, 60, 10)
        .Item("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 196, 8, 50, 14)
        .Item("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 196, 26, 50, 14)
        .Item("Button", "&Help", pshHelp, BS_PUSHBUTTON | WS_TABSTOP, 196, 44, 50, 14);
    return w.Get();
}

// Picks the template in this order: the caller's memory handle, the caller's named resource, our
// own. Only the flags for the dialog's own kind count, so a custom print template does not change
// the set-up dialog opened from it.
INT_PTR RunOne(PrintDialog& d, HWND owner) {
    const PRINTDLGA& pd = *d.pd;
    TemplateSource source;
    bool setup = d.setup;
    // The writer stays alive until RunDialog returns, as source.memory comes from it. The heights
    // hold the lowest controls: the print buttons end at 114 + 14 = 128 of 134, the orientation
    // frame at 48 + 36 = 84 of 92.
    DialogTemplateWriter w(DS_MODALFRAME | DS_3DLOOK | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                           setup ? "Print Setup" : "Print", 0, 0, 254, setup ? 92 : 134);
    HGLOBAL handle = nullptr;
    if (!setup && (pd.Flags & PD_ENABLEPRINTTEMPLATEHANDLE)) {
        handle = pd.hPrintTemplate;
    } else if (setup && (pd.Flags & PD_ENABLESETUPTEMPLATEHANDLE)) {
        handle = pd.hSetupTemplate;
    } else if (!setup && (pd.Flags & PD_ENABLEPRINTTEMPLATE)) {
        source.instance = pd.hInstance;
        source.name = pd.lpPrintTemplateName;
    } else if (setup && (pd.Flags & PD_ENABLESETUPTEMPLATE)) {
        source.instance = pd.hInstance;
        source.name = pd.lpSetupTemplateName;
    } else {
        source.memory = setup ? SetupTemplate(w) : PrintTemplate(w);
    }
    if (handle) {
        source.memory = LockedTemplate(handle);
        if (!source.memory) {
            SetError(CDERR_NOTEMPLATE);
            return -1;
        }
    }
    // The pointer becomes a CommonDialog pointer before it becomes an integer, because no base
    // adjustment can be made once the type is lost.
    INT_PTR r =
        RunDialog(source, owner, CommonDialogProc, reinterpret_cast<LPARAM>(static_cast<CommonDialog*>(&d)));
    if (handle) GlobalUnlock(handle);
    return r;
}

// The print dialog's Setup button: the set-up dialog over the print dialog's choice.
INT_PTR RunSetup(PrintDialog& outer) {
    // Working on a copy makes Cancel free of effect on the print dialog. The copied dlg is the
    // print dialog's window, so it is cleared and passed as the owner instead.
    PrintDialog inner = outer;
    inner.setup = true;
    inner.dlg = nullptr;
    INT_PTR r = RunOne(inner, outer.dlg);
    if (r > 0) {
        outer.printer = inner.printer;
        outer.mode = inner.mode;
        // CB_SETCURSEL sends no CBN_SELCHANGE, so OnCommand does not replace the mode just taken
        // over with the printer's defaults.
        SendDlgItemMessageA(outer.dlg, kPrinterCombo, CB_SETCURSEL, static_cast<WPARAM>(outer.printer), 0);
    }
    return r;
}

} // namespace
} // namespace standin::comdlg

using namespace standin;
using namespace standin::comdlg;

BOOL PrintDlgA(LPPRINTDLGA lppd) {
    if (!lppd || !CheckRecord(lppd->lStructSize, sizeof(PRINTDLGA),
                              (lppd->Flags & PD_ENABLEPRINTHOOK) && !lppd->lpfnPrintHook))
        return FALSE;
    PrintDialog d;
    d.pd = lppd;
    d.setup = (lppd->Flags & PD_PRINTSETUP) != 0;
    d.printers = print::Printers();
    // Everything after this indexes the list, so an empty one must end the call here.
    if (d.printers.empty()) {
        SetError(PDERR_NODEFAULTPRN);
        return FALSE;
    }
    if (lppd->Flags & PD_RETURNDEFAULT) {
        // No dialog is shown in this case, and both handles must be null on entry. StartPrinter
        // then has no name to look for and gives the default printer.
        if (lppd->hDevMode || lppd->hDevNames) {
            SetError(PDERR_RETDEFFAILURE);
            return FALSE;
        }
        d.printer = StartPrinter(*lppd, d.printers);
        return StoreResult(*lppd, d.printers[static_cast<size_t>(d.printer)],
                           print::DefaultDevMode(d.printers[static_cast<size_t>(d.printer)]))
                   ? TRUE
                   : FALSE;
    }
    d.printer = StartPrinter(*lppd, d.printers);
    d.mode = StartMode(*lppd, d.printers[static_cast<size_t>(d.printer)]);
    INT_PTR r = RunOne(d, lppd->hwndOwner);
    // A cancel and a dialog that could not start both leave before StoreResult, so the caller's
    // handles stay as they were.
    if (r <= 0) return FALSE;
    return StoreResult(*lppd, d.printers[static_cast<size_t>(d.printer)], d.mode) ? TRUE : FALSE;
}
