// The DDE management library. Instances, string handles, data handles and conversations are
// numbered records of this program. A server instance's service names are in this program's
// list and in the data root's table (dde/services, replaced under its lock); a program with a
// server listens on a local socket that its message loop serves, so a client in another program
// reaches the server's callback while the server program runs its loop. A transaction with a
// server of this program calls the callback at once.
#include "ddewire.h"
#include "localsocket.h"
#include "detail/storefile.h"
#include "support/bytes.h"

#include "detail/user_events.h"
#include "win32/standin.h"
#include "win32/standin_dde.h"
#include "win32/user_dde.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <poll.h>
#include <set>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace standin::user {

namespace {
constexpr uint32_t kFrameMagic = 0x45444C5Au; // "ZLDE"
constexpr uint32_t kServicesMagic = 0x53444C5Au;
constexpr size_t kMaxDdeName = 255; // service, topic and item names
} // namespace

// Takes a frame without its leading length. Reads past the end are not checked one by one: the
// reader remembers the failure and ok() reports it at the end, while atEnd() rejects surplus
// bytes. On false the frame may be partly filled.
bool ParseDdeFrame(const uint8_t* bytes, size_t size, DdeFrame& frame) {
    support::ByteReader in(bytes, size);
    if (in.U32() != kFrameMagic) return false;
    uint32_t kind = in.U32();
    if (kind < 1 || kind > static_cast<uint32_t>(DdeFrameKind::Answer)) return false;
    frame.kind = static_cast<DdeFrameKind>(kind);
    frame.sequence = in.U32();
    frame.conversation = in.U32();
    frame.format = in.U32();
    frame.status = in.U32();
    // Names are at most 255 bytes, as written: a longer one is damage.
    for (std::string* text : {&frame.service, &frame.topic, &frame.item}) {
        uint32_t n = in.U16();
        if (n > kMaxDdeName) return false;
        *text = in.Text(n);
    }
    uint32_t n = in.U32();
    frame.data = in.Text(n);
    return in.ok() && in.atEnd();
}

std::string WriteDdeFrame(const DdeFrame& frame) {
    support::ByteWriter out;
    out.U32(0); // the length, patched below
    out.U32(kFrameMagic);
    out.U32(static_cast<uint32_t>(frame.kind));
    out.U32(frame.sequence);
    out.U32(frame.conversation);
    out.U32(frame.format);
    out.U32(frame.status);
    for (const std::string* text : {&frame.service, &frame.topic, &frame.item}) {
        // A longer name is cut to 255 bytes, since the reader would reject the whole frame.
        size_t n = std::min<size_t>(text->size(), kMaxDdeName);
        out.U16(static_cast<uint32_t>(n));
        out.Bytes(text->data(), n);
    }
    out.U32(static_cast<uint32_t>(frame.data.size()));
    out.Text(frame.data);
    // The length leaves out its own 4 bytes: a frame with empty names and no data is 38 bytes long
    // and carries 34.
    out.PatchU32(0, static_cast<uint32_t>(out.size() - 4));
    return std::string(out.bytes().begin(), out.bytes().end());
}

// The list is all or nothing: services stays empty unless every entry reads well.
bool ParseDdeServices(const std::string& bytes, std::vector<DdeService>& services) {
    services.clear();
    support::ByteReader in(bytes.data(), bytes.size());
    if (in.U32() != kServicesMagic) return false;
    uint32_t count = in.U32();
    // An entry takes at least 6 bytes, 4 for the pid and 2 for the name length, so a damaged count
    // is refused before the loop builds a huge list.
    if (!in.CountFits(count, 6)) return false;
    for (uint32_t i = 0; i < count && in.ok(); ++i) {
        DdeService s;
        s.pid = in.U32();
        uint32_t n = in.U16();
        if (n > kMaxDdeName) break;
        s.name = in.Text(n);
        services.push_back(std::move(s));
    }
    if (!in.ok() || !in.atEnd() || services.size() != count) {
        services.clear();
        return false;
    }
    return true;
}

std::string WriteDdeServices(const std::vector<DdeService>& services) {
    support::ByteWriter out;
    out.U32(kServicesMagic);
    out.U32(static_cast<uint32_t>(services.size()));
    for (const DdeService& s : services) {
        size_t n = std::min<size_t>(s.name.size(), kMaxDdeName);
        out.U32(s.pid);
        out.U16(static_cast<uint32_t>(n));
        out.Bytes(s.name.data(), n);
    }
    return std::string(out.bytes().begin(), out.bytes().end());
}

} // namespace standin::user

