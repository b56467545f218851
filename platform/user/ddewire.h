// DDE between programs: the frames a client and a server program exchange over a local socket,
// and the table of service names the server programs of a data root have registered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin::user {

enum class DdeFrameKind : uint32_t {
    Connect = 1,    // service, topic -> status 1 and the server's conversation, or status 0
    Execute = 2,    // conversation, data -> status: the callback's DDE_ flags
    Poke = 3,       // conversation, format, item, data -> status
    Request = 4,    // conversation, format, item -> status 1 and data, or status 0
    Disconnect = 5, // conversation; no answer
    Answer = 6,
};

struct DdeFrame {
    DdeFrameKind kind = DdeFrameKind::Answer;
    uint32_t sequence = 0; // an answer carries its question's number
    uint32_t conversation = 0;
    uint32_t format = 0;
    uint32_t status = 0;
    std::string service, topic, item;
    std::string data;
};

constexpr size_t kDdeFrameLimit = 16u << 20;

// The frame's body (without its 4-byte length); false for damaged bytes.
bool ParseDdeFrame(const uint8_t* bytes, size_t size, DdeFrame& frame);
// The whole frame: its length, then its body.
std::string WriteDdeFrame(const DdeFrame& frame);

struct DdeService {
    uint32_t pid = 0;
    std::string name;
};
bool ParseDdeServices(const std::string& bytes, std::vector<DdeService>& services);
std::string WriteDdeServices(const std::vector<DdeService>& services);

} // namespace standin::user
