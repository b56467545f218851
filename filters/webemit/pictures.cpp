// Pictures, colours and the browser preview: picture fields become CREATEFRAME macros, the
// "Create Frame" dialog edits a picture field's format, colours are picked and drawn, and the
// finished file is handed to a web browser.
#include "webemit.h"
#include "hostlib.h"
#include "hostdialog.h"
#include "webemit_res.h"

#include "win32/commdlg.h"
#include "win32/gdi.h"
#include "win32/profile.h"
#include "win32/registry.h"
#include "win32/user.h"
#include "win32/user_clipboard.h"
#include "win32/user_dde.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace webemit {
namespace {

// FieldFormat properties of a picture field.
enum PictureProperty : int {
    // These numbers are passed to recfmt as they are and select the property there, so they must
    // not be renumbered.
    kPropImageMap = 2,
    kPropPathMode = 4,
    kPropFolder = 5,
    kPropExtension = 6,
    kPropAltText = 8,
    kPropFrame = 9,
    kPropWidth = 11,
    kPropHeight = 12,
    kPropConfirmed = 16,
    kPropFileAddress = 17,
    kPropBorder = 18,
};

// Positions of the frame settings (property 9).
enum FramePosition { kFrameValign = 0, kFrameHalign = 1, kFrameSize = 2, kFrameAltFromField = 3 };

// Both are numbers for Resource: the text put before a file address, and the settings section that
// holds the custom colours.
constexpr UINT kFileUrlPrefix = 9;
constexpr UINT kCustomColoursSection = 8;

// recfmt, bound by ordinal on first use and kept loaded.
const RecFmtLibrary* RecFmt() {
    return HostLibrary<RecFmtLibrary>(kRecFmtModule, RecFmtBind);
}

std::string FrameSettings(const RecFmtLibrary& fmt, FieldFormat* format) {
    std::string frame = fmt.text(kPropFrame, format);
    // Callers index positions 0 to 3 without a check, so a shorter text is replaced as a whole by
    // four zeros, not padded.
    if (frame.size() < 4) frame = "0000";
    return frame;
}

COLORREF ColourOf(const char* text) {
    // No colour at all counts as white.
    if (!text) return RGB(255, 255, 255);
    char hex[kColourSize];
    TintToHex(text, hex, sizeof hex);
    unsigned long v = std::strtoul(hex, nullptr, 16);
    // The hex text has red first, while a COLORREF keeps red in its lowest byte, so the parts are
    // taken out one by one. "FF8000" gives red 255, green 128 and blue 0.
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// --- the "Create Frame" dialog --------------------------------------------------------------

struct FrameDialog {
    // The dialog window keeps only a pointer to this struct, so the struct must outlive the
    // dialog.
    FltFrameRequest* request;
    const RecFmtLibrary* fmt;
};

// The index in each array is the digit stored in the frame settings, and FltFileFmt reads the same
// digits: vertical 1 is middle, horizontal 1 is left. Reordering the buttons would change the
// meaning of stored formats.
const int kValignButtons[] = {IDC_FRAME_TOP, IDC_FRAME_MIDDLE, IDC_FRAME_BOTTOM};
const int kHalignButtons[] = {IDC_FRAME_AT_CURSOR, IDC_FRAME_LEFT, IDC_FRAME_RIGHT};

// Reads the settings anew, changes one character and writes them back at once, so the other three
// positions keep their values.
void SetFramePosition(FrameDialog& d, int position, char value) {
    std::string frame = FrameSettings(*d.fmt, d.request->format);
    frame[position] = value;
    d.fmt->setText(kPropFrame, frame.c_str(), d.request->format);
}

// Width and height can be edited only while the size box is ticked, and the alternate text only
// while it is not taken from a field. This must run again after either box changes.
void UpdateEnabling(HWND dialog, const std::string& frame) {
    bool size = frame[kFrameSize] == '1';
    EnableWindow(GetDlgItem(dialog, IDC_FRAME_WIDTH), size);
    EnableWindow(GetDlgItem(dialog, IDC_FRAME_HEIGHT), size);
    EnableWindow(GetDlgItem(dialog, IDC_FRAME_ALT_TEXT), frame[kFrameAltFromField] != '1');
    EnableWindow(GetDlgItem(dialog, IDC_FRAME_BORDER), TRUE);
}

// A number of 0 or more (trailing blanks allowed), cut to an integer; false for anything else.
bool ParseMeasure(const char* text, int32_t& value) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    // strtod leaves end at the start when it finds no number, which is how an empty field is told
    // from a typed 0.
    if (end == text) return false;
    while (*end == ' ')
        ++end;
    // The range is checked before the cast, since converting a double beyond int32_t is undefined.
    // "12.9 " gives 12, while "5x" and "-1" are refused.
    if (*end || v < 0 || v > 2147483647.0) return false;
    value = static_cast<int32_t>(v);
    return true;
}

void InitFrameDialog(HWND dialog, FrameDialog& d) {
    HWND host = d.request->host;
    TellHostOpened(dialog, host, IDD_CREATE_FRAME, g_module);
    FieldFormat* format = d.request->format;
    SetDlgItemTextA(dialog, IDC_FRAME_ALT_TEXT, d.fmt->text(kPropAltText, format));
    SetDlgItemInt(dialog, IDC_FRAME_WIDTH, static_cast<UINT>(d.fmt->number(kPropWidth, format)), FALSE);
    SetDlgItemInt(dialog, IDC_FRAME_HEIGHT, static_cast<UINT>(d.fmt->number(kPropHeight, format)), FALSE);
    SetDlgItemInt(dialog, IDC_FRAME_BORDER, static_cast<UINT>(d.fmt->number(kPropBorder, format)), FALSE);
    // The settings are written back right away, so that a text that was too short is stored in its
    // four-character form.
    std::string frame = FrameSettings(*d.fmt, format);
    d.fmt->setText(kPropFrame, frame.c_str(), format);
    int valign = frame[kFrameValign] - '0';
    int halign = frame[kFrameHalign] - '0';
    // Only the digits 0 to 2 may index the button arrays; with another character no button of the
    // group is checked.
    if (valign >= 0 && valign <= 2)
        CheckRadioButton(dialog, IDC_FRAME_TOP, IDC_FRAME_BOTTOM, kValignButtons[valign]);
    if (halign >= 0 && halign <= 2)
        CheckRadioButton(dialog, IDC_FRAME_LEFT, IDC_FRAME_AT_CURSOR, kHalignButtons[halign]);
    // Each box mirrors one character of the settings: '1' is ticked, anything else is not.
    CheckDlgButton(dialog, IDC_FRAME_SIZE, frame[kFrameSize] == '1' ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_FRAME_ALT_FROM_FIELD,
                   frame[kFrameAltFromField] == '1' ? BST_CHECKED : BST_UNCHECKED);
    UpdateEnabling(dialog, frame);
    PlaceInOwnersCorner(dialog, GetParent(dialog));
}

void MeasureChanged(HWND dialog, FrameDialog& d, int control, int property) {
    // Setting the text from InitFrameDialog raises EN_CHANGE too. Only the control with the focus
    // counts, so just the user's typing reaches the format.
    if (GetFocus() != GetDlgItem(dialog, control)) return;
    char text[64];
    GetDlgItemTextA(dialog, control, text, sizeof text);
    int32_t value = 0;
    // Text that is no valid measure, such as a field emptied while typing, leaves the last stored
    // value in place.
    if (ParseMeasure(text, value)) d.fmt->setNumber(property, value, d.request->format);
}

INT_PTR CALLBACK FrameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer, and messages can arrive earlier; hence the
    // checks on d below.
    auto* d = reinterpret_cast<FrameDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        // The pointer is stored before the controls are filled, because filling them sends
        // WM_COMMAND back into this procedure.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        InitFrameDialog(dialog, *reinterpret_cast<FrameDialog*>(lParam));
        return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU:
        return PassHelpToHost(d ? d->request->host : nullptr, message, wParam, lParam);
    case WM_COMMAND: {
        if (!d) return FALSE;
        int id = LOWORD(wParam);
        // A radio button stores its own index as a digit: IDC_FRAME_BOTTOM has index 2 and writes
        // '2' to position 0. Its id then falls through to the default case of the switch.
        for (int i = 0; i < 3; ++i) {
            if (id == kValignButtons[i]) SetFramePosition(*d, kFrameValign, static_cast<char>('0' + i));
            if (id == kHalignButtons[i]) SetFramePosition(*d, kFrameHalign, static_cast<char>('0' + i));
        }
        switch (id) {
        case IDC_FRAME_SIZE:
        case IDC_FRAME_ALT_FROM_FIELD: {
            bool checked = IsDlgButtonChecked(dialog, id) == BST_CHECKED;
            SetFramePosition(*d, id == IDC_FRAME_SIZE ? kFrameSize : kFrameAltFromField, checked ? '1' : '0');
            // The settings are read again because SetFramePosition has just changed them, and the
            // enabled controls must follow the new state.
            UpdateEnabling(dialog, FrameSettings(*d->fmt, d->request->format));
            break;
        }
        case IDC_FRAME_WIDTH:
        case IDC_FRAME_HEIGHT:
        case IDC_FRAME_BORDER:
            // Edit controls also report focus changes and the like through WM_COMMAND; only a
            // changed text matters.
            if (HIWORD(wParam) == EN_CHANGE)
                MeasureChanged(dialog, *d, id,
                               id == IDC_FRAME_WIDTH    ? kPropWidth
                               : id == IDC_FRAME_HEIGHT ? kPropHeight
                                                        : kPropBorder);
            break;
        case IDOK: {
            char text[1024];
            GetDlgItemTextA(dialog, IDC_FRAME_ALT_TEXT, text, sizeof text);
            // The alternate text is stored here only, unlike buttons, boxes and measures, which go
            // into the format as they change. OK is also the one path that sets kPropConfirmed.
            d->fmt->setText(kPropAltText, text, d->request->format);
            d->fmt->setByte(kPropConfirmed, 42, d->request->format);
            EndDialog(dialog, IDOK);
            break;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            break;
        case IDC_FRAME_HELP:
            TellHostHelp(d->request->host, IDD_CREATE_FRAME);
            break;
        default:
            break;
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// A server that stays busy is not asked for ever.
constexpr int kDdeTries = 50;

// Handles the messages that are waiting, without blocking, so that the program's windows still
// respond between two tries.
void DrainMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Asks the started browser through its DDE topic to open the file; a busy server or a time-out
// is asked again.
void OpenThroughDde(const char* path) {
    DWORD instance = 0;
    // Strings and conversation belong to this DDE instance, so they are released before
    // DdeUninitialize at the end. If initialising fails there is nothing to release.
    if (DdeInitializeA(&instance, nullptr, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return;
    HSZ service = DdeCreateStringHandleA(instance, "IExplore", CP_WINANSI);
    HSZ topic = DdeCreateStringHandleA(instance, "WWW_OpenURL", CP_WINANSI);
    HCONV conversation = nullptr;
    // A browser that was only just started may not offer its topic yet. There are up to 11 tries
    // with 100 ms before each but the first, so the pauses add up to one second at most.
    for (int attempt = 0; attempt < 11 && !conversation; ++attempt) {
        if (attempt) Sleep(100);
        conversation = DdeConnect(instance, service, topic, nullptr);
    }
    if (conversation) {
        // For C:\a.htm the command reads "file:C:\a.htm",,-1,,,,, with the quotes included. The
        // size passed below counts the ending NUL as well.
        std::string command = std::string("\"file:") + path + "\",,-1,,,,,";
        for (int tries = 0; tries < kDdeTries; ++tries) {
            DWORD result = 0;
            HDDEDATA done = DdeClientTransaction(reinterpret_cast<LPBYTE>(command.data()),
                                                 static_cast<DWORD>(command.size() + 1), conversation,
                                                 nullptr, CF_TEXT, XTYP_EXECUTE, 5000, &result);
            // The last error is asked for only after a failed transaction; a successful one counts
            // as no error and ends the loop.
            UINT error = done ? DMLERR_NO_ERROR : DdeGetLastError(instance);
            // These three errors mean the server was busy or did not answer within the 5000 ms, so
            // the same command is sent again, up to kDdeTries times in all.
            if (error == DMLERR_BUSY || error == DMLERR_ADVACKTIMEOUT || error == DMLERR_EXECACKTIMEOUT) {
                DrainMessages();
                continue;
            }
            if (error != DMLERR_INVALIDPARAMETER) break; // done, not processed, or failed
        }
        // Disconnecting is tried again as well, unless the conversation is already gone, for
        // instance because the browser ended it.
        for (int tries = 0; tries < kDdeTries && !DdeDisconnect(conversation); ++tries)
            if (DdeGetLastError(instance) == DMLERR_NO_CONV_ESTABLISHED) break;
    }
    DdeFreeStringHandle(instance, service);
    DdeFreeStringHandle(instance, topic);
    DdeUninitialize(instance);
}

// Starts `program` (or opens the file) with "open"; true when the start answered 32 or more.
bool Start(HWND owner, const char* file, const char* parameters, const char* directory) {
    // The value returned is a status number in the shape of a handle, so it is compared as an
    // integer and not released.
    HINSTANCE started = ShellExecuteA(owner, "open", file, parameters, directory, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(started) >= 32;
}

} // namespace
} // namespace webemit

using namespace webemit;

extern "C" {

const char* FltFileFmt(const char* value, FieldFormat* format) {
    // The result points into this string, so it holds until the next call; a caller that needs it
    // longer must copy it.
    static std::string text;
    const RecFmtLibrary* fmt = RecFmt();
    if (!fmt || !format) return "";
    if (!value) value = "";
    std::string path;
    int32_t mode = fmt->number(kPropPathMode, format);
    // Mode 2 takes the field's value as the whole path. Other modes put the folder in front, and
    // mode 0 adds the extension too: folder C:\pics, value a and extension gif give C:\pics\a.gif.
    if (mode == 2) {
        path = value;
    } else {
        path = fmt->text(kPropFolder, format);
        if (path.empty() || path.back() != '\\') path += '\\';
        path += value;
        if (mode == 0) path += std::string(".") + fmt->text(kPropExtension, format);
    }
    bool fileAddress = fmt->number(kPropFileAddress, format) == 1;
    // Backslashes become slashes, and in a file address the drive's colon becomes a bar:
    // C:\pics\a.gif turns into C|/pics/a.gif.
    for (char& ch : path) {
        if (ch == '\\') ch = '/';
        if (fileAddress && ch == ':') ch = '|';
    }
    // The prefix is added after the loop, so a colon in the prefix itself is not changed.
    if (fileAddress) path = Resource(kFileUrlPrefix) + path;

    const char quote = static_cast<char>(kQuote);
    text = "{CREATEFRAME:SRC=" + std::string(1, quote) + path + quote;
    if (fmt->number(kPropImageMap, format)) text += " ISMAP";
    std::string frame = FrameSettings(*fmt, format);
    // The digit 0, for top and for at the cursor, writes no ALIGN.
    if (frame[kFrameValign] == '1') text += " ALIGN=MIDDLE";
    if (frame[kFrameValign] == '2') text += " ALIGN=BOTTOM";
    if (frame[kFrameHalign] == '1') text += " ALIGN=LEFT";
    if (frame[kFrameHalign] == '2') text += " ALIGN=RIGHT";
    // Width and height need the size switch, and a measure of 0 is left out even then.
    if (frame[kFrameSize] == '1') {
        if (int32_t w = fmt->number(kPropWidth, format)) text += " WIDTH=" + std::to_string(w);
        if (int32_t h = fmt->number(kPropHeight, format)) text += " HEIGHT=" + std::to_string(h);
    }
    if (int32_t border = fmt->number(kPropBorder, format); border > 0)
        text += " BORDER=" + std::to_string(border);
    std::string alt = fmt->text(kPropAltText, format);
    // The quote stays open and kTranslateOff must be the last byte before the brace, as
    // CreateFrame looks for it there. No attribute may therefore be added behind this one. The
    // fixed alternate text is not used in this case.
    if (frame[kFrameAltFromField] == '1')
        text += " ALT=" + std::string(1, quote) + static_cast<char>(kTranslateOff);
    else if (!alt.empty())
        text += " ALT=" + std::string(1, quote) + alt + quote;
    text += "}";
    return text.c_str();
}

INT_PTR FltCreateFrame(HWND owner, const char*, FltFrameRequest* request) {
    const RecFmtLibrary* fmt = RecFmt();
    // Without a format or the recfmt library there is nothing to edit, so the caller gets the same
    // answer as for a cancelled dialog.
    if (!request || !request->format || !fmt) return IDCANCEL;
    FrameDialog d{request, fmt};
    // The dialog's resources come from the module named in the request if it has an instance,
    // otherwise from this one.
    HINSTANCE instance = request->module && request->module->instance ? request->module->instance : g_module;
    return RunFrameDialog(owner, instance, IDD_CREATE_FRAME, FrameDialogProc, reinterpret_cast<LPARAM>(&d));
}

// Returns the colour passed in when the dialog is cancelled or memory is short. Otherwise it frees
// that text and returns a new one, so the caller must go on with the returned pointer. The colour
// passed in must be null or come from HeapAlloc on the process heap.
char* FltClickTint(HWND owner, const char* settingsPath, char* colour) {
    std::string section = Resource(kCustomColoursSection);
    COLORREF custom[16];
    for (int i = 0; i < 16; ++i) {
        char key[8], text[16];
        std::snprintf(key, sizeof key, "%d", i);
        // The 16 custom colours are stored under the keys 0 to 15; a missing one starts as white.
        GetPrivateProfileStringA(section.c_str(), key, "FFFFFF", text, sizeof text, settingsPath);
        custom[i] = ColourOf(text);
    }
    CHOOSECOLORA choose{};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = owner;
    choose.rgbResult = ColourOf(colour);
    choose.lpCustColors = custom;
    choose.Flags = CC_RGBINIT;
    if (!ChooseColorA(&choose)) return colour;

    // Six hex digits and the NUL make 7 bytes. They are allocated before the old text is freed, so
    // the old text is still there to return on failure.
    auto* chosen = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, 7));
    if (!chosen) return colour;
    std::snprintf(chosen, 7, "%02X%02X%02X", GetRValue(choose.rgbResult), GetGValue(choose.rgbResult),
                  GetBValue(choose.rgbResult));
    if (colour) HeapFree(GetProcessHeap(), 0, colour);
    // The custom colours are written only after a colour was chosen, so changes made in a
    // cancelled dialog are not kept. The digits are in the order ColourOf reads, red first.
    for (int i = 0; i < 16; ++i) {
        char key[8], text[16];
        std::snprintf(key, sizeof key, "%d", i);
        std::snprintf(text, sizeof text, "%02X%02X%02X", GetRValue(custom[i]), GetGValue(custom[i]),
                      GetBValue(custom[i]));
        WritePrivateProfileStringA(section.c_str(), key, text, settingsPath);
    }
    return chosen;
}

void FltDrawTint(HDC dc, const RECT* rect, const char* colour) {
    if (!dc || !rect) return;
    // A brush is made for each call and must be deleted again, or every drawing would use up a GDI
    // object.
    HBRUSH brush = CreateSolidBrush(ColourOf(colour));
    FillRect(dc, rect, brush);
    DeleteObject(brush);
}

int FltToDTPEx(HWND owner, const char* browser, const char* path) {
    if (!path) return 0;
    // A missing file or a folder is turned away before any program is started.
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    char full[MAX_PATH];
    if (!GetFullPathNameA(path, sizeof full, full, nullptr)) return 0;
    // Only the first character of the text chooses the browser; null, an empty text or an unknown
    // character opens the file with the program registered for it.
    char code = browser ? browser[0] : 0;
    switch (code) {
    case '1': {
        bool started = Start(owner, "IEXPLORE.EXE", "-nohome", full);
        // The DDE request is made whether or not the start worked, and its outcome does not reach
        // the caller: the answer tells only about the start.
        OpenThroughDde(path);
        return started ? 1 : 0;
    }
    case '2': {
        char program[MAX_PATH] = "";
        LONG size = sizeof program;
        // The top bit of GetVersion is clear on Windows NT. There the registry is not asked at all
        // and NETSCAPE.EXE is used, as it is when the key is missing or empty.
        bool nt = (GetVersion() & 0x80000000u) == 0;
        if (nt ||
            RegQueryValueA(HKEY_CLASSES_ROOT, "NetscapeMarkup\\protocol\\StdFileEditing\\server", program,
                           &size) != ERROR_SUCCESS ||
            !program[0])
            std::snprintf(program, sizeof program, "%s", "NETSCAPE.EXE");
        return Start(owner, program, path, full) ? 1 : 0;
    }
    case '3': {
        char home[MAX_PATH];
        DWORD n = GetEnvironmentVariableA("HOTJAVA_HOME", home, sizeof home);
        // The call answers 0 when the variable is not set and the needed size when the buffer is
        // too small; home is usable in neither case.
        if (n == 0 || n >= sizeof home) return 0;
        std::string program = std::string(home) + "\\bin\\HotJava.exe";
        std::string address = std::string("file://") + path;
        for (size_t i = 7; i < address.size(); ++i)
            if (address[i] == ':' || address[i] == '\\') address[i] = '/';
        return Start(owner, program.c_str(), address.c_str(), full) ? 1 : 0;
    }
    default:
        return Start(owner, path, nullptr, full) ? 1 : 0;
    }
}

} // extern "C"