namespace {

using namespace standin;
using namespace standin::user;

struct Instance {
    PFNCALLBACK callback = nullptr;
    DWORD flags = 0;
    // Holds the latest failure until DdeGetLastError reads it and resets it.
    UINT lastError = DMLERR_NO_ERROR;
    std::vector<std::string> services;
};

struct StringEntry {
    std::string text;
    int references = 0;
};

struct DataEntry {
    DWORD instance = 0;
    std::string bytes;
    UINT format = 0;
    std::string item;
    // True lets the handle outlive its use as a callback's answer; otherwise TakeAnswerData frees
    // it.
    bool appOwned = false;
};

// One end of a conversation. A client end talks to a server end of this program (partner) or
// to one in another program (socket, remote); a server end answers a client end of this program
// (partner) or one behind the socket it was connected on.
struct Conversation {
    DWORD instance = 0;
    bool client = false;
    std::string service, topic;
    // Key of the other end when it is in this program; 0 for a remote end, or for a client whose
    // server has gone.
    uintptr_t partner = 0;
    int socket = -1;
    // The key the server's program uses for its end, sent with each question.
    uint32_t remote = 0;
};

struct Connection {
    int source = 0; // the queue's event source
};

struct DdeState {
    DWORD nextInstance = 1;
    std::map<DWORD, Instance> instances;
    // One counter numbers strings, data and conversations, so a handle of one kind is not found
    // among another, and starting at 1 keeps null from ever being valid.
    uintptr_t nextHandle = 1;
    std::map<uintptr_t, StringEntry> strings;
    std::map<std::string, uintptr_t> stringsByName; // folded
    std::map<uintptr_t, DataEntry> data;
    std::map<uintptr_t, Conversation> conversations;
    uint32_t nextSequence = 1;
    // This program's server socket and the connections made to it.
    std::string listenRoot;
    int listenFd = -1;
    int listenSource = 0;
    std::map<int, Connection> incoming;
    // Stand-in servers (standin_dde.h) answer through one instance of their own.
    DWORD standinInstance = 0;
    std::map<std::pair<std::string, std::string>, DdeExecuteServer> standins; // folded
    std::vector<DdeExecute> executes;
};

DdeState& State() {
    // Allocated once and never deleted, so late calls at exit still find the tables.
    static auto* state = new DdeState;
    return *state;
}

// Handles are map keys and not pointers. A stale or invented one is simply not found, and nothing
// is read through it.
template <typename H> uintptr_t Key(H handle) {
    return reinterpret_cast<uintptr_t>(handle);
}
template <typename H> H Handle(uintptr_t key) {
    return reinterpret_cast<H>(key);
}

Instance* FindInstance(DWORD id) {
    auto it = State().instances.find(id);
    return it == State().instances.end() ? nullptr : &it->second;
}

UINT Failed(DWORD instance, UINT error) {
    if (Instance* i = FindInstance(instance)) i->lastError = error;
    return error;
}

const std::string* StringOf(HSZ hsz) {
    auto it = State().strings.find(Key(hsz));
    return it == State().strings.end() ? nullptr : &it->second.text;
}

// Files and then FILES give the same handle with two references, and the text stays Files. Each
// call must be paired with a DropString.
HSZ MakeString(const std::string& text) {
    DdeState& s = State();
    std::string folded = FoldedName(text);
    auto it = s.stringsByName.find(folded);
    if (it != s.stringsByName.end()) {
        ++s.strings[it->second].references;
        return Handle<HSZ>(it->second);
    }
    uintptr_t key = s.nextHandle++;
    s.strings[key] = StringEntry{text, 1};
    s.stringsByName[folded] = key;
    return Handle<HSZ>(key);
}

void DropString(HSZ hsz) {
    DdeState& s = State();
    auto it = s.strings.find(Key(hsz));
    if (it == s.strings.end() || --it->second.references > 0) return;
    // Erased while the entry still lives, because its text is the key to look up. Both maps must
    // lose the string together, or a later MakeString would find a dead key.
    s.stringsByName.erase(FoldedName(it->second.text));
    s.strings.erase(it);
}

HDDEDATA MakeData(DWORD instance, std::string bytes, UINT format, const std::string& item, bool appOwned) {
    DdeState& s = State();
    uintptr_t key = s.nextHandle++;
    s.data[key] = DataEntry{instance, std::move(bytes), format, item, appOwned};
    return Handle<HDDEDATA>(key);
}

// Takes what a callback answered with: the bytes, and the handle freed unless the server keeps it.
bool TakeAnswerData(HDDEDATA h, std::string& bytes) {
    DdeState& s = State();
    auto it = s.data.find(Key(h));
    if (it == s.data.end()) return false;
    bytes = it->second.bytes;
    if (!it->second.appOwned) s.data.erase(it);
    return true;
}

// Calls a server instance's callback with string handles made for the names.
HDDEDATA CallServer(DWORD instance, UINT type, UINT format, uintptr_t conv, const std::string* name1,
                    const std::string* name2, HDDEDATA data) {
    Instance* inst = FindInstance(instance);
    if (!inst || !inst->callback) return nullptr;
    PFNCALLBACK callback = inst->callback;
    HSZ h1 = name1 ? MakeString(*name1) : nullptr;
    HSZ h2 = name2 ? MakeString(*name2) : nullptr;
    HDDEDATA r = callback(type, format, Handle<HCONV>(conv), h1, h2, data, 0, 0);
    // These references were only for the call: a server that wants to keep a name must call
    // DdeKeepStringHandle.
    if (h1) DropString(h1);
    if (h2) DropString(h2);
    return r;
}

bool Serves(const Instance& inst, const std::string& service) {
    return std::any_of(inst.services.begin(), inst.services.end(),
                       [&](const std::string& s) { return SameNameNoCase(s, service); });
}

// Offers a conversation to a server instance of this program; its conversation key or 0.
uintptr_t ServerConnect(DWORD instance, const std::string& service, const std::string& topic, int socket) {
    Instance* inst = FindInstance(instance);
    if (!inst || (inst->flags & CBF_FAIL_CONNECTIONS)) return 0;
    // The callback gets the topic first and the service second. Null refuses, and no conversation
    // record exists yet, so nothing has to be undone.
    if (!CallServer(instance, XTYP_CONNECT, 0, 0, &topic, &service, nullptr)) return 0;
    DdeState& s = State();
    uintptr_t key = s.nextHandle++;
    s.conversations[key] = Conversation{instance, false, service, topic, 0, socket, 0};
    // Looked up again because the callback may have ended the instance, which would leave the old
    // pointer dangling.
    inst = FindInstance(instance);
    if (inst && !(inst->flags & CBF_SKIP_CONNECT_CONFIRMS))
        CallServer(instance, XTYP_CONNECT_CONFIRM, 0, key, &topic, &service, nullptr);
    return key;
}

void ServerDisconnected(uintptr_t key) {
    DdeState& s = State();
    auto it = s.conversations.find(key);
    if (it == s.conversations.end()) return;
    DWORD instance = it->second.instance;
    // Removed before the callback runs, so a server that disconnects from inside it finds no
    // record and cannot end the conversation twice.
    s.conversations.erase(it);
    Instance* inst = FindInstance(instance);
    if (inst && !(inst->flags & CBF_SKIP_DISCONNECTS))
        CallServer(instance, XTYP_DISCONNECT, 0, key, nullptr, nullptr, nullptr);
}

// A transaction on a server end: the status (DDE_ flags, or 1/0 for a request) and any data;
// false when the server blocked it (no answer).
bool ServerTransact(uintptr_t key, UINT type, UINT format, const std::string& item, const std::string& bytes,
                    uint32_t& status, std::string& answer) {
    // The default for an unknown key, a client end or a type the instance filters out; these
    // return true, because only a blocking server goes unanswered.
    status = DDE_FNOTPROCESSED;
    answer.clear();
    DdeState& s = State();
    auto it = s.conversations.find(key);
    if (it == s.conversations.end() || it->second.client) return true;
    // A copy, as the callback may disconnect and so remove the record while its topic is still in
    // use.
    Conversation c = it->second;
    Instance* inst = FindInstance(c.instance);
    if (!inst) return true;
    DWORD fail = type == XTYP_EXECUTE ? CBF_FAIL_EXECUTES
                 : type == XTYP_POKE  ? CBF_FAIL_POKES
                                      : CBF_FAIL_REQUESTS;
    if (inst->flags & fail) return true;
    HDDEDATA in = type == XTYP_REQUEST ? nullptr : MakeData(c.instance, bytes, format, item, false);
    HDDEDATA r =
        CallServer(c.instance, type, format, key, &c.topic, type == XTYP_EXECUTE ? nullptr : &item, in);
    // Freed by key, so it does no harm if the callback has freed it already.
    if (in) s.data.erase(Key(in));
    // Tested before anything else, because CBR_BLOCK is a marker and not a data handle.
    if (r == CBR_BLOCK) return false;
    if (type == XTYP_REQUEST) {
        status = r && TakeAnswerData(r, answer) ? 1 : 0;
    } else {
        uintptr_t flags = reinterpret_cast<uintptr_t>(r);
        // DDE_FACK wins when both flags are set, and an answer with neither, such as null, counts
        // as not processed.
        status = flags & DDE_FACK ? DDE_FACK : flags & DDE_FBUSY ? DDE_FBUSY : DDE_FNOTPROCESSED;
    }
    return true;
}

// --- between programs --------------------------------------------------------------------------

sockaddr_un Address(uint32_t pid, socklen_t& len) {
    return AbstractAddress(RootSocketName("zelta-dde", pid), len);
}

bool SendAll(int fd, const std::string& bytes) {
    return standin::user::SendAll(fd, bytes.data(), bytes.size());
}

bool ReceiveFrame(int fd, DdeFrame& frame) {
    uint8_t head[4];
    if (!ReceiveAll(fd, head, 4)) return false;
    uint32_t size = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
    // The length is little-endian: 22 00 00 00 in hex is 34. It is checked before any memory is
    // set aside, so a damaged length does not lead to a huge allocation.
    if (size > kDdeFrameLimit) return false;
    std::vector<uint8_t> body(size);
    return ReceiveAll(fd, body.data(), size) && ParseDdeFrame(body.data(), size, frame);
}

std::string ServicesPath() {
    return DataRoot() + "/dde/services";
}

// Changes the table of registered services under its lock; entries of ended programs go.
template <class F> void ChangeServices(F change) {
    std::error_code ec;
    std::filesystem::create_directories(DataRoot() + "/dde", ec);
    // The lock is held until the function returns, so it covers reading, changing and writing.
    // Without it two programs registering together could each write a table that lacks the other's
    // entry.
    StoreLock lock(ServicesPath() + ".lock");
    std::string bytes;
    int err = 0;
    std::vector<DdeService> services;
    if (ReadWholeFile(ServicesPath(), bytes, err)) ParseDdeServices(bytes, services);
    // Signal 0 sends nothing and only tests the process. Just ESRCH proves it gone; a refusal for
    // lack of rights means it is alive.
    std::erase_if(services, [](const DdeService& s) {
        return ::kill(static_cast<pid_t>(s.pid), 0) != 0 && errno == ESRCH;
    });
    change(services);
    WriteFileAtomically(ServicesPath(), WriteDdeServices(services), err, false);
}

std::vector<DdeService> RegisteredServices() {
    std::string bytes;
    int err = 0;
    std::vector<DdeService> services;
    // Read without the lock, since the table is replaced as a whole. Entries of ended programs can
    // still be in it, and DdeConnect passes over those it cannot reach.
    if (ReadWholeFile(ServicesPath(), bytes, err)) ParseDdeServices(bytes, services);
    return services;
}

void CloseIncoming(int fd) {
    DdeState& s = State();
    auto it = s.incoming.find(fd);
    if (it == s.incoming.end()) return;
    // Removed before the socket closes, because its number can be given out again at once and
    // would then wake the old handler.
    RemoveEventSource(it->second.source);
    s.incoming.erase(it);
    ::close(fd);
    // Collected first, because ServerDisconnected erases from the map being walked and runs
    // callbacks that may change it.
    std::vector<uintptr_t> ended;
    for (auto& [key, c] : s.conversations)
        if (!c.client && c.socket == fd) ended.push_back(key);
    for (uintptr_t key : ended)
        ServerDisconnected(key);
}

// One question from a client program.
void ServeQuestion(int fd) {
    DdeFrame q;
    // Also the normal end of a client: when it closes its socket the read fails and its
    // conversations end.
    if (!ReceiveFrame(fd, q)) {
        CloseIncoming(fd);
        return;
    }
    DdeState& s = State();
    DdeFrame a;
    a.sequence = q.sequence;
    switch (q.kind) {
    case DdeFrameKind::Connect: {
        // Ids are collected before any callback runs, since a callback may add or end instances.
        // The first instance that accepts gets the conversation.
        std::vector<DWORD> candidates;
        for (auto& [id, inst] : s.instances)
            if (Serves(inst, q.service)) candidates.push_back(id);
        for (DWORD id : candidates) {
            uintptr_t key = ServerConnect(id, q.service, q.topic, fd);
            if (!key) continue;
            a.status = 1;
            a.conversation = static_cast<uint32_t>(key);
            break;
        }
        break;
    }
    case DdeFrameKind::Execute:
    case DdeFrameKind::Poke:
    case DdeFrameKind::Request: {
        auto it = s.conversations.find(q.conversation);
        if (it == s.conversations.end() || it->second.socket != fd) break; // not this client's
        UINT type = q.kind == DdeFrameKind::Execute ? XTYP_EXECUTE
                    : q.kind == DdeFrameKind::Poke  ? XTYP_POKE
                                                    : XTYP_REQUEST;
        // A blocked transaction gets no reply, so the client's wait runs out and it reports a
        // timeout, as a client in this program does at once.
        if (!ServerTransact(q.conversation, type, q.format, q.item, q.data, a.status, a.data)) return;
        break;
    }
    case DdeFrameKind::Disconnect: {
        auto it = s.conversations.find(q.conversation);
        if (it != s.conversations.end() && !it->second.client && it->second.socket == fd)
            ServerDisconnected(q.conversation);
        // No reply, because the client sends this and closes without reading.
        return;
    }
    default:
        CloseIncoming(fd);
        return;
    }
    if (!SendAll(fd, WriteDdeFrame(a))) CloseIncoming(fd);
}

void Accept() {
    DdeState& s = State();
    int fd = ::accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    s.incoming[fd].source = AddEventSource(fd, [fd] { ServeQuestion(fd); });
}

void StopListening() {
    DdeState& s = State();
    std::vector<int> fds;
    for (auto& [fd, c] : s.incoming)
        fds.push_back(fd);
    for (int fd : fds)
        CloseIncoming(fd);
    if (s.listenFd >= 0) {
        RemoveEventSource(s.listenSource);
        ::close(s.listenFd);
    }
    s.listenFd = -1;
    s.listenRoot.clear();
}

bool Listen() {
    DdeState& s = State();
    // Already listening is enough only under the same data root; after a change the old socket and
    // its conversations go and a new one is made.
    if (s.listenFd >= 0 && s.listenRoot == DataRoot()) return true;
    StopListening();
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    socklen_t len;
    sockaddr_un a = Address(static_cast<uint32_t>(::getpid()), len);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    s.listenFd = fd;
    s.listenRoot = DataRoot();
    s.listenSource = AddEventSource(fd, Accept);
    return true;
}

// Milliseconds of the host's monotonic clock: client waits are real waits on another program.
int64_t Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

enum class Asked { Answered, TimedOut, Broken };

// Sends a question and waits up to `timeout` ms for its answer (older answers, to questions
// whose wait ran out, are passed over).
Asked Ask(int fd, DdeFrame& q, DdeFrame& a, DWORD timeout) {
    q.sequence = State().nextSequence++;
    if (!SendAll(fd, WriteDdeFrame(q))) return Asked::Broken;
    // The deadline is fixed once, so old answers and interrupted polls use up the wait and do not
    // restart it.
    int64_t end = Now() + timeout;
    for (;;) {
        int64_t left = end - Now();
        if (left < 0) return Asked::TimedOut;
        pollfd p{fd, POLLIN, 0};
        int n = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, INT32_MAX)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Asked::Broken;
        if (n == 0) return Asked::TimedOut;
        if (!ReceiveFrame(fd, a) || a.kind != DdeFrameKind::Answer) return Asked::Broken;
        // If question 5 timed out and 6 is now asked, the late answer 5 comes first, is read and
        // dropped, and the loop waits on for 6.
        if (a.sequence == q.sequence) return Asked::Answered;
    }
}

