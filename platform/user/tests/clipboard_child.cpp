// The other process of the clipboard tests, driven by its arguments:
//   copy FORMAT TEXT      puts the data on the clipboard and ends (a FORMAT that is no number is
//                         registered by that name);
//   paste FORMAT          writes the data's description (clipboard_data.h) or "busy";
//   promise FORMAT        promises the format and renders it when asked ("rendered N"); it
//                         writes its window handle, serves until WM_CLOSE and then writes how
//                         many times it rendered;
//   hold                  keeps the clipboard open until a line arrives on stdin.
#include "clipboard_data.h"

#include <cstdlib>
#include <iostream>

namespace {
int g_renders = 0;
UINT g_format = 0;

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_RENDERFORMAT:
        if (w == g_format) {
            ++g_renders;
            SetClipboardData(g_format, cliptest::TextBlock("rendered " + std::to_string(g_renders)));
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(h, m, w, l);
    }
}

HWND MakeWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "ClipChild";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "ClipChild", "clip", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string verb = argv[1];
    UINT format = argc > 2 ? static_cast<UINT>(std::strtoul(argv[2], nullptr, 0)) : 0;
    if (argc > 2 && !format) format = RegisterClipboardFormatA(argv[2]);
    if (verb == "copy" && argc > 3) {
        HWND w = MakeWindow();
        if (!OpenClipboard(w) || !EmptyClipboard()) return 3;
        bool set = SetClipboardData(format, cliptest::Make(format, argv[3])) != nullptr;
        CloseClipboard();
        return set ? 0 : 4;
    }
    if (verb == "paste") {
        if (!OpenClipboard(nullptr)) {
            std::cout << "busy" << std::endl;
            return 0;
        }
        std::cout << cliptest::Describe(format, GetClipboardData(format)) << std::endl;
        CloseClipboard();
        return 0;
    }
    if (verb == "promise") {
        g_format = format;
        HWND w = MakeWindow();
        if (!OpenClipboard(w) || !EmptyClipboard()) return 3;
        SetClipboardData(format, nullptr);
        CloseClipboard();
        std::cout << HandleToUlong(w) << std::endl;
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0) > 0)
            DispatchMessageA(&m);
        std::cout << g_renders << std::endl;
        return 0;
    }
    if (verb == "hold") {
        if (!OpenClipboard(nullptr)) return 3;
        std::cout << "open" << std::endl;
        std::string line;
        std::getline(std::cin, line);
        CloseClipboard();
        return 0;
    }
    return 2;
}
