// Windows of other processes. Each process that has windows holds a slot (1-15) under the data
// root, locked for its life; the slot is the high nibble of its window handles' low word, and
// names the local socket on which it takes messages for its windows. A sent message waits for
// its answer while the sender serves what is sent to it meanwhile, so the two processes can send
// to each other from inside their handlers. Only the numbers cross: a message whose parameters
// are addresses means nothing in the other process. Calls carry bytes both ways: their length
// stands in the frame's message field and the bytes follow the frame.
#include "detail/remote_calls.h"
#include "localsocket.h"
#include "support/bytes.h"
#include "wnd.h"

#include "detail/user_events.h"
#include "win32/standin.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace standin::user {
namespace {

enum Kind : uint32_t { kSend = 1, kPost = 2, kQuery = 3, kReply = 4, kCall = 5, kCallReply = 6 };
constexpr uint32_t kMagic = 0x5A55534Du; // "MSUZ"
constexpr size_t kFrame = 40;

struct Packet {
    uint32_t kind = 0;
    uint32_t hwnd = 0;
    uint32_t msg = 0;
    uint32_t pid = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0; // the result in a reply
    uint32_t ok = 0;
    std::vector<uint8_t> payload; // of calls and their replies
};

bool Carries(uint32_t kind) {
    return kind == kCall || kind == kCallReply;
}

bool WriteFrame(int fd, const Packet& f) {
    support::ByteWriter out(support::Endian::Little, kFrame);
    out.U32(kMagic);
    out.U32(f.kind);
    out.U32(f.hwnd);
    out.U32(Carries(f.kind) ? static_cast<uint32_t>(f.payload.size()) : f.msg);
    out.U32(f.pid);
    out.U32(f.ok);
    out.U64(f.wParam);
    out.U64(static_cast<uint64_t>(f.lParam));
    if (!SendAll(fd, out.bytes().data(), kFrame)) return false;
    return !Carries(f.kind) || SendAll(fd, f.payload.data(), f.payload.size());
}

bool ReadFrame(int fd, Packet& f) {
    uint8_t b[kFrame];
    if (!ReceiveAll(fd, b, kFrame)) return false;
    support::ByteReader in(b, kFrame);
    if (in.U32() != kMagic) return false;
    f.kind = in.U32();
    f.hwnd = in.U32();
    f.msg = in.U32();
    f.pid = in.U32();
    f.ok = in.U32();
    f.wParam = in.U64();
    f.lParam = in.I64();
    if (!in.ok()) return false;
    f.payload.clear();
    if (!Carries(f.kind)) return true;
    if (f.msg > kRemoteCallLimit) return false;
    f.payload.resize(f.msg);
    return ReceiveAll(fd, f.payload.data(), f.payload.size());
}

struct Link {
    uint16_t slot = 0;
    int lockFd = -1;
    int listenFd = -1;
    int listenSource = 0;
    std::map<int, int> incoming;      // accepted connection -> event source id
    std::map<uint16_t, int> outgoing; // slot -> connection
    int inSend = 0;                   // remote sends being served
    RemoteCallHandler callHandler;
    std::function<void(int)> peerClosed;
};

Link& L() {
    static auto* l = new Link;
    return *l;
}

sockaddr_un Address(uint16_t slot, socklen_t& len) {
    return AbstractAddress(RootSocketName("zelta-suite", slot), len);
}

void ServeConnection(int fd);

void Accept() {
    Link& l = L();
    int fd = ::accept4(l.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    l.incoming[fd] = AddEventSource(fd, [fd] { ServeConnection(fd); });
}

void CloseIncoming(int fd) {
    Link& l = L();
    auto it = l.incoming.find(fd);
    if (it != l.incoming.end()) {
        RemoveEventSource(it->second);
        l.incoming.erase(it);
    }
    if (l.peerClosed) l.peerClosed(fd);
    ::close(fd);
}

// One request from another process.
void ServeConnection(int fd) {
    Packet f;
    if (!ReadFrame(fd, f)) {
        CloseIncoming(fd);
        return;
    }
    HWND target = HandleFrom<HWND>(f.hwnd);
    Packet reply;
    reply.kind = kReply;
    reply.pid = static_cast<uint32_t>(::getpid());
    switch (f.kind) {
    case kSend: {
        Window* w = Get(target);
        reply.ok = w != nullptr;
        if (w) {
            ++L().inSend;
            reply.lParam = Send(w, f.msg, static_cast<WPARAM>(f.wParam), static_cast<LPARAM>(f.lParam));
            --L().inSend;
        }
        WriteFrame(fd, reply);
        return;
    }
    case kPost:
        if (Get(target))
            PostMessageA(target, f.msg, static_cast<WPARAM>(f.wParam), static_cast<LPARAM>(f.lParam));
        return;
    case kQuery:
        reply.ok = Get(target) != nullptr;
        WriteFrame(fd, reply);
        return;
    case kCall: {
        reply.kind = kCallReply;
        RemoteCallHandler handler = L().callHandler; // a copy: the handler may replace itself
        reply.ok = handler != nullptr;
        if (handler) reply.payload = handler(fd, f.payload);
        if (reply.payload.size() > kRemoteCallLimit) {
            reply.ok = 0;
            reply.payload.clear();
        }
        WriteFrame(fd, reply);
        return;
    }
    default:
        CloseIncoming(fd);
        return;
    }
}

void Listen(uint16_t slot) {
    Link& l = L();
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    socklen_t len;
    sockaddr_un a = Address(slot, len);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return;
    }
    l.listenFd = fd;
    l.listenSource = AddEventSource(fd, Accept);
}

// Claims the first free slot: a lock file under the data root, held while the process lives.
uint16_t Claim() {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::path(DataRoot()) / "windows";
    std::filesystem::create_directories(dir, ec);
    for (uint16_t s = 1; s <= 15; ++s) {
        std::string path = (dir / ("slot-" + std::to_string(s) + ".lock")).string();
        int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        if (fd < 0) break;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            L().lockFd = fd;
            Listen(s);
            return s;
        }
        ::close(fd);
    }
    return 1; // no data root to share: windows stay private to this process
}

