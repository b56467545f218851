// The other program of the DDE tests: a server of service "Zelta", topic "System". Executes:
// "busy" answers busy, "block" leaves the transaction unanswered, "quit" ends the program,
// anything else is taken. A request for item "Last" gives the last command taken. It writes
// "ready" once its name is registered.
#include "win32/user.h"
#include "win32/user_dde.h"

#include <cstdio>
#include <string>

namespace {
DWORD g_instance = 0;
std::string g_last;

HDDEDATA CALLBACK Serve(UINT type, UINT fmt, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
    char name[64];
    switch (type) {
    case XTYP_CONNECT:
        DdeQueryStringA(g_instance, hsz1, name, sizeof name, CP_WINANSI);
        return reinterpret_cast<HDDEDATA>(std::string(name) == "System" ? 1 : 0);
    case XTYP_EXECUTE: {
        DWORD size = 0;
        const char* text = reinterpret_cast<const char*>(DdeAccessData(data, &size));
        std::string command(text, size);
        DdeUnaccessData(data);
        command = command.substr(0, command.find('\0'));
        if (command == "busy") return reinterpret_cast<HDDEDATA>(DDE_FBUSY);
        if (command == "block") return CBR_BLOCK;
        if (command == "quit") PostQuitMessage(0);
        g_last = command;
        return reinterpret_cast<HDDEDATA>(DDE_FACK);
    }
    case XTYP_REQUEST:
        DdeQueryStringA(g_instance, hsz2, name, sizeof name, CP_WINANSI);
        if (fmt != CF_TEXT || std::string(name) != "Last") return nullptr;
        return DdeCreateDataHandle(g_instance, reinterpret_cast<LPBYTE>(g_last.data()),
                                   static_cast<DWORD>(g_last.size() + 1), 0, hsz2, CF_TEXT, 0);
    default:
        return nullptr;
    }
}
} // namespace

int main() {
    if (DdeInitializeA(&g_instance, Serve, APPCLASS_STANDARD, 0) != DMLERR_NO_ERROR) return 3;
    HSZ service = DdeCreateStringHandleA(g_instance, "Zelta", CP_WINANSI);
    if (!DdeNameService(g_instance, service, nullptr, DNS_REGISTER)) return 4;
    std::printf("ready\n");
    std::fflush(stdout);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0)
        DispatchMessageA(&m);
    DdeNameService(g_instance, nullptr, nullptr, DNS_UNREGISTER);
    DdeFreeStringHandle(g_instance, service);
    DdeUninitialize(g_instance);
    return 0;
}