// Returns -1 on failure; otherwise the caller owns the socket and must close it or hand it to a
// conversation.
int ConnectTo(uint32_t pid) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    socklen_t len;
    sockaddr_un a = Address(pid, len);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Milliseconds. DdeConnect takes no timeout of its own, so this limits the wait for an answer from
// a program that is not running its loop.
constexpr DWORD kConnectWait = 5000;

void EndClient(uintptr_t key) {
    DdeState& s = State();
    auto it = s.conversations.find(key);
    if (it == s.conversations.end()) return;
    Conversation c = it->second;
    // Removed before the other end hears of it, so a callback that disconnects this same handle
    // finds nothing.
    s.conversations.erase(it);
    if (c.partner) {
        ServerDisconnected(c.partner);
    } else if (c.socket >= 0) {
        DdeFrame q;
        q.kind = DdeFrameKind::Disconnect;
        q.conversation = c.remote;
        // The result does not matter: if the frame is lost, the close that follows ends the
        // server's side as well.
        SendAll(c.socket, WriteDdeFrame(q));
        ::close(c.socket);
    }
}

// The client end of a server end that goes.
void EndServer(uintptr_t key) {
    DdeState& s = State();
    auto it = s.conversations.find(key);
    if (it == s.conversations.end()) return;
    if (it->second.socket >= 0) {
        CloseIncoming(it->second.socket); // the client program sees the connection close
        return;
    }
    // The client's record stays, without a partner, so its handle remains valid for DdeDisconnect
    // and its next transaction fails with DMLERR_NO_CONV_ESTABLISHED.
    for (auto& [client, c] : s.conversations)
        if (c.client && c.partner == key) c.partner = 0;
    ServerDisconnected(key);
}