int Connect(uint16_t slot) {
    Link& l = L();
    auto it = l.outgoing.find(slot);
    if (it != l.outgoing.end()) {
        // Nothing comes unasked on our own connection: readable means the process that had
        // the slot is gone (a new one may hold it now), so the connection is made again.
        pollfd p{it->second, POLLIN, 0};
        if (::poll(&p, 1, 0) == 0) return it->second;
        ::close(it->second);
        l.outgoing.erase(it);
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    socklen_t len;
    sockaddr_un a = Address(slot, len);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
        ::close(fd);
        return -1;
    }
    l.outgoing[slot] = fd;
    return fd;
}

void Drop(uint16_t slot) {
    Link& l = L();
    auto it = l.outgoing.find(slot);
    if (it == l.outgoing.end()) return;
    ::close(it->second);
    l.outgoing.erase(it);
}

uint16_t SlotOf(HWND hwnd) {
    return static_cast<uint16_t>((HandleValue(hwnd) >> 12) & 0xF);
}

// Sends a request and waits for its reply, serving requests that come in meanwhile.
bool TransactSlot(uint16_t slot, Packet& request, Packet& reply) {
    int fd = Connect(slot);
    if (fd < 0) return false;
    request.pid = static_cast<uint32_t>(::getpid());
    if (!WriteFrame(fd, request)) {
        Drop(slot);
        return false;
    }
    for (;;) {
        std::vector<pollfd> fds{{fd, POLLIN, 0}};
        Link& l = L();
        if (l.listenFd >= 0) fds.push_back({l.listenFd, POLLIN, 0});
        for (auto& [in, source] : l.incoming)
            fds.push_back({in, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return false;
        if (fds[0].revents) {
            if (!ReadFrame(fd, reply) || reply.kind != (request.kind == kCall ? kCallReply : kReply)) {
                Drop(slot);
                return false;
            }
            return true;
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == l.listenFd)
                Accept();
            else
                ServeConnection(fds[i].fd);
        }
    }
}

bool Transact(HWND hwnd, Packet& request, Packet& reply) {
    return TransactSlot(SlotOf(hwnd), request, reply);
}

} // namespace

