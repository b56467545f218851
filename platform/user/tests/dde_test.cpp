// DDE conversations: with a stand-in server, with a server of this program answering through
// its callback, and with a server in another program.
#include "../ddewire.h"
#include "suite_test.h"
#include "win32/standin_dde.h"
#include "win32/user.h"
#include "win32/user_dde.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Names longer than the writer keeps (255 bytes) are damage: what reads writes back the same.
TEST(Dde, WireNamesOverTheLimitAreRefused) {
    using namespace standin::user;
    // 255 is the longest name accepted, 256 is the first one over it and also the first to need
    // the second length byte, and 1000 is well past it.
    for (size_t length : {255u, 256u, 1000u}) {
        SCOPED_TRACE(length);
        const bool fits = length <= 255;
        DdeFrame frame;
        frame.kind = DdeFrameKind::Connect;
        frame.topic = std::string(255, 't');
        // Leaves off the first four bytes of the written frame, as ParseDdeFrame is given what
        // comes after them. The comparison further down cuts the rewritten frame the same way.
        std::string bytes = WriteDdeFrame(frame).substr(4);
        // The topic's length field follows six words and the empty service.
        bytes[30] = static_cast<char>(length & 0xFF);
        // The length is stored low byte first: 1000 is 0x3E8, so byte 30 gets 0xE8 and byte 31
        // gets 0x03.
        bytes[31] = static_cast<char>(length >> 8);
        // Adds as many letters as the new length claims, after the 255 that start at byte 34.
        // Length and text then agree, so a refusal comes from the limit and not from a frame that
        // ends too soon. For 255 nothing is inserted.
        bytes.insert(34 + 255, std::string(length - 255, 't'));
        DdeFrame parsed;
        ASSERT_EQ(ParseDdeFrame(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), parsed), fits);
        if (fits) {
            EXPECT_EQ(WriteDdeFrame(parsed).substr(4), bytes);
        }

        // The same check for the table of services. The name is the last thing in a table of one
        // entry, so the extra letters can simply be appended.
        std::string table = WriteDdeServices({{7, std::string(255, 's')}});
        table[12] = static_cast<char>(length & 0xFF);
        table[13] = static_cast<char>(length >> 8);
        table += std::string(length - 255, 's');
        std::vector<DdeService> services;
        ASSERT_EQ(ParseDdeServices(table, services), fits);
        if (fits) {
            EXPECT_EQ(WriteDdeServices(services), table);
        }
    }
}