// The stand-in servers' callback.
HDDEDATA CALLBACK StandinCallback(UINT type, UINT, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR,
                                  ULONG_PTR) {
    DdeState& s = State();
    if (type == XTYP_CONNECT) {
        const std::string *topic = StringOf(hsz1), *service = StringOf(hsz2);
        bool known = topic && service && s.standins.count({FoldedName(*service), FoldedName(*topic)});
        return known ? Handle<HDDEDATA>(1) : nullptr;
    }
    if (type != XTYP_EXECUTE) return nullptr;
    auto it = s.conversations.find(Key(conv));
    if (it == s.conversations.end()) return nullptr;
    Conversation c = it->second;
    auto server = s.standins.find({FoldedName(c.service), FoldedName(c.topic)});
    if (server == s.standins.end()) return nullptr;
    // The first call asks for the size, the second copies. Clients often send the closing null
    // too: [Quit] then arrives as 7 bytes and is cut to 6.
    std::string command(DdeGetData(data, nullptr, 0, 0), '\0');
    DdeGetData(data, reinterpret_cast<LPBYTE>(command.data()), static_cast<DWORD>(command.size()), 0);
    command = command.substr(0, command.find('\0'));
    // Copied because the function may call SetDdeServer and so replace or erase the entry it runs
    // from.
    DdeExecuteServer answer = server->second;
    UINT error = answer(command);
    State().executes.push_back(DdeExecute{c.service, c.topic, command, error});
    switch (error) {
    case DMLERR_NO_ERROR:
        return Handle<HDDEDATA>(DDE_FACK);
    case DMLERR_BUSY:
        return Handle<HDDEDATA>(DDE_FBUSY);
    case DMLERR_EXECACKTIMEOUT:
        return CBR_BLOCK;
    default:
        return Handle<HDDEDATA>(DDE_FNOTPROCESSED);
    }
}

} // namespace

