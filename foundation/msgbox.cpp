// The error box.
#include "msgbox.h"
#include "loadstr.h"

#include "win32/win32.h"

#include <cstring>

namespace {
constexpr int kText = 260;
// wsprintf writes at most 1024 characters and its NUL.
constexpr int kWsprintfChars = 1025;
char g_caption[kText];        // format: message, code, module, line
char g_textFlagged[kText];    // shown when the flag is nonzero
char g_textPlain[kText];      // shown when the flag is 0
char g_defaultMessage[kText]; // stands in for a null message
thread_local support::RaiseJournal t_raises;
} // namespace

void ErrLoadStrings() {
    LoadStringA(LibResourceModule, 20848, g_caption, kText);
    LoadStringA(LibResourceModule, 20849, g_textFlagged, kText);
    LoadStringA(LibResourceModule, 20850, g_textPlain, kText);
    LoadStringA(LibResourceModule, 20851, g_defaultMessage, kText);
}

std::vector<support::Raise> ErrTakeRaises() {
    return t_raises.Take();
}

int ErrReport(int code, const char* module, int line, const char* message, int flag,
              std::source_location where) {
    t_raises.Record(code, where);
    char name[kText];
    lstrcpynA(name, module ? module : "", kText);
    if (char* dot = std::strchr(name, '.')) *dot = '\0';
    CharUpperA(name);

    // The caption format comes from our own resources and takes a string, an integer, a string
    // and an integer; wsprintf is bounded to 1024 characters, so format there first.
    char wide[kWsprintfChars];
    wsprintfA(wide, g_caption, message ? message : g_defaultMessage, code, name, line);
    char caption[kText];
    lstrcpynA(caption, wide, kText);

    MessageBeep(MB_ICONHAND);
    return MessageBoxA(nullptr, flag ? g_textFlagged : g_textPlain, caption, MB_ICONSTOP | MB_SYSTEMMODAL);
}