TEST(Dde, ExecutesReachTheRegisteredServer) {
    DWORD instance = 0;
    ASSERT_EQ(DdeInitializeA(&instance, nullptr, APPCMD_CLIENTONLY, 0), static_cast<UINT>(DMLERR_NO_ERROR));
    ASSERT_NE(instance, 0u);
    HSZ service = DdeCreateStringHandleA(instance, "Viewer", CP_WINANSI);
    HSZ topic = DdeCreateStringHandleA(instance, "Open", CP_WINANSI);
    ASSERT_NE(service, nullptr);

    // No server has been set up for this name yet, so the connection fails and the instance keeps
    // the reason.
    EXPECT_EQ(DdeConnect(instance, service, topic, nullptr), nullptr);
    EXPECT_EQ(DdeGetLastError(instance), static_cast<UINT>(DMLERR_NO_CONV_ESTABLISHED));

    int calls = 0;
    // The server is set up as "viewer" and "OPEN" while the client asks for "Viewer" and "Open":
    // names match whatever their case.
    standin::SetDdeServer("viewer", "OPEN", [&](const std::string& command) -> UINT {
        ++calls;
        // Only the first "busy" is refused. The same command sent again is call 2 and is taken,
        // which lets one conversation show both outcomes.
        return command == "busy" && calls == 1 ? DMLERR_BUSY : DMLERR_NO_ERROR;
    });
    HCONV conversation = DdeConnect(instance, service, topic, nullptr);
    ASSERT_NE(conversation, nullptr);
    char busy[] = "busy";
    DWORD result = 1;
    // sizeof busy is 5, as the terminating zero is sent too; the command recorded below comes back
    // without it.
    EXPECT_EQ(DdeClientTransaction(reinterpret_cast<LPBYTE>(busy), sizeof busy, conversation, nullptr, 1,
                                   XTYP_EXECUTE, 5000, &result),
              nullptr);
    EXPECT_EQ(DdeGetLastError(instance), static_cast<UINT>(DMLERR_BUSY));
    EXPECT_EQ(DdeGetLastError(instance), static_cast<UINT>(DMLERR_NO_ERROR)); // read once
    EXPECT_NE(DdeClientTransaction(reinterpret_cast<LPBYTE>(busy), sizeof busy, conversation, nullptr, 1,
                                   XTYP_EXECUTE, 5000, &result),
              nullptr);
    auto executes = standin::TakeDdeExecutes();
    // The refused attempt is recorded as well as the accepted one, in the order they were sent.
    ASSERT_EQ(executes.size(), 2u);
    EXPECT_EQ(executes[0].command, "busy");
    EXPECT_EQ(executes[0].answer, static_cast<UINT>(DMLERR_BUSY));
    EXPECT_EQ(executes[1].answer, static_cast<UINT>(DMLERR_NO_ERROR));
    // The record holds the name as the client spelled it, not the "viewer" given to SetDdeServer.
    EXPECT_EQ(executes[1].service, "Viewer");

    EXPECT_TRUE(DdeDisconnect(conversation));
    // The first call ended the conversation, so its handle is refused from here on, both for
    // disconnecting and for a transaction.
    EXPECT_FALSE(DdeDisconnect(conversation));
    EXPECT_EQ(DdeClientTransaction(reinterpret_cast<LPBYTE>(busy), sizeof busy, conversation, nullptr, 1,
                                   XTYP_EXECUTE, 5000, &result),
              nullptr);
    // Clears the handler before the test returns, because the lambda refers to the local variable
    // calls.
    standin::SetDdeServer("Viewer", "Open", nullptr);
    EXPECT_TRUE(DdeFreeStringHandle(instance, service));
    EXPECT_TRUE(DdeFreeStringHandle(instance, topic));
    EXPECT_TRUE(DdeUninitialize(instance));
    // Once the instance is uninitialized its id no longer has an error of its own to report, so
    // the answer is that DDE is not initialized.
    EXPECT_EQ(DdeGetLastError(instance), static_cast<UINT>(DMLERR_DLL_NOT_INITIALIZED));
}

// One call of ViewerServer: the transaction type and the text of its first string handle, which is
// the topic for the types checked here.
struct Heard {
    UINT type;
    std::string topic;
};
std::vector<Heard> g_heard;
// Instance of the server side. It is global because the callback gets no instance argument, yet
// needs one to read strings and create data.
DWORD g_server = 0;

// Gives the text behind a string handle. The buffer starts zeroed, so the result is empty if
// nothing is written to it, and text over 63 characters is cut.
std::string Text(DWORD instance, HSZ hsz) {
    char text[64] = {};
    DdeQueryStringA(instance, hsz, text, sizeof text, CP_WINANSI);
    return text;
}