UINT DdeInitializeA(LPDWORD pidInst, PFNCALLBACK pfnCallback, DWORD afCmd, DWORD) {
    if (!pidInst) return DMLERR_INVALIDPARAMETER;
    DdeState& s = State();
    // Only the flags can change: the callback given on a second call is ignored.
    if (*pidInst != 0) {
        Instance* inst = FindInstance(*pidInst);
        if (!inst) return DMLERR_INVALIDPARAMETER;
        inst->flags = afCmd; // a second call changes the callback filter flags
        return DMLERR_NO_ERROR;
    }
    if (!pfnCallback && !(afCmd & APPCMD_CLIENTONLY)) return DMLERR_INVALIDPARAMETER;
    *pidInst = s.nextInstance++;
    s.instances[*pidInst] = Instance{pfnCallback, afCmd, DMLERR_NO_ERROR, {}};
    return DMLERR_NO_ERROR;
}

BOOL DdeUninitialize(DWORD idInst) {
    DdeState& s = State();
    if (!FindInstance(idInst)) return FALSE;
    // Done first, while the instance still exists, so no new client is led here while the
    // conversations are being ended.
    DdeNameService(idInst, nullptr, nullptr, DNS_UNREGISTER);
    std::vector<uintptr_t> mine;
    for (auto& [key, c] : s.conversations)
        if (c.instance == idInst) mine.push_back(key);
    for (uintptr_t key : mine) {
        auto it = s.conversations.find(key);
        // Ending one conversation can remove another of this list, as when the instance is
        // connected to itself.
        if (it == s.conversations.end()) continue;
        if (it->second.client) {
            EndClient(key);
        } else {
            // Its client hears of it: in this program at once, elsewhere by the socket closing.
            s.instances[idInst].flags |= CBF_SKIP_DISCONNECTS;
            EndServer(key);
        }
    }
    // Data handles belong to an instance and go with it; string handles belong to none and stay
    // until their references are dropped.
    std::erase_if(s.data, [&](const auto& d) { return d.second.instance == idInst; });
    s.instances.erase(idInst);
    return TRUE;
}

