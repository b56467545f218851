// The DDE stand-in's servers: in-process answers to the execute transactions of one service and
// topic, and the record of what was sent. Nothing of the system calls these.
#pragma once

#include "win32/user_dde.h"

#include <functional>
#include <string>
#include <vector>

namespace standin {

// A stand-in server of one service and topic (compared without case): it answers each execute
// command with DMLERR_NO_ERROR when it took it, or with an error (DMLERR_BUSY,
// DMLERR_NOTPROCESSED...). An empty function removes the server.
using DdeExecuteServer = std::function<UINT(const std::string& command)>;
void SetDdeServer(const std::string& service, const std::string& topic, DdeExecuteServer server);

struct DdeExecute {
    std::string service;
    std::string topic;
    std::string command;
    UINT answer;
};
// Every execute transaction sent to a stand-in server since the last call, oldest first.
std::vector<DdeExecute> TakeDdeExecutes();

} // namespace standin