// Server callback: logs the call, copies the data out, then answers by type. The return value
// means something different for each: a yes or no for a connect, status flags for an execute or
// poke, a data handle for a request.
HDDEDATA CALLBACK ViewerServer(UINT type, UINT fmt, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR,
                               ULONG_PTR) {
    g_heard.push_back(Heard{type, Text(g_server, hsz1)});
    // Asks for the size with a null buffer first, then copies that many bytes. This runs before
    // the switch, so for a connect, which brings no data, the size has to come back as 0.
    std::string bytes(DdeGetData(data, nullptr, 0, 0), '\0');
    DdeGetData(data, reinterpret_cast<LPBYTE>(bytes.data()), static_cast<DWORD>(bytes.size()), 0);
    // Cuts at the terminating zero the client sends, so the 5 bytes of "busy" compare equal to the
    // 4-letter literal.
    bytes = bytes.substr(0, bytes.find('\0'));
    switch (type) {
    case XTYP_CONNECT:
        return reinterpret_cast<HDDEDATA>(Text(g_server, hsz1) == "Open" ? 1 : 0);
    case XTYP_EXECUTE:
    case XTYP_POKE:
        if (bytes == "busy") return reinterpret_cast<HDDEDATA>(DDE_FBUSY);
        // Gives no answer at all, so the client's transaction runs into its timeout.
        if (bytes == "block") return CBR_BLOCK;
        return reinterpret_cast<HDDEDATA>(bytes == "no" ? DDE_FNOTPROCESSED : DDE_FACK);
    case XTYP_REQUEST:
        if (fmt != CF_TEXT || Text(g_server, hsz2) != "Name") return nullptr;
        // 7 bytes are the six letters and the terminating zero, which Request needs to find the
        // end of the text. The returned handle passes to DDE, so the server does not free it.
        return DdeCreateDataHandle(g_server, reinterpret_cast<LPBYTE>(const_cast<char*>("viewer")), 7, 0,
                                   hsz2, CF_TEXT, 0);
    default:
        return nullptr;
    }
}

// Sends a command with its terminating zero and returns non-null if the server took it. The text
// is copied first because the call wants a writable pointer. A caller that passes no result has
// the status flags dropped into a local.
HDDEDATA Execute(HCONV conversation, const char* command, DWORD timeout, DWORD* result = nullptr) {
    std::string text = command;
    DWORD ignored = 0;
    return DdeClientTransaction(reinterpret_cast<LPBYTE>(text.data()), static_cast<DWORD>(text.size() + 1),
                                conversation, nullptr, CF_TEXT, XTYP_EXECUTE, timeout,
                                result ? result : &ignored);
}

// Asks for an item as text and gives "none" if the server has nothing for it. Callers read
// DdeGetLastError afterwards, so no call that could fail should be added after the transaction.
std::string Request(DWORD instance, HCONV conversation, const char* item) {
    HSZ name = DdeCreateStringHandleA(instance, item, CP_WINANSI);
    HDDEDATA data =
        DdeClientTransaction(nullptr, 0, conversation, name, CF_TEXT, XTYP_REQUEST, 2000, nullptr);
    DdeFreeStringHandle(instance, name);
    if (!data) return "none";
    DWORD size = 0;
    // Copies the text up to its zero while the data is still accessible; the pointer must not be
    // used after DdeUnaccessData.
    std::string text(reinterpret_cast<const char*>(DdeAccessData(data, &size)));
    DdeUnaccessData(data);
    // Data returned by a synchronous request belongs to the client, which has to free it.
    DdeFreeDataHandle(data);
    return text;
}