uint16_t ProcessSlot() {
    Link& l = L();
    if (!l.slot) l.slot = Claim();
    return l.slot;
}

bool IsRemoteHandle(HWND hwnd) {
    uint32_t v = HandleValue(hwnd);
    uint16_t slot = SlotOf(hwnd);
    return v && (v & 0xFFFF) != 0 && slot != 0 && slot != ProcessSlot();
}

bool RemoteIsWindow(HWND hwnd) {
    if (!IsRemoteHandle(hwnd)) return false;
    Packet q, r;
    q.kind = kQuery;
    q.hwnd = HandleValue(hwnd);
    return Transact(hwnd, q, r) && r.ok;
}

DWORD RemoteProcessId(HWND hwnd) {
    if (!IsRemoteHandle(hwnd)) return 0;
    Packet q, r;
    q.kind = kQuery;
    q.hwnd = HandleValue(hwnd);
    return Transact(hwnd, q, r) && r.ok ? r.pid : 0;
}

LRESULT RemoteSend(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool* ok) {
    Packet q, r;
    q.kind = kSend;
    q.hwnd = HandleValue(hwnd);
    q.msg = msg;
    q.wParam = wParam;
    q.lParam = lParam;
    *ok = Transact(hwnd, q, r) && r.ok;
    return *ok ? static_cast<LRESULT>(r.lParam) : 0;
}

bool RemotePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    uint16_t slot = SlotOf(hwnd);
    int fd = Connect(slot);
    if (fd < 0) return false;
    Packet q;
    q.kind = kPost;
    q.hwnd = HandleValue(hwnd);
    q.msg = msg;
    q.wParam = wParam;
    q.lParam = lParam;
    q.pid = static_cast<uint32_t>(::getpid());
    if (WriteFrame(fd, q)) return true;
    Drop(slot);
    return false;
}

int RemoteEventFd() {
    return L().listenFd;
}

// Serves what other processes sent, without waiting.
void ServeRemote() {
    Link& l = L();
    if (l.listenFd < 0) return;
    for (int round = 0; round < 64; ++round) {
        std::vector<pollfd> fds{{l.listenFd, POLLIN, 0}};
        for (auto& [in, source] : l.incoming)
            fds.push_back({in, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 0) <= 0) return;
        for (const pollfd& p : fds) {
            if (!p.revents) continue;
            if (p.fd == l.listenFd)
                Accept();
            else
                ServeConnection(p.fd);
        }
    }
}

bool InRemoteSend() {
    return L().inSend > 0;
}

} // namespace standin::user

namespace standin {

uint16_t RemoteSlot() {
    return user::ProcessSlot();
}

bool RemoteCall(uint16_t slot, const std::vector<uint8_t>& request, std::vector<uint8_t>* reply) {
    if (slot == 0 || slot > 15 || request.size() > kRemoteCallLimit) return false;
    user::Packet q, r;
    q.kind = user::kCall;
    q.payload = request;
    if (!user::TransactSlot(slot, q, r) || !r.ok) return false;
    *reply = std::move(r.payload);
    return true;
}

void SetRemoteCallHandler(RemoteCallHandler handler) {
    user::L().callHandler = std::move(handler);
}

void SetRemotePeerClosedHandler(std::function<void(int peer)> handler) {
    user::L().peerClosed = std::move(handler);
}

} // namespace standin

BOOL InSendMessage() {
    return standin::user::InRemoteSend();
}
BOOL ReplyMessage(LRESULT) {
    return FALSE;
}
