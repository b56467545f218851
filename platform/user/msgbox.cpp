// Message boxes, beeps and help requests.
//
// Until the window manager draws real dialogs, a box is answered by the test responder or by
// its default button; either way it is recorded with its caption, text and style.
#include "wnd.h"
#include "win32/standin_user.h"

#include <cstdio>

namespace standin {
namespace {
BoxResponder g_responder;
std::vector<ShownBox> g_boxes;
std::vector<UINT> g_beeps;

// The button a box answers when nobody presses one: its default button.
int DefaultAnswer(UINT style) {
    static const int kButtons[][3] = {
        {IDOK, IDOK, IDOK},        {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL},   {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    UINT type = style & MB_TYPEMASK;
    if (type > 5) type = 0;
    UINT def = (style & MB_DEFMASK) >> 8;
    if (def > 2) def = 0;
    return kButtons[type][def];
}
} // namespace

void SetBoxResponder(BoxResponder responder) { g_responder = std::move(responder); }
namespace user {
bool BoxResponderSet() { return static_cast<bool>(g_responder); }
void ClearHelpRequests();
} // namespace user
const std::vector<ShownBox>& ShownBoxes() { return g_boxes; }
const std::vector<UINT>& Beeps() { return g_beeps; }
void ClearUserRecords() {
    g_boxes.clear();
    g_beeps.clear();
    user::ClearHelpRequests();
}
} // namespace standin

using namespace standin;

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    ShownBox box{hWnd, lpCaption ? lpCaption : "Error", lpText ? lpText : "", uType};
    g_boxes.push_back(box);
    if (g_responder) return g_responder(box);
    std::fprintf(stderr, "[%s] %s\n", box.caption.c_str(), box.text.c_str());
    return DefaultAnswer(uType);
}

BOOL MessageBeep(UINT uType) {
    g_beeps.push_back(uType);
    return TRUE;
}

