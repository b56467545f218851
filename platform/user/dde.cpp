// DDE client side over in-process stand-in servers: string handles and conversations are numbered
// records of this process; an execute transaction calls the server registered for the
// conversation's service and topic and is recorded.
#include "win32/standin_dde.h"
#include "win32/user_dde.h"

#include <map>
#include <mutex>
#include <strings.h>

namespace {

struct Conversation {
    DWORD instance;
    std::string service;
    std::string topic;
};

struct ServerKey {
    std::string service, topic;
    bool operator<(const ServerKey& o) const {
        int c = strcasecmp(service.c_str(), o.service.c_str());
        return c ? c < 0 : strcasecmp(topic.c_str(), o.topic.c_str()) < 0;
    }
};

struct DdeState {
    std::mutex lock;
    DWORD nextInstance = 1;
    std::map<DWORD, UINT> instances; // instance -> its last error
    uintptr_t nextHandle = 1;
    std::map<uintptr_t, std::string> strings;
    std::map<uintptr_t, Conversation> conversations;
    std::map<ServerKey, standin::DdeExecuteServer> servers;
    std::vector<standin::DdeExecute> executes;
};

DdeState& State() {
    static DdeState state;
    return state;
}

template <typename H> uintptr_t Key(H handle) {
    return reinterpret_cast<uintptr_t>(handle);
}

template <typename H> H Handle(uintptr_t key) {
    return reinterpret_cast<H>(key);
}

void SetError(DdeState& s, DWORD instance, UINT error) {
    auto it = s.instances.find(instance);
    if (it != s.instances.end()) it->second = error;
}

} // namespace

UINT DdeInitializeA(LPDWORD pidInst, PFNCALLBACK, DWORD, DWORD) {
    if (!pidInst) return DMLERR_INVALIDPARAMETER;
    DdeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (*pidInst != 0) return s.instances.count(*pidInst) ? DMLERR_NO_ERROR : DMLERR_INVALIDPARAMETER;
    *pidInst = s.nextInstance++;
    s.instances[*pidInst] = DMLERR_NO_ERROR;
    return DMLERR_NO_ERROR;
}

BOOL DdeUninitialize(DWORD idInst) {
    DdeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.instances.erase(idInst)) return FALSE;
    for (auto it = s.conversations.begin(); it != s.conversations.end();)
        it = it->second.instance == idInst ? s.conversations.erase(it) : std::next(it);
    return TRUE;
}

HSZ DdeCreateStringHandleA(DWORD idInst, LPCSTR psz, int) {
    DdeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.instances.count(idInst)) return nullptr;
    if (!psz) {
        SetError(s, idInst, DMLERR_INVALIDPARAMETER);
        return nullptr;
    }
    uintptr_t key = s.nextHandle++;
    s.strings[key] = psz;
    return Handle<HSZ>(key);
}

BOOL DdeFreeStringHandle(DWORD idInst, HSZ hsz) {
    DdeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.instances.count(idInst) && s.strings.erase(Key(hsz)) ? TRUE : FALSE;
}

HCONV DdeConnect(DWORD idInst, HSZ hszService, HSZ hszTopic, PCONVCONTEXT) {
    DdeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.instances.count(idInst)) return nullptr;
    auto service = s.strings.find(Key(hszService));
    auto topic = s.strings.find(Key(hszTopic));
    if (service == s.strings.end() || topic == s.strings.end()) {
        SetError(s, idInst, DMLERR_INVALIDPARAMETER);
        return nullptr;
    }
    if (!s.servers.count(ServerKey{service->second, topic->second})) {
        SetError(s, idInst, DMLERR_NO_CONV_ESTABLISHED);
        return nullptr;
    }
    uintptr_t key = s.nextHandle++;
    s.conversations[key] = Conversation{idInst, service->second, topic->second};
    return Handle<HCONV>(key);
}

BOOL DdeDisconnect(HCONV hConv) {
    DdeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.conversations.find(Key(hConv));
    if (it == s.conversations.end()) return FALSE;
    s.conversations.erase(it);
    return TRUE;
}

HDDEDATA DdeClientTransaction(LPBYTE pData, DWORD cbData, HCONV hConv, HSZ, UINT, UINT wType, DWORD,
                              LPDWORD pdwResult) {
    DdeState& s = State();
    std::unique_lock<std::mutex> guard(s.lock);
    auto it = s.conversations.find(Key(hConv));
    if (it == s.conversations.end()) return nullptr;
    Conversation conversation = it->second;
    if (wType != XTYP_EXECUTE || !pData) {
        SetError(s, conversation.instance,
                 wType != XTYP_EXECUTE ? DMLERR_NOTPROCESSED : DMLERR_INVALIDPARAMETER);
        return nullptr;
    }
    std::string command(reinterpret_cast<const char*>(pData), cbData);
    command = command.substr(0, command.find('\0'));
    auto server = s.servers.find(ServerKey{conversation.service, conversation.topic});
    standin::DdeExecuteServer answer = server == s.servers.end() ? nullptr : server->second;
    guard.unlock(); // the server may itself use DDE
    UINT error = answer ? answer(command) : DMLERR_NO_CONV_ESTABLISHED;
    guard.lock();
    s.executes.push_back(standin::DdeExecute{conversation.service, conversation.topic, command, error});
    SetError(s, conversation.instance, error);
    if (pdwResult) *pdwResult = 0;
    return error == DMLERR_NO_ERROR ? Handle<HDDEDATA>(1) : nullptr;
}

UINT DdeGetLastError(DWORD idInst) {
    DdeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.instances.find(idInst);
    if (it == s.instances.end()) return DMLERR_DLL_NOT_INITIALIZED;
    UINT error = it->second;
    it->second = DMLERR_NO_ERROR;
    return error;
}

namespace standin {

void SetDdeServer(const std::string& service, const std::string& topic, DdeExecuteServer server) {
    DdeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (server)
        s.servers[ServerKey{service, topic}] = std::move(server);
    else
        s.servers.erase(ServerKey{service, topic});
}

std::vector<DdeExecute> TakeDdeExecutes() {
    DdeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    std::vector<DdeExecute> out;
    out.swap(s.executes);
    return out;
}

} // namespace standin
