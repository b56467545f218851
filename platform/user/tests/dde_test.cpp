// DDE conversations with an in-process stand-in server: executes reach it and its answers come
// back as results and last errors; a service nobody serves refuses the conversation.
#include "win32/standin_dde.h"
#include "win32/user_dde.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Dde, ExecutesReachTheRegisteredServer) {
    DWORD instance = 0;
    ASSERT_EQ(DdeInitializeA(&instance, nullptr, APPCMD_CLIENTONLY, 0), static_cast<UINT>(DMLERR_NO_ERROR));
    ASSERT_NE(instance, 0u);
    HSZ service = DdeCreateStringHandleA(instance, "Viewer", CP_WINANSI);
    HSZ topic = DdeCreateStringHandleA(instance, "Open", CP_WINANSI);
    ASSERT_NE(service, nullptr);

    EXPECT_EQ(DdeConnect(instance, service, topic, nullptr), nullptr);
    EXPECT_EQ(DdeGetLastError(instance), static_cast<UINT>(DMLERR_NO_CONV_ESTABLISHED));

    int calls = 0;
    standin::SetDdeServer("viewer", "OPEN", [&](const std::string& command) -> UINT {
        ++calls;
        return command == "busy" && calls == 1 ? DMLERR_BUSY : DMLERR_NO_ERROR;
    });
    HCONV conversation = DdeConnect(instance, service, topic, nullptr);
    ASSERT_NE(conversation, nullptr);
    char busy[] = "busy";
    DWORD result = 1;
    EXPECT_EQ(DdeClientTransaction(reinterpret_cast<LPBYTE>(busy), sizeof busy, conversation, nullptr, 1,
                                   XTYP_EXECUTE, 5000, &result),
              nullptr);
    EXPECT_EQ(DdeGetLastError(instance), static_cast<UINT>(DMLERR_BUSY));
    EXPECT_EQ(DdeGetLastError(instance), static_cast<UINT>(DMLERR_NO_ERROR)); // read once
    EXPECT_NE(DdeClientTransaction(reinterpret_cast<LPBYTE>(busy), sizeof busy, conversation, nullptr, 1,
                                   XTYP_EXECUTE, 5000, &result),
              nullptr);
    auto executes = standin::TakeDdeExecutes();
    ASSERT_EQ(executes.size(), 2u);
    EXPECT_EQ(executes[0].command, "busy");
    EXPECT_EQ(executes[0].answer, static_cast<UINT>(DMLERR_BUSY));
    EXPECT_EQ(executes[1].answer, static_cast<UINT>(DMLERR_NO_ERROR));
    EXPECT_EQ(executes[1].service, "Viewer");

    EXPECT_TRUE(DdeDisconnect(conversation));
    EXPECT_FALSE(DdeDisconnect(conversation));
    EXPECT_EQ(DdeClientTransaction(reinterpret_cast<LPBYTE>(busy), sizeof busy, conversation, nullptr, 1,
                                   XTYP_EXECUTE, 5000, &result),
              nullptr);
    standin::SetDdeServer("Viewer", "Open", nullptr);
    EXPECT_TRUE(DdeFreeStringHandle(instance, service));
    EXPECT_TRUE(DdeFreeStringHandle(instance, topic));
    EXPECT_TRUE(DdeUninitialize(instance));
    EXPECT_EQ(DdeGetLastError(instance), static_cast<UINT>(DMLERR_DLL_NOT_INITIALIZED));
}

} // namespace