TEST(Dde, AServerOfThisProgramAnswersThroughItsCallback) {
    ASSERT_EQ(DdeInitializeA(&g_server, ViewerServer, APPCLASS_STANDARD, 0),
              static_cast<UINT>(DMLERR_NO_ERROR));
    DWORD client = 0;
    ASSERT_EQ(DdeInitializeA(&client, nullptr, APPCMD_CLIENTONLY, 0), static_cast<UINT>(DMLERR_NO_ERROR));
    HSZ service = DdeCreateStringHandleA(g_server, "Viewer", CP_WINANSI);
    HSZ asked = DdeCreateStringHandleA(client, "VIEWER", CP_WINANSI);
    EXPECT_EQ(asked, service) << "one handle per string, whatever its case";
    EXPECT_EQ(DdeCmpStringHandles(asked, service), 0);
    EXPECT_EQ(DdeNameService(client, asked, nullptr, DNS_REGISTER), nullptr);
    EXPECT_EQ(DdeGetLastError(client), static_cast<UINT>(DMLERR_DLL_USAGE))
        << "a client-only instance serves nothing";
    ASSERT_NE(DdeNameService(g_server, service, nullptr, DNS_REGISTER), nullptr);

    HSZ wrongTopic = DdeCreateStringHandleA(client, "Print", CP_WINANSI);
    HSZ topic = DdeCreateStringHandleA(client, "Open", CP_WINANSI);
    EXPECT_EQ(DdeConnect(client, asked, wrongTopic, nullptr), nullptr) << "the server refused the topic";
    EXPECT_EQ(DdeGetLastError(client), static_cast<UINT>(DMLERR_NO_CONV_ESTABLISHED));
    // The refused connection was logged by the callback too; without this the count of 2 below
    // would be off.
    g_heard.clear();
    HCONV conversation = DdeConnect(client, asked, topic, nullptr);
    ASSERT_NE(conversation, nullptr);
    // An accepted connection calls the server twice: once to ask, once to confirm.
    ASSERT_EQ(g_heard.size(), 2u);
    EXPECT_EQ(g_heard[0].type, static_cast<UINT>(XTYP_CONNECT));
    EXPECT_EQ(g_heard[1].type, static_cast<UINT>(XTYP_CONNECT_CONFIRM));
    EXPECT_EQ(g_heard[1].topic, "Open");

    // What one command should lead to: whether the transaction succeeds, the client's last error,
    // and the status flags handed back.
    struct Case {
        const char* command;
        bool done;
        UINT error;
        DWORD result;
    } cases[] = {
        {"open x", true, DMLERR_NO_ERROR, DDE_FACK},
        {"busy", false, DMLERR_BUSY, DDE_FBUSY},
        {"no", false, DMLERR_NOTPROCESSED, DDE_FNOTPROCESSED},
        {"block", false, DMLERR_EXECACKTIMEOUT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // 99 is none of the expected flags, so the "block" case also shows that a timeout writes 0
        // and does not leave the variable as it was.
        DWORD result = 99;
        EXPECT_EQ(Execute(conversation, c.command, 5000, &result) != nullptr, c.done);
        EXPECT_EQ(DdeGetLastError(client), c.error);
        EXPECT_EQ(result, c.result);
    }
    EXPECT_EQ(Request(client, conversation, "Name"), "viewer");
    EXPECT_EQ(Request(client, conversation, "Other"), "none");
    EXPECT_EQ(DdeGetLastError(client), static_cast<UINT>(DMLERR_NOTPROCESSED));
    HSZ item = DdeCreateStringHandleA(client, "Name", CP_WINANSI);
    char value[] = "new";
    EXPECT_NE(DdeClientTransaction(reinterpret_cast<LPBYTE>(value), sizeof value, conversation, item, CF_TEXT,
                                   XTYP_POKE, 1000, nullptr),
              nullptr);
    EXPECT_EQ(DdeClientTransaction(reinterpret_cast<LPBYTE>(value), sizeof value, conversation, nullptr,
                                   CF_TEXT, XTYP_POKE, 1000, nullptr),
              nullptr);
    EXPECT_EQ(DdeGetLastError(client), static_cast<UINT>(DMLERR_INVALIDPARAMETER)) << "a poke names its item";

    g_heard.clear();
    EXPECT_TRUE(DdeDisconnect(conversation));
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].type, static_cast<UINT>(XTYP_DISCONNECT));
    EXPECT_EQ(Execute(conversation, "open x", 1000), nullptr);

    EXPECT_NE(DdeNameService(g_server, nullptr, nullptr, DNS_UNREGISTER), nullptr);
    EXPECT_EQ(DdeConnect(client, asked, topic, nullptr), nullptr) << "the name was withdrawn";
    // service and asked are one handle with two references, so the first two turns both free it
    // through client. The other three were created by client and are freed through g_server:
    // string handles are shared between the instances.
    for (HSZ h : {service, asked, wrongTopic, topic, item})
        EXPECT_TRUE(h == asked ? DdeFreeStringHandle(client, h) : DdeFreeStringHandle(g_server, h));
    EXPECT_FALSE(DdeFreeStringHandle(client, service)) << "both references are gone";
    EXPECT_TRUE(DdeUninitialize(client));
    EXPECT_TRUE(DdeUninitialize(g_server));
}

