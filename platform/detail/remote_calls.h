// Calls between processes over the local sockets that carry cross-process window messages: a
// request of bytes goes to the process that holds a slot, whose call handler answers with bytes.
// The OLE stand-in carries its calls on remote objects this way.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace standin {

// This process's slot, claimed (and listened on) at the first use.
uint16_t RemoteSlot();
// Sends `request` to the process of `slot` and waits for its answer, serving calls and messages
// that come in meanwhile. False when that process cannot be reached or does not answer.
bool RemoteCall(uint16_t slot, const std::vector<uint8_t>& request, std::vector<uint8_t>* reply);

// Answers calls from other processes. `peer` stands for the connection the call came on, the
// same for every call of one process until it closes.
using RemoteCallHandler = std::function<std::vector<uint8_t>(int peer, const std::vector<uint8_t>& request)>;
void SetRemoteCallHandler(RemoteCallHandler handler);
// Called when the connection `peer` closes: its process ended or let go.
void SetRemotePeerClosedHandler(std::function<void(int peer)> handler);

// The largest request or answer carried.
constexpr uint32_t kRemoteCallLimit = 16u << 20;

} // namespace standin