UINT DdeGetLastError(DWORD idInst) {
    Instance* inst = FindInstance(idInst);
    if (!inst) return DMLERR_DLL_NOT_INITIALIZED;
    UINT error = inst->lastError;
    inst->lastError = DMLERR_NO_ERROR;
    return error;
}

HSZ DdeCreateStringHandleA(DWORD idInst, LPCSTR psz, int) {
    if (!FindInstance(idInst)) return nullptr;
    // Longer names would be cut when sent to another program, so they are refused here.
    if (!psz || std::strlen(psz) > 255) {
        Failed(idInst, DMLERR_INVALIDPARAMETER);
        return nullptr;
    }
    return MakeString(psz);
}

BOOL DdeFreeStringHandle(DWORD idInst, HSZ hsz) {
    if (!FindInstance(idInst) || !StringOf(hsz)) return FALSE;
    DropString(hsz);
    return TRUE;
}

BOOL DdeKeepStringHandle(DWORD idInst, HSZ hsz) {
    if (!FindInstance(idInst) || !StringOf(hsz)) return FALSE;
    ++State().strings[Key(hsz)].references;
    return TRUE;
}

DWORD DdeQueryStringA(DWORD idInst, HSZ hsz, LPSTR psz, DWORD cchMax, int) {
    const std::string* text = StringOf(hsz);
    if (!FindInstance(idInst) || !text) return 0;
    if (!psz) return static_cast<DWORD>(text->size());
    if (cchMax == 0) return 0;
    // One place is kept for the closing null: System in a buffer of 4 gives Sys and a result of 3.
    // A null buffer above asks only for the length, without the null.
    size_t n = std::min<size_t>(text->size(), cchMax - 1);
    std::memcpy(psz, text->data(), n);
    psz[n] = 0;
    return static_cast<DWORD>(n);
}

