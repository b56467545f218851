// A small program of the window system: a main window with a menu and an accelerator, a dialog
// from a template, and message boxes. Under X it shows in the presenter's window; headless it
// opens the dialog once and ends: `userdemo [dialog.bmp]` writes the screen with the dialog.
#include "userdemo.h"

#include "win32/standin_present.h"
#include "win32/gdi_standin.h"
#include "win32/standin_user.h"
#include "win32/win32.h"

#include "support/usage.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Settings that outlast each opening of the dialog: OptionsProc fills its controls from them and
// writes them back on OK, and Paint turns them into text. The picture is kept as the control id of
// its radio button, so it needs no mapping in either direction.
struct Options {
    int picture = IDC_VECTOR;
    bool dither = true;
} g_options;

HWND g_main = nullptr;

INT_PTR CALLBACK OptionsProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        // Checks one button and clears the others with ids from IDC_VECTOR to IDC_RASTER, so both
        // ids must stay the ends of a range that holds only this set.
        CheckRadioButton(dlg, IDC_VECTOR, IDC_RASTER, g_options.picture);
        CheckDlgButton(dlg, IDC_DITHER, g_options.dither ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // The controls are read before the dialog ends, and only here; Cancel leaves the
            // stored settings as they were.
            g_options.picture = IsDlgButtonChecked(dlg, IDC_VECTOR) ? IDC_VECTOR : IDC_RASTER;
            g_options.dither = IsDlgButtonChecked(dlg, IDC_DITHER) == BST_CHECKED;
            EndDialog(dlg, IDOK);
        } else if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

// BeginPaint also validates the update region; without the BeginPaint and EndPaint pair, WM_PAINT
// would keep coming back.
void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    std::string line = std::string("Picture: ") + (g_options.picture == IDC_VECTOR ? "vector" : "raster") +
                       (g_options.dither ? ", dithered" : "");
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 16, 16, line.c_str(), static_cast<int>(line.size()));
    const char* hint = "File > Options... (Ctrl+O) opens the dialog.";
    TextOutA(dc, 16, 40, hint, static_cast<int>(std::char_traits<char>::length(hint)));
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_OPTIONS:
            // Only OK repaints. The TRUE erases the background first: text is drawn transparently,
            // so going from "Picture: vector, dithered" to "Picture: vector" would otherwise leave
            // the old ending on screen.
            if (DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_OPTIONS), hwnd, OptionsProc, 0) == IDOK)
                InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case IDC_MESSAGE:
            MessageBoxA(hwnd, "This is a message box.\nIt is a dialog of the window system.", "Demo",
                        MB_OKCANCEL | MB_ICONINFORMATION);
            return 0;
        case IDC_ABOUT:
            MessageBoxA(hwnd, "Window system demo", "About", MB_OK | MB_ICONASTERISK);
            return 0;
        case IDC_EXIT:
            DestroyWindow(hwnd);
            return 0;
        default:
            break;
        }
        break;
    case WM_CLOSE:
        // Returning 0 without destroying the window keeps it open when the answer is No. IDC_EXIT
        // destroys it directly and so asks nothing, which the headless run relies on.
        if (MessageBoxA(hwnd, "Quit the demo?", "Demo", MB_YESNO | MB_ICONQUESTION) == IDYES)
            DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace

namespace {

const char kUsage[] =
    "usage: userdemo [FILE.png|FILE.bmp]\n"
    "\n"
    "A small program of the window system: a main window with a menu, a dialog and message boxes. On\n"
    "$DISPLAY it shows until it is closed; without a display it opens its dialog once, writes the\n"
    "screen to FILE (when given) and ends.\n";

} // namespace

int main(int argc, char** argv) {
    if (support::AnswerHelp(argc, argv, kUsage)) return 0;
    bool shown = standin::StartPresenter();
    WNDCLASSA wc{};
    wc.lpfnWndProc = MainProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    // A class brush given as a system colour is the colour's index plus one, so that index 0
    // differs from a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "UserDemo";
    wc.lpszMenuName = MAKEINTRESOURCEA(IDM_MAIN);
    if (!RegisterClassA(&wc)) return 1;
    g_main = CreateWindowExA(0, "UserDemo", "Window system demo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 60,
                             560, 360, nullptr, nullptr, nullptr, nullptr);
    if (!g_main) return 1;
    UpdateWindow(g_main);
    if (!shown) {
        // Headless: show the dialog once (its picture goes to the file named on the command
        // line, if any: a PNG file when its name ends in ".png", else a BMP file), then OK ends it.
        static std::string shot = argc > 1 ? argv[1] : "";
        // The lambda captures nothing: it can name the path because that is static.
        standin::SetDialogResponder([](const standin::ModalDialog&) -> std::optional<INT_PTR> {
            // The ending is matched by case and needs a name before it: "a.png" gives PNG, while
            // "a.PNG" and a bare ".png" give BMP.
            bool png = shot.size() > 4 && shot.compare(shot.size() - 4, 4, ".png") == 0;
            if (!shot.empty() && !(png ? standin::WriteScreenPng(shot) : standin::WriteScreenBmp(shot)))
                std::fprintf(stderr, "cannot write %s\n", shot.c_str());
            return IDOK;
        });
        // Both commands wait in the queue for the loop below, the dialog's ahead of the exit that
        // destroys its owner.
        PostMessageA(g_main, WM_COMMAND, IDC_OPTIONS, 0);
        PostMessageA(g_main, WM_COMMAND, IDC_EXIT, 0);
        std::fprintf(stderr, "no display: running headless\n");
    }
    HACCEL accel = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(IDA_MAIN));
    MSG msg;
    // Stops at 0 for WM_QUIT and also at -1 for an error, which a plain truth test would take for
    // a message.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // A translated key has already reached MainProc as WM_COMMAND, so it must not be
        // dispatched again as a keystroke.
        if (TranslateAcceleratorA(g_main, accel, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    standin::StopPresenter();
    // After WM_QUIT this is the value MainProc gave PostQuitMessage, 0.
    return static_cast<int>(msg.wParam);
}
