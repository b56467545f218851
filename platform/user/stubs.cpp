// Temporary: parts not built yet.
#include "wnd.h"
#include "dialog.h"
#include "win32/standin_user.h"
namespace standin::user {
bool RemoteIsWindow(HWND) { return false; }
DWORD RemoteProcessId(HWND) { return 0; }
bool IsRemoteHandle(HWND) { return false; }
LRESULT RemoteSend(HWND, UINT, WPARAM, LPARAM, bool* ok) { *ok = false; return 0; }
bool RemotePost(HWND, UINT, WPARAM, LPARAM) { return false; }
int RemoteEventFd() { return -1; }
uint16_t ProcessSlot() { return 1; }
void ServeRemote() {}
}
BOOL InSendMessage() { return FALSE; }
BOOL ReplyMessage(LRESULT) { return FALSE; }