TEST(Dde, AServerInAnotherProgramAnswersWhileItsLoopRuns) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    // Empties the stdio buffers before the fork, so the child does not start with a copy of
    // pending output.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // The child's standard output becomes the pipe, which is where the parent reads its
        // "ready" line.
        dup2(out[1], 1);
        close(out[0]);
        std::string path = suite_test::ProgramFolder() + "/win32_dde_child";
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit ends the copied process at once, so it does not go on
        // running the tests.
        _exit(127);
    }
    // The parent must give up its writing end: otherwise fgets would wait for ever, and not see
    // the end of the file, if the child died before writing.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char ready[16] = {};
    // Waits for the line the child prints after registering its name, so the connections below
    // cannot come too early.
    ASSERT_NE(std::fgets(ready, sizeof ready, f), nullptr);
    ASSERT_STREQ(ready, "ready\n");

    DWORD client = 0;
    ASSERT_EQ(DdeInitializeA(&client, nullptr, APPCMD_CLIENTONLY, 0), static_cast<UINT>(DMLERR_NO_ERROR));
    HSZ service = DdeCreateStringHandleA(client, "zelta", CP_WINANSI);
    HSZ other = DdeCreateStringHandleA(client, "Other", CP_WINANSI);
    HSZ topic = DdeCreateStringHandleA(client, "System", CP_WINANSI);
    EXPECT_EQ(DdeConnect(client, service, other, nullptr), nullptr);
    HCONV conversation = DdeConnect(client, service, topic, nullptr);
    ASSERT_NE(conversation, nullptr);
    EXPECT_NE(Execute(conversation, "open chapter", 5000), nullptr);
    EXPECT_EQ(Request(client, conversation, "Last"), "open chapter");
    // The child answers "busy" before it stores the command, so its "Last" item still holds "open
    // chapter".
    EXPECT_EQ(Execute(conversation, "busy", 5000), nullptr);
    EXPECT_EQ(DdeGetLastError(client), static_cast<UINT>(DMLERR_BUSY));
    // This one has to run out, as the child gives no answer, hence the short timeout.
    EXPECT_EQ(Execute(conversation, "block", 100), nullptr);
    EXPECT_EQ(DdeGetLastError(client), static_cast<UINT>(DMLERR_EXECACKTIMEOUT));
    EXPECT_NE(Execute(conversation, "next", 5000), nullptr) << "the conversation goes on after a timeout";
    EXPECT_EQ(Request(client, conversation, "Last"), "next");
    // The child posts its quit message and still acknowledges the command, so the transaction
    // succeeds before its loop ends.
    EXPECT_NE(Execute(conversation, "quit", 5000), nullptr);
    int status = 0;
    // Collects the child and makes sure it is gone before the checks below. Exit status 0 means
    // its loop ended normally, not through one of the early returns 3 and 4.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    fclose(f);

    // The client has not disconnected, but its partner has ended, so the transaction fails as one
    // without a conversation.
    EXPECT_EQ(Execute(conversation, "late", 1000), nullptr);
    EXPECT_EQ(DdeGetLastError(client), static_cast<UINT>(DMLERR_NO_CONV_ESTABLISHED));
    EXPECT_EQ(DdeConnect(client, service, topic, nullptr), nullptr) << "its name went with it";
    EXPECT_TRUE(DdeUninitialize(client));
}

} // namespace