int DdeCmpStringHandles(HSZ hsz1, HSZ hsz2) {
    const std::string* a = StringOf(hsz1);
    const std::string* b = StringOf(hsz2);
    // Unknown handles sort before known ones, and two unknown ones are equal.
    if (!a || !b) return a ? 1 : b ? -1 : 0;
    int c = FoldedName(*a).compare(FoldedName(*b));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

HDDEDATA DdeCreateDataHandle(DWORD idInst, LPBYTE pSrc, DWORD cb, DWORD cbOff, HSZ hszItem, UINT wFmt,
                             UINT afCmd) {
    if (!FindInstance(idInst)) return nullptr;
    if (pSrc && cbOff > cb) {
        Failed(idInst, DMLERR_INVALIDPARAMETER);
        return nullptr;
    }
    // cb counts from the start of the buffer, so cb 10 and cbOff 4 store 6 bytes. Without a source
    // the handle gets cb zero bytes, which the program can fill through DdeAccessData.
    std::string bytes =
        pSrc ? std::string(reinterpret_cast<const char*>(pSrc) + cbOff, cb - cbOff) : std::string(cb, '\0');
    const std::string* item = StringOf(hszItem);
    return MakeData(idInst, std::move(bytes), wFmt, item ? *item : std::string(),
                    (afCmd & HDATA_APPOWNED) != 0);
}

DWORD DdeGetData(HDDEDATA hData, LPBYTE pDst, DWORD cbMax, DWORD cbOff) {
    auto it = State().data.find(Key(hData));
    if (it == State().data.end()) return 0;
    const std::string& bytes = it->second.bytes;
    // An offset equal to the size is allowed and leaves 0 bytes; only one beyond it is an error.
    if (cbOff > bytes.size()) {
        Failed(it->second.instance, DMLERR_INVALIDPARAMETER);
        return 0;
    }
    size_t left = bytes.size() - cbOff;
    if (!pDst) return static_cast<DWORD>(left);
    size_t n = std::min<size_t>(left, cbMax);
    std::memcpy(pDst, bytes.data() + cbOff, n);
    return static_cast<DWORD>(n);
}

LPBYTE DdeAccessData(HDDEDATA hData, LPDWORD pcbDataSize) {
    auto it = State().data.find(Key(hData));
    if (it == State().data.end()) return nullptr;
    if (pcbDataSize) *pcbDataSize = static_cast<DWORD>(it->second.bytes.size());
    // Points into the stored bytes, so writes change the data and the pointer dies with the
    // handle. There is no access count: DdeUnaccessData only checks the handle.
    return reinterpret_cast<LPBYTE>(it->second.bytes.data());
}

BOOL DdeUnaccessData(HDDEDATA hData) {
    return State().data.count(Key(hData)) ? TRUE : FALSE;
}

BOOL DdeFreeDataHandle(HDDEDATA hData) {
    return State().data.erase(Key(hData)) ? TRUE : FALSE;
}

HDDEDATA DdeNameService(DWORD idInst, HSZ hsz1, HSZ, UINT afCmd) {
    Instance* inst = FindInstance(idInst);
    if (!inst) return nullptr;
    if (inst->flags & APPCMD_CLIENTONLY) {
        Failed(idInst, DMLERR_DLL_USAGE);
        return nullptr;
    }
    if (afCmd & (DNS_FILTERON | DNS_FILTEROFF)) return Handle<HDDEDATA>(1);
    const std::string* name = StringOf(hsz1);
    uint32_t pid = static_cast<uint32_t>(::getpid());
    if (afCmd & DNS_REGISTER) {
        if (!name) {
            Failed(idInst, DMLERR_INVALIDPARAMETER);
            return nullptr;
        }
        // A name is listed once however often it is registered, so one unregister removes it.
        if (!Serves(*inst, *name)) inst->services.push_back(*name);
        // When listening fails the call still succeeds: clients in this program find the service,
        // and other programs do not see it in the table.
        if (Listen()) {
            ChangeServices([&](std::vector<DdeService>& services) {
                bool listed = std::any_of(services.begin(), services.end(), [&](const DdeService& s) {
                    return s.pid == pid && SameNameNoCase(s.name, *name);
                });
                if (!listed) services.push_back(DdeService{pid, *name});
            });
        }
        return Handle<HDDEDATA>(1);
    }
    if (afCmd & DNS_UNREGISTER) {
        // A null handle means all names of the instance; a handle that is not null but unknown is
        // an error. Telling them apart keeps a bad handle from removing everything.
        if (hsz1 && !name) {
            Failed(idInst, DMLERR_INVALIDPARAMETER);
            return nullptr;
        }
        bool had = !inst->services.empty();
        std::erase_if(inst->services,
                      [&](const std::string& s) { return !name || SameNameNoCase(s, *name); });
        // The table names this program's services while any instance still serves them.
        std::set<std::string> still;
        // If two instances serve Files and one withdraws it, the name is still in this set through
        // the other and the table keeps the program's entry.
        for (auto& [id, other] : State().instances)
            for (const std::string& s : other.services)
                still.insert(FoldedName(s));
        if (had && State().listenFd >= 0) {
            ChangeServices([&](std::vector<DdeService>& services) {
                std::erase_if(services, [&](const DdeService& s) {
                    return s.pid == pid && !still.count(FoldedName(s.name));
                });
            });
        }
        return Handle<HDDEDATA>(1);
    }
    Failed(idInst, DMLERR_INVALIDPARAMETER);
    return nullptr;
}

HCONV DdeConnect(DWORD idInst, HSZ hszService, HSZ hszTopic, PCONVCONTEXT) {
    DdeState& s = State();
    if (!FindInstance(idInst)) return nullptr;
    const std::string* service = StringOf(hszService);
    const std::string* topic = StringOf(hszTopic);
    if (!service || !topic) {
        Failed(idInst, DMLERR_INVALIDPARAMETER);
        return nullptr;
    }
    // Copied, because the callbacks run below may free the string handles.
    std::string serviceName = *service, topicName = *topic;
    // Servers of this program first.
    std::vector<DWORD> local;
    for (auto& [id, inst] : s.instances)
        if (Serves(inst, serviceName) && !(id == idInst && (inst.flags & CBF_FAIL_SELFCONNECTIONS)))
            local.push_back(id);
    for (DWORD id : local) {
        uintptr_t server = ServerConnect(id, serviceName, topicName, -1);
        if (!server) continue;
        uintptr_t key = s.nextHandle++;
        s.conversations[key] = Conversation{idInst, true, serviceName, topicName, server, -1, 0};
        s.conversations[server].partner = key;
        return Handle<HCONV>(key);
    }
    uint32_t self = static_cast<uint32_t>(::getpid());
    for (const DdeService& entry : RegisteredServices()) {
        // This program's own servers were tried above, and asking them over the socket would wait
        // for a loop that is not running while this call waits.
        if (entry.pid == self || !SameNameNoCase(entry.name, serviceName)) continue;
        int fd = ConnectTo(entry.pid);
        if (fd < 0) continue;
        DdeFrame q, a;
        q.kind = DdeFrameKind::Connect;
        q.service = serviceName;
        q.topic = topicName;
        // A refusal, a timeout and a broken connection are treated alike: the socket is closed and
        // the next entry tried. On success the conversation owns the socket and EndClient closes
        // it.
        if (Ask(fd, q, a, kConnectWait) == Asked::Answered && a.status == 1) {
            uintptr_t key = s.nextHandle++;
            s.conversations[key] = Conversation{idInst, true, serviceName, topicName, 0, fd, a.conversation};
            return Handle<HCONV>(key);
        }
        ::close(fd);
    }
    Failed(idInst, DMLERR_NO_CONV_ESTABLISHED);
    return nullptr;
}

BOOL DdeDisconnect(HCONV hConv) {
    DdeState& s = State();
    auto it = s.conversations.find(Key(hConv));
    if (it == s.conversations.end()) return FALSE;
    if (it->second.client)
        EndClient(Key(hConv));
    else
        EndServer(Key(hConv));
    return TRUE;
}

HDDEDATA DdeClientTransaction(LPBYTE pData, DWORD cbData, HCONV hConv, HSZ hszItem, UINT wFmt, UINT wType,
                              DWORD dwTimeout, LPDWORD pdwResult) {
    DdeState& s = State();
    if (pdwResult) *pdwResult = 0;
    auto it = s.conversations.find(Key(hConv));
    if (it == s.conversations.end() || !it->second.client) return nullptr;
    Conversation c = it->second;
    DWORD instance = c.instance;
    bool execute = wType == XTYP_EXECUTE, poke = wType == XTYP_POKE, request = wType == XTYP_REQUEST;
    const std::string* item = StringOf(hszItem);
    // Only the three synchronous kinds are served. An execute needs data and no item, a request
    // needs an item and no data, and a poke needs both.
    if ((!execute && !poke && !request) || dwTimeout == TIMEOUT_ASYNC || ((execute || poke) && !pData) ||
        ((poke || request) && !item)) {
        Failed(instance, DMLERR_INVALIDPARAMETER);
        return nullptr;
    }
    std::string bytes = pData ? std::string(reinterpret_cast<const char*>(pData), cbData) : std::string();
    uint32_t status = 0;
    std::string answer;
    UINT timedOut = execute ? DMLERR_EXECACKTIMEOUT : poke ? DMLERR_POKEACKTIMEOUT : DMLERR_DATAACKTIMEOUT;
    if (!c.partner && c.socket < 0) {
        Failed(instance, DMLERR_NO_CONV_ESTABLISHED); // the server ended it
        return nullptr;
    }
    if (c.partner) {
        if (!ServerTransact(c.partner, wType, wFmt, item ? *item : std::string(), bytes, status, answer)) {
            Failed(instance, timedOut);
            return nullptr;
        }
    } else {
        DdeFrame q, a;
        q.kind = execute ? DdeFrameKind::Execute : poke ? DdeFrameKind::Poke : DdeFrameKind::Request;
        q.conversation = c.remote;
        q.format = wFmt;
        q.item = item ? *item : std::string();
        q.data = bytes;
        switch (Ask(c.socket, q, a, dwTimeout)) {
        // The conversation stays open after a timeout; the answer, if it comes later, is skipped
        // by its sequence number.
        case Asked::TimedOut:
            Failed(instance, timedOut);
            return nullptr;
        case Asked::Broken:
            EndClient(Key(hConv));
            Failed(instance, DMLERR_NO_CONV_ESTABLISHED);
            return nullptr;
        case Asked::Answered:
            status = a.status;
            answer = a.data;
            break;
        }
    }
    if (request) {
        // For a request the status is 1 or 0 and not DDE flags, so it is turned into DDE_FACK for
        // the caller.
        if (status != 1) {
            Failed(instance, DMLERR_NOTPROCESSED);
            return nullptr;
        }
        if (pdwResult) *pdwResult = DDE_FACK;
        // The client owns this handle and must free it; otherwise it stays until the instance
        // ends.
        return MakeData(instance, answer, wFmt, *item, false);
    }
    if (pdwResult) *pdwResult = status;
    // An execute or poke has no data to return, so 1 only stands for success and must not be used
    // as a data handle.
    if (status & DDE_FACK) return Handle<HDDEDATA>(1);
    Failed(instance, status & DDE_FBUSY ? DMLERR_BUSY : DMLERR_NOTPROCESSED);
    return nullptr;
}

namespace standin {

void SetDdeServer(const std::string& service, const std::string& topic, DdeExecuteServer server) {
    DdeState& s = State();
    std::pair<std::string, std::string> key{FoldedName(service), FoldedName(topic)};
    if (!s.standinInstance || !FindInstance(s.standinInstance)) {
        // Zero asks DdeInitializeA for a new instance; a number left over from an ended one would
        // be refused.
        s.standinInstance = 0;
        DdeInitializeA(&s.standinInstance, StandinCallback, CBF_SKIP_ALLNOTIFICATIONS, 0);
    }
    HSZ name = DdeCreateStringHandleA(s.standinInstance, service.c_str(), CP_WINANSI);
    if (server) {
        s.standins[key] = std::move(server);
        DdeNameService(s.standinInstance, name, nullptr, DNS_REGISTER);
    } else {
        s.standins.erase(key);
        // A service with topics A and B must stay registered when only A is removed, as B still
        // needs it.
        bool more = std::any_of(s.standins.begin(), s.standins.end(),
                                [&](const auto& e) { return e.first.first == key.first; });
        if (!more) DdeNameService(s.standinInstance, name, nullptr, DNS_UNREGISTER);
    }
    DdeFreeStringHandle(s.standinInstance, name);
}

std::vector<DdeExecute> TakeDdeExecutes() {
    std::vector<DdeExecute> out;
    // Swapping empties the list, so each execute is reported once.
    out.swap(State().executes);
    return out;
}

} // namespace standin
